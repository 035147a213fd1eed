/*
 * Drives frames through whole steps and checks what reaches the recorded drawing calls, the
 * message log and the render list. Most tests build a small tree, run a step to settle the first
 * paint, clear the record and then make one change, so what is recorded next belongs to that
 * change. PaintProc supplies quads through FrameRootProc, and hooks on single frames stand in for
 * special handlers. Models appear as m0, m1 and so on in the order they are made, so the expected
 * lines depend on the order of painting.
 */
#include "engine/frame/frtest.h"

#include <set>

namespace {

using namespace frtest;
using FrameDraw = FrameTest;

// Draw lines of the last step from the first viewport on, without the device calls.
std::vector<std::string> DisplayList() {
    std::vector<std::string> out;
    for (const std::string& line : T().draws) {
        if (line.rfind("viewport", 0) == 0 || line.rfind("render", 0) == 0)
            out.push_back(line);
    }
    return out;
}

// A class that paints one quad per frame through the root class: element 0 in layer 0 and,
// for frames with user data 1, a quad in layer 6 too.
uint32_t PaintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Naming FrameRootProc as the base is what turns the element 0 message of each paint into a
    // quad; without it the frames would have no layer 0 model.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT && FrameGetUserData(hdr->frameId) == 1) {
        auto* paint = static_cast<const FramePaintMsg*>(arg);
        // Drawing into a layer outside the paint's mask would trip the assertion in
        // FrameAddModels, so the mask is tested first.
        if (paint->layers & (1u << 6)) {
            FrameRectF r = {0, 0, 5, 5};
            FrameDrawElement(hdr->frameId, 9, 0, &r, 6, nullptr);
        }
    }
    return LogProc(hdr, arg, out);
}

TEST_F(FrameDraw, TreeOfFramesDrawsItsLayersInOrder) {
    uint32_t window = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 384});
    // Its quad is expected at 0,0 although the frame sits at 10,10: models are in the client space
    // of their own frame and get their position when bound.
    uint32_t button = FrameCreate(window, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(button, {10, 10}, {100, 20});
    FrameSetUserData(button, 1);
    T().draws.clear();
    Step();
    std::vector<std::string> quads;
    for (const std::string& line : T().draws) {
        if (line.rfind("quad", 0) == 0)
            quads.push_back(line);
    }
    // The colours come from the layer: 0 gives FF000000 and 6 gives FFFFFFFF.
    EXPECT_EQ(quads, (std::vector<std::string>{"quad m0 0,0,512,384 FF000000 sort 0",
                                               "quad m1 0,0,100,20 FF000000 sort 0",
                                               "quad m2 0,0,5,5 FFFFFFFF sort 0"}));
    EXPECT_EQ(DisplayList(), (std::vector<std::string>{"viewport 0,0,1,1", "render m0", "render m1",
                                                       "render m2", "viewport 0,0,1,1"}))
        << "one viewport for all; the child's key differs from its parent's, and its layer 6 "
           "is a batch of its own after its layer 0";
    T().draws.clear();
    Step();
    EXPECT_TRUE(std::none_of(T().draws.begin(), T().draws.end(), [](const std::string& l) {
        return l.rfind("quad", 0) == 0;
    })) << "nothing changed: nothing is painted again";
    EXPECT_EQ(DisplayList().size(), 5u) << "the cached command list is replayed";
}

