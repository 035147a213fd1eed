// libFuzzer target for the windows the missions and the character sheet drive: the completion
// display, the hero commander slots, the character sheet with its attribute list and titles
// page, the mission status, the progress bars and the cinematic effects. The input is a run of
// operations, each a selector byte and its bytes: completion events of the five kinds (notes,
// rewards of any kind and number, medals, completion flags), party hero lists and hero joins
// and leaves, attribute records, points and removals, statistics, faction maxima, titles and
// tiers, the status's texts, notices, clocks and switches, progress records added, changed and
// removed, the cinematic client's events in any order, hints and unlocks queued, ticks and renders.
// The clients fill the records' pointers, so those point at records made from the input. Whatever
// the servers put in the words, nothing reaches an assertion and no slot holds a hero twice.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/cinematic/cli/cinestmt.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/commander/gmherocommander.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmmissionprogress.h"
#include "hv/ui/game/hud/gmmissionstatus.h"
#include "hv/ui/game/notice/gmcinematiceffects.h"
#include "hv/ui/game/notice/gmhint.h"
#include "hv/ui/game/notice/gmquestcomplete.h"
#include "hv/ui/game/notice/gmunlockblurb.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t PLAYER = 3, OTHER = 4, PARTY = 2, AGENT = 40;
constexpr uint32_t HERO_IDS = 10;

// Small numbers mostly, now and then any word.
uint32_t Number(FuzzReader& in, uint32_t below) {
    return in.Byte() < 0xE0 ? in.Byte() % below : in.Word();
}

void Complete(FuzzReader& in) {
    const uint32_t event = UI_MSG_CHAR_COMPLETION_REWARD + in.Byte() % 5;
    const std::u16string notes = in.Byte() & 1 ? std::u16string(TextEncode(Number(in, 2000)))
                                               : in.Text(8); // coded or not: the server's
    std::vector<CharCliReward> rewards(in.Byte() % 4);
    std::vector<uint32_t> words;
    for (CharCliReward& r : rewards) {
        r = {Number(in, 6), Number(in, 600), Number(in, 600), Number(in, 600), {}};
        words.insert(words.end(), {r.kind, r.a, r.b, r.c});
    }
    const uint32_t count = uint32_t(rewards.size());
    switch (event) {
    case UI_MSG_CHAR_COMPLETION_TEXT: {
        const CharCliRewardListEvent r = {notes.c_str(), count, rewards.data(), Number(in, 6)};
        FrameBroadcastMsg(event, &r, nullptr);
        break;
    }
    case UI_MSG_CHAR_COMPLETION_MISSION: {
        const CharCliMissionCompletionEvent r = {0, count, words.data(), in.Byte() % 4u,
                                                 in.Byte() % 4u};
        FrameBroadcastMsg(event, &r, nullptr);
        break;
    }
    default: {
        const CharCliRewardEvent r = {0, count, words.data()};
        FrameBroadcastMsg(event, &r, nullptr);
        break;
    }
    }
}

void Heroes(FuzzReader& in) {
    std::vector<PartyCliHero>& heroes = PartyCliCtx().own->heroes;
    heroes.clear();
    for (uint32_t n = in.Byte() % 10; n > 0; --n) {
        const uint32_t hero = 1 + in.Byte() % HERO_IDS;
        heroes.push_back({100 + hero, in.Byte() % 3 ? PLAYER : OTHER, hero, {}, 0});
    }
}

void Commanders(FuzzReader& in) {
    switch (in.Byte() % 4) {
    case 0:
        Heroes(in);
        GmHeroCommanderSync();
        break;
    case 1:
        GmHeroCommanderAddHero(1 + in.Byte() % HERO_IDS);
        break;
    case 2:
        GmHeroCommanderRemove(1 + in.Byte() % HERO_IDS);
        break;
    default: {
        uint32_t index = in.Byte() % 9;
        while (GmHeroCommanderEnum(&index)) {
        }
        GmHeroCommanderGetSlot(in.Byte() % 9);
        break;
    }
    }
}

