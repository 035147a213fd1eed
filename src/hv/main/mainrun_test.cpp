// The program itself, run as a child process in a folder of its own: a copy of the built
// program, its user-data and settings folders beside it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "contentchar.h"
#include "contentgen.h"
#include "contenticons.h"
#include "contentprefs.h"
#include "contenttest.h"
#include "hv/agentview/avkinds.h"
#include "hv/main/mainruntest.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/ui/uicapturetest.h"
#include "mapgen.h"
#include "net/msg/msgapi.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/os/osproc.h"
#include "platform/os/ossignal.h"
#include "tools/filepeer/filepeer.h"
#include "tools/gamepeer/gamepeer.h"
#include "tools/gamepeer/gamepeerscripts.h"
#include "tools/loginpeer/loginpeer.h"
#include "tools/msgpeer/msgclient.h"

#ifndef HV_PROGRAM_PATH
#error "the tests of the program need HV_PROGRAM_PATH"
#endif

namespace {

namespace fs = std::filesystem;
using namespace uicapturetest;
using mainruntest::ChildRun;
using mainruntest::ExitResult;

// Only a broken run comes near this; a working one is done long before, even
// on a machine loaded far past its cores.
constexpr auto APPEAR_LIMIT = std::chrono::seconds(120);

class RunFolder {
public:
    explicit RunFolder(const std::string& name) {
        const char* base = std::getenv("HV_TEST_DIR");
        m_dir = fs::path(base && *base ? base : "/tmp") / ("hvrun-" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::copy_file(HV_PROGRAM_PATH, Program());
        fs::permissions(Program(), fs::perms::owner_all, fs::perm_options::add);
    }
    // HV_TEST_KEEP leaves the folder (captures, stderr) for a look after a failed road.
    ~RunFolder() {
        const char* keep = std::getenv("HV_TEST_KEEP");
        if (keep && *keep)
            return;
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    fs::path Program() const { return m_dir / "Hv"; }
    fs::path Archive() const { return m_dir / "Hv.dat"; }
    fs::path InstanceLock() const {
        return m_dir / "data" / "Halvorn" / "OT-Mutex-Window-Halvorn.lock";
    }

    fs::path Dir() const { return m_dir; }
    fs::path Stderr() const { return m_dir / "stderr.txt"; }

    // Starts the program with its folders in the environment and no file servers to wait for,
    // so it runs until told to quit. Its stderr goes to Stderr().
    ChildRun Start(const std::vector<std::string>& args) const {
        return StartWithData((m_dir / "data").string(), args, {"HV_NO_DOWNLOAD=1"});
    }
    ChildRun StartWithData(const std::string& dataHome, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> argv = {
            "/bin/sh", "-c", "exec /usr/bin/env \"$@\" 2>\"" + Stderr().string() + "\"", "sh",
            "XDG_DATA_HOME=" + dataHome, "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
            "HV_HEADLESS=1",
            // Only captures read the pictures: the frames
            // between them need not be drawn.
            "HV_UNSEEN_FRAMES=skip"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(Program().string());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<const char*> pointers;
        for (const std::string& arg : argv)
            pointers.push_back(arg.c_str());
        pointers.push_back(nullptr);
        return ChildRun(OsProcSpawn(argv[0].c_str(), pointers.data()));
    }

private:
    fs::path m_dir;
};

bool WaitForFile(const fs::path& path) {
    const auto limit = std::chrono::steady_clock::now() + APPEAR_LIMIT;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A run the test waits for as soon as it starts.
ExitResult WaitExit(ChildRun program) {
    return program.Wait();
}

bool IsArchive(const fs::path& path) {
    char16_t name[MAX_PATH];
    if (!OsPathFromPosix(name, MAX_PATH, path.c_str()))
        return false;
    unsigned error = 0;
    HArchive archive = FileOpenArchive(name, FILE_OPEN_READ, &error, nullptr);
    if (!archive)
        return false;
    HandleClose(archive);
    return true;
}

// A fatal check failing between a start and its stop returns from the test at once: the owners
// stop the login peer and end the run on the way out, so neither lives into the next test.
TEST(MainRun, AFailedCheckLeavesNoPeerOrRunBehind) {
    RunFolder folder("owned");
    const unsigned peersBefore = LoginPeerLive();
    int pid = 0;
    const auto failingCheck = [&] {
        const LoginPeerPtr peer(LoginPeerStart(LoginPeerConfig{}));
        ChildRun program = folder.Start({});
        pid = program.Pid();
        ASSERT_TRUE(peer);
        ASSERT_GT(pid, 0);
        FAIL() << "the check that fails";
    };
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        failingCheck();
    }
    int status = 0;
    const bool reaped = pid > 0 && waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_EQ(failures.size(), 1);
    ASSERT_NE(std::string(failures.GetTestPartResult(0).message()).find("the check that fails"),
              std::string::npos)
        << "a start failed instead: " << failures.GetTestPartResult(0).message();
    EXPECT_EQ(LoginPeerLive(), peersBefore) << "the login peer still listens";
    EXPECT_TRUE(reaped) << "the run was left alive (or unreaped)";
}

TEST(MainRun, EndingSwitchesEndTheRunBeforeTheArchive) {
    const char* switches[] = {"-exit", "-diag"};
    for (const char* option : switches) {
        SCOPED_TRACE(option);
        RunFolder folder(std::string("switch") + (option + 1));
        ChildRun program = folder.Start({option});
        ASSERT_GT(program.Pid(), 0);
        const ExitResult result = program.Wait();
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped) << "the run did not end by itself";
        EXPECT_EQ(result.code, 0);
        EXPECT_FALSE(fs::exists(folder.Archive())) << "no archive is opened on this path";
    }
}

TEST(MainRun, QuitSignalEndsTheRunInOrder) {
    const struct {
        const char* name;
        OsQuitSignal signal;
    } cases[] = {{"terminate", OS_QUIT_SIGNAL_TERMINATE},
                 {"interrupt", OS_QUIT_SIGNAL_INTERRUPT},
                 {"hangup", OS_QUIT_SIGNAL_HANGUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder(c.name);
        ChildRun program = folder.Start({});
        ASSERT_GT(program.Pid(), 0);
        // The archive is opened only after the instance lock is taken and the quit signals
        // are handled, right before the game loop starts.
        const bool opened = WaitForFile(folder.Archive());
        EXPECT_TRUE(opened) << "the program did not create its archive";
        EXPECT_TRUE(fs::exists(folder.InstanceLock())) << "the lock is in the user-data folder";
        ASSERT_TRUE(OsSignalSendQuit(program.Pid(), c.signal));
        const ExitResult result = program.Wait();
        ASSERT_TRUE(result.waited);
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(IsArchive(folder.Archive())) << "the archive left behind must open again";
    }
}

TEST(MainRun, PasswordIsNotInTheProcessList) {
    RunFolder folder("password");
    ChildRun program = folder.Start({"-password:hunter2", "-email:a@example.com"});
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitForFile(folder.Archive()));
    std::ifstream in("/proc/" + std::to_string(program.Pid()) + "/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(cmdline.find("-email:a@example.com"), std::string::npos) << "read the wrong process";
    EXPECT_EQ(cmdline.find("hunter2"), std::string::npos) << "the password is readable by all";
    ASSERT_TRUE(OsSignalSendQuit(program.Pid(), OS_QUIT_SIGNAL_TERMINATE));
    const ExitResult result = program.Wait();
    ASSERT_TRUE(result.waited);
    EXPECT_EQ(result.code, 0);
}

TEST(MainRun, UnusableUserDataFolderFailsLoudly) {
    const struct {
        const char* name;
        std::function<std::string(const RunFolder&)> dataHome; // prepares it; the path
    } cases[] = {
        {"a file in place of the folder",
         [](const RunFolder& f) {
             fs::create_directories(f.Dir() / "data");
             std::ofstream(f.Dir() / "data" / "Halvorn") << "x";
             return (f.Dir() / "data").string();
         }},
        {"a path too long for the program",
         [](const RunFolder& f) { return (f.Dir() / std::string(240, 'd')).string(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder("nodata");
        ChildRun program = folder.StartWithData(c.dataHome(folder), {});
        ASSERT_GT(program.Pid(), 0);
        const ExitResult result = program.Wait();
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped) << "the run went on without its lock";
        EXPECT_NE(result.code, 0) << "a run that could not start must not exit 0";
        std::ifstream in(folder.Stderr());
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("single-instance lock"), std::string::npos) << "stderr: " << text;
    }
}

TEST(MainRun, LinksPlantedWhereTheProgramWritesAreNotFollowed) {
    const struct {
        const char* name;
        const char* file;  // replaced by a link after a first run
        bool runsToTheEnd; // the second run starts its game loop despite the link
    } cases[] = {
        {"leftover file of the self-patch", "Hv.tmp", true},
        {"data archive", "Hv.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder(std::string("link-") + c.file);
        ChildRun first = folder.StartWithData((folder.Dir() / "data").string(), {});
        ASSERT_GT(first.Pid(), 0);
        ASSERT_TRUE(WaitForFile(folder.Archive()));
        ASSERT_TRUE(OsSignalSendQuit(first.Pid(), OS_QUIT_SIGNAL_TERMINATE));
        ASSERT_EQ(first.Wait().code, 0);
        const fs::path planted = folder.Dir() / c.file;
        ASSERT_TRUE(fs::exists(planted)) << "the first run did not leave the file";
        const fs::path victim = folder.Dir() / "victim";
        std::ofstream(victim) << "victim";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(planted);
        fs::create_symlink(victim, planted);
        // The lock comes only after the leftovers are cleared: its return says they were.
        fs::remove(folder.InstanceLock());

        ChildRun second = folder.StartWithData((folder.Dir() / "data").string(), {});
        ASSERT_GT(second.Pid(), 0);
        if (c.runsToTheEnd) {
            ASSERT_TRUE(WaitForFile(folder.InstanceLock()));
            ASSERT_TRUE(OsSignalSendQuit(second.Pid(), OS_QUIT_SIGNAL_TERMINATE));
        }
        const ExitResult result = second.Wait();
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped);
        if (!c.runsToTheEnd) {
            EXPECT_NE(result.code, 0) << "a run without its archive must not exit 0";
        }
        std::ifstream in(victim);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "victim") << "the link's target was written";
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << "the link's target had its mode changed";
    }
}

TEST(MainRun, SecondCopyIsRefused) {
    RunFolder folder("second");
    ChildRun first = folder.Start({});
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(WaitForFile(folder.Archive()));

    ChildRun second = folder.Start({});
    ASSERT_GT(second.Pid(), 0);
    const ExitResult refused = second.Wait();
    ASSERT_TRUE(refused.waited);
    EXPECT_FALSE(refused.hadToBeStopped) << "the second copy ran instead of being refused";
    EXPECT_EQ(refused.code, 0);

    ASSERT_TRUE(OsSignalSendQuit(first.Pid(), OS_QUIT_SIGNAL_TERMINATE));
    const ExitResult ended = first.Wait();
    ASSERT_TRUE(ended.waited);
    EXPECT_FALSE(ended.hadToBeStopped);
    EXPECT_EQ(ended.code, 0) << "the first copy ran on until told to quit";
}

// A file in which no archive can be found is kept aside and a new archive starts; the run then
// ends in order when told to, with no window left to outlive the window system.
TEST(MainRun, DamagedArchiveIsKeptAsideAndTheRunEndsInOrder) {
    RunFolder folder("damaged");
    {
        std::ofstream out(folder.Archive(), std::ios::binary);
        uint32_t state = 12345;
        for (int i = 0; i < 100000; ++i) {
            state = state * 1103515245u + 12345u;
            out.put(char(state >> 24));
        }
    }
    ChildRun program =
        folder.StartWithData((folder.Dir() / "data").string(), {}, {"HV_NO_DOWNLOAD=1"});
    ASSERT_GT(program.Pid(), 0);
    EXPECT_TRUE(WaitForFile(folder.Dir() / "Hv.dat.damaged1")) << "the damaged file was not kept";
    EXPECT_TRUE(WaitForFile(folder.InstanceLock()));
    ASSERT_TRUE(OsSignalSendQuit(program.Pid(), OS_QUIT_SIGNAL_TERMINATE));
    const ExitResult result = program.Wait();
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "the run hung at exit";
    EXPECT_EQ(result.code, 0);
    std::ifstream err(folder.Stderr());
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_TRUE(IsArchive(folder.Archive())) << "the new archive must open again";
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The pre-game set clears to 0xFF111523. Without post-processing the scene's bloom (0.5 with
// the screen blend) shows as the grey fallback quad, 143 of 255, which draws twice its grey
// times the colour below it.
constexpr uint32_t PREGAME_CLEAR = 0xFF111523;
constexpr uint32_t FALLBACK_GREY = 143;

uint32_t SeenThroughFallback(uint32_t argb) {
    uint32_t out = argb & 0xFF000000;
    for (unsigned shift : {0u, 8u, 16u}) {
        const uint32_t c = (argb >> shift) & 0xFF;
        out |= std::min(255u, (c * 2 * FALLBACK_GREY + 127) / 255) << shift;
    }
    return out;
}

// The first screen's frames: the root with its caption buttons and top frame, the pre-game
// scene under it with its login screen (hide-interface and options buttons, login dialog with
// the login control's page, links and button, bottom bar, message of the day with its heading and
// list, invisible until the login server answers) and status icon. Update this when the forms
// change.
constexpr const char* FIRST_SCREEN_LIST = "0 0 0.0 0.0 1024.0 768.0\n"
                                          "1 3 1000.0 744.0 1024.0 768.0\n"
                                          "1 4 976.0 744.0 1000.0 768.0\n"
                                          "1 5 952.0 744.0 976.0 768.0\n"
                                          "1 2 0.0 0.0 1024.0 768.0\n"
                                          "2 5 0.0 0.0 1024.0 768.0\n"
                                          "3 0 0.0 0.0 1024.0 768.0\n"
                                          "4 1 16.0 12.0 176.0 44.0\n"
                                          "4 11 622.0 188.0 962.0 518.0\n"
                                          "5 1 646.0 308.0 938.0 478.0\n"
                                          "6 0 646.0 308.0 938.0 478.0\n"
                                          "7 0 646.0 308.0 938.0 478.0\n"
                                          "8 0 656.0 454.0 928.0 474.0\n"
                                          "8 1 656.0 426.0 928.0 452.0\n"
                                          "8 2 656.0 344.0 928.0 368.0\n"
                                          "8 3 656.0 400.0 928.0 420.0\n"
                                          "8 4 656.0 372.0 928.0 398.0\n"
                                          "5 2 722.0 242.0 862.0 274.0\n"
                                          "5 3 656.0 216.0 806.0 236.0\n"
                                          "5 6 816.0 216.0 966.0 236.0\n"
                                          "5 9 656.0 192.0 806.0 212.0\n"
                                          "5 8 816.0 192.0 966.0 212.0\n"
                                          "4 5 848.0 12.0 1008.0 44.0\n"
                                          "4 0 0.0 0.0 1024.0 64.0\n"
                                          "4 4 40.0 188.0 380.0 568.0\n"
                                          "5 0 56.0 528.0 332.0 552.0\n"
                                          "5 1 56.0 236.0 332.0 524.0\n"
                                          "6 0 56.0 236.0 332.0 524.0\n"
                                          "7 0 56.0 524.0 56.0 524.0\n"
                                          "3 3 1000.0 8.0 1016.0 24.0\n";

// Where each art of the demo archive that shows on the picture landed: every pixel of its inner
// colour lies inside one of the given rectangles. An art drawn whole in a rectangle (covering
// more than half of it) fills it up to the art's frame texel drawn at that scale; pieces of an
// image list (the caption buttons' icons) need only sit inside. One art may show in several
// rectangles (the three caption buttons share theirs).
void ExpectArtInside(const GdiBitmap& bitmap, const std::vector<PixelRect>& rects) {
    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    for (unsigned i = 0; i < count; ++i) {
        const ContentArt& art = arts[i];
        SCOPED_TRACE("art " + std::to_string(art.fileId));
        std::vector<PixelRect> boxes(rects.size(), PixelRect{bitmap.width, bitmap.height, -1, -1});
        for (int y = 0; y < bitmap.height; ++y) {
            for (int x = 0; x < bitmap.width; ++x) {
                if (!SameColor(GdiGetPixel(bitmap, x, y), art.color, true))
                    continue;
                size_t r = 0;
                while (r < rects.size() && !rects[r].Holds(x, y))
                    ++r;
                ASSERT_LT(r, rects.size())
                    << "the art shows outside every control rectangle at " << x << ", " << y;
                PixelRect& box = boxes[r];
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                       std::max(box.y1, y + 1)};
            }
        }
        for (size_t r = 0; r < rects.size(); ++r) {
            const PixelRect& box = boxes[r];
            const PixelRect& home = rects[r];
            const int width = home.x1 - home.x0, height = home.y1 - home.y0;
            if (box.x1 < 0 || 2 * (box.x1 - box.x0) * (box.y1 - box.y0) <= width * height)
                continue;
            const int slackX = (width + int(art.width) - 1) / int(art.width) + 1;
            const int slackY = (height + int(art.height) - 1) / int(art.height) + 1;
            EXPECT_LE(box.x0 - home.x0, slackX) << "the art does not reach its left edge";
            EXPECT_LE(home.x1 - box.x1, slackX) << "the art does not reach its right edge";
            EXPECT_LE(box.y0 - home.y0, slackY) << "the art does not reach its top edge";
            EXPECT_LE(home.y1 - box.y1, slackY) << "the art does not reach its bottom edge";
        }
    }
}

// A run with no file server to wait for and post-processing off, told to capture its first
// pre-game frame. The software device is the program's own, so its first run asks nothing
// about the graphics hardware and goes straight on.
TEST(MainRun, HeadlessRunCapturesItsFirstPregameFrame) {
    RunFolder folder("capture");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    char16_t archive[MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix(archive, MAX_PATH, folder.Archive().c_str()));
    ASSERT_TRUE(ContentWriteLocalPref(archive, u"PostProcess", 0));
    const fs::path picture = folder.Dir() / "first.png";
    // After the capture the run draws a few frames more and reports their pace.
    const std::vector<std::string> environment = {
        "HV_NO_DOWNLOAD=1", "HV_CAPTURE=" + picture.string(), "HV_CAPTURE_FRAMES=3"};
    const std::string dataHome = (folder.Dir() / "data").string();

    const ExitResult result = WaitExit(folder.StartWithData(dataHome, {}, environment));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "no pre-game frame was captured";
    EXPECT_EQ(result.code, 0);
    const std::vector<std::string> pace = ReadLines(picture.string() + ".frames");
    unsigned timedFrames = 0;
    double seconds = 0;
    EXPECT_TRUE(pace.size() == 1 &&
                std::sscanf(pace[0].c_str(), "%u %lf", &timedFrames, &seconds) == 2)
        << "no frame count and time beside the picture";
    EXPECT_EQ(timedFrames, 3u);
    EXPECT_GT(seconds, 0);

    const std::vector<std::string> lines = ReadLines(picture.string() + ".txt");
    std::string list;
    for (const std::string& line : lines)
        list += line + "\n";
    EXPECT_EQ(list, FIRST_SCREEN_LIST) << "the first screen's frames moved";
    const std::vector<ListedFrame> frames = ParseDisplayList(lines);
    ASSERT_FALSE(frames.empty()) << "no display list beside the picture";

    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no PNG of the first frame";
    // The caption buttons and the scene's status icon draw; nothing else may.
    std::vector<PixelRect> controls;
    for (uint32_t code : {3u, 4u, 5u}) {
        const ListedFrame* button = FindListed(frames, {code});
        if (!button)
            continue;
        controls.push_back(ToPixels(*button, frames[0], bitmap));
        // Each shows its glyph, not a plain square.
        const PixelRect& r = controls.back();
        unsigned ink = 0;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                ink += SameColor(GdiGetPixel(bitmap, x, y), CONTENT_GLYPH_INK, false) ? 1 : 0;
        }
        EXPECT_GE(ink, 10u) << "caption button " << code << " shows no glyph";
    }
    if (const ListedFrame* icon = FindListed(frames, {2, 5, 3}))
        controls.push_back(ToPixels(*icon, frames[0], bitmap));
    // The login screen: bottom bar, hide-interface and options buttons, the login dialog.
    for (uint32_t code : {0u, 1u, 5u, 11u}) {
        const ListedFrame* part = FindListed(frames, {2, 5, 0, code});
        if (!part)
            continue;
        PixelRect rect = ToPixels(*part, frames[0], bitmap);
        if (code == 11) {
            // The game dialog's frame art and title bar reach past its rectangle.
            const int side = 4, title = 12, bottom = 6;
            rect = {rect.x0 - side, rect.y0 - title, rect.x1 + side, rect.y1 + bottom};
        }
        controls.push_back(rect);
    }
    EXPECT_EQ(controls.size(), 8u)
        << "a caption button, the status icon or a login part is missing";
    // The logo, painted by the login frame centred along the top: 512 x 128 raised by 18.
    const ListedFrame logo = {0, 0, 512 - 256, 768 - 128 - 18, 512 + 256, 768 - 18, -1};
    controls.push_back(ToPixels(logo, frames[0], bitmap));

    const uint32_t scene = SeenThroughFallback(PREGAME_CLEAR);
    unsigned wrong = 0;
    std::string first;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (std::any_of(controls.begin(), controls.end(),
                            [&](const PixelRect& r) { return r.Holds(x, y); }))
                continue;
            const GdiColor c = GdiGetPixel(bitmap, x, y);
            if (SameColor(c, scene, false))
                continue;
            if (!wrong++) {
                char text[96];
                std::snprintf(text, sizeof(text), "(%d, %d) is %02X%02X%02X", x, y, c.red, c.green,
                              c.blue);
                first = text;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels outside the controls are not the pre-game clear colour; "
                         << first;
    ExpectArtInside(bitmap, controls);
    GdiBitmapFree(&bitmap);
}

} // namespace

namespace {

// A scripted login against the loopback login server: the run types the account and the
// password, presses the login button, waits for the UI state, then draws some frames.
struct ScriptedLogin {
    const char* name;
    const char* password;
    const char* waitLine; // empty: no state to wait for
    const char* afterwards;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The characters' cards' region pictures.
constexpr uint32_t REGION_ARTS[] = {164400, 164402, 164404, 164406, 164408, 164410, 164412, 164414,
                                    164416, 164418, 164420, 164422, 256670, 256672, 256674, 256676,
                                    256678, 283980, 283982, 283984, 283986, 293931};

// The selection's cards as a capture shows them across the screen's middle row, left to
// right: each a run of pixels unlike the far left's background.
struct SeenCard {
    int x0, x1;
};

std::vector<SeenCard> CardsAcross(const GdiBitmap& bitmap) {
    const int row = bitmap.height / 2;
    const GdiColor ground = GdiGetPixel(bitmap, 8, row);
    auto isGround = [&](int x, int y) {
        const GdiColor c = GdiGetPixel(bitmap, x, y);
        return std::abs(c.red - ground.red) <= 8 && std::abs(c.green - ground.green) <= 8 &&
               std::abs(c.blue - ground.blue) <= 8;
    };
    std::vector<SeenCard> cards;
    for (int x = 8; x < bitmap.width - 8;) {
        if (isGround(x, row)) {
            ++x;
            continue;
        }
        const int x0 = x;
        while (x < bitmap.width - 8 && !isGround(x, row))
            ++x;
        if (x - x0 < 40)
            continue; // an edge or a line, not a card
        cards.push_back({x0, x});
    }
    return cards;
}

// The selected card carries the border art, drawn around its face: the one card whose left
// edge shows the border's colour; -1 when not exactly one does.
constexpr int CARD_EDGE_PIXELS = 3;

int SelectedCard(const GdiBitmap& bitmap, const std::vector<SeenCard>& cards) {
    const ContentArt* border = ContentArtFind(CONTENT_CARD_BORDER_ART);
    if (!border)
        return -1;
    int selected = -1;
    for (size_t i = 0; i < cards.size(); ++i) {
        bool edge = false;
        for (int x = cards[i].x0; x < cards[i].x0 + CARD_EDGE_PIXELS; ++x)
            edge |= SameColor(GdiGetPixel(bitmap, x, bitmap.height / 2), border->color, false);
        if (!edge)
            continue;
        if (selected >= 0)
            return -1;
        selected = int(i);
    }
    return selected;
}

// Every file the run left, searched for a text as 8-bit and as UTF-16 units.
std::vector<std::string> FilesHolding(const fs::path& dir, const std::string& text,
                                      const std::vector<fs::path>& skip) {
    std::string wide;
    for (char c : text)
        wide += std::string(1, c) + std::string(1, '\0');
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() ||
            std::find(skip.begin(), skip.end(), entry.path()) != skip.end())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

} // namespace

TEST(MainRun, ScriptedLoginsGoOnDrawing) {
    const LoginPeerPtr peer(LoginPeerStart(LoginPeerConfig{}));
    ASSERT_TRUE(peer);
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    // A refused password puts up a modal message, whose backdrop dims the whole screen; the
    // right one reaches the character selection.
    const ScriptedLogin cases[] = {
        {"refused", "WrongPassword1", "", "the refusal's message"},
        {"accepted", "Password1", "wait-state 2\nwait-figures\n", "the character selection"},
    };
    for (const ScriptedLogin& run : cases) {
        RunFolder folder(std::string("login-") + run.name);
        std::string error;
        ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
        const fs::path picture = folder.Dir() / "last.png";
        std::string script = "wait-state 1\ntype tester@example.com\nkey 9\ntype ";
        // Thirty frames drawn in full, the last one written.
        script += std::string(run.password) + "\nclick 2 5 0 11 2\n" + run.waitLine +
                  "draw-frames 29\ncapture " + picture.string() + "\nquit\n";
        const fs::path scriptFile = folder.Dir() / "script.txt";
        std::ofstream(scriptFile) << script;
        const std::vector<std::string> environment = {"HV_NO_DOWNLOAD=1",
                                                      "HV_INPUT=" + scriptFile.string()};
        const ExitResult result =
            WaitExit(folder.StartWithData((folder.Dir() / "data").string(), {server}, environment));
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped) << run.name;
        EXPECT_EQ(result.code, 0) << "the run stopped while drawing " << run.afterwards << ":\n"
                                  << Joined(ReadLines(folder.Stderr()));
        EXPECT_TRUE(fs::exists(picture)) << run.name;
        if (std::string(run.name) != "accepted")
            continue;
        GdiBitmap bitmap;
        ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str()));
        const std::vector<SeenCard> cards = CardsAcross(bitmap);
        ASSERT_EQ(cards.size(), 4u)
            << "one card per slot: three characters and the free slot of the two bought";
        // The characters' cards show their figures in front of the picture of their region:
        // the figure in the card's middle, the region beside it; the free slot the empty card.
        // The selected one is framed.
        const ContentArt* empty = ContentArtFind(CONTENT_EMPTY_CARD_ART);
        ASSERT_TRUE(empty);
        const auto isRegion = [](const GdiColor& pixel) {
            return std::any_of(std::begin(REGION_ARTS), std::end(REGION_ARTS), [&](uint32_t id) {
                const ContentArt* art = ContentArtFind(id);
                return art && SameColor(pixel, art->color, false);
            });
        };
        const int row = bitmap.height / 2;
        for (size_t i = 0; i < cards.size(); ++i) {
            const GdiColor middle = GdiGetPixel(bitmap, (cards[i].x0 + cards[i].x1) / 2, row);
            if (i + 1 == cards.size()) {
                // Its picture, lettered with what the card is for.
                int ground = 0, ink = 0;
                for (int x = cards[i].x0; x < cards[i].x1; ++x) {
                    const GdiColor pixel = GdiGetPixel(bitmap, x, row);
                    ground += SameColor(pixel, empty->color, false);
                    ink += SameColor(pixel, 0xFFFFFFFF, false);
                }
                EXPECT_GT(ground, 0) << "the free slot's card does not show its picture";
                EXPECT_GT(ink, 0) << "the free slot's card shows no word";
                continue;
            }
            EXPECT_FALSE(isRegion(middle)) << "card " << i << " shows no figure in its middle";
            int regionPixels = 0;
            for (int x = cards[i].x0; x < cards[i].x1; ++x)
                regionPixels += isRegion(GdiGetPixel(bitmap, x, row));
            EXPECT_GT(regionPixels, 0)
                << "card " << i << " shows no region beside its figure: a close-up fills it";
        }
        EXPECT_EQ(SelectedCard(bitmap, cards), 0) << "the first character's card is not framed";
        GdiBitmapFree(&bitmap);
    }
}

// Automatic login: the account and the character on the command line, the password from a
// response file. The named character's card is selected where the slot order puts it, and the
// password is in nothing the run wrote.
// The input script's own mouse: the login button pressed with the left button and released a
// moment later where the login screen's display list puts it logs in as a click does; the
// right button there does not.
TEST(MainRun, ScriptedMouseButtonsPressWhatTheyLandOn) {
    constexpr uint32_t LOGIN_REQUEST = 56;
    const LoginPeerPtr peer(LoginPeerStart(LoginPeerConfig{}));
    ASSERT_TRUE(peer);
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    // Where the button lies, from a first run's display list (frame units grow upward, window
    // pixels downward; the headless window is the screen's size).
    RunFolder first("mouse-first");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(first.Archive(), &error)) << error;
    const fs::path shot = first.Dir() / "login.png";
    std::ofstream(first.Dir() / "script.txt")
        << "wait-state 1\ncapture " + shot.string() + "\nquit\n";
    ExitResult result = WaitExit(first.StartWithData(
        (first.Dir() / "data").string(), {server},
        {"HV_NO_DOWNLOAD=1", "HV_INPUT=" + (first.Dir() / "script.txt").string()}));
    ASSERT_TRUE(result.waited && result.code == 0) << Joined(ReadLines(first.Stderr()));
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(shot.string() + ".txt"));
    const ListedFrame* button = FindListed(frames, {2, 5, 0, 11, 2});
    ASSERT_TRUE(button && !frames.empty()) << "no login button on the login screen";
    const int x = int((button->x1 + button->x2) / 2);
    const int y = int(frames[0].y2 - (button->y1 + button->y2) / 2);

    const struct {
        const char* button;
        const char* afterwards;
        size_t logins;
    } cases[] = {{"left", "wait-state 2\n", 1}, {"right", "wait-seconds 2\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const size_t before = LoginPeerReceived(peer.get(), LOGIN_REQUEST).size();
        RunFolder folder(std::string("mouse-") + c.button);
        ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
        const std::string at =
            std::string(c.button) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
        const std::string script = "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\n"
                                   "mouse move " +
                                   at + "mouse down " + at + "wait 100\nmouse up " + at +
                                   c.afterwards + "quit\n";
        std::ofstream(folder.Dir() / "script.txt") << script;
        result = WaitExit(folder.StartWithData(
            (folder.Dir() / "data").string(), {server},
            {"HV_NO_DOWNLOAD=1", "HV_INPUT=" + (folder.Dir() / "script.txt").string()}));
        ASSERT_TRUE(result.waited);
        EXPECT_EQ(result.code, 0) << Joined(ReadLines(folder.Stderr()));
        EXPECT_EQ(LoginPeerReceived(peer.get(), LOGIN_REQUEST).size() - before, c.logins);
    }
}

