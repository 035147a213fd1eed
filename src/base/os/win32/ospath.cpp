#include "base/os/win32/ospath.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/osfile.h"
#include "platform/os/osfileio.h"
#include "platform/os/ossys.h"
#include "platform/os/osutf8.h"

#include <cerrno>
#include <cstring>

namespace {

// The program is the one module here; its instance only needs to differ from 0.
constexpr uintptr_t OS_PROGRAM_INSTANCE = 1;

bool IsPathSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}

bool IsEmpty(const char16_t* s) {
    return !s || !*s;
}

// Copies [begin, end) cut to a part's size.
void CopyPart(char16_t* dst, const char16_t* begin, const char16_t* end) {
    if (!dst)
        return;
    unsigned n = 0;
    for (; begin < end && n < PATH_PART_CHARS - 1; ++begin)
        dst[n++] = *begin;
    dst[n] = 0;
}

// Appends to a bounded buffer, turning / into \ and dropping what does not fit.
struct PathWriter {
    char16_t* dst;
    unsigned cap;
    unsigned pos = 0;
    char16_t last = 0;
    bool cut = false;

    void Put(char16_t c) {
        last = c;
        if (pos + 1 < cap)
            dst[pos++] = c == u'/' ? u'\\' : c;
        else
            cut = true;
    }
    void Append(const char16_t* s) {
        while (*s)
            Put(*s++);
    }
};

} // namespace

const char16_t* PathSkipUncPrefix(const char16_t* path) {
    ASSERTMSG(path, "path");
    if (!IsPathSlash(path[0]) || !IsPathSlash(path[1]))
        return path;
    // Without a server name the slashes are only a rooted folder.
    const char16_t* p = path + 2;
    if (!*p || IsPathSlash(*p))
        return path;
    while (*p && !IsPathSlash(*p))
        ++p;
    // The prefix never ends on a slash, so a split drive can always be rebuilt.
    if (IsPathSlash(p[0]) && p[1] && !IsPathSlash(p[1])) {
        ++p;
        while (*p && !IsPathSlash(*p))
            ++p;
    }
    return p;
}

void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
               char16_t* ext) {
    ASSERTMSG(path, "path");
    ASSERTMSG(path != drive, "path != drive");
    ASSERTMSG(path != dir, "path != dir");
    ASSERTMSG(path != fname, "path != fname");
    ASSERTMSG(path != ext, "path != ext");

    const char16_t* rest = (path[0] && path[1] == u':') ? path + 2 : PathSkipUncPrefix(path);
    const char16_t* nameStart = rest;
    const char16_t* end = rest;
    for (; *end; ++end) {
        if (IsPathSlash(*end))
            nameStart = end + 1;
    }
    const char16_t* dot = end;
    for (const char16_t* p = nameStart; p < end; ++p) {
        if (*p == u'.')
            dot = p;
    }
    CopyPart(drive, path, rest);
    CopyPart(dir, rest, nameStart);
    CopyPart(fname, nameStart, dot);
    CopyPart(ext, dot, end);
}

void PathMake(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext) {
    ASSERTMSG(!drive || dst != drive, "path != drive");
    ASSERTMSG(!dir || dst != dir, "path != dir");
    ASSERTMSG(!fname || dst != fname, "path != fname");
    ASSERTMSG(!ext || dst != ext, "path != ext");
    if (!dstChars)
        return;
    ASSERTMSG(dst, "dst");

    PathWriter w{dst, dstChars};
    if (!IsEmpty(drive)) {
        w.Append(drive);
        ASSERTMSG(!IsPathSlash(w.last), "!IsSlash(path[-1])");
    }
    if (!IsEmpty(dir)) {
        w.Append(dir);
        if (!IsPathSlash(w.last))
            w.Put(u'\\');
    }
    if (!IsEmpty(fname))
        w.Append(IsPathSlash(fname[0]) ? fname + 1 : fname);
    if (!IsEmpty(ext)) {
        if (ext[0] != u'.')
            w.Put(u'.');
        w.Append(ext);
    }
    dst[w.pos] = 0;
}

uintptr_t OsGetInstance() {
    return OS_PROGRAM_INSTANCE;
}

