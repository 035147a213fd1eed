// The feat board: the best results of a feat in three medal-type pages, each a list of result
// lines (medal or rank, score, name) whose tooltip names the scoring party. The mission
// client's feat cache keeps the results; the board asks for the shown page at every page
// change and every 30 seconds, and the cache limits the server requests.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t FEATS = 13; // rows of the feat table; 13 is none
constexpr uint32_t FEAT_MEDAL_TYPES = 3;
constexpr uint32_t FEAT_TEXT_NONE = 100298;
constexpr float FEAT_POLL_SECONDS = 30;

// Board children; the pages' codes are the medal types.
constexpr uint32_t FEAT_BOARD_DESCRIPTION = 0;
constexpr uint32_t FEAT_BOARD_PAGES = 1;
// Medal page: children and messages.
constexpr uint32_t FEAT_PAGE_HEADING = 0;
constexpr uint32_t FEAT_PAGE_LIST = 1;
constexpr uint32_t FEAT_PAGE_MSG_ADD = 70; // arg: const MissionFeatEntry*
constexpr uint32_t FEAT_PAGE_MSG_CLEAR = 71;
// Result line children.
constexpr uint32_t FEAT_ENTRY_RANK = 0;
constexpr uint32_t FEAT_ENTRY_SCORE = 1;
constexpr uint32_t FEAT_ENTRY_NAME = 2;
constexpr uint32_t FEAT_ENTRY_MEDAL = 3;
constexpr uint32_t FEAT_ENTRY_MEDALS = 3; // ranks 0-2 show a medal
// Detail tooltip children: picture, result text, mission name, then names and bullets.
constexpr uint32_t FEAT_DETAIL_PICTURE = 0;
constexpr uint32_t FEAT_DETAIL_RESULT = 1;
constexpr uint32_t FEAT_DETAIL_MISSION = 2;
constexpr uint32_t FEAT_DETAIL_NAME_FIRST = 3;
constexpr uint32_t FEAT_DETAIL_BULLET_FIRST = 11;

// The tooltip's create record.
struct FeatDetailParams {
    uint32_t feat;
    uint32_t medalType;
    uint32_t rank;
};

// clang-format off
uint32_t FeatBoard(const FrameMsgHdr* hdr, const void* arg, void* out);       // row "FeatBoard"
uint32_t FeatPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: the medal type
uint32_t FeatEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const MissionFeatEntry*
uint32_t FeatDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: const FeatDetailParams*
uint32_t FeatGetMedalTypeName(uint32_t medalType);   // text id; 100298 for an unknown type
uint32_t FeatBoardGetPage(uint32_t board, uint32_t medalType); // the medal page frame, 0: none
// clang-format on
