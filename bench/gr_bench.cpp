// Graphics core hot paths: vertex layout conversion paired with memcpy of the same bytes
// (ratio: memcpy time / conversion time); the matrix products and inverses against a plain
// scalar loop over 4x4 arrays (and Eigen when the build found it); the batch quicksort against
// std::sort with the same comparators; and whole render calls of box models into the
// count-only recording back end (models/s).
#include "benchpair.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

#include <algorithm>
#ifdef HV_BENCH_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// Four groups of benchmarks share one pattern: build fixed input outside the timed loop, run the
// library call and a reference on the same data, and keep the results observable so the compiler
// cannot drop the work. The conversions and sorts go through Convert and PairWithStdSort, which
// hand both halves to a CBenchPair so that they alternate within one run. The matrix cases are
// separate benchmarks fed by Sample and PlainOf, and are compared by reading their times side by
// side. BoxScene has no reference; it owns a whole scene and reports what the recorder counted.
// The random generators have fixed seeds, so the input repeats from run to run.
constexpr uint32_t VERTICES = 1000000;

// Fills the whole buffer with floats in [-1, 1) without regard to what each field of the format
// means, then repairs the one field that must hold an integer. groups must not be zero when the
// format has GR_FVF_GROUP, because it is used as a divisor.
std::vector<uint8_t> Vertices(uint32_t format, uint32_t groups) {
    std::vector<uint8_t> data(size_t(GrFvfVertexBytes(format)) * VERTICES);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1, 1);
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        const float f = value(random);
        std::memcpy(&data[i], &f, 4);
    }
    // A random float's bits read as an index would point far outside the matrix array, so the word
    // after the first three floats is overwritten. With groups = 4, vertices 0 to 5 get groups 0,
    // 1, 2, 3, 0, 1.
    if (format & GR_FVF_GROUP)
        for (uint32_t v = 0; v < VERTICES; ++v) {
            const uint32_t group = v % groups;
            std::memcpy(&data[size_t(v) * GrFvfVertexBytes(format) + 12], &group, 4);
        }
    return data;
}

// Paired with memcpy of the bytes the conversion writes; the ratio's goal is 0.5 for the
// copying paths.
void Convert(benchmark::State& state, uint32_t source, uint32_t dest, uint32_t transform) {
    // The 4 here must match the length of the matrices array below: group indices run from 0 to 3
    // and select from it.
    const std::vector<uint8_t> in = Vertices(source, 4);
    std::vector<uint8_t> out(size_t(GrFvfVertexBytes(dest)) * VERTICES);
    // Filled with ones and sized like the output, so memcpy moves exactly as many bytes as the
    // conversion writes. Its size follows dest, not source.
    const std::vector<uint8_t> plain(out.size(), 1);
    std::vector<uint8_t> copy(out.size());
    GrMatrix matrices[4];
    for (GrMatrix& m : matrices) {
        GrMatrixIdentity(&m);
        // Moves each matrix off the identity by a shift of 1 in x.
        m.m[0][3] = 1;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                ConvertFvf(out.data(), 0, dest, in.data(), source, VERTICES, matrices, transform);
                benchmark::DoNotOptimize(out.data());
            },
            [&] {
                std::memcpy(copy.data(), plain.data(), copy.size());
                benchmark::DoNotOptimize(copy.data());
            });
    pair.Report(state, double(out.size()), "memcpy");
}

void BM_ConvertFvf_105_to_101(benchmark::State& state) {
    Convert(state, 0x105, 0x101, 0);
}
void BM_ConvertFvf_107_to_105(benchmark::State& state) {
    Convert(state, 0x107, 0x105, 0);
}
// The only one of the three conversions that passes transform as 1; the other two pass 0.
void BM_ConvertFvf_337_to_341(benchmark::State& state) {
    Convert(state, 0x337, 0x341, 1);
}
BENCHMARK(BM_ConvertFvf_105_to_101);
BENCHMARK(BM_ConvertFvf_107_to_105);
BENCHMARK(BM_ConvertFvf_337_to_341);

GrMatrix Sample(float seed) {
    GrMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = seed + float(r * 4 + c) * 0.1f + (r == c ? 2.0f : 0.0f);
    m.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE;
    return m;
}

// The scalar reference: full 4x4 arrays, triple loops, Gauss-Jordan inverse; kept out of line
// like the functions it is measured against, which live in their own library.
struct Plain4 {
    float m[4][4];
};

