// libFuzzer target for Collision bodies: a parsed layer converts to path outlines whose point
// list holds at most two points per marked vertex.
#include "engine/map/collision/collapi.h"
#include "engine/map/path/pathapi.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MapCollision* collision = CollisionCreateFromData(uint32_t(size), data, 1);
    if (!collision)
        return 0;
    TArray<PathCollisionPoint> outlines;
    TArray<float> points;
    PathAddCollisionOutlines(collision, &outlines, &points);
    if (outlines.Count() > collision->vertices.Count() || points.Count() > 4 * outlines.Count())
        FuzzFail("collision_fuzz", "more outline records than vertices");
    CollisionDestroy(collision);
    return 0;
}
