// The colour picker: 64 guild-colour swatches in 8 rows whose selection moves on every frame, so
// the swatch let go and the one taken spring towards their new scales while the ones before
// settle, each frame repainted; against 64 frames that each paint one plain image from an image
// list, all repainted every frame. Counting recording back end. Ratio = anchor time / ours
// (goal 0.6), in processor time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchframe.h"
#include "benchpair.h"

#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"

namespace {

constexpr uint32_t SWATCHES = 64;
constexpr uint32_t ROWS = 8;
constexpr float SIDE = 32;
constexpr uint32_t IMAGE_LAYER = 0;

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

        s_list = FrameImageListCreateEmpty(0, 0, 0, {32, 32});
        for (uint32_t i = 0; i < SWATCHES; ++i)
            FrameImageListAllocImage(s_list);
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
