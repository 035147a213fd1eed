// The character client: players, monster classes and agents as the game server describes
// them, kept per event context (slot PROP_SLOT_CHAR_CLIENT). So far it holds the players and
// their names, the controlled player's name override, monster classes, per-agent records,
// display entries, henchmen, allegiance and the skill target rules, and the client's server
// values.
//
// The rule a reader must know: ids that index a table come from the server and travel as
// u16, so an id of 65536 or more is logged and its message ignored; a player id with class
// base bits is logged and ignored too (it would name a class, not a player).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliapi.h"

constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr uint32_t CHAR_TABLE_IDS = 65536;       // ids travel as u16
constexpr uint32_t CHAR_TEXT_PLAYER_NAME = 2729; // one literal: the plain name
constexpr uint32_t UI_MSG_CHAR_SERVER_PAIR = 0x1000006C;
constexpr uint32_t UI_MSG_CHAR_PLAYER_LINK = 0x10000048;          // parameter: the player id
constexpr uint32_t UI_MSG_CHAR_MORALE = 0x10000047;               // {agent, value}
constexpr uint32_t UI_MSG_CHAR_AGENT_NAME = 0x1000001E;           // {agent, coded name}
constexpr uint32_t UI_MSG_CHAR_HENCHMAN_ADD = 0x10000036;         // {agent}
constexpr uint32_t UI_MSG_CHAR_HENCHMAN_REMOVE = 0x10000037;      // {agent}
constexpr uint32_t UI_MSG_CHAR_MAP_RESET = 0x10000013;            // no record
constexpr uint32_t UI_MSG_CHAR_CONTROLLED = 0x10000021;           // parameter: the player id
constexpr uint32_t UI_MSG_CHAR_STOPPED = 0x1000004F;              // no record
constexpr uint32_t UI_MSG_CHAR_APPEARANCE_REFRESHED = 0x10000007; // the controlled agent id itself
constexpr uint32_t UI_MSG_CHAR_AGENT_VALUE48 = 0x10000025;        // {agent, value}
constexpr uint32_t UI_MSG_CHAR_BUNDLE_TAKEN = 0x10000031;         // {agent, item}
constexpr uint32_t UI_MSG_CHAR_BUNDLE_DROPPED = 0x10000032;       // {agent}
constexpr uint32_t UI_MSG_CHAR_ATTRIB_REMOVED = 0x1000002D;       // {agent, attribute}
constexpr uint32_t UI_MSG_CHAR_ATTRIB_POINTS = 0x1000002E;        // {agent, points available}
constexpr uint32_t UI_MSG_CHAR_ATTRIB_POINTS_TOTAL = 0x1000002F;  // {agent, points total}
constexpr uint32_t UI_MSG_CHAR_ATTRIB = 0x10000030;               // CharCliAttribEvent
constexpr uint32_t UI_MSG_CHAR_PROFESSION_BITS = 0x1000004D;      // {agent, bits}
constexpr uint32_t UI_MSG_CHAR_PROFESSION = 0x1000004E;           // {agent, primary, secondary}
constexpr uint32_t UI_MSG_CHAR_BUFF_SOURCE_ADD = 0x10000062;      // {agent, source record}
constexpr uint32_t UI_MSG_CHAR_BUFF_SOURCE_REMOVE = 0x10000063;   // {agent, buff}
constexpr uint32_t UI_MSG_CHAR_BUFF_TARGET_ADD = 0x10000055;      // {agent, target record}
constexpr uint32_t UI_MSG_CHAR_BUFF_TARGET_EXTEND = 0x10000056;   // {buff, value, duration}
constexpr uint32_t UI_MSG_CHAR_BUFF_TARGET_REMOVE = 0x10000057;   // parameter: the buff id
constexpr uint32_t UI_MSG_CHAR_SKILL_COPY_ADD = 0x10000051;       // {skill, highest copy, -1}
constexpr uint32_t UI_MSG_CHAR_ADRENALINE_GAIN = 0x10000058;      // {agent, 25.0f}
constexpr uint32_t UI_MSG_CHAR_ADRENALINE = 0x10000059;           // {agent}
constexpr uint32_t UI_MSG_CHAR_HOTKEY_DISABLED = 0x1000005A;      // {agent, hot key, on}
constexpr uint32_t UI_MSG_CHAR_SKILL_PENDING = 0x1000005B;        // {agent, skill, copy, pending}
constexpr uint32_t UI_MSG_CHAR_HOTKEY_ACTIVE = 0x1000005C;        // {agent, skill, copy, active}
constexpr uint32_t UI_MSG_CHAR_SKILL_RECHARGE = 0x1000005D;    // {agent, skill, copy, left, total}
constexpr uint32_t UI_MSG_CHAR_HOTKEYS = 0x1000005E;           // {agent}
constexpr uint32_t UI_MSG_CHAR_SKILL_INVENTORY = 0x1000005F;   // no record
constexpr uint32_t UI_MSG_CHAR_SKILL_COPY_REMOVE = 0x10000060; // {skill, copy}
constexpr uint32_t UI_MSG_CHAR_SKILL_COPY_MOVED = 0x10000054;  // parameter: the target skill
constexpr uint32_t CHAR_ATTRIBS = 51;
constexpr uint32_t MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr uint32_t CHAR_AGENT_COMPONENTS = 5;

// Eight words shared by players and monster classes.
struct CharCliAppearance {
    uint32_t words[8];
};

// Allegiance of a character agent to the own team.
constexpr uint32_t CHAR_ALLEGIANCE_TEAM = 1;   // a player, or a player-like class
constexpr uint32_t CHAR_ALLEGIANCE_ANIMAL = 2; // team token 'anim'
constexpr uint32_t CHAR_ALLEGIANCE_OTHER_TEAM = 3;
constexpr uint32_t CHAR_ALLEGIANCE_TEAM_CLASS = 4;
constexpr uint32_t CHAR_ALLEGIANCE_TEAM_CLASS_A = 5; // class flag 0x100
constexpr uint32_t CHAR_ALLEGIANCE_NEUTRAL = 6;      // class flag 0x200, or token 'nonc'/'nonn'
constexpr uint32_t CHAR_TEAM_TOKEN_ANIMAL = 0x616E696D;
constexpr uint32_t CHAR_TEAM_TOKEN_NONC = 0x6E6F6E63;
constexpr uint32_t CHAR_TEAM_TOKEN_NONN = 0x6E6F6E6E;
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;

struct CharCliMonsterClass {
    CharCliAppearance appearance = {};
    std::u16string codedName;
    std::vector<uint32_t> composites; // at most MONSTER_COMPOSITE_MAX_DWORDS
};

// What the server says about one agent beyond its class.
struct CharCliAgentRecord {
    uint32_t appearanceData = 0;                 // appearance override; 0: none
    uint32_t files[CHAR_AGENT_COMPONENTS] = {};  // component files
    uint32_t colors[CHAR_AGENT_COMPONENTS] = {}; // component dye colours
    uint32_t level = 0;                          // 0: the class's level word
    uint32_t look = 0;                           // used when its top byte is set
    std::u16string codedName;                    // empty: none
};

// Ties an agent to its team and base class.
struct CharCliDisplay {
    uint32_t agent;
    uint32_t teamToken;
    uint32_t baseClass;
};

struct CharCliAgentNameEvent {
    uint32_t agent;
    const char16_t* codedName;
};

// The players linked to one player (message 176), with the value the server gave the list
// (message 175); the order of the ids is not kept.
struct CharCliPlayerLinks {
    uint32_t playerId = 0;
    uint32_t value = 0;
    std::vector<uint32_t> players;
};

// The game account's name record the game server sends.
struct CharCliAccountNameData {
    const char16_t* name; // empty or null when none
    uint32_t numbers[6];
};

// A position on the map as the server sends it.
struct CharCliMapPos {
    float x, y;
    uint32_t plane;
};

// clang-format off
// The account-name record (messages 48-50): one per connection; null until the first.
const CharCliAccountNameData* CharCliGetAccountNameData();
void     CharCliAcctNameDataCreate(const char16_t* name, const uint32_t values[6]); // 0x1000002A
void     CharCliAcctNameDataSetName(const char16_t* name);                      // 0x1000002B
void     CharCliAcctNameDataUpdate(const uint32_t values[6]);                   // 0x1000002C
void     CharCliReset();                 // a lost game connection: forgets what it described
uint32_t CharCliRecordChanges();         // player and monster class records set, ever
void     CharCliServicesInstall();       // at program start: the mission client's reset

