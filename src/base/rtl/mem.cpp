// Block operations guard the empty case: the C library's forms make null pointers
// undefined even for zero bytes.
#include "base/rtl/mem.h"

#include <cstring>

#include "base/rtl/exeheap.h"

void* MemNew(size_t bytes) {
    return MemAlloc(bytes, 0, "mem.cpp", 25);
}

void MemDelete(void* p) {
    MemFree(p);
}

int MemCmp(const void* a, const void* b, size_t bytes) {
    if (!bytes)
        return 0;
    const int result = std::memcmp(a, b, bytes);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void MemCopy(void* dst, const void* src, size_t bytes) {
    if (bytes)
        std::memcpy(dst, src, bytes);
}

void MemMove(void* dst, const void* src, size_t bytes) {
    if (bytes)
        std::memmove(dst, src, bytes);
}

void MemSet(void* dst, int byte, size_t bytes) {
    if (bytes)
        std::memset(dst, byte, bytes);
}

void MemZero(void* dst, size_t bytes) {
    MemSet(dst, 0, bytes);
}

void MemCopyWords(void* dst, const void* src, size_t words) {
    MemCopy(dst, src, words * 4);
}
