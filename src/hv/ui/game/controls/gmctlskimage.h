// The skill image class's shared icon texture cache. Its holders are counted: the class while
// any skill image lives and the top game frame while it exists; the first creates the cache
// and the last destroys it, so icons survive windows and maps until a trim.
#pragma once

#include <cstdint>

#include "hv/ui/game/controls/gmctltexturecache.h"

constexpr uint32_t GM_CTL_SKILL_IMAGE_CACHE_KEEP = 100; // records kept when the game view is left

// clang-format off
void     GmCtlSkillImageCacheAcquire();                     // creates it for the first holder
void     GmCtlSkillImageCacheRelease();                     // destroys it after the last
void     GmCtlSkillImageCachePreload(uint32_t count, const uint32_t* fileIds); // cached, not held
void     GmCtlSkillImageCacheTrim(uint32_t keep);
Controls::TextureCache* GmCtlSkillImageGetCache();         // null while nobody holds it
uint32_t GmCtlSkillImageGetCacheHolders();
void     GmCtlSkillImageSetLoaderForTest(const Controls::TextureCacheLoader* loader); // for new caches
// clang-format on
