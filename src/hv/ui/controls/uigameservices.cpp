#include "hv/ui/controls/uigameservices.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/absent/uiabsent.h"

namespace {

uint32_t s_absentIconRefs = 0;

uint32_t AbsentView(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The game view");
}

uint32_t AbsentDoll(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The doll portrait");
}

uint32_t AbsentItemImage(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The item image");
}

uint32_t AbsentColorPick(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The colour picker");
}

void Nothing() {}

// Writes both outputs, so a caller looping over count entries does nothing.
void NoAllowedValues(unsigned, const PrefMapping** list, unsigned* count) {
    *list = nullptr;
    *count = 0;
}

void IgnoreFloat(float) {}

// Leaves position and target unwritten; callers must test the result before reading them.
bool NoStartView(const float[2], float, float[3], float[3]) {
    return false;
}

void AcquireIcons() {
    ++s_absentIconRefs;
}

// Asserts before decrementing, because the unsigned count would wrap at 0. An acquire made through
// this table must be released through it too.
void ReleaseIcons() {
    ASSERTMSG(s_absentIconRefs, "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    --s_absentIconRefs;
}

void ClearIcons() {
    ASSERTMSG(s_absentIconRefs, "Controls::SkillImage::s_iconTextureCache");
}

void IgnoreIconMsg(uint32_t, const uint32_t*) {}

const char16_t* NoDescription(uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}

const UiGameServices ABSENT_GAME = {
    .viewProc = AbsentView,
    .dollProc = AbsentDoll,
    .itemImageProc = AbsentItemImage,
    .colorPickProc = AbsentColorPick,
    .contextCreate = Nothing,
    .contextDestroy = Nothing,
    .contextClear = Nothing,
    .prefGetAllowedValues = NoAllowedValues,
    .camSetFovDegrees = IgnoreFloat,
    .camSetRotationScale = IgnoreFloat,
    .camGetStartView = NoStartView,
    .skillIconCacheAcquire = AcquireIcons,
    .skillIconCacheRelease = ReleaseIcons,
    .skillIconCacheClear = ClearIcons,
    .skillIconCacheOnMsg = IgnoreIconMsg,
    .skillGetDescription = NoDescription,
};

const UiGameServices* s_services = &ABSENT_GAME;

} // namespace

// Stores the pointer without copying the table, so the table must live as long as it is installed.
void UiGameServicesInstall(const UiGameServices* services) {
    s_services = services ? services : &ABSENT_GAME;
}

const UiGameServices& UiGameGet() {
    return *s_services;
}

uint32_t UiGameAbsentIconRefs() {
    return s_absentIconRefs;
}
