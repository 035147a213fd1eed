#include "external/smx/src/smx_netfile.h"

#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

// An HTTP peer on loopback: each connection gets the next scripted response, byte for byte,
// and the request it sent is kept. "{PORT}" in a response becomes the peer's port.
class HttpPeer {
public:
    explicit HttpPeer(std::vector<std::string> responses) : m_responses(std::move(responses)) {
        EXPECT_EQ(OsNetListenLocal(0, &m_listener, &m_port), ResultOk);
        m_thread = std::thread([this] { serve(); });
    }
    ~HttpPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        OsNetClose(m_listener);
    }
    unsigned port() const { return m_port; }
    std::string url(const std::string& path, const std::string& credentials = "") const {
        return "http://" + credentials + "127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> requests() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_requests;
    }

private:
    void serve() {
        for (std::string response : m_responses) {
            int peer = OS_NET_NONE;
            Result result;
            while ((result = OsNetAccept(m_listener, &peer)) == ResultNetWouldBlock && !m_stop)
                OsSleep(1);
            if (result != ResultOk)
                return;
            std::string request;
            char byte = 0;
            uint32_t got = 0;
            while (request.size() < 65536 && OsNetRead(peer, &byte, 1, &got) == ResultOk && got) {
                request += byte;
                if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0)
                    break;
            }
            m_requests.push_back(request);
            for (size_t at; (at = response.find("{PORT}")) != std::string::npos;)
                response.replace(at, 6, std::to_string(m_port));
            uint32_t sent = 0;
            OsNetWrite(peer, response.data(), uint32_t(response.size()), &sent);
            OsNetClose(peer);
        }
    }

    std::vector<std::string> m_responses;
    std::vector<std::string> m_requests;
    int m_listener = OS_NET_NONE;
    unsigned m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

std::string Request(const std::string& path, const std::string& host = "127.0.0.1",
                    const std::string& authorization = "") {
    std::string text = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                       "\r\nUser-Agent: SMX/22.2\r\nIcy-MetaData:1\r\n";
    if (!authorization.empty())
        text += "Authorization: Basic " + authorization + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

// Everything the file delivers until its end.
std::string ReadAll(NetFile& file) {
    std::string body;
    char buffer[64];
    for (int i = 0; i < 10000; ++i) {
        uint32_t got = 0;
        const Result result = file.readImpl(buffer, sizeof(buffer), &got);
        body.append(buffer, got);
        if (result != ResultOk)
            break;
    }
    return body;
}

Result Open(NetFile& file, const std::string& url) {
    return file.open(url.c_str(), 0, false, nullptr);
}

std::string TagText(NetFile& file, const char* name) {
    Metadata* tags = nullptr;
    if (file.getMetadata(&tags) != ResultOk || !tags)
        return "(none)";
    MetadataTagInfo info = {};
    if (tags->getTag(name, 0, &info) != ResultOk)
        return "(none)";
    return static_cast<const char*>(info.data);
}

} // namespace

TEST(SmxNetFile, UrlParsing) {
    struct Case {
        const char* url;
        Result want;
        const char* host;
        unsigned port;
        const char* path;
        const char* credentials;
    } const cases[] = {
        {"http://user:pass@radio.example:8000/live.mp3", ResultOk, "radio.example", 8000,
         "/live.mp3", "dXNlcjpwYXNz"},
        {"HTTP://radio.example", ResultOk, "radio.example", 80, "/", ""},
        {"http:\\\\radio.example/a b \t\n", ResultOk, "radio.example", 80, "/a b", ""},
        {"http:\\radio.example/x", ResultInvalidParam, "", 0, "", ""},
        {"http://radio.example:70000/x", ResultInvalidParam, "", 0, "", ""},
        {"http://radio.example:99999999999999999999/x", ResultInvalidParam, "", 0, "", ""},
        {"ftp://radio.example/x", ResultInvalidParam, "", 0, "", ""},
        {"http:/radio.example/x", ResultInvalidParam, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        NetUrl url;
        ASSERT_EQ(NetParseUrl(c.url, &url), c.want) << c.url;
        if (c.want != ResultOk)
            continue;
        EXPECT_STREQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_STREQ(url.path, c.path) << c.url;
        EXPECT_STREQ(url.credentials, c.credentials) << c.url;
    }
    NetUrl url;
    EXPECT_EQ(NetParseUrl(("http://" + std::string(255, 'h') + "/x").c_str(), &url),
              ResultInvalidParam)
        << "a host of 255 bytes";
    EXPECT_EQ(NetParseUrl(("http://h/" + std::string(255, 'p')).c_str(), &url), ResultInvalidParam);
    ASSERT_EQ(NetParseUrl("HTTPS://secure.example/x", &url), ResultOk);
    EXPECT_TRUE(url.https);
    ASSERT_EQ(NetParseUrl("mms:\\\\media.example/x", &url), ResultOk);
    EXPECT_TRUE(url.mms);
    char out[8];
    EXPECT_EQ(NetBase64("abcdef", out, sizeof(out)), ResultInvalidParam)
        << "eight bytes do not fit";
    EXPECT_EQ(NetBase64("ab", out, sizeof(out)), ResultOk);
    EXPECT_STREQ(out, "YWI=");
}

TEST(SmxNetFile, RequestBytesCredentialsAndLengthEndedBody) {
    HttpPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA"});
    NetFile file;
    ASSERT_EQ(Open(file, peer.url("/stream.ogg", "user:pass@")), ResultOk);
    EXPECT_EQ(file.fileSize(), 5u);
    EXPECT_EQ(file.serverKind(), 1);
    EXPECT_EQ(file.streamKind(), 3) << "an HTTP server's .ogg path";
    EXPECT_FALSE(file.flags() & FILE_SEEKABLE);
    EXPECT_EQ(ReadAll(file), "hello") << "the body ends at its length";
    file.close();
    const std::vector<std::string> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Request("/stream.ogg", "127.0.0.1", "dXNlcjpwYXNz"));
}

