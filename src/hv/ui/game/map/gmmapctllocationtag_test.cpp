/*
 * Checks location tags on two levels. The first tests call the plain functions: a state is built
 * by hand, turned into image tokens, classed as unmarked or not, and measured, with no frame
 * involved. A fixture test then fills a mission row and the bit sets and reads the state gathered
 * from them. The last group creates real label frames for missions whose rows are written first,
 * sends them messages or lets time pass, and compares the tag's tokens, image children, sizes and
 * notifications with what the same rules predict.
 */
#include "hv/ui/game/map/gmmapctllocationtag.h"

#include <gtest/gtest.h>

#include "engine/frame/frint.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/ui/game/map/gmmaptestframes.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

using Token = GmMapImageToken;
constexpr uint32_t LOC = IMAGE_TOKEN_TYPE_LOCATION_IMAGE;
// The fill tokens carry list index 58, which equals LOCATION_IMAGE_LISTS and so is one past the
// last valid list. Tokens are compared field by field, so this value has to match exactly even
// though the token type alone selects the fill.
constexpr Token FILL_BG = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND, 58, 0, 0};
constexpr Token FILL_EMBLEM = {IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM, 58, 0, 0};
constexpr Token PLACEHOLDER = {IMAGE_TOKEN_TYPE_PLACEHOLDER, 0, 0, 0};

Token Loc(uint32_t list, uint32_t image = 0, uint32_t pulse = 0) {
    return {LOC, list, image, pulse};
}

// The defaults describe a marked-by-nothing mission in world 0 with map type 5 and side 4, so it
// has no control point and gets no fill. A test names only the fields that differ from this.
struct State {
    uint32_t mission = 7, world = 0, flags = 0, mapType = 5, side = 4;
    bool overview = false, alt = false, hover = false;
    uint32_t a = 0, b = 0;
    bool tagBit = false;
    // The braces fill GmMapTagState by position. Neighbouring members share a type, so a changed
    // member order in the header would still compile here and silently swap values such as world
    // and flags, or overview and alt.
    GmMapTagState Make() const {
        return {mission, world, flags, mapType, side, overview, alt, hover, a, b, tagBit};
    }
};

State With(std::function<void(State&)> change) {
    State s;
    change(s);
    return s;
}

