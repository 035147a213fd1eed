#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlg.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace errreport_test {

namespace {

// A report without a log path, straight from the operating system as the real ones are.
struct Report {
    Report() : r(static_cast<ErrReport*>(OsPageAlloc(sizeof(ErrReport)))) {}
    ~Report() { ErrReportFree(r); }
    std::string Text() const { return std::string(r->text, r->used); }
    ErrReport* r;
};

constexpr size_t PAGE = 4096;

// One page of known bytes with a closed page after it.
struct Memory {
    Memory() {
        base = static_cast<uint8_t*>(
            mmap(nullptr, 2 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (size_t i = 0; i < PAGE; ++i)
            base[i] = uint8_t(i * 7 + 3);
        mprotect(base + PAGE, PAGE, PROT_NONE);
    }
    ~Memory() { munmap(base, 2 * PAGE); }
    uint64_t At(size_t offset) const { return uint64_t(uintptr_t(base)) + offset; }
    uint32_t Word(size_t offset) const {
        return uint32_t(base[offset]) | uint32_t(base[offset + 1]) << 8 |
               uint32_t(base[offset + 2]) << 16 | uint32_t(base[offset + 3]) << 24;
    }
    uint64_t Qword(size_t offset) const { return Word(offset) | uint64_t(Word(offset + 4)) << 32; }
    uint8_t* base;
};

std::string Address(uint64_t address) {
    char text[32];
    snprintf(text, sizeof(text), "%016llX", (unsigned long long)address);
    return text;
}

std::string Column(const uint8_t* bytes) {
    std::string column;
    for (int i = 0; i < 16; ++i)
        column += (bytes[i] >= 32 && bytes[i] <= 126) ? char(bytes[i]) : '.';
    return column;
}

std::string RegisterRow(const Memory& m, const char* name, const char* offset, size_t at) {
    char text[160];
    snprintf(text, sizeof(text), "%s%s %s  %08x %08x %08x %08x \r\n", name, offset,
             Address(m.At(at)).c_str(), m.Word(at), m.Word(at + 4), m.Word(at + 8),
             m.Word(at + 12));
    return text;
}

std::string StackRow(const Memory& m, size_t at) {
    char text[160];
    snprintf(text, sizeof(text), "%s  %08x %08x %08x %08x %s\r\n", Address(m.At(at)).c_str(),
             m.Word(at), m.Word(at + 4), m.Word(at + 8), m.Word(at + 12),
             Column(m.base + at).c_str());
    return text;
}

std::string CodeRow(const Memory& m, size_t at) {
    std::string row = Address(m.At(at)) + "  ";
    char hex[4];
    for (int i = 0; i < 16; ++i) {
        snprintf(hex, sizeof(hex), "%02x", m.base[at + i]);
        row += hex;
        if (i % 4 == 3)
            row += ' ';
    }
    return row + Column(m.base + at) + "\r\n";
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ErrReport, PrintfTurnsBareLineFeedsIntoBlanks) {
    struct Case {
        std::vector<const char*> pieces;
        const char* expected;
    } cases[] = {
        {{"a\nb\r\nc\n"}, "a b\r\nc "},
        {{"\n\n"}, "  "},
        // Only a carriage return within the same piece keeps a line feed.
        {{"x\r", "\ny"}, "x\r y"},
        {{"%s", "one\ntwo"}, "one two"},
    };
    for (const Case& c : cases) {
        Report report;
        if (c.pieces.size() == 2 && !strcmp(c.pieces[0], "%s")) {
            ErrReportPrintf(report.r, c.pieces[0], c.pieces[1]);
        } else {
            for (const char* piece : c.pieces)
                ErrReportPrintf(report.r, piece);
        }
        EXPECT_EQ(report.Text(), c.expected);
    }
}

TEST(ErrReport, TextIsCutAtItsEndAndTheCharacterColumnNeedsRoom) {
    Memory m;
    Report report;
    const std::string big(300000, 'x');
    ErrReportPrintf(report.r, "%s", big.c_str());
    ErrReportPrintf(report.r, "%s", big.c_str());
    EXPECT_EQ(report.r->used, ERR_REPORT_TEXT_BYTES - 1);
    EXPECT_EQ(report.r->text[ERR_REPORT_TEXT_BYTES - 1], 0);
    ErrReportPrintf(report.r, "more");
    EXPECT_EQ(report.r->used, ERR_REPORT_TEXT_BYTES - 1);

    // Two stack rows near the end: the first fits whole; after the second's words only 10
    // bytes are left, too few for its character column.
    OsCpuContext context{};
    context.rsp = 0x10;
    Report empty;
    ErrReportWriteThread(empty.r, {u"", 1, &context, nullptr, 0}, false);
    const unsigned prefix = empty.r->used - 2; // through the Stack title line
    const unsigned rowWords = 16 + 2 + 36;     // address, two blanks, four words and blanks
    report.r->used = ERR_REPORT_TEXT_BYTES - prefix - (rowWords + 16 + 2) - rowWords - 10;
    context.rsp = m.At(PAGE - 32);
    ErrReportWriteThread(report.r, {u"", 1, &context, nullptr, 0}, false);
    EXPECT_EQ(report.r->used, ERR_REPORT_TEXT_BYTES - 6);
    const std::string tail =
        StackRow(m, PAGE - 32) + StackRow(m, PAGE - 16).substr(0, rowWords) + "\r\n\r\n";
    const std::string text = report.Text();
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(report.r->text[report.r->used], 0);
}

TEST(ErrReport, ThreadBlockShowsRegistersMemoryCodeTraceAndStack) {
    Memory m;
    OsCpuContext c{};
    c.rax = m.At(0x102); // rounded down to 0x100
    c.rbx = m.At(PAGE + 0x40);
    c.rcx = m.At(PAGE - 40); // the rows from +32 on run into the closed page
    c.rip = m.At(0x200);
    c.rsp = m.At(PAGE - 48);
    c.rbp = 0x1122334455667788;
    c.r15 = 0xFEDCBA9876543210;
    c.cs = 0x33;
    c.ss = 0x2b;
    c.eflags = 0x246;
    const OsTraceFrame trace[] = {{0x1111, m.At(0x300)}, {0x2222, m.At(0x400)}};

    Report report;
    ErrReportWriteThread(report.r, {u"Worker", 1234, &c, trace, 2}, true);
    const std::string text = report.Text();

    char registers[512];
    snprintf(registers, sizeof(registers),
             "*--> WorkerThread 0x4d2 <--*\r\n"
             "rax=%016llx rbx=%016llx rcx=%016llx\r\n"
             "rdx=0000000000000000 rsi=0000000000000000 rdi=0000000000000000\r\n"
             "rip=%016llx rsp=%016llx rbp=1122334455667788\r\n"
             " r8=0000000000000000  r9=0000000000000000 r10=0000000000000000\r\n"
             "r11=0000000000000000 r12=0000000000000000 r13=0000000000000000\r\n"
             "r14=0000000000000000 r15=fedcba9876543210\r\n"
             "cs=0033 ss=002b fs=0000 gs=0000 efl=00000246\r\n\r\n",
             (unsigned long long)c.rax, (unsigned long long)c.rbx, (unsigned long long)c.rcx,
             (unsigned long long)c.rip, (unsigned long long)c.rsp);
    EXPECT_EQ(text.rfind(registers, 0), 0u) << text.substr(0, 600);

    std::string memory =
        RegisterRow(m, "rax", "-32", 0xE0) + RegisterRow(m, "rax", "-16", 0xF0) +
        RegisterRow(m, "rax", " +0", 0x100) + RegisterRow(m, "rax", "+16", 0x110) +
        RegisterRow(m, "rax", "+32", 0x120) + RegisterRow(m, "rax", "+48", 0x130) +
        RegisterRow(m, "rcx", "-32", PAGE - 72) + RegisterRow(m, "rcx", "-16", PAGE - 56) +
        RegisterRow(m, "rcx", " +0", PAGE - 40) + RegisterRow(m, "rcx", "+16", PAGE - 24) + "\r\n";
    std::string code = "*--> Code <--*\r\n";
    for (size_t at = 0x1E0; at < 0x240; at += 16)
        code += CodeRow(m, at);
    code += "\r\n";
    char frames[512];
    snprintf(frames, sizeof(frames),
             "*--> Trace <--*\r\n"
             "Pc:0000000000001111 Fr:%016llx Rt:0000000000002222 Arg:%016llx %016llx %016llx "
             "%016llx \r\n"
             "Pc:0000000000002222 Fr:%016llx Rt:0000000000000000 Arg:0000000000000000 "
             "0000000000000000 0000000000000000 0000000000000000 \r\n\r\n",
             (unsigned long long)m.At(0x300), (unsigned long long)m.Qword(0x400),
             (unsigned long long)m.Qword(0x408), (unsigned long long)m.Qword(0x410),
             (unsigned long long)m.Qword(0x418), (unsigned long long)m.At(0x400));
    // The stack stops at the first row it cannot read.
    std::string stack = "*--> Stack <--*\r\n" + StackRow(m, PAGE - 48) + StackRow(m, PAGE - 32) +
                        StackRow(m, PAGE - 16) + "\r\n";
    EXPECT_EQ(text, std::string(registers) + memory + code + frames + stack);

    Report overflow;
    ErrReportWriteThread(overflow.r, {u"", 1, &c, trace, 2}, false);
    const std::string plain = overflow.Text();
    EXPECT_EQ(plain.find("rax-32"), std::string::npos) << "register memory of a stack overflow";
    EXPECT_NE(plain.find("*--> Thread 0x1 <--*\r\n"), std::string::npos);
    EXPECT_NE(plain.find("\r\n\r\n*--> Code <--*\r\n"), std::string::npos);
}

// The shell records its flag at start; the report says only whether it is set.
TEST(ErrReport, TheAppBlockSaysWhetherTheShellSetItsFlag) {
    const struct {
        uint32_t flags;
        const char* line;
    } cases[] = {
        {0, "\r\nFlags: 0\r\n"}, {0x80000001, "\r\nFlags: 0x1\r\n"}, {2, "\r\nFlags: 0x1\r\n"}};
    for (const auto& c : cases) {
        OsSetAppInfo(nullptr, c.flags);
        Report report;
        ErrReportWriteSystem(report.r);
        EXPECT_NE(report.Text().find(c.line), std::string::npos) << c.flags;
    }
    OsSetAppInfo(nullptr, 0);
}

TEST(ErrReport, AppAndSystemBlocks) {
    Report report;
    ErrReportWriteSystem(report.r);
    const std::string text = report.Text();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 13u) << text;
    EXPECT_EQ(text.size(), text.rfind("\r\n\r\n") + 4) << "the block ends with an empty line";

    EXPECT_EQ(lines[0], "App: Hv");
    EXPECT_EQ(lines[1], "BaseAddr: " + Address(OsProgramBaseAddress()));
    EXPECT_EQ(lines[2], "ProgramId: 1");
    EXPECT_EQ(lines[3], "Build: 37339");
    int month, day, year, hour, minute, second;
    EXPECT_EQ(sscanf(lines[4].c_str(), "When: %d/%d/%d %d:%d:%d", &month, &day, &year, &hour,
                     &minute, &second),
              6)
        << lines[4];
    EXPECT_EQ(lines[4].substr(lines[4].size() - 9, 1) + lines[4].substr(lines[4].size() - 6, 1) +
                  lines[4].substr(lines[4].size() - 3, 1),
              " ::")
        << "hours, minutes and seconds take two digits each: " << lines[4];
    EXPECT_EQ(lines[5], "Flags: 0");
    EXPECT_EQ(lines[6], "");

    utsname names;
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(lines[7], "*--> System <--*");
    EXPECT_EQ(lines[8], std::string("Name: ") + names.nodename);
    EXPECT_EQ(lines[9].rfind("IpAddr: ", 0), 0u);
    EXPECT_EQ(lines[9].find_first_not_of("0123456789. ", 8), std::string::npos) << lines[9];
    unsigned processors = 0;
    char tail[64] = {};
    ASSERT_EQ(sscanf(lines[10].c_str(), "Processors: %u [%63[^]]]", &processors, tail), 2)
        << lines[10];
    EXPECT_EQ(processors, std::thread::hardware_concurrency() & 0xFF);
    int family, model, stepping;
    const char* numbers = strchr(tail, ':');
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers - tail, 12) << "12 vendor characters: " << tail;
    EXPECT_EQ(sscanf(numbers, ":%d:%d:%d", &family, &model, &stepping), 3) << tail;
    int major, minor;
    EXPECT_EQ(sscanf(lines[11].c_str(), "OSVersion: %d.%d", &major, &minor), 2) << lines[11];
    EXPECT_EQ(lines[11].substr(lines[11].size() - 9), " (64 bit)");
    EXPECT_EQ(lines[12], "");
}

TEST(ErrReport, ErrorLogsLeaveOutRepeatsOfTheLastFourPrinted) {
    LogQueue* keep = LogQueueOpen(0);
    const char16_t* lines[] = {u"A", u"A", u"B", u"A", u"C", u"D", u"E", u"A", u"E"};
    for (const char16_t* line : lines)
        LogMsg(2, u"%s", line);
    LogMsg(1, u"two\nlines");
    Report report;
    ErrReportWriteLogs(report.r);
    LogQueueClose(keep);
    // A is left out while it is among the last four printed, and printed again once four
    // other lines have pushed it out.
    EXPECT_EQ(report.Text(), "*--> Error Logs <--*\r\n(2) A\r\n(2) B\r\n(2) C\r\n(2) D\r\n"
                             "(2) E\r\n(2) A\r\n(1) two lines\r\n\r\n");
}

TEST(ErrReport, AddedSectionsFollowInOrder) {
    ErrAddReportSection("Game Context", "MapId: 7\r\nFlags: 0x1\r\nElapsedTime: 00:01:02\r\n");
    ErrAddReportSection("Open files", "File 0x1:0x2");
    Report report;
    ErrReportWriteExtra(report.r);
    const std::string text = report.Text();
    const std::string tail =
        "*--> Game Context <--*\r\nMapId: 7\r\nFlags: 0x1\r\n"
        "ElapsedTime: 00:01:02\r\n\r\n*--> Open files <--*\r\nFile 0x1:0x2\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ErrReport, ThreadReportParksEachThreadAndLetsItGo) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer runs the park handler late, away from the parked frame";
#endif
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> ids[2] = {};
    std::vector<std::thread> threads;
    for (auto& id : ids)
        threads.emplace_back([&stop, &id] {
            id.store(OsCrashThreadId());
            while (!stop.load())
                std::this_thread::yield();
        });
    for (auto& id : ids)
        while (!id.load())
            std::this_thread::yield();
    uint32_t ended = 0;
    std::thread([&ended] { ended = OsCrashThreadId(); }).join();

    const ErrThreadEntry entries[] = {{u"Alpha", ids[0]}, {u"Gone", ended}, {u"Beta", ids[1]}};
    Report report;
    ErrReportWriteThreads(report.r, entries, 3);
    stop.store(true);
    for (auto& t : threads)
        t.join(); // returns only if both threads were let go

    const std::string text = report.Text();
    char alpha[64], beta[64];
    snprintf(alpha, sizeof(alpha), "*--> AlphaThread %#x <--*\r\n", ids[0].load());
    snprintf(beta, sizeof(beta), "*--> BetaThread %#x <--*\r\n", ids[1].load());
    const size_t a = text.find(alpha);
    const size_t b = text.find(beta);
    ASSERT_NE(a, std::string::npos) << text.substr(0, 400);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(text.find("GoneThread"), std::string::npos) << "a thread that has ended";
    EXPECT_EQ(Count(text, "*--> Trace <--*\r\nPc:"), 2u) << "each parked thread has a trace";
}

TEST(ErrReport, DialogTextsKeepIndexesBelowTen) {
    EXPECT_STREQ(ErrGetLogCaption(0), "&Send report to Tolvanor");
    EXPECT_STREQ(ErrGetLogCaption(8), "Cancel send:%u");
    ErrSetLogCaption(9, "Details");
    ErrSetLogCaption(10, "ignored");
    EXPECT_STREQ(ErrGetLogCaption(9), "Details");
    EXPECT_EQ(ErrGetLogCaption(10), nullptr);
    ErrSetLogCaption(9, "Sho&w details >>");
}

TEST(ErrReport, NoLogFolderMeansNothingIsWritten) {
    Report report;
    ErrReportPrintf(report.r, "text");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ErrReportAppendToLog(report.r));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("follows here.\ntext"), std::string::npos)
        << "a report with nowhere to go is lost";
}

TEST(ErrReport, ALinkInTheLogsPlaceSendsTheReportToTheErrorStream) {
    const char* base = std::getenv("HV_TEST_DIR");
    const std::string dir =
        std::string(base && *base ? base : "/tmp") + "/errlink-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/Tolvanor.log");
    std::filesystem::create_symlink(dir + "/elsewhere", dir + "/Tolvanor.log");
    Report report;
    OsPathFromPosix(report.r->path, ERR_REPORT_PATH_CHARS, (dir + "/Tolvanor.log").c_str());
    ErrReportPrintf(report.r, "the crash");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ErrReportAppendToLog(report.r));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot be written to " + dir + "/Tolvanor.log"), std::string::npos)
        << said;
    EXPECT_NE(said.find("the crash"), std::string::npos) << "the report itself is lost";
    EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere")) << "written through the link";
    std::filesystem::remove_all(dir);
}

} // namespace errreport_test
