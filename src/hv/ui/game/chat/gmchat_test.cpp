// The chat window on the frame test kit: its lines and local commands, tabs by availability,
// states and their preferences, the tab keys, appended text, and the chat-link key.
#include "hv/ui/game/chat/gmchat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commtest.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/chat/gmchatlog.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/view/gmviewevents.h"

namespace gmchattest {

// The ids live in one function-local static shared by all tests of the process, so the fixtures
// empty it in SetUp and the command test empties it again before each row.
std::vector<uint32_t>& Broadcast() {
    static std::vector<uint32_t> s_ids;
    return s_ids;
}

// The name from the latest name notice. No fixture clears it, so a check made after a loop still
// sees it.
std::u16string& Reported() {
    static std::u16string s_name;
    return s_name;
}

// Broadcasts other than these four are dropped, because the command test compares the recorded ids
// with an exact list and unrelated traffic would break it.
void RecordBroadcast(uint32_t msgId, const void* arg, void*) {
    if (msgId != GM_EVENT_HELP && msgId != GM_EVENT_EXAMINE && msgId != GM_EVENT_EXAMINE_TOGGLE &&
        msgId != UI_MSG_CHAR_NAME_NOTICE)
        return;
    Broadcast().push_back(msgId);
    // The name is copied into a string, so it can still be checked once the broadcast is over.
    if (msgId == UI_MSG_CHAR_NAME_NOTICE)
        Reported() = static_cast<const CharCliNameNoticeEvent*>(arg)->name;
}

// Converts unit by unit and keeps the low eight bits of each: ASCII comes through readable, while
// U+30D8 turns into the single byte 0xD8. That is enough for the ASCII lines compared here and for
// labelling failures.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Tabs 0 to 4 put one mark before the message and tab 5 puts a quote, the name and a comma, so
// "hi" to Bob becomes "Bob,hi after the opening quote. A message that already starts with a mark
// such as @, ! or / goes out unchanged on any of the tabs tried, and an empty message still gets
// its mark.
TEST(GmChatLine, TheDesignatorNamesTheTabsChannel) {
    struct Case {
        uint32_t tab;
        const char16_t* message;
        const char16_t* name;
        const char16_t* line;
    } cases[] = {
        {0, u"hi", u"", u"!hi"},        {1, u"hi", u"", u"%hi"},
        {2, u"hi", u"", u"@hi"},        {3, u"hi", u"", u"#hi"},
        {4, u"hi", u"", u"$hi"},        {5, u"hi", u"Bob", u"\"Bob,hi"},
        {0, u"@guild", u"", u"@guild"}, {5, u"/help", u"Bob", u"/help"},
        {3, u"!all", u"", u"!all"},     {0, u"", u"", u"!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(GmChatBuildLine(c.tab, c.message, c.name)), Narrow(c.line)) << c.tab;
    // CHAT_TABS is the first value out of range. The statement runs in a child process, which must
    // stop with the quoted assertion text.
    EXPECT_DEATH(GmChatBuildLine(CHAT_TABS, u"x", u""), "tab < CHAT_TABS");
}

// These tests call the command function directly and need no window, just a fresh mission context
// and the broadcast hook.
class GmChatCommands : public ::testing::Test {
protected:
    void SetUp() override {
        MissionCliResetForTest();
        Broadcast().clear();
        FrameSetBroadcastHook(RecordBroadcast);
    }
    void TearDown() override {
        // The hook is global to the frame system, so it is taken out here or it would go on
        // recording during later tests.
        FrameSetBroadcastHook(nullptr);
        MissionCliResetForTest();
    }
};

// A row gives the input, whether the command is handled locally and exactly what it broadcasts.
// Case and a blank after the slash do not matter, and help tolerates further words, but the
// command word must match whole: "/helpme" is not help. The report command needs tab 5, a name and
// nothing after it, and the examine toggle needs the game master flag.
TEST_F(GmChatCommands, LocalCommandsRunAndTheRestGoesOut) {
    struct Case {
        const char16_t* message;
        uint32_t tab;
        const char16_t* name;
        bool gameMaster;
        bool local;
        std::vector<uint32_t> broadcast;
    } cases[] = {
        {u"/help", 0, u"", false, true, {GM_EVENT_HELP}},
        {u"/ HELP", 0, u"", false, true, {GM_EVENT_HELP}},
        {u"/Hilfe now", 0, u"", false, true, {GM_EVENT_HELP}},
        {u"/ヘルプ", 0, u"", false, true, {GM_EVENT_HELP}},
        {u"help", 0, u"", false, false, {}},
        {u"/helpme", 0, u"", false, false, {}},
        {u"/report", 5, u"Bob", false, true, {UI_MSG_CHAR_NAME_NOTICE}},
        {u"/report", 0, u"Bob", false, false, {}},
        {u"/report him", 5, u"Bob", false, false, {}},
        {u"/report", 5, u"", false, false, {}},
        {u"/.toggleexamine", 0, u"", false, false, {}},
        {u"/.toggleexamine", 0, u"", true, true, {GM_EVENT_EXAMINE_TOGGLE}},
        {u"/.examine", 0, u"", true, false, {}}, // no manual target
    };
    for (const Case& c : cases) {
        // The flags are assigned as a whole, so a game master row leaves nothing behind for the
        // next one.
        MissionCliGetContext()->playerFlags = c.gameMaster ? PLAYER_FLAG_GAME_MASTER : 0;
        Broadcast().clear();
        EXPECT_EQ(GmChatRunLocalCommand(c.message, c.tab, c.name), c.local) << Narrow(c.message);
        EXPECT_EQ(Broadcast(), c.broadcast) << Narrow(c.message);
    }
    // One row alone sends the name notice, so its name is still there after the rows that follow
    // it.
    EXPECT_EQ(Reported(), u"Bob");
}

// The keys do not follow tab order: 50 picks tab 2 and 53 picks tab 1. Key 54 picks none, which
// the function reports as CHAT_TABS.
TEST(GmChatKeys, ShiftDigitsPickTabs) {
    const uint32_t keys[] = {49, 50, 51, 52, 53, 3, 54};
    const uint32_t tabs[] = {0, 2, 3, 4, 1, 5, CHAT_TABS};
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(GmChatKeyGetTab(keys[i]), tabs[i]) << keys[i];
    EXPECT_EQ(GmChatTabGetCommType(5), 14u);
    // A tab without a channel gives COMM_TYPES, one value callers can test for instead of an
    // assertion.
    EXPECT_EQ(GmChatTabGetCommType(6), COMM_TYPES);
    EXPECT_TRUE(GmChatCommTypeIsLocal(11));
    EXPECT_FALSE(GmChatCommTypeIsLocal(9));
}

// The window writes preferences: its tests run in a tick of the game's event context.
class GmChatWindow : public uictltest::UiEventControlTest {
protected:
    void SetUp() override {
        UiEventControlTest::SetUp();
        // Whisper names and history other tests' windows left: every window here starts plain.
        ChatStop();
        MissionCliResetForTest();
        // Set after the reset, so that the reset cannot undo it.
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        Broadcast().clear();
        FrameSetBroadcastHook(RecordBroadcast);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The hook goes before the frames do, so what they broadcast while being destroyed is not
        // recorded.
        FrameSetBroadcastHook(nullptr);
        MissionCliResetForTest();
        UiEventControlTest::TearDown();
        // A window that dies keeps its input for the next: the frames went above, so what they
        // kept is emptied here rather than shown by the next test's window.
        ChatStop();
    }
    // Returns 0 when the frame could not be made, which is why the tests wrap it in ASSERT_TRUE.
    // The new id replaces the old one in m_chat, so a test that opens twice destroys the first
    // window itself.
    uint32_t Open() {
        m_chat = FrameCreate(m_parent, 0, 12, GmChatProc, 0, nullptr);
        return m_chat;
    }
    // Looked up on each call rather than kept, so the helpers still work after a test reopens the
    // window.
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_chat, code); }
    int32_t Tab() const { return CtlPageGetCurrent(Child(GM_CHAT_TABS)); }
    // Asks the window itself instead of reading the preference, so the tests can check the two
    // separately.
    bool Closed() const {
        uint32_t closed = 0;
        FrameSendMsg(m_chat, GM_CHAT_MSG_IS_CLOSED, nullptr, &closed);
        return closed != 0;
    }
    bool TabEnabled(int32_t tab) const {
        return CtlPageIsPageEnabled(Child(GM_CHAT_TABS), tab) != 0;
    }
    // Plays the notification the message edit sends for a key, with the key record's address as
    // the first parameter. It goes straight to the chat window, so the edit never handles the key
    // here. A result of 1 means the window took the key, 0 that it left it to the edit.
    uint32_t Key(uint32_t key, uint32_t mods) {
        const FrameKeyMsg record = {key, 0, mods};
        const FrameNotifyMsg msg = {Child(GM_CHAT_EDIT_MESSAGE), GM_CHAT_EDIT_MESSAGE,
                                    GM_CHAT_EDIT_NOTIFY_KEY, reinterpret_cast<uintptr_t>(&record),
                                    0};
        return IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
    }
    // The player picks a tab.
    void ChooseTab(uint32_t tab) {
        // A click has two effects and both are played: the tab control's current page moves, then
        // the window is told, with the tab as the first parameter.
        CtlPageSetCurrent(Child(GM_CHAT_TABS), int32_t(tab));
        const FrameNotifyMsg chosen = {Child(GM_CHAT_TABS), GM_CHAT_TABS, CTL_PAGE_NOTIFY_CHANGED,
                                       tab, 0};
        IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &chosen, nullptr);
    }
    // The buffer starts zeroed, so the result is an empty string if the edit writes nothing into
    // it.
    std::u16string Message() const {
        char16_t text[256] = {};
        CtlEditGetText(Child(GM_CHAT_EDIT_MESSAGE), 256, text);
        return text;
    }