TEST_F(FrameDraw, HiddenAndSuppressibleFrames) {
    uint32_t a = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(a, {0, 0}, {10, 10});
    uint32_t child = FrameCreate(a, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(child, {0, 0}, {5, 5});
    // Only the child is taken out of suppression; the parent keeps the state it was created with.
    FrameSetSuppressible(child, 0);
    Step();
    // The root, the parent and the child; below, a size of 1 means the root alone.
    EXPECT_EQ(IFrameRenderGetList().size(), 3u);
    FrameShow(a, 0);
    Step();
    EXPECT_EQ(IFrameRenderGetList().size(), 1u) << "a hidden frame's subtree is absent";
    FrameShow(a, 1);
    FrameShowSuppressible(0);
    Step();
    const auto& list = IFrameRenderGetList();
    EXPECT_EQ(std::count(list.begin(), list.end(), FrameLookup(a)), 0) << "suppressed";
    EXPECT_EQ(std::count(list.begin(), list.end(), FrameLookup(child)), 1) << "its child is not";
    // Brings the shared counter from -1 back to 0, which is why the answer is 1.
    EXPECT_EQ(FrameShowSuppressible(1), 1u);
}

TEST_F(FrameDraw, AResizedFrameRepaintsItselfAndOnlyTheChildrenItResizes) {
    uint32_t parent = FrameCreate(0, FRAME_STYLE_CLIP, 1, PaintProc, 0, nullptr);
    FrameSetRect(parent, {0, 0}, {100, 100});
    uint32_t fixed = FrameCreate(parent, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(fixed, {10, 10}, {50, 50});
    uint32_t grandchild = FrameCreate(fixed, 0, 3, PaintProc, 0, nullptr);
    FrameSetRect(grandchild, {0, 0}, {5, 5});
    Step();
    // The first paints are done and forgotten here, so the counts below belong to the resize
    // alone.
    T().log.clear();
    // The child spans 10 to 60 across, so the new width of 30 cuts its clip rectangle but not its
    // size.
    FrameSetRect(parent, {0, 0}, {30, 100}); // now clips the child
    Step();
    EXPECT_EQ(Count(parent, FRAME_MSG_PAINT), 1u);
    EXPECT_EQ(Count(fixed, FRAME_MSG_PAINT), 0u) << "same size: its models are only re-bound";
    EXPECT_EQ(Count(grandchild, FRAME_MSG_PAINT), 0u);
    T().log.clear();
    FrameSetRect(fixed, {10, 10}, {40, 50});
    Step();
    EXPECT_EQ(Count(fixed, FRAME_MSG_PAINT), 1u);
    EXPECT_EQ(Count(parent, FRAME_MSG_PAINT), 0u);
    EXPECT_EQ(Count(grandchild, FRAME_MSG_PAINT), 0u);
    T().log.clear();
    // Both changes fall before the step and merge in the repaint queue, hence a single paint.
    FrameShow(fixed, 0);
    FrameShow(fixed, 1);
    Step();
    EXPECT_EQ(Count(grandchild, FRAME_MSG_PAINT), 1u) << "shown again: the whole subtree paints";
}

TEST_F(FrameDraw, SiblingDepthGroupsGetHigherKeys) {
    uint32_t parent = MakeAt(0, 0, 0, 100, 100);
    uint32_t low = MakeAt(parent, 0, 0, 10, 10);
    uint32_t lowChild = MakeAt(low, 0, 0, 5, 5);
    uint32_t high = MakeAt(parent, 0, 0, 10, 10);
    FrameSetDepth(high, 1);
    Step();
    // The sibling with the greater depth must come after the whole subtree of the lower one, not
    // just after the frame itself.
    EXPECT_GT(IFrameRenderGetKey(FrameLookup(high)), IFrameRenderGetKey(FrameLookup(lowChild)));
    EXPECT_EQ(IFrameRenderGetKey(FrameLookup(low)), IFrameRenderGetKey(FrameLookup(parent)) + 1);
}

// The list is in key order; frames of one key stay in the order the walk met them (many
// siblings, so a sort that is not stable would mix them), and overlays follow by depth.
TEST_F(FrameDraw, FramesOfOneKeyKeepTheirWalkOrderAndOverlaysFollowByDepth) {
    const uint32_t parent = MakeAt(0, 0, 0, 100, 100);
    std::vector<uint32_t> children, grandchildren;
    // Each child gets its grandchild at once, so creation order alternates between the levels,
    // while the expected list has all children before all grandchildren.
    for (int i = 0; i < 40; ++i) {
        children.push_back(MakeAt(parent, float(i), 0, 2, 2));
        grandchildren.push_back(MakeAt(children.back(), 0, 0, 1, 1));
    }
    std::vector<uint32_t> overlays;
    for (int32_t depth : {2, -1, 0, -1}) {
        overlays.push_back(MakeAt(0, 0, 0, 10, 10, FRAME_STYLE_OVERLAY));
        FrameSetDepth(overlays.back(), depth);
    }
    Step();
    std::vector<uint32_t> expected = {FrameGetRoot()->id, parent};
    expected.insert(expected.end(), children.begin(), children.end());
    expected.insert(expected.end(), grandchildren.begin(), grandchildren.end());
    // Depths by index are 2, -1, 0, -1. Sorted they give 1 and 3, equal and so in creation order,
    // then 2, then 0.
    for (size_t i : {1, 3, 2, 0})
        expected.push_back(overlays[i]);
    std::vector<uint32_t> listed;
    for (const Frame* frame : IFrameRenderGetList())
        listed.push_back(frame->id);
    EXPECT_EQ(listed, expected);
}

TEST_F(FrameDraw, OpacityFadesAndTransparentFramesLeaveTheList) {
    uint32_t id = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {10, 10});
    Step();
    FrameSetOpacity(id, 0.5f);
    // Applied to the existing model right away, without a step: 0.5 * 255 rounds to 128.
    EXPECT_NE(std::find(T().draws.begin(), T().draws.end(), "opacity m0 128"), T().draws.end());
    // No restart flag, so the fade picks up at 0.5, which is 1 second into its 2.
    FrameFade(id, 0, 1, 2, 0);
    // Four steps of a quarter second complete the fade; the other two check that the value stays
    // at its target.
    for (int i = 0; i < 6; ++i)
        Step(250); // one second at most per step
    EXPECT_FLOAT_EQ(FrameGetOpacity(id), 1.0f) << "from 0.5 the fade takes one second";
    FrameSetOpacity(id, 0);
    // Holds before the next step, as ApplyOpacity sets the state at once; the step then leaves the
    // root alone in the list.
    EXPECT_TRUE(FrameTestState(FrameLookup(id), FRAME_STATE_TRANSPARENT));
    Step();
    EXPECT_EQ(IFrameRenderGetList().size(), 1u);
    T().log.clear();
    FrameSetOpacity(id, 1);
    Step();
    EXPECT_EQ(Count(id, FRAME_MSG_PAINT), 1u) << "visible again: painted again";
    // With zero seconds the fade ends in the first step, which only queues the frame for
    // destruction; the second step carries it out.
    FrameFade(id, 1, 0, 0, FRAME_FADE_DESTROY);
    Step();
    EXPECT_TRUE(FrameIsValid(id));
    Step();
    EXPECT_FALSE(FrameIsValid(id)) << "destroyed one step after the fade ended";
}

// Frames that come and go (floaters, list items) paint into the layer storage of frames gone
// before them: a first paint then allocates nothing, and draws only the new frame's models.
TEST_F(FrameDraw, AFramesFirstPaintTakesTheLayerStorageOfAFrameGone) {
    uint32_t window = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {100, 100});
    uint32_t old = FrameCreate(window, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(old, {0, 0}, {20, 20});
    FrameSetUserData(old, 1); // layers 0 and 6
    Step();
    const auto& before = FrameLookup(old)->content.layers;
    // Painting layer 6 makes the list 7 long; layers 1 to 5 stay empty and own no storage.
    ASSERT_EQ(before.size(), 7u);
    // Plain addresses are copied, because the reference to the layers does not outlive the frame.
    const std::set<const void*> storage = {before.data(), before[0].data(), before[6].data()};
    FrameDestroy(old);
    Step();
    // The window took the first model, so these two are the old frame's quads of layers 0 and 6.
    EXPECT_EQ(T().refs[0x101], 0) << "the frame gone released its models";
    EXPECT_EQ(T().refs[0x102], 0);

    uint32_t fresh = FrameCreate(window, 0, 3, PaintProc, 0, nullptr);
    FrameSetRect(fresh, {30, 30}, {20, 20});
    FrameSetUserData(fresh, 1);
    T().draws.clear();
    Step();
    const auto& after = FrameLookup(fresh)->content.layers;
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[0].size(), 1u) << "only its own models";
    EXPECT_EQ(after[6].size(), 1u);
    // Checks membership, not the same slot: spares are taken from the back, so the buffer of the
    // old layer 6, stored last, goes to the new layer 0.
    for (const void* held :
         {static_cast<const void*>(after.data()), static_cast<const void*>(after[0].data()),
          static_cast<const void*>(after[6].data())})
        EXPECT_EQ(storage.count(held), 1u) << "storage the frame gone left";
    // m0 is still the window's first quad, so the parent was not painted again.
    EXPECT_EQ(DisplayList(), (std::vector<std::string>{"viewport 0,0,1,1", "render m0", "render m3",
                                                       "render m4", "viewport 0,0,1,1"}));
}

