// Score windows of the playing screen: the score summary banner (the game view's child 100),
// the score boxes of the mission status window, and the score chart dialog with its history
// graph. They read the character client's score texts and series and the mission client's
// score boxes; the clients keep the state, these windows only show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

// Score summary banner: created with a CharCliScoreTextEvent, later ones as message 70.
constexpr uint32_t SCORE_SUMMARY_MSG_UPDATE = 70; // arg: const CharCliScoreTextEvent*
constexpr uint32_t SCORE_SUMMARY_SIDE_A = 0;      // children
constexpr uint32_t SCORE_SUMMARY_SIDE_B = 1;
constexpr uint32_t SCORE_SUMMARY_FLASH_A = 2;
constexpr uint32_t SCORE_SUMMARY_FLASH_B = 3;
constexpr uint32_t SCORE_SUMMARY_SINGLE = 4;

// Score boxes: the container is created with no parameter, each box with a MissionCliScoreMsg.
constexpr uint32_t SCORE_BOX_MSG_SET = 70;            // arg: const MissionCliScoreMsg*
constexpr uint32_t SCORE_BOX_LIST_MSG_PLACEMENT = 70; // out: uint32_t, the placement flags
constexpr uint32_t SCORE_BOX_LIST_RIGHT = 0x1;        // placement flags of the container
constexpr uint32_t SCORE_BOX_LIST_LOWER = 0x2;
constexpr uint32_t SCORE_BOX_LIST_TALL = 0x4;
constexpr uint32_t SCORE_BOX_FLASH = 0; // children of a box
constexpr uint32_t SCORE_BOX_ICON = 1;
constexpr uint32_t SCORE_BOX_CLOCK = 2;
constexpr uint32_t SCORE_BOX_TITLE = 3;
constexpr uint32_t SCORE_BOX_VALUE = 4;
constexpr uint32_t SCORE_BOX_FLAG_TITLE_STYLE = 0x1; // definition flags
constexpr uint32_t SCORE_BOX_FLAG_CLOCK = 0x2;
constexpr uint32_t SCORE_BOX_FLAG_PANEL = 0x4;
constexpr uint32_t SCORE_BOX_FLAG_RUNNING = 0x8;
constexpr uint32_t SCORE_BOX_NO_ICON = 18;

// Score history graph, the chart's child 0: created with the score kind (0-2).
constexpr uint32_t SCORE_HISTORY_MSG_ENABLE = 70;   // arg: const ScoreHistoryEnable*
constexpr uint32_t SCORE_HISTORY_MSG_KIND = 71;     // arg: the kind itself
constexpr uint32_t SCORE_HISTORY_MSG_SCROLL = 72;   // arg: the offset itself, >= 0
constexpr uint32_t SCORE_HISTORY_MSG_STATE = 73;    // out: ScoreHistoryState*
constexpr uint32_t SCORE_HISTORY_NOTIFY_EXTENT = 6; // param1: content width past the frame
struct ScoreHistoryEnable {
    uint32_t series;
    uint32_t enabled;
};
// What the graph shows, as a test or a caller reads it.
struct ScoreHistoryState {
    uint32_t scoreType;
    uint32_t scroll;
    std::vector<uint32_t> teams;          // team number per series
    std::vector<uint32_t> enabled;        // per series
    std::vector<uint32_t> vertexCounts;   // per series, of the last built geometry
    std::vector<uint64_t> geometryHashes; // per series, ScoreGeometryHash of that geometry
    std::vector<uint64_t> uploadHashes;   // the same of each series' dynamic set, if made
    std::vector<uint32_t> labelSeconds;   // the labels of the view, left to right
    std::vector<std::u16string> labels;
    uint32_t cachedLabels;
    bool dirty;
    uint32_t backgroundModels; // 1 each when made (a device makes them)
    uint32_t gridSubmodels;
    uint32_t labelModels; // of the view's labels
    uint32_t drawn;       // models the next render draws
};

// Score chart dialog (row "ScoreChart"): children 0 graph, 1 kind drop list, 2 scroll bar.
constexpr uint32_t SCORE_CHART_HISTORY = 0;
constexpr uint32_t SCORE_CHART_KINDS = 1;
constexpr uint32_t SCORE_CHART_SCROLL = 2;
constexpr uint32_t SCORE_CHART_MSG_ENABLE = 70; // arg: const ScoreHistoryEnable*, to the graph
constexpr uint32_t SCORE_CHART_STEP = 32;
constexpr uint32_t SCORE_CHART_PAGE = 128;

// clang-format off
uint32_t ScoreSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t ScoreBoxListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // mission status child 0
uint32_t ScoreBoxProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t ScoreBoxListGetPlacement(uint32_t frameId);  // the container's placement flags
uint32_t ScoreHistoryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t ScoreChartProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t ScoreChartGetLastKind();                      // the kind the next opening shows
void     ScoreChartResetForTest();                     // kind 2 again
// clang-format on