void Attributes(FuzzReader& in) {
    switch (in.Byte() % 6) {
    case 0:
        CharCliAttribSet(AGENT, in.Byte() % CHAR_ATTRIBS, Number(in, 14), Number(in, 20));
        break;
    case 1:
        CharCliAttribSetPointsAvail(AGENT, Number(in, 40));
        break;
    case 2:
        CharCliProfessionSet(AGENT, in.Byte() % 12, in.Byte() % 12, 0);
        break;
    case 3: {
        const uint32_t removed[2] = {AGENT, in.Byte() % CHAR_ATTRIBS};
        FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB_REMOVED, removed, nullptr);
        break;
    }
    case 4:
        if (in.Byte() & 1)
            CharCliAttribIncrease(AGENT, in.Byte() % CHAR_ATTRIBS);
        else
            CharCliAttribDecrease(AGENT, in.Byte() % CHAR_ATTRIBS);
        break;
    default:
        GmTipCharAttribText(AGENT, in.Byte() % CHAR_ATTRIBS, uint32_t(in.Byte() & 7) << 12);
        break;
    }
}

void Sheet(FuzzReader& in) {
    switch (in.Byte() % 5) {
    case 0: {
        uint32_t stats[CHAR_STATS];
        for (uint32_t& s : stats)
            s = Number(in, 5000);
        CharCliStatsSetAll(stats);
        break;
    }
    case 1:
        CharCliFactionSet(in.Byte() % 4, Number(in, 10000));
        break;
    case 2: {
        uint32_t words[CHAR_TITLE_WORDS];
        for (uint32_t& w : words)
            w = in.Byte() & 1 ? Number(in, 8) : Number(in, 3000);
        const std::u16string progress =
            in.Byte() & 1 ? std::u16string(TextEncode(950)) : in.Text(6);
        CharCliTitleSet(Number(in, 60), words, progress.c_str(), TextEncode(951));
        break;
    }
    case 3: {
        const std::u16string text = in.Byte() & 1 ? std::u16string(TextEncode(900)) : in.Text(6);
        CharCliTitleTierSet(in.Byte() % 10, in.Byte() % 2, Number(in, 50), text.c_str());
        break;
    }
    default: {
        const uint32_t title[2] = {PLAYER, Number(in, 10)};
        CharCliPlayerSetTitle(title[0], title[1]);
        for (uint32_t t = 0; t < ATTRIB_TITLES; t += 7)
            if (CharCliTitleGetPoints(t))
                AttribTitleTipText(t);
        break;
    }
    }
}

// A server text: coded from the demo texts, or any code units.
std::u16string ServerText(FuzzReader& in) {
    return in.Byte() & 1 ? std::u16string(TextEncode(Number(in, 2000))) : in.Text(8);
}

// The mission status's three entries and what switches them: the party's status text
// (redirect), the tournament notice (party wait), the game clock, the tournament window and
// the battle mode; the leader text as the view sends it.
void Status(FuzzReader& in, uint32_t status) {
    const std::u16string text = ServerText(in);
    switch (in.Byte() % 7) {
    case 0: {
        const PartyCliStatusEvent event = {text.c_str(), Number(in, 4), Number(in, 4000)};
        FrameBroadcastMsg(UI_MSG_PARTY_STATUS_TEXT, &event, nullptr);
        break;
    }
    case 1: {
        const MissionCliTournNoticeMsg notice = {in.Byte() % 5 ? text.c_str() : nullptr,
                                                 Number(in, 16), Number(in, 20), Number(in, 4000)};
        FrameBroadcastMsg(UI_MSG_MISSION_TOURN_NOTICE, &notice, nullptr);
        break;
    }
    case 2: {
        const MissionCliClockMsg clock = {Number(in, 4), Number(in, 16), text.c_str()};
        FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &clock, nullptr);
        break;
    }
    case 3:
        FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
        break;
    case 4: {
        const uint32_t open[1] = {in.Byte() % 2u};
        FrameBroadcastMsg(ATN_EVENT_WINDOW_OPEN, open, nullptr);
        break;
    }
    case 5: {
        const uint32_t mode[1] = {in.Byte() % 2u};
        FrameBroadcastMsg(UI_MSG_PARTY_BATTLE_MODE, mode, nullptr);
        break;
    }
    default:
        if (const uint32_t window = FrameGetChild(status, 0))
            FrameSendMsg(window, GM_MISSION_STATUS_MSG_LEADER,
                         reinterpret_cast<const void*>(uintptr_t(Number(in, 4))), nullptr);
        break;
    }
}

