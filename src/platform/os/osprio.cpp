#include "platform/os/osprio.h"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

bool OsThreadRaiseCurrentPriority() {
    // On Linux a nice value belongs to the thread named by its kernel id.
    const id_t self = id_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno)
        return false;
    return !setpriority(PRIO_PROCESS, self, nice - 2);
}
