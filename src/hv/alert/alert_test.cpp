/*
 * Tests the alerts headless by posting keys, mouse events and timers to their windows and checking
 * focus, commands, answers and drawn pixels. The real alerts block until they end, so a run hook
 * queues the input from inside them: it posts steps, pumps, notes the state in a Script, and posts
 * the finishing steps for the alert's own loop. Finer checks use TestAlert, a window that never
 * blocks and just records its commands, so the test pumps it by hand. Posted input has no effect
 * until it is pumped, which is why nearly every check follows a PumpAll.
 */
#include "hv/alert/alertapi.h"

#include "hv/alert/alerttest.h"

#include "base/services/url.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osshellurl.h"
#include "platform/os/ossignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t ID_LINK = 1;
constexpr uint32_t ID_YES = 2;
constexpr uint32_t ID_NO = 3;

void PumpAll() {
    while (OsWinQueuedMessages())
        OsDialogPump(false);
    OsDialogPump(false); // idle: the window redraws what changed
}

// Returns the first control with the flag. Panels and texts here have id 0, so "none" needs a
// value of its own, 0xFFFFFFFF.
uint32_t IdWith(const AlertWnd& window, uint32_t flag) {
    for (const AlertCtl* control : window.AlertWndControls()) {
        if (control->m_flags & flag)
            return control->m_id;
    }
    return 0xFFFFFFFF;
}

const AlertCtl* ById(const AlertWnd& window, uint32_t id) {
    for (const AlertCtl* control : window.AlertWndControls()) {
        if (control->m_id == id)
            return control;
    }
    return nullptr;
}

// Results go through pointers because a googletest ASSERT can only be used in a function returning
// void.
void Centre(const AlertWnd& window, uint32_t id, int* x, int* y) {
    const AlertCtl* control = ById(window, id);
    ASSERT_NE(control, nullptr);
    *x = (control->m_rect.left + control->m_rect.right) / 2;
    *y = (control->m_rect.top + control->m_rect.bottom) / 2;
}

enum Step { TAB, SHIFT_TAB, RIGHT, UP, RETURN, SPACE, CLOSE };

void Post(uint32_t window, Step step) {
    switch (step) {
    case TAB:
        GdiWndPostKeyPress(window, VK_TAB);
        break;
    case SHIFT_TAB:
        // The last argument is true for key up. Shift has to be down before Tab arrives and up
        // again afterwards, or it would alter the keys of the following steps.
        GdiWndPostKey(window, VK_SHIFT, false);
        GdiWndPostKeyPress(window, VK_TAB);
        GdiWndPostKey(window, VK_SHIFT, true);
        break;
    case RIGHT:
        GdiWndPostKeyPress(window, 0x27);
        break;
    case UP:
        GdiWndPostKeyPress(window, 0x26);
        break;
    case RETURN:
        GdiWndPostKeyPress(window, VK_RETURN);
        break;
    case SPACE:
        GdiWndPostKeyPress(window, VK_SPACE);
        break;
    case CLOSE:
        GdiWndPostClose(window);
        break;
    }
}

// What the run hook does inside an alert: the steps, then (when asked) a look at the
// focus before the final steps end the alert.
struct Script {
    // The steps must leave the alert open, since the focus is read after them; whatever ends the
    // alert belongs in finish.
    std::vector<Step> steps;
    std::vector<Step> finish;
    uint32_t focus = 0;
    uint32_t shown = 0;
    unsigned drawnControls = 0;
};

// Runs before the alert's own loop starts. The first steps are pumped here so their effect can be
// read at once, while the finishing steps are only queued and take effect when the loop gets to
// them.
void RunScript(AlertWnd* window, void* param) {
    Script& script = *static_cast<Script*>(param);
    uint32_t handle = window->OsDialogGetWindow();
    for (Step step : script.steps)
        Post(handle, step);
    PumpAll();
    script.focus = IdWith(*window, ALERT_CTL_FOCUS);
    script.shown = IdWith(*window, ALERT_CTL_SHOW_DEFAULT);
    script.drawnControls = unsigned(window->AlertWndControls().size());
    for (Step step : script.finish)
        Post(handle, step);
}

