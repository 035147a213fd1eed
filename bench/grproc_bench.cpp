// Procedural scene: N models from the builders (boxes under GrModelCreate, capped cylinders and
// quads over colour materials) and 200 text labels of the built-in font drawn every frame into
// the count-only recording back end (models/s, frames/s); and the builders themselves
// (models built per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontpage.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

namespace {

constexpr uint32_t LABELS = 200;
// Passed to the ring builder in both benchmarks, so the scene draws the same kind of cylinder
// whose build cost is timed on its own.
constexpr uint32_t RING_RINGS = 16;

// Owns the whole scene for one benchmark run. The constructor starts recording, creates the device
// and then fills the model and label lists, which Frame only reads.
class ProcScene {
public:
    explicit ProcScene(uint32_t count) {
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        const float window[4] = {-1000, -1000, 1000, 1000}; // 90 degrees wide
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1000);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // The step adds 0x10 to red, green and blue alike: 0xFF204060, 0xFF305070, 0xFF406080.
        for (uint32_t i = 0; i < 3; ++i)
            m_materials[i] = Keep(GrMaterialCreateColor(0xFF204060 + i * 0x101010, 0, 0));
        MakeModels(count);
        MakeLabels();
        // Runs after both lists are filled, since it covers only the models handed to it here.
        GrModelsSetFrustum(uint32_t(m_models.size()), m_models.data());
        GrModelsSetFrustum(uint32_t(m_labels.size()), m_labels.data());
    }
    // Handles close in reverse order of creation: labels, font, models, then materials. The device
    // is held outside that list and closes after them, and recording stops last.
    ~ProcScene() {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        HandleClose(m_device);
        RecStop();
    }
    void Frame() {
        GrDeviceClear(m_device, GR_CLEAR_COLOR, nullptr);
        GrDeviceRenderModels(m_device, uint32_t(m_models.size()), m_models.data(), 0);
        GrDeviceRenderModels(m_device, uint32_t(m_labels.size()), m_labels.data(), 0);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
    }
    // Counts labels really built, which can be below LABELS because MakeLabels skips one whose
    // text fails to build.
    uint32_t LabelCount() const { return uint32_t(m_labels.size()); }

private:
    HandleRec* Keep(HandleRec* handle) {
        m_handles.push_back(handle);
        return handle;
    }
    // The position reaches the model through the shared world transform, so it is reset first;
    // otherwise each placement would add to the one before.
    static void Place(HGrModel model, float x, float y, float z, float scale) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {x, y, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
        GrModelSetTransform(model, 0);
    }
    // The remainder picks shape and material together, so i = 4 gives a cylinder in material 1.
    // Each shape spans one unit, and the caller owns the returned handle.
    HGrModel Build(uint32_t i) {
        HGrMaterial material = m_materials[i % 3];
        switch (i % 3) {
        case 0: {
            const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
            HGrGeoset box = GrBuildBoxGeoset(lo, hi);
            HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
            // The local geoset handle is given up once the model is made, as only the model goes
            // into the kept list.
            HandleClose(box);
            return model;
        }
        case 1: {
            const float centre[2] = {0, 0}, z[2] = {-0.5f, 0.5f};
            return GrBuildRingModel(centre, 0.5f, z, RING_RINGS, material);
        }
        default: {
            const float rect[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
            return GrBuildQuadModel(rect, 0, GR_BUILD_TEXCOORDS_TEXTURE, material);
        }
        }
    }
    void MakeModels(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            HGrModel model = Keep(Build(i));
            // Integer division fills layers of 100 by 10 models, five units apart in depth. For i
            // = 2345, x is 45 - 50 = -5, y is 3 * 2 - 10 = -4 and z is 20 + 2 * 5 = 30.
            Place(model, float(i % 100) - 50, float((i / 100) % 10) * 2 - 10,
                  float(20 + i / 1000 * 5), 1);
            m_models.push_back(model);
        }
    }
    // A label as the font's model makes it: a submodel per page over the page's quads, with
    // a one-layer material on the page's sheet texture.
    void MakeLabels() {
        HGrFont font = Keep(GrFontCreateDefault());
        const float pos[3] = {0, 0, 0}, clip[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
        char16_t text[16];
        for (uint32_t i = 0; i < LABELS; ++i) {
            char ascii[16];
            // Labels run from "Label 000" to "Label 199": nine characters and a terminator, within
            // the 16 of either buffer.
            std::snprintf(ascii, sizeof(ascii), "Label %03u", i);
            // Ends as the text length, 9 here. The wide copy gets no terminator, so this count
            // must go with it.
            uint32_t n = 0;
            for (; ascii[n]; ++n)
                text[n] = char16_t(ascii[n]);
            TArray<FontTextPage> pages;
            if (!IGrFontBuildText(font, text, n, 21, pos, clip, 0xFFFFFFFF, 0, &pages))
                continue;
            std::vector<IGrIdObject*> geometry;
            std::vector<CIGrMaterial*> materials;
            // The two lists grow in step, so entry k of each describes the same submodel.
            for (const FontTextPage& page : pages) {
                const uint32_t op = 7, layer = 0x19A;
                CIGrTexture* texture = page.texture;
                materials.push_back(
                    IGrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 0x3E0, 0));
                geometry.push_back(page.geoset);
            }
            HGrModel label = Keep(IGrModelWrap(IGrModelCreate(
                uint32_t(pages.Count()), geometry.data(), materials.data(), nullptr, nullptr)));
            // These references are dropped only after the model has been created from them.
            for (CIGrMaterial* material : materials)
                material->Release();
            // The geosets and textures above are plain pointers taken from the pages, so the pages
            // must last until the model is built.
            IGrFontReleasePages(&pages);
            // Twenty labels to a row, ten rows, all at depth 60. Label 45 lands at x = 5 * 8 - 80
            // = -40, y = 2 * 2 - 10 = -6.
            Place(label, float(i % 20) * 8 - 80, float(i / 20) * 2 - 10, 60, 0.05f);
            m_labels.push_back(label);
        }
    }

