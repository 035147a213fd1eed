// Windows on a real X server (a private Xvfb screen): what the window manager and the
// desktop see of them, and what they do on its requests.
#include "platform/gdi/gdiwnd.h"
#include "platform/gdi/gdiwndint.h"

#include "platform/gdi/gditestxvfb.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

#include <gtest/gtest.h>

#include "platform/gdi/gditestx11.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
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

// The test window on the private server, seen from a connection of the test's own; the
// child exits 2 when there is no display.
struct TestWindow {
    uint32_t window;
    Display* display;
    Window native;
};

TestWindow OpenTestWindow(const GdiTestXvfb& xvfb, OsRect rect) {
    xvfb.Use();
    const uint32_t window = GdiWndCreate(TITLE, rect, GDI_WS_SYSMENU, GdiWndDefProc, 0);
    Display* display = XOpenDisplay(xvfb.Display().c_str());
    if (!window || GdiWndIsHeadless() || !display)
        std::_Exit(2);
    return {window, display, GdiTestFindTopLevel(display, TITLE)};
}

// Exit codes: 0 as expected, 2 no display, 3 no class, 4 the delete request was ignored.
[[noreturn]] void ClassAndDeleteRequest(const GdiTestXvfb& xvfb) {
    const TestWindow test = OpenTestWindow(xvfb, {10, 10, 210, 110});
    const uint32_t window = test.window;
    Display* display = test.display;
    const Window native = test.native;
    XClassHint hint = {};
    if (!native || !XGetClassHint(display, native, &hint) || std::string(hint.res_name) != "Hv" ||
        std::string(hint.res_class) != "Halvorn")
        std::_Exit(3);
    GdiTestSendDelete(display, native);
    std::_Exit(PumpUntilGone(window) ? 0 : 4);
}

// Exit codes: 0 as expected, 2 no display, 3 a cursor before any was set, 4 the server
// refused the cursor, 5 the window kept the default, 6 clearing it left one defined.
[[noreturn]] void CursorOnTheWindow(const GdiTestXvfb& xvfb) {
    const Window native = OpenTestWindow(xvfb, {10, 10, 74, 74}).native;
    if (!native || GdiX11WindowCursor(native) != 0)
        std::_Exit(3);
    GdiCursorImage image{
        32, 32, 3, 4, 32, std::vector<uint8_t>(128, 0xFF), std::vector<uint8_t>(32 * 32 * 4, 0)};
    for (int y = 0; y < 16; ++y) { // a white square with a black edge, top left
        for (int x = 0; x < 16; ++x) {
            image.mask[y * 4 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            std::fill_n(&image.colour[(y * 32 + x) * 4], 3, edge ? 0 : 0xFF);
        }
    }
    const uint32_t cursor = GdiWndCreateCursor(image);
    if (!cursor || !GdiX11SetCursor(native, &image))
        std::_Exit(4);
    GdiWndSetCursor(cursor);
    if (GdiX11WindowCursor(native) == 0)
        std::_Exit(5);
    GdiWndDestroyCursor(cursor);
    std::_Exit(GdiX11WindowCursor(native) == 0 ? 0 : 6);
}

// Exit codes: 0 as expected, 2 no display, 3 the class cursor is not shown, 4 the game's
// cursor did not replace it, 5 clearing the game's cursor did not bring it back, 6 a class
// of no cursor left the default, 7 a window without a class cursor lost the default.
[[noreturn]] void ClassCursorUntilTheGameSetsOne(const GdiTestXvfb& xvfb) {
    const TestWindow test = OpenTestWindow(xvfb, {10, 10, 74, 74});
    const uint32_t window = test.window;
    Display* display = test.display;
    const Window native = test.native;
    // The device window's invisible cursor: every pixel keeps the screen.
    GdiCursorImage blank{32, 32, 0, 0, 0, std::vector<uint8_t>(128, 0xFF), {}};
    blank.mask.resize(256, 0);
    const uint32_t invisible = GdiWndCreateCursor(blank);
    GdiWndSetClassCursor(window, invisible);
    GdiWndDestroyCursor(invisible); // the class keeps its copy
    const uintptr_t classCursor = GdiX11WindowCursor(native);
    if (!native || !classCursor)
        std::_Exit(3);
    GdiCursorImage arrow{32, 32, 0, 0, 0, std::vector<uint8_t>(128, 0xFF), {}};
    arrow.mask.resize(256, 0);
    arrow.mask[0] = 0x7F; // one black pixel
    const uint32_t game = GdiWndCreateCursor(arrow);
    GdiWndSetCursor(game);
    const uintptr_t gameCursor = GdiX11WindowCursor(native);
    if (!gameCursor || gameCursor == classCursor)
        std::_Exit(4);
    GdiWndSetCursor(0);
    const uintptr_t back = GdiX11WindowCursor(native);
    if (!back || back == gameCursor)
        std::_Exit(5);
    GdiWndSetClassCursor(window, 0);
    if (!GdiX11WindowCursor(native))
        std::_Exit(6);
    OsRect otherRect = {100, 10, 164, 74};
    const uint32_t other = GdiWndCreate("Other", otherRect, GDI_WS_SYSMENU, GdiWndDefProc, 0);
    const Window otherNative = GdiTestFindTopLevel(display, "Other");
    std::_Exit(other && otherNative && GdiX11WindowCursor(otherNative) == 0 ? 0 : 7);
}

// The test extension's key event, looked up at run time so the build needs no more than
// the library the X server's own tools already use.
using FakeKeyEvent = int (*)(Display*, unsigned keycode, int isPress, unsigned long delay);

FakeKeyEvent LoadFakeKeyEvent() {
    void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
}

// Exit codes: 0 as expected, 2 no display or no test extension, 3 a held key was missed,
// 4 a key never pressed reads as down.
[[noreturn]] void KeysHeldBeforeTheDisplayOpens(const GdiTestXvfb& xvfb, FakeKeyEvent fake) {
    Display* keyboard = XOpenDisplay(xvfb.Display().c_str());
    if (!keyboard)
        std::_Exit(2);
    for (KeySym held : {XK_Shift_L, XK_Control_R})
        fake(keyboard, XKeysymToKeycode(keyboard, held), 1, 0);
    XSync(keyboard, False);
    OpenTestWindow(xvfb, {10, 10, 74, 74});
    if (!OsWinIsKeyDown(VK_SHIFT) || !OsWinIsKeyDown(VK_CONTROL))
        std::_Exit(3);
    std::_Exit(OsWinIsKeyDown(VK_MENU) ? 4 : 0);
}

// Exit codes: 0 as expected, 2 no display, 3 the pointer stayed where it was.
[[noreturn]] void SettingTheCursorMovesThePointer(const GdiTestXvfb& xvfb) {
    Display* display = OpenTestWindow(xvfb, {10, 10, 74, 74}).display;
    const OsPoint targets[] = {{30, 40}, {500, 300}};
    for (const OsPoint& target : targets) {
        OsWinSetCursorPos(target.x, target.y);
        Window root, child;
        int rootX = -1, rootY = -1, x, y;
        unsigned mask;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
                      &mask);
        if (rootX != target.x || rootY != target.y)
            std::_Exit(3);
    }
    std::_Exit(0);
}

