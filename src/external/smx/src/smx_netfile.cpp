#include "external/smx/src/smx_netfile.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Smx {

namespace {

constexpr uint32_t LINE_BYTES = 8192;
constexpr uint32_t READ_PIECE = 4096;
constexpr uint32_t SKIP_PIECE = 16384;

bool StartsWithNoCase(const char* text, const char* prefix) {
    return FmStrnicmp(text, prefix, FmStrlen(prefix)) == 0;
}

bool StartsWith(const char* text, const char* prefix) {
    return FmStrncmp(text, prefix, FmStrlen(prefix)) == 0;
}

// A decimal number of at most 10 digits after optional blanks; false when there is none or
// it does not fit 32 bits.
bool ParseDecimal(const char* text, uint32_t* value) {
    text = FmSkipWhitespace(text);
    uint64_t v = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        v = v * 10 + uint64_t(*text - '0');
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (!digits)
        return false;
    *value = uint32_t(v);
    return true;
}

struct PrefixTag {
    const char* prefix;
    const char* name;
};

const PrefixTag ICY_TAGS[] = {
    {"icy-br:", "icy-br"},           {"icy-pub:", "icy-pub"},   {"icy-notice1:", "icy-notice1"},
    {"icy-notice2:", "icy-notice2"}, {"icy-name:", "icy-name"}, {"icy-genre:", "icy-genre"},
    {"icy-url:", "icy-url"},         {"icy-irc:", "icy-irc"},   {"icy-icq:", "icy-icq"},
    {"icy-aim:", "icy-aim"},
};

const PrefixTag ICE_TAGS[] = {
    {"ice-bitrate: ", "ice-bitrate"}, {"ice-description: ", "ice-description"},
    {"ice-public: ", "ice-public"},   {"ice-name: ", "ice-name"},
    {"ice-genre: ", "ice-genre"},     {"ice-url: ", "ice-url"},
    {"ice-irc: ", "ice-irc"},         {"ice-icq: ", "ice-icq"},
    {"ice-aim: ", "ice-aim"},         {"ice-audio-info: ", "ice-audio-info"},
    {"ice-private: ", "ice-private"},
};

} // namespace

Result NetBase64(const char* text, char* out, uint32_t capacity) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!text || !out || !capacity)
        return ResultInvalidParam;
    const size_t length = FmStrlen(text);
    if ((length + 2) / 3 * 4 + 1 > capacity)
        return ResultInvalidParam;
    uint32_t at = 0;
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t a = static_cast<unsigned char>(text[i]);
        const uint32_t b = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
        const uint32_t c = i + 2 < length ? static_cast<unsigned char>(text[i + 2]) : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        out[at++] = ALPHABET[(triple >> 18) & 63];
        out[at++] = ALPHABET[(triple >> 12) & 63];
        out[at++] = i + 1 < length ? ALPHABET[(triple >> 6) & 63] : '=';
        out[at++] = i + 2 < length ? ALPHABET[triple & 63] : '=';
    }
    out[at] = 0;
    return ResultOk;
}

