#include "base/os/win32/osfs.h"

#include <cerrno>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/path.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osfileio.h"
#include "platform/os/osthread.h"

namespace {

constexpr char16_t INSTANCE_PREFIX[] = u"OT-Mutex-Window-";
constexpr unsigned INSTANCE_NAME_CHARS = 255;
constexpr uint32_t INSTANCE_POLL_MS = 250;

bool IsSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}

// Host form of a path; errno ENAMETOOLONG when it does not convert.
bool ToHost(const char16_t* path, char* host) {
    if (!path || !OsPathToPosix(host, OS_HOST_PATH_BYTES, path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The empty path names nothing, as it does for the system.
    if (!host[0]) {
        errno = ENOENT;
        return false;
    }
    return true;
}

char16_t FoldCase(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// * matches any run, ? one char, A-Z folded; "*.*" matches every name, as the system's does.
bool MatchName(const char16_t* pattern, const char16_t* name) {
    if (!StrCmp(pattern, u"*.*"))
        pattern = u"*";
    const char16_t* star = nullptr;
    const char16_t* resume = nullptr;
    while (*name) {
        if (*pattern == u'*') {
            while (*pattern == u'*')
                ++pattern;
            star = pattern;
            resume = name;
        } else if (*pattern == u'?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == u'*')
        ++pattern;
    return !*pattern;
}

uint32_t AttributesOf(const OsDirEntry& entry) {
    uint32_t attributes = entry.status.directory ? OS_FILE_ATTRIBUTE_DIRECTORY : 0;
    if (entry.hidden)
        attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
    if (entry.status.link)
        attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes ? attributes : OS_FILE_ATTRIBUTE_NORMAL;
}

} // namespace

struct OsFind {
    OsDirList* list;
    char16_t pattern[MAX_PATH];
};

bool OsCreateDirectory(const char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    return ToHost(path, host) && OsPathMakeDir(host);
}

int OsCreateFile(const char16_t* path, unsigned access, unsigned share, unsigned creation) {
    char host[OS_HOST_PATH_BYTES];
    if (!ToHost(path, host))
        return -1;
    const int file = OsFileOpenShared(host, access, share, creation);
    if (file < 0 && errno == ELOOP) {
        const int error = errno;
        LogMsg(2, u"Refused to write %s: it is a symbolic link", path);
        errno = error;
    }
    return file;
}

bool OsRemoveDirectory(const char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    return ToHost(path, host) && OsPathRemoveDir(host);
}

bool OsDeleteFile(const char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    if (!ToHost(path, host))
        return false;
    OsFileStatus status;
    // The system deletes no folder through this call.
    if (OsPathStat(host, &status) && status.directory && !status.link) {
        errno = EACCES;
        return false;
    }
    return OsPathDeleteFile(host);
}

bool OsMoveFile(const char16_t* from, const char16_t* to) {
    char hostFrom[OS_HOST_PATH_BYTES];
    char hostTo[OS_HOST_PATH_BYTES];
    return ToHost(from, hostFrom) && ToHost(to, hostTo) && OsPathMove(hostFrom, hostTo);
}

OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* data) {
    char16_t dir[MAX_PATH];
    char host[OS_HOST_PATH_BYTES];
    PathGetDir(dir, pattern, MAX_PATH);
    if (!dir[0])
        StrCopy(dir, u".", MAX_PATH);
    if (!ToHost(dir, host))
        return nullptr;
    OsDirList* list = OsDirOpen(host);
    if (!list)
        return nullptr;
    OsFind* find = static_cast<OsFind*>(MEMALLOC(sizeof(OsFind), 0));
    find->list = list;
    StrCopy(find->pattern, PathFindName(pattern), MAX_PATH);
    if (!OsFindNextFile(find, data)) {
        const int error = errno;
        OsFindClose(find);
        errno = error ? error : ENOENT;
        return nullptr;
    }
    return find;
}

bool OsFindNextFile(OsFind* find, OsFindData* data) {
    ASSERTMSG(find, "find");
    OsDirEntry entry;
    while (OsDirNext(find->list, &entry)) {
        char16_t name[MAX_PATH];
        // A name the program cannot hold is passed over, never cut.
        if (!OsPathFromPosix(name, MAX_PATH, entry.name) || !MatchName(find->pattern, name))
            continue;
        data->attributes = AttributesOf(entry);
        data->size = entry.status.size;
        data->lastWriteTime = entry.status.lastWriteTime;
        StrCopy(data->name, name, MAX_PATH);
        return true;
    }
    return false;
}

void OsFindClose(OsFind* find) {
    if (!find)
        return;
    OsDirClose(find->list);
    MemFree(find);
}

uint32_t OsGetFileAttributes(const char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    OsFileStatus status;
    if (!ToHost(path, host) || !OsPathStat(host, &status))
        return OS_INVALID_FILE_ATTRIBUTES;
    uint32_t attributes = status.directory ? OS_FILE_ATTRIBUTE_DIRECTORY : 0;
    if (status.link)
        attributes |= OS_FILE_ATTRIBUTE_REPARSE_POINT;
    if (PathFindName(path)[0] == u'.')
        attributes |= OS_FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : OS_FILE_ATTRIBUTE_NORMAL;
}

bool OsGetFullPathName(const char16_t* path, unsigned chars, char16_t* dst) {
    return PathFromString(dst, path, chars);
}

bool OsGetCurrentDir(unsigned chars, char16_t* dst) {
    return PathGetCurrentDir(dst, chars);
}

bool OsSetCurrentDir(const char16_t* dir) {
    ASSERTMSG(dir, "dir");
    char host[OS_HOST_PATH_BYTES];
    return ToHost(dir, host) && OsPathSetCwd(host);
}

unsigned OsGetWindowText(uint32_t window, char16_t* dst, unsigned chars) {
    ASSERTMSG(chars, "chars");
    dst[0] = 0;
    // Up to three UTF-8 bytes make one UTF-16 unit.
    TArray<char> title;
    title.SetCount(chars * 3 + 1);
    if (!GdiWndGetTitle(window, title.Ptr(), title.Count()))
        return 0;
    return StrFromUtf8(dst, title.Ptr(), chars);
}

bool OsSetWindowText(uint32_t window, const char16_t* text) {
    ASSERTMSG(text, "text");
    TArray<char> title;
    title.SetCount(StrLen(text) * 3 + 1);
    StrToUtf8(title.Ptr(), text, title.Count());
    return GdiWndSetTitle(window, title.Ptr());
}

bool OsGetTempPath(unsigned chars, char16_t* dst) {
    char host[OS_HOST_PATH_BYTES];
    if (!OsPathTempDir(host, sizeof(host)))
        return false;
    return OsPathFromPosix(dst, chars, host);
}

namespace {

// Creates one folder; errno tells why it failed.
bool CreateOne(const char16_t* path) {
    return OsCreateDirectory(path);
}

unsigned CreateResult(const char16_t* path, unsigned flags, int error) {
    const uint32_t attributes = OsGetFileAttributes(path);
    if (flags & PATH_CREATE_SYSTEM_ERRORS) {
        if (error == EEXIST && attributes != OS_INVALID_FILE_ATTRIBUTES &&
            (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) && !(flags & PATH_CREATE_MUST_BE_NEW))
            return 0;
        return unsigned(error);
    }
    if (error == EACCES || error == EPERM || error == EROFS)
        return PATH_CREATE_ACCESS_DENIED;
    if (error != EEXIST || attributes == OS_INVALID_FILE_ATTRIBUTES)
        return PATH_CREATE_FAILED;
    if (!(attributes & OS_FILE_ATTRIBUTE_DIRECTORY))
        return PATH_CREATE_IS_FILE;
    return (flags & PATH_CREATE_MUST_BE_NEW) ? PATH_CREATE_EXISTS : PATH_CREATE_OK;
}

} // namespace

unsigned PathCreateDirectory(const char16_t* path, unsigned flags) {
    ASSERTMSG(path, "path");
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH))
        return (flags & PATH_CREATE_SYSTEM_ERRORS) ? unsigned(errno ? errno : ENOENT)
                                                   : PATH_CREATE_FAILED;
    if (flags & PATH_CREATE_FILE_PATH)
        PathGetDir(full, full, MAX_PATH);

    bool created = false;
    int error = 0;
    if (flags & PATH_CREATE_PARENTS) {
        // The root and the first component (the drive, or the server of a share) are there.
        const char16_t* p = full;
        while (IsSlash(*p))
            ++p;
        p = PathSkipComponent(p);
        for (; *p; p = PathSkipComponent(p)) {
            const char16_t* next = PathSkipComponent(p);
            if (next == p || !IsSlash(next[-1]))
                break;
            char16_t part[MAX_PATH];
            StrCopy(part, full, unsigned(next - full) + 1);
            created = CreateOne(part);
            error = created ? 0 : errno;
        }
    }
    const unsigned len = StrLen(full);
    if (!(flags & PATH_CREATE_PARENTS) || (len && !IsSlash(full[len - 1]))) {
        created = CreateOne(full);
        error = created ? 0 : errno;
    }
    if (created)
        return PATH_CREATE_OK;
    return CreateResult(full, flags, error);
}

bool PathRemoveDirectory(const char16_t* path, unsigned flags) {
    ASSERTMSG(path, "path");
    char16_t dir[MAX_PATH];
    if (flags & PATH_REMOVE_FILE_PATH)
        PathGetDir(dir, path, MAX_PATH);
    else
        StrCopy(dir, path, MAX_PATH);
    const uint32_t attributes = OsGetFileAttributes(dir);
    // A link to a folder is not the folder: removing through it would reach another tree.
    if (attributes == OS_INVALID_FILE_ATTRIBUTES || !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) || !OsRemoveDirectory(dir))
        return false;
    if (flags & PATH_REMOVE_PARENTS) {
        unsigned len = StrLen(dir);
        for (;;) {
            // Cut the last name, then the slashes before it.
            while (len && IsSlash(dir[len - 1]))
                --len;
            while (len && !IsSlash(dir[len - 1]))
                --len;
            while (len && IsSlash(dir[len - 1]))
                --len;
            if (!len)
                break;
            dir[len] = 0;
            if (!OsRemoveDirectory(dir))
                break;
        }
    }
    return true;
}

