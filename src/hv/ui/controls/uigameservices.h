// What the interface shell calls of the game interface. The game interface sits above the
// shell (it builds on the shell's dialogs, queues and icons), so the shell reaches it only
// through this table, which the game interface installs at start-up
// (`GmShellServicesInstall`). Until then every entry answers as an absent game would: the
// frames draw nothing, there is no context and no start view, the icon cache is only counted.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

struct PrefMapping;

struct UiGameServices {
    FrameProc viewProc;      // the playing screen, child 6 of the top game frame
    FrameProc dollProc;      // the character doll portrait
    FrameProc itemImageProc; // an item's image
    FrameProc colorPickProc; // the colour picker
    void (*contextCreate)(); // with the interface context
    void (*contextDestroy)();
    void (*contextClear)(); // another account logged in
    void (*prefGetAllowedValues)(unsigned pref, const PrefMapping** list, unsigned* count);
    void (*camSetFovDegrees)(float degrees);
    void (*camSetRotationScale)(float scale);
    // The camera's start position and target for a map's start point and facing; false
    // where there is no terrain to stand on.
    bool (*camGetStartView)(const float start[2], float facing, float position[3], float target[3]);
    void (*skillIconCacheAcquire)();
    void (*skillIconCacheRelease)();
    void (*skillIconCacheClear)();                                        // the cache must exist
    void (*skillIconCacheOnMsg)(uint32_t count, const uint32_t* fileIds); // preload the icons
    // A skill's description between two attribute levels, concise or full, as coded text;
    // null when there is none.
    const char16_t* (*skillGetDescription)(uint32_t skill, uint32_t lowLevel, uint32_t highLevel,
                                           uint32_t concise);
};

// clang-format off
void                   UiGameServicesInstall(const UiGameServices* services); // null: the absent game
const UiGameServices&  UiGameGet();
uint32_t               UiGameAbsentIconRefs(); // what the absent game counted (tests)
// clang-format on

// The customizable windows of the playing screen, asked for by the window-layout page with a
// zeroed record as the output of the broadcast; the game view fills it (while nobody answers,
// the page lists no window). The arrays stay the game view's.
struct GmWindowsRecord {
    uint32_t hostFrame; // the windows are its children
    uint32_t count;
    const uint32_t* childCodes;
    const uint32_t* flags;   // GM_WINDOW_*
    const unsigned* prefs;   // window preference ids
    uint32_t firstPlaceCode; // child codes from here on are the placement handles'
};
constexpr uint32_t GM_MSG_GET_WINDOWS = 0x10000169; // out: GmWindowsRecord*
constexpr uint32_t GM_WINDOW_UNLISTED = 0x1;        // no visibility check box

// The animated selection frame: a band around the frame whose texture turns around it.
constexpr uint32_t UI_ANIM_SELECTION_THIN = 0x1000; // a thinner band that turns slower
uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
float UiCtlAnimSelectionGetPhase(uint32_t frameId);                    // 0-1; 0 without the frame
float UiCtlAnimSelectionStep(float phase, float speed, float seconds); // the next phase, below 1
