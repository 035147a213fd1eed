#include "base/os/win32/install/insttest.h"

#include "base/rtl/str.h"

#include <algorithm>

// Its own namespace, so batch-compiled test files never share helper names.
namespace instrun_test {

using namespace insttest;

namespace {

const char IMAGE[] = "HV-IMAGE\x01\x02\x03 the program";
constexpr unsigned IMAGE_BYTES = sizeof(IMAGE) - 1;

std::u16string ReadValue(OsRegRoot root, const char16_t* key, const char16_t* value) {
    OsRegKey* open = OsRegOpenKey(root, key, OS_KEY_READ);
    if (!open)
        return u"<no key>";
    char16_t text[MAX_PATH * 2];
    OsRegReadString(open, value, MAX_PATH * 2, text);
    OsRegCloseKey(open);
    return text;
}

bool KeyExists(OsRegRoot root, const char16_t* key) {
    OsRegKey* open = OsRegOpenKey(root, key, OS_KEY_READ);
    OsRegCloseKey(open);
    return open != nullptr;
}

constexpr char16_t UNINSTALL_KEY[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Halvorn";
constexpr char16_t REG_FOLDER[] = u"Software\\Tolvanor\\Halvorn";

class InstRun : public Prefix {
protected:
    std::string Target(const char* below = "/Games/Halvorn/Hv") { return m_root + below; }
    std::string UserMenu() { return m_root + "/data/applications/Halvorn"; }
    std::string MachineMenu() { return m_root + "/machine/usr/local/share/applications/Halvorn"; }
};

TEST_F(InstRun, InstallsForTheUserAndUninstallsCleanly) {
    const std::string target = Target();
    const std::u16string program = Program(target);
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, program.c_str(), true));

    // The image, runnable, writable by its owner only.
    EXPECT_EQ(ReadText(target), std::string(IMAGE, IMAGE_BYTES));
    EXPECT_EQ(ModeOf(target), 0755u);
    EXPECT_EQ(LastHandOver().calls, 1);
    EXPECT_EQ(LastHandOver().path, program);
    EXPECT_EQ(LastHandOver().size, IMAGE_BYTES);
    EXPECT_TRUE(LastHandOver().imageFlag);

    // The machine branch is read-only, so every value went to the user's.
    char16_t found[MAX_PATH];
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_USER);
    EXPECT_EQ(std::u16string(found), program);
    ASSERT_TRUE(InstallGetPath(MAX_PATH, found));
    EXPECT_EQ(std::u16string(found), program);
    char16_t running[MAX_PATH];
    ASSERT_TRUE(PathGetProgramFile(running, MAX_PATH));
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, REG_FOLDER, u"Src"), running);
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, UNINSTALL_KEY, u"DisplayName"), u"Halvorn");
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, UNINSTALL_KEY, u"UninstallString"),
              u"\"" + program + u"\" -uninstall");
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_MACHINE, REG_FOLDER));

    // Launchers and web shortcuts in the user's menu, a launcher on the desktop.
    const std::string launcher = ReadText(UserMenu() + "/Halvorn.desktop");
    EXPECT_NE(launcher.find("Exec=\"" + target + "\"\n"), std::string::npos) << launcher;
    EXPECT_NE(launcher.find("Name=Halvorn\n"), std::string::npos);
    EXPECT_EQ(ReadText(UserMenu() + "/Halvorn Web Site.url"),
              "[InternetShortcut]\nURL=https://www.example.com/halvorn\n");
    EXPECT_EQ(ReadText(UserMenu() + "/Halvorn Support Web Site.url"),
              "[InternetShortcut]\nURL=https://support.example.com/halvorn\n");
    EXPECT_TRUE(Exists(m_root + "/Desktop/Halvorn.desktop"));
    EXPECT_FALSE(Exists(MachineMenu())) << "machine-wide steps are skipped";

    // What the game writes later beside the program, then the uninstall.
    WriteText(m_root + "/Games/Halvorn/Hv.dat", "archive");
    WriteText(m_root + "/Games/Halvorn/Hv.tmp", "");
    WriteText(m_root + "/Games/Halvorn/Crash.log", "log");
    InstallRemove();

    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Uninstall Successful");
    EXPECT_EQ(Messages()[0].caption, "Halvorn");
    EXPECT_FALSE(Exists(m_root + "/Games")) << "the folders the install made are gone";
    EXPECT_FALSE(Exists(UserMenu() + "/Halvorn.desktop"));
    EXPECT_FALSE(Exists(UserMenu() + "/Halvorn Web Site.url"));
    EXPECT_FALSE(Exists(UserMenu() + "/Halvorn Support Web Site.url"));
    EXPECT_FALSE(Exists(m_root + "/Desktop/Halvorn.desktop"));
    EXPECT_TRUE(Exists(m_root + "/Desktop"));
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_NOWHERE);
    EXPECT_FALSE(InstallGetPath(MAX_PATH, found));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, REG_FOLDER));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, UNINSTALL_KEY));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, u"Software\\Tolvanor"));
}

