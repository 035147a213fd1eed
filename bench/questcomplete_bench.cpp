// The quest completion display's frame (its banner model with the light on, the haze pushed and
// popped, the depth cleared) against a frame that draws the same banner alone with ModelDraw in
// the same view (transforms, perspective, render call). Both are frames of the frame system on
// the count-only recording device, shown in turn; goal 0.8x or more. Processor time of the
// calling thread. Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "benchframe.h"
#include "benchmaparchive.h"
#include "benchpair.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/notice/gmquestcomplete.h"
#include "mdlgen.h"

namespace {

constexpr uint32_t BANNER = 301094; // the quest banner's file
constexpr uint32_t BANNER_SEQUENCE = 0x35E6AE29;
constexpr uint32_t BONES = 24, KEYS = 30; // a banner of cloth strips, each bone keyed
// Hours, so it plays throughout a run; key times are signed 32-bit in the file, and keys past
// 2^31 read as out of order and the whole file is refused.
constexpr uint32_t SEQUENCE_TICKS = 2000000000u;
constexpr uint32_t MODEL_FLAGS = 18;     // as the display makes it
constexpr uint32_t DISPLAY_STYLE = 0x80; // as the game view makes the display
constexpr float FIELD_OF_VIEW = 75.0f * 3.14159265f / 180.0f, FAR_PLANE = 1000;
constexpr float EYE[3] = {0, 250, -35}, TARGET[3] = {0, 0, 0}, UP[3] = {0, 0, -1};
constexpr float VIEW_RAY[3] = {0, -250 / 252.44f, 35 / 252.44f}; // the display's model view

// Strips of six chained bones, keyed in position and rotation over the one sequence.
MdlgenModel Banner() {
    MdlgenModel m;
    m.bones.clear();
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -float(b % 6);
        bone.flags = b && b % 6 == 0 ? 6 : 0;
        for (uint32_t k = 0; k < KEYS; ++k) {
            const uint32_t tick = k * (SEQUENCE_TICKS / (KEYS - 1));
            const float angle = 0.05f * float(k + b);
            bone.positions.push_back({tick, {0.01f * float(k), 0, 0, 0}});
            bone.rotations.push_back({tick, {0, 0, std::sin(angle), std::cos(angle)}});
        }
        m.bones.push_back(bone);
    }
    m.finalPop = int32_t((BONES - 1) % 6 + 1);
    m.sequences[0].id = BANNER_SEQUENCE;
    m.sequences[0].end = SEQUENCE_TICKS;
    m.boxes.clear();
    for (uint32_t b = 0; b < BONES; ++b)
        m.boxes.push_back({{-20, -2, -float(b) - 1}, {20, 2, -float(b)}, 0, b});
    return m;
}

// The anchor: the same banner file, played and drawn alone in the display's view.
HandleRec* s_model = nullptr;
TArray<HandleRec*> s_list;
uint64_t s_anchorDraws = 0;

uint32_t AnchorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Its own viewport, as the display has: the frame system sends render only to such frames.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg); query->styles)
            *query->styles |= FRAME_STYLE_CLIP;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER);
    if (hdr->msgId != FRAME_MSG_RENDER || !FrameIsShown(hdr->frameId))
        return FrameDefProc(hdr, arg, out);
    ++s_anchorDraws;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
    FrameSetPerspective(hdr->frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    s_list.SetCount(0);
    ModelPushView();
    ModelSetView(EYE, VIEW_RAY);
    ModelDraw(s_model, static_cast<const FrameRenderMsg*>(arg)->elapsed, &s_list, 0);
    ModelPopView();
    GrModelsSetFrustum(s_list.Count(), s_list.Ptr());
    GrDeviceRenderModels(nullptr, s_list.Count(), s_list.Ptr(), 0);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    return 0;
}

