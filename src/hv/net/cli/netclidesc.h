// The field commands message tables are written in, shared by every module that describes
// its channel-0 or channel-3 messages. A table is a DESC array per message (element 0 the
// id) and an ENTRY per array; the helpers name the field shapes of the message lists.
#pragma once

#include <cstdint>

#include <string>

#include "base/rtl/bytes.h"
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

// Reads a decoded record field by field in the descriptor's order: every scalar a 32-bit
// slot, a Str(n) area n units (terminated by the decoder), Bytes(n) n bytes, a Count or a
// list count one slot.
class Reader {
public:
    explicit Reader(const uint8_t* record) : m_at(record + 4) {}
    uint32_t Word() {
        const uint32_t value = LoadU32(m_at);
        m_at += 4;
        return value;
    }
    float Float() {
        const float value = LoadF32(m_at);
        m_at += 4;
        return value;
    }
    const uint8_t* Bytes(uint32_t n) {
        const uint8_t* at = m_at;
        m_at += n;
        return at;
    }
    std::u16string Text(uint32_t chars) {
        std::u16string text;
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t unit = char16_t(LoadU16(m_at + 2 * i));
            if (!unit)
                break;
            text += unit;
        }
        m_at += 2 * chars;
        return text;
    }

private:
    const uint8_t* m_at;
};

} // namespace netclidesc

// The field names stay inside the table's own namespace: a file-scope using-directive would
// reach every later file compiled in the same batch.
#define NETCLI_DESC(name, ...)                                                                     \
    namespace name##_desc {                                                                        \
        using namespace netclidesc;                                                                \
        const uint32_t FIELDS[] = {__VA_ARGS__};                                                   \
    }                                                                                              \
    const auto& name = name##_desc::FIELDS
#define NETCLI_ENTRY(name)                                                                         \
    { name, sizeof(name) / sizeof(name[0]) }
// A received row: the DESC array and its handler.
#define NETCLI_RECV(name, proc)                                                                    \
    { name, sizeof(name) / sizeof(name[0]), proc }
