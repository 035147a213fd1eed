// The input of the Environment and Water chunk fuzz targets: a byte giving the name count
// (0 to 63), the names as that many NUL-ended UTF-16 strings of up to 8 units, then the body.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct EnvFuzzInput {
    std::u16string names; // NUL-ended names, then the empty one
    const uint8_t* body = nullptr;
    size_t bytes = 0;
};

inline EnvFuzzInput EnvFuzzSplit(const uint8_t* data, size_t size) {
    EnvFuzzInput in;
    size_t at = 0;
    const uint32_t count = size ? data[at++] & 63 : 0;
    for (uint32_t n = 0; n < count; ++n) {
        for (uint32_t i = 0; i < 8 && at + 1 < size; ++i, at += 2) {
            const char16_t unit = char16_t(data[at] | data[at + 1] << 8);
            if (!unit)
                break;
            in.names += unit;
        }
        in.names += u'\0';
        at += 2;
    }
    in.names += u'\0';
    in.body = data + std::min(at, size);
    in.bytes = size - std::min(at, size);
    return in;
}

// The writer's side: names as the splitter reads them, then the body.
inline std::vector<uint8_t> EnvFuzzJoin(const std::vector<std::u16string>& names,
                                        const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out = {uint8_t(names.size())};
    for (const std::u16string& name : names) {
        for (char16_t unit : name.substr(0, 8)) {
            out.push_back(uint8_t(unit));
            out.push_back(uint8_t(unit >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
