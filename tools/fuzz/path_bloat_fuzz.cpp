// libFuzzer target for path data expansion: generated sources (a small terrain, polylines
// over three planes, placements) and then stripped data as given. Any input expands or fails
// the expansion, never an assertion; what expands imports.
//
// Input: level byte, columns and rows bytes (2..17 each), a height byte per sample, a
// polyline count byte and 6 bytes a point (x, y, plane, flags, pair id, other plane), a
// placement count byte and 3 bytes a placement (x, y, radius), then the stripped data.
#include "engine/map/path/pathbuild.h"
#include "fuzz_util.h"

namespace {

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool Take(size_t n, const uint8_t** at) {
        if (size_t(end - p) < n)
            return false;
        *at = p;
        p += n;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in = {data, data + size};
    const uint8_t* head;
    if (!in.Take(3, &head))
        return 0;
    const uint32_t level = head[0] & 2, flags = head[0] & 1;
    PathSources sources;
    sources.columns = 2 + head[1] % 16;
    sources.rows = 2 + head[2] % 16;
    const uint8_t* heights;
    if (!in.Take(size_t(sources.columns) * sources.rows, &heights))
        return 0;
    for (uint32_t i = 0; i < sources.columns * sources.rows; ++i)
        sources.heights.Add(float(int(heights[i]) - 128) * 4);
    const float rect[4] = {0, -96.0f * float(sources.rows), 96.0f * float(sources.columns), 0};
    const uint8_t* count;
    if (!in.Take(1, &count))
        return 0;
    for (unsigned i = 0; i < count[0] % 33u; ++i) {
        const uint8_t* b;
        if (!in.Take(6, &b))
            return 0;
        sources.points.Add({float(b[0]) * 8, -float(b[1]) * 8, 0, uint32_t(b[2] % 3),
                            uint32_t(b[3] & 0x1F), b[4], uint16_t(b[5] % 3)});
    }
    for (uint16_t plane = 0; plane < 3; ++plane)
        sources.pathableProps.Add(plane);
    if (!in.Take(1, &count))
        return 0;
    for (unsigned i = 0; i < count[0] % 17u; ++i) {
        const uint8_t* b;
        if (!in.Take(3, &b))
            return 0;
        sources.placements.Add({float(b[0]) * 8, -float(b[1]) * 8, float(b[2])});
    }
    TArray<uint8_t> out;
    if (!PathBloatSources(level, rect, flags, uint32_t(in.end - in.p), in.p, sources, nullptr,
                          &out))
        return 0;
    Path* path = PathCreateFromData(nullptr, out.Count(), out.Ptr(), nullptr);
    if (!path)
        FuzzFail("path_bloat", "expanded data does not import");
    PathDestroy(path);
    return 0;
}