// A window manager puts the window into a frame of its own, under a title bar, and tells the
// window nothing; the pointer's next event must put the client area where it is.
// Exit codes: 0 as expected, 2 no display, 3 the frame never showed, 4 the client area stayed
// where the layer had put it.
[[noreturn]] void AReparentedWindowFollowsThePointersPlacement(const GdiTestXvfb& xvfb) {
    const TestWindow test = OpenTestWindow(xvfb, {10, 10, 74, 74});
    Display* display = test.display;
    const Window frame =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 127, 200, 200, 0, 0, 0);
    XMapWindow(display, frame);
    XReparentWindow(display, test.native, frame, 0, 0);
    XSync(display, False);
    XWindowAttributes attributes = {};
    for (int round = 0; round < 500; ++round) {
        GdiWndPoll();
        if (XGetWindowAttributes(display, test.native, &attributes) &&
            attributes.map_state == IsViewable)
            break;
        usleep(10000);
    }
    if (attributes.map_state != IsViewable)
        std::_Exit(3);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 110, 137);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 112, 139);
    XSync(display, False);
    OsPoint origin = {0, 0};
    for (int round = 0; round < 200; ++round) {
        GdiWndPoll();
        origin = {0, 0};
        OsWinClientToScreen(test.window, &origin);
        if (origin.x == 100 && origin.y == 127)
            std::_Exit(0);
        usleep(10000);
    }
    std::_Exit(4);
}

