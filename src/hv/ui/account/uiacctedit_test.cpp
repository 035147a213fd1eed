/*
 * Drives the account settings dialog through real frames and checks which children it shows, which
 * are enabled, and what it reports to its owner. The fixture replaces the account kind source and
 * the URL service with functions that use shared statics, so a test sets the kind before the
 * dialog is created and reads the opened URL ids afterwards. Results are compared as strings of
 * child codes, in which a trailing "-" marks a disabled child.
 */
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/account/uiaccttest.h"
#include "hv/ui/controls/uictltest.h"

namespace uiacctedit_test {

namespace {

using namespace uictltest;

// The recording lambda captures nothing, so the list has to be reachable without an object. It
// outlives a single test, which is why SetUp empties it.
std::vector<unsigned>& Urls() {
    static std::vector<unsigned> s_urls;
    return s_urls;
}

uint32_t& Kind() {
    static uint32_t s_kind = 0;
    return s_kind;
}

// The dialog takes a plain function pointer that carries no data, so the kind is passed through
// the static behind Kind().
uint32_t KindSource() {
    return Kind();
}

UiAcctServices Services() {
    UiAcctServices services = {};
    services.openUrlById = [](unsigned id) { Urls().push_back(id); };
    return services;
}

// These repeat the dialog's child codes, which are private to its source file, and must be changed
// together with them.
enum : uint32_t {
    CANCEL = 7,
    NEXT = 10,
    RESET = 12,
    TITLE = 13,
    HINT = 16,
    TYPE_NAME = 18,
    TYPE_PASSWORD = 20,
    TYPE_ADDRESS = 21,
    CONTENT = 24,
};

class UiAcctEditTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Urls().clear();
        // Kept in a member so that the pointer handed to UiAcctSetServices stays good until
        // TearDown withdraws it.
        m_services = Services();
        UiAcctSetServices(&m_services);
        UiAccountEditSetKindSource(KindSource);
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiAccountEditSetKindSource(nullptr);
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Open(uint32_t kind, uint32_t styles) {
        // Set before FrameCreate, because the dialog reads the kind once, while it is being
        // created.
        Kind() = kind;
        // The previous dialog goes first, as the new one takes the same child code 2 under the
        // same parent.
        if (m_dialog)
            FrameDestroy(m_dialog);
        m_dialog = FrameCreate(m_parent, styles, 2, UiAccountEditProc, 0, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {800, 600});
        Step();
        return m_dialog;
    }
    uint32_t Kid(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    std::string Page() const {
        return uiaccttest::ShownChildren(
            m_dialog, {CANCEL, NEXT, RESET, HINT, TYPE_NAME, TYPE_PASSWORD, TYPE_ADDRESS, CONTENT});
    }
    std::u16string Title() const { return uiaccttest::CodedText(Kid(TITLE)); }
    // Every child the dialog made, shown or not, disabled ones marked "-".
    std::string Made() const {
        std::string text;
        // The limit matches the dialog's CHILD_COUNT, so the highest code, 24, is included.
        for (uint32_t code = 0; code < 25; ++code) {
            const uint32_t child = Kid(code);
            if (!child)
                continue;
            if (!text.empty())
                text += ' ';
            text += std::to_string(code) + (FrameIsEnabled(child) ? "" : "-");
        }
        return text;
    }

    UiAcctServices m_services = {};
    uint32_t m_parent = 0;
    uint32_t m_dialog = 0;
};

TEST_F(UiAcctEditTest, ThePageFollowsTheStyleAndTheAccountKind) {
    struct Case {
        uint32_t kind;
        uint32_t styles;
        uint32_t title;
        const char* page;
    };
    // Kinds 0 and 1 both land on the default page. In the last row both style bits are set and
    // title 154 shows that content wins over the hint. The entry "10-" is the forward button,
    // shown but disabled as nothing has been chosen.
    const Case cases[] = {
        {0, 0, 149, "7 10- 18 20 21"}, {1, 0, 149, "7 10- 18 20 21"}, {4, 0, 150, "7 10- 20 21"},
        {13, 0, 150, "7 10- 20 21"},   {8, 0, 153, "7 10- 20 21"},    {9, 0, 151, "7 10- 20 21"},
        {10, 0, 47370, "7 24"},        {12, 0, 47370, "7 24"},        {9, 0x4000, 154, "7 24"},
        {0, 0x2000, 339, "7 12- 16"},  {10, 0x6000, 154, "7 24"},
    };
    for (const Case& c : cases) {
        Open(c.kind, c.styles);
        EXPECT_EQ(Page(), c.page) << "kind " << c.kind << ", styles " << c.styles;
        EXPECT_EQ(Title(), std::u16string(TextEncode(c.title)))
            << "kind " << c.kind << ", styles " << c.styles;
    }
}

TEST_F(UiAcctEditTest, EveryTypeButtonLeadsNextToTheAccountWebPage) {
    for (uint32_t kind : {0u, 4u, 8u, 9u}) {
        for (uint32_t button : {TYPE_NAME, TYPE_PASSWORD, TYPE_ADDRESS}) {
            // A new dialog for each button, so that a next state chosen by the button before
            // cannot enable the forward button.
            Open(kind, 0);
            // Not each page has all three buttons: for kind 4 the account name button is never
            // made, so that pair is skipped.
            if (!Kid(button) || !FrameIsShown(Kid(button)))
                continue;
            Urls().clear();
            const std::u16string title = Title();
            CtlBtnClick(Kid(button));
            EXPECT_TRUE(FrameIsEnabled(Kid(NEXT))) << "kind " << kind << ", button " << button;
            CtlBtnClick(Kid(NEXT));
            EXPECT_EQ(Urls(), (std::vector<unsigned>{17}))
                << "kind " << kind << ", button " << button;
            EXPECT_EQ(Title(), title) << "the dialog stays on its page";
            EXPECT_TRUE(FrameIsShown(Kid(button)));
        }
    }
}

TEST_F(UiAcctEditTest, EnablingAllKeepsTheForwardButtonsToTheNextState) {
    struct Case {
        uint32_t kind;
        uint32_t styles;
        uint32_t typeButton; // clicked first, choosing a next state; 0: none
        const char* disabled;
        const char* enabled;
    };
    // The rows differ in whether a next state exists. Without a click, 10 or 12 stays disabled
    // after enabling; with one, 10 is enabled too. Code 18 is missing from the kind 8 row because
    // that page never makes the account name button.
    const Case cases[] = {
        {0, 0, 0, "3- 7- 10- 13- 17- 18- 20- 21- 22- 23-", "3 7 10- 13 17 18 20 21 22 23"},
        {0, 0, TYPE_PASSWORD, "3- 7- 10- 13- 17- 18- 20- 21- 22- 23-",
         "3 7 10 13 17 18 20 21 22 23"},
        {8, 0, TYPE_ADDRESS, "3- 7- 10- 13- 17- 20- 21- 22- 23-", "3 7 10 13 17 20 21 22 23"},
        {0, 0x2000, 0, "3- 7- 12- 13- 16-", "3 7 12- 13 16"},
        {10, 0, 0, "3- 7- 13- 22- 24-", "3 7 13 22 24"},
    };
    for (const Case& c : cases) {
        Open(c.kind, c.styles);
        if (c.typeButton)
            CtlBtnClick(Kid(c.typeButton));
        UiAccountEditEnableAll(m_dialog, 0);
        EXPECT_EQ(Made(), c.disabled) << "disabling, kind " << c.kind << ", styles " << c.styles;
        UiAccountEditEnableAll(m_dialog, 1);
        EXPECT_EQ(Made(), c.enabled) << "enabling, kind " << c.kind << ", styles " << c.styles
                                     << ", button " << c.typeButton;
    }
}

TEST_F(UiAcctEditTest, CancelClosesAndTheContentPageAsksForTheStore) {
    Open(10, 0);
    // Sends the click notification, 6, on behalf of the content page; the dialog answers it with
    // its own notification 7.
    FrameNotify(Kid(CONTENT), 6, 0, 0);
    EXPECT_EQ(NotesOf(m_dialog), (std::vector<uint32_t>{7}));
    CtlBtnClick(Kid(CANCEL));
    // The earlier 7 is no longer in the list, so NotesOf hands over what has gathered since it was
    // last called for this dialog.
    EXPECT_EQ(NotesOf(m_dialog), (std::vector<uint32_t>{6}));
}

} // namespace

} // namespace uiacctedit_test
