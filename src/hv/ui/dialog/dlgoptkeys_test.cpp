/*
 * Drives the key bindings page through the frame system, sending it key messages and child
 * notifications as its controls would, then reading back the controls and the stored bindings.
 * Each test starts from the default table, opens one page and steps the frame loop so that
 * requested texts arrive before they are compared. Stored bindings and the page count are shared
 * by the whole program, so the fixture resets the first in SetUp and releases the page in
 * TearDown.
 */
#include "hv/ui/dialog/uidlgapi.h"

#include <algorithm>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constkey.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"

namespace dlgoptkeys_test {

namespace {

using namespace uictltest;

constexpr uint32_t KEY_A = 43; // a key the default table binds to an action (135)

// Copies a raw table into a vector, so that EXPECT_EQ compares contents and not pointers.
std::vector<uint32_t> Table(const uint32_t* table) {
    return std::vector<uint32_t>(table, table + CONST_KEYS);
}

class DlgOptKeys : public UiEventControlTest {
protected:
    void SetUp() override {
        UiEventControlTest::SetUp();
        // The page stores every edit, so without this a test would start with the bindings the
        // previous one left.
        InTick([] { PrefSetKeyBindings(CONST_KEYS, ConstKeyGetDefaultBindings()); });
        m_parent = MakeParent();
    }
    void TearDown() override {
        // Destroying the page brings its instance count back to 0; a page left open would trip the
        // assert in the next test's Open.
        if (m_page && FrameIsValid(m_page))
            FrameDestroy(m_page);
        UiEventControlTest::TearDown();
    }
    // Gives the page a size so it lays itself out, then runs a step and answers the text requests
    // it made.
    uint32_t Open() {
        m_page = FrameCreate(m_parent, 0, 3, DlgOptKeysProc, 0, nullptr);
        FrameSetRect(m_page, {0, 0}, {700, 600});
        Step();
        AnswerAsIs();
        return m_page;
    }
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t Actions() { return CtlViewGetPage(Kid(DLG_OPTKEYS_ACTIONS)); }
    // Texts are decoded after every step, as the text system would, so no frame asks twice.
    void Notify(uint32_t code, uint32_t notifyId, uintptr_t param = 0) {
        // Builds the notification by hand, so a button's effect can be tested without mouse input.
        FrameNotifyMsg n = {Kid(code), code, notifyId, param, 0};
        InTick([&] { IFrameSend(m_page, FRAME_MSG_CHILD_NOTIFY, &n, nullptr); });
        AnswerAsIs();
    }
    void Choose(uint32_t action) {
        // The page rereads the selection from the list, so it must be set before the notification
        // goes out. Should the list have notified already, the second message is ignored as a
        // repeat.
        CtlFrameListSetSelection(Actions(), action);
        Notify(DLG_OPTKEYS_ACTIONS, CTL_FRAMELIST_NOTIFY_SELECTED, action);
    }
    // Presses a key in the capture edit. Texts are answered both before and after the step, so the
    // key's name and the page's display are settled on return.
    void Capture(uint32_t key) {
        FrameKeyMsg msg = {key, 0, 0};
        IFrameSend(Kid(DLG_OPTKEYS_CAPTURE), FRAME_MSG_KEY_DOWN, &msg, nullptr);
        AnswerAsIs();
        Step();
        AnswerAsIs();
    }
    // Reads the key number stored in each row, not its text, in row order.
    std::vector<uint32_t> BoundKeys() {
        std::vector<uint32_t> keys;
        const uint32_t list = Kid(DLG_OPTKEYS_BOUND);
        for (uint32_t row = 0; row < CtlListGetCount(list); ++row) {
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_VALUE;
            item.index = row;
            CtlListGetItem(list, &item);
            if (item.index != CTL_LIST_INDEX_NULL)
                keys.push_back(item.value);
        }
        return keys;
    }
    bool Bound(uint32_t key) {
        const std::vector<uint32_t> keys = BoundKeys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    std::u16string EditText() {
        char16_t text[64] = {};
        CtlEditGetText(Kid(DLG_OPTKEYS_CAPTURE), 64, text);
        return text;
    }
    std::u16string KeyDoes() {
        std::u16string text;
        CtlTextGetCodedText(Kid(DLG_OPTKEYS_KEY_DOES), &text);
        return text;
    }
    bool Enabled(uint32_t code) { return FrameIsEnabled(Kid(code)) != 0; }
    void Click(uint32_t code) { Notify(code, CTL_BTN_NOTIFY_CLICK); }
    // Looks in the default table, not in the current bindings, so its answer stays the same after
    // an assign.
    static uint32_t ActionOf(uint32_t key) { return ConstKeyGetDefaultBindings()[key]; }

    uint32_t m_parent = 0;
    uint32_t m_page = 0;
};

TEST_F(DlgOptKeys, ListsEveryActionAndTheKeysOfTheChosenOne) {
    Open();
    uint32_t count = 0;
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        count += CtlFrameListGetItemFrameId(Actions(), action) != 0;
    EXPECT_EQ(count, CONST_KEY_TERM - CONST_KEY_FIRST);
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Actions(), &selected));
    EXPECT_EQ(selected, CONST_KEY_FIRST);
    // The loop below would otherwise compare keys of something that is not an action.
    ASSERT_GE(ActionOf(KEY_A), CONST_KEY_FIRST) << "the fixture needs a bound key";
    Choose(ActionOf(KEY_A));
    std::vector<uint32_t> wanted;
    // Built in rising key order, the same order in which the page scans its table, so the row
    // order is checked too.
    for (uint32_t key = 0; key < CONST_KEYS; ++key)
        if (ActionOf(key) == ActionOf(KEY_A))
            wanted.push_back(key);
    EXPECT_EQ(BoundKeys(), wanted);
    std::u16string description;
    CtlTextGetCodedText(Kid(DLG_OPTKEYS_DESCRIPTION), &description);
    EXPECT_EQ(description, std::u16string(ConstKeyGetActionText(ActionOf(KEY_A))));
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_REMOVE)) << "no row chosen yet";
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_DEFAULTS)) << "the table is the default one";
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_REVERT));
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_ASSIGN)) << "no key captured";
}

