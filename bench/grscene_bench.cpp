// The scene of benchscene.h built through the graphics core and drawn by the 3-D back end:
// one geoset of the 30,000 vertices, a DXT1 texture with every level, a material that
// modulates the texture with the lit colour and blends by source alpha with trilinear
// filtering, one directional light with its ambient colour, and haze. A frame is clear,
// render the model and flush (no present, as the device-only frame has none). Two pairs:
// against the device-only frame of the same scene (goal ratio >= 0.9) and against llvmpipe
// (goal >= 0.5). The core's projection puts the near plane at far / 1024, so depth values
// differ from the other two; the work per pixel is the same.
#include "benchpair.h"
#include "benchscene.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "platform/gdi/gdiwnd.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchscene;

constexpr uint32_t WINDOWED = 2;
constexpr uint32_t CLEAR = 0xFF203040;

class CCoreScene {
public:
    bool Open(const std::vector<Vertex>& scene, std::vector<std::vector<uint8_t>> levels,
              std::string* error);
    void Close();
    void Frame();
    uint32_t Covered();

private:
    HandleRec* Keep(HandleRec* handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }

    HGrDevice m_device = nullptr;
    HGrModel m_model = nullptr;
    std::vector<HandleRec*> m_handles;
};

bool CCoreScene::Open(const std::vector<Vertex>& scene, std::vector<std::vector<uint8_t>> levels,
                      std::string* error) {
    ImgStartup();
    // Draws go to the pixels at once: recorded for Present, a frame that never presents
    // would time the recording alone.
    D3d9SetStillMode(D3D9_STILL_OFF);
    m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!m_device) {
        *error = "no core device on the 3-D back end";
        return false;
    }
    GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(m_device, WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    GrDeviceSetMode(m_device, WINDOWED);
    GrDeviceUpdate(m_device);
    const float window[4] = {-ASPECT * FAR, -FAR, ASPECT * FAR, FAR};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, FAR);
    GrTransformIdentity(GR_TRANSFORM_VIEW);

    std::vector<uint8_t*> levelBits;
    for (std::vector<uint8_t>& level : levels)
        levelBits.push_back(level.data());
    HGrTexture texture = Keep(GrTextureCreate(
        levelBits.data(), GR_FORMAT_DXT1, {TEXTURE, TEXTURE}, uint32_t(levels.size()),
        GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_FORCE_MIP_LEVELS));
    // Texture times the lit colour in colour and alpha; linear mip filtering; source-alpha
    // blending (mode 7).
    const uint32_t blend = 7, stages = 1, op = 13, args = 0x1 | 0x2 | 0x400 | 0x800,
                   flags = 0x20000;
    HGrMaterial material =
        Keep(GrMaterialCreatePasses(1, &blend, &stages, 1, &args, &texture, &op, &op, &flags,
                                    nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 0));
    std::vector<uint16_t> indices(scene.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    HGrGeoset geoset = Keep(
        GrGeosetCreate(uint32_t(scene.size()), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0,
                       scene.data(), uint32_t(indices.size()), indices.data(), 0));
    if (!geoset || !texture || !material) {
        *error = "the core refused the scene's geometry, texture or material";
        return false;
    }
    m_model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m_model, 0);
    GrModelsSetFrustum(1, &m_model);

    const uint8_t white[3] = {204, 204, 204}, ambient[3] = {51, 51, 51};
    HGrLight light = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1));
    GrLightSetSecondaryColor(light, ambient, 1);
    GrLightSetDirection(light, LIGHT, 0);
    return true;
}

void CCoreScene::Close() {
    if (m_device)
        GrDeviceFlush(m_device);
    for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
        HandleClose(*it);
    m_handles.clear();
    if (m_device)
        HandleClose(m_device);
    m_device = nullptr;
}

void CCoreScene::Frame() {
    const uint32_t haze = 0xFF8899AA;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &CLEAR);
    GrDeviceSetHaze(m_device, &haze, FOG_START, FOG_END);
    GrDeviceRenderModels(m_device, 1, &m_model, 0);
    GrDeviceFlush(m_device);
}

uint32_t CCoreScene::Covered() {
    std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT);
    const uint32_t dims[2] = {WIDTH, HEIGHT};
    GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
    uint32_t covered = 0;
    for (uint32_t p : pixels)
        covered += (p & 0xFFFFFF) != (CLEAR & 0xFFFFFF);
    return covered;
}

// The core's scene against one anchor; `Anchor` draws a frame of the anchor.
template <class A>
void PairWithCore(benchmark::State& state, CCoreScene& core, A anchor, const char* name) {
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { core.Frame(); }, anchor);
    state.counters["hv_fps"] = state.iterations() / pair.ProjectSeconds();
    state.counters[std::string(name) + "_fps"] = state.iterations() / pair.AnchorSeconds();
    pair.Report(state, 0, name);
}

void BM_CoreScene(benchmark::State& state) {
    const std::vector<Vertex> scene = Scene();
    const std::vector<std::vector<uint8_t>> levels = TextureLevels();
    GdiWndForceHeadless(true);
    CDeviceScene device;
    CGlScene gl;
    CCoreScene core;
    std::string error;
    // The device-only scene resets the device layer, so it opens first.
    if (!device.Open(scene, levels, &error) || !gl.Open(scene, levels, &error) ||
        !core.Open(scene, levels, &error)) {
        state.SkipWithError(error.c_str());
    } else {
        // Every side must really draw: a frame that covers little measures nothing.
        core.Frame();
        gl.Frame();
        if (!device.Frame() || device.Covered() < WIDTH * HEIGHT / 2 ||
            gl.Covered() < WIDTH * HEIGHT / 2 || core.Covered() < WIDTH * HEIGHT / 2)
            state.SkipWithError("a renderer left most of the frame at the clear colour");
        else if (state.range(0) == 0)
            PairWithCore(
                state, core, [&] { device.Frame(); }, "device");
        else
            PairWithCore(
                state, core, [&] { gl.Frame(); }, "llvmpipe");
    }
    core.Close();
    device.Close();
    gl.Close();
}

} // namespace

// Argument 0: against the device-only frame; 1: against llvmpipe.
BENCHMARK(BM_CoreScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
