#include "platform/os/ossys.h"

#include "platform/os/osfileio.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define HV_X86 1
#else
#define HV_X86 0
#endif

namespace {

bool SysCopyText(char* dst, size_t bytes, const char* src) {
    if (!bytes)
        return false;
    size_t len = strlen(src);
    if (len >= bytes) {
        dst[0] = 0;
        return false;
    }
    memcpy(dst, src, len + 1);
    return true;
}

// Reads a small text file whole; /proc and /sys files report a size of 0, so read to the end.
bool ReadSmallFile(const char* path, char* dst, size_t bytes) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t used = 0;
    while (used + 1 < bytes) {
        ssize_t got = read(fd, dst + used, bytes - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += size_t(got);
    }
    close(fd);
    dst[used] = 0;
    return used > 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text after "label:" on the line that starts with label, or null.
const char* FindLineValue(const char* text, const char* label) {
    size_t len = strlen(label);
    for (const char* line = text; line && *line;) {
        if (!strncmp(line, label, len))
            return line + len;
        line = strchr(line, '\n');
        if (line)
            ++line;
    }
    return nullptr;
}

} // namespace

bool OsSysCpuid(uint32_t leaf, uint32_t regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if HV_X86
    // __get_cpuid_max performs the EFLAGS ID-bit test on processors where CPUID may be missing.
    if (!__get_cpuid_max(leaf & 0x80000000u, nullptr))
        return false;
    unsigned a, b, c, d;
    __cpuid(leaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
    return true;
#else
    (void)leaf;
    return false;
#endif
}

uint64_t OsSysReadTsc() {
#if HV_X86
    return __rdtsc();
#else
    return 0;
#endif
}

unsigned OsSysProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 1;
}

bool OsSysKernelVersion(unsigned* major, unsigned* minor) {
    *major = *minor = 0;
    struct utsname u;
    if (uname(&u) != 0)
        return false;
    char* end;
    unsigned long ma = strtoul(u.release, &end, 10);
    if (end == u.release || *end != '.')
        return false;
    const char* minorText = end + 1;
    unsigned long mi = strtoul(minorText, &end, 10);
    if (end == minorText)
        return false;
    *major = unsigned(ma > 0xFFFF ? 0xFFFF : ma);
    *minor = unsigned(mi > 0xFFFF ? 0xFFFF : mi);
    return true;
}

bool OsSysParseNumber(const char* text, uint64_t* value) {
    *value = 0;
    while (IsBlank(*text))
        ++text;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!isxdigit(static_cast<unsigned char>(*text)))
        return false;
    errno = 0;
    char* end;
    unsigned long long v = strtoull(text, &end, base);
    if (errno || end == text)
        return false;
    while (IsBlank(*end) || *end == '\n')
        ++end;
    if (*end)
        return false;
    *value = v;
    return true;
}

bool OsSysDisplayAdapter(uint32_t* vendor, uint32_t* device, uint64_t* videoBytes) {
    *vendor = *device = 0;
    *videoBytes = 0;
    // The first adapter is the card with the lowest number; connectors ("card0-HDMI-A-1")
    // and render nodes are skipped.
    DIR* dir = opendir("/sys/class/drm");
    if (!dir)
        return false;
    long best = -1;
    while (dirent* e = readdir(dir)) {
        if (strncmp(e->d_name, "card", 4) != 0)
            continue;
        const char* digits = e->d_name + 4;
        if (!*digits || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 6)
            continue;
        long n = strtol(digits, nullptr, 10);
        if (best < 0 || n < best)
            best = n;
    }
    closedir(dir);
    if (best < 0)
        return false;

    char path[96], text[64];
    uint64_t v = 0, d = 0;
    snprintf(path, sizeof(path), "/sys/class/drm/card%ld/device/vendor", best);
    if (!ReadSmallFile(path, text, sizeof(text)) || !OsSysParseNumber(text, &v) || v > 0xFFFF)
        return false;
    snprintf(path, sizeof(path), "/sys/class/drm/card%ld/device/device", best);
    if (!ReadSmallFile(path, text, sizeof(text)) || !OsSysParseNumber(text, &d) || d > 0xFFFF)
        return false;
    *vendor = uint32_t(v);
    *device = uint32_t(d);
    uint64_t vram = 0;
    snprintf(path, sizeof(path), "/sys/class/drm/card%ld/device/mem_info_vram_total", best);
    if (ReadSmallFile(path, text, sizeof(text)) && OsSysParseNumber(text, &vram))
        *videoBytes = vram;
    return true;
}