// Progress records as the mission client keeps them, announced as it announces them: added
// and changed for a record it holds, removed before it lets one go.
void Progress(FuzzReader& in) {
    auto& records = MissionCliGetContext()->progress;
    const uint32_t id = in.Byte() % 8;
    if (records.size() <= id)
        records.resize(id + 1);
    auto& record = records[id];
    const uint32_t announced[1] = {id};
    switch (in.Byte() % 3) {
    case 0:
    case 1: {
        const bool added = !record;
        if (added)
            record = std::make_unique<MissionProgressBar>();
        record->id = id;
        record->value = int32_t(in.Word());
        record->word1 = Number(in, 8);
        record->word2 = Number(in, 8);
        record->text1 = ServerText(in);
        record->text2 = ServerText(in);
        record->fill = float(int(in.Byte()) - 32) / 160; // past either end now and then
        record->rate = float(int(in.Byte()) - 128) / 64;
        FrameBroadcastMsg(added ? UI_MSG_MISSION_PROGRESS_ADDED : UI_MSG_MISSION_PROGRESS_CHANGED,
                          announced, nullptr);
        break;
    }
    default:
        if (!record)
            break;
        FrameBroadcastMsg(UI_MSG_MISSION_PROGRESS_REMOVED, announced, nullptr);
        record.reset();
        break;
    }
}

// The cinematic client's events in any order: starts and resumes, ends, subtitles, fades,
// the skip count and the bars key.
void Cinematic(FuzzReader& in) {
    switch (in.Byte() % 8) {
    case 0:
        FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN,
                          reinterpret_cast<const void*>(uintptr_t(in.Byte() % 2)), nullptr);
        break;
    case 1:
        FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr);
        break;
    case 2: {
        const std::u16string text = ServerText(in);
        const CineCliTextEvent event = {text.c_str(), Number(in, 20000)};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_TEXT, &event, nullptr);
        break;
    }
    case 3: {
        // Colour and mode come from the client's own table, whatever the script names.
        const CineFadeColor colour = CineFadeColorGet(in.Byte() % CINE_FADE_COLORS);
        const CineCliFadeEvent event = {float(int(in.Byte()) - 32) / 16, colour.colour,
                                        colour.mode};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_FADE_COLOR, &event, nullptr);
        break;
    }
    case 4: {
        const float seconds = float(int(in.Byte()) - 32) / 16;
        FrameBroadcastMsg(UI_MSG_CINEMATIC_FADE_CLEAR, &seconds, nullptr);
        break;
    }
    case 5: {
        const CineCliValueEvent count = {Number(in, 8), Number(in, 8)};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_VALUE, &count, nullptr);
        break;
    }
    case 6:
        FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN_FLAG, nullptr, nullptr);
        break;
    default: {
        const uint32_t bars[1] = {in.Byte() % 2u};
        FrameBroadcastMsg(GM_MSG_CINEMATIC_BARS, bars, nullptr);
        break;
    }
    }
}

// A hint as the view queues it: once per hint id, the record read while its window is made.
void Hint(FuzzReader& in, uint32_t queue) {
    const std::u16string text = ServerText(in);
    const CharCliHintEvent hint = {Number(in, 12), text.c_str(), in.Byte() & 1 ? 0 : in.Word(),
                                   Number(in, 9000), Number(in, 16)};
    uint32_t queued = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET,
                 reinterpret_cast<const void*>(uintptr_t(hint.hintId)), &queued);
    if (queued)
        return;
    const UiPlacementItem item = {0, hint.hintId, GmHintProc, reinterpret_cast<uintptr_t>(&hint)};
    uint32_t made = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &item, &made);
}

// An unlock as the view queues it: the account's hero, PvP item, mission and skill records,
// only those naming something the tables know (the view refuses the rest before queueing).
void Unlock(FuzzReader& in, uint32_t queue) {
    const std::u16string name = ServerText(in), description = ServerText(in);
    const uint32_t words[4] = {Number(in, 4000), in.Word(), in.Word(), in.Word()};
    const AccountCliPvpUnlockedMsg item = {Number(in, 40), in.Byte() & 1 ? name.c_str() : nullptr,
                                           in.Byte() & 1 ? description.c_str() : nullptr,
                                           in.Byte() & 1 ? 0 : in.Word()};
    const uint32_t type = in.Byte() % GM_UNLOCK_TYPES;
    const GmUnlock unlock = {type, type == GM_UNLOCK_ITEM ? static_cast<const void*>(&item)
                                                          : static_cast<const void*>(words)};
    if (!GmUnlockIsValid(unlock))
        return;
    const UiPlacementItem queued = {0, 0, GmUnlockBlurbProc, reinterpret_cast<uintptr_t>(&unlock)};
    uint32_t made = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &queued, &made);
}