// Vector equality checks the number of tokens and their order as well as their contents, because
// later tokens are drawn over earlier ones. For example, world 2 with side 0 and hover set expects
// list 16 and both fills at image 1, then list 17 still at image 0 with pulse 1. The same world
// with side 4 and map type 7 yields list 15 alone. The always-open flag wins over the world: world
// 2 then gives list 3 instead.
TEST(GmMapLocationTag, RulesChooseTheImagesInDrawingOrder) {
    struct Case {
        const char* name;
        State state;
        std::vector<Token> expect;
    } cases[] = {
        {"overview, map type 5: list 1 image 0 + 7 mod 5",
         With([](State& s) { s.overview = true, s.a = 1; }),
         {Loc(1, 2)}},
        {"overview, map type 13: image 5 + 7 mod 5",
         With([](State& s) { s.overview = true, s.mapType = 13; }),
         {Loc(1, 7)}},
        {"overview, unmarked: the pulse of list 2 follows",
         With([](State& s) { s.overview = true; }),
         {Loc(1, 2), Loc(2, 2, 1)}},
        {"overview, map type 10: nothing",
         With([](State& s) { s.overview = true, s.mapType = 10; }),
         {}},
        {"always open: hover 3 whatever the world",
         With([](State& s) { s.flags = 0x10000, s.world = 2; }),
         {Loc(3)}},
        {"always open in the overview: hover 4",
         With([](State& s) { s.flags = 0x10000, s.overview = true, s.world = 4; }),
         {Loc(4)}},
        {"world 2, type 5, done, alt 0, a side",
         With([](State& s) { s.world = 2, s.side = 0, s.a = 1, s.b = 1; }),
         {Loc(16), FILL_BG, FILL_EMBLEM, Loc(18), Loc(19), Loc(20)}},
        {"world 2, type 5, alt 1, nothing done",
         With([](State& s) { s.world = 2, s.side = 1, s.alt = true; }),
         {FILL_BG, FILL_EMBLEM, Loc(51, 0, 1), Loc(50)}},
        {"world 2 without a control point has no fill",
         With([](State& s) { s.world = 2, s.mapType = 7; }),
         {Loc(15)}},
        {"world 0, type 5, alt 1, both bits",
         With([](State& s) { s.alt = true, s.a = 1, s.b = 1; }),
         {Loc(53), Loc(52), Loc(55)}},
        {"world 0, type 5, nothing done: hover 7 and its pulse", State(), {Loc(7), Loc(8, 0, 1)}},
        {"hovered: hover and fill images turn to 1, the pulse stays",
         With([](State& s) { s.world = 2, s.side = 0, s.hover = true; }),
         {Loc(16, 1),
          {FILL_BG.imageTokenType, 58, 1, 0},
          {FILL_EMBLEM.imageTokenType, 58, 1, 0},
          Loc(17, 0, 1)}},
        {"travel to a successor: 374",
         With([](State& s) { s.flags = 0x8000000, s.mission = 374; }),
         {Loc(25), Loc(26)}},
        {"travel to a successor: 757 in the overview",
         With([](State& s) { s.flags = 0x8000000, s.mission = 757, s.overview = true; }),
         {Loc(46)}},
        {"travel to another successor", With([](State& s) { s.flags = 0x8000000; }), {PLACEHOLDER}},
        {"a world above 5", With([](State& s) { s.world = 6; }), {PLACEHOLDER}},
        {"map type 2 with alt: list 49 shows the clear tag bit",
         With([](State& s) { s.mapType = 2, s.alt = true; }),
         {Loc(49, 1)}},
        {"map type 2 without alt: nothing", With([](State& s) { s.mapType = 2; }), {}},
        {"map type 17 with alt: list 56 image A",
         With([](State& s) { s.mapType = 17, s.alt = true, s.a = 1; }),
         {Loc(56, 1)}},
        {"world 4, map type 18: the base column",
         With([](State& s) { s.world = 4, s.mapType = 18; }),
         {Loc(48, 0)}},
        {"world 4, map type 9", With([](State& s) { s.world = 4, s.mapType = 9; }), {Loc(29)}},
        {"world 5, map type 8", With([](State& s) { s.world = 5, s.mapType = 8; }), {Loc(37)}},
        {"world 5, map type 1", With([](State& s) { s.world = 5, s.mapType = 1; }), {PLACEHOLDER}},
        {"world 4, type 5, half done, alt 1",
         With([](State& s) { s.world = 4, s.a = 1, s.alt = true; }),
         {Loc(52), Loc(53), Loc(50)}},
    };
    // A failed expectation does not stop the loop, so one run reports each broken rule by its
    // row's name.
    for (const Case& c : cases)
        EXPECT_EQ(GmMapTagBuildImages(c.state.Make()), c.expect) << c.name;
}