// The decorations word of the window's frame hint; -1 when it has none.
long DecorationsOf(Display* display, Window window) {
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long decorations = -1;
    if (XGetWindowProperty(display, window, atom, 0, 5, False, atom, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 5) {
        const long* hints = reinterpret_cast<const long*>(data);
        if (hints[0] & 2)
            decorations = hints[2];
    }
    if (data)
        XFree(data);
    return decorations;
}

// A window without a caption draws its own: the window manager is asked for no frame.
// Exit codes: 0 as expected, 2 no display, 3 a pop-up asked for a frame, 4 a captioned
// window asked for none.
[[noreturn]] void APopUpAsksTheWindowManagerForNoFrame(const GdiTestXvfb& xvfb) {
    const TestWindow test = OpenTestWindow(xvfb, {10, 10, 74, 74});
    GdiWndSetStyleWord(test.window, GDI_STYLE_POPUP_SYSMENU);
    XSync(test.display, False);
    if (DecorationsOf(test.display, test.native) != 0)
        std::_Exit(3);
    GdiWndSetStyleWord(test.window, GDI_STYLE_CAPTION);
    XSync(test.display, False);
    std::_Exit(DecorationsOf(test.display, test.native) == 1 ? 0 : 4);
}

// Exit codes: 0 as expected, 2 no display or no test extension, 3 the held key never
// repeated, 4 a release came while the key was held, 5 a repeat lacked the previous-state bit,
// 6 no release after the key was let go.
[[noreturn]] void AHeldKeyRepeatsAsPressesAlone(const GdiTestXvfb& xvfb, FakeKeyEvent fake) {
    const TestWindow test = OpenTestWindow(xvfb, {10, 10, 74, 74});
    Display* keyboard = test.display;
    // The server repeats a held key after 10 ms, every 10 ms.
    XAutoRepeatOn(keyboard);
    XkbSetAutoRepeatRate(keyboard, XkbUseCoreKbd, 10, 10);
    XWindowAttributes attributes = {};
    for (int round = 0; round < 500; ++round) {
        if (XGetWindowAttributes(keyboard, test.native, &attributes) &&
            attributes.map_state == IsViewable)
            break;
        usleep(10000);
    }
    XSetInputFocus(keyboard, test.native, RevertToParent, CurrentTime);
    XSync(keyboard, False);
    const unsigned code = XKeysymToKeycode(keyboard, XK_w);
    fake(keyboard, code, 1, 0);
    XSync(keyboard, False);
    unsigned downs = 0, repeats = 0, ups = 0;
    auto pump = [&] {
        GdiWndPoll();
        OsWindowMsg msg;
        while (OsWinGetMessage(&msg) >= 0) {
            if (msg.wParam != 'W')
                continue;
            if (msg.message == WM_KEYDOWN) {
                ++downs;
                repeats += (msg.lParam & OS_KEY_PREVIOUS_BIT) ? 1 : 0;
            } else if (msg.message == WM_KEYUP) {
                ++ups;
            }
        }
    };
    for (int round = 0; round < 500 && downs < 4; ++round) {
        usleep(10000);
        pump();
    }
    if (downs < 4)
        std::_Exit(3);
    if (ups)
        std::_Exit(4);
    if (repeats != downs - 1)
        std::_Exit(5);
    fake(keyboard, code, 0, 0);
    XSync(keyboard, False);
    for (int round = 0; round < 500 && !ups; ++round) {
        usleep(10000);
        pump();
    }
    std::_Exit(ups == 1 ? 0 : 6);
}

} // namespace

TEST(GdiWndX11, AWindowShowsItsClassCursorWhileTheGameSetsNone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(ClassCursorUntilTheGameSetsOne(xvfb), testing::ExitedWithCode(0), "");
    // Its pixels all keep the screen: the X cursor has an empty mask.
    GdiCursorImage blank{32, 32, 0, 0, 0, std::vector<uint8_t>(128, 0xFF), {}};
    blank.mask.resize(256, 0);
    GdiX11CursorBits bits;
    ASSERT_TRUE(GdiX11CursorBitsOf(blank, &bits));
    EXPECT_EQ(bits.mask, std::vector<uint8_t>(128, 0));
}

TEST(GdiWndX11, TheCursorSetIsDefinedOnTheWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(CursorOnTheWindow(xvfb), testing::ExitedWithCode(0), "");
}

