// What the interface shell supplies to the preferences: the mapping tables of the value
// preferences whose lists the interface shows (AutoTournPartySort and the three skill-list
// settings), handed over by UiStartup. The interface shell is not built yet: until it is, no table
// is available.
#pragma once

#include "hv/pref/prefapi.h"

// Mapping pairs of a value preference; both outputs cleared, and left so while absent.
void UiPrefGetAllowedValues(unsigned pref, const PrefMapping** table, unsigned* count);