unsigned OsGetModuleFileName(uintptr_t module, char16_t* dst, unsigned chars) {
    ASSERTMSG(dst, "dst");
    if (!chars)
        return 0;
    dst[0] = 0;
    if (module && module != OsGetInstance()) {
        errno = ENOENT;
        return 0;
    }
    char host[OS_HOST_PATH_BYTES];
    if (const int error = OsGetProgramPath(host, sizeof(host))) {
        errno = error;
        return 0;
    }
    if (!OsPathFromPosix(dst, chars, host)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    return StrLen(dst);
}

bool PathGetModuleFile(uintptr_t module, char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    char16_t name[MAX_PATH];
    if (!OsGetModuleFileName(module, name, MAX_PATH)) {
        dst[0] = 0;
        LogMsg(2, u"GetModuleName() failed %#x", unsigned(errno));
        return false;
    }
    if (!PathFromString(dst, name, dstChars)) {
        LogMsg(2, u"GetFullPathName() failed %#x", unsigned(ENAMETOOLONG));
        return false;
    }
    return true;
}

bool PathGetProgramFile(char16_t* dst, unsigned dstChars) {
    return PathGetModuleFile(0, dst, dstChars);
}

bool OsPathToPosix(char* dst, unsigned dstBytes, const char16_t* path) {
    ASSERTMSG(path, "path");
    // A drive letter means nothing to the host.
    if (path[0] && path[1] == u':')
        path += 2;
    if (!OsUtf16ToUtf8(dst, dstBytes, path))
        return false;
    for (char* p = dst; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return true;
}

bool OsPathFromPosix(char16_t* dst, unsigned dstChars, const char* path) {
    ASSERTMSG(path, "path");
    if (!OsUtf8ToUtf16(dst, dstChars, path))
        return false;
    for (char16_t* p = dst; *p; ++p) {
        if (*p == u'/')
            *p = u'\\';
    }
    return true;
}

void OsPathForDisplay(char16_t* dst, unsigned dstChars, const char16_t* path) {
    ASSERTMSG(path, "path");
    if (!dstChars)
        return;
    // A drive letter means nothing to the host.
    if (path[0] && path[1] == u':')
        path += 2;
    StrCopy(dst, path, dstChars);
    for (char16_t* p = dst; *p; ++p) {
        if (*p == u'\\')
            *p = u'/';
    }
}

const char16_t* PathSkipComponent(const char16_t* path) {
    ASSERTMSG(path, "path");
    while (*path && !IsPathSlash(*path))
        ++path;
    return *path ? path + 1 : path;
}

const char16_t* PathFindName(const char16_t* path) {
    ASSERTMSG(path, "path");
    const char16_t* name = PathSkipUncPrefix(path);
    for (const char16_t* p = name; *p; ++p) {
        if (IsPathSlash(*p) || *p == u':')
            name = p + 1;
    }
    return name;
}

const char16_t* PathFindExt(const char16_t* path) {
    ASSERTMSG(path, "path");
    const char16_t* name = PathFindName(path);
    const char16_t* dot = nullptr;
    for (; *name; ++name) {
        if (*name == u'.')
            dot = name;
    }
    return dot ? dot : name;
}

bool PathIsRelative(const char16_t* path) {
    ASSERTMSG(path, "src");
    if (!path[0])
        return true;
    return !IsPathSlash(path[0]) && path[1] != u':';
}

namespace {

constexpr unsigned FULL_PATH_WORK_CHARS = 2 * MAX_PATH;

// Builds a full path component by component: the root (drive or UNC prefix and a \) stays,
// . is dropped and .. removes the last kept component.
struct FullPathBuilder {
    char16_t text[FULL_PATH_WORK_CHARS];
    unsigned len = 0;
    unsigned rootLen = 0;
    bool overflow = false;

    void Put(char16_t c) {
        if (len + 1 < FULL_PATH_WORK_CHARS)
            text[len++] = c == u'/' ? u'\\' : c;
        else
            overflow = true;
    }
    void Root(const char16_t* begin, const char16_t* end) {
        for (; begin < end; ++begin)
            Put(*begin);
        Put(u'\\');
        rootLen = len;
    }
    void Component(const char16_t* begin, const char16_t* end) {
        const unsigned n = unsigned(end - begin);
        if (n == 1 && begin[0] == u'.')
            return;
        if (n == 2 && begin[0] == u'.' && begin[1] == u'.') {
            if (len > rootLen) {
                --len; // the \ after the last component
                while (len > rootLen && text[len - 1] != u'\\')
                    --len;
            }
            return;
        }
        for (; begin < end; ++begin)
            Put(*begin);
        Put(u'\\');
    }
    void Components(const char16_t* p) {
        while (*p) {
            while (IsPathSlash(*p))
                ++p;
            const char16_t* begin = p;
            while (*p && !IsPathSlash(*p))
                ++p;
            if (p > begin)
                Component(begin, p);
        }
    }
};

void LogFailure(const char16_t* format, int error) {
    LogMsg(2, format, unsigned(error));
}

} // namespace

bool PathGetCurrentDir(char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    char host[OS_HOST_PATH_BYTES];
    if (!OsPathGetCwd(host, sizeof(host)) || !OsPathFromPosix(dst, dstChars, host)) {
        dst[0] = 0;
        LogFailure(u"GetDir() failed %#x", errno ? errno : ENAMETOOLONG);
        return false;
    }
    return true;
}

namespace {

// The full path of src, relative paths taken from base (a full path) or the current folder.
bool MakeFullPath(char16_t* dst, const char16_t* src, unsigned dstChars, const char16_t* base) {
    FullPathBuilder b;
    const char16_t* rest = src;
    bool rooted;
    const char16_t* unc = PathSkipUncPrefix(src);
    if (unc != src) {
        b.Root(src, unc);
        rest = unc;
        rooted = true;
    } else if (src[0] && src[1] == u':') {
        rest = src + 2;
        rooted = IsPathSlash(rest[0]);
        if (rooted)
            b.Root(src, rest);
    } else {
        rooted = IsPathSlash(src[0]);
        if (rooted)
            b.Root(src, src);
    }
    if (!rooted) {
        char16_t cwd[MAX_PATH];
        if (!base) {
            if (!PathGetCurrentDir(cwd, MAX_PATH))
                return false;
            base = cwd;
        }
        // The base is already full: its own root comes first.
        const char16_t* baseRest = PathSkipUncPrefix(base);
        if (baseRest == base && base[0] && base[1] == u':')
            baseRest = base + 2;
        b.Root(base, baseRest);
        b.Components(baseRest);
    }
    b.Components(rest);
    // A closing slash of the source is kept, as the system keeps it.
    const unsigned srcLen = StrLen(src);
    if (b.len > b.rootLen && !(srcLen && IsPathSlash(src[srcLen - 1])))
        --b.len;
    b.text[b.len] = 0;
    if (b.overflow || !b.len || b.len >= dstChars) {
        dst[0] = 0;
        return false;
    }
    StrCopy(dst, b.text, dstChars);
    return true;
}

} // namespace

bool PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(src, "src");
    ASSERTMSG(dstChars, "dstChars");
    if (!src[0] || !MakeFullPath(dst, src, dstChars, nullptr)) {
        dst[0] = 0;
        LogFailure(u"GetFullPathName() failed %#x", src[0] ? ENAMETOOLONG : ENOENT);
        return false;
    }
    return true;
}

// Resolves against baseDir without making it current, so unlike the system's way (change
// the current folder, resolve, change back) it is safe beside other threads.
bool PathFromStringInDir(char16_t* dst, const char16_t* src, unsigned dstChars,
                         const char16_t* baseDir) {
    ASSERTMSG(baseDir, "baseDir");
    ASSERTMSG(dstChars, "dstChars");
    ASSERTMSG(src, "path");
    ASSERTMSG(dst, "dst");
    char16_t base[MAX_PATH];
    char host[OS_HOST_PATH_BYTES];
    OsFileStatus status;
    if (!baseDir[0] || !PathFromString(base, baseDir, MAX_PATH) ||
        !OsPathToPosix(host, sizeof(host), base) || !OsPathStat(host, &status) ||
        !status.directory || !src[0]) {
        dst[0] = 0;
        return false;
    }
    return MakeFullPath(dst, src, dstChars, base);
}

bool PathGetInstanceFile(char16_t* dst, unsigned dstChars) {
    return PathGetModuleFile(OsGetInstance(), dst, dstChars);
}

bool PathGetPersonalDir(char16_t* dst, unsigned dstChars) {
    return OsGetPersonalDir(dst, dstChars);
}

bool OsGetPersonalDir(char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars >= MAX_PATH, "chars>=MAX_PATH");
    char host[OS_HOST_PATH_BYTES];
    const char folder[] = "/Documents";
    if (!OsSysHomeDir(host, sizeof(host) - sizeof(folder)) ||
        !OsPathFromPosix(dst, dstChars, strcat(host, folder))) {
        dst[0] = 0;
        LogFailure(u"GetPersonalDir() failed %#x", errno ? errno : ENOENT);
        return false;
    }
    if (!OsSysMakeDirs(host)) {
        const int error = errno;
        dst[0] = 0;
        LogFailure(u"GetPersonalDir() failed %#x", error);
        return false;
    }
    return true;
}

