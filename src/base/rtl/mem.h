// Memory helpers: the program-wide allocation pair and the block operations. The global
// operator new and delete stay the compiler's; MemNew/MemDelete are called by name.
#pragma once

#include <cstddef>
#include <cstdint>

void* MemNew(size_t bytes);                             // MemAlloc tagged with this module
void MemDelete(void* p);                                // releases a MemNew block; null ignored
int MemCmp(const void* a, const void* b, size_t bytes); // -1/0/1 by unsigned bytes
void MemCopy(void* dst, const void* src, size_t bytes); // blocks must not overlap
void MemMove(void* dst, const void* src, size_t bytes); // blocks may overlap
void MemSet(void* dst, int byte, size_t bytes);         // fills with the byte
void MemZero(void* dst, size_t bytes);                  // fills with zero
void MemCopyWords(void* dst, const void* src, size_t words); // copies 32-bit words, no overlap
