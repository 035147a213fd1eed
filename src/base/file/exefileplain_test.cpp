/*
 * Drives plain file objects through open, lock, write, commit and delete, and compares what the
 * calls report with what the test folder holds. Content goes in through m_files or
 * ExeStandaloneWrite. Since writes land in the background, a test waits with
 * ExeStandaloneWaitWrites or ExeStandaloneCommit before it reads the file back with Get. Fault
 * plans set before a write make that write or its flush fail, or stop the disk part way, which
 * exposes the order in which queued operations are issued.
 */
#include "base/file/exefileplain.h"

#include <gtest/gtest.h>

#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/os/win32/exe/w9x/w9xfault.h"

namespace {

class ExeFilePlainTest : public testing::Test {
protected:
    // A fault plan counts the writes of every file: what an earlier test left in flight
    // must land first.
    void SetUp() override { W9xTaskWaitDrained(); }
    // Runs even when an ASSERT_ leaves a test body early, so a fault plan cannot carry over into
    // the next test.
    void TearDown() override { W9xFaultClear(); }

    // ExeStandaloneOpen asserts that error is not null, so a caller that does not care gets a
    // throwaway variable.
    ExeStandaloneFile* Open(const char* name, unsigned flags, unsigned* error = nullptr) {
        unsigned ignored;
        return ExeStandaloneOpen(m_files.Path(name).c_str(), flags, error ? error : &ignored);
    }
    // The file must have a buffer, from an open for reading or an earlier write. The text is
    // copied by length, so zero bytes survive, and before the unlock, after which data must not be
    // used.
    std::string Content(ExeStandaloneFile* file) {
        uint32_t bytes = 0;
        const void* data = ExeStandaloneLock(file, &bytes);
        std::string text(static_cast<const char*>(data), bytes);
        ExeUnlock(data);
        return text;
    }

    TestFiles m_files{"exefileplain"};
};

TEST_F(ExeFilePlainTest, ReadersShareOneObjectAndOneRead) {
    m_files.Put("shared", "hello, file");
    ExeStandaloneFile* a = Open("shared", FILE_OPEN_READ);
    ASSERT_TRUE(a);
    ExeStandaloneFile* b = Open("shared", FILE_OPEN_READ);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Content(a), "hello, file");
    uint32_t bytes;
    // The second open found m_buffer already set and started no read, so both locks must give the
    // same address. Each lock is returned on its own.
    const void* first = ExeStandaloneLock(a, &bytes);
    const void* second = ExeStandaloneLock(b, &bytes);
    EXPECT_EQ(first, second) << "the second opener read the file again";
    ExeUnlock(first);
    ExeUnlock(second);
    ExeStandaloneRelease(a);
    ExeStandaloneRelease(b);

    // An empty file reads as no bytes, at once.
    m_files.Put("empty", "");
    ExeStandaloneFile* empty = Open("empty", FILE_OPEN_READ);
    ASSERT_TRUE(empty);
    // With size 0 the open creates an empty buffer and starts no read, so this cannot depend on
    // timing.
    EXPECT_TRUE(ExeStandaloneIsReady(empty));
    EXPECT_EQ(Content(empty), "");
    ExeStandaloneRelease(empty);
}

