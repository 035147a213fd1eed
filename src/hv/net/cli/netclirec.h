// A received channel-0 record read field by field, as the message connection lays it out:
// the id, then every scalar in a 32-bit slot, a string in its fixed area of UTF-16 units.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/bytes.h"

struct NetCliRec {
    const uint8_t* at;

    explicit NetCliRec(const uint8_t* record) : at(record + 4) {}
    uint32_t Next() {
        const uint32_t value = LoadU32(at);
        at += 4;
        return value;
    }
    float NextFloat() {
        const float value = LoadF32(at);
        at += 4;
        return value;
    }
    // The text up to its terminator; the area is passed whole.
    std::u16string Text(uint32_t chars) {
        std::u16string text;
        for (uint32_t i = 0; i < chars; ++i) {
            const char16_t c = char16_t(LoadU16(at + 2 * i));
            if (!c)
                break;
            text.push_back(c);
        }
        at += 2 * chars;
        return text;
    }
    void Skip(uint32_t slots) { at += 4 * slots; }
    // Slot i after the id, for records read by position.
    uint32_t At(uint32_t slot) const { return LoadU32(at + 4 * slot); }
    float FloatAt(uint32_t slot) const { return LoadF32(at + 4 * slot); }
    const uint8_t* PtrAt(uint32_t slot) const { return at + 4 * slot; }
    std::u16string TextAt(uint32_t slot, uint32_t chars) const {
        NetCliRec copy = *this;
        copy.at = PtrAt(slot);
        return copy.Text(chars);
    }
};
