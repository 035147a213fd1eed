// The skill card: what it shows for a skill, its flags and agent, the events that refresh it,
// and the drag its parent allows.
#include "hv/ui/game/controls/gmctlskcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskilltest.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/game/controls/gmctlskstat.h"

namespace gmctlskcardtest {

using namespace uictltest;
using constskilltest::SkillRows;

constexpr uint32_t SKILL = 7, OTHER_SKILL = 8;
// The other agent is used for an event that must not reach the card.
constexpr uint32_t AGENT = 10, OTHER_AGENT = 11;
constexpr uint32_t ATTRIBUTE = 21, TITLE = 5;

// What the fake game describes: "level n" or "range", as literal coded text.
uint32_t s_rank = 0;
// The fake services read this and s_rank when they are called, so a test changes them before it
// sends the message that should pick them up.
bool s_available = true;

// Wraps plain text as the parameter of a coded string, the form in which the card receives its
// texts, so a test can compare coded strings directly.
const char16_t* Literal(const std::u16string& text) {
    return TextEncodeParams(8, TEXT_PARAM_STR1, text.c_str(), 0);
}

// The result is already coded, and both the fake and the tests wrap it once more in Literal, so
// the two sides match. The level is added as one character, which limits it to 0 to 9: level 7
// gives the digit 7.
std::u16string LevelText(uint32_t level) {
    return Literal(u"level " + std::u16string(1, char16_t(u'0' + level)));
}

// The describe functions ignore the skill, so the text tells which of the two ran and, for a
// level, with which rank.
const GmCtlSkillServices FAKE_GAME = {
    .describeLevel = [](uint32_t, uint32_t level) { return Literal(LevelText(level)); },
    .describeRange = [](uint32_t) { return Literal(u"range"); },
    .attributeRank = [](uint32_t, uint32_t) { return s_rank; },
    .isAvailable = [](uint32_t) -> uint32_t { return s_available; },
    .formatQuarters = nullptr,
};

// Gives each test a fresh card with no skill, agent or flags, and two skill rows that share one
// attribute and one title. Both forms and the fake services are in place before the card is
// created, since creation applies a form and later messages call the services.
class GmCtlSkillCard : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        s_rank = 2;
        s_available = true;
        GmCtlSkillServicesInstall(&FAKE_GAME);
        for (uint32_t skill : {SKILL, OTHER_SKILL}) {
            ConstSkillRow& row = m_rows.Plain(skill);
            SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, ATTRIBUTE);
            SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, TITLE);
        }
        // Both forms, so the card's choice shows.
        const FrameFormCtlDesc desc = {GM_CTL_SKILL_CARD_NAME, 2 | 8, 0, 0, 100, 20, 0, 0};
        // The two forms lay out the same child in the same way, so only the name's hash tells
        // which one the card applied.
        FrameRegisterForm(0, u"GmCtlSkList-Description-NoTag", {200, 200}, 1, &desc);
        FrameRegisterForm(0, u"GmCtlSkList-Description-Tag", {200, 200}, 1, &desc);
        m_parent = MakeParent();
        m_card = FrameCreate(m_parent, 0, 1, GmCtlSkillCardProc, 0, nullptr);
        FrameSetRect(m_card, {100, 100}, {200, 200});
    }
    void TearDown() override {
        // Takes the fake out again, so that it does not stay installed for later tests.
        GmCtlSkillServicesInstall(nullptr);
        UiControlTest::TearDown();
    }
    // The number travels as the pointer value. Messages that carry an event by address are
    // broadcast directly by the tests instead.
    void Send(uint32_t msg, uintptr_t value) {
        FrameSendMsg(m_card, msg, reinterpret_cast<const void*>(value), nullptr);
    }
    std::u16string Description() {
        std::u16string text;
        // The text belongs to the page inside the scroll view, so the view is looked up first.
        const uint32_t view = FrameGetChild(m_card, GM_CTL_SKILL_CARD_DESCRIPTION);
        CtlTextMlGetCodedText(CtlViewGetPage(view), &text);
        return text;
    }
    std::u16string Text(uint32_t code) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(m_card, code), &text);
        return text;
    }
    // The stat kinds by the card's stat children 1-4 (0: none), told apart by their icons.
    std::vector<uint32_t> Stats() {
        std::vector<uint32_t> kinds;
        // Codes 1 to 4 are cost, activation, recharge and extra, in that order. A result of 1, 5,
        // 6, 4 therefore reads as kind 1 in the cost slot and kind 4 in the extra slot.
        for (uint32_t code = 1; code <= 4; ++code) {
            const uint32_t stat = FrameGetChild(m_card, code);
            uint32_t kind = 0;
            // Without a stat child the loop does not run and the kind stays 0. Kinds are tried
            // from 1, and the last one with a matching icon is kept, so this relies on each kind
            // having its own icon.
            for (uint32_t k = 1; stat && k < GM_CTL_SKILL_STAT_TYPES; ++k)
                if (GmCtlSkillStatGetLook(k).icon ==
                    CtlImageListGetIndex(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON)))
                    kind = k;
            kinds.push_back(kind);
        }
        return kinds;
    }
    bool TagForm() {
        // Reads the form the card last applied from the frame itself, as the two layouts look
        // alike.
        return FrameLookup(m_card)->formHash == StrHashI(u"GmCtlSkList-Description-Tag");
    }

    SkillRows m_rows;
    uint32_t m_parent = 0, m_card = 0;
};

