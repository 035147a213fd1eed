#include "hv/account/accountapi.h"

uint32_t AccountCliGetFeatureRemaining(uint32_t feature) {
    (void)feature;
    return 0;
}