// Players (message 87, 88, 89 and the interface).
void     CharCliPlayerSetName(uint32_t player, const char16_t* plainName);
void     CharCliPlayerAdd(uint32_t player, uint32_t agent, const CharCliAppearance& appearance,
                          const char16_t* plainName);
void     CharCliPlayerRemove(uint32_t player); // names survive
uint32_t CharCliPlayerGetAgentId(uint32_t player);                 // 0: none
const CharCliAppearance* CharCliPlayerGetAppearance(uint32_t player); // null: an id past the bound
const char16_t* CharCliPlayerGetName(uint32_t player);     // coded; null beyond the table
const char16_t* CharCliPlayerGetPlainName(uint32_t player); // null beyond the table
uint32_t CharCliPlayerFindByPlainName(const char16_t* plainName); // 0: none
// Player links (messages 175, 176): a player follows another, whose list holds it.
void     CharCliPlayerSetLink(uint32_t player, uint32_t other); // other 0: no link
void     CharCliPlayerLinkSetValue(uint32_t player, uint32_t value);
void     CharCliMoraleSet(uint32_t agent, uint32_t value);       // 155
uint32_t CharCliMoraleGet(uint32_t agent);                       // 0: never reported
uint32_t CharCliPlayerGetLink(uint32_t player);                  // 0: none
// The list of the player this one is linked to; null without a link or past the table.
const CharCliPlayerLinks* CharCliPlayerGetLinkList(uint32_t player);
void     CharCliControlledSetName(const char16_t* codedName); // null or empty: none
const char16_t* CharCliGetControlledName();               // null: none
uint32_t CharCliAgentGetControlled();                      // the own player's agent; 0: none

// Monster classes (messages 85, 86), indexed by class n (class id CHAR_CLASS_MONSTER_BASE + n).
void     CharCliMonsterClassSet(uint32_t monsterClass, const CharCliAppearance& appearance,
                                const char16_t* codedName);
void     CharCliMonsterClassSetComposites(uint32_t monsterClass, uint32_t count, const uint32_t* ids);
// The block of a monster or player class id; null for any other class or an id past the bound.
const CharCliAppearance* CharCliClassGetAppearance(uint32_t classId);

// Per-agent records (messages 153, 154); agent ids past the bound are logged and ignored.
void     CharCliAgentSetLook(uint32_t agent, uint32_t look);
void     CharCliAgentSetName(uint32_t agent, const char16_t* codedName); // event when it changed
const CharCliAgentRecord* CharCliAgentGetRecord(uint32_t agent);    // null beyond the table
uint32_t CharCliAgentGetAppearanceData(uint32_t agent);              // 0 beyond the table
uint32_t CharCliAgentGetAppearanceFile(uint32_t agent, unsigned component);  // component < 5
uint32_t CharCliAgentGetAppearanceColor(uint32_t agent, unsigned component);

// A character agent as its object describes it; an agent the engine does not know, or one
// that is no character, has no appearance (null) and look and level 0.
const char16_t* CharCliAgentGetName(uint32_t agent);      // coded; text 3 for an unknown agent
// The name as a parameter of coded text: a name the server sent malformed (it is kept as it
// came) would stop the encoder, so it gives text 3 instead, logged once per agent.
const char16_t* CharCliAgentGetCodedName(uint32_t agent);
const CharCliAppearance* CharCliAgentGetAppearance(uint32_t agent);     // by the effective class
const CharCliAppearance* CharCliAgentGetBaseAppearance(uint32_t agent); // by the base class
uint32_t CharCliAgentGetLook(uint32_t agent);
uint32_t CharCliAgentGetLevel(uint32_t agent);
// Composite ids of the agent's effective monster class not hidden by its skip mask; start the
// iterator at 0; false at the end and for players.
bool     CharCliCharacterEnumCompositeData(uint32_t agent, uint32_t* iterator, uint32_t* id);
uint32_t CharCliControlledHasAltAccess();           // 1: the second chapter-access mask
// The next player skill above the iterator (start at 0) whose row has the chapter (key 1)
// and profession (key 2): true with the id, the iterator moved to it; false past 3432.
bool     CharCliSkillFindByKeys(uint32_t chapter, uint32_t profession, uint32_t* iterator,
                                uint32_t* skill);

// Agent property kinds of messages 158-162; each kind is either integer (I) or float (F).
// Pools 0, 1 and 2 are the agent's pools; kinds named by a number reach only the agent view.
enum CharCliPropKind : uint32_t {
    CHAR_PROP_APPEARANCE = 0,       // I: appearance override, 0 none
    CHAR_PROP_1 = 1,                // I
    CHAR_PROP_2 = 2,                // I
    CHAR_PROP_3 = 3,                // I
    CHAR_PROP_TURN_4 = 4,           // I: turns towards the source, which becomes the target
    CHAR_PROP_F5 = 5,               // F: the character's property float
    CHAR_PROP_EFFECT_ON = 6,        // I: shows effect value
    CHAR_PROP_EFFECT_OFF = 7,       // I: removes effect value
    CHAR_PROP_IMMOBILE = 8,         // I: non-zero holds the character still
    CHAR_PROP_9 = 9,                // I
    CHAR_PROP_PENDING_SOURCE = 10,  // I: held for the next CHAR_PROP_F16-18, F55, F56
    CHAR_PROP_11 = 11,              // I
    CHAR_PROP_12 = 12,              // I
    CHAR_PROP_COMPOSITE_SKIP = 13,  // I: bit n hides the n-th composite id
    CHAR_PROP_COMPONENT_FILE = 14,  // I: file of appearance component "source" (0-4)
    CHAR_PROP_COMPONENT_COLOR = 15, // I: dye colour of appearance component "source" (0-4)
    CHAR_PROP_F16 = 16,             // F: also adds to pool 2
    CHAR_PROP_F17 = 17,             // F
    CHAR_PROP_F18 = 18,             // F
    CHAR_PROP_19 = 19,              // I
    CHAR_PROP_20 = 20,              // I
    CHAR_PROP_20_SELF = 21,         // I: as CHAR_PROP_20 with the agent as its own source
    CHAR_PROP_22 = 22,              // I: takes the pending values, then clears them
    CHAR_PROP_PENDING_23 = 23,      // I: pending values 23-27, held for 22 and 28
    CHAR_PROP_PENDING_24 = 24,      // I
    CHAR_PROP_PENDING_25 = 25,      // I
    CHAR_PROP_PENDING_26 = 26,      // I
    CHAR_PROP_PENDING_27 = 27,      // I
    CHAR_PROP_22_ALT = 28,          // I: as CHAR_PROP_22 with pending 24 and 23 alone
    CHAR_PROP_29 = 29,              // I
    CHAR_PROP_30 = 30,              // I
    CHAR_PROP_31 = 31,              // I
    CHAR_PROP_POOL2_FILL = 32,      // I: pool 2 full and still
    CHAR_PROP_POOL0_FRACTION = 33,  // F
    CHAR_PROP_POOL2_FRACTION = 34,  // F
    CHAR_PROP_35 = 35,              // I
    CHAR_PROP_LEVEL = 36,           // I
    CHAR_PROP_HERO_LEVEL = 37,      // I: the level, also of an active hero
    CHAR_PROP_38 = 38,              // I
    CHAR_PROP_39 = 39,              // I
    CHAR_PROP_POOL01_MAX = 41,      // I: maximum of pools 0 and 1
    CHAR_PROP_POOL2_MAX = 42,       // I
    CHAR_PROP_POOL0_RATE = 43,      // F: pool 0's rate, in maximums a second
    CHAR_PROP_POOL2_RATE = 44,      // F
    CHAR_PROP_45 = 45,              // I
    CHAR_PROP_46 = 46,              // I
    CHAR_PROP_47 = 47,              // I
    CHAR_PROP_48 = 48,              // I: broadcast as UI_MSG_CHAR_AGENT_VALUE48
    CHAR_PROP_49 = 49,              // I
    CHAR_PROP_TURN_50 = 50,         // I: as CHAR_PROP_TURN_4
    CHAR_PROP_F51 = 51,             // F: the character's property float
    CHAR_PROP_F52 = 52,             // F: also adds to pool 0
    CHAR_PROP_F53 = 53,             // F
    CHAR_PROP_54 = 54,              // I
    CHAR_PROP_F55 = 55,             // F: also adds to pool 2
    CHAR_PROP_F56 = 56,             // F
    CHAR_PROP_57 = 57,              // I: as CHAR_PROP_45
    CHAR_PROP_58 = 58,              // I
    CHAR_PROP_59 = 59,              // I
    CHAR_PROP_TURN_60 = 60,         // I: turns towards the source
    CHAR_PROP_F61 = 61,             // F: the character's property float
    CHAR_PROP_F62 = 62,             // F: also adds to pool 0
    CHAR_PROP_F63 = 63,             // F
    CHAR_PROP_LAST_AGENT = 64,      // I: remembers the agent
    CHAR_PROP_65 = 65,              // I
    CHAR_PROP_66 = 66,              // I
    CHAR_PROP_KINDS = 67,           // integer kinds at or past this reach no view
};

