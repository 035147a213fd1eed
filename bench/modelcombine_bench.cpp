// Model combination: ModelRecombine of a six-piece composite (about 30,000 vertices, pieces
// meeting on seams) into the count-only recording back end, in vertices a second, against
// meshoptimizer's meshopt_generateVertexRemap welding the same vertex bytes (a weld of equal
// size). The anchor is built only where meshoptimizer is installed (bench/run installs it);
// without it the combination is timed alone. Both sides run on the calling thread alone, so
// the pair counts that thread's processor time: a loaded machine's waits count on neither
// side. The recombination's time includes the graphics build of the new geometry, as a
// caller pays it. Ratios depend on the build (Release here).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "benchpair.h"
#include "benchrecord.h"
#include "benchscratch.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlinst.h"
#include "mdlgen.h"

#ifdef HV_BENCH_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

constexpr uint32_t PIECES = 6;
constexpr uint32_t BOXES_PER_PIECE = 208; // 6 x 208 x 24 = 29,952 vertices
constexpr uint32_t BONES = 12;
constexpr uint32_t BOX_VERTICES = 24;
constexpr uint32_t VERTEX_BYTES = 36; // position, group, normal, one texture set

struct Device : BenchRecordDevice {
    ~Device() { ModelShutdown(); }
};

std::u16string Write(const std::string& name, const MdlgenModel& model) {
    static const std::string dir = BenchScratchDir("modelcombine");
    const std::string path = dir + "/" + name;
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::u16string(path.begin(), path.end());
}

// A chain of bones, each the child of the one before; the low byte names the parent.
MdlgenModel Skeleton() {
    MdlgenModel model;
    model.skeletonFlags |= 0x1;
    model.bones.assign(BONES, MdlgenBone{});
    for (uint32_t b = 0; b < BONES; ++b)
        model.bones[b].flags = b;
    model.boxes.clear();
    model.modelSignature = 0x51;
    model.visibilitySignature = 0x52;
    return model;
}

// Boxes in a row along x; each box's +x face meets the next box's -x face on seams, the last
// box of a piece meeting the first of the next piece.
MdlgenModel Piece(uint32_t piece) {
    MdlgenModel model;
    model.modelSignature = 0x51;
    model.visibilitySignature = 0x52;
    model.groupedBoxes = true;
    model.boxes.clear();
    for (uint32_t i = 0; i < BOXES_PER_PIECE; ++i) {
        const uint32_t n = piece * BOXES_PER_PIECE + i;
        MdlgenBox box;
        box.min[0] = 2.0f * float(n) - 1;
        box.max[0] = 2.0f * float(n) + 1;
        box.bone = (n / 40) % BONES;
        model.boxes.push_back(box);
        // The -x face is vertices 0-3, the +x face 4-7: seam keys by the shared plane.
        std::vector<MdlgenSeam> seams;
        for (uint32_t v = 0; v < 4; ++v)
            seams.push_back({v, n, v});
        for (uint32_t v = 4; v < 8; ++v)
            seams.push_back({v, n + 1, v - 4});
        model.boxSeams.push_back(seams);
    }
    return model;
}

void ModelRecombineSixPieces(benchmark::State& state) {
    Device device;
    const std::u16string skeleton = Write("skeleton.mdl", Skeleton());
    std::vector<std::u16string> names;
    for (uint32_t p = 0; p < PIECES; ++p)
        names.push_back(Write("piece" + std::to_string(p) + ".mdl", Piece(p)));
    std::vector<const char16_t*> pointers;
    for (const std::u16string& name : names)
        pointers.push_back(name.c_str());
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreateFromSkeleton(skeleton.c_str(), origin, 0, nullptr);
    ModelRecombine(model, PIECES, pointers.data(), nullptr);
    const ModelGeometry& g = ModelFromHandle(model)->m_geom->m_geo;
    if (g.m_geoHdrs.size() != 1) {
        state.SkipWithError("the composite did not combine");
        ModelClose(model);
        return;
    }
    const uint32_t vertices = PIECES * BOXES_PER_PIECE * BOX_VERTICES;
    // The same vertex bytes the pieces hold, for the anchor's weld.
    std::vector<uint8_t> bytes(size_t(vertices) * VERTEX_BYTES);
    for (uint32_t p = 0; p < PIECES; ++p) {
        ModelGeometryFile* piece = nullptr;
        ModelFileLoad(names[p].c_str(), &piece, nullptr, nullptr);
        for (uint32_t b = 0; b < piece->m_geo.m_geoHdrs.size(); ++b) {
            const ModelGeosetRec& r = piece->m_geo.m_geoHdrs[b];
            std::memcpy(
                bytes.data() + (size_t(p) * BOXES_PER_PIECE + b) * BOX_VERTICES * VERTEX_BYTES,
                piece->m_geo.m_data.data() + r.vertexOffset, size_t(BOX_VERTICES) * VERTEX_BYTES);
        }
    }
    std::vector<unsigned> remap(vertices);
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { ModelRecombine(model, PIECES, pointers.data(), nullptr); },
                 [&] {
#ifdef HV_BENCH_MESHOPT
                     benchmark::DoNotOptimize(meshopt_generateVertexRemap(
                         remap.data(), nullptr, vertices, bytes.data(), vertices, VERTEX_BYTES));
#else
                     benchmark::DoNotOptimize(remap.data());
#endif
                 });
    const double runs = double(state.iterations());
#ifdef HV_BENCH_MESHOPT
    pair.Report(state, 0, "meshopt_generateVertexRemap");
    state.counters["meshopt_vertices_per_s"] =
        double(vertices) * runs / std::max(pair.AnchorSeconds(), 1e-9);
#endif
    state.counters["hv_vertices_per_s"] =
        double(vertices) * runs / std::max(pair.ProjectSeconds(), 1e-9);
    state.counters["vertices"] = double(vertices);
    state.counters["combined_vertices"] = double(g.m_geoHdrs[0].vertexCount);
    ModelClose(model);
}

} // namespace

BENCHMARK(ModelRecombineSixPieces)->Unit(benchmark::kMillisecond)->UseRealTime();
