#include "base/os/win32/osstack.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "platform/os/oscrash.h"
#include "platform/os/osstackguard.h"

namespace {

constexpr uint8_t OP_BREAKPOINT = 0xCC;
constexpr uint8_t OP_RETURN = 0xC3;

// The stack this thread may still use while its overflow is handled. Handlers here run on
// the thread's alternate signal stack, so none is reserved on the stack itself.
constexpr size_t STACK_GUARANTEE = 0;

} // namespace

int OsBreakpointFilter(OsExceptionPointers* pointers) {
    ASSERTMSG(pointers, "pointers");
    if (pointers->record->code != OS_EXCEPTION_BREAKPOINT)
        return OS_EXCEPTION_EXECUTE_HANDLER;
    uint8_t code[2];
    if (OsSafeRead(code, pointers->context->rip, sizeof(code)) && code[0] == OP_BREAKPOINT &&
        (code[1] == OP_RETURN || code[1] == OP_BREAKPOINT))
        return OS_EXCEPTION_EXECUTE_HANDLER;
    pointers->context->rip += 1;
    return OS_EXCEPTION_CONTINUE_EXECUTION;
}

bool OsStackGuardRange(uintptr_t position, uintptr_t allocationBase, size_t pageBytes,
                       size_t guarantee, uintptr_t* start, size_t* bytes) {
    ASSERTMSG(pageBytes && !(pageBytes & (pageBytes - 1)), "pageBytes");
    size_t size = (guarantee + pageBytes - 1) & ~(pageBytes - 1);
    if (guarantee)
        size += pageBytes;
    if (size < 2 * pageBytes)
        size = 2 * pageBytes;
    const uintptr_t top = position & ~uintptr_t(pageBytes - 1);
    if (top < size || top - size < allocationBase + pageBytes)
        return false;
    *start = top - size;
    *bytes = size;
    return true;
}

bool OsResetStackGuard(uint32_t code) {
    if (code != OS_EXCEPTION_STACK_OVERFLOW)
        return false;
    uintptr_t low, high;
    if (!OsStackBounds(&low, &high))
        return false;
    uintptr_t start;
    size_t bytes;
    if (!OsStackGuardRange(OsStackPosition(), low, OsPageSize(), STACK_GUARANTEE, &start, &bytes))
        return false;
    // The guard itself, under the lowest usable address, survives the overflow (see
    // osstackguard.h); what is left to do is to have the range under the handler usable.
    return OsStackCommit(start, bytes);
}