    uint32_t m_parent = 0;
    // The window opened last. Child, Tab, Closed and Key all work on it.
    uint32_t m_chat = 0;
};

TEST_F(GmChatWindow, StartsFromTheSavedStateAndTab) {
    InTick([&] {
        struct Case {
            uint32_t state, tab;
            bool observer, inGuild;
            int32_t startTab;
            bool closed;
        } cases[] = {
            {0, 3, false, true, 3, true},
            {1, 5, false, true, 0, false}, // a whisper tab without a name starts on tab 0
            {7, 2, false, true, 2, true},  // a state out of range is closed
            {1, 0, true, true, 1, false},  // an observer's tab 0 is disabled: the first enabled
        };
        for (const Case& c : cases) {
            MissionCliGetContext()->playerFlags = c.observer ? PLAYER_FLAG_OBSERVER : 0;
            // The preferences and player flags are in place before Open, because the window picks
            // its state and tab while it is created. The second row asks for tab 5 and gets tab 0,
            // the last asks for tab 0 and gets tab 1.
            PrefSetValue(PREF_VALUE_CHAT_STATE, c.state);
            PrefSetValue(PREF_VALUE_CHAT_TAB, c.tab);
            ASSERT_TRUE(Open());
            EXPECT_EQ(Tab(), c.startTab) << c.state << "/" << c.tab;
            EXPECT_EQ(Closed(), c.closed) << c.state << "/" << c.tab;
            // Relies on the child codes being consecutive from the state button to the tabs. A
            // closed window has all these children too; they are hidden, not absent.
            for (uint32_t code = GM_CHAT_BTN_STATE; code <= GM_CHAT_TABS; ++code)
                EXPECT_NE(Child(code), 0u) << "child " << code;
            // With tab 0 disabled for an observer, the search for a start tab ends at 1. Tab 4 is
            // disabled as well, and the link key reads as up.
            if (c.observer) {
                EXPECT_FALSE(TabEnabled(0));
                EXPECT_FALSE(TabEnabled(4));
                EXPECT_EQ(GmChatIsLinkKeyDown(), 0u);
            }
            // Each row needs a window created anew, since the start state is chosen at creation.
            FrameDestroy(m_chat);
        }
    });
}

