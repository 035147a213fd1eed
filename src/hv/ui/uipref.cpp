#include "hv/ui/uipref.h"

#include "hv/ui/controls/uigameservices.h"

void UiPrefGetAllowedValues(unsigned pref, const PrefMapping** table, unsigned* count) {
    *table = nullptr;
    *count = 0;
    UiGameGet().prefGetAllowedValues(pref, table, count);
}
