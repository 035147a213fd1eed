// Heroes and pets: the account's hero pool, the heroes active as agents and the pets, as
// the server reports them. Ids come from the server: a hero id outside 1-37, a hero that
// is not in the pool or an agent that is no hero or pet is logged and changes nothing.
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Keeps three tables sorted by key, the pool by hero id and the active heroes and pets by agent,
// and finds entries through that order. A hero must be in the pool before it can be activated;
// activation writes the agent into the pool record, and removal takes it out again. Updates look
// the record up, change it and then, in most cases, broadcast it. Pointers into the tables last
// only until the next insertion or removal.
constexpr uint32_t EQUIP_LOOK_FIRST = 2; // equipment slots 2-6 give look slots 0-4
constexpr uint32_t EQUIP_COSTUME_BODY = 7;
constexpr uint32_t EQUIP_COSTUME_HAT = 8;
// Mask 0x10 shows the costume body and 0x40 the hat; a clear bit leaves the plain equipment in the
// look.
constexpr uint32_t VIS_COSTUME_BODY = 1u << 4;
constexpr uint32_t VIS_COSTUME_HAT = 1u << 6;
// Body pieces 3, 1, 0 and 2 go to look slots 0, 1, 3 and 4; the hat to slot 2.
constexpr struct {
    unsigned lookSlot, piece;
} COSTUME_BODY_SLOTS[] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
constexpr unsigned COSTUME_HAT_SLOT = 2;

// Event record for a pet: its agent and the value that was set.
struct PetPair {
    uint32_t agent, value;
};

std::vector<CharCliHeroData>& Pool() {
    return CharCliCtx().heroData;
}
std::vector<CharCliHero>& Active() {
    return CharCliCtx().heroes;
}
std::vector<CharCliPetRecord>& Pets() {
    return CharCliCtx().pets;
}

CharCliHero* FindHero(uint32_t agent) {
    return CharCliFindSorted(Active(), &CharCliHero::agent, agent);
}
CharCliHeroData* FindData(uint32_t hero) {
    return CharCliFindSorted(Pool(), &CharCliHeroData::hero, hero);
}
CharCliPetRecord* FindPet(uint32_t agent) {
    return CharCliFindSorted(Pets(), &CharCliPetRecord::agent, agent);
}

// A hero id as the pool keys it: 1 up to, not including, HEROES.
bool HeroIdFits(uint32_t hero, const char* operation) {
    if (hero != HERO_UNUSED && hero < HEROES)
        return true;
    LogMsgA(2, "%s (hero %u): Hero id out of range", operation, hero);
    return false;
}

// Null covers both an id out of range and a hero not in the pool. Either has been logged under the
// operation's name, so callers simply return.
CharCliHeroData* PoolHero(uint32_t hero, const char* operation) {
    if (!HeroIdFits(hero, operation))
        return nullptr;
    CharCliHeroData* data = FindData(hero);
    if (!data)
        LogMsgA(2, "%s (hero %u): Hero not in hero pool", operation, hero);
    return data;
}

void CopyName(char16_t (&name)[CHAR_HERO_NAME_CHARS], const char16_t* text) {
    uint32_t i = 0;
    // Stops one short of the array to leave room for the closing zero: a longer name is cut, and a
    // null text gives an empty name.
    for (; text && text[i] && i + 1 < CHAR_HERO_NAME_CHARS; ++i)
        name[i] = text[i];
    name[i] = 0;
}

// The public form borrows the name from the record, so its pointer must not be kept past a rename,
// a removal or another change to the table.
CharCliPet PublicPet(const CharCliPetRecord& record) {
    return {record.agent,        record.owner,
            record.name.c_str(), {record.values[0], record.values[1]},
            record.aiMode,       record.commandTarget};
}

