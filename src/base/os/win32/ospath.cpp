#include "base/os/win32/ospath.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "platform/os/osfile.h"
#include "platform/os/osutf8.h"

#include <cerrno>

namespace {

bool IsSlash(char16_t c) {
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

    void Put(char16_t c) {
        last = c;
        if (pos + 1 < cap)
            dst[pos++] = c == u'/' ? u'\\' : c;
    }
    void Append(const char16_t* s) {
        while (*s)
            Put(*s++);
    }
};

} // namespace

const char16_t* PathSkipUncPrefix(const char16_t* path) {
    ASSERTMSG(path, "path");
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return path;
    // Without a server name the slashes are only a rooted folder.
    const char16_t* p = path + 2;
    if (!*p || IsSlash(*p))
        return path;
    while (*p && !IsSlash(*p))
        ++p;
    // The prefix never ends on a slash, so a split drive can always be rebuilt.
    if (IsSlash(p[0]) && p[1] && !IsSlash(p[1])) {
        ++p;
        while (*p && !IsSlash(*p))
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
        if (IsSlash(*end))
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
        ASSERTMSG(!IsSlash(w.last), "!IsSlash(path[-1])");
    }
    if (!IsEmpty(dir)) {
        w.Append(dir);
        if (!IsSlash(w.last))
            w.Put(u'\\');
    }
    if (!IsEmpty(fname))
        w.Append(IsSlash(fname[0]) ? fname + 1 : fname);
    if (!IsEmpty(ext)) {
        if (ext[0] != u'.')
            w.Put(u'.');
        w.Append(ext);
    }
    dst[w.pos] = 0;
}

bool PathGetProgramFile(char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    char host[4096];
    int error = OsGetProgramPath(host, sizeof(host));
    if (error) {
        dst[0] = 0;
        LogMsg(2, u"GetModuleName() failed %#x", unsigned(error));
        return false;
    }
    if (!OsPathFromPosix(dst, dstChars, host)) {
        LogMsg(2, u"GetFullPathName() failed %#x", unsigned(ENAMETOOLONG));
        return false;
    }
    return true;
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
