// The game interface's entry points that are functions of the constant tables and the
// clients' state.
#include "hv/ui/game/core/gmcore.h"

#include <algorithm>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmcoreint.h"

namespace {

constexpr uint32_t API_TEXT_NONE = 100298;

// Mission 38's map type follows three missions done in either bit set (bits 116-118).
constexpr uint32_t MISSION_SPLIT = 38;
constexpr unsigned SPLIT_WORD = 3;
constexpr uint32_t SPLIT_BITS[] = {0x100000, 0x200000, 0x400000};
constexpr unsigned MISSION_SET_NORMAL = 0; // the first set of each pair
constexpr unsigned MISSION_SET_ALT = 2;
constexpr uint32_t MAP_TYPE_SPLIT_DONE = 5;
constexpr uint32_t MAP_TYPE_LOCKED = 10;
// A mission of worlds 4 and 5 behind a quest stays locked until the quest is done.
constexpr uint32_t LOCKED_WORLDS[] = {4, 5};
constexpr uint32_t MISSION_FLAG_QUEST_LOCKED = 0x100;
constexpr uint32_t QUEST_NONE = 1440;

constexpr float READ_SECONDS_BASE = 1.0f;
constexpr float READ_SECONDS_PER_CHAR = 0.075f;

// Upgrade kinds by item type: the text with flag 0x10000 (A), else with 0x100000 (B), else the
// last column.
constexpr uint32_t ITEM_FLAG_UPGRADE_ANY = 0x4000000;
constexpr uint32_t ITEM_FLAG_UPGRADE_A = 0x10000;
constexpr uint32_t ITEM_FLAG_UPGRADE_B = 0x100000;
constexpr uint32_t TEXT_UPGRADE_ANY = 39906;
struct ItemAction {
    uint32_t type;
    uint32_t withA, withB, without;
};
constexpr ItemAction ITEM_ACTIONS[] = {
    {0, 53717, 8629, 8629},
    {4, 53717, 8629, 8629},
    {7, 53717, 8629, 8629},
    {13, 53717, 8629, 8629},
    {16, 53717, 8629, 8629},
    {19, 53717, 8629, 8629},
    {2, 8624, 8636, API_TEXT_NONE},
    {5, 8625, 8637, API_TEXT_NONE},
    {15, 8626, 8638, API_TEXT_NONE},
    {26, 8627, 8639, API_TEXT_NONE},
    {27, 8628, 8640, API_TEXT_NONE},
    {32, 21694, 21697, API_TEXT_NONE},
    {35, 39535, 39539, API_TEXT_NONE},
    {36, 39536, 39540, API_TEXT_NONE},
    {12, API_TEXT_NONE, 39659, API_TEXT_NONE},
    {22, API_TEXT_NONE, 39660, API_TEXT_NONE},
    {24, API_TEXT_NONE, 39661, API_TEXT_NONE},
};

// Types 12, 22 and 24 know only the second kind: flag A alone names nothing.
uint32_t ItemActionOf(const ItemAction& action, uint32_t flags) {
    if ((flags & ITEM_FLAG_UPGRADE_A) && action.withA != API_TEXT_NONE)
        return action.withA;
    return (flags & ITEM_FLAG_UPGRADE_B) ? action.withB : action.without;
}

bool SplitBitsDone() {
    const std::vector<uint32_t>& normal = CharCliGetMissionBitSet(MISSION_SET_NORMAL);
    const std::vector<uint32_t>& alt = CharCliGetMissionBitSet(MISSION_SET_ALT);
    const uint32_t normalWord = normal.size() > SPLIT_WORD ? normal[SPLIT_WORD] : 0;
    const uint32_t altWord = alt.size() > SPLIT_WORD ? alt[SPLIT_WORD] : 0;
    for (uint32_t bit : SPLIT_BITS) {
        if (!((normalWord | altWord) & bit))
            return false;
    }
    return true;
}

bool QuestLocked(uint32_t mission, const ConstMissionClientData& row) {
    const uint32_t world = row.words[CONST_MISSION_WORD_WORLD];
    const uint32_t quest = row.words[CONST_MISSION_WORD_QUEST];
    return std::find(std::begin(LOCKED_WORLDS), std::end(LOCKED_WORLDS), world) !=
               std::end(LOCKED_WORLDS) &&
           (row.words[CONST_MISSION_WORD_FLAGS] & MISSION_FLAG_QUEST_LOCKED) &&
           CharCliMissionTestBits(mission) == 0 && quest != QUEST_NONE &&
           !CharCliQuestIsCompleted(quest);
}

// The own player's agent lies dead: then the view may follow the party's other members.
bool OwnAgentDead() {
    const uint32_t own = CharCliAgentGetControlled();
    return own && (AvCharGetStatus(own) & CHAR_STATUS_DEAD);
}

} // namespace

uint32_t GmMissionGetMapType(uint32_t mission) {
    return GmMissionRowGetMapType(mission, *ConstMissionGetClientData(mission));
}

uint32_t GmMissionRowGetMapType(uint32_t mission, const ConstMissionClientData& row) {
    if (mission == MISSION_SPLIT)
        return SplitBitsDone() ? MAP_TYPE_SPLIT_DONE : MAP_TYPE_LOCKED;
    if (QuestLocked(mission, row))
        return MAP_TYPE_LOCKED;
    return row.words[CONST_MISSION_WORD_TYPE];
}

float GmTextDisplaySeconds(const char16_t* text) {
    ASSERTMSG(text, "text");
    return READ_SECONDS_BASE + READ_SECONDS_PER_CHAR * float(StrLen(text));
}

uint32_t GmItemGetActionText(uint32_t itemType, uint32_t itemFlags) {
    if (itemFlags & ITEM_FLAG_UPGRADE_ANY)
        return TEXT_UPGRADE_ANY;
    for (const ItemAction& action : ITEM_ACTIONS) {
        if (action.type == itemType)
            return ItemActionOf(action, itemFlags);
    }
    return API_TEXT_NONE;
}

bool GmCanWatchPlayer(uint32_t player) {
    if (!player)
        return false;
    if (MissionCliIsObserver())
        return true;
    const uint32_t own = MissionCliGetPlayerId();
    if (!own)
        return false;
    if (player == own)
        return true;
    return OwnAgentDead() && PartyCliFindPlayer(OWN_PARTY, player, nullptr);
}

bool GmCanWatchAgent(uint32_t agent) {
    if (!agent)
        return false;
    if (MissionCliIsObserver())
        return true;
    // A player's character goes by its player.
    if (const uint32_t player = AvCharGetPlayerId(agent))
        return GmCanWatchPlayer(player);
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled)
        return false;
    if (agent == controlled)
        return true;
    if (!(AvCharGetStatus(controlled) & CHAR_STATUS_DEAD))
        return false;
    return PartyCliFindHenchman(OWN_PARTY, agent, nullptr) ||
           PartyCliFindHero(OWN_PARTY, agent, nullptr);
}