void Operate(FuzzReader& in, uint32_t parent, uint32_t status, uint32_t hints, uint32_t unlocks) {
    switch (in.Byte() % 11) {
    case 10:
        if (unlocks)
            Unlock(in, unlocks);
        break;
    case 9:
        if (hints)
            Hint(in, hints);
        break;
    case 6:
        Status(in, status);
        break;
    case 7:
        Progress(in);
        break;
    case 8:
        Cinematic(in);
        break;
    case 0:
        Complete(in);
        break;
    case 1:
        Commanders(in);
        break;
    case 2:
        Attributes(in);
        break;
    case 3:
        Sheet(in);
        break;
    case 4:
        MissionCliGetContext()->map = in.Byte() % 3;
        MissionCliGetContext()->missionId = Number(in, 900);
        MissionCliGetContext()->stateFlags = in.Byte() % 2;
        break;
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 40);
        FuzzFrameScene::Render(parent, float(in.Byte()) / 128);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    PrefStateReset();
    PrefGetState().initialized = 1; // the slots' window preferences: all closed
    GmContextCreate();
    MissionCliGetContext()->playerId = PLAYER;
    auto party = std::make_unique<PartyCliParty>();
    party->partyId = PARTY;
    party->players = {{PLAYER, 0, 0}, {OTHER, 0, 0}};
    PartyCliContext& parties = PartyCliCtx();
    parties.parties.resize(PARTY + 1);
    parties.own = party.get();
    parties.parties[PARTY] = std::move(party);
    for (uint32_t hero = 1; hero <= HERO_IDS; ++hero) {
        CharCliHeroDataDesc desc = {};
        desc.hero = hero;
        CharCliHeroDataAdd(desc);
        if (hero % 3)
            CharCliHeroActivate(hero, 100 + hero, 0, 0);
    }
    CharCliAttribStateAdd(AGENT, 10, 30);
    CharCliProfessionSet(AGENT, 1, 2, 0);
    const uint32_t parent = scene.Parent();
    // The completion display as the game view makes it, the sheet and a list of the agent.
    const uint32_t display = FrameCreate(parent, 0x80, 8, GmQuestCompleteProc, 0, nullptr);
    const uint32_t sheet = FrameCreate(parent, 0, 9, Attributes, 0, nullptr);
    FrameSetRect(sheet, {100, 100}, {300, 500});
    const uint32_t list = FrameCreate(parent, 0, 10, AttribListProc, 0, nullptr);
    FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, reinterpret_cast<const void*>(uintptr_t(AGENT)),
                 nullptr);
    const uint32_t titles = FrameCreate(parent, 0, 11, AttribTitlesProc, 0, nullptr);
    // The mission status, progress bars and cinematic effects as the view makes them.
    const uint32_t status = FrameCreate(parent, 0, 12, UiPlacementContainerProc, 0, nullptr);
    if (status)
        UiPlacementContainerAdd(status, 0, 0, GmMissionStatusProc, 0);
    const uint32_t progress = FrameCreate(parent, 0, 13, GmMissionProgressProc, 0, nullptr);
    const uint32_t cinematic =
        FrameCreate(parent, FRAME_STYLE_FILL, 14, GmCinematicEffectsProc, 0, nullptr);
    const UiFrameQueueParams hintQueue = {1};
    const uint32_t hints = FrameCreate(parent, 0, 15, UiFrameQueueProc,
                                       reinterpret_cast<uintptr_t>(&hintQueue), nullptr);
    const uint32_t unlocks = FrameCreate(parent, 0, 16, UiFrameQueueProc,
                                         reinterpret_cast<uintptr_t>(&hintQueue), nullptr);
    FuzzFrameScene::Tick(16);

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, parent, status, hints, unlocks); });

    // No hero holds two slots, and every slot's hero has its record there.
    const GmContext& context = GmContextGet();
    for (uint32_t slot = 0; slot < GM_HERO_COMMANDER_SLOTS; ++slot) {
        const uint32_t hero = context.heroCommanderSlot[slot];
        if (!hero)
            continue;
        const GmHeroCommander* commander = GmHeroCommanderFind(hero);
        if (!commander || commander->slotIndex != slot)
            __builtin_trap();
    }
    for (uint32_t id : {display, sheet, list, titles, status, progress, cinematic, hints, unlocks})
        if (id && FrameIsValid(id))
            FrameDestroy(id);
    MissionCliGetContext()->progress.clear();
    PartyCliReset();
    GmContextDestroy();
    PrefStateReset();
    return 0;
}