// Agent properties, pools, status and equipment (messages 108-110, 156, 158, 159, 161, 162,
// 173, 239, 240). Kinds above 66 reach only the pools and the character object.
void     CharCliAgentProperty(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value);
void     CharCliAgentPropertyFloat(uint32_t kind, uint32_t agent, uint32_t source, float value);
void     CharCliAgentSetPool1(uint32_t agent, float fraction, float rateFraction);
void     CharCliAgentSetStatus(uint32_t agent, uint32_t flags);
void     CharCliAgentSetStatusAlt(uint32_t agent, uint32_t flags);
void     CharCliAgentSetEquipment(uint32_t agent, uint32_t slot, uint32_t item); // slot 0-8
void     CharCliAgentSetEquipmentPair(uint32_t agent, const uint32_t items[2]);
void     CharCliAgentSetEquipmentAll(uint32_t agent, const uint32_t items[9]);
uint32_t CharCliAgentGetEquipmentByProp(uint32_t agent, uint32_t prop); // view prop 0-8
uint32_t CharCliAgentGetBundle(uint32_t agent);     // the bundle in slot 0; 0: none
void     CharCliAgentSetMonsterClass(uint32_t agent, uint32_t monsterClass); // 0: none
// The server's direct display messages, passed on to the agent view (unknown agents: logged).
void     CharCliAgentPlayEffectFile(uint32_t agent, uint32_t fileId);               // 168
void     CharCliAgentEffect(uint32_t agent, const CharCliMapPos& position, float value,
                            uint32_t a, uint32_t b);                                // 163
void     CharCliAgentAnimate(uint32_t agent, uint32_t a, uint32_t b);               // 166
void     CharCliAgentViewMsg53(uint32_t agent, float a, float b);                   // 53
void     CharCliAgentViewMsg71(uint32_t agent, uint32_t value);                     // 71
void     CharCliControlledSetViewMsg(uint32_t agent, uint32_t second, uint32_t value); // 91
void     CharCliAgentViewMsg134(uint32_t mannequin, uint32_t a, uint32_t b, const uint32_t words[5],
                                const uint32_t halves[5], const uint32_t bytes[5]); // 134
void     CharCliAgentViewMsg135(uint32_t mannequin);                                // 135
void     CharCliAgentViewMsg136(uint32_t mannequin, const CharCliMapPos& position, uint32_t a,
                                uint32_t b);                                        // 136
void     CharCliAgentViewMsg160(const CharCliMapPos& position, uint32_t agent, uint32_t a,
                                uint32_t b, uint32_t c);                            // 160
// The file plays at the position, on the ground there; the sound is kept until the reset.
void     CharCliPlaySound3d(const CharCliMapPos& position, uint32_t fileId);        // 167
void     CharCliAgentViewMsg165(uint32_t agent, uint32_t a, uint32_t b);            // 165
void     CharCliAgentRefreshAppearance(uint32_t agent);                             // 189

// Attributes (messages 54-59, 247) and professions (181, 182). The requests and queries
// are the program's own calls: they need the agent's attribute state.
struct CharCliAttribEntry {
    uint32_t attribute;
    int32_t level;      // never below 0
    int32_t value;      // the level with the server's additions
    int32_t refundCost; // points a decrease gives back
    int32_t nextCost;   // points a raise costs; -1: cannot be raised
};
struct CharCliAttribEvent {
    uint32_t agent;
    const CharCliAttribEntry* entry;
};
void     CharCliAttribIncrease(uint32_t agent, uint32_t attribute); // predicted, then 13
void     CharCliAttribDecrease(uint32_t agent, uint32_t attribute); // predicted, then 12
void     CharCliAttribSendAll(uint32_t agent, uint32_t count, const uint32_t* ids,
                              const uint32_t* levels);              // 14, at most 16
const CharCliAttribEntry* CharCliAgentGetAttribute(uint32_t agent, uint32_t attribute);
const CharCliAttribEntry* CharCliAttribEnum(uint32_t agent, uint32_t* iterator); // null: end
uint32_t CharCliAttribGetPointsAvail(uint32_t agent);
uint32_t CharCliAttribGetPointsTotal(uint32_t agent);
bool     CharCliAttribHasState(uint32_t agent);
void     CharCliAttribModDone(uint32_t agent, uint32_t sequence);
void     CharCliAttribStateAdd(uint32_t agent, uint32_t pointsAvail, uint32_t pointsTotal);
void     CharCliAttribSetPointsAvail(uint32_t agent, uint32_t points);
void     CharCliAttribSetPointsTotal(uint32_t agent, uint32_t points);
void     CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* ids,
                             const uint32_t* levels, const uint32_t* values);
void     CharCliAttribSet(uint32_t agent, uint32_t attribute, uint32_t level, uint32_t value);
void     CharCliAttribStateRemove(uint32_t agent); // and the profession record
void     CharCliProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);
void     CharCliProfessionSetSecondaryBits(uint32_t agent, uint32_t bits);
uint32_t CharCliProfessionGetPrimary(uint32_t agent);   // 11: no record
uint32_t CharCliProfessionGetSecondary(uint32_t agent); // 11: no record
uint32_t CharCliProfessionGetSecondaryBits(uint32_t agent);
uint32_t CharCliProfessionGetFlags(uint32_t agent);
bool     CharCliProfessionHas(uint32_t agent, uint32_t profession);

// Buffs (messages 62-67, 247): those an agent maintains (sources) and those it carries
// (targets), each in buff-id order; records stay valid until the agent's next change.
struct CharCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t buff;
    uint32_t targetAgent;
};
struct CharCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t buff;
    uint32_t sourceAgent; // 0: a timed buff
    float duration;       // seconds; 0 when not timed
    uint32_t startTime;   // TimeGetMs when it started; 0 when not timed
};
struct CharCliBuffEvent { // events 0x10000062 and 0x10000055
    uint32_t agent;
    const void* record; // the CharCliBuffSource or CharCliBuffTarget added
};
void     CharCliBuffSourceAdd(uint32_t target, uint32_t source, uint32_t skill, uint32_t value,
                              uint32_t buff);
void     CharCliBuffSourceRemove(uint32_t agent, uint32_t buff);
void     CharCliBuffTargetAdd(uint32_t agent, uint32_t source, uint32_t skill, uint32_t value,
                              uint32_t buff);
void     CharCliBuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buff,
                                   float duration);
void     CharCliBuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buff, float duration);
void     CharCliBuffTargetRemove(uint32_t agent, uint32_t buff);
void     CharCliBuffStateRemove(uint32_t agent);
const CharCliBuffSource* CharCliBuffSourceEnum(uint32_t agent, uint32_t* iterator); // null: end
const CharCliBuffTarget* CharCliBuffTargetEnum(uint32_t agent, uint32_t* iterator);

