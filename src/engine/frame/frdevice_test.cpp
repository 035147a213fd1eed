/*
 * Runs frames through the real drawing operations onto a recording back end, then checks the
 * recorded draw commands and the models' internals. FrameDevice brings up imaging, recorder and
 * device before the frames; FrameKeptRun adds a window with three children whose label lives in
 * shared static storage. Most checks follow one rhythm: step until the scene is settled, clear the
 * records, step again, and read what that last step recorded. Binding checks compare each model's
 * frustum bit for bit with one built through the transform stack on a probe model. Image list and
 * input method checks use the same device without stepping any frames.
 */
#include "engine/frame/frtest.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/rtl/handle.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace frdevice_test {

namespace {

using namespace frtest;

// Frames drawn through the graphics core's draw models onto the recording back end.
class FrameDevice : public FrameTest {
protected:
    // The order matters: the recorder has to be running when the device is created, and the device
    // has to be set before FrameTest::SetUp, so that frames made from there on find one to draw
    // with.
    void SetUp() override {
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        // A fatal assertion returns from SetUp at once, so TearDown can run with m_device still
        // null and has to test it.
        ASSERT_TRUE(m_device);
        FrameDrawSetDevice(m_device);
        FrameTest::SetUp();
    }
    // FrameDrawSetOps reads a null table as its built-in one, the table that draws through the
    // device.
    const FrameDrawOps* Ops() override { return nullptr; }
    // Undoes SetUp backwards. The frames go while the device is still set, and the device is unset
    // before its handle is closed, because unsetting it releases the pooled text, snapshots and
    // colour materials made with it.
    void TearDown() override {
        FrameTest::TearDown();
        FrameDrawSetDevice(nullptr);
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    // The ids of the models drawn, in record order, and the viewports set.
    std::vector<uint32_t> Drawn() {
        // The first word of a geoset draw record is the id that Id() reads from a model, so the
        // two can be compared. Repeated draws are kept as repeated ids, which lets callers count
        // them.
        std::vector<uint32_t> ids;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_DRAW_GEOSET)
                ids.push_back(r.words[0]);
        }
        return ids;
    }
    // Gives a copy of the frame's model list for one layer, or an empty list if the frame has no
    // such layer. The frame must exist, and a caller that indexes the result must know that
    // something was painted there.
    static std::vector<HandleRec*> Layer(uint32_t frameId, uint32_t layer) {
        const auto& layers = FrameLookup(frameId)->content.layers;
        return layer < layers.size() ? layers[layer] : std::vector<HandleRec*>{};
    }
    static uint32_t Id(HandleRec* model) { return IGrModelFromHandle(model)->m_id; }

    HandleRec* m_device = nullptr;
};

// Serves as the frame procedure for plain frames. It names FrameRootProc as the base, and paints
// content of its own just for frames whose user data is 1; everything, painted or not, then goes
// on to FrameDefProc.
uint32_t PaintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    // Bit 0x40 is 1 << 6, the bit for layer 6, which is also the layer passed to the text and
    // outline calls below. A paint message for other layers adds nothing here.
    if (hdr->msgId == FRAME_MSG_PAINT && FrameGetUserData(hdr->frameId) == 1 &&
        (static_cast<const FramePaintMsg*>(arg)->layers & 0x40)) {
        FrameRectF rect = {0, 0, 100, 20};
        FrameAddText(hdr->frameId, u"OK", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6);
        FrameOutline outline = {hdr->frameId, {0, 0, 100, 20}, 0xFFFFFFFF, 0xFFFFFFFF, 6, nullptr};
        FrameAddOutline(&outline);
    }
    return FrameDefProc(hdr, arg, out);
}

