#include "platform/os/osproc.h"

#include "platform/os/osfileio.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int OsProcSpawn(const char* program, const char* const argv[]) {
    if (!program || !*program || !argv || !argv[0]) {
        errno = EINVAL;
        return -1;
    }
    pid_t pid;
    // posix_spawn takes char* const[] for historical reasons; it never writes through it.
    const int error =
        posix_spawn(&pid, program, nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return int(pid);
}

bool OsProcWait(int pid, int* exitCode) {
    int status = 0;
    while (waitpid(pid_t(pid), &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool OsProcMarkRunnable(const char* path) {
    return OsFileChangeMode(path, [](unsigned mode) {
        mode |= S_IXUSR;
        if (mode & S_IRGRP)
            mode |= S_IXGRP;
        if (mode & S_IROTH)
            mode |= S_IXOTH;
        return mode;
    });
}

bool OsProcClearReadOnly(const char* path) {
    return OsFileChangeMode(path, [](unsigned mode) { return mode | unsigned(S_IWUSR); });
}

bool OsProcReplaceFile(const char* from, const char* to) {
    return rename(from, to) == 0;
}

int OsProcLockWait(const char* path) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, OS_FILE_PRIVATE_MODE);
    if (fd < 0)
        return -1;
    // A holder that ends without releasing leaves the lock to the next waiter, which is
    // what the steps of a patch rely on: each waits for the previous process to end.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

bool OsProcLockRelease(int lock) {
    if (lock < 0)
        return false;
    const bool unlocked = flock(lock, LOCK_UN) == 0;
    return close(lock) == 0 && unlocked;
}
