/*
 * Runs the reward-point display, and the account features summary beside it, against account and
 * character data that the tests write directly. Free and Points change that data and then
 * broadcast the matching event, so displays already on screen are tested for following it. Results
 * are read back from the display's child 0 as coded text and colour, and compared with texts
 * encoded in the test from the same ids. The data outlives a single frame, so each test sets what
 * it depends on, and the features are cleared after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/ui/game/testkit/vntestkit.h"
#include "hv/ui/uiaccountfeature.h"

namespace vnrewardpoints_test {

namespace {

// Written out again rather than shared with the display, so a changed colour there fails a test.
constexpr uint32_t RED = 0xFFFC423B;
constexpr uint32_t PALE = 0xFFFFEAB8;

// The account features behind each unlock type: type 3 and 4 count two each.
constexpr uint32_t FEATURE_OF_TYPE[ACCOUNT_UNLOCK_TYPES] = {5, 36, 4, 44, 45};

class VnRewardPointsTest : public vntest::VnTest {
public:
    // The account context is shared, so free unlocks left here would make prices payable in a
    // later test.
    void TearDown() override {
        AccountCliGetContext()->features.clear();
        VnTest::TearDown();
    }
    // Free unlocks per type, as the account client holds them (sorted by feature id).
    static void Free(std::vector<std::pair<uint32_t, uint32_t>> typeCounts) {
        auto& features = AccountCliGetContext()->features;
        features.clear();
        // The second number is one above the wanted count and the third is 1, which leaves the
        // count itself as available: {3, 2} is listed as 2 in the summary test.
        for (const auto& [type, count] : typeCounts)
            features.push_back({FEATURE_OF_TYPE[type], count + 1, 1});
        // Callers list types in any order, and the ids do not rise with the type: types 0, 1 and 2
        // have ids 5, 36 and 4, which must be stored as 4, 5, 36.
        std::sort(features.begin(), features.end(),
                  [](const auto& a, const auto& b) { return a.id < b.id; });
        // Sent after the list is complete and sorted, because a listener reads it during the
        // broadcast.
        FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE, nullptr, nullptr);
    }
    static void Points(uint32_t points) {
        // The statistic is written before the broadcast, since a balance display reads it while
        // handling the message.
        CharCliCtx().stat[11][1] = points;
        FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(11)), nullptr);
    }
    uint32_t Make(FrameProc proc, uint32_t styles) {
        return FrameCreate(m_parent, styles, 0, proc, 0, nullptr);
    }
    // Coded text is compared, so the expectations do not depend on the wording of a language.
    static std::u16string Text(uint32_t display) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(display, 0), &text);
        return text;
    }
    static uint32_t Color(uint32_t display) {
        uint32_t color = 0;
        FrameSendMsg(FrameGetChild(display, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
    static bool Affordable(uint32_t display) {
        // Starts as true, so a display that wrote no answer would fail the tests that expect
        // false.
        bool can = true;
        FrameSendMsg(display, VN_REWARD_POINTS_MSG_CAN_AFFORD, nullptr, &can);
        return can;
    }
    static void Set(uint32_t display, uint32_t msg, uint32_t value) {
        FrameSendMsg(display, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    static std::u16string Name(uint32_t type) {
        return TextEncode(UiAccountFeatureGetNameText(type));
    }
    // Mirrors what the display writes for a free unlock: the number 1 and the encoded name of the
    // type.
    static std::u16string FreeText(uint32_t textId, uint32_t type) {
        const std::u16string name = Name(type);
        return TextEncodeParams(textId, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_CODED1, name.c_str(), 0u);
    }
};

// The 100 points show that the missing cost kind, not a lack of points, makes the display
// unpayable.
TEST_F(VnRewardPointsTest, ADisplayWithoutACostKindShowsNothingAndCannotBePaid) {
    Points(100);
    const uint32_t display = Make(VnRewardPointsProc, VN_REWARD_POINTS_STYLE_COLOR);
    ASSERT_TRUE(display);
    EXPECT_EQ(Text(display), TextEncode(3));
    EXPECT_FALSE(Affordable(display));
    EXPECT_EQ(Color(display), RED);
}

TEST_F(VnRewardPointsTest, PricesAndFreeUnlocksByCostKind) {
    struct Case {
        uint32_t kind;
        std::vector<std::pair<uint32_t, uint32_t>> free;
        uint32_t points;
        bool payable;
        // A non-zero id here means the price is expected, and then freeText and type are not used.
        uint32_t priceText; // 0: the free text below
        uint32_t freeText;
        uint32_t type;
    } cases[] = {
        {0, {}, 5, false, 1075, 0, 0},
        {0, {}, 10, true, 1075, 0, 0},
        {0, {{0, 1}}, 5, true, 0, 1074, 0},
        {0, {{1, 2}}, 0, true, 0, 1074, 1}, // type 1 when type 0 has none
        {1, {{2, 1}, {1, 1}}, 0, true, 0, 1074, 2},
        {1, {{1, 1}}, 0, true, 0, 1074, 1},
        {1, {{0, 1}}, 5, false, 1075, 0, 0}, // type 0 is no help to kind 1
        {2, {{3, 1}}, 0, true, 0, 1080, 3},
        {3, {}, 9, false, 1081, 0, 0},
        {3, {{4, 1}}, 0, true, 0, 1080, 4},
    };
    for (const Case& c : cases) {
        // Unlocks and points are in place before the display is made, so the texts written by the
        // two messages below already depend on them.
        Free(c.free);
        Points(c.points);
        const uint32_t display = Make(VnRewardPointsProc, VN_REWARD_POINTS_STYLE_COLOR);
        // While the kind is still unset the cost does not show; setting the kind then brings up
        // the price of 10. The colour test sends the two the other way round.
        Set(display, VN_REWARD_POINTS_MSG_SET_COST, 10);
        Set(display, VN_REWARD_POINTS_MSG_SET_COST_KIND, c.kind);
        const std::u16string expected =
            c.priceText ? TextEncodeParams(c.priceText, TEXT_PARAM_NUM1, 10u, 0u)
                        : FreeText(c.freeText, c.type);
        EXPECT_EQ(Text(display), expected) << c.kind << " " << c.points;
        EXPECT_EQ(Affordable(display), c.payable) << c.kind << " " << c.points;
        EXPECT_EQ(Color(display), c.payable ? PALE : RED) << c.kind << " " << c.points;
        FrameDestroy(display);
    }
}

TEST_F(VnRewardPointsTest, TheColourFollowsThePointsAndOnlyWithItsStyle) {
    Points(10);
    const uint32_t priced = Make(VnRewardPointsProc, VN_REWARD_POINTS_STYLE_COLOR);
    const uint32_t plain = Make(VnRewardPointsProc, 0);
    for (uint32_t display : {priced, plain}) {
        Set(display, VN_REWARD_POINTS_MSG_SET_COST_KIND, 2);
        Set(display, VN_REWARD_POINTS_MSG_SET_COST, 10);
    }
    // The default colour is not assumed: it is read once and must be the same after the points
    // change.
    const uint32_t plainColor = Color(plain);
    EXPECT_EQ(Color(priced), PALE);
    // One point below the cost of 10 turns the priced display red. The plain one cannot be
    // afforded either but keeps its colour.
    Points(9);
    EXPECT_EQ(Color(priced), RED);
    EXPECT_FALSE(Affordable(plain));
    EXPECT_EQ(Color(plain), plainColor);
}

TEST_F(VnRewardPointsTest, TheBalanceFollowsStatisticElevenAndTakesNoMessages) {
    Points(7);
    const uint32_t balance = Make(VnRewardPointsProc, VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL |
                                                          VN_REWARD_POINTS_STYLE_COLOR);
    EXPECT_EQ(Text(balance), TextEncodeParams(1070, TEXT_PARAM_NUM1, 7u, 0u));
    EXPECT_EQ(Color(balance), PALE);
    // Written without the helper, so the display hears of statistic 12 alone. The text has to stay
    // at 7 although the points are already 3.
    CharCliCtx().stat[11][1] = 3;
    FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(12)), nullptr);
    EXPECT_EQ(Text(balance), TextEncodeParams(1070, TEXT_PARAM_NUM1, 7u, 0u))
        << "another statistic";
    // A balance of 0 is still written as a number, but counts as unpayable and turns red.
    Points(0);
    EXPECT_EQ(Text(balance), TextEncodeParams(1070, TEXT_PARAM_NUM1, 0u, 0u));
    EXPECT_EQ(Color(balance), RED);
    // The pattern is matched against the text of the failed assertion, which names the style.
    EXPECT_DEATH(Set(balance, VN_REWARD_POINTS_MSG_SET_COST, 1), "SHOW_POINTS_AVAIL");
}

TEST_F(VnRewardPointsTest, TheSummaryListsFreeUnlocksFromTypeFourDown) {
    // One list entry: the number available and the name of the unlock type.
    const auto entry = [](uint32_t type, uint32_t count) {
        const std::u16string name = Name(type);
        return std::u16string(
            TextEncodeParams(1065, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1, name.c_str(), 0u));
    };
    // Joins two coded texts under a given id. The expectations use 1067 for exactly two entries;
    // longer lists use 1069 for the last pair and 1068 for each join outside it.
    const auto two = [](uint32_t id, const std::u16string& a, const std::u16string& b) {
        return std::u16string(TextEncodeParams(id, TEXT_PARAM_CODED1, a.c_str(),
                                               TEXT_PARAM_CODED1 + 1, b.c_str(), 0u));
    };
    // The tags are passed as literal strings through text 8 and joined around the entry, since
    // coded text cannot simply have plain characters put around it.
    const auto quest = [](const std::u16string& inner) {
        const std::u16string open = TextEncodeParams(8, TEXT_PARAM_STR1, u"<c=@Quest>", 0u);
        const std::u16string close = TextEncodeParams(8, TEXT_PARAM_STR1, u"</c>", 0u);
        const std::u16string opened = TextConcatCoded(open.c_str(), inner.c_str());
        return std::u16string(TextConcatCoded(opened.c_str(), close.c_str()));
    };
    const auto line = [](const std::u16string& list) {
        return std::u16string(TextEncodeParams(1066, TEXT_PARAM_CODED1, list.c_str(), 0u));
    };
    const uint32_t summary =
        Make(VnAccountFeaturesSummaryProc, VN_ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS);
    ASSERT_TRUE(summary);
    // Starts as the opposite of the expected answer, so a summary that wrote nothing would fail.
    bool depleted = false;
    FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_DEPLETED, nullptr, &depleted);
    EXPECT_TRUE(depleted);
    // With no free unlocks the line holds text 3 in place of a list.
    EXPECT_EQ(MlText(FrameGetChild(summary, 0)), line(TextEncode(3)));

    Free({{3, 2}});
    EXPECT_EQ(MlText(FrameGetChild(summary, 0)), line(entry(3, 2))) << "the event rewrites";
    FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_DEPLETED, nullptr, &depleted);
    EXPECT_FALSE(depleted);

    Free({{1, 1}, {3, 2}});
    EXPECT_EQ(MlText(FrameGetChild(summary, 0)), line(two(1067, entry(3, 2), entry(1, 1))));

    Free({{0, 1}, {2, 3}, {4, 1}});
    // Three entries nest from the right: type 4 is joined to the pair of types 2 and 0.
    const std::u16string listed = two(1068, entry(4, 1), two(1069, entry(2, 3), entry(0, 1)));
    EXPECT_EQ(MlText(FrameGetChild(summary, 0)), line(listed));
    // Cost kind 1 would use type 2, which has three left, so that entry alone gets the highlight.
    FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_SET_COST_KIND,
                 reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(MlText(FrameGetChild(summary, 0)),
              line(two(1068, entry(4, 1), two(1069, quest(entry(2, 3)), entry(0, 1)))));

    // Four entries nest one join more.
    Free({{0, 1}, {1, 1}, {2, 1}, {4, 1}});
    // The text function is called directly here, and with 4 as its argument no entry is
    // highlighted.
    EXPECT_EQ(
        VnAccountFeaturesSummaryText(4),
        line(two(1068, entry(4, 1), two(1068, entry(2, 1), two(1069, entry(1, 1), entry(0, 1))))));
}

// Creating the summary without its style must stop at an assertion that names the style.
TEST_F(VnRewardPointsTest, TheSummaryNeedsItsStyle) {
    EXPECT_DEATH(Make(VnAccountFeaturesSummaryProc, 0), "INCLUDE_UNLOCKS");
}

} // namespace

} // namespace vnrewardpoints_test