// Expects one background each for window and button, and a text line and an outline on the
// button's layer 6: four models. The recorded step then holds five draws, the fifth being the
// cursor.
TEST_F(FrameDevice, ContentIsDrawnAsTaggedCoreModels) {
    uint32_t window = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 384});
    uint32_t button = FrameCreate(window, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(button, {10, 10}, {100, 20});
    FrameSetUserData(button, 1);
    Step();
    // Dropping the records of the first step leaves just the second one, in which nothing changed,
    // so what is found was drawn from cached batches.
    RecClear();
    Step();
    std::vector<HandleRec*> models = {Layer(window, 0)[0], Layer(button, 0)[0]};
    for (HandleRec* model : Layer(button, 6))
        models.push_back(model);
    ASSERT_EQ(models.size(), 4u) << "backgrounds, one text line and the outline";
    for (HandleRec* model : models) {
        CIGrModel* ptr = IGrModelFromHandle(model);
        // The tag and the layer are the values of FRAME_MODEL_TAG and FRAME_MODEL_LAYER in
        // frdraw.cpp and have to change together with them.
        EXPECT_EQ(ptr->m_debugId, 0x66726D65u) << "every frame model carries the frame tag";
        EXPECT_EQ(ptr->m_layer, 6u);
        EXPECT_EQ(ptr->m_cachedCount, 1u) << "held by the render cache's batches";
    }
    std::vector<uint32_t> drawn = Drawn();
    std::vector<uint32_t> expected;
    for (HandleRec* model : models)
        expected.push_back(Id(model));
    // Both lists are sorted because std::includes needs sorted ranges; the order of drawing is
    // therefore not checked here.
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), expected.begin(), expected.end()))
        << "a step without changes replays the cached batches";
    EXPECT_EQ(drawn.size(), expected.size() + 1)
        << "and the software cursor: the device reports no hardware cursor";

    // One step lets the cache drop the destroyed button's models, and the records are cleared
    // after it, so the counts below describe a step in which the button is already gone.
    FrameDestroy(button);
    Step();
    RecClear();
    Step();
    drawn = Drawn();
    EXPECT_EQ(drawn.size(), 2u) << "the window and the cursor";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), Id(Layer(window, 0)[0])), 1)
        << "the destroyed frame's models are released after the cache lets them go";
}

// The backdrop belongs to the modal frame but is not among its layer lists, so it is fetched with
// IFrameBackdropModel and looked up by id. A count of exactly 1 also rules out drawing it twice.
TEST_F(FrameDevice, AModalFramesBackdropIsDrawnOverTheScreen) {
    uint32_t window = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 384});
    uint32_t modal = FrameCreate(window, FRAME_STYLE_MODAL, 2, PaintProc, 0, nullptr);
    FrameSetRect(modal, {100, 100}, {200, 100});
    Step();
    RecClear();
    Step();
    HandleRec* backdrop = IFrameBackdropModel(FrameLookup(modal));
    ASSERT_TRUE(backdrop);
    std::vector<uint32_t> drawn = Drawn();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), Id(backdrop)), 1)
        << "the backdrop is drawn through the same projection as the frame's own content";
}

// The pointer is borrowed from the model: no reference is added, so it should be used before the
// model is bound elsewhere or released.
IGrFrustum* FrustumOf(HandleRec* model) {
    return IGrModelFromHandle(model)->m_frustum;
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different, and so does
// the smallest rounding difference.
bool SameBits(const void* a, const void* b, size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// The snapshot the transform stack gives for a place: the clip's orthographic projection (none
// for an empty clip), the view translated to the origin; bound to probe.
IGrFrustum* StackFrustum(HandleRec* probe, const FrameRectF& clip, FramePoint origin) {
    // Both stacks are reset first, so the result does not depend on what earlier drawing left
    // there. For the clip {5, 5, 5, 9} the width is 0, the block below is skipped and the
    // projection stays the identity.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    if (clip.x2 > clip.x1 && clip.y2 > clip.y1) {
        const float rect[4] = {clip.x1, clip.y1, clip.x2, clip.y2};
        // The depth of 1 must equal ORTHO_DEPTH in frdraw.cpp, or the projections could not match
        // bit for bit.
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
    }
    const float offset[3] = {origin.x, origin.y, 0};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, offset);
    // Captures the current view and projection into the probe. The next call rebinds the same
    // probe, so a result has to be compared before StackFrustum is called again.
    GrModelSetFrustum(probe);
    return FrustumOf(probe);
}