bool PathDeleteFile(const char16_t* path) {
    ASSERTMSG(path, "path");
    return OsDeleteFile(path);
}

bool PathIsFile(const char16_t* path) {
    ASSERTMSG(path, "path");
    const uint32_t attributes = OsGetFileAttributes(path);
    return attributes != OS_INVALID_FILE_ATTRIBUTES && !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

bool Wanted(const OsFindData& data, unsigned flags) {
    if ((data.attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
        return false;
    if (data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY)
        return (flags & PATH_FIND_DIRS) != 0;
    return (flags & PATH_FIND_FILES) != 0;
}

void FindIn(TArray<PathFindRecord>* results, const char16_t* pattern, unsigned flags) {
    char16_t dir[MAX_PATH];
    PathGetDir(dir, pattern, MAX_PATH);
    const char16_t* name = PathFindName(pattern);
    OsFindData data;
    OsFind* find = OsFindFirstFile(pattern, &data);
    if (!find) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR && error != 0) {
            LogMsg(2, u"PathFindFiles(%s) failed %#x", pattern, unsigned(error));
            errno = error;
        }
    } else {
        do {
            char16_t path[MAX_PATH];
            if (!Wanted(data, flags) || StrLen(dir) + StrLen(data.name) + 2 > MAX_PATH)
                continue;
            PathJoin(path, dir, data.name, MAX_PATH);
            PathFindRecord* record = results->Grow(1);
            record->flags =
                (data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ? PATH_FIND_DIRS : PATH_FIND_FILES;
            if (data.attributes & OS_FILE_ATTRIBUTE_HIDDEN)
                record->flags |= PATH_FIND_HIDDEN;
            record->size = data.size;
            record->lastWriteTime = data.lastWriteTime;
            StrCopy(record->path, path, MAX_PATH);
        } while (OsFindNextFile(find, &data));
        OsFindClose(find);
    }

    if (!(flags & PATH_FIND_RECURSE) && !StrStr(pattern, u"**"))
        return;
    char16_t all[MAX_PATH];
    PathJoin(all, dir, u"*", MAX_PATH);
    find = OsFindFirstFile(all, &data);
    if (!find)
        return;
    do {
        // Links are not followed: a link to a parent folder would never end.
        const uint32_t attributes = data.attributes;
        if (!(attributes & OS_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & OS_FILE_ATTRIBUTE_REPARSE_POINT) ||
            ((attributes & OS_FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN)))
            continue;
        if (StrLen(dir) + StrLen(data.name) + StrLen(name) + 3 > MAX_PATH)
            continue;
        char16_t sub[MAX_PATH];
        char16_t subPattern[MAX_PATH];
        PathJoin(sub, dir, data.name, MAX_PATH);
        PathJoin(subPattern, sub, name, MAX_PATH);
        FindIn(results, subPattern, flags);
    } while (OsFindNextFile(find, &data));
    OsFindClose(find);
}

} // namespace

void PathFindFiles(TArray<PathFindRecord>* results, const char16_t* pattern, unsigned flags) {
    ASSERTMSG(results, "results");
    ASSERTMSG(pattern, "pattern");
    if (results->GrowChunk() < 64)
        results->SetGrowChunk(64);
    const int error = errno;
    FindIn(results, pattern, flags);
    // The caller's last error stays as it was.
    errno = error;
}

uint64_t OsGetDiskFree(const char16_t* folder) {
    ASSERTMSG(folder, "folder");
    char16_t dir[MAX_PATH];
    StrCopy(dir, folder, MAX_PATH - 1);
    const unsigned len = StrLen(dir);
    if (!len || !IsSlash(dir[len - 1]))
        StrCopy(dir + len, u"\\", MAX_PATH - len);
    char host[OS_HOST_PATH_BYTES];
    uint64_t caller;
    uint64_t total;
    if (!ToHost(dir, host) || !OsPathDiskFree(host, &caller, &total))
        return 0;
    return caller < total ? caller : total;
}

bool OsSingleInstanceLockPath(const char16_t* name, char* dst, unsigned bytes) {
    ASSERTMSG(name, "name");
    char16_t folder[MAX_PATH];
    OsGetUserDataDir(MAX_PATH, folder);
    if (!folder[0])
        return false;
    // The name becomes part of a file name: anything that could leave the folder is replaced.
    char16_t file[MAX_PATH];
    StrCopy(file, INSTANCE_PREFIX, MAX_PATH);
    unsigned len = StrLen(file);
    for (unsigned i = 0; name[i] && i < INSTANCE_NAME_CHARS && len + 6 < MAX_PATH; ++i) {
        const char16_t c = name[i];
        file[len++] = (c < 0x20 || IsSlash(c) || c == u':' || c == u'.') ? u'_' : c;
    }
    StrCopy(file + len, u".lock", MAX_PATH - len);
    char16_t path[MAX_PATH];
    if (StrLen(folder) + StrLen(file) + 2 > MAX_PATH)
        return false;
    PathJoin(path, folder, file, MAX_PATH);
    return OsPathToPosix(dst, bytes, path);
}

unsigned OsCheckSingleInstance(const char16_t* name, bool* timedOut, uint32_t waitMs) {
    ASSERTMSG(name, "name");
    ASSERTMSG(timedOut, "timedOut");
    *timedOut = false;
    char host[OS_HOST_PATH_BYTES] = {};
    if (!OsSingleInstanceLockPath(name, host, sizeof(host))) {
        LogMsgA(2, "The instance lock has no path: the user-data folder is unknown or too long");
        *timedOut = true;
        return OS_INSTANCE_NO_LOCK;
    }
    int fd = OsLockFileAcquire(host);
    if (fd >= 0)
        return OS_INSTANCE_ONLY; // held until the process ends
    if (errno != EWOULDBLOCK) {
        LogMsgA(2, "Cannot create the instance lock '%s': error %u", host, unsigned(errno));
        *timedOut = true;
        return OS_INSTANCE_NO_LOCK;
    }
    // Another instance holds the lock. There are no top-level windows to bring forward
    // here; the wait ends when that instance ends and its lock comes free.
    for (uint32_t waited = 0; waited < waitMs; waited += INSTANCE_POLL_MS) {
        OsSleep(INSTANCE_POLL_MS);
        fd = OsLockFileAcquire(host);
        if (fd >= 0)
            return OS_INSTANCE_ONLY;
    }
    *timedOut = true;
    return OS_INSTANCE_RUNNING;
}
