/*
 * Tests plain dialogs against a simulated desktop without a display, where messages are posted by
 * hand and pictures are read back pixel by pixel. The fixture clears the window, message and input
 * state around each test and pins the locale, because line breaking and font classes depend on it.
 * A test usually creates a recording dialog, gives it a paint callback, then pumps the queue or
 * redraws at once and looks at the window's surface or at the recorded inputs. Cases that end the
 * process run in a child and are judged by its exit code or its error text.
 */
#include "base/os/win32/osdlg.h"

#include "base/os/win32/osinputint.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/ossignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t BLACK[3] = {0, 0, 0};
const uint8_t RED[3] = {0, 0, 255}; // blue, green, red

// Records what the dialog calls back with and hands painting to a replaceable callback. When
// ~OsDialog destroys a dialog left open, these members are already gone and virtual calls reach
// the empty base versions. A callback that captures locals by reference must not be painted after
// those locals end.
class TestDialog : public OsDialog {
public:
    std::function<void(TestDialog&, uint8_t*, unsigned)> paint;
    // Copies of the records in order of arrival. A payload is freed once OnInput returns, so a
    // copy kept here may be compared by its plain fields but no payload may be followed later.
    std::vector<OsInputRecord> inputs;
    unsigned idles = 0;
    unsigned paints = 0;
    unsigned paintWidth = 0;

    void OnIdle() override { ++idles; }
    void OnInput(const OsInputRecord& record) override { inputs.push_back(record); }
    void OnPaint(uint8_t* pixels, unsigned width) override {
        ++paints;
        paintWidth = width;
        // Tests that draw nothing still get painted, and calling an empty std::function would
        // throw.
        if (paint)
            paint(*this, pixels, width);
    }

    // Reduces the records to their types, so that one comparison checks both which records came
    // and their order.
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const OsInputRecord& record : inputs)
            types.push_back(record.type);
        return types;
    }
};

// Everything queued, dispatched.
void PumpAll() {
    // The queue is asked before each step because a pump that finds it empty idles the dialogs
    // instead. Draining this way adds no idle calls, which the idle counts further down rely on.
    while (OsWinQueuedMessages())
        OsDialogPump(false);
}

