// The automated tournament window ("AutoTourn"): the list of scheduled tournaments with a
// detail pane, and the party view of one tournament instance, which asks the mission client
// for the instance's parties every 5 seconds while it is shown.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Window: children, messages, events.
constexpr uint32_t ATN_MAIN_PARTIES = 0;
constexpr uint32_t ATN_MAIN_LIST = 1;
constexpr uint32_t ATN_MAIN_MSG_SHOW = 70; // arg: const uint32_t* {tournament id}; 0 shows the list
constexpr uint32_t ATN_EVENT_QUERY_OPEN = 0x10000186;  // out: uint32_t*, set to 1
constexpr uint32_t ATN_EVENT_WINDOW_OPEN = 0x10000188; // {1} made, {0} gone
constexpr float ATN_POLL_SECONDS = 5;
constexpr uint32_t ATN_TEXT_TITLE = 63120;

// List panel: children, messages, notifications to the window.
constexpr uint32_t ATN_PANEL_CLOSE = 0;
constexpr uint32_t ATN_PANEL_VIEW = 1;
constexpr uint32_t ATN_PANEL_HEADER = 2;
constexpr uint32_t ATN_PANEL_TOURNAMENTS = 3;
constexpr uint32_t ATN_PANEL_MSG_REBUILD = 70;
constexpr uint32_t ATN_PANEL_MSG_MARKS = 71;
constexpr uint32_t ATN_PANEL_NOTIFY_CLOSE = 6;
constexpr uint32_t ATN_PANEL_NOTIFY_VIEW = 7; // param1: the tournament id

// Tournament list: children, messages, notifications to the panel.
constexpr uint32_t ATN_LIST_VIEW = 0;
constexpr uint32_t ATN_LIST_DETAIL = 1;
constexpr uint32_t ATN_LIST_MSG_REBUILD = 70;
constexpr uint32_t ATN_LIST_MSG_MARKS = 71;
constexpr uint32_t ATN_LIST_NOTIFY_OPEN = 6;     // an entry was double-clicked
constexpr uint32_t ATN_LIST_NOTIFY_SELECTED = 7; // param1: the tournament id or 0

// Tournament entry: children, messages.
constexpr uint32_t ATN_ENTRY_SELECTION = 0;
constexpr uint32_t ATN_ENTRY_NAME = 1;
constexpr uint32_t ATN_ENTRY_MARK = 2;
constexpr uint32_t ATN_ENTRY_MSG_NORMAL = 70;
constexpr uint32_t ATN_ENTRY_MSG_SELECTED = 71;
constexpr uint32_t ATN_ENTRY_MSG_FILL = 89; // arg: const MissionCliTournament*
constexpr uint32_t ATN_ENTRY_MSG_MARK = 90; // arg: the flag itself
constexpr uint32_t ATN_ENTRY_COLOR = 0xFFF0F0F0;
constexpr uint32_t ATN_ENTRY_COLOR_SELECTED = 0xFFFFEAB8;
constexpr float ATN_ENTRY_HEIGHT = 32;

// Detail pane: children, messages.
constexpr uint32_t ATN_DETAIL_DESCRIPTION = 0;
constexpr uint32_t ATN_DETAIL_EXTRA = 1;
constexpr uint32_t ATN_DETAIL_TICKET = 2;
constexpr uint32_t ATN_DETAIL_TITLE = 3;
constexpr uint32_t ATN_DETAIL_TYPE = 4;
constexpr uint32_t ATN_DETAIL_SCHEDULE = 5;
constexpr uint32_t ATN_DETAIL_MSG_REFRESH = 70;
constexpr uint32_t ATN_DETAIL_MSG_SET = 71; // arg: the tournament id itself

