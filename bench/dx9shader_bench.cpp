// Generated vertex shaders: keys generated per second, and the cost of finding a built
// shader again in the cache (the lookup every draw makes).
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Keys of the kind scenes use: lit with normals, a few lights, haze, one or two coordinates.
std::vector<DxShaderKey> Keys() {
    std::vector<DxShaderKey> keys;
    for (uint32_t lights = 0; lights < 64; lights += 9)
        for (uint32_t haze = 0; haze < 3; ++haze) {
            DxShaderKey key{};
            key.lighting = lights | haze << 6 | DX_LIGHT_DIFFUSE;
            key.layout = 0x212;
            key.programId = DX_SHADER_GENERATED;
            key.texGenCount = 2;
            key.texGen[0] = 0;
            key.texGen[1] = 0x2028; // eye direction in view space, reflected
            keys.push_back(key);
        }
    return keys;
}

uint32_t Resolve(const char*, uint32_t) {
    return 0;
}

void BM_GenerateKey(benchmark::State& state) {
    std::vector<DxShaderKey> keys = Keys();
    std::vector<uint32_t> tokens, binding;
    CDxShaderGen gen;
    size_t i = 0;
    for (auto _ : state) {
        binding.clear();
        bool fits = gen.Generate(&tokens, &binding, keys[i++ % keys.size()], 0);
        benchmark::DoNotOptimize(fits);
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GenerateKey);

void BM_CacheHit(benchmark::State& state) {
    D3d9Reset();
    // Draws go to the pixels at once: recorded for Present, a frame that never presents
    // would time the recording alone.
    D3d9SetStillMode(D3D9_STILL_OFF);
    GdiWndForceHeadless(true);
    OsRect rect = {0, 0, 64, 48};
    uint32_t window = GdiWndCreate("Bench", rect, 0, &GdiWndDefProc, 0);
    CD3d9* d3d = D3d9Create(D3D9_SDK_VERSION);
    D3d9PresentParameters p{};
    p.backBufferWidth = 64;
    p.backBufferHeight = 48;
    p.backBufferFormat = D3D9_FMT_X8R8G8B8;
    p.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    p.deviceWindow = window;
    p.windowed = 1;
    CD3d9Device* device = nullptr;
    if (d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, window, D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                          &device) != D3D9_OK) {
        state.SkipWithError("no device");
        return;
    }
    {
        CDxShaderCache cache(device, &Resolve);
        std::vector<DxShaderKey> keys = Keys();
        const std::vector<uint32_t>* binding = nullptr;
        for (const DxShaderKey& k : keys)
            cache.GetVertexShader(&binding, k.programId, k.lighting, k.layout, k.texGenCount,
                                  k.texGen, 0);
        size_t i = 0;
        for (auto _ : state) {
            const DxShaderKey& k = keys[i++ % keys.size()];
            benchmark::DoNotOptimize(cache.GetVertexShader(&binding, k.programId, k.lighting,
                                                           k.layout, k.texGenCount, k.texGen, 0));
        }
    }
    device->Release();
    d3d->Release();
    GdiWndReset();
}
BENCHMARK(BM_CacheHit);

} // namespace