TEST_F(GmChatWindow, LeavingTheGuildMovesOffItsTabs) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 1);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Tab(), 1);
        // Tabs 1 and 2 both depend on the guild. Tab 1 is current when it is disabled, so the
        // window has to move to one that is still enabled, here tab 0.
        FrameSendMsg(m_chat, UI_MSG_GUILD_LEFT, nullptr, nullptr);
        EXPECT_FALSE(TabEnabled(1));
        EXPECT_FALSE(TabEnabled(2));
        EXPECT_EQ(Tab(), 0) << "the guild tab stayed current";
        FrameSendMsg(m_chat, UI_MSG_GUILD_JOINED, nullptr, nullptr);
        EXPECT_TRUE(TabEnabled(1));
    });
}

TEST_F(GmChatWindow, MessagesOpenAndCloseAndTheStateIsSaved) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 0);
        ASSERT_TRUE(Open());
        EXPECT_TRUE(Closed());
        FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN, nullptr, nullptr);
        EXPECT_FALSE(Closed());
        // The preference is written when the state changes, not when the window is destroyed.
        EXPECT_EQ(PrefGetValue(PREF_VALUE_CHAT_STATE), uint32_t(GM_CHAT_OPEN));
        EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_FILTERS)));
        FrameSendMsg(m_chat, GM_CHAT_MSG_CLOSE, nullptr, nullptr);
        EXPECT_TRUE(Closed());
        EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_EDIT_MESSAGE)));
        // Closing hides the input controls but not the log, so chat can still be read in a closed
        // window.
        EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_LOG))) << "the log left with the input";
        const FrameNotifyMsg click = {Child(GM_CHAT_BTN_STATE), GM_CHAT_BTN_STATE,
                                      CTL_BTN_NOTIFY_CLICK, 0, 0};
        IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &click, nullptr);
        EXPECT_FALSE(Closed()) << "the state button did not open the window";
        // A passive open must not lower the state of a window that is already fully open, so the
        // saved value stays GM_CHAT_OPEN.
        FrameSendMsg(m_chat, GM_CHAT_MSG_OPEN_PASSIVE, nullptr, nullptr);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_CHAT_STATE), uint32_t(GM_CHAT_OPEN)) << "an open window";
    });
}

