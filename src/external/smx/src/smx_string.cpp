/*
 * Implements string and memory primitives with plain element-by-element loops, independent of any
 * locale. The copying helpers build on each other: FmStrcat ends in FmStrcpy, which measures the
 * source and passes it with its terminator to FmMemmove. The unbounded comparisons call the
 * bounded ones with the largest size_t, and FmStrstr uses the bounded comparison as a prefix test.
 * Room in the destination is the caller's to guarantee.
 */
#include "external/smx/src/smx_string.h"

#include "external/smx/src/smx_memory.h"

namespace Smx {

size_t FmStrlen(const char* text) {
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

char* FmStrcpy(char* dst, const char* src) {
    // The length is taken before any byte moves, and FmMemmove copes with overlap, so the two
    // strings may share memory.
    return static_cast<char*>(FmMemmove(dst, src, FmStrlen(src) + 1));
}

char* FmStrncpy(char* dst, const char* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        // The terminator counts toward n: "ab" with n = 8 writes three bytes and leaves the other
        // five alone.
        if (!src[i])
            break;
    }
    return dst;
}

char* FmStrcat(char* dst, const char* src) {
    FmStrcpy(dst + FmStrlen(dst), src);
    return dst;
}

char* FmStrncat(char* dst, const char* src, size_t n) {
    char* end = dst + FmStrlen(dst);
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        end[i] = src[i];
    end[i] = 0;
    return dst;
}

int FmTolower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int FmStrncmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Bytes compare as unsigned, so "\xE4" sorts after "z" whatever the signedness of char.
        const int d = int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]));
        if (d || !a[i])
            return d;
    }
    return 0;
}

int FmStrcmp(const char* a, const char* b) {
    return FmStrncmp(a, b, SIZE_MAX);
}

int FmStrnicmp(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int d = FmTolower(static_cast<unsigned char>(a[i])) -
                      FmTolower(static_cast<unsigned char>(b[i]));
        if (d || !a[i])
            return d;
    }
    return 0;
}

int FmStricmp(const char* a, const char* b) {
    return FmStrnicmp(a, b, SIZE_MAX);
}

const char* FmStrstr(const char* haystack, const char* needle) {
    const size_t length = FmStrlen(needle);
    if (!length)
        return haystack;
    // Near the end the comparison stops at the haystack's terminator, so a needle longer than the
    // remaining text reads nothing beyond it.
    for (; *haystack; ++haystack)
        if (!FmStrncmp(haystack, needle, length))
            return haystack;
    return nullptr;
}

int FmMemcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return int(x[i]) - int(y[i]);
    return 0;
}

void* FmMemmove(void* dst, const void* src, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(dst);
    const unsigned char* s = static_cast<const unsigned char*>(src);
    // Backwards when the destination starts inside the source, so nothing is overwritten before it
    // is read.
    const uintptr_t to = reinterpret_cast<uintptr_t>(d), from = reinterpret_cast<uintptr_t>(s);
    // With dst = src + 2 and n = 6 the distance 2 is below 6, so copying runs from the last byte
    // down.
    if (to > from && to - from < n) {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
    return dst;
}

char* FmStrdup(const char* text) {
    const size_t bytes = FmStrlen(text) + 1;
    // Alloc takes a 32-bit size; without this check the cast below would wrap and yield a block
    // too small for the copy.
    if (bytes > UINT32_MAX)
        return nullptr;
    char* copy = static_cast<char*>(Pool().Alloc(uint32_t(bytes)));
    return copy ? FmStrcpy(copy, text) : nullptr;
}

const char* FmSkipWhitespace(const char* text) {
    while (*text == '\t' || *text == '\n' || *text == ' ')
        ++text;
    return text;
}

size_t FmWcslen(const char16_t* text) {
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

char16_t* FmWcsncpy(char16_t* dst, const char16_t* src, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (!src[i])
            break;
    }
    return dst;
}

char16_t FmTowlower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

int FmWcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int d = int(FmTowlower(a[i])) - int(FmTowlower(b[i]));
        if (d || !a[i])
            return d;
    }
    return 0;
}

} // namespace Smx
