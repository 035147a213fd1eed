// The party windows: the shared party helpers, the party roster with its member and invitation
// entries, the party buttons, the join panel, the minion roster, the formation panel and the
// party frame. Party id 0 always names the player's own party; a hero is named by its owner
// player id << 16 | its agent id. What the windows need of the game view above them (the agent
// status bar, the selection highlight, the name-and-profession control, profession texts, the
// start menu) comes through the services table the game view installs.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"
#include "engine/frame/frameapi.h"

// Member types of a selection and of the roster's counts.
constexpr uint32_t MEMBER_TYPES = 10;
constexpr uint32_t MEMBER_TYPE_NONE = 0;
constexpr uint32_t MEMBER_TYPE_HENCHMAN = 2;
constexpr uint32_t MEMBER_TYPE_HERO = 3;
constexpr uint32_t MEMBER_TYPE_INVITE_IN = 4;
constexpr uint32_t MEMBER_TYPE_INVITE_OUT = 5;
constexpr uint32_t MEMBER_TYPE_PLAYER = 9;

// What the party controls exchange as the roster's one selection.
struct PartySelection {
    uint32_t memberType;
    uint32_t selected; // 1 when something is selected
    uint32_t id;       // see the member types
};

// Roster styles.
constexpr uint32_t ROSTER_STYLE_LISTED_AGENTS_ONLY = 0x1000;
constexpr uint32_t ROSTER_STYLE_ENTRY_VARIANT = 0x2000;
constexpr uint32_t ROSTER_STYLE_DIM_NAME = 0x4000;
constexpr uint32_t ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000;
constexpr uint32_t ROSTER_STYLE_SHOW_NAME = 0x10000;

// Roster children.
constexpr uint32_t PT_ROSTER_LIST_PLAYERS = 0;
constexpr uint32_t PT_ROSTER_LIST_HENCHMEN = 1;
constexpr uint32_t PT_ROSTER_LIST_INVITES_IN = 2;
constexpr uint32_t PT_ROSTER_LIST_PETS = 3;
constexpr uint32_t PT_ROSTER_LIST_ALLIES = 4;
constexpr uint32_t PT_ROSTER_LIST_INVITES_OUT = 5;
constexpr uint32_t PT_ROSTER_HEADER_ALLIES = 7;
constexpr uint32_t PT_ROSTER_HEADER_PETS = 8;
constexpr uint32_t PT_ROSTER_NAME = 9;

// Roster messages and notifications.
constexpr uint32_t PT_ROSTER_MSG_GET_SELECTION = 70; // out: PartySelection
constexpr uint32_t PT_ROSTER_MSG_TAKE_CHANGED = 71;  // out: uint32_t, the changed flag, cleared
constexpr uint32_t PT_ROSTER_NOTIFY_EMPTY = 6;       // param1: 1 first member, 0 last one gone
constexpr uint32_t PT_ROSTER_NOTIFY_SELECTION = 7;   // param1: const PartySelection*

// Entry messages and notifications.
constexpr uint32_t PT_ENTRY_MSG_SELECTION = 70;      // arg: const PartySelection*
constexpr uint32_t PT_ENTRY_NOTIFY_AGENT_MOVED = 6;  // team agents: param1 the agent
constexpr uint32_t PT_ENTRY_NOTIFY_SELECT = 7;       // param1: const PartySelection*
constexpr uint32_t PT_HERO_ENTRY_MSG_SET_INDEX = 72; // arg: the display index
constexpr uint32_t PT_INVITE_ENTRY_MSG_LEADER = 74;  // to the name control: the leader
constexpr uint32_t PT_PLAYER_HEROES = 7;             // hero slots of a player entry
constexpr uint32_t PT_PLAYER_HERO_CODE_FIRST = 4;    // hero entry child code = agent + 4

