#include "engine/model/mdlapi.h"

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

namespace {

uint32_t s_preloadDepth = 0;
bool s_materialMode = false;

} // namespace

void ModelSetPreloadMode(bool preload) {
    if (preload)
        ++s_preloadDepth;
    else if (s_preloadDepth)
        --s_preloadDepth;
}

uint32_t ModelGetPreloadDepth() {
    return s_preloadDepth;
}

// Without model builds there is nothing to rebuild: the file is kept as received, at once.
uint32_t ModelRebloatFile(uint32_t, uint32_t, const uint8_t*, ModelRebloatJob** job) {
    if (job)
        *job = nullptr;
    return 1;
}

HModel ModelCreate(const char16_t* fileName, const float position[3], uint32_t flags,
                   const void* textures) {
    (void)fileName;
    (void)position;
    (void)flags;
    (void)textures;
    return nullptr;
}

// No instance exists to animate, view or blow on.
void ModelAdvanceTime(float) {}
void ModelSetView(const float*, const float*) {}
void ModelSetWind(const float*) {}

namespace {
bool s_impostors = false;
} // namespace

void ModelImpostorsStartup() {
    s_impostors = true;
}

void ModelImpostorsShutdown() {
    s_impostors = false;
}

bool ModelImpostorsRunning() {
    return s_impostors;
}

bool ModelEffectsLoad(uint32_t fileId, const char16_t* path) {
    (void)fileId;
    (void)path;
    return false;
}

void ModelSetMaterialMode(bool on) {
    s_materialMode = on;
}

bool ModelGetMaterialMode() {
    return s_materialMode;
}
