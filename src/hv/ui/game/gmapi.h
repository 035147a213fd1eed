// The game interface's entry points: what the interface shell and the game interface's own
// windows call. The shell reaches them through its table of game services, which
// GmShellServicesInstall fills at start-up, before the interface starts. Each module of the
// game interface declares its own entry points; this header gathers them for the shell.
#pragma once

#include <cstdint>

#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/core/gmcore.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/view/gmview.h"

// clang-format off
void  GmShellServicesInstall();    // before the interface starts
void  GmShellMapServicesInstall(); // the map windows' share of them: zoom, camera, selection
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
