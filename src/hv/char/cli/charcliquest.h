// The quest log, map markers, explored map, mission bit sets and map flag the game server
// fills (messages 72-83, 102, 137-143, 147). Everything here comes from the server: a quest
// that is not in the log, a marker id or map size past its bound, a map transfer out of
// order is logged and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr uint32_t CHAR_QUEST_FLAG_MARKER_SET = 2;
constexpr uint32_t CHAR_QUEST_NO_MAP = 877;
constexpr uint32_t CHAR_QUEST_DESELECTED = 0xFFFFFFFF; // the active quest after a deselect
constexpr uint32_t CHAR_QUEST_IDS = 65536;             // completion bits kept for ids below
constexpr uint32_t CHAR_MARKER_IDS = 65536;            // marker ids index a table
constexpr uint32_t CHAR_MAP_DIM_MAX = 4096;            // explored-map blocks each way
constexpr uint32_t CHAR_MISSION_BIT_SETS = 5;
constexpr uint32_t UI_MSG_CHAR_QUEST_ADDED = 0x10000149;         // CharCliQuestEvent
constexpr uint32_t UI_MSG_CHAR_QUEST_TEXTS = 0x1000014A;         // CharCliQuestEvent
constexpr uint32_t UI_MSG_CHAR_QUEST_DESELECTED = 0x1000014B;    // no record
constexpr uint32_t UI_MSG_CHAR_QUEST_MARKER = 0x1000014C;        // CharCliQuestEvent
constexpr uint32_t UI_MSG_CHAR_QUEST_REMOVED = 0x1000014D;       // {id}
constexpr uint32_t UI_MSG_CHAR_QUEST_ACTIVE = 0x1000014E;        // CharCliQuestEvent
constexpr uint32_t UI_MSG_CHAR_QUEST_MARKER_SET = 0x1000014F;    // CharCliQuestEvent
constexpr uint32_t UI_MSG_CHAR_MAP_EXPLORED = 0x1000008E;        // no record
constexpr uint32_t UI_MSG_CHAR_MARKER = 0x1000008F;              // parameter: the marker id
constexpr uint32_t UI_MSG_CHAR_MAP_FLAG = 0x1000009F;            // CharCliQuestMarker
constexpr uint32_t UI_MSG_CHAR_MISSION_BITS = 0x100000C5;        // no record
constexpr uint32_t UI_MSG_CHAR_MISSION_BIT5 = 0x100000C0;        // {bit, byte}
constexpr uint32_t UI_MSG_CHAR_QUEST_MISSION_ADDED = 0x10000155; // CharCliQuestMissionEvent
constexpr uint32_t UI_MSG_CHAR_QUEST_MISSION_DONE = 0x10000156;  // {id}
constexpr uint32_t UI_MSG_CHAR_QUEST_MISSION_TEXT = 0x10000157;  // {id}
constexpr uint32_t UI_MSG_CHAR_LOCATION_TAG = 0x10000154;        // CharCliLocationTagEvent
constexpr uint32_t CHAR_LOCATION_TAG_ENTRY_KIND = 4;             // word 0 of the tag entry
constexpr uint32_t CHAR_QUEST_MISSION_DONE = 2;                  // flag
constexpr uint32_t CHAR_MISSION_FLAG_FIRST = 1;  // message 148: the pair's first set
constexpr uint32_t CHAR_MISSION_FLAG_SECOND = 2; // the pair's second set
constexpr uint32_t CHAR_MISSION_FLAG_ALT = 4;    // the alternate pair

// A point on the map: x and y +infinity when none.
struct CharCliQuestMarker {
    float x, y;
    uint32_t plane;
    uint32_t word;
};

struct CharCliQuestMission {
    uint32_t id;
    std::u16string text;
    uint32_t flags;
};
struct CharCliQuestMissionEvent {
    uint32_t id;
    uint32_t flags;
    const char16_t* text;
};

struct CharCliQuest {
    uint32_t id;
    uint32_t flags;
    std::u16string name, description, third;
    uint32_t value;
    CharCliQuestMarker marker;
    uint32_t map;
    std::u16string extra1, extra2;
};

// What the quest log reads of a quest: message 72's third text is its category, its name the
// quest's name; message 75's two texts are the objectives and the location, the description
// is 72's (or 83's). Texts are coded; an unset one is empty.
struct CharCliQuestInfo {
    const char16_t* category;
    const char16_t* name;
    uint32_t flags;
};
struct CharCliQuestDetails {
    const char16_t* description;
    const char16_t* objectives;
    const char16_t* location;
    uint32_t map; // CHAR_QUEST_NO_MAP: none
};

struct CharCliQuestEvent {
    uint32_t id;
    CharCliQuestMarker marker;
    uint32_t map; // 0 in the events of messages 75 and 83
    uint32_t flags;
};

struct CharCliQuestTexts {
    const char16_t* name;
    const char16_t* description;
    const char16_t* third;
};

struct CharCliMarker {
    uint32_t id; // 0: absent
    float x, y;
    uint32_t plane;
    uint32_t zero;
    uint32_t state;
    uint32_t valueA, valueB;
    const char16_t* text; // valid until the marker changes
};

struct CharCliLocationTagEvent {
    uint32_t zero;
    uint32_t count;        // 1
    const uint32_t* entry; // {4, value B, 0, value C}
};