TEST_F(GmCtlSkillCard, NoSkillShowsTheEmptyTextAndNoStatsOrTag) {
    EXPECT_EQ(Description(), u"") << "nothing before the first skill";
    // Goes to a skill and back, because 0 is already the new card's skill and setting it at once
    // would return early without a refresh.
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, 0);
    EXPECT_EQ(Description(), std::u16string(TextEncode(1)));
    EXPECT_EQ(Text(GM_CTL_SKILL_CARD_NAME), std::u16string(TextEncode(1)));
    EXPECT_EQ(Stats(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_card, GM_CTL_SKILL_CARD_TAG)));
    EXPECT_FALSE(TagForm());
    EXPECT_EQ(GmCtlSkillImageGetState(FrameGetChild(m_card, GM_CTL_SKILL_CARD_ICON)).skill, 0u);
}

TEST_F(GmCtlSkillCard, StatsFollowTheRow) {
    struct Case {
        const char* what;
        void (*shape)(ConstSkillRow&);
        std::vector<uint32_t> kinds; // children 1-4
    };
    // Each case shapes a plain row, and the expected kinds are listed in slot order: cost,
    // activation, recharge, extra.
    const Case cases[] = {
        {"adrenaline, activation, recharge, sacrifice",
         [](ConstSkillRow& row) {
             row.words[CONST_SKILL_WORD_ADRENALINE] = 75;
             row.words[CONST_SKILL_WORD_RECHARGE] = 4;
             SkillRows::SetActivation(row, 2.0f);
             SkillRows::SetByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE, 10);
         },
         {1, 5, 6, 4}},
        {"energy with an upkeep: no sacrifice",
         [](ConstSkillRow& row) {
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 5);
             row.words[CONST_SKILL_WORD_UPKEEP] = 0x20000;
             // Not zero, yet no recharge figure is expected: the third kind of this case is 0.
             row.words[CONST_SKILL_WORD_RECHARGE] = 0x7FFFFFFF;
         },
         {3, 0, 0, 7}},
        {"a special cost needs flag 1",
         [](ConstSkillRow& row) {
             SkillRows::SetByte(row, CONST_SKILL_BYTE_SPECIAL_COST, 3);
             // This case and the next differ only in this bit, so it alone decides whether the
             // special cost gets a figure.
             row.words[CONST_SKILL_WORD_FLAGS] |= 1;
         },
         {0, 0, 0, 9}},
        {"a special cost without it",
         [](ConstSkillRow& row) {
             SkillRows::SetByte(row, CONST_SKILL_BYTE_SPECIAL_COST, 3);
             row.words[CONST_SKILL_WORD_FLAGS] &= ~1u;
         },
         {0, 0, 0, 0}},
        {"both costs and an upkeep with a sacrifice: energy and upkeep",
         [](ConstSkillRow& row) {
             // Sets both costs and both extras at once. Each slot holds one figure, so this shows
             // which one wins.
             row.words[CONST_SKILL_WORD_ADRENALINE] = 75;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 5);
             row.words[CONST_SKILL_WORD_UPKEEP] = 0x20000;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE, 10);
         },
         {3, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The card reads the row in place, so the row is changed directly and a copy is kept to
        // undo the change.
        const ConstSkillRow saved = m_rows[SKILL];
        c.shape(m_rows[SKILL]);
        Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
        EXPECT_EQ(Stats(), c.kinds);
        EXPECT_EQ(Text(GM_CTL_SKILL_CARD_NAME),
                  std::u16string(TextEncode(m_rows[SKILL].words[CONST_SKILL_WORD_NAME])));
        // The card ignores a skill it already shows. Without this step the next case would still
        // see the figures of this one.
        Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, 0);
        // Restored only after the card has let go of the skill, so the next case starts from the
        // plain row.
        m_rows[SKILL] = saved;
    }
}