// Skill bars of eight hot keys per agent (messages 99-104, 206-231, 247), the skill
// inventory and its copies. The requests return 0 when sent; a bar change outside the
// outpost is refused with the map kind.
uint32_t CharCliHotKeySet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy); // 90
uint32_t CharCliHotKeySetAll(uint32_t agent, uint32_t count, const uint32_t* skills);   // 91
void     CharCliHotKeySwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);        // 92, 93
void     CharCliHotKeyUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target);     // 26
void     CharCliHotKeyCancelSkill(uint32_t agent, uint32_t hotKey);                   // 27
void     CharCliHotKeyGet(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
uint32_t CharCliHotKeyGetRecharge(uint32_t agent, uint32_t hotKey); // ms left; INT32_MAX: disabled
uint32_t CharCliHotKeyGetShownAdrenaline(uint32_t agent, uint32_t hotKey);
bool     CharCliHotKeyIsDisabled(uint32_t agent, uint32_t hotKey);
bool     CharCliHotKeyIsPending(uint32_t agent, uint32_t hotKey);
bool     CharCliHotKeyIsActive(uint32_t agent, uint32_t hotKey);
uint32_t CharCliSkillInventoryEnum(uint32_t* iterator, uint32_t* skill, uint32_t* copies); // 0: end
uint32_t CharCliSkillGetCopies(uint32_t skill);    // 0: not in the inventory
bool     CharCliSkillIsUnlocked(uint32_t skill);
void     CharCliHotKeySetDisabled(uint32_t agent, uint32_t hotKey, uint32_t on);
void     CharCliHotKeySetDisabledMask(uint32_t agent, uint32_t mask);
void     CharCliHotKeySetActive(uint32_t agent, uint32_t skill, uint32_t copy);
void     CharCliHotKeyClearActive(uint32_t agent);
void     CharCliSkillAdrenalineGain(uint32_t agent, uint32_t amount);
void     CharCliSkillAdrenalineReset(uint32_t agent);
void     CharCliSkillAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value);
void     CharCliSkillAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy);
void     CharCliSkillSetUnlockBits(uint32_t count, const uint32_t* words);
void     CharCliSkillSetInventoryBits(uint32_t count, const uint32_t* words);
void     CharCliSkillCopiesSet(uint32_t skill, uint32_t copies);
void     CharCliSkillCopiesUpdate(uint32_t skill, uint32_t copies);
void     CharCliSkillCopiesRemove(uint32_t skill);
void     CharCliSkillCopyMove(uint32_t targetSkill, uint32_t sourceSkill, int32_t sourceCopy);
void     CharCliHotKeySetFromServer(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
void     CharCliHotKeySetAllFromServer(uint32_t agent, uint32_t count, const uint32_t* skills,
                                       const uint32_t* copies, uint32_t create);
void     CharCliHotKeyPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy);  // 227
void     CharCliHotKeyPendingMark(uint32_t agent, uint32_t skill, uint32_t copy); // the own use
void     CharCliHotKeyPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy);
void     CharCliHotKeyRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds);
void     CharCliHotKeyRecharged(uint32_t agent, uint32_t skill, uint32_t copy);
void     CharCliHotKeyDisable(uint32_t agent, uint32_t skill, uint32_t copy);
void     CharCliHotKeyRechargeSet(uint32_t agent, uint32_t skill, uint32_t copy, float total,
                                  float seconds);
void     CharCliHotKeyStateRemove(uint32_t agent);

// Display entries (message 169) and removal (messages 61, 89).
void     CharCliDisplayAdd(uint32_t agent, uint32_t teamToken, uint32_t baseClass); // first wins
bool     CharCliDisplayExists(uint32_t agent);
const CharCliDisplay* CharCliDisplayFind(uint32_t agent);           // null: none
// The monster class of the agent's display entry; null without an entry or for a player.
const CharCliMonsterClass* CharCliAgentGetMonsterClass(uint32_t agent);
void     CharCliAgentRemove(uint32_t agent);

// Allegiance (1-6) of an agent by its display entry's team token and base class; an agent
// without one counts as another team's.
uint32_t CharCliAgentGetAllegiance(uint32_t agent);
bool     CharCliAllegianceIsFriendly(uint32_t allegiance);

// What a skill target type (0-16, 18, 19) asks of a target, given what is known of it.
struct CharCliTargetFacts {
    uint32_t allegiance;
    uint32_t status;      // CHAR_STATUS_DEAD and the rest of the status word
    uint32_t classFlags;  // word 4 of the base class's block
    bool self;            // the controlled character
    bool player;
    bool partyMember;     // of the own party
    bool ownPet;          // a pet of the controlled agent
};
bool     CharCliTargetTypeAllows(uint32_t type, const CharCliTargetFacts& target);
// Whether the controlled character may use a skill of the target type on the agent: false
// for an agent that is no known character, or without a controlled character.
bool     CharCliCanTarget(uint32_t type, uint32_t target);
// Whether a character agent is a member of the own party: a player by its player id, any
// other agent by its agent id.
bool     CharCliAgentIsInParty(uint32_t agent);

// Heroes and pets (messages 97, 98, 101, 113-118, 120, 177-179, 247). The server's
// records are kept sorted: the hero pool by hero id, active heroes and pets by agent id.
// Event records that point into a table stay valid until that table's next change; what
// does not fit the tables is logged and changes nothing.
constexpr uint32_t UI_MSG_CHAR_HERO_ACTIVATE = 0x10000038;   // CharCliHero
constexpr uint32_t UI_MSG_CHAR_HERO_DATA_ADD = 0x10000039;   // CharCliHeroData
constexpr uint32_t UI_MSG_CHAR_HERO_AI_MODE = 0x1000003A;    // CharCliHero
constexpr uint32_t UI_MSG_CHAR_HERO_DEACTIVATE = 0x1000003B; // a copy of the CharCliHero
constexpr uint32_t UI_MSG_CHAR_HERO_DISABLE = 0x1000003C;    // CharCliHeroData
constexpr uint32_t UI_MSG_CHAR_HERO_ENABLE = 0x1000003D;     // CharCliHeroData
constexpr uint32_t UI_MSG_CHAR_HERO_VALUE = 0x1000003E;      // CharCliHeroData
constexpr uint32_t UI_MSG_CHAR_HERO_TARGET = 0x1000003F;     // CharCliHero
constexpr uint32_t UI_MSG_CHAR_HERO_MOVE_POINT = 0x1000009E; // CharCliHeroMoveEvent
constexpr uint32_t UI_MSG_CHAR_PET_ADD = 0x10000049;         // {agent, AI mode}
constexpr uint32_t UI_MSG_CHAR_PET_REMOVE = 0x1000004A;      // parameter: the agent
constexpr uint32_t UI_MSG_CHAR_PET_AI_MODE = 0x1000004B;     // {agent, AI mode}
constexpr uint32_t UI_MSG_CHAR_PET_TARGET = 0x1000004C;      // {agent, target}
constexpr uint32_t UI_MSG_CHAR_PET_RENAME = 0x100000AB;      // parameter: the agent
constexpr uint32_t CHAR_HERO_FLAG_DISABLED = 1;
constexpr uint32_t CHAR_HERO_LOOK_SLOTS = 5;
constexpr uint32_t CHAR_HERO_NAME_CHARS = 20; // the terminator included

struct CharCliHeroData {
    uint32_t hero;    // 1-38
    uint32_t agentId; // while active; 0 otherwise
    uint32_t level;
    uint32_t values[4]; // value 4 is also set by message 120
    uint32_t value5;
    uint32_t flags;                          // CHAR_HERO_FLAG_DISABLED
    uint32_t look;                           // non-zero: its own look and name
    uint32_t lookFiles[CHAR_HERO_LOOK_SLOTS]; // file id, colour mode << 16
    uint32_t lookDyes[CHAR_HERO_LOOK_SLOTS];
    char16_t name[CHAR_HERO_NAME_CHARS];
};

struct CharCliHeroPoint {
    float x, y;
    uint32_t plane;
    uint32_t reserved;
};

struct CharCliHero {
    uint32_t hero;
    uint32_t agent;
    uint32_t inventory;
    uint32_t aiMode;
    CharCliHeroPoint point; // x and y AGENT_INVALID_COORD when none
    uint32_t target;        // 0: none
};

struct CharCliHeroMoveEvent {
    uint32_t agent;
    CharCliHeroPoint point;
};

struct CharCliPet {
    uint32_t agent;
    uint32_t owner;        // the agent of the character it belongs to
    const char16_t* name;  // the pet's own; valid until the pet changes
    uint32_t values[2];
    uint32_t aiMode;
    uint32_t commandTarget;
};

// What message 114 and 115 say of a pool hero; 114 leaves the look zero and the name empty.
struct CharCliHeroDataDesc {
    uint32_t hero;
    uint32_t level;
    uint32_t values[4];
    uint32_t value5;
    uint32_t disabled;
    uint32_t look;
    uint32_t lookFiles[CHAR_HERO_LOOK_SLOTS];
    uint32_t lookDyes[CHAR_HERO_LOOK_SLOTS];
    const char16_t* name; // null: none
};

