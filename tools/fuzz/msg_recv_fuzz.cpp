// libFuzzer target for MsgConnRecv: whatever a server sends, the connection either decodes
// it into records that keep every count and string inside its descriptor's reserve, or
// refuses it, and once it has refused it refuses every later block. Input byte 0 picks
// the path (bit 0: the handshake records first, else an already keyed stream whose plain
// bytes are the input), byte 1 the block size; the rest is what the server sends.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/rtl/bytes.h"
#include "msg_fuzz.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

namespace {

constexpr uint32_t FUZZ_CHANNEL = 5;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "msg_recv_fuzz: %s\n", what);
    std::abort();
}

// id 1: every scalar; id 2: array and string; id 3: a list of strings; id 4: bare.
const uint32_t s_scalars[] = {1, MsgField(0, 0), MsgField(3, 0), MsgField(4, 3), MsgField(5, 7)};
const uint32_t s_array[] = {2, MsgField(11, 9, 1), MsgField(6, 0), MsgField(7, 6, 1)};
const uint32_t s_list[] = {3, MsgField(12, 5), MsgField(8, 2), MsgField(7, 4, 1)};
const uint32_t s_bare[] = {4};

int Check(const uint8_t* record, void*) {
    switch (LoadU32(record)) {
    case 2: {
        const uint32_t count = LoadU32(record + 4);
        if (count > 9)
            Fail("array count beyond its reserve");
        const uint8_t* text = record + 8 + 18;
        bool ended = false;
        for (unsigned k = 0; k < 6 && !ended; ++k)
            ended = !LoadU16(text + 2 * k);
        if (!ended)
            Fail("string without its terminator");
        break;
    }
    case 3:
        if (LoadU32(record + 4) > 5)
            Fail("list count beyond its reserve");
        break;
    default:
        break;
    }
    return 1;
}

const MsgRecvEntry s_recv[] = {
    {s_scalars, 5, Check}, {s_array, 4, Check}, {s_list, 4, Check}, {s_bare, 1, Check}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        MsgChannelRegister(FUZZ_CHANNEL, 0, nullptr, 0, s_recv, 4);
        return true;
    }();
    (void)registered;
    if (size < 2)
        return 0;
    const bool handshake = data[0] & 1;
    const size_t step = data[1] ? data[1] : 1;
    std::vector<uint8_t> wire(data + 2, data + size);

    MsgConn* conn;
    if (handshake) {
        unsigned paramsBytes = 0;
        const uint8_t* params = MsgGetServerParams(&paramsBytes);
        const uint8_t secret[MSG_KEY_BYTES] = {1};
        conn = MsgConnCreate(nullptr, FUZZ_CHANNEL, nullptr, paramsBytes, params, MSG_KEY_BYTES,
                             secret);
    } else {
        const uint8_t key[MSG_KEY_BYTES] = {7};
        uint32_t largest = 0;
        MsgChannel* channel = MsgChannelAcquire(FUZZ_CHANNEL, 0, &largest);
        conn = MsgConnCreateKeyed(channel, largest, key, nullptr, nullptr);
        Rc4State cipher;
        MsgCipherInit(&cipher, MSG_KEY_BYTES, key);
        MsgCipherApply(&cipher, unsigned(wire.size()), wire.data(), wire.data());
    }
    FuzzMsgFeed(conn, wire, step, "msg_recv_fuzz");
    return 0;
}