// Player entry children.
constexpr uint32_t PT_PLAYER_NAME = 0;
constexpr uint32_t PT_PLAYER_READY = 1;
constexpr uint32_t PT_PLAYER_ASSIST = 2;
constexpr uint32_t PT_PLAYER_HERO_SELECT = 3;
// Hero and henchman entry children.
constexpr uint32_t PT_MEMBER_NAME = 0;
constexpr uint32_t PT_HERO_COMMANDER = 1;
// Invitation entry children.
constexpr uint32_t PT_INVITE_NAME = 0;
constexpr uint32_t PT_INVITE_SELECTION = 1;
constexpr uint32_t PT_INVITE_COUNT = 2;
// Team agent entry children.
constexpr uint32_t PT_TEAM_AGENT_NAME = 0;
constexpr uint32_t PT_TEAM_AGENT_COMMANDER = 1;

// The party agent-name control: a class on the agent status bar.
constexpr uint32_t PT_NAME_MSG_ENABLE = 71;    // arg: 0 marks the player absent
constexpr uint32_t PT_NAME_MSG_PLAYER = 72;    // arg: player id
constexpr uint32_t PT_NAME_MSG_SELECTED = 73;  // arg: flag
constexpr uint32_t PT_NAME_NOTIFY_CLICKED = 6; // param1: the selected flag

// Assist button messages.
constexpr uint32_t PT_ASSIST_MSG_GET_RIGHT = 81;  // out: uint32_t
constexpr uint32_t PT_ASSIST_MSG_SET_RIGHT = 82;  // arg: flag
constexpr uint32_t PT_ASSIST_MSG_SET_LATEST = 83; // arg: flag

// Ready menu codes.
constexpr uint32_t PT_READY_CODE_READY = 1;
constexpr uint32_t PT_READY_CODE_NOT_READY = 2;

// Party buttons.
constexpr uint32_t PARTY_BUTTON_TYPES = 4;
constexpr uint32_t PARTY_BUTTON_SELECTION = 0;
constexpr uint32_t PARTY_BUTTON_LEAVE = 1;
constexpr uint32_t PARTY_BUTTON_WINDOW = 2;
constexpr uint32_t PARTY_BUTTON_SEARCH = 3;
constexpr uint32_t PT_BUTTON_MSG_SELECTION = 81; // arg: const PartySelection*
constexpr uint32_t PT_BUTTON_MSG_PRESS = 82;
constexpr uint32_t PT_BUTTON_NOTIFY_ACTION = 9; // before an action runs
constexpr uint32_t PT_BUTTON_NOTIFY_SHOWN = 10; // after a visibility update
constexpr uint32_t PT_MODE_PANEL_MSG_UPDATE = 70;
constexpr uint32_t PT_MODE_PANEL_BUTTON_MODE1 = 0;
constexpr uint32_t PT_MODE_PANEL_BUTTON_MODE0 = 1;
constexpr uint32_t PT_MODE_PANEL_TEXT = 2;

// Join panel children and notifications.
constexpr uint32_t PT_JOIN_VIEW = 0;
constexpr uint32_t PT_JOIN_ACCEPT = 1;
constexpr uint32_t PT_JOIN_DECLINE = 2;
constexpr uint32_t PT_JOIN_NOTIFY_SHOWN = 6; // param1: 1 first invitation, 0 last one gone

// Minion roster children.
constexpr uint32_t PT_MINION_LIST_FIRST = 1;  // minions
constexpr uint32_t PT_MINION_LIST_SECOND = 2; // pets
constexpr uint32_t PT_MINION_HEADER_FIRST = 4;
constexpr uint32_t PT_MINION_HEADER_SECOND = 5;

// Party frame children, messages and notifications to the game view.
constexpr uint32_t PT_FRAME_ROSTER = 0;
constexpr uint32_t PT_FRAME_FORMATION = 1;
constexpr uint32_t PT_FRAME_OBSERVE = 2;
constexpr uint32_t PT_FRAME_MSG_PLACEMENT = 70;         // out: uint32_t
constexpr uint32_t PT_FRAME_MSG_MISSION_CHOSEN = 71;    // arg: {mission id, option}
constexpr uint32_t PT_FRAME_MSG_DETACHED = 72;          // arg: the detach record
constexpr uint32_t PT_FRAME_MSG_MISSION_SELECTING = 73; // arg: flag
constexpr uint32_t PT_FRAME_NOTIFY_CLOSE = 6;           // param1: the close query's output
constexpr uint32_t PT_FRAME_NOTIFY_SPAWN = 7;
constexpr uint32_t PT_FRAME_NOTIFY_SELECT_MISSION = 8; // param1: the mission list

