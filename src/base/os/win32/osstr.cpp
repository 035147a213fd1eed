#include "base/os/win32/osstr.h"

#include <cstring>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"

namespace {

// The next code point of UTF-16 text; a lone surrogate becomes U+FFFD.
char32_t NextUtf16(const char16_t*& p) {
    const char32_t c = *p++;
    if (c >= 0xD800 && c < 0xDC00 && *p >= 0xDC00 && *p < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
    if (c >= 0xD800 && c < 0xE000)
        return 0xFFFD;
    return c;
}

// The next code point of UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
char32_t NextUtf8(const unsigned char*& p) {
    const unsigned lead = *p++;
    if (lead < 0x80)
        return lead;
    unsigned extra;
    char32_t c;
    if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    const unsigned char* q = p;
    for (unsigned i = 0; i < extra; ++i, ++q) {
        if ((*q & 0xC0) != 0x80)
            return 0xFFFD;
        c = c << 6 | (*q & 0x3F);
    }
    static const char32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0xFFFD;
    p = q;
    return c;
}

} // namespace

unsigned OsStrToAnsi(char* dst, const char16_t* src, unsigned dstBytes) {
    ASSERTMSG(dstBytes != unsigned(-1), "destChars != (unsigned)-1");
    ASSERTMSG(dst, "dest != NULL");
    if (!dstBytes)
        return 0;
    unsigned n = 0;
    while (*src) {
        const char32_t c = NextUtf16(src);
        char bytes[4];
        unsigned len;
        if (c < 0x80) {
            bytes[0] = char(c);
            len = 1;
        } else if (c < 0x800) {
            bytes[0] = char(0xC0 | c >> 6);
            bytes[1] = char(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            bytes[0] = char(0xE0 | c >> 12);
            bytes[1] = char(0x80 | (c >> 6 & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            len = 3;
        } else {
            bytes[0] = char(0xF0 | c >> 18);
            bytes[1] = char(0x80 | (c >> 12 & 0x3F));
            bytes[2] = char(0x80 | (c >> 6 & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            len = 4;
        }
        if (n + len > dstBytes - 1) {
            dst[n] = 0;
            return dstBytes - 1;
        }
        memcpy(dst + n, bytes, len);
        n += len;
    }
    dst[n] = 0;
    return n;
}

unsigned OsStrFromAnsi(char16_t* dst, const char* src, unsigned dstChars) {
    ASSERTMSG(dstChars != unsigned(-1), "destChars != (unsigned)-1");
    ASSERTMSG(dst, "dest != NULL");
    if (!dstChars)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
    unsigned n = 0;
    while (*p) {
        const char32_t c = NextUtf8(p);
        const unsigned len = c < 0x10000 ? 1 : 2;
        if (n + len > dstChars - 1) {
            dst[n] = 0;
            return dstChars - 1;
        }
        if (len == 1) {
            dst[n++] = char16_t(c);
        } else {
            dst[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            dst[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    dst[n] = 0;
    return n;
}

void OsGetErrorText(unsigned code, unsigned chars, char16_t* dst) {
    ASSERTMSG(chars, "chars");
    ASSERTMSG(dst, "dst");
    char text[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = strerror_r(int(code), text, sizeof(text));
    OsStrFromAnsi(dst, message, chars);
    for (char16_t* p = dst; *p; ++p) {
        if (*p == u'\r' || *p == u'\n')
            *p = u' ';
    }
}

CCritSect* CritSectInit() {
    return new (MEMALLOC(sizeof(CCritSect), 0)) CCritSect;
}

void CritSectDelete(CCritSect* section) {
    if (!section)
        return;
    section->~CCritSect();
    MemFree(section);
}

void CritSectEnter(CCritSect* section) {
    section->Enter();
}

void CritSectLeave(CCritSect* section) {
    section->Leave();
}
