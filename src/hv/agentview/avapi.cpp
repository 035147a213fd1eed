#include "hv/agentview/avapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

struct AvState {
    unsigned hideLevel = 0;
    uint32_t shadowQuality = 0;
};

AvState& State() {
    static AvState state;
    return state;
}

} // namespace

void AvHideInterfaceBegin() {
    ++State().hideLevel;
}

void AvHideInterfaceEnd() {
    ASSERTMSG(State().hideLevel, "s_hideInterfaceLevel");
    --State().hideLevel;
}

bool AvIsInterfaceHidden() {
    return State().hideLevel != 0;
}

uint32_t AvGetPref(uint32_t pref) {
    ASSERTMSG(pref == AV_PREF_SHADOW_QUALITY, "No valid case for switch variable 'pref'");
    return State().shadowQuality;
}

void AvSetPref(uint32_t pref, uint32_t value) {
    ASSERTMSG(pref == AV_PREF_SHADOW_QUALITY, "No valid case for switch variable 'pref'");
    ASSERTMSG(value <= 4, "No valid case for switch variable 'value'");
    State().shadowQuality = value;
}
