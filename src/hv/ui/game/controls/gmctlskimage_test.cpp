// The skill image frame: the class holds the cache and the empty slot's icon while it lives,
// each control holds exactly one reference for the icon of its skill.
#include "hv/ui/game/controls/gmctlskimage.h"

#include <gtest/gtest.h>

#include <map>

#include "hv/agentview/avapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constskilltest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskimageeffect.h"
#include "hv/ui/game/controls/gmctlskimagelook.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/uiapi.h"

namespace gmctlskimagetest {

// Loads per file id since SetUp emptied the map. A cache hit leaves the count alone, so a test can
// tell a kept icon from one that was loaded again.
std::map<uint32_t, int> s_loads;
char s_textures[256];

// The handles are only addresses within s_textures, so the second function has nothing to free.
// File ids equal modulo 256 get the same address, so the tests tell icons apart by file id and not
// by handle.
const Controls::TextureCacheLoader FAKE = {
    [](uint32_t fileId, const uint32_t*) {
        ++s_loads[fileId];
        return reinterpret_cast<HandleRec*>(&s_textures[fileId % 256]);
    },
    [](HandleRec*) {},
    [](HandleRec* texture) { return texture; },
};

class GmCtlSkillImage : public uictltest::UiControlTest {
protected:
    // The fake goes in before the base fixture starts because the loader counts for new caches
    // only; a cache made earlier would keep the loader it was made with. TearDown runs the other
    // way round.
    void SetUp() override {
        s_loads.clear();
        GmCtlSkillImageSetLoaderForTest(&FAKE);
        UiControlTest::SetUp();
    }
    void TearDown() override {
        UiControlTest::TearDown();
        GmCtlSkillImageSetLoaderForTest(nullptr);
    }
    // The cache pointer is null while nobody holds the cache, so call this only while a skill
    // image lives.
    static uint32_t Refs(uint32_t fileId) {
        return GmCtlSkillImageGetCache()->GetReferences(fileId);
    }
    static void SetSkill(uint32_t image, uint32_t skill) {
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
    }
    // Two skills of the demo table with icons of their own.
    static void TwoSkills(uint32_t* a, uint32_t* b) {
        *a = *b = 0;
        // Starts at 1 because 0 is the empty slot. With icons 0, 7, 7, 9 for skills 1 to 4, a
        // becomes 2, skill 3 is passed over for sharing a's icon, and b becomes 4.
        for (uint32_t skill = 1; skill < SKILLS && !*b; ++skill) {
            const uint32_t icon = UiSkillGetIconFileId(skill);
            if (!icon)
                continue;
            if (!*a)
                *a = skill;
            else if (icon != UiSkillGetIconFileId(*a))
                *b = skill;
        }
        // ASSERT_TRUE can only be used in a function returning void, which is why the pair comes
        // back through pointers.
        ASSERT_TRUE(*a && *b) << "the demo table has no two icons";
    }
};

TEST_F(GmCtlSkillImage, EachControlHoldsOneReferenceForItsSkillsIcon) {
    uint32_t a = 0, b = 0;
    TwoSkills(&a, &b);
    const uint32_t iconA = UiSkillGetIconFileId(a), iconB = UiSkillGetIconFileId(b);
    const uint32_t parent = MakeParent();
    const uint32_t first = FrameCreate(parent, 0, 1, GmCtlSkillImageProc, 0, nullptr);
    ASSERT_TRUE(first);
    // Fatal on failure, since Refs below goes through this pointer.
    ASSERT_NE(GmCtlSkillImageGetCache(), nullptr) << "the class holds no cache";
    // This one reference belongs to the class: no skill has been set yet, and the new control
    // itself reports icon 0.
    EXPECT_EQ(Refs(GM_CTL_SKILL_IMAGE_EMPTY_ICON), 1u) << "the empty slot's icon is not held";
    EXPECT_EQ(GmCtlSkillImageGetState(first).iconFileId, 0u) << "an empty slot held an icon";

    SetSkill(first, a);
    SetSkill(first, a);
    EXPECT_EQ(Refs(iconA), 1u) << "the same skill twice took a second reference";
    EXPECT_EQ(s_loads[iconA], 1);
    EXPECT_EQ(GmCtlSkillImageGetState(first).skill, a);

    // Changing the skill gives up the old icon's reference and takes one for the new icon. A count
    // of 0 does not drop the record, so iconA must still be cached.
    SetSkill(first, b);
    EXPECT_EQ(Refs(iconA), 0u) << "the old icon is still held";
    EXPECT_TRUE(GmCtlSkillImageGetCache()->IsCached(iconA)) << "a released icon left the cache";
    EXPECT_EQ(Refs(iconB), 1u);
    EXPECT_EQ(GmCtlSkillImageGetState(first).iconFileId, iconB);

    // A second control with the same skill adds a reference but no load: iconB goes from 1 to 2,
    // and back to 1 when that control is destroyed without having been emptied first.
    const uint32_t second = FrameCreate(parent, 0, 2, GmCtlSkillImageProc, 0, nullptr);
    SetSkill(second, b);
    EXPECT_EQ(Refs(iconB), 2u);
    EXPECT_EQ(s_loads[iconB], 1) << "two controls loaded one icon twice";
    FrameDestroy(second);
    EXPECT_EQ(Refs(iconB), 1u) << "a destroyed control kept its reference";

    SetSkill(first, 0);
    EXPECT_EQ(Refs(iconB), 0u);
    EXPECT_EQ(GmCtlSkillImageGetState(first).iconFileId, 0u);
    // iconA has had no holder since the change to b, so a load count still at 1 shows that the
    // icon came from the kept record.
    SetSkill(first, a);
    EXPECT_EQ(s_loads[iconA], 1) << "a cached icon was loaded again";
}

TEST_F(GmCtlSkillImage, FlagsAndAgentAreKept) {
    const uint32_t image = FrameCreate(MakeParent(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, reinterpret_cast<void*>(1),
                 nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW, reinterpret_cast<void*>(1), nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, reinterpret_cast<void*>(42), nullptr);
    GmCtlSkillImageState state = GmCtlSkillImageGetState(image);
    EXPECT_TRUE(state.desaturated);
    EXPECT_TRUE(state.idleGlow);
    EXPECT_EQ(state.agent, 42u);
    // The flag is the pointer value itself, so null switches it off.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, nullptr, nullptr);
    EXPECT_FALSE(GmCtlSkillImageGetState(image).desaturated);
}

// For messages whose parameter is the pointer value. With 0 it sends a null pointer, which the
// messages taking a pair read as no pair.
void Send(uint32_t image, uint32_t msg, uintptr_t value) {
    FrameSendMsg(image, msg, reinterpret_cast<void*>(value), nullptr);
}

// False both for a missing child and for one that exists but is hidden. Where a test has to prove
// that an overlay was removed, it asks FrameGetChild directly.
bool Shows(uint32_t image, uint32_t child) {
    const uint32_t id = FrameGetChild(image, child);
    return id && FrameIsShown(id);
}

TEST_F(GmCtlSkillImage, OnOffOverlaysComeAndGo) {
    const uint32_t image = FrameCreate(MakeParent(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
    // The message numbers are the hot-key flag, unavailable, mark, hover, pending, active and drop
    // target, in that order, each beside the child code of its overlay.
    const struct {
        uint32_t msg, child;
    } switches[] = {{75, 0}, {78, 4}, {79, 5}, {81, 8}, {82, 9}, {83, 10}, {85, 14}};
    // Each overlay is switched off before the next one is switched on, so none can hide another.
    for (const auto& sw : switches) {
        Send(image, sw.msg, 1);
        EXPECT_TRUE(Shows(image, sw.child)) << "message " << sw.msg;
        Send(image, sw.msg, 0);
        EXPECT_FALSE(FrameGetChild(image, sw.child)) << "message " << sw.msg;
    }
    // The capture burst is overlay child 2.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
    EXPECT_TRUE(FrameGetChild(image, 2)) << "no capture burst";
    // The key label stays for any key and goes with "no key".
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 0);
    EXPECT_TRUE(FrameGetChild(image, 6));
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 117);
    EXPECT_FALSE(FrameGetChild(image, 6));
    // 117 is the last accepted value and means no key, so 118 is the first that must stop the
    // program.
    EXPECT_DEATH(Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 118), "key <= KEYS");
    EXPECT_DEATH(Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_DECAY, 0), "seconds");
}