// Formation panel messages and notifications.
constexpr uint32_t PT_FORMATION_MSG_PLACEMENT = 70;        // out: 2, 3 or 4
constexpr uint32_t PT_FORMATION_MSG_SHRINKABLE = 71;       // out: the invite panel's height
constexpr uint32_t PT_FORMATION_MSG_ENTER_MISSION = 72;    // arg: {mission id, option}
constexpr uint32_t PT_FORMATION_MSG_SELECTING = 73;        // arg: flag
constexpr uint32_t PT_FORMATION_NOTIFY_SELECT_MISSION = 6; // param1: the mission list
constexpr uint32_t PT_FORMATION_NOTIFY_SIZE_A = 7;         // param1: the join rows' height
constexpr uint32_t PT_FORMATION_NOTIFY_SIZE_B = 8;
constexpr uint32_t PT_INVITE_NOTIFY_SELECTION = 6; // param1: const PartySelection*
constexpr uint32_t PT_INVITE_NOTIFY_SIZE = 7;

// Party search entries: the henchman, hero and party rows of the search window's lists.
constexpr uint32_t PT_SEARCH_ENTRY_MSG_DESELECT = 70;
constexpr uint32_t PT_SEARCH_ENTRY_MSG_SELECT = 71;
constexpr uint32_t PT_SEARCH_MEMBER_MSG_MARK = 73; // arg: flag; shows the note
constexpr uint32_t PT_SEARCH_ENTRY_NOTIFY_PRESS = 7;
constexpr uint32_t PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK = 8;
constexpr uint32_t PT_SEARCH_PARTY_MSG_COUNT = 72;
constexpr uint32_t PT_SEARCH_PARTY_MSG_REFRESH = 74;
constexpr uint32_t PT_SEARCH_PARTY_MSG_MARKERS = 75;      // arg: {search id, 1, value, mask}
constexpr uint32_t PT_SEARCH_PARTY_MSG_UPDATE = 76;       // arg: bit 0 count, bit 1 message; 0 all
constexpr uint32_t PARTY_SEARCH_ENTRY_STYLE_TIP = 0x1000; // the party row as its own tooltip
constexpr uint32_t PT_SEARCH_PARTY_IMAGE = 0;
constexpr uint32_t PT_SEARCH_PARTY_LEADER = 1;
constexpr uint32_t PT_SEARCH_PARTY_MARKER_TEXT = 2;
constexpr uint32_t PT_SEARCH_PARTY_COUNT = 3;
constexpr uint32_t PT_SEARCH_PARTY_DISTRICT = 4;
constexpr uint32_t PT_SEARCH_PARTY_MESSAGE = 5;
constexpr uint32_t PT_SEARCH_PARTY_HIGHLIGHT = 6;
// Party search categories: a group of party rows per listing kind.
constexpr uint32_t PT_SEARCH_CATEGORIES = 5;
constexpr uint32_t PT_SEARCH_CATEGORY_HEADER = 0;
constexpr uint32_t PT_SEARCH_CATEGORY_LIST = 1;
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_ADD = 70;       // arg: const uint32_t* search id
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_ADD_BATCH = 71; // the same; the header waits
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_MARK = 72;      // arg: search id or 0
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_COUNTS = 73;    // every row's count text
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_SORT = 74;
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_GET_SHOWN = 75;    // out: uint32_t rows shown
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_REMOVE = 76;       // arg: search id; out: was removed
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_SELECT_FIRST = 77; // out (optional): its search id
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_CHANGED = 78;      // arg: const uint32_t* search id
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_SELECT = 79;       // arg: search id or 0
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_UPDATE_ALL = 80;   // arg: row update flags
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_FILTER = 81;
constexpr uint32_t PT_SEARCH_CATEGORY_MSG_UPDATE_ONE = 82;  // arg: {search id, flags}; out: found
constexpr uint32_t PT_SEARCH_CATEGORY_NOTIFY_OPEN = 6;      // a row was double-clicked
constexpr uint32_t PT_SEARCH_CATEGORY_NOTIFY_SELECTION = 7; // param1: search id, 0 when cleared
constexpr uint32_t PT_SEARCH_MEMBER_NAME = 0;
constexpr uint32_t PT_SEARCH_MEMBER_NOTE = 1;
constexpr uint32_t PT_SEARCH_MEMBER_HIGHLIGHT = 2;
// Row colours: plain, dimmed (marked rows, the own party), and each selected.
constexpr uint32_t PT_COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t PT_COLOR_DIM = 0xFFA0A0A0;
constexpr uint32_t PT_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t PT_COLOR_SELECTED_DIM = 0xFFB4B4B4;

