// The installer tests' world: a temporary prefix holding the registry store, the user's
// data, desktop, documents and home folders and the machine root, the install texts, and
// the hooks that catch the hand-over and the message boxes.
#pragma once

#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/str.h"
#include "platform/os/osenvtest.h"
#include "platform/os/osregstore.h"
#include "platform/os/osshellitem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace insttest {

using ::EnvScope; // the installer tests' users reach it here

inline const char* const TEXTS[INSTALL_TEXT_COUNT] = {
    "Halvorn",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Halvorn Web Site",
    "Halvorn Support Web Site",
    "https://www.example.com/halvorn",
    "https://support.example.com/halvorn",
    "The location you've chosen to install Halvorn is on a disk that doesn't have enough free "
    "space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location "
    "or free additional disk space to proceed with installation.",
    "Uninstall Successful",
};

inline const uint8_t GUID[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                                 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};

struct Shown {
    std::string text;
    std::string caption;
};

inline std::vector<Shown>& Messages() {
    static std::vector<Shown> s_messages;
    return s_messages;
}

inline int CatchMessage(uint32_t, const char* text, const char* caption, uint32_t) {
    Messages().push_back({text, caption});
    return 1;
}

inline uint64_t& FreeBytes() {
    static uint64_t s_free = 10000000000ull;
    return s_free;
}

inline uint64_t FakeDiskFree(const char16_t*) {
    return FreeBytes();
}

struct HandOver {
    int calls = 0;
    unsigned size = 0;
    std::u16string path;
    bool imageFlag = false;
};

inline HandOver& LastHandOver() {
    static HandOver s_handOver;
    return s_handOver;
}

inline void CatchHandOver(const void*, unsigned size, const char16_t* path, bool imageFlag) {
    HandOver& h = LastHandOver();
    ++h.calls;
    h.size = size;
    h.path = path;
    h.imageFlag = imageFlag;
}

inline std::u16string Program(const std::string& host) {
    char16_t path[MAX_PATH];
    return OsPathFromPosix(path, MAX_PATH, host.c_str()) ? std::u16string(path) : u"";
}

inline std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            text += char(c);
        fclose(f);
    }
    return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

inline std::string MakeTempDir(const char* tag) {
    const char* root = getenv("HV_TEST_DIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/" + tag + ".XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// A fresh prefix for every test: P/config (registry), P/data, P/Desktop, P/Documents,
// P/home and P/machine.
class Prefix : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = MakeTempDir("install");
        ASSERT_FALSE(m_root.empty());
        for (const char* sub : {"/config", "/Desktop", "/home"})
            mkdir((m_root + sub).c_str(), 0700);
        m_env.emplace_back(new EnvScope("XDG_DATA_HOME", m_root + "/data"));
        m_env.emplace_back(new EnvScope("XDG_DESKTOP_DIR", m_root + "/Desktop"));
        m_env.emplace_back(new EnvScope("XDG_DOCUMENTS_DIR", m_root + "/Documents"));
        m_env.emplace_back(new EnvScope("HOME", m_root + "/home"));
        OsRegStoreSetFolder((m_root + "/config").c_str());
        OsRegStoreSetMachineWritable(false);
        OsShellSetMachineRoot((m_root + "/machine").c_str());
        m_hooks = {nullptr, FakeDiskFree, CatchMessage, false};
        IInstallSetHostHooks(&m_hooks);
        InstallSetHandOver(CatchHandOver);
        IInstallReset();
        InstallInit(TEXTS, GUID);
        Messages().clear();
        LastHandOver() = HandOver();
        FreeBytes() = 10000000000ull;
    }
    void TearDown() override {
        IInstallSetHostHooks(nullptr);
        InstallSetHandOver(nullptr);
        OsRegStoreSetMachineWritable(false);
        OsShellSetMachineRoot(nullptr);
        for (EnvScope* env : m_env)
            delete env;
        m_env.clear();
    }

    std::string m_root;
    std::vector<EnvScope*> m_env;
    InstallHostHooks m_hooks = {};
};

} // namespace insttest