TEST_F(FrameDraw, OpacityByMessageIsNotAppliedToModels) {
    uint32_t id = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {10, 10});
    FrameSetOpacityByMessage(id, 1);
    Step();
    T().draws.clear();
    // Takes the message branch of ApplyOpacity, so the log gains one entry and no opacity call
    // reaches the models.
    FrameSetOpacity(id, 0.25f);
    EXPECT_EQ(Count(id, FRAME_MSG_OPACITY), 1u);
    EXPECT_TRUE(T().draws.empty());
    FrameSetOpacity(id, 0.25f);
    EXPECT_EQ(Count(id, FRAME_MSG_OPACITY), 1u) << "the same value does nothing";
}

TEST_F(FrameDraw, SelfInvalidatingPaintDoesNotHangTheStep) {
    uint32_t id = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {10, 10});
    // Invalidates from inside each paint, so the repaint queue would not run empty without the
    // limit per step.
    T().hooks[id] = [id](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_PAINT)
            FrameInvalidate(id);
        return ~0u;
    };
    Step();
    // The third turn of the frame within the step is put off and queued again at its end, which
    // gives the next step two paints as well.
    EXPECT_EQ(Count(id, FRAME_MSG_PAINT), 2u) << "painted again once, then left for the next step";
    Step();
    EXPECT_EQ(Count(id, FRAME_MSG_PAINT), 4u);
}

