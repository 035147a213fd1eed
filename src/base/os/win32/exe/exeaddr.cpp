#include "base/os/win32/exe/exeaddr.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned ADDR_PARTS = 4;
constexpr unsigned PORT_MAX = 65535;
constexpr unsigned DOTTED_CHARS = 16; // "255.255.255.255" and the terminator

const char16_t* const s_fmts[] = {u"%S", u"%S:%u"};

bool IsAddrSpace(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

bool IsDecimalDigit(char16_t c) {
    return c >= '0' && c <= '9';
}

// Reads the dotted parts, most significant first; *end is left on what follows them.
bool ParseHost(const char16_t* text, uint32_t* ip, const char16_t** end) {
    uint32_t value = 0;
    unsigned parts = 0;
    for (;;) {
        if (!IsDecimalDigit(*text))
            return false;
        const char16_t* after;
        const uint32_t part = StrToUnsigned(text, &after, 0);
        if (part > 255)
            return false;
        value |= part << (8 * (ADDR_PARTS - 1 - parts));
        ++parts;
        text = after;
        if (!*text || IsAddrSpace(*text) || *text == ':')
            break;
        if (*text != '.' || parts == ADDR_PARTS)
            return false;
        ++text;
    }
    *ip = value;
    *end = text;
    return true;
}

} // namespace

bool ExeAddrFromString(ExeAddr* addr, const char16_t str[], unsigned defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    std::memset(addr, 0, sizeof(*addr));
    while (IsAddrSpace(*str))
        ++str;
    uint32_t ip;
    const char16_t* end;
    if (!ParseHost(str, &ip, &end) || !ip)
        return false;
    unsigned port = defaultPort;
    if (*end == ':')
        port = StrToUnsigned(end + 1, nullptr, 0);
    if (!port || port > PORT_MAX)
        return false;
    ExeAddrSet(addr, ip, port);
    return true;
}

unsigned ExeAddrToString(const ExeAddr* addr, char16_t* buffer, unsigned chars, unsigned format) {
    ASSERT(addr);
    ASSERT(buffer || !chars);
    ASSERTMSG(format < sizeof(s_fmts) / sizeof(s_fmts[0]), "format < arrsize(s_fmts)");
    char dotted[DOTTED_CHARS];
    StrPrintfA(dotted, DOTTED_CHARS, "%u.%u.%u.%u", addr->address[0], addr->address[1],
               addr->address[2], addr->address[3]);
    return unsigned(StrPrintf(buffer, chars, s_fmts[format], dotted, ExeAddrGetPort(addr)));
}

int ExeAddrCompare(const ExeAddr* a, const ExeAddr* b) {
    ASSERT(a && b);
    // The stored network bytes read as little-endian words: an order for containers only.
    const uint32_t addressA = LoadU32(a->address);
    const uint32_t addressB = LoadU32(b->address);
    if (addressA != addressB)
        return addressA < addressB ? -1 : 1;
    return int(LoadU16(a->port)) - int(LoadU16(b->port));
}

bool ExeAddrSameHost(const ExeAddr* a, const ExeAddr* b) {
    ASSERT(a && b);
    return std::memcmp(a->address, b->address, sizeof(a->address)) == 0;
}

unsigned ExeAddrGetPort(const ExeAddr* addr) {
    ASSERT(addr);
    return unsigned(addr->port[0]) << 8 | addr->port[1];
}

void ExeAddrSetPort(unsigned port, ExeAddr* addr) {
    ASSERT(addr);
    addr->port[0] = uint8_t(port >> 8);
    addr->port[1] = uint8_t(port);
}

uint32_t ExeAddrGetIp(const ExeAddr* addr) {
    ASSERT(addr);
    return uint32_t(addr->address[0]) << 24 | uint32_t(addr->address[1]) << 16 |
           uint32_t(addr->address[2]) << 8 | addr->address[3];
}

void ExeAddrSet(ExeAddr* addr, uint32_t ip, unsigned port) {
    ASSERT(addr);
    std::memset(addr, 0, sizeof(*addr));
    addr->family = EXE_ADDR_FAMILY_INET;
    ExeAddrSetPort(port, addr);
    addr->address[0] = uint8_t(ip >> 24);
    addr->address[1] = uint8_t(ip >> 16);
    addr->address[2] = uint8_t(ip >> 8);
    addr->address[3] = uint8_t(ip);
}
