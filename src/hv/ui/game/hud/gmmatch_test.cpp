/*
 * Drives a game view through time in small steps and checks which maps get a match display, where
 * its cards sit, when they fade and what they say. MatchTest writes the teams straight into the
 * mission client's table, while TeamCards sends them through a test link as server messages.
 * TeamCardsPicture runs that same setup on the software device and compares captured pictures. In
 * each case the teams have to be known before the view is entered, because the display takes its
 * list once, when it is created. The checked moments lie between two fade starts, with room for
 * the step size.
 */
#include "hv/ui/game/hud/gmmatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmmatch_test {

namespace {

// Finds a mission whose fourth word is the type. When none has it the result is not below
// MISSIONS, which the callers check.
uint32_t MissionOfType(uint32_t type) {
    return gmtestkit::MissionWhere([type](const uint32_t* w) { return w[3] == type; });
}

class MatchTest : public gmtestkit::GmViewTest {
protected:
    // Teams 10, 20, ... each with one party (1, 2, ...), as the mission client keeps them.
    static void Teams(uint32_t count) {
        for (uint32_t n = 1; n <= count; ++n) {
            // Party n belongs to token 10 * n and gets colour n: a count of 3 gives tokens 10, 20
            // and 30 for parties 1, 2 and 3. No number is set, so the display keeps this order.
            MissionTeamParty* party = MissionCliGetContext()->teams.Add(n, 10 * n);
            party->teamColorId = n;
        }
    }
    // Returns the display, or 0 when the map, type and team count don't call for one. The table is
    // filled before Enter, as a team added later would get no card.
    uint32_t EnterGame(uint32_t type, uint32_t teams, uint32_t map = MISSION_MAP_GAME) {
        const uint32_t mission = MissionOfType(type);
        EXPECT_LT(mission, MISSIONS);
        MissionCliGetContext()->map = map; // the teams are kept on game maps only
        Teams(teams);
        EXPECT_TRUE(Enter({false, map, mission}));
        Advance();
        return Display();
    }
    // The code alone doesn't identify the display, so a child of another class under the same code
    // counts as none.
    uint32_t Display() {
        const uint32_t child = Child(GM_MATCH_CODE);
        return child && FrameHasClass(child, GmMatchProc) ? child : 0;
    }
    // The cards in child order, which is the order the display made them in, so the first is the
    // topmost. The ids are copied, so a test can still ask about a card after it has been
    // destroyed.
    std::vector<uint32_t> Cards() {
        std::vector<uint32_t> cards;
        const uint32_t display = Display();
        for (uint32_t c = display ? FrameGetRelation(display, FRAME_REL_FIRST_CHILD, 0) : 0; c;
             c = FrameGetRelation(display, FRAME_REL_NEXT, c))
            cards.push_back(c);
        return cards;
    }
    static FramePoint Centre(uint32_t frame) {
        const FrameRectF r = FrameGetScreenRect(frame);
        return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    }
    // Goes forward in steps of 50 ms and rounds up to a whole step: 0.13 seconds take three. The
    // 0.001 keeps float error in the sum from adding a step, so 0.6 seconds take twelve and not
    // thirteen.
    void Seconds(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Advance(50);
    }
};

TEST_F(MatchTest, OnlyMatchesOfTwoOrMoreTeamsShowOne) {
    struct Case {
        const char* name;
        uint32_t map, type, teams;
        bool shown;
    } cases[] = {
        {"type 3, two teams", MISSION_MAP_GAME, 3, 2, true},
        {"type 12", MISSION_MAP_GAME, 12, 3, true},
        {"type 16", MISSION_MAP_GAME, 16, 2, true},
        {"one team", MISSION_MAP_GAME, 3, 1, false},
        {"another type", MISSION_MAP_GAME, 2, 3, false},
        {"an outpost", MISSION_MAP_OUTPOST, 3, 3, false},
    };
    for (const Case& c : cases) {
        if (MissionOfType(c.type) >= MISSIONS)
            continue; // the demo table has no such mission
        // The view of the case before goes first, so that Display can't find an old one under the
        // same code.
        if (m_view)
            FrameDestroy(m_view);
        // The one-team case follows a case with two teams, so those have to be out of the table
        // before it starts.
        MissionCliResetForTest();
        EXPECT_EQ(EnterGame(c.type, c.teams, c.map) != 0, c.shown) << c.name;
    }
}

// Two teams: both cards after 2 seconds, 100 above and 100 below the middle; shown 10 seconds,
// gone half a second later, and the display with them.
TEST_F(MatchTest, TwoCardsAboveAndBelowTheMiddle) {
    const uint32_t display = EnterGame(3, 2);
    ASSERT_TRUE(display);
    const std::vector<uint32_t> cards = Cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(FrameGetChildCode(cards[0]), 10u) << "unnumbered teams keep their order";
    const FramePoint middle = Centre(display), a = Centre(cards[0]), b = Centre(cards[1]);
    // The second card stands at half a turn, where the float sine is only close to 0, hence the
    // tolerance.
    EXPECT_NEAR(a.x, middle.x, 0.01);
    // Positive is upward: the first card has angle 0 and cosine 1, the second has cosine -1.
    EXPECT_NEAR(a.y - middle.y, 100, 0.01);
    EXPECT_NEAR(b.y - middle.y, -100, 0.01);
    Seconds(1.9f);
    EXPECT_EQ(FrameGetOpacity(cards[0]), 0.0f);
    // 2.5 seconds have passed now, halfway through the one-second fade that began at 2.0.
    Seconds(0.6f);
    EXPECT_GT(FrameGetOpacity(cards[0]), 0.0f);
    EXPECT_GT(FrameGetOpacity(cards[1]), 0.0f) << "two teams share the delay";
    Seconds(11.5f);
    // 14 seconds have passed, well beyond the cards' end at 12.5. One more update lets the display
    // follow them.
    Advance();
    EXPECT_FALSE(FrameIsValid(cards[0]));
    EXPECT_FALSE(FrameIsValid(display)) << "the display goes with its last card";
}

// Five teams: cards 0.2 seconds apart from 2 seconds on, 240 from the middle, clockwise from the
// top.
TEST_F(MatchTest, FiveCardsRingTheMiddleOneAfterAnother) {
    const uint32_t display = EnterGame(3, 5);
    ASSERT_TRUE(display);
    const std::vector<uint32_t> cards = Cards();
    ASSERT_EQ(cards.size(), 5u);
    const FramePoint middle = Centre(display);
    for (size_t i = 0; i < cards.size(); ++i) {
        // The step is a fifth of a turn, 72 degrees, which puts the second card about 228 to the
        // right of the middle and 74 above it.
        const float angle = 6.2831855f / 5 * float(i);
        const FramePoint at = Centre(cards[i]);
        EXPECT_NEAR(at.x - middle.x, 240 * std::sin(angle), 0.01) << i;
        EXPECT_NEAR(at.y - middle.y, 240 * std::cos(angle), 0.01) << i;
    }
    // 2.1 seconds lie between the first card's start at 2.0 and the second's at 2.2.
    Seconds(2.1f);
    std::vector<bool> showing;
    for (uint32_t card : cards)
        showing.push_back(FrameGetOpacity(card) > 0);
    EXPECT_EQ(showing, (std::vector<bool>{true, false, false, false, false}));
    Seconds(0.2f);
    // At 2.3 seconds the second card has begun, while the third waits until 2.4.
    EXPECT_GT(FrameGetOpacity(cards[1]), 0.0f);
    EXPECT_EQ(FrameGetOpacity(cards[2]), 0.0f);
    // The pictures leave with their cards, out of the device's frame.
    Seconds(13.0f);
    // The last card starts at 2.8 and is gone by 13.3 seconds; 15.3 have passed here.
    Advance();
    EXPECT_FALSE(FrameIsValid(display));
}

TEST_F(MatchTest, TheCardLineNamesNumberAndValue) {
    ASSERT_TRUE(EnterGame(3, 2));
    const std::u16string unnumbered = TextEncode(GM_MATCH_TEXT_NO_NUMBER);
    EXPECT_EQ(std::u16string(GmMatchTeamLine(1)),
              TextEncodeParams(GM_MATCH_TEXT_LINE, TEXT_PARAM_CODED1, unnumbered.c_str(),
                               TEXT_PARAM_NUM1, 1000u, 0))
        << "no number gives 537, no value 1000";
    std::u16string line;
    // The first card belongs to token 10, whose party is 1, so its text has to match the line made
    // directly for that party.
    CtlTextGetCodedText(FrameGetChild(Cards()[0], GM_MATCH_TEAM_LINE), &line);
    EXPECT_EQ(line, std::u16string(GmMatchTeamLine(1)));
    // 2 and 4 are the last counts of their steps; 7 stands for everything above 4.
    EXPECT_FLOAT_EQ(GmMatchRadius(2), 100);
    EXPECT_FLOAT_EQ(GmMatchRadius(4), 200);
    EXPECT_FLOAT_EQ(GmMatchRadius(7), 240);
}

// A team the table lists without a party gets no card; without any card the display goes.
TEST_F(MatchTest, TeamsWithoutAPartyGetNoCard) {
    ASSERT_TRUE(EnterGame(3, 2));
    // The display the view made has to go first, so that its code is free for the one made by
    // hand.
    FrameDestroy(Display());
    // Token 99 isn't in the table, so it has no party and is dropped, leaving cards for 10 and 20.
    const std::vector<uint32_t> teams = {10, 99, 20};
    const uint32_t display = FrameCreate(m_view, GM_MATCH_STYLE, GM_MATCH_CODE, GmMatchProc,
                                         reinterpret_cast<uintptr_t>(&teams), nullptr);
    ASSERT_TRUE(display);
    EXPECT_EQ(Cards().size(), 2u);
    const std::vector<uint32_t> none = {98, 99};
    FrameDestroy(display);
    const uint32_t empty = FrameCreate(m_view, GM_MATCH_STYLE, GM_MATCH_CODE, GmMatchProc,
                                       reinterpret_cast<uintptr_t>(&none), nullptr);
    // The create only starts a fade of length 0; the frame goes while the updates run.
    Advance();
    Advance();
    EXPECT_FALSE(FrameIsValid(empty));
}

// The teams as the server announces them while the map loads (message 428: party, team token,
// flags, team colour, second colour, name), then the view on a type-3 game map.
class TeamCards : public MatchTest {
protected:
    struct Team {
        uint32_t party, token, color;
        const char16_t* name;
    };
    // The third team has colour 0, which takes the card through its grey fallback.
    static constexpr Team TEAMS[3] = {
        {1, 10, 1, u"Blue"}, {2, 20, 2, u"Red"}, {3, 30, 0, u"Unknown"}};

