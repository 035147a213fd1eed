// The project formatter: one printf engine for wide and 8-bit text, in the platform's
// dialect (see str.h). Output is counted in full and written only as far as it fits, so
// the caller learns the length it would need. Floating point is rendered by the C library
// into a local buffer so the digits match its printf for the same value.
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/rtl/exeheap.h"
#include "base/rtl/str.h"
#include "base/rtl/strutf.h"

namespace {

// Keeps a silly width or precision from overflowing the counts; no real format comes close.
constexpr int MAX_FIELD = 1 << 20;
constexpr char16_t REPLACEMENT_CHAR = 0xFFFD;

template <class TChar> struct Sink {
    TChar* buf;
    unsigned chars;
    size_t len;

    void Put(TChar c) {
        if (len + 1 < chars)
            buf[len] = c;
        ++len;
    }
    void Repeat(TChar c, size_t count) {
        for (size_t i = len; i < len + count && i + 1 < chars; ++i)
            buf[i] = c;
        len += count;
    }
    void Finish() {
        if (chars)
            buf[len < chars ? len : chars - 1] = 0;
    }
};

// va_list is an array type on some targets; wrapping it lets helpers take it by reference.
struct Args {
    va_list list;
};

enum ArgSize { SIZE_DEFAULT, SIZE_8, SIZE_16, SIZE_32, SIZE_64, SIZE_PTR, SIZE_LONG_DOUBLE };
enum TextWidth { TEXT_DEFAULT, TEXT_NARROW, TEXT_WIDE };

struct Field {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    ArgSize size = SIZE_DEFAULT;
    TextWidth text = TEXT_DEFAULT;
};

template <class TChar> bool IsDigit(TChar c) {
    return c >= '0' && c <= '9';
}

template <class TChar> int ParseNumber(const TChar** p) {
    int value = 0;
    for (; IsDigit(**p); ++*p) {
        if (value < MAX_FIELD)
            value = value * 10 + int(**p - '0');
    }
    return value < MAX_FIELD ? value : MAX_FIELD;
}

int Clamp(int value) {
    return value < MAX_FIELD ? value : MAX_FIELD;
}

uint64_t ReadUnsigned(Args& args, ArgSize size) {
    switch (size) {
    case SIZE_8:
        return uint8_t(va_arg(args.list, unsigned));
    case SIZE_16:
        return uint16_t(va_arg(args.list, unsigned));
    case SIZE_64:
        return va_arg(args.list, unsigned long long);
    case SIZE_PTR:
        return va_arg(args.list, size_t);
    default:
        return va_arg(args.list, unsigned);
    }
}

int64_t ReadSigned(Args& args, ArgSize size) {
    switch (size) {
    case SIZE_8:
        return int8_t(va_arg(args.list, int));
    case SIZE_16:
        return int16_t(va_arg(args.list, int));
    case SIZE_64:
        return va_arg(args.list, long long);
    case SIZE_PTR:
        return va_arg(args.list, ptrdiff_t);
    default:
        return va_arg(args.list, int);
    }
}

template <class TChar>
void PutInteger(Sink<TChar>& out, const Field& field, uint64_t magnitude, char sign, unsigned base,
                bool upper, bool hexPrefix) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int count = 0;
    for (uint64_t v = magnitude; v; v /= base)
        digits[count++] = digitSet[v % base];

    int precision = field.precision;
    if (precision < 0)
        precision = 1;
    // '#' with octal makes the first digit a zero, even for a zero value printed as nothing.
    if (base == 8 && field.alt && precision <= count)
        precision = count + 1;
    const int zeros = precision > count ? precision - count : 0;
    const char* prefix = hexPrefix && magnitude ? (upper ? "0X" : "0x") : "";
    const int prefixLen = int(std::strlen(prefix)) + (sign ? 1 : 0);
    const int body = prefixLen + zeros + count;
    const int pad = field.width > body ? field.width - body : 0;
    const bool padZeros = field.zero && !field.left && field.precision < 0;