TEST(SmxNetFile, StatusCodesGiveTheirResults) {
    struct Case {
        const char* statusLine;
        Result want;
    } const cases[] = {
        {"HTTP/1.0 401 Unauthorized", ResultHttpAccess},
        {"HTTP/1.1 403 Forbidden", ResultHttpAccess},
        {"HTTP/1.1 404 Not Found", ResultFileNotFound},
        {"HTTP/1.1 407 Proxy", ResultHttpProxyAuth},
        {"HTTP/1.1 408 Timeout", ResultHttpTimeout},
        {"HTTP/1.1 500 Error", ResultHttpServerError},
        {"HTTP/1.1 505 Version", ResultHttpServerError},
        {"HTTP/1.1 418 Teapot", ResultHttp},
        {"HTTP/2 200 OK", ResultInvalidParam},
        {"HTTP/1.1 abc", ResultInvalidParam},
        {"ICY 200 OK", ResultOk},
    };
    for (const Case& c : cases) {
        HttpPeer peer({std::string(c.statusLine) + "\r\n\r\n"});
        NetFile file;
        EXPECT_EQ(Open(file, peer.url("/")), c.want) << c.statusLine;
        file.close();
    }
}

TEST(SmxNetFile, RedirectsSchemelessLocationsAndTheirCap) {
    {
        HttpPeer peer({"HTTP/1.1 302 Found\r\nServer: x\r\nLocation: 127.0.0.1:{PORT}/next\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"});
        NetFile file;
        ASSERT_EQ(Open(file, peer.url("/first", "user:pass@")), ResultOk);
        EXPECT_EQ(ReadAll(file), "ok");
        file.close();
        const std::vector<std::string> requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], Request("/next", "127.0.0.1", "dXNlcjpwYXNz"))
            << "the same host and port keep the credentials";
    }
    {
        HttpPeer peer({"HTTP/1.1 301 Moved\r\nLocation: http://localhost:{PORT}/other\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"});
        NetFile file;
        ASSERT_EQ(Open(file, peer.url("/first", "user:pass@")), ResultOk);
        file.close();
        const std::vector<std::string> requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], Request("/other", "localhost"))
            << "credentials never follow a redirect to another host";
    }
    {
        std::vector<std::string> loop(
            17, "HTTP/1.1 307 Again\r\nLocation: 127.0.0.1:{PORT}/again\r\n\r\n");
        HttpPeer peer(loop);
        NetFile file;
        EXPECT_EQ(Open(file, peer.url("/")), ResultHttp) << "the 17th redirect";
        file.close();
        EXPECT_EQ(peer.requests().size(), 17u);
    }
    {
        HttpPeer peer({"HTTP/1.1 302 Found\r\nServer: x\r\n\r\n"});
        NetFile file;
        EXPECT_EQ(Open(file, peer.url("/")), ResultHttp) << "a redirect without a location";
        file.close();
    }
    {
        HttpPeer peer({"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:{PORT}/safe\r\n\r\n"});
        NetFile file;
        EXPECT_EQ(Open(file, peer.url("/", "user:pass@")), ResultNoCodec)
            << "a protected location is never fetched in clear";
        file.close();
        EXPECT_EQ(peer.requests().size(), 1u);
    }
}

TEST(SmxNetFile, ProtectedAndMmsAddressesAreRefusedWithoutConnecting) {
    HttpPeer peer({});
    for (const char* scheme : {"https://", "HTTPS:\\\\", "mms://"}) {
        NetFile file;
        const std::string url =
            scheme + std::string("user:pass@127.0.0.1:") + std::to_string(peer.port()) + "/x";
        EXPECT_EQ(Open(file, url), ResultNoCodec) << scheme;
    }
    EXPECT_TRUE(peer.requests().empty());
}