// Matrices, planes, corners and length, bit for bit.
::testing::AssertionResult SameSnapshot(const IGrFrustum* a, const IGrFrustum* b) {
    // The null check comes first because everything below reads through both pointers. Each
    // failure names the part that differs, so a mismatch can be told apart as view, projection or
    // derived geometry.
    if (!a || !b)
        return ::testing::AssertionFailure() << "a model without a frustum";
    if (!SameBits(&a->m_view, &b->m_view, sizeof(GrMatrix)))
        return ::testing::AssertionFailure() << "views differ";
    if (!SameBits(&a->m_projection, &b->m_projection, sizeof(GrMatrix)))
        return ::testing::AssertionFailure() << "projections differ";
    if (!SameBits(a->m_planes, b->m_planes, sizeof(a->m_planes)) ||
        !SameBits(a->m_corners, b->m_corners, sizeof(a->m_corners)) ||
        !SameBits(&a->m_length, &b->m_length, sizeof(float)))
        return ::testing::AssertionFailure() << "planes, corners or length differ";
    // A snapshot with occluders is more than the bare projection of a place, so a single occluder
    // on either side is a failure even if both have the same ones.
    if (a->m_occluders.Count() || b->m_occluders.Count())
        return ::testing::AssertionFailure() << "occluders";
    return ::testing::AssertionSuccess();
}

// Binds six places in two rounds without a step between them. No step means the table of shared
// snapshots is not emptied, so the second round must find the snapshots of the first.
TEST_F(FrameDevice, EveryPlaceGetsTheSnapshotTheTransformStackGives) {
    struct Place {
        const char* name;
        FrameRectF clip;
        FramePoint origin;
    };
    // The first two places share a clip and differ in origin, and so do the 1024 x 768 pair, which
    // separates reuse of a projection from reuse of a whole snapshot. The rest cover fractions, a
    // signed zero and a clip without width.
    const Place places[] = {
        {"window", {10, 20, 110, 70}, {10, 20}},
        {"same clip, another origin", {10, 20, 110, 70}, {30, 20}},
        {"fractional", {0.5f, 0.25f, 333.75f, 200.125f}, {17.5f, 3.25f}},
        {"negative and signed zero origin", {0, 0, 1024, 768}, {-0.0f, -3}},
        {"empty clip", {5, 5, 5, 9}, {5, 5}},
        {"screen", {0, 0, 1024, 768}, {0, 0}},
    };
    const FrameDrawOps* ops = FrameDrawGetOps();
    HandleRec* probe = ops->colorQuad({0, 0, 10, 10}, 0xFF102030, 0);
    std::vector<HandleRec*> models;
    // Each place twice, the second round after every other place came between.
    for (int round = 0; round < 2; ++round) {
        for (const Place& place : places) {
            models.push_back(ops->colorQuad({0, 0, 10, 10}, 0xFF102030, 0));
            ops->bind(models.back(), place.clip, place.origin);
        }
    }
    for (size_t i = 0; i < models.size(); ++i) {
        // The models were added round by round, so the index wraps by the number of places: model
        // 7 is the second binding of place 1 and must hold the same pointer as model 1.
        const Place& place = places[i % std::size(places)];
        SCOPED_TRACE(place.name);
        EXPECT_TRUE(
            SameSnapshot(FrustumOf(models[i]), StackFrustum(probe, place.clip, place.origin)));
        if (i >= std::size(places)) {
            EXPECT_EQ(FrustumOf(models[i]), FrustumOf(models[i - std::size(places)]))
                << "one place, one snapshot in a step";
        }
    }
    EXPECT_NE(FrustumOf(models[0]), FrustumOf(models[1])) << "another origin, another view";
    for (HandleRec* model : models)
        ops->release(model);
    ops->release(probe);
}