// The party search window: its children, its pages' and its listing editor's messages.
constexpr uint32_t PT_SEARCH_BUTTONS = 10; // action buttons: children 0-9
constexpr uint32_t PT_SEARCH_LANGUAGE = 10;
constexpr uint32_t PT_SEARCH_OWN_LISTING = 11;
constexpr uint32_t PT_SEARCH_DESCRIPTION = 12;
constexpr uint32_t PT_SEARCH_PAGES = 13;
constexpr uint32_t PT_SEARCH_STATUS = 14;
constexpr uint32_t PT_SEARCH_LISTS = 3; // pages: parties, heroes, henchmen
constexpr uint32_t PT_SEARCH_LIST_PARTIES = 0;
constexpr uint32_t PT_SEARCH_LIST_HEROES = 1;
constexpr uint32_t PT_SEARCH_LIST_HENCHMEN = 2;
constexpr uint32_t PT_SEARCH_PAGE_MSG_GET_SELECTION = 70; // out: uint32_t id, 0 none
constexpr uint32_t PT_SEARCH_PAGE_MSG_PARTY_SIZE = 71;    // arg: the own party's size
constexpr uint32_t PT_SEARCH_PAGE_MSG_FILTER = 72;
constexpr uint32_t PT_SEARCH_PAGE_NOTIFY_OPEN = 6;      // a row was double-clicked
constexpr uint32_t PT_SEARCH_PAGE_NOTIFY_SELECTION = 7; // param1: the id, 0 none
constexpr uint32_t PT_SEARCH_DESC_MSG_GET_TEXT = 70;    // out: char16_t[33]
constexpr uint32_t PT_SEARCH_DESC_MSG_GET_LENGTH = 71;  // out: uint32_t
constexpr uint32_t PT_SEARCH_DESC_MSG_GET_KIND = 72;    // out: uint32_t
constexpr uint32_t PT_SEARCH_DESC_MSG_RESET = 73;       // arg: nonzero starts a fresh comment
constexpr uint32_t PT_SEARCH_DESC_NOTIFY_ENTER = 6;
constexpr uint32_t PT_SEARCH_DESC_NOTIFY_KIND = 7; // param1: the kind
constexpr uint32_t PT_PREF_SEARCH_ALL_LANGUAGES = 43;

// The observer's party panel, its team switch and team buttons. The detach record is the
// detach button's rectangle in root coordinates and the chosen party.
struct PtDetachRecord {
    float left, bottom, right, top;
    uint32_t partyId;
};
constexpr uint32_t PT_OBSERVE_PANEL_MSG_HEIGHT = 70;      // out: uint32_t, the roster's height
constexpr uint32_t PT_OBSERVE_SWITCH_MSG_GET_PARTY = 70;  // out: uint32_t
constexpr uint32_t PT_OBSERVE_MSG_DETACHED = 71;          // arg: const PtDetachRecord*
constexpr uint32_t PT_OBSERVE_BUTTON_MSG_TEAM = 81;       // arg: party id
constexpr uint32_t PT_OBSERVE_BUTTON_MSG_GET_LAYERS = 82; // out: uint32_t, the material's layers
constexpr uint32_t PT_OBSERVE_NOTIFY_PARTY = 6;           // param1: party id
constexpr uint32_t PT_OBSERVE_NOTIFY_DETACH = 7;          // param1: const PtDetachRecord*
constexpr uint32_t PT_OBSERVE_NOTIFY_SIZE = 8;

