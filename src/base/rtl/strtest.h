// Test helpers for the string tests: ASCII widening and narrowing, and the text of a
// growable string.
#pragma once

#include <string>

#include "base/rtl/array.h"

inline std::string Narrow(const char16_t* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

template <size_t N> void Widen(const char* s, char16_t (&out)[N]) {
    size_t i = 0;
    for (; s[i] && i + 1 < N; ++i)
        out[i] = char16_t(uint8_t(s[i]));
    out[i] = 0;
}

// The content of a growable string up to its first terminator.
template <class TChar> std::basic_string<TChar> ArrayText(const TArray<TChar>& array) {
    return std::basic_string<TChar>(array.Ptr(), array.Count()).c_str();
}
