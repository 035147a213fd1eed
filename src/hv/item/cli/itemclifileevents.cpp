// Item file events until they are built: nothing is followed, so turning them on does nothing.
#include "hv/item/cli/itemcliapi.h"

void ItemCliEnableFileEvents() {}