TEST_F(GmChatWindow, ShiftWithATabKeyPicksTheTabOnlyInAnEmptyEdit) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 0);
        ASSERT_TRUE(Open());
        // Modifier 4 is Shift. Key 50 stands for tab 2 in the key table, and the result 1 shows
        // that the window used the key up.
        EXPECT_EQ(Key(50, 4), 1u);
        EXPECT_EQ(Tab(), 2);
        CtlEditSetText(Child(GM_CHAT_EDIT_MESSAGE), u"x");
        // With "x" in the edit the same gesture has to type a character, so the window returns 0
        // and the tab stays at 2. Key 51 without the modifier is left to the edit in the same way.
        EXPECT_EQ(Key(51, 4), 0u) << "a non-empty edit lost the character";
        EXPECT_EQ(Tab(), 2);
        EXPECT_EQ(Key(51, 0), 0u);
        // Escape empties the message.
        EXPECT_EQ(Key(9, 0), 1u);
        EXPECT_EQ(Message(), u"");
    });
}

TEST_F(GmChatWindow, AppendedTextFitsOrIsRefused) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 0);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 0);
        ASSERT_TRUE(Open());
        // The watch has to exist before the messages are sent, or it would miss the post that
        // reports the refusal.
        CommChatWatch posts;
        FrameSendMsg(m_chat, TEMPLATES_EVENT_CHAT_INPUT, u"[Fire;OQAA]", nullptr);
        EXPECT_FALSE(Closed()) << "appended text did not open the window";
        EXPECT_EQ(Message(), u"[Fire;OQAA]");
        // The 11 characters already in the edit and these 115 make 126, which is too long. The
        // addition is refused whole, not cut to fit.
        const std::u16string tooLong(115, u'x');
        FrameSendMsg(m_chat, TEMPLATES_EVENT_CHAT_INPUT, tooLong.c_str(), nullptr);
        EXPECT_EQ(Message(), u"[Fire;OQAA]") << "text past the limit was appended";
        // Stops the test on a missing post, as the next check builds a string from this pointer
        // and must not get null.
        ASSERT_NE(posts.Latest(GM_CHAT_CHANNEL_NOT_SHOWN), nullptr);
        EXPECT_EQ(std::u16string(posts.Latest(GM_CHAT_CHANNEL_NOT_SHOWN)),
                  std::u16string(TextEncode(GM_CHAT_TEXT_TOO_LONG)));
    });
}

