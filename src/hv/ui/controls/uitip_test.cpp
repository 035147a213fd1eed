/*
 * Runs the text tip and the provider tip through real frames: width limits by style, rebuilds
 * driven by subscribed messages, fatal create records, and tooltips that keep their own copy of
 * the text. A fake provider writes what happens to it into one shared log, which the fixture
 * clears before each test, so tests read counts and the passed value from there. The shown text is
 * read back by asking the tip's child 0 for its coded string.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uitip_test {

namespace {

using namespace uictltest;

constexpr uint32_t EVENT_CHANGED = 0x10000500;
constexpr uint32_t EVENT_IGNORED = 0x10000501;

// A long coded text; the test decoder shows it in brackets.
const std::u16string& LongText() {
    // 120 times the five characters of "word " gives 600 characters, enough to wrap at each limit
    // tested. The string is static, so a pointer taken from it stays valid while the tests run.
    static const std::u16string s_text = [] {
        std::u16string text;
        for (int i = 0; i < 120; ++i)
            text += u"word ";
        return text;
    }();
    return s_text;
}

struct ProviderLog {
    int made = 0;
    int destroyed = 0;
    int texts = 0;
    uint32_t value = 0;
};

ProviderLog& Log() {
    static ProviderLog s_log;
    return s_log;
}

// Counts its texts; answers true for EVENT_CHANGED only.
class CountingProvider : public UiTipProvider {
public:
    explicit CountingProvider(bool subscribes) : m_subscribes(subscribes) {}
    ~CountingProvider() override { ++Log().destroyed; }
    const char16_t* Text() override {
        // The count is read before it goes up, so the first text is "text0" and the second
        // "text1". The member holds the characters, which keeps the returned pointer good until
        // the next call or the provider's end.
        m_text = u"text" + std::u16string(1, char16_t(u'0' + Log().texts++));
        return m_text.c_str();
    }
    bool Message(const FrameMsgHdr* hdr, const void*, void*) override {
        return hdr->msgId == EVENT_CHANGED;
    }
    void Subscriptions(std::vector<uint32_t>* ids) override {
        // Both ids are subscribed on purpose: EVENT_IGNORED has to arrive at Message and be
        // refused there, or the test would only show that an unsubscribed message does nothing.
        if (m_subscribes) {
            ids->push_back(EVENT_CHANGED);
            ids->push_back(EVENT_IGNORED);
        }
    }

private:
    bool m_subscribes;
    std::u16string m_text;
};

UiTipProvider* Subscribing(const UiTipProviderParams* params) {
    ++Log().made;
    Log().value = params->value;
    return new CountingProvider(true);
}

UiTipProvider* Silent(const UiTipProviderParams*) {
    ++Log().made;
    return new CountingProvider(false);
}

class UiTip : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The log is a function static and outlives a test; without this reset the next test's
        // first text would not be "text0".
        Log() = ProviderLog();
    }
    static std::u16string Coded(uint32_t tip) {
        std::u16string text;
        FrameSendMsg(FrameGetChild(tip, 0), CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
        return text;
    }
    uint32_t MakeTextTip(uint32_t styles, const std::u16string& text) {
        return FrameCreate(0, styles | FRAME_STYLE_POPUP, 9, UiTipTextProc,
                           reinterpret_cast<uintptr_t>(text.c_str()), nullptr);
    }
};

TEST_F(UiTip, TextTipWrapsToTheLimitOfItsStyle) {
    struct Case {
        uint32_t styles;
        float limit;
    };
    // No style means 400, and with both styles set the narrow limit of 200 wins over 600.
    const Case cases[] = {{0, 400},
                          {UI_TIP_STYLE_NARROW, 200},
                          {UI_TIP_STYLE_WIDE, 600},
                          {UI_TIP_STYLE_NARROW | UI_TIP_STYLE_WIDE, 200}};
    for (const Case& c : cases) {
        uint32_t tip = MakeTextTip(c.styles, LongText());
        EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc)) << "the game tip panel is its base";
        EXPECT_EQ(Coded(tip), LongText());
        AnswerDecodes();
        FrameRectF insets = FrameGetNonClientInsets(tip);
        // The limit is for the text alone, so the insets of both sides come off the measured
        // width. Without a style the result must lie above 360 and at most at 400.
        float width = FrameMeasure(tip, {2000, 2000}).x - insets.x1 - insets.x2;
        EXPECT_LE(width, c.limit) << "styles " << c.styles;
        EXPECT_GT(width, c.limit - 40) << "styles " << c.styles << ": the text fills the width";
        FrameDestroy(tip);
    }
}

TEST_F(UiTip, LessRoomThanTheLimitWrapsToTheRoom) {
    uint32_t tip = MakeTextTip(0, LongText());
    AnswerDecodes();
    FrameRectF insets = FrameGetNonClientInsets(tip);
    // The insets are added to the offered room, so exactly 150 is left for the text, well under
    // the default limit of 400.
    float width = FrameMeasure(tip, {150 + insets.x1 + insets.x2, 2000}).x - insets.x1 - insets.x2;
    EXPECT_LE(width, 150.0f);
    EXPECT_GT(FrameMeasure(tip, {2000, 2000}).y, 0.0f);
    EXPECT_EQ(FrameLookup(FrameGetChild(tip, 0))->mouseFlags, 0u) << "the text takes no mouse";
}

TEST_F(UiTip, ProviderRebuildsOnlyWhenItsMessageSaysSo) {
    UiTipProviderParams params = {Subscribing, 77};
    uint32_t tip = FrameCreate(0, FRAME_STYLE_POPUP, 9, UiTipProviderProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
    EXPECT_EQ(Log().made, 1);
    EXPECT_EQ(Log().value, 77u) << "the factory sees the caller's record";
    EXPECT_EQ(Coded(tip), u"text0");
    FrameBroadcastMsg(EVENT_IGNORED, nullptr, nullptr);
    EXPECT_EQ(Coded(tip), u"text0") << "false from the provider leaves the text";
    FrameBroadcastMsg(EVENT_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Coded(tip), u"text1");
    FrameDestroy(tip);
    EXPECT_EQ(Log().destroyed, 1);
}

TEST_F(UiTip, ProviderWithoutSubscriptionsKeepsItsFirstText) {
    UiTipProviderParams params = {Silent, 0};
    uint32_t tip = FrameCreate(0, FRAME_STYLE_POPUP, 9, UiTipProviderProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
    // Message would answer true for this event, but the provider never subscribed to it, so the
    // text is not asked for again and the count stays at 1.
    FrameBroadcastMsg(EVENT_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Coded(tip), u"text0");
    EXPECT_EQ(Log().texts, 1);
}

TEST_F(UiTip, MissingCreateRecordsAreFatal) {
    EXPECT_DEATH(FrameCreate(0, FRAME_STYLE_POPUP, 9, UiTipTextProc, 0, nullptr),
                 "msg.createParam");
    EXPECT_DEATH(FrameCreate(0, FRAME_STYLE_POPUP, 9, UiTipProviderProc, 0, nullptr),
                 "msg.createParam");
    // Here the record exists but its factory is null, which is caught by a check of its own.
    UiTipProviderParams params = {nullptr, 0};
    EXPECT_DEATH(FrameCreate(0, FRAME_STYLE_POPUP, 9, UiTipProviderProc,
                             reinterpret_cast<uintptr_t>(&params), nullptr),
                 "createParam.factory");
}

TEST_F(UiTip, TooltipOpensWithTheCopiedText) {
    uint32_t owner = MakeAt(0, 100, 100, 50, 50);
    std::u16string text = u"hello";
    // The size is in bytes and includes the terminator: five letters and the zero make 6 units, 12
    // bytes.
    FrameSetTooltip(owner, 0, UiTipTextProc, text.c_str(),
                    uint32_t((text.size() + 1) * sizeof(char16_t)));
    // Same length as before, so the characters change in place; a tooltip that had kept the
    // pointer would now show the new ones.
    text = u"xxxxx";
    Step();
    MoveTo(120, 120);
    // The tooltip opens some time after the pointer rests on the owner, so this steps until it
    // appears and gives up after 200 steps.
    for (int i = 0; i < 200 && !FrameGetChild(0, 0xFFFFFFFF); ++i)
        Step(50);
    uint32_t tip = FrameGetChild(0, 0xFFFFFFFF);
    ASSERT_TRUE(tip) << "hovering opens the tooltip";
    EXPECT_EQ(Coded(tip), u"hello");
}

TEST_F(UiTip, ASetTextTipShowsItsOwnCopyOfTheText) {
    const uint32_t owner = MakeAt(0, 100, 100, 50, 50);
    std::u16string text = u"hello";
    UiTipSetText(owner, 0, text.c_str());
    text = u"xxxxx";
    EXPECT_EQ(TipTextOf(owner), u"hello");
}

} // namespace

} // namespace uitip_test