TEST_F(InstRun, UninstallKeepsWhatTheInstallDidNotMake) {
    // The folder was there before, with the user's own files in it.
    mkdir((m_root + "/Games").c_str(), 0700);
    WriteText(m_root + "/Games/notes.txt", "mine");
    WriteText(m_root + "/Games/old.log", "mine too");
    const std::u16string program = Program(Target("/Games/Hv"));
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, program.c_str(), false));
    WriteText(m_root + "/Games/Hv.dat", "archive");
    InstallRemove();

    EXPECT_FALSE(Exists(m_root + "/Games/Hv"));
    EXPECT_FALSE(Exists(m_root + "/Games/Hv.dat"));
    EXPECT_EQ(ReadText(m_root + "/Games/notes.txt"), "mine");
    EXPECT_EQ(ReadText(m_root + "/Games/old.log"), "mine too");
}

TEST_F(InstRun, UninstallFollowsTheRecordNotThePath) {
    const std::u16string program = Program(Target());
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, program.c_str(), false));

    // Someone points "Path" at other files; only what the installation recorded may go.
    mkdir((m_root + "/Other").c_str(), 0700);
    for (const char* name : {"/Other/Hv", "/Other/Hv.dat", "/Other/a.log"})
        WriteText(m_root + name, "not the game's");
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_USER, REG_FOLDER, OS_KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    OsRegWriteString(key, u"Path", Program(m_root + "/Other/Hv").c_str());
    OsRegCloseKey(key);
    InstallRemove();

    for (const char* name : {"/Other/Hv", "/Other/Hv.dat", "/Other/a.log"})
        EXPECT_EQ(ReadText(m_root + name), "not the game's") << name;
    // The launchers are the installation's own, wherever "Path" points.
    EXPECT_FALSE(Exists(UserMenu() + "/Halvorn.desktop"));
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, REG_FOLDER));
}

TEST_F(InstRun, MachineWideWhenTheMachineBranchIsWritable) {
    OsRegStoreSetMachineWritable(true);
    const std::string machineTarget = Target("/A/Hv");
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, Program(machineTarget).c_str(), false));
    char16_t found[MAX_PATH];
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_MACHINE);
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, REG_FOLDER)) << "per-user steps are skipped";
    EXPECT_TRUE(Exists(MachineMenu() + "/Halvorn.desktop"));
    EXPECT_FALSE(Exists(UserMenu()));
    EXPECT_FALSE(Exists(m_root + "/Desktop/Halvorn.desktop")) << "no common desktop here";

    // A later per-user install, found first; its uninstall leaves the machine's alone.
    OsRegStoreSetMachineWritable(false);
    const std::string userTarget = Target("/B/Hv");
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, Program(userTarget).c_str(), false));
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_USER);
    InstallRemove();
    EXPECT_FALSE(Exists(userTarget));
    EXPECT_FALSE(Exists(UserMenu() + "/Halvorn.desktop"));
    EXPECT_TRUE(Exists(machineTarget));
    EXPECT_TRUE(Exists(MachineMenu() + "/Halvorn.desktop"));
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_MACHINE);
    EXPECT_EQ(std::u16string(found), Program(machineTarget));

    // Then the machine-wide one, by someone who may write the machine branch.
    OsRegStoreSetMachineWritable(true);
    InstallRemove();
    EXPECT_FALSE(Exists(m_root + "/A"));
    EXPECT_FALSE(Exists(MachineMenu() + "/Halvorn.desktop"));
    EXPECT_EQ(InstallReadRegString(u"Path", MAX_PATH, found), INSTALL_FOUND_NOWHERE);
}

