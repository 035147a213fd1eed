// libFuzzer target for the segment intersection tree: any set of walls (small integer and
// half-unit coordinates, so that collinear walls, shared ends and exact crossings are common)
// goes in without an assertion, and every insert gives its cuts in ascending order within
// [0, 1], trimming the wall within itself.
#include <cstdlib>

#include "path_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IPath::CSegmentBsp tree;
    tree.Create(0);
    TArray<IPath::Cut> cuts;
    for (size_t at = 0; at + 4 <= size && at < 4 * 512; at += 4) {
        IPath::IBuild::Segment wall;
        if (!PathFuzzWall(data + at, &wall))
            continue;
        IPath::IBuild::Segment out;
        cuts.Shrink(0);
        tree.Insert(wall, &out, &cuts);
        for (unsigned i = 0; i < cuts.Count(); ++i) {
            if (!(cuts[i].t >= 0 && cuts[i].t <= 1) || (i && !(cuts[i - 1].t < cuts[i].t)))
                abort();
        }
        if (cuts.Count() == 1)
            abort();
    }
    tree.Destroy();
    return 0;
}
