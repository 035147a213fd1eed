// The effect monitors and the weapon bar against the loopback game server playing
// tools/gamepeer/hud-effects.gps: the character's effects arrive as the character client's
// events (two sources of one skill, one extended, the other removed; a maintained effect added
// and dropped; a count; morale up, down and back), the progress pair follows, another agent's
// instant skill reaches the skill monitor, and a click on weapon set 1 sends 48, which the
// server confirms with the item client's selection (231). Once the character holds a bundle, a
// second click on the active set drops it (44). The characters are agents the server creates
// in the agent engine, shown by the agent view: another character's cast and its stop reach the
// skill monitor as the view's skill events, and three hits of one skill the damage monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/gameproto/gameproto.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskprogress.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmdmgmonitor.h"
#include "hv/ui/game/hud/gmeffect.h"
#include "hv/ui/game/hud/gmweaponbar.h"
#include "hv/ui/game/skill/gmskmonitor.h"
#include "hv/ui/game/testkit/gmagenthost.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmeffectscenario_test {

namespace {

constexpr uint32_t AGENT = 1, PLAYER = 41, SKILL = 312, KEPT_BUFF = 21, BUNDLE = 60;
constexpr uint32_t OTHER = 5, INSTANT_SKILL = 313, CAST_SKILL = 314;

struct Heard {
    std::vector<uint32_t> events;
    std::vector<uint32_t> morale;
    std::vector<std::vector<uint32_t>> skillUses; // 39 and 38: {event, agent, skill}
    std::vector<GmDamageRecord> hits;
    bool keptShownWhenDropped = false;
    uint32_t upkeep = 0;
};

Heard& H() {
    static Heard s_heard;
    return s_heard;
}

void Hear(uint32_t msgId, const void* arg, void*) {
    if (msgId < 0x10000000 || msgId > 0x10000200)
        return;
    H().events.push_back(msgId - 0x10000000);
    const auto* words = static_cast<const uint32_t*>(arg);
    if (msgId == UI_MSG_CHAR_MORALE && words)
        H().morale.push_back(words[1]);
    if ((msgId == AV_MSG_SKILL_USED || msgId == AV_MSG_SKILL_STOPPED) && words)
        H().skillUses.push_back({msgId - 0x10000000, words[0], words[1]});
    if (msgId == AV_MSG_DAMAGE_SHOWN && arg)
        H().hits.push_back(*static_cast<const GmDamageRecord*>(arg));
    // The monitor hears the drop after this hook: the icon is still there.
    if (msgId == UI_MSG_CHAR_BUFF_SOURCE_REMOVE && words && words[1] == KEPT_BUFF)
        H().keptShownWhenDropped =
            FrameGetChild(H().upkeep, CTL_EFFECT_UPKEEP_FIRST + KEPT_BUFF) != 0;
}

class EffectScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // the icons' art is read as the program reads it
        m_net.Up();
        GmContextCreate(); // the help guide hears of the effects' skills
        H() = {};
        for (uint32_t set = 0; set < 4; ++set)
            SetFlag(GM_WEAPON_SET_PREF_FIRST + set, 1);
        m_agents.Start();
    }
    void TearDown() override {
        m_agents.Stop();
        FrameSetBroadcastHook(nullptr);
        GmContextDestroy();
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    // The network pumped, the agent view playing what the server's messages queued.
    bool Run(const std::function<bool()>& done) {
        return m_net.Run([&] {
            m_agents.Step();
            return done();
        });
    }
    bool Heard(uint32_t event) const {
        return std::find(H().events.begin(), H().events.end(), event) != H().events.end();
    }
    uint32_t Window(uint32_t parent, uint32_t code, uint32_t styles, FramePoint pos) {
        const uint32_t window = FrameCreate(parent, styles, code, GmEffectProc, 0, nullptr);
        FrameSetRect(window, pos, {300, 40});
        FrameSendMsg(window, GM_EFFECT_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(AGENT)), nullptr);
        return window;
    }

    msclitest::NetScene m_net;
    gmtestkit::AgentHost m_agents;
};