// Bounding box of the pixels drawn in one colour; right and bottom excluded.
OsRect Ink(const GdiBitmap& bitmap, const uint8_t colour[3]) {
    // The box starts inside out, so the first matching pixel sets all four sides: a lone pixel at
    // (3, 2) gives {3, 2, 4, 3}. With no match, right and bottom stay 0, which callers can test
    // for.
    OsRect box = {bitmap.width, bitmap.height, 0, 0};
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            GdiColor c = GdiGetPixel(bitmap, x, y);
            // Only an exact match counts; the colour array is in back-buffer order, blue first.
            if (c.blue != colour[0] || c.green != colour[1] || c.red != colour[2])
                continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

// Gives each test an empty simulated desktop and an English locale, and puts the caller's locale
// back afterwards. A test may therefore change LC_ALL without restoring it.
class OsDlg : public ::testing::Test {
protected:
    void SetUp() override {
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        const char* locale = getenv("LC_ALL");
        // Copied before setenv, which may invalidate the pointer getenv returned. The separate
        // flag tells an unset variable from an empty one, so that TearDown can unset it again.
        m_savedLocale = locale ? locale : "";
        m_hadLocale = locale != nullptr;
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    // Runs after the test body has ended, so dialogs local to a test have already destroyed
    // themselves before the window state is reset.
    void TearDown() override {
        if (m_hadLocale)
            setenv("LC_ALL", m_savedLocale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        GdiWndReset();
        OsWinReset();
        OsInputReset();
    }

    // The last picture the dialog's window received.
    const GdiBitmap& Surface(const OsDialog& dialog) {
        const GdiBitmap* surface = GdiWndGetSurface(dialog.OsDialogGetWindow());
        // A non-fatal check, since the fatal ones only work in functions returning void. The
        // static empty bitmap gives the returned reference something to refer to after a failure.
        EXPECT_NE(surface, nullptr);
        static const GdiBitmap s_empty;
        return surface ? *surface : s_empty;
    }

    std::string m_savedLocale;
    bool m_hadLocale = false;
};

} // namespace

TEST_F(OsDlg, SidesRoundUpToFourAndTheWindowIsCentred) {
    TestDialog dialog;
    dialog.OsDialogCreate("Sizes", 301, 199, true);
    EXPECT_EQ(dialog.OsDialogGetWidth(), 304u);
    EXPECT_EQ(dialog.OsDialogGetHeight(), 200u);
    uint32_t window = dialog.OsDialogGetWindow();
    ASSERT_NE(window, 0u);
    OsRect client;
    ASSERT_TRUE(OsWinGetClientRect(window, &client));
    EXPECT_EQ(client.right, 304);
    EXPECT_EQ(client.bottom, 200);
    OsPoint corner = {0, 0};
    ASSERT_TRUE(OsWinClientToScreen(window, &corner));
    // Creation centres the client area: its corner, not the frame's, lies at half the space the
    // screen has left over.
    EXPECT_EQ(corner.x, (GDI_HEADLESS_SCREEN_WIDTH - 304) >> 1);
    EXPECT_EQ(corner.y, (GDI_HEADLESS_SCREEN_HEIGHT - 200) >> 1);

    dialog.paint = [](TestDialog&, uint8_t* pixels, unsigned width) {
        // Rows are width * 3 bytes apart, blue first.
        uint8_t* p = pixels + (2 * width + 1) * 3;
        // With a width of 304 the offset is (2 * 304 + 1) * 3 = 1827 bytes, which is column 1 of
        // row 2 and is read back as pixel (1, 2) below. Blue and red get different values so that
        // swapped channels would show.
        p[0] = 1;
        p[1] = 2;
        p[2] = 3;
    };
    PumpAll();
    // Nobody asked for a repaint here; creating the window is enough to queue the first one.
    EXPECT_EQ(dialog.paints, 1u);
    EXPECT_EQ(dialog.paintWidth, 304u);
    const GdiBitmap& surface = Surface(dialog);
    EXPECT_EQ(surface.width, 304);
    EXPECT_EQ(surface.height, 200);
    GdiColor face = GdiGetSysColor(GDI_COLOR_BTNFACE);
    GdiColor drawn = GdiGetPixel(surface, 1, 2);
    EXPECT_EQ(drawn.red, 3);
    EXPECT_EQ(drawn.blue, 1);
    // The last pixel lies in the part added by rounding up. The callback never touched it, so it
    // shows that the buffer is filled with the button face before OnPaint runs.
    GdiColor corner2 = GdiGetPixel(surface, 303, 199);
    EXPECT_EQ(corner2.red, face.red);
    EXPECT_EQ(corner2.green, face.green);
    dialog.OsDialogDestroy();
    EXPECT_EQ(dialog.OsDialogGetWindow(), 0u);
    EXPECT_FALSE(GdiWndIsWindow(window));
}

TEST_F(OsDlg, DumpMatchesTheReferencePicture) {
    TestDialog dialog;
    dialog.OsDialogCreate("Dump", 16, 12, false);
    unsigned font = dialog.OsDialogAddFont(11, false, false);
    dialog.paint = [font](TestDialog& self, uint8_t*, unsigned) {
        // The text starts at x = 2, so the five columns of the "H" land on 2 to 6 and one face
        // column stays free beside the frame.
        self.OsDialogFrameRect({0, 0, 16, 12}, RED, 1);
        self.OsDialogDrawText(font, BLACK, {2, 0, 16, 12}, 0, "H", nullptr);
    };
    PumpAll();
    const char* dir = getenv("HV_TEST_DIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/osdlg-dump.ppm";
    ASSERT_TRUE(GdiBitmapWritePpm(Surface(dialog), path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), {});

    // r: the red frame, #: black text, .: the button face.
    const char* const reference[] = {
        "rrrrrrrrrrrrrrrr", //
        "r.#...#........r", //
        "r.#...#........r", //
        "r.#...#........r", //
        "r.#####........r", //
        "r.#...#........r", //
        "r.#...#........r", //
        "r.#...#........r", //
        "r..............r", //
        "r..............r", //
        "r..............r", //
        "rrrrrrrrrrrrrrrr", //
    };
    GdiColor face = GdiGetSysColor(GDI_COLOR_BTNFACE);
    // A binary PPM has a text header and then rows from the top, three bytes per pixel in the
    // order red, green, blue, the reverse of the back buffer's order.
    std::string expected = "P6\n16 12\n255\n";
    for (const char* row : reference) {
        for (const char* p = row; *p; ++p) {
            // The length is given because the zero bytes would otherwise end the string after its
            // first character.
            if (*p == 'r')
                expected += std::string("\xFF\x00\x00", 3);
            else if (*p == '#')
                expected += std::string(3, '\0');
            else
                expected += {char(face.red), char(face.green), char(face.blue)};
        }
    }
    EXPECT_EQ(file, expected);
}

TEST_F(OsDlg, DrawsLineByLineThroughTheNextLinePointer) {
    TestDialog dialog;
    dialog.OsDialogCreate("Lines", 64, 32, false);
    unsigned font = dialog.OsDialogAddFont(11, false, false);
    const char* text = "ab\ncd";
    const char* next = nullptr;
    const char* after = nullptr;
    dialog.paint = [&](TestDialog& self, uint8_t*, unsigned) {
        // The order matters: the first call sets next, and the second starts drawing from it.
        self.OsDialogDrawText(font, BLACK, {0, 0, 64, 16}, 0, text, &next);
        self.OsDialogDrawText(font, RED, {0, 16, 64, 32}, 0, next, &after);
    };
    PumpAll();
    // Three bytes are "ab" and the line feed, so next points at "c"; five bytes reach the
    // terminating zero.
    EXPECT_EQ(next, text + 3);
    EXPECT_EQ(after, text + 5);
    // "ab" is 12 pixels wide in the first rectangle only, "cd" in the second only.
    OsRect first = Ink(Surface(dialog), BLACK);
    OsRect second = Ink(Surface(dialog), RED);
    EXPECT_EQ(first.left, 0);
    // One less than the advance of 12, because the last column of "b" is the gap to a following
    // letter.
    EXPECT_EQ(first.right, 11);
    EXPECT_LT(first.bottom, 16);
    EXPECT_GE(second.top, 16);

    // Outside a paint nothing is drawn, and a caller's loop still reaches the end.
    next = nullptr;
    dialog.OsDialogDrawText(font, BLACK, {0, 0, 64, 16}, 0, text, &next);
    // Without a paint the pointer goes to the end of the whole text, not just past the first line
    // as it did above.
    EXPECT_EQ(next, text + 5);
}

TEST_F(OsDlg, WrapsAtSpacesOnlyWhereWordsAreSpaced) {
    // "Hello world" at 11 pixels: "Hello " is 27 wide, "Hello wo" 39.
    struct Case {
        const char* locale;
        ptrdiff_t next;
    };
    // The rectangle is 40 wide, so "Hello wo" (39) is the most that fits. English and German go
    // back to the space and continue at byte 6; the Japanese, Korean and Chinese locales cut
    // between letters and continue at byte 8.
    const Case cases[] = {
        {"en_US.UTF-8", 6}, {"de_DE.UTF-8", 6}, {"ja_JP.UTF-8", 8},
        {"ko_KR.UTF-8", 8}, {"zh_TW.UTF-8", 8}, {"zh_CN.UTF-8", 8},
    };
    for (const Case& c : cases) {
        // Set before the dialog and its font are made, so that every step of this round sees the
        // same locale.
        setenv("LC_ALL", c.locale, 1);
        TestDialog dialog;
        dialog.OsDialogCreate("Wrap", 64, 16, false);
        unsigned font = dialog.OsDialogAddFont(11, false, false);
        const char* text = "Hello world";
        const char* next = nullptr;
        dialog.paint = [&](TestDialog& self, uint8_t*, unsigned) {
            self.OsDialogDrawText(font, BLACK, {0, 0, 40, 16}, OS_DIALOG_TEXT_WRAP, text, &next);
        };
        // The result is false when the dialog did paint, so this asserts success.
        ASSERT_FALSE(dialog.OsDialogRedraw());
        EXPECT_EQ(next - text, c.next) << c.locale;
        dialog.OsDialogDestroy();
    }
}

TEST_F(OsDlg, PlacesTextAsTheFlagsSay) {
    // "H" at 11 pixels: advance 6, ink 5 wide, glyph rows 1-7 of the line.
    struct Case {
        unsigned flags;
        OsRect rect;
        OsRect ink;
    };
    // Traced for the 40 x 30 rectangle: right gives 50 - 6 = 44, centred 10 + (40 - 6) / 2 = 27.
    // Bottom puts the line at 40 - 11 = 29 and the ink one row lower at 30; vertical centring
    // gives 10 + (30 - 11) / 2 = 19 and ink at 20. Where two flags of one direction are set, right
    // wins over centre and bottom over vertical centre.
    const Case cases[] = {
        {0, {10, 10, 50, 40}, {10, 11, 15, 18}},
        {OS_DIALOG_TEXT_RIGHT, {10, 10, 50, 40}, {44, 11, 49, 18}},
        {OS_DIALOG_TEXT_CENTER, {10, 10, 50, 40}, {27, 11, 32, 18}},
        {OS_DIALOG_TEXT_RIGHT | OS_DIALOG_TEXT_CENTER, {10, 10, 50, 40}, {44, 11, 49, 18}},
        {OS_DIALOG_TEXT_BOTTOM, {10, 10, 50, 40}, {10, 30, 15, 37}},
        {OS_DIALOG_TEXT_VCENTER, {10, 10, 50, 40}, {10, 20, 15, 27}},
        {OS_DIALOG_TEXT_BOTTOM | OS_DIALOG_TEXT_VCENTER, {10, 10, 50, 40}, {10, 30, 15, 37}},
        // A rectangle lower than the font: the text starts at its top and is clipped,
        // unless it wraps, which never clips.
        {OS_DIALOG_TEXT_VCENTER, {10, 10, 50, 15}, {10, 11, 15, 15}},
        {OS_DIALOG_TEXT_VCENTER | OS_DIALOG_TEXT_WRAP, {10, 10, 50, 15}, {10, 11, 15, 18}},
    };
    for (const Case& c : cases) {
        TestDialog dialog;
        dialog.OsDialogCreate("Place", 64, 48, false);
        unsigned font = dialog.OsDialogAddFont(11, false, false);
        dialog.paint = [&](TestDialog& self, uint8_t*, unsigned) {
            self.OsDialogDrawText(font, BLACK, c.rect, c.flags, "H", nullptr);
        };
        ASSERT_FALSE(dialog.OsDialogRedraw());
        OsRect ink = Ink(Surface(dialog), BLACK);
        EXPECT_EQ(ink.left, c.ink.left) << c.flags;
        EXPECT_EQ(ink.top, c.ink.top) << c.flags;
        EXPECT_EQ(ink.right, c.ink.right) << c.flags;
        EXPECT_EQ(ink.bottom, c.ink.bottom) << c.flags;
        dialog.OsDialogDestroy();
    }
}

TEST_F(OsDlg, FontsMeasureOnlyWhilePainting) {
    TestDialog dialog;
    dialog.OsDialogCreate("Fonts", 32, 32, false);
    unsigned normal = dialog.OsDialogAddFont(11, false, false);
    // Indexes count up from 0 in the order of adding. A negative height is accepted and reported
    // without its sign.
    unsigned negative = dialog.OsDialogAddFont(-16, true, true);
    EXPECT_EQ(normal, 0u);
    EXPECT_EQ(negative, 1u);
    EXPECT_EQ(dialog.OsDialogGetFontHeight(negative), 16u);
    EXPECT_EQ(dialog.OsDialogGetFontHeight(7), 0u);
    EXPECT_EQ(dialog.OsDialogMeasureText(normal, "Hi"), 0u);
    unsigned inside = 0;
    // Starts at 1 so that the 0 expected below can only come from the call with the bad index.
    unsigned badIndex = 1;
    dialog.paint = [&](TestDialog& self, uint8_t*, unsigned) {
        inside = self.OsDialogMeasureText(normal, "Hi");
        badIndex = self.OsDialogMeasureText(9, "Hi");
        EXPECT_TRUE(self.OsDialogIsPainting());
    };
    dialog.OsDialogRedraw();
    // "H" advances by 6 pixels and "i" by 2.
    EXPECT_EQ(inside, 8u);
    EXPECT_EQ(badIndex, 0u);
    EXPECT_FALSE(dialog.OsDialogIsPainting());
}

TEST_F(OsDlg, FontSizeClassIsZeroForEnglishUsers) {
    struct Case {
        const char* locale;
        int height;
        unsigned sizeClass;
    };
    // The heights sit on the class limits: 11 is still class 1, 12 and 17 are class 2, and -18
    // counts as 18 and falls in class 3. The English rows stay 0 whatever the height.
    const Case cases[] = {
        {"en_US.UTF-8", 11, 0}, {"en_US.UTF-8", 20, 0}, {"ja_JP.UTF-8", 11, 1},
        {"ja_JP.UTF-8", 12, 2}, {"ja_JP.UTF-8", 17, 2}, {"ja_JP.UTF-8", -18, 3},
        {"ko_KR.UTF-8", 9, 1},  {"ru_RU.UTF-8", 14, 2},
    };
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        TestDialog dialog;
        dialog.OsDialogCreate("Class", 8, 8, false);
        unsigned font = dialog.OsDialogAddFont(c.height, false, false);
        EXPECT_EQ(dialog.OsDialogGetFontSizeClass(font), c.sizeClass)
            << c.locale << " " << c.height;
    }
}

TEST_F(OsDlg, WindowMessagesReachOnInputAsRecords) {
    TestDialog dialog;
    dialog.OsDialogCreate("Input", 64, 64, true);
    uint32_t window = dialog.OsDialogGetWindow();
    PumpAll();
    // Drops the records that creating the window caused, so that the list begins with the key
    // press.
    dialog.inputs.clear();
    GdiWndPostKeyPress(window, VK_RETURN);
    GdiWndPostChar(window, u'x');
    GdiWndPostClick(window, 5, 6);
    dialog.OsDialogSetTimer(1000);
    // Fires the timer by hand, so the test need not wait for the period of 1000 ms.
    GdiWndFireTimers(window);
    PumpAll();
    // Everything was posted before the pump ran, so records follow the posting order. The click
    // yields four of them: releasing the button gives up the capture first, so the lost capture is
    // reported before the button going up.
    std::vector<uint32_t> wanted = {OS_INPUT_KEY_DOWN,   OS_INPUT_KEY_UP,     OS_INPUT_CHAR,
                                    OS_INPUT_MOUSE_MOVE, OS_INPUT_MOUSE_DOWN, OS_INPUT_CAPTURE_LOST,
                                    OS_INPUT_MOUSE_UP,   OS_INPUT_TIMER};
    EXPECT_EQ(dialog.Types(), wanted);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(dialog.inputs.size(), wanted.size());
    EXPECT_EQ(dialog.inputs[0].value, 20u); // the engine's Enter
    EXPECT_EQ(dialog.inputs[2].value, uint32_t(u'x'));
    EXPECT_EQ(dialog.inputs[4].x, 5);
    EXPECT_EQ(dialog.inputs[4].y, 6);
    EXPECT_EQ(OsWinGetCapture(), 0u); // the button's capture ended with it
    dialog.OsDialogKillTimer();
    EXPECT_FALSE(GdiWndHasTimers(window));
}

TEST_F(OsDlg, ActivationSetsThePriorityClass) {
    TestDialog dialog;
    dialog.OsDialogCreate("Priority", 16, 16, true);
    uint32_t window = dialog.OsDialogGetWindow();
    EXPECT_EQ(GdiWndGetPriorityClass(), NORMAL_PRIORITY_CLASS);
    // The first message parameter is 0 when the application loses activation and 1 when it gains
    // it. The priority only changes once the pump delivers the message.
    OsWinPostMessage(window, WM_ACTIVATEAPP, 0, 0);
    PumpAll();
    EXPECT_EQ(GdiWndGetPriorityClass(), IDLE_PRIORITY_CLASS);
    OsWinPostMessage(window, WM_ACTIVATEAPP, 1, 0);
    PumpAll();
    EXPECT_EQ(GdiWndGetPriorityClass(), NORMAL_PRIORITY_CLASS);
    ASSERT_FALSE(dialog.inputs.empty());
    // The message that changed the priority is also passed on to the dialog as a record.
    EXPECT_EQ(dialog.inputs.back().type, OS_INPUT_ACTIVATE_APP);
}

TEST_F(OsDlg, TheCloseButtonEndsTheWindowAndKeepsTheSlot) {
    TestDialog dialog;
    dialog.OsDialogCreate("Close", 16, 16, true);
    uint32_t window = dialog.OsDialogGetWindow();
    ASSERT_TRUE(GdiWndPostClose(window));
    PumpAll();
    EXPECT_FALSE(GdiWndIsWindow(window));
    // The dialog object outlives its window: the handle reads 0, a redraw answers true because it
    // could not paint, and there is nothing left to close.
    EXPECT_EQ(dialog.OsDialogGetWindow(), 0u);
    EXPECT_TRUE(dialog.OsDialogRedraw()); // the window is gone
    EXPECT_FALSE(dialog.OsDialogCloseWindow());
}

TEST_F(OsDlg, PumpIdlesWhenQuietAndStopsWithoutWindows) {
    EXPECT_FALSE(OsDialogPump(false));
    TestDialog first;
    TestDialog second;
    first.OsDialogCreate("One", 16, 16, true);
    second.OsDialogCreate("Two", 16, 16, true);
    // Clears the messages from creation without idling anyone, so the two pumps below account for
    // both counts of 2. Each quiet pump idles both dialogs once.
    PumpAll();
    EXPECT_TRUE(OsDialogPump(false));
    EXPECT_TRUE(OsDialogPump(true)); // headless: nothing to wait for, so no blocking
    EXPECT_EQ(first.idles, 2u);
    EXPECT_EQ(second.idles, 2u);
    EXPECT_TRUE(first.OsDialogCloseWindow());
    EXPECT_TRUE(OsDialogPump(false));
    EXPECT_EQ(first.idles, 2u); // a dialog without a window no longer idles
    EXPECT_EQ(second.idles, 3u);
    second.OsDialogCloseWindow();
    // With the last window closed the pump answers false, although both dialogs still hold their
    // slots until they are destroyed.
    EXPECT_FALSE(OsDialogPump(false));
    first.OsDialogDestroy();
    second.OsDialogDestroy();
}

TEST_F(OsDlg, ActiveWindowIsTheLatestStillOpen) {
    EXPECT_EQ(OsDialogGetActiveWindow(), 0u);
    TestDialog first;
    first.OsDialogCreate("One", 16, 16, false);
    EXPECT_EQ(OsDialogGetActiveWindow(), first.OsDialogGetWindow());
    {
        TestDialog second;
        second.OsDialogCreate("Two", 16, 16, false);
        EXPECT_EQ(OsDialogGetActiveWindow(), second.OsDialogGetWindow());
        // Destroyed with its owner object.
    }
    EXPECT_EQ(OsDialogGetActiveWindow(), 0u);
    // A freed slot serves the next dialog.
    TestDialog third;
    third.OsDialogCreate("Three", 16, 16, false);
    EXPECT_EQ(OsDialogGetActiveWindow(), third.OsDialogGetWindow());
    // The first dialog still holds its slot, so the third can only have taken over the one the
    // second gave back; its window carries 2 although it is the third one made.
    EXPECT_EQ(GdiWndGetUserData(third.OsDialogGetWindow()), 2u);
}

TEST_F(OsDlg, CenterKeepsTheWindowOnTheScreen) {
    // A client of 200 x 100 has a window of 206 x 128 here.
    struct Case {
        int32_t screenWidth;
        int32_t screenHeight;
        int32_t left;
        int32_t top;
    };
    // Here the whole window is centred, frame included: (1000 - 206) / 2 = 397 and (800 - 128) / 2
    // = 336. On the 100 x 50 screen the same sum would be negative, -53 and -39, and is held at 0.
    const Case cases[] = {
        {1000, 800, 397, 336},
        {206, 128, 0, 0},
        {100, 50, 0, 0}, // larger than the screen: its corner stays on it
    };
    for (const Case& c : cases) {
        GdiWndSetHeadlessScreen(c.screenWidth, c.screenHeight);
        TestDialog dialog;
        dialog.OsDialogCreate("Center", 200, 100, false);
        uint32_t window = dialog.OsDialogGetWindow();
        // Creation has already centred the dialog, so it is moved away first to give
        // OsWindowCenter something to do.
        GdiWndMove(window, 5, 5);
        OsWindowCenter(window);
        OsRect rect;
        ASSERT_TRUE(GdiWndGetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, c.left) << c.screenWidth;
        EXPECT_EQ(rect.top, c.top) << c.screenWidth;
        EXPECT_EQ(rect.right - rect.left, 206);
    }
    OsWindowCenter(12345); // not a window: nothing happens
}

TEST_F(OsDlg, MinimiseAndRestore) {
    TestDialog dialog;
    dialog.OsDialogCreate("Min", 16, 16, true);
    uint32_t window = dialog.OsDialogGetWindow();
    OsWindowMinimize(window);
    EXPECT_TRUE(GdiWndIsMinimized(window));
    OsWindowRestore(window);
    EXPECT_FALSE(GdiWndIsMinimized(window));
    // A zero handle must be tolerated by both calls; returning at all is the check.
    OsWindowMinimize(0);
    OsWindowRestore(0);
}

TEST_F(OsDlg, GrowingTheClientMakesANewBackBuffer) {
    TestDialog dialog;
    dialog.OsDialogCreate("Grow", 40, 20, true);
    // Takes the first paint at the old width of 40, so that the 44 seen below must come from the
    // paint after resizing. The sides 41 and 30 round up to 44 and 32.
    PumpAll();
    ASSERT_TRUE(dialog.OsDialogSetClientSize(41, 30));
    PumpAll();
    EXPECT_EQ(dialog.paintWidth, 44u);
    EXPECT_EQ(Surface(dialog).height, 32);
}

TEST_F(OsDlg, AppFlagsAreKeptForReports) {
    // The top bit is set to show that the word comes back whole and unsigned.
    OsSetAppInfo(u"Halvorn", 0x80000001);
    EXPECT_EQ(OsGetAppFlags(), 0x80000001u);
    // A null name is accepted, and the new flags replace the old ones rather than being added to
    // them.
    OsSetAppInfo(nullptr, 0);
    EXPECT_EQ(OsGetAppFlags(), 0u);
}

TEST_F(OsDlg, DestroyingWhilePaintingIsFatal) {
    // The block runs in a child process, so the abort leaves the test program alive. Destroying is
    // refused inside OnPaint because it would take away the back buffer being drawn into. The
    // pattern is the text of the failed condition, so rewording that condition means changing it
    // here too.
    EXPECT_DEATH(
        {
            TestDialog dialog;
            dialog.OsDialogCreate("Fatal", 16, 16, false);
            dialog.paint = [](TestDialog& self, uint8_t*, unsigned) { self.OsDialogDestroy(); };
            dialog.OsDialogRedraw();
        },
        "!data->memDc");
}

TEST_F(OsDlg, PlainWindowNamesWorkTheDialog) {
    TestDialog dialog;
    dialog.OsPlainWindowCreate("Plain", 301, 199, 1);
    EXPECT_EQ(dialog.OsDialogGetWidth(), 304u);
    const unsigned byDefault = dialog.OsPlainWindowCreateFont(0, false, false);
    const unsigned sized = dialog.OsPlainWindowCreateFont(15, true, false);
    // The advance from one line to the next is the line height plus the spacing.
    EXPECT_EQ(dialog.OsPlainWindowLineHeight(byDefault), 0u);
    // A font of height 0 reports no line height, so the spacing supplies the entire advance of 13;
    // the font of height 15 reports 15 and needs no spacing.
    EXPECT_EQ(dialog.OsPlainWindowLineSpacing(byDefault), 13u) << "height 0 draws 13 pixels";
    EXPECT_EQ(dialog.OsPlainWindowLineHeight(sized), 15u);
    EXPECT_EQ(dialog.OsPlainWindowLineSpacing(sized), 0u);
    EXPECT_EQ(dialog.OsPlainWindowLineSpacing(9), 0u);

    PumpAll();
    // The paint due from creation is already done, so later paints are counted from here.
    const unsigned painted = dialog.paints;
    unsigned width = 0;
    dialog.paint = [&](TestDialog& self, uint8_t*, unsigned) {
        width = self.OsPlainWindowTextWidth(byDefault, "Hi");
        const char* rest = nullptr;
        self.OsPlainWindowDrawText(sized, RED, {0, 0, 304, 20}, 0, "one\ntwo", &rest);
        EXPECT_STREQ(rest, "two");
    };
    // An invalidation paints at the next pump, once however often it was asked for.
    dialog.OsPlainWindowInvalidate();
    dialog.OsPlainWindowInvalidate();
    // Invalidating only queues the paint; nothing is drawn inside the call itself.
    EXPECT_EQ(dialog.paints, painted);
    PumpAll();
    EXPECT_EQ(dialog.paints, painted + 1);
    EXPECT_GT(width, 0u);
    EXPECT_NE(Ink(Surface(dialog), RED).right, 0) << "the text reached the window";

    dialog.OsPlainWindowSetTimer(10);
    EXPECT_TRUE(GdiWndHasTimers(dialog.OsDialogGetWindow()));
    dialog.OsPlainWindowKillTimer();
    EXPECT_FALSE(GdiWndHasTimers(dialog.OsDialogGetWindow()));
    EXPECT_TRUE(OsPlainWindowPump(false));
    EXPECT_TRUE(dialog.OsPlainWindowClose());
    EXPECT_FALSE(OsPlainWindowPump(false)) << "no window open";
    dialog.OsPlainWindowInvalidate(); // nothing without a window
    // Closing took only the window; this releases the fonts, the back buffer and the slot.
    dialog.OsPlainWindowDestroy();
}

namespace {

// Body of the child process below. It ends with 0 when both pumps answer as wanted, 3 when the
// quit handler cannot be installed and 4 when an answer is wrong. _exit runs no destructors, hence
// the explicit clean-up.
void PumpAfterQuit() {
    if (!OsSignalQuitInstall())
        _exit(3);
    TestDialog dialog;
    dialog.OsPlainWindowCreate("Quit", 16, 16, 0);
    OsSignalRaiseQuit(OS_QUIT_SIGNAL_INTERRUPT);
    // The quit is raised beforehand, so even a waiting pump has to return, with false. The plain
    // dialog pump ignores the quit and still answers true because the window is open; both must be
    // asked before the quit is cleared.
    const bool plain = OsPlainWindowPump(true);
    const bool dialogPump = OsDialogPump(false);
    OsSignalQuitClear();
    dialog.OsPlainWindowDestroy();
    _exit(!plain && dialogPump ? 0 : 4);
}

} // namespace

TEST_F(OsDlg, PlainWindowPumpAnswersFalseOnceTheApplicationQuits) {
    // In this style the child starts the test program afresh and runs just this test up to the
    // statement, instead of continuing from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PumpAfterQuit(), testing::ExitedWithCode(0), "");
}