class TestAlert : public AlertWnd {
public:
    std::vector<uint32_t> commands;
    // Only records the id and does not close the window, so one window can take several commands
    // in a test.
    void AlertWndCommand(uint32_t id) override { commands.push_back(id); }
};

class Alert : public AlertHeadlessTest {
protected:
    void SetUp() override {
        AlertHeadlessTest::SetUp();
        OsShellClearRequests();
        UrlSetLanguage(0); // start-up sets the language before any alert
    }
    void TearDown() override {
        // The hook's param points to a Script local to the test, so the hook must not survive it.
        AlertSetRunHook(nullptr, nullptr);
        OsShellClearRequests();
        AlertHeadlessTest::TearDown();
    }

    // The question's controls on a window of the test's own.
    void BuildQuestion(TestAlert& window) {
        // The same sizes and control order as the real question, without its second text, so the
        // focus moves in the same way: Yes, No, link.
        window.AlertWndInit("Test", 600, 200, 1);
        window.AlertWndAddControls({
            AlertPanelCreate(0, {0, 0, 600, 200}, 0xFFECE9D8),
            AlertTextCreate(0, {16, 16, 584, 96}, 0xFF000000, ALERT_TEXT_WRAP, "Message"),
            AlertButtonCreate(ID_YES, {220, 167, 296, 190}, 0xFFECE9D8, 0xFF000000,
                              ALERT_CTL_DEFAULT, "Yes"),
            AlertButtonCreate(ID_NO, {304, 167, 380, 190}, 0xFFECE9D8, 0xFF000000, ALERT_CTL_SECOND,
                              "No"),
            AlertLinkCreate(ID_LINK, {16, 96, 584, 128}, 0xFF003399, 0xFFFF3300, 0,
                            "http://example.com/"),
        });
        PumpAll();
    }
};

} // namespace

// Focus runs round the buttons and the link in the order they were added and wraps at both ends:
// from Yes, Shift+Tab reaches the link and three Tabs come back to Yes. With keys, the default
// frame follows the focus.
TEST_F(Alert, FocusOrderAndDefaultFlagInBothAlerts) {
    struct Case {
        bool ask;
        std::vector<Step> steps;
        uint32_t focus;
        uint32_t shown;
    };
    const Case cases[] = {
        {true, {}, ID_YES, ID_YES},
        {true, {TAB}, ID_NO, ID_NO},
        {true, {TAB, TAB}, ID_LINK, ID_LINK},
        {true, {TAB, TAB, TAB}, ID_YES, ID_YES},
        {true, {SHIFT_TAB}, ID_LINK, ID_LINK},
        {true, {RIGHT}, ID_NO, ID_NO},
        {true, {TAB, UP}, ID_YES, ID_YES},
        {false, {}, ID_YES, ID_YES},
        {false, {TAB}, ID_LINK, ID_LINK},
        {false, {TAB, TAB}, ID_YES, ID_YES},
    };
    for (const Case& c : cases) {
        // The focus is read before CLOSE is handled, so closing serves only to let the blocked
        // call return.
        Script script{c.steps, {CLOSE}};
        AlertSetRunHook(RunScript, &script);
        if (c.ask)
            AlertAsk("Continue?", "Really?", 1);
        else
            AlertShow("Failed.", 1);
        // The question has a panel, two texts, two buttons and a link; the message alert has one
        // text and one button fewer.
        EXPECT_EQ(script.drawnControls, c.ask ? 6u : 4u);
        EXPECT_EQ(script.focus, c.focus)
            << (c.ask ? "ask" : "show") << " after " << c.steps.size() << " steps";
        EXPECT_EQ(script.shown, c.shown)
            << (c.ask ? "ask" : "show") << " after " << c.steps.size() << " steps";
    }
}