// The art's pixels become two bitmaps and two colours: rows of whole bytes, low bit first.
TEST(GdiWndX11, CursorArtBecomesTwoColourBitmaps) {
    auto shown = [](int32_t width, int32_t height, std::vector<int> visible) {
        std::vector<uint8_t> mask(size_t((width + 7) / 8 * height), 0xFF);
        for (int i : visible)
            mask[size_t(i / width * ((width + 7) / 8) + i % width / 8)] &=
                uint8_t(~(0x80 >> (i % width % 8)));
        return mask;
    };
    struct Case {
        const char* what;
        GdiCursorImage image;
        bool ok;
        std::vector<uint8_t> source, mask;
        uint32_t fore, back;
    };
    // 32 bits: B, G, R, X; pixel 0 black, 1 white, 2 grey but hidden, 3 dark grey.
    const std::vector<uint8_t> argb = {0,   0,   0,   0, 255, 255, 255, 0,
                                       128, 128, 128, 0, 16,  16,  16,  0};
    const Case cases[] = {
        {"dark pixels are the source in their mean colour, light ones the background",
         {4, 1, 0, 0, 32, shown(4, 1, {0, 1, 3}), argb},
         true,
         {0x09},
         {0x0B},
         0x080808,
         0xFFFFFF},
        {"one colour only gives it to both",
         {2, 1, 0, 0, 32, shown(2, 1, {1}), {0, 0, 0, 0, 0x20, 0x40, 0x60, 0}},
         true,
         {0x02},
         {0x02},
         0x604020,
         0x604020},
        {"16 bits widen to full scale",
         {2, 1, 0, 0, 16, shown(2, 1, {0, 1}), {0x00, 0xF8, 0x1F, 0x00}},
         true,
         {0x02},
         {0x03},
         0x0000FF,
         0xFF0000},
        {"rows are padded to whole bytes",
         {9, 2, 0, 0, 32, shown(9, 2, {8, 9}), std::vector<uint8_t>(9 * 2 * 4, 0)},
         true,
         {0x00, 0x01, 0x01, 0x00},
         {0x00, 0x01, 0x01, 0x00},
         0,
         0},
        {"monochrome: AND keeps, XOR white, both white too",
         {4, 1, 0, 0, 0, {0x30, 0x60}, {}},
         true,
         {0x01},
         {0x07},
         0x000000,
         0xFFFFFF},
        {"nothing shown",
         {2, 2, 0, 0, 32, shown(2, 2, {}), std::vector<uint8_t>(16, 0)},
         true,
         {0x00, 0x00},
         {0x00, 0x00},
         0,
         0},
        {"short colour plane",
         {2, 1, 0, 0, 32, shown(2, 1, {0}), {0, 0, 0, 0}},
         false,
         {},
         {},
         0,
         0},
        {"short mask", {16, 2, 0, 0, 0, {0, 0, 0}, {}}, false, {}, {}, 0, 0},
        {"unknown depth", {1, 1, 0, 0, 24, {0}, {0, 0, 0}}, false, {}, {}, 0, 0},
        {"empty", {0, 1, 0, 0, 32, {}, {}}, false, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        GdiX11CursorBits bits;
        ASSERT_EQ(GdiX11CursorBitsOf(c.image, &bits), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(bits.source, c.source) << c.what;
        EXPECT_EQ(bits.mask, c.mask) << c.what;
        EXPECT_EQ(bits.fore, c.fore) << c.what;
        EXPECT_EQ(bits.back, c.back) << c.what;
    }
    GdiX11CursorBits bits;
    GdiCursorImage far{4, 1, 9, -2, 32, shown(4, 1, {0}), argb};
    ASSERT_TRUE(GdiX11CursorBitsOf(far, &bits));
    EXPECT_EQ(bits.hotX, 3) << "a hot spot outside the art is kept on it";
    EXPECT_EQ(bits.hotY, 0);
}

// Exit codes: 1 once the display is gone (the handler's), 2 no display, 5 still running.
[[noreturn]] void WaitWhileTheDisplayGoes(GdiTestXvfb& xvfb) {
    OpenTestWindow(xvfb, {10, 10, 74, 74});
    xvfb.Stop();
    for (int round = 0; round < 500; ++round) {
        GdiWndPoll();
        usleep(10000);
    }
    std::_Exit(5);
}

TEST(GdiWndX11, LosingTheDisplayEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(WaitWhileTheDisplayGoes(xvfb), testing::ExitedWithCode(1),
                "the connection to the display was lost");
}

TEST(GdiWndX11, WindowsCarryTheirClassAndCloseOnTheWindowManagersRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(ClassAndDeleteRequest(xvfb), testing::ExitedWithCode(0), "");
}

// A start with Shift or Ctrl held sees them down although no press reaches a window.
TEST(GdiWndX11, KeysHeldWhenTheDisplayOpensReadAsDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FakeKeyEvent fake = LoadFakeKeyEvent();
    if (!fake)
        GTEST_SKIP() << "no X test extension library to hold keys with";
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(KeysHeldBeforeTheDisplayOpens(xvfb, fake), testing::ExitedWithCode(0), "");
}

TEST(GdiWndX11, SettingTheCursorMovesTheDisplaysPointer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(SettingTheCursorMovesThePointer(xvfb), testing::ExitedWithCode(0), "");
}

TEST(GdiWndX11, AReparentedWindowFollowsThePointersPlacement) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(AReparentedWindowFollowsThePointersPlacement(xvfb), testing::ExitedWithCode(0), "");
}

TEST(GdiWndX11, APopUpAsksTheWindowManagerForNoFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(APopUpAsksTheWindowManagerForNoFrame(xvfb), testing::ExitedWithCode(0), "");
}

TEST(GdiWndX11, AHeldKeyRepeatsAsPressesWithoutReleases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FakeKeyEvent fake = LoadFakeKeyEvent();
    if (!fake)
        GTEST_SKIP() << "no X test extension library to hold keys with";
    GdiTestXvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "no Xvfb to start, so no X server";
    EXPECT_EXIT(AHeldKeyRepeatsAsPressesAlone(xvfb, fake), testing::ExitedWithCode(0), "");
}

} // namespace gdiwndx11_test