void     CharCliSetAiMode(uint32_t agent, uint32_t mode);          // the hero's and the pet's
void     CharCliSetCommandTarget(uint32_t agent, uint32_t target); // likewise
void     CharCliHeroCommandMoveToPoint(uint32_t agent, const CharCliHeroPoint& point);
void     CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventory, uint32_t aiMode);
void     CharCliHeroDataAdd(const CharCliHeroDataDesc& desc);
void     CharCliHeroDeactivate(uint32_t agent);
void     CharCliHeroDisable(uint32_t hero);
void     CharCliHeroEnable(uint32_t hero);
void     CharCliHeroSetValue(uint32_t hero, uint32_t value);
void     CharCliHeroSetLevel(uint32_t agent, uint32_t level);     // agent property kind 37
// The hero's look: 0 clears the look slots; otherwise the controlled player's equipment
// (costumes as its visibility mask allows) and plain name become the hero's.
void     CharCliHeroDataSetLook(uint32_t hero, uint32_t look);
void     CharCliHeroForget(uint32_t agent);                       // as deactivate; silent
const CharCliHero* CharCliHeroFindByAgent(uint32_t agent);         // null: no active hero
const CharCliHeroData* CharCliHeroDataFind(uint32_t hero);         // null: not in the pool
const CharCliHero* CharCliHeroEnum(uint32_t* iterator);            // start at 0; null at the end
const CharCliHeroData* CharCliHeroEnumData(uint32_t* iterator);    // start at 0; null at the end
bool     CharCliHeroIsDisabled(uint32_t hero);                     // false when not in the pool
uint32_t CharCliHeroGetActiveCount();
uint32_t CharCliHeroGetDataCount();
void     CharCliPetAdd(uint32_t agent, uint32_t owner, const char16_t* name, uint32_t value1,
                       uint32_t value2, uint32_t aiMode);
void     CharCliPetRemove(uint32_t agent);
void     CharCliPetRename(uint32_t agent, const char16_t* name);
void     CharCliPetForget(uint32_t agent);                        // as remove; silent
bool     CharCliPetGet(uint32_t agent, CharCliPet* pet);          // false: no pet
bool     CharCliPetEnum(uint32_t* iterator, CharCliPet* pet);     // start at 0; false at the end

// Henchmen (message 112), in agent order.
void     CharCliHenchmanAdd(uint32_t agent);
uint32_t CharCliHenchmanEnum(uint32_t* iterator); // start at 0; 0 at the end

// Character data for the interface.
uint32_t CharCliAppearancePack(unsigned slot, uint32_t value);
uint32_t CharCliAppearanceUnpack(unsigned slot, uint32_t packed);
void     CharCliExperienceGetSkillRange(uint32_t experience, uint32_t* current, uint32_t* next);
uint32_t CharCliSkillGetLearnCost(unsigned index);

// Relays of the server's values to the interface: each broadcasts its game event with the
// record named beside it; the client keeps only the dialog pieces, the integer lists, the
// requested files, the effect list and the party formation.
constexpr uint32_t UI_MSG_CHAR_ACCT_NAME_CREATE = 0x1000002A; // CharCliAccountNameData
constexpr uint32_t UI_MSG_CHAR_ACCT_NAME_SET = 0x1000002B;    // CharCliAccountNameData
constexpr uint32_t UI_MSG_CHAR_ACCT_NAME_UPDATE = 0x1000002C; // CharCliAccountNameData
constexpr uint32_t UI_MSG_CHAR_SERVER_TEXT = 0x10000028;      // parameter: the text
constexpr uint32_t UI_MSG_CHAR_SERVER_MESSAGE = 0x1000000C;   // CharCliServerMessageEvent
constexpr uint32_t UI_MSG_CHAR_SPEECH = 0x10000017;           // CharCliSpeechEvent
constexpr uint32_t UI_MSG_CHAR_VALUE_PAIR = 0x10000070;       // {float, float}
constexpr uint32_t UI_MSG_CHAR_VALUE_TRIPLE = 0x10000072;     // CharCliValueTripleEvent
constexpr uint32_t UI_MSG_CHAR_VALUE_POS = 0x10000073;        // CharCliValuePosEvent
constexpr uint32_t UI_MSG_CHAR_COMPLETION_REWARD = 0x10000150;     // CharCliRewardEvent
constexpr uint32_t UI_MSG_CHAR_COMPLETION_REWARD_ALT = 0x10000151; // CharCliRewardEvent
constexpr uint32_t UI_MSG_CHAR_COMPLETION_TEXT = 0x10000152;      // CharCliRewardListEvent
constexpr uint32_t UI_MSG_CHAR_COMPLETION_MISSION = 0x10000153; // CharCliMissionCompletionEvent
constexpr uint32_t UI_MSG_CHAR_TEXT_LIST_ADD = 0x10000147;     // CharCliTextListEvent
constexpr uint32_t UI_MSG_CHAR_TEXT_LIST_CLEAR = 0x10000148;   // no record
constexpr uint32_t UI_MSG_CHAR_PROGRESS = 0x10000034;         // CharCliProgressEvent
constexpr uint32_t UI_MSG_HINT = 0x100000DF;                  // CharCliHintEvent
constexpr uint32_t UI_MSG_HINT_CLOSE = 0x100000E0;            // {hint id}
constexpr uint32_t UI_MSG_CHAR_DIALOG_BUTTON = 0x100000A1;    // CharCliDialogButtonEvent
constexpr uint32_t UI_MSG_CHAR_DIALOG = 0x100000A4;           // CharCliDialogEvent
constexpr uint32_t UI_MSG_CHAR_SKILL_INVENTORY_BIT = 0x100000A3; // {skill, value, bit set}
constexpr uint32_t UI_MSG_CHAR_CINEMATIC_FIRST = 0x10000040;  // kinds 0-5: 0x10000040-45
constexpr uint32_t UI_MSG_CHAR_INT_LIST = 0x100000B6;         // CharCliIntListEvent
constexpr uint32_t UI_MSG_CHAR_INT_LIST_PAIR = 0x100000B7;    // CharCliIntListPairEvent
constexpr uint32_t UI_MSG_CHAR_MINIMAP_DRAW = 0x1000009C;     // CharCliMinimapDrawEvent
constexpr uint32_t UI_MSG_CHAR_COMPASS_PING = 0x1000009D;     // {x, y, value} as int32
constexpr uint32_t UI_MSG_CHAR_EFFECT = 0x10000046;           // {key, value}
constexpr uint32_t UI_MSG_CHAR_HERO_UNLOCKS = 0x100000B5;     // CharCliHeroUnlocksEvent
constexpr uint32_t UI_MSG_CHAR_PARTY_FORMATION = 0x10000035;  // parameter: the byte

