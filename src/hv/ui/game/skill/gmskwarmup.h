// The skill warm-up: the controlled character's own long activations (1.5 seconds and more),
// each as a bar-only skill progress control that fades in, then out after it completes or is
// interrupted.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr float GM_SKILL_WARMUP_MIN_SECONDS = 1.5f;
constexpr uint32_t GM_SKILL_WARMUP_FIRST = 0x1000000; // entry codes, wrapping
constexpr uint32_t GM_SKILL_WARMUP_TERM = 0x1FFFFFF;
constexpr uint32_t GM_SKILL_WARMUP_ENTRY_STYLE = 0x1080;
constexpr float GM_SKILL_WARMUP_MIN_HEIGHT = 20;

// clang-format off
uint32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
FramePoint GmSkillWarmupMeasure(float width, float height); // the window's size in a space
// clang-format on
