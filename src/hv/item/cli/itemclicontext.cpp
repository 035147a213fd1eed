/*
 * A reset that does nothing and a lookup that answers null for every id.
 */
#include "hv/item/cli/itemcliapi.h"

void ItemCliReset() {}

const ItemCliData* ItemCliGetData(uint32_t) {
    return nullptr;
}
