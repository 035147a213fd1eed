// The bridge until the outside library is supported: the data is kept, nothing is loaded.
#include "engine/map/pathengine/peapi.h"

#include "base/rtl/array.h"

// Keeps a map's bytes for the outside library in a heap object that PathEngineCreate or
// PathEngineCreateFromData makes and PathEngineDestroy frees, while the loaded and altitude
// queries answer false whatever it holds.
struct PathEngine {
    TArray<uint8_t> data;
};

PathEngine* PathEngineCreate() {
    return new PathEngine;
}

PathEngine* PathEngineCreateFromData(uint32_t bytes, const uint8_t* data) {
    PathEngine* bridge = new PathEngine;
    // With no bytes the pointer is not touched, so it may be null.
    if (bytes)
        bridge->data.Append(data, bytes);
    return bridge;
}

void PathEngineDestroy(PathEngine* bridge) {
    delete bridge;
}

bool PathEngineIsLoaded(const PathEngine* bridge) {
    (void)bridge;
    return false;
}

uint32_t PathEngineGetDataSize(const PathEngine* bridge) {
    return bridge ? bridge->data.Count() : 0;
}

// The height is written even though the answer is false, so z must point to a float.
bool PathEngineQueryAltitude(const PathEngine* bridge, const float position[2], uint32_t plane,
                             float* z) {
    (void)bridge;
    (void)position;
    (void)plane;
    *z = 0;
    return false;
}
