// The character client's context, shared by its source files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/agent/agapi.h"
#include "hv/char/charpool.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"

// Words of an agent's record block.
constexpr uint32_t CHAR_CLI_BLOCK_WORD_LOOK = 2;
constexpr uint32_t CHAR_CLI_BLOCK_WORD_FLAGS = 4;
constexpr uint32_t CHAR_CLI_BLOCK_WORD_LEVEL = 7;

struct CharCliPlayer {
    uint32_t agent = 0;
    CharCliAppearance appearance = {};
    std::u16string codedName;
    std::u16string plainName;
    uint32_t link = 0;
    uint32_t title = 0;
    CharCliPlayerLinks links;
};

// The pools and status of one agent.
struct CharCliAgentPools {
    CharPool pools[3]; // a new pool is full: value and maximum 1.0
    uint32_t flags = 0;
};

struct CharCliAttribMod {
    uint32_t sequence;
    uint32_t attribute;
    int32_t levelDelta; // +1 or -1
    int32_t pointDelta; // minus the next cost, or plus the refund cost
};

struct CharCliAttribState {
    uint32_t agent = 0;
    CharCliAttribEntry entries[CHAR_ATTRIBS] = {};
    std::vector<CharCliAttribMod> mods;  // oldest first
    std::vector<uint32_t> freeSequences; // reused last in, first out
    uint32_t nextSequence = 0;
    std::vector<uint32_t> visible; // sorted attribute ids
    int32_t pointsAvail = 0;
    int32_t pointsTotal = 0;
};

struct CharCliProfession {
    uint32_t agent = 0;
    uint32_t primary = 0;
    uint32_t secondary = 0;
    uint32_t secondaryBits = 0;
    uint32_t flags = 0; // bit 0: the second chapter-access mask
};

struct CharCliBuffState {
    uint32_t agent = 0;
    std::vector<CharCliBuffSource> sources; // by buff id
    std::vector<CharCliBuffTarget> targets; // by buff id
};

struct CharCliHotKey {
    uint32_t adrenaline = 0;
    uint32_t shownAdrenaline = 0; // caught up after the agent view's pending actions
    uint32_t rechargeEnd = 0;     // TimeGetMs; 0: ready, 0xFFFFFFFF: disabled without end
    uint32_t skill = 0;           // 0: empty
    uint32_t copy = 0;
};

struct CharCliPendingCopy {
    uint32_t key; // skill << 16 + copy
    uint32_t refCount;
};

struct CharCliHotKeyState {
    uint32_t agent = 0;
    CharCliHotKey keys[CHAR_SKILL_HOTKEYS];
    uint32_t disabledMask = 0;
    std::vector<CharCliPendingCopy> pending;    // sorted by key
    uint32_t activeHotKey = CHAR_SKILL_HOTKEYS; // none
};

struct CharCliSkillCopies {
    uint32_t skill;
    uint32_t copies;
};

// A pet as kept: the record handed out points at the owned name.
struct CharCliPetRecord {
    uint32_t agent = 0;
    uint32_t owner = 0;
    std::u16string name;
    uint32_t values[2] = {};
    uint32_t aiMode = 0;
    uint32_t commandTarget = 0;
};

struct CharCliEffect {
    uint32_t key; // an agent
    uint32_t value;
};

struct CharCliMarkerEntry {
    uint32_t id = 0; // 0: absent
    CharCliQuestMarker position = {};
    uint32_t state = 0;
    uint32_t valueA = 0, valueB = 0;
    std::u16string text;
};

// Ranks the teams of an observed match by how close their characters stand to what the
// spectator watches, every 5 s while there is something to watch.
class CharCliObserver : public AgentTimer {
public:
    enum : uint32_t { TIMER_RANK = 1u << 0, TIMERS = 1 };
    struct Score {
        float score;
        uint32_t token;
    };
    CharCliObserver() = default;
    ~CharCliObserver() override;
    void OnTimer() override;

    std::vector<Score> scores; // by team token between rankings
    uint32_t timerBits = 0;
    uint32_t timerTargets[TIMERS] = {};
    uint32_t observedAgent = 0;  // 0: none
    uint32_t observedMarker = 0; // a marker id; 0: none
};

// The score series of a match: one record of three columns per time slice and series.
struct CharCliScoreRecord {
    uint32_t columns[CHAR_SCORE_COLUMNS];
};
struct CharCliScore {
    std::vector<std::vector<CharCliScoreRecord>> series; // by series number
    uint32_t timeSliceCount = 0;
};

