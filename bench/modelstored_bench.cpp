// Stored model files: ModelRebloatFile of a builder model of about a megabyte (20 geosets of
// boxes split 12 x 12 a face, with tangents and bitangents; 60 bones x 100 keys; factors 0)
// into a scratch archive, against zlib inflating as many bytes (file_MB its size); the
// delta-of-delta key-time decoder against a plain LEB128 varint decoder over a stream of the
// same length (values a second); and MeshReduceToCount of 20,000-triangle meshes (a grid, a
// sphere, a seamed figure) to half, against meshoptimizer's meshopt_simplify to the same
// count, with the same error measures of both results (see MeshReduceAgainstMeshopt). Ratios depend
// on the build (Release here).
#include <meshoptimizer.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "benchpair.h"
#include "benchscratch.h"
#include "engine/gr/grfvf.h"
#include "engine/meshreduce/meshreduce.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdldelta.h"
#include "mdlgen.h"

namespace {

MdlgenModel StoredModel() {
    MdlgenModel m;
    m.bones.clear();
    for (uint32_t b = 0; b < 60; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -float(b % 6);
        for (uint32_t k = 0; k < 100; ++k) {
            const uint32_t tick = k * 1000 + (k * 37 % 11);
            const float a = 0.05f * float(k) + 0.01f * float(b);
            bone.positions.push_back({tick, {std::sin(a), std::cos(a), 0.1f * float(k), 0}});
            bone.rotations.push_back(
                {tick, {std::sin(a / 2) * 0.6f, 0, std::sin(a / 2) * 0.8f, std::cos(a / 2)}});
            bone.scales.push_back({tick, {1, 1 + 0.01f * float(k), 1, 0}});
        }
        m.bones.push_back(bone);
    }
    m.sequences = {{1, 0, 99000}};
    m.boxes.clear();
    m.tangents = m.bitangents = true;
    for (uint32_t g = 0; g < 20; ++g)
        m.boxes.push_back({{-1, -1, -float(g) - 1}, {1, 1, -float(g)}, 0, g, 12});
    return m;
}

void ModelRebloatFileStored(benchmark::State& state) {
    const std::string path = BenchScratchDir("modelstored") + "/stored.dat";
    char16_t wide[512];
    StrFromUtf8(wide, path.c_str(), 512);
    HArchive archive = FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(archive);
    const std::vector<uint8_t> stored = MdlgenContainer(2, MdlgenStream0(StoredModel()));
    uLongf packedBytes = compressBound(uLong(stored.size()));
    std::vector<uint8_t> packed(packedBytes), unpacked(stored.size());
    compress2(packed.data(), &packedBytes, stored.data(), uLong(stored.size()), 6);
    if (!ModelRebloatFile(7, uint32_t(stored.size()), stored.data(), nullptr))
        state.SkipWithError("the stored model did not expand");
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                benchmark::DoNotOptimize(
                    ModelRebloatFile(7, uint32_t(stored.size()), stored.data(), nullptr));
            },
            [&] {
                uLongf out = uLongf(unpacked.size());
                uncompress(unpacked.data(), &out, packed.data(), packedBytes);
                benchmark::DoNotOptimize(unpacked.data());
            });
    pair.Report(state, double(stored.size()), "zlib_inflate");
    state.counters["file_MB"] = double(stored.size()) / 1e6;
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
}
BENCHMARK(ModelRebloatFileStored)->Unit(benchmark::kMillisecond);

