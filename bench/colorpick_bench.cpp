// The colour picker: 64 guild-colour swatches in 8 rows whose selection moves on every frame, so
// the swatch let go and the one taken spring towards their new scales while the ones before
// settle, each frame repainted; against 64 frames that each paint one plain image from an image
// list of the picker's format, all repainted every frame. The anchor's images hold pixels: an
// image whose page was never filled draws nothing. Counting recording back end. Ratio = anchor time
// / ours (goal 0.6), in processor time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "benchframe.h"
#include "benchpair.h"

#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"

namespace {

constexpr uint32_t SWATCHES = 64;
constexpr uint32_t ROWS = 8;
constexpr float SIDE = 32;
constexpr uint32_t IMAGE_LAYER = 0;
// The picker's colour list: its format, texture operation and layer flags.
constexpr uint32_t IMAGE_FORMAT = 17;
constexpr uint32_t IMAGE_TEX_OP = 7;
constexpr uint32_t IMAGE_LAYER_FLAGS = 0x192;
constexpr uint32_t TEXTURE_FLAGS = 0x20;

HFrameImageList s_list = nullptr;

// The anchor's frames: one image of the list each, its cell by the frame's code.
uint32_t PlainImageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FrameRectF rect = static_cast<const FramePaintMsg*>(arg)->frame;
        FrameAddImage(hdr->frameId, &rect, s_list, FrameGetChildCode(hdr->frameId) % SWATCHES,
                      IMAGE_LAYER, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class PickerScene {
    // First made, last gone.
    BenchFrameSystem m_system;

public:
    PickerScene() {
        for (uint32_t i = 0; i < SWATCHES; ++i)
            m_colors.push_back(i * 4);
        const GmCtlColorPickCreate create = {m_colors.data(), 1,    0,
                                             SWATCHES,        ROWS, GM_CTL_COLOR_PICK_NONE};
        m_picker = FrameCreate(0, 0, 1, GmCtlColorPickProc, reinterpret_cast<uintptr_t>(&create),
                               u"Colors");
        FrameSetRect(m_picker, {100, 100}, {SWATCHES / ROWS * SIDE, ROWS * SIDE});

        s_list = FrameImageListCreateEmpty(IMAGE_FORMAT, IMAGE_TEX_OP, IMAGE_LAYER_FLAGS, {32, 32});
        std::vector<uint32_t> argb(32 * 32, 0xFF808080);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(argb.data())};
        HandleRec* pixels = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {32, 32}, 1, TEXTURE_FLAGS);
        const uint32_t rect[4] = {0, 0, 32, 32};
        for (uint32_t i = 0; i < SWATCHES; ++i)
            FrameImageListSetImage(s_list, FrameImageListAllocImage(s_list), {0, 0}, pixels, rect,
                                   0, 0);
        HandleClose(pixels);
        m_anchor = FrameCreate(0, 0, 2, nullptr, 0, nullptr);
        FrameSetRect(m_anchor, {100, 100}, {SWATCHES / ROWS * SIDE, ROWS * SIDE});
        for (uint32_t i = 0; i < SWATCHES; ++i) {
            const uint32_t image = FrameCreate(m_anchor, 0, i, PlainImageProc, 0, nullptr);
            FrameSetRect(image, {float(i % (SWATCHES / ROWS)) * SIDE, float(i / ROWS) * SIDE},
                         {SIDE, SIDE});
            m_images.push_back(image);
        }
        BenchFrameStep(false);
        BenchAnswerDecodes();
        // Each anchor frame draws its image: a model a frame, as each swatch's two images do.
        for (uint32_t image : m_images) {
            FramePoint size = {}, pos = {};
            HandleRec* material =
                FrameImageListGetImage(s_list, FrameGetChildCode(image), &size, &pos);
            if (!material)
                std::abort();
            HandleClose(material);
        }
    }
    ~PickerScene() {
        m_system.StopFrames();
        HandleClose(s_list);
        s_list = nullptr;
    }
    void Ours() {
        FrameShow(m_anchor, 0);
        FrameShow(m_picker, 1);
        m_selected = (m_selected + 1) % SWATCHES;
        FrameSendMsg(m_picker, GM_CTL_COLOR_PICK_MSG_SELECT, &m_selected, nullptr);
        for (uint32_t i = 0; i < SWATCHES; ++i)
            FrameInvalidate(FrameGetChild(m_picker, i));
        BenchFrameStep(false);
    }
    void Anchor() {
        FrameShow(m_picker, 0);
        FrameShow(m_anchor, 1);
        for (uint32_t image : m_images)
            FrameInvalidate(image);
        BenchFrameStep(false);
    }

private:
    std::vector<uint32_t> m_colors;
    uint32_t m_picker = 0;
    uint32_t m_anchor = 0;
    uint32_t m_selected = 0;
    std::vector<uint32_t> m_images;
};

void BM_ColorPicker(benchmark::State& state) {
    PickerScene scene;
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { scene.Ours(); }, [&] { scene.Anchor(); });
    pair.Report(state, 0, "images");
}
BENCHMARK(BM_ColorPicker)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
