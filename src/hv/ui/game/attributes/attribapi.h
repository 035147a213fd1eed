// The character sheet ("Attributes"): its header, experience panel and pages (factions,
// titles, account); the attribute list that other windows embed, with its raise and lower
// buttons and level displays; and the attribute tooltip over all of them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// What the sheet takes from the game view, installed at start-up; absent until then (frames
// that draw nothing).
struct AttribServices {
    FrameProc agentDoll; // the equipment doll (84 the agent, 88 its input, 90 its view)
    FrameProc charStat;  // the character statistic control (create: the statistic)
};

// The window.
constexpr uint32_t ATTRIB_CHILD_EXPERIENCE = 0;
constexpr uint32_t ATTRIB_CHILD_DOLL = 1;
constexpr uint32_t ATTRIB_CHILD_PAGES = 2;
constexpr uint32_t ATTRIB_CHILD_NAME = 3;
constexpr uint32_t ATTRIB_CHILD_PROFESSION = 4;
constexpr int32_t ATTRIB_PAGE_ACCOUNT = 0; // page codes
constexpr int32_t ATTRIB_PAGE_FACTIONS = 1;
constexpr int32_t ATTRIB_PAGE_TITLES = 2;
constexpr uint32_t ATTRIB_TEXT_TWO_PROFESSIONS = 767;

// The experience panel.
constexpr uint32_t ATTRIB_XP_CHILD_BAR = 0;
constexpr uint32_t ATTRIB_XP_CHILD_LEVEL = 1;
constexpr uint32_t ATTRIB_XP_CHILD_STAT13 = 2;
constexpr uint32_t ATTRIB_STAT_EXPERIENCE = 0;
constexpr uint32_t ATTRIB_STAT_LEVEL = 9;

// Faction rows, account page.
constexpr uint32_t ATTRIB_FACTIONS = 4;
constexpr uint32_t ATTRIB_FACTION_CHILD_SEPARATOR = 0;
constexpr uint32_t ATTRIB_FACTION_CHILD_ICON = 1;
constexpr uint32_t ATTRIB_FACTION_CHILD_BAR = 2;
constexpr uint32_t ATTRIB_FACTION_CHILD_NAME = 3;
constexpr uint32_t ATTRIB_ROW_FIRST = 1; // row flags (message 70)
constexpr uint32_t ATTRIB_ROW_LAST = 2;
constexpr uint32_t ATTRIB_ROW_MSG_FLAGS = 70;
constexpr uint32_t ATTRIB_ACCOUNT_CHILD_NAME = 1;
constexpr uint32_t ATTRIB_ACCOUNT_CHILD_TEXT = 2;
constexpr uint32_t ATTRIB_ACCOUNT_CHILD_SECTION = 4;
constexpr uint32_t ATTRIB_ACCOUNT_UNLOCK = 549; // the only account unlock the page follows

// The attribute list (message 70: the agent) and its rows' children.
constexpr uint32_t ATTRIB_LIST_MSG_AGENT = 70;
constexpr uint32_t ATTRIB_LIST_CHILD_VIEW = 0;
constexpr uint32_t ATTRIB_LIST_STYLE_NO_PANEL = 0x1000;
constexpr uint32_t ATTRIB_ITEM_DEC = 0;
constexpr uint32_t ATTRIB_ITEM_INC = 1;
constexpr uint32_t ATTRIB_ITEM_LEVEL = 2;
constexpr uint32_t ATTRIB_ITEM_NAME = 3;
constexpr uint32_t ATTRIB_BTN_ART = 109042; // 128 x 64: states across, rows decrease and increase
constexpr uint32_t ATTRIB_BTN_STATES = 4;   // normal, hovered, pushed, disabled
constexpr uint32_t ATTRIB_LEVEL_BELOW = 0xFFE65046;
constexpr uint32_t ATTRIB_LEVEL_ABOVE = 0xFF4BB3F6;
constexpr uint32_t ATTRIB_LEVEL_EQUAL = 0xFFF0F0F0;
constexpr uint32_t ATTRIB_MISSION_FLAG_NO_RAISE = 0x40000;

// The attribute tooltip: its styles choose the sections.
constexpr uint32_t ATTRIB_TIP_LEVEL = 0x1000;
constexpr uint32_t ATTRIB_TIP_LOWER = 0x2000;
constexpr uint32_t ATTRIB_TIP_RAISE = 0x4000;
struct AttribTipCreate {
    uint32_t agent;
    uint32_t attribute;
};

// The titles page and its rows.
constexpr uint32_t ATTRIB_TITLES = 48;
constexpr uint32_t ATTRIB_TITLE_CHILD_TOGGLE = 0;
constexpr uint32_t ATTRIB_TITLE_CHILD_SEPARATOR = 1;
constexpr uint32_t ATTRIB_TITLE_CHILD_BAR = 2;
constexpr uint32_t ATTRIB_TITLE_CHILD_TIER = 3;
constexpr uint32_t ATTRIB_TITLE_NOTIFY_CHANGED = 6;
constexpr uint32_t ATTRIB_TITLE_WORD_FLAGS = 0; // the character client's title words
constexpr uint32_t ATTRIB_TITLE_WORD_POINTS = 1;
constexpr uint32_t ATTRIB_TITLE_WORD_TIER = 2;
constexpr uint32_t ATTRIB_TITLE_WORD_TIER_START = 3;
constexpr uint32_t ATTRIB_TITLE_WORD_NEXT_TIER = 4;
constexpr uint32_t ATTRIB_TITLE_WORD_NEXT_POINTS = 5; // -1: the highest tier is reached
constexpr uint32_t ATTRIB_TITLE_WORD_DISPLAY_TIER = 7;

// clang-format off
void     AttribServicesInstall(const AttribServices* services); // null: the absent ones
const AttribServices& AttribGetServices();

uint32_t Attributes(const FrameMsgHdr* hdr, const void* arg, void* out);       // the window
int32_t  AttribGetLastPage();                                 // the page a reopening shows
void     AttribSetLastPageForTest(int32_t page);
std::u16string AttribProfessionLine(uint32_t agent);         // coded; empty: none
uint32_t AttribStatsProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // experience panel
std::u16string AttribExperienceTipText();                    // coded
uint32_t AttribFactionsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AttribFactionRowProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: type
uint32_t AttribAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out);

uint32_t AttribListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AttribListItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: AttribTipCreate*
uint32_t AttribBtnDecProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: AttribTipCreate*
uint32_t AttribBtnIncProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: AttribTipCreate*
uint32_t AttribBtnDrawProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // class of their buttons
uint32_t AttribLevelProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: AttribTipCreate*
uint32_t AttribLevelColor(int32_t value, int32_t level);

uint32_t GmTipCharAttribProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: AttribTipCreate
std::u16string GmTipCharAttribText(uint32_t agent, uint32_t attribute, uint32_t styles); // coded

uint32_t AttribTitlesProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t AttribTitleRowProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: title
bool     AttribTitleSortsAfter(uint32_t titleA, uint32_t titleB); // the page's order
std::u16string AttribTitleTipText(uint32_t title);            // coded
// clang-format on

// Other callers' names.
inline constexpr auto& AttribListItem = AttribListItemProc;