TEST_F(GmCtlSkillImage, AdrenalineRechargeAndDurationOverlays) {
    const uint32_t image = FrameCreate(MakeParent(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
    const uint32_t empty[2] = {0, 5}, full[2] = {5, 5};
    // The pair is current and total: 0 of 5 still needs the overlay, to draw the empty look, while
    // 5 of 5 needs none.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, empty, nullptr);
    EXPECT_TRUE(Shows(image, 1)) << "{0, 5} shows no empty fill";
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, full, nullptr);
    EXPECT_FALSE(FrameGetChild(image, 1)) << "{5, 5} kept the fill";
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, empty, nullptr);
    // Sends null after an unfilled pair has put the overlay back, so it is the null that removes
    // it.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
    EXPECT_FALSE(FrameGetChild(image, 1)) << "no pair kept the fill";

    const float running[2] = {3, 10}, over[2] = {0, 10};
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, running, nullptr);
    EXPECT_TRUE(Shows(image, 3));
    // Nothing remaining out of 10 seconds counts as over, so the child is removed rather than
    // shown empty.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, over, nullptr);
    EXPECT_FALSE(FrameGetChild(image, 3));

    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, running, nullptr);
    // Fatal on failure, because the notification that follows is sent from this child.
    ASSERT_TRUE(Shows(image, 12));
    // The clock's end, told by the clock, removes it.
    FrameNotify(FrameGetChild(image, 12), 6, 0, 0);
    EXPECT_FALSE(FrameGetChild(image, 12)) << "the clock outlived its end";
    // A new pair after the end makes a new clock, and a pair with nothing remaining removes it
    // without the clock having to report its end.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, running, nullptr);
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, over, nullptr);
    EXPECT_FALSE(FrameGetChild(image, 12));
}