// Sharing depends on the stamp noted when a snapshot entered the table. Once the snapshot is
// touched the stamps differ, and the next bind to the same place has to build a new one.
TEST_F(FrameDevice, AChangedSnapshotIsNotSharedAgain) {
    const FrameDrawOps* ops = FrameDrawGetOps();
    HandleRec* models[3];
    for (HandleRec*& model : models)
        model = ops->colorQuad({0, 0, 10, 10}, 0xFF102030, 0);
    const FrameRectF clip = {10, 20, 110, 70};
    ops->bind(models[0], clip, {10, 20});
    ops->bind(models[1], clip, {10, 20});
    ASSERT_EQ(FrustumOf(models[0]), FrustumOf(models[1]));
    // This stamp is the model's, not the frustum's. It has to stay the same when the model is
    // given the snapshot it already holds.
    const uint64_t stamp = IGrModelFromHandle(models[1])->m_stamp;
    ops->bind(models[1], clip, {10, 20});
    EXPECT_EQ(IGrModelFromHandle(models[1])->m_stamp, stamp)
        << "bound again to its own snapshot: nothing for render batching to redo";
    FrustumOf(models[0])->Touch(); // as occluders put on it would
    ops->bind(models[2], clip, {10, 20});
    EXPECT_NE(FrustumOf(models[2]), FrustumOf(models[0]));
    HandleRec* probe = ops->colorQuad({0, 0, 10, 10}, 0xFF102030, 0);
    // The replacement must be a correct snapshot of the place too, not merely a different pointer.
    EXPECT_TRUE(SameSnapshot(FrustumOf(models[2]), StackFrustum(probe, clip, {10, 20})));
    for (HandleRec* model : models)
        ops->release(model);
    ops->release(probe);
}

// Pointer comparison shows whether a frame was bound again, and expectBoundAt shows whether the
// binding is right. Each phase changes one thing about the place, or nothing, and takes a step
// before looking.
TEST_F(FrameDevice, AFrameIsBoundAgainOnlyWhenItsPlaceChanges) {
    uint32_t window = FrameCreate(0, FRAME_STYLE_CLIP, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 384});
    uint32_t button = FrameCreate(window, FRAME_STYLE_CLIP, 2, PaintProc, 0, nullptr);
    FrameSetRect(button, {10, 10}, {100, 20});
    FrameSetUserData(button, 1);
    Step();
    HandleRec* probe = FrameDrawGetOps()->colorQuad({0, 0, 10, 10}, 0xFF102030, 0);
    // The background (layer 0) goes by the window's clip, the text (layer 6) by the button's own.
    auto expectBoundAt = [&](FramePoint corner, const FrameRectF& windowClip) {
        // The lookup is repeated on each call because the button's rectangle changes between
        // phases, and its clip is the expected one for layer 6.
        const Frame* b = FrameLookup(button);
        EXPECT_TRUE(
            SameSnapshot(FrustumOf(Layer(button, 0)[0]), StackFrustum(probe, windowClip, corner)));
        EXPECT_TRUE(SameSnapshot(FrustumOf(Layer(button, 6)[0]),
                                 StackFrustum(probe, b->rect.clip, corner)));
    };
    expectBoundAt({10, 10}, {0, 0, 512, 384});
    IGrFrustum* first = FrustumOf(Layer(button, 0)[0]);

    // Setting the same rectangles again must not cause a new binding, so the pointer noted above
    // has to survive the step.
    FrameSetRect(button, {10, 10}, {100, 20});
    FrameSetRect(window, {0, 0}, {512, 384});
    Step();
    EXPECT_EQ(FrustumOf(Layer(button, 0)[0]), first) << "placed again where it was";

    // The button sits at {10, 10} inside the window, so moving the window to x = 5 puts its corner
    // at 15 and the window's clip at 5 to 517.
    FrameSetRect(window, {5, 0}, {512, 384});
    Step();
    EXPECT_NE(FrustumOf(Layer(button, 0)[0]), first);
    expectBoundAt({15, 10}, {5, 0, 517, 384});

    FrameSetRect(window, {5, 0}, {300, 384}); // the button's own clip stays as it was
    Step();
    // The corner is unchanged and just the window's right edge moves, to 5 + 300 = 305. The
    // background still has to follow, although neither the button's origin nor its own clip
    // changed.
    expectBoundAt({15, 10}, {5, 0, 305, 384});

    // The pointer is noted afresh because the moves above replaced the earlier snapshot. Setting
    // even the same device clears the shared snapshots and forgets the bindings, so the unchanged
    // button must receive a new one.
    first = FrustumOf(Layer(button, 0)[0]);
    FrameDrawSetDevice(m_device);
    FrameSetRect(button, {10, 10}, {100, 20});
    Step();
    EXPECT_NE(FrustumOf(Layer(button, 0)[0]), first) << "the device set again binds afresh";
    expectBoundAt({15, 10}, {5, 0, 305, 384});
    FrameDrawGetOps()->release(probe);
}

