/*
 * Drives the buffered reader with sources whose content and call counts are known, and checks each
 * read against the same bytes held in a string. Most tests open a scripted in-memory source, move
 * the cursor, then compare bytes, result codes and position; others go through a memory block,
 * application callbacks or a real disk file. The double-buffering tests record the calling
 * thread's id first, so that the source can tell its reads from the file thread's, and shut the
 * file threads down at the end so that none outlives its test.
 */
#include "external/smx/src/smx_file.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Smx;

namespace {

// The i / 251 term keeps blocks from repeating: i * 7 alone has a period of 256, so the blocks at
// 0 and 2048 would be equal. With it, byte 0 is 0 and byte 2048 is 8, and a block served from the
// wrong offset shows.
std::string Pattern(uint32_t bytes) {
    std::string data(bytes, 0);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

// A source over a string that counts its reads and can hold a read until released.
class ScriptedFile : public File {
public:
    explicit ScriptedFile(std::string data, bool seekable = true) : m_data(std::move(data)) {
        if (!seekable)
            setFlags(0, FILE_SEEKABLE);
    }
    Result openImpl(const void*, uint32_t* fileSize) override {
        *fileSize = uint32_t(m_data.size());
        // Opening rewinds the source, so the first sequential fill needs no seek.
        m_cursor = 0;
        return ResultOk;
    }
    Result closeImpl() override {
        log("close");
        return ResultOk;
    }
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override {
        reads.fetch_add(1);
        uint32_t id = 0;
        OsThreadGetCurrentId(&id);
        // readerId stays 0 unless a test sets it, so threadReads means something only after the
        // test has stored its own thread id there.
        if (id != readerId)
            threadReads.fetch_add(1);
        // Only a read on another thread is held; the test's own reads pass, or the test would
        // block itself before it could call close.
        if (holdThreadReads && id != readerId) {
            std::unique_lock<std::mutex> guard(m_gateLock);
            held = true;
            m_gate.notify_all();
            // The predicate makes the wait immune to spurious wakeups and to a cancel that came
            // first.
            m_gate.wait(guard, [&] { return !holdThreadReads; });
            // log takes the same non-recursive mutex, so it must be released before the call.
            guard.unlock();
            OsSleep(20); // the fill is still writing when close arrives
            log("fill end");
        }
        // Cannot wrap: seekImpl clamps the cursor to the size and a read advances it by at most
        // what is left.
        const uint32_t left = uint32_t(m_data.size()) - m_cursor;
        const uint32_t count = bytes < left ? bytes : left;
        std::memcpy(buffer, m_data.data() + m_cursor, count);
        m_cursor += count;
        *read = count;
        return count < bytes ? ResultEndOfData : ResultOk;
    }
    Result seekImpl(uint32_t offset) override {
        m_cursor = offset < m_data.size() ? offset : uint32_t(m_data.size());
        return ResultOk;
    }
    // The one place that lifts the hold. A held read goes on only when the file cancels it, so
    // close has to reach this before it waits for the fill.
    Result cancelImpl() override {
        std::lock_guard<std::mutex> guard(m_gateLock);
        holdThreadReads = false;
        m_gate.notify_all();
        return ResultOk;
    }
    void waitUntilHeld() {
        std::unique_lock<std::mutex> guard(m_gateLock);
        // held is set under the lock and never cleared, so this also returns at once when the read
        // was held before the call.
        m_gate.wait(guard, [&] { return held; });
    }
    void log(const char* event) {
        std::lock_guard<std::mutex> guard(m_gateLock);
        events.push_back(event);
    }

    std::atomic<int> reads{0};
    std::atomic<int> threadReads{0};
    uint32_t readerId = 0;
    bool holdThreadReads = false;
    bool held = false;
    std::vector<std::string> events;

private:
    std::string m_data;
    uint32_t m_cursor = 0;
    std::mutex m_gateLock;
    std::condition_variable m_gate;
};

// Reads count bytes at the file's cursor and checks them against the source.
void ExpectBytes(File& file, const std::string& data, uint32_t at, uint32_t count,
                 const char* what) {
    // Does not seek: at is where the caller says the cursor stands, as an offset in data, and must
    // not exceed its size, since compare throws beyond it. An element size of 1 makes the element
    // count a byte count. A failed ASSERT leaves only this helper, and the calling test runs on.
    std::string got(count, '\0');
    uint32_t read = 0;
    const Result result = file.read(got.data(), 1, count, &read);
    const uint32_t expected = at < data.size() ? std::min<uint32_t>(count, data.size() - at) : 0;
    ASSERT_EQ(read, expected) << what << " at " << at;
    EXPECT_EQ(result, read < count ? ResultEndOfData : ResultOk) << what << " at " << at;
    EXPECT_TRUE(got.compare(0, read, data, at, read) == 0) << what << ": wrong bytes at " << at;
}

} // namespace

TEST(SmxFile, MemoryFileCutsReadsAndClampsSeeks) {
    const std::string data = Pattern(100);
    MemoryFile file;
    ASSERT_EQ(file.open(data.data(), 100, false, nullptr), ResultOk);
    EXPECT_EQ(file.kind(), uint32_t(FILE_KIND_MEMORY));
    // 150 bytes asked of 100: the read delivers 100 and reports the end of the data.
    ExpectBytes(file, data, 0, 150, "memory");
    EXPECT_EQ(file.seek(1000, 0), ResultOk);
    uint32_t at = 0;
    file.tell(&at);
    EXPECT_EQ(at, 100u);
    // Relative to the clamped position: 100 - 30 = 70. Had the seek to 1000 been kept as it was,
    // this would land at 970.
    EXPECT_EQ(file.seek(-30, 1), ResultOk);
    ExpectBytes(file, data, 70, 10, "after a relative seek");
    EXPECT_EQ(file.seek(0, 3), ResultInvalidParam);
    char byte;
    EXPECT_EQ(file.read(nullptr, 1, 1, nullptr), ResultInvalidParam);
    // 0x10000 elements of 0x10000 bytes are 2^32 bytes, which wraps to 0 in 32 bits; the request
    // must be refused, not taken for an empty read.
    EXPECT_EQ(file.read(&byte, 0x10000, 0x10000, nullptr), ResultInvalidParam);
    EXPECT_EQ(file.close(), ResultOk);
}

TEST(SmxFile, RegionFromTheStartOffset) {
    const std::string data = Pattern(60);
    ScriptedFile file(data);
    ASSERT_EQ(file.open("region", 0, false, nullptr), ResultOk);
    // The region now runs from source byte 10 to 59, so the length drops from 60 to 50 and
    // positions count from byte 10.
    file.setStartOffset(10);
    EXPECT_EQ(file.length(), 50u);
    EXPECT_EQ(file.seek(0, 2), ResultOk);
    uint32_t at = 0;
    file.tell(&at);
    EXPECT_EQ(at, 50u);
    char buffer[8];
    // Starts at 99 so that the check for 0 proves the count is written even when nothing is read.
    uint32_t read = 99;
    EXPECT_EQ(file.read(buffer, 1, 8, &read), ResultEndOfData);
    EXPECT_EQ(read, 0u);
    file.seek(0, 0);
    // Region position 0 is source byte 10, hence the 10 passed for a cursor just set to 0.
    ExpectBytes(file, data, 10, 5, "region start");
    // From position 5 this aims at -95, which must stop at the region's start, not reach the
    // source bytes before it.
    file.seek(-100, 1);
    file.tell(&at);
    EXPECT_EQ(at, 0u) << "a seek before the region left it";
    file.close();
}

TEST(SmxFile, UnbufferedFilesReadStraightFromTheSource) {
    const std::string data = Pattern(5000);
    const int64_t before = Pool().CurrentBytes();
    ScriptedFile file(data);
    // Has to come before open; a block size of 0 means no ring.
    file.setBlockSize(0);
    ASSERT_EQ(file.open("plain", 0, false, nullptr), ResultOk);
    EXPECT_EQ(Pool().CurrentBytes(), before) << "an unbuffered file allocated a ring";
    ExpectBytes(file, data, 0, 10, "first");
    ExpectBytes(file, data, 10, 3000, "second");
    // One source read per request, whatever its size: 10 bytes, then 3000.
    EXPECT_EQ(file.reads.load(), 2);
    file.seek(4990, 0);
    ExpectBytes(file, data, 4990, 100, "tail");
    file.close();
}

TEST(SmxFile, BufferedReadsMatchTheSourceThroughSeeks) {
    const std::string data = Pattern(20000);
    struct Step {
        int32_t seekTo; // -1: read on
        uint32_t count;
    };
    // Covers the block edges: 4095 with 2 bytes straddles offset 4096, and the 2047 after it end
    // exactly at 6144, a multiple of 2048 and 512. 9000 starts a 3000-byte block, 100 goes back,
    // and 19990 with 50 gets only the last 10 bytes.
    const Step steps[] = {{-1, 100},  {-1, 5000}, {-1, 1},    {0, 4096},   {4095, 2},
                          {-1, 2047}, {9000, 30}, {100, 100}, {19990, 50}, {12288, 6000}};
    // 3000 is no power of two, so ring offsets must come from a real modulo, not a bit mask.
    for (uint32_t block : {2048u, 512u, 3000u}) {
        ScriptedFile file(data);
        file.setBlockSize(block);
        ASSERT_EQ(file.open("buffered", 0, false, nullptr), ResultOk);
        uint32_t at = 0;
        for (const Step& step : steps) {
            if (step.seekTo >= 0) {
                ASSERT_EQ(file.seek(step.seekTo, 0), ResultOk);
                at = uint32_t(step.seekTo);
            }
            ExpectBytes(file, data, at, step.count, "single-buffered");
            // Clamped like the file's own cursor, which stops at the end after a short read.
            at = std::min<uint32_t>(at + step.count, uint32_t(data.size()));
        }
        file.close();
    }
}

TEST(SmxFile, LargeReadsBypassTheRing) {
    const std::string data = Pattern(20000);
    ScriptedFile file(data);
    ASSERT_EQ(file.open("direct", 0, false, nullptr), ResultOk);
    // 8192 bytes are four whole default blocks, starting on a block boundary.
    ExpectBytes(file, data, 0, 8192, "direct");
    EXPECT_EQ(file.reads.load(), 1) << "a block-aligned large read went through the ring";
    ExpectBytes(file, data, 8192, 5000, "direct then ring");
    // 5000 bytes are two whole blocks and 904 more; the total of 3 leaves two source reads for all
    // of them.
    EXPECT_EQ(file.reads.load(), 3);
    file.close();
}

TEST(SmxFile, NonSeekableStreamsRefuseSeeksOutsideTheirBlocks) {
    const std::string data = Pattern(20000);
    // The source's seekImpl would accept these seeks, so each refusal has to come from the file
    // itself, by the cleared seekable flag.
    ScriptedFile file(data, false);
    ASSERT_EQ(file.open("stream", 0, false, nullptr), ResultOk);
    EXPECT_EQ(file.seek(2048, 0), ResultCannotSeek) << "nothing fetched yet";
    // Position 100 is in the first block, which the first fill will bring anyway, so it is
    // accepted before any read.
    EXPECT_EQ(file.seek(100, 0), ResultOk);
    EXPECT_EQ(file.seek(0, 0), ResultOk);
    ExpectBytes(file, data, 0, 5000, "stream");
    ExpectBytes(file, data, 5000, 100, "into the third block");
    // The cursor is at 5100, in the block from 4096 to 6143. Offset 0 is long gone from the ring,
    // and 8192 lies beyond the block that follows.
    EXPECT_EQ(file.seek(0, 0), ResultCannotSeek);
    EXPECT_EQ(file.seek(8192, 0), ResultCannotSeek);
    uint32_t at = 0;
    file.tell(&at);
    EXPECT_EQ(at, 5100u) << "a refused seek moved the position";
    EXPECT_EQ(file.seek(5000, 0), ResultOk);
    ExpectBytes(file, data, 5000, 100, "back inside the block");
    // 7000 is in the next block, 6144 to 8191, which a stream reaches by simply reading on; a seek
    // there is allowed.
    EXPECT_EQ(file.seek(7000, 0), ResultOk);
    ExpectBytes(file, data, 7000, 3000, "on into the next block");
    file.close();
}

TEST(SmxFile, SwapsElementsAndRemovesTheCipher) {
    const std::string data = "\x12\x34\x56\x78\x9A\xBC\xDE\xF0";
    struct Case {
        uint32_t elementSize;
        const char* expected;
    };
    // Swapping works within one element, so the element size passed to read decides the result,
    // and single bytes stay as they are.
    const Case cases[] = {{2, "\x34\x12\x78\x56\xBC\x9A\xF0\xDE"},
                          {4, "\x78\x56\x34\x12\xF0\xDE\xBC\x9A"},
                          {1, "\x12\x34\x56\x78\x9A\xBC\xDE\xF0"}};
    for (const Case& c : cases) {
        MemoryFile file;
        file.open(data.data(), 8, false, nullptr);
        file.setFlags(FILE_SWAP, 0);
        char got[8];
        uint32_t elements = 0;
        EXPECT_EQ(file.read(got, c.elementSize, 8 / c.elementSize, &elements), ResultOk);
        EXPECT_EQ(elements, 8 / c.elementSize);
        EXPECT_EQ(std::string(got, 8), std::string(c.expected, 8)) << "element " << c.elementSize;
        file.close();
    }
    // Ciphered byte: bits reversed, then XOR with the key byte; reading undoes both.
    const std::string plain = "secret data";
    const std::string key = "k3y";
    std::string ciphered = plain;
    // Builds the ciphered text byte by byte: 's' is 0x73, reversed 0xCE, and XOR with 'k' (0x6B)
    // gives 0xA5. Reading has to XOR first and reverse after.
    for (size_t i = 0; i < plain.size(); ++i) {
        unsigned v = static_cast<unsigned char>(plain[i]), r = 0;
        for (int bit = 0; bit < 8; ++bit)
            r |= ((v >> bit) & 1) << (7 - bit);
        ciphered[i] = char(r ^ static_cast<unsigned char>(key[i % key.size()]));
    }
    MemoryFile file;
    file.open(ciphered.data(), uint32_t(ciphered.size()), false, key.c_str());
    char got[16] = {};
    file.read(got, 1, uint32_t(plain.size()), nullptr);
    EXPECT_EQ(std::string(got, plain.size()), plain);
    // Position 7 needs key byte 7 mod 3 = 1, so a seek must move the key index along with the
    // cursor.
    file.seek(7, 0);
    file.read(got, 1, 4, nullptr);
    EXPECT_EQ(std::string(got, 4), "data") << "a seek lost the key position";
    file.close();
}

TEST(SmxFile, DoubleBufferingReadsAheadOnTheFileThread) {
    const std::string data = Pattern(100000);
    for (const bool withInitial : {false, true}) {
        ScriptedFile file(data);
        OsThreadGetCurrentId(&file.readerId);
        ASSERT_EQ(file.open("double", 0, false, nullptr), ResultOk);
        ExpectBytes(file, data, 0, 1000, "before double buffering");
        const std::string initial = data.substr(0, 2048);
        // 4096 bytes hold two default blocks. It is enabled with the cursor at 1000, inside the
        // first block, so reading must go on from there whether that block is handed in or not.
        ASSERT_EQ(file.enableDoubleBuffer(4096, withInitial ? initial.data() : nullptr), ResultOk);
        uint32_t at = 1000;
        while (at < data.size()) {
            // 1500 does not divide 2048, so reads keep crossing from one half of the ring to the
            // other. 99000 / 1500 = 66 reads end exactly at the last byte.
            ExpectBytes(file, data, at, 1500, "double-buffered");
            at += 1500;
        }
        EXPECT_GT(file.threadReads.load(), 0) << "the file thread fetched nothing";
        file.seek(50000, 0);
        ExpectBytes(file, data, 50000, 3000, "after a seek");
        EXPECT_EQ(file.close(), ResultOk);
    }
    FileThreadShutdownAll();
}

TEST(SmxFile, CloseWaitsForTheFillInProgress) {
    const std::string data = Pattern(50000);
    ScriptedFile file(data);
    OsThreadGetCurrentId(&file.readerId);
    ASSERT_EQ(file.open("held", 0, false, nullptr), ResultOk);
    ASSERT_EQ(file.enableDoubleBuffer(4096, nullptr), ResultOk);
    // From here the file thread's next read stops in readImpl, while this thread's reads still
    // pass.
    file.holdThreadReads = true;
    uint32_t at = 0;
    while (!(file.flags() & FILE_QUEUED)) {
        ExpectBytes(file, data, at, 1000, "until a block is queued");
        at += 1000;
    }
    file.waitUntilHeld();
    EXPECT_EQ(file.close(), ResultOk);
    // Without the wait, "close" would come first, since the released fill sleeps 20 ms before it
    // logs its end.
    ASSERT_EQ(file.events.size(), 2u);
    EXPECT_EQ(file.events[0], "fill end") << "close did not wait for the fill";
    EXPECT_EQ(file.events[1], "close");
    FileThreadShutdownAll();
}

namespace {

struct UserLog {
    std::string events;
    std::string data = "user callback data";
    uint32_t cursor = 0;
};

UserLog s_userLog;

Result UserOpen(const void* name, int, uint32_t* size, void** handle, void** user) {
    s_userLog.events += std::string("open:") + static_cast<const char*>(name) + ";";
    *size = uint32_t(s_userLog.data.size());
    *handle = &s_userLog;
    *user = nullptr;
    return ResultOk;
}

Result UserRead(void* handle, void* buffer, uint32_t bytes, uint32_t* read, void*) {
    UserLog* log = static_cast<UserLog*>(handle);
    // The cursor must not pass the size, or this wraps; UserSeek stores its offset unclamped, so
    // offsets have to stay within the data.
    const uint32_t left = uint32_t(log->data.size()) - log->cursor;
    *read = bytes < left ? bytes : left;
    std::memcpy(buffer, log->data.data() + log->cursor, *read);
    log->cursor += *read;
    return *read < bytes ? ResultEndOfData : ResultOk;
}

Result UserSeek(void* handle, uint32_t offset, void*) {
    s_userLog.events += "seek:" + std::to_string(offset) + ";";
    static_cast<UserLog*>(handle)->cursor = offset;
    return ResultOk;
}

Result UserClose(void*, void*) {
    s_userLog.events += "close;";
    return ResultOk;
}

Result ActivityRead(void*, void*, uint32_t bytes, uint32_t*, void*) {
    s_userLog.events += "notify read:" + std::to_string(bytes) + ";";
    return ResultOk;
}

} // namespace

TEST(SmxFile, UserFilesFallBackToTheSystemCallbacks) {
    // The log is a global that the callbacks reach directly, so events and cursor are reset before
    // use.
    s_userLog.events.clear();
    s_userLog.cursor = 0;
    // The file keeps only a pointer to the hooks; declared before the file, they are destroyed
    // after it.
    FileHooks hooks;
    hooks.user = {UserOpen, UserClose, UserRead, UserSeek};
    hooks.activity.read = ActivityRead;
    FileCallbacks own;
    own.close = UserClose; // the sound's own close; the rest fall back
    UserFile file(&own);
    file.setHooks(&hooks);
    file.setBlockSize(8);
    ASSERT_EQ(file.open("song.raw", 0, false, nullptr), ResultOk);
    EXPECT_EQ(file.length(), uint32_t(s_userLog.data.size()));
    char got[32] = {};
    uint32_t read = 0;
    file.read(got, 1, 4, &read);
    EXPECT_EQ(std::string(got, read), "user");
    // Position 5 is in the block already held, so no seek callback is logged. The 8 bytes from
    // there take 3 from that block and 5 from the next fill.
    file.seek(5, 0);
    file.read(got, 1, 8, &read);
    EXPECT_EQ(std::string(got, read), "callback");
    file.seek(0, 0); // outside the ring: the next read resynchronises through the seek callback
    file.read(got, 1, 4, &read);
    EXPECT_EQ(std::string(got, read), "user");
    file.close();
    // Read notifications carry the 8 bytes of a block fill, not the 4 the caller asked for.
    EXPECT_EQ(s_userLog.events,
              "open:song.raw;notify read:8;notify read:8;seek:0;notify read:8;close;");
}

TEST(SmxFile, DiskFilesReadFromTheirFullPath) {
    const char* base = std::getenv("HV_TEST_TMP");
    const std::string dir = std::string(base ? base : "/tmp");
    // The process id keeps test runs side by side from sharing a file.
    const std::string path = dir + "/smx_disk_" + std::to_string(getpid()) + ".bin";
    const std::string data = Pattern(3000);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
    DiskFile file;
    // The full path must still be reported with this flag cleared.
    file.setFlags(0, FILE_KEEP_NAME);
    ASSERT_EQ(file.open(path.c_str(), 0, false, nullptr), ResultOk);
    EXPECT_STREQ(file.name(), path.c_str());
    EXPECT_EQ(file.length(), 3000u);
    ExpectBytes(file, data, 0, 2500, "disk");
    file.close();
    DiskFile missing;
    EXPECT_EQ(missing.open((path + ".missing").c_str(), 0, false, nullptr), ResultFileNotFound);
    // Opens the same object again: a failed open must leave it usable without a close.
    EXPECT_EQ(missing.open("", 0, false, nullptr), ResultFileNotFound);
    std::remove(path.c_str());
}
