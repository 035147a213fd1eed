/*
 * Opens, fills and closes a drop menu through its own button and checks the notes it sends and the
 * life of its list. The fixture creates the menu under a parent and asks it for the button frame;
 * the tests press that button with a made-up mouse-down message. Child 1 of the menu is the list,
 * so a zero from List() means closed. Entries go in after the list is opened.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictldropmenu_test {

namespace {

using namespace uictltest;

class UiCtlDropMenuTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_parent = MakeParent();
        m_params = {UiCtlIconToggleProc, 0};
        // The menu receives the address of m_params, a fixture member rather than a local of
        // SetUp, so the record still exists while the tests run.
        m_menu = FrameCreate(m_parent, 0, 1, UiCtlDropMenuProc,
                             reinterpret_cast<uintptr_t>(&m_params), nullptr);
        FrameSetRect(m_menu, {100, 600}, {24, 24});
        FrameSendMsg(m_menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &m_button);
        Step();
    }
    uint32_t List() { return FrameGetChild(m_menu, 1); }
    void ToggleButton() {
        FrameMouseMsg down = {0, 0, 5, 5, 1, 1, 0};
        IFrameSend(m_button, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    }
    void Fill() {
        static const UiDropMenuEntryMsg s_entries[] = {{41, {nullptr, nullptr, 0, nullptr}},
                                                       {42, {nullptr, nullptr, 0, nullptr}}};
        FrameSendMsg(m_menu, UI_DROPMENU_MSG_ADD, &s_entries[0], nullptr);
        FrameSendMsg(m_menu, UI_DROPMENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
        FrameSendMsg(m_menu, UI_DROPMENU_MSG_ADD_DISABLED, &s_entries[1], nullptr);
    }

    UiDropMenuParams m_params = {};
    uint32_t m_parent = 0, m_menu = 0, m_button = 0;
};

TEST_F(UiCtlDropMenuTest, OpensFillsAndReportsTheChosenEntry) {
    ASSERT_TRUE(m_button);
    EXPECT_FALSE(List());
    ToggleButton();
    ASSERT_TRUE(List());
    EXPECT_EQ(NotesOf(m_menu), (std::vector<uint32_t>{UI_DROPMENU_NOTIFY_OPENED}));
    Fill();
    // Child 0 is the first entry Fill added, so the choice must report 41.
    uint32_t entry = FrameGetChild(List(), 0);
    ASSERT_TRUE(entry);
    // Drops the opened note, leaving the size check to count what the choice alone sends.
    m_notes.clear();
    FrameNotify(entry, UI_MENUENTRY_NOTIFY_CHOSEN, 0, 0);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_DROPMENU_NOTIFY_CHOSEN);
    EXPECT_EQ(m_notes[0].param1, 41u);
    EXPECT_FALSE(List()) << "choosing closes the list";
}

TEST_F(UiCtlDropMenuTest, ClosingClickDoesNotReopenAndDisablingCloses) {
    ToggleButton();
    ASSERT_TRUE(List());
    ToggleButton(); // toggled off: closes
    EXPECT_FALSE(List());
    ToggleButton(); // the same click's pass: held closed until the next frame
    EXPECT_FALSE(List()) << "the click that closed the list reopened it";
    Step();
    ToggleButton();
    EXPECT_TRUE(List()) << "after a frame the button opens it again";
    FrameEnable(m_menu, 0);
    EXPECT_FALSE(List());
}

TEST_F(UiCtlDropMenuTest, AddingWhileClosedIsAProgrammingError) {
    const UiDropMenuEntryMsg entry = {1, {nullptr, nullptr, 0, nullptr}};
    // The pattern ties the death to the listFrame assertion; a crash for another reason does not
    // pass.
    EXPECT_DEATH(FrameSendMsg(m_menu, UI_DROPMENU_MSG_ADD, &entry, nullptr), "listFrame");
}

} // namespace

} // namespace uictldropmenu_test
