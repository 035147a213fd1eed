/*
 * Tests the file layer end to end: opening, queued and synchronous reads and writes, flushing, and
 * release, against real files in a folder made per test. Open hands each file a TestNotes recorder
 * as its context, and completions reach that recorder through TestNotes::Proc. A test queues work,
 * blocks in Wait until enough notes have arrived, then compares the notes and the bytes on disk.
 * The recorder has to outlive the file, since Proc casts the context back and locks it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/w9x/w9xfiletest.h"

namespace {

ExeFile* Open(const std::u16string& path, unsigned flags, unsigned* error, TestNotes* notes,
              uint64_t* size = nullptr) {
    return ExeFileOpen(path.c_str(), TestNotes::Proc, error, flags, notes, size, nullptr);
}

TEST(W9xFile, OpenErrorsMapToFileCodes) {
    TestFiles dir("w9xopen");
    dir.Put("held", "x");
    dir.Put("shared", "abc");
    mkdir(dir.Host("folder").c_str(), 0777);
    // Opening a FIFO for reading normally blocks until a writer appears, so its case also needs
    // the open to return at all.
    mkfifo(dir.Host("fifo").c_str(), 0666);
    TestNotes notes;
    unsigned error = 99;
    // An exclusive holder and a shared reader that stay open through the cases.
    ExeFile* holder = Open(dir.Path("held"), IO_FILE_OPEN_WRITE, &error, &notes);
    ASSERT_TRUE(holder);
    ExeFile* reader = Open(dir.Path("shared"), IO_FILE_OPEN_SHARED_READ, &error, &notes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(error, 5u) << "a shared read-only open reports that read-write was not tried";

    // The error and the outcome are separate expectations, because an open can succeed and still
    // report a code: "shared" with flags 0 yields a file and error 5.
    struct Case {
        const char* file;
        unsigned flags;
        unsigned error;
        bool opens;
    } cases[] = {
        {"missing", 0, 2, false},
        {"nofolder/file", 0, 3, false},
        {"nofolder/file", IO_FILE_OPEN_WRITE, 3, false},
        {"folder", 0, 4, false},
        {"held", IO_FILE_OPEN_WRITE, 5, false},
        {"held", 0, 5, false},
        {"held", IO_FILE_OPEN_SHARED_READ, 5, false},
        {"fifo", IO_FILE_OPEN_SHARED_READ, 2, false},
        // Read-write is refused beside a reader; the read-only fallback says why.
        {"shared", 0, 5, true},
        {"shared", IO_FILE_OPEN_SHARED_READ, 5, true},
        {"created", IO_FILE_OPEN_WRITE, 0, true},
    };
    for (const Case& c : cases) {
        // No case expects error 99 or a size of 7, so an output the open leaves unset cannot pass
        // by luck.
        error = 99;
        uint64_t size = 7;
        ExeFile* file = Open(dir.Path(c.file), c.flags, &error, &notes, &size);
        EXPECT_EQ(file != nullptr, c.opens) << c.file << " flags " << c.flags;
        EXPECT_EQ(error, c.error) << c.file << " flags " << c.flags;
        if (file) {
            EXPECT_EQ(size, dir.Get(c.file).size()) << c.file;
            ExeFileRelease(file, IO_FILE_DONT_TRUNCATE);
        }
    }
    ExeFileRelease(holder, IO_FILE_DONT_TRUNCATE);
    ExeFileRelease(reader, IO_FILE_DONT_TRUNCATE);
    // Closing the holder frees the file for the next writer.
    ExeFile* again = Open(dir.Path("held"), IO_FILE_OPEN_WRITE, &error, &notes);
    EXPECT_TRUE(again);
    ExeFileRelease(again, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, TasksOfAFileRunAndNotifyInQueueOrder) {
    TestFiles dir("w9xorder");
    TestNotes notes;
    unsigned error;
    ExeFile* file = Open(dir.Path("order"), IO_FILE_OPEN_WRITE, &error, &notes);
    ASSERT_TRUE(file);
    // Many writes over the same bytes: only queue order leaves the last one standing.
    constexpr unsigned WRITES = 200;
    // Each row's address doubles as the user tag that identifies its write in the notes. Four
    // chars hold three digits and the terminator, of which only the digits are written.
    static char values[WRITES][4];
    for (unsigned i = 0; i < WRITES; ++i) {
        snprintf(values[i], sizeof(values[i]), "%03u", i);
        ExeFileWrite(file, 0, values[i], 3, IO_FILE_NOTIFY, values[i]);
    }
    // Queued behind the writes, the marker must be the last note, at index 200 of 201.
    const uint32_t marker = ExeFileNotify(file, true, nullptr);
    std::vector<TestNote> seen = notes.Wait(WRITES + 1);
    // Wait returns whatever it has when its time limit passes, so the count is checked before
    // indexing.
    ASSERT_EQ(seen.size(), WRITES + 1);
    for (unsigned i = 0; i < WRITES; ++i) {
        EXPECT_EQ(seen[i].code, NOTIFY_FILE_WRITE);
        EXPECT_EQ(seen[i].user, values[i]) << "completion " << i << " out of queue order";
        EXPECT_EQ(seen[i].result, 0u);
    }
    EXPECT_EQ(seen[WRITES].code, NOTIFY_FILE_MARKER);
    EXPECT_EQ(seen[WRITES].key, marker);
    EXPECT_TRUE(ExeIoWait(marker, IO_WAIT_INFINITE));
    EXPECT_EQ(dir.Get("order"), "199");
    ExeFileRelease(file, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, ShortReadIsAnErrorWithZerosBehind) {
    TestFiles dir("w9xshort");
    dir.Put("ten", "0123456789");
    TestNotes notes;
    unsigned error;
    ExeFile* file = Open(dir.Path("ten"), 0, &error, &notes);
    ASSERT_TRUE(file);
    char buffer[16];
    // The filler proves that the six zeros past the file's ten bytes were written by the read.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(ExeFileRead(file, 0, buffer, 16, IO_FILE_SYNC, nullptr), IO_ERROR_SHORT_READ);
    EXPECT_EQ(std::string(buffer, 16), std::string("0123456789").append(6, '\0'));
    // Offset 2 plus 8 bytes ends exactly at byte 10, so this read is not short.
    EXPECT_EQ(ExeFileRead(file, 2, buffer, 8, IO_FILE_SYNC, nullptr), 0u);
    EXPECT_EQ(std::string(buffer, 8), "23456789");

    char queued[8];
    // Bytes 6 to 13 are asked for and only 6 to 9 exist; a queued read reports that in its note's
    // result. The buffer must stay alive until the note arrives.
    ExeFileRead(file, 6, queued, 8, IO_FILE_NOTIFY, nullptr);
    std::vector<TestNote> seen = notes.Wait(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, NOTIFY_FILE_READ);
    EXPECT_EQ(seen[0].result, IO_ERROR_SHORT_READ);
    ExeFileRelease(file, IO_FILE_DONT_TRUNCATE);
}

TEST(W9xFile, FlushTruncatesAndReleaseCuts) {
    TestFiles dir("w9xflush");
    dir.Put("data", "0123456789");
    TestNotes notes;
    unsigned error;
    ExeFile* file = Open(dir.Path("data"), IO_FILE_OPEN_WRITE, &error, &notes);
    ASSERT_TRUE(file);
    // Flushing at size 0 cuts the ten bytes away. Both the key and the note are waited for, as
    // they are separate signals.
    const uint32_t key = ExeFileFlush(file, 0, true, nullptr);
    ASSERT_TRUE(ExeIoWait(key, IO_WAIT_INFINITE));
    std::vector<TestNote> seen = notes.Wait(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, NOTIFY_FILE_FLUSH);
    EXPECT_EQ(seen[0].result, 0u);
    EXPECT_EQ(dir.Get("data"), "");

    EXPECT_EQ(ExeFileWrite(file, 0, "abcdef", 6, IO_FILE_SYNC, nullptr), 0u);
    // A size instead of IO_FILE_DONT_TRUNCATE cuts the file on release: six bytes written, four
    // kept. The check follows at once, so the cut must be done when the release returns.
    ExeFileRelease(file, 4);
    EXPECT_EQ(dir.Get("data"), "abcd");
}

TEST(W9xFileDeathTest, WriteWithSharedReadIsAContractViolation) {
    TestFiles dir("w9xdeath");
    TestNotes notes;
    unsigned error;
    // The statement runs in a child process, which must die with the given text on its error
    // output.
    EXPECT_DEATH(Open(dir.Path("x"), IO_FILE_OPEN_WRITE | IO_FILE_OPEN_SHARED_READ, &error, &notes),
                 "Assertion: ");
}

} // namespace
