// Test fixtures: bytes written out field by field, the way the file lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Integers go out low byte first whatever the host's order: u32(0x11223344) appends 44 33 22 11.
// Appending calls return the object, so a record can be written as one chain.
struct MdlTestBytes {
    std::vector<uint8_t> b;
    MdlTestBytes& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    MdlTestBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    MdlTestBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    MdlTestBytes& f32(float f) {
        uint32_t u;
        __builtin_memcpy(&u, &f, 4);
        return u32(u);
    }
    MdlTestBytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    MdlTestBytes& append(const MdlTestBytes& other) {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    // Overwrites bytes already appended, such as a count known later; at + 4 must not exceed the
    // size, since the buffer does not grow here.
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    }
};