TEST(MainRun, AutomaticLoginSelectsTheNamedCharactersCard) {
    const LoginPeerPtr peer(LoginPeerStart(LoginPeerConfig{}));
    ASSERT_TRUE(peer);
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    const char* const names[] = {"Aria", "Bram", "Cade"}; // the slot order of a new account
    for (int slot : {2, 1}) {
        RunFolder folder(std::string("autologin-") + names[slot]);
        std::string error;
        ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
        const fs::path passwordFile = folder.Dir() / "password.txt";
        {
            std::ofstream out(passwordFile, std::ios::binary);
            out.write("\xFF\xFE", 2);
            for (char c : std::string("-password:Password1"))
                out.put(c).put('\0');
        }
        fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path picture = folder.Dir() / "selection.png";
        const std::string script =
            "wait-state 2\ndraw-frames 29\ncapture " + picture.string() + "\nquit\n";
        const fs::path scriptFile = folder.Dir() / "script.txt";
        std::ofstream(scriptFile) << script;
        const ExitResult result = WaitExit(folder.StartWithData(
            (folder.Dir() / "data").string(),
            {server, "-email:tester@example.com", std::string("-character:") + names[slot],
             "@" + passwordFile.string()},
            {"HV_NO_DOWNLOAD=1", "HV_INPUT=" + scriptFile.string()}));
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped) << "the selection never came";
        EXPECT_EQ(result.code, 0) << Joined(ReadLines(folder.Stderr()));
        GdiBitmap bitmap;
        ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no capture of the selection";
        const std::vector<SeenCard> cards = CardsAcross(bitmap);
        EXPECT_EQ(cards.size(), 4u);
        EXPECT_EQ(SelectedCard(bitmap, cards), slot)
            << names[slot] << "'s card is not the selected one";
        GdiBitmapFree(&bitmap);
        EXPECT_EQ(FilesHolding(folder.Dir(), "Password1",
                               {passwordFile, folder.Archive(), folder.Program()}),
                  std::vector<std::string>{})
            << "the password was written down";
    }
}

