// The program itself, run as a child process in a folder of its own: a copy of the built
// program, its user-data and settings folders beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/ospath.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"
#include "contentgen.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/os/osproc.h"
#include "platform/os/ossignal.h"

#ifndef HV_PROGRAM_PATH
#error "the tests of the program need HV_PROGRAM_PATH"
#endif

namespace {

namespace fs = std::filesystem;

// Only a broken run comes near these; a working one is done long before.
constexpr auto APPEAR_LIMIT = std::chrono::seconds(60);
constexpr auto EXIT_LIMIT = std::chrono::seconds(120);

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
    ~RunFolder() {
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

    // Starts the program with its folders in the environment; the process id. Its stderr
    // goes to Stderr().
    int Start(const std::vector<std::string>& args) const {
        return StartWithData((m_dir / "data").string(), args);
    }
    int StartWithData(const std::string& dataHome, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> argv = {"/bin/sh",
                                         "-c",
                                         "exec /usr/bin/env \"$@\" 2>\"" + Stderr().string() + "\"",
                                         "sh",
                                         "XDG_DATA_HOME=" + dataHome,
                                         "XDG_CONFIG_HOME=" + (m_dir / "config").string(),
                                         "HV_HEADLESS=1"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.push_back(Program().string());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<const char*> pointers;
        for (const std::string& arg : argv)
            pointers.push_back(arg.c_str());
        pointers.push_back(nullptr);
        return OsProcSpawn(argv[0].c_str(), pointers.data());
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

// Waits for a child; a child that does not end by itself is told to quit after the limit,
// which the result reports.
struct ExitResult {
    bool waited = false;
    int code = -2;
    bool hadToBeStopped = false;
};

ExitResult WaitExit(int pid) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool stopped = false;
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, EXIT_LIMIT, [&] { return finished; })) {
            stopped = true;
            OsSignalSendQuit(pid, OS_QUIT_SIGNAL_TERMINATE);
        }
    });
    ExitResult result;
    result.waited = OsProcWait(pid, &result.code);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    guard.join();
    result.hadToBeStopped = stopped;
    return result;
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

TEST(MainRun, EndingSwitchesEndTheRunBeforeTheArchive) {
    const char* switches[] = {"-exit", "-diag"};
    for (const char* option : switches) {
        SCOPED_TRACE(option);
        RunFolder folder(std::string("switch") + (option + 1));
        const int pid = folder.Start({option});
        ASSERT_GT(pid, 0);
        const ExitResult result = WaitExit(pid);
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
        const int pid = folder.Start({});
        ASSERT_GT(pid, 0);
        // The archive is opened only after the instance lock is taken and the quit signals
        // are handled, right before the game loop starts.
        const bool opened = WaitForFile(folder.Archive());
        EXPECT_TRUE(opened) << "the program did not create its archive";
        EXPECT_TRUE(fs::exists(folder.InstanceLock())) << "the lock is in the user-data folder";
        ASSERT_TRUE(OsSignalSendQuit(pid, c.signal));
        const ExitResult result = WaitExit(pid);
        ASSERT_TRUE(result.waited);
        EXPECT_EQ(result.code, 0);
        EXPECT_TRUE(IsArchive(folder.Archive())) << "the archive left behind must open again";
    }
}

