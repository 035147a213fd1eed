// The help guide: the window of wiki links of the playing screen and, behind it, one record per
// game interface with the missions and skills the player met last, which the game view and the
// windows feed. The rule a reader must know: ids from the server are checked here, so a bad id
// is dropped (logged) instead of reaching the lists.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t HELP_GUIDE_RECENT_MISSIONS = 5;
constexpr uint32_t HELP_GUIDE_RECENT_SKILLS = 18;
constexpr uint32_t HELP_GUIDE_SKILL_ENTRIES = 10; // the recent-skills group shows at most these
constexpr uint32_t HELP_GUIDE_WIKI_START = 20;    // the wiki's start and search page
constexpr uint32_t HELP_GUIDE_ADDRESS_CHARS = 256;
constexpr uint32_t HELP_GUIDE_NO_TYPE_TEXT = 3; // the neutral type text

// Game events the record broadcasts when a list changed.
constexpr uint32_t GM_EVENT_HELP_GUIDE_MISSIONS = 0x10000194;
constexpr uint32_t GM_EVENT_HELP_GUIDE_SKILLS = 0x10000195;

// The window's groups of entries, by type.
constexpr uint32_t HELP_GROUP_QUESTS = 0; // the character's quests and current mission
constexpr uint32_t HELP_GROUP_GUILDS = 1;
constexpr uint32_t HELP_GROUP_MISSIONS = 2; // recently visited
constexpr uint32_t HELP_GROUP_SKILLS = 3;   // recently used, off the bar
constexpr uint32_t HELP_GROUP_MINE = 4;     // the character's professions and bar
constexpr uint32_t HELP_GROUP_GENERAL = 5;  // fixed pages, no header
constexpr uint32_t HELP_ENTRY_GROUP_TYPES = 6;

// Children of the window, the page and a group.
constexpr uint32_t HELP_GUIDE_BTN_SEARCH = 0;
constexpr uint32_t HELP_GUIDE_EDIT_SEARCH = 1;
constexpr uint32_t HELP_GUIDE_DIVIDER = 2;
constexpr uint32_t HELP_GUIDE_VIEW = 3;
constexpr uint32_t HELP_GUIDE_PAGE_GENERAL = 0; // a frame list of groups
constexpr uint32_t HELP_GUIDE_PAGE_MINE = 1;
constexpr uint32_t HELP_GUIDE_PAGE_GENERAL_TITLE = 2;
constexpr uint32_t HELP_GUIDE_PAGE_MINE_TITLE = 3;
constexpr uint32_t HELP_GUIDE_GROUP_HEADER = 0;
constexpr uint32_t HELP_GUIDE_GROUP_ENTRIES = 1; // a frame list of web links

constexpr uint32_t HELP_GUIDE_GROUP_MSG_AVAILABLE = 70;   // out: uint32_t, some page available
constexpr uint32_t HELP_GUIDE_GROUP_NOTIFY_AVAILABLE = 6; // param1: some page available

struct HelpGuideMission {
    uint32_t missionId;
    uint32_t mapKind; // outpost 0 or game map 1
};

// clang-format off
void     HelpGuideCreate();                                   // with the game interface's context
void     HelpGuideDestroy();
void     HelpGuideClear();                                    // empties both lists
bool     HelpGuideExists();
void     HelpGuideAddMission(uint32_t missionId, uint32_t mapKind); // to the front; 5 kept
void     HelpGuideAddSkill(uint32_t skillId);                       // to the front; 18 kept
std::vector<HelpGuideMission> HelpGuideGetMissions();        // newest first
std::vector<uint32_t>         HelpGuideGetSkills();          // newest first
// The string that names a mission's kind of map in its entry (3, logged, when none does).
uint32_t HelpGuideMissionTypeText(uint32_t missionId, uint32_t mapType, uint32_t mapKind);
// The wiki address for a search: the start page for an empty text.
void     HelpGuideSearchAddress(const char16_t* text, char* address, unsigned chars);
// clang-format on

// The window (the "HelpGuide" dialog), its page and its groups (create parameter: the type).
uint32_t HelpGuideProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t HelpGuidePageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t HelpGuideGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool HelpGuideGroupIsOpen(uint32_t type); // expanded; kept while the class lives
void HelpGuideGroupSetOpen(uint32_t type, bool open);

// The caller's name for the skill feed.
inline void GmHelpGuideNoteSkill(uint32_t skillId) {
    HelpGuideAddSkill(skillId);
}