// The battle guide ("PartyBattle"): its children, its cards' and its texts.
constexpr uint32_t PT_BATTLE_ACTION = 0;
constexpr uint32_t PT_BATTLE_LEAVE = 1;
constexpr uint32_t PT_BATTLE_TOURNAMENT = 2;
constexpr uint32_t PT_BATTLE_BOX = 3;
constexpr uint32_t PT_BATTLE_NAME = 4;
constexpr uint32_t PT_BATTLE_LIST = 5;
constexpr uint32_t PT_BATTLE_NOTICE = 6;
constexpr uint32_t PT_BATTLE_CARD_ICON = 0;
constexpr uint32_t PT_BATTLE_CARD_HIGHLIGHT = 1;
constexpr uint32_t PT_BATTLE_CARD_DESCRIPTION = 2;
constexpr uint32_t PT_BATTLE_CARD_TITLE = 3;
constexpr uint32_t PT_BATTLE_CARD_NOTIFY_PRESS = 7;
constexpr uint32_t PT_BATTLE_CARD_NOTIFY_DOUBLE_CLICK = 8;
constexpr uint32_t PT_BATTLE_KIND_NONE = 11;
constexpr uint32_t PT_TEXT_BATTLE_TITLE_A = 61770; // outposts of mission type 4
constexpr uint32_t PT_TEXT_BATTLE_TITLE_B = 61771; // and of mission type 15
constexpr uint32_t PT_TEXT_BATTLE_PICK = 59780;
constexpr uint32_t PT_TEXT_BATTLE_JOIN = 59871;
constexpr uint32_t PT_TEXT_BATTLE_NAMED = 63140;
constexpr uint32_t PT_TEXT_BATTLE_TOURNAMENT = 59783;
constexpr uint32_t PT_TEXT_BATTLE_ENTER = 59784;
constexpr uint32_t PT_TEXT_BATTLE_NOTICE_A = 59813;
constexpr uint32_t PT_TEXT_BATTLE_NOTICE_B = 59814;
constexpr uint32_t PT_TEXT_BATTLE_CONFIRM_A = 63142; // {tournament}
constexpr uint32_t PT_TEXT_BATTLE_CONFIRM_B = 63143;

// Redirect dialog children.
constexpr uint32_t PT_REDIRECT_BUTTON = 0;
constexpr uint32_t PT_REDIRECT_TEXT = 1;

// Game events the party windows broadcast or answer.
constexpr uint32_t PT_MSG_WINDOW_REQUEST = 0x1000019F;
constexpr uint32_t PT_MSG_SEARCH_TOGGLE = 0x100001A8;
constexpr uint32_t PT_MSG_SEARCH_STATE_A = 0x100001A5;
constexpr uint32_t PT_MSG_SEARCH_STATE_B = 0x100001A7;
constexpr uint32_t PT_MSG_GAME_SELECT = 0x100000B2;           // {flags, player id}
constexpr uint32_t PT_MSG_HERO_COMMANDER_QUERY = 0x10000182;  // arg: agent; out: uint32_t open
constexpr uint32_t PT_MSG_HERO_COMMANDER_OPENED = 0x10000183; // arg: agent
constexpr uint32_t PT_MSG_HERO_COMMANDER_CLOSED = 0x10000181; // arg: agent
constexpr uint32_t PT_MSG_HERO_COMMANDER_OPEN = 0x10000198;   // arg: hero id
constexpr uint32_t PT_MSG_HERO_COMMANDER_CLOSE = 0x10000197;  // arg: hero id
constexpr uint32_t PT_MSG_PET_NUMBER_QUERY = 0x100001A4;      // arg: agent; out: uint32_t number
constexpr uint32_t PT_MSG_PET_COMMANDER_CLOSE = 0x100001AA;   // arg: agent
constexpr uint32_t PT_MSG_PET_COMMANDER_CLOSED = 0x100001AB;  // arg: agent
constexpr uint32_t PT_MSG_PET_COMMANDER_QUERY = 0x100001AC;   // arg: {agent}; out: uint32_t open
constexpr uint32_t PT_MSG_PET_COMMANDER_OPEN = 0x100001AD;    // arg: agent
constexpr uint32_t PT_MSG_PET_COMMANDER_OPENED = 0x100001AE;  // arg: agent
constexpr uint32_t PT_MSG_SEARCH_QUERY_OPEN = 0x100001A6;     // out: uint32_t, set to 1
constexpr uint32_t PT_MSG_WHISPER = 0x10000090;               // arg: the name to whisper to
constexpr uint32_t PT_MSG_SHOW_TOURNAMENT = 0x10000187;       // arg: uint32_t tournament id
constexpr uint32_t PT_GAME_SELECT_CLICK = 6;                  // due to a click, no interaction
constexpr uint32_t PT_GAME_SELECT_DOUBLE_CLICK = 3;

