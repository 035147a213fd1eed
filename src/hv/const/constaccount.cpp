/*
 * Maps an account feature number to the id of the text that names it; a few numbers share a text.
 */
#include "hv/const/constaccount.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr uint32_t TEXT_NONE = 100298;

} // namespace

uint32_t ConstAccountGetFeatureText(uint32_t feature) {
    // Numbers 0-131 are valid; one without its own case, such as 0, gets TEXT_NONE.
    ASSERTMSG(feature < ACCOUNT_FEATURES, "accountFeature < ACCOUNT_FEATURES");
    switch (feature) {
    case 1:
        return 2073;
    case 2:
    case 44:
        return 2074;
    case 3:
    case 45:
        return 2075;
    case 4:
        return 2077;
    case 5:
        return 2076;
    case 36:
        return 78987;
    default:
        return TEXT_NONE;
    }
}

uint32_t ConstAccountGetFeatureNameText(uint32_t feature) {
    return ConstAccountGetFeatureText(feature);
}