TEST_F(FrameDraw, CaretLayerShowsOnlyForTheFocus) {
    uint32_t id = FrameCreate(0, 0, 1, RootedProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {10, 10});
    // The quad of layer 0 is made first as m0, so the caret is m1.
    T().hooks[id] = [id](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_PAINT &&
            (static_cast<const FramePaintMsg*>(arg)->layers & (1u << 7))) {
            FrameRectF r = {0, 0, 1, 8};
            FrameDrawElement(id, 9, 0, &r, 7, nullptr);
        }
        return ~0u;
    };
    T().draws.clear();
    Step();
    // The frame is not the caret frame when the model is added, so FrameAddModels hides it at
    // once.
    EXPECT_NE(std::find(T().draws.begin(), T().draws.end(), "show m1 0"), T().draws.end())
        << "the caret of a frame without the focus stays hidden";
    FrameSetFocus(id);
    // The focus change shows the existing model directly; no step or repaint comes between.
    EXPECT_EQ(T().draws.back(), "show m1 1");
}

TEST_F(FrameDraw, ClipFramesGetTheRenderMessageInTheirViewport) {
    // A left edge of 256 is expected as 0.25: the viewport is given in fractions of a screen 1024
    // wide.
    uint32_t view = MakeAt(0, 256, 192, 512, 384, FRAME_STYLE_CLIP);
    FrameRenderMsg seen = {};
    T().hooks[view] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_RENDER)
            seen = *static_cast<const FrameRenderMsg*>(arg);
        return ~0u;
    };
    Step(16);
    EXPECT_FLOAT_EQ(seen.viewport[0], 0.25f);
    EXPECT_FLOAT_EQ(seen.viewport[3], 0.75f);
    FrameSetRenderCallback(view, 0);
    // Emptied so that a zero afterwards proves no message came; a delivered one would bring 0.25
    // again.
    seen = {};
    Step(16);
    EXPECT_FLOAT_EQ(seen.viewport[0], 0.0f) << "suspended render callback";
}

} // namespace