// Removes the active hero of the agent and broadcasts a copy of it; false when none.
bool RemoveHero(uint32_t agent) {
    CharCliHero* hero = FindHero(agent);
    if (!hero)
        return false;
    CharCliHeroData* data = FindData(hero->hero);
    // The pool record is released only if it names this agent, so another agent's activation is
    // not undone.
    if (data && data->agentId == agent)
        data->agentId = 0;
    // Copied before the erase, which moves later heroes down over this place and leaves the
    // pointer unusable.
    const CharCliHero copy = *hero;
    // The pointer's distance from the start of the table is the index to erase. The broadcast
    // follows, so listeners already find the hero gone.
    Active().erase(Active().begin() + (hero - Active().data()));
    CharCliBroadcast(UI_MSG_CHAR_HERO_DEACTIVATE, &copy);
    return true;
}

bool RemovePet(uint32_t agent) {
    CharCliPetRecord* pet = FindPet(agent);
    if (!pet)
        return false;
    Pets().erase(Pets().begin() + (pet - Pets().data()));
    // The record is gone by now, so the event carries just the agent id, in the pointer value.
    CharCliBroadcast(UI_MSG_CHAR_PET_REMOVE, reinterpret_cast<const void*>(uintptr_t(agent)));
    return true;
}

// The look slot of an equipped item: file id and colour mode, dye; 0 and 0 when empty.
void LookOfItem(uint32_t item, uint32_t* file, uint32_t* dye) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    *file = data ? (data->fileId | uint32_t(data->dyeParam) << 16) : 0;
    *dye = data ? data->dyeColors : 0;
}

// Uses the same shift as LookOfItem, so the result can be joined to a costume piece's file id.
uint32_t ColourModeOf(uint32_t item) {
    const ItemCliData* data = ItemCliGetData(item);
    return data ? uint32_t(data->dyeParam) << 16 : 0;
}

uint32_t DyeOf(uint32_t item) {
    const ItemCliData* data = ItemCliGetData(item);
    return data ? data->dyeColors : 0;
}

// Gives 0 both for no item and for an item without data, so callers need a single test before
// looking for a costume set.
uint32_t FileOf(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->fileId : 0;
}

// Costume body and hat over the plain equipment, as the visibility mask shows them; sets
// are per profession, so a character without one shows none.
void ApplyCostumes(CharCliHeroData& data, uint32_t inventory) {
    const uint32_t mask = CharCliGetStatsVisMask();
    // The profession is that of the controlled character, whose equipment is being copied, not
    // that of the hero.
    const uint32_t primary = CharCliProfessionGetPrimary(CharCliAgentGetControlled());
    if (primary == 0 || primary >= CHAR_PROFESSIONS)
        return;
    // Professions count from 1 and the costume columns from 0, so profession 1 reads column 0.
    const unsigned column = primary - 1;
    int shown = 0;
    const uint32_t body = ItemCliGetEquippedItem(inventory, EQUIP_COSTUME_BODY, &shown);
    const unsigned bodySet = FileOf(body) ? ConstCostumeFindBody(FileOf(body), column) : 0;
    // Needs both the mask bit and a known set; otherwise the slots keep the plain items written
    // before. Set 0 means the item is no costume body.
    if ((mask & VIS_COSTUME_BODY) && bodySet) {
        for (const auto& slot : COSTUME_BODY_SLOTS) {
            // Each piece has its own file, but colour mode and dye come from the one costume item
            // and are the same in all four slots.
            data.lookFiles[slot.lookSlot] =
                ConstCostumeGetBodyPiece(bodySet, slot.piece, column) | ColourModeOf(body);
            data.lookDyes[slot.lookSlot] = DyeOf(body);
        }
    }
    const uint32_t hat = ItemCliGetEquippedItem(inventory, EQUIP_COSTUME_HAT, &shown);
    const unsigned hatSet = FileOf(hat) ? ConstCostumeFindHat(FileOf(hat), column) : 0;
    // Decided apart from the body, so either can show without the other.
    if ((mask & VIS_COSTUME_HAT) && hatSet) {
        data.lookFiles[COSTUME_HAT_SLOT] = ConstCostumeGetHat(hatSet, column) | ColourModeOf(hat);
        data.lookDyes[COSTUME_HAT_SLOT] = DyeOf(hat);
    }
}

} // namespace

