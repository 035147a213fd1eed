// What the interface shell supplies to the preferences: the mapping tables of the value
// preferences whose lists the interface shows (AutoTournPartySort and the three skill-list
// settings), handed over by UiStartup. The tables come from the game view's lists.
#pragma once

#include "hv/pref/prefapi.h"

// Mapping pairs of a value preference; both outputs cleared, then the game view's list.
void UiPrefGetAllowedValues(unsigned pref, const PrefMapping** table, unsigned* count);
