/*
 * Drives party search rows and the category that lists them through frame messages and injected
 * server packets, then compares their encoded texts, colours, sizes, order and notifications with
 * expected values. Member rows take a henchman or hero id directly, while party rows and
 * categories take a pointer to their parameter. A test for a party row first injects the listing,
 * then creates the frame that shows it. The category fixture builds on the party row fixture, so
 * its listings come from the same helper. Territory, district and preference flags are state
 * outside the frames, which the tests set before the step that reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/lang/langapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/uimarkup.h"

namespace ptsearchentry_test {

namespace {

using pttest::PartyTest;

// Both ids reach the entry as its create parameter. The hero test also uses HERO + 1, so 5 and 6
// both need an entry in the hero table.
constexpr uint32_t HENCHMAN = 40;
constexpr uint32_t HERO = 5;

// Fixture for the henchman and hero rows. It reads results back from the recorded draw calls and
// from child frames, so the tests need no access to the entry's own data.
class SearchMemberTest : public PartyTest {
protected:
    // The id travels by value in the create parameter, unlike the party rows below, which get an
    // address. The 300 by 24 rect matters: the width test derives its expected name width from it.
    uint32_t Make(FrameProc proc, uint32_t id) {
        const uint32_t entry = FrameCreate(m_parent, 0, 1, proc, id, nullptr);
        FrameSetRect(entry, {0, 0}, {300, 24});
        return entry;
    }
    // The value is carried in the pointer argument itself and is not an address, so a handler must
    // not dereference it.
    static void Send(uint32_t entry, uint32_t msgId, uintptr_t value = 0) {
        FrameSendMsg(entry, msgId, reinterpret_cast<const void*>(value), nullptr);
    }
    // The colours of the texts drawn since the last call, left to right.
    std::vector<uint32_t> DrawnColours() {
        // Pending text decodes are answered before advancing, so that the texts can be drawn with
        // their content and show up in the draw log.
        frtest::AnswerDecodes();
        Advance();
        std::vector<std::pair<float, uint32_t>> texts;
        for (const std::string& line : frtest::T().draws) {
            if (line.rfind("text", 0) != 0)
                continue;
            // Skips the four characters of " at ", leaving the horizontal position as the next
            // number, which std::stof reads up to the following space.
            const size_t at = line.find(" at ") + 4;
            // Finds the start of the last token but one, which holds the colour as eight hex
            // digits. In a line ending "ff808080 0", the inner rfind gives the space before the 0,
            // the outer one the space before ff808080, and adding 1 lands on its first digit.
            const size_t tail = line.rfind(' ', line.rfind(' ') - 1) + 1;
            texts.push_back({std::stof(line.substr(at)),
                             uint32_t(std::stoul(line.substr(tail, 8), nullptr, 16))});
        }
        // The log accumulates, so without this the next case would also see the colours of the
        // entry before it.
        frtest::T().draws.clear();
        // Pairs compare by position first, so the name comes before the note whatever order they
        // were drawn in.
        std::sort(texts.begin(), texts.end());
        std::vector<uint32_t> colours;
        for (const auto& text : texts)
            colours.push_back(text.second);
        return colours;
    }
    // FrameGetRect fills four outputs at once; the others are taken into locals and dropped.
    static FramePoint Size(uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        uint32_t flags = 0;
        FrameGetRect(frame, &pos, &size, &parent, &flags);
        return size;
    }
};

// Marked and selected are independent states, so all four combinations are run. A marked row draws
// two texts and expects the dim colour twice, while an unmarked one expects a single colour, which
// also proves that the hidden note is not drawn.
TEST_F(SearchMemberTest, ColoursFollowMarkedAndSelected) {
    struct Case {
        bool marked, selected;
        std::vector<uint32_t> colours; // the name, then the note while shown
    };
    const Case cases[] = {
        {false, false, {PT_COLOR_PLAIN}},
        {false, true, {PT_COLOR_SELECTED}},
        {true, false, {PT_COLOR_DIM, PT_COLOR_DIM}},
        {true, true, {PT_COLOR_SELECTED_DIM, PT_COLOR_SELECTED_DIM}},
    };
    for (const Case& c : cases) {
        const uint32_t entry = Make(PartySearchHenchmanEntryProc, HENCHMAN);
        Send(entry, PT_SEARCH_MEMBER_MSG_MARK, c.marked);
        // Deselect is sent even though the entry is new, so the unselected cases also cover
        // deselecting a row that was never selected.
        Send(entry, c.selected ? PT_SEARCH_ENTRY_MSG_SELECT : PT_SEARCH_ENTRY_MSG_DESELECT);
        EXPECT_EQ(FrameIsShown(FrameGetChild(entry, PT_SEARCH_MEMBER_NOTE)) != 0, c.marked);
        EXPECT_EQ(DrawnColours(), c.colours) << c.marked << c.selected;
        // Each case starts from a new entry; one left alive would add its own texts to the next
        // case's draws.
        FrameDestroy(entry);
    }
}

// Marking and unmarking must be a round trip: the name starts at 300 - 8 = 292, shrinks while the
// note is shown, and returns to exactly the same width. Advance runs after each change, before the
// sizes are read.
TEST_F(SearchMemberTest, TheNoteTakesWidthFromTheNameWhileMarked) {
    const uint32_t entry = Make(PartySearchHenchmanEntryProc, HENCHMAN);
    frtest::AnswerDecodes();
    Advance();
    const uint32_t name = FrameGetChild(entry, PT_SEARCH_MEMBER_NAME);
    const float full = Size(name).x;
    EXPECT_EQ(full, 300 - 8);
    Send(entry, PT_SEARCH_MEMBER_MSG_MARK, 1);
    Advance();
    EXPECT_LT(Size(name).x, full);
    EXPECT_GT(Size(FrameGetChild(entry, PT_SEARCH_MEMBER_NOTE)).x, 0);
    Send(entry, PT_SEARCH_MEMBER_MSG_MARK, 0);
    Advance();
    EXPECT_EQ(Size(name).x, full);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entry, PT_SEARCH_MEMBER_NOTE)));
    // Measured at a width of 180 instead of the 300 it was given, the entry still asks for the row
    // height of 24.
    EXPECT_EQ(FrameMeasure(entry, {180, 0}).y, 24);
}

TEST_F(SearchMemberTest, AHeroWithItsOwnNameShowsItAndOthersTheTablesName) {
    // Both heroes carry the name Ayla and differ only in id and look. Look 1 makes the entry show
    // that name, and look 0 makes it fall back to the name in the constant table.
    for (const auto& [hero, look] : {std::pair{HERO, 1u}, std::pair{HERO + 1, 0u}}) {
        CharCliHeroDataDesc desc = {};
        desc.hero = hero;
        desc.level = 12;
        desc.look = look;
        desc.name = u"Ayla";
        CharCliHeroDataAdd(desc);
    }
    std::u16string own, table;
    CtlTextGetCodedText(FrameGetChild(Make(PartySearchHeroEntryProc, HERO), 0), &own);
    CtlTextGetCodedText(FrameGetChild(Make(PartySearchHeroEntryProc, HERO + 1), 0), &table);
    const std::u16string professions(TextEncode(1));
    // The own name goes in as a raw string parameter, the table's name further down as a coded
    // one. The level of 12 given above does not appear in either expected text.
    EXPECT_EQ(own, std::u16string(TextEncodeParams(1222, TEXT_PARAM_CODED1, professions.c_str(),
                                                   TEXT_PARAM_STR1 + 1, u"Ayla", 0)));
    const std::u16string name(TextEncode(ConstHeroGetClientData(HERO + 1)->name));
    EXPECT_EQ(table, std::u16string(TextEncodeParams(1222, TEXT_PARAM_CODED1, professions.c_str(),
                                                     TEXT_PARAM_CODED1 + 1, name.c_str(), 0)));
    // Hero 30 was never added above, so creating its entry must stop on the hero data assertion,
    // and a henchman id of 0 on the create parameter. Each death test runs in a child process, so
    // the frames of this one are untouched.
    EXPECT_DEATH(Make(PartySearchHeroEntryProc, 30), "charHeroData");
    EXPECT_DEATH(Make(PartySearchHenchmanEntryProc, 0), "msg.createParam");
}

TEST_F(SearchMemberTest, PressesAskTheListToSelect) {
    const uint32_t entry = Make(PartySearchHenchmanEntryProc, HENCHMAN);
    // Drops whatever was notified during creation, so that only the presses below are counted.
    m_notes.clear();
    // The zeroed message stands for the left button. The flag alone decides the notification: 0
    // gives the press, 1 gives the double click and not a press as well.
    for (uint32_t doubleClick : {0u, 1u}) {
        FrameMouseMsg press = {};
        press.doubleClick = doubleClick;
        IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    }
    // A press of button 1 must notify nothing, which the exact comparison of the id list below
    // proves.
    FrameMouseMsg right = {};
    right.button = 1;
    IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &right, nullptr);
    std::vector<uint32_t> ids;
    for (const auto& note : m_notes)
        if (note.child == entry)
            ids.push_back(note.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{PT_SEARCH_ENTRY_NOTIFY_PRESS,
                                          PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK}));
}

// Fixture for the party rows. It puts the player in an outpost with a party of one, so that a
// listing can be judged against the own party and the size limit.
class SearchPartyTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        // The count test lists parties of size - 2 members, so the limit has to leave room for
        // that. The assert below stops the setup when no mission qualifies.
        m_mission = gmtestkit::MissionWhere(
            [](const uint32_t* w) { return w[CONST_MISSION_WORD_PARTY_MAX] >= 4; });
        ASSERT_LT(m_mission, MISSIONS);
        Place(MISSION_MAP_OUTPOST, m_mission, 3);
        Build(OWN, {3}, true);
    }
    // A listing as message 476 brings it.
    void List(uint32_t id, uint32_t members, uint32_t second, const char16_t* message,
              uint32_t flags = 0, uint32_t language = 0, uint32_t district = 7) {
        // The packet's word order differs from the helper's parameters: district and language come
        // right after the id, although they are the helper's last ones. The id is sent again as
        // the final word. The leader's name is Ann for each listing, which the tooltip test relies
        // on.
        ASSERT_TRUE(
            m_game->Inject({PARTY_SRV_SEARCH_ENTRY, id, district, language, members, second, 0,
                            flags, uintptr_t(message), uintptr_t(u"Ann"), 1, 2, 20, id}));
    }
    uint32_t Row(uint32_t id, uint32_t styles = 0) {
        // The create parameter is the address of this function's own parameter, so the entry has
        // to read the id while it is being created; the pointer is dead once Row returns. The id
        // also serves as the child code under the parent.
        const uint32_t entry = FrameCreate(m_parent, styles, id, PartySearchEntryProc,
                                           reinterpret_cast<uintptr_t>(&id), nullptr);
        FrameSetRect(entry, {0, 0}, {600, 24});
        return entry;
    }
    // Reads the text still in coded form, so expectations can be built with TextEncodeParams and
    // do not depend on any language's strings.
    static std::u16string Coded(uint32_t entry, uint32_t code) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(entry, code), &text);
        return text;
    }

    static constexpr uint32_t OWN = 5;
    uint32_t m_mission = 0;
};

// The text depends on the listing's members plus the own party, compared with the limit. With a
// limit of 4 and an own party of 1, listings of 2, 3 and 4 members give 3 (room left), 4 (exactly
// full) and 5 (too many). The second count only selects the other family of texts and does not
// enter the sum.
TEST_F(SearchPartyTest, CountTextsTellWhetherThePartiesFitTogether) {
    const uint32_t size = PtUtilGetMaxPartySize(), own = PtUtilGetPartySize(0);
    ASSERT_EQ(own, 1u);
    struct Case {
        uint32_t members, second, text;
    };
    const Case cases[] = {
        {size - 2, 0, 52271}, {size - 2, 4, 57788}, {size - 1, 0, 52272},
        {size - 1, 4, 57790}, {size, 0, 52273},     {size, 4, 57792},
    };
    // Incremented before each use, so the six cases become listings 21 to 26. Listing 24, with
    // size - 1 members and a second count of 4, is used again for the tooltip below.
    uint32_t id = 20;
    for (const Case& c : cases) {
        List(++id, c.members, c.second, u"");
        EXPECT_EQ(
            Coded(Row(id), PT_SEARCH_PARTY_COUNT),
            std::u16string(TextEncodeParams(c.text, TEXT_PARAM_NUM1, c.members, TEXT_PARAM_NUM1 + 1,
                                            size, TEXT_PARAM_NUM1 + 2, c.second, 0)))
            << c.members << " " << c.second;
    }
    // Henchmen leave when parties join: a henchman of the own party does not make the listing
    // too many.
    PartyCliOnHenchmanAdd(OWN, 60, u"Tess", 0, 0);
    // Confirms that the henchman does raise the general party size. Were it used as it is, size -
    // 1 + 2 would exceed the limit and give 52273 instead of the expected 52272.
    ASSERT_EQ(PtUtilGetPartySize(0), 2u);
    List(++id, size - 1, 0, u"");
    EXPECT_EQ(Coded(Row(id), PT_SEARCH_PARTY_COUNT),
              std::u16string(TextEncodeParams(52272, TEXT_PARAM_NUM1, size - 1, TEXT_PARAM_NUM1 + 1,
                                              size, TEXT_PARAM_NUM1 + 2, 0, 0)))
        << "the own party's henchmen were counted";
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_HENCHMAN_REMOVE, OWN, 60}));
    ASSERT_EQ(PtUtilGetPartySize(0), 1u);
    // The tooltip form has texts of its own and wraps them; the row form's kept text of the
    // same listing is not taken for it.
    const std::u16string tipCount(TextEncodeParams(
        57789, TEXT_PARAM_NUM1, size - 1, TEXT_PARAM_NUM1 + 1, size, TEXT_PARAM_NUM1 + 2, 4, 0));
    // The count text is built first and then passed as a coded parameter to 57778, so the
    // tooltip's text is an encoding within an encoding.
    EXPECT_EQ(Coded(Row(24, PARTY_SEARCH_ENTRY_STYLE_TIP), PT_SEARCH_PARTY_COUNT),
              std::u16string(TextEncodeParams(57778, TEXT_PARAM_CODED1, tipCount.c_str(), 0)));
    // The own listing always fits.
    List(40, size, 0, u"");
    // A full listing of another party got 52273 in the table above. Once the same kind of listing
    // is marked as the own one, it reads 52271.
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, 40}));
    EXPECT_EQ(Coded(Row(40), PT_SEARCH_PARTY_COUNT),
              std::u16string(TextEncodeParams(52271, TEXT_PARAM_NUM1, size, TEXT_PARAM_NUM1 + 1,
                                              size, TEXT_PARAM_NUM1 + 2, 0, 0)));
}

// Three things select the outer text: the territory, whether language and district number both
// equal the player's, and whether the listing is the own one. In territory 0 a full match gives
// 52270, and a difference in either, or the own listing, gives 52269. Territory 2 has the pair
// 57762 and 57761.
TEST_F(SearchPartyTest, DistrictTextsNameTheLanguageAndTellTheOwnDistrict) {
    MissionCliGetContext()->districtNumber = 7;
    MissionCliGetContext()->districtLanguage = 0;
    struct Case {
        uint32_t territory, language, district;
        bool own, tip;
        uint32_t outer;
    };
    // Rows that share a text come back after others, and a district number too wide to be
    // kept with its text is encoded each time: every row reads as its own encoding.
    const Case cases[] = {
        {0, 0, 7, false, false, 52270},   {0, 1, 7, false, false, 52269},
        {0, 0, 8, false, false, 52269},   {0, 0, 7, true, false, 52269},
        {2, 0, 7, false, false, 57762},   {2, 1, 7, false, false, 57761},
        {0, 0, 7, false, true, 52270},    {2, 2, 9, false, true, 57761},
        {0, 0, 7, false, false, 52270},   {2, 0, 300, false, false, 57761},
        {2, 0, 301, false, false, 57761}, {0, 1, 7, false, false, 52269},
    };
    uint32_t id = 60;
    for (const Case& c : cases) {
        NetCliSetTerritory(c.territory);
        List(++id, 1, 0, u"", 0, c.language, c.district);
        if (c.own) {
            ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, id}));
        }
        // The tooltip uses the language's full name, the row its short one.
        const uint32_t name =
            c.tip ? LangGetNameText(c.language) : LangGetShortNameText(c.language);
        // Built from the inside out. For language 1 and district 7, the short name of language 1
        // takes 7 as its number, and the result becomes the coded parameter of 52269. A tooltip
        // adds one more layer, 57776.
        const std::u16string language(TextEncodeParams(name, TEXT_PARAM_NUM1, c.district, 0));
        std::u16string expected(TextEncodeParams(c.outer, TEXT_PARAM_CODED1, language.c_str(), 0));
        if (c.tip)
            expected = TextEncodeParams(57776, TEXT_PARAM_CODED1, expected.c_str(), 0);
        EXPECT_EQ(
            Coded(Row(id, c.tip ? PARTY_SEARCH_ENTRY_STYLE_TIP : 0), PT_SEARCH_PARTY_DISTRICT),
            expected)
            << "territory " << c.territory << " language " << c.language << " district "
            << c.district << (c.own ? " own" : "") << (c.tip ? " tip" : "");
    }
    // The territory is not part of the fixture's frames, so it is put back for the tests that
    // follow.
    NetCliSetTerritory(0);
}

// Walks through the combinations of comment and flag: comment alone, comment under a header,
// header alone, and neither, where the text is hidden. The header depends on ownership too:
// listing 23 reads 64056 until it becomes the own listing, then 64898.
TEST_F(SearchPartyTest, ACommentIsShownLiterallyUnderItsHeader) {
    // Tags in another player's comment would make links and images: they stay text.
    List(21, 1, 0, u"<a=1>free</a>");
    const std::u16string line =
        TextEncodeParams(57736, TEXT_PARAM_STR1, UiMarkupLiteral(u"<a=1>free</a>").c_str(), 0);
    EXPECT_EQ(Coded(Row(21), PT_SEARCH_PARTY_MESSAGE), line);
    // A header of its own wraps the line; without a comment it stands alone.
    List(22, 1, 0, u"<a=1>free</a>", 1);
    EXPECT_EQ(Coded(Row(22), PT_SEARCH_PARTY_MESSAGE),
              std::u16string(TextEncodeParams(64056, TEXT_PARAM_CODED1, line.c_str(), 0)));
    List(23, 1, 0, u"", 1);
    EXPECT_EQ(Coded(Row(23), PT_SEARCH_PARTY_MESSAGE), std::u16string(TextEncode(64056)));
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, 23}));
    EXPECT_EQ(Coded(Row(23), PT_SEARCH_PARTY_MESSAGE), std::u16string(TextEncode(64898)));
    List(24, 1, 0, u"");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(24), PT_SEARCH_PARTY_MESSAGE)));
}

TEST_F(SearchPartyTest, MarkersPickTheImageAndHideItWhenCleared) {
    List(21, 1, 0, u"");
    const uint32_t entry = Row(21);
    const uint32_t image = FrameGetChild(entry, PT_SEARCH_PARTY_IMAGE);
    EXPECT_FALSE(FrameIsShown(image));
    struct Case {
        uint32_t value, mask;
        int index; // -1: hidden
    };
    // The cases build on each other, since only the bits in the mask change. 1 under mask 3 gives
    // state 1, image 0; 3 under mask 3 gives state 3, image 2; clearing bit 1 leaves 2, image 1;
    // clearing bit 2 leaves 0 and hides the image. Reordering them would change the expected
    // results.
    const Case cases[] = {{1, 3, 0}, {3, 3, 2}, {0, 1, 1}, {0, 2, -1}};
    for (const Case& c : cases) {
        const uint32_t record[4] = {21, 1, c.value, c.mask};
        FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_MARKERS, record, nullptr);
        EXPECT_EQ(FrameIsShown(image) != 0, c.index >= 0) << c.value << c.mask;
        if (c.index >= 0) {
            EXPECT_EQ(CtlImageListGetIndex(image), uint32_t(c.index));
        }
    }
    const uint32_t id = 0;
    // A listing id of 0 is refused by an assertion at creation.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 9, PartySearchEntryProc, reinterpret_cast<uintptr_t>(&id),
                             nullptr),
                 "m_searchId");
}

// Compares the two forms of one entry procedure. The tooltip leaves out the image and highlight
// children and has a text for the markers, where the row shows an image.
TEST_F(SearchPartyTest, TheTooltipFormHeadsWithTheLeaderAndNamesTheRequests) {
    List(21, 1, 0, u"");
    const uint32_t tip = Row(21, PARTY_SEARCH_ENTRY_STYLE_TIP);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    EXPECT_FALSE(FrameGetChild(tip, PT_SEARCH_PARTY_IMAGE));
    EXPECT_FALSE(FrameGetChild(tip, PT_SEARCH_PARTY_HIGHLIGHT));
    EXPECT_EQ(FrameLookup(FrameGetChild(tip, PT_SEARCH_PARTY_LEADER))->textStyle, 8u)
        << "the leader heads the tooltip in the heading style";
    EXPECT_EQ(FrameLookup(FrameGetChild(Row(21), PT_SEARCH_PARTY_LEADER))->textStyle, 0u);
    // Every text keeps 2 units clear below and above: the stacked lines stand 4 units apart.
    for (uint32_t code = PT_SEARCH_PARTY_LEADER; code <= PT_SEARCH_PARTY_MESSAGE; ++code) {
        const FrameRectF insets = FrameGetNonClientInsets(FrameGetChild(tip, code));
        EXPECT_TRUE(insets.x1 == 0 && insets.y1 == 2 && insets.x2 == 0 && insets.y2 == 2)
            << "text " << code << " of the tooltip";
    }
    // A row centres its texts in their band, as the insets would leave them.
    const uint32_t row = Row(21);
    Step();
    for (uint32_t code : {PT_SEARCH_PARTY_LEADER, PT_SEARCH_PARTY_COUNT}) {
        const FrameRectF rect = FrameGetScreenRect(FrameGetChild(row, code));
        const FrameRectF band = FrameGetScreenRect(row);
        // Equal gaps on both sides mean the text is centred, whatever height it has.
        EXPECT_NEAR(rect.y1 - band.y1, band.y2 - rect.y2, 0.01f) << "text " << code;
    }
    const uint32_t marker = FrameGetChild(tip, PT_SEARCH_PARTY_MARKER_TEXT);
    ASSERT_TRUE(marker);
    EXPECT_FALSE(FrameIsShown(marker));
    struct Case {
        uint32_t markers, text; // text 0: hidden
    };
    // The mask is 3 in each record, so both bits are rewritten every time and, unlike in the image
    // test, the cases do not depend on their order.
    const Case cases[] = {{3, 57772}, {1, 57770}, {2, 57771}, {0, 0}};
    for (const Case& c : cases) {
        const uint32_t record[4] = {21, 1, c.markers, 3};
        FrameSendMsg(tip, PT_SEARCH_PARTY_MSG_MARKERS, record, nullptr);
        EXPECT_EQ(FrameIsShown(marker) != 0, c.text != 0) << c.markers;
        std::u16string coded;
        FrameSendMsg(marker, CTLTEXT_MSG_GET_CODED, nullptr, &coded);
        if (c.text) {
            EXPECT_EQ(coded, std::u16string(TextEncodeParams(c.text, TEXT_PARAM_STR1, u"Ann", 0)))
                << c.markers;
        }
    }
}

// Fixture for a whole category. The own listing exists from the start, so requests can link to it,
// but it is never added to the category and does not count in the headers. The helpers act on
// m_category, so Category must be called before them.
class SearchCategoryTest : public SearchPartyTest {
protected:
    void SetUp() override {
        SearchPartyTest::SetUp();
        List(OWN_LISTING, 1, 0, u"");
        ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, OWN_LISTING}));
        MissionCliGetContext()->districtLanguage = 0;
    }
    void TearDown() override {
        NetCliSetTerritory(0);
        SearchPartyTest::TearDown();
    }
    // Also replaces m_category, so a test that keeps two categories has to save the earlier handle
    // itself. The type is passed by address and must be read during creation.
    uint32_t Category(uint32_t type = 0) {
        m_category = FrameCreate(m_parent, 0, 50, PartySearchCategoryProc,
                                 reinterpret_cast<uintptr_t>(&type), nullptr);
        FrameSetRect(m_category, {0, 0}, {600, 300});
        return m_category;
    }
    // Sends the address of the id, as the add, batch add and changed messages expect it, whereas
    // Get passes its argument by value.
    void Add(uint32_t id, uint32_t msgId = PT_SEARCH_CATEGORY_MSG_ADD) {
        FrameSendMsg(m_category, msgId, &id, nullptr);
    }
    // Also used for plain commands such as filter and sort. The output starts at 0, so a message
    // that writes no answer yields 0.
    uint32_t Get(uint32_t msgId, uintptr_t arg = 0) {
        uint32_t out = 0;
        FrameSendMsg(m_category, msgId, reinterpret_cast<const void*>(arg), &out);
        return out;
    }
    uint32_t ListFrame() const { return FrameGetChild(m_category, PT_SEARCH_CATEGORY_LIST); }
    // Lists the codes of the visible items in list order, so a comparison covers filtering and
    // sorting at once.
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> codes;
        uint32_t item = 0, code = 0;
        CtlFrameListFindShownItem(ListFrame(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            // The code is both the starting point and an output of the next search, so it is
            // copied first. The item is reset to 0 so that a search that finds nothing ends the
            // loop.
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindShownItem(ListFrame(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        return codes;
    }
    // The header's name as shown (the test decoder brackets the coded text).
    std::u16string HeaderName() const {
        frtest::AnswerDecodes();
        std::u16string name;
        FrameSendMsg(FrameGetChild(m_category, PT_SEARCH_CATEGORY_HEADER), UI_GROUP_MSG_GET_NAME,
                     nullptr, &name);
        return name;
    }
    // Two texts exist: with everything shown, only the total is named; otherwise both counts are.
    // Header(1, 2) gives 57885 with 1 and 2, Header(2, 2) gives 57884 with 2.
    static std::u16string Header(uint32_t shown, uint32_t total) {
        const std::u16string name(TextEncode(57782));
        if (shown == total)
            return u"[" +
                   std::u16string(TextEncodeParams(57884, TEXT_PARAM_CODED1, name.c_str(),
                                                   TEXT_PARAM_NUM1, total, 0)) +
                   u"]";
        return u"[" +
               std::u16string(TextEncodeParams(57885, TEXT_PARAM_CODED1, name.c_str(),
                                               TEXT_PARAM_NUM1, shown, TEXT_PARAM_NUM1 + 1, total,
                                               0)) +
               u"]";
    }
    // Clears the whole record and not just the id asked for, so a second call sees only what was
    // notified after the first.
    std::vector<uintptr_t> Notes(uint32_t id) {
        std::vector<uintptr_t> params;
        for (const auto& note : m_notes)
            if (note.child == m_category && note.id == id)
                params.push_back(note.param1);
        m_notes.clear();
        return params;
    }
    void Request(uint32_t from, uint32_t to) {
        ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_SET, from, to}));
    }

    static constexpr uint32_t OWN_LISTING = 90;
    uint32_t m_category = 0;
};

// In territory 2 a row is hidden when its language differs from the district's, unless a request
// links it with the own listing or flag 43 is set. Listing 22 has language 3 against the
// district's 0, so it starts hidden but still counts in the total.
TEST_F(SearchCategoryTest, OtherLanguagesAreHiddenInTerritory2UnlessLinkedOrAskedFor) {
    NetCliSetTerritory(2);
    List(21, 1, 0, u"");
    List(22, 1, 0, u"", 0, 3);
    Category();
    Add(21);
    Add(22);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{21}));
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_GET_SHOWN), 1u);
    EXPECT_EQ(HeaderName(), Header(1, 2));
    // A request links the other party with the own one: it is shown.
    Request(22, OWN_LISTING);
    // The injected request alone is not relied on to refresh the category; the changed message
    // makes it judge the row again. The same pair of steps follows when the request is cleared.
    Add(22, PT_SEARCH_CATEGORY_MSG_CHANGED);
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_GET_SHOWN), 2u);
    EXPECT_EQ(HeaderName(), Header(2, 2));
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_CLEAR, 22, OWN_LISTING}));
    Add(22, PT_SEARCH_CATEGORY_MSG_CHANGED);
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_GET_SHOWN), 1u);
    // Every language asked for, or another territory: nothing is hidden.
    SetFlag(43, 1);
    Get(PT_SEARCH_CATEGORY_MSG_FILTER);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{21, 22}));
    SetFlag(43, 0);
    NetCliSetTerritory(1);
    Get(PT_SEARCH_CATEGORY_MSG_FILTER);
    EXPECT_EQ(HeaderName(), Header(2, 2));
    // Removing counts down once.
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_REMOVE, 22), 1u);
    // The second removal of the same id finds nothing, answers 0, and leaves the counts as they
    // are.
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_REMOVE, 22), 0u);
    EXPECT_EQ(HeaderName(), Header(1, 1));
}

// Filtering again after the territory, the language check or the district's language changed
// shows the rows, counts and size that a category filled afresh in that state shows.
TEST_F(SearchCategoryTest, FilteringAgainShowsWhatAFreshCategoryShows) {
    NetCliSetTerritory(2);
    std::vector<uint32_t> ids;
    for (uint32_t id = 31; id <= 42; ++id) {
        // The remainder spreads the twelve listings evenly over languages 0, 1 and 2. Listings 33
        // (language 0) and 37 (language 1) get a request below, one in each direction, so they
        // stay visible in every state.
        List(id, 1, 0, u"", 0, id % 3);
        ids.push_back(id);
    }
    Request(33, OWN_LISTING);
    Request(OWN_LISTING, 37);
    const uint32_t kept = Category();
    for (uint32_t id : ids)
        Add(id);
    // Each state follows from the one before, so rows must both appear and vanish. In territory 2
    // with language 0 the rows 33, 36, 39 and 42 match and 37 is linked: five of twelve. The
    // repeated state checks that filtering with nothing changed alters nothing.
    struct State {
        uint32_t territory, allLanguages, language;
    } states[] = {{2, 1, 0}, {2, 0, 0}, {2, 0, 1}, {2, 0, 1}, {1, 0, 1}, {2, 0, 2}, {2, 1, 2}};
    for (const State& state : states) {
        SCOPED_TRACE(::testing::Message() << "territory " << state.territory << " all "
                                          << state.allLanguages << " language " << state.language);
        NetCliSetTerritory(state.territory);
        MissionCliGetContext()->districtLanguage = state.language;
        SetFlag(43, state.allLanguages);
        // The last round left m_category on the category it destroyed, so the kept one is selected
        // again. Its results must all be read before Category is called below, as that redirects
        // the helpers.
        m_category = kept;
        Get(PT_SEARCH_CATEGORY_MSG_FILTER);
        const std::vector<uint32_t> shown = Shown();
        const uint32_t count = Get(PT_SEARCH_CATEGORY_MSG_GET_SHOWN);
        const std::u16string header = HeaderName();
        const float height = FrameMeasure(ListFrame(), {600, 0}).y;
        const uint32_t fresh = Category();
        for (uint32_t id : ids)
            Add(id);
        EXPECT_EQ(shown, Shown());
        EXPECT_EQ(count, Get(PT_SEARCH_CATEGORY_MSG_GET_SHOWN));
        EXPECT_EQ(header, HeaderName());
        EXPECT_EQ(height, FrameMeasure(ListFrame(), {600, 0}).y) << "the list's size follows";
        FrameDestroy(fresh);
    }
    m_category = kept;
}

// Rows rank by their requests: both ways first, then sent, then received, then none, with ties
// settled by the sort key. Thus 24 leads, 23 and 22 follow, and 21 and 25 come last.
TEST_F(SearchCategoryTest, RequestsSortFirstThenTheSortKey) {
    for (uint32_t id : {25u, 21u, 22u, 23u, 24u})
        List(id, 1, 0, u"");
    Request(22, OWN_LISTING); // received only
    Request(OWN_LISTING, 23); // sent only
    Request(24, OWN_LISTING);
    Request(OWN_LISTING, 24); // both ways
    Category();
    for (uint32_t id : {25u, 21u, 22u, 23u, 24u})
        Add(id, PT_SEARCH_CATEGORY_MSG_ADD_BATCH);
    // The batch adds came in the mixed order 25, 21, 22, 23, 24; the order is checked only after
    // this explicit sort.
    Get(PT_SEARCH_CATEGORY_MSG_SORT);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{24, 23, 22, 21, 25}));
    // Each change of the list reads the requests as they are then, not as an earlier sort or
    // placement found them.
    struct Step {
        bool set;
        uint32_t from, to, changed;
        std::vector<uint32_t> order;
    };
    // Worked through: a sent request lifts 25 to the rank of 23, behind it by key, and clearing it
    // drops 25 to the end. Row 24 then loses its received request and ties with 23, and after
    // losing the sent one it ranks with 21 and 25.
    const Step steps[] = {
        {true, OWN_LISTING, 25, 25, {24, 23, 25, 22, 21}},
        {false, OWN_LISTING, 25, 25, {24, 23, 22, 21, 25}},
        {false, 24, OWN_LISTING, 24, {23, 24, 22, 21, 25}},
        {false, OWN_LISTING, 24, 24, {23, 22, 21, 24, 25}},
    };
    for (const Step& step : steps) {
        if (step.set)
            Request(step.from, step.to);
        else
            ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_REQUEST_CLEAR, step.from, step.to}));
        Add(step.changed, PT_SEARCH_CATEGORY_MSG_CHANGED);
        EXPECT_EQ(Shown(), step.order) << step.from << " to " << step.to;
    }
    // A full sort must agree with the placements made one change at a time.
    Get(PT_SEARCH_CATEGORY_MSG_SORT);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{23, 22, 21, 24, 25}));
    Request(OWN_LISTING, 24);
    Add(24, PT_SEARCH_CATEGORY_MSG_CHANGED);
    EXPECT_EQ(Shown(), (std::vector<uint32_t>{23, 24, 22, 21, 25}));
    // The batch left the header; a plain add brings it up to date.
    List(26, 1, 0, u"");
    Add(26);
    EXPECT_EQ(HeaderName(), Header(6, 6));
    // Marking a party clears every row's markers.
    Get(PT_SEARCH_CATEGORY_MSG_MARK, 24);
    const uint32_t row = CtlFrameListGetItemFrameId(ListFrame(), 24);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row, PT_SEARCH_PARTY_IMAGE)));
}

// Selection changes are notified with the search id as the parameter, and clearing the selection
// with 0. A double click on a row is passed on as an open notification, whose parameter is 0 and
// not the row's id.
TEST_F(SearchCategoryTest, SelectionIsReportedWithTheSearchId) {
    List(21, 1, 0, u"");
    List(22, 1, 0, u"");
    Category();
    Add(21);
    Add(22);
    m_notes.clear();
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_SELECT_FIRST), 21u);
    EXPECT_EQ(Notes(PT_SEARCH_CATEGORY_NOTIFY_SELECTION), (std::vector<uintptr_t>{21}));
    Get(PT_SEARCH_CATEGORY_MSG_SELECT, 0);
    EXPECT_EQ(Notes(PT_SEARCH_CATEGORY_NOTIFY_SELECTION), (std::vector<uintptr_t>{0}));
    FrameNotify(CtlFrameListGetItemFrameId(ListFrame(), 22), PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK, 0,
                0);
    EXPECT_EQ(Notes(PT_SEARCH_CATEGORY_NOTIFY_OPEN), (std::vector<uintptr_t>{0}));
    // The message takes a record of two words. The temporary vector lives until the end of the
    // full expression, so its data is still valid while Get runs.
    EXPECT_EQ(Get(PT_SEARCH_CATEGORY_MSG_UPDATE_ONE,
                  reinterpret_cast<uintptr_t>(std::vector<uint32_t>{22, 1}.data())),
              1u);
}

// Writing the preference takes the kit's event context.
class SearchCategoryPrefTest : public pttest::PartyEventTest {};

TEST_F(SearchCategoryPrefTest, AClosedGroupIsRemembered) {
    // The flag means closed, the inverse of the open state, and has to be set before the category
    // is created, which is when it is read.
    SetFlag(39, 1);
    uint32_t type = 0;
    const uint32_t category = FrameCreate(m_parent, 0, 50, PartySearchCategoryProc,
                                          reinterpret_cast<uintptr_t>(&type), nullptr);
    const uint32_t header = FrameGetChild(category, PT_SEARCH_CATEGORY_HEADER);
    const uint32_t list = FrameGetChild(category, PT_SEARCH_CATEGORY_LIST);
    EXPECT_FALSE(FrameIsShown(list));
    // Starts at 1 so that reading 0 proves the header answered.
    uint32_t open = 1;
    FrameSendMsg(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);
    // Notifies as the header would on being opened: the list must appear and the flag must be
    // cleared.
    FrameNotify(header, UI_GROUP_NOTIFY_OPEN, 1, 0);
    EXPECT_TRUE(FrameIsShown(list));
    EXPECT_EQ(PrefGetFlag(39), 0u);
    // Type 7 has no preference flag to go with it, so creation must stop on the assertion.
    type = 7;
    EXPECT_DEATH(FrameCreate(m_parent, 0, 51, PartySearchCategoryProc,
                             reinterpret_cast<uintptr_t>(&type), nullptr),
                 "prefFlag != PREF_FLAGS");
}

} // namespace

} // namespace ptsearchentry_test