// Copies the three stored rows and adds the implied fourth row 0 0 0 1, so the plain routines work
// on the same transform as the library ones.
Plain4 PlainOf(const GrMatrix& g) {
    Plain4 p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] = g.m[r][c];
    p.m[3][3] = 1;
    return p;
}

// out must be a different object from a and b, since its elements are written while the inputs are
// still being read.
__attribute__((noinline)) void PlainMultiply(Plain4* out, const Plain4& a, const Plain4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out->m[r][c] = sum;
        }
}

// Reduces the left half of [m | identity] to the identity; the same row steps turn the right half
// into the inverse, which is copied back over m. The matrix must be invertible, because there is
// no test for a zero pivot before the division.
__attribute__((noinline)) void PlainInvert(Plain4* m) {
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m->m[r][c];
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col) {
        // Choosing the largest entry left in the column avoids dividing by a zero or tiny diagonal
        // element when a better row exists. If the diagonal is already largest, the swap below
        // exchanges the row with itself.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        for (int c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        // Taken before the loop, because the loop itself changes a[col][col] to 1.
        const float inv = 1 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // Saved first, since the subtraction clears a[r][col] on the way and later columns
            // still need the old factor.
            const float f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m->m[r][c] = a[r][c + 4];
}

void BM_GrMatrixMultiply(benchmark::State& state) {
    GrMatrix a = Sample(0.1f), b = Sample(0.2f), out;
    for (auto _ : state) {
        // Making the address of the input visible forces the compiler to assume it may have
        // changed, so the product cannot be computed once and moved out of the loop.
        benchmark::DoNotOptimize(&a);
        GrMatrixMultiply(&out, &a, &b);
        benchmark::DoNotOptimize(&out);
    }
}
void BM_PlainMultiply(benchmark::State& state) {
    Plain4 a = PlainOf(Sample(0.1f)), b = PlainOf(Sample(0.2f)), out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        PlainMultiply(&out, a, b);
        benchmark::DoNotOptimize(&out);
    }
}
void BM_GrMatrixInvert(benchmark::State& state) {
    const GrMatrix source = Sample(0.3f);
    for (auto _ : state) {
        // The inversion works in place, so each pass starts from a new copy; otherwise it would
        // invert its own previous result. The other inverse benchmarks also copy, so that cost is
        // in all of them.
        GrMatrix m = source;
        benchmark::DoNotOptimize(&m);
        GrMatrixInvert(&m);
        benchmark::DoNotOptimize(&m);
    }
}
void BM_GrMatrixInvertRigid(benchmark::State& state) {
    GrMatrix source;
    GrMatrixIdentity(&source);
    // A rotation about z with cosine 0.6 and sine 0.8: 0.36 + 0.64 = 1, so the axes keep unit
    // length as a rigid inverse requires. Sample's matrix would not qualify, as it also scales.
    source.m[0][0] = source.m[1][1] = 0.6f;
    source.m[0][1] = -0.8f;
    source.m[1][0] = 0.8f;
    source.m[2][3] = 4;
    source.flags = GR_MATRIX_ROTATE;
    for (auto _ : state) {
        GrMatrix m = source;
        benchmark::DoNotOptimize(&m);
        GrMatrixInvertRigid(&m);
        benchmark::DoNotOptimize(&m);
    }
}
void BM_PlainInvert(benchmark::State& state) {
    const Plain4 source = PlainOf(Sample(0.3f));
    for (auto _ : state) {
        Plain4 m = source;
        benchmark::DoNotOptimize(&m);
        PlainInvert(&m);
        benchmark::DoNotOptimize(&m);
    }
}
BENCHMARK(BM_GrMatrixMultiply);
BENCHMARK(BM_PlainMultiply);
BENCHMARK(BM_GrMatrixInvert);
BENCHMARK(BM_GrMatrixInvertRigid);
BENCHMARK(BM_PlainInvert);

