// The guild window: the own guild's name and tag, its status line, the travel button and four
// pages (roster, status, invitations, alliance), or, for a player without a guild, the
// invitations page alone. Every page is rebuilt from the guild client when the own guild is
// joined, left or becomes ready, and follows the client's events afterwards. Each command
// runs as a guild transaction (guildtransaction.h); the window owns their manager.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

// Window children and events.
constexpr uint32_t GUILD_WINDOW_CONTENT = 0;
constexpr uint32_t UI_MSG_GUILD_TRAVEL_HALL = 0x10000177; // {16-byte guild key}
constexpr uint32_t UI_MSG_GUILD_LEAVE_HALL = 0x10000179;  // none
constexpr uint32_t UI_MSG_CHAT_WHISPER = 0x10000090;      // arg: the display name

// Guild content children and pages (the page codes are the context's page).
constexpr uint32_t GUILD_NAV_TITLE = 0;
constexpr uint32_t GUILD_NAV_STATUS = 1;
constexpr uint32_t GUILD_NAV_TRAVEL = 2;
constexpr uint32_t GUILD_NAV_PAGES = 3;
constexpr uint32_t GUILD_PAGE_ROSTER = 0;
constexpr uint32_t GUILD_PAGE_STATUS = 1;
constexpr uint32_t GUILD_PAGE_INVITATIONS = 2;
constexpr uint32_t GUILD_PAGE_ALLIANCE = 3;
constexpr uint32_t GUILD_PAGES = 4;
constexpr uint32_t GUILD_MAP_TYPE_HALL = 4;    // the mission type of a guild hall
constexpr uint32_t GUILD_NO_TRAVEL_COLUMN = 1; // mission column 1 that forbids travel
constexpr uint32_t GUILD_TEXT_NONE = 100298;

// Status page: panels and their children.
constexpr uint32_t GUILD_STATUS_MOTD = 0;
constexpr uint32_t GUILD_STATUS_HISTORY = 1;
constexpr uint32_t GUILD_MOTD_TITLE = 0;
constexpr uint32_t GUILD_MOTD_AUTHOR = 1;
constexpr uint32_t GUILD_MOTD_EDIT = 2;
constexpr uint32_t GUILD_MOTD_BTN_EDIT = 3;
constexpr uint32_t GUILD_MOTD_BTN_CANCEL = 4;
constexpr uint32_t GUILD_MOTD_BTN_SUBMIT = 5;
constexpr uint32_t GUILD_HISTORY_TITLE = 0;
constexpr uint32_t GUILD_HISTORY_LIST = 1;

// Invitations page, invitation list and invite box.
constexpr uint32_t GUILD_INVITES_CREATE_TITLE = 0;
constexpr uint32_t GUILD_INVITES_CREATE = 1;
constexpr uint32_t GUILD_INVITES_MEMBER = 2; // kind 2: membership, only without a guild
constexpr uint32_t GUILD_INVITES_GUEST = 3;  // kind 1: guest visits
constexpr uint32_t GUILD_INVLIST_HEADER = 0;
constexpr uint32_t GUILD_INVLIST_LIST = 1;
constexpr uint32_t GUILD_INVLIST_ACCEPT = 2;
constexpr uint32_t GUILD_INVLIST_DECLINE = 3;
constexpr uint32_t GUILD_INVITATION_GUILD = 0;
constexpr uint32_t GUILD_INVITATION_INVITER = 1;
constexpr uint32_t GUILD_INVITATION_TIME = 2;
constexpr uint32_t GUILD_INVITATION_SELECT = 3;
constexpr uint32_t GUILD_INVITATION_MSG_NORMAL = 70;
constexpr uint32_t GUILD_INVITATION_MSG_SELECTED = 71;
constexpr uint32_t GUILD_INVITE_KIND_ALLIANCE = 0;
constexpr uint32_t GUILD_INVITE_KIND_GUEST = 1;
constexpr uint32_t GUILD_INVITE_KIND_MEMBER = 2;
constexpr uint32_t GUILD_GUEST_MINUTES = 480; // a guest invitation's life
constexpr uint32_t GUILD_INVITE_TYPES = 3;    // invite box types: alliance, guest, member
constexpr uint32_t GUILD_INVITE_TYPE_ALLIANCE = 0;
constexpr uint32_t GUILD_INVITE_TYPE_GUEST = 1;
constexpr uint32_t GUILD_INVITE_TYPE_MEMBER = 2;
constexpr uint32_t GUILD_INVEDIT_BUTTON = 0;
constexpr uint32_t GUILD_INVEDIT_EDIT = 1;
constexpr uint32_t GUILD_INVEDIT_GOLD = 2;
constexpr uint32_t GUILD_INVEDIT_ERROR = 3;
constexpr uint32_t GUILD_INVEDIT_CONFIRM = 4;