    if (!field.left && !padZeros)
        out.Repeat(' ', size_t(pad));
    if (sign)
        out.Put(TChar(sign));
    for (const char* c = prefix; *c; ++c)
        out.Put(TChar(*c));
    if (padZeros)
        out.Repeat('0', size_t(pad));
    out.Repeat('0', size_t(zeros));
    while (count)
        out.Put(TChar(digits[--count]));
    if (field.left)
        out.Repeat(' ', size_t(pad));
}

// Calls put for every output unit of the text, limit source units at most.
template <class F> void WalkText(const char16_t* s, size_t limit, char16_t, F put) {
    for (size_t i = 0; i < limit && s[i]; ++i)
        put(s[i]);
}
template <class F> void WalkText(const char* s, size_t limit, char, F put) {
    for (size_t i = 0; i < limit && s[i]; ++i)
        put(s[i]);
}
template <class F> void WalkText(const char16_t* s, size_t limit, char, F put) {
    char bytes[3];
    for (size_t i = 0; i < limit && s[i]; ++i) {
        const unsigned n = IStr::Utf8Encode(s[i], bytes);
        for (unsigned b = 0; b < n; ++b)
            put(bytes[b]);
    }
}
template <class F> void WalkText(const char* s, size_t limit, char16_t, F put) {
    size_t index = 0;
    for (;;) {
        char16_t unit;
        const IStr::Utf8Step step = IStr::Utf8Decode(s, &index, limit, &unit);
        if (step == IStr::UTF8_END)
            return;
        if (step == IStr::UTF8_UNIT)
            put(unit);
    }
}

template <class TChar> void PutPadding(Sink<TChar>& out, const Field& field, size_t count) {
    out.Repeat(field.zero && !field.left ? '0' : ' ', count);
}

template <class TChar, class TSource>
void PutText(Sink<TChar>& out, const Field& field, const TSource* s) {
    static const TSource s_null[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!s)
        s = s_null;
    const size_t limit = field.precision < 0 ? SIZE_MAX : size_t(field.precision);
    size_t units = 0;
    WalkText(s, limit, TChar(), [&units](TChar) { ++units; });
    const size_t pad = size_t(field.width) > units ? size_t(field.width) - units : 0;
    if (!field.left)
        PutPadding(out, field, pad);
    WalkText(s, limit, TChar(), [&out](TChar c) { out.Put(c); });
    if (field.left)
        out.Repeat(' ', pad);
}

// One character given as the promoted int of a char or a char16_t; a zero is output as is.
template <class TChar> void PutChar(Sink<TChar>& out, const Field& field, int value, bool wide) {
    TChar units[3];
    size_t count = 0;
    if constexpr (sizeof(TChar) == 1) {
        if (wide) {
            char bytes[3];
            count = IStr::Utf8Encode(char16_t(value), bytes);
            for (size_t i = 0; i < count; ++i)
                units[i] = bytes[i];
        } else {
            units[count++] = char(value);
        }
    } else {
        const unsigned byte = uint8_t(value);
        // A lone byte above 0x7F is not a whole UTF-8 character.
        units[count++] = wide ? char16_t(value) : byte < 0x80 ? char16_t(byte) : REPLACEMENT_CHAR;
    }
    const size_t pad = size_t(field.width) > count ? size_t(field.width) - count : 0;
    if (!field.left)
        PutPadding(out, field, pad);
    for (size_t i = 0; i < count; ++i)
        out.Put(units[i]);
    if (field.left)
        out.Repeat(' ', pad);
}

