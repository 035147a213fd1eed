// Neighbours of the game view that are not built yet, declared under their own names with the
// truthful absent behaviour: frames draw nothing (through the interface's absent screens and
// dialogs), entry points answer 0 and record their calls for the tests. Each owner's work
// replaces its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/credits/creditsapi.h" // GmSkillListWindowProc: the credits window, children 2, 3

// clang-format off
std::vector<std::string>& GmAbsentCalls();   // the calls made, "Name(args)", for tests
void                      GmAbsentRecord(const std::string& call);
// clang-format on

// clang-format off
// Frame.
// The game interface context's sub-contexts, in the order the context runs them.
void     SkillListContextClear();
void     SkillListContextRefreshAll();                  // the skill lists at map entry
// clang-format on

// Dialogs.
// The windows of the floating dialogs. Each stays open and draws nothing of its own; the dialog
// frame the view gives it stays movable and closable. One that declined at once would close
// behind the player's back and, through the notifications of the real windows (an inventory's 7
// closes the aggregate inventory and clears its saved open state), undo saved open states.
// clang-format off
uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// Messages and notifications of the windows the floating dialogs talk to.
constexpr uint32_t GM_PARTY_MSG_MISSION_CHOSEN = 71;    // arg: {mission id, foe option}
constexpr uint32_t GM_PARTY_MSG_MISSION_SELECTING = 73; // arg: flag
constexpr uint32_t GM_TRADE_NOTIFY_CLOSED = 6;
constexpr uint32_t GM_TRADE_NOTIFY_SHOW_INVENTORY = 7;

// Events.
// clang-format off
void     SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute);
// clang-format on

// Game view II.
// clang-format off
uint32_t AvCharGetColorIndex(uint32_t agent);         // the view's colour index; 7: none, recorded
// The status bar's name control records its messages as "GmAgentNameProc(msg,value)" (71: the
// colour).
uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The trade request, recorded.
void     CharCliRequestTrade(uint32_t agent);
// clang-format on

// Game dialogs I.
// The name and profession control (74 a player, 71 the text colour), drawing nothing.
// clang-format off
uint32_t GmCtlNameProfProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
// Game view II (more): the quest-complete window draws nothing; the merchants'
// flag preference of a hint: none (93), recorded.
// clang-format off
uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VendorPrefForHint(uint32_t value);
// clang-format on