#ifdef HV_BENCH_EIGEN
void BM_EigenMultiply(benchmark::State& state) {
    // Only the upper 3x4 part is filled in below; Eigen sets the last row of an affine transform
    // to 0 0 0 1 itself.
    Eigen::Affine3f a, b, out;
    const Plain4 pa = PlainOf(Sample(0.1f)), pb = PlainOf(Sample(0.2f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            a.matrix()(r, c) = pa.m[r][c];
            b.matrix()(r, c) = pb.m[r][c];
        }
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        out = a * b;
        benchmark::DoNotOptimize(&out);
    }
}
void BM_EigenInvert(benchmark::State& state) {
    const Plain4 p = PlainOf(Sample(0.3f));
    // Uses a full 4x4 matrix, so this is a general inverse like PlainInvert, not one that exploits
    // the affine last row.
    Eigen::Matrix4f source;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            source(r, c) = p.m[r][c];
    for (auto _ : state) {
        Eigen::Matrix4f m = source;
        benchmark::DoNotOptimize(&m);
        Eigen::Matrix4f inverse = m.inverse();
        benchmark::DoNotOptimize(&inverse);
    }
}
BENCHMARK(BM_EigenMultiply);
BENCHMARK(BM_EigenInvert);
#endif

// Batch sort input: 100,000 submodels over 64 shaders, 256 materials and 4 frustums, with
// nearest depths for rule 1.
constexpr uint32_t SORT_ENTRIES = 100000;

// Built once on first use and then shared by the sort benchmarks. The vector is not resized
// afterwards, which keeps the pointers taken by SortPointers valid.
std::vector<CIGrSubmodel>& SortInput() {
    static std::vector<CIGrSubmodel> s_subs = [] {
        std::vector<CIGrSubmodel> subs(SORT_ENTRIES);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> depth(0, 1);
        for (CIGrSubmodel& sub : subs) {
            sub.m_depth = depth(random);
            sub.m_shaderId = random() % 64;
            sub.m_textureSetId = random() % 256;
            sub.m_frustumId = random() % 4;
        }
        // Gives each of the 256 texture set ids a nearest depth together with one shader id; set
        // 70, for example, goes with shader 70 % 64 = 6.
        for (uint32_t id = 0; id < 256; ++id)
            IGrRenderSetNearestDepth(id % 64, id, depth(random));
        return subs;
    }();
    return s_subs;
}

std::vector<CIGrSubmodel*> SortPointers() {
    std::vector<CIGrSubmodel*> pointers;
    for (CIGrSubmodel& sub : SortInput())
        pointers.push_back(&sub);
    // The fixed seed gives each rule and both sort variants the same starting order.
    std::shuffle(pointers.begin(), pointers.end(), std::mt19937(11));
    return pointers;
}

// Each iteration sorts the same shuffled input with the batch quicksort and with std::sort
// over the same comparator, interleaved; ratio = std::sort time / batch sort time.
template <class Sort> void PairWithStdSort(benchmark::State& state, Sort sort) {
    const uint32_t rule = uint32_t(state.range(0));
    const std::vector<CIGrSubmodel*> input = SortPointers();
    std::vector<CIGrSubmodel*> work, anchor;
    CBenchPair pair;
    for (auto _ : state) {
        // Both arrays are reset before pair.Run, so neither half sorts already ordered pointers
        // and the copying stays out of the compared work.
        work = input;
        anchor = input;
        pair.Run(
            [&] {
                sort(work.data(), uint32_t(work.size()), rule);
                benchmark::DoNotOptimize(work.data());
            },
            [&] {
                std::sort(anchor.begin(), anchor.end(),
                          [rule](const CIGrSubmodel* a, const CIGrSubmodel* b) {
                              // The arguments are swapped because std::sort asks whether a comes
                              // before b, while the rule function answers whether its first
                              // submodel comes after its second.
                              return IGrRenderOrdersAfter(rule, b, a);
                          });
                benchmark::DoNotOptimize(anchor.data());
            });
    }
    pair.Report(state, 0, "std_sort");
    state.SetItemsProcessed(int64_t(state.iterations()) * SORT_ENTRIES);
}
void BM_BatchSort(benchmark::State& state) {
    PairWithStdSort(state, IGrRenderSort);
}
// The same steps on the submodel pointers, without copying the keys out.
void BM_BatchSortPlain(benchmark::State& state) {
    PairWithStdSort(state, IGrRenderSortPlain);
}
BENCHMARK(BM_BatchSort)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchSortPlain)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// N lit box models on a grid in front of the camera, 3 materials, 40 omni lights with a range
// in the default zone's partition; one render call and a flush per iteration.
class BoxScene {
public:
    // The order matters: the recorder is started before the device is created, and the materials
    // must exist before MakeModels picks from them.
    explicit BoxScene(uint32_t count) {
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        const float window[4] = {-1000, -1000, 1000, 1000}; // 90 degrees wide
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1000);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        MakeLights();
        MakeMaterials();
        MakeModels(count);
    }
    // Closes handles in reverse order of creation, so models go before the geoset and materials
    // they use, and materials before their textures. The device is not in the list and follows
    // them; the recorder stops last.
    ~BoxScene() {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        HandleClose(m_device);
        RecStop();
    }
    void Frame() {
        GrDeviceClear(m_device, GR_CLEAR_COLOR, nullptr);
        GrDeviceRenderModels(m_device, uint32_t(m_models.size()), m_models.data(), 0);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
    }