TEST_F(Alert, KeysAnswerTheQuestionAndOpenTheLink) {
    struct Case {
        std::vector<Step> steps;
        int answer;
        unsigned pagesOpened;
    };
    // In the longest case two Tabs reach the link, Space opens the page and leaves the alert up,
    // the next Tab wraps to Yes and Return answers 1.
    const Case cases[] = {
        {{RETURN}, 1, 0},
        {{SPACE}, 1, 0},
        {{TAB, RETURN}, 0, 0},
        {{TAB, SPACE}, 0, 0},
        {{TAB, TAB, RETURN, CLOSE}, 0, 1}, // the link opens its page and the alert stays
        {{TAB, TAB, SPACE, TAB, RETURN}, 1, 1},
        {{CLOSE}, 0, 0},
        {{}, 0, 0}, // nobody left to answer: ends as closed
    };
    for (const Case& c : cases) {
        // The shell's request count adds up over calls, so it starts from zero for each case.
        OsShellClearRequests();
        // All steps go in as finishing steps, so the alert's own loop handles them and its return
        // value can be checked.
        Script script{{}, c.steps};
        AlertSetRunHook(RunScript, &script);
        EXPECT_EQ(AlertAsk("Continue?", "Really?", 1), c.answer) << c.steps.size() << " steps";
        EXPECT_EQ(OsShellRequestCount(), c.pagesOpened) << c.steps.size() << " steps";
    }
}

// A command needs the press and the release on the same control. Letting go anywhere else only
// lifts the pressed state.
TEST_F(Alert, PressMoveReleaseRunsNoCommand) {
    TestAlert window;
    BuildQuestion(window);
    uint32_t handle = window.OsDialogGetWindow();
    int x;
    int y;
    Centre(window, ID_YES, &x, &y);
    GdiWndPostMouse(handle, WM_LBUTTONDOWN, x, y);
    PumpAll();
    EXPECT_TRUE(ById(window, ID_YES)->m_flags & ALERT_CTL_PRESSED);
    // Keys move no focus while a control is pressed.
    GdiWndPostKeyPress(handle, VK_TAB);
    GdiWndPostMouse(handle, WM_MOUSEMOVE, 5, 5);
    GdiWndPostMouse(handle, WM_LBUTTONUP, 5, 5);
    PumpAll();
    EXPECT_TRUE(window.commands.empty());
    // Tab would have moved the focus to No; it is still on Yes because the key came while the
    // button was held.
    EXPECT_EQ(IdWith(window, ALERT_CTL_FOCUS), ID_YES);
    EXPECT_EQ(IdWith(window, ALERT_CTL_PRESSED), 0xFFFFFFFFu) << "released everywhere";

    // Down on one button and up on the other runs neither.
    int nx;
    int ny;
    Centre(window, ID_NO, &nx, &ny);
    // The press is at the centre of Yes, (258, 178), and the release at the centre of No, (342,
    // 178).
    GdiWndPostMouse(handle, WM_LBUTTONDOWN, x, y);
    GdiWndPostMouse(handle, WM_LBUTTONUP, nx, ny);
    PumpAll();
    EXPECT_TRUE(window.commands.empty());

    // A full click does run a command. The list then holds No alone, which also shows that the
    // earlier attempts added nothing.
    GdiWndPostClick(handle, nx, ny);
    PumpAll();
    EXPECT_EQ(window.commands, std::vector<uint32_t>{ID_NO});
}

// Pointing at a button marks it hot at once but moves the focus only when the timer fires. The
// timer is fired by hand, so the test does not depend on real time.
TEST_F(Alert, HoverMovesTheFocusAfterItsTimer) {
    TestAlert window;
    BuildQuestion(window);
    uint32_t handle = window.OsDialogGetWindow();
    int x;
    int y;
    Centre(window, ID_NO, &x, &y);
    GdiWndPostMouse(handle, WM_MOUSEMOVE, x, y);
    PumpAll();
    EXPECT_EQ(IdWith(window, ALERT_CTL_HOT), ID_NO);
    EXPECT_EQ(IdWith(window, ALERT_CTL_FOCUS), ID_YES) << "the focus waits for the timer";
    EXPECT_TRUE(GdiWndHasTimers(handle));
    GdiWndFireTimers(handle);
    PumpAll();
    EXPECT_EQ(IdWith(window, ALERT_CTL_FOCUS), ID_NO);
    EXPECT_EQ(IdWith(window, ALERT_CTL_SHOW_DEFAULT), ID_YES) << "hover moves the focus only";

    // Leaving for a part that does not hover stops the timer and clears hot.
    GdiWndPostMouse(handle, WM_MOUSEMOVE, 5, 5);
    PumpAll();
    EXPECT_EQ(IdWith(window, ALERT_CTL_HOT), 0xFFFFFFFFu);
    EXPECT_FALSE(GdiWndHasTimers(handle));
}

