#include "hv/download/downloadapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospatch.h"
#include "base/rtl/product.h"
#include "base/rtl/prop.h"
#include "hv/const/consttxt.h"
#include "hv/download/dnarchive.h"
#include "hv/param/param.h"

#include <atomic>

namespace {

constexpr unsigned TEXT_ALREADY_RUNNING = 11;

std::atomic<bool> s_enabled{false};

} // namespace

void DownloadSetEnabled(bool enabled) {
    // Disabling also drops the cancelable request lists; none exist yet.
    s_enabled.store(enabled, std::memory_order_relaxed);
}

bool DownloadIsEnabled() {
    return s_enabled.load(std::memory_order_relaxed);
}

bool DownloadOpenArchive() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    if (!OsPatchFinish()) {
        // This run only put a new program in place; that program starts on its own.
        DnArchiveOpen(false);
        return false;
    }
    if (!ParamGetFlag(PARAM_FLAG_NOINSTANCELOCK)) {
        bool timedOut = false;
        if (OsCheckSingleInstance(ProductGetName(), &timedOut, DOWNLOAD_INSTANCE_WAIT_MS)) {
            if (timedOut)
                DnError(ConstTxtEmbGet(TEXT_ALREADY_RUNNING));
            DnArchiveOpen(false);
            return false;
        }
    }
    return DnArchiveOpen(true);
}

unsigned DownloadInstallDialog(const char16_t* installedPath, bool uninstall, unsigned reserved) {
    ASSERTMSG(installedPath, "installedPath");
    (void)uninstall;
    (void)reserved;
    // The prompt is not built: it ends as a prompt closed without a choice does.
    return DOWNLOAD_INSTALL_QUIT;
}

void DownloadStop() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    // No background downloads or file-server client run yet; the archive is ours to close.
    DnArchiveRelease();
}

bool DownloadStartup(bool notInstalledCopy, bool image, bool updateOrRepair, unsigned restartOption,
                     bool fqdn) {
    ASSERTMSG(!PropIsDefault(), "!PropIsDefault()");
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    (void)notInstalledCopy;
    (void)image;
    (void)updateOrRepair;
    (void)restartOption;
    (void)fqdn;
    // No file-server client or patch screen to start; the content at hand is used as it is.
    return true;
}

void DownloadStartupDone() {}
