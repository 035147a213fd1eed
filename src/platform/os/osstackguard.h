// The calling thread's stack: where it lies and making a range of it usable again after
// an overflow. The guard under a thread's stack (the thread library's inaccessible pages,
// or the kernel's gap under the main stack) stays in place when a fault hits it, unlike a
// one-shot guard page; so an overflow never uses it up and it needs no re-arming here.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off
bool      OsStackBounds(uintptr_t* low, uintptr_t* high); // lowest usable address, one past the top
uintptr_t OsStackPosition();                              // an address in the caller's frame
size_t    OsPageSize();
// Brings every page of the range in and checks that it is readable and writable memory.
bool      OsStackCommit(uintptr_t start, size_t bytes);
// clang-format on