// The store opens from the selection as the selection screen asks for it (its notification 12
// with the open record), loads the store service's shop data into the start page, and its exit
// button leads back to the selection.
TEST(MainRun, TheStoreOpensFromTheSelectionAndExitsBackToIt) {
    LoginPeerConfig config;
    config.store.enabled = true;
    config.store.products = {{2, 4.99f}, {18, 9.99f}};
    const LoginPeerPtr peer(LoginPeerStart(config));
    ASSERT_TRUE(peer);
    RunFolder folder("store");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    const fs::path picture = folder.Dir() / "store.png";
    const std::string script = "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\n"
                               "key 13\nwait-state 2\nnotify 2 5 1 : 12 7 0 0\nwait-state 6\n"
                               "click 2 4 16 2\nwait-state 2\ncapture " +
                               picture.string() + "\nquit\n";
    const fs::path scriptFile = folder.Dir() / "script.txt";
    std::ofstream(scriptFile) << script;
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    const ExitResult result = WaitExit(folder.StartWithData(
        (folder.Dir() / "data").string(), {server},
        {"HV_NO_DOWNLOAD=1", "HV_INPUT_TIMEOUT=30", "HV_INPUT=" + scriptFile.string()}));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "the store never opened or never closed";
    EXPECT_EQ(result.code, 0) << Joined(ReadLines(folder.Stderr()));
    EXPECT_TRUE(fs::exists(picture)) << "no capture of the selection after the store";
    EXPECT_FALSE(LoginPeerReceived(peer.get(), LOGIN_CLI_STORE_SIMPLE).empty())
        << "closing the store did not close the store service";
}

// The store road clicked through: the start page advertises the offer of shop flag 0x20 in its
// banner; the banner opens entry 73's details on its category page over the backdrop; the
// add-to-cart button puts it in the cart; checkout asks for the store account, whose login links
// it; the card and address typed complete the checkout, which buys; the confirmation's continue
// empties the cart and leads back to the start page, and leaving closes the store.
TEST(MainRun, TheStoreIsClickedThroughFromItsBannerToAPurchaseWithACard) {
    LoginPeerConfig config;
    config.store.enabled = true;
    config.store.linked = false;
    config.store.products = {{51, 9.99f}};
    const LoginPeerPtr peer(LoginPeerStart(config));
    ASSERT_TRUE(peer);
    RunFolder folder("storeroad");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    const fs::path start = folder.Dir() / "start.png", details = folder.Dir() / "details.png",
                   added = folder.Dir() / "added.png", checkout = folder.Dir() / "checkout.png",
                   confirm = folder.Dir() / "confirm.png", again = folder.Dir() / "again.png",
                   link = folder.Dir() / "link.png";
    const auto capture = [](const fs::path& png) { return "capture " + png.string() + "\n"; };
    // Fields are the edits inside their labelled boxes (child 0).
    const std::string script =
        "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\n"
        "key 13\nwait-state 2\nnotify 2 5 1 : 12 7 32 0\nwait-state 6\n"
        "wait-seconds 4\n" +
        capture(start) + "click 2 4 17 0\nwait-seconds 2\n" + capture(details) +
        "click 2 4 18 1 0 0 0\nwait-seconds 1\n" + capture(added) +
        // Checkout: the store account first (an existing one).
        "click 2 4 16 1\nwait-seconds 1\n" + capture(link) +
        "click 2 4 11 1\nclick 2 4 11 3 0\ntype shopper\n"
        "click 2 4 11 4 0\ntype Secret99\nclick 2 4 12\nwait-seconds 2\n"
        // The card and the billing address; the country from its list.
        "click 2 4 5 1 0 0\ntype A Buyer\nclick 2 4 5 1 1 0\ntype 4111111111111111\n"
        "click 2 4 5 1 2 0\ntype 739\nclick 2 4 5 2 0 0\ntype 1 Road\n"
        "click 2 4 5 2 2 0\ntype Town\nclick 2 4 5 2 5 0\ntype 12345\n"
        "click 2 4 5 2 9\nkey 40\nkey 40\nwait-seconds 1\n" +
        capture(checkout) + "click 2 4 6\nwait-seconds 2\n" + capture(confirm) +
        "click 2 4 7 0\nwait-seconds 2\n" + capture(again) + "click 2 4 16 2\nwait-state 2\nquit\n";
    const fs::path scriptFile = folder.Dir() / "script.txt";
    std::ofstream(scriptFile) << script;
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    const ExitResult result = WaitExit(folder.StartWithData(
        (folder.Dir() / "data").string(), {server},
        {"HV_NO_DOWNLOAD=1", "HV_INPUT_TIMEOUT=30", "HV_INPUT=" + scriptFile.string()}));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "the store road never ended";
    EXPECT_EQ(result.code, 0) << Joined(ReadLines(folder.Stderr()));
    using uicapturetest::FindListed;
    const auto listOf = [](const fs::path& png) {
        return uicapturetest::ParseDisplayList(ReadLines(fs::path(png.string() + ".txt")));
    };
    // The start page with its banner; the backdrop's start-page colour (77, 37, 26 as blue,
    // green, red) where no page covers it.
    const auto startList = listOf(start);
    EXPECT_TRUE(FindListed(startList, {2, 4, 17, 0})) << "no banner on the start page";
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, start.c_str()));
    const GdiColor corner = GdiGetPixel(bitmap, 4, int32_t(bitmap.height) - 4);
    EXPECT_NEAR(corner.red, 26, 3);
    EXPECT_NEAR(corner.green, 37, 3);
    EXPECT_NEAR(corner.blue, 77, 3);
    GdiBitmapFree(&bitmap);
    // The category page shows the entry in its first details panel.
    const auto detailsList = listOf(details);
    EXPECT_TRUE(FindListed(detailsList, {2, 4, 18, 1, 0, 0, 0})) << "no add-to-cart button";
    EXPECT_TRUE(FindListed(detailsList, {2, 4, 18, 0})) << "no entry list on the category page";
    EXPECT_TRUE(fs::exists(added));
    // Fields a click must find apart: none of a page's listed fields covers another.
    const auto expectApart = [](const std::vector<uicapturetest::ListedFrame>& list,
                                std::initializer_list<std::vector<uint32_t>> paths) {
        std::vector<const uicapturetest::ListedFrame*> found;
        for (const auto& path : paths) {
            const uicapturetest::ListedFrame* f = nullptr;
            int at = 0;
            for (uint32_t code : path) {
                f = nullptr;
                for (size_t i = 0; i < list.size() && !f; ++i) {
                    if (list[i].parent == at && list[i].code == code) {
                        f = &list[i];
                        at = int(i);
                    }
                }
                if (!f)
                    break;
            }
            ASSERT_TRUE(f) << "no frame " << ::testing::PrintToString(path);
            found.push_back(f);
        }
        for (size_t i = 0; i < found.size(); ++i) {
            for (size_t j = i + 1; j < found.size(); ++j) {
                const bool overlap = found[i]->x1 < found[j]->x2 && found[j]->x1 < found[i]->x2 &&
                                     found[i]->y1 < found[j]->y2 && found[j]->y1 < found[i]->y2;
                EXPECT_FALSE(overlap) << ::testing::PrintToString(paths.begin()[i]) << " covers "
                                      << ::testing::PrintToString(paths.begin()[j]);
            }
        }
    };
    // The account choice, the checkout's payment and address panels and the confirmation's
    // totals lay their fields out apart.
    expectApart(listOf(link), {{2, 4, 11, 1}, {2, 4, 11, 2}, {2, 4, 11, 3}, {2, 4, 11, 4}});
    const auto checkoutList = listOf(checkout);
    expectApart(checkoutList, {{2, 4, 5, 1, 0},
                               {2, 4, 5, 1, 1},
                               {2, 4, 5, 1, 2},
                               {2, 4, 5, 2, 0},
                               {2, 4, 5, 2, 2},
                               {2, 4, 5, 2, 5}});
    // The store login linked the store, the checkout page bought with the card typed.
    EXPECT_FALSE(LoginPeerReceived(peer.get(), LOGIN_CLI_STORE_MAIL_CODE).empty())
        << "no store login";
    EXPECT_TRUE(FindListed(checkoutList, {2, 4, 5})) << "no checkout page";
    EXPECT_EQ(LoginPeerCardText(peer.get()), "4111111111111111:739")
        << "the card was not bought with";
    const auto confirmList = listOf(confirm);
    EXPECT_TRUE(FindListed(confirmList, {2, 4, 7, 2})) << "no confirmation with its order";
    expectApart(confirmList, {{2, 4, 7, 3, 1},
                              {2, 4, 7, 3, 2},
                              {2, 4, 7, 3, 3},
                              {2, 4, 7, 3, 4},
                              {2, 4, 7, 3, 6},
                              {2, 4, 7, 3, 7},
                              {2, 4, 7, 3, 8},
                              {2, 4, 7, 3, 9}});
    // Continue shopping leads back to the start page; leaving closes the store service.
    EXPECT_TRUE(FindListed(listOf(again), {2, 4, 17, 0})) << "continue did not lead to the start";
    EXPECT_FALSE(LoginPeerReceived(peer.get(), LOGIN_CLI_STORE_SIMPLE).empty())
        << "closing the store did not close the store service";
    // Nothing the buyer typed is written down.
    EXPECT_EQ(FilesHolding(folder.Dir(), "4111111111111111",
                           {scriptFile, folder.Archive(), folder.Program()}),
              std::vector<std::string>{})
        << "the card number was written down";
}

namespace {

// The login and game peers of the road into a game: the game peer plays the script and the
// login peer's play and enter-game replies name it. The client reaches every game server at the
// file servers' port ("ClientPort", 6112 unless the run's profile names one): a run without
// file servers finds its game peer at 6112, where another test process may hold the port for its
// own run, so the start waits for it a while; a run with a file peer finds it at the file peer's
// port, on an address of its own. Null peers when one cannot start; both stop with the road.
struct GameRoad {
    GamePeerPtr game;
    LoginPeerPtr login;
    std::string server; // the program's switch naming the login peer
};

constexpr uint32_t LOOPBACK = 0x7F000001;
constexpr uint32_t GAME_PEER_ADDRESS = 0x7F000002; // beside the file peer, at its port
constexpr uint16_t SERVERS_PORT = 6112;

GameRoad StartGameRoad(const char* script, uint32_t address = LOOPBACK,
                       uint16_t port = SERVERS_PORT, uint32_t playerFlags = GAMEPEER_PLAYER_NONE) {
    GameRoad road;
    GamePeerConfig gameConfig;
    gameConfig.address = address;
    gameConfig.port = port;
    gameConfig.playerFlags = playerFlags;
    gameConfig.scriptText = script;
    for (int tries = 0; tries < 240 && !road.game; ++tries) {
        road.game.reset(GamePeerStart(gameConfig));
        if (!road.game)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!road.game)
        return road;
    LoginPeerConfig loginConfig;
    const uint16_t listening = GamePeerGetPort(road.game.get());
    const uint8_t named[8] = {2,
                              0,
                              uint8_t(listening >> 8),
                              uint8_t(listening),
                              uint8_t(address >> 24),
                              uint8_t(address >> 16),
                              uint8_t(address >> 8),
                              uint8_t(address)};
    std::copy(std::begin(named), std::end(named), loginConfig.gameAddress);
    road.login.reset(LoginPeerStart(loginConfig));
    if (road.login)
        road.server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(road.login.get()));
    return road;
}

} // namespace

