#include "hv/ui/game/gmapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/absent/uiabsent.h"

namespace {

uint32_t s_iconCacheRefs = 0;

} // namespace

uint32_t GmViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The game view");
}

uint32_t GmDollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The doll portrait");
}

uint32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The item image");
}

uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The colour picker");
}

void GmSkillIconCacheAcquire() {
    ++s_iconCacheRefs;
}

void GmSkillIconCacheRelease() {
    ASSERTMSG(s_iconCacheRefs, "s_iconTextureCache");
    --s_iconCacheRefs;
}

void GmSkillIconCacheClear() {
    ASSERTMSG(s_iconCacheRefs, "Controls::SkillImage::s_iconTextureCache");
}

void GmSkillIconCacheOnMsg(uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
}

uint32_t GmSkillIconCacheGetRefs() {
    return s_iconCacheRefs;
}
