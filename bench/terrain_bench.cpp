// Terrain triangulation: triangulating a chunk's box selection and writing its index buffer,
// against a plain recursive bintree triangulator written here (explicit coordinates, no bit
// tables): every leaf box's own bintree (halves cut from top-right to bottom-left) splits a
// triangle while it holds a needed vertex other than its corners, and the whole chunk is
// walked again with the new midpoints needed until nothing changes: the smallest conforming
// refinement over the leaf corners, the same mesh. Ratios depend on the build (Release here).
#include "benchpair.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnselect.h"
#include "engine/map/terrain/trntri.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Cells along one side of a chunk; the samples sit on cell corners, so a side has 33 of them,
// numbered 0 to 32.
constexpr int SIDE = 32;
constexpr int SELECTIONS = 1000;

using Tri = std::array<int, 6>; // apex x, y, then the hypotenuse's ends

// The reference triangulator. The marks in needed only accumulate during one Run, while out is
// rebuilt on each pass, so out is a finished mesh only once Run has returned.
struct Anchor {
    bool needed[SIDE + 1][SIDE + 1];
    std::vector<Tri> out;
    // Set when a pass marks a vertex that was not needed before, which tells Run to walk the chunk
    // again.
    bool grew = false;

    // Scans the triangle's bounding box for a needed sample inside it or on its edges, other than
    // its three corners.
    bool HoldsNeeded(const Tri& t) const {
        int x0 = std::min({t[0], t[2], t[4]}), x1 = std::max({t[0], t[2], t[4]});
        int y0 = std::min({t[1], t[3], t[5]}), y1 = std::max({t[1], t[3], t[5]});
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!needed[y][x] || (x == t[0] && y == t[1]) || (x == t[2] && y == t[3]) ||
                    (x == t[4] && y == t[5]))
                    continue;
                // Each value tells on which side of one edge the sample lies; mixed signs mean
                // outside, and zero, on an edge, counts as inside. For the triangle (0,0), (2,0),
                // (0,2), sample (1,1) gives 2, 0, 2 and is held, while (2,2) gives 4, -4, 4 and is
                // not. Testing for mixed signs works for either winding.
                long d1 = long(t[2] - t[0]) * (y - t[1]) - long(t[3] - t[1]) * (x - t[0]);
                long d2 = long(t[4] - t[2]) * (y - t[3]) - long(t[5] - t[3]) * (x - t[2]);
                long d3 = long(t[0] - t[4]) * (y - t[5]) - long(t[1] - t[5]) * (x - t[4]);
                bool negative = d1 < 0 || d2 < 0 || d3<0, positive = d1> 0 || d2 > 0 || d3 > 0;
                if (!(negative && positive))
                    return true;
            }
        return false;
    }
    // Emits the triangle or cuts it from the apex to the middle of its hypotenuse.
    void Recurse(const Tri& t) {
        int mx = (t[2] + t[4]) / 2, my = (t[3] + t[5]) / 2;
        bool splittable = (t[2] + t[4]) % 2 == 0 && (t[3] + t[5]) % 2 == 0; // a sample between
        if (!splittable || !HoldsNeeded(t)) {
            out.push_back(t);
            return;
        }
        // The triangle across the hypotenuse needs this vertex too, or a crack would remain. It
        // may already have been emitted in this pass, so a new mark asks for another one.
        if (!needed[my][mx]) {
            needed[my][mx] = true;
            grew = true;
        }
        // The midpoint becomes the apex of both halves and each old leg becomes a hypotenuse:
        // (0,0), (32,0), (0,32) yields (16,16), (0,32), (0,0) and (16,16), (0,0), (32,0).
        Recurse({mx, my, t[4], t[5], t[0], t[1]});
        Recurse({mx, my, t[0], t[1], t[2], t[3]});
    }
    // The leaf boxes, their corners needed.
    void CollectLeaves(const std::vector<bool>& split, std::vector<std::array<int, 3>>* leaves) {
        const TrnLodTables& lod = TrnLodGet();
        std::vector<uint32_t> stack = {0};
        while (!stack.empty()) {
            uint32_t box = stack.back();
            stack.pop_back();
            // Boxes numbered from TRN_SPLIT_BOXES up have no entry in split and are leaves, so the
            // bound has to be tested before the lookup.
            if (box < TRN_SPLIT_BOXES && split[box]) {
                for (uint32_t k = 1; k <= 4; ++k)
                    stack.push_back(4 * box + k);
                continue;
            }
            int x = int(lod.boxPos[box][0]), y = int(lod.boxPos[box][1]), s = int(lod.boxSize[box]);
            needed[y][x] = needed[y][x + s] = needed[y + s][x] = needed[y + s][x + s] = true;
            leaves->push_back({x, y, s});
        }
    }
    void Run(const std::vector<bool>& split) {
        // The byte size serves as the element count here, which holds only while bool takes one
        // byte.
        std::fill(&needed[0][0], &needed[0][0] + sizeof(needed), false);
        std::vector<std::array<int, 3>> leaves; // x, y, size
        CollectLeaves(split, &leaves);
        // Marks are never removed during the loop and the grid is finite, so it ends. In the last
        // pass no mark was added, so every triangle was tested against the complete set.
        do {
            grew = false;
            out.clear();
            for (const auto& l : leaves) {
                int x = l[0], y = l[1], s = l[2];
                Recurse({x, y, x + s, y, x, y + s});
                Recurse({x + s, y + s, x, y + s, x + s, y});
            }
        } while (grew);
    }
};