// A server label goes out as the mission notice (UI_MSG_MISSION_NOTICE): the tag and text
// (null when empty), the kind, -1.0 and the colour.
using CharCliServerLabelEvent = MissionCliNoticeMsg;
struct CharCliServerMessageEvent {
    uint32_t agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t zero;
    uint32_t kind;
};
struct CharCliSpeechEvent {
    uint32_t agent;
    const char16_t* text;
    uint32_t zero[2];
};
struct CharCliValueTripleEvent {
    float a, b;
    uint32_t value;
};
struct CharCliValuePosEvent {
    float a, b;
    float x, y;
    uint32_t plane, zero;
};
struct CharCliRewardEvent {
    uint32_t zero;
    uint32_t count;         // 0 or 1
    const uint32_t* entries; // {4, first, third, second}; null when count is 0
};
struct CharCliTextEntry {
    uint32_t value;
    std::u16string text;
};
struct CharCliTextListEvent {
    const char16_t* text;
    uint32_t value;
};
// A reward of message 151: the kind, its three words and four zero words.
struct CharCliReward {
    uint32_t kind;
    uint32_t a, b, c;
    uint32_t zero[4];
};
struct CharCliRewardListEvent {
    const char16_t* text;
    uint32_t count;
    const CharCliReward* rewards;
    uint32_t value;
};
struct CharCliMissionCompletionEvent {
    uint32_t zero;
    uint32_t count;          // 0 or 1
    const uint32_t* entries; // {4, third, fifth, fourth}; null when count is 0
    uint32_t second;         // the second word AND 3
    uint32_t first;          // the first word AND 3
};
struct CharCliProgressEvent {
    uint32_t value2;
    float fraction; // the first value / 5
};
struct CharCliHintEvent {
    uint32_t hintId;
    const char16_t* text;
    uint32_t a;
    uint32_t durationMs; // seconds x 1000 + 500
    uint32_t b;
};
struct CharCliDialogButtonEvent {
    uint32_t kind;
    const char16_t* text;
    uint32_t a, b;
};
struct CharCliDialogEvent {
    uint32_t one;
    uint32_t agent;
    const char16_t* text; // null without pieces
};
struct CharCliIntListEvent {
    uint32_t value;
    uint32_t count;
    const uint32_t* words;
};
struct CharCliIntListPairEvent {
    uint32_t value;
    uint32_t count;
    const uint32_t* first;
    const uint32_t* second;
};
struct CharCliMinimapDrawEvent {
    uint32_t a, b;
    uint32_t count;       // knots, at most 16
    const int32_t* pairs; // {x, y} per knot
};
struct CharCliHeroUnlocksEvent { // event 0x100000B5
    uint32_t value;
    uint32_t count;
    const uint32_t* entries; // count entries of 30 words
};
void     CharCliSetPartyFormation(uint32_t formation);                          // 111
uint32_t CharCliGetPartyFormation();
void     CharCliPostHeroUnlocks(uint32_t value, uint32_t count, const uint32_t* entries); // 119
void     CharCliPostServerMessage(uint32_t agent, const char16_t* name, uint32_t kind,
                                  const char16_t* text);                               // 157
void     CharCliPostSpeech(uint32_t agent, const char16_t* text);                      // 164
void     CharCliPostServerText(const char16_t* text);                                  // 51
void     CharCliPostServerLabel(const char16_t* tag, const char16_t* text, uint32_t kind,
                                uint32_t colour);                                      // 60
void     CharCliPostValuePair(float a, float b);                                       // 68
void     CharCliPostValueTriple(float a, float b, uint32_t value);                     // 69
void     CharCliPostValuePos(float a, float b, const CharCliMapPos& position);         // 70
void     CharCliPostQuestReward(uint32_t a, uint32_t b, uint32_t c);                   // 77
void     CharCliPostQuestRewardAlt(uint32_t a, uint32_t b, uint32_t c);                // 107
void     CharCliPostMissionCompletion(const uint32_t words[5]);                     // 149
void     CharCliPostRewardList(uint32_t value, const char16_t* text);             // 150
void     CharCliRewardListAppend(uint32_t kind, uint32_t a, uint32_t b, uint32_t c); // 151
void     CharCliTextListAdd(const char16_t* text, uint32_t value);             // 184
void     CharCliTextListClear();                                              // 185
// The entry at the iterator (start at 0), the iterator moved on; false past the end.
bool     CharCliTextListEnum(uint32_t* iterator, const char16_t** text, uint32_t* value);
void     CharCliRequestFile(uint32_t fileId);       // 105: each id once per connection
void     CharCliPostProgress(uint32_t value, uint32_t value2);                         // 106
void     CharCliPostHint(uint32_t hintId, const char16_t* text, uint32_t seconds, uint32_t a,
                         uint32_t b);                                                  // 121
void     CharCliPostHintClose(uint32_t hintId);                                        // 122
void     CharCliPostNpcDialogButton(const CharCliDialogButtonEvent& button);           // 125
void     CharCliDialogAppend(const char16_t* fragment);                                // 127
void     CharCliDialogShow(uint32_t agent);         // 128: the pieces so far, then none
void     CharCliPostSkillInventoryBit(uint32_t value, uint32_t skill);                 // 129
void     CharCliPostCinematicEvent(uint32_t word, uint32_t kind, uint32_t value);      // 130
void     CharCliAccumIntListAppend(uint32_t count, const uint32_t* values);            // 131
void     CharCliPostAccumList(uint32_t value);      // 132: list 0, then emptied
void     CharCliPostAccumListPair(uint32_t value);  // 133: lists 0 and 1 of equal counts
void     CharCliPostMinimapDraw(uint32_t a, uint32_t b, uint32_t count, const int32_t* pairs); // 144
void     CharCliPostCompassPing(int32_t x, int32_t y, uint32_t value);                 // 145
void     CharCliEffectAdd(uint32_t key, uint32_t value);                               // 146
const uint32_t* CharCliEffectFind(uint32_t key);    // the first entry's value; null: none
void     CharCliPartySetPlayerMark(uint32_t player, uint32_t agent);                   // 52

// Chat lines the server sends in pieces (messages 92-96): the pieces join until a delivering
// message validates the coded text, resolves its player references and broadcasts it; then
// the pieces are gone. A line from an ignored player or sender is dropped.
constexpr uint32_t UI_MSG_CHAT_LINE = 0x1000007E;       // CharCliChatLine
constexpr uint32_t UI_MSG_CHAR_CHAT_AGENT = 0x1000007F;  // CharCliChatAgentEvent
constexpr uint32_t UI_MSG_CHAR_CHAT_NAMED = 0x10000080;  // CharCliChatNamedEvent
constexpr uint32_t UI_MSG_CHAR_CHAT_PLAYER = 0x10000081; // CharCliChatPlayerEvent
struct CharCliChatLine {
    uint32_t commType;
    const char16_t* codedText; // lives for the broadcast
};
struct CharCliChatAgentEvent {
    uint32_t agent;
    const char16_t* codedText;
    const char16_t* tag;
    uint32_t channel;
    uint32_t zero;
};
struct CharCliChatNamedEvent {
    const char16_t* name;
    const char16_t* codedText;
    const char16_t* tag;
    uint32_t channel;
};
struct CharCliChatPlayerEvent {
    uint32_t player;
    const char16_t* codedText;
    uint32_t channel;
};
void     CharCliChatAppend(const char16_t* fragment);                                  // 92
void     CharCliChatDeliverPlayer(uint32_t player, uint32_t channel);                  // 93
void     CharCliChatDeliverAgent(uint32_t agent, uint32_t channel, const char16_t* tag); // 94
void     CharCliChatDeliverWhisper(uint32_t channel, const char16_t* name, const char16_t* tag); // 95
void     CharCliChatDeliverPlayerAlt(uint32_t player, uint32_t channel);               // 96
// Who is ignored is the friend list's to say; it installs its check while it runs (null:
// nobody is ignored).
void     CharCliSetIgnoreCheck(bool (*isIgnored)(const char16_t* plainName));

// Observer ranking (messages 171, 172): while an agent or a map marker is watched, the teams
// of the players in the instance are ranked by how near their characters stand to it, at
// once and every 5 s, highest score first.
constexpr uint32_t UI_MSG_CHAR_OBSERVER_RANKING = 0x1000010C; // CharCliObserverRankingEvent
struct CharCliObserverRankingEvent {
    uint32_t count;
    const uint32_t* tokens; // team tokens, best first; valid for the broadcast
};
void     CharCliObserverSetAgent(uint32_t agent, uint32_t select); // select: the manual target too
void     CharCliObserverSetMarker(uint32_t marker); // a marker not on the map is ignored
void     CharCliObserverRank();

// Score series (messages 190-193): per series (a bit of the server's mask) one record of three
// columns per time slice. The words of a 192 or 193 must be exactly the mask's series times
// the slices times 3, and slices come in order; anything else is logged and dropped.
constexpr uint32_t CHAR_SCORE_COLUMNS = 3;
constexpr uint32_t CHAR_SCORE_SERIES = 32;        // one per mask bit
constexpr uint32_t CHAR_SCORE_SLICES_MAX = 16384; // bounds what the server's counts allocate
constexpr uint32_t UI_MSG_CHAR_SCORE_TEXT = 0x10000158;  // CharCliScoreTextEvent
constexpr uint32_t UI_MSG_CHAR_SCORE_SET = 0x10000159;   // no record
constexpr uint32_t UI_MSG_CHAR_SCORE_SLICE = 0x1000015A; // pointer to the time-slice count
struct CharCliScoreTextEvent {
    uint32_t a, b, c;
    const char16_t* text;
    const char16_t* text2;
};
void     CharCliScoreListAppend(uint32_t count, const uint32_t* words);              // 190
void     CharCliPostScoreText(uint32_t a, uint32_t b, uint32_t c, const char16_t* text,
                              const char16_t* text2);                                 // 191