// The veil hides the clock, the clock the pending mark; the glow only over a quiet image.
TEST_F(GmCtlSkillImage, OverlaysArbitrateAsTheyChange) {
    const uint32_t image = FrameCreate(MakeParent(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW, 1);
    EXPECT_TRUE(Shows(image, 11)) << "a quiet image shows no glow";
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 1);
    EXPECT_FALSE(FrameGetChild(image, 11)) << "the glow stayed beside the pending mark";
    const float running[2] = {3, 10};
    // The pending mark is only hidden by the clock and its flag stays set, so it can return below
    // when the clock ends.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, running, nullptr);
    EXPECT_TRUE(Shows(image, 12));
    EXPECT_FALSE(Shows(image, 9)) << "the pending mark showed over the clock";
    const uint32_t fill[2] = {1, 5};
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, fill, nullptr);
    EXPECT_TRUE(Shows(image, 1)) << "the fill hid beside the clock";
    // The veil hides both the clock and the fill. Neither is forgotten: the clock is back as soon
    // as the veil goes, without a new pair being sent.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 1);
    EXPECT_TRUE(Shows(image, 4));
    EXPECT_FALSE(Shows(image, 12));
    EXPECT_FALSE(Shows(image, 1)) << "the fill showed under the veil";
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, 0);
    EXPECT_TRUE(Shows(image, 12)) << "the clock stayed hidden after the veil";
    FrameNotify(FrameGetChild(image, 12), 6, 0, 0);
    EXPECT_TRUE(Shows(image, 9)) << "the pending mark stayed hidden after the clock";
    // With the pending mark gone the fill of 1 of 5 is still up, and that alone keeps the glow
    // away until the null pair removes it.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, 0);
    EXPECT_FALSE(FrameGetChild(image, 11)) << "the glow came back beside the fill";
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, 0);
    EXPECT_TRUE(Shows(image, 11)) << "the glow did not come back";
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW, 0);
    EXPECT_FALSE(FrameGetChild(image, 11));
}