// Heroes and pets share this call, and both tables are tried. An agent in neither changes nothing
// and is not logged.
void CharCliSetAiMode(uint32_t agent, uint32_t mode) {
    if (CharCliHero* hero = FindHero(agent)) {
        hero->aiMode = mode;
        // Hero listeners get the table's own record, already updated; pet listeners get only the
        // agent and the new value.
        CharCliBroadcast(UI_MSG_CHAR_HERO_AI_MODE, hero);
    }
    if (CharCliPetRecord* pet = FindPet(agent)) {
        pet->aiMode = mode;
        const PetPair record = {agent, mode};
        CharCliBroadcast(UI_MSG_CHAR_PET_AI_MODE, &record);
    }
}

// Works as CharCliSetAiMode does, trying both tables and passing over an unknown agent in silence.
void CharCliSetCommandTarget(uint32_t agent, uint32_t target) {
    if (CharCliHero* hero = FindHero(agent)) {
        hero->target = target;
        CharCliBroadcast(UI_MSG_CHAR_HERO_TARGET, hero);
    }
    if (CharCliPetRecord* pet = FindPet(agent)) {
        pet->commandTarget = target;
        const PetPair record = {agent, target};
        CharCliBroadcast(UI_MSG_CHAR_PET_TARGET, &record);
    }
}

void CharCliHeroCommandMoveToPoint(uint32_t agent, const CharCliHeroPoint& point) {
    CharCliHero* hero = FindHero(agent);
    if (!hero) {
        LogMsgA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", int(agent),
                double(point.x), double(point.y));
        return;
    }
    // Stored in the hero before the event is built from it, so both hold the same point. Unlike
    // the mode and the target, a point is kept for heroes only.
    hero->point = {point.x, point.y, point.plane, 0};
    const CharCliHeroMoveEvent record = {agent, hero->point};
    CharCliBroadcast(UI_MSG_CHAR_HERO_MOVE_POINT, &record);
}

void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventory, uint32_t aiMode) {
    // Agent 0 is no agent: the pool record would read as not active.
    if (!agent) {
        LogMsgA(2, "HeroActivate (hero %d): no agent", int(hero));
        return;
    }
    // One agent is one active hero; a second entry under the same key would break the strict order
    // of the table.
    if (FindHero(agent)) {
        LogMsgA(2,
                "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already "
                "activated",
                int(hero), int(agent), int(inventory), int(aiMode));
        return;
    }
    // The pool record comes from the server too: without one the hero is not activated.
    CharCliHeroData* data = PoolHero(hero, "HeroActivate");
    if (!data)
        return;
    // One pool hero is one agent: a second activation would leave the first one's record
    // pointing at the other agent.
    if (data->agentId) {
        LogMsgA(2, "HeroActivate (hero %d, agent %d): Hero already active as agent %d", int(hero),
                int(agent), int(data->agentId));
        return;
    }
    // Nothing is written until the checks above have passed. The pool record and the active entry
    // then change together, as CharCliCheckState expects.
    data->agentId = agent;
    // The invalid coordinates mean that no move point has been given yet, and the last 0 that
    // there is no target.
    const CharCliHero record = {
        hero, agent, inventory, aiMode, {AGENT_INVALID_COORD, AGENT_INVALID_COORD, 0, 0}, 0};
    // Inserting at the lower bound keeps the order: agent 7 goes between 5 and 9. The event uses
    // the returned place, since the insertion may have moved the table.
    auto at = Active().insert(CharCliLowerBound(Active(), &CharCliHero::agent, agent), record);
    CharCliBroadcast(UI_MSG_CHAR_HERO_ACTIVATE, &*at);
}