Result NetParseUrl(const char* url, NetUrl* out) {
    if (!url || !out)
        return ResultInvalidParam;
    *out = {};
    const char* at = url;
    if (StartsWithNoCase(at, "http://") || StartsWithNoCase(at, "http:\\\\")) {
        at += 7;
    } else if (StartsWithNoCase(at, "https://") || StartsWithNoCase(at, "https:\\\\")) {
        at += 8;
        out->https = true;
    } else if (StartsWithNoCase(at, "mms://") || StartsWithNoCase(at, "mms:\\\\")) {
        at += 6;
        out->mms = true;
    } else {
        return ResultInvalidParam;
    }
    const char* slash = std::strchr(at, '/');
    const char* atSign = std::strchr(at, '@');
    char credentials[NET_CREDENTIAL_BYTES] = {};
    if (atSign && (!slash || atSign < slash)) {
        const size_t length = size_t(atSign - at);
        if (length >= sizeof(credentials) - 1)
            return ResultInvalidParam;
        std::memcpy(credentials, at, length);
        at = atSign + 1;
    }
    size_t hostLength = 0;
    while (at[hostLength] && at[hostLength] != ':' && at[hostLength] != '/')
        ++hostLength;
    if (hostLength >= NET_HOST_BYTES - 1)
        return ResultInvalidParam;
    std::memcpy(out->host, at, hostLength);
    at += hostLength;
    out->port = 80;
    if (*at == ':') {
        ++at;
        uint64_t port = 0;
        int digits = 0;
        for (; *at >= '0' && *at <= '9' && digits < 255; ++at, ++digits)
            port = std::min<uint64_t>(port * 10 + uint64_t(*at - '0'), 0x100000);
        // A port the socket layer would wrap into another one is refused.
        if (port > 0xFFFF)
            return ResultInvalidParam;
        if (digits)
            out->port = unsigned(port);
    }
    size_t pathLength = FmStrlen(at);
    while (pathLength && (at[pathLength - 1] == '\t' || at[pathLength - 1] == '\n' ||
                          at[pathLength - 1] == ' ' || at[pathLength - 1] == '\r'))
        --pathLength;
    if (!pathLength || at[0] == ' ' || at[0] == '\t' || at[0] == '\n') {
        FmStrcpy(out->path, "/");
    } else {
        if (pathLength >= NET_PATH_BYTES - 1)
            return ResultInvalidParam;
        std::memcpy(out->path, at, pathLength);
    }
    if (credentials[0])
        return NetBase64(credentials, out->credentials, sizeof(out->credentials));
    return ResultOk;
}

NetFile::NetFile() {
    m_kind = FILE_KIND_NET;
    setFlags(0, FILE_SEEKABLE);
}

NetFile::~NetFile() {
    closeImpl();
    PoolDelete(m_tags);
    m_tags = nullptr;
}

Result NetFile::getMetadata(Metadata** list) {
    if (!list)
        return ResultInvalidParam;
    *list = m_tags;
    return m_tags ? ResultOk : ResultTagNotFound;
}

Result NetFile::openImpl(const void* name, uint32_t* fileSize) {
    if (!name || !fileSize)
        return ResultInvalidParam;
    if (const Result result = OsNetInit())
        return result;
    *fileSize = FILE_UNKNOWN_LENGTH;
    char narrow[LINE_BYTES] = {};
    if (flags() & FILE_WIDE_NAME) {
        // Addresses are ASCII: anything wider is no address of ours.
        const auto* wide = static_cast<const char16_t*>(name);
        for (uint32_t i = 0; wide[i]; ++i) {
            if (i + 1 >= sizeof(narrow) || wide[i] > 0x7F)
                return ResultInvalidParam;
            narrow[i] = char(wide[i]);
        }
    } else {
        const char* text = static_cast<const char*>(name);
        if (FmStrlen(text) >= sizeof(narrow))
            return ResultInvalidParam;
        FmStrcpy(narrow, text);
    }
    NetUrl url;
    if (const Result result = NetParseUrl(narrow, &url))
        return result;
    // Plain TCP would carry a protected stream and its credentials in clear.
    if (url.mms || url.https)
        return ResultNoCodec;
    m_serverKind = -1;
    m_received = 0;
    m_chunked = m_chunksEnded = false;
    m_chunkLeft = 0;
    if (const Result result = exchange(url)) {
        closeImpl();
        return result;
    }
    if (const Result result = readHeaders(fileSize)) {
        closeImpl();
        return result;
    }
    const size_t length = FmStrlen(url.path);
    if (m_serverKind != 1 && m_serverKind != 3)
        m_streamKind = 4;
    else if (length > 4 && StartsWithNoCase(url.path + length - 4, ".ogg"))
        m_streamKind = 3;
    else if (length > 4 && StartsWithNoCase(url.path + length - 4, ".mp3"))
        m_streamKind = 4;
    if (m_metadataInterval) {
        m_toMetadata = m_metadataInterval;
        m_metadata = static_cast<char*>(Pool().Alloc(NET_METADATA_BYTES));
        if (!m_metadata) {
            closeImpl();
            return ResultMemory;
        }
    }
    return ResultOk;
}

