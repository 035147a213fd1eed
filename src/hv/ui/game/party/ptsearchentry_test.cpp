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
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "hv/ui/uimarkup.h"

namespace ptsearchentry_test {

namespace {

using pttest::PartyTest;

constexpr uint32_t HENCHMAN = 40;
constexpr uint32_t HERO = 5;

class SearchMemberTest : public PartyTest {
protected:
    uint32_t Make(FrameProc proc, uint32_t id) {
        const uint32_t entry = FrameCreate(m_parent, 0, 1, proc, id, nullptr);
        FrameSetRect(entry, {0, 0}, {300, 24});
        return entry;
    }
    static void Send(uint32_t entry, uint32_t msgId, uintptr_t value = 0) {
        FrameSendMsg(entry, msgId, reinterpret_cast<const void*>(value), nullptr);
    }
    // The colours of the texts drawn since the last call, left to right.
    std::vector<uint32_t> DrawnColours() {
        frtest::AnswerDecodes();
        Advance();
        std::vector<std::pair<float, uint32_t>> texts;
        for (const std::string& line : frtest::T().draws) {
            if (line.rfind("text", 0) != 0)
                continue;
            const size_t at = line.find(" at ") + 4;
            const size_t tail = line.rfind(' ', line.rfind(' ') - 1) + 1;
            texts.push_back({std::stof(line.substr(at)),
                             uint32_t(std::stoul(line.substr(tail, 8), nullptr, 16))});
        }
        frtest::T().draws.clear();
        std::sort(texts.begin(), texts.end());
        std::vector<uint32_t> colours;
        for (const auto& text : texts)
            colours.push_back(text.second);
        return colours;
    }
    static FramePoint Size(uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        uint32_t flags = 0;
        FrameGetRect(frame, &pos, &size, &parent, &flags);
        return size;
    }
};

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
        Send(entry, c.selected ? PT_SEARCH_ENTRY_MSG_SELECT : PT_SEARCH_ENTRY_MSG_DESELECT);
        EXPECT_EQ(FrameIsShown(FrameGetChild(entry, PT_SEARCH_MEMBER_NOTE)) != 0, c.marked);
        EXPECT_EQ(DrawnColours(), c.colours) << c.marked << c.selected;
        FrameDestroy(entry);
    }
}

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
    EXPECT_EQ(FrameMeasure(entry, {180, 0}).y, 24);
}

TEST_F(SearchMemberTest, AHeroWithItsOwnNameShowsItAndOthersTheTablesName) {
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
    EXPECT_EQ(own, std::u16string(TextEncodeParams(1222, TEXT_PARAM_CODED1, professions.c_str(),
                                                   TEXT_PARAM_STR1 + 1, u"Ayla", 0)));
    const std::u16string name(TextEncode(ConstHeroGetClientData(HERO + 1)->name));
    EXPECT_EQ(table, std::u16string(TextEncodeParams(1222, TEXT_PARAM_CODED1, professions.c_str(),
                                                     TEXT_PARAM_CODED1 + 1, name.c_str(), 0)));
    EXPECT_DEATH(Make(PartySearchHeroEntryProc, 30), "charHeroData");
    EXPECT_DEATH(Make(PartySearchHenchmanEntryProc, 0), "msg.createParam");
}

TEST_F(SearchMemberTest, PressesAskTheListToSelect) {
    const uint32_t entry = Make(PartySearchHenchmanEntryProc, HENCHMAN);
    m_notes.clear();
    for (uint32_t doubleClick : {0u, 1u}) {
        FrameMouseMsg press = {};
        press.doubleClick = doubleClick;
        IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    }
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

class SearchPartyTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        m_mission = gmtestkit::MissionWhere(
            [](const uint32_t* w) { return w[CONST_MISSION_WORD_PARTY_MAX] >= 4; });
        ASSERT_LT(m_mission, MISSIONS);
        Place(MISSION_MAP_OUTPOST, m_mission, 3);
        Build(OWN, {3}, true);
    }
    // A listing as message 476 brings it.
    void List(uint32_t id, uint32_t members, uint32_t second, const char16_t* message,
              uint32_t flags = 0) {
        ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_ENTRY, id, 7, 0, members, second, 0, flags,
                                    uintptr_t(message), uintptr_t(u"Ann"), 1, 2, 20, id}));
    }
    uint32_t Row(uint32_t id) {
        const uint32_t entry = FrameCreate(m_parent, 0, id, PartySearchEntryProc,
                                           reinterpret_cast<uintptr_t>(&id), nullptr);
        FrameSetRect(entry, {0, 0}, {600, 24});
        return entry;
    }
    static std::u16string Coded(uint32_t entry, uint32_t code) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(entry, code), &text);
        return text;
    }

    static constexpr uint32_t OWN = 5;
    uint32_t m_mission = 0;
};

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
    uint32_t id = 20;
    for (const Case& c : cases) {
        List(++id, c.members, c.second, u"");
        EXPECT_EQ(
            Coded(Row(id), PT_SEARCH_PARTY_COUNT),
            std::u16string(TextEncodeParams(c.text, TEXT_PARAM_NUM1, c.members, TEXT_PARAM_NUM1 + 1,
                                            size, TEXT_PARAM_NUM1 + 2, c.second, 0)))
            << c.members << " " << c.second;
    }
    // The own listing always fits.
    List(40, size, 0, u"");
    ASSERT_TRUE(m_game->Inject({PARTY_SRV_SEARCH_OWN, 40}));
    EXPECT_EQ(Coded(Row(40), PT_SEARCH_PARTY_COUNT),
              std::u16string(TextEncodeParams(52271, TEXT_PARAM_NUM1, size, TEXT_PARAM_NUM1 + 1,
                                              size, TEXT_PARAM_NUM1 + 2, 0, 0)));
}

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
    const Case cases[] = {{1, 3, 0}, {3, 3, 2}, {0, 1, 1}, {0, 2, -1}};
    for (const Case& c : cases) {
        const uint32_t record[4] = {21, 1, c.value, c.mask};
        FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_MARKERS, record, nullptr);
        EXPECT_EQ(FrameIsShown(image) != 0, c.index >= 0) << c.value << c.mask;
        if (c.index >= 0)
            EXPECT_EQ(CtlImageListGetIndex(image), uint32_t(c.index));
    }
    const uint32_t id = 0;
    EXPECT_DEATH(FrameCreate(m_parent, 0, 9, PartySearchEntryProc, reinterpret_cast<uintptr_t>(&id),
                             nullptr),
                 "m_searchId");
}

} // namespace

} // namespace ptsearchentry_test
