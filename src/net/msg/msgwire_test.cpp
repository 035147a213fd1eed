// The ciphered stream a message connection puts on a real socket, read raw at the other end
// of a loopback connection: a recorded session with a fixed secret and key record, whose
// bytes must never change, however many writes carry them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "net/msg/msgapi.h"
#include "tools/msgpeer/msgclient.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace msgwire_test {

namespace {

constexpr uint32_t CHANNEL = 73;
constexpr unsigned PREAMBLE_BYTES = 3;
constexpr unsigned MESSAGE_BYTES = 2 + 12 + 2 + 16;

const uint32_t s_echo[] = {1, MsgField(MSG_FIELD_U32_3, 0), MsgField(MSG_FIELD_STRING, 34, 1)};

int OnEcho(const uint8_t*, void*) {
    return 1;
}

const MsgSendEntry s_send[] = {{s_echo, 3}};
const MsgRecvEntry s_recv[] = {{s_echo, 3, OnEcho}};

bool ReadExact(int fd, std::string* out, size_t bytes) {
    while (out->size() < bytes) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 60000) != 1)
            return false;
        char block[4096];
        const ssize_t got = recv(fd, block, std::min(sizeof(block), bytes - out->size()), 0);
        if (got <= 0)
            return false;
        out->append(block, size_t(got));
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

void Send(MsgConn* conn, uint32_t n) {
    std::u16string text;
    for (unsigned k = 0; k < 8; ++k)
        text += char16_t(u'a' + (n + k) % 26);
    const uintptr_t slots[] = {1, n, n * 3, ~n, uintptr_t(text.c_str())};
    MsgSend(conn, slots, 5);
}

// Captured from the session below; the wire stream is part of the protocol.
const char* const GOLDEN =
    "e94bfdd25e229b75048221d8774b0a3fb58a96c11820c827e34b646f026446e0b31a68ce21dd0d99ace048b6"
    "8e72964f72506f56adba7c7e5223d8f88b8d5f5741c80a94f6f2a3c41cf6f124a7cefd52739eb58cef847a64"
    "e06e0617aa21f99c3f1e078d7f130267c682308a39135cd5f712184ca7949e6e504fc383d3e2fc3fa69ae202"
    "28d02f217c5a4e63be7f651025e49c9ace577e5979db70185200c6319d7864cdb7f6da006a5886dc5f5f44fe"
    "cdc73a585b32b21b284f12af67ad394ccfbb70ede1ee7e11c090ad7e94b7693f8274da0375addc8d3fc45b4d"
    "a9cae629adfd39a09991461707b793a4eac33437789d6acac0a58c8e7c16171dfe22fbd2e2b7c28ea0ea26e7"
    "6a58f6cfbd3a56081450764de06aea793842fec0595725aebd0fec9d61851aedceb9f331189132488a6a82d6"
    "c94a4c93e9a281bd2b979dee9b34fd0b89543512b16c2435773ba623fbb7872bdabaac8e71ccfa3b3e48350e"
    "4ec1e5d09e4411b02ddee19d4aa87b65832e5fdeb22c377983f00df37165adf94f77e97cfd5a4b0182711be8"
    "b6980b6f068e3c460f2c59839304a2d8cfb46d2691bb21ac4a6a8b3424b92a0184f341aa0baf6213f2dafbde"
    "73c07d4af6eb2283f9a0e8dbb88cfbe5251d035b46183e9c36b27add3fa8cad0b55cba02877a3d8cca035608"
    "c07a8ac86ff627758c21fcf4d6f2b2f3490909a5281b92a1d351acc2532caee2f5ed046e7bcfa52a682c1ad9"
    "9e28b7a4370ec96eccc9ee7a01ad8a8806462a8322ffe093ee3923e00f287204e2931cd62a2f3dbd81d04bcc"
    "c5cde2f62fec062870b6e4be5769ab5babb959f971eedca4031aeb032c34c4b92739ca1efd9f6a06abfcd1c5"
    "bddc12a7b68a8acd2b40021c27ee1e94b3e8e6bdb21639140a15e4e53c6063a83b422580b4868dfa871a4c29"
    "4d93fc03943263237146240c70d9c2984c6713545e76e03dcb3ecd428f74912912294ad5f5abd4abdd3a715f"
    "85a1bb746c719525c6ddcc41ca75818f7c28a0ecb8665dd14d54ebca754532a6d1b910cda02cb7b8486a0392"
    "390ad69fae014a23eeb4cace2de7e4efc2597bc124e875892ac7594da01e8184983c3be187d3866f6ad3810f"
    "fdba94e872344ce07511f31a89272b54f52c557f2d92766e1ae80fb0b303b106f882b63975b1eb8cededfc23"
    "31d9cc08d439b118d56e8b48d5c8eea3c8d8d92de6e4119101f3efe1fbf267fbedae7f058a8e580a084314e1"
    "4c74ed384e99a0fd0cbb1c0453d01ca161360f5496fb844512820a0dd86122b300ab9ca53067022f845249bd"
    "45dd021225936c639038c0edfbf0787cea4f919ef2ff7f7194c88a38d95541c719bcc0f6c26562098a054801"
    "c24ee4c9f1d66faa2365ee2c41205260cf017e8ab0cd827e3088a4cbc0e0ffc1b75de2220995ecd7c69ab6a3"
    "1e75dda8924e39a20cec8a189ad874347b6f2f432ff70a577b4198937a1ed63778ab649cffca6a16d3a40016"
    "5ca0d6bb86136d4db8e02f51eb3b105a055c4d5ceeef9df89bfa5baa5b5d4486818875f677bb1bbdbef1ee9a"
    "f70dd4e427898753c4fb0efad3ac1be60842f64eee9173384743b380dc472c88bd8b311365c7bce8ba17a743"
    "698acf4912531fd00508885e2682137e145df424f43f39dc73bbeb9813d885abad7705327a4e6328d466c46f"
    "b44e063bdd74a7039ee2570abf4362ca4a5179ce06048b253e44e58a658b50ee151a32ba81d8a3edebeeb5ac"
    "001fbbe75ea939c65eeeb203d7a396dfb2d8395e479f1e52b5aa4704faf9f3233765202599c1763e4446ca9e"
    "78a7c4860c05dd4378725834cfc4a63bd9133e7a92f9738725eb16e45bb9d71d1425147240e247bb86490c82"
    "3681e58096813a1b66053dce786e51132a8a6c4ddbb8efa6d04bd7968b9f80e4e7b2409560c5994ebe21b30e"
    "6d7b9afc89bc4a732f2fdb95f1b735973f3833f54aee06cf3fe5c862172e4794f095d99afec8f06a4c2e5dc6"
    "8c15cf589317852474f3c52d8ef86f667d3d3d19c2af50972d7280ec0f0d22b770a2a7efb5f4fb7e28020e4c"
    "ca8731fc3611636c6aec348932a4c76b29886961d81ad0843aa112f45736c165aad86cb1b7321780709ebd7a"
    "754fcc1309f72d433530104d2698b40688a078c26b90a9d48bf0d3e6059d8c093cbb6290778c0010a1c05f91"
    "0e8dbed1f042d290d037009637899ad77418010117bbd124e41b3dfbef5ebc6838fe98983860df560d7b2d73"
    "d575ecfc87bd97d20a9975e5f12eab05";

} // namespace

