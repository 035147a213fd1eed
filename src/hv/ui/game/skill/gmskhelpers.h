// Skill description helpers shared by every window that shows skills: a skill row turned into
// coded text (its description with the numbers scaled to attribute levels, the line naming its
// type, the line naming its attribute or title), whether a skill may be used on the current
// map, an agent's rank in what a skill scales with, quarter-second values, and a skill-bar hot
// key used on an automatically chosen target. No state of its own: every result is a coded
// text in the game thread's scratch buffers, valid until the next recycle.
// The description itself, GmSkillGetDescription (skill, low level, high level, concise), the
// tip text and the skill icon cache are entry points of the game interface too (gmapi.h).
#pragma once

#include <cstdint>

#include "engine/text/textapi.h"
#include "hv/const/constskill.h"

// Texts the helpers build with.
constexpr uint32_t GM_TEXT_EMPTY = 1;
constexpr uint32_t GM_TEXT_UNKNOWN = 3;     // a type without a text of its own
constexpr uint32_t GM_TEXT_NUMBER = 4;      // {1: number}
constexpr uint32_t GM_TEXT_LITERAL = 8;     // {7: literal}
constexpr uint32_t GM_TEXT_RANGE = 859;     // {1: low, 2: high}
constexpr uint32_t GM_TEXT_TYPED = 876;     // {10: type line, 11: description, 12: attribute line}
constexpr uint32_t GM_TEXT_UNTYPED = 877;   // {10: description, 11: attribute line}
constexpr uint32_t GM_TEXT_ATTRIBUTE = 878; // {10: attribute name}
constexpr uint32_t GM_TEXT_TITLE = 97702;   // {10: title name}

// The skill row flags under the names the type line's faults give them.
constexpr uint32_t SKILLFLAG_TOUCH = CONST_SKILL_FLAG_TOUCH;
constexpr uint32_t SKILLFLAG_ELITE = CONST_SKILL_FLAG_ELITE;
constexpr uint32_t SKILLFLAG_HALF_RANGE = CONST_SKILL_FLAG_HALF_RANGE;

constexpr uint32_t GM_SKILL_TYPE_NO_ATTRIBUTE_LINE = 8; // its description names no attribute
constexpr uint32_t GM_SKILL_LEVEL_ATTRIBUTE_MAX = 12;   // an attribute skill's range
constexpr uint32_t GM_SKILL_LEVEL_TITLE_MAX = 15;       // a title skill's range

// clang-format off
// A skill's description between two attribute levels, concise or full, as coded text with its
// type and attribute lines.
const char16_t* GmSkillGetDescription(uint32_t skill, uint32_t lowLevel, uint32_t highLevel,
                                      uint32_t concise);
// A skill's tip: its description over every level of its attribute (0-12) or title (0-15).
const char16_t* GmSkillGetTipText(uint32_t skill, uint32_t concise);
// The skill icon cache the playing screen's windows share: held by the top game frame while it
// exists, fed the mission's skill icon files, trimmed to 100 icons when the world is left.
void     GmSkillImageCacheAcquire();
void     GmSkillImageCacheRelease();
void     GmSkillImageCacheTrim();                           // the cache must exist
void     GmSkillImagePreload(uint32_t count, const uint32_t* fileIds);
const char16_t* GmSkillGetRangeDescription(uint32_t skill);               // levels 0 to 12 or 15
const char16_t* GmSkillGetLevelDescription(uint32_t skill, uint32_t level);
// Appends the value of a (rank 0, rank 15) pair between two levels: one number or a range,
// coloured when the pair grows with the attribute.
void            GmSkillAppendValue(TextBuffer* buffer, int32_t first, int32_t last,
                                   uint32_t lowLevel, uint32_t highLevel);
uint32_t        GmSkillGetTypeTextId(uint32_t skill, uint32_t plain);     // 1: no line; 3: unknown
const char16_t* GmSkillGetTypeText(uint32_t skill);                       // the plain type line
const char16_t* GmSkillGetAttributeText(uint32_t skill);                  // empty without one
uint32_t        GmSkillGetAttributeRank(uint32_t skill, uint32_t agent);  // 0-15 for a title
float           GmSkillGetActivationTime(uint32_t skill);                 // seconds
const char16_t* GmFormatQuarters(float value);                            // "1½"; value >= 0
uint32_t        GmSkillIsAvailable(uint32_t skill);                       // 1: usable on this map
// Uses a hot key (< 8) of the controlled character on the target its skill asks for; the
// character client's result, 0 for an empty hot key.
uint32_t        GmSkillUseHotKey(uint32_t agent, uint32_t hotKey);
// clang-format on