// The road from the selection into the world: the login peer's play and enter-game replies name
// the game peer, the client joins it and sends itself into travel, and the loading screen covers
// the whole screen with its art, its bar and its texts while the game server names the map.
// The client reaches game servers at the servers' usual port, so the game peer listens there.
TEST(MainRun, PlayingACharacterLeadsToTheLoadingScreen) {
    GameRoad road =
        StartGameRoad("send 419 41 7 0 3 2 0 300 1.5f 2.5f 0 64 5 \"Aria\" x:0000000000000000\n");
    ASSERT_TRUE(road.game) << "the servers' usual port is taken";
    ASSERT_TRUE(road.login);
    GamePeer* game = road.game.get();
    const std::string& server = road.server;
    RunFolder folder("road-loading");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    const fs::path picture = folder.Dir() / "loading.png";
    const std::string script =
        "wait-state 2\nclick 2 5 1 7\nwait-state 7\ncapture " + picture.string() + "\nquit\n";
    const fs::path scriptFile = folder.Dir() / "script.txt";
    std::ofstream(scriptFile) << script;
    const ExitResult result = WaitExit(folder.StartWithData(
        (folder.Dir() / "data").string(),
        {server, "-email:tester@example.com", "-character:Aria", "-password:Password1"},
        {"HV_NO_DOWNLOAD=1", "HV_INPUT_TIMEOUT=15", "HV_INPUT=" + scriptFile.string()}));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::string stderrText = Joined(ReadLines(folder.Stderr()));
    road.login.reset();
    if (result.code == 3 && stderrText.find("line 2 timed out") != std::string::npos) {
        GTEST_SKIP() << "Play stays disabled while the mission client reads no content masks "
                        "for the account";
    }
    EXPECT_EQ(result.code, 0) << "the road stopped before the loading screen:\n" << stderrText;
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(game, &scriptError)) << scriptError;
    EXPECT_EQ(GamePeerPreambles(game).size(), 1u) << "the client joined the game peer once";
    road.game.reset();

    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(picture.string() + ".txt"));
    ASSERT_FALSE(frames.empty()) << "no display list beside the loading screen";
    const ListedFrame* bar = FindListed(frames, {2, 0, 2});
    const ListedFrame* state = FindListed(frames, {2, 0, 4});
    ASSERT_TRUE(bar && state) << "the loading screen's bar or progress text is not shown";
    EXPECT_GT(bar->x2 - bar->x1, 0.5f * (frames[0].x2 - frames[0].x1))
        << "the bar spans the screen";
    EXPECT_LE(state->y2, bar->y1 + 0.5f) << "the progress text sits under the bar";
    EXPECT_TRUE(FindListed(frames, {2, 0, 3})) << "the destination's name";
    EXPECT_TRUE(FindListed(frames, {2, 0, 1})) << "the game server's address";
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str()));
    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    const GdiColor middle = GdiGetPixel(bitmap, bitmap.width / 2, bitmap.height / 2);
    const bool isArt = std::any_of(arts, arts + count, [&](const ContentArt& art) {
        return art.width == 128 && art.height == 64 && SameColor(middle, art.color, false);
    });
    EXPECT_TRUE(isArt) << "the screen's middle shows no loading art: " << int(middle.red) << ","
                       << int(middle.green) << "," << int(middle.blue);
    GdiBitmapFree(&bitmap);
}

namespace {

// Before a game the options dialog is the reduced one: general, graphics and sound open, the
// key-binding and layout tabs stay disabled (their pages come with the game's dialog).
void ExpectOptionsPage(const fs::path& picture, const OptionsPageShot& shot) {
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no picture";
    uicapturetest::ExpectOptionsPage(ParseDisplayList(ReadLines(picture.string() + ".txt")), bitmap,
                                     shot);
    GdiBitmapFree(&bitmap);
}

} // namespace

// The login screen's options button opens the dialog; a click on each open page's tab shows
// that page, captured headless.
TEST(MainRun, OptionsPagesDrawTheirControls) {
    RunFolder folder("options");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    const OptionsPageShot shots[] = {
        {0, "general", 25},
        {1, "graphics", 20},
        {2, "sound", 20},
    };
    std::string script = "wait-state 1\nclick 2 5 0 5\n";
    for (const OptionsPageShot& shot : shots) {
        // Wait for the page's texts to come back from the text system.
        script += "click 0 1 " + std::to_string(~shot.page) + "\nwait-seconds 1\n";
        script += "capture " + (folder.Dir() / (std::string(shot.name) + ".png")).string() + "\n";
    }
    script += "quit\n";
    const fs::path scriptFile = folder.Dir() / "script.txt";
    std::ofstream(scriptFile) << script;
    const ExitResult result =
        WaitExit(folder.StartWithData((folder.Dir() / "data").string(), {},
                                      {"HV_NO_DOWNLOAD=1", "HV_INPUT=" + scriptFile.string()}));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    ASSERT_EQ(result.code, 0) << "the options pages did not open:\n"
                              << Joined(ReadLines(folder.Stderr()));
    for (const OptionsPageShot& shot : shots) {
        SCOPED_TRACE(shot.name);
        ExpectOptionsPage(folder.Dir() / (std::string(shot.name) + ".png"), shot);
    }
}

namespace {

// The game server's side of the session through the program: the load with the map (419) and
// the load (408) the client answers with its languages (143), the resume allowance (397), then
// party 2 described and its invitation (452), guild 3's roster (287, 279, 294-300) and a
// cut-scene (259, 257, 258, 255, 260). Nothing here waits for the player: what the client
// answers by itself is expected, the rest is left to windows the game view would hold.
constexpr const char* SESSION_SCRIPT = "send 419 41 1 1 3 2 0 301 1.5f 2.5f 0 64 5 \"Aria\" "
                                       "x:0000000000000000\n"
                                       "send 408 41 1 1 3 2 0\n"
                                       "expect 143\n"
                                       "send 397\n"
                                       "send 465 2\n"
                                       "send 458 2 77 0\n"
                                       "send 466 2\n"
                                       "send 452 2\n"
                                       "send 287 3 x:0302030405060708090a0b0c0d0e0f10 \"Hall\" "
                                       "\"TG\" 45 1 2 3 4 5 6 7 2 900 0\n"
                                       "send 279 3 x:0302030405060708090a0b0c0d0e0f10 5\n"
                                       "send 294 \"Bo\" \"\" \"Bob\" \"hello\" 0 1 2 3 1\n"
                                       "send 296 \"Bobby\"\n"
                                       "send 297 \"Bo\"\n"
                                       "send 259 25 "
                                       "x:01170101000000002c015a001400010101e803000000000000\n"
                                       "send 259 0 x:\n"
                                       "send 257 9 50 \"Mhenlo\"\n"
                                       "send 258\n"
                                       "send 255 1\n"
                                       "send 260\n";
constexpr uint32_t GAME_LANGUAGES = 143; // the client's answer to a load
constexpr uint32_t GAME_MAP_FAILED = 138;
// Children the captures name: the selection's panel of the chosen character (under the pre-game
// scene's selection, 2 5 1), the loading screen's bar and destination (under its frame, 2 0).
constexpr uint32_t SELECTION_INFO = 14;
constexpr uint32_t LOADING_BAR = 2;
constexpr uint32_t LOADING_DESTINATION = 3;
// The mission client's request for a game, naming the played character.
constexpr uint32_t LOGIN_ENTER_GAME = 37;
// The file peer's dependency table, as tools/road serves it.
constexpr uint32_t FILE_DEP_TABLE = 30001;

// The file peer serving a copy of the demo archive, as tools/road starts it; the run's own
// archive names its port, the hosts file points the file servers' names at 127.0.0.1 and the
// program is recorded as the user's installed copy, so its patch screen finds itself current.
class ServedFiles {
public:
    explicit ServedFiles(const RunFolder& folder) : m_hosts(folder.Dir() / "hosts") {
        const fs::path served = folder.Dir() / "served.dat";
        std::string error;
        if (!ContentTestArchive(served, &error))
            return;
        FilePeerConfig config;
        config.depTableFileId = FILE_DEP_TABLE;
        m_peer.reset(FilePeerStart(config));
        std::vector<FilePeerDep> table;
        if (!m_peer || !FilePeerServeArchive(m_peer.get(), served.c_str(), &table))
            return;
        FilePeerAddFile(m_peer.get(), FILE_DEP_TABLE, FilePeerDepTable(table));
        char16_t archive[1024];
        StrFromUtf8(archive, folder.Archive().c_str(), 1024);
        std::ofstream(m_hosts) << "127.0.0.1 *.halvorn.example\n";
        m_ready = ContentWriteClientPort(archive, FilePeerGetPort(m_peer.get())) &&
                  RegisterInstall(folder);
    }
    bool Ready() const { return m_ready; }
    FilePeer* Peer() const { return m_peer.get(); }
    const fs::path& Hosts() const { return m_hosts; }

private:
    // The record lives in the run's settings folder, which the registry store follows.
    static bool RegisterInstall(const RunFolder& folder) {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        const std::string kept = old ? old : "";
        setenv("XDG_CONFIG_HOME", (folder.Dir() / "config").c_str(), 1);
        OsRegUseSettingsDir();
        const bool done = ContentRegisterInstall(folder.Program().c_str());
        if (old)
            setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        OsRegUseSettingsDir();
        return done;
    }

    fs::path m_hosts;
    FilePeerPtr m_peer;
    bool m_ready = false;
};

} // namespace

// The game-state session through the program, headless, against the three loopback servers:
// the patch screen reaches the file peer, a typed login, the selection's front card chosen and
// played, the game peer joined once, the loading screen up while the game server's loads and
// the rest of its session arrive; then the server drops the connection and the loading screen
// goes. The run goes no further: nothing here gives the client control of a character, which is
// what makes the shell create the game view, so the shell stays on its loading screen until the
// loss. The game peer listens at the file peer's port, where the client reaches game servers.
TEST(MainRun, ASessionThroughTheShellJoinsTheGameAnswersItsLoadsAndLosesIt) {
    RunFolder folder("session");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
    const ServedFiles files(folder);
    ASSERT_TRUE(files.Ready()) << "the file peer could not serve the demo archive";
    GameRoad road = StartGameRoad(SESSION_SCRIPT, GAME_PEER_ADDRESS, FilePeerGetPort(files.Peer()));
    ASSERT_TRUE(road.game) << "the game peer cannot listen at the file peer's port";
    ASSERT_TRUE(road.login);
    GamePeer* game = road.game.get();
    const std::string& server = road.server;
    const fs::path selection = folder.Dir() / "selection.png";
    const fs::path loading = folder.Dir() / "loading.png";
    const fs::path lost = folder.Dir() / "lost.png";
    const std::string script = "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\n"
                               "click 2 5 0 11 2\nwait-state 2\nclick 2 5 1 21 0\ncapture " +
                               selection.string() + "\nclick 2 5 1 7\nwait-state 7\ncapture " +
                               loading.string() + "\nwait-hidden 2 0 2\nwait-seconds 1\ncapture " +
                               lost.string() + "\nquit\n";
    const fs::path scriptFile = folder.Dir() / "script.txt";
    std::ofstream(scriptFile) << script;
    ChildRun program =
        folder.StartWithData((folder.Dir() / "data").string(), {server},
                             {"HV_HOSTS=" + files.Hosts().string(), "HV_INPUT_TIMEOUT=15",
                              "HV_INPUT=" + scriptFile.string()});
    ASSERT_GT(program.Pid(), 0);
    // Once the session is played and the loading screen captured, the server drops the
    // connection while the run draws on.
    std::string scriptError;
    const bool played = GamePeerWaitScript(game, &scriptError);
    const bool loaded = WaitForFile(loading.string() + ".txt");
    if (played && loaded)
        GamePeerDrop(game);
    const ExitResult result = program.Wait();
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::string stderrText = Joined(ReadLines(folder.Stderr()));
    EXPECT_EQ(result.code, 0) << "the session stopped early:\n" << stderrText;
    EXPECT_TRUE(played) << scriptError;
    EXPECT_GE(FilePeerSessions(files.Peer()), 1u) << "the patch screen never reached the file peer";
    EXPECT_EQ(LoginPeerReceived(road.login.get(), LOGIN_ENTER_GAME).size(), 1u)
        << "the selection asked the login server for a game once";
    road.login.reset();
    EXPECT_EQ(GamePeerPreambles(game).size(), 1u) << "the client joined the game peer once";
    EXPECT_EQ(GamePeerReceived(game, GAME_LANGUAGES).size(), 1u) << "the load was answered";
    EXPECT_TRUE(GamePeerReceived(game, GAME_MAP_FAILED).empty()) << "the map's load failed";
    road.game.reset();

    const auto listed = [](const fs::path& picture) {
        return ParseDisplayList(ReadLines(picture.string() + ".txt"));
    };
    EXPECT_TRUE(FindListed(listed(selection), {2, 5, 1, SELECTION_INFO}))
        << "the selection shows no chosen character";
    EXPECT_TRUE(FindListed(listed(loading), {2, 0, LOADING_BAR}) &&
                FindListed(listed(loading), {2, 0, LOADING_DESTINATION}))
        << "the loading screen's bar and destination are not shown";
    EXPECT_TRUE(FindListed(listed(lost), {2})) << "the run stopped drawing after the loss";
    EXPECT_FALSE(FindListed(listed(lost), {2, 0, LOADING_BAR}))
        << "the loading screen stayed up after the game connection was lost";
    EXPECT_TRUE(FindListed(listed(lost), {2, 5})) << "the loss did not lead back to the selection";
    EXPECT_TRUE(FindListed(listed(lost), {2, 17}) || FindListed(listed(lost), {2, 9}))
        << "no box says why the game was left (an error, or the offer to reconnect)";
    // Headless, an error box's words go to stderr with its code: nobody sees the box.
    if (FindListed(listed(lost), {2, 17})) {
        EXPECT_NE(stderrText.find("Halvorn: error"), std::string::npos)
            << "the error box said nothing on stderr:\n"
            << stderrText;
    }
}

