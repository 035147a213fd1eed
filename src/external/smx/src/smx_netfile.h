// The file behind an HTTP or Shoutcast/Icecast address: one HTTP/1.1 GET over plain TCP,
// redirects followed (at most 16), response headers kept as tags, then the body as a
// forward-only byte stream with chunked framing and in-band ICY metadata taken out.
// Everything the peer sends is outside data: lines, sizes and metadata blocks are bounded.
// "https" is refused, never sent in clear, and credentials go only to the host and port
// of the address that carried them.
#pragma once

#include "external/smx/src/smx_file.h"

#include <cstdint>

namespace Smx {

class Metadata;

constexpr uint32_t NET_HOST_BYTES = 256;
constexpr uint32_t NET_PATH_BYTES = 256;
constexpr uint32_t NET_CREDENTIAL_BYTES = 4096;
constexpr uint32_t NET_METADATA_BYTES = 4081;
constexpr int NET_MAX_REDIRECTS = 16;

struct NetUrl {
    char host[NET_HOST_BYTES];
    char credentials[NET_CREDENTIAL_BYTES]; // base64 of "user:password", or empty
    unsigned port;
    char path[NET_PATH_BYTES];
    bool mms;
    bool https;
};

// clang-format off
// 37 for an unknown scheme, a host or path of 255 bytes or more, a port above 65,535 or
// credentials that do not fit.
Result NetParseUrl(const char* url, NetUrl* out);
Result NetBase64(const char* text, char* out, uint32_t capacity); // 37 when it does not fit
// clang-format on

class NetFile : public File {
public:
    NetFile();
    ~NetFile() override;

    // clang-format off
    Result getMetadata(Metadata** list) override;
    Result openImpl(const void* name, uint32_t* fileSize) override;
    Result closeImpl() override;
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override;
    Result seekImpl(uint32_t offset) override; // forward only: 20 backwards
    int    serverKind() const { return m_serverKind; }    // -1, 1 HTTP, 2 Shoutcast, 3 Icecast
    int    streamKind() const { return m_streamKind; }    // 0 unknown, 3 Ogg, 4 MP3
    int    status() const { return m_status; }
    uint32_t metadataInterval() const { return m_metadataInterval; }
    // clang-format on

private:
    Result exchange(NetUrl& url);
    Result request(const NetUrl& url, bool withCredentials);
    Result readHeaders(uint32_t* fileSize);
    Result bodyRead(void* buffer, uint32_t bytes, uint32_t* read);
    Result bodyReadAll(void* buffer, uint32_t bytes);
    Result nextChunk();
    Result metadataBlock(bool parse);
    void parseMetadata(uint32_t length);
    void addTextTag(uint32_t type, const char* name, const char* value, bool unique);

    int m_socket = -1;
    int m_serverKind = -1;
    uint32_t m_received = 0;
    int m_status = 0;
    uint32_t m_metadataInterval = 0;
    uint32_t m_toMetadata = 0;
    char* m_metadata = nullptr;
    int m_streamKind = 0;
    bool m_chunked = false;
    bool m_chunksEnded = false;
    uint32_t m_chunkLeft = 0;
    Metadata* m_tags = nullptr;
};

} // namespace Smx