namespace {

// One character per pixel of the dump: K black, L light, F face, D dark, W white.
void ExpectPicture(const GdiBitmap& bitmap, const std::vector<std::string>& rows,
                   const char* what) {
    // The test colours are greys, so one value stands for all three channels. Dark and light lie
    // halfway from the face to black and to white.
    auto colour = [](char c) -> int {
        switch (c) {
        case 'K':
            return 0x00;
        case 'D':
            return 0x40;
        case 'F':
            return 0x80;
        case 'L':
            return 0xC0;
        default:
            return 0xFF;
        }
    };
    // Differing pixels are gathered into one string, so a failure lists every position at once
    // instead of stopping at the first.
    std::string got;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            GdiColor c = GdiGetPixel(bitmap, int(x), int(y));
            int want = colour(rows[y][x]);
            if (c.red != want || c.green != want || c.blue != want)
                got += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
        }
    }
    EXPECT_EQ(got, "") << what << ": pixels that differ";
}

} // namespace

// The raised button has a black default frame, a one-pixel light edge at the top and left and a
// two-pixel dark edge at the bottom and right. Pressed, it has a single dark ring around the face.
// The four white columns on the right show that nothing is drawn outside the button.
TEST_F(Alert, ButtonBevelRaisedAndPressed) {
    TestAlert window;
    window.AlertWndInit("Bevel", 12, 8, 0);
    // 8 x 8: too small for the focus rectangle, framed as the default.
    window.AlertWndAddControls({
        AlertPanelCreate(0, {0, 0, 12, 8}, 0xFFFFFFFF),
        AlertButtonCreate(ID_YES, {0, 0, 8, 8}, 0xFF808080, 0xFF000000, 0, ""),
    });
    PumpAll();
    const GdiBitmap* surface = GdiWndGetSurface(window.OsDialogGetWindow());
    ASSERT_NE(surface, nullptr);
    ExpectPicture(*surface,
                  {
                      "KKKKKKKKWWWW",
                      "KLLLLDDKWWWW",
                      "KLFFFDDKWWWW",
                      "KLFFFDDKWWWW",
                      "KLFFFDDKWWWW",
                      "KDDDDDDKWWWW",
                      "KDDDDDDKWWWW",
                      "KKKKKKKKWWWW",
                  },
                  "raised default button");

    // Only the key down is sent, which holds the button pressed for the second picture. The
    // command comes with the key up further on.
    GdiWndPostKey(window.OsDialogGetWindow(), VK_SPACE, false);
    PumpAll();
    surface = GdiWndGetSurface(window.OsDialogGetWindow());
    ExpectPicture(*surface,
                  {
                      "KKKKKKKKWWWW",
                      "KDDDDDDKWWWW",
                      "KDFFFFDKWWWW",
                      "KDFFFFDKWWWW",
                      "KDFFFFDKWWWW",
                      "KDFFFFDKWWWW",
                      "KDDDDDDKWWWW",
                      "KKKKKKKKWWWW",
                  },
                  "pressed default button");
    GdiWndPostKey(window.OsDialogGetWindow(), VK_SPACE, true);
    PumpAll();
    EXPECT_EQ(window.commands, std::vector<uint32_t>{ID_YES});
}