    void SetUp() override {
        MatchTest::SetUp();
        m_charLink.reset(); // the link below serves the character and mission channels
        m_link = std::make_unique<pttest::GameLink>(true);
    }
    // The link goes before the base class takes down the rest, the reverse of SetUp.
    void TearDown() override {
        m_link.reset();
        MatchTest::TearDown();
    }
    // Does what EnterGame does, but lets the client's own message handling fill the table. The map
    // is set before the messages because teams are kept on game maps only.
    uint32_t EnterWithTeams() {
        const uint32_t mission = MissionOfType(3);
        EXPECT_LT(mission, MISSIONS);
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        for (const Team& t : TEAMS)
            EXPECT_TRUE(m_link->Inject(
                {MISSION_SRV_TEAM_PARTY, t.party, t.token, 0, t.color, 0, uintptr_t(t.name)}))
                << t.token;
        EXPECT_TRUE(Enter({false, MISSION_MAP_GAME, mission}));
        Advance();
        return Display();
    }

    std::unique_ptr<pttest::GameLink> m_link;
};

// Three teams from the server: a ring of radius 200, every card shown from the start at opacity
// 0; they fade in at 2.0, 2.2 and 2.4 s, each doll fading with its card on its team's colour.
TEST_F(TeamCards, ThreeTeamsFromTheServerFadeInOneAfterAnother) {
    const uint32_t display = EnterWithTeams();
    ASSERT_TRUE(display);
    const std::vector<uint32_t> cards = Cards();
    ASSERT_EQ(cards.size(), 3u);
    const FramePoint middle = Centre(display);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(FrameGetChildCode(cards[i]), TEAMS[i].token) << "unnumbered: the server's order";
        EXPECT_TRUE(FrameIsShown(cards[i]));
        // The angles are 0, 120 and 240 degrees: the second card lies about 173 to the right and
        // 100 below the middle, the third as far to the left.
        const float angle = 6.2831855f / 3 * float(i);
        const FramePoint at = Centre(cards[i]);
        EXPECT_NEAR(at.x - middle.x, 200 * std::sin(angle), 0.01);
        EXPECT_NEAR(at.y - middle.y, 200 * std::cos(angle), 0.01);
        std::u16string name;
        CtlTextGetCodedText(FrameGetChild(cards[i], GM_MATCH_TEAM_NAME), &name);
        // The card holds coded text, so the name is searched for inside it and not compared as a
        // whole.
        EXPECT_NE(name.find(TEAMS[i].name), std::u16string::npos) << "the name 428 gave";
        GmDollSnapshot doll = {};
        ASSERT_TRUE(GmDollSnapshotOf(FrameGetChild(cards[i], GM_MATCH_TEAM_DOLL), &doll));
        EXPECT_EQ(doll.teamColor, TEAMS[i].color);
        // The colour is split into red, green and blue from bits 16, 8 and 0 upward. The grey
        // fallback gives 64 for each.
        const uint32_t argb =
            TEAMS[i].color ? ConstColorGetTeamColor(TEAMS[i].color) : GM_MATCH_NO_TEAM_COLOR;
        EXPECT_NEAR(doll.backdropColor[1][0], float((argb >> 16) & 0xFF), 0.5);
        EXPECT_NEAR(doll.backdropColor[1][1], float((argb >> 8) & 0xFF), 0.5);
        EXPECT_NEAR(doll.backdropColor[1][2], float(argb & 0xFF), 0.5);
    }
    struct Moment {
        float at; // seconds since the view was made
        std::vector<bool> visible;
    } moments[] = {
        {1.95f, {false, false, false}},
        {2.1f, {true, false, false}},
        {2.3f, {true, true, false}},
        {2.5f, {true, true, true}},
    };
    // Counts the one update in EnterWithTeams as 16 ms. The first wait of 1.934 seconds rounds up
    // to 1.95, so real time runs about 16 ms ahead of the table but still short of 2.0.
    float now = 0.016f;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.at);
        Seconds(m.at - now);
        now = m.at;
        std::vector<bool> visible;
        for (uint32_t card : cards) {
            ASSERT_TRUE(FrameIsValid(card));
            EXPECT_TRUE(FrameIsShown(card));
            const float opacity = FrameGetOpacity(card);
            visible.push_back(opacity > 0);
            GmDollSnapshot doll = {};
            ASSERT_TRUE(GmDollSnapshotOf(FrameGetChild(card, GM_MATCH_TEAM_DOLL), &doll));
            // One 50 ms step moves an even one-second fade by 0.05, so the tolerance lets the doll
            // lag one step behind its card.
            EXPECT_NEAR(doll.opacity, opacity, 0.06f) << "the doll fades with its card";
        }
        EXPECT_EQ(visible, m.visible);
    }
    // At 2.5 seconds the cards have been fading for 0.5, 0.3 and 0.1 seconds, so their opacities
    // fall in that order.
    EXPECT_GT(FrameGetOpacity(cards[0]), FrameGetOpacity(cards[1]));
    EXPECT_GT(FrameGetOpacity(cards[1]), FrameGetOpacity(cards[2]));
    // Card i goes 2.0 + 0.2 i + 10.5 s after the view came; the display with the last.
    Seconds(12.7f - now);
    // 12.7 seconds lie between the first card's end at 12.5 and the third's at 12.9; the next wait
    // ends at 13.1, past both.
    EXPECT_FALSE(FrameIsValid(cards[0]));
    EXPECT_TRUE(FrameIsValid(cards[2]));
    Seconds(0.4f);
    Advance();
    EXPECT_FALSE(FrameIsValid(display));
}

