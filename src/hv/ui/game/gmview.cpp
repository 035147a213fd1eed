/*
 * Keeps the game view's shared state and the reference count of the skill icon cache, and passes
 * the frame messages of four screens to UiAbsentScreenProc under a name for each. GmViewGetState
 * hands out the one state object by reference, so what a caller writes there is what
 * GmViewGetFrame and GmViewGetSize return.
 */
#include "hv/ui/game/gmapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/gmviewint.h"

namespace {

uint32_t s_iconCacheRefs = 0;
// Zeroed at start, so the frame and both layout sizes read 0 until they are written through
// GmViewGetState.
GmViewState s_view = {};

} // namespace

GmViewState& GmViewGetState() {
    return s_view;
}

uint32_t GmViewGetFrame() {
    return s_view.frame;
}

void GmViewShowControl(uint32_t frame, uint32_t code, bool show, uint32_t showType) {
    (void)frame, (void)code, (void)show, (void)showType;
}

void GmViewShowAll(uint32_t frame, uint32_t showType, bool show) {
    (void)frame, (void)showType, (void)show;
}

uint32_t GmViewRangeCode(uint32_t base, uint32_t code) {
    return base + code;
}

void GmViewGetSize(float* width, float* height) {
    *width = s_view.layoutSize[0];
    *height = s_view.layoutSize[1];
}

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
    // Checked before the decrement because the count is unsigned: a release without its acquire
    // would wrap 0 to 4294967295.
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