void CharCliHeroDataAdd(const CharCliHeroDataDesc& desc) {
    if (!HeroIdFits(desc.hero, "HeroDataAdd"))
        return;
    // A repeated hero is refused rather than updated, so the first record and its link to an agent
    // stay.
    if (FindData(desc.hero)) {
        LogMsgA(2, "HeroDataAdd (hero %d, level %d): Hero already added", int(desc.hero),
                int(desc.level));
        return;
    }
    // Starts from zeros, so the new hero has no agent and counts as not active.
    CharCliHeroData data = {};
    data.hero = desc.hero;
    data.level = desc.level;
    for (unsigned i = 0; i < 4; ++i)
        data.values[i] = desc.values[i];
    data.value5 = desc.value5;
    data.flags = desc.disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    data.look = desc.look;
    for (unsigned i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
        data.lookFiles[i] = desc.lookFiles[i];
        data.lookDyes[i] = desc.lookDyes[i];
    }
    // The name is taken only with a non-zero look; otherwise it stays empty.
    if (desc.look)
        CopyName(data.name, desc.name);
    auto at = Pool().insert(CharCliLowerBound(Pool(), &CharCliHeroData::hero, desc.hero), data);
    CharCliBroadcast(UI_MSG_CHAR_HERO_DATA_ADD, &*at);
}

// The server's removal: a missing hero is logged here, while CharCliHeroForget makes the same
// removal in silence.
void CharCliHeroDeactivate(uint32_t agent) {
    if (!RemoveHero(agent))
        LogMsgA(2, "HeroDeactivate (agent %d): Hero not activated", int(agent));
}

void CharCliHeroDisable(uint32_t hero) {
    if (!HeroIdFits(hero, "HeroDisable"))
        return;
    CharCliHeroData* data = FindData(hero);
    if (!data) {
        LogMsgA(2, "HeroDisable (hero %d): Hero not in hero pool", int(hero));
        return;
    }
    // Only the flag changes; a hero that is active stays active. Disabling twice sends the event
    // twice.
    data->flags |= CHAR_HERO_FLAG_DISABLED;
    CharCliBroadcast(UI_MSG_CHAR_HERO_DISABLE, data);
}

void CharCliHeroEnable(uint32_t hero) {
    if (!HeroIdFits(hero, "HeroEnable"))
        return;
    CharCliHeroData* data = FindData(hero);
    if (!data) {
        LogMsgA(2, "HeroEnable (hero %d): Hero not in hero pool", int(hero));
        return;
    }
    // Clears this one bit and leaves the other flags alone.
    data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    CharCliBroadcast(UI_MSG_CHAR_HERO_ENABLE, data);
}

void CharCliHeroSetValue(uint32_t hero, uint32_t value) {
    CharCliHeroData* data = PoolHero(hero, "HeroSetValue");
    if (!data)
        return;
    // Replaces the last of the four values that came with CharCliHeroDataAdd; the other three
    // stay.
    data->values[3] = value;
    CharCliBroadcast(UI_MSG_CHAR_HERO_VALUE, data);
}

// Takes an agent, not a hero id, and passes over an agent that is no active hero without a log
// line.
void CharCliHeroSetLevel(uint32_t agent, uint32_t level) {
    const CharCliHero* hero = FindHero(agent);
    if (!hero)
        return;
    // The level belongs to the pool record, so it remains after the hero is deactivated. No event
    // is sent.
    if (CharCliHeroData* data = FindData(hero->hero))
        data->level = level;
}

// A non-zero look dresses the hero as the player: equipment first, then costumes, then the name.
// Zero takes the files and dyes away again.
void CharCliHeroDataSetLook(uint32_t hero, uint32_t look) {
    CharCliHeroData* data = PoolHero(hero, "HeroSetLook");
    if (!data)
        return;
    data->look = look;
    // The name is not cleared with the look.
    if (!look) {
        for (unsigned i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i)
            data->lookFiles[i] = data->lookDyes[i] = 0;
        return;
    }
    // Without an inventory the new look value stays set, but files, dyes and name keep what they
    // had.
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    if (!inventory)
        return;
    for (unsigned i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
        int shown = 0;
        // Look slot 0 reads equipment slot 2, look slot 1 reads slot 3, and so on.
        const uint32_t item = ItemCliGetEquippedItem(inventory, EQUIP_LOOK_FIRST + i, &shown);
        LookOfItem(item, &data->lookFiles[i], &data->lookDyes[i]);
    }
    // Has to follow the loop, because costumes write over the slots it filled.
    ApplyCostumes(*data, inventory);
    // A player without a record gives a null name, which CopyName turns into an empty one.
    CopyName(data->name, CharCliPlayerGetPlainName(MissionCliGetPlayerId()));
}

