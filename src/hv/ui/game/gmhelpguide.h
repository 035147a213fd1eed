// The help guide: the window of wiki links of the playing screen and, behind it, one record per
// game interface with the missions and skills the player met last, which the game view and the
// windows feed. The rule a reader must know: ids from the server are checked here, so a bad id
// is dropped (logged) instead of reaching the lists.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t HELP_GUIDE_RECENT_MISSIONS = 5;
constexpr uint32_t HELP_GUIDE_RECENT_SKILLS = 18;
constexpr uint32_t HELP_GUIDE_SKILL_ENTRIES = 10; // the recent-skills group shows at most these
constexpr uint32_t HELP_GUIDE_WIKI_START = 20;    // the wiki's start and search page
constexpr uint32_t HELP_GUIDE_ADDRESS_CHARS = 256;
constexpr uint32_t HELP_GUIDE_NO_TYPE_TEXT = 3; // the neutral type text

// Game events the record broadcasts when a list changed.
constexpr uint32_t GM_EVENT_HELP_GUIDE_MISSIONS = 0x10000194;
constexpr uint32_t GM_EVENT_HELP_GUIDE_SKILLS = 0x10000195;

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

// The caller's name for the skill feed.
inline void GmHelpGuideNoteSkill(uint32_t skillId) {
    HelpGuideAddSkill(skillId);
}
