// Item images: 500 item slots (the game's item image control, each with its slot background,
// icon, frame overlay and stack count) painted and drawn in one frame, against one frame that
// paints the same 500 icons with FrameAddImage from an image list holding them. The items' model
// files are in the bench's scratch archive, so no slot shows the download placeholder. Each side
// repaints every iteration; the other side is hidden meanwhile. Drawing goes through the graphics
// core onto the counting recording back end. Ratio = anchor time / ours (goal 0.5), in processor
// time of the calling thread. Release build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "benchframe.h"
#include "benchmaparchive.h"
#include "benchpair.h"

#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t SLOTS = 500;
constexpr uint32_t COLUMNS = 25;
constexpr float SIDE = 30;
constexpr uint32_t ICON_SIDE = 64;
constexpr uint32_t ICON_LAYER = 2;
constexpr uint32_t PAINT_LAYERS = 0x20;
constexpr uint32_t MODEL_FILE = 0x12345; // every item's model file, present in the archive

std::vector<HandleRec*>& Icons() {
    static std::vector<HandleRec*> s_icons;
    return s_icons;
}

HandleRec* ItemIcon(uint32_t item) {
    return item && item <= Icons().size() ? HandleDuplicate(Icons()[item - 1]) : nullptr;
}

const UiIconSources SOURCES = {ItemIcon, [](uint32_t, uint32_t) -> HandleRec* { return nullptr; },
                               [](uint32_t) -> HandleRec* { return nullptr; },
                               [](uint32_t) -> HandleRec* { return nullptr; }};

// A square icon of one colour, as the icon cache makes them.
HandleRec* IconTexture(uint32_t argb) {
    std::vector<uint32_t> pixels(ICON_SIDE * ICON_SIDE, argb);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{ICON_SIDE, ICON_SIDE}, 1, 0x30);
}

FrameRectF Cell(uint32_t i) {
    const float x = float(i % COLUMNS) * SIDE, y = float(i / COLUMNS) * SIDE;
    return {x, y, x + SIDE, y + SIDE};
}

// The anchor: one frame whose paint adds every icon of the list.
HFrameImageList s_list = nullptr;

uint32_t AnchorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT &&
        (static_cast<const FramePaintMsg*>(arg)->layers & PAINT_LAYERS)) {
        for (uint32_t i = 0; i < SLOTS; ++i) {
            const FrameRectF rect = Cell(i);
            FrameAddImage(hdr->frameId, &rect, s_list, i, ICON_LAYER, nullptr);
        }
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class ItemScene {
    // First made, last gone.
    BenchMapArchive m_archive;
    BenchFrameSystem m_system;

public:
    ItemScene() {
        m_ready = m_archive.Open("itemimage_bench.dat") &&
                  BenchMapArchive::Write(MODEL_FILE, std::vector<uint8_t>(16, 1));
        PrefStateReset();
        PrefGetState().initialized = 1;
        UiIconSetSourcesForTest(&SOURCES);
        auto& items = ItemCliCtx().items;
        items.resize(SLOTS + 1);
        for (uint32_t i = 0; i < SLOTS; ++i) {
            Icons().push_back(IconTexture(0xFF000000u | (i * 2654435761u >> 8)));
            auto item = std::make_unique<ItemCliItem>();
            item->id = i + 1;
            item->data.fileId = MODEL_FILE;
            item->quantity = uint16_t(1 + i % 40);
            items[i + 1] = std::move(item);
        }
        s_list = FrameImageListCreateEmpty(0, 0, 0, {ICON_SIDE, ICON_SIDE});
        for (uint32_t i = 0; i < SLOTS; ++i)
            FrameImageListBlitTexture(s_list, FrameImageListAllocImage(s_list), Icons()[i], {0, 0},
                                      0, 0);

        m_ours = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
        FrameSetRect(m_ours, {0, 0}, {1024, 768});
        for (uint32_t i = 0; i < SLOTS; ++i) {
            const GmCtlItemImageCreate create = {GM_CTL_ITEM_IMAGE_STACK_COUNT, 0, i + 1,
                                                 GM_CTL_ITEM_KIND_ITEM};
            const uint32_t slot = FrameCreate(m_ours, 0, 10 + i, GmCtlItemImageProc,
                                              reinterpret_cast<uintptr_t>(&create), nullptr);
            const FrameRectF cell = Cell(i);
            FrameSetRect(slot, {cell.x1, cell.y1}, {SIDE, SIDE});
            m_slots.push_back(slot);
        }
        m_anchor = FrameCreate(0, 0, 2, AnchorProc, 0, nullptr);
        FrameSetRect(m_anchor, {0, 0}, {1024, 768});
        BenchFrameStep(false);
        BenchAnswerDecodes();
    }
    ~ItemScene() {
        m_system.StopFrames();
        UiIconSetSourcesForTest(nullptr);
        UiIconReleaseAll();
        HandleClose(s_list);
        s_list = nullptr;
        for (HandleRec* icon : Icons())
            HandleClose(icon);
        Icons().clear();
        ItemCliCtx().items.clear();
        PrefStateReset();
    }
    bool Ready() const { return m_ready; }
    void Ours() {
        FrameShow(m_anchor, 0);
        FrameShow(m_ours, 1);
        for (uint32_t slot : m_slots)
            FrameInvalidate(slot);
        BenchFrameStep(false);
    }
    void Anchor() {
        FrameShow(m_ours, 0);
        FrameShow(m_anchor, 1);
        FrameInvalidate(m_anchor);
        BenchFrameStep(false);
    }

private:
    bool m_ready = false;
    uint32_t m_ours = 0;
    uint32_t m_anchor = 0;
    std::vector<uint32_t> m_slots;
};

void BM_ItemImages(benchmark::State& state) {
    ItemScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the scratch archive could not be written");
        return;
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { scene.Ours(); }, [&] { scene.Anchor(); });
    pair.Report(state, 0, "addimage");
}
BENCHMARK(BM_ItemImages)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