// The unsent input of a window that died comes back in the next one, and the message edit
// walks the sent-line history with Up and Down.
TEST_F(GmChatWindow, UnsentInputAndHistoryComeBack) {
    InTick([&] {
        // SetUp leaves the chat stopped, so the test starts it before it stores fragments and
        // history, and stops it again at the end.
        ChatStart();
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 0);
        // Both fragments are stored before Open, because the window fetches them while it is
        // created.
        ChatEditSetMessageFragment(u"half a line", 0);
        ChatEditSetWhisperFragment(u"Carol", 0);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Message(), u"half a line");
        char16_t name[32] = {};
        CtlEditGetText(Child(GM_CHAT_EDIT_NAME), 32, name);
        EXPECT_EQ(std::u16string(name), u"Carol");
        // A window that dies keeps its input for the next.
        CtlEditSetText(Child(GM_CHAT_EDIT_MESSAGE), u"left over");
        // Destroying the window is what stores the edit's text: no notification was sent after the
        // text was set, and the next window still shows it.
        FrameDestroy(m_chat);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Message(), u"left over");

        ChatEditAddHistory(u"first");
        ChatEditAddHistory(u"second");
        // Puts the walk back at the newest end. Key 31 then steps to older lines, giving "second"
        // and "first", and key 28 steps forward to "second" again.
        ChatEditHistoryReset();
        EXPECT_EQ(Key(31, 0), 1u);
        EXPECT_EQ(Message(), u"second");
        EXPECT_EQ(Key(31, 0), 1u);
        EXPECT_EQ(Message(), u"first");
        EXPECT_EQ(Key(28, 0), 1u);
        EXPECT_EQ(Message(), u"second");
        ChatStop();
    });
}

// A note beside the message edit says why characters are refused, until there is none.
TEST_F(GmChatWindow, TheInputNoteComesAndGoes) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        ASSERT_TRUE(Open());
        const uint32_t edit = Child(GM_CHAT_EDIT_MESSAGE);
        // The text id travels by value in the pointer argument, so the edit must not dereference
        // it.
        FrameSendMsg(edit, GM_CHAT_EDIT_MSG_NOTE, reinterpret_cast<const void*>(uintptr_t(715)),
                     nullptr);
        // The note is a child frame of the edit under this fixed code, so whether it exists tells
        // whether a note is up.
        EXPECT_NE(FrameGetChild(edit, 0x1000000), 0u) << "no note";
        FrameSendMsg(edit, GM_CHAT_EDIT_MSG_NOTE,
                     reinterpret_cast<const void*>(uintptr_t(GM_CHAT_TEXT_NONE)), nullptr);
        EXPECT_EQ(FrameGetChild(edit, 0x1000000), 0u) << "the note stayed";
    });
}

// The ranges the edit draws marked.
std::vector<ICtlEditMark> EditMarks(uint32_t edit) {
    ICtlEditState state = {};
    FrameSendMsg(edit, ICTL_EDIT_MSG_GET_STATE, nullptr, &state);
    return state.marks;
}

