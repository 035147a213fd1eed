// The field commands message tables are written in, shared by every module that describes
// its channel-0 or channel-3 messages. A table is a DESC array per message (element 0 the
// id) and an ENTRY per array; the helpers name the field shapes of the message lists.
#pragma once

#include <cstdint>

#include "net/msg/msgapi.h"

namespace netclidesc {

constexpr uint32_t U32 = MsgField(MSG_FIELD_U32, 0);
constexpr uint32_t WORD2 = MsgField(MSG_FIELD_U32_2, 0);
constexpr uint32_t WORD3 = MsgField(MSG_FIELD_U32_3, 0);
constexpr uint32_t U16 = MsgField(MSG_FIELD_UINT, 2);
constexpr uint32_t U8 = MsgField(MSG_FIELD_UINT, 1);
constexpr uint32_t Bytes(uint32_t n) {
    return MsgField(MSG_FIELD_BYTES, n);
}
// A string area of n UTF-16 units, the terminator included.
constexpr uint32_t Str(uint32_t n) {
    return MsgField(MSG_FIELD_STRING, n, 1);
}
constexpr uint32_t Count(uint32_t n) {
    return MsgField(MSG_FIELD_COUNT, n);
}
constexpr uint32_t Count32(uint32_t n) {
    return MsgField(MSG_FIELD_COUNT, n, 2);
}
constexpr uint32_t ARRAY = MsgField(MSG_FIELD_ARRAY, 0);
constexpr uint32_t Items(uint32_t n) {
    return MsgField(MSG_FIELD_LIST, n);
}

} // namespace netclidesc

#define NETCLI_DESC(name, ...) const uint32_t name[] = {__VA_ARGS__}
#define NETCLI_ENTRY(name)                                                                         \
    { name, sizeof(name) / sizeof(name[0]) }