Result NetFile::request(const NetUrl& url, bool withCredentials) {
    char text[NET_PATH_BYTES + NET_HOST_BYTES + NET_CREDENTIAL_BYTES + 256];
    int length = std::snprintf(text, sizeof(text),
                               "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: SMX/%d.%d\r\n"
                               "Icy-MetaData:1\r\n",
                               url.path, url.host, 22, 2);
    if (withCredentials && url.credentials[0])
        length += std::snprintf(text + length, sizeof(text) - size_t(length),
                                "Authorization: Basic %s\r\n", url.credentials);
    length +=
        std::snprintf(text + length, sizeof(text) - size_t(length), "Connection: close\r\n\r\n");
    uint32_t sent = 0;
    return OsNetWrite(m_socket, text, uint32_t(length), &sent);
}

// Connects, asks, and follows redirects until a 200 arrives or the exchange fails.
Result NetFile::exchange(NetUrl& url) {
    const NetUrl origin = url;
    for (int redirects = 0;; ++redirects) {
        if (const Result result = OsNetConnect(url.host, url.port, &m_socket))
            return result;
        // Credentials belong to the address that carried them, not to where it sends us.
        const bool sameServer = FmStricmp(url.host, origin.host) == 0 && url.port == origin.port;
        if (const Result result = request(url, sameServer))
            return result;
        char line[LINE_BYTES];
        if (const Result result = OsNetReadLine(m_socket, line, sizeof(line)))
            return result;
        const char* space = std::strchr(line, ' ');
        const std::string_view word(line, space ? size_t(space - line) : FmStrlen(line));
        if (word != "HTTP/1.0" && word != "HTTP/1.1" && word != "ICY")
            return ResultInvalidParam;
        uint32_t status = 0;
        if (!space || !ParseDecimal(space + 1, &status))
            return ResultInvalidParam;
        m_status = int(status);
        switch (status) {
        case 200:
            return ResultOk;
        case 301:
        case 302:
        case 303:
        case 305:
        case 307:
            break;
        case 401:
        case 403:
            return ResultHttpAccess;
        case 404:
            return ResultFileNotFound;
        case 407:
            return ResultHttpProxyAuth;
        case 408:
            return ResultHttpTimeout;
        default:
            return status >= 500 && status <= 505 ? ResultHttpServerError : ResultHttp;
        }
        if (redirects >= NET_MAX_REDIRECTS)
            return ResultHttp;
        const char* location = nullptr;
        while (!location) {
            if (OsNetReadLine(m_socket, line, sizeof(line)) != ResultOk || !line[0])
                return ResultHttp;
            if (StartsWith(line, "Location: "))
                location = line + 10;
        }
        // A redirect never downgrades a protected address to plain TCP.
        if (StartsWithNoCase(location, "https:") || StartsWithNoCase(location, "mms:"))
            return ResultNoCodec;
        char target[LINE_BYTES + 8] = "http://";
        const bool schemed =
            StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "http:\\\\");
        std::snprintf(target, sizeof(target), "%s%s", schemed ? "" : "http://", location);
        NetUrl next;
        if (const Result result = NetParseUrl(target, &next))
            return result;
        if (next.host[0])
            FmStrcpy(url.host, next.host);
        if (next.path[0])
            FmStrcpy(url.path, next.path);
        url.port = next.port;
        OsNetClose(m_socket);
        m_socket = -1;
    }
}

void NetFile::addTextTag(uint32_t type, const char* name, const char* value, bool unique) {
    if (!m_tags && !(m_tags = PoolNew<Metadata>()))
        return;
    m_tags->addTag(type, name, value, uint32_t(FmStrlen(value) + 1), TAGDATA_STRING, unique);
}