bool OsSysParseCdromInfo(const char* text, bool* dvd) {
    *dvd = false;
    const char* names = FindLineValue(text, "drive name:");
    if (!names)
        return false;
    bool anyDrive = false;
    for (const char* p = names; *p && *p != '\n'; ++p)
        if (!IsBlank(*p))
            anyDrive = true;
    if (!anyDrive)
        return false;
    // One column per drive; any drive that reads DVDs counts.
    if (const char* caps = FindLineValue(text, "Can read DVD:"))
        for (const char* p = caps; *p && *p != '\n'; ++p)
            if (*p == '1' && (p == caps || IsBlank(p[-1])) &&
                (!p[1] || IsBlank(p[1]) || p[1] == '\n'))
                *dvd = true;
    return true;
}

bool OsSysOpticalDrives(bool* dvd) {
    *dvd = false;
    char text[4096];
    if (!ReadSmallFile("/proc/sys/dev/cdrom/info", text, sizeof(text)))
        return false;
    return OsSysParseCdromInfo(text, dvd);
}

bool OsSysHostName(char* dst, size_t bytes) {
    char name[256];
    if (gethostname(name, sizeof(name)) != 0) {
        if (bytes)
            dst[0] = 0;
        return false;
    }
    name[sizeof(name) - 1] = 0;
    return SysCopyText(dst, bytes, name);
}

bool OsSysUserName(char* dst, size_t bytes) {
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return SysCopyText(dst, bytes, found->pw_name);
    for (const char* var : {"LOGNAME", "USER"})
        if (const char* v = getenv(var); v && *v)
            return SysCopyText(dst, bytes, v);
    if (bytes)
        dst[0] = 0;
    return false;
}

bool OsSysLocaleName(OsSysLocaleCategory category, char* dst, size_t bytes) {
    const char* categoryVar = category == OS_LOCALE_CTYPE      ? "LC_CTYPE"
                              : category == OS_LOCALE_MESSAGES ? "LC_MESSAGES"
                                                               : "LC_TIME";
    for (const char* var : {"LC_ALL", categoryVar, "LANG"})
        if (const char* v = getenv(var); v && *v)
            return SysCopyText(dst, bytes, v);
    if (bytes)
        dst[0] = 0;
    return false;
}

bool OsSysTimeFormat(char* dst, size_t bytes) {
    // An uninstalled or malformed locale name falls back to the C locale, as the C library does.
    locale_t loc = newlocale(LC_TIME_MASK, "", locale_t(0));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", locale_t(0));
    if (!loc)
        return SysCopyText(dst, bytes, "%H:%M:%S");
    bool ok = SysCopyText(dst, bytes, nl_langinfo_l(T_FMT, loc));
    freelocale(loc);
    return ok;
}

bool OsSysLocalOffset(int64_t unixSeconds, int64_t* offsetSeconds) {
    *offsetSeconds = 0;
    time_t t = time_t(unixSeconds);
    if (int64_t(t) != unixSeconds)
        return false;
    tzset();
    struct tm local;
    if (!localtime_r(&t, &local))
        return false;
    *offsetSeconds = local.tm_gmtoff;
    return true;
}

bool OsSysRandomBytes(void* dst, size_t bytes) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t used = 0;
    while (used < bytes) {
        ssize_t got = getrandom(out + used, bytes - used, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += size_t(got);
    }
    if (used == bytes)
        return true;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (used < bytes) {
        ssize_t got = read(fd, out + used, bytes - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += size_t(got);
    }
    close(fd);
    return used == bytes;
}

bool OsSysMakeDirs(const char* path) {
    size_t len = strlen(path);
    if (!len || len >= 4096)
        return false;
    char partial[4096];
    memcpy(partial, path, len + 1);
    // Private folders, as the base-directory rules ask for the ones they create.
    for (size_t i = 1; i <= len; ++i) {
        if (partial[i] != '/' && partial[i] != 0)
            continue;
        char saved = partial[i];
        partial[i] = 0;
        if (mkdir(partial, 0700) != 0 && errno != EEXIST) {
            partial[i] = saved;
            if (saved == 0)
                return false;
            continue;
        }
        partial[i] = saved;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool OsSysAddReadAccess(const char* path) {
    return OsFileChangeMode(path, [](unsigned mode) {
        mode |= S_IRUSR | S_IRGRP | S_IROTH;
        if (mode & S_IXUSR)
            mode |= S_IXGRP | S_IXOTH;
        return mode;
    });
}

bool OsSysHomeDir(char* dst, size_t bytes) {
    if (const char* home = getenv("HOME"); home && home[0] == '/')
        return SysCopyText(dst, bytes, home);
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return SysCopyText(dst, bytes, found->pw_dir);
    if (bytes)
        dst[0] = 0;
    return false;
}

#undef HV_X86