// The seed is fixed, so each run of the benchmark gets the same selections. The chance of a split
// cycles from 20 to 80 percent in steps of 10, giving coarse and fine meshes alike.
std::vector<std::vector<bool>> Selections() {
    std::mt19937 random(17);
    std::vector<std::vector<bool>> all;
    for (int i = 0; i < SELECTIONS; ++i) {
        std::vector<bool> split(TRN_SPLIT_BOXES, false);
        split[0] = true;
        uint32_t percent = 20 + uint32_t(i % 7) * 10;
        // A box may split only if its parent did. Parents have lower numbers (box 5 has parent 1),
        // so theirs is already decided when the child's turn comes.
        for (uint32_t b = 1; b < TRN_SPLIT_BOXES; ++b)
            split[b] = split[(b - 1) / 4] && random() % 100 < percent;
        all.push_back(split);
    }
    return all;
}

// A terrain of a single chunk, 32 cells of 96 units a side, with the work record that drives its
// triangulation. Follow each Run with Drop once its indices have been read.
struct OneChunk {
    TerrainObject* terrain;
    TerrainChunk* chunk;
    TrnDecimateWork work;
    OneChunk() {
        const float rect[4] = {0, 0, 3072, 3072};
        terrain = TerrainCreate(rect, 0);
        chunk = terrain->chunkMgr.GetOrCreate(0, 0, terrain->rect);
        chunk->flags |= CHUNK_FLAG_BUILT;
        work.mgr = &terrain->chunkMgr;
        work.chunks[0] = work.chunks[1] = 1;
    }
    ~OneChunk() { TerrainDestroy(terrain); }
    // Loads the selection into the box map in ascending order, parents before children, then
    // queues chunk (0, 0) and runs the decimation step on it.
    void Run(const std::vector<bool>& split) {
        chunk->boxMapA.Reset();
        for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b)
            if (split[b])
                chunk->boxMapA.Split(b);
        chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        work.triangulate.Add({0, 0});
        TrnRunDecimate(&work);
        // The work record is reused, so the install list is emptied here rather than growing with
        // every selection.
        work.install.Shrink(0);
    }
    // Turns the index buffer back into sample coordinates for comparison with the reference. Call
    // it before Drop, which frees the buffer but leaves indexCount as it was.
    std::vector<Tri> Triangles() const {
        const TrnLodTables& lod = TrnLodGet();
        std::vector<Tri> out;
        for (uint32_t i = 0; i + 2 < chunk->indexCount; i += 3) {
            Tri t;
            for (int k = 0; k < 3; ++k) {
                uint32_t v = chunk->indexBuffer[i + uint32_t(k)];
                t[2 * k] = int(lod.vertexPos[v][0]);
                t[2 * k + 1] = int(lod.vertexPos[v][1]);
            }
            out.push_back(t);
        }
        return out;
    }
    void Drop() {
        delete[] chunk->indexBuffer;
        chunk->indexBuffer = nullptr;
    }
};

