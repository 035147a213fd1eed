#include "platform/os/osutf8.h"

#include <cstdint>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one character and advances src; a malformed sequence yields U+FFFD and consumes
// only its first byte so the next character is not swallowed.
char32_t DecodeUtf8(const unsigned char*& src) {
    unsigned lead = *src++;
    if (lead < 0x80)
        return lead;
    unsigned extra;
    char32_t c;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return REPLACEMENT;
    }
    const unsigned char* p = src;
    for (unsigned i = 0; i < extra; ++i, ++p) {
        if ((*p & 0xC0) != 0x80)
            return REPLACEMENT;
        c = (c << 6) | (*p & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return REPLACEMENT;
    src = p;
    return c;
}

// Decodes one character and advances src; a lone surrogate yields U+FFFD.
char32_t DecodeUtf16(const char16_t*& src) {
    char32_t c = *src++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (*src >= 0xDC00 && *src <= 0xDFFF)
            return 0x10000 + ((c - 0xD800) << 10) + (*src++ - 0xDC00);
        return REPLACEMENT;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return REPLACEMENT;
    return c;
}

unsigned EncodeUtf16(char32_t c, char16_t out[2]) {
    if (c < 0x10000) {
        out[0] = char16_t(c);
        return 1;
    }
    c -= 0x10000;
    out[0] = char16_t(0xD800 + (c >> 10));
    out[1] = char16_t(0xDC00 + (c & 0x3FF));
    return 2;
}

unsigned EncodeUtf8(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

bool OsUtf8ToUtf16(char16_t* dst, size_t dstChars, const char* src) {
    if (!dstChars)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    size_t pos = 0;
    while (*p) {
        char16_t units[2];
        unsigned n = EncodeUtf16(DecodeUtf8(p), units);
        if (pos + n >= dstChars) {
            dst[0] = 0;
            return false;
        }
        for (unsigned i = 0; i < n; ++i)
            dst[pos++] = units[i];
    }
    dst[pos] = 0;
    return true;
}

bool OsUtf16ToUtf8(char* dst, size_t dstBytes, const char16_t* src) {
    if (!dstBytes)
        return false;
    size_t pos = 0;
    while (*src) {
        char bytes[4];
        unsigned n = EncodeUtf8(DecodeUtf16(src), bytes);
        if (pos + n >= dstBytes) {
            dst[0] = 0;
            return false;
        }
        for (unsigned i = 0; i < n; ++i)
            dst[pos++] = bytes[i];
    }
    dst[pos] = 0;
    return true;
}

void OsUtf8AppendUtf16(std::u16string* out, const char* src) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    while (*p) {
        char16_t units[2];
        unsigned n = EncodeUtf16(DecodeUtf8(p), units);
        out->append(units, n);
    }
}

void OsUtf16AppendUtf8(std::string* out, const char16_t* src) {
    while (*src) {
        char bytes[4];
        unsigned n = EncodeUtf8(DecodeUtf16(src), bytes);
        out->append(bytes, n);
    }
}
