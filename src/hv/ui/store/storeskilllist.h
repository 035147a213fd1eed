// The popup listing the skills a store entry unlocks: grouped by profession, two skills a row,
// each with its icon and its name sorted within the group. Filling it also answers how many
// skills the entry brings, which the entry's description quotes.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr unsigned STORE_SKILL_CHAPTERS = 6;
constexpr unsigned STORE_SKILL_PROFESSIONS = 11;
constexpr unsigned STORE_SKILL_NAME_CHARS = 128;

struct StoreSkillEntry {
    uint32_t chapter;
    char16_t name[STORE_SKILL_NAME_CHARS]; // empty until decoded
    uint32_t profession;
    uint32_t skillId; // 0: none
};

// Where a row composes the icon of its skill i: its own image list and the image's index.
struct StoreSkillRowImage {
    HFrameImageList list; // null until the icon was first drawn
    uint32_t index;
};

// What filling the list answers.
struct StoreSkillCounts {
    uint32_t core;
    uint32_t chapter;
};

// Children and messages of the list, its group headers and rows.
enum : uint32_t {
    STORE_SKILLS_VIEW = 0,
    STORE_SKILLS_TITLE = 1,
    STORE_SKILL_GROUP_NAME = 0,
    STORE_SKILL_GROUP_ICON = 1,
    STORE_SKILLS_MSG_FILL = 70,     // entry; out: StoreSkillCounts*
    STORE_SKILL_ROW_MSG_SHOW = 70,  // const StoreSkillEntry[2]
    STORE_SKILL_ROW_MSG_QUERY = 71, // i; out: uint32_t[2] {skill id, icon ready}
    STORE_SKILL_ROW_MSG_IMAGE = 72, // i; out: StoreSkillRowImage
    STORE_SKILLS_NOTIFY_CLOSE = 1,
};

constexpr uint32_t STORE_SKILL_GOLD_FLAG = 0x10;
constexpr uint32_t STORE_SKILL_NAME_GOLD = 0xFFE6B932;
constexpr uint32_t STORE_SKILL_NAME_PLAIN = 0xFFF0F0F0;

// clang-format off
uint32_t StoreSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreSkillGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: profession
uint32_t StoreSkillRowProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreSkillRowGetSkill(uint32_t row, unsigned i); // a row's skill id i (0 or 1), 0 for none
bool     StoreSkillRowIconReady(uint32_t row, unsigned i);
StoreSkillRowImage StoreSkillRowGetImage(uint32_t row, unsigned i);
// Tests: the skill walk in place of the character client's (null restores it).
using StoreSkillFinder = bool (*)(uint32_t chapter, uint32_t profession, uint32_t* iterator, uint32_t* skill);
void     StoreSkillSetFinderForTest(StoreSkillFinder finder);
// The caller value a name's decoding carries, and back.
uint32_t StoreSkillPackValue(uint32_t chapter, uint32_t profession, uint32_t skill);
void     StoreSkillUnpackValue(uint32_t value, uint32_t* chapter, uint32_t* profession, uint32_t* skill);
// clang-format on