void PathGetTempDir(char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    if (!dstChars)
        return;
    char host[OS_HOST_PATH_BYTES];
    const unsigned len = OsPathTempDir(host, sizeof(host) - 1) ? unsigned(strlen(host)) : 0;
    if (len && host[len - 1] != '/')
        strcat(host, "/");
    if (!len || !OsPathFromPosix(dst, dstChars, host))
        StrCopy(dst, u"C:\\temp\\", dstChars);
}

bool PathSetCurrentToProgramDir() {
    char16_t program[MAX_PATH];
    char16_t dir[MAX_PATH];
    char host[OS_HOST_PATH_BYTES];
    if (!PathGetProgramFile(program, MAX_PATH))
        return false;
    PathGetDir(dir, program, MAX_PATH);
    return OsPathToPosix(host, sizeof(host), dir) && OsPathSetCwd(host);
}

namespace {

// Length of the common leading components of a and b (A-Z folded), not counting the slash
// after the last one; -1 when not even the first component matches.
int CommonPrefix(const char16_t* a, const char16_t* b) {
    int common = -1;
    unsigned i = 0;
    for (;;) {
        // One component: up to the next slash or the end.
        unsigned end = i;
        while (a[end] && !IsPathSlash(a[end]))
            ++end;
        const bool bEnds = !b[end] || IsPathSlash(b[end]);
        if (!bEnds || StrCmpI(a + i, b + i, end - i))
            return common;
        for (unsigned k = i; k < end; ++k) {
            if (IsPathSlash(b[k]))
                return common;
        }
        common = int(end);
        if (!a[end] || !b[end])
            return common;
        i = end + 1;
    }
}

} // namespace

