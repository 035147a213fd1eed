/*
 * Ties each kind of account unlock to the one or two account features that count it, through a
 * single constant table. The name and count lookups go from kind to features and stop on a kind
 * out of range, while the reverse lookup scans the same rows, so changing a row changes all the
 * answers together.
 */
#include "hv/ui/uiaccountfeature.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/const/constaccount.h"

namespace {

constexpr uint32_t NO_FEATURE = 0;

struct KindFeatures {
    uint32_t first;
    uint32_t second; // NO_FEATURE when the kind counts one feature
};

constexpr KindFeatures KIND_FEATURES[ACCOUNT_UNLOCK_TYPES] = {
    {5, NO_FEATURE}, {36, NO_FEATURE}, {4, NO_FEATURE}, {44, 2}, {45, 3}};

const KindFeatures& Features(uint32_t kind) {
    ASSERTMSG(kind < ACCOUNT_UNLOCK_TYPES, "No valid case for switch variable '\"\"'");
    return KIND_FEATURES[kind];
}

} // namespace

uint32_t UiAccountFeatureGetNameText(uint32_t kind) {
    const KindFeatures& features = Features(kind);
    // Kinds 3 and 4 are named after their older feature, the second of the pair.
    return ConstAccountGetFeatureNameText(features.second != NO_FEATURE ? features.second
                                                                        : features.first);
}

uint32_t UiAccountFeatureGetAvailable(uint32_t kind) {
    const KindFeatures& features = Features(kind);
    uint32_t available = AccountCliGetFeatureRemaining(features.first);
    if (features.second != NO_FEATURE)
        available += AccountCliGetFeatureRemaining(features.second);
    return available;
}

uint32_t UiAccountFeatureGetKind(uint32_t feature) {
    // Feature 0 fits no row only because the second entry is compared with NO_FEATURE first;
    // without that, 0 would match kind 0.
    for (uint32_t kind = 0; kind < ACCOUNT_UNLOCK_TYPES; ++kind) {
        const KindFeatures& features = KIND_FEATURES[kind];
        if (features.first == feature ||
            (features.second != NO_FEATURE && features.second == feature))
            return kind;
    }
    return ACCOUNT_UNLOCK_TYPES;
}
