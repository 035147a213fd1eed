/*
 * Holds the most recent missions and skills in one process-wide record, each list newest first and
 * without duplicates. An add checks the id, lets ToFront reorder the list and broadcasts an event
 * without data when something changed, so listeners fetch the new list with a getter.
 * HelpGuideCreate must run before the adds, the getters and HelpGuideClear, which assert that the
 * record exists. The type text and the search address are worked out from their arguments alone
 * and need no record.
 */
#include "hv/ui/game/core/gmhelpguide.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/frame/frameapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

struct Context {
    std::vector<HelpGuideMission> missions; // newest first
    std::vector<uint32_t> skills;           // newest first
};

// Returned by reference so that create and destroy can set the pointer itself; null means no
// record exists.
Context*& HELP_GUIDE_S() {
    static Context* s_context = nullptr;
    return s_context;
}

Context& Get() {
    ASSERTMSG(HELP_GUIDE_S(), "HelpGuide::s_context");
    return *HELP_GUIDE_S();
}

// Moves the item to the front, or puts it there and drops the oldest past the limit; false when
// it already was the newest.
template <class T, class Same>
bool ToFront(std::vector<T>* list, const T& item, uint32_t limit, Same same) {
    if (!list->empty() && same(list->front(), item))
        return false;
    // An item found further down is taken out before it is inserted again, so the length stays the
    // same and nothing is dropped. With a limit of 5, only an item new to a full list costs the
    // last one its place.
    auto found =
        std::find_if(list->begin(), list->end(), [&](const T& held) { return same(held, item); });
    if (found != list->end())
        list->erase(found);
    else if (list->size() >= limit)
        list->pop_back();
    list->insert(list->begin(), item);
    return true;
}

// The type texts by map-type code (rows) for a game map and an outpost; 0: none.
constexpr uint32_t TYPE_TEXTS[][2] = {
    {70143, 70144}, {70150, 70151}, {70145, 0},     {70146, 0},     {0, 70147},
    {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},
    {0, 70152},     {70153, 70154}, {70150, 70151}, {0, 70155},     {0, 0},
    {0, 70142},     {70140, 70141}, {0, 0},         {71286, 0},     {0, 77604},
};
// One past the last row of TYPE_TEXTS, which ends at type 19, so for an outpost this type falls
// through to the logged case.
constexpr uint32_t MAP_TYPE_QUIET = 20; // a game map of this type is neutral without a log

} // namespace

void HelpGuideCreate() {
    ASSERTMSG(!HELP_GUIDE_S(), "!HelpGuide::s_context");
    HELP_GUIDE_S() = new Context;
}

void HelpGuideDestroy() {
    ASSERTMSG(HELP_GUIDE_S(), "HelpGuide::s_context");
    delete HELP_GUIDE_S();
    HELP_GUIDE_S() = nullptr;
}

// Sends no event, so a window that is already open isn't told that the lists are now empty.
void HelpGuideClear() {
    Context& c = Get();
    c.missions.clear();
    c.skills.clear();
}

bool HelpGuideExists() {
    return HELP_GUIDE_S() != nullptr;
}

void HelpGuideAddMission(uint32_t missionId, uint32_t mapKind) {
    Context& c = Get();
    // The ids come from the server: a bad one is dropped instead of reaching a fatal check.
    if (missionId >= CONST_MISSIONS ||
        (mapKind != MISSION_MAP_OUTPOST && mapKind != MISSION_MAP_GAME)) {
        LogMsgA(2, "Help guide: mission %u on map kind %u ignored", missionId, mapKind);
        return;
    }
    const HelpGuideMission item = {missionId, mapKind};
    if (ToFront(&c.missions, item, HELP_GUIDE_RECENT_MISSIONS,
                [](const HelpGuideMission& a, const HelpGuideMission& b) {
                    return a.missionId == b.missionId && a.mapKind == b.mapKind;
                }))
        FrameBroadcastMsg(GM_EVENT_HELP_GUIDE_MISSIONS, nullptr, nullptr);
}

void HelpGuideAddSkill(uint32_t skillId) {
    Context& c = Get();
    if (skillId >= CONST_SKILLS) {
        LogMsgA(2, "Help guide: skill %u ignored", skillId);
        return;
    }
    if (ToFront(&c.skills, skillId, HELP_GUIDE_RECENT_SKILLS,
                [](uint32_t a, uint32_t b) { return a == b; }))
        FrameBroadcastMsg(GM_EVENT_HELP_GUIDE_SKILLS, nullptr, nullptr);
}

// Returns a copy, which later adds leave unchanged.
std::vector<HelpGuideMission> HelpGuideGetMissions() {
    return Get().missions;
}

std::vector<uint32_t> HelpGuideGetSkills() {
    return Get().skills;
}

uint32_t HelpGuideMissionTypeText(uint32_t missionId, uint32_t mapType, uint32_t mapKind) {
    if (mapKind != MISSION_MAP_OUTPOST && mapKind != MISSION_MAP_GAME) {
        LogMsgA(2, "Help guide: no type text for map kind %u", mapKind);
        return HELP_GUIDE_NO_TYPE_TEXT;
    }
    if (mapType == MAP_TYPE_QUIET && mapKind == MISSION_MAP_GAME)
        return HELP_GUIDE_NO_TYPE_TEXT;
    // Column 0 is the game map, column 1 the outpost. Type 2 on a game map gives 70145; on an
    // outpost it gives 0, which is logged and becomes HELP_GUIDE_NO_TYPE_TEXT. The size check
    // makes types past the table end the same way.
    const uint32_t text = mapType < std::size(TYPE_TEXTS)
                              ? TYPE_TEXTS[mapType][mapKind == MISSION_MAP_GAME ? 0 : 1]
                              : 0;
    if (text)
        return text;
    LogMsgA(2,
            "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
            "missionId %u and missionMap (%u)",
            missionId, mapKind);
    return HELP_GUIDE_NO_TYPE_TEXT;
}

void HelpGuideSearchAddress(const char16_t* text, char* address, unsigned chars) {
    if (text && *text)
        UrlBuildSearch(text, chars, address);
    else
        UrlGet(HELP_GUIDE_WIKI_START, chars, address);
}
