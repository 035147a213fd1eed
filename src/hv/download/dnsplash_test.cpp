// The start-up patch screen against a loopback file peer, headless, on a simulated clock
// that moves by the loop's own sleeps. The test looks at each window as it is pumped and
// answers it like a user would; waits only turn a hang into a failure.
#include "hv/download/dnsplash.h"

#include "hv/alert/alerttest.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dndlg.h"
#include "hv/download/dntest.h"
#include "hv/download/dntrack.h"
#include "hv/download/downloadapi.h"
#include "hv/sign/signtestkey.h"

#include "base/file/exearchive.h"
#include "base/os/win32/ospatchint.h"
#include "base/rtl/prop.h"
#include "base/services/dnsname.h"
#include "hv/const/constfile.h"
#include "hv/const/consttxt.h"
#include "net/filecli/fcarchive.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/oslookup.h"
#include "tools/filepeer/filepeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace dntest;

// The id the file peer serves its dependency table under; it must differ from the content ids 201
// and 202 and from the program's id.
constexpr uint32_t DEP_TABLE = 30001;
// One above the built-in id is enough for the announced program to count as newer.
constexpr uint32_t NEWER_PROGRAM = CONST_PROGRAM_FILE_ID + 1;

// Simulated milliseconds. Only SIM_CLOCK's sleep moves them, and SetUp puts them back to 5000 so
// each test starts from the same time.
std::atomic<uint32_t> s_now{5000};

// The loop's sleeps move the clock; a real millisecond lets the network threads run.
constexpr DnClock SIM_CLOCK = {[] { return s_now.load(); },
                               [](uint32_t ms) {
                                   // The clock moves by the full amount while the thread sleeps
                                   // one real millisecond, so a wait of 200 ms passes about 200
                                   // times faster than it claims to.
                                   s_now += ms;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }};

// Holds copies of both strings, so a test can read them after the hook has returned.
struct Launch {
    std::u16string program;
    std::u16string commandLine;
};

// Shared between the launch hook, which is a plain function and can't capture a test's locals, and
// the tests. SetUp empties it.
std::vector<Launch>& Launches() {
    static std::vector<Launch> s_launches;
    return s_launches;
}

// Records the launch and reports success, so the patcher goes on as if the program had started
// although no process is created.
bool CatchLaunch(const char16_t* program, const char16_t* commandLine) {
    Launches().push_back({program, commandLine});
    return true;
}

bool Loopback(const char* name, uint32_t* ip) {
    if (std::strncmp(name, "File", 4) != 0)
        return false;
    *ip = 0x7F000001;
    return true;
}

// The texts a window shows, for telling its layouts apart.
std::set<std::string> Texts(const DnDlg* window) {
    std::set<std::string> texts;
    for (const AlertCtl* control : window->AlertWndControls()) {
        if (!control->m_text.empty())
            texts.insert(control->m_text);
    }
    return texts;
}

// Looks the text up by its id and needs a control whose whole text equals it; part of a longer
// line doesn't count.
bool Shows(const DnDlg* window, unsigned textId) {
    return dntest::Shows(window, ConstTxtEmbGet(textId));
}

// The program image without a signature. Tests sign it before serving it, and compare what was
// written or installed with these bytes.
const std::vector<uint8_t> IMAGE = FilePeerContent(77, 20000, false);