template <class TChar>
void PutFloat(Sink<TChar>& out, const Field& field, char conversion, Args& args) {
    char format[16];
    char* f = format;
    *f++ = '%';
    if (field.left)
        *f++ = '-';
    if (field.plus)
        *f++ = '+';
    if (field.space)
        *f++ = ' ';
    if (field.alt)
        *f++ = '#';
    if (field.zero)
        *f++ = '0';
    *f++ = '*';
    if (field.precision >= 0) {
        *f++ = '.';
        *f++ = '*';
    }
    if (field.size == SIZE_LONG_DOUBLE)
        *f++ = 'L';
    *f++ = conversion;
    *f = 0;

    const bool isLong = field.size == SIZE_LONG_DOUBLE;
    const long double longValue = isLong ? va_arg(args.list, long double) : 0;
    const double value = isLong ? 0 : va_arg(args.list, double);
    auto render = [&](char* dst, size_t bytes) {
        if (field.precision >= 0)
            return isLong
                       ? std::snprintf(dst, bytes, format, field.width, field.precision, longValue)
                       : std::snprintf(dst, bytes, format, field.width, field.precision, value);
        return isLong ? std::snprintf(dst, bytes, format, field.width, longValue)
                      : std::snprintf(dst, bytes, format, field.width, value);
    };

    char local[128];
    char* text = local;
    const int needed = render(local, sizeof(local));
    if (needed < 0)
        return;
    if (size_t(needed) >= sizeof(local)) {
        text = static_cast<char*>(MEMALLOC(size_t(needed) + 1, 0));
        render(text, size_t(needed) + 1);
    }
    for (int i = 0; i < needed; ++i)
        out.Put(TChar(text[i]));
    if (text != local)
        MemFree(text);
}

template <class TChar> void ParseFlags(const TChar** p, Field* field) {
    for (;; ++*p) {
        switch (**p) {
        case '-':
            field->left = true;
            continue;
        case '+':
            field->plus = true;
            continue;
        case ' ':
            field->space = true;
            continue;
        case '#':
            field->alt = true;
            continue;
        case '0':
            field->zero = true;
            continue;
        default:
            return;
        }
    }
}

template <class TChar> void ParseSize(const TChar** p, Field* field) {
    const TChar* s = *p;
    switch (*s) {
    case 'h':
        if (s[1] == 'h') {
            field->size = SIZE_8;
            *p += 2;
        } else {
            field->size = SIZE_16;
            field->text = TEXT_NARROW;
            *p += 1;
        }
        return;
    case 'l':
        if (s[1] == 'l') {
            field->size = SIZE_64;
            *p += 2;
        } else {
            field->size = SIZE_32;
            field->text = TEXT_WIDE;
            *p += 1;
        }
        return;
    case 'w':
        field->text = TEXT_WIDE;
        *p += 1;
        return;
    case 'q':
        field->size = SIZE_64;
        *p += 1;
        return;
    case 'L':
        field->size = SIZE_LONG_DOUBLE;
        *p += 1;
        return;
    case 'z':
    case 't':
    case 'j':
        field->size = SIZE_PTR;
        *p += 1;
        return;
    case 'I':
        if (s[1] == '6' && s[2] == '4') {
            field->size = SIZE_64;
            *p += 3;
        } else if (s[1] == '3' && s[2] == '2') {
            field->size = SIZE_32;
            *p += 3;
        } else {
            field->size = SIZE_PTR;
            *p += 1;
        }
        return;
    default:
        return;
    }
}

