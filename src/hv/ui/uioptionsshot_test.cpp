// The game's options dialog drawn in process on the headless 3-D device over the demo archive.
// Before a game the program opens only the reduced dialog, whose key-binding and layout tabs
// are disabled; here the dialog is made as the root key class makes it in a game, and those
// two pages are drawn and checked as the headless run checks the others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "contenttest.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "hv/alert/alertapi.h"
#include "hv/const/constkey.h"
#include "hv/pref/preftest.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicapture.h"
#include "hv/ui/uicapturetest.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uipicturetest.h"
#include "hv/ui/uistartup.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

namespace uioptionsshot_test {

namespace {

using namespace uicapturetest;
using uipicturetest::SCREEN_HEIGHT;
using uipicturetest::SCREEN_WIDTH;

// As the root key class opens the dialog in a game: not reduced, with close box, sizing grips
// and title, placed by the form "UiOptions".
constexpr uint32_t GAME_STYLE = 0x20;
constexpr uint32_t DIALOG_FLAGS = 89;
constexpr uint32_t TEXT_OPTIONS_TITLE = 1345;
// Frames the game view would own: a host of three customizable windows left of the dialog,
// so their placement handles never draw over it.
constexpr uint32_t HOST_CODE = 0x7FFFFF00;
constexpr uint32_t FIRST_HANDLE = 135;
constexpr uint32_t WINDOW_CODES[] = {20, 21, 22};
constexpr uint32_t WINDOW_FLAGS[] = {0, 0, 0};
constexpr unsigned WINDOW_PREFS[] = {12, 13, 14};

uint32_t& Host() {
    static uint32_t s_host = 0;
    return s_host;
}

// The game view's answer to the layout page: the host's three windows.
uint32_t GameViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == GM_MSG_GET_WINDOWS && out) {
        *static_cast<GmWindowsRecord*>(out) = {
            Host(), 3, WINDOW_CODES, WINDOW_FLAGS, WINDOW_PREFS, FIRST_HANDLE};
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

class UiOptionsShot : public uipicturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        Host() = 0;
        Next([] {
            PrefSetKeyBindings(CONST_KEYS, ConstKeyGetDefaultBindings());
            for (unsigned pref : WINDOW_PREFS)
                PrefResetWindow(pref);
        });
    }
    // The interface as the program starts it, then the game view's windows.
    void Start() {
        PictureTest::Start();
        Next([] {
            Host() = FrameCreate(0, 0, HOST_CODE, FrameDefProc, 0, nullptr);
            FrameSetRect(Host(), {0, 0}, {float(SCREEN_WIDTH), float(SCREEN_HEIGHT)});
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t window =
                    FrameCreate(Host(), 0, WINDOW_CODES[i], FrameDefProc, 0, nullptr);
                FrameSetRect(window, {20, 100 + 150 * float(i)}, {140, 100});
            }
            const uint32_t gameView = FrameCreate(0, 0, HOST_CODE + 2, GameViewProc, 0, nullptr);
            FrameShow(gameView, 0);
            FrameRegisterMsg(gameView, GM_MSG_GET_WINDOWS);
        });
    }
    // The dialog on a page, as the root key class makes it in a game and a click on the tab
    // shows the page.
    void OpenOn(int32_t page) {
        Next([page] {
            const uint32_t root = FrameGetChild(0, 0);
            ASSERT_NE(root, 0u);
            if (const uint32_t old = FrameGetChild(root, OPTIONS_DIALOG))
                FrameDestroy(old);
            const uint32_t dialog =
                FrameCreate(root, GAME_STYLE, OPTIONS_DIALOG, DlgOptionsProc, 0, u"Options");
            ASSERT_NE(dialog, 0u);
            FrameAddClass(dialog, UiCtlDlgProc, DIALOG_FLAGS);
            FrameSetTitle(dialog, TextEncode(TEXT_OPTIONS_TITLE));
            FrameApplyForm(root, u"UiOptions");
            const uint32_t pages = FrameGetChild(dialog, OPTIONS_PAGES);
            ASSERT_TRUE(FrameIsEnabled(FrameGetChild(pages, ~uint32_t(page))))
                << "the game's dialog enables the tab of page " << page;
            CtlPageSetCurrent(pages, page);
            FrameNotifyMsg n = {pages, OPTIONS_PAGES, CTL_PAGE_NOTIFY_CHANGED, uintptr_t(page), 0};
            IFrameSend(dialog, FRAME_MSG_CHILD_NOTIFY, &n, nullptr);
        });
    }
};

