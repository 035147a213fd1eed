#include "hv/ui/uilanguage.h"

#include <gtest/gtest.h>

#include "base/os/win32/oslocale.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/preftest.h"
#include "hv/ui/uiapi.h"

namespace {

uint32_t s_state = UI_STATE_NONE;
int32_t s_account = 0;                                 // the account's territory
std::vector<std::pair<uint32_t, uint32_t>> s_fontSets; // {font set, flag bit 1}

UiLanguageRules TestRules() {
    return {s_state, 0, s_account, false};
}

// Stands in for the screen that answers the state broadcast, and records font-set changes.
void AnswerState(uint32_t msgId, const void* argument, void* output) {
    if (msgId == UI_MSG_GET_STATE && output)
        *static_cast<uint32_t*>(output) = s_state;
    if (msgId == FRAME_MSG_FONT_SET) {
        const uint32_t* msg = static_cast<const uint32_t*>(argument);
        s_fontSets.push_back({msg[0], msg[1]});
    }
}

class UiLanguageTest : public preftest::PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        Initialize();
        FrameSetBroadcastHook(AnswerState);
        UiLanguageReset();
        UiLanguageSetRulesSource(TestRules);
        s_state = UI_STATE_PREGAME_CHAR_SELECT;
        s_account = 0;
        s_fontSets.clear();
    }
    void TearDown() override {
        UiLanguageSetRulesSource(nullptr);
        UiLanguageReset();
        PrefTest::TearDown();
    }
};

} // namespace

TEST(UiLanguage, RulesBySituation) {
    struct Case {
        uint32_t state;
        int32_t install, account;
        bool gameMaster;
        int32_t language;
        unsigned use;
        bool allowed;
        unsigned reason;
    };
    const Case cases[] = {
        // Language 7 never shows interface text; audio takes it in its own territories.
        {2, 0, 0, false, 7, 0, false, UI_LANGUAGE_REFUSED_USE},
        {2, 0, 5, false, 7, 1, true, 0},
        {2, 0, 0, false, 7, 1, false, UI_LANGUAGE_REFUSED_TERRITORY},
        {2, 0, 0, false, 6, 1, false, UI_LANGUAGE_REFUSED_USE},
        {2, 0, 0, false, 18, 0, false, UI_LANGUAGE_REFUSED_USE},
        {2, 0, 0, false, 0, 2, false, UI_LANGUAGE_REFUSED_USE},
        // Login page and no screen: only the installation's territory counts.
        {1, 0, 5, false, 3, 0, true, 0},
        {1, 5, 0, false, 3, 0, false, 0},
        {10, 6, 0, false, 0, 0, false, 0},
        {1, 5, 0, false, 7, 1, true, 0},
        {10, 5, 0, false, 0, 1, true, 0},
        {1, 5, 0, false, 2, 1, false, 0},
        // The store refuses 6 and 11-17.
        {6, 0, 0, false, 6, 0, false, UI_LANGUAGE_REFUSED_STORE},
        {6, 0, 0, false, 11, 0, false, UI_LANGUAGE_REFUSED_STORE},
        {6, 0, 0, false, 17, 0, false, UI_LANGUAGE_REFUSED_STORE},
        {6, 0, 0, false, 10, 0, true, 0},
        // Game masters choose any valid language outside the login page.
        {6, 0, 5, true, 11, 0, true, 0},
        {8, 0, 5, true, 3, 0, true, 0},
        // Accounts of territories 5 and 6 keep to 7 (and English for audio).
        {8, 0, 6, false, 3, 0, false, UI_LANGUAGE_REFUSED_ACCOUNT},
        {8, 0, 6, false, 0, 1, true, 0},
        {8, 0, 6, false, 0, 0, false, UI_LANGUAGE_REFUSED_ACCOUNT},
        {8, 0, 1, false, 12, 0, true, 0},
    };
    for (const Case& c : cases) {
        unsigned reason = 99;
        const UiLanguageRules rules{c.state, c.install, c.account, c.gameMaster};
        EXPECT_EQ(UiLanguageCheckRules(rules, c.language, c.use, &reason), c.allowed)
            << "state " << c.state << " territories " << c.install << "/" << c.account
            << " language " << c.language << " use " << c.use;
        EXPECT_EQ(reason, c.reason) << "state " << c.state << " language " << c.language;
    }
}

TEST_F(UiLanguageTest, PrimaryReachesTextNetworkMissionAndFrames) {
    At(10, [] {
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), -1);
        EXPECT_TRUE(UiLanguageTrySet(3, UI_LANGUAGE_TEXT));
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 3);
        EXPECT_EQ(TextGetLanguage(), 3u);
        EXPECT_EQ(NetCliGetLanguage(), 3u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
        ASSERT_EQ(s_fontSets.size(), 1u);
        EXPECT_EQ(s_fontSets[0], (std::pair<uint32_t, uint32_t>{3, 0}));

        UiLanguageSetPrimary(3, UI_LANGUAGE_TEXT); // unchanged: nothing happens
        EXPECT_EQ(s_fontSets.size(), 1u);

        EXPECT_FALSE(UiLanguageTrySet(7, UI_LANGUAGE_TEXT));
        EXPECT_TRUE(UiLanguageTrySet(4, UI_LANGUAGE_AUDIO));
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 4u);
        EXPECT_EQ(TextGetLanguage(), 3u);
    });
}