TEST_F(DlgOptKeys, CaptureEditTakesKeysByItsRules) {
    Open();
    const uint32_t edit = Kid(DLG_OPTKEYS_CAPTURE);
    struct Case {
        uint32_t key;
        bool filled; // the edit holds a captured name before the key
        bool captured;
    };
    // Escape, Enter and Tab edit a filled edit and are captured into an empty one; 116 is
    // never a key to bind.
    for (const Case& c : {Case{CTL_KEY_ESCAPE, false, true}, Case{CTL_KEY_ESCAPE, true, false},
                          Case{CTL_KEY_ENTER, false, true}, Case{CTL_KEY_ENTER, true, false},
                          Case{CTL_KEY_TAB, false, true}, Case{CTL_KEY_TAB, true, false},
                          Case{CTL_KEY_BACKSPACE, false, true}, Case{KEY_A, true, true},
                          Case{CTL_KEY_UNKNOWN, false, false}}) {
        CtlEditSetText(edit, u"");
        // Key 50 serves as filler; none of the cases below presses it, so its name cannot be
        // mistaken for the captured one.
        if (c.filled)
            Capture(50);
        Step();
        AnswerAsIs();
        FrameKeyMsg msg = {c.key, 0, 0};
        IFrameSend(edit, FRAME_MSG_KEY_DOWN, &msg, nullptr);
        AnswerAsIs();
        Step();
        AnswerAsIs();
        // If the key was declined, the edit holds key 50's name or nothing, and neither equals the
        // name of the pressed key.
        const bool nameShown = EditText() == std::u16string(ConstKeyEncodeName(c.key));
        EXPECT_EQ(nameShown, c.captured) << "key " << c.key << (c.filled ? " into a name" : "");
    }
}