TEST_F(ExeFilePlainTest, OpenErrors) {
    // A value that is none of the error codes, so a call that leaves error unset shows up.
    unsigned error = 99;
    EXPECT_FALSE(Open("missing", FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    m_files.Put("ro", "x");
    ExeStandaloneFile* reader = Open("ro", FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
    ASSERT_TRUE(reader);
    EXPECT_EQ(error, FILE_SUCCESS);
    // A writer cannot share an object that could only be opened for reading.
    EXPECT_FALSE(Open("ro", FILE_OPEN_WRITE, &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    // Nor delete a file that is open.
    EXPECT_FALSE(ExeStandaloneDelete(m_files.Path("ro").c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    ExeStandaloneRelease(reader);
    // Once no opener is left, the deletion first waits for any I/O still in flight on the closed
    // file.
    EXPECT_TRUE(ExeStandaloneDelete(m_files.Path("ro").c_str(), &error));
    EXPECT_EQ(error, FILE_SUCCESS);
    EXPECT_FALSE(ExeStandaloneDelete(m_files.Path("ro").c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
}

TEST_F(ExeFilePlainTest, ShorterRewriteKeepsTheOldTailUntilClosed) {
    m_files.Put("rewrite", std::string(100, 'o'));
    ExeStandaloneFile* file = Open("rewrite", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    ExeStandaloneWrite(file, std::string(40, 'n').data(), 40, false);
    EXPECT_EQ(Content(file), std::string(40, 'n')) << "a lock sees the new content at once";
    EXPECT_EQ(ExeStandaloneWaitWrites(file), 0u);
    // The write covers bytes 0 to 40, while m_writtenEnd stays at the 100 found at open.
    EXPECT_EQ(m_files.Get("rewrite"), std::string(40, 'n') + std::string(60, 'o'));
    ExeStandaloneRelease(file);
    // Dropping the last reference runs the destructor, which sees 100 written against a logical
    // size of 40 and cuts the file to 40.
    EXPECT_EQ(m_files.Get("rewrite"), std::string(40, 'n'));
}

TEST_F(ExeFilePlainTest, SafeExtendWritesTheNewPartFirst) {
    m_files.Put("grow", std::string(100, 'o'));
    ExeStandaloneFile* file = Open("grow", FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    // Power fails right after the first write reaches the disk.
    W9xFaultSet(W9X_FAULT_STOP_AFTER_WRITE, 1);
    // Growing from 100 to 150 queues 50 bytes at offset 100, then a flush, then the first 100
    // bytes at offset 0. Only the first of the two writes reaches the disk here.
    ExeStandaloneWrite(file, std::string(150, 'n').data(), 150, true);
    EXPECT_EQ(ExeStandaloneWaitWrites(file), 0u);
    // The write after the simulated stop is still issued and counted, and completes without an
    // error; only the file's content shows that it was lost.
    EXPECT_EQ(W9xFaultWriteCount(), 2u);
    EXPECT_EQ(W9xFaultFlushCount(), 1u);
    EXPECT_EQ(m_files.Get("grow"), std::string(100, 'o') + std::string(50, 'n'))
        << "the old part must stay whole until the new part is on disk";

    W9xFaultClear();
    // The size is already 150, so safe extend has no tail to protect and this is one write from
    // offset 0.
    ExeStandaloneWrite(file, std::string(150, 'm').data(), 150, true);
    EXPECT_EQ(ExeStandaloneWaitWrites(file), 0u);
    EXPECT_EQ(m_files.Get("grow"), std::string(150, 'm'));
    // Shrinking with safe extend cuts the file right after its write, before the close.
    ExeStandaloneWrite(file, "short", 5, true);
    EXPECT_EQ(ExeStandaloneWaitWrites(file), 0u);
    EXPECT_EQ(m_files.Get("grow"), "short");
    ExeStandaloneRelease(file);
    EXPECT_EQ(m_files.Get("grow"), "short");
}

TEST_F(ExeFilePlainTest, FailedWritesAreReported) {
    ExeStandaloneFile* file = Open("fail", FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    W9xFaultSet(W9X_FAULT_FAIL_WRITE, 1);
    ExeStandaloneWrite(file, "abc", 3, false);
    EXPECT_NE(ExeStandaloneWaitWrites(file), 0u) << "the failed write was reported as success";
    W9xFaultSet(W9X_FAULT_FAIL_FLUSH, 1);
    // The failed write still left the logical size at 3, so this grows the file: "def" goes to
    // offset 3 and a flush must follow before "abc" is rewritten. That flush is the one that
    // fails.
    ExeStandaloneWrite(file, "abcdef", 6, true);
    EXPECT_NE(ExeStandaloneWaitWrites(file), 0u);
    ExeStandaloneRelease(file);

    // A plain rewrite queues no flush; a commit does, and reports when it fails.
    ExeStandaloneFile* commit = Open("commit", FILE_OPEN_WRITE);
    ASSERT_TRUE(commit);
    W9xFaultSet(W9X_FAULT_FAIL_FLUSH, 1);
    ExeStandaloneWrite(commit, "abc", 3, false);
    EXPECT_EQ(ExeStandaloneWaitWrites(commit), 0u);
    EXPECT_NE(ExeStandaloneCommit(commit), 0u) << "the failed flush was reported as success";
    ExeStandaloneRelease(commit);

    // m_ioError keeps the first failure for the life of an object, so the success case needs a
    // file of its own.
    ExeStandaloneFile* good = Open("good", FILE_OPEN_WRITE);
    ASSERT_TRUE(good);
    W9xFaultClear();
    ExeStandaloneWrite(good, "abc", 3, true);
    // Growing from 0 has no old part, so the write queues no flush; the commit adds one as a
    // truncation to the written end, 3.
    EXPECT_EQ(ExeStandaloneCommit(good), 0u);
    EXPECT_EQ(m_files.Get("good"), "abc");
    ExeStandaloneRelease(good);
}

// A file without a mark is taken as UTF-8, and either byte order of UTF-16 gives the same text.
// The UTF-16 cases pass their length, 6, because a plain literal would end at its first zero byte.
// One literal is split because the escape \xfe would otherwise take the following "a" as another
// hex digit.
TEST_F(ExeFilePlainTest, LockedTextIsUtf16WithTheMark) {
    struct Case {
        std::string bytes;
        std::u16string text; // after the mark
    } cases[] = {
        {"abc", u"abc"},
        {"caf\xc3\xa9", u"caf\u00e9"},
        {std::string("\xff\xfe"
                     "a\0b\0",
                     6),
         u"ab"},
        {std::string("\xfe\xff\0a\0b", 6), u"ab"},
        {"", u""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "text" + std::to_string(n++);
        m_files.Put(name.c_str(), c.bytes);
        ExeStandaloneFile* file = Open(name.c_str(), FILE_OPEN_READ);
        ASSERT_TRUE(file);
        uint32_t bytes = 0;
        const void* data = ExeStandaloneLock(file, &bytes);
        uint32_t textBytes = 0;
        const char16_t* text = ExeLockText(data, bytes, &textBytes);
        EXPECT_EQ(text[0], 0xFEFF) << name;
        // The size counts the mark but no terminator: "abc" gives 2 * (3 + 1) = 8 bytes.
        EXPECT_EQ(textBytes, 2 * (c.text.size() + 1)) << name;
        // Building the string from a bare pointer relies on a zero after the text, also for the
        // empty file.
        EXPECT_EQ(std::u16string(text + 1), c.text) << name;
        ExeUnlock(text);
        ExeStandaloneRelease(file);
    }
}

// An open for writing alone starts no read and leaves m_buffer null until the first write. The
// assertion ends only the child process of the death test, so the file is still open here and has
// to be released.
TEST_F(ExeFilePlainTest, LockWithoutContentIsAContractViolation) {
    ExeStandaloneFile* file = Open("writeonly", FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    uint32_t bytes;
    EXPECT_DEATH(ExeStandaloneLock(file, &bytes), "Assertion: ");
    ExeStandaloneRelease(file);
}

} // namespace