void     CharCliScoreSet(uint32_t slices, uint32_t mask);                            // 192
void     CharCliScoreAddTimeSlice(uint32_t slice, uint32_t mask);                    // 193
// The next series with records from the iterator (start at 0), the iterator moved past it;
// at the end 0 with the iterator at the series count.
uint32_t CharCliScoreEnumSeries(uint32_t* iterator);
// Appends one column (< 3) of every record of a series (< the series count) in slice order.
void     CharCliScoreGetColumn(uint32_t series, uint32_t column, std::vector<uint32_t>* words);
// The column from record first on (nothing when first is past its end), appended to words.
void     CharCliScoreGetColumnFrom(uint32_t series, uint32_t column, uint32_t first,
                                   std::vector<uint32_t>* words);
uint32_t CharCliScoreGetSeriesCount();
uint32_t CharCliScoreGetTimeSliceCount();

// Vendor windows (messages 194-205, 246): each opening carries the transaction kind, the
// vendor agent of the last 195 and whether that agent is new to a vendor event.
constexpr uint32_t CHAR_TRANSACTION_ACCOUNT_NAME_SET = 0;
constexpr uint32_t CHAR_TRANSACTION_BUY = 1;
constexpr uint32_t CHAR_TRANSACTION_COLLECT = 2;
constexpr uint32_t CHAR_TRANSACTION_CRAFT = 3;
constexpr uint32_t CHAR_TRANSACTION_CUSTOMIZE = 4;
constexpr uint32_t CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5;
constexpr uint32_t CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6;
constexpr uint32_t CHAR_TRANSACTION_GUILD_REGISTER = 8;
constexpr uint32_t CHAR_TRANSACTION_GUILD_TABARD = 9;
constexpr uint32_t CHAR_TRANSACTION_LEARN_SKILL = 10;
constexpr uint32_t CHAR_TRANSACTION_SELL = 11;
constexpr uint32_t CHAR_TRANSACTION_TRADE_BUY = 12;
constexpr uint32_t CHAR_TRANSACTION_TRADE_SELL = 13;
constexpr uint32_t CHAR_TRANSACTION_UNLOCK_HERO = 14;
constexpr uint32_t CHAR_TRANSACTION_UNLOCK_ITEM = 15;
constexpr uint32_t CHAR_TRANSACTION_UNLOCK_SKILL = 16;
constexpr uint32_t UI_MSG_CHAR_VENDOR = 0x100000B3;             // CharCliVendorEvent
constexpr uint32_t UI_MSG_CHAR_VENDOR_RESULT = 0x100000B4;      // {kind, value}
constexpr uint32_t UI_MSG_CHAR_VENDOR_CLOSE = 0x100000B9;       // {kind}
constexpr uint32_t UI_MSG_CHAR_UNLOCK_ITEM_VALUE = 0x100000BA;  // {15, a, b}
constexpr uint32_t UI_MSG_CHAR_TRADER_VALUE = 0x100000BB;       // {a, b}
constexpr uint32_t UI_MSG_CHAR_INT_LISTS = 0x10000052;          // CharCliIntListsEvent: 1, 0
constexpr uint32_t UI_MSG_CHAR_SKILL_LISTS = 0x100000B8;        // CharCliIntListsEvent: 0, 1
constexpr uint32_t UI_MSG_CHAR_SKILL_CAPTURE_DONE = 0x10000053; // no record
constexpr uint32_t UI_MSG_CHAR_PREFS = 0x10000061;              // parameter: the value
constexpr uint32_t UI_MSG_CHAR_NAME_NOTICE = 0x1000006D;        // CharCliNameNoticeEvent
struct CharCliVendorEvent {
    uint32_t kind;
    uint32_t agent;
    uint32_t value;         // 194, 198; else 0
    uint32_t fresh;
    float scale;            // 196: 1.0; 201: the message's float
    uint32_t count;         // words (196, 198, 201) or pairs (202)
    const uint32_t* words;  // 196: list 0 from its second word; 202: {id, top bit} pairs
    const char16_t* text;   // 196
    uint32_t values[3];     // 196: list 0's first word; 199: a, b; 200: the byte; 204: a, b, c
};
struct CharCliIntListsEvent {
    uint32_t value;         // 224's byte; 0 for 211
    uint32_t firstCount;
    const uint32_t* first;
    uint32_t secondCount;
    const uint32_t* second;
};
struct CharCliNameNoticeEvent {
    uint32_t value;
    const char16_t* name;
};
void     CharCliVendorSetAgent(uint32_t agent);                                      // 195
void     CharCliVendorOpen(uint32_t kind, uint32_t value);                           // 194
void     CharCliVendorOpenText(uint32_t kind, const char16_t* text);                 // 196
void     CharCliVendorResult(uint32_t kind, uint32_t value);                         // 197
void     CharCliVendorOpenList(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* words); // 198
void     CharCliVendorOpenPair(uint32_t kind, uint32_t a, uint32_t b);               // 199
void     CharCliVendorOpenByte(uint32_t kind, uint32_t value);                       // 200
void     CharCliVendorOpenItems(uint32_t kind, float value);                         // 201
void     CharCliVendorOpenUnlocks(uint32_t kind);                                    // 202
void     CharCliVendorClose(uint32_t kind);                                          // 203
void     CharCliVendorOpenTrade(uint32_t kind, uint32_t a, uint32_t b, uint32_t c);  // 204
void     CharCliPostUnlockItemResult(uint32_t a, uint32_t b);                        // 205
void     CharCliPostTraderValue(uint32_t a, uint32_t b);                             // 246
void     CharCliAccumIntList1Append(uint32_t count, const uint32_t* values);         // 215, 248
void     CharCliAccumIntListAppendSel(uint32_t list, uint32_t count, const uint32_t* values); // 223
void     CharCliPostAccumListsSwap();                                                // 211
void     CharCliPostAccumListsSkill(uint32_t value);                                 // 224
void     CharCliPostSkillCaptureDone();                                              // 212
void     CharCliPostNameNotice(const char16_t* name, uint32_t value);                // 252
void     CharCliSetPreferenceBlock(uint32_t bytes, const void* data);                // 180
void     CharCliSetPrefsFromServer(uint32_t agent, uint32_t value);                  // 222
// 247: the agent leaves the attribute, buff, hero, pet, profession and skill tables and its
// first effect-list entry.
void     CharCliAgentForget(uint32_t agent);

// Statistics, factions, titles and title tiers (messages 232-238, 242-245). A statistic the
// server adds to reaches the interface once the agent view has shown what is pending; a
// statistic, title or tier index past its bound is logged and its message ignored.
constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_STATS_VIS = 8;
constexpr uint32_t CHAR_TITLE_WORDS = 8;   // word 1 the points
constexpr uint32_t CHAR_TITLE_IDS = 65536; // titles and tiers index tables
constexpr uint32_t CHAR_TIER_FLAG_TENTHS = 1;
constexpr uint32_t UI_MSG_CHAR_PLAYER_TITLE = 0x10000064;  // {player, title}
constexpr uint32_t UI_MSG_CHAR_TITLE = 0x10000065;         // parameter: the title
constexpr uint32_t UI_MSG_CHAR_STAT = 0x10000066;          // parameter: the statistic
constexpr uint32_t UI_MSG_CHAR_FACTION_A = 0x10000067;     // B-D follow; no record
constexpr uint32_t UI_MSG_CHAR_STATS_VISIBLE = 0x1000006B; // {mask, new word}
struct CharCliTitle {
    uint32_t words[CHAR_TITLE_WORDS] = {};
    std::u16string name, description; // coded
    bool defined = false;              // by message 245
};
struct CharCliTitleTier {
    uint32_t flags = 0; // CHAR_TIER_FLAG_TENTHS
    uint32_t number = 0;
    std::u16string text; // coded
};
void     CharCliStatsSetAll(const uint32_t values[CHAR_STATS]);                      // 232
void     CharCliStatAdd(uint32_t stat, uint32_t delta);                              // 237
uint32_t CharCliGetStat(uint32_t stat);               // the published value; stat < 15
uint32_t CharCliCompareStats13(); // 4: statistics 1 and 3 equal; 1: 3 >= 1; else 0
bool     CharCliStatIsVisible(uint32_t bit);          // bit < 8
uint32_t CharCliGetStatsVisMask();                    // bit 4 costume body, bit 6 costume hat
void     CharCliSetStatsVisible(uint32_t bits, uint32_t mask);                       // 238
void     CharCliFactionSet(unsigned faction, uint32_t value);                        // 233-236
uint32_t CharCliFactionGet(unsigned faction);         // faction < 4
void     CharCliTitleSet(uint32_t title, const uint32_t words[CHAR_TITLE_WORDS],
                         const char16_t* name, const char16_t* description);          // 245