TEST_F(UiOptionsShot, TheGamesKeyAndLayoutPagesDrawTheirControls) {
    const OptionsPageShot shots[] = {
        {DLG_OPTIONS_PAGE_KEYS, "key bindings", 30, true},
        {DLG_OPTIONS_PAGE_LAYOUT, "window layout", 8, true},
    };
    Start();
    for (const OptionsPageShot& shot : shots) {
        SCOPED_TRACE(shot.name);
        OpenOn(int32_t(shot.page));
        GdiBitmap bitmap;
        std::vector<ListedFrame> frames;
        ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
        ExpectOptionsPage(frames, bitmap, shot);
        GdiBitmapFree(&bitmap);
    }
}

// The key-binding page at the dialog's form size: every control lies inside the page, the
// four buttons one above another in the right column, and the actions and the chosen one's
// description read in words, not as the archive's placeholder.
TEST_F(UiOptionsShot, TheKeyBindingPageKeepsItsControlsInsideAndNamesTheActions) {
    constexpr float EDGE_SLACK = 0.5f;
    constexpr const char16_t* PLACEHOLDER = u"...";
    Start();
    OpenOn(int32_t(DLG_OPTIONS_PAGE_KEYS));
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* page =
        FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, DLG_OPTIONS_PAGE_KEYS});
    ASSERT_TRUE(page) << "the key bindings page is not shown";
    for (uint32_t code = 0; code <= DLG_OPTKEYS_REVERT; ++code) {
        const ListedFrame* child =
            FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, DLG_OPTIONS_PAGE_KEYS, code});
        ASSERT_TRUE(child) << "child " << code << " is not shown";
        EXPECT_TRUE(child->x1 >= page->x1 - EDGE_SLACK && child->x2 <= page->x2 + EDGE_SLACK &&
                    child->y1 >= page->y1 - EDGE_SLACK && child->y2 <= page->y2 + EDGE_SLACK)
            << "child " << code << " at " << child->x1 << ".." << child->x2 << ", " << child->y1
            << ".." << child->y2 << " reaches past the page at " << page->x1 << ".." << page->x2
            << ", " << page->y1 << ".." << page->y2;
    }
    const uint32_t buttons[] = {DLG_OPTKEYS_ASSIGN, DLG_OPTKEYS_REMOVE, DLG_OPTKEYS_DEFAULTS,
                                DLG_OPTKEYS_REVERT};
    for (uint32_t a : buttons) {
        for (uint32_t b : buttons) {
            const ListedFrame* fa =
                FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, DLG_OPTIONS_PAGE_KEYS, a});
            const ListedFrame* fb =
                FindListed(frames, {OPTIONS_DIALOG, OPTIONS_PAGES, DLG_OPTIONS_PAGE_KEYS, b});
            EXPECT_TRUE(a == b || fa->y2 <= fb->y1 + EDGE_SLACK || fb->y2 <= fa->y1 + EDGE_SLACK)
                << "buttons " << a << " and " << b << " overlap";
        }
    }
    GdiBitmapFree(&bitmap);

    std::vector<std::u16string> names;
    std::u16string description;
    Next([&] {
        const uint32_t dialog = FrameGetChild(FrameGetChild(0, 0), OPTIONS_DIALOG);
        const uint32_t keys =
            FrameGetChild(FrameGetChild(dialog, OPTIONS_PAGES), DLG_OPTIONS_PAGE_KEYS);
        const uint32_t list = CtlViewGetPage(FrameGetChild(keys, DLG_OPTKEYS_ACTIONS));
        for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
            std::u16string name;
            if (const uint32_t row = FrameGetChild(list, action))
                CtlTextSelectableGetText(row, &name);
            names.push_back(name);
        }
        CtlTextGetDecodedText(FrameGetChild(keys, DLG_OPTKEYS_DESCRIPTION), &description);
    });
    Frame();
    ASSERT_EQ(names.size(), size_t(CONST_KEY_TERM - CONST_KEY_FIRST));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty() || names[i] == PLACEHOLDER)
            << "action " << CONST_KEY_FIRST + i << " has no name";
    }
    EXPECT_FALSE(description.empty() || description == PLACEHOLDER)
        << "the chosen action has no description";
}

} // namespace

} // namespace uioptionsshot_test
