// File slots of the OS operation table. Worker file I/O is not built yet: opening reports
// that no file could be opened, so no file object exists and every operation on one is
// unreachable.
#include <atomic>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/rtl/log.h"

namespace {

// Error code of a refused open: path not found or not resolvable.
constexpr unsigned FILE_ERROR_UNAVAILABLE = 3;

ExeFile* RefuseOpen(unsigned* error) {
    static std::atomic<bool> s_logged{false};
    if (!s_logged.exchange(true))
        LogMsg(2, u"W9xFile: file I/O is not available");
    *error = FILE_ERROR_UNAVAILABLE;
    return nullptr;
}

} // namespace

ExeFile* W9xFileOpen(const char16_t[], ExeFileNotifyProc, unsigned* error, unsigned, void*,
                     uint64_t*, uint64_t*) {
    return RefuseOpen(error);
}

ExeFile* W9xFileOpenEx(const char16_t[], uint32_t, uint32_t, uint32_t, uint32_t,
                       ExeFileNotifyProc, unsigned* error, void*, uint64_t*, uint64_t*) {
    return RefuseOpen(error);
}

void W9xFileRelease(ExeFile*, uint64_t) { FATAL("Not implemented"); }

uint32_t W9xFileRead(ExeFile*, uint64_t, void*, uint32_t, unsigned, void*) {
    FATAL("Not implemented");
}

uint32_t W9xFileWrite(ExeFile*, uint64_t, const void*, uint32_t, unsigned, void*) {
    FATAL("Not implemented");
}

uint32_t W9xFileFlush(ExeFile*, uint64_t, bool, void*) { FATAL("Not implemented"); }

uint32_t W9xFileNotify(ExeFile*, bool, void*) { FATAL("Not implemented"); }

bool W9xFileSetTime(ExeFile*, uint64_t) { FATAL("Not implemented"); }