// Party view: children, messages, notifications to the window.
constexpr uint32_t ATN_VIEW_DETAIL = 0;
constexpr uint32_t ATN_VIEW_BACK = 1;
constexpr uint32_t ATN_VIEW_CLOSE = 2;
constexpr uint32_t ATN_VIEW_HEADER = 3;
constexpr uint32_t ATN_VIEW_INSTANCES = 4;
constexpr uint32_t ATN_VIEW_FILTER = 5;
constexpr uint32_t ATN_VIEW_PARTIES = 6;
constexpr uint32_t ATN_VIEW_MSG_BACK_SHOWN = 70; // arg: the flag itself
constexpr uint32_t ATN_VIEW_MSG_REDRAW = 71;
constexpr uint32_t ATN_VIEW_MSG_INSTANCE = 72; // arg: the instance itself, from 1
constexpr uint32_t ATN_VIEW_MSG_FILTER = 73;   // arg: the filter itself
constexpr uint32_t ATN_VIEW_MSG_UPDATE = 74;
constexpr uint32_t ATN_VIEW_MSG_TOURNAMENT = 75; // arg: the tournament id itself
constexpr uint32_t ATN_VIEW_NOTIFY_BACK = 6;
constexpr uint32_t ATN_VIEW_NOTIFY_CLOSE = 7;
constexpr uint32_t ATN_VIEW_NOTIFY_INSTANCE = 8; // param1: the instance
constexpr uint32_t ATN_VIEW_NOTIFY_FILTER = 9;   // param1: the filter
// What a view shows, for callers and tests.
struct AtnViewState {
    uint32_t instanceCount;
    uint32_t instanceId;
    uint32_t listType;
    uint32_t tournId;
};
constexpr uint32_t ATN_VIEW_MSG_STATE = 76; // out: AtnViewState*

// Party list: children, messages.
constexpr uint32_t ATN_PARTIES_CATEGORIES = 0;
constexpr uint32_t ATN_PARTIES_EMPTY = 1;
constexpr uint32_t ATN_PARTIES_MSG_REBUILD = 70;
constexpr uint32_t ATN_PARTIES_MSG_SET = 71;    // arg: const uint32_t[2] {tournament id, instance}
constexpr uint32_t ATN_PARTIES_MSG_FILTER = 72; // arg: the filter itself
constexpr uint32_t ATN_HEADER_MSG_TYPE = 70;    // to the column header row: the tournament type

// Party category: children, messages; kinds.
constexpr uint32_t ATN_CATEGORY_HEADER = 0;
constexpr uint32_t ATN_CATEGORY_ENTRIES = 1;
constexpr uint32_t ATN_CATEGORY_MSG_ADD = 71; // arg: const AtnPartyEntryInfo*
constexpr uint32_t ATN_CATEGORY_MSG_CLEAR = 72;
constexpr uint32_t ATN_CATEGORY_MSG_SETUP = 73; // arg: const uint32_t[2] {kind, list type}
constexpr uint32_t ATN_CATEGORY_MSG_KEEP = 74;  // arg: the count itself; later entries go
constexpr uint32_t ATN_CATEGORY_ALL = 0;
constexpr uint32_t ATN_CATEGORY_ROUND = 1;
constexpr uint32_t ATN_CATEGORY_EVERYONE = 2;
// Flag preferences that keep categories 1 and 2 collapsed.
constexpr unsigned ATN_PREF_FLAG_ROUND_COLLAPSED = 0;
constexpr unsigned ATN_PREF_FLAG_EVERYONE_COLLAPSED = 1;

// Party entry: children, messages, slots.
constexpr uint32_t ATN_PARTY_NAME = 0;
constexpr uint32_t ATN_PARTY_POSITION = 1;
constexpr uint32_t ATN_PARTY_SCORE = 2;
constexpr uint32_t ATN_PARTY_RECORD = 3;
constexpr uint32_t ATN_PARTY_STATUS_TEXT = 4;
constexpr uint32_t ATN_PARTY_MSG_FILL = 70; // arg: const AtnPartyEntryInfo*
constexpr uint32_t ATN_PARTY_MSG_SLOT = 71; // out: uint32_t*
constexpr uint32_t ATN_SLOT_UNPAIRED = 4;
constexpr uint32_t ATN_PARTY_COLOR = 0xFFF0F0F0;
constexpr uint32_t ATN_PARTY_COLOR_GREY = 0xFFA0A0A0;
struct MissionCliTournamentMatch;
struct AtnPartyEntryInfo {
    uint32_t category;
    uint32_t listType;
    uint32_t slot;
    const MissionCliTournamentMatch* party;
};

// clang-format off
uint32_t AtnMainProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // row "AutoTourn"
uint32_t AtnListPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnTournamentListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnTournamentEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnTournamentDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnViewPartiesProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnPartyListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnPartyHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the column header row
uint32_t AtnPartyCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnPartyEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AtnFilterIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: {state}
// The entries' texts, as the windows build them (coded, in scratch buffers).
const char16_t* AtnTournamentNameLine(uint32_t tournId);
uint32_t        AtnMonthlyText(uint32_t month, unsigned column); // month 1-12, column 0-4 (A-E)
uint32_t        AtnStatusText(uint32_t status);                  // 0: none
// clang-format on
inline constexpr auto& AutoTourn = AtnMainProc;