// Returns false for an unknown conversion, which is then printed as written.
template <class TChar> bool Convert(Sink<TChar>& out, Field& field, TChar conversion, Args& args) {
    constexpr bool isWideFormat = sizeof(TChar) == 2;
    switch (conversion) {
    case 'd':
    case 'i': {
        const int64_t value = ReadSigned(args, field.size);
        const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        const char sign = value < 0 ? '-' : field.plus ? '+' : field.space ? ' ' : 0;
        PutInteger(out, field, magnitude, sign, 10, false, false);
        return true;
    }
    case 'u':
        PutInteger(out, field, ReadUnsigned(args, field.size), 0, 10, false, false);
        return true;
    case 'o':
        PutInteger(out, field, ReadUnsigned(args, field.size), 0, 8, false, false);
        return true;
    case 'x':
    case 'X':
        PutInteger(out, field, ReadUnsigned(args, field.size), 0, 16, conversion == 'X', field.alt);
        return true;
    case 'p':
        field.precision = int(2 * sizeof(void*));
        PutInteger(out, field, uintptr_t(va_arg(args.list, void*)), 0, 16, true, false);
        return true;
    case 'c':
    case 'C': {
        bool wide = (conversion == 'c') == isWideFormat;
        if (field.text != TEXT_DEFAULT)
            wide = field.text == TEXT_WIDE;
        PutChar(out, field, va_arg(args.list, int), wide);
        return true;
    }
    case 's':
    case 'S': {
        bool wide = (conversion == 's') == isWideFormat;
        if (field.text != TEXT_DEFAULT)
            wide = field.text == TEXT_WIDE;
        if (wide)
            PutText(out, field, va_arg(args.list, const char16_t*));
        else
            PutText(out, field, va_arg(args.list, const char*));
        return true;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        PutFloat(out, field, char(conversion), args);
        return true;
    default:
        return false;
    }
}

template <class TChar> int Format(TChar* buf, unsigned chars, const TChar* fmt, va_list list) {
    Sink<TChar> out{buf, chars, 0};
    Args args;
    va_copy(args.list, list);
    const TChar* p = fmt;
    while (*p) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const TChar* start = p++;
        if (*p == '%') {
            out.Put(*p++);
            continue;
        }
        Field field;
        ParseFlags(&p, &field);
        if (*p == '*') {
            ++p;
            field.width = va_arg(args.list, int);
            if (field.width < 0) {
                field.left = true;
                field.width = field.width == INT_MIN ? MAX_FIELD : -field.width;
            }
            field.width = Clamp(field.width);
        } else {
            field.width = ParseNumber(&p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(args.list, int);
                field.precision = precision < 0 ? -1 : Clamp(precision);
            } else {
                field.precision = ParseNumber(&p);
            }
        }
        ParseSize(&p, &field);
        if (!*p || !Convert(out, field, *p, args)) {
            // An unknown or unfinished conversion is printed as written.
            const TChar* end = *p ? p + 1 : p;
            for (const TChar* c = start; c < end; ++c)
                out.Put(*c);
            p = end;
            continue;
        }
        ++p;
    }
    va_end(args.list);
    out.Finish();
    return out.len > size_t(INT_MAX) ? -1 : int(out.len);
}

// Appends to a growable string: the old terminator goes, and the room doubles from 128 chars
// until the whole output and its terminator fit.
template <class TChar> int AppendPrintf(TArray<TChar>* dest, const TChar* fmt, va_list args) {
    if (dest->Count() && !*dest->Top())
        dest->Shrink(dest->Count() - 1);
    const unsigned oldCount = dest->Count();
    unsigned room = 128;
    int result;
    for (;;) {
        dest->SetCount(oldCount + room);
        va_list pass;
        va_copy(pass, args);
        result = Format(&(*dest)[oldCount], room, fmt, pass);
        va_end(pass);
        if (result >= 0 && unsigned(result) < room)
            break;
        room *= 2;
    }
    dest->Shrink(oldCount + unsigned(result) + 1);
    ASSERTMSG(!*dest->Top(), "!*dest->Top()");
    return result;
}

template <class TChar>
int BoundedPrintf(TChar* buf, unsigned chars, const TChar* fmt, va_list args) {
    if (!chars)
        return 0;
    const int length = Format(buf, chars, fmt, args);
    const int result = length < 0 || unsigned(length) >= chars ? int(chars - 1) : length;
    ASSERTMSG(result <= (int)chars, "result <= (int)count");
    return result;
}

} // namespace

int StrPrintfV(char16_t* buf, unsigned chars, const char16_t* fmt, va_list args) {
    return BoundedPrintf(buf, chars, fmt, args);
}

int StrPrintfVA(char* buf, unsigned chars, const char* fmt, va_list args) {
    return BoundedPrintf(buf, chars, fmt, args);
}

int StrPrintf(char16_t* buf, unsigned chars, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = BoundedPrintf(buf, chars, fmt, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* buf, unsigned chars, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = BoundedPrintf(buf, chars, fmt, args);
    va_end(args);
    return result;
}

int StrAppendPrintfV(TArray<char16_t>* dest, const char16_t* fmt, va_list args) {
    return AppendPrintf(dest, fmt, args);
}

int StrAppendPrintfVA(TArray<char>* dest, const char* fmt, va_list args) {
    return AppendPrintf(dest, fmt, args);
}

int StrAppendPrintf(TArray<char16_t>* dest, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = AppendPrintf(dest, fmt, args);
    va_end(args);
    return result;
}

int StrAppendPrintfA(TArray<char>* dest, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = AppendPrintf(dest, fmt, args);
    va_end(args);
    return result;
}
