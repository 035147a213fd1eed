// libFuzzer target for the plane builder: any set of walls and seeds (small half-unit
// coordinates, so that shared ends, overlaps and near-coincident crossings are common) builds
// or fails the plane, never an assertion; a plane that builds locates one of its seeds.
#include <cstdlib>

#include "path_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using IPath::IBuild::SeedPoint;
    using IPath::IBuild::Segment;
    if (size < 4)
        return 0;
    // Two seeds a quarter unit off the walls' grid, then the walls.
    TArray<SeedPoint> seeds;
    for (unsigned i = 0; i < 4; i += 2)
        seeds.Add({double(int8_t(data[i])) / 2 + 0.25, double(int8_t(data[i + 1])) / 2 + 0.25, 0});
    TArray<Segment> walls;
    for (size_t at = 4; at + 4 <= size && walls.Count() < 256; at += 4) {
        Segment wall;
        if (PathFuzzWall(data + at, &wall))
            walls.Add(wall);
    }
    IPath::IBuild::CBuilder builder;
    if (!builder.Build(0, walls.Count(), walls.Ptr(), 0, nullptr, seeds.Count(), seeds.Ptr(),
                       nullptr, nullptr))
        return 0;
    for (const SeedPoint& seed : seeds) {
        if (builder.Locate({seed.x, seed.y}))
            return 0;
    }
    abort();
}
