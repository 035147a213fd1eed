#include "engine/model/modelapi.h"

// No model builds exist yet: nothing to cache, draw or destroy.

void ModelSetKeepUnused(bool keep) {
    (void)keep;
}

void ModelSuppressImpostors(bool suppress) {
    (void)suppress;
}

void ModelForceTopDetail(bool force) {
    (void)force;
}

void ModelShutdown() {}
