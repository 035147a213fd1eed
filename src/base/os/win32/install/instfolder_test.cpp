#include "base/os/win32/install/insttest.h"

#include <cerrno>

using namespace insttest;

namespace {

class InstFolder : public Prefix {};

TEST_F(InstFolder, TestCreatesChecksAndReportsWhatItMade) {
    WriteText(m_root + "/file", "");
    struct Case {
        const char* what;
        std::string path; // host path, or "" for an empty one
        unsigned error;
        std::string created;
    };
    const Case cases[] = {
        {"empty", "", ENOENT, ""},
        {"a file in the way", m_root + "/file/Halvorn", ENOTDIR, ""},
        {"new folders", m_root + "/a/b/Halvorn", 0, m_root + "/a"},
        {"there already", m_root + "/home", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t path[MAX_PATH];
        char16_t created[MAX_PATH] = u"junk";
        StrCopy(path, c.path.empty() ? u"" : Program(c.path).c_str(), MAX_PATH);
        EXPECT_EQ(InstallTestFolder(MAX_PATH, path, created), c.error);
        EXPECT_EQ(std::u16string(created), c.created.empty() ? u"" : Program(c.created));
        if (!c.error) {
            EXPECT_EQ(std::u16string(path), Program(c.path));
            EXPECT_TRUE(Exists(c.path));
            EXPECT_FALSE(Exists(c.path + "/_temp$.dat")) << "the probe file is gone";
        }
    }
    EXPECT_FALSE(Exists(m_root + "/file/Halvorn"));
}

TEST_F(InstFolder, TestLeavesAnExistingProbeNameAlone) {
    WriteText(m_root + "/home/_temp$.dat", "someone's");
    char16_t path[MAX_PATH];
    StrCopy(path, Program(m_root + "/home").c_str(), MAX_PATH);
    EXPECT_EQ(InstallTestFolder(MAX_PATH, path, nullptr), 0u);
    EXPECT_EQ(ReadText(m_root + "/home/_temp$.dat"), "someone's");
}

TEST_F(InstFolder, CheckTellsTheUserWhy) {
    WriteText(m_root + "/file", "");
    struct Case {
        const char* what;
        std::string path;
        uint64_t freeBytes;
        bool ok;
        const char* message; // start of the text shown
    };
    const Case cases[] = {
        {"room enough", m_root + "/x/Halvorn", 3600000000ull, true, nullptr},
        {"low space", m_root + "/y/Halvorn", 3500000000ull, false,
         "The location you've chosen to install Halvorn is on a disk"},
        {"invalid folder", m_root + "/file/Halvorn", 3600000000ull, false, "Invalid folder name "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        FreeBytes() = c.freeBytes;
        EXPECT_EQ(InstallCheckFolder(0, MAX_PATH, Program(c.path).c_str()), c.ok);
        if (c.message) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0].text.rfind(c.message, 0), 0u) << Messages()[0].text;
            EXPECT_EQ(Messages()[0].caption, "Invalid folder name");
        } else {
            EXPECT_TRUE(Messages().empty());
        }
        // The folder the check made is removed again, with the parents it made.
        EXPECT_FALSE(Exists(c.path));
    }
    EXPECT_FALSE(Exists(m_root + "/x"));
    EXPECT_FALSE(Exists(m_root + "/y"));
    Messages().clear();
    InstallCheckFolder(0, MAX_PATH, Program(m_root + "/file/Halvorn").c_str());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].text.find("(20)"), std::string::npos) << "the error number";
}

TEST_F(InstFolder, CheckRefusesAnUnwritableFolder) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the administrator may write everywhere";
    mkdir((m_root + "/locked").c_str(), 0500);
    EXPECT_FALSE(InstallCheckFolder(0, MAX_PATH, Program(m_root + "/locked").c_str()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text.rfind("Error: unable to create folder. ", 0), 0u);
}