TEST_F(GmCtlSkillCard, FlagsChooseTheTagAndTheIconsLook) {
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
    const uint32_t tag = FrameGetChild(m_card, GM_CTL_SKILL_CARD_TAG);
    const uint32_t icon = FrameGetChild(m_card, GM_CTL_SKILL_CARD_ICON);
    struct Case {
        uint32_t flags, tagText; // 0: no tag
        bool desaturated;
    };
    // The cases build on one another. From 6 to 4 the tag changes, from 4 to 5 only the icon's
    // look, from 5 to 1 the tag goes, and from 1 to 0 the icon returns to normal. The first case
    // has both tag bits set and expects 903.
    const Case cases[] = {
        {6, 903, false}, {4, 904, false}, {5, 904, true}, {1, 0, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        Send(GM_CTL_SKILL_CARD_MSG_SET_FLAGS, c.flags);
        // The shown state and the form are checked separately, since the card sets them with
        // separate calls and they have to agree.
        EXPECT_EQ(FrameIsShown(tag) != 0, c.tagText != 0);
        EXPECT_EQ(TagForm(), c.tagText != 0);
        if (c.tagText) {
            EXPECT_EQ(Text(GM_CTL_SKILL_CARD_TAG), std::u16string(TextEncode(c.tagText)));
        }
        EXPECT_EQ(GmCtlSkillImageGetState(icon).desaturated, c.desaturated);
    }
}

TEST_F(GmCtlSkillCard, TheDescriptionFollowsTheAgentAndItsEvents) {
    // The skill is set while the agent is still 0, which gives the range text first.
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
    EXPECT_EQ(Description(), Literal(u"range")) << "no agent: ranges";
    Send(GM_CTL_SKILL_CARD_MSG_SET_AGENT, AGENT);
    EXPECT_EQ(Description(), Literal(LevelText(2)));

    // Changed before the events that must be ignored: if one of them did cause a refresh, the text
    // would read level 7 instead of 2.
    s_rank = 7;
    const CharCliAttribEntry mine = {ATTRIBUTE, 0, 0, 0, 0}, other = {ATTRIBUTE + 1, 0, 0, 0, 0};
    // Each of these events misses in one field only: the first has the right attribute but another
    // agent, the second the right agent but another attribute.
    const CharCliAttribEvent events[] = {{OTHER_AGENT, &mine}, {AGENT, &other}};
    for (const CharCliAttribEvent& event : events)
        FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB, &event, nullptr);
    FrameBroadcastMsg(UI_MSG_CHAR_TITLE, reinterpret_cast<const void*>(uintptr_t(TITLE + 1)),
                      nullptr);
    // The first word names the preference, and here it is not the one the card watches.
    const uint32_t otherPref[2] = {PREF_FLAG_CONCISE_SKILL_TEXT + 1, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, otherPref, nullptr);
    EXPECT_EQ(Description(), Literal(LevelText(2))) << "an event that changes nothing here";

    const CharCliAttribEvent matching = {AGENT, &mine};
    FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB, &matching, nullptr);
    EXPECT_EQ(Description(), Literal(LevelText(7)));
    // A new rank before each matching event leaves its own mark in the text, so the levels 7, 3
    // and 4 show that each of the three events refreshed the card by itself.
    s_rank = 3;
    FrameBroadcastMsg(UI_MSG_CHAR_TITLE, reinterpret_cast<const void*>(uintptr_t(TITLE)), nullptr);
    EXPECT_EQ(Description(), Literal(LevelText(3)));
    s_rank = 4;
    const uint32_t concise[2] = {PREF_FLAG_CONCISE_SKILL_TEXT, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, concise, nullptr);
    EXPECT_EQ(Description(), Literal(LevelText(4)));
}

