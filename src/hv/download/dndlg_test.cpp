// Download windows under a real X server: a quit signal must end a pump that waits on the
// display, where no event would otherwise arrive.
#include "hv/download/dndlg.h"

#include "platform/gdi/gditestxvfb.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/ossignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace dndlg_test {

namespace {

using Clock = std::chrono::steady_clock;

// Pumps a window without timers until the pump ends; the exit code says how it went:
// 0 ended within a second of the signal, 1 later, 2 no window on the display.
[[noreturn]] void PumpUntilQuit(const GdiTestXvfb& xvfb) {
    xvfb.Use();
    alarm(20); // a pump that never wakes ends the child instead of the test run
    if (!OsSignalQuitInstall())
        std::_Exit(2);
    DnDlg window;
    window.DnDlgInit("Quit", DN_DLG_WIDTH, DN_DLG_HEIGHT, 1);
    if (!window.OsDialogGetWindow() || GdiWndIsHeadless())
        std::_Exit(2);
    Clock::time_point signalled;
    // From another thread, once the pump has drawn the window and waits for more.
    std::thread sender([&signalled] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        signalled = Clock::now();
        OsSignalRaiseQuit(OS_QUIT_SIGNAL_TERMINATE);
    });
    while (window.DnDlgPump(true)) {
    }
    const Clock::time_point ended = Clock::now();
    sender.join();
    window.DnDlgDestroy();
    std::_Exit(ended - signalled < std::chrono::seconds(1) ? 0 : 1);
}

} // namespace

TEST(DnDlg, QuitSignalEndsAPumpWaitingOnTheDisplay) {
    // A child of its own from a fresh start: earlier tests in this process have settled the
    // window system on headless.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server to wait on";
    EXPECT_EXIT(PumpUntilQuit(xvfb), testing::ExitedWithCode(0), "");
}

} // namespace dndlg_test