// With 0x80000000 the alpha is 128, so black over white gives 255 x (255 - 128) / 255 = 127. With
// 0x80FF0000 red stays 255, as both layers are full in that channel.
TEST_F(Alert, DrawingBlendsByAlpha) {
    struct Case {
        uint32_t colour;
        int red;
        int green;
        int blue;
    };
    // Over white: channel x alpha + 255 x (255 - alpha), rounded.
    const Case cases[] = {
        {0xFF102030, 0x10, 0x20, 0x30}, {0x00102030, 0xFF, 0xFF, 0xFF}, {0x80000000, 127, 127, 127},
        {0x80FF0000, 255, 127, 127},    {0x01000000, 254, 254, 254},
    };
    for (const Case& c : cases) {
        TestAlert window;
        window.AlertWndInit("Blend", 8, 4, 0);
        window.AlertWndAddControls({
            AlertPanelCreate(0, {0, 0, 8, 4}, 0xFFFFFFFF),
            AlertPanelCreate(0, {2, 1, 6, 3}, c.colour),
        });
        PumpAll();
        const GdiBitmap* surface = GdiWndGetSurface(window.OsDialogGetWindow());
        ASSERT_NE(surface, nullptr);
        // The coloured panel covers x 2 to 5 and y 1 to 2, so (3, 2) lies on it and (1, 2) just to
        // its left.
        GdiColor inside = GdiGetPixel(*surface, 3, 2);
        GdiColor outside = GdiGetPixel(*surface, 1, 2);
        EXPECT_EQ(inside.red, c.red) << std::hex << c.colour;
        EXPECT_EQ(inside.green, c.green) << std::hex << c.colour;
        EXPECT_EQ(inside.blue, c.blue) << std::hex << c.colour;
        EXPECT_EQ(outside.red, 255);
        window.AlertWndDestroy();
    }
}

TEST_F(Alert, TextBlendsByAlphaToo) {
    struct Case {
        uint32_t colour;
        int ink; // the text's pixels over white
    };
    // In the last case alpha and channels are all 32: (32 x 32 + 255 x 223) / 255 is about 227.
    const Case cases[] = {{0xFF000000, 0}, {0x80000000, 127}, {0x20202020, 227}};
    for (const Case& c : cases) {
        TestAlert window;
        window.AlertWndInit("Text", 40, 20, 0);
        window.AlertWndAddControls({
            AlertPanelCreate(0, {0, 0, 40, 20}, 0xFFFFFFFF),
            AlertTextCreate(0, {0, 0, 40, 20}, c.colour, 0, "HH"),
        });
        PumpAll();
        const GdiBitmap* surface = GdiWndGetSurface(window.OsDialogGetWindow());
        ASSERT_NE(surface, nullptr);
        int inked = 0;
        int other = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                GdiColor p = GdiGetPixel(*surface, x, y);
                // White is untouched background. No ink in the table is 255, so text pixels are
                // not skipped by this.
                if (p.red == 255)
                    continue;
                p.red == c.ink&& p.green == c.ink&& p.blue == c.ink ? ++inked : ++other;
            }
        }
        // Without this lower bound the next check would also pass when no text was drawn at all.
        EXPECT_GT(inked, 10) << std::hex << c.colour;
        EXPECT_EQ(other, 0) << std::hex << c.colour << ": every text pixel is the blend";
        window.AlertWndDestroy();
    }
}

namespace {

// A running timer keeps the alert's loop going even headless; the quit request must end it.
void TimerThenQuit(AlertWnd* window, void*) {
    // Without the timer the headless loop would stop by itself with the same answer 0, and the
    // test could not tell whether the quit request was obeyed.
    GdiWndSetTimer(window->OsDialogGetWindow(), 7, 10);
    OsSignalRaiseQuit(OS_QUIT_SIGNAL_TERMINATE);
}

// Runs in the death test's child process and reports through its exit code: 3 if the quit handling
// could not be installed, 4 for a wrong answer or a timer left over, 0 for success.
void AskUntilQuit() {
    alarm(10); // a loop that ignores the request never ends: fail by the alarm instead
    if (!OsSignalQuitInstall())
        _exit(3);
    AlertSetRunHook(TimerThenQuit, nullptr);
    const int answer = AlertAsk("Continue?", "Really?", 1);
    // Read after the alert has returned and destroyed its window, which must have taken the timer
    // with it.
    const bool timerStillRuns = GdiWndHasTimers(0);
    OsSignalQuitClear();
    _exit(answer == 0 && !timerStillRuns ? 0 : 4);
}

} // namespace

TEST_F(Alert, AQuitRequestEndsAnAlertUnanswered) {
    // In this style googletest starts the test program afresh for the child instead of only
    // forking, so the child does not inherit a half-copied set of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AskUntilQuit(), testing::ExitedWithCode(0), "");
}