TEST_F(EffectScenario, EffectsAndTheWeaponSetFromTheGameServer) {
    const uint32_t parent = MakeParent();
    const uint32_t effects = Window(parent, 75, 0, {100, 100});
    H().upkeep = Window(parent, 76, GM_EFFECT_STYLE_UPKEEP, {100, 200});
    const uint32_t bar = FrameCreate(parent, 0, 14, GmWeaponBarProc, 0, nullptr);
    FrameSetRect(bar, {700, 0}, {300, 100});
    const uint32_t monitor = FrameCreate(parent, 0, 102, GmSkillMonitorProc, 0, nullptr);
    FrameSetRect(monitor, {100, 300}, {300, 40});
    Step();
    FrameSetBroadcastHook(Hear);
    ASSERT_TRUE(Connect(GAMEPEER_HUD_EFFECTS_SCRIPT));
    const uint32_t damage = FrameCreate(parent, 0, 106, GmDamageMonitorProc, 0, nullptr);
    FrameSetRect(damage, {100, 400}, {300, 3 * GmDamageEntryHeight(damage)});
    Step();
    ASSERT_TRUE(Run([&] { return Heard(108) && Heard(37) && ItemCliCtx().player; }))
        << "the effects, the count, morale, the progress pair and the instant skill arrived";
    ASSERT_TRUE(Run([&] { return H().hits.size() == 3; })) << "three hits shown";

    // Two sources of one skill made one icon; the extended timed one is left.
    const uint32_t icon = FrameGetChild(effects, CTL_EFFECT_SKILL_FIRST + SKILL);
    ASSERT_TRUE(icon);
    const GmEffectSkillIconState state = GmEffectSkillIconGetState(icon);
    EXPECT_EQ(state.instances, 1u) << "the lasting source was removed";
    EXPECT_FLOAT_EQ(state.total, 20.0f) << "the timed source was extended";
    EXPECT_TRUE(state.ticking);
    const std::vector<uint32_t> order = {85, 85, 86, 87, 98, 99, 70, 71, 71, 71, 108};
    std::vector<uint32_t> effectEvents;
    for (uint32_t event : H().events)
        if (std::find(order.begin(), order.end(), event) != order.end())
            effectEvents.push_back(event);
    EXPECT_EQ(effectEvents, order);
    EXPECT_TRUE(H().keptShownWhenDropped) << "the maintained effect showed until it was dropped";
    EXPECT_FALSE(FrameGetChild(H().upkeep, CTL_EFFECT_UPKEEP_FIRST + KEPT_BUFF));
    EXPECT_EQ(H().morale, (std::vector<uint32_t>{104, 90, 100}));
    EXPECT_TRUE(FrameGetChild(effects, GM_EFFECT_CODE_COUNTER)) << "a count of 3";
    Step();
    const uint32_t morale = FrameGetChild(effects, GM_EFFECT_CODE_MORALE);
    EXPECT_TRUE(!morale || !FrameIsShown(morale)) << "morale back at 100 shows nothing";

    // The other agent's instant skill: a monitor of its own, holding one instant entry of the
    // skill (hidden while another agent is selected).
    const uint32_t other = FrameGetChild(monitor, CHILD_MONITOR_FIRST + OTHER);
    ASSERT_TRUE(other) << "a monitor for agent " << OTHER;
    const uint32_t instant = FrameGetChild(other, CHILD_FAST_BOOST_FIRST);
    ASSERT_TRUE(instant) << "an instant entry";
    uint32_t shownSkill = 0;
    FrameSendMsg(instant, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &shownSkill);
    EXPECT_EQ(shownSkill, INSTANT_SKILL);

    // The other agent's cast at the character: the view's start (39), then its stop (38); the
    // agent's monitor holds a timed entry of the cast beside the instant one.
    const std::vector<std::vector<uint32_t>> uses = {{39, OTHER, CAST_SKILL},
                                                     {38, OTHER, CAST_SKILL}};
    EXPECT_EQ(H().skillUses, uses);
    const uint32_t timed = FrameGetChild(other, CHILD_WARMUP_FIRST);
    ASSERT_TRUE(timed) << "a timed entry";
    FrameSendMsg(timed, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &shownSkill);
    EXPECT_EQ(shownSkill, CAST_SKILL);

    // Three hits of skill 312 from the other agent: one entry of the damage monitor, counted 3.
    for (const GmDamageRecord& hit : H().hits)
        EXPECT_EQ(hit.skill, SKILL);
    const uint32_t list = FrameGetChild(damage, GM_DAMAGE_LIST);
    ASSERT_TRUE(list);
    ASSERT_EQ(FrameLookup(list)->children.size(), 1u) << "one entry for one skill";
    const uint32_t entry = FrameLookup(list)->children[0]->id;
    GmDamageRecord held = {};
    FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_GET_SKILL, nullptr, &held);
    EXPECT_EQ(held.skill, SKILL);
    std::u16string count;
    CtlTextGetCodedText(FrameGetChild(entry, GM_DAMAGE_ENTRY_COUNT), &count);
    EXPECT_EQ(count, std::u16string(TextEncodeParams(GM_DAMAGE_TEXT_COUNT, TEXT_PARAM_NUM1, 3, 0)));

    // A click on set 1 asks the server, which selects it.
    const uint32_t slot = FrameGetChild(bar, GM_WEAPON_SLOT_FIRST + 1);
    ASSERT_TRUE(slot);
    FrameMouseMsg mouse = {0, 0, 20, 20, slot, 1, 0};
    IFrameSend(slot, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    ASSERT_TRUE(Run([&] { return Heard(231); })) << "the server confirmed set 1";
    EXPECT_EQ(ItemCliGetCurrentWeaponSet(), 1u);
    EXPECT_TRUE(GmWeaponSlotGetState(slot).active);

    // The server hands the character a bundle; a click on the active set drops it.
    ASSERT_EQ(CharCliAgentGetControlled(), AGENT) << "player " << PLAYER << "'s agent";
    ASSERT_TRUE(Run([&] { return CharCliAgentGetBundle(AGENT) == BUNDLE; }))
        << "the bundle in the character's hands";
    EXPECT_EQ(m_net.Received(CHAR_CLI_DROP_BUNDLE), 0u);
    IFrameSend(slot, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    ASSERT_TRUE(Run([&] { return m_net.Received(CHAR_CLI_DROP_BUNDLE) == 1; }))
        << "the drop request";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace

} // namespace gmeffectscenario_test
