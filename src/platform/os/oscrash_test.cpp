#include "platform/os/oscrash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

// Two pages: the first readable, the second not, so reads can straddle the boundary.
struct EdgePages {
    EdgePages() {
        base = static_cast<uint8_t*>(
            mmap(nullptr, 2 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (size_t i = 0; i < PAGE; ++i)
            base[i] = uint8_t(i);
        mprotect(base + PAGE, PAGE, PROT_NONE);
    }
    ~EdgePages() { munmap(base, 2 * PAGE); }
    uint64_t At(size_t offset) const { return uint64_t(uintptr_t(base + offset)); }

    static constexpr size_t PAGE = 4096;
    uint8_t* base;
};

// Target of a direct call that ends at pc, or 0 when no rel32 call ends there.
uint64_t CallTarget(uint64_t pc) {
    uint8_t code[5];
    if (!OsSafeRead(code, pc - 5, 5) || code[0] != 0xE8)
        return 0;
    int32_t rel;
    memcpy(&rel, code + 1, 4);
    return pc + uint64_t(int64_t(rel));
}

std::atomic<int> s_sink;

// Reads the caller's return slot while this frame is still live, before another call reuses it.
__attribute__((noinline)) int TraceInner(OsTraceFrame* frames, int* count, uint64_t* slot) {
    *count = OsTraceCapture(frames, OS_TRACE_MAX, 0);
    if (*count >= 2)
        OsSafeRead(slot, frames[1].sp - 8, 8);
    return s_sink.fetch_add(1);
}

__attribute__((noinline)) int TraceOuter(OsTraceFrame* frames, int* count, uint64_t* slot) {
    int r = TraceInner(frames, count, slot);
    return r + s_sink.fetch_add(1);
}

// Spins until told to stop; counts its rounds so a parked thread is seen not to move.
__attribute__((noinline)) void SpinUntil(std::atomic<bool>* stop, std::atomic<uint64_t>* rounds) {
    while (!stop->load())
        rounds->fetch_add(1);
}

__attribute__((noinline)) void SpinnerBody(std::atomic<uint32_t>* id, std::atomic<uint64_t>* local,
                                           std::atomic<bool>* stop, std::atomic<uint64_t>* rounds) {
    int here = 0;
    local->store(uint64_t(uintptr_t(&here)));
    id->store(OsCrashThreadId());
    SpinUntil(stop, rounds);
    s_sink.fetch_add(1);
}

} // namespace

TEST(OsCrash, SafeReadReadsOnlyReadableBytes) {
    EdgePages pages;
    struct Case {
        size_t offset;
        size_t bytes;
        bool readable;
    } cases[] = {
        {0, 16, true},
        {EdgePages::PAGE - 16, 16, true},
        {EdgePages::PAGE - 8, 16, false}, // runs into the closed page
        {EdgePages::PAGE, 1, false},
        {EdgePages::PAGE + 100, 16, false},
    };
    for (const Case& c : cases) {
        uint8_t out[16] = {};
        EXPECT_EQ(OsSafeRead(out, pages.At(c.offset), c.bytes), c.readable)
            << "offset " << c.offset << " bytes " << c.bytes;
        if (c.readable) {
            EXPECT_EQ(memcmp(out, pages.base + c.offset, c.bytes), 0);
        }
    }
    uint8_t out[4];
    EXPECT_FALSE(OsSafeRead(out, 0, sizeof(out)));
    EXPECT_FALSE(OsSafeRead(out, 0x1230, sizeof(out)));
}

TEST(OsCrash, ContextCaptureRecordsTheCallSite) {
    OsCpuContext context;
    memset(&context, 0xAB, sizeof(context));
    OsCpuContextCapture(&context);
    // rdi still held the argument when the registers were stored.
    EXPECT_EQ(context.rdi, uint64_t(uintptr_t(&context)));
    EXPECT_EQ(CallTarget(context.rip), uint64_t(uintptr_t(&OsCpuContextCapture)))
        << "rip is not the return address of the capture call";
    EXPECT_EQ(context.rsp % 16, 0u) << "the stack pointer at a call is 16-byte aligned";
    EXPECT_LT(uint64_t(uintptr_t(&context)) - context.rsp, 64u * 1024)
        << "rsp does not lie on this thread's stack";
    EXPECT_NE(context.eflags & 2, 0u) << "bit 1 of the flags is always set";
    EXPECT_EQ(context.cs, 0x33) << "64-bit user code segment";
}

TEST(OsCrash, TraceStartsAtTheCallerAndFollowsTheCalls) {
    OsTraceFrame frames[OS_TRACE_MAX];
    int count = 0;
    uint64_t returnSlot = 0;
    TraceOuter(frames, &count, &returnSlot);
    ASSERT_GE(count, 3);
    EXPECT_EQ(CallTarget(frames[0].pc), uint64_t(uintptr_t(&OsTraceCapture)));
    EXPECT_EQ(CallTarget(frames[1].pc), uint64_t(uintptr_t(&TraceInner)));
    // A frame's stack pointer lies above its callee's, with the return address just below it.
    EXPECT_GT(frames[1].sp, frames[0].sp);
    EXPECT_EQ(returnSlot, frames[1].pc);

    OsTraceFrame fromPc[OS_TRACE_MAX];
    EXPECT_EQ(OsTraceCapture(fromPc, OS_TRACE_MAX, 1), 0) << "a start that is never met";
}

TEST(OsCrash, ParkedThreadShowsItsRegistersAndStaysStillUntilUnparked) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer runs the park handler late, away from the parked frame";
#endif
    std::atomic<uint32_t> id{0};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> rounds{0};
    std::atomic<uint64_t> local{0};
    std::thread spinner(SpinnerBody, &id, &local, &stop, &rounds);
    while (!id.load() || !rounds.load())
        std::this_thread::yield();