// For callers that cannot tell whether the agent is a hero: finding none is not logged.
void CharCliHeroForget(uint32_t agent) {
    RemoveHero(agent);
}

const CharCliHero* CharCliHeroFindByAgent(uint32_t agent) {
    return FindHero(agent);
}

const CharCliHeroData* CharCliHeroDataFind(uint32_t hero) {
    return FindData(hero);
}

// The iterator is a plain index that starts at 0, and null ends the walk. Adding or removing a
// hero between calls shifts the entries, so one may be skipped or given twice.
const CharCliHero* CharCliHeroEnum(uint32_t* iterator) {
    if (*iterator >= Active().size())
        return nullptr;
    return &Active()[(*iterator)++];
}

// Walks the pool in order of hero id, with the same index rule as CharCliHeroEnum.
const CharCliHeroData* CharCliHeroEnumData(uint32_t* iterator) {
    if (*iterator >= Pool().size())
        return nullptr;
    return &Pool()[(*iterator)++];
}

bool CharCliHeroIsDisabled(uint32_t hero) {
    const CharCliHeroData* data = FindData(hero);
    // A hero missing from the pool counts as not disabled.
    return data && (data->flags & CHAR_HERO_FLAG_DISABLED);
}

uint32_t CharCliHeroGetActiveCount() {
    return uint32_t(Active().size());
}

uint32_t CharCliHeroGetDataCount() {
    return uint32_t(Pool().size());
}

void CharCliPetAdd(uint32_t agent, uint32_t owner, const char16_t* name, uint32_t value1,
                   uint32_t value2, uint32_t aiMode) {
    // A repeated agent is refused, so the first owner, name and values stay.
    if (FindPet(agent)) {
        LogMsgA(2, "PetAdd (agent %d, aiMode %d): Pet already added", int(agent), int(aiMode));
        return;
    }
    CharCliPetRecord record;
    record.agent = agent;
    record.owner = owner;
    record.name = name ? name : u"";
    record.values[0] = value1;
    record.values[1] = value2;
    record.aiMode = aiMode;
    Pets().insert(CharCliLowerBound(Pets(), &CharCliPetRecord::agent, agent), std::move(record));
    // Built from the arguments, because the record has been moved into the table.
    const PetPair event = {agent, aiMode};
    CharCliBroadcast(UI_MSG_CHAR_PET_ADD, &event);
}

void CharCliPetRemove(uint32_t agent) {
    if (!RemovePet(agent))
        LogMsgA(2, "PetRemove (agent %d): Pet not added", int(agent));
}

void CharCliPetRename(uint32_t agent, const char16_t* name) {
    CharCliPetRecord* pet = FindPet(agent);
    if (!pet) {
        LogMsgA(2, "PetRename (agent %d): Pet data not reported", int(agent));
        return;
    }
    // Null clears the name. The event carries only the agent, so a listener reads the new name
    // back through CharCliPetGet.
    pet->name = name ? name : u"";
    CharCliBroadcast(UI_MSG_CHAR_PET_RENAME, reinterpret_cast<const void*>(uintptr_t(agent)));
}

// Removes as CharCliPetRemove does, but an agent that is no pet is not logged.
void CharCliPetForget(uint32_t agent) {
    RemovePet(agent);
}

bool CharCliPetGet(uint32_t agent, CharCliPet* pet) {
    const CharCliPetRecord* record = FindPet(agent);
    // On false the caller's struct is left untouched, so the result has to be checked before it is
    // read.
    if (!record)
        return false;
    *pet = PublicPet(*record);
    return true;
}

bool CharCliPetEnum(uint32_t* iterator, CharCliPet* pet) {
    // At the end neither the iterator nor the caller's struct changes, so a further call gives
    // false again.
    if (*iterator >= Pets().size())
        return false;
    *pet = PublicPet(Pets()[(*iterator)++]);
    return true;
}
