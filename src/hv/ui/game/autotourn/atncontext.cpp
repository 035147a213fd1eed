/*
 * Keeps one process-wide table of tournament id and instance pairs behind free functions. Create
 * has to run before the calls that use the table, which assert that a context exists; the
 * existence check can be asked at any time. Setting, getting and choosing share one binary search,
 * so the table must stay sorted by id and hold no id twice.
 */
#include "hv/ui/game/autotourn/atncontext.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

struct Remembered {
    uint32_t tournId;
    uint32_t instance;
};

struct AtnContext {
    std::vector<Remembered> instances; // sorted by tournament id
};

std::unique_ptr<AtnContext>& Context() {
    static std::unique_ptr<AtnContext> s_context;
    return s_context;
}

AtnContext& Get() {
    ASSERTMSG(Context(), "s_context");
    return *Context();
}

// Gives the first pair whose id is not below tournId. That can be another tournament's pair or the
// end, so callers test both before reading it; for a missing id it is also the insertion place
// that keeps the order.
std::vector<Remembered>::iterator Find(std::vector<Remembered>& table, uint32_t tournId) {
    return std::lower_bound(table.begin(), table.end(), tournId,
                            [](const Remembered& r, uint32_t id) { return r.tournId < id; });
}

} // namespace

void AtnContextCreate() {
    ASSERTMSG(!Context(), "!s_context");
    Context() = std::make_unique<AtnContext>();
}

void AtnContextDestroy() {
    ASSERTMSG(Context(), "s_context");
    Context().reset();
}

void AtnContextClear() {
    Get().instances.clear();
}

bool AtnContextExists() {
    return Context() != nullptr;
}

uint32_t AtnContextGetInstance(uint32_t tournId) {
    std::vector<Remembered>& table = Get().instances;
    const auto at = Find(table, tournId);
    return at != table.end() && at->tournId == tournId ? at->instance : 0;
}

void AtnContextSetInstance(uint32_t tournId, uint32_t instance) {
    std::vector<Remembered>& table = Get().instances;
    const auto at = Find(table, tournId);
    const bool found = at != table.end() && at->tournId == tournId;
    if (!instance) {
        if (found)
            table.erase(at);
        return;
    }
    if (found)
        at->instance = instance;
    else
        table.insert(at, {tournId, instance});
}

uint32_t AtnContextCount() {
    return uint32_t(Get().instances.size());
}

// With count 8 and own instance 3, a remembered 5 stays 5 and a remembered 8 gives 3. The result
// is never 0, which the window's poll asserts.
uint32_t AtnContextChooseInstance(uint32_t tournId, uint32_t requested, uint32_t instanceCount,
                                  uint32_t ownInstance) {
    uint32_t instance = requested;
    if (!instance) {
        instance = AtnContextGetInstance(tournId);
        if (!instance || (instanceCount && instance >= instanceCount))
            instance = ownInstance ? ownInstance : 1;
    }
    AtnContextSetInstance(tournId, instance);
    return instance;
}