// The two bits count differently by world. With map type 5, a set second bit alone leaves a world
// 0 location unmarked but makes a world 2 location count as marked. Map type matters too: with
// both bits clear, type 6 is unmarked in world 2 but not in world 0, and world 1 with type 5 is
// not unmarked either.
TEST(GmMapLocationTag, UnmarkedLocationsByWorld) {
    struct Case {
        uint32_t world, mapType, a, b;
        bool unmarked;
    } cases[] = {
        {0, 5, 0, 1, true},  {0, 5, 1, 0, false}, {0, 6, 0, 0, false}, {2, 6, 0, 0, true},
        {2, 5, 0, 1, false}, {4, 5, 0, 0, true},  {5, 5, 1, 0, false}, {1, 5, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh state for each row keeps one row's values out of the next; the look, side and
        // flags stay at their defaults.
        State s;
        s.world = c.world, s.mapType = c.mapType, s.a = c.a, s.b = c.b;
        EXPECT_EQ(GmMapTagIsUnmarked(s.Make()), c.unmarked)
            << c.world << "/" << c.mapType << "/" << c.a << c.b;
    }
}

TEST(GmMapLocationTag, MeasureTakesTheLargestExtentLessTheInsets) {
    // Starting from -1 proves that an empty token list writes zeros to both outputs rather than
    // leaving them untouched.
    float w = -1, h = -1;
    GmMapTagMeasure({}, &w, &h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
    GmMapTagMeasure({PLACEHOLDER}, &w, &h);
    EXPECT_EQ(w, 64.0f);
    EXPECT_EQ(h, 64.0f);
    GmMapTagMeasure({Loc(16), FILL_BG, FILL_EMBLEM}, &w, &h); // 128 less 30 and 30
    EXPECT_EQ(w, 68.0f);
    EXPECT_EQ(h, 68.0f);
    GmMapTagMeasure({Loc(1, 2), Loc(2, 2, 1)}, &w, &h); // 32 less 2 and 2 across
    EXPECT_EQ(w, 28.0f);
    EXPECT_EQ(h, 32.0f);
    // The emblem's reference point is at half its width, 12 of 24, so it sits centred across the
    // tag. List 0 below has different x and y references, which would expose swapped axes.
    const GmMapTokenGeometry emblem = GmMapTokenGetGeometry(FILL_EMBLEM);
    EXPECT_EQ(emblem.refX, 12.0f);
    EXPECT_EQ(emblem.w, 24.0f);
    const GmMapTokenGeometry list0 = GmMapTokenGetGeometry(Loc(0, 1));
    EXPECT_EQ(list0.refX, 30.0f);
    EXPECT_EQ(list0.refY, 40.0f);
    EXPECT_EQ(GmMapGetLocationList(49).imageW, 256u);
    EXPECT_EQ(GmMapGetLocationList(57).file, 329778u);
}

TEST(GmMapLocationTagDeath, TokensNamingNoImageAreFatal) {
    // Index 58 is the first one past the table, so this pins the exact bound. The expected text is
    // a regular expression matched against what the dying child process prints.
    EXPECT_DEATH(GmMapTokenGetGeometry(Loc(58)),
                 "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
    // List 8 exists, so the list check passes and the image check has to stop image 1.
    EXPECT_DEATH(GmMapTokenGetGeometry(Loc(8, 1)),
                 "imageToken.imageIndex < imageList.GetImageCount");
    // List 0 and image 0 are valid, which leaves token type 4, one past the last type, as the only
    // reason to fail.
    EXPECT_DEATH(GmMapTokenGetGeometry({4, 0, 0, 0}), "No valid case for switch variable");
}

class GmMapLocationTagGather : public gmtestkit::GmViewTest {};

TEST_F(GmMapLocationTagGather, TheStateComesFromTheRowTheBitSetsAndTheSide) {
    gmmaptest::Scope scope;
    gmmaptest::Row& row = gmmaptest::S().At(40);
    row[CONST_MISSION_WORD_WORLD] = 2;
    row[CONST_MISSION_WORD_TYPE] = 6;
    row[CONST_MISSION_WORD_GUILD_SIDE] = 1;
    // Mission 40 lives in word 1 at bit 8 (40 - 32), and mission 8 in word 0 at the same bit. Only
    // word 0 has it set, so a lookup that picked the wrong word would report mission 8's bit for
    // mission 40. The checks on a below expect 0 for mission 40 and 1 for mission 8.
    const uint32_t first[2] = {1u << 8, 0}, second[2] = {0, 0};
    const uint32_t counts[CHAR_MISSION_BIT_SETS] = {2, 2, 0, 0, 0};
    const uint32_t* words[CHAR_MISSION_BIT_SETS] = {first, second, nullptr, nullptr, nullptr};
    CharCliMissionBitsSet(counts, words);
    CharCliMissionBitSetOne(40, 1); // the fifth set; not the one the tags read
    const GmMapTagState s = GmMapTagGather(40, GM_MAP_LOOK_CLOSE, true);
    EXPECT_EQ(s.world, 2u);
    EXPECT_EQ(s.mapType, 6u) << "the row's type without the game view's exceptions";
    EXPECT_EQ(s.side, 1u);
    EXPECT_TRUE(s.hover);
    EXPECT_FALSE(s.overview);
    EXPECT_EQ(s.a, 0u);
    EXPECT_EQ(GmMapTagGather(8, GM_MAP_LOOK_OVERVIEW, false).a, 1u);
    EXPECT_TRUE(GmMapTagGather(8, GM_MAP_LOOK_OVERVIEW, false).overview);
}

} // namespace

namespace {

// Labels of missions the test writes, under a plain parent that keeps their notifications.
class GmMapLocationFrames : public gmmaptest::FramesTest<gmtestkit::GmViewTest> {
protected:
    void TearDown() override { TearDownWith(m_label); }
    // A world-2 location of map type 5 at a map position, unlocked.
    uint32_t Label(uint32_t mission, uint32_t side = 0) {
        // The row is complete and the mission unlocked before the label is created, because tests
        // compare the tag's images straight after creation.
        gmmaptest::Row& row = gmmaptest::S().At(mission);
        row[CONST_MISSION_WORD_WORLD] = 2;
        row[CONST_MISSION_WORD_TYPE] = 5;
        row[CONST_MISSION_WORD_GUILD_SIDE] = side;
        row[CONST_MISSION_WORD_MAP_X] = 100;
        row[CONST_MISSION_WORD_MAP_Y] = 200;
        row[CONST_MISSION_WORD_NAME] = 3008;
        gmmaptest::S().Unlock(mission);
        m_label = FrameCreate(m_parent, 0x300, 5, GmMapLocationLabelProc, mission, nullptr);
        return m_label;
    }
    // Gives 0 when the label has no tag, which the tests for hidden locations rely on.
    uint32_t Tag() const { return FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_TAG); }
    // A missing tag is recorded as a failure, and the shared empty list keeps the returned
    // reference valid so the test can go on. Call this again after each message instead of holding
    // the reference, since the tag's tokens may have changed.
    const std::vector<GmMapImageToken>& Images() const {
        const std::vector<GmMapImageToken>* images = GmMapLocationTagGetImages(Tag());
        EXPECT_TRUE(images);
        static const std::vector<GmMapImageToken> s_none;
        return images ? *images : s_none;
    }

    // Tag, Images and TearDown all read this handle, so a test that creates a label without Label
    // has to store it here too.
    uint32_t m_label = 0;
};

TEST_F(GmMapLocationFrames, ALabelHoldsItsNameAndATagWithOneChildPerImage) {
    ASSERT_TRUE(Label(40));
    ASSERT_TRUE(Tag());
    ASSERT_TRUE(FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_NAME));
    // Nothing done, no alternative content: hover 16, the fill, pulse 17.
    const std::vector<GmMapImageToken> expect = {Loc(16), FILL_BG, FILL_EMBLEM, Loc(17, 0, 1)};
    EXPECT_EQ(Images(), expect);
    for (uint32_t i = 0; i < expect.size(); ++i)
        EXPECT_TRUE(FrameGetChild(Tag(), CHILD_IMAGE_FIRST + i)) << "image child " << i;
    // Four tokens use codes first + 0 to first + 3, so the next code must be free.
    EXPECT_FALSE(FrameGetChild(Tag(), CHILD_IMAGE_FIRST + 4));
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(Tag(), CHILD_IMAGE_FIRST + 3)), 0.2f)
        << "a pulsing image starts faint";
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(Tag(), CHILD_IMAGE_FIRST)), 1.0f);
    // Within 1.3 s the pulse starts rising toward 0.5.
    float brightest = 0;
    // The brightest value over the whole run is kept because the opacity may already be falling
    // again at the last step. The bounds then show that it rose clearly above the starting 0.2 and
    // did not pass 0.5.
    for (int frame = 0; frame < 100; ++frame) {
        Advance(16);
        brightest =
            std::max(brightest, FrameGetOpacity(FrameGetChild(Tag(), CHILD_IMAGE_FIRST + 3)));
    }
    EXPECT_GT(brightest, 0.3f);
    EXPECT_LE(brightest, 0.5f);
    uint32_t mission = 0;
    FrameSendMsg(m_label, GM_MAP_LOCATION_MSG_MISSION, nullptr, &mission);
    EXPECT_EQ(mission, 40u);
    // The measured label: the tag above twice the name's height, centred on the tag.
    const FramePoint tag = FrameMeasure(Tag(), {0, 0});
    EXPECT_EQ(tag.x, 68.0f);
    EXPECT_EQ(tag.y, 68.0f);
    const FramePoint name =
        FrameMeasure(FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_NAME), {0, 0});
    const FramePoint label = FrameMeasure(m_label, {0, 0});
    // The width is the larger of the two children, not their sum. The name's height counts twice:
    // with a tag of 68 and a name 10 high the label would be 88 high, leaving equal room above and
    // below the tag.
    EXPECT_EQ(label.x, std::max(tag.x, name.x));
    EXPECT_EQ(label.y, tag.y + 2 * name.y);
}