// Gives each test its own folder, archive path, simulated clock, fake installer and release key. A
// test starts a peer, sets OnPump to answer the windows, and then calls Run, which returns once
// the start has ended either way.
class Splash : public AlertHeadlessTest {
protected:
    void SetUp() override {
        AlertHeadlessTest::SetUp();
        const char* base = std::getenv("HV_TEST_DIR");
        // The process id and the test's name keep parallel runs apart. An empty HV_TEST_DIR counts
        // as unset.
        m_host = std::string(base && *base ? base : "/tmp") + "/dnsplash-" +
                 std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(m_host);
        std::filesystem::create_directories(m_host);
        char16_t folder[MAX_PATH];
        OsPathFromPosix(folder, MAX_PATH, m_host.c_str());
        DnArchiveSetPath((std::u16string(folder) + u"\\Hv.dat").c_str());
        // This also resets World(), so a test changes fields such as installed only after SetUp.
        UseFolder(m_host);
        OsLookupSetHook(Loopback);
        s_now = 5000;
        DnSetClock(&SIM_CLOCK);
        DnDlgSetHook(PumpHook, nullptr);
        IOsPatchReset();
        // A default patch record replaces whatever an earlier test left behind.
        ASSERT_TRUE(IOsPatchRecordSave(OsPatchRecord()));
        OsPatchSetLaunchHook(CatchLaunch);
        Launches().clear();
        // The test key stands in for the release key, so files from SignWithTestKey verify and
        // everything else fails.
        SignSetReleaseKey(signtest::PublicText().c_str());
    }
    void TearDown() override {
        // The downloader stops first, while the clock, the hooks and the archive path it was
        // started with are still in place. The folder is removed only after that.
        Stop();
        // The callback captures the finished test's locals by reference, so it must not outlive
        // them.
        OnPump() = nullptr;
        SignSetReleaseKey(nullptr);
        IOsPatchReset();
        DnDlgSetHook(nullptr, nullptr);
        DnSetClock(nullptr);
        OsLookupSetHook(nullptr);
        DnSplashSetHooks(nullptr);
        DnArchiveSetPath(nullptr);
        std::filesystem::remove_all(m_host);
        AlertHeadlessTest::TearDown();
    }

    // A file peer announcing the program file id, serving it and two content files.
    void StartPeer(uint32_t programFileId, const std::vector<uint8_t>& programFile) {
        FilePeerConfig config;
        config.depTableFileId = DEP_TABLE;
        config.programFileId = programFileId;
        m_peer = FilePeerStart(config);
        ASSERT_TRUE(m_peer);
        // Each entry is a file id, its base id and the base ids it depends on: file 202 has base
        // 102 and depends on base 101, which is file 201.
        FilePeerAddFile(m_peer, DEP_TABLE, FilePeerDepTable({{201, 101, {}}, {202, 102, {101}}}));
        FilePeerAddFile(m_peer, 201, FilePeerContent(1, 3000, true));
        FilePeerAddFile(m_peer, 202, FilePeerContent(2, 5000, false));
        FilePeerAddFile(m_peer, programFileId, programFile);
        // The port is known only once the peer runs, and Run writes it into the archive's profile,
        // so StartPeer comes before Run.
        m_port = FilePeerGetPort(m_peer);
    }

    // The downloader's start as the first event context runs it.
    bool Run(bool install, bool image) {
        // The archive must be open before PrepareStart, which writes the peer's port into it. The
        // result is DownloadStart's own: true means on into the game.
        EXPECT_TRUE(DnArchiveOpen(true));
        m_open = true;
        m_context = PrepareStart(Archive(), m_port);
        return DownloadStart(install, image, false, 0, false);
    }
    // May run twice, once in a test's loop and again in TearDown, so each member is cleared as it
    // is released. The context stops being the current one before it is destroyed.
    void Stop() {
        PropContextSet(nullptr);
        if (m_open)
            DownloadStop();
        m_open = false;
        if (m_context)
            PropContextDestroy(m_context);
        m_context = nullptr;
        FilePeerStop(m_peer);
        m_peer = nullptr;
        DownloadSetEnabled(false);
    }

    static ExeArchive* Archive() { return DnArchiveGetInterface(); }
    // Searches the requests the current peer has received; those made to a peer stopped earlier
    // are not included.
    bool Requested(uint32_t fileId) const {
        for (const FilePeerRequest& request : FilePeerRequests(m_peer)) {
            if (request.fileId == fileId)
                return true;
        }
        return false;
    }
    std::string Host(const char* name) const { return m_host + "/" + name; }
    // A file that doesn't exist reads as an empty string.
    std::string ReadHost(const char* name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_host;
    FilePeer* m_peer = nullptr;
    uint16_t m_port = 0;
    PropContext* m_context = nullptr;
    bool m_open = false;
};

} // namespace

