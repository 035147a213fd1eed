#include "hv/account/accountapi.h"

#include <map>

namespace {

std::map<uint32_t, uint32_t>& StandIns() {
    static std::map<uint32_t, uint32_t> s_remaining;
    return s_remaining;
}

} // namespace

uint32_t AccountCliGetFeatureRemaining(uint32_t feature) {
    // find leaves the map unchanged; operator[] would add an entry.
    const auto found = StandIns().find(feature);
    return found == StandIns().end() ? 0 : found->second;
}

void AccountCliSetFeatureStandIn(uint32_t feature, uint32_t remaining) {
    StandIns()[feature] = remaining;
}

void AccountCliClearStandIns() {
    StandIns().clear();
}

void AccountCliOnConnect() {}

void AccountCliReset() {}
