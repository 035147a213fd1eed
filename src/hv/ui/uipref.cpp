#include "hv/ui/uipref.h"

#include "hv/ui/game/gmapi.h"

void UiPrefGetAllowedValues(unsigned pref, const PrefMapping** table, unsigned* count) {
    *table = nullptr;
    *count = 0;
    GmPrefGetAllowedValues(pref, table, count);
}
