// libFuzzer target for the segment intersection tree: any set of walls (small integer and
// half-unit coordinates, so that collinear walls, shared ends and exact crossings are common)
// goes in without an assertion, and every insert gives its cuts in ascending order within
// [0, 1], trimming the wall within itself.
#include <cstdlib>
#include <utility>

#include "base/rtl/bytes.h"
#include "engine/map/path/pathbuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IPath::CSegmentBsp tree;
    tree.Create(0);
    TArray<IPath::Cut> cuts;
    for (size_t at = 0; at + 4 <= size && at < 4 * 512; at += 4) {
        double x0 = double(int8_t(data[at])) / 2, y0 = double(int8_t(data[at + 1])) / 2;
        double x1 = double(int8_t(data[at + 2])) / 2, y1 = double(int8_t(data[at + 3])) / 2;
        if (x0 == x1 && y0 == y1)
            continue;
        if (y1 > y0 || (y1 == y0 && x1 > x0)) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const IPath::IBuild::Segment wall = {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}};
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