// Makes a square texture of one colour. The caller owns the returned handle and closes it.
HandleRec* Solid(uint32_t argb, uint32_t side = 4) {
    std::vector<uint32_t> pixels(side * side, argb);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{side, side}, 1, 0);
}

// Reads one texel of the top level as 0xAARRGGBB, with blue in the lowest byte. The texture must
// have four bytes a texel and rows without padding: in a 4 x 4 texture the texel (1, 1) starts at
// byte 4 * (1 * 4 + 1) = 20.
uint32_t Pixel(HandleRec* texture, uint32_t x, uint32_t y) {
    const CIGrTexture2dData* data = IGrTexture2d(IGrTextureFromHandle(texture));
    const uint8_t* p = data->m_bits[0] + 4 * (y * data->m_dims.x + x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An empty list gets pages rounded up to powers of two, 300 x 100 giving 512 x 128. Art of 256 x
// 256 holds sixteen 64 x 64 images, so image 17 is the second image of the second page, at x = 64.
TEST_F(FrameDevice, ImageListPlacesImagesOnPages) {
    struct Case {
        const char* name;
        FrameDimsU img;
        FrameDimsU art; // 0: an empty list
        uint32_t index;
        FramePoint pos; // texture position of the image
        FramePoint page;
    };
    const Case cases[] = {
        {"empty 40x40", {40, 40}, {0, 0}, 3, {0.5f / 64, 0.5f / 64}, {64, 64}},
        {"empty 300x100", {300, 100}, {0, 0}, 0, {0.5f / 512, 0.5f / 128}, {512, 128}},
        {"art image 17", {64, 64}, {256, 256}, 17, {64.5f / 256, 0.5f / 256}, {256, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HFrameImageList list =
            c.art.x ? FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, c.img, c.art, u"icons.tga", 20)
                    : FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, c.img);
        ASSERT_TRUE(list);
        // Allocates until the wanted index has been handed out, so index 3 takes four calls. For a
        // list made from art the first condition is false and nothing is allocated.
        while (!c.art.x && FrameImageListAllocImage(list) < c.index) {
        }
        // The source is 512 on a side so that it covers the largest image in the table, 300 x 100.
        HandleRec* source = Solid(0xFF0000FF, 512);
        // The blit has to come before the image is fetched, since a page that holds nothing yet
        // gives no material.
        FrameImageListBlitTexture(list, c.index, source, {0, 0}, 0, 0);
        FramePoint size, pos;
        HandleRec* material = FrameImageListGetImage(list, c.index, &size, &pos);
        EXPECT_TRUE(material);
        EXPECT_FLOAT_EQ(pos.x, c.pos.x);
        EXPECT_FLOAT_EQ(pos.y, c.pos.y);
        // Half a texel is left out at both ends, one texel in all: for the 40 x 40 image on its 64
        // x 64 page the size is 39 / 64.
        EXPECT_FLOAT_EQ(size.x, (float(c.img.x) - 1) / c.page.x) << "half a texel in on each side";
        EXPECT_FLOAT_EQ(size.y, (float(c.img.y) - 1) / c.page.y);
        // The check above does not end the test when the material is null, so the closing call has
        // to cope with that.
        HandleCloseIfOpen(material);
        HandleClose(source);
        HandleClose(list);
    }
    EXPECT_FALSE(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {600, 40}))
        << "no page holds an image above 512 pixels";
}

// Follows one list through index reuse, a page without content, a page with one layer and then
// two, and a refused copy. The steps build on each other: image 2 must be red before the second
// layer is laid over it.
TEST_F(FrameDevice, ImageListIndicesAndLayers) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {4, 4});
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(FrameImageListAllocImage(list), i);
    // Freed indices are handed out before new ones, here the last one freed first: 9, then 5, and
    // then 10 as the first unused index.
    FrameImageListFreeImage(list, 5);
    FrameImageListFreeImage(list, 9);
    EXPECT_EQ(FrameImageListAllocImage(list), 9u);
    EXPECT_EQ(FrameImageListAllocImage(list), 5u);
    EXPECT_EQ(FrameImageListAllocImage(list), 10u);

    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 3, 0);
    FramePoint size, pos;
    EXPECT_FALSE(FrameImageListGetImage(list, 2, &size, &pos)) << "nothing on the page yet";
    HandleRec* red = Solid(0xFFFF0000);
    FrameImageListBlitTexture(list, 2, red, {0, 0}, 0, 0);
    HandleRec* material = FrameImageListGetImage(list, 2, &size, &pos);
    ASSERT_TRUE(material);
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_textures.Count(), 1u)
        << "a page without a second-layer texture has a one-layer material";
    HandleClose(material);

    // The second layer: clear except one green texel, composed over the red one.
    std::vector<uint32_t> over(16, 0);
    // Entry 5 of a 4 x 4 image is x = 1, y = 1. The other texels have alpha 0, so the red of the
    // first layer has to show through them.
    over[5] = 0xFF00FF00;
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(over.data())};
    HandleRec* green = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, 0);
    FrameImageListBlitTexture(list, 2, green, {0, 0}, 0, FRAME_IMAGE_LAYER1);
    // The material is fetched again because the blit changed what the page consists of, and the
    // texture count must now be 2.
    material = FrameImageListGetImage(list, 2, &size, &pos);
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_textures.Count(), 2u)
        << "rebuilt with the new layer";
    HandleClose(material);
    HandleRec* image = FrameImageListExtractImage(list, 2, &size, &pos);
    EXPECT_EQ(Pixel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(image, 1, 1), 0xFF00FF00u) << "the second layer is blended over the first";
    HandleClose(image);

    // Copying between lists needs equal image sizes, and 4 x 4 against 8 x 8 trips the assertion.
    // The death test runs the copy in a child process, so the handles here are still open and have
    // to be closed.
    HFrameImageList other = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {8, 8});
    FrameImageListAllocImage(other);
    EXPECT_DEATH(FrameImageListCopyImage(other, 0, list, 2, 0), "m_imgDims == srcList.m_imgDims");
    HandleClose(other);
    HandleClose(red);
    HandleClose(green);
    HandleClose(list);
}