TEST_F(Splash, BuiltInProgramGoesOnToTheContent) {
    StartPeer(CONST_PROGRAM_FILE_ID, signtest::SignWithTestKey(IMAGE));
    bool statusShown = false;
    OnPump() = [&](DnDlg* window) {
        // Remembers a match from any pump, because the layout may have changed again by the time
        // Run returns.
        statusShown = statusShown || (window->DnDlgFind(2) && window->DnDlgFind(3));
    };
    EXPECT_TRUE(Run(false, false));
    EXPECT_TRUE(statusShown) << "the patch window's status layout";
    EXPECT_FALSE(Requested(CONST_PROGRAM_FILE_ID)) << "the built-in program is current";
    EXPECT_TRUE(Requested(DEP_TABLE));
    EXPECT_TRUE(Launches().empty());
    ASSERT_NE(DnSplashWindow(), nullptr) << "the window stays until the interface is up";
    // Ending the startup is what takes down the window that Run left open.
    DownloadEndStartup();
    EXPECT_EQ(DnSplashWindow(), nullptr);
}

// A first install lacks the start-up content: the patch screen fetches the whole manifest
// (each file its own base id, as a server built from an archive lists them) before the game.
TEST_F(Splash, StartupContentArrivesBeforeTheGame) {
    StartPeer(CONST_PROGRAM_FILE_ID, signtest::SignWithTestKey(IMAGE));
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    ASSERT_GT(count, 0u);
    std::vector<FilePeerDep> table = {{201, 101, {}}, {202, 102, {101}}};
    for (unsigned i = 0; i < count; ++i) {
        // The file id serves as its own base id here, which is why the currency check below passes
        // the same id twice.
        table.push_back({ids[i], ids[i], {}});
        FilePeerAddFile(m_peer, ids[i], FilePeerContent(ids[i], 64, true));
    }
    // Replaces the table StartPeer added under the same id, and has to happen before Run connects.
    // Files 201 and 202 stay listed so the test can show that they aren't fetched.
    FilePeerAddFile(m_peer, DEP_TABLE, FilePeerDepTable(table));
    EXPECT_TRUE(Run(false, false));
    unsigned current = 0;
    for (unsigned i = 0; i < count; ++i)
        current += FcArchiveIsCurrent(Archive(), ids[i], ids[i]) ? 1 : 0;
    EXPECT_EQ(current, count);
    EXPECT_FALSE(Requested(201)) << "only the manifest is fetched ahead of need";
    DownloadEndStartup();
}

TEST_F(Splash, NewerSignedProgramIsPatchedInAndStarted) {
    StartPeer(NEWER_PROGRAM, signtest::SignWithTestKey(IMAGE));
    // Stands for the running program's file; its text is compared at the end to show that patching
    // left it alone.
    std::ofstream(Host("Hv"), std::ios::binary) << "the program as installed";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Run(false, false)) << "this run ends for the new program";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("starts in place of this run"),
              std::string::npos)
        << "a run without a screen ended without saying why";
    EXPECT_TRUE(Requested(NEWER_PROGRAM));
    ASSERT_EQ(Launches().size(), 1u);
    // Written beside the program under a patch name (".tmp", or ".000" when the folder
    // test left a ".tmp" the patcher does not own), and started from there.
    char launched[MAX_PATH * 3];
    // The buffer allows three bytes for each UTF-16 unit, the most one can take in UTF-8.
    ASSERT_TRUE(OsPathToPosix(launched, sizeof(launched), Launches()[0].program.c_str()));
    const std::string name = std::filesystem::path(launched).filename().string();
    EXPECT_TRUE(name == "Hv.tmp" || name == "Hv.000") << name;
    std::ifstream in(launched, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(written == std::string(IMAGE.begin(), IMAGE.end()))
        << "the image without its signature";
    EXPECT_EQ(ReadHost("Hv"), "the program as installed") << "replaced only by the next start";
}

