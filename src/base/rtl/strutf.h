// UTF-8 steps shared by the string conversions and the formatter, so both change text
// width by the same rules: 16-bit units only, no surrogate pairing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace IStr {

// Encodes one unit as 1, 2 or 3 bytes; returns the byte count.
inline unsigned Utf8Encode(char16_t unit, char out[3]) {
    if (unit < 0x80) {
        out[0] = char(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = char(0xC0 | (unit >> 6));
        out[1] = char(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (unit >> 12));
    out[1] = char(0x80 | ((unit >> 6) & 0x3F));
    out[2] = char(0x80 | (unit & 0x3F));
    return 3;
}

inline unsigned Utf8UnitBytes(char16_t unit) {
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

enum Utf8Step { UTF8_END, UTF8_SKIPPED, UTF8_UNIT };

// Decodes the next character of src[*index..limit). A byte that is not a continuation where
// one is expected is consumed and adds nothing; a lead byte other than 0xxxxxxx, 110xxxxx or
// 1110xxxx is skipped. The terminator ends the input even inside a sequence, and the
// unfinished character is dropped.
inline Utf8Step Utf8Decode(const char* src, size_t* index, size_t limit, char16_t* unit) {
    size_t i = *index;
    if (i >= limit || !src[i])
        return UTF8_END;
    const uint8_t lead = uint8_t(src[i++]);
    unsigned follow;
    unsigned value;
    if (lead < 0x80) {
        follow = 0;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        follow = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        follow = 2;
        value = lead & 0x0F;
    } else {
        *index = i;
        return UTF8_SKIPPED;
    }
    for (; follow; --follow) {
        if (i >= limit || !src[i]) {
            *index = i;
            return UTF8_END;
        }
        const uint8_t next = uint8_t(src[i++]);
        if ((next & 0xC0) == 0x80)
            value = (value << 6) | (next & 0x3F);
    }
    *index = i;
    *unit = char16_t(value);
    return UTF8_UNIT;
}

} // namespace IStr
