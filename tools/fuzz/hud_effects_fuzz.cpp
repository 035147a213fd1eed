// libFuzzer target for the game-event handlers of the effect monitors ("Effects" and
// "SkillUpkeep"), the skill monitor and warm-up, the damage monitor, the weapon bar and an agent
// status dot. The windows stand for the controlled character while the input plays a run of
// operations, each a selector byte and its record: buffs added, extended and removed on the
// character or kept by it, counts, morale, the progress pair and mission bits, skills started,
// used at once, interrupted and completed by any agent, selection changes and removed views,
// damage, weapon-set events, icon releases, status and combo changes, preference flags, ticks
// and renders. Whatever the servers put in the words, no handler reaches an assertion or
// touches memory it does not own.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmagentstatusdot.h"
#include "hv/ui/game/hud/gmdmgmonitor.h"
#include "hv/ui/game/hud/gmeffect.h"
#include "hv/ui/game/hud/gmweaponbar.h"
#include "hv/ui/game/skill/gmskmonitor.h"
#include "hv/ui/game/skill/gmskwarmup.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t ME = 3, ME_AGENT = 40;
constexpr uint32_t SKILL_TABLE = 3433;

// Mostly the controlled character or a few others, now and then any word.
uint32_t Agent(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0x80 ? ME_AGENT : b < 0xF0 ? 40u + b % 8 : in.Word();
}

// Mostly a skill of the table, now and then 0 or any word.
uint32_t Skill(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xE0 ? 1 + in.Word() % (SKILL_TABLE - 1) : (b & 1 ? 0 : in.Word());
}

// The words of a record: agent and skill where the handlers expect them, the rest as given.
struct Record {
    uint32_t words[16];
};

Record Words(FuzzReader& in) {
    Record r = {};
    r.words[0] = Agent(in);
    r.words[1] = Skill(in);
    for (uint32_t i = 2; i < 16; ++i)
        r.words[i] = in.Byte() < 0x80 ? in.Byte() : in.Word();
    return r;
}

void Broadcast(uint32_t msgId, const void* arg) {
    FrameBroadcastMsg(msgId, arg, nullptr);
}