TEST_F(Splash, UnsignedOrAlteredProgramIsRefusedAndNeverStarted) {
    std::vector<uint8_t> altered = signtest::SignWithTestKey(IMAGE);
    // Flips one bit inside the image and leaves the appended signature as it was, so the signature
    // no longer matches the bytes before it.
    altered[100] ^= 1;
    std::vector<uint8_t> foreign = IMAGE;
    // Has the right length for a signed file, but the last SIGN_BYTES bytes are filler, so the
    // length alone must not be enough.
    foreign.resize(IMAGE.size() + SIGN_BYTES, 0x5A);
    struct Case {
        const char* name;
        bool install;
        std::vector<uint8_t> file;
        unsigned failureText;
    };
    // The patch window reports the failure with text 21 and the installer window with text 9.
    const Case cases[] = {
        {"unsigned", false, IMAGE, 21},
        {"altered", false, altered, 21},
        {"foreign signature", false, foreign, 21},
        {"altered, installing", true, altered, 9},
        {"too short to be signed", true, std::vector<uint8_t>(100, 7), 9},
    };
    // Raised before each case, so the first uses NEWER_PROGRAM + 1. The archive is kept between
    // cases, and a new id ensures that no case finds a file from the one before.
    uint32_t fileId = NEWER_PROGRAM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World().installed = true; // straight to downloading when installing
        StartPeer(++fileId, c.file);
        bool failureShown = false;
        OnPump() = [&](DnDlg* window) {
            if (!failureShown && Shows(window, c.failureText)) {
                failureShown = true;
                // One click answers the failure: key 4 in the installer window, key 6 in the patch
                // window. The flag keeps later pumps from clicking again.
                Click(window, c.install ? 4 : 6);
            }
        };
        EXPECT_FALSE(Run(c.install, false));
        EXPECT_TRUE(failureShown);
        EXPECT_TRUE(Requested(fileId));
        EXPECT_FALSE(ExeArchiveStreamExists(Archive(), fileId, 0)) << "deleted from the archive";
        uint32_t low = 0, high = 0;
        EXPECT_FALSE(ExeArchiveGetIdRange(Archive(), FILECLI_BASE_PROGRAM, &low, &high))
            << "the download stayed under the program's base id " << low << ".." << high;
        EXPECT_TRUE(Launches().empty());
        EXPECT_EQ(World().installs, 0u);
        // The patch file may be missing or empty, but it must not hold any bytes of the refused
        // program.
        EXPECT_FALSE(std::filesystem::exists(Host("Hv.tmp")) && ReadHost("Hv.tmp").size());
        // Ends this case's peer and context before the next StartPeer and Run overwrite the
        // members that hold them.
        Stop();
    }
}

TEST_F(Splash, AProgramFileTheRunNeverCheckedIsNotKept) {
    StartPeer(NEWER_PROGRAM, IMAGE); // unsigned: it must never stay for a later start
    // The window goes away as soon as the file is stored, before the run can check it.
    OnPump() = [&](DnDlg* window) {
        // Looks in the archive at each pump, so the close lands between the file's arrival and the
        // run's own check of it.
        if (ExeArchiveStreamExists(Archive(), NEWER_PROGRAM, 0))
            window->OsDialogCloseWindow();
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Run(false, false));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Requested(NEWER_PROGRAM));
    EXPECT_FALSE(ExeArchiveStreamExists(Archive(), NEWER_PROGRAM, 0))
        << "an unchecked program file stayed in the archive";
    uint32_t low = 0, high = 0;
    EXPECT_FALSE(ExeArchiveGetIdRange(Archive(), FILECLI_BASE_PROGRAM, &low, &high))
        << "the download stayed under the program's base id";
    EXPECT_NE(said.find("Halvorn: the start ended"), std::string::npos) << said;
    EXPECT_TRUE(Launches().empty());
}

