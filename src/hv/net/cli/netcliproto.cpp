// The channel-3 and channel-0 descriptors, field by field as the login and game servers
// lay them out.
#include "hv/net/cli/netcliproto.h"

#include "hv/net/cli/netclidesc.h"

namespace {

#define DESC NETCLI_DESC
#define ENTRY NETCLI_ENTRY

// Sent by the client.
DESC(c0, 0, U32);
DESC(c1, 1, Str(32), Str(32));
DESC(c2, 2, U32, Bytes(16));
DESC(c5, 5, U32, U32, Bytes(20), Bytes(20), Str(64));
DESC(c6, 6, U32, U32);
DESC(c7, 7, U32, Str(20));
DESC(c8, 8, U32, Str(20));
DESC(c9, 9, U32, Str(20), Count(64), ARRAY);
DESC(c10, 10, U32, Str(20));
DESC(c11, 11, U32, U32, U32, U32);
DESC(c12, 12, U32, U32, Bytes(16));
DESC(c13, 13, U32);
DESC(c14, 14, U32);
DESC(c15, 15, Count(92), ARRAY, Bytes(16));
DESC(c16, 16, U32);
DESC(c17, 17, Str(256));
DESC(c20, 20, U32, U32, Str(64), Str(64), Str(256));
DESC(c22, 22, U32);
DESC(c23, 23, U32);
DESC(c24, 24, U32, Str(64));
DESC(c25, 25, U32, U32, Bytes(20), Bytes(20));
DESC(c26, 26, U32, U32, Str(20), Str(20));
DESC(c27, 27, U32, Bytes(16), Str(20));
DESC(c29, 29, U32, U32);
DESC(c31, 31, U32, U32, U32, U32, U32, U32, Str(64), Str(16), Str(256), Str(32), Str(28), Str(28),
     Str(32), Str(32), Str(28), Str(4), Str(32), Str(4), Str(28), Str(12), Str(20), Str(64));
DESC(c32, 32, U32, Count(512), ARRAY);
DESC(c33, 33, U32, U32);
DESC(c34, 34, U32);
DESC(c35, 35, U32);
DESC(c36, 36, U32, Str(64), Str(16));
DESC(c37, 37, U32, U32, U32, U32, U32, Bytes(16));
DESC(c38, 38, U8);
DESC(c39, 39, U32);
DESC(c40, 40, U32, Str(28), Str(28), Str(32), Str(32), Str(12), Str(28), Str(28));
DESC(c41, 41, U32, U32, U32, U32, U32, U32);
DESC(c42, 42, U32, Str(20), Str(20));
DESC(c43, 43, U32, Count32(128), ARRAY, Count32(128), ARRAY);
DESC(c44, 44, U32, U32, U32, U32, U32, U32, Str(32), Str(64), Str(64), Str(28), Str(4), Str(4),
     Str(12), Str(8), Str(32), Str(28), Str(64), Str(64), Str(10), Str(6), Count32(128), ARRAY,
     Count32(128), ARRAY);
DESC(c45, 45, U32);
DESC(c46, 46);
DESC(c48, 48, U32);
DESC(c49, 49, U32);
DESC(c50, 50, U32, Str(10));
DESC(c51, 51, U32, U32, U32, U32, Str(18));
DESC(c52, 52, U32, U32, U32);
DESC(c53, 53, U32);
DESC(c54, 54, U32, U32, U32, U32, U32, U32, Bytes(256), Str(32), Str(64), Str(64), Str(28), Str(4),
     Str(4), Str(12), Str(8), Str(32), Str(28), Str(64), Str(64), Str(10), Count32(128), ARRAY,
     Count32(128), ARRAY);
DESC(c55, 55, U32, Str(20), Str(20));
DESC(c56, 56, U32, Bytes(16), Bytes(16), Str(20));
DESC(c57, 57, U32);
DESC(c58, 58, U32, Str(64), Bytes(20));

// Received by the client.
DESC(s0, 0, U32);
DESC(s1, 1, U32, U32, U32, U32);
DESC(s2, 2, U32, U32);
DESC(s3, 3, U32, U32);
DESC(s4, 4, U32, Str(2048));
DESC(s7, 7, U32, Bytes(16), U32, Str(20), Count(64), ARRAY);
DESC(s8, 8, U32, U32, Bytes(24), U32);
DESC(s9, 9, U32, U32, U32, Bytes(24), U32);
DESC(s10, 10, U32, U32, Bytes(16), Str(20));
DESC(s11, 11, U32, Bytes(16), Str(20), Str(20));
DESC(s12, 12, U32, Str(20), Str(256));
DESC(s13, 13, U32, U32, Str(256), Str(256));
DESC(s16, 16, U32, U32, Bytes(16), Str(20), Str(20), Str(256));
DESC(s17, 17, U32, U32, U32, Bytes(8), Bytes(8), Bytes(16), Bytes(16), U32, Count(200), ARRAY, U8,
     U32);
DESC(s18, 18, U32, U32, Bytes(16), Str(20), Str(20), Str(256));
DESC(s19, 19, U32);
DESC(s20, 20, U32, U32);
DESC(s22, 22, U32, Count(2048), ARRAY);
DESC(s23, 23, Count(4096), ARRAY);
DESC(s24, 24, U32, Bytes(8), Bytes(8), Count(200), ARRAY);
DESC(s26, 26, U32, Items(11), U8, U8);
DESC(s27, 27, U32, U32, U32, U32);
DESC(s28, 28, U32, U32);
DESC(s29, 29, U32, U32, U32);
DESC(s30, 30, U32, U32, U32, U32, U32, U32, U32, U32, U32);
DESC(s31, 31, U32, Count32(16), ARRAY, Count32(16), ARRAY);
DESC(s32, 32, U32, U16, U8, U8, Str(20));
DESC(s33, 33, U32, U16, U8, U8, Str(20));
DESC(s34, 34, U32, Bytes(12));
DESC(s35, 35, U32, U32, Bytes(16), Bytes(16), Bytes(16), Str(16));
DESC(s36, 36, U32, U32, U32, Str(4), Str(20), Str(16));
DESC(s38, 38, U32, U32);
DESC(s39, 39, U32, U32, U32, Bytes(128));

// The game connection's own channel-0 messages.
DESC(g8, 8);
DESC(g9, 9, U32);
DESC(g10, 10, U32, U32);
DESC(g11, 11, U32);
DESC(g12, 12);
DESC(g13, 13, U32);
DESC(g14, 14, U32, U32, Str(256), Str(256));

const MsgSendEntry s_loginSend[] = {
    ENTRY(c0),  ENTRY(c1),  ENTRY(c2),  ENTRY(c5),  ENTRY(c6),  ENTRY(c7),  ENTRY(c8),  ENTRY(c9),
    ENTRY(c10), ENTRY(c11), ENTRY(c12), ENTRY(c13), ENTRY(c14), ENTRY(c15), ENTRY(c16), ENTRY(c17),
    ENTRY(c20), ENTRY(c22), ENTRY(c23), ENTRY(c24), ENTRY(c25), ENTRY(c26), ENTRY(c27), ENTRY(c29),
    ENTRY(c31), ENTRY(c32), ENTRY(c33), ENTRY(c34), ENTRY(c35), ENTRY(c36), ENTRY(c37), ENTRY(c38),
    ENTRY(c39), ENTRY(c40), ENTRY(c41), ENTRY(c42), ENTRY(c43), ENTRY(c44), ENTRY(c45), ENTRY(c46),
    ENTRY(c48), ENTRY(c49), ENTRY(c50), ENTRY(c51), ENTRY(c52), ENTRY(c53), ENTRY(c54), ENTRY(c55),
    ENTRY(c56), ENTRY(c57), ENTRY(c58),
};
static_assert(sizeof(s_loginSend) / sizeof(s_loginSend[0]) == NETCLI_LOGIN_SEND_COUNT);

const MsgSendEntry s_loginRecv[] = {
    ENTRY(s0),  ENTRY(s1),  ENTRY(s2),  ENTRY(s3),  ENTRY(s4),  ENTRY(s7),  ENTRY(s8),
    ENTRY(s9),  ENTRY(s10), ENTRY(s11), ENTRY(s12), ENTRY(s13), ENTRY(s16), ENTRY(s17),
    ENTRY(s18), ENTRY(s19), ENTRY(s20), ENTRY(s22), ENTRY(s23), ENTRY(s24), ENTRY(s26),
    ENTRY(s27), ENTRY(s28), ENTRY(s29), ENTRY(s30), ENTRY(s31), ENTRY(s32), ENTRY(s33),
    ENTRY(s34), ENTRY(s35), ENTRY(s36), ENTRY(s38), ENTRY(s39),
};
static_assert(sizeof(s_loginRecv) / sizeof(s_loginRecv[0]) == NETCLI_LOGIN_RECV_COUNT);

const MsgSendEntry s_gameSend[] = {ENTRY(g8), ENTRY(g9)};
const MsgSendEntry s_gameRecv[] = {ENTRY(g10), ENTRY(g11), ENTRY(g12), ENTRY(g13), ENTRY(g14)};

#undef ENTRY
#undef DESC

} // namespace

const MsgSendEntry* NetCliLoginSendDescs() {
    return s_loginSend;
}
const MsgSendEntry* NetCliLoginRecvDescs() {
    return s_loginRecv;
}
const MsgSendEntry* NetCliGameSendDescs() {
    return s_gameSend;
}
const MsgSendEntry* NetCliGameRecvDescs() {
    return s_gameRecv;
}