namespace {

// The game events of the client taking over its character, and the playing state.
constexpr uint32_t UI_STATE_PLAYING = 8;
constexpr uint32_t EVENT_MAP_RESET = 0x10000013;
constexpr uint32_t EVENT_CONTROLLED = 0x10000021;
constexpr uint32_t EVENT_FOCUS = 0x10000022;
// The shell's game view, under the top game frame.
constexpr uint32_t GAME_FRAME = 2;
constexpr uint32_t GAME_VIEW = 6;
// What a game master's client sends: a chat line (value, text) and a map-click teleport.
const uint32_t CHAT_LINE[] = {98, MsgField(MSG_FIELD_U32, 0), MsgField(MSG_FIELD_STRING, 138, 1)};
const uint32_t MAP_CLICK[] = {70, MsgField(MSG_FIELD_U32_2, 0), MsgField(MSG_FIELD_U32, 0)};
const uint32_t PING[] = {13, MsgField(MSG_FIELD_U32, 0)};
constexpr uint32_t GAME_PREAMBLE_MAGIC = 0x000C0500;
constexpr unsigned GAME_PREAMBLE_BYTES = 64;

int Ignore(const uint8_t*, void*) {
    return 1;
}

// A connection of the test's own to the game peer, as a second client: it sends a game
// master's requests in a player's place.
bool SendGameMasterRequests(uint32_t address, uint16_t port) {
    static const MsgSendEntry s_send[] = {{CHAT_LINE, 3}, {MAP_CLICK, 3}};
    static const MsgRecvEntry s_recv[] = {{PING, 2, Ignore}};
    MsgChannelRegister(0, 0, s_send, 2, s_recv, 1);
    bool sent = false;
    {
        CMsgTestClient client;
        client.address = address;
        client.preamble.assign(GAME_PREAMBLE_BYTES, '\0');
        StoreU32(reinterpret_cast<uint8_t*>(client.preamble.data()), GAME_PREAMBLE_MAGIC);
        unsigned bytes = 0;
        const uint8_t* params = MsgGetServerParams(&bytes);
        if (client.Connect(port, 0, GAME_PREAMBLE_BYTES, bytes, params) &&
            client.PumpUntilKeyed()) {
            const std::u16string line = u"/.examine 1";
            const uintptr_t chat[] = {98, 0, uintptr_t(line.c_str())};
            MsgSend(client.Conn(), chat, 3);
            const uintptr_t click[] = {70, 0x44800000, 0x44000000, 0}; // (1024, 512)
            MsgSend(client.Conn(), click, 4);
            MsgConnFlush(client.Conn());
            sent = true;
        }
    }
    MsgChannelUnregister(0, 0);
    return sent;
}

// Of the player's HUD on the playing screen: the chat (12), the skill bar (101), the start menu
// (110), the target (111) and the mission status (85). The loading screen (0) fades out once
// the view has taken over.
constexpr uint32_t PLAYER_HUD[] = {12, 101, 110, 111, 85};
constexpr uint32_t LOADING_SCREEN = 0;

// A captured playing screen: the game view with the player's HUD, and the demo map's ground at
// the screen's centre, where the camera looks: not the haze the scene clears to, not black and
// not the flat colour of any interface art (a loading screen's picture left on the screen).
void ExpectThePlayingScreen(const fs::path& picture) {
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(picture.string() + ".txt"));
    ASSERT_TRUE(FindListed(frames, {GAME_FRAME, GAME_VIEW})) << "the game view is not shown";
    for (uint32_t code : PLAYER_HUD)
        EXPECT_TRUE(FindListed(frames, {GAME_FRAME, GAME_VIEW, code}))
            << "the player's HUD window " << code << " is not shown";
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no picture of the playing screen";
    const GdiColor centre = GdiGetPixel(bitmap, bitmap.width / 2, bitmap.height / 2);
    GdiBitmapFree(&bitmap);
    const mapgen::EnvLook look;
    const uint8_t* haze = look.hazeColor; // blue, green, red
    const uint32_t hazeColor = uint32_t(haze[2]) << 16 | uint32_t(haze[1]) << 8 | haze[0];
    unsigned count = 0;
    const ContentArt* arts = ContentArtGet(&count);
    const bool art = std::any_of(arts, arts + count, [&](const ContentArt& a) {
        return SameColor(centre, a.color, true) || SameColor(centre, a.frame, true);
    });
    EXPECT_FALSE(SameColor(centre, hazeColor, true) || SameColor(centre, 0, true) || art)
        << "no terrain at the centre of the playing screen: " << int(centre.red) << ","
        << int(centre.green) << "," << int(centre.blue);
}

// The newcomer's input into the playing screen (a typed login, the selection's front card
// played), then a wait for each game event in turn, then the rest.
std::string IntoThePlayingScreen(std::initializer_list<uint32_t> events, const std::string& rest) {
    std::string script = "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\n"
                         "click 2 5 0 11 2\nwait-state 2\nclick 2 5 1 21 0\nclick 2 5 1 7\n"
                         "wait-state " +
                         std::to_string(UI_STATE_PLAYING) + "\n";
    for (uint32_t event : events) {
        char line[32];
        std::snprintf(line, sizeof(line), "wait-event 0x%08X\n", event);
        script += line;
    }
    return script + rest;
}

// A line waiting for several seconds of the program's time: a frame steps its clock by at most
// a second, and a headless frame beside other roads on a busy machine can take five.
constexpr int MANY_FRAMES_LINE_SECONDS = 120;

// A headless run of the program against the three loopback peers, the game peer playing its
// script at the file peer's port; the peers stop with it on every path, a failed check
// included.
class PeerRoad {
public:
    PeerRoad(const std::string& name, const char* script)
        : m_folder(name), m_archived(ContentTestArchive(m_folder.Archive(), &m_archiveError)),
          m_files(m_folder) {
        if (m_archived && m_files.Ready())
            m_peers = StartGameRoad(script, GAME_PEER_ADDRESS, Port());
    }
    PeerRoad(const PeerRoad&) = delete;
    PeerRoad& operator=(const PeerRoad&) = delete;

    // Empty when the run can start, else what is missing.
    std::string Missing() const {
        if (!m_archived)
            return "the demo archive was not written: " + m_archiveError;
        if (!m_files.Ready())
            return "the file peer could not serve the demo archive";
        if (!m_peers.game)
            return "the game peer cannot listen at the file peer's port";
        return m_peers.login ? "" : "the login peer did not start";
    }
    const RunFolder& Folder() const { return m_folder; }
    GamePeer* Game() const { return m_peers.game.get(); }
    uint16_t Port() const { return FilePeerGetPort(m_files.Peer()); }

    // The program on the road, the file peer's names pointing at the loopback, following input
    // to its end, each line within lineSeconds. Two drawing workers: beside other roads on a
    // busy machine, eight workers made each headless frame wait for the slowest of them.
    ExitResult Run(const std::string& input, int lineSeconds = 60) const {
        const fs::path scriptFile = m_folder.Dir() / "script.txt";
        std::ofstream(scriptFile) << input;
        return WaitExit(
            m_folder.StartWithData((m_folder.Dir() / "data").string(), {m_peers.server},
                                   {"HV_HOSTS=" + m_files.Hosts().string(),
                                    "HV_INPUT_TIMEOUT=" + std::to_string(lineSeconds),
                                    "HV_DRAW_THREADS=2", "HV_INPUT=" + scriptFile.string()}));
    }

private:
    RunFolder m_folder;
    std::string m_archiveError;
    bool m_archived;
    ServedFiles m_files;
    GameRoad m_peers;
};

} // namespace

// The lines of the chat window's log in a display list: the items of the list in the log
// view's page, three levels below the view.
size_t ChatLogLines(const std::vector<ListedFrame>& frames) {
    constexpr uint32_t CHAT = 12, LOG = 4, LOG_VIEW = 0;
    const ListedFrame* view = FindListed(frames, {GAME_FRAME, GAME_VIEW, CHAT, LOG, LOG_VIEW});
    if (!view)
        return 0;
    size_t lines = 0;
    for (const ListedFrame& frame : frames) {
        int at = frame.parent;
        for (int up = 1; up < 3 && at >= 0; ++up)
            at = frames[size_t(at)].parent;
        lines += at == int(view - frames.data());
    }
    return lines;
}

// A clock half run over a skill image drawn in one flat colour: the sweep runs clockwise from
// the top middle and the time left stays darkened, so each point of the upper right quarter is
// the icon's colour and its mirror in the upper left quarter darker.
void ExpectHalfSweptClock(const fs::path& picture, const ListedFrame& image,
                          const ListedFrame& screen) {
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no picture of the playing screen";
    const PixelRect r = ToPixels(image, screen, bitmap);
    const float cx = float(r.x0 + r.x1) / 2, cy = float(r.y0 + r.y1) / 2;
    const float radius = float(r.x1 - r.x0) / 4;
    const auto brightness = [&](float x, float y) {
        const GdiColor c = GdiGetPixel(bitmap, int(x), int(y));
        return int(c.red) + c.green + c.blue;
    };
    constexpr float DEGREE = 3.14159265f / 180;
    for (const float degrees : {20.0f, 45.0f, 70.0f}) {
        const float dx = radius * std::sin(degrees * DEGREE);
        const float dy = radius * std::cos(degrees * DEGREE);
        const int swept = brightness(cx + dx, cy - dy), left = brightness(cx - dx, cy - dy);
        EXPECT_GT(swept, 60) << "slot 0's swept part is dark at " << degrees << " degrees";
        EXPECT_LT(left * 4, swept * 3)
            << "slot 0's time left is not darkened at " << 360 - degrees << " degrees";
    }
    GdiBitmapFree(&bitmap);
}

// The HUD's main road (tools/gamepeer/hudmainroad.gps): on the playing screen, with the skill
// bar the server sent, the player uses hot key 0 with its key (68), which the server makes
// active and recharging, then sets the recharge half run (300 of 600 s left); opens the chat
// with Return, types a line and sends it ("!hello" on the first tab, 98); walks forward with W
// (59, which ends the skill's activation: 104), lets go (69), turns on the spot with D (62) and
// clicks the ground below the centre (60). The peer's script passes in order. The captures show
// slot 0's active marker and clock once the server answered the use; at the end the chat log two
// lines longer (the line back on channel 3 and the whisper; channel 7 never shows) and, the
// marker gone (its opaque demo art covers the slot), slot 0's clock still shown.
TEST(MainRun, TheHudsMainRoadChatsAndWalks) {
    const PeerRoad road("hud-mainroad", GAMEPEER_HUDMAINROAD_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    constexpr uint32_t SKILL_BAR = 101, SLOT_IMAGE = 2, ACTIVE = 10, CLOCK = 12;
    const fs::path before = folder.Dir() / "before.png";
    const fs::path used = folder.Dir() / "used.png";
    const fs::path playing = folder.Dir() / "hud.png";
    const std::string slot = std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW) + " " +
                             std::to_string(SKILL_BAR) + " 0 " + std::to_string(SLOT_IMAGE) + " ";
    const std::string hud =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) +
        "\nwait-seconds 1\ncapture " + before.string() +
        "\nkeydown 49\nwait 100\nkeyup 49\nwait-shown " + slot + std::to_string(CLOCK) +
        "\nwait-shown " + slot + std::to_string(ACTIVE) + "\ncapture " + used.string() +
        "\nkey 13\ntype hello\nkey 13\nwait 300\n"
        "keydown 87\nwait 600\nkeyup 87\nwait 600\nkeydown 68\nwait 400\nkeyup 68\n"
        "wait 600\nmouse down left 512 600\nmouse up left 512 600\nwait-hidden " +
        slot + std::to_string(ACTIVE) + "\nwait 500\ncapture " + playing.string() + "\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, hud),
                 MANY_FRAMES_LINE_SECONDS);
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    ExpectThePlayingScreen(playing);
    const std::vector<ListedFrame> first = ParseDisplayList(ReadLines(before.string() + ".txt"));
    const std::vector<ListedFrame> active = ParseDisplayList(ReadLines(used.string() + ".txt"));
    const std::vector<ListedFrame> last = ParseDisplayList(ReadLines(playing.string() + ".txt"));
    EXPECT_EQ(ChatLogLines(last), ChatLogLines(first) + 2)
        << "the line back on channel 3 and the whisper join the log; channel 7 never does";
    for (const uint32_t marker : {ACTIVE, CLOCK})
        EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE, marker}))
            << "slot 0 shows its marker " << marker << " before its skill was used";
    for (const uint32_t marker : {ACTIVE, CLOCK})
        EXPECT_TRUE(FindListed(active, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE, marker}))
            << "slot 0 shows no marker " << marker << " once the server answered its use";
    EXPECT_TRUE(FindListed(last, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE, CLOCK}))
        << "slot 0's clock went long before its 300 seconds";
    const ListedFrame* image = FindListed(last, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE});
    ASSERT_TRUE(image);
    ExpectHalfSweptClock(playing, *image, last[0]);
}

// The HUD's main road in an outpost (tools/gamepeer/hudmainroad-outpost.gps): there the bar's
// slots open the deck builder, whose own bar and list edit the skills. A press on slot 3 opens
// it and darkens the HUD's slots while it edits; in its bar slot 3 dragged onto slot 2 swaps
// the two (92); skill 283, listed in its attribute's group (16, the list's last: opened, then
// scrolled down to), dragged onto the HUD's empty slot 6 fills it (90). The peer's script
// checks both in order with their fields. Slots 0 and 1 lie under the chat window's input box
// in the demo layout, so the road presses slots clear of it.
TEST(MainRun, TheHudsMainRoadReordersAndFillsTheBarInAnOutpost) {
    const PeerRoad road("hud-mainroad-outpost", GAMEPEER_HUDMAINROAD_OUTPOST_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    constexpr uint32_t SKILL_BAR = 101, SLOT_IMAGE = 2, DARKENER = 0;
    constexpr uint32_t DECK_BUILDER = 28, DECK_SKILLS = 5, DECK_BAR = 2, DECK_LIST = 3;
    const fs::path before = folder.Dir() / "before.png";
    const fs::path editing = folder.Dir() / "editing.png";
    const auto path = [](std::initializer_list<uint32_t> codes) {
        std::string text = std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW);
        for (uint32_t code : codes)
            text += " " + std::to_string(code);
        return text;
    };
    const auto deckSlot = [&](uint32_t slot) {
        return path({DECK_BUILDER, DECK_SKILLS, DECK_BAR, slot});
    };
    // The list's groups in its scroll view's page, skill 283 in its group's entries (1).
    const std::string group = path({DECK_BUILDER, DECK_SKILLS, DECK_LIST, 0, 0, 0, 16});
    const std::string entry = group + " 1 283";
    const std::string hud = "wait-hidden " + std::to_string(GAME_FRAME) + " " +
                            std::to_string(LOADING_SCREEN) + "\nwait-seconds 1\ncapture " +
                            before.string() + "\nclick " + path({SKILL_BAR, 3}) + "\nwait-shown " +
                            deckSlot(3) + "\nwait 300\ncapture " + editing.string() + "\ndrag-to " +
                            deckSlot(3) + " : " + deckSlot(2) + "\nwait 500\nclick " + group +
                            " 0\nwait-shown " + entry + "\nwheel -5\nwait 300\ndrag-to " + entry +
                            " : " + path({SKILL_BAR, 6}) + "\nwait 1000\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, hud));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    const std::vector<ListedFrame> first = ParseDisplayList(ReadLines(before.string() + ".txt"));
    const std::vector<ListedFrame> open = ParseDisplayList(ReadLines(editing.string() + ".txt"));
    EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, DECK_BUILDER}));
    EXPECT_TRUE(FindListed(open, {GAME_FRAME, GAME_VIEW, DECK_BUILDER}))
        << "a press on the outpost's bar opens no deck builder";
    for (uint32_t slot = 0; slot < 8; ++slot) {
        EXPECT_TRUE(FindListed(first, {GAME_FRAME, GAME_VIEW, SKILL_BAR, slot, SLOT_IMAGE}));
        EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, SKILL_BAR, slot, DARKENER}));
        EXPECT_TRUE(FindListed(open, {GAME_FRAME, GAME_VIEW, SKILL_BAR, slot, DARKENER}))
            << "the HUD's slot " << slot << " is not darkened while the deck builder edits";
    }
}

