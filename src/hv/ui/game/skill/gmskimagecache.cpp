/*
 * Gives skill windows their own entry points to the skill image control's shared cache, forwarding
 * each call and supplying the trim limit.
 */
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/skill/gmskhelpers.h"

void GmSkillImageCacheAcquire() {
    GmCtlSkillImageCacheAcquire();
}

void GmSkillImageCacheRelease() {
    GmCtlSkillImageCacheRelease();
}

void GmSkillImageCacheTrim() {
    GmCtlSkillImageCacheTrim(GM_CTL_SKILL_IMAGE_CACHE_KEEP);
}

void GmSkillImagePreload(uint32_t count, const uint32_t* fileIds) {
    GmCtlSkillImageCachePreload(count, fileIds);
}
