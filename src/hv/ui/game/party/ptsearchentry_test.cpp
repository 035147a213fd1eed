#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "engine/text/textapi.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/testkit/gmpartytest.h"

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

} // namespace

} // namespace ptsearchentry_test