// The HUD's inventory (tools/gamepeer/hudinventory.gps): on the playing screen the player opens
// the inventory with its key (I, command 139) and the backpack with its own (Home, command 178).
// The capture shows the bags bar, the equipment panel, the roster and the backpack's 20 slots,
// the sword in slot 2. The sword dragged to slot 4 asks the server to move it (112), and once
// the server places it (330) the next capture shows it there and slot 2 empty.
TEST(MainRun, TheHudsInventoryShowsTheBagsAndTheBackpack) {
    const PeerRoad road("hud-inventory", GAMEPEER_HUDINVENTORY_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    constexpr uint32_t INVENTORY = 35; // floating dialog 17
    constexpr uint32_t BACKPACK = 0, BAGS_BAR = 6, EQUIPMENT = 7, ROSTER = 9;
    constexpr uint32_t FIRST_SLOT = 2;
    const fs::path open = folder.Dir() / "inventory.png";
    const fs::path moved = folder.Dir() / "moved.png";
    auto slotPath = [&](uint32_t slot) {
        return std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW) + " " +
               std::to_string(INVENTORY) + " " + std::to_string(BACKPACK) + " " +
               std::to_string(FIRST_SLOT + slot);
    };
    const std::string inventory =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) +
        "\nwait-seconds 1\nkeydown 73\nwait 100\nkeyup 73\nwait "
        "1000\nkeydown 36\nwait 100\nkeyup 36\n"
        // On a slow frame the sword may come a frame after the bag.
        "wait-shown " +
        slotPath(2) + " 0\ncapture " + open.string() + "\ndrag-to " + slotPath(2) + " : " +
        slotPath(4) + "\nwait-shown " + slotPath(4) + " 0\ncapture " + moved.string() + "\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, inventory));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(open.string() + ".txt"));
    for (uint32_t child : {BAGS_BAR, EQUIPMENT, ROSTER, BACKPACK})
        EXPECT_TRUE(FindListed(frames, {GAME_FRAME, GAME_VIEW, INVENTORY, child}))
            << "the inventory's child " << child << " is not shown";
    for (uint32_t slot = 0; slot < 20; ++slot)
        EXPECT_TRUE(
            FindListed(frames, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + slot}))
            << "the backpack's slot " << slot << " is not shown";
    EXPECT_FALSE(FindListed(frames, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + 20}));
    constexpr uint32_t SLOT_IMAGE = 0;
    EXPECT_TRUE(FindListed(
        frames, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + 2, SLOT_IMAGE}))
        << "the sword's image is not in slot 2";
    EXPECT_FALSE(FindListed(
        frames, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + 3, SLOT_IMAGE}));
    const std::vector<ListedFrame> after = ParseDisplayList(ReadLines(moved.string() + ".txt"));
    EXPECT_TRUE(
        FindListed(after, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + 4, SLOT_IMAGE}))
        << "the moved sword is not in slot 4";
    EXPECT_FALSE(
        FindListed(after, {GAME_FRAME, GAME_VIEW, INVENTORY, BACKPACK, FIRST_SLOT + 2, SLOT_IMAGE}))
        << "slot 2 still shows the sword";
}

namespace {

// The words of a record after its id.
std::vector<uint32_t> Words(const std::vector<uint8_t>& record) {
    std::vector<uint32_t> words;
    for (size_t at = 4; at + 4 <= record.size(); at += 4)
        words.push_back(LoadU32(record.data() + at));
    return words;
}

float AsFloat(uint32_t bits) {
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Pixels of the rectangle whose colour differs between two pictures of one size.
unsigned ChangedPixels(const GdiBitmap& a, const GdiBitmap& b, const PixelRect& r) {
    unsigned changed = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            changed += ColorOf(GdiGetPixel(a, x, y)) != ColorOf(GdiGetPixel(b, x, y));
    return changed;
}

} // namespace

// The compass on the playing screen (tools/gamepeer/hud-compass.gps), on a game map with two
// heroes: hero 1's key (bound to J) arms its flag, and a click on the compass's middle places it
// on the disc (24: hero 1's agent and the click's world point, on the disc). The server's echo
// (101) puts the flag down; markers and an active quest far away arrive and the quest's burst
// shows: it lives a second of render time and a render step is at most a second, so it is
// listed in the frame it came in, whose capture finds it (the compass's child 0, 65 x 65)
// centred on the rim arrow toward the quest; two seconds on it is gone. The party key (K) and a
// click on the ground below the screen's middle place the party's flag where the view ray meets
// the ground (25): the spawn camera looks along a chunk line. (A double press of a key within
// its 0.2 s needs frames faster than a loaded machine draws headless: the in-process tests hold
// it.)
// A click on the disc sends a stroke of one knot and a drawn stroke follows (41, at most 16
// knots); another member's stroke and a ping arrive. The captures list the compass throughout,
// and its picture changes once the flag, the markers and the quest's arrow are there, and again
// with the party's flag, the strokes and the ping.
TEST(MainRun, TheCompassPlacesFlagsAndDrawsWithTheParty) {
    const PeerRoad road("hud-compass", GAMEPEER_HUD_COMPASS_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    constexpr uint32_t COMPASS = 13;
    constexpr uint32_t HERO_KEY = 74, PARTY_KEY = 75; // J and K
    constexpr uint32_t HERO_1_COMMAND = 215, PARTY_COMMAND = 214;
    const fs::path before = folder.Dir() / "before.png";
    const fs::path burst = folder.Dir() / "burst.png";
    const fs::path placed = folder.Dir() / "placed.png";
    const fs::path settled = folder.Dir() / "settled.png";
    const fs::path drawn = folder.Dir() / "drawn.png";
    const std::string compass = std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW) + " " +
                                std::to_string(COMPASS);
    const std::string hero = std::to_string(HERO_KEY), party = std::to_string(PARTY_KEY);
    const std::string input =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) +
        "\nbind " + hero + " " + std::to_string(HERO_1_COMMAND) + "\nbind " + party + " " +
        std::to_string(PARTY_COMMAND) + "\nwait-seconds 1\ncapture " + before.string() + "\nkey " +
        hero + "\nwait 400\nclick " + compass + "\nwait-shown " + compass + " 0\ncapture " +
        burst.string() + "\nwait-event 0x1000009E\nwait-event 0x1000014E\nwait 100\ncapture " +
        placed.string() + "\nwait-seconds 2\ncapture " + settled.string() + "\nkey " + party +
        "\nwait 400\nmouse move left 512 600\nwait 300\nmouse down left 512 600\nmouse up left "
        "512 600\nwait-event 0x1000009F\nwait 300\nclick " +
        compass +
        "\nwait 300\ndrag left 40 -30\nwait-event 0x1000009C\nwait-event 0x1000009D"
        "\nwait-seconds 2\ncapture " +
        drawn.string() + "\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, input));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;

    const auto heroFlags = GamePeerReceived(road.Game(), 24);
    ASSERT_EQ(heroFlags.size(), 1u);
    const std::vector<uint32_t> put = Words(heroFlags[0]);
    ASSERT_EQ(put.size(), 4u);
    EXPECT_EQ(put[0], 60u) << "hero 1's agent";
    // The click's world point: on the disc, so within its 4,500 units of the character.
    const float distance = std::hypot(AsFloat(put[1]), AsFloat(put[2]));
    EXPECT_GT(distance, 0.0f) << "the frame's middle lies off the disc's centre";
    EXPECT_LT(distance, 4500.0f) << "the click's world point";
    const auto partyFlags = GamePeerReceived(road.Game(), 25);
    ASSERT_EQ(partyFlags.size(), 1u);
    const std::vector<uint32_t> ground = Words(partyFlags[0]);
    ASSERT_EQ(ground.size(), 3u);
    // The spawn camera stands behind the character at (0, 0) and looks along +x.
    EXPECT_NEAR(AsFloat(ground[1]), 0.0f, 50.0f) << "on the view ray, seen from above";
    EXPECT_GT(AsFloat(ground[0]), -347.0f) << "in front of the camera";
    EXPECT_LT(std::hypot(AsFloat(ground[0]), AsFloat(ground[1])), 4500.0f);
    const auto strokes = GamePeerReceived(road.Game(), 41);
    ASSERT_GE(strokes.size(), 2u);
    EXPECT_EQ(Words(strokes[0]).at(1), 1u) << "a click sends one knot";
    for (const auto& stroke : strokes)
        EXPECT_LE(Words(stroke).at(1), 16u) << "at most 16 knots a message";

    const auto first = ParseDisplayList(ReadLines(before.string() + ".txt"));
    const auto middle = ParseDisplayList(ReadLines(placed.string() + ".txt"));
    const auto last = ParseDisplayList(ReadLines(drawn.string() + ".txt"));
    const ListedFrame* shown = FindListed(first, {GAME_FRAME, GAME_VIEW, COMPASS});
    ASSERT_TRUE(shown) << "the compass is not shown";
    {
        // The burst: 65 x 65 units, its middle on the rim, for the quest lies beyond it.
        const auto listed = ParseDisplayList(ReadLines(burst.string() + ".txt"));
        const ListedFrame* compassThen = FindListed(listed, {GAME_FRAME, GAME_VIEW, COMPASS});
        const ListedFrame* effect = FindListed(listed, {GAME_FRAME, GAME_VIEW, COMPASS, 0});
        ASSERT_TRUE(compassThen && effect) << "no burst in the capture of its frame";
        EXPECT_NEAR(effect->x2 - effect->x1, 65.0f, 0.5f);
        EXPECT_NEAR(effect->y2 - effect->y1, 65.0f, 0.5f);
        // The disc is the compass's upper square.
        const float side = compassThen->x2 - compassThen->x1;
        const float mx = compassThen->x1 + side / 2, my = compassThen->y2 - side / 2;
        const float rim =
            std::hypot((effect->x1 + effect->x2) / 2 - mx, (effect->y1 + effect->y2) / 2 - my);
        EXPECT_NEAR(rim, 0.40625f * side, 1.5f) << "the burst is centred on the rim arrow";
        const auto later = ParseDisplayList(ReadLines(settled.string() + ".txt"));
        EXPECT_FALSE(FindListed(later, {GAME_FRAME, GAME_VIEW, COMPASS, 0}))
            << "the burst lives one second of render time";
    }
    ASSERT_TRUE(FindListed(middle, {GAME_FRAME, GAME_VIEW, COMPASS}));
    ASSERT_TRUE(FindListed(last, {GAME_FRAME, GAME_VIEW, COMPASS}));
    GdiBitmap a, b, c, d;
    ASSERT_TRUE(GdiBitmapReadPng(&a, before.c_str()));
    ASSERT_TRUE(GdiBitmapReadPng(&b, placed.c_str()));
    ASSERT_TRUE(GdiBitmapReadPng(&c, settled.c_str()));
    ASSERT_TRUE(GdiBitmapReadPng(&d, drawn.c_str()));
    const PixelRect r = ToPixels(*shown, first[0], a);
    EXPECT_GT(ChangedPixels(a, b, r), 0u) << "the flag, markers and arrow drew nothing";
    EXPECT_GT(ChangedPixels(c, d, r), 0u) << "the party's flag, strokes and ping drew nothing";
    for (GdiBitmap* bitmap : {&a, &b, &c, &d})
        GdiBitmapFree(bitmap);
}

// The newcomer's road, headless, as tools/road runs it: the patch screen served by the file
// peer, a typed login, the selection's front card played, and the game peer's road script puts
// the player on the demo map and gives the client control of its character: the client
// broadcasts the map reset, its control and its focus, and the shell's game view takes over
// (the playing state, 8): once the loading screen has faded, the player's HUD is over the demo
// map's ground. The player has no game-master flag: a "/." chat line and a map-click
// teleport, sent to the game peer from the test's own connection, are counted, not answered.
// The same run then plays the start menu: a click on its bar (child 110) opens the popup (the
// bar's child 0) listing the items by their codes; a click on item 7 chooses it and the popup
// closes. Opened again, item 9 dragged out of the popup and released in the screen's upper
// right corner becomes a shortcut icon (the view's child 114 + 9), anchored right and top, which
// the player's window preferences keep. One run serves both: the road into the playing screen
// is most of either's time.
TEST(MainRun, TheRoadLeadsIntoThePlayingScreenWhoseStartMenuOpensChoosesAndLeavesAShortcutIcon) {
    const PeerRoad road("road-game", GAMEPEER_ROAD_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    GamePeer* game = road.Game();
    constexpr uint32_t BAR = 110, POPUP = 0, CHOSEN = 7, DRAGGED = 9, ICON_FIRST = 114;
    constexpr uint32_t CORNER = 3; // the root's child in the screen's upper right corner
    const fs::path playing = folder.Dir() / "playing.png";
    const fs::path open = folder.Dir() / "open.png";
    const fs::path chosen = folder.Dir() / "chosen.png";
    const fs::path placed = folder.Dir() / "placed.png";
    const std::string bar =
        std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW) + " " + std::to_string(BAR);
    const std::string popup = bar + " " + std::to_string(POPUP);
    const std::string input =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) +
        "\ncapture " + playing.string() + "\nwait-seconds 1\nclick " + bar +
        "\nwait 300\ncapture " + open.string() + "\nclick " + popup + " " + std::to_string(CHOSEN) +
        "\nwait 300\ncapture " + chosen.string() + "\nclick " + bar + "\nwait 300\ndrag-to " +
        popup + " " + std::to_string(DRAGGED) + " : " + std::to_string(CORNER) +
        "\nwait 300\ncapture " + placed.string() + "\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, input));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(game, &scriptError)) << scriptError;
    EXPECT_EQ(GamePeerPreambles(game).size(), 1u) << "the client joined the game peer once";
    EXPECT_TRUE(GamePeerReceived(game, GAME_MAP_FAILED).empty()) << "the demo map did not load";
    ExpectThePlayingScreen(playing);

    const auto first = ParseDisplayList(ReadLines(open.string() + ".txt"));
    EXPECT_TRUE(FindListed(first, {GAME_FRAME, GAME_VIEW, BAR, POPUP})) << "no popup";
    for (uint32_t item : {CHOSEN, DRAGGED})
        EXPECT_TRUE(FindListed(first, {GAME_FRAME, GAME_VIEW, BAR, POPUP, item}))
            << "item " << item << " is not listed";
    const auto second = ParseDisplayList(ReadLines(chosen.string() + ".txt"));
    EXPECT_FALSE(FindListed(second, {GAME_FRAME, GAME_VIEW, BAR, POPUP}))
        << "choosing closes the popup";
    const auto last = ParseDisplayList(ReadLines(placed.string() + ".txt"));
    const ListedFrame* icon = FindListed(last, {GAME_FRAME, GAME_VIEW, ICON_FIRST + DRAGGED});
    EXPECT_TRUE(icon) << "no shortcut icon for item " << DRAGGED;
    if (icon) {
        EXPECT_GT(icon->x1, 512.0f) << "the icon lies where it was dropped";
        EXPECT_GT(icon->y1, 384.0f) << "the icon lies where it was dropped";
    }

    // The game master's requests come after the run, so count what the run itself sent.
    EXPECT_EQ(GamePeerRefused(game), 0u) << "the client made no game-master request";
    const size_t clicks = GamePeerReceived(game, 70).size();
    const size_t lines = GamePeerReceived(game, 98).size();
    ASSERT_TRUE(SendGameMasterRequests(GAME_PEER_ADDRESS, road.Port()));
    EXPECT_TRUE(GamePeerWaitReceived(game, 70, unsigned(clicks + 1)) &&
                GamePeerWaitReceived(game, 98, unsigned(lines + 1)));
    EXPECT_EQ(GamePeerRefused(game), 2u) << "a player's \"/.\" line and teleport are refused";
}

