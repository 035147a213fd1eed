// Stand-ins of the store's pages and backdrop that are not built yet: each page is a frame that
// draws nothing and says so once in the log; the backdrop operations record their calls.
#include <cstdio>

#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/store/storeint.h"

namespace {

void Record(const char* name, int32_t a, int32_t b) {
    char line[96];
    std::snprintf(line, sizeof(line), "%s(%d, %d)", name, a, b);
    StoreAbsentCalls().push_back(line);
}

} // namespace

std::vector<std::string>& StoreAbsentCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

void StoreSetBackdrop(uint32_t, int32_t state, int32_t shownEntry) {
    Record("StoreSetBackdrop", state, shownEntry);
}

void StoreBackdropTick(uint32_t, float) {}

void StoreBackdropPaint(uint32_t, const FramePaintMsg*) {}

void StoreBackdropDraw(uint32_t, const void*) {}
