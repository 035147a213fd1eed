// Writing the crash report: the text blocks, the memory rows read without faulting, the
// thread report's parking of other threads, and the append to the report log. Nothing here
// allocates from the program heap except the added sections, which are made before a crash.
#include "base/os/win32/exe/errdump/edreport.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/osdlg.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

constexpr unsigned ROW_BYTES = 16;
constexpr unsigned CODE_ROWS = 6;
constexpr unsigned STACK_ROWS = 64;
constexpr int REGISTER_OFFSETS[] = {-32, -16, 0, 16, 32, 48};
constexpr unsigned LOG_RING = 4;
constexpr uint32_t PARK_WAIT_MS = 2000;
constexpr size_t HOST_PATH_BYTES = 4096;
constexpr char16_t LOG_FILE_NAME[] = u"Tolvanor.log";

// The added sections: one growing text for the whole run, never freed, so a report made
// during exit still finds it.
struct ExtraText {
    char* data;
    unsigned bytes; // without the terminator
    unsigned alloc;
};
ExtraText s_extra;
// The report being written, so a fault inside it can still save what it holds.
std::atomic<ErrReport*> s_inProgress{nullptr};

void Append(const char* text, unsigned len) {
    if (s_extra.bytes + len + 1 > s_extra.alloc) {
        unsigned alloc = s_extra.alloc ? s_extra.alloc : 256;
        while (s_extra.bytes + len + 1 > alloc)
            alloc *= 2;
        s_extra.data = static_cast<char*>(MEMREALLOC(s_extra.data, alloc, 0));
        s_extra.alloc = alloc;
    }
    memcpy(s_extra.data + s_extra.bytes, text, len);
    s_extra.bytes += len;
    s_extra.data[s_extra.bytes] = 0;
}

void AppendText(const char* text) {
    Append(text, StrLenA(text));
}

// The character column of a memory row: printable ASCII as it is, anything else a dot.
void WriteCharColumn(ErrReport* report, const uint8_t row[ROW_BYTES]) {
    if (report->used + ROW_BYTES >= ERR_REPORT_TEXT_BYTES)
        return;
    for (unsigned i = 0; i < ROW_BYTES; ++i)
        report->text[report->used + i] = (row[i] >= 32 && row[i] <= 126) ? char(row[i]) : '.';
    report->used += ROW_BYTES;
    report->text[report->used] = 0;
}

void* AsPointer(uint64_t address) {
    return reinterpret_cast<void*>(uintptr_t(address));
}

void WriteRegisterMemory(ErrReport* report, const char* name, uint64_t value) {
    const uint64_t base = value & ~uint64_t(3);
    for (int offset : REGISTER_OFFSETS) {
        const uint64_t address = base + uint64_t(int64_t(offset));
        uint8_t row[ROW_BYTES];
        if (!OsSafeRead(row, address, ROW_BYTES))
            continue;
        ErrReportPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x \r\n", name, offset,
                        AsPointer(address), LoadU32(row), LoadU32(row + 4), LoadU32(row + 8),
                        LoadU32(row + 12));
    }
}

