/*
 * Checks the skill placement dialog from outside: the hover growth as a plain function, then a
 * live dialog driven by clicks, button presses and game events. The fixture gives the controlled
 * character a bar of three skills and lays the dialog's children out by hand, so that a click can
 * hit a known slot. The tests then compare the slots' skills, the marker's place and the records
 * sent with id 58.
 */
#include "hv/ui/game/skill/gmskplace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/gmskilltest.h"

namespace gmskplace_test {

namespace {

using gmskilltest::ME_AGENT;
constexpr uint32_t NEW_SKILL = 20;
using Words = std::vector<std::vector<uint32_t>>;

// The growth is a tenth of each dimension, applied at both ends: {10, 20, 60, 40} is 50 by 20, so
// x moves by 5 and y by 2, giving {5, 18, 65, 42}. An empty rectangle has nothing to grow from and
// stays as it is.
TEST(GmSkillPlace, AHoveredSlotGrowsATenthOnEverySide) {
    struct Case {
        FrameRectF rect;
        bool hovered;
        FrameRectF painted;
    } cases[] = {
        {{0, 0, 40, 40}, false, {0, 0, 40, 40}},
        {{0, 0, 40, 40}, true, {-4, -4, 44, 44}},
        {{10, 20, 60, 40}, true, {5, 18, 65, 42}},
        {{5, 5, 5, 5}, true, {5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        const FrameRectF painted = GmSkillPlaceSlotPaintRect(c.rect, c.hovered);
        EXPECT_FLOAT_EQ(painted.x1, c.painted.x1);
        EXPECT_FLOAT_EQ(painted.y1, c.painted.y1);
        EXPECT_FLOAT_EQ(painted.x2, c.painted.x2);
        EXPECT_FLOAT_EQ(painted.y2, c.painted.y2);
    }
    // Here x1 is 10 and x2 is 0; an inverted rectangle breaks the precondition and must stop the
    // program.
    EXPECT_DEATH(GmSkillPlaceSlotPaintRect({10, 0, 0, 10}, true), "MathRectIsValid");
}

class GmSkillPlaceTest : public gmskilltest::GmSkillDialogTest {
protected:
    void SetUp() override {
        GmSkillDialogTest::SetUp();
        // Three skills leave slots 3 to 7 reading as skill 0, so filled and empty slots are both
        // present.
        const uint32_t bar[3] = {31, 32, 33};
        const uint32_t copies[3] = {};
        CharCliHotKeySetAllFromServer(ME_AGENT, 3, bar, copies, 1);
    }
    uint32_t Make(uint32_t mode) {
        const GmSkillPlaceCreate create = {NEW_SKILL, 77, mode};
        const uint32_t dialog = Open(GmSkillPlaceProc, create);
        // A row of slots below the rest as a form would lay them out.
        for (uint32_t code = 0; code < GM_SKILL_PLACE_SLOT_FIRST; ++code)
            if (const uint32_t child = FrameGetChild(dialog, code))
                FrameSetRect(child, {0, 10.0f * code}, {300, 10});
        // Slots are 40 wide with a step of 45: slot 2 starts at x 110 and slot 5 at x 245, the
        // values the marker is checked against.
        for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot)
            FrameSetRect(Slot(dialog, slot), {20 + 45.0f * slot, 300}, {40, 40});
        Advance();
        return dialog;
    }
    static uint32_t Slot(uint32_t dialog, uint32_t slot) {
        return FrameGetChild(dialog, GM_SKILL_PLACE_SLOT_FIRST + slot);
    }
    // A click in the middle of the slot.
    void Choose(uint32_t dialog, uint32_t slot) {
        // The click goes in by screen position, so the slot must have been laid out first, as Make
        // does.
        const FrameRectF at = FrameGetScreenRect(Slot(dialog, slot));
        Click((at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
        Advance();
    }
    static std::vector<uint32_t> SlotSkills(uint32_t dialog) {
        std::vector<uint32_t> skills;
        for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot)
            skills.push_back(GmCtlSkillImageGetState(Slot(dialog, slot)).skill);
        return skills;
    }
};

TEST_F(GmSkillPlaceTest, EachVariantHasItsTextsAndAllEightSlots) {
    struct Case {
        uint32_t mode;
        uint32_t learned, equip;
        bool later;
    } cases[] = {{0, 56176, 56175, false}, {1, 871, 874, true}, {7, 871, 874, true}};
    for (const Case& c : cases) {
        const uint32_t dialog = Make(c.mode);
        EXPECT_EQ(Coded(dialog, GM_SKILL_PLACE_LEARNED), std::u16string(TextEncode(c.learned)));
        EXPECT_EQ(FrameGetChild(dialog, GM_SKILL_PLACE_LATER) != 0, c.later) << c.mode;
        EXPECT_FALSE(Enabled(dialog, GM_SKILL_PLACE_BTN_EQUIP)) << "no slot chosen yet";
        EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, GM_SKILL_PLACE_MARKER)));
        // The marker already holds the new skill while it is hidden, before a slot is chosen.
        EXPECT_EQ(GmCtlSkillImageGetState(FrameGetChild(dialog, GM_SKILL_PLACE_MARKER)).skill,
                  NEW_SKILL);
        EXPECT_EQ(SlotSkills(dialog), (std::vector<uint32_t>{31, 32, 33, 0, 0, 0, 0, 0}));
        for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot)
            EXPECT_TRUE(
                FrameIsNamed(Slot(dialog, slot),
                             (u"SkillIcon" + std::u16string(1, char16_t(u'1' + slot))).c_str()));
        FrameDestroy(dialog);
    }
}