TEST_F(InstRun, FailedRequiredStepRollsEverythingBack) {
    // Neither registry branch can be written: a file stands where the store's folder would.
    WriteText(m_root + "/blocked", "");
    OsRegStoreSetFolder((m_root + "/blocked/config").c_str());
    EXPECT_FALSE(InstallRun(IMAGE, IMAGE_BYTES, Program(Target()).c_str(), true));
    EXPECT_FALSE(Exists(m_root + "/Games")) << "image and folders are undone";
    EXPECT_FALSE(Exists(UserMenu()));
    EXPECT_EQ(LastHandOver().calls, 0);
}

TEST_F(InstRun, InstallingOverTheRunningProgramWritesTheTmpName) {
    char16_t running[MAX_PATH];
    ASSERT_TRUE(PathGetProgramFile(running, MAX_PATH));
    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, running, true));
    char16_t tmp[MAX_PATH];
    PathSetExt(tmp, running, u".tmp", MAX_PATH);
    EXPECT_EQ(LastHandOver().path, std::u16string(tmp));
    char host[OS_HOST_PATH_BYTES];
    ASSERT_TRUE(OsPathToPosix(host, sizeof(host), tmp));
    EXPECT_EQ(ReadText(host), std::string(IMAGE, IMAGE_BYTES));
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, REG_FOLDER, u"Path"), running);
    // Not uninstalled: that would remove the running program, as it should for a real one.
    unlink(host);
}

TEST_F(InstRun, TerritoryAndChaptersGoWhereTheProgramIsInstalled) {
    InstallSetTerritory(3);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), -1) << "nothing is written before an install";
    EXPECT_FALSE(KeyExists(OS_REG_ROOT_USER, REG_FOLDER));

    ASSERT_TRUE(InstallRun(IMAGE, IMAGE_BYTES, Program(Target()).c_str(), false));
    InstallSetTerritory(4);
    InstallSetChapter(2);
    EXPECT_EQ(InstallGetTerritory(), 4);
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, REG_FOLDER, u"Chapter 2"), u"1");
    EXPECT_EQ(ReadValue(OS_REG_ROOT_USER, REG_FOLDER, u"Territory"), u"")
        << "the territory is a number";

    // Found per-user first, then for the machine.
    OsRegStoreSetMachineWritable(true);
    OsRegKey* machine = OsRegCreateKey(OS_REG_ROOT_MACHINE, REG_FOLDER, OS_KEY_ALL_ACCESS);
    OsRegWriteDword(machine, u"Territory", 6);
    OsRegWriteString(machine, u"CD", u"D:\\");
    OsRegCloseKey(machine);
    EXPECT_EQ(InstallGetTerritory(), 4);
    char16_t cd[16];
    InstallGetCdPath(cd, 16);
    EXPECT_EQ(std::u16string(cd), u"D:\\");
}

std::vector<std::u16string> PlannedPaths(const InstallActionList& list) {
    std::vector<std::u16string> paths;
    for (InstallAction* a = list.Head(); a; a = list.Next(a)) {
        char16_t path[MAX_PATH];
        if (a->PlannedPath(path, MAX_PATH))
            paths.push_back(path);
    }
    return paths;
}