// Texts the party windows show.
constexpr uint32_t PT_TEXT_NONE = 100298;
constexpr uint32_t PT_TEXT_EMPTY = 1;
constexpr uint32_t PT_TEXT_LINE_BREAK = 2;
constexpr uint32_t PT_TEXT_NUMBER = 4;
constexpr uint32_t PT_TEXT_LITERAL = 8; // a plain text as it stands
constexpr uint32_t PT_TEXT_NO_NAME = 704;
constexpr uint32_t PT_TEXT_PARTY_NUMBERED = 2655;

// What the party windows ask of the game view above them; until it installs its table the
// controls it names draw nothing and the texts are empty.
struct PtServices {
    FrameProc agentStatusProc; // the agent status bar: 70 agent, 71 enable, 72 player, 73 look
    FrameProc selectionProc;   // selection highlight: 70 hover look, 71 selected look
    FrameProc nameProfProc;    // name and professions: 74 player, 71 text colour
    // An agent's professions (with its level when asked) as coded text.
    std::u16string (*agentProfessionLevelText)(uint32_t agent, bool withLevel);
    // Professions and level (-1: none) as coded text.
    std::u16string (*professionLevelText)(uint32_t primary, uint32_t secondary, int32_t level);
    uint32_t (*startMenuIsItemAvailable)(uint32_t item);
    uint32_t* (*partySearchTab)(); // the game interface's remembered search page
    // The battle guide's remembered choice: the battle type and a name per outpost kind (B:
    // mission type 15), each name ended by its 0.
    uint32_t* (*battleKind)();
    TArray<uint16_t>* (*battleName)(bool outpostB);
};

// clang-format off
void              PtServicesInstall(const PtServices* services); // null: the absent ones
const PtServices& PtGetServices();

// Party helpers.
uint32_t       PtUtilGetPartySize(uint32_t partyId);           // players, heroes, henchmen, value
uint32_t       PtUtilGetPartySizeNoHenchmen(uint32_t partyId);
uint32_t       PtUtilGetMaxPartySize();                        // of the current mission's row
uint32_t       PtUtilGetMissionFlags();                        // 0 without a mission
uint32_t       PtUtilPartyFormingAllowed();
uint32_t       PtUtilHasEnterButton();
uint32_t       PtUtilIsMissionOutpost();
uint32_t       PtUtilIsTerritory2();
uint32_t       PtUtilCanInviteAgent(uint32_t agentId, uint32_t* playerId); // playerId optional
std::u16string PtUtilGetPartyName(uint32_t partyId);           // coded; empty without a name
std::u16string PtUtilGetLeaderName(uint32_t partyId);          // coded; 704 without players
uint32_t       PtUtilGetSearchListKind(uint32_t index);        // 5: the end marker
int32_t        PtUtilGetSearchListIndex(uint32_t kind);        // -1: none
uint32_t       PtUtilGetSearchKindText(uint32_t kind);
uint32_t       PtUtilIsPartyChangeEvent(uint32_t msgId);
void           PtUtilRegisterPartyEvents(uint32_t frameId);
// Both ids must be below 0xFFFF: PtUtilIsHeroKeyable tells whether they are.
uint32_t       PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId);
bool           PtUtilIsHeroKeyable(uint32_t playerId, uint32_t heroAgentId);
void           PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId);
uint32_t       PtUtilGetEntryStyle(uint32_t frameId);

