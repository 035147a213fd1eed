// The chat log on the frame test kit: lines by channel, the ring of 512, filters, expiry and
// the active state, empty lines, link clicks, and the coded lines of the chat events.
#include "hv/ui/game/chat/gmchatlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/accttemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/uimarkup.h"

namespace gmchatlogtest {

// One of the flag preferences 4 to 10 that hide channels. The filter test expects this one to
// govern channel 9.
constexpr uint32_t PREF_HIDE_CHANNEL_9 = 7;

// A function-local static, because the broadcast hook is a plain function with no fixture to write
// to. It outlives each test, so SetUp must clear it.
std::vector<GmChatTemplateOpen>& Opened() {
    static std::vector<GmChatTemplateOpen> s_opened;
    return s_opened;
}

// Copies the record but not its strings: code and name still point at the sender's memory, so a
// test must read them while the line that sent them is unchanged.
void RecordBroadcast(uint32_t msgId, const void* arg, void*) {
    if (msgId == TEMPLATES_REQUEST_CODE)
        Opened().push_back(*static_cast<const GmChatTemplateOpen*>(arg));
}

class GmChatLog : public uictltest::UiControlTest {
protected:
    // The records are cleared and the hook installed before the log exists, so nothing it
    // broadcasts is missed or mixed with an earlier test's records.
    void SetUp() override {
        UiControlTest::SetUp();
        Opened().clear();
        FrameSetBroadcastHook(RecordBroadcast);
        m_parent = MakeParent();
        m_log = FrameCreate(m_parent, 0, 4, GmChatLogProc, 0, nullptr);
        ASSERT_TRUE(m_log);
    }
    // The hook is global. It goes before the base class tears down, so that a broadcast during
    // teardown is not recorded.
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        UiControlTest::TearDown();
    }
    // Every line gets the same coded text and a zero time. Tests that care about the words push
    // decoded text through Decode instead.
    void Add(uint32_t channel, bool expired = false) {
        GmChatLogAddLine(m_log, channel, TextEncode(23), 0, expired);
    }
    // The code is the item's number in the list, counted from 0 in order of arrival until the log
    // is full. After that a code is reused, so it no longer tells a line's age.
    uint32_t Item(uint32_t code) const {
        return CtlFrameListGetItemFrameId(GmChatLogGetPage(m_log), code);
    }
    GmChatLineState State(uint32_t code) const {
        GmChatLineState state = {};
        FrameSendMsg(Item(code), GM_CHAT_LINE_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    bool Shown(uint32_t code) const { return FrameIsShown(Item(code)) != 0; }
    void SetActive(bool active) {
        // The flag itself travels in the pointer argument. Passing the address of a bool would
        // read as true in both states.
        FrameSendMsg(m_log, GM_CHAT_LOG_MSG_SET_ACTIVE,
                     reinterpret_cast<const void*>(uintptr_t(active)), nullptr);
    }
    void Expire(uint32_t code) {
        // Delivers the log's timer message with the line's code as its id, so a test need not wait
        // 18.5 seconds.
        const FrameMsgTimer timer = {code, GM_CHAT_LINE_SECONDS};
        IFrameSend(m_log, FRAME_MSG_TIMER, &timer, nullptr);
    }
    // The line's text control filters its decoded text through the line.
    std::u16string Decode(uint32_t code, const std::u16string& decoded) {
        const uint32_t text = FrameGetChild(Item(code), 0);
        // The notification carries the address of a terminated, resizable buffer, which the line
        // rewrites in place. The result is read back up to its first zero, so a suppressed line
        // gives an empty string.
        std::vector<char16_t> buffer(decoded.begin(), decoded.end());
        buffer.push_back(0);
        const FrameNotifyMsg msg = {text, 0, CTL_TEXTML_NOTIFY_FILTER, 0,
                                    reinterpret_cast<uintptr_t>(&buffer)};
        IFrameSend(Item(code), FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
        return std::u16string(buffer.data());
    }
    // Link 1 is the sender's name and template links count up from 2, in the order they stand in
    // the line.
    void ClickLink(uint32_t code, uint32_t link, uint32_t second = 0) {
        const uint32_t text = FrameGetChild(Item(code), 0);
        const FrameNotifyMsg msg = {text, 0, CTL_TEXTML_NOTIFY_LINK, link, second};
        IFrameSend(Item(code), FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
    }

    uint32_t m_parent = 0;
    uint32_t m_log = 0;
};

TEST_F(GmChatLog, LinesComeInShownAndTheRingHoldsFiveHundredTwelve) {
    // The channels run 0 to 6 over and over, so item 5 holds channel 5 and item 0 holds channel 0.
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        Add(i % 7);
    EXPECT_EQ(GmChatLogGetCount(m_log), CHAT_LOG_SIZE);
    EXPECT_TRUE(Shown(0));
    EXPECT_EQ(FrameGetOpacity(Item(0)), 1.0f);
    EXPECT_EQ(FrameGetUserData(Item(5)), 5u) << "the item keeps its channel";
    // Channel 2 differs from the 0 that item 0 had, so reading 2 back from item 0 below proves
    // that the item was overwritten.
    Add(2);
    EXPECT_EQ(GmChatLogGetCount(m_log), CHAT_LOG_SIZE) << "the 513th line made a new item";
    uint32_t first = 0, firstCode = 0, last = 0, lastCode = 0;
    // After the wrap, list order and code order part: code 1 is now the oldest line and the reused
    // code 0 has moved to the end.
    CtlFrameListFindItem(GmChatLogGetPage(m_log), CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
    CtlFrameListFindItem(GmChatLogGetPage(m_log), CTL_FRAMELIST_LAST, 0, &last, &lastCode);
    EXPECT_EQ(firstCode, 1u) << "the oldest line was not the one reused";
    EXPECT_EQ(lastCode, 0u) << "the reused line is not the newest";
    EXPECT_EQ(State(0).channel, 2u);
}

TEST_F(GmChatLog, FiltersHideTheirChannelInBothStates) {
    Add(9);
    Add(9);
    Add(0);
    // Items 0 and 1 share channel 9 but only item 1 is expired, so lifting the filter must bring
    // back item 0 alone.
    Expire(1);
    SetFlag(PREF_HIDE_CHANNEL_9, 1);
    const uint32_t pref[2] = {PREF_HIDE_CHANNEL_9, 1};
    FrameSendMsg(m_log, PREF_MSG_FLAG_CHANGED, pref, nullptr);
    EXPECT_FALSE(Shown(0));
    EXPECT_FALSE(Shown(1));
    EXPECT_TRUE(Shown(2));
    Add(9);
    EXPECT_FALSE(Shown(3)) << "a new line of a hidden channel showed";
    SetFlag(PREF_HIDE_CHANNEL_9, 0);
    // The same record is sent again and still carries 1, though the flag is now 0. Item 0 can only
    // show if the log goes by the stored preference.
    FrameSendMsg(m_log, PREF_MSG_FLAG_CHANGED, pref, nullptr);
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(Shown(1)) << "an expired line came back in the passive state";
    SetActive(true);
    EXPECT_TRUE(Shown(1)) << "the active log hides an expired line";
}

TEST_F(GmChatLog, ExpiredLinesFadeWhilePassiveAndShowWhileActive) {
    Add(0);
    Add(0, true);
    EXPECT_EQ(FrameGetOpacity(Item(1)), 0.0f) << "a kept line came in visible";
    // Item 0 expires after arriving fresh, while item 1 arrived expired. Both ways into the
    // expired state must behave alike from here on.
    Expire(0);
    EXPECT_EQ(State(0).expired, 1u);
    SetActive(true);
    EXPECT_TRUE(Shown(0));
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ(FrameGetOpacity(Item(1)), 1.0f);
    // No time passes between this call and the checks: leaving the active state hides expired
    // lines at once, without a fade.
    SetActive(false);
    EXPECT_FALSE(Shown(0));
    EXPECT_FALSE(Shown(1));
}

TEST_F(GmChatLog, AnEmptyLineStaysHidden) {
    Add(0);
    // A quote mark with nothing behind it is dropped, leaving the sender part. That text is not
    // empty, so this line does not count as an empty one.
    EXPECT_EQ(Decode(0, u"A: <quote>"), u"A: ");
    Add(0);
    EXPECT_EQ(Decode(1, u""), u"");
    EXPECT_EQ(State(1).empty, 1u);
    EXPECT_FALSE(Shown(1));
    // Emptiness outranks the active state, which otherwise shows even expired lines.
    SetActive(true);
    EXPECT_FALSE(Shown(1)) << "an empty line showed in the active state";
    SetActive(false);
    EXPECT_FALSE(Shown(1));
}

TEST_F(GmChatLog, LinkClicksWhisperOrOpenTheTemplate) {
    // The log's decoded disclaimer of skill templates stands before each such link's name.
    const struct {
        uint32_t type;
        const char16_t* text;
    } disclaimer = {ACCOUNT_TEMPLATE_TYPE_SKILL, u"Skill: "};
    // Sent before the line's text is decoded, because the disclaimer is written into the text
    // during the rework.
    IFrameSend(m_log, FRAME_MSG_DECODED_TEXT, &disclaimer, nullptr);
    Add(0);
    // A skill template's code, as the account client classifies it, and one it does not know.
    const std::u16string shown = Decode(0, u"N: <quote>see [Fire;OQAAAAAAAAAAAAAA] [Ice;zz]");
    // Only the first reference counts: the type of code zz is unknown, so the rework stops there
    // and leaves [Ice;zz] as plain text.
    ASSERT_EQ(State(0).links, 1u) << std::string(shown.begin(), shown.end());
    EXPECT_NE(shown.find(u"<a=2 "), std::u16string::npos);
    // The bracket and disclaimer form a link piece of their own. The name follows in another piece
    // with the same id.
    EXPECT_NE(shown.find(u"[Skill: </a>"), std::u16string::npos);
    ClickLink(0, 2);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0].type, ACCOUNT_TEMPLATE_TYPE_SKILL);
    EXPECT_EQ(std::u16string(Opened()[0].name), u"Fire");
    EXPECT_EQ(std::u16string(Opened()[0].code), u"OQAAAAAAAAAAAAAA");
    ClickLink(0, 1);
    bool whispered = false;
    // The click travels from the line to the log and on to the parent, so the note must carry the
    // log as its child. Other notes may stand beside it, hence the search.
    for (const auto& note : m_notes)
        whispered |= note.child == m_log && note.id == GM_CHAT_LOG_NOTIFY_WHISPER;
    EXPECT_TRUE(whispered) << "a sender click did not ask for a whisper";
}

// A new log shows the lines the chat client kept, faded; switching time stamps on refills
// every kept line from that store with its stamp in front.
TEST_F(GmChatLog, KeptLinesComeBackAndTakeTimeStamps) {
    ChatStart();
    const std::u16string first = TextEncode(23), second = TextEncode(24);
    // Both lines are stored before the log is created, so they can reach it only through its
    // initial fill from the chat client.
    ChatLogAdd(first.c_str(), 0);
    ChatLogAdd(second.c_str(), 3);
    const uint32_t log = FrameCreate(m_parent, 0, 5, GmChatLogProc, 0, nullptr);
    ASSERT_TRUE(log);
    EXPECT_EQ(GmChatLogGetCount(log), 2u);
    // Reads the coded text the item's text control holds, not the decoded one, so a stamp shows up
    // as extra coded characters.
    const auto coded = [&](uint32_t code) {
        std::u16string text;
        const uint32_t item = CtlFrameListGetItemFrameId(GmChatLogGetPage(log), code);
        FrameSendMsg(FrameGetChild(item, 0), CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
        return text;
    };
    const std::u16string plainFirst = coded(0), plainSecond = coded(1);
    EXPECT_NE(plainFirst.find(first), std::u16string::npos);
    EXPECT_EQ(FrameGetOpacity(CtlFrameListGetItemFrameId(GmChatLogGetPage(log), 0)), 0.0f)
        << "a kept line came in visible";
    // The flag is set before the message goes out, so the log finds the new value when it refills.
    SetFlag(GM_CHAT_PREF_TIME_STAMPS, 1);
    const uint32_t pref[2] = {GM_CHAT_PREF_TIME_STAMPS, 1};
    FrameSendMsg(log, PREF_MSG_FLAG_CHANGED, pref, nullptr);
    EXPECT_GT(coded(0).size(), plainFirst.size()) << "the first line took no stamp";
    EXPECT_NE(coded(0).find(first), std::u16string::npos) << "the first line lost its text";
    // Codes 0 and 1 must still name the same messages after the refill, which also checks that the
    // order was kept.
    EXPECT_NE(coded(1).find(second), std::u16string::npos) << "the lines changed places";
    SetFlag(GM_CHAT_PREF_TIME_STAMPS, 0);
    ChatStop();
}

TEST(GmChatLogEvents, ChannelSevenIsNeverShownAndOutsideNamesStayLiteral) {
    // Starts at a value no event here uses, so the 3 checked below must have been written by the
    // call.
    uint32_t channel = 99;
    const CharCliChatLine hidden = {GM_CHAT_CHANNEL_NOT_SHOWN, u"x"};
    EXPECT_EQ(GmChatLogEncodeEvent(UI_MSG_CHAT_LINE, &hidden, &channel), nullptr);
    const CharCliChatLine shown = {3, u"x"};
    EXPECT_EQ(std::u16string(GmChatLogEncodeEvent(UI_MSG_CHAT_LINE, &shown, &channel)), u"x");
    EXPECT_EQ(channel, 3u);
    const CharCliChatNamedEvent named7 = {u"Bob", u"x", nullptr, GM_CHAT_CHANNEL_NOT_SHOWN};
    EXPECT_EQ(GmChatLogEncodeEvent(UI_MSG_CHAR_CHAT_NAMED, &named7, &channel), nullptr);

    // A name with markup of its own reaches the line only as literal text.
    const char16_t* coded = TextEncode(23);
    const CharCliChatNamedEvent named = {u"<a=1>Eve", coded, nullptr, 3};
    const std::u16string got = GmChatLogEncodeEvent(UI_MSG_CHAR_CHAT_NAMED, &named, &channel);
    const std::u16string literal = UiMarkupLiteral(u"<a=1>Eve");
    // The expected text is built by hand: the escaped name as plain string in the first slot, the
    // message as coded text in the second, and 0 to end the list.
    const std::u16string want = TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_STR1,
                                                 literal.c_str(), TEXT_PARAM_CODED1 + 1, coded, 0);
    EXPECT_EQ(got, want);
    const CharCliChatNamedEvent tagged = {u"Eve", coded, u"<b>[T]", 3};
    const std::u16string withTag = GmChatLogEncodeEvent(UI_MSG_CHAR_CHAT_NAMED, &tagged, &channel);
    const std::u16string tag = UiMarkupLiteral(u"<b>[T]");
    const std::u16string name = UiMarkupLiteral(u"Eve");
    // With a tag, name and tag are first encoded into a text of their own. The sender slot of the
    // line then takes coded text, not a plain string, so its parameter kind changes from STR1 to
    // CODED1.
    const std::u16string taggedName =
        TextEncodeParams(GM_CHAT_TEXT_TAGGED_NAME, TEXT_PARAM_STR1, name.c_str(),
                         TEXT_PARAM_STR1 + 1, tag.c_str(), 0);
    EXPECT_EQ(withTag, std::u16string(TextEncodeParams(GM_CHAT_TEXT_LINE, TEXT_PARAM_CODED1,
                                                       taggedName.c_str(), TEXT_PARAM_CODED1 + 1,
                                                       coded, 0)));
}

} // namespace gmchatlogtest