    OsThreadSnapshot* snapshot = new OsThreadSnapshot{};
    ASSERT_TRUE(OsThreadPark(id.load(), snapshot, 10000));
    const uint64_t parkedRounds = rounds.load();
    usleep(20000);
    EXPECT_EQ(rounds.load(), parkedRounds) << "the thread ran on while parked";

    // Parked inside SpinUntil, so the walk passes through the body that called it.
    bool sawBody = false;
    for (int i = 0; i < snapshot->traceCount; ++i)
        sawBody = sawBody || CallTarget(snapshot->trace[i].pc) == uint64_t(uintptr_t(&SpinUntil));
    EXPECT_TRUE(sawBody) << "trace of " << snapshot->traceCount << " frames misses the caller";
    EXPECT_NE(snapshot->context.rip, 0u);
    // Below the body's locals, within the spinning function's small frame.
    EXPECT_LT(snapshot->context.rsp, local.load());
    EXPECT_LT(local.load() - snapshot->context.rsp, 64u * 1024);

    OsThreadUnpark(snapshot);
    stop.store(true);
    spinner.join();
    delete snapshot;
}

TEST(OsCrash, ParkOfTheCallerOrOfAnEndedThread) {
    OsThreadSnapshot* snapshot = new OsThreadSnapshot{};
    ASSERT_TRUE(OsThreadPark(OsCrashThreadId(), snapshot, 1000));
    EXPECT_GT(snapshot->traceCount, 0);
    EXPECT_EQ(CallTarget(snapshot->context.rip), uint64_t(uintptr_t(&OsCpuContextCapture)));
    OsThreadUnpark(snapshot);

    std::atomic<uint32_t> ended{0};
    std::thread([&] { ended.store(OsCrashThreadId()); }).join();
    EXPECT_FALSE(OsThreadPark(ended.load(), snapshot, 1000));
    delete snapshot;
}

TEST(OsCrash, MachineFacts) {
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    char name[129];
    ASSERT_TRUE(OsCrashComputerName(name, sizeof(name)));
    EXPECT_STREQ(name, names.nodename);
    char tiny[2];
    EXPECT_EQ(OsCrashComputerName(tiny, sizeof(tiny)), strlen(names.nodename) < 2);

    char addresses[257];
    ASSERT_TRUE(OsCrashHostAddresses(addresses, sizeof(addresses)));
    std::istringstream words(addresses);
    for (std::string word; words >> word;) {
        unsigned a, b, c, d;
        char tail;
        EXPECT_EQ(sscanf(word.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail), 4) << word;
        EXPECT_NE(a, 127u) << "loopback listed: " << word;
    }

    OsLocalTime now;
    OsCrashGetLocalTime(&now);
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    // The program file is mapped from its start, ELF header first.
    EXPECT_EQ(OsProgramBaseAddress() % 4096, 0u);
    char magic[4] = {};
    ASSERT_TRUE(OsSafeRead(magic, OsProgramBaseAddress(), 4));
    EXPECT_EQ(memcmp(magic,
                     "\x7f"
                     "ELF",
                     4),
              0);
}

TEST(OsCrash, AppendFileCreatesPrivateFileAndAppends) {
    const char* tmp = getenv("HV_TEST_TMP");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/oscrash-append-XXXXXX";
    mkdir(tmp && *tmp ? tmp : "/tmp", 0700);
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/out.log";
    ASSERT_TRUE(OsCrashAppendFile(path.c_str(), "one\r\n", 5));
    ASSERT_TRUE(OsCrashAppendFile(path.c_str(), "two\r\n", 5));
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "one\r\ntwo\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(OsCrashAppendFile((dir + "/missing/out.log").c_str(), "x", 1));
    unlink(path.c_str());
    rmdir(dir.c_str());
}