// A character no script class admits is refused: a note says so, the edit marks it and Return
// keeps the line.
TEST_F(GmChatWindow, RefusedCharactersKeepTheLineFromBeingSent) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 0);
        ASSERT_TRUE(Open());
        const uint32_t edit = Child(GM_CHAT_EDIT_MESSAGE);
        // U+E000 lies in a private use area and so belongs to no script. It stands at index 3,
        // after "h", "i" and the blank.
        CtlEditSetText(edit, u"hi \uE000");
        // The change notice is sent by hand after the text is set. The same record serves again
        // below because the edit is still the same frame.
        const FrameNotifyMsg changed = {edit, GM_CHAT_EDIT_MESSAGE, CTL_EDIT_NOTIFY_CHANGED, 0, 0};
        IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
        EXPECT_NE(FrameGetChild(edit, 0x1000000), 0u) << "no note on a refused character";
        // The refused character alone is drawn marked, as the edit's refused class (element 3).
        const std::vector<ICtlEditMark> marks = EditMarks(edit);
        // Stops the test before marks[0] is read from an empty list.
        ASSERT_EQ(marks.size(), 1u) << "the refused character is not marked in the edit";
        // The range is half open: from 3 up to but not including 4 covers the one refused
        // character.
        EXPECT_EQ(marks[0].from, 3u);
        EXPECT_EQ(marks[0].to, 4u);
        EXPECT_EQ(marks[0].element, 3u);
        // The key counts as used although nothing is sent, so the result is 1 in both cases and
        // the text left in the edit tells them apart.
        EXPECT_EQ(Key(20, 0), 1u); // Return
        EXPECT_EQ(Message(), u"hi \uE000") << "Return sent a refused line";
        CtlEditSetText(edit, u"hi");
        IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
        EXPECT_EQ(FrameGetChild(edit, 0x1000000), 0u) << "the note outlived the refusal";
        EXPECT_TRUE(EditMarks(edit).empty()) << "the marks outlived the refusal";
        EXPECT_EQ(Key(20, 0), 1u);
        EXPECT_EQ(Message(), u"") << "Return kept a clean line";
    });
}

// The colour the message edit draws its text in: the tab's channel colour, white for a
// command or refused characters; a change of tab alone draws the text anew.
TEST_F(GmChatWindow, TheMessageIsDrawnInItsChannelsColour) {
    struct Case {
        uint32_t tab;
        const char16_t* text;
        const char* color;
    } cases[] = {
        {4, u"hello", "FFFFC0C4"},
        {3, u"hello", "FF80C0FF"},
        {4, u"/roll", "FFFFFFFF"},
        {3, u"hi \uE000", "FFFFFFFF"},
    };
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 1);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 3);
        ASSERT_TRUE(Open());
        // The window and its edit get fixed sizes before their drawing is examined.
        FrameSetRect(m_chat, {0, 0}, {400, 200});
        FrameSetRect(Child(GM_CHAT_EDIT_MESSAGE), {0, 0}, {400, 24});
    });
    // Searches the recorded draw calls for text in quotes and takes the eight characters at the
    // start of the last word but one as its colour. If several calls match, the latest wins; if
    // none does, the result is empty and the comparison fails.
    auto drawnColor = [](const std::u16string& text) {
        const std::string quoted = "'" + Narrow(text) + "'";
        std::string color;
        for (const std::string& line : frtest::T().draws)
            if (line.rfind("text ", 0) == 0 && line.find(quoted) != std::string::npos)
                color = line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1, 8);
        return color;
    };
    for (const Case& c : cases) {
        InTick([&] {
            ChooseTab(c.tab);
            const uint32_t edit = Child(GM_CHAT_EDIT_MESSAGE);
            CtlEditSetText(edit, c.text);
            const FrameNotifyMsg changed = {edit, GM_CHAT_EDIT_MESSAGE, CTL_EDIT_NOTIFY_CHANGED, 0,
                                            0};
            IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
            ASSERT_EQ(Tab(), int32_t(c.tab));
        });
        // Older records are dropped before the step, so a colour found afterwards comes from the
        // drawing just done.
        frtest::T().draws.clear();
        Step();
        EXPECT_EQ(drawnColor(c.text), c.color) << Narrow(c.text) << " on tab " << c.tab;
    }
    // The same text drawn again after a change of tab alone takes the new tab's colour.
    InTick([&] {
        ChooseTab(4);
        CtlEditSetText(Child(GM_CHAT_EDIT_MESSAGE), u"again");
    });
    // This step draws the text in the colour of tab 4 first. After the change to tab 3 the records
    // are cleared, so the check passes only if the text really is drawn again.
    Step();
    InTick([&] { ChooseTab(3); });
    frtest::T().draws.clear();
    Step();
    EXPECT_EQ(drawnColor(u"again"), "FF80C0FF") << "the text kept the old tab's colour";
}