// The game the requirement markers read: the controlled agent 5 with inventory 70, a foe
// targeted (agent 9), its combo state, status bits and the weapon type the test sets.
struct FakeGame {
    // The defaults describe a foe as the target with no combo state and an agent without a weapon,
    // so a requirement of either kind fails at first.
    uint32_t target = 9, allegiance = 3, combo = 0, status = 0, weaponType = 0;
    bool observer = false;
};
FakeGame s_game;

// The functions read s_game when they are called, so a test changes the game by assigning its
// fields. Only agent 5 ever holds a weapon, and only agents 8 and 9 have a view.
const GmCtlSkillRequirementSources FAKE_SOURCES = {
    .controlledAgent = [] { return 5u; },
    .target = [] { return s_game.target; },
    .hasView = [](uint32_t agent) -> uint32_t { return agent == 9 || agent == 8; },
    .allegiance = [](uint32_t) { return s_game.allegiance; },
    .comboState = [](uint32_t) { return s_game.combo; },
    .status = [](uint32_t) { return s_game.status; },
    .isObserver = [] { return s_game.observer; },
    .weaponItemType = [](uint32_t agent) { return agent == 5 ? s_game.weaponType : 0u; },
};

// An inventory id of 0 means none, which is what agent 6 gets in the test of another agent.
const GmCtlSkillServices INVENTORIES = {
    .agentInventory = [](uint32_t agent) { return agent == 5 ? 70u : 0u; },
};

class GmCtlSkillImageRequirements : public GmCtlSkillImage {
protected:
    static constexpr uint32_t SKILL = 1, MARKERS = GM_CTL_SKILL_OVERLAY_REQUIREMENTS;
    void SetUp() override {
        // The fake game is reset and both tables are installed before the base fixture starts, so
        // whatever is created later finds them in place.
        s_game = {};
        GmCtlSkillImageSetRequirementSourcesForTest(&FAKE_SOURCES);
        GmCtlSkillServicesInstall(&INVENTORIES);
        GmCtlSkillImage::SetUp();
        // Needs the foe's combo state 1 (bit 2) and a weapon of kind 1 (item type 2); provides
        // no combo.
        ConstSkillRow& row = m_rows.Plain(SKILL);
        row.words[CONST_SKILL_WORD_TYPE] = 0;
        constskilltest::SkillRows::SetByte(row, CONST_SKILL_BYTE_COMBO_PROVIDED, 0);
        row.words[CONST_SKILL_WORD_COMBO_REQUIREMENT] = 2;
        row.words[CONST_SKILL_WORD_WEAPON_REQUIREMENT] = 1;
    }
    void TearDown() override {
        GmCtlSkillImage::TearDown();
        GmCtlSkillServicesInstall(nullptr);
        GmCtlSkillImageSetRequirementSourcesForTest(nullptr);
    }
    // Agent 5 is the controlled agent of FAKE_SOURCES, so both the combo and the weapon
    // requirement apply to the image.
    uint32_t Make(uint32_t style) {
        const uint32_t image = FrameCreate(MakeParent(), style, 1, GmCtlSkillImageProc, 0, nullptr);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, 5);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILL);
        return image;
    }
    // -1: no markers; else the markers' failed flag.
    static int Failed(uint32_t image) {
        const uint32_t markers = FrameGetChild(image, MARKERS);
        if (!markers)
            return -1;
        // 7 is neither of the flag's two values, so a query that nobody answers shows up as a
        // wrong result and does not pass for 0 or 1.
        uint32_t failed = 7;
        FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET, nullptr, &failed);
        return int(failed);
    }
    static void Event(uint32_t event, std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> w(words);
        FrameBroadcastMsg(event, w.data(), nullptr);
    }
    constskilltest::SkillRows m_rows;
};