void WriteCode(ErrReport* report, uint64_t rip) {
    ErrReportWriteTitle(report, "Code");
    uint64_t address = rip - 32;
    for (unsigned r = 0; r < CODE_ROWS; ++r, address += ROW_BYTES) {
        uint8_t b[ROW_BYTES];
        if (!OsSafeRead(b, address, ROW_BYTES))
            continue;
        ErrReportPrintf(report,
                        "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x "
                        "%02x%02x%02x%02x ",
                        AsPointer(address), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                        b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        WriteCharColumn(report, b);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// Each frame shows its program counter, its stack pointer, the address it returns to and
// the first four words above that return address (where a caller's stack arguments lie).
void WriteTrace(ErrReport* report, const OsTraceFrame* trace, int count) {
    ErrReportWriteTitle(report, "Trace");
    for (int i = 0; i < count; ++i) {
        uint64_t returnTo = 0;
        uint64_t args[4] = {};
        if (i + 1 < count) {
            returnTo = trace[i + 1].pc;
            if (!OsSafeRead(args, trace[i + 1].sp, sizeof(args)))
                memset(args, 0, sizeof(args));
        }
        ErrReportPrintf(
            report, "Pc:%016llx Fr:%016llx Rt:%016llx Arg:%016llx %016llx %016llx %016llx \r\n",
            (unsigned long long)trace[i].pc, (unsigned long long)trace[i].sp,
            (unsigned long long)returnTo, (unsigned long long)args[0], (unsigned long long)args[1],
            (unsigned long long)args[2], (unsigned long long)args[3]);
    }
    ErrReportPrintf(report, "\r\n");
}

void WriteStack(ErrReport* report, uint64_t rsp) {
    ErrReportWriteTitle(report, "Stack");
    uint64_t address = rsp;
    for (unsigned r = 0; r < STACK_ROWS; ++r, address += ROW_BYTES) {
        uint8_t row[ROW_BYTES];
        if (!OsSafeRead(row, address, ROW_BYTES))
            break;
        ErrReportPrintf(report, "%p  %08x %08x %08x %08x ", AsPointer(address), LoadU32(row),
                        LoadU32(row + 4), LoadU32(row + 8), LoadU32(row + 12));
        WriteCharColumn(report, row);
        ErrReportPrintf(report, "\r\n");
    }
    ErrReportPrintf(report, "\r\n");
}

// The interface shell records the flag at its start.
uint32_t AppFlags() {
    return OsGetAppFlags();
}

} // namespace

void ErrAddReportSection(const char* title, const char* text) {
    AppendText("*--> ");
    AppendText(title ? title : "");
    AppendText(" <--*\r\n");
    AppendText(text ? text : "");
    AppendText("\r\n");
}

const char* ErrGetReportSections() {
    return s_extra.data ? s_extra.data : "";
}

ErrReport* ErrReportAlloc() {
    ErrReport* report = static_cast<ErrReport*>(OsPageAlloc(sizeof(ErrReport)));
    if (!report)
        return nullptr;
    ErrReport* none = nullptr;
    s_inProgress.compare_exchange_strong(none, report);
    char16_t dir[ERR_REPORT_PATH_CHARS];
    OsGetUserDataDir(ERR_REPORT_PATH_CHARS, dir);
    if (!dir[0])
        return report;
    PathJoin(report->path, dir, LOG_FILE_NAME, ERR_REPORT_PATH_CHARS);
    // A cut path would name another file; then the report goes nowhere.
    const unsigned len = StrLen(report->path);
    const unsigned nameLen = StrLen(LOG_FILE_NAME);
    if (len < nameLen || StrCmp(report->path + len - nameLen, LOG_FILE_NAME))
        report->path[0] = 0;
    return report;
}

void ErrReportFree(ErrReport* report) {
    ErrReport* expected = report;
    s_inProgress.compare_exchange_strong(expected, nullptr);
    OsPageFree(report, sizeof(ErrReport));
}

void ErrReportWriteUnfinished() {
    ErrReport* report = s_inProgress.exchange(nullptr);
    if (!report || report->written)
        return;
    ErrReportPrintf(report, "\r\n*--> Fault while writing this report <--*\r\n");
    report->written = true;
    ErrReportAppendToLog(report);
}

void ErrReportPrintf(ErrReport* report, const char* format, ...) {
    char* piece = report->text + report->used;
    va_list args;
    va_start(args, format);
    const int written = StrPrintfVA(piece, ERR_REPORT_TEXT_BYTES - report->used, format, args);
    va_end(args);
    if (written <= 0)
        return;
    // A bare line feed would break the report's CR LF lines; it becomes a blank.
    for (int i = 0; i < written; ++i)
        if (piece[i] == '\n' && (i == 0 || piece[i - 1] != '\r'))
            piece[i] = ' ';
    report->used += unsigned(written);
}

void ErrReportWriteTitle(ErrReport* report, const char* title) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", title);
}

void ErrReportWriteSystem(ErrReport* report) {
    OsLocalTime now;
    OsCrashGetLocalTime(&now);
    ErrReportPrintf(report,
                    "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d "
                    "%02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                    ERR_PROGRAM_FILE, AsPointer(OsProgramBaseAddress()), ProductGetId(),
                    ProductGetBuild(), now.month, now.day, now.year, now.hour, now.minute,
                    now.second, AppFlags() ? 1u : 0u);

    char name[129];
    if (!OsCrashComputerName(name, sizeof(name)))
        StrCopyA(name, "*unknown*", sizeof(name));
    char addresses[257];
    OsCrashHostAddresses(addresses, sizeof(addresses));
    OsSystemInfo info;
    OsSystemInfoQuery(&info);
    const uint8_t* b = info.bytes;
    const unsigned signature = LoadU16(b + OSINFO_CPU_SIGNATURE);
    ErrReportWriteTitle(report, "System");
    // A 64-bit program runs on a 64-bit system only.
    ErrReportPrintf(report,
                    "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: "
                    "%d.%d (%s bit)\r\n\r\n",
                    name, addresses, unsigned(b[OSINFO_PROCESSORS]), 12,
                    reinterpret_cast<const char*>(b + OSINFO_CPU_VENDOR), int(signature >> 8 & 15),
                    int(signature >> 4 & 15), int(signature & 15), int(b[OSINFO_OS_MAJOR]),
                    int(b[OSINFO_OS_MINOR]), "64");
}

void ErrReportWriteThread(ErrReport* report, const ErrThreadState& thread, bool registerMemory) {
    const OsCpuContext& c = *thread.context;
    using ull = unsigned long long;
    ErrReportPrintf(report,
                    "*--> %SThread %#x <--*\r\n"
                    "rax=%016llx rbx=%016llx rcx=%016llx\r\n"
                    "rdx=%016llx rsi=%016llx rdi=%016llx\r\n"
                    "rip=%016llx rsp=%016llx rbp=%016llx\r\n"
                    " r8=%016llx  r9=%016llx r10=%016llx\r\n"
                    "r11=%016llx r12=%016llx r13=%016llx\r\n"
                    "r14=%016llx r15=%016llx\r\n"
                    "cs=%04x ss=%04x fs=%04x gs=%04x efl=%08x\r\n\r\n",
                    thread.name ? thread.name : u"", thread.handle, ull(c.rax), ull(c.rbx),
                    ull(c.rcx), ull(c.rdx), ull(c.rsi), ull(c.rdi), ull(c.rip), ull(c.rsp),
                    ull(c.rbp), ull(c.r8), ull(c.r9), ull(c.r10), ull(c.r11), ull(c.r12),
                    ull(c.r13), ull(c.r14), ull(c.r15), unsigned(c.cs), unsigned(c.ss),
                    unsigned(c.fs), unsigned(c.gs), unsigned(c.eflags));
    if (registerMemory) {
        const struct {
            const char* name;
            uint64_t value;
        } registers[] = {
            {"rax", c.rax}, {"rbx", c.rbx}, {"rcx", c.rcx}, {"rdx", c.rdx}, {"rsi", c.rsi},
            {"rdi", c.rdi}, {"r8", c.r8},   {"r9", c.r9},   {"r10", c.r10}, {"r11", c.r11},
            {"r12", c.r12}, {"r13", c.r13}, {"r14", c.r14}, {"r15", c.r15},
        };
        for (const auto& r : registers)
            WriteRegisterMemory(report, r.name, r.value);
    }
    ErrReportPrintf(report, "\r\n");
    WriteCode(report, c.rip);
    WriteTrace(report, thread.trace, thread.traceCount);
    WriteStack(report, c.rsp);
}

void ErrReportWriteLogs(ErrReport* report) {
    ErrReportWriteTitle(report, "Error Logs");
    char16_t ring[LOG_RING][LOG_LINE_CHARS] = {};
    unsigned next = 0;
    LogQueue* queue = LogQueueOpen(LOG_QUEUE_FROM_OLDEST);
    int severity;
    while (const char16_t* text = LogQueuePop(queue, &severity)) {
        bool repeat = false;
        for (const auto& seen : ring)
            repeat = repeat || !StrCmp(seen, text);
        if (repeat)
            continue;
        ErrReportPrintf(report, "(%u) %S\r\n", unsigned(severity), text);
        StrCopy(ring[next], text, LOG_LINE_CHARS);
        next = (next + 1) % LOG_RING;
    }
    LogQueueClose(queue);
    ErrReportPrintf(report, "\r\n");
}

void ErrReportWriteExtra(ErrReport* report) {
    if (s_extra.bytes)
        ErrReportPrintf(report, "%s", s_extra.data);
}

void ErrReportWriteThreads(ErrReport* report, const ErrThreadEntry* threads, unsigned count) {
    if (!count)
        return;
    // The snapshots, then one answered flag per thread, kept apart from the snapshots since
    // a thread that answers late may still write into its own.
    const size_t bytes = (sizeof(OsThreadSnapshot) + 1) * count;
    void* block = OsPageAlloc(bytes);
    if (!block)
        return;
    OsThreadSnapshot* snapshots = static_cast<OsThreadSnapshot*>(block);
    bool* answered = reinterpret_cast<bool*>(snapshots + count);
    bool abandoned = false;
    for (unsigned i = 0; i < count; ++i) {
        answered[i] = OsThreadPark(threads[i].systemId, &snapshots[i], PARK_WAIT_MS);
        abandoned = abandoned || !answered[i];
    }
    for (unsigned i = 0; i < count; ++i) {
        if (!answered[i])
            continue;
        const OsThreadSnapshot& s = snapshots[i];
        ErrThreadState state{threads[i].name, threads[i].systemId, &s.context, s.trace,
                             s.traceCount};
        ErrReportWriteThread(report, state, true);
    }
    for (unsigned i = 0; i < count; ++i)
        if (answered[i])
            OsThreadUnpark(&snapshots[i]);
    if (!abandoned)
        OsPageFree(block, bytes);
}

bool ErrReportAppendToLog(const ErrReport* report) {
    char host[HOST_PATH_BYTES] = "";
    if (report->path[0] && OsPathToPosix(host, sizeof(host), report->path) &&
        OsCrashAppendFile(host, report->text, report->used))
        return true;
    // A link or a foreign file in the log's place is refused; the report must still reach
    // someone, so it goes to the error stream.
    char why[HOST_PATH_BYTES + 160];
    if (report->path[0])
        StrPrintfA(why, sizeof(why),
                   "Halvorn: the crash report cannot be written to %s (it is not a plain file "
                   "of this user); it follows here.\n",
                   host);
    else
        StrCopyA(why, "Halvorn: there is no folder for the crash report; it follows here.\n",
                 sizeof(why));
    OsCrashWriteStderr(why);
    OsCrashWriteStderr(report->text);
    OsCrashWriteStderr("\n");
    return false;
}

void ErrReportFinish(ErrReport* report, const char* kind, const char* file, int line,
                     const OsExceptionPointers* pointers) {
    // No minidump writer here: the report log is the whole record of the crash.
    (void)pointers;
    ExeHideTopmostWindow();
    report->written = true;
    ErrReportAppendToLog(report);
    ErrShowReportDialog(ERR_PROGRAM_FILE, kind, file, line, ERR_REPORT_TEXT_BYTES, report->text);
}