void BM_QuestCompleteFrame_vs_ModelDraw(benchmark::State& state) {
    BenchMapArchive archive; // opened before the frame system takes the thread's context
    if (!archive.Open("hv-questcomplete-bench.dat") ||
        !BenchMapArchive::Write(BANNER, MdlgenContainer(2, MdlgenStream0(Banner())))) {
        state.SkipWithError("cannot write the banner into a scratch archive");
        return;
    }
    BenchFrameSystem frames(BenchFrameDecoder(), BenchProps::INTERACTIVE);
    // Made as the game view makes it, handed the event that made it.
    const uint32_t display = FrameCreate(0, DISPLAY_STYLE, 8, GmQuestCompleteProc, 0, nullptr);
    FrameSetRect(display, {0, 0}, {1024, 768});
    const CharCliRewardEvent quest = {0, 0, nullptr};
    FrameSendMsg(display, UI_MSG_CHAR_COMPLETION_REWARD, &quest, nullptr);

    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(BANNER, path);
    const float origin[3] = {0, 0, 0};
    s_model = ModelCreate(path, origin, MODEL_FLAGS, nullptr);
    if (!s_model) {
        state.SkipWithError("the banner did not load");
        FrameDestroy(display);
        return;
    }
    ModelPlaySequenceById(s_model, BANNER_SEQUENCE, 4);
    const uint32_t anchor = FrameCreate(0, DISPLAY_STYLE, 9, AnchorProc, 0, nullptr);
    FrameSetRect(anchor, {0, 0}, {1024, 768});
    FrameShow(anchor, 0);
    BenchFrameStep(true);
    BenchAnswerDecodes();
    if (!FrameIsValid(display)) {
        state.SkipWithError("the display did not take the banner");
        FrameDestroy(anchor);
        HandleClose(s_model);
        return;
    }

    // Each side's frame hands the device one more draw batch (its banner) than a frame showing
    // neither; the first second of frames fills the performance ring of the last second.
    const auto batches = [&](uint32_t shown, uint32_t hidden) {
        FrameShow(hidden, 0);
        FrameShow(shown, 1);
        const uint32_t before = RecCount(DDI_CMD_DRAW_BATCH);
        BenchFrameStep(true);
        return RecCount(DDI_CMD_DRAW_BATCH) - before;
    };
    const auto warm = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    uint32_t hvBatches = 0, anchorBatches = 0;
    while (std::chrono::steady_clock::now() < warm) {
        hvBatches = batches(display, anchor);
        anchorBatches = batches(anchor, display);
    }
    FrameShow(display, 0);
    FrameShow(anchor, 0);
    const uint32_t before = RecCount(DDI_CMD_DRAW_BATCH);
    BenchFrameStep(true);
    const uint32_t noneBatches = RecCount(DDI_CMD_DRAW_BATCH) - before;
    state.counters["hv_batches"] = hvBatches;
    state.counters["anchor_batches"] = anchorBatches;
    if (hvBatches <= noneBatches || anchorBatches <= noneBatches) {
        state.SkipWithError("a side drew no banner");
        FrameDestroy(anchor);
        FrameDestroy(display);
        HandleClose(s_model);
        return;
    }

    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        if (!FrameIsValid(display)) {
            state.SkipWithError("the display ended before the run did");
            break;
        }
        pair.Run(
            [&] {
                FrameShow(anchor, 0);
                FrameShow(display, 1);
                BenchFrameStep(true);
            },
            [&] {
                FrameShow(display, 0);
                FrameShow(anchor, 1);
                BenchFrameStep(true);
            });
    }
    pair.Report(state, 0, "modeldraw");
    state.counters["anchor_draws"] = double(s_anchorDraws);

    FrameDestroy(anchor);
    if (FrameIsValid(display))
        FrameDestroy(display);
    BenchFrameStep(true);
    s_list.Clear();
    HandleClose(s_model);
    s_model = nullptr;
    frames.StopFrames();
    ModelShutdown();
}
BENCHMARK(BM_QuestCompleteFrame_vs_ModelDraw)->Unit(benchmark::kMicrosecond);

} // namespace
