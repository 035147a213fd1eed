// The program heap. Every block carries a small header of our own with the caller's
// source file and line and its exact size, so in-place resizing and MemSize never guess.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

constexpr unsigned MEM_REALLOC_IN_PLACE = 1; // MemRealloc only: never move the block
constexpr unsigned MEM_ZERO = 2;             // zero-fill a newly allocated block

void* MemAlloc(size_t bytes, unsigned flags, const char file[], int line); // never null
void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char file[], int line);
void MemFree(void* p); // null is ignored
void* MemRealloc(void* p, size_t bytes, unsigned flags, const char file[],
                 int line);            // null only for a failed in-place resize
size_t MemSize(const void* p);         // exact usable bytes of the block
const char* MemGetFile(const void* p); // source file that allocated the block
int MemGetLine(const void* p);         // source line that allocated the block

struct MemStatus {
    uint32_t totalPhysMb;
    uint32_t freePhysMb;
    uint32_t totalPageFileMb;
    uint32_t freePageFileMb;
    uint32_t totalVirtualMb;
    uint32_t freeVirtualMb;
    uint32_t memoryLoad; // percent
};

void MemGetStatus(MemStatus* status);               // fills the memory status in MB
inline void SysGetMemoryStatus(MemStatus* status) { // the sound layer's name
    MemGetStatus(status);
}
// The fatal assertion "Out of memory" at the caller's file and line; the first thread to run
// out reports, any later one just ends.
[[noreturn]] void MemReportOutOfMemory(const char file[], int line);

#define MEMALLOC(bytes, flags) MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEMREALLOC(p, bytes, flags) MemRealloc((p), (bytes), (flags), __FILE__, __LINE__)