// Roster page, the grouped list and the member categories.
constexpr uint32_t GUILD_ROSTER_MEMBERS = 0;
constexpr uint32_t GUILD_ROSTER_TABARD = 1;
constexpr uint32_t GUILD_CATLIST_VIEW = 0;
constexpr uint32_t GUILD_CATEGORY_HEADER = 0;
constexpr uint32_t GUILD_CATEGORY_INVITE = 1;
constexpr uint32_t GUILD_CATEGORY_ENTRIES = 2;
constexpr uint32_t GUILD_CATEGORY_HINT = 3;
constexpr uint32_t GUILD_CATLIST_NOTIFY_ACTIVATED = 6; // an entry was double-clicked
constexpr uint32_t GUILD_CATLIST_NOTIFY_SELECTED = 7;  // param1: the selected id, 0 none
constexpr uint32_t GUILD_CATEGORY_NOTIFY_ACTIVATED = 8;
constexpr uint32_t GUILD_CATEGORY_NOTIFY_SELECTED = 9; // param1: the entry's code
// Member list messages.
constexpr uint32_t GUILD_MEMBERS_MSG_ADD = 70;       // arg: const GuildCliMember*
constexpr uint32_t GUILD_MEMBERS_MSG_ADD_QUIET = 71; // arg: const GuildCliMember*; header kept
constexpr uint32_t GUILD_MEMBERS_MSG_HEADERS = 72;
constexpr uint32_t GUILD_MEMBERS_MSG_REMOVE = 73;  // arg: member slot
constexpr uint32_t GUILD_MEMBERS_MSG_CHANGED = 74; // arg: const GuildCliMember*
constexpr uint32_t GUILD_MEMBERS_MSG_CLEAR = 75;
constexpr uint32_t GUILD_MEMBERS_MSG_SET_INVITING = 76; // arg: flag
constexpr uint32_t GUILD_MEMBERS_MSG_SELECT_FIRST = 77; // out: uint32_t selected id
constexpr uint32_t GUILD_MEMBERS_MSG_TICK = 78;
constexpr uint32_t GUILD_MEMBERS_MSG_FILL = 79; // arg: const GuildMembersFill*; as 71 for each
// Member category messages.
constexpr uint32_t GUILD_MEMBERCAT_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t GUILD_MEMBERCAT_MSG_IS_EMPTY = 72; // out: uint32_t
constexpr uint32_t GUILD_MEMBERCAT_MSG_ADD = 73;      // arg: const GuildCliMember*
constexpr uint32_t GUILD_MEMBERCAT_MSG_ADD_QUIET = 74;
constexpr uint32_t GUILD_MEMBERCAT_MSG_HEADER = 75;
constexpr uint32_t GUILD_MEMBERCAT_MSG_REMOVE = 76; // arg: slot; out: uint32_t removed
constexpr uint32_t GUILD_MEMBERCAT_MSG_UPDATE = 77; // arg: const GuildCliMember*; out: uint32_t
constexpr uint32_t GUILD_MEMBERCAT_MSG_SELECT_FIRST = 78; // out: uint32_t code, 0 when empty
constexpr uint32_t GUILD_MEMBERCAT_MSG_TICK = 79;         // arg: ms tick
constexpr uint32_t GUILD_MEMBERCAT_MSG_COUNTS = 80;       // out: GuildCategoryCounts
constexpr uint32_t GUILD_MEMBER_KINDS_REMEMBERED = 6;     // ranks 1-5 keep a collapse bit
constexpr uint32_t GUILD_ORDER_OTHER = 5;                 // order key of ranks outside 1-5
constexpr uint32_t GUILD_MEMBER_KIND_OTHER = 6;           // the category of ranks outside 1-5
constexpr uint32_t GUILD_ALLIANCE_KIND_OTHER = 4;         // the category of kinds outside 1-3

