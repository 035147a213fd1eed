/*
 * Drives the guild tabard page, its colour, pattern and emblem pickers and the guild registration
 * page as live frames in the shared test kit. A design is seven 32-bit words, loaded into a picker
 * by message or creation parameter and read back with the write message. The fixture plays the
 * surroundings: it sets guild and gold, sends button notifications and broadcasts results, and the
 * tests then check what was sent, notified or put on the doll. Guild state is global, so it is
 * cleared around each test, and Page() must run before Child() and the helpers built on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/rand.h"
#include "engine/frame/frtest.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnguildtabard_test {

namespace {

using Design = std::array<uint32_t, VN_CAPE_WORDS>;

// Child codes used to reach into the frames. The CP_ values repeat the enum of the colour picker,
// which sits in an anonymous namespace there and can't be shared, so a code renumbered in the
// picker has to be changed here by hand as well.
enum : uint32_t {
    CP_BTN_BACKGROUND = 0,
    CP_BTN_EMBLEM = 1,
    CP_BTN_PATTERN = 2,
    CP_BRIGHTNESS = 3,
    CP_PALETTE = 4,
    PP_LEFT_LARGE = 2,
    PP_LEFT = 3,
    PP_RIGHT = 4,
    PP_RIGHT_LARGE = 5,
    GT_HELP = 0,
    GT_DOLL = 1,
    GT_COLOR = 2,
    GT_EMBLEM = 3,
    GT_PATTERN = 4,
    GT_BTN_ZOOM = 5,
    GT_BTN_ACCEPT = 6,
    GT_BTN_RANDOM = 7,
    GT_BTN_CANCEL = 8,
    GT_DIALOG = 10,
    GR_BTN_REGISTER = 0,
    GR_BTN_EXIT = 1,
    GR_FORM = 2,
    GR_IN_GUILD = 3,
    GR_DIALOG = 5,
};
constexpr uint32_t GUILD = 12;
// A cape inside the limits: words 0 to 2 are packed colours (0x35 is colour 3 at brightness 5),
// word 3 is the pattern group, word 4 the pattern, word 5 the emblem. The page tests build on
// these values, for instance pattern 17 becoming 18.
constexpr Design CAPE = {0x35, 0x7A, 0xF0, 4, 17, 99, 123};

class VnTabardTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        GuildCliContextClear();
        RandomSeed(7, 11);
    }
    void TearDown() override {
        GuildCliContextClear();
        UiNameCreatorSetTerritoryForTest(-1);
        VnTest::TearDown();
    }
    // The player's guild at a rank, with a cape (status 20) or without one.
    static void JoinGuild(uint32_t rank, const Design* cape) {
        // The guild's info goes in before the join, which names the same id and key. A failed join
        // ends only this helper, since a fatal assertion returns from the function it stands in;
        // the test itself runs on.
        GuildCliGuildInfo info;
        info.guildId = GUILD;
        for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
            info.key[i] = uint8_t(i + 3);
        info.name = u"Lions";
        info.tag = u"LN";
        info.status = cape ? 20 : 0;
        for (uint32_t i = 0; cape && i < VN_CAPE_WORDS; ++i)
            info.cape[i] = (*cape)[i];
        GuildCliGuildInfoReceived(info);
        ASSERT_TRUE(GuildCliJoined(GUILD, info.key, rank, u"Me"));
    }
    uint32_t Make(FrameProc proc, const Design* design) {
        return FrameCreate(m_parent, 0, 0, proc, reinterpret_cast<uintptr_t>(design), nullptr);
    }
    uint32_t Page(FrameProc proc, uint32_t kind, uint32_t price) {
        VnTabDesc desc = Desc(kind);
        desc.value = price;
        m_page = FrameCreate(m_parent, 0, 0, proc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The picker fills in only the words it owns and leaves the others as passed, so seeding the
    // design with a marker such as 9 shows which words a picker touched.
    static Design Written(uint32_t picker, Design design = {}) {
        FrameSendMsg(picker, VN_TABARD_PICKER_MSG_WRITE, nullptr, design.data());
        return design;
    }
    static void Click(uint32_t frame, uint32_t code) {
        FrameNotify(FrameGetChild(frame, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    static int32_t Slider(uint32_t picker) {
        int32_t value = -1;
        FrameSendMsg(FrameGetChild(picker, CP_BRIGHTNESS), CTL_SLIDER_MSG_GET_VALUE, nullptr,
                     &value);
        return value;
    }
    static uint32_t PaletteSelection(uint32_t picker) {
        return FrameSendMsg(FrameGetChild(picker, CP_PALETTE), GM_CTL_COLOR_PICK_MSG_GET_SELECTED,
                            nullptr, nullptr);
    }
    static uint32_t CellSelected(uint32_t picker, uint32_t index) {
        uint32_t selected = 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(FrameGetChild(picker, 0), index),
                     VN_EMBLEM_CELL_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    // Reading the notes uses them up: a second call counts only what arrived since the first. That
    // is why tests expect 1 after each separate change rather than a growing total, and call
    // Notes() alone to drop what came before.
    size_t ChangeNotes() {
        size_t count = 0;
        for (const vntest::Note& note : Notes())
            count += note.id == VN_TABARD_PICKER_NOTIFY_CHANGED;
        return count;
    }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    vntest::Doll& Doll() const { return vntest::R().dolls[Child(GT_DOLL)]; }
    uint32_t m_page = 0;
};

TEST_F(VnTabardTest, TheColourPickerEditsOnePartAtATime) {
    const uint32_t picker = Make(VnGuildTabardColorProc, nullptr);
    ASSERT_TRUE(picker);
    const Design none = Written(picker, {0, 0, 0, 9, 9, 9, 9});
    EXPECT_EQ(none, (Design{8, 8, 8, 9, 9, 9, 9})) << "colour 0 at brightness 8, only words 0-2";
    EXPECT_EQ(Slider(picker), 8);

    FrameSendMsg(picker, VN_TABARD_PICKER_MSG_RANDOM, nullptr, nullptr);
    // A packed colour is the colour times 16 plus the brightness, so the checks below split a word
    // with & 15 and >> 4: 0x7A gives brightness 10 and colour 7.
    const Design random = Written(picker);
    EXPECT_EQ(ChangeNotes(), 0u) << "messages never notify";
    // The emblem part (word 2) is current first; the pattern part lives in word 1.
    EXPECT_EQ(Slider(picker), int32_t(random[2] & 15));
    EXPECT_EQ(PaletteSelection(picker), random[2] >> 4);
    Click(picker, CP_BTN_PATTERN);
    EXPECT_EQ(Slider(picker), int32_t(random[1] & 15));
    EXPECT_EQ(PaletteSelection(picker), random[1] >> 4);
    EXPECT_EQ(ChangeNotes(), 0u);

    FrameNotify(FrameGetChild(picker, CP_PALETTE), GM_CTL_COLOR_PICK_NOTIFY_CHOSEN, 3, 0);
    Design expected = random;
    expected[1] = 3 * 16 + (random[1] & 15);
    EXPECT_EQ(Written(picker), expected) << "only the current part takes the colour";
    EXPECT_EQ(ChangeNotes(), 1u);
    FrameNotify(FrameGetChild(picker, CP_BRIGHTNESS), CTL_SLIDER_NOTIFY_CHANGED, 14, 0);
    expected[1] = 3 * 16 + 14;
    EXPECT_EQ(Written(picker), expected);
    EXPECT_EQ(ChangeNotes(), 1u);

    // The pattern part was current before the load, and its word 1 is 0x43, so the slider must
    // read 3; a load that went back to the emblem part would show the 5 of 0x65.
    const Design loaded = {0x21, 0x43, 0x65, 0, 0, 0, 0};
    FrameSendMsg(picker, VN_TABARD_PICKER_MSG_LOAD, loaded.data(), nullptr);
    EXPECT_EQ(Written(picker), loaded);
    EXPECT_EQ(Slider(picker), 3) << "the pattern part stays current";
}

TEST_F(VnTabardTest, PatternStepsWrapAroundBothEnds) {
    // Groups run from 0 to 8 and patterns from 0 to 31. A small step carries into the group at the
    // ends, so left from 3/0 gives 2/31 and right from 8/31 gives 0/0; a large step moves the
    // group and keeps the pattern, so 8/5 goes to 0/5.
    struct Case {
        uint32_t group, pattern, button, wantGroup, wantPattern;
    } cases[] = {
        {0, 0, PP_LEFT, 8, 31},       {8, 31, PP_RIGHT, 0, 0},      {3, 0, PP_LEFT, 2, 31},
        {3, 31, PP_RIGHT, 4, 0},      {3, 5, PP_LEFT, 3, 4},        {0, 5, PP_LEFT_LARGE, 8, 5},
        {8, 5, PP_RIGHT_LARGE, 0, 5}, {4, 9, PP_RIGHT_LARGE, 5, 9},
    };
    const uint32_t picker = Make(VnGuildTabardPatternProc, nullptr);
    for (const Case& c : cases) {
        const Design start = {0, 0, 0, c.group, c.pattern, 0, 0};
        FrameSendMsg(picker, VN_TABARD_PICKER_MSG_LOAD, start.data(), nullptr);
        Notes();
        Click(picker, c.button);
        const Design got = Written(picker);
        EXPECT_EQ(got[3], c.wantGroup) << c.group << "/" << c.pattern << " " << c.button;
        EXPECT_EQ(got[4], c.wantPattern) << c.group << "/" << c.pattern << " " << c.button;
        EXPECT_EQ(ChangeNotes(), 1u);
    }
    EXPECT_EQ(Written(picker, {1, 1, 1, 1, 1, 1, 1})[6], 0u) << "no guild cape: word 6 is 0";
    JoinGuild(5, &CAPE);
    EXPECT_EQ(Written(picker)[6], CAPE[6]);
    // The arrow art: the image by the button's class flags, one more while pressed.
    const uint32_t images[][3] = {{0, 2, 3}, {1, 0, 1}, {2, 4, 5}, {4, 6, 7}, {8, 8, 9}, {3, 2, 3}};
    for (const auto& row : images) {
        EXPECT_EQ(VnArrowButtonImage(row[0], false), row[1]) << row[0];
        EXPECT_EQ(VnArrowButtonImage(row[0], true), row[2]) << row[0];
    }
}

TEST_F(VnTabardTest, TheEmblemPickerMarksOneCellAndNeverRepeatsARandomPick) {
    const uint32_t picker = Make(VnGuildTabardEmblemProc, nullptr);
    ASSERT_TRUE(picker);
    EXPECT_EQ(Written(picker, {9, 9, 9, 9, 9, 9, 9})[5], 0u);
    EXPECT_EQ(CellSelected(picker, 0), 1u);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(FrameGetChild(picker, 0), 171));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(FrameGetChild(picker, 0), 172));

    const uint32_t cell = CtlFrameListGetItemFrameId(FrameGetChild(picker, 0), 40);
    FrameNotify(cell, VN_EMBLEM_CELL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Written(picker)[5], 40u);
    EXPECT_EQ(CellSelected(picker, 0), 0u);
    EXPECT_EQ(CellSelected(picker, 40), 1u);
    EXPECT_EQ(ChangeNotes(), 1u);
    FrameNotify(cell, VN_EMBLEM_CELL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(ChangeNotes(), 1u) << "the selected cell notifies again";

    // Many rounds make it likely that the raw random pick hits the current emblem, which is the
    // case where the picker has to step on by one. With 172 emblems that is about one round in
    // 172.
    for (int i = 0; i < 200; ++i) {
        const uint32_t before = Written(picker)[5];
        FrameSendMsg(picker, VN_TABARD_PICKER_MSG_RANDOM, nullptr, nullptr);
        const uint32_t after = Written(picker)[5];
        ASSERT_NE(after, before);
        ASSERT_LT(after, 172u);
        ASSERT_EQ(CellSelected(picker, before), 0u);
    }
    EXPECT_EQ(ChangeNotes(), 0u);

    const Design design = {0, 0, 0, 0, 0, 99, 0};
    const uint32_t loaded = Make(VnGuildTabardEmblemProc, &design);
    EXPECT_EQ(Written(loaded)[5], 99u);
    EXPECT_EQ(CellSelected(loaded, 99), 1u);
    EXPECT_EQ(CellSelected(loaded, 0), 0u);
}

TEST_F(VnTabardTest, TheEmblemGridScrollsToTheDesignsEmblemOnceLaidOut) {
    const Design design = {0, 0, 0, 0, 0, 150, 0};
    const uint32_t picker = Make(VnGuildTabardEmblemProc, &design);
    // The sizes are set by hand: 132 high takes two rows of 64, and 384 wide shows six of the 86
    // columns.
    FrameSetRect(picker, {0, 0}, {384, 132});
    const uint32_t view = FrameGetChild(picker, 0);
    FrameSetRect(view, {0, 0}, {384, 132});
    CtlViewScrollData data = {};
    FrameSendMsg(view, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, &data);
    EXPECT_EQ(data.pos, 0) << "nothing laid out yet";
    // The scroll waits for layout and for the picker's 0.1-second timer, so several steps are run.
    // Emblem 150 is in the bottom row at column 150 - 86 = 64, far to the right of the first view.
    for (int i = 0; i < 20; ++i)
        Step(16);
    FrameSendMsg(view, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, &data);
    ASSERT_GT(data.max, 0) << "two rows of 86 cells are wider than the view";
    EXPECT_GT(data.pos, 0) << "scrolled toward emblem 150";
}

TEST_F(VnTabardTest, PaintedEmblemCellsTurnTheirTextureAQuarterAndStillCoverTheCell) {
    const uint32_t picker = Make(VnGuildTabardEmblemProc, nullptr);
    FrameSetRect(picker, {0, 0}, {384, 132});
    FrameSetRect(FrameGetChild(picker, 0), {0, 0}, {384, 132});
    Step(16);
    Step(16);
    const auto& turned = vntest::R().texTransforms;
    ASSERT_FALSE(turned.empty()) << "painted cells hand their models a texture matrix";
    for (const auto& [model, rows] : turned) {
        const auto& mesh = frtest::T().meshes[reinterpret_cast<uintptr_t>(model)];
        ASSERT_EQ(mesh.size(), 4u) << "the matrix goes to the cell's own quad";
        std::vector<std::pair<float, float>> before, after;
        int uTurned = 0, vTurned = 0;
        for (const FrameVertex& v : mesh) {
            before.emplace_back(v.u, v.v);
            // Applies the rows as u' = r0*u + r1*v + r3 and v' = r4*u + r5*v + r7. With u' = 1 - v
            // and v' = u, corner (0,0) goes to (1,0), (1,0) to (1,1), (1,1) to (0,1) and (0,1) to
            // (0,0).
            after.emplace_back(rows[0] * v.u + rows[1] * v.v + rows[3],
                               rows[4] * v.u + rows[5] * v.v + rows[7]);
            uTurned += after.back().first != v.u;
            vTurned += after.back().second != v.v;
            EXPECT_NE(before.back(), after.back()) << "every corner shows another corner's texel";
        }
        // A quarter turn moves each corner to a neighbour: two along u, two along v (a mirror
        // moves all four along one, a half turn along both).
        EXPECT_EQ(uTurned, 2);
        EXPECT_EQ(vTurned, 2);
        // The turn changes which vertex holds which corner, so both lists are sorted to compare
        // the sets of corners and not their order.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "the turned texture covers the same region";
        EXPECT_EQ(rows[2], 0.0f);
        EXPECT_EQ((std::vector<float>(rows.begin() + 8, rows.end())),
                  (std::vector<float>{0, 0, 1, 0}));
    }
}

TEST_F(VnTabardTest, CapeWordsOutOfRangeAreNotLoaded) {
    // Fails without the checks: the palette, the patterns and the grid assert on them.
    struct Case {
        // The first value past each limit, or one beyond it: 256 packed colours, 9 pattern groups,
        // 32 patterns, 172 emblems.
        uint32_t word, value;
    } cases[] = {{0, 256}, {1, 300}, {2, 0xFFFF}, {3, 9}, {4, 32}, {5, 172}, {5, 173}};
    EXPECT_TRUE(VnGuildCapeIsValid(CAPE.data()));
    EXPECT_FALSE(VnGuildCapeIsValid(nullptr));
    for (const Case& c : cases) {
        Design cape = CAPE;
        cape[c.word] = c.value;
        EXPECT_FALSE(VnGuildCapeIsValid(cape.data())) << c.word;
        for (FrameProc proc :
             {VnGuildTabardColorProc, VnGuildTabardPatternProc, VnGuildTabardEmblemProc}) {
            const uint32_t picker = Make(proc, nullptr);
            const Design before = Written(picker);
            FrameSendMsg(picker, VN_TABARD_PICKER_MSG_LOAD, cape.data(), nullptr);
            const Design after = Written(picker);
            // Only the bad word is compared, because the rest of the cape may load: with word 0 at
            // 256 the colour picker keeps 8 there but takes 0x7A and 0xF0. A picker that doesn't
            // own the word leaves it 0 both times, so that pairing just proves the load survives.
            EXPECT_EQ(after[c.word], before[c.word]) << c.word;
            FrameDestroy(picker);
        }
    }
    // The page starts a new design, and still compares with the guild's own words.
    Design cape = CAPE;
    cape[5] = 500;
    JoinGuild(5, &cape);
    SetGold(1000);
    ASSERT_TRUE(Page(VnGuildTabardProc, 9, 100));
    ASSERT_EQ(Doll().capes.size(), 1u);
    EXPECT_TRUE(VnGuildCapeIsValid(Doll().capes[0].data())) << "a random design";
    // The guild's stored emblem 500 can't occur in a valid design, so the random one differs from
    // the guild's cape for certain, and rank 5 and 1000 gold against a price of 100 meet the other
    // conditions.
    EXPECT_TRUE(Enabled(GT_BTN_ACCEPT));
}

TEST_F(VnTabardTest, TheLeaderBuysACapeThatDiffersFromTheGuilds) {
    JoinGuild(5, &CAPE);
    SetGold(1000);
    ASSERT_TRUE(Page(VnGuildTabardProc, 9, 500));
    EXPECT_EQ(Doll().agent, CharCliAgentGetControlled());
    ASSERT_EQ(Doll().capes.size(), 1u);
    EXPECT_EQ(Doll().capes[0], std::vector<uint32_t>(CAPE.begin(), CAPE.end()));
    EXPECT_EQ(Written(Child(GT_COLOR)), (Design{0x35, 0x7A, 0xF0, 0, 0, 0, 0}));
    EXPECT_FALSE(Enabled(GT_BTN_ACCEPT)) << "the same cape";

    Click(m_page, GT_BTN_ZOOM);
    Click(m_page, GT_BTN_ZOOM);
    const std::vector<std::pair<uint32_t, uint32_t>> views = {{1, 0}, {6, 0}, {1, 0}};
    EXPECT_EQ(Doll().views, views) << "twice returns to the first view";

    FrameNotify(FrameGetChild(Child(GT_PATTERN), PP_RIGHT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Doll().capes.back()[4], 18u) << "the model wears the change";
    EXPECT_TRUE(Enabled(GT_BTN_ACCEPT));
    // The price is 500: one gold less locks the button, the exact sum is enough. The page follows
    // a gold change while it is open.
    SetGold(499);
    EXPECT_FALSE(Enabled(GT_BTN_ACCEPT));
    SetGold(500);
    FrameNotify(Child(GT_BTN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentCharWords(54),
              (std::vector<std::vector<uint32_t>>{{500, 0x35, 0x7A, 0xF0, 4, 18, 99, 123}}));
    EXPECT_FALSE(Enabled(GT_BTN_ACCEPT)) << "one purchase at a time";
    // Word 0 names the kind of window, the 9 given to Page(), and word 1 the error. A refusal
    // opens the dialog and lifts the purchase lock, so the player can try again.
    const uint32_t failed[2] = {9, 2};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(GT_DIALOG));
    EXPECT_TRUE(Enabled(GT_BTN_ACCEPT));

    const size_t dressed = Doll().capes.size();
    FrameNotify(Child(GT_BTN_RANDOM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Doll().capes.size(), dressed + 1);
    const std::vector<uint32_t> random = Doll().capes.back();
    EXPECT_NE(random, std::vector<uint32_t>(CAPE.begin(), CAPE.end()));
    EXPECT_EQ(random[6], CAPE[6]) << "word 6 is the guild's";

    FrameNotify(Child(GT_BTN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Notes();
    const uint32_t done[1] = {9};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, VN_PAGE_NOTIFY_CLOSE);
}

TEST_F(VnTabardTest, AnOfficerDesignsButNeverAcceptsAndTheBuildFollowsTheGuild) {
    SetGold(1000);
    ASSERT_TRUE(Page(VnGuildTabardProc, 9, 100));
    EXPECT_TRUE(Child(GT_HELP));
    EXPECT_TRUE(Child(GT_BTN_CANCEL));
    EXPECT_FALSE(Child(GT_COLOR));
    JoinGuild(4, nullptr); // the guild client tells the windows
    ASSERT_TRUE(Child(GT_COLOR));
    EXPECT_EQ(Doll().capes.size(), 1u) << "no cape: a random design, worn";
    EXPECT_FALSE(Enabled(GT_BTN_ACCEPT)) << "rank 4";
    // Writing the context directly tells no window, so the broadcast has to follow; the join above
    // needs none because the guild client sends its own.
    GuildCliCtx().ownRank = 5;
    FrameBroadcastMsg(UI_MSG_GUILD_RANK, nullptr, nullptr);
    EXPECT_TRUE(Enabled(GT_BTN_ACCEPT));
    GuildCliContextClear();
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    EXPECT_FALSE(Child(GT_COLOR));
    EXPECT_TRUE(Child(GT_HELP));
}

TEST_F(VnTabardTest, RegisteringNeedsNoGuildTheGoldAndAValidNameAndTag) {
    UiNameCreatorSetTerritoryForTest(0);
    JoinGuild(5, nullptr);
    ASSERT_TRUE(Page(VnGuildRegisterProc, 8, 1000));
    std::u16string text;
    CtlTextGetCodedText(Child(GR_IN_GUILD), &text);
    EXPECT_EQ(text, TextEncodeParams(1032, TEXT_PARAM_STR1, u"Lions", 0u));
    EXPECT_TRUE(Child(GR_BTN_EXIT));
    EXPECT_FALSE(Child(GR_BTN_REGISTER));

    GuildCliContextClear();
    FrameBroadcastMsg(UI_MSG_GUILD_LEFT, nullptr, nullptr);
    EXPECT_FALSE(Child(GR_IN_GUILD));
    ASSERT_TRUE(Child(GR_BTN_REGISTER));
    uint32_t form = 0;
    // The entries sit on the page inside the view, one level below the form child, so the view is
    // asked for that page's frame.
    FrameSendMsg(Child(GR_FORM), CTL_VIEW_MSG_GET_PAGE, nullptr, &form);
    ASSERT_TRUE(form);
    const auto type = [form](uint32_t entry, const char16_t* name) {
        // Entry 0 takes the guild name and entry 1 the tag. The change notification is sent by
        // hand after the text is set, so the button is judged on the new text.
        const uint32_t edit = FrameGetChild(FrameGetChild(form, entry), NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, name);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };
    SetGold(1000);
    EXPECT_FALSE(FrameIsEnabled(Child(GR_BTN_REGISTER))) << "no names";
    type(0, u"Brave Lions");
    type(1, u"ABCDE");
    EXPECT_FALSE(FrameIsEnabled(Child(GR_BTN_REGISTER))) << "a tag of five";
    type(1, u"BL");
    EXPECT_TRUE(FrameIsEnabled(Child(GR_BTN_REGISTER)));
    SetGold(999);
    EXPECT_FALSE(FrameIsEnabled(Child(GR_BTN_REGISTER)));
    SetGold(1000);

    FrameNotify(Child(GR_BTN_REGISTER), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const auto sent = SentChar(52);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(&sent[0][4]), 1000u);
    EXPECT_FALSE(FrameIsEnabled(Child(GR_BTN_REGISTER)));
    // Refused with 14: the text names the typed guild name.
    const size_t before = frtest::T().coded.size();
    const uint32_t taken[2] = {8, 14};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, taken, nullptr);
    ASSERT_TRUE(Child(GR_DIALOG));
    EXPECT_TRUE(FrameIsEnabled(Child(GR_BTN_REGISTER)));
    const std::u16string expected =
        TextEncodeParams(VnTransactionErrorText(8, 14), TEXT_PARAM_STR1, u"Brave Lions", 0u);
    const auto& coded = frtest::T().coded;
    EXPECT_NE(std::find(coded.begin() + long(before), coded.end(), expected), coded.end());

    Notes();
    JoinGuild(5, nullptr); // the guild client tells the windows
    const auto notes = Notes();
    ASSERT_EQ(notes.size(), 1u) << "joining closes the window";
    EXPECT_EQ(notes[0].id, VN_PAGE_NOTIFY_CLOSE);
}

} // namespace

} // namespace vnguildtabard_test
