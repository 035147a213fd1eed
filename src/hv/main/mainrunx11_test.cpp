// The program on a real X server (a private Xvfb screen): its game window carries the
// program's class and ends the run in order when the window manager asks it to close.
#include "contenttest.h"
#include "hv/main/mainruntest.h"
#include "platform/gdi/gditestxvfb.h"
#include "platform/os/osproc.h"

#include <gtest/gtest.h>

#include "platform/gdi/gditestx11.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef HV_PROGRAM_PATH
#error "the tests of the program need HV_PROGRAM_PATH"
#endif

namespace mainrunx11_test {

namespace {

namespace fs = std::filesystem;

using mainruntest::ChildRun;
using mainruntest::ExitResult;

// Only a broken run comes near this; a working one is done long before.
constexpr auto LIMIT = std::chrono::seconds(60);

} // namespace

TEST(MainRunX11, GameWindowCarriesItsClassAndClosesOnTheWindowManagersRequest) {
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    // An unset and an empty HV_TEST_DIR both fall back to /tmp.
    const char* base = std::getenv("HV_TEST_DIR");
    const fs::path dir = fs::path(base && *base ? base : "/tmp") / "hvrun-x11close";
    // Leftovers of an earlier run must go first, since copy_file throws when its target already
    // exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(HV_PROGRAM_PATH, dir / "Hv");
    std::string error;
    ASSERT_TRUE(ContentTestArchive(dir / "Hv.dat", &error)) << error;

    // env takes its options first, then the variables, then the program to run, so this order
    // matters. Data and settings land in the test directory instead of the user's own.
    const std::vector<std::string> args = {"/usr/bin/env",
                                           "-u",
                                           "HV_HEADLESS",
                                           "DISPLAY=" + xvfb.Display(),
                                           "HV_NO_DOWNLOAD=1",
                                           "XDG_DATA_HOME=" + (dir / "data").string(),
                                           "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                           (dir / "Hv").string()};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ChildRun program(OsProcSpawn(argv[0], argv.data()));
    ASSERT_GT(program.Pid(), 0);

    Display* display = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(display, nullptr);
    // Declared after program, so when a check returns early the connection closes before the child
    // is told to quit; xvfb, declared first, goes last.
    std::unique_ptr<Display, int (*)(Display*)> closer(display, XCloseDisplay);
    Window window = 0;
    for (auto end = std::chrono::steady_clock::now() + LIMIT;
         !window && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        window = GdiTestFindTopLevel(display, "Halvorn");
    ASSERT_NE(window, 0u) << "the game window never appeared";
    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(display, window, &hint));
    EXPECT_STREQ(hint.res_name, "Hv");
    EXPECT_STREQ(hint.res_class, "Halvorn");
    // XGetClassHint allocates both strings and leaves them to the caller to free.
    XFree(hint.res_name);
    XFree(hint.res_class);

    GdiTestSendDelete(display, window);
    closer.reset();
    // An exit code of 0 is not enough: a run told to quit at the limit could also end with 0, so
    // hadToBeStopped must be false too.
    const ExitResult result = program.Wait(LIMIT);
    EXPECT_TRUE(result.waited && !result.hadToBeStopped && result.code == 0)
        << "the close request did not end the run in order (exit " << result.code << ")";
    // With an error_code a failed clean-up does not throw and so cannot fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace mainrunx11_test