TEST(SmxNetFile, IcyMetadataBecomesTagsAndLeavesTheAudio) {
    std::string title = "StreamTitle='Some Artist - A Song';StreamUrl='http://x/';";
    title.resize(64, '\0');
    std::string lone = "StreamTitle='Solo';";
    lone.resize(32, '\0');
    const std::string body = "AAAAAAAA" + std::string(1, char(4)) + title + "BBBBBBBB" +
                             std::string(1, char(0)) + "CCCCCCCC" + std::string(1, char(2)) + lone +
                             "DDD";
    HttpPeer peer({"ICY 200 OK\r\nicy-metaint:8\r\nicy-name: Radio One\r\nice-genre: jazz\r\n"
                   "\r\n" +
                   body});
    NetFile file;
    ASSERT_EQ(Open(file, peer.url("/")), ResultOk);
    EXPECT_EQ(file.serverKind(), 2);
    EXPECT_EQ(file.streamKind(), 4);
    EXPECT_EQ(TagText(file, "icy-name"), "Radio One");
    EXPECT_EQ(TagText(file, "ice-genre"), "jazz");
    std::string audio;
    char buffer[64];
    for (int i = 0; i < 20; ++i) {
        uint32_t got = 0;
        const Result result = file.readImpl(buffer, sizeof(buffer), &got);
        audio.append(buffer, got);
        if (audio.size() == 16u) {
            EXPECT_EQ(TagText(file, "ARTIST"), "Some Artist");
            EXPECT_EQ(TagText(file, "TITLE"), "A Song");
            EXPECT_EQ(TagText(file, "StreamUrl"), "http://x/");
        }
        if (result != ResultOk)
            break;
    }
    EXPECT_EQ(audio, "AAAAAAAABBBBBBBBCCCCCCCCDDD") << "a zero length byte reads no block";
    EXPECT_EQ(TagText(file, "ARTIST"), "Solo") << "a title without a separator is the artist";
    file.close();
}

TEST(SmxNetFile, MetadataTextsEndWithTheirBlock) {
    // The title's quote and ';' arrive only after the block, among the audio bytes.
    const std::string body = "AAAAAAAA" + std::string(1, char(1)) + "StreamTitle='Run" +
                             " - X';BB" + std::string(1, char(0)) + "CC";
    HttpPeer peer({"ICY 200 OK\r\nicy-metaint:8\r\n\r\n" + body});
    NetFile file;
    ASSERT_EQ(Open(file, peer.url("/")), ResultOk);
    EXPECT_EQ(ReadAll(file), "AAAAAAAA - X';BBCC");
    EXPECT_EQ(TagText(file, "ARTIST"), "Ru") << "the block's text less its last character";
    EXPECT_EQ(TagText(file, "TITLE"), "(none)") << "nothing after the block is read as the title";
    file.close();
}

TEST(SmxNetFile, ChunkedBodiesEndAtTheZeroChunk) {
    HttpPeer peer({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "5;name=value\r\nhello\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n"});
    NetFile file;
    ASSERT_EQ(Open(file, peer.url("/")), ResultOk);
    EXPECT_EQ(ReadAll(file), "hello0123456789");
    uint32_t got = 7;
    char byte;
    EXPECT_EQ(file.readImpl(&byte, 1, &got), ResultEndOfData);
    EXPECT_EQ(got, 0u);
    file.close();
}

TEST(SmxNetFile, ContentLengthThatIsNoNumberLeavesTheLengthUnknown) {
    HttpPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\nabc"});
    NetFile file;
    ASSERT_EQ(Open(file, peer.url("/")), ResultOk);
    EXPECT_EQ(file.fileSize(), FILE_UNKNOWN_LENGTH);
    EXPECT_EQ(ReadAll(file), "abc") << "the body ends when the server closes";
    file.close();
}

TEST(SmxNetFile, StreamOverLoopbackPlaysAndRefusesSeeks) {
    std::vector<int16_t> pcm(30000);
    for (uint32_t f = 0; f < pcm.size(); ++f)
        pcm[f] = TestFrameValue(f, 0);
    const std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    HttpPeer peer(
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(data.size()) + "\r\n\r\n" + data});
    PlayRig rig(4);
    SoundCreateInfo info;
    info.channels = 1;
    info.defaultFrequency = 48000;
    info.format = FORMAT_PCM16;
    SoundI* stream = nullptr;
    const std::string url = peer.url("/tone.raw");
    ASSERT_EQ(rig.system->createSound(url.c_str(), MODE_2D | MODE_SOFTWARE | MODE_RAW | MODE_STREAM,
                                      &info, &stream),
              ResultOk);
    EXPECT_EQ(stream->m_length, 30000u);
    const uint32_t handle = rig.play(stream);
    std::vector<float> out = rig.mix();
    rig.system->streamPass();
    EXPECT_NEAR(out[200], float(TestFrameValue(100, 0)) / 32768.0f * std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(rig.channel(handle)->setPosition(1000, UNIT_PCM), ResultCannotSeek);
    for (int i = 0; i < 40; ++i) {
        out = rig.mix();
        rig.system->streamPass();
    }
    bool playing = true;
    rig.channel(handle)->isPlaying(&playing);
    EXPECT_FALSE(playing) << "the net stream ends at its length";
    EXPECT_EQ(stream->release(true), ResultOk);
}