    HGrDevice m_device;
    HGrMaterial m_materials[3];
    std::vector<HGrModel> m_models;
    std::vector<HGrModel> m_labels;
    // Order matters: later entries may use earlier ones, and the destructor walks it backwards.
    std::vector<HandleRec*> m_handles;
};

void BM_ProcSceneFrame(benchmark::State& state) {
    ProcScene scene(uint32_t(state.range(0)));
    // Drops whatever was recorded while the scene was built, so the per-frame counters below cover
    // the timed loop alone.
    RecClear();
    for (auto _ : state)
        scene.Frame();
    const double frames = double(state.iterations());
    // With 1000 models and all 200 labels built, a frame counts as 1200 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * (state.range(0) + scene.LabelCount()));
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["models/s"] = benchmark::Counter(
        frames * double(state.range(0) + scene.LabelCount()), benchmark::Counter::kIsRate);
    // Draw items and batches per frame, to show the models were drawn and not culled.
    state.counters["items"] = double(RecCount(DDI_CMD_DRAW_GEOSET)) / frames;
    state.counters["batches"] = double(RecCount(DDI_CMD_DRAW_BATCH)) / frames;
}
// 1000 models fill one depth layer of the grid, 10000 fill ten.
BENCHMARK(BM_ProcSceneFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One box geoset, cylinder model and quad model built and released per iteration.
void BM_BuildProcedural(benchmark::State& state) {
    ImgStartup();
    RecStart(RecProfile());
    RecSetCountOnly(true);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    HGrMaterial material = GrMaterialCreateColorPlain(0xFF808080);
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, centre[2] = {0, 0}, z[2] = {0, 1};
    const float rect[4] = {0, 0, 1, 1};
    for (auto _ : state) {
        // Each result is closed at once, so nothing piles up across iterations and the time
        // includes the release.
        HandleClose(GrBuildBoxGeoset(lo, hi));
        HandleClose(GrBuildRingModel(centre, 1, z, RING_RINGS, material));
        HandleClose(GrBuildQuadModel(rect, 0, 1, material));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 3);
    HandleClose(material);
    GrDeviceFlush(device);
    HandleClose(device);
    RecStop();
}
BENCHMARK(BM_BuildProcedural);

} // namespace