bool PathMakeRelative(char16_t* dst, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                      const char16_t* to, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(from, "from");
    ASSERTMSG(to, "to");
    ASSERTMSG(dstChars, "dstChars");
    (void)toFlags; // the target is kept whole: file or folder, its name is part of the result
    char16_t fromDir[MAX_PATH];
    if (fromFlags & PATH_IS_FOLDER)
        StrCopy(fromDir, from, MAX_PATH);
    else
        PathGetDir(fromDir, from, MAX_PATH);
    // A closing slash is not a component of its own.
    unsigned fromLen = StrLen(fromDir);
    while (fromLen > 1 && IsPathSlash(fromDir[fromLen - 1]) && fromDir[fromLen - 2] != u':')
        fromDir[--fromLen] = 0;
    dst[0] = 0;
    const int prefix = CommonPrefix(fromDir, to);
    // A bare common root of two rooted paths (\a and \b) still relates them.
    if (prefix < 0 || (prefix == 0 && !(IsPathSlash(fromDir[0]) && IsPathSlash(to[0]))))
        return false;

    PathWriter w{dst, dstChars};
    unsigned steps = 0;
    for (const char16_t* p = fromDir + prefix; *p;) {
        while (IsPathSlash(*p))
            ++p;
        if (!*p)
            break;
        ++steps;
        while (*p && !IsPathSlash(*p))
            ++p;
    }
    if (!steps)
        w.Put(u'.');
    for (unsigned i = 0; i < steps; ++i)
        w.Append(i + 1 < steps ? u"..\\" : u"..");
    const char16_t* rest = to + prefix;
    if (*rest) {
        ASSERTMSG(IsPathSlash(*rest), "IsSlash(to[prefixLength])");
        // "C:\" shares its slash with the target: the rest starts at that slash.
        if (!(rest[1] == 0 && prefix && to[prefix - 1] == u':'))
            w.Append(rest);
    }
    dst[w.pos] = 0;
    if (w.cut) {
        dst[0] = 0;
        return false;
    }
    return true;
}