// The state button shows its closed image while closed and its open image otherwise (the
// images lie one above the other in the art); the tabs wear the chat's own tab art.
TEST_F(GmChatWindow, TheStateButtonShowsTheStateAndTheTabsTheirArt) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 0);
        PrefSetValue(PREF_VALUE_CHAT_TAB, 3);
        ASSERT_TRUE(Open());
        FrameSetRect(m_chat, {0, 0}, {400, 240});
        FrameSetRect(Child(GM_CHAT_BTN_STATE), {0, 0}, {40, 32});
        FrameSetRect(Child(GM_CHAT_TABS), {0, 200}, {400, 24});
    });
    // The top of the image the button shows, in the art's texture units (v runs up the art).
    auto shownImageTop = [&]() -> float {
        const std::vector<uictltest::Piece> pieces =
            uictltest::LayerPieces(Child(GM_CHAT_BTN_STATE), 5);
        // Exactly one image is expected on this layer. The search below starts at 0 and can only
        // rise, so -1 stays free to mean that there was none.
        if (pieces.size() != 1 || pieces[0].what != "image")
            return -1;
        const auto& layers = FrameLookup(Child(GM_CHAT_BTN_STATE))->content.layers;
        float top = 0;
        for (const FrameVertex& v : frtest::T().meshes[reinterpret_cast<uintptr_t>(layers[5][0])])
            top = std::max(top, v.v);
        return top;
    };
    // Frames draw during a step, so one has to pass before the button's image can be read, here
    // and again after the click.
    Step();
    const float closed = shownImageTop();
    ASSERT_GE(closed, 0) << "the closed button shows no image";
    InTick([&] {
        const FrameNotifyMsg click = {Child(GM_CHAT_BTN_STATE), GM_CHAT_BTN_STATE,
                                      CTL_BTN_NOTIFY_CLICK, 0, 0};
        IFrameSend(m_chat, FRAME_MSG_CHILD_NOTIFY, &click, nullptr);
    });
    ASSERT_FALSE(Closed());
    Step();
    const float open = shownImageTop();
    ASSERT_GE(open, 0) << "the open button shows no image";
    // The two images sit at different heights in the same art, so different top edges prove that
    // the image was exchanged.
    EXPECT_NE(open, closed) << "the same image in both states";
    bool tabArt = false;
    for (const std::string& line : frtest::T().draws)
        tabArt |= line.find("art:" + std::to_string(GM_CHAT_ART_TAB_BUTTON)) != std::string::npos;
    EXPECT_TRUE(tabArt) << "the tabs are not drawn in the chat's tab art";
}

TEST_F(GmChatWindow, AWhisperFillsTheNameFromTheLogsClick) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_CHAT_STATE, 0);
        ASSERT_TRUE(Open());
        // The window starts closed on purpose: the message must open the input, pick the whisper
        // tab and fill in the name without its " (2)" ending.
        FrameSendMsg(m_chat, GM_CHAT_MSG_WHISPER, u"Alice Smith (2)", nullptr);
        EXPECT_EQ(Tab(), int32_t(CHAT_TAB_WHISPER));
        char16_t name[32] = {};
        CtlEditGetText(Child(GM_CHAT_EDIT_NAME), 32, name);
        EXPECT_EQ(std::u16string(name), u"Alice Smith");
        EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_EDIT_NAME)));
    });
}

} // namespace gmchattest
