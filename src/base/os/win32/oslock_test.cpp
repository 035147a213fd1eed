#include "base/os/win32/oslock.h"

#include <gtest/gtest.h>

struct COsLockTestAccess {
    static void SetStatus(COsLock* lock, uint32_t status) { lock->m_status = status; }
};

TEST(OsLockDeathTest, DestroyingABusyLockIsFatal) {
    EXPECT_EXIT(
        {
            COsLock lock;
            COsLockTestAccess::SetStatus(&lock, 1);
        },
        ::testing::ExitedWithCode(1), "!m_status");
}
