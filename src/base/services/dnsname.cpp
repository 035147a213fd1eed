#include "base/services/dnsname.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/critsect.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned MAX_LABEL_CHARS = 63;
constexpr unsigned INDEX_CHARS = 12; // "." and a 32-bit number

const char* const s_defaultBaseNames[DNS_BASE_NAMES] = {
    "halvorn.example",
    "test.halvorn.example",
};

struct DnsConfig {
    CCritSect lock;
    char names[DNS_BASE_NAMES][DNS_BASE_NAME_CHARS];

    DnsConfig() {
        for (unsigned i = 0; i < DNS_BASE_NAMES; ++i)
            StrCopyA(names[i], s_defaultBaseNames[i], DNS_BASE_NAME_CHARS);
    }
};

DnsConfig& GetConfig() {
    static DnsConfig s_dnsBaseNames;
    return s_dnsBaseNames;
}

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsHostName(const char* name) {
    unsigned length = StrLenA(name);
    if (!length || length >= DNS_BASE_NAME_CHARS)
        return false;
    const char* label = name;
    for (const char* p = name;; ++p) {
        if (*p && *p != '.') {
            if (!IsLabelChar(*p))
                return false;
            continue;
        }
        unsigned labelChars = unsigned(p - label);
        if (!labelChars || labelChars > MAX_LABEL_CHARS)
            return false;
        if (label[0] == '-' || p[-1] == '-')
            return false;
        if (!*p)
            return true;
        label = p + 1;
    }
}

} // namespace

void DnsNameBuild(unsigned dnsBase, const char16_t* prefix, unsigned number, unsigned index,
                  unsigned chars, char16_t* out, unsigned flags) {
    ASSERTMSG((unsigned)dnsBase < DNS_BASE_NAMES, "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(prefix);
    ASSERT(chars > 0);
    ASSERT(out);
    // The whole index is written: a cut one would name another server.
    char16_t indexPart[INDEX_CHARS] = {};
    if (index != 1 || (flags & DNS_FLAG_ALWAYS_INDEX))
        StrPrintf(indexPart, INDEX_CHARS, u".%u", index);
    DnsConfig& config = GetConfig();
    CCritSectLock lock(config.lock);
    StrPrintf(out, chars, u"%s%u%s.%S%s", prefix, number, indexPart, config.names[dnsBase],
              (flags & DNS_FLAG_ROOTED) ? u"." : u"");
}

bool DnsSetBaseName(unsigned dnsBase, const char* name) {
    if (dnsBase >= DNS_BASE_NAMES)
        return false;
    if (!name)
        name = s_defaultBaseNames[dnsBase];
    if (!IsHostName(name))
        return false;
    DnsConfig& config = GetConfig();
    CCritSectLock lock(config.lock);
    StrCopyA(config.names[dnsBase], name, DNS_BASE_NAME_CHARS);
    return true;
}

void DnsGetBaseName(unsigned dnsBase, char* buffer, unsigned chars) {
    ASSERTMSG((unsigned)dnsBase < DNS_BASE_NAMES, "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
    ASSERT(buffer);
    ASSERT(chars > 0);
    DnsConfig& config = GetConfig();
    CCritSectLock lock(config.lock);
    StrCopyA(buffer, config.names[dnsBase], chars);
}