TEST_F(GmCtlSkillCard, AnUnavailableSkillIsMarkedAndTheMarkGoesWithIt) {
    // Has to be set before the skill, because the card asks for availability only while it takes
    // on a new skill.
    s_available = false;
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
    const uint32_t icon = FrameGetChild(m_card, GM_CTL_SKILL_CARD_ICON);
    // The unavailable overlay is the image's child 4.
    EXPECT_TRUE(FrameGetChild(icon, 4)) << "not marked";
    s_available = true;
    // Changing s_available alone would not touch the icon. Another skill is needed, as the card
    // returns early for the one it already shows.
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, OTHER_SKILL);
    EXPECT_FALSE(FrameGetChild(icon, 4)) << "the old skill's mark stayed";
}

TEST_F(GmCtlSkillCard, ADragCarriesTheSkillOnlyWhenTheParentAllowsIt) {
    Send(GM_CTL_SKILL_CARD_MSG_SET_SKILL, SKILL);
    Send(GM_CTL_SKILL_CARD_MSG_SET_AGENT, AGENT);
    // The mouse has been somewhere before it presses.
    MoveTo(150, 150);
    Step();
    bool allow = false;
    std::vector<uint32_t> asked;
    // The hook plays the parent's part: it records what the card asks and writes its answers
    // through the pointer in param2. It captures allow by reference, so the same hook refuses the
    // first press and permits the second.
    T().hooks[m_parent] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return ~0u;
        const auto* n = static_cast<const FrameNotifyMsg*>(arg);
        // Notifications below this id are not the card's own questions and are kept out of the
        // record.
        if (n->notifyId < FRAME_NOTIFY_EX)
            return ~0u;
        asked.push_back(n->notifyId);
        if (n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG)
            *reinterpret_cast<uint32_t*>(n->param2) = allow ? 1 : 0;
        if (n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE) {
            // Checks the size the card offers. The hook leaves it as it is, so the drag image
            // keeps 56 x 56.
            EXPECT_EQ(reinterpret_cast<FramePoint*>(n->param2)->x, 56.0f);
        }
        return 0;
    };
    Press(150, 150);
    // A refusal ends StartDrag at once, so the question about the size is never asked.
    EXPECT_EQ(asked, std::vector<uint32_t>{GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG});
    EXPECT_FALSE(IFrameDragActive()) << "a refused drag started";
    Release(150, 150);

    allow = true;
    // Emptied so that the list checked after the second press holds just that press's questions.
    asked.clear();
    std::vector<uint32_t> dropped;
    const uint32_t target = MakeAt(0, 500, 500, 100, 100);
    FrameSetMouseFlags(target, 0x8, 0); // takes drops
    Step();
    T().hooks[target] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY)
            *reinterpret_cast<uint32_t*>(static_cast<const FrameDragMsg*>(arg)->accept) = 5;
        if (hdr->msgId == FRAME_MSG_DROP) {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            const auto* words = static_cast<const uint32_t*>(drag->data);
            // The words are copied out of the message, so they can be checked once the drop is
            // over.
            dropped = {drag->value, words[0], words[1], words[2]};
        }
        return ~0u;
    };
    Press(150, 150);
    // The order matters here: leave is asked first, and the size only after it was given.
    EXPECT_EQ(asked, (std::vector<uint32_t>{GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG,
                                            GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE}));
    // Checked with ASSERT because the next line reads through this pointer.
    ASSERT_TRUE(IFrameDragFrame());
    EXPECT_EQ(GmCtlSkillImageGetState(IFrameDragFrame()->id).skill, SKILL);
    // The middle of the target, which spans 500 to 600 both ways.
    MoveTo(550, 550, 1);
    Step();
    Release(550, 550);
    Step();
    // First the kind of drag, then the three words the card packed: the skill, the agent, and 8
    // for a skill that does not come from a bar.
    EXPECT_EQ(dropped, (std::vector<uint32_t>{MOUSE_OP_DRAG_SKILL, SKILL, AGENT, 8}));
    // The end of the drag reaches the card as a message, and CloseDrag then destroys the image.
    EXPECT_FALSE(IFrameDragFrame()) << "the drag frame outlived the drag";
}

} // namespace gmctlskcardtest
