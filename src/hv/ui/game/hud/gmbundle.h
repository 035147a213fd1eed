// The bundle button ("Bundle", child 11 of the game view): a text button shown while the
// controlled character holds a bundle; a click drops it.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_BUNDLE_BUTTON = 0;
constexpr uint32_t GM_TEXT_DROP_BUNDLE = 762;
constexpr float GM_BUNDLE_FADE = 0.15f;

// clang-format off
uint32_t GmBundleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
