// Helpers shared by the crypt module's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string CryptTestHex(const uint8_t* data, size_t bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::vector<uint8_t> CryptTestBytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(digit(hex[i]) << 4 | digit(hex[i + 1])));
    return bytes;
}

// A message of n bytes that differ from block to block.
inline std::vector<uint8_t> CryptTestMessage(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}