// Member entry children and messages.
constexpr uint32_t GUILD_MEMBER_MENU = 0;
constexpr uint32_t GUILD_MEMBER_NAME = 1;
constexpr uint32_t GUILD_MEMBER_STATUS = 2;
constexpr uint32_t GUILD_MEMBER_CONFIRM = 3;
constexpr uint32_t GUILD_MEMBER_MSG_ONLINE = 72; // out: uint32_t shown online status
constexpr uint32_t GUILD_MEMBER_MSG_SET = 73;    // arg: const GuildCliMember*
constexpr uint32_t GUILD_MEMBER_MSG_TICK = 74;   // arg: ms tick
constexpr uint32_t GUILD_MEMBER_MSG_STATE = 75;  // out: GuildMemberState
// Member menu codes.
constexpr uint32_t GUILD_MENU_WHISPER = 19;
// The status icon's art: three 32 x 16 images in a 64 x 32 file (0 enabled, 2 disabled); the
// file id is the demo content's own.
constexpr uint32_t GUILD_MEMBER_ICON_ART = 207104;

// Alliance page.
constexpr uint32_t GUILD_ALLIANCE_LIST = 0;
constexpr uint32_t GUILD_ALLIANCE_TABARD = 1;
constexpr uint32_t GUILD_ALLIANCE_INVITES = 2;
constexpr uint32_t GUILD_ALLIANCE_BTN_REMOVE = 3;
constexpr uint32_t GUILD_ALLIANCE_BTN_LEAVE = 4;
constexpr uint32_t GUILD_ALLIANCE_BTN_LEAVE_HALL = 5;
constexpr uint32_t GUILD_ALLIANCE_BTN_WITHDRAW = 6;
constexpr uint32_t GUILD_ALLIANCE_BTN_TRAVEL = 7;
constexpr uint32_t GUILD_ALLIANCE_CONFIRM = 8;
constexpr uint32_t GUILD_ALLIANCE_KINDS_REMEMBERED = 4; // kinds 1-3 keep a collapse bit

// Members added in bulk, in their order (the roster page's build).
struct GuildCliMember;
struct GuildMembersFill {
    const GuildCliMember* const* members;
    uint32_t count;
};

// What a member category counts.
struct GuildCategoryCounts {
    uint32_t total;
    uint32_t online;
};

// What a member entry shows, for tests and the roster's refresh.
struct GuildMemberState {
    uint32_t ageUnit;
    uint32_t ageCount;
    uint32_t slot;
    uint32_t shownOnline;
    uint32_t pendingAction;
};

// Procedures of the game view the window shows; the game view installs them at start-up.
// Without them the invite box shows no cost.
struct GuildGameProcs {
    FrameProc gold; // gold display: message 70 with the amount
};

// clang-format off
void     GuildInstallGameProcs(const GuildGameProcs* procs); // null: none
uint32_t Guild(const FrameMsgHdr* hdr, const void* arg, void* out);                  // row "Guild"
uint32_t GuildContentProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // the four pages
uint32_t GuildStatusPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildMotdProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildHistoryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildInvitationsPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildInvitationListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: kind
uint32_t GuildInvitationProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: const GuildCliInvitation*
uint32_t GuildInviteEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: invite type
uint32_t GuildRosterPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildMemberListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: rank
uint32_t GuildMemberProc(const FrameMsgHdr* hdr, const void* arg, void* out);         // create: const GuildCliMember*
uint32_t GuildMemberIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // class of the menu's button
uint32_t GuildMemberTipProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // create: slot
uint32_t GuildAllianceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildAllianceListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: kind
uint32_t GuildAllianceMemberProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const GuildCliAllianceEntry*

// Shared steps.
uint32_t GuildMissionColumn1();          // column 1 of the player's mission row, 0 without one
bool     GuildTravelAllowed();           // that column is not 1
bool     GuildInHallWithoutFlag();       // map type 4 and the own guild lacks record flag 4
uint32_t GuildMemberOrderKey(uint32_t rank);
uint32_t GuildMemberCategoryOf(uint32_t rank);    // the rank, or the kind of the others
uint32_t GuildAllianceCategoryOf(uint32_t kind);  // the kind, or the kind of the others
int      GuildMemberCompare(uint32_t slotA, uint32_t slotB, uint32_t nowMs); // > 0: A goes after B
std::vector<uint32_t> GuildRosterOrder(uint32_t nowMs); // the client's member slots, that order
const char16_t* GuildStatusLineText();   // coded text 31242 of the own guild
uint32_t GuildGuestMinutesLeft(uint32_t elapsedAtReceipt, uint32_t receivedMs, uint32_t nowMs);
// clang-format on
