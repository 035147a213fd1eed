// Text and effects: a 40-character label built into a text model and closed (labels/s), glyph
// conversion of a whole page against memcpy of the page's bytes, and the fill of a 16,384
// quad particle cloud against memcpy of the same vertex bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/rtl/handle.h"
#include "benchpair.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grfontpage.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

namespace {

// The recording back end and one device, for the id objects the effects and pages make.
struct Device {
    // The recording back end must be started before GrDeviceCreate, so that the device is made on
    // it.
    Device() {
        ImgStartup();
        RecStart(RecProfile());
        device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        FontConverterRegisterAll();
    }
    // Undoes the set-up backwards: the device's handle goes while the back end it was made on is
    // still running.
    ~Device() {
        HandleClose(device);
        RecStop();
    }
    HGrDevice device;
};

// The 40 passed with the label is its length in characters, so the two must change together.
void BM_FontBuildLabel(benchmark::State& state) {
    Device device;
    HGrFont font = GrFontCreateDefault();
    const char16_t* label = u"Halvorn market, east gate: 40 chars long";
    const float pos[3] = {0, 0, 0}, clip[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
    // Closing the model inside the loop makes each iteration pay for building and releasing it,
    // and keeps models from piling up over a long run.
    for (auto _ : state)
        HandleClose(GrFontBuildModel(font, label, 40, 21, pos, clip, 0xFFFFFFFF, 0));
    state.SetItemsProcessed(int64_t(state.iterations()));
    HandleClose(font);
}
BENCHMARK(BM_FontBuildLabel);

void BM_FontConvertPage(benchmark::State& state) {
    const uint32_t effects = uint32_t(state.range(0));
    std::vector<uint8_t> coverage(256 * 256);
    // Gives the page varied coverage, wrapped to a byte: i = 8 gives 296 >> 3 = 37, and i = 100
    // gives 462, stored as 206.
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = uint8_t(i * 37 >> 3);
    // ARGB4444 takes two bytes a pixel, so the page and its copy hold 131,072 bytes each.
    std::vector<uint8_t> page(256 * 256 * 2), copy(page.size());
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    const uint8_t levels[4] = {0, 255, 255, 255};
    // No Device is made in this benchmark, so the converters its constructor would register are
    // registered here.
    FontConverterRegisterAll();
    FontBuildRamp(ramp.data(), GR_FORMAT_ARGB4444, 0xFFFFFFFF, levels);
    const uint8_t* source[1] = {coverage.data()};
    uint8_t* dest[1] = {page.data()};
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                FontConvert(dest, {0, 0}, 256, source, {256, 256}, 1, effects, ramp.data(), 2);
                benchmark::DoNotOptimize(page.data());
            },
            [&] {
                memcpy(copy.data(), page.data(), page.size());
                benchmark::DoNotOptimize(copy.data());
            });
    }
    pair.Report(state, double(page.size()), "memcpy");
    // An item is one pixel of the page, 65,536 an iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
}
// Each argument is handed to FontConvert as its effects value and gives a separate result.
BENCHMARK(BM_FontConvertPage)->Arg(0)->Arg(0x8)->Arg(0x40);

void BM_CloudFillQuads(benchmark::State& state) {
    // Declared first so that it outlives the cloud, whose handle is closed before this destructor
    // runs.
    Device device;
    const float zero[3] = {0, 0, 0};
    HGrCloud cloud =
        GrCloudCreate(0, 1, zero, zero, 0, {100, 100}, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_SPHERE, 1.0f / 8192, {0, 5}, zero, {0, 0}, {0, 0},
                      {0, 1}, {1, 1});
    const uint32_t enabled[1] = {1};
    // The updates come before the counts are read, because the buffers below are sized once from
    // the cloud as it then stands and the loop never updates it again.
    for (int i = 0; i < 3; ++i)
        GrCloudUpdate(cloud, 1, nullptr, 1, enabled);
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // The 24 is the size in bytes of a GR_FX_VERTEX_FVF vertex; a change of format in the Fill
    // call must change it too, or the buffer no longer fits.
    std::vector<uint8_t> vertices(size_t(ptr->GetVertexCount()) * 24), copy(vertices.size());
    std::vector<uint16_t> indices(ptr->GetIndexCount());
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                uint32_t transformed;
                ptr->Fill(ptr->GetVertexCount(), vertices.data(), GR_FX_VERTEX_FVF,
                          uint32_t(indices.size()), indices.data(), nullptr, nullptr, &transformed,
                          0);
                benchmark::DoNotOptimize(vertices.data());
            },
            [&] {
                memcpy(copy.data(), vertices.data(), vertices.size());
                benchmark::DoNotOptimize(copy.data());
            });
    }
    pair.Report(state, double(vertices.size() + 2 * indices.size()), "memcpy");
    HandleClose(cloud);
}
BENCHMARK(BM_CloudFillQuads);

} // namespace