// Key times with steps that change now and then, as animation keys do.
void DeltaDecoderAgainstLeb128(benchmark::State& state) {
    constexpr uint32_t COUNT = 1000000;
    std::vector<uint8_t> codes;
    uint32_t last1 = 0, last2 = 0, value = 0;
    for (uint32_t i = 0; i < COUNT; ++i) {
        value += 1000 + (i / 50 % 7) * 333 + (i % 13 == 0 ? 5000 : 0);
        uint8_t code[5];
        uint32_t used = 0;
        DeltaEncodeUnsignedDeltaDelta(code, &used, value, last1, last2);
        codes.insert(codes.end(), code, code + used);
        last2 = last1;
        last1 = value;
    }
    // LEB128 of the plain steps, cut to the same byte length.
    std::vector<uint8_t> leb;
    uint32_t lebValues = 0;
    for (uint32_t i = 0; leb.size() < codes.size(); ++i, ++lebValues) {
        uint32_t step = 1000 + (i / 50 % 7) * 333 + (i % 13 == 0 ? 5000 : 0);
        do {
            const uint8_t byte = step & 0x7F;
            step >>= 7;
            leb.push_back(step ? byte | 0x80 : byte);
        } while (step);
    }
    std::vector<uint8_t> out(4 * size_t(COUNT));
    std::vector<uint32_t> lebOut(lebValues);
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                uint8_t* write = out.data();
                const uint8_t* read = codes.data();
                ExpandUnsignedDeltaDeltaVLEToDword(&write, &read, codes.data() + codes.size(),
                                                   COUNT);
                benchmark::DoNotOptimize(out.data());
            },
            [&] {
                const uint8_t* p = leb.data();
                const uint8_t* end = leb.data() + leb.size();
                uint32_t total = 0;
                for (uint32_t i = 0; i < lebValues && p < end; ++i) {
                    uint32_t v = 0;
                    for (unsigned shift = 0; p < end; shift += 7) {
                        const uint8_t byte = *p++;
                        v |= uint32_t(byte & 0x7F) << shift;
                        if (!(byte & 0x80))
                            break;
                    }
                    total += v;
                    lebOut[i] = total;
                }
                benchmark::DoNotOptimize(lebOut.data());
            });
    pair.Report(state, 0, "leb128");
    state.counters["hv_Mvalues_per_s"] =
        COUNT * 1e-6 / (pair.ProjectSeconds() / state.iterations());
    state.counters["leb128_Mvalues_per_s"] =
        lebValues * 1e-6 / (pair.AnchorSeconds() / state.iterations());
    state.counters["ratio"] = (COUNT / pair.ProjectSeconds()) / (lebValues / pair.AnchorSeconds());
}
BENCHMARK(DeltaDecoderAgainstLeb128)->Unit(benchmark::kMillisecond);

struct Mesh {
    std::vector<float> vertices; // x y z u v
    std::vector<uint16_t> indices;
};

void GridInto(Mesh& m, uint32_t nx, uint32_t ny, float x0, float u0) {
    const uint32_t base = uint32_t(m.vertices.size() / 5);
    for (uint32_t y = 0; y <= ny; ++y)
        for (uint32_t x = 0; x <= nx; ++x) {
            const float fx = float(x) / float(nx), fy = float(y) / float(ny);
            m.vertices.insert(
                m.vertices.end(),
                {x0 + fx * 10, fy * 10, 0.3f * std::sin(fx * 9) * std::cos(fy * 7), u0 + fx, fy});
        }
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x) {
            const uint32_t a = base + y * (nx + 1) + x, c = a + nx + 1;
            for (uint32_t i : {a, a + 1, c + 1, a, c + 1, c})
                m.indices.push_back(uint16_t(i));
        }
}

Mesh Grid() {
    Mesh m;
    GridInto(m, 100, 100, 0, 0);
    return m;
}

// Two halves that meet on a seam of duplicated vertices, as a textured figure has.
Mesh Seamed() {
    Mesh m;
    GridInto(m, 50, 100, 0, 0);
    GridInto(m, 50, 100, 10, 3);
    return m;
}

Mesh Sphere() {
    Mesh m;
    constexpr uint32_t RINGS = 100, SEGMENTS = 100;
    for (uint32_t r = 0; r <= RINGS; ++r)
        for (uint32_t s = 0; s <= SEGMENTS; ++s) {
            const float theta = 3.14159265f * float(r) / RINGS;
            const float phi = 2 * 3.14159265f * float(s) / SEGMENTS;
            m.vertices.insert(m.vertices.end(),
                              {5 * std::sin(theta) * std::cos(phi),
                               5 * std::sin(theta) * std::sin(phi), 5 * std::cos(theta),
                               float(s) / SEGMENTS, float(r) / RINGS});
        }
    for (uint32_t r = 0; r < RINGS; ++r)
        for (uint32_t s = 0; s < SEGMENTS; ++s) {
            const uint32_t a = r * (SEGMENTS + 1) + s, c = a + SEGMENTS + 1;
            if (r != 0)
                m.indices.insert(m.indices.end(), {uint16_t(a), uint16_t(c), uint16_t(a + 1)});
            if (r != RINGS - 1)
                m.indices.insert(m.indices.end(), {uint16_t(a + 1), uint16_t(c), uint16_t(c + 1)});
        }
    return m;
}

