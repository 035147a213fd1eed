// The player's selection: the manual target, the automatic target chosen from what lies ahead
// of the camera near the player's character, and the hovered agent. It marks the views, owns
// their ground rings, tells the server the shown and secondary targets (message 191) and
// announces every change (AV_MSG_SELECTION_CHANGED).
//
// The rule a reader must know: ids given here name agents that have a view; an id whose view
// has gone (windows and the server can name one) counts as 0. While the in-world interface is
// hidden the selection does not change.
#pragma once

#include <cstdint>

#include "engine/map/mapapi.h"

constexpr uint32_t SELECT_FILTER_SCORED = 0x1F808;
constexpr uint32_t SELECT_FILTER_NEAR = 0x301FE80;
constexpr float SELECT_RANGE_SQ = 1562500.0f;    // 1250 units
constexpr float SELECT_NEAR_RANGE_SQ = 40000.0f; // 200 units
constexpr float SELECT_BIAS_SECONDS = 0.2f;
constexpr uint32_t SELECT_TEXTURE_FILE = 9089;
constexpr uint32_t SELECT_TEXTURE_DASHED_FILE = 9091;
constexpr uint32_t CHAR_DEF_FLAG_UNSELECTABLE = 0x10000; // word 4 of the character's appearance

struct SelectState {
    uint32_t autoTarget;
    uint32_t manualTarget;
    uint32_t rememberedTarget;
    uint32_t hoverAgent;
    uint32_t autoModeOn;
    uint32_t nearModeOn;
    int32_t autoCountdown;
    float autoBiasTime;
    uint32_t savedManual;
    uint32_t savedHover;
};

// clang-format off
void     SelectInit();                                  // zeroed state, ring textures loaded
void     SelectShutdown();
void     SelectUpdate(float dt);                        // the automatic pass every second frame
void     SelectUpdateAuto();                            // the automatic choice, now
void     SelectSetTargets(uint32_t manualAgent, uint32_t autoAgent);
void     SelectSetManual(uint32_t agent);
uint32_t SelectSetHover(uint32_t agent);                // 0 while the interface is hidden
void     SelectRefresh(uint32_t agent);                 // marks again after a view was rebuilt
void     SelectDrop(uint32_t agent);                    // a target no more; not remembered
void     SelectOnViewCreated(uint32_t agent);
void     SelectOnViewRemoved(uint32_t agent, bool isCharacter);
void     SelectHide(bool hide);
HMapOverlay SelectCreateArt(float radius, uint32_t art); // art < SELECT_ART
void     SelectOnCursorDestroyed(void* ghost);
void*    SelectGetCursor();
void     SelectSetCursor(void* ghost);
const SelectState& SelectGetState();
void     SelectSetModes(uint32_t autoModeOn, uint32_t nearModeOn);
uint32_t SelectGetSecondary();                           // 0: none
// clang-format on