TEST_F(UiLanguageTest, AlternateKeyShowsEnglishOrTheSystemLanguageAndReleaseRestores) {
    At(10, [] {
        const int32_t system = int32_t(OsGetUserLanguage());
        const int32_t other = system == 2 ? 3 : 2;
        UiLanguageSetPrimary(other, UI_LANGUAGE_TEXT);
        s_fontSets.clear();

        UiLanguageAlternateOn();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), other);
        EXPECT_EQ(TextGetLanguage(), 0u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), uint32_t(other)) << "the preference stays";
        ASSERT_EQ(s_fontSets.size(), 1u);
        EXPECT_EQ(s_fontSets[0], (std::pair<uint32_t, uint32_t>{0, 1})) << "flags 3 for English";

        UiLanguageAlternateOff();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), other);
        EXPECT_EQ(TextGetLanguage(), uint32_t(other));
        EXPECT_EQ(s_fontSets.back(), (std::pair<uint32_t, uint32_t>{uint32_t(other), 1}));

        // English shown: the key switches to the system language (nothing when that is English).
        UiLanguageSetPrimary(0, UI_LANGUAGE_TEXT);
        UiLanguageAlternateOn();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), system);
        UiLanguageAlternateOff();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);
    });
}

TEST_F(UiLanguageTest, StoreRefusesAndSystemDefaultFallsBack) {
    At(10, [] {
        s_state = UI_STATE_STORE;
        unsigned reason = 0;
        EXPECT_FALSE(UiLanguageIsAllowed(6, UI_LANGUAGE_TEXT, &reason));
        EXPECT_EQ(reason, UI_LANGUAGE_REFUSED_STORE);
        EXPECT_FALSE(UiLanguageTrySet(13, UI_LANGUAGE_TEXT));
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), -1);

        s_state = UI_STATE_PREGAME_CHAR_SELECT;
        UiLanguageResetToSystem();
        const int32_t system = int32_t(OsGetUserLanguage());
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), system);
        const int32_t audio = system <= 5 ? system : 0;
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_AUDIO), audio);
    });
}

TEST_F(UiLanguageTest, AChoiceTheStoreRefusedWaitsForTheRecheck) {
    At(10, [] {
        UiLanguageSetPrimary(2, UI_LANGUAGE_TEXT);
        s_state = UI_STATE_STORE;
        EXPECT_FALSE(UiLanguageTrySet(11, UI_LANGUAGE_TEXT));
        EXPECT_FALSE(UiLanguageTrySet(7, UI_LANGUAGE_TEXT)) << "refused for its use: not held";
        UiLanguageRecheck();
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 2) << "still in the store";

        s_state = UI_STATE_PREGAME_CHAR_SELECT;
        UiLanguageRecheck();
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 11) << "the store closed";
        EXPECT_EQ(TextGetLanguage(), 11u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 2u) << "the preference cannot hold 11";
        UiLanguageSetPrimary(3, UI_LANGUAGE_TEXT);
        UiLanguageRecheck();
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 3) << "a change is applied once";

        // A choice made later replaces the one held back.
        s_state = UI_STATE_STORE;
        EXPECT_FALSE(UiLanguageTrySet(12, UI_LANGUAGE_TEXT));
        EXPECT_TRUE(UiLanguageTrySet(4, UI_LANGUAGE_TEXT));
        s_state = UI_STATE_PREGAME_CHAR_SELECT;
        UiLanguageRecheck();
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 4);
    });
}

TEST_F(UiLanguageTest, ApplyAllowedResetsOnlyARefusedPrimary) {
    At(10, [] {
        unsigned reason = 99;
        EXPECT_FALSE(UiLanguageApplyAllowed(&reason)) << "nothing set yet";
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), -1);

        UiLanguageSetPrimary(3, UI_LANGUAGE_TEXT);
        EXPECT_FALSE(UiLanguageApplyAllowed(&reason));
        EXPECT_EQ(reason, 0u);
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), 3);

        // An account of territory 5 may only show language 7, which text never takes: the
        // system default then is the system language itself.
        s_account = 5;
        EXPECT_TRUE(UiLanguageApplyAllowed(&reason));
        EXPECT_EQ(reason, UI_LANGUAGE_REFUSED_ACCOUNT);
        EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), int32_t(OsGetUserLanguage()));
        unsigned check = 0;
        EXPECT_FALSE(UiLanguageCheck(3, UI_LANGUAGE_TEXT, &check));
        EXPECT_EQ(check, UI_LANGUAGE_REFUSED_ACCOUNT) << "the check is the rules in force";
    });
}

TEST(UiState, TheAnsweringScreenDecidesAndNobodyMeansNoScreen) {
    const uint32_t cases[][2] = {{UI_STATE_STORE, 6}, {UI_STATE_PREGAME_LOGIN, 1}, {40, 10}};
    FrameSetBroadcastHook(AnswerState);
    for (const auto& c : cases) {
        s_state = c[0];
        EXPECT_EQ(UiGetState(), c[1]) << "answered " << c[0];
    }
    FrameSetBroadcastHook(nullptr);
    EXPECT_EQ(UiGetState(), uint32_t(UI_STATE_NONE));
}
