// The capture burst a skill image plays when its skill was captured: three spinning quads that
// fade in, hold and fade out over three seconds, then the frame ends itself.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr float GM_CTL_SKILL_CAPTURE_SECONDS = 3;
constexpr uint32_t GM_CTL_SKILL_CAPTURE_ART = 85012;

// The burst at a share t (0..1) of its run: the colour's alpha byte and each quad's scale (of
// 0.8 times the frame's mean side) and angle about the screen axis.
struct GmCtlSkillCaptureLook {
    uint32_t alpha;
    float scale[3];
    float angle[3];
};

// clang-format off
GmCtlSkillCaptureLook GmCtlSkillCaptureAt(float t);
uint32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