TEST_F(GmMapLocationFrames, ClicksOnTheTagReachTheWorldMapThroughTheLabel) {
    ASSERT_TRUE(Label(41));
    // The double click differs from the click only in the second field, while the right button
    // changes the first and the sixth.
    const FrameMouseMsg click = {0, 0, 0, 0, 0, 1, 0};
    const FrameMouseMsg doubleClick = {0, 1, 0, 0, 0, 1, 0};
    const FrameMouseMsg right = {1, 0, 0, 0, 0, 2, 0};
    IFrameSend(Tag(), FRAME_MSG_MOUSE_DOWN, &click, nullptr);
    IFrameSend(Tag(), FRAME_MSG_MOUSE_DOWN, &doubleClick, nullptr);
    IFrameSend(Tag(), FRAME_MSG_MOUSE_DOWN, &right, nullptr);
    // The exact list shows that a double-click message raises 7 without another 6, and that the
    // right button raises nothing. The messages go to the tag but the notes are kept by the
    // label's parent, so the label must have passed them on.
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{GM_MAP_LOCATION_NOTIFY_CLICK,
                                              GM_MAP_LOCATION_NOTIFY_DOUBLE_CLICK}));
}

TEST_F(GmMapLocationFrames, TheOverviewHidesTheNameAndShowsItsOwnPicture) {
    ASSERT_TRUE(Label(42));
    const uint32_t name = FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_NAME);
    const uint32_t overview = GM_MAP_LOOK_OVERVIEW;
    // The look is sent to the label, not the tag, so the new images also prove that the label
    // hands the message down. The tag shrinks from four tokens to two.
    FrameSendMsg(m_label, GM_MAP_LOCATION_MSG_LOOK, &overview, nullptr);
    EXPECT_FALSE(FrameIsShown(name));
    // 42 mod 5 = 2 of list 1, pulsing on list 2 while nothing is done.
    EXPECT_EQ(Images(), (std::vector<GmMapImageToken>{Loc(1, 2), Loc(2, 2, 1)}));
    EXPECT_FALSE(FrameGetChild(Tag(), CHILD_IMAGE_FIRST + 2)) << "the extra children go";
    const uint32_t close = GM_MAP_LOOK_CLOSE;
    FrameSendMsg(m_label, GM_MAP_LOCATION_MSG_LOOK, &close, nullptr);
    EXPECT_TRUE(FrameIsShown(name));
    // Going back has to grow the list again from two tokens to the four of the close view.
    EXPECT_EQ(Images().size(), 4u);
}

