// The software device's hot paths: the vertex-shader interpreter against the same arithmetic
// in C++, and bilinear sampling of block textures against A8R8G8B8. Each pair runs back to
// back and reports its ratio (reference time / device time: the goals are 0.25 and 0.7).
#include "benchlit.h"
#include "benchpair.h"
#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9vs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr size_t VERTICES = 4096;

struct VsData {
    D3d9VertexShaderProgram program;
    std::string error; // the shader did not assemble or was refused
    std::vector<float> inputs;
    float constants[256][4];
};

const VsData& Data() {
    static VsData* data = [] {
        VsData* d = new VsData;
        std::vector<uint32_t> tokens;
        if (!D3d9Assemble(LIT_SHADER, &tokens, &d->error) ||
            !D3d9VsParse(tokens.data(), tokens.size(), 256, &d->program, &d->error))
            d->error = "the lit shader: " + d->error;
        d->inputs.assign(VERTICES * D3D9_VS_INPUTS * 4, 0.0f);
        uint32_t seed = 7;
        for (float& f : d->inputs) {
            seed = seed * 1664525u + 1013904223u;
            f = static_cast<float>(seed >> 8) / 16777216.0f;
        }
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 4; ++k)
                d->constants[i][k] = 0.25f * static_cast<float>((i + k) % 7) - 0.5f;
        return d;
    }();
    return *data;
}

using Inputs = const float (*)[D3D9_VS_INPUTS][4];

void RunNative(const VsData& d, Inputs in, D3d9VsOutput* out) {
    const float(*c)[4] = d.constants;
    auto dot3 = [](const float* a, const float* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    auto dot4 = [&](const float* a, const float* b) { return dot3(a, b) + a[3] * b[3]; };
    for (size_t n = 0; n < VERTICES; ++n) {
        const float* p = in[n][0];
        const float* nrm = in[n][3];
        D3d9VsOutput& o = out[n];
        for (int k = 0; k < 4; ++k)
            o.position[k] = dot4(p, c[k]);
        float r0[3] = {dot3(nrm, c[4]), dot3(nrm, c[5]), dot3(nrm, c[6])};
        float l = -dot3(r0, c[7]);
        l = l >= c[9][3] ? l : c[9][3];
        for (int k = 0; k < 4; ++k)
            o.color[0][k] = (c[8][k] * l + c[9][k]) * c[11][k];
        o.tex[0][0] = in[n][7][0];
        o.tex[0][1] = in[n][7][1];
        o.fog = (c[10][0] - dot4(p, c[2])) * c[10][1];
    }
}

void BM_VsInterpreter(benchmark::State& state) {
    const VsData& d = Data();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    std::vector<D3d9VsOutput> out(VERTICES), reference(VERTICES);
    auto in = reinterpret_cast<Inputs>(d.inputs.data());
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                D3d9RunVertexShader(d.program, d.constants, 256, in, out.data(), VERTICES);
                benchmark::DoNotOptimize(out.data());
            },
            [&] {
                RunNative(d, in, reference.data());
                benchmark::DoNotOptimize(reference.data());
            });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(VERTICES));
    pair.Report(state, 0, "native");
}

// A 256 x 256 texture of one format with noise on the device.
CD3d9Texture* NoiseTexture(CD3d9Device* device, uint32_t format) {
    CD3d9Texture* texture = nullptr;
    device->CreateTexture(256, 256, 1, 0, format, D3D9_POOL_MANAGED, &texture);
    CD3d9Surface* level = texture->Level(0, 0);
    uint32_t seed = 99;
    size_t rows = format == D3D9_FMT_A8R8G8B8 ? level->Desc().height : level->Desc().height / 4;
    for (size_t i = 0; i < rows * size_t(level->Pitch()); ++i) {
        seed = seed * 1664525u + 1013904223u;
        level->Bits()[i] = static_cast<uint8_t>(seed >> 24);
    }
    return texture;
}

// Bilinear samples of a block format at scattered points, paired with A8R8G8B8.
void Sample(benchmark::State& state, uint32_t format) {
    D3d9Reset();
    // Draws go to the pixels at once: recorded for Present, a frame that never presents
    // would time the recording alone.
    D3d9SetStillMode(D3D9_STILL_OFF);
    CD3d9* d3d = D3d9Create(D3D9_SDK_VERSION);
    D3d9PresentParameters p{};
    p.backBufferWidth = p.backBufferHeight = 16;
    p.backBufferFormat = D3D9_FMT_X8R8G8B8;
    p.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    p.windowed = 1;
    CD3d9Device* device = nullptr;
    d3d->CreateDevice(0, 1, 0, D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
    CD3d9Texture* block = NoiseTexture(device, format);
    CD3d9Texture* plain = NoiseTexture(device, D3D9_FMT_A8R8G8B8);
    uint32_t samplers[CD3d9Device::SAMPLERS][CD3d9Device::SAMPLER_STATES] = {};
    samplers[0][1] = samplers[0][2] = 1;
    samplers[0][5] = samplers[0][6] = 2;
    CD3d9Texture* blockTextures[CD3d9Device::SAMPLERS] = {block};
    CD3d9Texture* plainTextures[CD3d9Device::SAMPLERS] = {plain};
    D3d9DrawState blockDraw{}, plainDraw{};
    blockDraw.samplerStates = plainDraw.samplerStates = samplers;
    blockDraw.textures = blockTextures;
    plainDraw.textures = plainTextures;
    const float ddx[2] = {1.0f / 256, 0}, ddy[2] = {0, 1.0f / 256};
    float sum = 0;
    auto run = [&](const D3d9DrawState& draw) {
        uint32_t k = 12345;
        for (int i = 0; i < 1024; ++i) {
            k = k * 1664525u + 1013904223u;
            float coord[3] = {static_cast<float>(k >> 16) / 65536.0f,
                              static_cast<float>(k & 0xFFFF) / 65536.0f, 0};
            sum += ID3d9Sample(draw, 0, coord, ddx, ddy).g;
        }
    };
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { run(blockDraw); }, [&] { run(plainDraw); });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    pair.Report(state, 0, "argb");
    block->Release();
    plain->Release();
    device->Release();
    d3d->Release();
}

void BM_SampleDxt1(benchmark::State& state) {
    Sample(state, D3D9_FMT_DXT1);
}
void BM_SampleDxt5(benchmark::State& state) {
    Sample(state, D3D9_FMT_DXT5);
}

} // namespace

BENCHMARK(BM_VsInterpreter);
BENCHMARK(BM_SampleDxt1);
BENCHMARK(BM_SampleDxt5);