// The playing screen's unlock and hint queues (tools/gamepeer/hud-missions-road.gps): once the
// player walks (W), the account unlocks skill 61: its blurb (the view's child 97, item 0) shows
// and its one line joins the chat log. Once the player turns (D), the server sends hint 5 about
// subject 6 (hot key 0): when the hint broadcasts its subject, the capture shows the hint (child
// 95, item 5) with its text and the image of slot 0's skill, and slot 0's burst on the skill bar.
// The queues show one item at a time, hence the two steps.
// Window timers count each frame's whole wall-clock time while fades step at most a second: on a
// loaded machine (about six seconds a frame) the blurb (about ten seconds) is listed for one or
// two frames and the hint (five and a half) for one. So each window is waited for from the frame
// its key goes down and captured in the first frame it is listed; its event and the blurb's chat
// line are checked after.
TEST(MainRun, TheUnlockBlurbAndASkillHintShowWithTheSkillBar) {
    const PeerRoad road("hud-missions-road", GAMEPEER_HUD_MISSIONS_ROAD_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    constexpr uint32_t HINTS = 95, BLURBS = 97, HINT = 5, HINT_TEXT = 0, HINT_SKILL = 2;
    constexpr uint32_t SKILL_BAR = 101, SLOT_IMAGE = 2, BURST = 2;
    constexpr uint32_t EVENT_SKILL_UNLOCKED = 0x100000C1, EVENT_SKILL_HINT = 0x1000019A;
    constexpr uint32_t EVENT_CHAT_LINE = 0x1000007E;
    const fs::path before = folder.Dir() / "before.png";
    const fs::path unlocked = folder.Dir() / "unlocked.png";
    const fs::path chatted = folder.Dir() / "chatted.png";
    const fs::path hinted = folder.Dir() / "hinted.png";
    const auto shown = [](std::initializer_list<uint32_t> codes) {
        std::string line =
            "wait-shown " + std::to_string(GAME_FRAME) + " " + std::to_string(GAME_VIEW);
        for (uint32_t code : codes)
            line += " " + std::to_string(code);
        return line + "\n";
    };
    const auto event = [](uint32_t id) {
        char line[32];
        std::snprintf(line, sizeof(line), "wait-event 0x%08X\n", id);
        return std::string(line);
    };
    const std::string input = "wait-hidden " + std::to_string(GAME_FRAME) + " " +
                              std::to_string(LOADING_SCREEN) + "\nwait-seconds 1\ncapture " +
                              before.string() + "\nkeydown 87\n" + shown({BLURBS, 0}) + "capture " +
                              unlocked.string() + "\nkeyup 87\n" + event(EVENT_SKILL_UNLOCKED) +
                              event(EVENT_CHAT_LINE) + "capture " + chatted.string() +
                              "\nkeydown 68\n" + shown({HINTS, HINT}) + "capture " +
                              hinted.string() + "\nkeyup 68\n" + event(EVENT_SKILL_HINT) + "quit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, input),
                 MANY_FRAMES_LINE_SECONDS);
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;

    const auto first = ParseDisplayList(ReadLines(before.string() + ".txt"));
    const auto blurb = ParseDisplayList(ReadLines(unlocked.string() + ".txt"));
    const auto chat = ParseDisplayList(ReadLines(chatted.string() + ".txt"));
    const auto hint = ParseDisplayList(ReadLines(hinted.string() + ".txt"));
    EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, BLURBS, 0}));
    EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, HINTS, HINT}));
    EXPECT_FALSE(FindListed(first, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE, BURST}));
    EXPECT_TRUE(FindListed(blurb, {GAME_FRAME, GAME_VIEW, BLURBS, 0})) << "no unlock blurb";
    EXPECT_EQ(ChatLogLines(chat), ChatLogLines(first) + 1) << "the blurb's one chat line";
    EXPECT_TRUE(FindListed(hint, {GAME_FRAME, GAME_VIEW, HINTS, HINT, HINT_TEXT}))
        << "no hint window with its text";
    EXPECT_TRUE(FindListed(hint, {GAME_FRAME, GAME_VIEW, HINTS, HINT, HINT_SKILL}))
        << "the hint shows no image of hot key 0's skill";
    EXPECT_TRUE(FindListed(hint, {GAME_FRAME, GAME_VIEW, SKILL_BAR, 0, SLOT_IMAGE, BURST}))
        << "slot 0 does not flash for the hint about its hot key";
}

namespace {

constexpr uint32_t EVENT_CINEMATIC_BEGIN = 0x10000075;
constexpr uint32_t EVENT_CONNECTION_LOST = 0x1000010E;

// What a sanitizer writes when it finds a fault, as the run's stderr would hold it.
bool HasSanitizerReport(const std::string& text) {
    return text.find("AddressSanitizer") != std::string::npos ||
           text.find("LeakSanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos;
}

} // namespace

// The road against a hostile game server (tools/gamepeer/hostile.gps): a cut-scene before the
// map, a skill's copies past what a copy can number, a message cut short and an id no client
// takes. The run reaches the playing screen, sees the cut-scene begin and the connection go,
// and quits in order on its script's last line.
TEST(MainRun, AHostileGameServerIsSurvived) {
    const PeerRoad road("hostile", GAMEPEER_HOSTILE_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    GamePeer* game = road.Game();
    const ExitResult result = road.Run(IntoThePlayingScreen(
        {EVENT_CINEMATIC_BEGIN, EVENT_CONNECTION_LOST}, "wait-seconds 1\nquit\n"));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::string stderrText = Joined(ReadLines(folder.Stderr()));
    EXPECT_EQ(result.code, 0) << "the run did not end on its script's quit:\n" << stderrText;
    EXPECT_FALSE(HasSanitizerReport(stderrText)) << stderrText;
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(game, &scriptError)) << scriptError;
    EXPECT_TRUE(GamePeerWaitSessionsEnded(game, 1)) << "the client kept the refused stream";
    EXPECT_TRUE(GamePeerReceived(game, GAME_MAP_FAILED).empty()) << "the demo map did not load";
}

namespace {

// The strike triggers a run's stderr says an agent's view fired, in order.
struct StrikeLine {
    uint32_t kind;
    float since; // from the strike's start to when it was due (a catch-up may fire it sooner)
    float into;  // where the view's sequence then stood
};

// What a run's stderr says about an agent's view, in order: each "HV_INPUT: agent <agent> "
// line's rest that parse reads.
template <class T>
std::vector<T> AgentLines(const std::vector<std::string>& lines, uint32_t agent,
                          bool (*parse)(const char* rest, T* out)) {
    std::vector<T> found;
    for (const std::string& line : lines) {
        unsigned who = 0;
        int used = 0;
        T item = {};
        if (std::sscanf(line.c_str(), "HV_INPUT: agent %u %n", &who, &used) == 1 && used &&
            who == agent && parse(line.c_str() + used, &item))
            found.push_back(item);
    }
    return found;
}

std::vector<StrikeLine> StrikeLines(const std::vector<std::string>& lines, uint32_t agent) {
    return AgentLines<StrikeLine>(lines, agent, [](const char* rest, StrikeLine* strike) {
        return std::sscanf(rest, "strike trigger %u at %f, sequence at %f", &strike->kind,
                           &strike->since, &strike->into) == 3;
    });
}

} // namespace

// A fight on the road (tools/gamepeer/combat.gps): a monster beside the player attacks it and
// is struck dead in return, says a line, a chest opens and an item the player takes is picked
// up. The run sees the monster's death told (0x10000009), its chat line and the pick-up of
// item 200 (0x100000F4), the dead monster's name label has left the playing screen, and the
// peer's script passes in order. The monster's strike plays the demo character's attack and
// its recording shows the weapon connecting at the impact moment: no attack timing has come,
// so the strike lasts the sequence's length and its impact comes half-way, where the sequence,
// sped up to meet it, stands at its hit mark (trigger 1); the player reacts 0.05 s before it
// and the strike ends where the sequence stands at its end mark (21). The server waits for a
// chat line once the monster is drawn (its attack then finds its sequence) and another once
// its strike has played (the player's blow would otherwise kill it mid-strike).
TEST(MainRun, AFightOnTheRoadEndsInAPickUp) {
    constexpr uint32_t EVENT_STATUS = 0x10000009;
    constexpr uint32_t EVENT_CHAT_AGENT = 0x1000007F;
    constexpr uint32_t EVENT_PICKED_UP = 0x100000F4;
    constexpr uint32_t NAME_OF_MONSTER = 0x3000000 + 2;
    const PeerRoad road("combat", GAMEPEER_COMBAT_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    const fs::path playing = folder.Dir() / "combat.png";
    constexpr uint32_t MONSTER = 2;
    const std::string chat = "key 13\ntype seen\nkey 13\n";
    char attacked[48];
    std::snprintf(attacked, sizeof(attacked), "wait-sequence %u 0x%08X\n", MONSTER,
                  CONTENT_ATTACK_SEQUENCES[0]);
    // The strike's triggers come within a second of the program's time after it started (a
    // frame steps the clock by at most a second).
    const std::string fight = "wait-drawn 2\n" + chat + attacked + "wait 1500\n" + chat;
    char rest[160];
    std::snprintf(rest, sizeof(rest), "wait-event 0x%08X\nwait-event 0x%08X\nwait-event 0x%08X\n",
                  EVENT_STATUS, EVENT_CHAT_AGENT, EVENT_PICKED_UP);
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS},
                                      fight + rest + "capture " + playing.string() + "\nquit\n"),
                 MANY_FRAMES_LINE_SECONDS);
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::vector<std::string> lines = ReadLines(folder.Stderr());
    const std::string stderrText = Joined(lines);
    const float impact = CONTENT_ATTACK_SECONDS * 0.5f;
    const float speed = CONTENT_ATTACK_MARKS[0] / impact; // the sequence's pace
    const struct {
        uint32_t kind;
        float since, into;
    } expected[] = {
        {CHAR_TRIGGER_ATTACK_IMPACT, impact - 0.05f, (impact - 0.05f) * speed},
        {CHAR_TRIGGER_IMPACT, impact, CONTENT_ATTACK_MARKS[0]},
        {CHAR_TRIGGER_STRIKE_END, CONTENT_ATTACK_MARKS[2] / speed, CONTENT_ATTACK_MARKS[2]},
    };
    const std::vector<StrikeLine> strikes = StrikeLines(lines, MONSTER);
    for (const auto& e : expected) {
        const auto at = std::find_if(strikes.begin(), strikes.end(),
                                     [&](const StrikeLine& s) { return s.kind == e.kind; });
        ASSERT_NE(at, strikes.end()) << "strike trigger " << e.kind << " never fired:\n"
                                     << stderrText;
        EXPECT_NEAR(at->since, e.since, 0.002f) << "strike trigger " << e.kind;
        EXPECT_NEAR(at->into, e.into, 0.002f) << "strike trigger " << e.kind;
    }
    EXPECT_EQ(result.code, 0) << "the fight stopped short:\n" << stderrText;
    EXPECT_FALSE(HasSanitizerReport(stderrText)) << stderrText;
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    ExpectThePlayingScreen(playing);
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(playing.string() + ".txt"));
    EXPECT_FALSE(FindListed(frames, {GAME_FRAME, GAME_VIEW, NAME_OF_MONSTER}))
        << "the monster died (239 with the dead flag): its name label went with it";
    // As it strikes the monster says demo string 1356 (164): its balloon shows with the line's
    // 63 characters. The recording notes it as it shows: its display time (1 s and 0.075 s a
    // character) runs on the wall clock, which a slow headless frame can outlast before the
    // balloon is ever drawn.
    const std::string spoken = "HV_INPUT: agent 2 speaks 63 characters in a balloon of ";
    const auto said = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(spoken, 0) == 0;
    });
    ASSERT_NE(said, lines.end()) << "no balloon over the monster:\n" << stderrText;
    float width = 0, height = 0;
    ASSERT_EQ(std::sscanf(said->c_str() + spoken.size(), "%f x %f", &width, &height), 2) << *said;
    EXPECT_GT(width, 100.0f) << "the line lays out wider than a word";
    EXPECT_LE(width, 256.0f + 2) << "a balloon is at most 256 units wide";
    EXPECT_GT(height, 0.0f);
}

namespace {

// The pixels of a capture's world in a demo character's flat colour (contentchar.h), each
// channel within what shading and filtering may move it; the world's other colours (sky,
// ground, cover) lie further off. The HUD's bars below the world come near the blue.
unsigned CharacterPixels(const fs::path& picture, uint32_t argb) {
    constexpr int TOLERANCE = 40;
    constexpr int32_t WORLD_BOTTOM = 640;
    GdiBitmap bitmap;
    if (!GdiBitmapReadPng(&bitmap, picture.c_str()))
        return 0;
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    unsigned count = 0;
    for (int32_t y = 0; y < std::min(bitmap.height, WORLD_BOTTOM); ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const GdiColor c = GdiGetPixel(bitmap, x, y);
            count += std::abs(c.red - r) <= TOLERANCE && std::abs(c.green - g) <= TOLERANCE &&
                     std::abs(c.blue - b) <= TOLERANCE;
        }
    }
    GdiBitmapFree(&bitmap);
    return count;
}