// The same cards drawn on the software device: a card's place in the picture changes only once
// its fade has begun.
class TeamCardsPicture : public TeamCards {
protected:
    bool SoftwareDevice() override { return true; }
    bool DrawsInterface() override { return true; }
    // Pixels inside the frame's place in the picture (the screen scaled, rows from the top) that
    // differ between two pictures.
    size_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t frame) {
        const auto [width, height] = PictureSize();
        // Screen coordinates span 1024 by 768 whatever size the picture has, so a picture 512 wide
        // gives a scale of 0.5.
        const float sx = float(width) / 1024, sy = float(height) / 768;
        const FrameRectF r = FrameGetScreenRect(frame);
        // One pixel is left off on each side so that rounding doesn't bring in pixels from outside
        // the frame. At scale 0.5 a frame from 100 to 400 is compared from column 51 up to, but
        // not including, 199.
        const int x1 = int(r.x1 * sx) + 1, x2 = int(r.x2 * sx) - 1;
        // Screen y grows upward and picture rows grow downward, so the frame's upper edge y2 gives
        // the first row. At scale 1 a frame from 572 to 668 covers rows 101 up to, but not
        // including, 195.
        const int y1 = int((768 - r.y2) * sy) + 1, y2 = int((768 - r.y1) * sy) - 1;
        size_t changed = 0;
        // The limits keep a frame that reaches over the edge from reading outside the pictures.
        // Only the low 24 bits of a pixel count, so a change in the top byte alone is no
        // difference.
        for (int y = std::max(y1, 0); y < std::min(y2, int(height)); ++y)
            for (int x = std::max(x1, 0); x < std::min(x2, int(width)); ++x)
                changed +=
                    (a[size_t(y) * width + x] & 0xFFFFFF) != (b[size_t(y) * width + x] & 0xFFFFFF);
        return changed;
    }
};

TEST_F(TeamCardsPicture, EachCardIsDrawnOnceItsFadeBegins) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    const uint32_t display = EnterWithTeams();
    ASSERT_TRUE(display);
    const std::vector<uint32_t> cards = Cards();
    ASSERT_EQ(cards.size(), 3u);
    Seconds(1.95f);
    // Taken before the first fade starts at 2.0. Every later picture is compared with this one and
    // not with its predecessor, so a card that has been drawn keeps counting as drawn.
    const std::vector<uint32_t> before = Capture();
    struct Moment {
        float at;
        std::vector<bool> drawn;
    } moments[] = {
        {2.1f, {true, false, false}},
        {2.3f, {true, true, false}},
        {2.5f, {true, true, true}},
    };
    float now = 1.95f;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.at);
        Seconds(m.at - now);
        now = m.at;
        const std::vector<uint32_t> picture = Capture();
        std::vector<bool> drawn;
        for (uint32_t card : cards)
            drawn.push_back(Changed(before, picture, card) > 0);
        EXPECT_EQ(drawn, m.drawn);
    }
}

} // namespace

} // namespace gmmatch_test
