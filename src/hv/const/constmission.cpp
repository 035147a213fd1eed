/*
 * Answers lookups by chapter, mission and world, checking each index before it touches a table.
 * Chapter rows and text ids are held here, while mission rows and world lists come from the
 * generated tables. Results point into those tables and are not copies.
 */
#include "hv/const/constmission.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/const/constgenrows.h"

namespace {

// Each list has room for three ids, but the row's count says how many apply: chapter 2 has a count
// of 1, so only 194 does. The 877 entries equal MISSIONS and would fail the assertion in
// ConstMissionGetClientData.
const uint32_t s_chapterMissions[CHAPTERS][3] = {
    {248, 315, 280}, {55, 316, 148},  {194, 317, 416},
    {449, 498, 514}, {877, 877, 877}, {877, 877, 877},
};
const ConstMissionChapterData s_missionChapterData[CHAPTERS] = {
    {248, 315, 280, 2, s_chapterMissions[0]}, {55, 316, 148, 2, s_chapterMissions[1]},
    {194, 317, 416, 1, s_chapterMissions[2]}, {449, 498, 514, 2, s_chapterMissions[3]},
    {877, 877, 877, 3, s_chapterMissions[4]}, {877, 877, 877, 3, s_chapterMissions[5]},
};

const uint32_t s_chapterText1[CHAPTERS] = {41844, 41845, 41846, 41847, 57896, 72577};
const uint32_t s_chapterText2[CHAPTERS] = {2153, 2155, 40924, 40926, 57897, 72578};
const uint32_t s_chapterName[CHAPTERS] = {2154, 40923, 40925, 40927, 57898, 72579};

} // namespace

const ConstMissionChapterData* ConstMissionGetChapterData(unsigned chapter) {
    ASSERTMSG(chapter < CHAPTERS, "index < arrsize(s_missionChapterData)");
    return &s_missionChapterData[chapter];
}
const ConstMissionChapterData* ConstMissionGetChapterPort(unsigned chapter) {
    return ConstMissionGetChapterData(chapter);
}

const ConstMissionClientData* ConstMissionGetClientData(unsigned mission) {
    ASSERTMSG(mission < MISSIONS, "index < arrsize(s_missionClientData)");
    return &ConstGenMissionRows()[mission];
}

// The lists lie end to end in one array, so a list starts at the sum of the counts before it: with
// counts 362 and 15, world 2 starts at 377. The order of the counts must therefore match the order
// of the lists.
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count) {
    ASSERTMSG(world < CONST_WORLD_LISTS, "index < arrsize(s_worldMissions)");
    unsigned start = 0;
    for (unsigned w = 0; w < world; ++w)
        start += CONST_WORLD_LIST_COUNTS[w];
    *count = CONST_WORLD_LIST_COUNTS[world];
    return ConstGenWorldMissions() + start;
}

uint32_t ConstChapterGetText1(unsigned chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterText1[chapter];
}
uint32_t ConstChapterGetText2(unsigned chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterText2[chapter];
}
uint32_t ConstChapterGetName(unsigned chapter) {
    ASSERTMSG(chapter < CHAPTERS, "chapter < CHAPTERS");
    return s_chapterName[chapter];
}
uint32_t ConstChapterGetNameText(unsigned chapter) {
    return ConstChapterGetText1(chapter);
}
uint32_t ConstChapterGetTitle(unsigned chapter) {
    return ConstChapterGetText2(chapter);
}