Result NetFile::readHeaders(uint32_t* fileSize) {
    char line[LINE_BYTES];
    while (OsNetReadLine(m_socket, line, sizeof(line)) == ResultOk && line[0]) {
        int kind = -1;
        uint32_t number = 0;
        if (StartsWith(line, "Content-Length:")) {
            // A length that is no number leaves the length unknown.
            if (ParseDecimal(line + 15, &number))
                *fileSize = number;
            kind = 1;
        } else if (StartsWith(line, "Transfer-Encoding: chunked")) {
            m_chunked = true;
            kind = 1;
        } else if (StartsWith(line, "icy-metaint:")) {
            if (ParseDecimal(line + 12, &number))
                m_metadataInterval = number;
            kind = 2;
        } else {
            for (const PrefixTag& tag : ICY_TAGS)
                if (StartsWith(line, tag.prefix)) {
                    addTextTag(TAG_SHOUTCAST, tag.name,
                               FmSkipWhitespace(line + FmStrlen(tag.prefix)), false);
                    kind = 2;
                    break;
                }
        }
        if (m_serverKind == -1 && kind != -1)
            m_serverKind = kind;
        for (const PrefixTag& tag : ICE_TAGS)
            if (StartsWith(line, tag.prefix)) {
                addTextTag(TAG_ICECAST, tag.name, FmSkipWhitespace(line + FmStrlen(tag.prefix)),
                           false);
                if (m_serverKind == -1)
                    m_serverKind = 3;
                break;
            }
    }
    return ResultOk;
}

Result NetFile::closeImpl() {
    if (m_socket != -1)
        OsNetClose(m_socket);
    m_socket = -1;
    if (m_metadata)
        Pool().Free(m_metadata);
    m_metadata = nullptr;
    return ResultOk;
}

// The size line of the next chunk: hexadecimal, extensions after ';' ignored. The last
// chunk (size 0) ends the body; its trailer lines are skipped.
Result NetFile::nextChunk() {
    if (m_chunksEnded)
        return ResultEndOfData;
    char line[LINE_BYTES];
    if (const Result result = OsNetReadLine(m_socket, line, sizeof(line)))
        return result;
    const char* at = FmSkipWhitespace(line);
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
        at += 2;
    uint64_t size = 0;
    int digits = 0;
    for (;; ++at, ++digits) {
        const char c = *at;
        const int value = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (value < 0)
            break;
        size = size * 16 + uint64_t(value);
        if (size > 0xFFFFFFFFull)
            return ResultEndOfData;
    }
    if (!digits)
        return ResultEndOfData;
    if (!size) {
        m_chunksEnded = true;
        for (int i = 0; i < 64; ++i)
            if (OsNetReadLine(m_socket, line, sizeof(line)) != ResultOk || !line[0])
                break;
        return ResultEndOfData;
    }
    m_chunkLeft = uint32_t(size);
    return ResultOk;
}

// Body bytes with the chunk framing taken out: at most to the end of the current chunk.
Result NetFile::bodyRead(void* buffer, uint32_t bytes, uint32_t* read) {
    *read = 0;
    if (m_chunked) {
        if (!m_chunkLeft)
            if (const Result result = nextChunk())
                return result;
        bytes = std::min(bytes, m_chunkLeft);
    }
    if (!bytes)
        return ResultEndOfData;
    const Result result = OsNetRead(m_socket, buffer, bytes, read);
    if (m_chunked) {
        m_chunkLeft -= std::min(m_chunkLeft, *read);
        if (!m_chunkLeft && result == ResultOk) {
            char crlf[8];
            OsNetReadLine(m_socket, crlf, sizeof(crlf)); // the CR LF behind the data
        }
    }
    return result;
}

