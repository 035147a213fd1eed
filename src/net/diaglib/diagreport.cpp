#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/diaglib/diagint.h"
#include "platform/os/osfileio.h"

#include <cstdio>

void DiagReport::Append(const char* data, unsigned bytes) {
    CCritSectLock hold(lock);
    if (!text.Count())
        text.Add(0);
    const unsigned end = text.Count() - 1;
    text.SetCount(end + bytes + 1);
    MemCopy(text.Ptr() + end, data, bytes);
    text[end + bytes] = 0;
}

void DiagReport::Printf(const char* format, ...) {
    TArray<char> line;
    va_list args;
    va_start(args, format);
    StrAppendPrintfVA(&line, format, args);
    va_end(args);
    if (line.Count())
        Append(line.Ptr(), line.Count() - 1);
}

const char* DiagReport::Text() {
    CCritSectLock hold(lock);
    if (!text.Count())
        text.Add(0);
    return text.Ptr();
}

namespace {

// The run goes on without its report; whoever started it learns why there is none.
bool Refused(const char* where) {
    std::fprintf(stderr, "Halvorn: the network diagnostic report cannot be written to %s\n", where);
    std::fflush(stderr);
    return false;
}

} // namespace

bool DiagReportWrite(DiagReport* report, const char16_t* path) {
    char hostPath[1024];
    if (!OsPathToPosix(hostPath, sizeof(hostPath), path))
        return Refused("(the path is too long)");
    const int file =
        OsFileOpenShared(hostPath, OS_FILE_ACCESS_WRITE, OS_FILE_SHARE_READ, OS_FILE_CREATE_ALWAYS);
    // A link in the report's place is refused like any file that cannot be opened.
    if (file < 0)
        return Refused(hostPath);
    TArray<char> out;
    {
        CCritSectLock hold(report->lock);
        const unsigned count = report->text.Count() ? report->text.Count() - 1 : 0;
        for (unsigned i = 0; i < count; ++i) {
            const char c = report->text[i];
            if (c == '\n')
                out.Add('\r');
            if (c && c != '\r')
                out.Add(c);
        }
    }
    const bool written = OsFileWriteAt(file, 0, out.Ptr(), out.Count());
    OsFileCloseShared(file);
    return written || Refused(hostPath);
}
