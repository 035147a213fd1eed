#include "hv/ui/uipref.h"

void UiPrefGetAllowedValues(unsigned pref, const PrefMapping** table, unsigned* count) {
    (void)pref;
    *table = nullptr;
    *count = 0;
    // Placeholder until the interface shell arrives: the lists it owns do not exist yet.
}