Result NetFile::bodyReadAll(void* buffer, uint32_t bytes) {
    auto* out = static_cast<char*>(buffer);
    while (bytes) {
        uint32_t got = 0;
        const Result result = bodyRead(out, bytes, &got);
        if (!got)
            return result == ResultOk ? ResultNetSocket : result;
        out += got;
        bytes -= got;
    }
    return ResultOk;
}

void NetFile::parseMetadata(uint32_t length) {
    // Texts are looked for only inside the block that arrived.
    const std::string_view block(m_metadata, length);
    auto field = [&](std::string_view key, std::string_view* value) {
        const size_t start = block.find(key);
        if (start == std::string_view::npos)
            return false;
        std::string_view rest = block.substr(start + key.size());
        const size_t end = rest.find(';');
        rest = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
        if (!rest.empty())
            rest.remove_suffix(1); // the closing quote
        *value = rest;
        return true;
    };
    std::string_view value;
    char text[NET_METADATA_BYTES];
    if (field("StreamTitle='", &value)) {
        const size_t separator = value.find(" - ");
        const std::string_view artist = value.substr(0, separator);
        std::memcpy(text, artist.data(), artist.size());
        text[artist.size()] = 0;
        addTextTag(TAG_SHOUTCAST, "ARTIST", text, true);
        if (separator != std::string_view::npos) {
            const std::string_view title = value.substr(separator + 3);
            std::memcpy(text, title.data(), title.size());
            text[title.size()] = 0;
            addTextTag(TAG_SHOUTCAST, "TITLE", text, true);
        }
    }
    if (field("StreamUrl='", &value)) {
        std::memcpy(text, value.data(), value.size());
        text[value.size()] = 0;
        addTextTag(TAG_SHOUTCAST, "StreamUrl", text, true);
    }
}

// The metadata block due now: a length byte, then 16 × that many bytes.
Result NetFile::metadataBlock(bool parse) {
    if (m_streamKind == 4) {
        unsigned char count = 0;
        if (const Result result = bodyReadAll(&count, 1))
            return result;
        const uint32_t length = 16u * count;
        std::memset(m_metadata, 0, NET_METADATA_BYTES);
        if (length)
            if (const Result result = bodyReadAll(m_metadata, length))
                return result;
        if (parse && length)
            parseMetadata(length);
    } else if (m_streamKind != 3 && m_streamKind != 0) {
        return ResultInvalidParam;
    }
    m_toMetadata = m_metadataInterval;
    return ResultOk;
}

Result NetFile::readImpl(void* buffer, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = 0;
    if (!buffer || !read)
        return ResultInvalidParam;
    if (m_metadataInterval) {
        if (!m_toMetadata)
            if (const Result result = metadataBlock(true))
                return result;
        bytes = std::min(bytes, m_toMetadata);
    }
    if (m_fileSize != FILE_UNKNOWN_LENGTH) {
        if (m_received >= m_fileSize)
            return ResultEndOfData;
        bytes = std::min(bytes, m_fileSize - m_received);
    }
    bytes = std::min(bytes, READ_PIECE);
    const Result result = bodyRead(buffer, bytes, read);
    m_received += *read;
    if (m_metadataInterval)
        m_toMetadata -= std::min(m_toMetadata, *read);
    return result;
}

Result NetFile::seekImpl(uint32_t offset) {
    if (offset < m_received)
        return ResultCannotSeek;
    char discard[SKIP_PIECE];
    while (m_received < offset) {
        uint32_t want = std::min(offset - m_received, SKIP_PIECE);
        if (m_metadataInterval) {
            if (!m_toMetadata && metadataBlock(false) != ResultOk)
                return ResultCannotSeek;
            want = std::min(want, m_toMetadata);
        }
        uint32_t got = 0;
        bodyRead(discard, want, &got);
        if (!got)
            return ResultCannotSeek;
        m_received += got;
        if (m_metadataInterval)
            m_toMetadata -= std::min(m_toMetadata, got);
    }
    return ResultOk;
}

} // namespace Smx
