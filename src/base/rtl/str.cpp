// Text helpers of str.h, each written once for both text widths where the rules match.
#include "base/rtl/str.h"

#include <cstdlib>

#include "base/rtl/exeheap.h"
#include "base/rtl/strutf.h"

namespace {

template <class TChar> unsigned Length(const TChar* s) {
    const TChar* p = s;
    while (*p)
        ++p;
    return unsigned(p - s);
}

template <class TChar> TChar LowerAscii(TChar c) {
    return c >= 'A' && c <= 'Z' ? TChar(c + ('a' - 'A')) : c;
}

template <class TChar> TChar UpperAscii(TChar c) {
    return c >= 'a' && c <= 'z' ? TChar(c - ('a' - 'A')) : c;
}

// Copies at most dstChars - 1 chars and terminates; returns the chars copied.
template <class TChar> unsigned Copy(TChar* dst, const TChar* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    unsigned i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return i;
}

template <class TChar> void Cat(TChar* dst, const TChar* src, unsigned dstChars) {
    if (!dstChars)
        return;
    unsigned end = 0;
    while (end + 1 < dstChars && dst[end])
        ++end;
    Copy(dst + end, src, dstChars - end);
}

template <class TChar> TChar* Dup(const TChar* s) {
    const unsigned bytes = (Length(s) + 1) * sizeof(TChar);
    TChar* copy = static_cast<TChar*>(MemAlloc(bytes, 0, "str.cpp", 252));
    for (unsigned i = 0; i * sizeof(TChar) < bytes; ++i)
        copy[i] = s[i];
    return copy;
}

// Chars are compared as TKey: unsigned for wide text, signed for 8-bit text.
template <class TKey, bool FOLD, class TChar>
int Compare(const TChar* a, const TChar* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        TChar ca = a[i];
        TChar cb = b[i];
        if (FOLD) {
            ca = LowerAscii(ca);
            cb = LowerAscii(cb);
        }
        if (TKey(ca) != TKey(cb))
            return TKey(ca) < TKey(cb) ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

template <class TChar> const TChar* Chr(const TChar* s, TChar c, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (s[i] == c)
            return s + i;
        if (!s[i])
            return nullptr;
    }
    return nullptr;
}

template <class TChar> const TChar* RChr(const TChar* s, TChar c) {
    const TChar* found = nullptr;
    for (; *s; ++s) {
        if (*s == c)
            found = s;
    }
    return found;
}

template <bool FOLD, class TChar> const TChar* Find(const TChar* haystack, const TChar* needle) {
    if (!*needle)
        return haystack;
    for (; *haystack; ++haystack) {
        unsigned i = 0;
        for (; needle[i]; ++i) {
            TChar h = haystack[i];
            TChar n = needle[i];
            if (FOLD) {
                h = LowerAscii(h);
                n = LowerAscii(n);
            }
            if (h != n)
                break;
        }
        if (!needle[i])
            return haystack;
    }
    return nullptr;
}

// Number parsing by the C library's strtol/strtoul rules, with the platform's 32-bit long.
template <class TChar> bool IsSpace(TChar c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class TChar> int DigitValue(TChar c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'z')
        return int(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A') + 10;
    return 99;
}

struct ParsedNumber {
    bool negative;
    bool overflow;
    uint32_t magnitude; // saturated at 0xFFFFFFFF on overflow
};

// Returns false when no number stands at the text; *end then is the text itself.
template <class TChar>
bool ParseNumber(const TChar* text, const TChar** end, unsigned base, ParsedNumber* number) {
    *number = ParsedNumber{false, false, 0};
    if (end)
        *end = text;
    if (base == 1 || base > 36)
        return false;
    const TChar* p = text;
    while (IsSpace(*p))
        ++p;
    if (*p == '-' || *p == '+')
        number->negative = *p++ == '-';
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const TChar* digits = p;
    uint64_t value = 0;
    for (; DigitValue(*p) < int(base); ++p) {
        value = value * base + unsigned(DigitValue(*p));
        if (value > 0xFFFFFFFFu) {
            number->overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (p == digits)
        return false;
    number->magnitude = uint32_t(value);
    if (end)
        *end = p;
    return true;
}

template <class TChar> int32_t ToInt(const TChar* text, const TChar** end, unsigned base) {
    ParsedNumber number;
    if (!ParseNumber(text, end, base, &number))
        return 0;
    if (number.negative)
        return number.overflow || number.magnitude > 0x80000000u ? INT32_MIN
                                                                 : int32_t(0 - number.magnitude);
    return number.overflow || number.magnitude > 0x7FFFFFFFu ? INT32_MAX
                                                             : int32_t(number.magnitude);
}

template <class TChar> uint32_t ToUnsigned(const TChar* text, const TChar** end, unsigned base) {
    ParsedNumber number;
    if (!ParseNumber(text, end, base, &number))
        return 0;
    if (number.overflow)
        return 0xFFFFFFFFu;
    return number.negative ? 0 - number.magnitude : number.magnitude;
}

const uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};

// charValue maps each char to the 32-bit value that enters the hash.
template <class TChar, class F> uint32_t Hash(const TChar* s, unsigned n, F charValue) {
    uint32_t r = 0x325D1EAE;
    uint32_t h = 0xE2C15C9D;
    uint32_t a = 0x2170A28A;
    for (unsigned i = 0; i < n && s[i]; ++i) {
        h = (h << 3) ^ charValue(s[i]);
        a += s_hashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

} // namespace

unsigned StrLen(const char16_t* s) {
    return Length(s);
}
unsigned StrLenA(const char* s) {
    return Length(s);
}
unsigned StrBytes(const char16_t* s) {
    return (Length(s) + 1) * 2;
}
unsigned StrBytesA(const char* s) {
    return Length(s) + 1;
}

void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars) {
    Copy(dst, src, dstChars);
}

unsigned StrCopyA(char* dst, const char* src, unsigned dstChars) {
    return dstChars - Copy(dst, src, dstChars);
}

unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned dstChars) {
    return Copy(dst, src, dstChars);
}

char16_t* StrLowerCopy(char16_t* dst, const char16_t* src, unsigned dstChars) {
    if (!dstChars)
        return nullptr;
    unsigned i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = LowerAscii(src[i]);
    dst[i] = 0;
    return dst + i;
}

void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars) {
    Cat(dst, src, dstChars);
}
void StrCatA(char* dst, const char* src, unsigned dstChars) {
    Cat(dst, src, dstChars);
}

void StrLower(char16_t* s, unsigned n) {
    for (unsigned i = 0; i + 1 < n && s[i]; ++i)
        s[i] = LowerAscii(s[i]);
}

char16_t* StrDup(const char16_t* s) {
    return Dup(s);
}
char* StrDupA(const char* s) {
    return Dup(s);
}

int StrCmp(const char16_t* a, const char16_t* b, unsigned n) {
    return Compare<char16_t, false>(a, b, n);
}
int StrCmpA(const char* a, const char* b, unsigned n) {
    return Compare<signed char, false>(a, b, n);
}
int StrCmpI(const char16_t* a, const char16_t* b, unsigned n) {
    return Compare<char16_t, true>(a, b, n);
}
int StrCmpIA(const char* a, const char* b, unsigned n) {
    return Compare<signed char, true>(a, b, n);
}

const char16_t* StrChr(const char16_t* s, char16_t c, unsigned n) {
    return Chr(s, c, n);
}
const char* StrChrA(const char* s, char c, unsigned n) {
    return Chr(s, c, n);
}
const char16_t* StrRChr(const char16_t* s, char16_t c) {
    return RChr(s, c);
}
const char* StrRChrA(const char* s, char c) {
    return RChr(s, c);
}
const char16_t* StrStr(const char16_t* haystack, const char16_t* needle) {
    return Find<false>(haystack, needle);
}
const char* StrStrA(const char* haystack, const char* needle) {
    return Find<false>(haystack, needle);
}
const char16_t* StrStrI(const char16_t* haystack, const char16_t* needle) {
    return Find<true>(haystack, needle);
}
const char* StrStrIA(const char* haystack, const char* needle) {
    return Find<true>(haystack, needle);
}

namespace {

// Finds the next token: its first char and length in the text, and moves the cursor on.
bool TokenSpan(const char16_t** cursor, const char16_t* separators, const char16_t** first,
               unsigned* chars) {
    auto isSeparator = [separators](char16_t c) { return c && StrChr(separators, c); };
    const char16_t* p = *cursor;
    bool quoted = false;
    for (; isSeparator(*p); ++p) {
        if (*p == u'"') {
            quoted = true;
            ++p;
            break;
        }
    }
    *first = p;
    for (; *p; ++p) {
        if (quoted ? *p == u'"' : isSeparator(*p))
            break;
    }
    *chars = unsigned(p - *first);
    if (quoted && *p == u'"')
        ++p;
    *cursor = p;
    return *chars || quoted;
}

} // namespace

bool StrToken(const char16_t** cursor, char16_t* dst, unsigned dstChars,
              const char16_t* separators) {
    const char16_t* first;
    unsigned chars;
    const bool found = TokenSpan(cursor, separators, &first, &chars);
    unsigned offset = 0;
    for (; offset < chars && offset + 1 < dstChars; ++offset)
        dst[offset] = first[offset];
    ASSERTMSG(offset < dstChars, "offset < chars");
    dst[offset] = 0;
    return found;
}

bool StrTokenToArray(const char16_t** cursor, TArray<char16_t>* destArray,
                     const char16_t* separators) {
    ASSERTMSG(!destArray->Count(), "!destArray->Count()");
    const char16_t* first;
    unsigned chars;
    const bool found = TokenSpan(cursor, separators, &first, &chars);
    const char16_t terminator = 0;
    destArray->Append(first, chars);
    destArray->Append(&terminator, 1);
    return found;
}

int32_t StrToInt(const char16_t* text, const char16_t** end, unsigned base) {
    return ToInt(text, end, base);
}
int32_t StrToIntA(const char* text, const char** end, unsigned base) {
    return ToInt(text, end, base);
}
uint32_t StrToUnsigned(const char16_t* text, const char16_t** end, unsigned base) {
    return ToUnsigned(text, end, base);
}
uint32_t StrToUnsignedA(const char* text, const char** end, unsigned base) {
    return ToUnsigned(text, end, base);
}

float StrToFloatA(const char* text, const char** end) {
    char* stop;
    const double value = std::strtod(text, &stop);
    if (end)
        *end = stop;
    return float(value);
}

char16_t StrHexDigit(unsigned n) {
    return char16_t(u"0123456789ABCDEF"[n & 15]);
}

unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes) {
    if (!dstBytes)
        return 0;
    unsigned written = 0;
    for (; *src; ++src) {
        const unsigned bytes = IStr::Utf8UnitBytes(*src);
        if (written + bytes + 1 > dstBytes)
            break;
        written += IStr::Utf8Encode(*src, dst + written);
    }
    dst[written] = 0;
    return written;
}

unsigned StrUtf8Bytes(const char16_t* src, unsigned n) {
    unsigned bytes = 1;
    for (unsigned i = 0; i < n && src[i]; ++i)
        bytes += IStr::Utf8UnitBytes(src[i]);
    return bytes;
}

unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    unsigned written = 0;
    size_t index = 0;
    while (written + 1 < dstChars) {
        char16_t unit;
        const IStr::Utf8Step step = IStr::Utf8Decode(src, &index, SIZE_MAX, &unit);
        if (step == IStr::UTF8_END)
            break;
        if (step == IStr::UTF8_UNIT)
            dst[written++] = unit;
    }
    dst[written] = 0;
    return written;
}

uint32_t StrHash(const char16_t* s, unsigned n) {
    return Hash(s, n, [](char16_t c) { return uint32_t(c); });
}

uint32_t StrHashA(const char* s, unsigned n) {
    return Hash(s, n, [](char c) { return uint32_t(int32_t(static_cast<signed char>(c))); });
}

uint32_t StrHashI(const char16_t* s, unsigned n) {
    return Hash(s, n, [](char16_t c) { return uint32_t(UpperAscii(c)); });
}