TEST_F(InstFolder, DefaultFolderInOrder) {
    char16_t path[MAX_PATH];
    // A setup program with no installed copy: the documents folder (no program folder
    // here under the machine root), tested and removed again.
    mkdir((m_root + "/Documents").c_str(), 0700);
    IInstallGetDefaultFolder(MAX_PATH, path, u"\\media\\disc\\HvSetup.exe");
    EXPECT_EQ(std::u16string(path), Program(m_root + "/Documents/Halvorn"));
    EXPECT_FALSE(Exists(m_root + "/Documents/Halvorn"));
    mkdir((m_root + "/machine").c_str(), 0700);
    mkdir((m_root + "/machine/opt").c_str(), 0700);
    IInstallGetDefaultFolder(MAX_PATH, path, u"\\media\\disc\\HvSetupFull");
    EXPECT_EQ(std::u16string(path), Program(m_root + "/machine/opt/Halvorn"));

    // Any other program proposes its own folder.
    IInstallGetDefaultFolder(MAX_PATH, path, u"\\home\\me\\Downloads\\Hv");
    EXPECT_EQ(std::u16string(path), u"\\home\\me\\Downloads");

    // Neither folder usable: the machine's stored program folder, then the fixed one.
    rmdir((m_root + "/machine/opt").c_str());
    rmdir((m_root + "/Documents").c_str());
    WriteText(m_root + "/Documents", "a file");
    IInstallGetDefaultFolder(MAX_PATH, path, u"HvSetup.exe");
    EXPECT_EQ(std::u16string(path), u"C:\\Halvorn");
    OsRegStoreSetMachineWritable(true);
    OsRegKey* key = OsRegCreateKey(
        OS_REG_ROOT_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", OS_KEY_ALL_ACCESS);
    OsRegWriteString(key, u"ProgramFilesDir", Program(m_root + "/pf").c_str());
    OsRegCloseKey(key);
    IInstallGetDefaultFolder(MAX_PATH, path, u"HvSetup.exe");
    EXPECT_EQ(std::u16string(path), Program(m_root + "/pf/Halvorn"));

    // An installed copy wins over everything.
    ASSERT_TRUE(InstallRun("x", 1, Program(m_root + "/inst/Hv").c_str(), false));
    IInstallGetDefaultFolder(MAX_PATH, path, u"\\home\\me\\Downloads\\Hv");
    EXPECT_EQ(std::u16string(path), Program(m_root + "/inst"));
}

TEST_F(InstFolder, SpecialFoldersOfThisDesktop) {
    struct Case {
        unsigned csidl;
        std::string host; // "" when the folder does not exist here
    };
    const Case cases[] = {
        {OS_CSIDL_PROGRAMS | OS_CSIDL_FLAG_CREATE, m_root + "/data/applications"},
        {OS_CSIDL_DESKTOPDIRECTORY, m_root + "/Desktop"},
        {OS_CSIDL_PERSONAL | OS_CSIDL_FLAG_CREATE, m_root + "/Documents"},
        {OS_CSIDL_COMMON_PROGRAMS, ""},
        {OS_CSIDL_COMMON_DESKTOPDIRECTORY | OS_CSIDL_FLAG_CREATE, ""},
        {OS_CSIDL_COMMON_APPDATA | OS_CSIDL_FLAG_CREATE, ""},
        {OS_CSIDL_LOCAL_APPDATA | OS_CSIDL_FLAG_CREATE, ""},
        {OS_CSIDL_COMMON_STARTMENU | OS_CSIDL_FLAG_CREATE, ""},
    };
    for (const Case& c : cases) {
        char16_t path[MAX_PATH];
        EXPECT_EQ(InstallGetSpecialFolder(c.csidl, MAX_PATH, path), !c.host.empty())
            << std::hex << c.csidl;
        if (!c.host.empty()) {
            EXPECT_EQ(std::u16string(path), Program(c.host));
        }
    }
    char16_t path[MAX_PATH];
    InstallGetUserDataPath(path, MAX_PATH);
    EXPECT_EQ(std::u16string(path), Program(m_root + "/data/Halvorn"));
}

} // namespace
