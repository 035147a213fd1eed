// What the download tests put in place of the installer: a program folder of their own, a
// previous installation or none, and a record of what was installed. Self-patching stays
// the platform's own, with its launches caught by the tests.
#pragma once

#include "base/file/exearchive.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dndlg.h"
#include "hv/download/dnsplash.h"
#include "hv/download/downloadapi.h"
#include "platform/gdi/gdiwnd.h"
#include "tools/filepeer/filepeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dntest {

struct InstallWorld {
    std::u16string folder;  // the default installation folder, also the program's
    bool installed = false; // a previous installation is registered
    bool folderOk = true;   // the installer accepts the folder
    unsigned folderChecks = 0;
    std::vector<uint8_t> installedImage;
    std::u16string installedTarget;
    unsigned installs = 0;
};

inline InstallWorld& World() {
    static InstallWorld s_world;
    return s_world;
}

inline const DnSplashHooks& FakeInstaller() {
    static const DnSplashHooks s_hooks = {
        [] { return true; },
        [](unsigned chars, char16_t* path) { StrCopy(path, World().folder.c_str(), chars); },
        [](unsigned chars, char16_t* path) {
            PathJoin(path, World().folder.c_str(), u"Hv", chars);
            return World().installed;
        },
        [](unsigned, char16_t*) { return false; },
        [](uint32_t, unsigned, const char16_t*) {
            ++World().folderChecks;
            return World().folderOk;
        },
        [](const void* image, unsigned size, const char16_t* target, bool) {
            const uint8_t* bytes = static_cast<const uint8_t*>(image);
            World().installedImage.assign(bytes, bytes + size);
            World().installedTarget = target;
            ++World().installs;
            return true;
        },
        OsPatchRun,
        [](char16_t* path, unsigned chars) {
            PathJoin(path, World().folder.c_str(), u"Hv", chars);
            return true;
        },
    };
    return s_hooks;
}

// Points the fake installer at a folder given as a host path.
inline void UseFolder(const std::string& host) {
    char16_t folder[MAX_PATH];
    OsPathFromPosix(folder, MAX_PATH, host.c_str());
    World() = InstallWorld();
    World().folder = folder;
    DnSplashSetHooks(&FakeInstaller());
}

// A fresh folder named leaf under $HV_TEST_DIR (or /tmp) as the program's folder, with the
// data archive's path in it; returns that path.
inline std::u16string UseFreshFolder(const std::string& leaf) {
    const char* base = std::getenv("HV_TEST_DIR");
    const std::string host = std::string(base && *base ? base : "/tmp") + "/" + leaf;
    std::filesystem::remove_all(host);
    std::filesystem::create_directories(host);
    char16_t folder[MAX_PATH];
    OsPathFromPosix(folder, MAX_PATH, host.c_str());
    const std::u16string path = std::u16string(folder) + u"\\Hv.dat";
    DnArchiveSetPath(path.c_str());
    UseFolder(host);
    return path;
}

// Names the file peer's port in the archive's profile and enables downloads; the context
// returned is the interactive one the downloader starts in, made current.
inline PropContext* PrepareStart(ExeArchive* archive, uint16_t port) {
    const std::vector<uint8_t> profile = FilePeerPortProfile(port);
    bool opened = false;
    ExeArchiveWriteStream(archive, 1, 0, profile.data(), uint32_t(profile.size()), 0, &opened);
    ExeArchiveCloseStream(archive, 1, 0, &opened);
    DownloadSetEnabled(true);
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    return context;
}

// Every pump of a download window comes to OnPump, where a test looks and answers.
inline std::function<void(DnDlg*)>& OnPump() {
    static std::function<void(DnDlg*)> s_onPump;
    return s_onPump;
}

inline void PumpHook(DnDlg* window, void*) {
    if (OnPump())
        OnPump()(window);
}

inline void Click(DnDlg* window, uint32_t key) {
    const AlertCtl* control = window->DnDlgFind(key);
    ASSERT_NE(control, nullptr);
    GdiWndPostClick(window->OsDialogGetWindow(), (control->m_rect.left + control->m_rect.right) / 2,
                    (control->m_rect.top + control->m_rect.bottom) / 2);
}

inline bool Shows(const DnDlg* window, const std::string& text) {
    for (const AlertCtl* control : window->AlertWndControls()) {
        if (control->m_text == text)
            return true;
    }
    return false;
}

} // namespace dntest
