// Overlays until their layer is built: nothing to add to the draw list.
#include "engine/map/mapint.h"

void MapOverlaysAddModels(Map*, TArray<HandleRec*>*) {}