// A triangle set independent of corner order.
std::vector<std::array<int, 6>> Canonical(std::vector<Tri> tris) {
    // Sorting the corners, then the triangles, makes equal meshes compare equal whatever their
    // winding or emission order: (16,16), (0,32), (0,0) becomes (0,0), (0,32), (16,16).
    for (Tri& t : tris) {
        std::array<std::pair<int, int>, 3> c = {{{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}}};
        std::sort(c.begin(), c.end());
        t = {c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second};
    }
    std::sort(tris.begin(), tris.end());
    return tris;
}

void TriangulateAndIndex(benchmark::State& state) {
    std::vector<std::vector<bool>> selections = Selections();
    OneChunk project;
    Anchor anchor;
    uint32_t agree = 0;
    // Compares the meshes once, outside the timed loop; an agreement of 1 means all selections
    // gave identical triangle sets.
    for (const auto& split : selections) {
        project.Run(split);
        anchor.Run(split);
        agree += Canonical(project.Triangles()) == Canonical(anchor.out);
        project.Drop();
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                for (const auto& split : selections) {
                    project.Run(split);
                    benchmark::DoNotOptimize(project.chunk->indexBuffer);
                    // Freeing the buffer is part of the project's timed share.
                    project.Drop();
                }
            },
            [&] {
                for (const auto& split : selections) {
                    anchor.Run(split);
                    benchmark::DoNotOptimize(anchor.out.data());
                }
            });
    pair.Report(state, 0, "recursive");
    state.counters["agreement"] = double(agree) / SELECTIONS;
}
BENCHMARK(TriangulateAndIndex)->Unit(benchmark::kMillisecond);

// Triangles of a hilly chunk at the default tolerance, by the camera's distance in chunks.
void TrianglesByDistance(benchmark::State& state) {
    OneChunk c;
    std::mt19937 random(5);
    for (uint32_t y = 0; y <= 32; ++y)
        for (uint32_t x = 0; x <= 32; ++x)
            c.terrain->mapMgr.heights.Cell(x, y) =
                -400.0f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.21f) -
                float(random() % 60);
    // The errors derive from the heights, so this must come after they are filled in, and once is
    // enough for all iterations.
    ChunkComputeErrors(c.terrain, 0, 0, c.chunk->errorField);
    float distance = float(state.range(0)) * 3072.0f;
    // Distance is measured from the chunk's middle: at 1 the camera's x is 4608, half a chunk
    // beyond the edge at 3072. Up is -z, so -500 lies just above the highest possible ground,
    // about -459.
    const float camera[3] = {1536 + distance, 1536, -500};
    uint32_t triangles = 0;
    for (auto _ : state) {
        ChunkSelectBoxes(c.chunk, camera);
        // The selection is copied out first because Run resets the very box map it was read from.
        std::vector<bool> split(TRN_SPLIT_BOXES);
        for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b)
            split[b] = c.chunk->boxMapA.IsSplit(b);
        c.Run(split);
        triangles = c.chunk->indexCount / 3;
        c.Drop();
    }
    state.counters["triangles"] = triangles;
}
BENCHMARK(TrianglesByDistance)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

} // namespace
