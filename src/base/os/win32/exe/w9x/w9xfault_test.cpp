#include <gtest/gtest.h>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/w9x/w9xfault.h"
#include "base/os/win32/exe/w9x/w9xfiletest.h"

namespace {

class W9xFaultTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir.Put("data", "");
        unsigned error = 99;
        m_file = ExeFileOpen(m_dir.Path("data").c_str(), TestNotes::Proc, &error,
                             IO_FILE_OPEN_WRITE, &m_notes, nullptr, nullptr);
        ASSERT_TRUE(m_file);
    }
    void TearDown() override {
        W9xFaultClear();
        if (m_file)
            ExeFileRelease(m_file, IO_FILE_DONT_TRUNCATE);
    }
    // Queues writes of "a", "b", "c"... at offsets 0, 1, 2..., then a flush; the results.
    std::vector<TestNote> WriteAndFlush(unsigned writes) {
        static const char letters[] = "abcdefgh";
        for (unsigned i = 0; i < writes; ++i)
            ExeFileWrite(m_file, i, letters + i, 1, IO_FILE_NOTIFY, nullptr);
        const uint32_t flush = ExeFileFlush(m_file, IO_FILE_DONT_TRUNCATE, true, nullptr);
        EXPECT_TRUE(ExeIoWait(flush, IO_WAIT_INFINITE));
        return m_notes.Wait(writes + 1);
    }

    TestFiles m_dir{"w9xfault"};
    TestNotes m_notes;
    ExeFile* m_file = nullptr;
};

TEST_F(W9xFaultTest, StopAfterWriteKeepsOnlyWhatCameFirst) {
    W9xFaultSet(W9X_FAULT_STOP_AFTER_WRITE, 2);
    std::vector<TestNote> seen = WriteAndFlush(4);
    ASSERT_EQ(seen.size(), 5u);
    for (const TestNote& note : seen)
        EXPECT_EQ(note.result, 0u) << "a cut disk looks like success to the dying process";
    EXPECT_EQ(m_dir.Get("data"), "ab");
    EXPECT_TRUE(W9xFaultTripped());
    EXPECT_EQ(W9xFaultWriteCount(), 4u);
    EXPECT_EQ(W9xFaultFlushCount(), 1u);
    // Synchronous writes after the cut are dropped too.
    EXPECT_EQ(ExeFileWrite(m_file, 0, "z", 1, IO_FILE_SYNC, nullptr), 0u);
    EXPECT_EQ(m_dir.Get("data"), "ab");
}

TEST_F(W9xFaultTest, FailedWriteIsReportedAndLaterOnesGoOn) {
    W9xFaultSet(W9X_FAULT_FAIL_WRITE, 2);
    std::vector<TestNote> seen = WriteAndFlush(3);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].result, 0u);
    EXPECT_NE(seen[1].result, 0u) << "the failed write was reported as success";
    EXPECT_EQ(seen[2].result, 0u);
    EXPECT_EQ(seen[3].result, 0u);
    EXPECT_EQ(m_dir.Get("data"), std::string("a\0c", 3));

    W9xFaultSet(W9X_FAULT_FAIL_WRITE, 1);
    EXPECT_NE(ExeFileWrite(m_file, 0, "z", 1, IO_FILE_SYNC, nullptr), 0u);
    EXPECT_EQ(m_dir.Get("data")[0], 'a');
}

TEST_F(W9xFaultTest, FailedFlushIsReported) {
    W9xFaultSet(W9X_FAULT_FAIL_FLUSH, 1);
    std::vector<TestNote> seen = WriteAndFlush(1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].result, 0u);
    EXPECT_EQ(seen[1].code, NOTIFY_FILE_FLUSH);
    EXPECT_NE(seen[1].result, 0u) << "the failed flush was reported as success";
    EXPECT_TRUE(W9xFaultTripped());
}

TEST_F(W9xFaultTest, FullDiskEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            W9xFaultSet(W9X_FAULT_FAIL_WRITE, 1, ENOSPC);
            ExeFileWrite(m_file, 0, "z", 1, IO_FILE_SYNC, nullptr);
        },
        testing::ExitedWithCode(1), "Disk full!");
}

} // namespace