void Operate(FuzzReader& in, uint32_t parent) {
    Record r = Words(in);
    switch (in.Byte() % 22) {
    case 0:
    case 1: { // a buff on an agent, timed or kept by a source
        CharCliBuffTarget target = {r.words[1], r.words[2],
                                    r.words[3], in.Byte() & 1 ? Agent(in) : 0,
                                    in.Float(), r.words[4]};
        const CharCliBuffEvent event = {r.words[0], &target};
        Broadcast(UI_MSG_CHAR_BUFF_TARGET_ADD, &event);
        return;
    }
    case 2: { // extended: {buff, value, duration}
        uint32_t words[3] = {r.words[3] % 64, r.words[2], 0};
        const float duration = in.Float();
        std::memcpy(&words[2], &duration, sizeof duration);
        Broadcast(UI_MSG_CHAR_BUFF_TARGET_EXTEND, words);
        return;
    }
    case 3:
        Broadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVE,
                  reinterpret_cast<const void*>(uintptr_t(r.words[3] % 64)));
        return;
    case 4: { // a buff the character keeps up on an agent
        const CharCliBuffSource source = {r.words[1], r.words[2], r.words[3] % 64, Agent(in)};
        const CharCliBuffEvent event = {r.words[0], &source};
        Broadcast(UI_MSG_CHAR_BUFF_SOURCE_ADD, &event);
        return;
    }
    case 5: {
        const uint32_t words[2] = {r.words[0], r.words[3] % 64};
        Broadcast(UI_MSG_CHAR_BUFF_SOURCE_REMOVE, words);
        return;
    }
    case 6:
        Broadcast(UI_MSG_CHAR_EFFECT, r.words + 2);
        return;
    case 7:
        Broadcast(UI_MSG_CHAR_MORALE, r.words);
        return;
    case 8:
        Broadcast(UI_MSG_CHAR_SERVER_PAIR, r.words + 2);
        return;
    case 9: { // a mission bit of set 3: {0, 1, entry}
        const CharCliLocationTagEvent tag = {0, 1, r.words + 2};
        Broadcast(UI_MSG_CHAR_LOCATION_TAG, &tag);
        return;
    }
    case 10: { // a skill started: {agent, skill, activation seconds, ...}
        const float seconds = in.Byte() < 0xC0 ? float(in.Byte()) / 16 : in.Float();
        std::memcpy(&r.words[2], &seconds, sizeof seconds);
        Broadcast(GM_SKILL_EVENT_STARTED, r.words);
        return;
    }
    case 11:
        Broadcast(GM_SKILL_EVENT_INSTANT, r.words);
        return;
    case 12:
        Broadcast(in.Byte() & 1 ? GM_SKILL_EVENT_INTERRUPTED : GM_SKILL_EVENT_COMPLETED, r.words);
        return;
    case 13:
        Broadcast(AV_MSG_SELECTION_CHANGED, r.words);
        return;
    case 14:
        Broadcast(AV_MSG_CHAR_VIEW_REMOVED, reinterpret_cast<const void*>(uintptr_t(r.words[0])));
        return;
    case 15: { // damage the character took: {amount, skill}
        const GmDamageRecord damage = {r.words[2], r.words[1]};
        Broadcast(GM_DAMAGE_EVENT, &damage);
        return;
    }
    case 16: {
        const uint32_t event[2] = {r.words[2], r.words[3] % 8};
        const uint32_t ids[3] = {ITEM_EVENT_SET_SELECTED, ITEM_EVENT_SET_CHANGED,
                                 ITEM_EVENT_VALUE_315};
        Broadcast(ids[in.Byte() % 3], event);
        return;
    }
    case 17:
        Broadcast(UI_MSG_ICON_RELEASED, r.words + 2);
        return;
    case 18: { // status: {agent, status bits, changed bits}; combo: {agent, state}
        const uint32_t status[3] = {r.words[0], r.words[2], r.words[3]};
        Broadcast(in.Byte() & 1 ? AV_MSG_STATUS_CHANGED : AV_MSG_COMBO_STATE, status);
        return;
    }
    case 19: {
        const uint32_t flag[2] = {in.Byte() % 96u, in.Byte() & 1u};
        Broadcast(PREF_MSG_FLAG_CHANGED, flag);
        return;
    }
    case 20:
        FuzzFrameScene::Tick(1 + in.Byte() * 20u);
        return;
    default:
        FuzzFrameScene::Render(parent, float(in.Byte()) / 32);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    PrefStateReset();
    PrefGetState().initialized = 1;
    GmContextCreate(); // the help guide hears of the effects' skills
    CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
    MissionCliGetContext()->playerId = ME;
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    const uint32_t parent = scene.Parent();
    const auto make = [&](uint32_t code, uint32_t styles, FrameProc proc, FramePoint pos,
                          FramePoint extent) {
        const uint32_t frame = FrameCreate(parent, styles, code, proc, 0, nullptr);
        FrameSetRect(frame, pos, extent);
        return frame;
    };
    const uint32_t effects = make(75, 0, GmEffectProc, {100, 100}, {300, 40});
    const uint32_t upkeep = make(76, GM_EFFECT_STYLE_UPKEEP, GmEffectProc, {100, 200}, {300, 40});
    for (uint32_t window : {effects, upkeep})
        FrameSendMsg(window, GM_EFFECT_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(ME_AGENT)), nullptr);
    make(102, 0, GmSkillMonitorProc, {400, 300}, {300, 80});
    make(103, 0, GmSkillWarmupProc, {400, 400}, {300, 40});
    make(104, 0, GmDamageMonitorProc, {0, 300}, {200, 300});
    make(14, 0, GmWeaponBarProc, {700, 0}, {300, 100});
    const uint32_t dot = make(113, 0, GmAgentStatusDotProc, {0, 0}, {40, 40});
    FrameSendMsg(dot, GM_STATUS_DOT_MSG_SET_AGENT,
                 reinterpret_cast<const void*>(uintptr_t(ME_AGENT)), nullptr);
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, parent); });
    FrameDestroyChildren(parent);
    GmContextDestroy();
    ItemCliReset();
    return 0;
}