TEST(MsgWire, RecordedSessionKeepsItsCipheredBytes) {
    MsgChannelRegister(CHANNEL, 0, s_send, 1, s_recv, 1);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    {
        CMsgTestClient client;
        client.secret = std::string("fixed secret seed 20", 20);
        unsigned paramsBytes = 0;
        const uint8_t* params = MsgGetServerParams(&paramsBytes);
        ASSERT_TRUE(
            client.Connect(ntohs(address.sin_port), CHANNEL, PREAMBLE_BYTES, paramsBytes, params));
        const int server = accept(listener, nullptr, nullptr);
        ASSERT_GE(server, 0);
        std::string head;
        ASSERT_TRUE(ReadExact(server, &head, PREAMBLE_BYTES + 2));
        ASSERT_TRUE(ReadExact(server, &head, PREAMBLE_BYTES + uint8_t(head.back())));
        std::string key = {1, 22};
        for (char c = 0; c < 20; ++c)
            key += char(0x30 + 7 * c);
        ASSERT_EQ(send(server, key.data(), key.size(), 0), ssize_t(key.size()));
        ASSERT_TRUE(client.PumpUntilKeyed());

        // A flush within the first buffer, then a queue's flush across its end.
        MsgConn* conn = client.Conn();
        MsgConnSetNagle(conn, false);
        for (uint32_t n = 0; n < 40; ++n)
            Send(conn, n);
        MsgConnFlush(conn);
        MsgQueue* queue = MsgQueueCreate(16);
        MsgConnSetQueue(conn, queue);
        for (uint32_t n = 40; n < 50; ++n)
            Send(conn, n);
        MsgQueueFlush(queue);
        std::string wire;
        ASSERT_TRUE(ReadExact(server, &wire, 50 * MESSAGE_BYTES));
        EXPECT_EQ(Hex(wire), GOLDEN);
        MsgConnSetQueue(conn, nullptr);
        MsgQueueDestroy(queue);
        client.Close();
        close(server);
    }
    close(listener);
    MsgChannelUnregister(CHANNEL, 0);
}

} // namespace msgwire_test