TEST_F(GmSkillPlaceTest, ChoosingASlotPutsTheNewSkillAboveItAndEquipSendsItOnce) {
    const uint32_t dialog = Make(0);
    const uint32_t marker = FrameGetChild(dialog, GM_SKILL_PLACE_MARKER);
    Choose(dialog, 2);
    FramePoint pos = {}, size = {};
    FrameGetRect(marker, &pos, &size, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(marker));
    EXPECT_FLOAT_EQ(pos.x, 110);
    // The marker takes the x and width of slot 2, with its top 42 above the slot's.
    EXPECT_FLOAT_EQ(pos.y, 300 - 42);
    EXPECT_FLOAT_EQ(size.x, 40);
    EXPECT_TRUE(Enabled(dialog, GM_SKILL_PLACE_BTN_EQUIP));
    Choose(dialog, 5);
    FrameGetRect(marker, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 245);
    // The chosen slot pressed again changes nothing, even after the marker was moved away.
    FrameSetRect(marker, {0, 0}, {1, 1});
    Advance();
    Choose(dialog, 5);
    FrameGetRect(marker, &pos, &size, nullptr, nullptr);
    // Still 0 rather than 245, which shows that the second press did not place the marker again.
    EXPECT_FLOAT_EQ(pos.x, 0);
    Press(dialog, GM_SKILL_PLACE_BTN_EQUIP);
    // One record with the zero-based slot; the closing that follows Equip must not add a decline
    // to it.
    EXPECT_EQ(Sent(58), (Words{{5}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmSkillPlaceTest, CancelOrTheCloseButtonDeclinesAndTheDeadSendNothing) {
    uint32_t dialog = Make(1);
    Press(dialog, GM_SKILL_PLACE_BTN_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(Sent(58), (Words{{0xFFFFFFFF}}));
    dialog = Make(1);
    Choose(dialog, 1);
    FrameClose(dialog);
    // A chosen slot counts for nothing until Equip is pressed. One record is expected again, so
    // those read by the earlier check do not come back.
    EXPECT_EQ(Sent(58), (Words{{0xFFFFFFFF}}));
    // Set before the dialog is made; Equip still closes it, but neither the slot nor a decline
    // goes out.
    m_controlled->m_status |= CHAR_STATUS_DEAD;
    dialog = Make(0);
    Choose(dialog, 1);
    Press(dialog, GM_SKILL_PLACE_BTN_EQUIP);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Sent(58).empty());
}

TEST_F(GmSkillPlaceTest, SlotsFollowTheControlledCharactersBarOnly) {
    const uint32_t dialog = Make(0);
    const uint32_t bar[2] = {41, 42};
    const uint32_t copies[2] = {};
    CharCliHotKeySetAllFromServer(ME_AGENT, 2, bar, copies, 1);
    EXPECT_EQ(SlotSkills(dialog), (std::vector<uint32_t>{41, 42, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(FrameHasTooltip(Slot(dialog, 0)));
    EXPECT_FALSE(FrameHasTooltip(Slot(dialog, 2))) << "an empty slot explains nothing";
    // Another agent's bar changing leaves the slots; the own one's shows.
    for (CharCliHotKeyState& state : CharCliCtx().hotKeyStates)
        if (state.agent == ME_AGENT)
            state.keys[7].skill = 50;
    const uint32_t hero[1] = {ME_AGENT + 1};
    // The stored bar already has 50 in its last key, so a dialog that ignored the agent in the
    // message would show it here and fail the next check.
    FrameBroadcastMsg(UI_MSG_CHAR_HOTKEYS, hero, nullptr);
    EXPECT_EQ(SlotSkills(dialog)[7], 0u);
    const uint32_t own[1] = {ME_AGENT};
    FrameBroadcastMsg(UI_MSG_CHAR_HOTKEYS, own, nullptr);
    EXPECT_EQ(SlotSkills(dialog)[7], 50u);
}

} // namespace

} // namespace gmskplace_test
