/*
 * Checks the floating labels on a host frame of 800 by 600: how long they show, how a new one
 * displaces the old, how title and subtitle are styled and placed, and which arrivals announce the
 * map. The fixture makes labels with fixed texts and reads them back by child code, while the
 * table of arrival rules needs no frames. The guild map case alone opens the demo archive and
 * changes the mission context.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/const/constmission.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/notice/gmlabel.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

class GmLabelTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_host = MakeAt(0, 0, 0, 800, 600, 0, 40);
    }
    // Makes a label with child code 0 on the host; the defaults give it a subtitle with emphasis,
    // so a case names only what it varies.
    uint32_t Label(float seconds, const char16_t* subtitle = u"sub", uint32_t emphasis = 1) {
        const GmLabelRequest request = {u"title", subtitle, emphasis, seconds, 0xFFFFFFFF};
        return GmLabelCreate(m_host, 0, &request);
    }
    static std::u16string Coded(uint32_t text) {
        std::u16string coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_CODED, nullptr, &coded);
        return coded;
    }
    uint32_t m_host = 0;
};

// Times come packed, the display seconds in the upper 16 bits and the fade in the lower: 5.6 s
// rounds to 6 and reads 6 << 16 | 2, or 393218. Zero and negative seconds take the default of 4.
TEST_F(GmLabelTest, DisplayAndFadeTimesAreWholeSeconds) {
    const struct {
        float seconds;
        uint32_t display;
    } CASES[] = {{0, 4}, {-1, 4}, {5.4f, 5}, {5.6f, 6}};
    for (const auto& c : CASES) {
        const uint32_t label = Label(c.seconds);
        ASSERT_TRUE(label);
        EXPECT_EQ(GmLabelGetTimes(label), c.display << 16 | 2) << c.seconds << " s";
    }
    EXPECT_EQ(GmLabelLiveCount(), 1u) << "only the newest label stays";
}

TEST_F(GmLabelTest, ANewLabelFadesTheOldOneOut) {
    const uint32_t first = Label(4);
    const uint32_t second = Label(4);
    EXPECT_EQ(GmLabelLiveCount(), 1u);
    EXPECT_EQ(GmLabelGetTimes(first), 0u) << "the first left the live list";
    // The old frame outlives its place in the live list while it fades, so this waits up to 40
    // steps for it to go.
    for (int i = 0; i < 40 && FrameIsValid(first); ++i)
        Advance(50);
    EXPECT_FALSE(FrameIsValid(first)) << "faded out within a second";
    EXPECT_TRUE(FrameIsValid(second));
    GmLabelFadeAll();
    EXPECT_EQ(GmLabelLiveCount(), 0u);
}

TEST_F(GmLabelTest, SubtitleStyleAndCentredLayout) {
    const uint32_t plain = Label(4, u"sub", 0);
    EXPECT_EQ(FrameLookup(FrameGetChild(plain, GM_LABEL_SUBTITLE))->textStyle,
              GM_LABEL_STYLE_PLAIN);
    const uint32_t strong = Label(4, u"sub", 1);
    EXPECT_EQ(FrameLookup(FrameGetChild(strong, GM_LABEL_SUBTITLE))->textStyle,
              GM_LABEL_STYLE_EMPHASIS);
    // An empty subtitle still gets its child, so its style and rectangle can be read here.
    const uint32_t none = Label(4, u"", 1);
    EXPECT_EQ(FrameLookup(FrameGetChild(none, GM_LABEL_SUBTITLE))->textStyle, GM_LABEL_STYLE_PLAIN)
        << "emphasis needs a subtitle";
    FrameSetRect(none, {0, 0}, {400, 200});
    Advance();
    FramePoint tp = {}, ts = {}, sp = {}, ss = {};
    FrameGetRect(FrameGetChild(none, GM_LABEL_TITLE), &tp, &ts, nullptr, nullptr);
    FrameGetRect(FrameGetChild(none, GM_LABEL_SUBTITLE), &sp, &ss, nullptr, nullptr);
    EXPECT_NEAR(tp.x + ts.x / 2, 200, 0.5f) << "centred";
    // y grows upwards: sp.y + ss.y is the subtitle's top edge and tp.y the title's lower edge.
    EXPECT_NEAR(tp.y, sp.y + ss.y + 12, 0.5f) << "the title 12 units above the subtitle";
}

TEST(GmLabel, WhichArrivalsAnnounceTheMap) {
    // Mission 646 stays silent on both map kinds; type 3 is announced in an outpost but not in an
    // explorable area.
    const struct {
        uint32_t map, mission, type;
        bool wanted;
    } CASES[] = {
        {MISSION_MAP_OUTPOST, 5, 3, true}, // outposts always
        {MISSION_MAP_OUTPOST, 646, 3, false},
        {MISSION_MAP_GAME, 5, 3, false}, // an explorable area of type 3
        {MISSION_MAP_GAME, 5, 2, true},
        {MISSION_MAP_GAME, 5, 14, true},
        {MISSION_MAP_GAME, 5, 18, true},
        {MISSION_MAP_GAME, 646, 2, false},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(GmLabelArrivalWanted(c.map, c.mission, c.type), c.wanted)
            << "map " << c.map << " mission " << c.mission << " type " << c.type;
    // Type 4 alone takes the guild form and style 8; type 3 has text id 0 and so no subtitle.
    const struct {
        uint32_t type, text, style;
        bool guild;
    } SUBTITLES[] = {{0, 819, 9, false},    {12, 23682, 9, false}, {14, 23681, 9, false},
                     {4, 510, 8, true},     {6, 31435, 9, false},  {8, 1213, 9, false},
                     {13, 32241, 9, false}, {19, 77605, 9, false}, {3, 0, 9, false}};
    for (const auto& c : SUBTITLES) {
        const GmLabelSubtitle s = GmLabelArrivalSubtitle(c.type);
        EXPECT_EQ(s.textId, c.text) << "type " << c.type;
        EXPECT_EQ(s.style, c.style) << "type " << c.type;
        EXPECT_EQ(s.guild, c.guild) << "type " << c.type;
    }
}

TEST_F(GmLabelTest, AGuildMapWithoutAMarkedGuildHasNoSubtitle) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    const uint32_t mission = gmtestkit::MissionWhere([](const uint32_t* w) { return w[3] == 4; });
    if (mission >= MISSIONS || GmMissionGetMapType(mission) != 4)
        GTEST_SKIP() << "the demo tables hold no guild map";
    // GmLabelShowMapName takes only a parent, so the map and mission it announces are set in the
    // client's context first.
    MissionCliContext& context = *MissionCliGetContext();
    context.map = MISSION_MAP_OUTPOST;
    context.missionId = mission;
    GmLabelShowMapName(m_host);
    ASSERT_EQ(GmLabelLiveCount(), 1u);
    const uint32_t label = FrameGetChild(m_host, 0);
    EXPECT_TRUE(Coded(FrameGetChild(label, GM_LABEL_SUBTITLE)).empty())
        << "not the player's own guild";
    EXPECT_EQ(GmLabelGetTimes(label), 6u << 16 | 2);
}

} // namespace
