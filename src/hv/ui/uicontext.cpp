/*
 * Owns the interface context and ties two per-account stores, the district counts and the game
 * view's context, to its lifetime. A changed account key clears both stores and restarts the
 * minutes, while the context object itself stays, so pointers to it remain good.
 */
#include "hv/ui/uicontext.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/uidistrictcounts.h"

namespace {

UiContext* s_context = nullptr;

void ResetMinutes() {
    s_context->startMinute = TimeGetMinutes();
    s_context->noticeMinute = s_context->startMinute;
}

} // namespace

void UiContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new UiContext{};
    // Writes through s_context, so it has to follow the allocation.
    ResetMinutes();
    DistrictCountsCreate();
    UiGameGet().contextCreate();
}

void UiContextDestroy() {
    if (!s_context)
        return;
    DistrictCountsDestroy();
    UiGameGet().contextDestroy();
    delete s_context;
    s_context = nullptr;
}

void UiContextSetAccount(const uint32_t key[4]) {
    ASSERTMSG(s_context, "s_context");
    // Logging in again with the same key keeps the counts and the running minutes.
    if (std::equal(key, key + 4, s_context->accountKey))
        return;
    DistrictCountsClear();
    UiGameGet().contextClear();
    std::copy(key, key + 4, s_context->accountKey);
    ResetMinutes();
}

UiContext* UiContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

bool UiContextExists() {
    return s_context != nullptr;
}
