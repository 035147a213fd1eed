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
void     GuildContextCreate();
void     GuildContextDestroy();
void     GuildContextClear();
void     HelpGuideCreate();
void     HelpGuideDestroy();
void     HelpGuideClear();
void     PersonCreate();
void     PersonDestroy();
void     PersonClear();
void     PersonUpdate(float seconds);
void     SkillListContextClear();
void     SkillListContextRefreshAll();                  // the skill lists at map entry
void     HelpGuideAddMission(uint32_t missionId, uint32_t mapKind);
// Labels and the start menu.
void     GmLabelCreateOnce(uint32_t frame);
void     GmLabelShowMapName(uint32_t frame);
uint32_t GmStartMenuHasIcon(uint32_t item);
void     GmStartMenuCreateIcon(uint32_t item, uint32_t parent, uint32_t childCode);
// HUD windows of the playing screen.
uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmPerfProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCompassProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // "Effects", "SkillUpkeep"
uint32_t GmLevelProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmStartMenuBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmPromotionProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // child 270
// The control the interface borrows: the colour picker (71 {index} selects; a pressed cell
// notifies 6 {index}) draws nothing.
uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// Dialogs.
// The windows of the floating dialogs. Each stays open and draws nothing of its own; the dialog
// frame the view gives it stays movable and closable. One that declined at once would close
// behind the player's back and, through the notifications of the real windows (an inventory's 7
// closes the aggregate inventory and clears its saved open state), undo saved open states.
// clang-format off
uint32_t AnnouncementProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DeckBuilderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Guild(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PvpItemCreate(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Quest(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSelectMissionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TempltCodeEquip(const FrameMsgHdr* hdr, const void* arg, void* out);  // both code rows
uint32_t TempltLoadEquip(const FrameMsgHdr* hdr, const void* arg, void* out);  // both load rows
uint32_t TempltManage(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TempltSaveEquip(const FrameMsgHdr* hdr, const void* arg, void* out);  // both save rows
uint32_t GmVoteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The start menu: no item is available until it lands (tests may make some available).
constexpr uint32_t START_MENU_ITEMS = 17; // items 0-16; 17 is none
// clang-format off
uint32_t GmStartMenuIsItemAvailable(uint32_t item);          // 0, recorded
void     GmAbsentSetStartMenuAvailable(uint32_t itemMask);   // tests: bit n makes item n answer 1
// clang-format on

// Messages and notifications of the windows the floating dialogs talk to.
constexpr uint32_t GM_COMPASS_MSG_MAP_DATA = 71;        // arg: the map window's data
constexpr uint32_t GM_SELECT_MISSION_NOTIFY_CHOSEN = 6; // data: {mission id, foe option}
constexpr uint32_t GM_PARTY_MSG_MISSION_CHOSEN = 71;    // arg: {mission id, foe option}
constexpr uint32_t GM_PARTY_MSG_MISSION_SELECTING = 73; // arg: flag
constexpr uint32_t GM_TRADE_NOTIFY_CLOSED = 6;
constexpr uint32_t GM_TRADE_NOTIFY_SHOW_INVENTORY = 7;

// Input.
// The start menu's keys, core actions, hero commanders, target cycling, the view's name filter
// and start-menu windows, and the world map window.
struct GmInputCommander;
// clang-format off
uint32_t GmStartMenuFindItemForKey(uint32_t command, uint32_t* index); // 17: no item
uint32_t GmCoreActionGet(uint32_t agent);                     // 6: no action
void     GmCoreActionRun(uint32_t action, uint32_t agent, bool singleClick);
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, const void* arg, void* out); // world map, child 133
// clang-format on

// Events.
// clang-format off
void     GmLabelCreate(uint32_t parent, uint32_t childCode, const void* request);
void     GmLabelFadeAll();
void     SkillListContextAttributeChanged(uint32_t agent, uint32_t attribute);
void     PersonNoticeFriendOnline(const char16_t* friendName, const char16_t* characterName);
void     PersonNoticeFriendOffline(const char16_t* friendName, const char16_t* characterName);
void     PersonNoticeGuildMemberOnline(const char16_t* name);
void     PersonNoticeGuildMemberOffline(const char16_t* name);
uint32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmHintProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmUnlockBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// Game view II.
// clang-format off
uint32_t AvCharGetColorIndex(uint32_t agent);         // the view's colour index; 7: none, recorded
// The status bar's children. The name control records its messages as
// "GmAgentNameProc(msg,value)" (71: the colour), the others draw nothing.
uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The trade request, recorded.
void     CharCliRequestTrade(uint32_t agent);
// clang-format on

// HUD windows II.
// clang-format off
// The equipment template menu of the equipment panel (70 {agent}, 71 {shown}), drawing nothing.
uint32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// Game dialogs I.
// The name and profession control (74 a player, 71 the text colour), drawing nothing.
// clang-format off
uint32_t GmCtlNameProfProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
// Game view II (more): the book reader and the quest-complete window draw nothing; the merchants'
// flag preference of a hint: none (93), recorded.
// clang-format off
uint32_t BkMainProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VendorPrefForHint(uint32_t value);
// clang-format on
// The start menu places an item's window at a point (recorded).
void GmStartMenuPlaceWindow(uint32_t item, uint32_t frame, uint32_t code, FramePoint position);
