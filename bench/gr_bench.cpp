// Graphics core hot paths: vertex layout conversion paired with memcpy of the same bytes
// (ratio: memcpy time / conversion time), and the matrix products and inverses against a
// plain scalar loop over 4x4 arrays.
#include "benchpair.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"

namespace {

constexpr uint32_t VERTICES = 1000000;

std::vector<uint8_t> Vertices(uint32_t format, uint32_t groups) {
    std::vector<uint8_t> data(size_t(GrFvfVertexBytes(format)) * VERTICES);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1, 1);
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        const float f = value(random);
        std::memcpy(&data[i], &f, 4);
    }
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
    const std::vector<uint8_t> in = Vertices(source, 4);
    std::vector<uint8_t> out(size_t(GrFvfVertexBytes(dest)) * VERTICES);
    const std::vector<uint8_t> plain(out.size(), 1);
    std::vector<uint8_t> copy(out.size());
    GrMatrix matrices[4];
    for (GrMatrix& m : matrices) {
        GrMatrixIdentity(&m);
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

Plain4 PlainOf(const GrMatrix& g) {
    Plain4 p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] = g.m[r][c];
    p.m[3][3] = 1;
    return p;
}

__attribute__((noinline)) void PlainMultiply(Plain4* out, const Plain4& a, const Plain4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out->m[r][c] = sum;
        }
}

__attribute__((noinline)) void PlainInvert(Plain4* m) {
    float a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m->m[r][c];
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        for (int c = 0; c < 8; ++c)
            std::swap(a[col][c], a[pivot][c]);
        const float inv = 1 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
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
        GrMatrix m = source;
        benchmark::DoNotOptimize(&m);
        GrMatrixInvert(&m);
        benchmark::DoNotOptimize(&m);
    }
}
void BM_GrMatrixInvertRigid(benchmark::State& state) {
    GrMatrix source;
    GrMatrixIdentity(&source);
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

} // namespace
