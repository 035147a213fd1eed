// Windows on a real X server (a private Xvfb screen): what the window manager and the
// desktop see of them, and what they do on its requests.
#include "platform/gdi/gdiwnd.h"

#include "platform/gdi/gditestxvfb.h"
#include "platform/os/osinputqueue.h"

#include <gtest/gtest.h>

#include "platform/gdi/gditestx11.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace gdiwndx11_test {

namespace {

constexpr const char* TITLE = "gdiwndx11 test window";

// Pumps the window's messages until it is gone; false when it outlives the wait.
bool PumpUntilGone(uint32_t window) {
    for (int round = 0; round < 200 && GdiWndIsWindow(window); ++round) {
        GdiWndPoll();
        OsWindowMsg msg;
        while (OsWinGetMessage(&msg) >= 0)
            OsWinDispatchMessage(&msg);
        if (GdiWndIsWindow(window))
            usleep(10000);
    }
    return !GdiWndIsWindow(window);
}

// Exit codes: 0 as expected, 2 no display, 3 no class, 4 the delete request was ignored.
[[noreturn]] void ClassAndDeleteRequest(const GdiTestXvfb& xvfb) {
    xvfb.Use();
    OsRect rect = {10, 10, 210, 110};
    const uint32_t window = GdiWndCreate(TITLE, rect, GDI_WS_SYSMENU, GdiWndDefProc, 0);
    Display* display = XOpenDisplay(xvfb.Display().c_str());
    if (!window || GdiWndIsHeadless() || !display)
        std::_Exit(2);
    const Window native = GdiTestFindTopLevel(display, TITLE);
    XClassHint hint = {};
    if (!native || !XGetClassHint(display, native, &hint) || std::string(hint.res_name) != "Hv" ||
        std::string(hint.res_class) != "Halvorn")
        std::_Exit(3);
    GdiTestSendDelete(display, native);
    std::_Exit(PumpUntilGone(window) ? 0 : 4);
}

} // namespace

TEST(GdiWndX11, WindowsCarryTheirClassAndCloseOnTheWindowManagersRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(ClassAndDeleteRequest(xvfb), testing::ExitedWithCode(0), "");
}

} // namespace gdiwndx11_test