private:
    // Makes one directional light and 39 omni lamps, 40 in all. Lamps spread over x from -95 to 95
    // and y from -20 to 20, inside the zone area set first; lamp 7 sits at (-60, 0, 0).
    void MakeLights() {
        const uint8_t white[3] = {255, 255, 255};
        m_handles.push_back(GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1));
        const float area[4] = {-128, -128, 128, 128};
        GrLightZoneSetArea(nullptr, area, 4);
        for (int i = 0; i < 39; ++i) {
            HGrLight lamp = GrLightCreate(GR_LIGHT_OMNI, white, 0.5f);
            const float at[3] = {float(i * 5 - 95), float((i % 5) * 10 - 20), 0};
            GrLightSetPosition(lamp, at, 0);
            GrLightSetRange(lamp, 2, 12);
            m_handles.push_back(lamp);
        }
    }
    void MakeMaterials() {
        for (uint32_t i = 0; i < 3; ++i) {
            // Sixteen pixels make one 4x4 level. Adding i changes only the lowest byte, so the
            // three textures differ slightly while staying opaque.
            std::vector<uint32_t> pixels(16, 0xFF808080 + i);
            uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
            HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
            m_handles.push_back(texture);
            const uint32_t op = GR_TEXOP_LOAD, flags = 0x21; // lit: the vertex colour
            m_materials[i] = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 2);
            m_handles.push_back(m_materials[i]);
        }
    }
    void MakeModels(uint32_t count) {
        float vertices[8][6];
        // Bit c of the corner number picks the sign of coordinate c: corner 5, binary 101, is
        // (0.5, -0.5, 0.5). The same values serve as the normal, pointing outward through the
        // corner.
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c)
                vertices[i][c] = vertices[i][3 + c] = (i >> c) & 1 ? 0.5f : -0.5f;
        // Two triangles for each of the six sides; the first six indices use corners 0 to 3, the
        // side at z = -0.5.
        static const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        HGrGeoset box = GrGeosetCreate(8, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 36, faces, 0);
        m_handles.push_back(box);
        for (uint32_t i = 0; i < count; ++i) {
            HGrModel model = GrModelCreate(1, &box, &m_materials[i % 3], nullptr, nullptr);
            // Rows of 100 along x, 10 rows to a layer, layers 5 apart in depth. Model 2345 lands
            // at (-5, -4, 30): 45 - 50, 3 * 2 - 10 and 20 + 2 * 5.
            const float at[3] = {float(i % 100) - 50, float((i / 100) % 10) * 2 - 10,
                                 float(20 + i / 1000 * 5)};
            // The world transform is shared state, so it is reset for each model; without this the
            // translations would add up from one box to the next.
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            GrModelSetTransform(model, 0);
            m_models.push_back(model);
        }
        GrModelsSetFrustum(uint32_t(m_models.size()), m_models.data());
        // Appended after everything the models refer to, so the destructor's reverse walk closes
        // them first.
        m_handles.insert(m_handles.end(), m_models.begin(), m_models.end());
    }

    HGrDevice m_device;
    HGrMaterial m_materials[3];
    std::vector<HGrModel> m_models;
    // Handles of several kinds in creation order, an order the destructor depends on. Anything new
    // that is created here should be added after the objects it uses.
    std::vector<HandleRec*> m_handles;
};

void BM_RenderBoxModels(benchmark::State& state) {
    BoxScene scene(uint32_t(state.range(0)));
    // Drops what building the scene recorded, so the counters below, divided by the iterations,
    // cover only the frames.
    RecClear();
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // Draw items and batches per frame, to show the models were drawn and not culled.
    state.counters["items"] = double(RecCount(DDI_CMD_DRAW_GEOSET)) / double(state.iterations());
    state.counters["batches"] = double(RecCount(DDI_CMD_DRAW_BATCH)) / double(state.iterations());
}
// 1000 models fill one layer at depth 20; 10000 fill ten layers, from depth 20 to 65.
BENCHMARK(BM_RenderBoxModels)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
