#include "platform/os/osfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OsFileOpenRead(const char* path, OsFileInfo* info) {
    // Without O_NONBLOCK a FIFO would hold the open until some writer came along.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    info->size = uint64_t(st.st_size);
    info->device = uint64_t(st.st_dev);
    info->inode = uint64_t(st.st_ino);
    return fd;
}

bool OsFileReadAll(int file, void* buffer, size_t bytes) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        ssize_t got = pread(file, p + done, bytes - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

void OsFileClose(int file) {
    if (file >= 0)
        close(file);
}

int OsGetProgramPath(char* dst, size_t dstBytes) {
    if (!dstBytes)
        return ENAMETOOLONG;
    ssize_t n = readlink("/proc/self/exe", dst, dstBytes);
    if (n < 0) {
        dst[0] = 0;
        return errno ? errno : EIO;
    }
    if (size_t(n) >= dstBytes) {
        dst[0] = 0;
        return ENAMETOOLONG;
    }
    dst[n] = 0;
    return 0;
}
