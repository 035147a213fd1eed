#include "platform/os/osfileio.h"
#include "platform/os/osclock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

uint64_t FileTimeOf(const struct timespec& t) {
    if (t.tv_sec < 0)
        return OS_UNIX_EPOCH_FILETIME;
    return OS_UNIX_EPOCH_FILETIME + uint64_t(t.tv_sec) * 10'000'000u + uint64_t(t.tv_nsec) / 100u;
}

void FillStatus(const struct stat& st, OsFileStatus* status) {
    status->size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    status->lastWriteTime = FileTimeOf(st.st_mtim);
    status->regular = S_ISREG(st.st_mode);
    status->directory = S_ISDIR(st.st_mode);
    status->link = false;
}

// The flock that stands for a sharing mode (see the header); 0 for none.
int LockFor(unsigned access, unsigned share) {
    if (share & OS_FILE_SHARE_WRITE)
        return 0;
    if (access == OS_FILE_ACCESS_READ && (share & OS_FILE_SHARE_READ))
        return LOCK_SH;
    return LOCK_EX;
}

bool TakeLock(int fd, int lock) {
    for (;;) {
        if (flock(fd, lock | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Closes fd keeping the errno of the failure that led here.
int CloseFailed(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}

} // namespace

int OsFileOpenShared(const char* path, unsigned access, unsigned share, unsigned creation) {
    int mode;
    if ((access & OS_FILE_ACCESS_WRITE) && (access & OS_FILE_ACCESS_READ))
        mode = O_RDWR;
    else if (access & OS_FILE_ACCESS_WRITE)
        mode = O_WRONLY;
    else
        mode = O_RDONLY;
    int create = 0;
    switch (creation) {
    case OS_FILE_CREATE_NEW:
        create = O_CREAT | O_EXCL;
        break;
    case OS_FILE_CREATE_ALWAYS:
    case OS_FILE_OPEN_ALWAYS:
        create = O_CREAT;
        break;
    case OS_FILE_OPEN_EXISTING:
    case OS_FILE_TRUNCATE_EXISTING:
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps a FIFO from holding the open until a writer comes; it is cleared
    // again below. Emptying waits for the lock, so it never happens to a file in use. A
    // link planted where the program writes would send its bytes to the link's target.
    const bool writes = (access & OS_FILE_ACCESS_WRITE) || create;
    int fd = open(path, mode | create | O_CLOEXEC | O_NONBLOCK | (writes ? O_NOFOLLOW : 0),
                  OS_FILE_PRIVATE_MODE);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return CloseFailed(fd);
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return CloseFailed(fd);
    }
    if (writes && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return CloseFailed(fd);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return CloseFailed(fd);
    const int lock = LockFor(access, share);
    if (lock && !TakeLock(fd, lock))
        return CloseFailed(fd);
    if ((creation == OS_FILE_CREATE_ALWAYS || creation == OS_FILE_TRUNCATE_EXISTING) &&
        S_ISREG(st.st_mode) && st.st_size != 0 && ftruncate(fd, 0) != 0)
        return CloseFailed(fd);
    return fd;
}

bool OsFileChangeMode(const char* path, unsigned (*change)(unsigned mode)) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (ok) {
        const unsigned mode = change(unsigned(st.st_mode & 07777)) & 07777;
        ok = mode == (st.st_mode & 07777) || fchmod(fd, mode_t(mode)) == 0;
    }
    close(fd);
    return ok;
}

bool OsFileGetStatus(int file, OsFileStatus* status) {
    struct stat st;
    if (fstat(file, &st) != 0)
        return false;
    FillStatus(st, status);
    return true;
}

bool OsFileReadAt(int file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* done) {
    char* p = static_cast<char*>(buffer);
    uint32_t got = 0;
    while (got < bytes) {
        const ssize_t n = pread(file, p + got, bytes - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *done = got;
            return false;
        }
        if (n == 0)
            break;
        got += uint32_t(n);
    }
    *done = got;
    return true;
}

bool OsFileWriteAt(int file, uint64_t offset, const void* data, uint32_t bytes) {
    const char* p = static_cast<const char*>(data);
    uint32_t put = 0;
    while (put < bytes) {
        const ssize_t n = pwrite(file, p + put, bytes - put, off_t(offset + put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        put += uint32_t(n);
    }
    return true;
}

bool OsFileSync(int file) {
    for (;;) {
        if (fsync(file) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool OsFileSetSize(int file, uint64_t size) {
    if (size > uint64_t(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    for (;;) {
        if (ftruncate(file, off_t(size)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool OsFileSetTime(int file, uint64_t lastWriteTime) {
    if (lastWriteTime < OS_UNIX_EPOCH_FILETIME) {
        errno = EINVAL;
        return false;
    }
    const uint64_t units = lastWriteTime - OS_UNIX_EPOCH_FILETIME;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(units / 10'000'000u);
    times[1].tv_nsec = long(units % 10'000'000u * 100u);
    return futimens(file, times) == 0;
}

void OsFileCloseShared(int file) {
    if (file >= 0)
        close(file);
}

bool OsPathStat(const char* path, OsFileStatus* status) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    const bool link = S_ISLNK(st.st_mode);
    if (link && stat(path, &st) != 0)
        return false;
    FillStatus(st, status);
    status->link = link;
    return true;
}

bool OsPathMakeDir(const char* path) {
    return mkdir(path, 0777) == 0;
}

bool OsPathRemoveDir(const char* path) {
    return rmdir(path) == 0;
}

bool OsPathDeleteFile(const char* path) {
    // A file that another open holds is in use, as the system would refuse to delete it.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !TakeLock(fd, LOCK_EX)) {
            close(fd);
            errno = EBUSY;
            return false;
        }
        close(fd);
    }
    return unlink(path) == 0;
}

bool OsPathMove(const char* from, const char* to) {
    // link + unlink would not move folders; renameat2 refuses an existing target atomically.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

bool OsPathGetCwd(char* dst, size_t bytes) {
    if (!bytes)
        return false;
    if (!getcwd(dst, bytes)) {
        dst[0] = 0;
        return false;
    }
    return true;
}

bool OsPathSetCwd(const char* path) {
    return chdir(path) == 0;
}

bool OsPathTempDir(char* dst, size_t bytes) {
    const char* dir = getenv("TMPDIR");
    if (!dir || dir[0] != '/')
        dir = "/tmp";
    const size_t len = strlen(dir);
    if (len >= bytes) {
        if (bytes)
            dst[0] = 0;
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(dst, dir, len + 1);
    return true;
}

bool OsPathDiskFree(const char* path, uint64_t* callerBytes, uint64_t* freeBytes) {
    struct statvfs st;
    if (statvfs(path, &st) != 0)
        return false;
    *callerBytes = uint64_t(st.f_bavail) * st.f_frsize;
    *freeBytes = uint64_t(st.f_bfree) * st.f_frsize;
    return true;
}

struct OsDirList {
    DIR* dir;
    int fd;
};

OsDirList* OsDirOpen(const char* path) {
    DIR* dir = opendir(path);
    if (!dir)
        return nullptr;
    OsDirList* list = static_cast<OsDirList*>(malloc(sizeof(OsDirList)));
    if (!list) {
        closedir(dir);
        errno = ENOMEM;
        return nullptr;
    }
    list->dir = dir;
    list->fd = dirfd(dir);
    return list;
}

bool OsDirNext(OsDirList* list, OsDirEntry* entry) {
    for (;;) {
        errno = 0;
        const dirent* d = readdir(list->dir);
        if (!d)
            return false;
        if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, ".."))
            continue;
        const size_t len = strlen(d->d_name);
        if (len >= sizeof(entry->name))
            continue;
        memcpy(entry->name, d->d_name, len + 1);
        entry->hidden = d->d_name[0] == '.';
        struct stat st;
        if (fstatat(list->fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        const bool link = S_ISLNK(st.st_mode);
        if (link && fstatat(list->fd, d->d_name, &st, 0) != 0)
            st.st_mode = S_IFREG, st.st_size = 0; // a dangling link lists as an empty file
        FillStatus(st, &entry->status);
        entry->status.link = link;
        return true;
    }
}

void OsDirClose(OsDirList* list) {
    if (!list)
        return;
    closedir(list->dir);
    free(list);
}

int OsLockFileAcquire(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, OS_FILE_PRIVATE_MODE);
    if (fd < 0)
        return -1;
    if (!TakeLock(fd, LOCK_EX))
        return CloseFailed(fd);
    return fd;
}
