#include "base/os/win32/osstack.h"

#include "platform/os/oscrash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int Filter(uint32_t code, uint64_t rip, uint64_t* ripAfter) {
    OsExceptionRecord record = {};
    record.code = code;
    OsCpuContext context = {};
    context.rip = rip;
    OsExceptionPointers pointers{&record, &context};
    const int verdict = OsBreakpointFilter(&pointers);
    *ripAfter = context.rip;
    return verdict;
}

TEST(OsStack, BreakpointFilterStepsOverStrayBreakpointsOnly) {
    alignas(8) static const uint8_t code[][2] = {
        {0xCC, 0x90}, // a breakpoint in the middle of a function
        {0xCC, 0xC3}, // the system's debug-break routine: breakpoint, return
        {0xCC, 0xCC}, // padding of breakpoints
    };
    struct Case {
        const char* what;
        uint32_t code;
        uint64_t rip;
        int verdict;
        uint64_t step;
    };
    const uint64_t unreadable = 8; // the first page is never mapped
    const Case cases[] = {
        {"stray breakpoint", OS_EXCEPTION_BREAKPOINT, uint64_t(uintptr_t(code[0])), -1, 1},
        {"debug break", OS_EXCEPTION_BREAKPOINT, uint64_t(uintptr_t(code[1])), 1, 0},
        {"breakpoint padding", OS_EXCEPTION_BREAKPOINT, uint64_t(uintptr_t(code[2])), 1, 0},
        {"unreadable code", OS_EXCEPTION_BREAKPOINT, unreadable, -1, 1},
        {"access violation", OS_EXCEPTION_ACCESS_VIOLATION, uint64_t(uintptr_t(code[0])), 1, 0},
        {"stack overflow", OS_EXCEPTION_STACK_OVERFLOW, uint64_t(uintptr_t(code[0])), 1, 0},
    };
    for (const Case& c : cases) {
        uint64_t after = 0;
        EXPECT_EQ(Filter(c.code, c.rip, &after), c.verdict) << c.what;
        EXPECT_EQ(after, c.rip + c.step) << c.what;
    }
}

TEST(OsStack, GuardRangeLiesUnderThePositionAndAboveTheBase) {
    const size_t page = 4096;
    struct Case {
        const char* what;
        uintptr_t position;
        uintptr_t base;
        size_t guarantee;
        bool ok;
        uintptr_t start;
        size_t bytes;
    };
    const Case cases[] = {
        {"two pages at least", 0x7000'0123, 0x6000'0000, 0, true, 0x7000'0000 - 2 * page, 2 * page},
        {"guarantee rounded up plus a page", 0x7000'0123, 0x6000'0000, 5000, true,
         0x7000'0000 - 3 * page, 3 * page},
        {"room for the range and one page", 0x6000'3000, 0x6000'0000, 0, true, 0x6000'1000,
         2 * page},
        {"deep in the stack: less than the guard above the base", 0x6000'2fff, 0x6000'0000, 0,
         false, 0, 0},
        {"below the base altogether", 0x1000, 0x6000'0000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uintptr_t start = 0;
        size_t bytes = 0;
        EXPECT_EQ(OsStackGuardRange(c.position, c.base, page, c.guarantee, &start, &bytes), c.ok)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.what;
            EXPECT_EQ(bytes, c.bytes) << c.what;
        }
    }
}

__attribute__((noinline)) int UseStack(int depth) {
    volatile char buffer[1024];
    memset(const_cast<char*>(buffer), depth, sizeof(buffer));
    return depth ? UseStack(depth - 1) + buffer[7] : buffer[3];
}

TEST(OsStack, ResetAfterOverflowOnly) {
    EXPECT_FALSE(OsResetStackGuard(OS_EXCEPTION_ACCESS_VIOLATION));
    EXPECT_TRUE(OsResetStackGuard(OS_EXCEPTION_STACK_OVERFLOW));
    // The stack below stays usable afterwards.
    EXPECT_EQ(UseStack(64), 64 * 65 / 2);
}

} // namespace