TEST_F(GmCtlSkillImageRequirements, ABarSlotWarnsUntilTheComboAndTheWeaponAreThere) {
    const uint32_t slot = Make(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS);
    EXPECT_EQ(Failed(slot), 1) << "no combo and no weapon: the slot warns";

    // The fake game changes before the event goes out, so an image that looks again because of the
    // event finds the new state.
    s_game.combo = 1;
    Event(AV_MSG_COMBO_STATE, {9, 1});
    EXPECT_EQ(Failed(slot), 1) << "the weapon is still missing";

    // The weapon is already the right one here. If either of the next two events made the slot
    // look again, it would read -1; staying at 1 proves that the inventory in the first word and
    // the slot in the third are both checked.
    s_game.weaponType = 2;
    Event(ITEM_EVENT_EQUIPPED, {71, 300, 0, 1});
    EXPECT_EQ(Failed(slot), 1) << "another inventory's weapon counted";
    Event(ITEM_EVENT_EQUIPPED, {70, 300, 1, 1});
    EXPECT_EQ(Failed(slot), 1) << "an off-hand item counted as the weapon";
    Event(ITEM_EVENT_EQUIPPED, {70, 300, 0, 1});
    EXPECT_EQ(Failed(slot), -1) << "everything met: a warning slot shows no markers";

    // The target's combo state goes: only the target's own status change is heard.
    s_game.combo = 0;
    Event(AV_MSG_STATUS_CHANGED, {8, 0, 0x80});
    EXPECT_EQ(Failed(slot), -1) << "a status change of another agent re-evaluated";
    Event(AV_MSG_STATUS_CHANGED, {9, 0, 0x80});
    EXPECT_EQ(Failed(slot), 1);

    // A friend as the target meets nothing; a new selection is heard.
    s_game.combo = 1;
    s_game.allegiance = 1;
    Event(AV_MSG_SELECTION_CHANGED, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Failed(slot), 1) << "a friend's combo state met the requirement";
    s_game.allegiance = 2;
    Event(AV_MSG_SELECTION_CHANGED, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Failed(slot), -1);

    // An observer never fails the weapon; taking the weapon off is heard.
    s_game.observer = true;
    s_game.weaponType = 0;
    Event(ITEM_EVENT_UNEQUIPPED, {70, 300, 0});
    EXPECT_EQ(Failed(slot), -1) << "an observer's slot warned of the weapon";
    s_game.observer = false;
    Event(ITEM_EVENT_UNEQUIPPED, {70, 300, 0});
    EXPECT_EQ(Failed(slot), 1);

    // Another agent than the controlled one: its combo requirement is not checked, the weapon
    // of an agent without an inventory is missing.
    Send(slot, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, 6);
    EXPECT_EQ(Failed(slot), 1);
    Send(slot, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, 0);
    EXPECT_EQ(Failed(slot), -1) << "the empty slot kept markers";
}

TEST_F(GmCtlSkillImageRequirements, OtherImagesShowTheComboNeededNeverFailAndHearNoEvents) {
    // Without the warning style the combo marker shows for information only, so the flag is 0
    // although neither requirement is met.
    const uint32_t image = Make(0);
    EXPECT_EQ(Failed(image), 0) << "the combo marker shows, nothing fails";
    s_game.combo = 1;
    s_game.weaponType = 2;
    Event(AV_MSG_COMBO_STATE, {9, 1});
    EXPECT_EQ(Failed(image), 0);
    // An image without the style must not receive the events at all; one sent to it directly stops
    // the program.
    EXPECT_DEATH(Send(image, AV_MSG_COMBO_STATE, 0),
                 "GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS");
    // Without an agent only a provided combo would show.
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, 0);
    EXPECT_EQ(Failed(image), -1);
}

TEST_F(GmCtlSkillImage, ASkillPastTheTableIsFatal) {
    const uint32_t image = FrameCreate(MakeParent(), 0, 1, GmCtlSkillImageProc, 0, nullptr);
    // SKILLS is the first id past the table, so this tests the exact bound.
    EXPECT_DEATH(SetSkill(image, SKILLS), "skillId < SKILLS");
}

} // namespace gmctlskimagetest