TEST(MainRun, PasswordIsNotInTheProcessList) {
    RunFolder folder("password");
    const int pid = folder.Start({"-password:hunter2", "-email:a@example.com"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(folder.Archive()));
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(cmdline.find("-email:a@example.com"), std::string::npos) << "read the wrong process";
    EXPECT_EQ(cmdline.find("hunter2"), std::string::npos) << "the password is readable by all";
    ASSERT_TRUE(OsSignalSendQuit(pid, OS_QUIT_SIGNAL_TERMINATE));
    const ExitResult result = WaitExit(pid);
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
        const int pid = folder.StartWithData(c.dataHome(folder), {});
        ASSERT_GT(pid, 0);
        const ExitResult result = WaitExit(pid);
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
        int pid = folder.Start({});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForFile(folder.Archive()));
        ASSERT_TRUE(OsSignalSendQuit(pid, OS_QUIT_SIGNAL_TERMINATE));
        ASSERT_EQ(WaitExit(pid).code, 0);
        const fs::path planted = folder.Dir() / c.file;
        ASSERT_TRUE(fs::exists(planted)) << "the first run did not leave the file";
        const fs::path victim = folder.Dir() / "victim";
        std::ofstream(victim) << "victim";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(planted);
        fs::create_symlink(victim, planted);
        // The lock comes only after the leftovers are cleared: its return says they were.
        fs::remove(folder.InstanceLock());

        pid = folder.Start({});
        ASSERT_GT(pid, 0);
        if (c.runsToTheEnd) {
            ASSERT_TRUE(WaitForFile(folder.InstanceLock()));
            ASSERT_TRUE(OsSignalSendQuit(pid, OS_QUIT_SIGNAL_TERMINATE));
        }
        const ExitResult result = WaitExit(pid);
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
    const int first = folder.Start({});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForFile(folder.Archive()));

    const int second = folder.Start({});
    ASSERT_GT(second, 0);
    const ExitResult refused = WaitExit(second);
    ASSERT_TRUE(refused.waited);
    EXPECT_FALSE(refused.hadToBeStopped) << "the second copy ran instead of being refused";
    EXPECT_EQ(refused.code, 0);

    ASSERT_TRUE(OsSignalSendQuit(first, OS_QUIT_SIGNAL_TERMINATE));
    const ExitResult ended = WaitExit(first);
    ASSERT_TRUE(ended.waited);
    EXPECT_FALSE(ended.hadToBeStopped);
    EXPECT_EQ(ended.code, 0) << "the first copy ran on until told to quit";
}

bool WriteDemoArchive(const fs::path& path, std::string* error) {
    char16_t name[MAX_PATH];
    if (!OsPathFromPosix(name, MAX_PATH, path.c_str())) {
        *error = "path";
        return false;
    }
    return ContentWriteArchive(name, error);
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A run with no file server to wait for, told to capture its first pre-game frame. The
// unknown graphics hardware of the software device is asked about once; without a display
// nobody answers, so that run ends, and the next one, which has it recorded, goes on.
TEST(MainRun, HeadlessRunCapturesItsFirstPregameFrame) {
    RunFolder folder("capture");
    std::string error;
    ASSERT_TRUE(WriteDemoArchive(folder.Archive(), &error)) << error;
    const fs::path picture = folder.Dir() / "first.png";
    const std::vector<std::string> environment = {"HV_NO_DOWNLOAD=1",
                                                  "HV_CAPTURE=" + picture.string()};
    const std::string dataHome = (folder.Dir() / "data").string();

    ExitResult result = WaitExit(folder.StartWithData(dataHome, {}, environment));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "the unanswered hardware question hung the run";
    EXPECT_EQ(result.code, 0);
    EXPECT_FALSE(fs::exists(picture)) << "the interface came up past the hardware question";

    result = WaitExit(folder.StartWithData(dataHome, {}, environment));
    ASSERT_TRUE(result.waited);
    EXPECT_FALSE(result.hadToBeStopped) << "no pre-game frame was captured";
    EXPECT_EQ(result.code, 0);
    GdiBitmap bitmap;
    ASSERT_TRUE(GdiBitmapReadPng(&bitmap, picture.c_str())) << "no PNG of the first frame";
    EXPECT_GE(bitmap.width, 800);
    EXPECT_GE(bitmap.height, 600);
    const std::string screen = "0 0 0.0 0.0 " + std::to_string(bitmap.width) + ".0 " +
                               std::to_string(bitmap.height) + ".0";
    GdiBitmapFree(&bitmap);

    // The display list starts at the interface's root and holds its caption buttons
    // (codes 3 to 5) and the top game frame (code 2) right under it.
    const std::vector<std::string> lines = ReadLines(picture.string() + ".txt");
    ASSERT_FALSE(lines.empty()) << "no display list beside the picture";
    EXPECT_EQ(lines[0], screen) << "the root does not cover the screen";
    for (const char* code : {"1 2 ", "1 3 ", "1 4 ", "1 5 "}) {
        bool found = false;
        for (const std::string& line : lines)
            found = found || line.rfind(code, 0) == 0;
        EXPECT_TRUE(found) << "no root child \"" << code << "\" in the display list";
    }
}

} // namespace