// The metrics change just when the words are {0, 1, 3} and metric 2 was 0. Each other row breaks
// one of these conditions and must leave both values as they were set.
TEST_F(FrameDevice, ASimplifiedChineseInputMethodSetsTheWindowedModesMetrics) {
    struct Case {
        const char* what;
        uint32_t words[3];
        uint32_t metric2Before;
        uint32_t metric2;
        uint32_t metric5;
    };
    const Case cases[] = {
        {"Simplified Chinese, first word 0", {0, 1, 3}, 0, 1, 0},
        {"another language", {0, 1, 4}, 0, 0, 4},
        {"first word set", {1, 1, 3}, 0, 0, 4},
        {"metric 2 already set", {0, 1, 3}, 7, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both metrics are set for each case because the cases share one device; otherwise the 1
        // written by the first case would block the change in later ones. The starting multisample
        // value 4 makes a reset to 0 visible.
        GrDeviceSetModeMetric(m_device, 0, 2, c.metric2Before);
        GrDeviceSetModeMetric(m_device, 0, GR_METRIC_MULTISAMPLE, 4);
        EventPayload().Words({c.words[0], c.words[1], c.words[2]}).Send(EVENT_IME_STATUS);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, 2), c.metric2);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, GR_METRIC_MULTISAMPLE), c.metric5);
    }
}

// The label is shared by all frames that use ScenePaintProc and outlives a test, so
// FrameKeptRun::SetUp puts it back to its starting text.
std::u16string& Label() {
    static std::u16string s_label;
    return s_label;
}