bool Has(const std::vector<std::u16string>& paths, const std::u16string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::u16string& FolderRoot() {
    static std::u16string s_root;
    return s_root;
}

// Every special folder exists except the desktops.
bool FakeFolder(unsigned csidl, unsigned chars, char16_t* path) {
    const unsigned id = csidl & 0xFF;
    if (id == OS_CSIDL_DESKTOPDIRECTORY || id == OS_CSIDL_COMMON_DESKTOPDIRECTORY)
        return false;
    char16_t name[16];
    StrPrintf(name, 16, u"\\csidl%02x", id);
    StrCopy(path, (FolderRoot() + name).c_str(), chars);
    return true;
}

TEST_F(InstRun, RemovalPlanCoversGamesFolderMediaCenterAndLeftovers) {
    FolderRoot() = Program(m_root);
    m_hooks = {FakeFolder, FakeDiskFree, CatchMessage, true};
    const std::u16string program = Program(Target());
    const std::u16string dir = Program(m_root + "/Games/Halvorn");
    const std::u16string base = FolderRoot();
    const std::u16string guid = u"{12345678-1234-5678-9ABC-DEF001234567}";
    InstallActionList list;
    InstallActionListInit(&list);
    InstallBuildActions(&list, program.c_str(), program.c_str(), nullptr, 0);
    const std::vector<std::u16string> paths = PlannedPaths(list);
    InstallDestroyActions(&list);

    for (const char16_t* appData : {u"\\csidl23", u"\\csidl1c"}) {
        const std::u16string games =
            base + appData + u"\\Microsoft\\Windows\\GameExplorer\\" + guid;
        EXPECT_TRUE(Has(paths, games + u"\\PlayTasks\\0\\Play.desktop"));
        EXPECT_TRUE(Has(paths, games + u"\\SupportTasks\\0\\Halvorn Web Site.desktop"));
        EXPECT_TRUE(Has(paths, games + u"\\SupportTasks\\1\\Halvorn Support Web Site.desktop"));
    }
    EXPECT_TRUE(Has(paths, base + u"\\csidl23\\Media Center Programs\\Halvorn.mcl"));
    EXPECT_TRUE(Has(paths, dir + u"\\Halvorn.desktop")) << "the -mce launcher";
    EXPECT_TRUE(Has(paths, base + u"\\csidl17\\Halvorn\\Halvorn.desktop"));
    EXPECT_TRUE(Has(paths, base + u"\\csidl02\\Halvorn\\Halvorn Web Site.url"));
    EXPECT_TRUE(Has(paths, dir + u"\\Hv.dat"));
    EXPECT_TRUE(Has(paths, dir + u"\\Hv.tmp"));
    EXPECT_TRUE(Has(paths, dir + u"\\*.log"));
    for (const std::u16string& path : paths)
        EXPECT_EQ(path.find(u"csidl10"), std::u16string::npos) << "no desktop folder, no step";

    // An install plan has none of the removal steps.
    InstallActionListInit(&list);
    InstallBuildActions(&list, program.c_str(), program.c_str(), IMAGE, IMAGE_BYTES);
    const std::vector<std::u16string> install = PlannedPaths(list);
    InstallDestroyActions(&list);
    EXPECT_FALSE(Has(install, dir + u"\\Hv.dat"));
    for (const std::u16string& path : install)
        EXPECT_EQ(path.find(u"GameExplorer"), std::u16string::npos);
}

TEST(InstRunPlan, ScopeFilterAndWalk) {
    struct Case {
        unsigned flags;
        unsigned scopes;
        bool skipped;
    };
    const Case cases[] = {
        {0, 1, false}, {0, 2, false}, {1, 0, false}, {2, 0, false}, {1, 1, false},
        {2, 1, true},  {1, 2, true},  {6, 1, true},  {13, 2, true}, {4, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallScopeSkips(c.flags, c.scopes), c.skipped) << c.flags << "/" << c.scopes;
}

TEST(InstRunText, MediaCenterDescription) {
    TArray<char> text;
    InstallBuildMediaCenterText("Halvorn", "C:\\Games\\Halvorn.lnk", &text);
    text.Add(0);
    EXPECT_STREQ(text.Ptr(), "<application\r\n"
                             "\tTitle = \"Halvorn\"\r\n"
                             "\tID = \"\"\r\n"
                             "\tRun = \"C:\\Games\\Halvorn.lnk\"\r\n"
                             "\tBGColor = \"RGB(0,0,0)\" \r\n"
                             "\tName = \"Halvorn\"\r\n"
                             "\tCompanyName = \"Tolvanor\"\r\n"
                             "\tStartImage = \"Halvorn.jpg\" \r\n"
                             "\tThumbnailImage = \"Halvorn.jpg\" \r\n"
                             "\tSharedViewport = \"\"\r\n"
                             "\tNowPlayingDirective = \"\"\r\n"
                             ">\r\n"
                             "    <capabilitiesRequired\r\n"
                             "        directX=\"True\"\r\n"
                             "        audio=\"False\"\r\n"
                             "        video=\"False\"\r\n"
                             "        intensiveRendering=\"True\"\r\n"
                             "        console=\"False\"\r\n"
                             "    />\r\n"
                             "</application>\r\n");
}

} // namespace

} // namespace instrun_test
