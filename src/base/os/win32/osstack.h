// Two operations for an exception filter on the faulting thread: stepping over a stray
// breakpoint instruction, and making the stack usable again after a stack overflow.
#pragma once

#include <cstddef>
#include <cstdint>

struct OsExceptionPointers;

// clang-format off

// 1 (a crash) for anything but a breakpoint, and for a breakpoint followed by a return or a
// second breakpoint (a deliberate debug break); otherwise steps over the breakpoint
// instruction and returns -1 (continue).
int  OsBreakpointFilter(OsExceptionPointers* pointers);
// After a stack overflow: commits the pages just under the current stack position as the
// guard region, unless that would reach within a page of the stack's base; false for any
// other exception code.
bool OsResetStackGuard(uint32_t code);

// The pure step of the above: the guard range below position for a stack whose lowest
// usable address is allocationBase; false when it would lie below allocationBase + a page.
bool OsStackGuardRange(uintptr_t position, uintptr_t allocationBase, size_t pageBytes,
                       size_t guarantee, uintptr_t* start, size_t* bytes);
// clang-format on
