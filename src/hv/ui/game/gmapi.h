// The game interface's entry points: what the interface shell and the game interface's own
// windows call. The shell reaches them through its table of game services, which
// GmShellServicesInstall fills at start-up, before the interface starts.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

struct PrefMapping;

// clang-format off
void  GmShellServicesInstall();    // before the interface starts
void  GmShellMapServicesInstall(); // the map windows' share of them: zoom, camera, selection
void  GmContextCreate();           // with the interface context
void  GmContextDestroy();
void  GmContextClear();            // another account logged in
bool  GmContextExists();
void  GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count); // none yet
void  GmCamSetFovDegrees(float degrees);  // the default field of view; 1 to 179
float GmCamGetFovDegrees();
void  GmCamSetRotationScale(float scale); // at least 0.001
float GmCamGetRotationScale();
// The camera's start position and target for a map's start point and facing; false where the
// point has no terrain under it (GmCamComputePreview).
bool  GmCamGetStartView(const float start[2], float facing, float position[3], float target[3]);

// The playing screen: child 6 of the top game frame, made on the map's first agent report with
// the mission-connect flags as its create parameter (bit 0: start with the interface hidden).
uint32_t GmViewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// A skill's description between two attribute levels, concise or full, as coded text with its
// type and attribute lines (the skill description helpers, gmskhelpers.h).
const char16_t* GmSkillGetDescription(uint32_t skill, uint32_t lowLevel, uint32_t highLevel,
                                      uint32_t concise);
// A skill's tip: its description over every level of its attribute (0-12) or title (0-15).
const char16_t* GmSkillGetTipText(uint32_t skill, uint32_t concise);
uint32_t GmMissionGetMapType(uint32_t mission);        // the row's type, bar a few exceptions
float    GmTextDisplaySeconds(const char16_t* text);   // how long a text is shown to be read
// The text naming what an item of the type and flags can be upgraded with; 100298: none.
uint32_t GmItemGetActionText(uint32_t itemType, uint32_t itemFlags);
bool     GmCanWatchAgent(uint32_t agent);              // the view may follow it
bool     GmCanWatchPlayer(uint32_t player);
// The skill icon cache the playing screen's windows share: held by the top game frame while it
// exists, fed the mission's skill icon files, trimmed to 100 icons when the world is left.
void     GmSkillImageCacheAcquire();
void     GmSkillImageCacheRelease();
void     GmSkillImageCacheTrim();                           // the cache must exist
void     GmSkillImagePreload(uint32_t count, const uint32_t* fileIds);
// clang-format on

// The shell's names for the same operations.
inline void GmSkillIconCacheAcquire() {
    GmSkillImageCacheAcquire();
}
inline void GmSkillIconCacheRelease() {
    GmSkillImageCacheRelease();
}
inline void GmSkillIconCacheClear() {
    GmSkillImageCacheTrim();
}
inline void GmSkillIconCacheOnMsg(uint32_t count, const uint32_t* fileIds) {
    GmSkillImagePreload(count, fileIds);
}