// Frame procedures.
uint32_t PartyRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // create: party id
uint32_t PartyPlayerEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: PartyCliEntryEvent*
uint32_t PartyReadyFaceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyAssistButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyHeroSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: PartyCliEntryEvent*
uint32_t PartyHenchmanEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: PartyCliEntryEvent*
uint32_t PartyEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);         // create: party id
uint32_t PartyAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: agent id
uint32_t PtTeamAgentProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // create: PartyCliEntryEvent*
uint32_t PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // create: type
uint32_t PartyModePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: mode
uint32_t PartyImageButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyJoinProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtMinionListProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: party id
uint32_t PartyMinions(const FrameMsgHdr* hdr, const void* arg, void* out);           // the dialog
uint32_t PtFormationProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtFormationInviteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);            // "Party"
void     PtFrameUpdateSize(uint32_t frameId); // minimum and current size from the content
// Party search rows; create: a pointer to the search id (party rows), the henchman's agent id,
// or the hero id.
uint32_t PartySearchEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartySearchCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const uint32_t* kind
uint32_t PartySearchHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartySearchHenchmanEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtRedirectProc(const FrameMsgHdr* hdr, const void* arg, void* out); // "DlgRedirect"
// The observed parties display ("ObservedPartiesHud") and the list of rosters it holds.
uint32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtObservedPartiesListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The party search window ("PartySearch") and its pages and listing editor.
uint32_t PartySearch(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t& PtSearchTab(); // the remembered page: the game interface's, else the process's
// The battle guide ("PartyBattle") and its remembered choice.
uint32_t PartyBattle(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t&         PtBattleKind();
TArray<uint16_t>* PtBattleName(bool outpostB);
// The observer's party panel and its parts.
uint32_t PartyObservePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyObserveSwitchProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t PartyObserveButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The names the other party windows use.
inline constexpr auto& PtRosterProc = PartyRosterProc;
inline constexpr auto& PtSearchProc = PartySearch;
inline constexpr auto& PtBattleGuideProc = PartyBattle;
inline constexpr auto& PartyObservedPartiesProc = PtObservedPartiesListProc;
inline constexpr auto& PtButtonProc = PartyButtonProc;
inline constexpr auto& PtJoinProc = PartyJoinProc;
inline constexpr auto& PtOptionControlProc = PartyModePanelProc;
inline constexpr auto& PtObserveProc = PartyObservePanelProc;
inline constexpr auto& PartyFrameProc = PtFrameProc;
inline constexpr auto& PtSearchPartyCategoryProc = PartySearchCategoryProc;
inline constexpr auto& PtSearchPartyProc = PartySearchEntryProc;
inline constexpr auto& PtSearchHeroProc = PartySearchHeroEntryProc;
inline constexpr auto& PtSearchHenchmanProc = PartySearchHenchmanEntryProc;
inline constexpr auto& PartyFormationProc = PtFormationProc;
inline constexpr auto& PartyTeamAgentEntryProc = PtTeamAgentProc;
inline constexpr auto& PartyAgentCommanderBtnProc = PtAgentCommanderBtnProc;
inline uint32_t PartyGetEntryStyles(uint32_t frameId) {
    return PtUtilGetEntryStyle(frameId);
}
inline std::u16string PartyGetNameText(uint32_t partyId) {
    return PtUtilGetPartyName(partyId);
}
inline uint32_t PartyGetMemberTotal(uint32_t partyId) {
    return PtUtilGetPartySize(partyId);
}
inline uint32_t PartyGetMemberCountNoHenchmen(uint32_t partyId) {
    return PtUtilGetPartySizeNoHenchmen(partyId);
}
inline uint32_t PartyGetMissionPartySize() {
    return PtUtilGetMaxPartySize();
}
inline uint32_t PartySearchGetCategoryText(uint32_t kind) {
    return PtUtilGetSearchKindText(kind);
}
inline uint32_t PartyIsChangeEvent(uint32_t msgId) {
    return PtUtilIsPartyChangeEvent(msgId);
}
inline void PartyRegisterChangeEvents(uint32_t frameId) {
    PtUtilRegisterPartyEvents(frameId);
}
inline uint32_t PartyPackHeroId(uint32_t playerId, uint32_t heroAgentId) {
    return PtUtilMakeHeroKey(playerId, heroAgentId);
}
inline void PartyUnpackHeroId(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId) {
    PtUtilSplitHeroKey(key, playerId, heroAgentId);
}