TEST_F(Splash, MissingProgramFileIsAFailedInstallation) {
    // A failed write or a repaired archive leaves the task complete without the file.
    ASSERT_TRUE(DnArchiveOpen(true));
    EXPECT_FALSE(DnSplashInstallProgram(NEWER_PROGRAM, 0));
    // This test opens the archive without Run, so Stop won't close it and the test releases it
    // here.
    DnArchiveRelease();
    EXPECT_TRUE(Launches().empty());
    EXPECT_EQ(World().installs, 0u);
}

TEST_F(Splash, WholeImageEndsAfterTheManifest) {
    // The unsigned image does no harm here: the announced id is the built-in one, so the program
    // is never requested.
    StartPeer(CONST_PROGRAM_FILE_ID, IMAGE);
    EXPECT_FALSE(Run(false, true)) << "a whole image never goes into the game";
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), 201, 101)) << "every file of the table";
    EXPECT_TRUE(FcArchiveIsCurrent(Archive(), 202, 102));
    EXPECT_FALSE(Requested(CONST_PROGRAM_FILE_ID));
}

TEST_F(Splash, NoServerShowsTheFailureAndOkEndsTheStart) {
    // Names that resolve nowhere and a port nobody listens on.
    OsLookupSetHook(nullptr);
    // The top-level name "invalid" is reserved and never resolves, so the lookup fails on every
    // network.
    ASSERT_TRUE(DnsSetBaseName(0, "halvorn.invalid"));
    m_port = 1;
    bool failureShown = false;
    OnPump() = [&](DnDlg* window) {
        if (!failureShown && Shows(window, 8)) {
            failureShown = true;
            Click(window, 6);
        }
    };
    EXPECT_FALSE(Run(false, false));
    // TearDown doesn't restore the base name, so it is put back here before the next test.
    DnsSetBaseName(0, nullptr);
    EXPECT_TRUE(failureShown);
    EXPECT_EQ(DnSplashWindow(), nullptr);
}

TEST_F(Splash, AHeadlessRunWhoseServerGoesAwayEndsAndSaysWhy) {
    // The server's information carries a bad sequence byte on every connection: the file
    // client drops it each time and looks for a server again.
    FilePeerConfig config;
    config.depTableFileId = DEP_TABLE;
    config.programFileId = CONST_PROGRAM_FILE_ID;
    config.fault = FILEPEER_FAULT_BAD_SEQUENCE;
    // Far more faults than the run can make connections, so no later attempt succeeds.
    config.faultCount = 1000000;
    m_peer = FilePeerStart(config);
    ASSERT_TRUE(m_peer);
    m_port = FilePeerGetPort(m_peer);
    // Simulated time; the expected message gives these 1500 ms rounded up, as 2 s. No OnPump is
    // set, so the run has to end without an answer from a user.
    DnSplashSetServerWaitMs(1500);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Run(false, false)) << "a run without a file server went on";
    const std::string said = testing::internal::GetCapturedStderr();
    // The wait is a global setting that TearDown leaves alone, so the default is restored here.
    DnSplashSetServerWaitMs(0);
    EXPECT_NE(said.find("Halvorn: no file server answered for 2 s"), std::string::npos) << said;
    EXPECT_EQ(DnSplashWindow(), nullptr);
}