struct CharCliContext {
    std::vector<CharCliPlayer> players;
    std::vector<CharCliMonsterClass> monsterClasses;
    std::vector<CharCliAgentRecord> agentRecords;
    std::vector<CharCliDisplay> displayArray; // sorted by agent
    std::vector<uint32_t> henchmen;           // sorted
    std::u16string controlledName;
    uint32_t clientFlags = 0;
    uint32_t playerTeamToken = 0;
    uint32_t serverValue123 = 0;
    uint32_t serverValue124 = 0;
    uint32_t serverPair251[2] = {};
    std::vector<CharCliAgentPools> agentPools;
    TList<CharCliChar> charList{LINK_OFFSET(CharCliChar, m_link)};
    CharCliChar* playerControlledChar = nullptr;
    uint32_t controlledPlayerId = 0;
    AgentPoint lastReportedPos = AgentInvalidPoint();
    uint32_t pendingProperty[5] = {};             // CHAR_PROP_PENDING_23 to _27
    uint32_t pendingSource = 0;                   // CHAR_PROP_PENDING_SOURCE
    uint32_t lastPropertyAgent = 0;               // CHAR_PROP_LAST_AGENT
    std::vector<CharCliAttribState> attribStates; // sorted by agent
    std::vector<CharCliProfession> professions;   // sorted by agent
    std::vector<CharCliBuffState> buffStates;     // sorted by agent
    std::vector<CharCliHotKeyState> hotKeyStates; // sorted by agent
    std::vector<uint32_t> skillUnlockedBits;
    std::vector<uint32_t> skillInventoryBits;
    std::vector<CharCliSkillCopies> skillCopies; // sorted by skill; more than one copy
    std::vector<uint32_t> skillAdrenalineUpdateArray;
    std::vector<CharCliHeroData> heroData; // sorted by hero
    std::vector<CharCliHero> heroes;       // sorted by agent
    std::vector<CharCliPetRecord> pets;    // sorted by agent
    uint32_t partyFormation = 0;
    bool hasAcctName = false;
    std::u16string acctName;
    CharCliAccountNameData acctNameData = {};
    std::u16string accumText[2];                    // chat and dialog pieces; empty: none
    std::vector<uint32_t> accumIntList[2];          // handed over whole
    std::vector<uint32_t> requestedFiles;           // sorted
    std::vector<CharCliReward> accumRewards;        // handed over by message 150
    std::unordered_map<uint32_t, uint32_t> morale;  // by agent
    std::vector<HandleRec*> sounds;                 // positional sounds the server started
    std::vector<CharCliEffect> effectList;          // in arrival order
    std::vector<CharCliQuest> quests;               // sorted by id
    std::vector<CharCliQuestMission> questMissions; // sorted by id
    std::vector<CharCliTextEntry> textList;         // in arrival order
    uint32_t activeQuest = 0;                       // 0: none; 0xFFFFFFFF: deselected
    std::vector<uint32_t> completedQuests;          // a bit per quest id
    std::vector<CharCliMarkerEntry> markers;        // by marker id
    uint32_t mapDims[2] = {};
    std::vector<uint32_t> mapBits;
    std::vector<uint8_t> accumMapInitData;
    uint32_t accumMapInitDims[2] = {};
    uint32_t accumMapInitOffset = 0;
    std::vector<uint32_t> missionBits[CHAR_MISSION_BIT_SETS];
    CharCliQuestMarker mapFlag = CharCliQuestNoMarker();
    CharCliObserver observer;
    std::vector<uint32_t> accumScoreData; // words of message 190
    CharCliScore score;                   // not touched by the reset
    uint32_t vendorAgent = 0;             // message 195
    uint32_t vendorAgentFresh = 0;        // 1 until a vendor event has carried the agent
    std::vector<uint32_t> locationTagBits;
    uint32_t stat[CHAR_STATS][2] = {}; // received, published
    uint32_t pendingStat = 0;          // 1 while a publication is queued
    uint32_t factionValue[CHAR_FACTIONS] = {};
    uint32_t statsVisible = 0;
    std::vector<CharCliTitle> titles;         // by title
    std::vector<CharCliTitleTier> titleTiers; // by tier; not touched by the reset
};

// The character object of an agent; null for an agent the engine does not know or one of
// another definition.
CharCliChar* CharCliObjectOf(uint32_t agent);
// Turns the object's agent towards another agent.
void CharCliTurnTowards(CharCliChar* object, uint32_t agent);
// The status word of an agent's pools entry; 0 without one.
uint32_t CharCliAgentGetStatus(uint32_t agent);

// Tables kept sorted by one member: the first entry not below key, and the entry equal to it.
template <class T>
auto CharCliLowerBound(std::vector<T>& table, uint32_t T::*member, uint32_t key) {
    return std::lower_bound(table.begin(), table.end(), key,
                            [member](const T& entry, uint32_t k) { return entry.*member < k; });
}
template <class T> T* CharCliFindSorted(std::vector<T>& table, uint32_t T::*member, uint32_t key) {
    auto pos = CharCliLowerBound(table, member, key);
    return pos != table.end() && (*pos).*member == key ? &*pos : nullptr;
}

// Appends the words to an accumulation list unless it would pass its bound; false when
// dropped (logged with the operation's name).
bool CharCliAccumAppend(std::vector<uint32_t>& list, uint32_t count, const uint32_t* words,
                        size_t bound, const char* operation);
// Statistics, factions, visibility and titles forgotten; the title tiers stay.
void CharCliStatsReset(CharCliContext& context);
// Scores emptied, the timer stopped, nothing observed.
void CharCliObserverReset(CharCliObserver& observer);
// The first disagreement between the client's tables; null when they agree.
const char* CharCliCheckState();
// Empties the quest log, markers, explored map, mission bits and map flag.
void CharCliQuestReset(CharCliContext& context);
// The context of the calling thread's event context, created on first use.
CharCliContext& CharCliCtx();
void CharCliNoteRecordChange(); // a player or monster class record is set (CharCliRecordChanges)
// A game event to the frames (or the test's receiver).
void CharCliBroadcast(uint32_t msg, const void* record);
