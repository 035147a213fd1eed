#include "platform/os/osstackguard.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

bool OsStackBounds(uintptr_t* low, uintptr_t* high) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* address = nullptr;
    size_t bytes = 0;
    const bool ok = pthread_attr_getstack(&attr, &address, &bytes) == 0;
    pthread_attr_destroy(&attr);
    if (!ok)
        return false;
    *low = reinterpret_cast<uintptr_t>(address);
    *high = *low + bytes;
    return true;
}

__attribute__((noinline)) uintptr_t OsStackPosition() {
    // The frame address, not a local's: with the address sanitizer locals may live on a
    // heap-allocated fake stack.
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

size_t OsPageSize() {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes > 0 ? size_t(bytes) : 4096;
}

// Reads below the caller's frames, which the sanitizer's shadow may still mark from
// frames that were there before.
__attribute__((no_sanitize_address)) bool OsStackCommit(uintptr_t start, size_t bytes) {
    const size_t page = OsPageSize();
    if (!bytes || start % page || bytes % page)
        return false;
    uintptr_t low, high;
    if (!OsStackBounds(&low, &high) || start < low || start + bytes > high)
        return false;
    // Touching the pages lets the main thread's stack grow down to them first.
    for (uintptr_t p = start; p < start + bytes; p += page)
        (void)*reinterpret_cast<volatile const char*>(p);
    return mprotect(reinterpret_cast<void*>(start), bytes, PROT_READ | PROT_WRITE) == 0;
}
