/*
 * Tracks with one flag whether the game context exists: creating asserts that it does not,
 * clearing asserts that it does, and destroying may be repeated.
 */
#include "hv/ui/game/gmapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

bool s_context = false;

} // namespace

void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = true;
}

void GmContextDestroy() {
    s_context = false;
}

void GmContextClear() {
    ASSERTMSG(s_context, "s_context");
}

bool GmContextExists() {
    return s_context;
}

void GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count) {
    (void)pref;
    *list = nullptr;
    *count = 0;
}
