// Mission progress: the view's "MissionProgress" container shows one bar per progress record the
// mission client announces, each with its label, tooltip, colours and a fill that may keep moving
// at a rate between updates. Bars lie horizontally and stack when the container is wider than
// tall, stand vertically side by side otherwise, and press against the nearest screen edges.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t MISSION_PROGRESS_ORIENTATIONS = 2; // 0 horizontal, 1 vertical

// Children of a bar and of its fill part.
constexpr uint32_t GM_PROGRESS_BAR_FILL = 0;
constexpr uint32_t GM_PROGRESS_BAR_LABEL = 1;
constexpr uint32_t GM_PROGRESS_FILL_BAR = 0;

constexpr uint32_t GM_PROGRESS_MSG_ORIENTATION = 70; // arg: the orientation, below 2

constexpr uint32_t GM_PROGRESS_FILL_MAX = 2048;
constexpr uint32_t GM_PROGRESS_SPRING_MISSION = 467; // its bars spring to their values each tick
constexpr float GM_PROGRESS_SPRING_TIME = 0.5f;
constexpr float GM_PROGRESS_FADE_IN = 0.2f;
constexpr float GM_PROGRESS_FADE_OUT = 0.4f;
constexpr uint32_t GM_PROGRESS_PANEL_ART = 302962; // 32 x 32, of our own archive

// One step of the critically damped spring a fill part follows on the spring mission.
struct GmProgressSpring {
    float shown;
    float target;
    float velocity;
};

// clang-format off
uint32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMissionProgressBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const uint32_t* {id}
uint32_t GmMissionProgressFillProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: const uint32_t* {id}
uint32_t GmMissionProgressLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: static text
void     GmProgressSpringStep(GmProgressSpring* spring, float timeConstant, float dt);
// clang-format on
