// The game view: the frame the world is played in, and the skill icon cache it shares with
// the interface. Not built: the view stands in as a frame that draws nothing, and the icon
// cache is only counted (it holds no icons).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t GmViewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     GmSkillIconCacheAcquire();
void     GmSkillIconCacheRelease();
void     GmSkillIconCacheClear();                   // the cache must exist
void     GmSkillIconCacheOnMsg(uint32_t a, uint32_t b);
uint32_t GmSkillIconCacheGetRefs();
// clang-format on
