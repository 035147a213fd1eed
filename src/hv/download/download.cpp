/*
 * Keeps the module's on/off flag and decides whether a run may go on. DownloadInit finishes a
 * pending program replacement, then takes the single-instance lock unless a parameter flag skips
 * it, and opens the archive last. Each way out calls DnArchiveOpen exactly once, with false when
 * the run ends early, so the reference count is the same whatever the outcome.
 * DownloadOpenExitCode then tells a run that failed from one that ended as meant.
 */
#include "hv/download/dndlg.h"
#include "hv/download/downloadapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/product.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "hv/const/consttxt.h"
#include "hv/download/dnarchive.h"
#include "hv/param/param.h"

#include <atomic>

namespace {

constexpr unsigned TEXT_ALREADY_RUNNING = 11;

std::atomic<bool> s_enabled{false};
std::atomic<int> s_openExitCode{0};

constexpr unsigned DOWNLOAD_MESSAGE_CHARS = 1024;

void NoInstanceLock() {
    char16_t folder[MAX_PATH];
    OsGetUserDataDir(MAX_PATH, folder);
    char message[DOWNLOAD_MESSAGE_CHARS];
    // The folder is part of the message because the lock is kept there; an empty path is shown as
    // (unknown).
    StrPrintfA(message, DOWNLOAD_MESSAGE_CHARS,
               "Cannot create the single-instance lock in the user-data folder '%S'. Check that "
               "the folder can be created and written (set XDG_DATA_HOME to another folder).",
               folder[0] ? folder : u"(unknown)");
    DnError(message);
}

} // namespace

void DownloadSetEnabled(bool enabled) {
    // Disabling also drops the cancelable request lists; none exist yet.
    s_enabled.store(enabled, std::memory_order_relaxed);
}

bool DownloadIsEnabled() {
    return s_enabled.load(std::memory_order_relaxed);
}

bool DownloadInit() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    if (!OsPatchFinish()) {
        // This run only put a new program in place; that program starts on its own.
        DnArchiveOpen(false);
        return false;
    }
    s_openExitCode.store(0, std::memory_order_relaxed);
    if (!ParamGetFlag(PARAM_FLAG_NOINSTANCELOCK)) {
        bool timedOut = false;
        const unsigned instance =
            OsCheckSingleInstance(ProductGetName(), &timedOut, DOWNLOAD_INSTANCE_WAIT_MS);
        if (instance == OS_INSTANCE_NO_LOCK) {
            // Not another copy: this run cannot work here, and must not end as if it had.
            NoInstanceLock();
            s_openExitCode.store(1, std::memory_order_relaxed);
            DnArchiveOpen(false);
            return false;
        }
        // Another copy holds the lock. Ending is then the intended result, so the exit code stays
        // 0, and the message is shown only when the wait ran out.
        if (instance != OS_INSTANCE_ONLY) {
            if (timedOut)
                DnError(ConstTxtEmbGet(TEXT_ALREADY_RUNNING));
            DnArchiveOpen(false);
            return false;
        }
    }
    if (DnArchiveOpen(true))
        return true;
    s_openExitCode.store(1, std::memory_order_relaxed);
    return false;
}

int DownloadStartExitCode() {
    return DnDlgAnyUnanswered() ? 1 : 0;
}

int DownloadOpenExitCode() {
    return s_openExitCode.load(std::memory_order_relaxed);
}
