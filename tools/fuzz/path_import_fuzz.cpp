// libFuzzer target for the import of expanded path data: whatever the bytes, the import
// refuses them or builds a path object whose queries (location, search, walks, obstacles)
// stay within the data and never reach an assertion.
#include "engine/map/path/pathapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t guid[4] = {};
    Path* path = PathCreateFromData(guid, uint32_t(size), data, nullptr);
    if (!path)
        return 0;
    const float rect[4] = {0, 0, 4096, 4096};
    PathPos out[8];
    uint32_t count = 0;
    const uint32_t maps = PathGetMapCount(path) + 1;
    for (uint32_t map = 0; map < maps; ++map) {
        const PathPos a = {50, 50, map, nullptr}, b = {1500, 1100, map, nullptr};
        PathIsOnMap(path, a);
        PathIsPositionFree(path, rect, b);
        PathFindWaypoints(path, a, b, 100000, 8, &count, out);
        PathWalkDirect(path, a, 0.6f, 0.8f, 3000, false, 8, &count, out);
        float centre[2], radius;
        PathFindObstacle(path, rect, a, 300, 400, 20, rect, centre, &radius);
    }
    PathDestroy(path);
    return 0;
}