// clang-format off
CharCliQuestMarker CharCliQuestNoMarker();                 // {+inf, +inf, 0, 0}
void     CharCliQuestAdd(uint32_t id, const CharCliQuestMarker& marker, uint32_t map,
                         uint32_t flags, const CharCliQuestTexts& texts, uint32_t value); // 72
void     CharCliChallengeAdd(uint32_t id, uint32_t flags, const CharCliQuestTexts& texts,
                             uint32_t value);              // 79
void     CharCliQuestSetTexts(uint32_t id, const char16_t* text1, const char16_t* text2); // 75
void     CharCliChallengeSetDescription(uint32_t id, const char16_t* text); // 83
void     CharCliQuestSetMarker(uint32_t id, const CharCliQuestMarker& marker, uint32_t map); // 76
void     CharCliQuestUpdateMarker(uint32_t id, const CharCliQuestMarker& marker, uint32_t map); // 80
void     CharCliQuestSetActive(uint32_t id, const CharCliQuestMarker& marker, uint32_t map); // 82
void     CharCliQuestRemove(uint32_t id);                  // 81: the event even when absent
void     CharCliQuestComplete(uint32_t id);                // 73
void     CharCliQuestSetCompletedBits(uint32_t count, const uint32_t* words); // 74
const CharCliQuest* CharCliQuestFind(uint32_t id);         // null: not in the log
uint32_t CharCliQuestEnum(uint32_t* iterator);             // next id; 0xFFFFFFFF at the end
bool     CharCliQuestGetInfo(uint32_t id, CharCliQuestInfo* info);       // false: not in the log
bool     CharCliQuestGetDetails(uint32_t id, CharCliQuestDetails* details); // false until 75 came
// The active quest's id, marker and map; false (0, no marker, 877) without one.
bool     CharCliQuestGetActive(uint32_t* id, CharCliQuestMarker* marker, uint32_t* map);
bool     CharCliQuestIsCompleted(uint32_t id);
const std::vector<uint32_t>& CharCliGetCompletedQuests();

void     CharCliMarkerAdd(uint32_t id, const CharCliQuestMarker& position, uint32_t state,
                          uint32_t valueA, uint32_t valueB, const char16_t* text); // 140
void     CharCliMarkerRemove(uint32_t id);                 // 141
void     CharCliMarkerSetState(uint32_t id, uint32_t state); // 142
void     CharCliMarkerSetValue(uint32_t id, uint32_t value); // 143
bool     CharCliMarkerGet(uint32_t id, CharCliMarker* marker); // false and zeroes: absent
bool     CharCliMarkerEnum(uint32_t* iterator, CharCliMarker* marker); // start at 0

// Explored map: 138 announces {x, y} blocks and n bytes, 137 brings them, 139 marks.
void     CharCliAccumMapInit(uint32_t x, uint32_t y, uint32_t bytes);
void     CharCliAccumMapData(uint32_t count, const uint32_t* words);
void     CharCliMapBitsMark(uint32_t x, uint32_t y);
bool     CharCliMapBitGet(uint32_t x, uint32_t y);          // false outside the map
const std::vector<uint32_t>& CharCliGetMapBits();         // rows of x bits
void     CharCliGetMapDims(uint32_t* x, uint32_t* y);

// Mission bit sets: 0 and 1 the normal pair, 2 and 3 the alternate pair, 4 the fifth.
void     CharCliMissionBitsSet(const uint32_t counts[CHAR_MISSION_BIT_SETS],
                               const uint32_t* const words[CHAR_MISSION_BIT_SETS]); // 147
void     CharCliMissionBitsUpdate(uint32_t mission, uint32_t flags);           // 148
void     CharCliMissionBitSetOne(uint32_t bit, uint32_t value);                // 152
uint32_t CharCliMissionTestBits(uint32_t mission);         // 2 x first + second, 0-3
uint32_t CharCliMissionTestBitsAlt(uint32_t mission);
const std::vector<uint32_t>& CharCliGetMissionBitSet(unsigned set); // set < 5
// Location tags the world map reads (messages 249, 250).
void     CharCliMapTagBitsSet(uint32_t count, const uint32_t* words);                 // 249
void     CharCliMapTagBitSetOne(uint32_t bit, uint32_t valueB, uint32_t valueC);      // 250
const std::vector<uint32_t>& CharCliGetMapTagBits();

// Quest-mission entries (messages 186-188): updates of an absent id are ignored.
void     CharCliQuestMissionAdd(uint32_t id, uint32_t flags, const char16_t* text); // 186
void     CharCliQuestMissionSetDone(uint32_t id);                                 // 187
void     CharCliQuestMissionSetText(uint32_t id, const char16_t* text);           // 188
uint32_t CharCliQuestMissionEnum(uint32_t iterator); // start at 0; the next id, -1 at the end
inline uint32_t CharCliMissionObjectiveEnum(uint32_t iterator) { return CharCliQuestMissionEnum(iterator); }
const CharCliQuestMission* CharCliQuestMissionGet(uint32_t id); // null: absent
// 170: the text list and quest missions emptied, the last reported position forgotten.
void     CharCliMapReset();

void     CharCliSetMapFlag(const CharCliQuestMarker& flag);  // 102
CharCliQuestMarker CharCliGetMapFlag();
// clang-format on

// Other callers' names.
inline const std::vector<uint32_t>& CharCliGetMissionBits3() {
    return CharCliGetMapTagBits();
}