// Frames of user data 1 show the label and an outline; a timer changes the label and repaints.
uint32_t ScenePaintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Changing the label alone draws nothing new; the invalidation makes the frame paint again
    // with the new text.
    if (hdr->msgId == FRAME_MSG_TIMER) {
        Label() = u"Timer";
        FrameInvalidate(hdr->frameId);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT && FrameGetUserData(hdr->frameId) == 1 &&
        (static_cast<const FramePaintMsg*>(arg)->layers & 0x40)) {
        FrameRectF rect = {0, 0, 100, 20};
        FrameAddText(hdr->frameId, Label().c_str(), -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6);
        FrameOutline outline = {hdr->frameId, {0, 0, 100, 20}, 0xFFFFFFFF, 0xFFFFFFFF, 6, nullptr};
        FrameAddOutline(&outline);
    }
    // PaintProc tests the same user data and layer bit, so a frame with user data 1 receives its
    // "OK" line and outline as well as the label and outline added above.
    return PaintProc(hdr, arg, out);
}

// Frames drawn whole from a kept run, against the same frames walked.
class FrameKeptRun : public FrameDevice {
protected:
    // Builds the scene after the device is ready. The children start at y = 10, 40 and 70 and are
    // 40 high, so neighbours overlap by 10, and the third starts hidden so that a test can show
    // it.
    void SetUp() override {
        FrameDevice::SetUp();
        Label() = u"OK";
        m_window = FrameCreate(0, 0, 1, ScenePaintProc, 0, nullptr);
        FrameSetRect(m_window, {0, 0}, {512, 384});
        for (uint32_t n = 0; n < 3; ++n) {
            m_child[n] = FrameCreate(m_window, 0, 2 + n, ScenePaintProc, 0, nullptr);
            FrameSetRect(m_child[n], {10, 10 + 30.0f * n}, {200, 40});
            FrameSetUserData(m_child[n], 1);
        }
        FrameShow(m_child[2], 0);
    }

    // The step's draw records (viewports, clears and batches) as the back end met them.
    static std::string Picture() {
        // Each kept record becomes one line of its text and its words, so two steps can be
        // compared as strings, including the order of the commands.
        std::string text;
        for (const RecRecord& r : RecRecords()) {
            if (r.type != DDI_CMD_VIEWPORT && r.type != DDI_CMD_CLEAR &&
                (r.type < DDI_CMD_DRAW_BATCH || r.type > DDI_CMD_DRAW_GROUP))
                continue;
            text += r.text;
            for (uint32_t word : r.words)
                text += " " + std::to_string(word);
            text += "\n";
        }
        return text;
    }
    // Clearing first limits the picture to the one step taken here.
    std::string StepPicture() {
        RecClear();
        Step();
        return Picture();
    }

    uint32_t m_window = 0;
    uint32_t m_child[3] = {};
};

TEST_F(FrameKeptRun, ASteadyStepPutBackWholeDrawsWhatAWalkDraws) {
    // Written, written and kept by the core, then noted as a run.
    for (int step = 0; step < 3; ++step)
        Step();
    // The counter runs on across steps and scenes, so checks compare it with a value read
    // beforehand instead of expecting a fixed number.
    const uint64_t before = IFrameRenderRunsReplayed();
    const std::string replayed = StepPicture();
    EXPECT_EQ(IFrameRenderRunsReplayed(), before + 1) << "a steady step is put back whole";
    EXPECT_NE(replayed.find("DRAW_GEOSET"), std::string::npos);
    IFrameRenderKeepRuns(false);
    const std::string walked = StepPicture();
    EXPECT_EQ(IFrameRenderRunsReplayed(), before + 1) << "switched off, every step walks";
    EXPECT_EQ(replayed, walked) << "the kept run is the walk's draw, byte for byte";
    // Switching runs on again does not bring back the earlier one: the next step walks and notes a
    // new run, and the step after that replays it. Two pictures are therefore taken while the
    // counter rises by just one.
    IFrameRenderKeepRuns(true);
    EXPECT_EQ(StepPicture(), walked) << "a step that notes a run draws as a walk";
    EXPECT_EQ(StepPicture(), walked);
    EXPECT_EQ(IFrameRenderRunsReplayed(), before + 2);
    // A clipping frame is given a render message, which may draw anything: always walked.
    const uint32_t clipping =
        FrameCreate(m_window, FRAME_STYLE_CLIP, 9, ScenePaintProc, 0, nullptr);
    FrameSetRect(clipping, {300, 200}, {100, 30});
    // The same three steps that made a run possible above are given to the clipping frame too, so
    // that a missing replay cannot be put down to an unsettled scene.
    for (int step = 0; step < 3; ++step)
        Step();
    StepPicture();
    EXPECT_EQ(IFrameRenderRunsReplayed(), before + 2);
}

