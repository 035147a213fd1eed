// Frame system: render steps of a 2,000-frame tree with a fifth of it moving each step,
// against a plain recursive walk that only computes the same rectangles (the floor); and
// messages through a chain of four classes against a direct call of the top procedure.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

namespace {

constexpr int WINDOWS = 40;
constexpr int CHILDREN = 49; // 40 x (1 + 49) = 2,000 frames

// Every frame paints its background as a flat quad through the root class.
uint32_t Plain(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Naming the base class is the only message answered here; the rest go on to FrameDefProc.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// Returns each window followed directly by its 49 children, so the windows stand at indices 0, 50,
// 100 and so on.
std::vector<uint32_t> BuildTree() {
    std::vector<uint32_t> frames;
    for (int w = 0; w < WINDOWS; ++w) {
        uint32_t window = FrameCreate(0, 0, uint32_t(w), Plain, 0, nullptr);
        FrameSetRect(window, {float(w * 20), float(w * 10)}, {300, 200});
        frames.push_back(window);
        for (int c = 0; c < CHILDREN; ++c) {
            uint32_t child = FrameCreate(window, 0, uint32_t(c), Plain, 0, nullptr);
            // Children stand in rows of seven. The last one, c = 48, is in column 6 and row 6 at
            // (240, 150) and ends at (278, 173), still inside the 300 x 200 window.
            FrameSetRect(child, {float(c % 7) * 40, float(c / 7) * 25}, {38, 23});
            frames.push_back(child);
        }
    }
    return frames;
}

void RenderStep() {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
}

// The order of set-up matters: back end, device, drawing, then the frame system and its tree. The
// end takes them down in reverse, so no frame is left when the device goes.
void BM_FramePlaceAndDraw(benchmark::State& state) {
    ImgStartup(); // the flat colours' textures
    // Drawn through the core onto the recording back end, which only counts its records.
    RecStart(RecProfile());
    RecSetCountOnly(true);
    HandleRec* device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    FrameDrawSetDevice(device);
    IFrameResetForTests();
    IFrameSystemStart(1024, 768);
    std::vector<uint32_t> frames = BuildTree();
    // One untimed step first, so that the new tree's first placing and drawing stay out of the
    // figure.
    RenderStep();
    uint32_t step = 0;
    // Step 0 takes frames 0, 5, 10 and so on, step 1 takes 1, 6, 11, so five steps touch each
    // frame once. As 5 and 3 share no factor, a frame's x differs from its last visit: frame 0
    // gets 0 at step 0, 2 at step 5 and 1 at step 10. Its rectangle therefore really changes each
    // time.
    for (auto _ : state) {
        // A fifth of the frames change each step.
        for (size_t i = step % 5; i < frames.size(); i += 5)
            FrameSetRect(frames[i], {float(step % 3), float(i % 11)}, {38, 23});
        RenderStep();
        ++step;
    }
    // Counts the whole tree, moved or not, to match the walk below, which also visits every frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames.size()));
    IFrameResetForTests();
    FrameDrawSetDevice(nullptr);
    HandleClose(device);
    RecStop();
}
BENCHMARK(BM_FramePlaceAndDraw);

struct Node {
    FramePlacement placement;
    FrameRectF rect = {};
    std::vector<Node> children;
};

// A node's rectangle is set before its children's, since they are offset from its x1 and y1. Both
// corners are measured from that one point and the placement's first field is not read. Window 2
// at (40, 20) with child 8 at (40, 25), 38 x 23 in size, gives the child (80, 45) to (118, 68).
void Walk(Node& node, const FrameRectF& parent) {
    const FramePlacement& p = node.placement;
    node.rect = {parent.x1 + p.a, parent.y1 + p.b, parent.x1 + p.c, parent.y1 + p.d};
    for (Node& child : node.children)
        Walk(child, node.rect);
}

// Builds the same windows and children as BuildTree, by the same constants and formulas; a change
// to one layout must be made in the other for the floor to stay comparable.
void BM_RectWalkFloor(benchmark::State& state) {
    Node root;
    root.placement = {6, 0, 0, 1024, 768};
    for (int w = 0; w < WINDOWS; ++w) {
        Node window;
        // FrameSetRect is given a position and a size, but a placement here holds two corners,
        // hence the added 300 and 200.
        window.placement = {6, float(w * 20), float(w * 10), float(w * 20 + 300),
                            float(w * 10 + 200)};
        for (int c = 0; c < CHILDREN; ++c) {
            float x = float(c % 7) * 40, y = float(c / 7) * 25;
            window.children.push_back({{6, x, y, x + 38, y + 23}, {}, {}});
        }
        root.children.push_back(window);
    }
    for (auto _ : state) {
        Walk(root, {0, 0, 1024, 768});
        benchmark::DoNotOptimize(root.children.back().children.back().rect);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * WINDOWS * (1 + CHILDREN));
}
BENCHMARK(BM_RectWalkFloor);

uint32_t Class1(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Class2(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t Class3(const FrameMsgHdr* hdr, const void* arg, void* out);

// Each layer answers the base query itself, without adding to the result, and adds one to whatever
// FrameDefProc returns for other messages. The sum thus shows how many layers a message went
// through.
template <FrameProc BASE> uint32_t Layer(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BASE;
        return 0;
    }
    return 1 + FrameDefProc(hdr, arg, out);
}

// The null base ends the chain that runs from Class4 through Class3 and Class2 to here.
uint32_t Class1(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return Layer<nullptr>(hdr, arg, out);
}
uint32_t Class2(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return Layer<Class1>(hdr, arg, out);
}
uint32_t Class3(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return Layer<Class2>(hdr, arg, out);
}
uint32_t Class4(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return Layer<Class3>(hdr, arg, out);
}

// Needs no device, as nothing is drawn: one frame of Class4 is sent the same message over and
// over.
void BM_DispatchFourClasses(benchmark::State& state) {
    IFrameResetForTests();
    IFrameSystemStart(1024, 768);
    uint32_t id = FrameCreate(0, 0, 0, Class4, 0, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()));
    IFrameResetForTests();
}
BENCHMARK(BM_DispatchFourClasses);

// Returns 4 for the message, one for each of the four layers, without passing through any of them.
uint32_t DirectTop(const FrameMsgHdr* hdr, const void*, void*) {
    return hdr->msgId == FRAME_MSG_EX ? 4 : 0;
}

void BM_DirectCallFloor(benchmark::State& state) {
    uintptr_t slot = 0;
    // Filled by hand because no frame exists here; DirectTop reads only the message id.
    FrameMsgHdr hdr = {1, FRAME_MSG_EX, &slot, 0, 0, 3};
    FrameProc proc = DirectTop;
    // Hides the pointer's value from the compiler, so the call in the loop stays an indirect one
    // and is not inlined away.
    benchmark::DoNotOptimize(proc);
    for (auto _ : state)
        benchmark::DoNotOptimize(proc(&hdr, nullptr, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DirectCallFloor);

} // namespace