// The point of triangle abc nearest p, as barycentric weights of b and c (a takes the rest).
void NearestOnTriangle(const float* p, const float* a, const float* b, const float* c, float* wb,
                       float* wc) {
    auto sub = [](const float* x, const float* y, float* o) {
        for (int i = 0; i < 3; ++i)
            o[i] = x[i] - y[i];
    };
    auto dot = [](const float* x, const float* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    float ab[3], ac[3], ap[3], bp[3], cp[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(p, a, ap);
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    *wb = *wc = 0;
    if (d1 <= 0 && d2 <= 0)
        return; // a
    sub(p, b, bp);
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
        *wb = 1; // b
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        *wb = d1 / (d1 - d3); // on ab
        return;
    }
    sub(p, c, cp);
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        *wc = 1; // c
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        *wc = d2 / (d2 - d6); // on ac
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        *wc = (d4 - d3) / ((d4 - d3) + (d5 - d6)); // on bc
        *wb = 1 - *wc;
        return;
    }
    const float denom = 1 / (va + vb + vc);
    *wb = vb * denom;
    *wc = vc * denom;
}

// What one side of the comparison measures, over sample points.
struct SurfaceError {
    float geometric = 0; // symmetric Hausdorff distance between the two surfaces
    float texture = 0;   // largest texture-coordinate distance at the nearest reduced point
    float openEdges = 0; // welded boundary length, reduced / original (cracks raise it)
};

// From p to the nearest point of the triangles of a list (5 floats a vertex); the texture
// coordinates there, when asked.
float NearestOnList(const Mesh& m, const std::vector<uint32_t>& list, const float* p,
                    float* uv = nullptr) {
    float best = 1e30f;
    for (size_t t = 0; t + 2 < list.size(); t += 3) {
        const float* a = &m.vertices[5 * list[t]];
        const float* b = &m.vertices[5 * list[t + 1]];
        const float* c = &m.vertices[5 * list[t + 2]];
        float wb, wc;
        NearestOnTriangle(p, a, b, c, &wb, &wc);
        const float wa = 1 - wb - wc;
        float d2 = 0;
        for (int i = 0; i < 3; ++i) {
            const float q = wa * a[i] + wb * b[i] + wc * c[i] - p[i];
            d2 += q * q;
        }
        if (d2 < best) {
            best = d2;
            if (uv)
                for (int i = 0; i < 2; ++i)
                    uv[i] = wa * a[3 + i] + wb * b[3 + i] + wc * c[3 + i];
        }
    }
    return std::sqrt(best);
}

