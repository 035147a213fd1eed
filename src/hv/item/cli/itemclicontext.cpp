#include "hv/item/cli/itemcliapi.h"

void ItemCliReset() {}