TEST_F(GmMapLocationFrames, GuildTableChangesRemakeOnlyGuildHallTags) {
    ASSERT_TRUE(Label(43));
    // The frame handle is the evidence here. The tokens are the same before and after, so
    // comparing them could not tell a rebuilt image from a kept one.
    const uint32_t first = FrameGetChild(Tag(), CHILD_IMAGE_FIRST);
    FrameSendMsg(Tag(), 0x10000000 + 203, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(Tag(), CHILD_IMAGE_FIRST), first) << "column 10 is 0";
    // Writing the column after the tag exists shows that the tag consults the row when the message
    // arrives, not a copy from its creation.
    gmmaptest::S().At(43)[CONST_MISSION_WORD_GUILD_HALL] = 1;
    FrameSendMsg(Tag(), 0x10000000 + 203, nullptr, nullptr);
    EXPECT_NE(FrameGetChild(Tag(), CHILD_IMAGE_FIRST), first) << "every image made anew";
    EXPECT_EQ(Images().size(), 4u);
}

TEST_F(GmMapLocationFrames, AHiddenLocationHasNoTagAndAPointOnlyLocationNoName) {
    // This row is filled by hand with world 0 because Label always writes world 2 and map type 5.
    // Without alternative content, type 2 yields no image tokens, which matches the absent tag.
    gmmaptest::Row& row = gmmaptest::S().At(44);
    row[CONST_MISSION_WORD_WORLD] = 0;
    row[CONST_MISSION_WORD_TYPE] = 2; // a point only
    gmmaptest::S().Unlock(44);
    m_label = FrameCreate(m_parent, 0x300, 5, GmMapLocationLabelProc, 44, nullptr);
    EXPECT_FALSE(Tag());
    EXPECT_TRUE(FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_NAME)) << "a point shows its name";
    // The first label goes before a second is created with the same parent and arguments. Storing
    // the new handle in m_label then leaves TearDown with the live frame.
    FrameDestroy(m_label);
    row[CONST_MISSION_WORD_TYPE] = 14; // nothing at all
    m_label = FrameCreate(m_parent, 0x300, 5, GmMapLocationLabelProc, 44, nullptr);
    EXPECT_FALSE(Tag());
    EXPECT_FALSE(FrameGetChild(m_label, GM_MAP_LOCATION_CHILD_NAME));
    // With neither child present there is nothing to take a width from, so the label must measure
    // 0 across.
    const FramePoint measured = FrameMeasure(m_label, {0, 0});
    EXPECT_EQ(measured.x, 0.0f);
}

} // namespace