// Length of the edges that only one triangle has, with vertices welded by position.
float WeldedBoundaryLength(const Mesh& m, const std::vector<uint32_t>& list) {
    std::map<std::tuple<float, float, float>, uint32_t> weld;
    std::vector<uint32_t> id(m.vertices.size() / 5);
    for (size_t v = 0; v < id.size(); ++v)
        id[v] = weld.emplace(std::make_tuple(m.vertices[5 * v], m.vertices[5 * v + 1],
                                             m.vertices[5 * v + 2]),
                             uint32_t(weld.size()))
                    .first->second;
    std::map<std::pair<uint32_t, uint32_t>, int> edges; // uses of each welded edge
    for (size_t t = 0; t + 2 < list.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++edges[std::minmax(id[list[t + e]], id[list[t + (e + 1) % 3]])];
    float length = 0;
    for (size_t t = 0; t + 2 < list.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = list[t + e], b = list[t + (e + 1) % 3];
            if (edges[std::minmax(id[a], id[b])] != 1)
                continue;
            float d2 = 0;
            for (int i = 0; i < 3; ++i) {
                const float d = m.vertices[5 * a + i] - m.vertices[5 * b + i];
                d2 += d * d;
            }
            length += std::sqrt(d2);
        }
    return length;
}

// Both directions of the distance: sampled original vertices to the reduced surface (with
// the texture coordinates found there), and sample points of the reduced triangles (corners,
// edge middles, centre) to the original surface.
SurfaceError MeasureReduction(const Mesh& m, const std::vector<uint32_t>& original,
                              const std::vector<uint32_t>& reduced) {
    SurfaceError error;
    const size_t vertices = m.vertices.size() / 5;
    for (size_t v = 0; v < vertices; v += 37) {
        const float* p = &m.vertices[5 * v];
        float uv[2] = {p[3], p[4]};
        error.geometric = std::max(error.geometric, NearestOnList(m, reduced, p, uv));
        error.texture = std::max(error.texture, std::hypot(uv[0] - p[3], uv[1] - p[4]));
    }
    const float weights[][3] = {
        {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}};
    for (size_t t = 0; t + 2 < reduced.size(); t += 3 * 29)
        for (const auto& w : weights) {
            float p[3];
            for (int i = 0; i < 3; ++i)
                p[i] = w[0] * m.vertices[5 * reduced[t] + i] +
                       w[1] * m.vertices[5 * reduced[t + 1] + i] +
                       w[2] * m.vertices[5 * reduced[t + 2] + i];
            error.geometric = std::max(error.geometric, NearestOnList(m, original, p));
        }
    const float before = WeldedBoundaryLength(m, original);
    error.openEdges = before > 0 ? WeldedBoundaryLength(m, reduced) / before : 0;
    return error;
}

// Both sides reduce the same mesh to the same triangle count: ours performs the step budget
// its interface names ((triangles - target) / 2 collapses, one or two triangles each, so a
// mesh with open edges keeps more than the target), and meshoptimizer is then asked for the
// count ours kept. The geometric error is the same measure on both sides; the texture
// distance and the opened edges are the terms our reducer weighs (texture error, boundary
// and seam planes) and meshoptimizer's position-only call does not, reported apart.
void MeshReduceAgainstMeshopt(benchmark::State& state, Mesh (*make)()) {
    const Mesh m = make();
    const uint32_t vertexCount = uint32_t(m.vertices.size() / 5);
    const uint32_t triangles = uint32_t(m.indices.size() / 3);
    const std::vector<uint32_t> wide(m.indices.begin(), m.indices.end());
    std::vector<uint32_t> hvResult, meshoptResult(wide.size());
    size_t meshoptCount = 0;
    auto reduce = [&] {
        MeshAdjacency adjacency;
        MeshBuildAdjacency(20, vertexCount, m.vertices.data(), uint32_t(m.indices.size()),
                           m.indices.data(), 0.1f, &adjacency);
        TArray<uint16_t> out;
        MeshReduceToCount(GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertexCount, m.vertices.data(),
                          uint32_t(m.indices.size()), m.indices.data(), 0, nullptr, adjacency,
                          triangles / 2, 100.0f, 100.0f, &out);
        hvResult.assign(out.begin(), out.end());
    };
    reduce();
    const size_t target = hvResult.size();
    float meshoptScaledError = 0;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(reduce, [&] {
            meshoptCount =
                meshopt_simplify(meshoptResult.data(), wide.data(), wide.size(), m.vertices.data(),
                                 vertexCount, 20, target, 1.0f, 0, &meshoptScaledError);
        });
    pair.Report(state, 0, "meshopt");
    state.counters["hv_triangles_per_s"] = triangles / (pair.ProjectSeconds() / state.iterations());
    state.counters["meshopt_triangles_per_s"] =
        triangles / (pair.AnchorSeconds() / state.iterations());
    meshoptResult.resize(meshoptCount);
    state.counters["triangles_asked"] = double(triangles / 2);
    state.counters["hv_triangles_out"] = double(hvResult.size() / 3);
    state.counters["meshopt_triangles_out"] = double(meshoptCount / 3);
    const SurfaceError hv = MeasureReduction(m, wide, hvResult);
    const SurfaceError meshopt = MeasureReduction(m, wide, meshoptResult);
    state.counters["hv_error"] = hv.geometric;
    state.counters["meshopt_error"] = meshopt.geometric;
    state.counters["error_ratio"] = meshopt.geometric > 0 ? hv.geometric / meshopt.geometric : 0;
    state.counters["hv_uv_error"] = hv.texture;
    state.counters["meshopt_uv_error"] = meshopt.texture;
    state.counters["hv_open_edges"] = hv.openEdges;
    state.counters["meshopt_open_edges"] = meshopt.openEdges;
    // meshoptimizer's own measure of its result, relative to the mesh's extent, in the same
    // units as the geometric errors.
    state.counters["meshopt_own_error"] =
        meshoptScaledError * meshopt_simplifyScale(m.vertices.data(), vertexCount, 20);
}
BENCHMARK_CAPTURE(MeshReduceAgainstMeshopt, grid, Grid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeshReduceAgainstMeshopt, sphere, Sphere)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeshReduceAgainstMeshopt, seamed, Seamed)->Unit(benchmark::kMillisecond);

} // namespace