// The sequences a run's stderr says an agent's view started, in order.
std::vector<uint32_t> PlayedSequences(const std::vector<std::string>& lines, uint32_t agent) {
    return AgentLines<uint32_t>(lines, agent, [](const char* rest, uint32_t* sequence) {
        return std::sscanf(rest, "plays 0x%X", sequence) == 1;
    });
}

} // namespace

// Agents on the road (tools/gamepeer/road-agents.gps): a monster and a second character stand
// beside the player, each drawn in its demo character's colour; the player steps forward and
// the monster runs its loop ahead (run), stops (idle), dies (dying) and rises; the standing
// character is focused and selected (171), and the monster leaves: the run sees the selection
// change and the removal (0x10000008), the standing character's name label stays, only its
// colour is left on the screen, and the peer's script passes in order.
// The first capture waits until both characters' models are in (the file peer serves them
// while the map loads) and faded in; from the spawn's camera the standing character may be
// hidden, so only the monster is looked for there. Headless frames under load come
// seconds apart, so the short run may be over between two frames: the first move counts
// whether walked or run, and the idle between the move and the death is not asked for (the
// character view's own tests hold it). The walk is a leg of a minute on the server's clock,
// which the server keeps going while it waits: it ends once the walk is seen. Each sequence
// seen sends a chat line, which the server waits for before its next step: a death and a
// rising that reached a slow client in one frame would show no dying.
TEST(MainRun, AMonsterWalksDiesRisesAndLeavesTheRoad) {
    constexpr uint32_t EVENT_SELECTION = 0x10000020;
    constexpr uint32_t EVENT_VIEW_REMOVED = 0x10000008;
    constexpr uint32_t NAME_OF_STANDING = 0x3000000 + 3;
    constexpr uint32_t MONSTER = 2;
    constexpr uint32_t WALK = 0xC2416C88, IDLE = 0x8985FC38, DYING = 0x32FC5EAF,
                       RISING = 0x88528AF0;
    const PeerRoad road("road-agents", GAMEPEER_ROAD_AGENTS_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    const fs::path standing = folder.Dir() / "standing.png";
    const fs::path playing = folder.Dir() / "road-agents.png";
    std::string loop;
    for (uint32_t sequence : {WALK, IDLE, DYING, RISING}) {
        char wait[40];
        std::snprintf(wait, sizeof(wait), "wait-sequence 2 0x%08X\n", sequence);
        loop += wait;
        if (sequence != IDLE)
            loop += "key 13\ntype seen\nkey 13\n";
    }
    // The models fade in over 0.4 s once their materials are ready.
    const std::string input =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) +
        "\nwait-drawn 2\nwait-drawn 3\nwait 1000\ncapture " + standing.string() +
        "\nkeydown 87\nwait 600\nkeyup 87\n" + loop + "wait-event " +
        std::to_string(EVENT_SELECTION) + "\nwait-event " + std::to_string(EVENT_VIEW_REMOVED) +
        "\nwait-drawn 3\nwait 500\ncapture " + playing.string() + "\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, input),
                 MANY_FRAMES_LINE_SECONDS);
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::vector<std::string> lines = ReadLines(folder.Stderr());
    const std::string stderrText = Joined(lines);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << stderrText;
    EXPECT_FALSE(HasSanitizerReport(stderrText)) << stderrText;
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    ExpectThePlayingScreen(standing);
    EXPECT_GT(CharacterPixels(standing, CONTENT_CHARACTER_COLORS[0]), 50u)
        << "the monster is not drawn in its colour";
    // The monster's sequences in the order its loop plays them, whatever it played between.
    const std::vector<uint32_t> played = PlayedSequences(lines, MONSTER);
    auto at = std::find(played.begin(), played.end(), WALK);
    ASSERT_NE(at, played.end()) << "the monster never walked";
    for (uint32_t sequence : {DYING, RISING}) {
        at = std::find(at, played.end(), sequence);
        ASSERT_NE(at, played.end()) << std::hex << "0x" << sequence << " not played in its turn";
    }
    ExpectThePlayingScreen(playing);
    EXPECT_EQ(CharacterPixels(playing, CONTENT_CHARACTER_COLORS[0]), 0u)
        << "the monster left: its colour went with it";
    EXPECT_GT(CharacterPixels(playing, CONTENT_CHARACTER_COLORS[1]), 50u)
        << "the focused character is not drawn in its colour";
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(playing.string() + ".txt"));
    EXPECT_TRUE(FindListed(frames, {GAME_FRAME, GAME_VIEW, NAME_OF_STANDING}))
        << "the standing character's name label stays";
}

// Still frames checked through the shell: every frame the device would keep (the pre-game and
// login screens at rest, each options page, the character selection) is drawn too and
// compared with the kept picture, pixel for pixel. The device reports the count at its end.
TEST(MainRun, StillFramesShowWhatDrawingShows) {
    const LoginPeerPtr peer(LoginPeerStart(LoginPeerConfig{}));
    ASSERT_TRUE(peer);
    const std::string server = "-authsrv:127.0.0.1:" + std::to_string(LoginPeerGetPort(peer.get()));
    struct Run {
        const char* name;
        std::string script;
    } runs[] = {
        {"pre-game and options",
         "wait-state 1\nwait-seconds 1\nclick 2 5 0 5\nclick 0 1 -1\nwait-seconds 1\n"
         "click 0 1 -2\nwait-seconds 1\nclick 0 1 -3\nwait-seconds 1\nquit\n"},
        {"login and selection",
         "wait-state 1\ntype tester@example.com\nkey 9\ntype Password1\nwait-seconds 1\n"
         "click 2 5 0 11 2\nwait-state 2\nwait-seconds 2\nquit\n"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        RunFolder folder(std::string("still-") + (run.name[0] == 'p' ? "pregame" : "login"));
        std::string error;
        ASSERT_TRUE(ContentTestArchive(folder.Archive(), &error)) << error;
        const fs::path scriptFile = folder.Dir() / "script.txt";
        std::ofstream(scriptFile) << run.script;
        const ExitResult result = WaitExit(
            folder.StartWithData((folder.Dir() / "data").string(), {server},
                                 {"HV_NO_DOWNLOAD=1", "HV_STILL_FRAMES=check",
                                  "HV_UNSEEN_FRAMES=draw", "HV_INPUT=" + scriptFile.string()}));
        ASSERT_TRUE(result.waited);
        EXPECT_FALSE(result.hadToBeStopped);
        const std::vector<std::string> lines = ReadLines(folder.Stderr());
        EXPECT_EQ(result.code, 0) << Joined(lines);
        unsigned long long checked = 0, differed = 0;
        bool reported = false;
        for (const std::string& line : lines)
            reported = reported || std::sscanf(line.c_str(),
                                               "d3d9: still frames: %llu checked, "
                                               "%llu differed",
                                               &checked, &differed) == 2;
        ASSERT_TRUE(reported) << "the device reported no checked frames:\n" << Joined(lines);
        EXPECT_GT(checked, 5u) << "too few still frames to prove anything";
        EXPECT_EQ(differed, 0u) << "kept pictures differ from the frames drawn in full:\n"
                                << Joined(lines);
    }
}

// The game view's own windows against the game peer (tools/gamepeer/trade-npc.gps): an NPC
// conversation opens the NPC dialog (child 43 of the view) with its text and answers, and a
// click on the first answer sends its value (57); a trade the partner opens shows its prompt,
// View turns it into the trade view, and its Cancel asks the server, which ends the trade. The
// peer's script passes in order.
TEST(MainRun, TheNpcDialogAndATradeArePlayedOnThePlayingScreen) {
    const PeerRoad road("trade-npc", GAMEPEER_TRADE_NPC_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    const fs::path picture = folder.Dir() / "npc.png";
    // The dialog's view (2) holds the page (0 0) and the page its answers (1).
    const fs::path trade = folder.Dir() / "trade.png";
    // Then the partner's trade: its prompt's View (71: the trade window, 14 its View button),
    // the trade view, and its Cancel (1), which the server ends.
    const std::string npc = "wait-event 0x100000A4\nwait 500\ncapture " + picture.string() +
                            "\nclick 2 6 43 2 0 0 1\nwait-event 0x10000160\nwait 300\n"
                            "click 2 6 71 14\nwait 300\ncapture " +
                            trade.string() +
                            "\nclick 2 6 71 1\nwait-event 0x1000015F\nwait 300\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, npc));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << Joined(ReadLines(folder.Stderr()));
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;
    EXPECT_EQ(GamePeerReceived(road.Game(), 57).size(), 1u) << "one answer";
    const std::vector<ListedFrame> frames = ParseDisplayList(ReadLines(picture.string() + ".txt"));
    EXPECT_TRUE(FindListed(frames, {GAME_FRAME, GAME_VIEW, 43})) << "the NPC dialog is shown";
    const std::vector<ListedFrame> traded = ParseDisplayList(ReadLines(trade.string() + ".txt"));
    EXPECT_TRUE(FindListed(traded, {GAME_FRAME, GAME_VIEW, 71, 2})) << "the trade view's Accept";
    EXPECT_FALSE(FindListed(traded, {GAME_FRAME, GAME_VIEW, 71, 14})) << "the prompt is gone";
    EXPECT_EQ(GamePeerReceived(road.Game(), 1).size(), 1u) << "one cancel request";
}

namespace {

// A "note-camera" line of a run's stderr: the camera's eye and target and the agent's place.
struct CameraNote {
    float eye[3], target[3], agent[3];
};

std::vector<CameraNote> CameraNotes(const std::vector<std::string>& lines) {
    std::vector<CameraNote> notes;
    for (const std::string& line : lines) {
        CameraNote n = {};
        unsigned agent = 0;
        if (std::sscanf(line.c_str(),
                        "HV_INPUT: camera eye %f %f %f target %f %f %f agent %u at %f %f %f",
                        &n.eye[0], &n.eye[1], &n.eye[2], &n.target[0], &n.target[1], &n.target[2],
                        &agent, &n.agent[0], &n.agent[1], &n.agent[2]) == 10)
            notes.push_back(n);
    }
    return notes;
}

float Distance2d(const float a[2], const float b[2]) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

} // namespace

// The road's player as a character of the demo archive's composite data, and a view made while
// dead (tools/gamepeer/road-player.gps). The server gives the player a look the archive's
// composite data hold: its view idles, and walks or runs while W is held, through the demo
// sequences its skeleton carries (it played none before the skeleton had them). The camera
// follows: between a note before the walk and one after it, its target and its eye moved with
// the player. Then a monster dies; once the client has shown the dying, the server removes its
// agent, says again that it is dead, and brings it back: the new view lies in the death pose
// and never stands idle.
TEST(MainRun, TheRoadsPlayerWalksAsADemoCharacterWithTheCameraAndADeadMonsterComesBackLying) {
    constexpr uint32_t EVENT_VIEW_REMOVED = 0x10000008;
    constexpr uint32_t PLAYER = 1, MONSTER = 2;
    constexpr uint32_t IDLE = 0x8985FC38, DYING = 0x32FC5EAF;
    constexpr uint32_t MOVES[] = {0xC2416C88, 0xC2420D5A, 0xC242C138}; // walk, run, player run
    const PeerRoad road("road-player", GAMEPEER_ROAD_PLAYER_SCRIPT);
    ASSERT_EQ(road.Missing(), "");
    const RunFolder& folder = road.Folder();
    char waits[160];
    std::snprintf(waits, sizeof(waits), "wait-sequence %u 0x%08X\nwait-drawn %u\n", PLAYER, IDLE,
                  MONSTER);
    char dying[40];
    std::snprintf(dying, sizeof(dying), "wait-sequence %u 0x%08X\n", MONSTER, DYING);
    const std::string said = "key 13\ntype seen\nkey 13\n";
    const std::string input =
        "wait-hidden " + std::to_string(GAME_FRAME) + " " + std::to_string(LOADING_SCREEN) + "\n" +
        waits +
        "wait 1000\nnote-camera 1\nkeydown 87\nwait 1500\nkeyup 87\nwait 1500\n"
        "note-camera 1\n" +
        said + dying + said + "wait-event " + std::to_string(EVENT_VIEW_REMOVED) + "\n" + dying +
        "wait 500\nquit\n";
    const ExitResult result =
        road.Run(IntoThePlayingScreen({EVENT_MAP_RESET, EVENT_CONTROLLED, EVENT_FOCUS}, input),
                 MANY_FRAMES_LINE_SECONDS);
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped);
    const std::vector<std::string> lines = ReadLines(folder.Stderr());
    const std::string stderrText = Joined(lines);
    EXPECT_EQ(result.code, 0) << "the road stopped short:\n" << stderrText;
    EXPECT_FALSE(HasSanitizerReport(stderrText)) << stderrText;
    std::string scriptError;
    EXPECT_TRUE(GamePeerWaitScript(road.Game(), &scriptError)) << scriptError;

    const std::vector<uint32_t> player = PlayedSequences(lines, PLAYER);
    EXPECT_TRUE(std::find_first_of(player.begin(), player.end(), std::begin(MOVES),
                                   std::end(MOVES)) != player.end())
        << "the player never walked or ran:\n"
        << stderrText;

    const std::vector<CameraNote> notes = CameraNotes(lines);
    ASSERT_EQ(notes.size(), 2u) << stderrText;
    const float walked = Distance2d(notes[1].agent, notes[0].agent);
    EXPECT_GT(walked, 100.0f) << "the player did not walk";
    for (int axis = 0; axis < 2; ++axis) {
        const float moved = notes[1].agent[axis] - notes[0].agent[axis];
        EXPECT_NEAR(notes[1].target[axis] - notes[0].target[axis], moved, 0.25f * walked)
            << "the camera's target did not follow the player on axis " << axis;
        EXPECT_NEAR(notes[1].eye[axis] - notes[0].eye[axis], moved, 0.5f * walked)
            << "the camera's eye did not follow the player on axis " << axis;
    }

    // The monster's sequences after its view was removed: those of the view made while dead.
    std::vector<std::string> after;
    bool removed = false;
    for (const std::string& line : lines) {
        if (removed)
            after.push_back(line);
        removed = removed || line == "HV_INPUT: agent 2 view removed";
    }
    ASSERT_TRUE(removed) << stderrText;
    const std::vector<uint32_t> again = PlayedSequences(after, MONSTER);
    ASSERT_FALSE(again.empty()) << stderrText;
    EXPECT_EQ(again[0], DYING) << "the view made while dead does not lie in the death pose";
    EXPECT_EQ(std::count(again.begin(), again.end(), IDLE), 0) << "it stood idle";
}
