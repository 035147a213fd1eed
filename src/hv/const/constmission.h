// Mission and chapter tables: each chapter's port missions, the 877 mission rows the
// interface, travel and the agent view read, the missions each world map shows, and the
// chapters' texts. A mission or chapter past its table is a programming error; callers
// bound ids that come from a server first.
#pragma once

#include <cstdint>

#include "hv/const/constcontent.h"

constexpr unsigned MISSIONS = CONST_MISSIONS;
constexpr unsigned CHAPTERS = CONST_MISSION_CHAPTERS;
constexpr unsigned MISSION_CHAPTER_COUNT = 5; // chapters that have starter items (1-5)

// Words of a mission row.
constexpr unsigned CONST_MISSION_WORD_CHAPTER = 0; // 0-5
constexpr unsigned CONST_MISSION_WORD_WORLD = 1;   // world of the mission's map, 0-8
constexpr unsigned CONST_MISSION_WORD_REGION = 2;  // 0-26; also picks the loading art
constexpr unsigned CONST_MISSION_WORD_TYPE = 3;    // mission type of the game-type table
constexpr unsigned CONST_MISSION_WORD_FLAGS = 4;
constexpr unsigned CONST_MISSION_WORD_MAP_FILE = 5;   // archive file id of the map
constexpr unsigned CONST_MISSION_WORD_PARTY_FULL = 6; // full-party threshold
constexpr unsigned CONST_MISSION_WORD_PARTY_MAX = 7;
constexpr unsigned CONST_MISSION_WORD_PLAYERS_MAX = 9;
constexpr unsigned CONST_MISSION_WORD_GUILD_HALL = 10; // set: a guild may hold the map
constexpr unsigned CONST_MISSION_WORD_GUILD_SIDE = 11;
constexpr unsigned CONST_MISSION_WORD_CLASS_CODE = 13; // 20 allows elite skills on type 1
constexpr unsigned CONST_MISSION_WORD_QUEST = 14;
constexpr unsigned CONST_MISSION_WORD_SUCCESSOR = 15; // 877 = none
constexpr unsigned CONST_MISSION_WORD_MAP_X = 16;     // world-map pixels; (0, 0) = none
constexpr unsigned CONST_MISSION_WORD_MAP_Y = 17;
constexpr unsigned CONST_MISSION_WORD_OUTPOST_RECT = 18; // 4 words, world-map cells
constexpr unsigned CONST_MISSION_WORD_EXPLORE_RECT = 22; // 4 words
constexpr unsigned CONST_MISSION_WORD_IMAGE_FILE = 26;   // whole-map image; 0 = none
constexpr unsigned CONST_MISSION_WORD_RANK = 28;
constexpr unsigned CONST_MISSION_WORD_NAME = 29; // string ids
constexpr unsigned CONST_MISSION_WORD_DESCRIPTION = 30;

// Mission flags the windows read.
constexpr uint32_t CONST_MISSION_FLAG_HIDDEN = 0x20;       // never on the world map
constexpr uint32_t CONST_MISSION_FLAG_NO_LOCATION = 0x400; // location not stored
constexpr uint32_t CONST_MISSION_FLAG_ALWAYS_OPEN = 0x10000;
constexpr uint32_t CONST_MISSION_FLAG_OWN_IMAGE = 0x40000;
constexpr uint32_t CONST_MISSION_FLAG_TO_SUCCESSOR = 0x8000000;
constexpr uint32_t CONST_MISSION_FLAG_LOCATION_TAG = 0x10000000;

struct ConstMissionClientData {
    uint32_t words[CONST_MISSION_WORDS];
};

// A chapter's row: three mission ids (877 = none; the first is the chapter's port), a
// count and the list of that many ids the row stands for.
struct ConstMissionChapterData {
    uint32_t port;
    uint32_t second;
    uint32_t third;
    uint32_t count;
    const uint32_t* missions;
};

// clang-format off
const ConstMissionChapterData* ConstMissionGetChapterData(unsigned chapter); // chapter < 6
const ConstMissionChapterData* ConstMissionGetChapterPort(unsigned chapter); // the same
const ConstMissionClientData*  ConstMissionGetClientData(unsigned mission);  // mission < 877
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count); // world < 6

uint32_t ConstChapterGetText1(unsigned chapter);     // the chapter's name; chapter < 6
uint32_t ConstChapterGetText2(unsigned chapter);     // its group title
uint32_t ConstChapterGetName(unsigned chapter);      // its name as a nested parameter
uint32_t ConstChapterGetNameText(unsigned chapter);  // ConstChapterGetText1
uint32_t ConstChapterGetTitle(unsigned chapter);     // ConstChapterGetText2
// clang-format on