void     CharCliTitleSetPoints(uint32_t title, uint32_t points); // 244: defined titles only
const CharCliTitle* CharCliTitleGet(uint32_t title); // title < the table
uint32_t CharCliTitleGetPoints(uint32_t title);      // 0 beyond the table
const char16_t* CharCliTitleGetName(uint32_t title);
const char16_t* CharCliTitleGetDescription(uint32_t title);
uint32_t CharCliTitleEnum(uint32_t* iterator); // next title with points; -1 at the end
void     CharCliPlayerSetTitle(uint32_t player, uint32_t title);                     // 243
uint32_t CharCliPlayerGetTitle(uint32_t player);     // 0 beyond the table
void     CharCliTitleTierSet(uint32_t tier, uint32_t flags, uint32_t number,
                             const char16_t* text);                                  // 242
const CharCliTitleTier* CharCliTitleTierGet(uint32_t tier); // tier < the table
const CharCliTitleTier* CharCliTitleTierFind(uint32_t tier); // null beyond the table
// The tier text; with the number: grammar text 10 (flag) or 11, then string 33146 of the
// tier text and the formatted number. Coded text valid until the text buffers recycle.
const char16_t* CharCliTitleTierGetText(uint32_t tier, uint32_t flag, bool withNumber);
// Tenths (flags bit 0): string 33145 of n / 10 and n % 10; else string 4 of n.
const char16_t* CharCliFormatTierNumber(uint32_t flags, uint32_t number);

// Server values.
void     CharCliSetClientFlags(uint32_t flags);
uint32_t CharCliGetClientFlags();
void     CharCliSetPlayerTeamToken(uint32_t token);
void     CharCliSetServerValue123(uint32_t value);
uint32_t CharCliGetServerValue123();
void     CharCliSetServerValue124(uint32_t value);
void     CharCliSetServerPair251(uint32_t first, uint32_t second); // and its game event
uint32_t CharCliGetServerPair251A();
uint32_t CharCliGetServerPair251B();

// Tests.
void     CharCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
// clang-format on

// Other callers' names for the same operations.
inline void CharCliFactionSetA(uint32_t value) {
    CharCliFactionSet(0, value);
}
inline void CharCliFactionSetB(uint32_t value) {
    CharCliFactionSet(1, value);
}
inline void CharCliFactionSetC(uint32_t value) {
    CharCliFactionSet(2, value);
}
inline void CharCliFactionSetD(uint32_t value) {
    CharCliFactionSet(3, value);
}
inline uint32_t CharCliGetFactionA() {
    return CharCliFactionGet(0);
}
inline uint32_t CharCliGetFactionB() {
    return CharCliFactionGet(1);
}
inline uint32_t CharCliGetFactionC() {
    return CharCliFactionGet(2);
}
inline uint32_t CharCliGetFactionD() {
    return CharCliFactionGet(3);
}
inline uint32_t CharCliGetFactionLeaning() {
    return CharCliCompareStats13();
}
inline const CharCliTitleTier* CharCliTierGet(uint32_t tier) {
    return CharCliTitleTierGet(tier);
}
inline const char16_t* CharCliTierGetName(uint32_t tier, uint32_t flag, bool withNumber) {
    return CharCliTitleTierGetText(tier, flag, withNumber);
}
inline const char16_t* CharCliTitleFormatPoints(uint32_t flags, uint32_t number) {
    return CharCliFormatTierNumber(flags, number);
}
inline uint32_t CharCliTitleIterate(uint32_t* iterator) {
    return CharCliTitleEnum(iterator);
}
inline void CharCliAnnounceObservedTeams() {
    CharCliObserverRank();
}
inline uint32_t CharCliAllegiance(uint32_t agent) {
    return CharCliAgentGetAllegiance(agent);
}
inline bool CharCliSkillCanTarget(uint32_t type, uint32_t target) {
    return CharCliCanTarget(type, target);
}
inline bool CharCliNextChapterSkill(uint32_t chapter, uint32_t profession, uint32_t* iterator,
                                    uint32_t* skill) {
    return CharCliSkillFindByKeys(chapter, profession, iterator, skill);
}
inline uint32_t CharCliHenchmanNext(uint32_t* iterator) {
    return CharCliHenchmanEnum(iterator);
}
inline const CharCliAppearance* CharCliClassData(uint32_t classId) {
    return CharCliClassGetAppearance(classId);
}
inline const CharCliAppearance* CharCliGetCharacter(uint32_t classId) {
    return CharCliClassGetAppearance(classId);
}
inline const CharCliAppearance* CharCliGetPlayer(uint32_t player) {
    return CharCliPlayerGetAppearance(player);
}
inline uint32_t CharCliGetPlayerAgentId() {
    return CharCliAgentGetControlled();
}
inline const char16_t* CharCliGetNameOverride() {
    return CharCliGetControlledName();
}
inline uint32_t CharCliGetProgressDone() {
    return CharCliGetServerPair251A();
}
inline uint32_t CharCliGetProgressLeft() {
    return CharCliGetServerPair251B();
}
inline uint32_t CharCliAgentGetAttribPointsAvail(uint32_t agent) {
    return CharCliAttribGetPointsAvail(agent);
}
inline uint32_t CharCliAgentGetAttribPointsMax(uint32_t agent) {
    return CharCliAttribGetPointsTotal(agent);
}
inline const CharCliAttribEntry* CharCliAttribIterate(uint32_t agent, uint32_t* iterator) {
    return CharCliAttribEnum(agent, iterator);
}
inline void CharCliAttribRaise(uint32_t agent, uint32_t attribute) {
    CharCliAttribIncrease(agent, attribute);
}
inline void CharCliAttribLower(uint32_t agent, uint32_t attribute) {
    CharCliAttribDecrease(agent, attribute);
}
inline void CharCliAttribSetRanks(uint32_t agent, uint32_t count, const uint32_t* ids,
                                  const uint32_t* levels) {
    CharCliAttribSendAll(agent, count, ids, levels);
}
inline uint32_t CharCliAgentGetSecondaryProfessionBits(uint32_t agent) {
    return CharCliProfessionGetSecondaryBits(agent);
}
inline uint32_t CharCliAgentGetSecondaryMask(uint32_t agent) {
    return CharCliProfessionGetSecondaryBits(agent);
}
inline const CharCliBuffSource* CharCliBuffSourceNext(uint32_t agent, uint32_t* iterator) {
    return CharCliBuffSourceEnum(agent, iterator);
}
inline const CharCliBuffTarget* CharCliBuffTargetNext(uint32_t agent, uint32_t* iterator) {
    return CharCliBuffTargetEnum(agent, iterator);
}
inline uint32_t CharCliHotKeyGetAdrenaline(uint32_t agent, uint32_t hotKey) {
    return CharCliHotKeyGetShownAdrenaline(agent, hotKey);
}
inline bool CharCliHotKeyGetFlag(uint32_t agent, uint32_t hotKey) {
    return CharCliHotKeyIsDisabled(agent, hotKey);
}
inline uint32_t CharCliSkillEnum(uint32_t* iterator, uint32_t* skill, uint32_t* copies) {
    return CharCliSkillInventoryEnum(iterator, skill, copies);
}
inline uint32_t CharCliSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t* skills) {
    return CharCliHotKeySetAll(agent, count, skills);
}
inline const CharCliHeroData* CharCliHeroNext(uint32_t* iterator) {
    return CharCliHeroEnumData(iterator);
}
inline const CharCliHeroData* HeroPoolEnum(uint32_t* iterator) {
    return CharCliHeroEnumData(iterator);
}
inline uint32_t CharCliGetActiveHeroCount() {
    return CharCliHeroGetActiveCount();
}
inline uint32_t CharCliHeroGetPoolCount() {
    return CharCliHeroGetDataCount();
}
inline bool CharCliPetNext(uint32_t* iterator, CharCliPet* pet) {
    return CharCliPetEnum(iterator, pet);
}