// Each entry changes a settled scene that is being replayed. The next step must draw something
// different, and a further step with runs switched off must draw the same as that one.
TEST_F(FrameKeptRun, EveryChangeReachesTheNextStep) {
    using Scene = std::remove_pointer_t<decltype(this)>;
    struct Case {
        const char* what;
        // The parameter is the test's own class: its members are protected in the fixture, and C++
        // lets the lambdas here reach them through a pointer to the test class but not through one
        // to the base.
        void (*change)(Scene* scene);
    };
    // An entry has to reach its final picture within one step, because the walked step that
    // follows is compared with it.
    static const Case CASES[] = {
        {"text changed and invalidated",
         [](Scene* s) {
             Label() = u"Changed";
             FrameInvalidate(s->m_child[0]);
         }},
        {"moved",
         [](Scene* s) {
             FrameSetRect(s->m_child[0], {40, 12}, {200, 40});
         }},
        {"sized",
         [](Scene* s) {
             FrameSetRect(s->m_child[1], {10, 40}, {260, 50});
         }},
        {"shown", [](Scene* s) { FrameShow(s->m_child[2], 1); }},
        {"hidden", [](Scene* s) { FrameShow(s->m_child[1], 0); }},
        {"created",
         [](Scene* s) {
             const uint32_t made = FrameCreate(s->m_window, 0, 9, ScenePaintProc, 0, nullptr);
             FrameSetRect(made, {300, 200}, {100, 30});
             FrameSetUserData(made, 1);
         }},
        {"destroyed", [](Scene* s) { FrameDestroy(s->m_child[1]); }},
        {"re-layered", [](Scene* s) { FrameSetDepth(s->m_child[0], 5); }},
        {"a model's opacity set without an invalidation",
         [](Scene* s) { FrameDrawGetOps()->setOpacity(Layer(s->m_child[0], 6)[0], 0x40); }},
        {"a model's material set without an invalidation",
         [](Scene* s) {
             // Works on a model behind the frame's back: no repaint is asked for, so the kept run
             // has to notice a change made on the model itself. The opacity and hiding entries do
             // the same.
             FrameDrawGetOps()->recolorQuad(Layer(s->m_child[0], 6).back(), 0xFF00FF00, 0);
         }},
        {"a model hidden without an invalidation",
         [](Scene* s) { FrameDrawGetOps()->show(Layer(s->m_child[0], 6)[0], 0); }},
        {"a fade", [](Scene* s) { FrameFade(s->m_child[0], 1, 0.25f, 0.001f, 0); }},
        {"a timer that repaints", [](Scene* s) { FrameSetTimer(s->m_child[0], 1, 0); }},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh scene. The framework has already called SetUp once and will call
        // TearDown once more at the end, so tearing down first keeps the calls paired.
        TearDown();
        SetUp();
        Step();
        Step();
        const std::string steady = StepPicture();
        const uint64_t replayed = IFrameRenderRunsReplayed();
        // This fourth step must be a replay. If it were a walk, the case would pass without
        // showing that a kept run gives way to a change.
        ASSERT_EQ(StepPicture(), steady);
        ASSERT_EQ(IFrameRenderRunsReplayed(), replayed + 1) << "the change meets a kept run";
        c.change(this);
        const std::string changed = StepPicture();
        EXPECT_NE(changed, steady) << "the change is drawn in the step after it";
        IFrameRenderKeepRuns(false);
        EXPECT_EQ(StepPicture(), changed) << "as a walk draws it";
    }
}

} // namespace

} // namespace frdevice_test