TEST_F(Splash, InstallerChoosesTheFolderThenInstallsTheSignedProgram) {
    StartPeer(CONST_PROGRAM_FILE_ID, signtest::SignWithTestKey(IMAGE));
    std::vector<std::string> layouts;
    bool glowBeforeFolder = false;
    bool folderShown = false;
    OnPump() = [&](DnDlg* window) {
        std::string layout;
        if (Shows(window, 15)) {
            layout = "connecting";
            glowBeforeFolder = glowBeforeFolder || window->DnDlgFind(1);
        } else if (window->DnDlgFind(2) && window->DnDlgFind(3))
            layout = "folder";
        else if (Shows(window, 16))
            layout = "downloading";
        // Skips pumps that match no layout and repeats of the last one, so layouts lists the
        // changes in order and the folder is accepted only once.
        if (layout.empty() || (!layouts.empty() && layouts.back() == layout))
            return;
        if (layout == "folder") {
            folderShown = Shows(window, m_host);
            // Key 3 accepts the folder offered. This step appears because World().installed is
            // false after SetUp.
            Click(window, 3);
        }
        layouts.push_back(layout);
    };
    EXPECT_FALSE(Run(true, false)) << "the installed program takes over";
    EXPECT_TRUE(folderShown) << "the folder field shows the host's form of the folder";
    EXPECT_EQ(layouts, (std::vector<std::string>{"connecting", "folder", "downloading"}));
    EXPECT_TRUE(glowBeforeFolder);
    EXPECT_EQ(World().folderChecks, 1u) << "the chosen folder is checked once";
    ASSERT_EQ(World().installs, 1u);
    EXPECT_EQ(World().installedImage, IMAGE) << "only the verified image";
    EXPECT_EQ(World().installedTarget, World().folder + u"\\Hv");
    EXPECT_TRUE(Launches().empty()) << "the installer hands over, not the patcher";
}

TEST_F(Splash, ConnectingAnimationWaitsForTheConnection) {
    EXPECT_EQ(DnSplashConnectingValue(0), 0u);
    unsigned last = 0;
    // Steps through two minutes in 25 ms steps: the bar may stand still but never falls back, and
    // it stays below 4096.
    for (uint32_t e = 0; e <= 120000; e += 25) {
        const unsigned value = DnSplashConnectingValue(e);
        ASSERT_GE(value, last) << e << " ms";
        ASSERT_LT(value, 4096u) << e << " ms: full only once connected";
        last = value;
    }
    EXPECT_LT(DnSplashConnectingValue(20000), 4095u);
    // At 20 s the bar is still short of 4095; by 45169 ms it has reached it, and it holds there
    // however long the connection takes.
    EXPECT_EQ(DnSplashConnectingValue(45169), 4095u) << "where the count would run out";
    EXPECT_EQ(DnSplashConnectingValue(120000), 4095u);
}

TEST_F(Splash, PromptOffersItsChoices) {
    struct Case {
        const char* name;
        bool uninstall;
        bool cafe;
        uint32_t click; // 0: close the window
        std::vector<unsigned> texts;
        unsigned answer;
    };
    // The cafe case shows texts 2 and 6 in place of 1 and 3, and uninstalling drops text 3 along
    // with button 1.
    const Case cases[] = {
        {"run here", false, false, 1, {0, 1, 3, 4, 5}, DOWNLOAD_INSTALL_RUN_INSTALLED},
        {"cafe patch", false, true, 1, {0, 2, 6, 4, 5}, DOWNLOAD_INSTALL_RUN_INSTALLED},
        {"reinstall", false, false, 2, {0, 1, 3, 4, 5}, DOWNLOAD_INSTALL_RUN_HERE},
        {"uninstall", true, false, 3, {0, 1, 4, 5}, DOWNLOAD_INSTALL_UNINSTALL},
        {"closed", true, false, 0, {0, 1, 4, 5}, DOWNLOAD_INSTALL_QUIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> shown;
        bool answered = false;
        OnPump() = [&](DnDlg* window) {
            if (answered)
                return;
            // Set before anything else, so later pumps neither repeat the checks nor post a second
            // answer.
            answered = true;
            shown = Texts(window);
            EXPECT_EQ(window->DnDlgFind(1) != nullptr, !c.uninstall);
            if (c.click)
                Click(window, c.click);
            else
                GdiWndPostClose(window->OsDialogGetWindow());
        };
        EXPECT_EQ(DnSplashPrompt(u"C:\\Games\\Halvorn\\Hv", c.uninstall, c.cafe), c.answer);
        EXPECT_TRUE(shown.count("/Games/Halvorn/Hv")) << "the location as the host names it";
        for (unsigned text : c.texts)
            EXPECT_TRUE(shown.count(ConstTxtEmbGet(text))) << "text " << text;
        EXPECT_EQ(shown.count(ConstTxtEmbGet(2)) != 0, c.cafe);
    }
}