TEST_F(DlgOptKeys, BackspaceClearsACapturedKeyAndDisablesAssign) {
    Open();
    // Assign can be enabled only if this is not the action KEY_A already has by default.
    Choose(CONST_KEY_FIRST + 1);
    Capture(KEY_A);
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_ASSIGN));
    const std::u16string other =
        TextEncodeParams(164, TEXT_PARAM_CODED1, ConstKeyEncodeName(ActionOf(KEY_A)), 0u);
    EXPECT_EQ(KeyDoes(), other) << "the display names the key's current action";
    FrameKeyMsg msg = {CTL_KEY_BACKSPACE, 0, 0};
    IFrameSend(Kid(DLG_OPTKEYS_CAPTURE), FRAME_MSG_KEY_DOWN, &msg, nullptr);
    Step();
    AnswerAsIs();
    EXPECT_EQ(EditText(), u"");
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_ASSIGN));
    // Text 1 is what the page shows when no key is chosen.
    EXPECT_EQ(KeyDoes(), std::u16string(TextEncode(1)));
}

TEST_F(DlgOptKeys, AssignRebindsAndRemoveUnbindsLive) {
    Open();
    // Picks an action KEY_A does not have yet, because Assign stays disabled for a key already
    // bound to the selected action.
    const uint32_t action =
        ActionOf(KEY_A) == CONST_KEY_FIRST ? CONST_KEY_FIRST + 1 : CONST_KEY_FIRST;
    Choose(action);
    Capture(KEY_A);
    Click(DLG_OPTKEYS_ASSIGN);
    EXPECT_EQ(PrefGetKeyBindings()[KEY_A], action) << "stored at once";
    uint32_t remap[CONST_KEYS] = {};
    FrameGetKeyRemap(CONST_KEYS, remap);
    EXPECT_EQ(remap[KEY_A], action) << "and installed as the frame system's remap";
    EXPECT_TRUE(Bound(KEY_A));
    EXPECT_EQ(EditText(), u"");
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_REVERT));
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_ASSIGN));

    // Remove the row of KEY_A: the key maps to itself and reads as unbound.
    const uint32_t list = Kid(DLG_OPTKEYS_BOUND);
    const std::vector<uint32_t> keys = BoundKeys();
    // The distance from the start is the row number, as BoundKeys lists the rows in order.
    const uint32_t row = uint32_t(std::find(keys.begin(), keys.end(), KEY_A) - keys.begin());
    // Both steps are needed: Remove takes the row from the list's selection, while the button is
    // enabled by the notification.
    CtlListSetSelection(list, row);
    Notify(DLG_OPTKEYS_BOUND, CTL_LIST_NOTIFY_SELECTION, row);
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_REMOVE));
    Click(DLG_OPTKEYS_REMOVE);
    EXPECT_EQ(PrefGetKeyBindings()[KEY_A], KEY_A);
    EXPECT_FALSE(Bound(KEY_A));
    // Assign dropped the current key, so it is captured anew to make the display describe it.
    Capture(KEY_A);
    EXPECT_EQ(KeyDoes(),
              std::u16string(TextEncodeParams(164, TEXT_PARAM_CODED1, TextEncode(165), 0u)));
}

TEST_F(DlgOptKeys, DefaultsThenRevertRestoreTheOpeningTable) {
    uint32_t opening[CONST_KEYS] = {};
    std::copy_n(ConstKeyGetDefaultBindings(), CONST_KEYS, opening);
    // One entry differs from the defaults: the key is unbound. That is enough to enable Defaults
    // on opening.
    opening[KEY_A] = KEY_A;
    // Must be stored before Open, since the page takes its revert table when it is created.
    InTick([&] { PrefSetKeyBindings(CONST_KEYS, opening); });
    Open();
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_DEFAULTS));
    Click(DLG_OPTKEYS_DEFAULTS);
    EXPECT_EQ(Table(PrefGetKeyBindings()), Table(ConstKeyGetDefaultBindings()));
    EXPECT_EQ(CONST_KEYS, 117u) << "the default table has an entry for every key";
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_REVERT));
    Click(DLG_OPTKEYS_REVERT);
    EXPECT_EQ(Table(PrefGetKeyBindings()), Table(opening));
    EXPECT_FALSE(Enabled(DLG_OPTKEYS_REVERT));
    EXPECT_TRUE(Enabled(DLG_OPTKEYS_DEFAULTS));
}

TEST_F(DlgOptKeys, OnlyOnePageAtATime) {
    Open();
    // The second page fails the instance assert, whose message contains this text. A death test
    // runs the statement in a child process, so the first page here stays usable for TearDown.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 4, DlgOptKeysProc, 0, nullptr), "s_instance");
}

} // namespace

} // namespace dlgoptkeys_test
