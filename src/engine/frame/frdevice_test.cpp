#include "engine/frame/frtest.h"

#include <algorithm>
#include <cstring>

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
    void SetUp() override {
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        FrameDrawSetDevice(m_device);
        FrameTest::SetUp();
    }
    const FrameDrawOps* Ops() override { return nullptr; }
    void TearDown() override {
        FrameTest::TearDown();
        FrameDrawSetDevice(nullptr);
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    // The ids of the models drawn, in record order, and the viewports set.
    std::vector<uint32_t> Drawn() {
        std::vector<uint32_t> ids;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_DRAW_GEOSET)
                ids.push_back(r.words[0]);
        }
        return ids;
    }
    static std::vector<HandleRec*> Layer(uint32_t frameId, uint32_t layer) {
        const auto& layers = FrameLookup(frameId)->content.layers;
        return layer < layers.size() ? layers[layer] : std::vector<HandleRec*>{};
    }
    static uint32_t Id(HandleRec* model) { return IGrModelFromHandle(model)->m_id; }

    HandleRec* m_device = nullptr;
};

uint32_t PaintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_PAINT && FrameGetUserData(hdr->frameId) == 1 &&
        (static_cast<const FramePaintMsg*>(arg)->layers & 0x40)) {
        FrameRectF rect = {0, 0, 100, 20};
        FrameAddText(hdr->frameId, u"OK", -1, &rect, 0, -1, 0, 0, nullptr, nullptr, 6);
        FrameOutline outline = {hdr->frameId, {0, 0, 100, 20}, 0xFFFFFFFF, 0xFFFFFFFF, 6, nullptr};
        FrameAddOutline(&outline);
    }
    return FrameDefProc(hdr, arg, out);
}

TEST_F(FrameDevice, ContentIsDrawnAsTaggedCoreModels) {
    uint32_t window = FrameCreate(0, 0, 1, PaintProc, 0, nullptr);
    FrameSetRect(window, {0, 0}, {512, 384});
    uint32_t button = FrameCreate(window, 0, 2, PaintProc, 0, nullptr);
    FrameSetRect(button, {10, 10}, {100, 20});
    FrameSetUserData(button, 1);
    Step();
    RecClear();
    Step();
    std::vector<HandleRec*> models = {Layer(window, 0)[0], Layer(button, 0)[0]};
    for (HandleRec* model : Layer(button, 6))
        models.push_back(model);
    ASSERT_EQ(models.size(), 4u) << "backgrounds, one text line and the outline";
    for (HandleRec* model : models) {
        CIGrModel* ptr = IGrModelFromHandle(model);
        EXPECT_EQ(ptr->m_debugId, 0x66726D65u) << "every frame model carries the frame tag";
        EXPECT_EQ(ptr->m_layer, 6u);
        EXPECT_EQ(ptr->m_cachedCount, 1u) << "held by the render cache's batches";
    }
    std::vector<uint32_t> drawn = Drawn();
    std::vector<uint32_t> expected;
    for (HandleRec* model : models)
        expected.push_back(Id(model));
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), expected.begin(), expected.end()))
        << "a step without changes replays the cached batches";
    EXPECT_EQ(drawn.size(), expected.size() + 1)
        << "and the software cursor: the device reports no hardware cursor";

    FrameDestroy(button);
    Step();
    RecClear();
    Step();
    drawn = Drawn();
    EXPECT_EQ(drawn.size(), 2u) << "the window and the cursor";
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), Id(Layer(window, 0)[0])), 1)
        << "the destroyed frame's models are released after the cache lets them go";
}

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

TEST_F(FrameDevice, ModelsBoundToOnePlaceShareAFrustumUntilTheTransformsChangeUnderThem) {
    const FrameDrawOps* ops = FrameDrawGetOps();
    HandleRec* models[3];
    for (HandleRec*& model : models)
        model = ops->colorQuad({0, 0, 10, 10}, 0xFF102030, 0);
    auto frustum = [](HandleRec* model) { return IGrModelFromHandle(model)->m_frustum; };
    auto same = [](const GrMatrix& a, const GrMatrix& b) {
        return std::memcmp(&a, &b, sizeof(GrMatrix)) == 0;
    };
    const FrameRectF clip = {10, 20, 110, 70};
    ops->bind(models[0], clip, {10, 20});
    ops->bind(models[1], clip, {10, 20});
    ASSERT_TRUE(frustum(models[0]));
    EXPECT_EQ(frustum(models[0]), frustum(models[1])) << "one frame's models: one frustum";
    const GrMatrix projection = frustum(models[0])->m_projection;
    const GrMatrix view = frustum(models[0])->m_view;

    ops->bind(models[2], clip, {30, 20});
    EXPECT_NE(frustum(models[2]), frustum(models[0]));
    EXPECT_TRUE(same(frustum(models[2])->m_projection, projection));
    EXPECT_FALSE(same(frustum(models[2])->m_view, view)) << "another origin, another view";

    // Someone else's projection between two binds to the same place.
    ops->bind(models[1], clip, {10, 20});
    const float other[4] = {0, 0, 1024, 768};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, other, 1);
    ops->bind(models[2], clip, {10, 20});
    EXPECT_TRUE(same(frustum(models[2])->m_projection, projection))
        << "bound with the clip's projection, not the one left in place";
    EXPECT_TRUE(same(frustum(models[2])->m_view, view));
    for (HandleRec* model : models)
        ops->release(model);
}

HandleRec* Solid(uint32_t argb, uint32_t side = 4) {
    std::vector<uint32_t> pixels(side * side, argb);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{side, side}, 1, 0);
}

uint32_t Pixel(HandleRec* texture, uint32_t x, uint32_t y) {
    const CIGrTexture2dData* data = IGrTexture2d(IGrTextureFromHandle(texture));
    const uint8_t* p = data->m_bits[0] + 4 * (y * data->m_dims.x + x);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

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
        while (!c.art.x && FrameImageListAllocImage(list) < c.index) {
        }
        HandleRec* source = Solid(0xFF0000FF, 512);
        FrameImageListBlitTexture(list, c.index, source, {0, 0}, 0, 0);
        FramePoint size, pos;
        HandleRec* material = FrameImageListGetImage(list, c.index, &size, &pos);
        EXPECT_TRUE(material);
        EXPECT_FLOAT_EQ(pos.x, c.pos.x);
        EXPECT_FLOAT_EQ(pos.y, c.pos.y);
        EXPECT_FLOAT_EQ(size.x, (float(c.img.x) - 1) / c.page.x) << "half a texel in on each side";
        EXPECT_FLOAT_EQ(size.y, (float(c.img.y) - 1) / c.page.y);
        HandleCloseIfOpen(material);
        HandleClose(source);
        HandleClose(list);
    }
    EXPECT_FALSE(FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {600, 40}))
        << "no page holds an image above 512 pixels";
}

TEST_F(FrameDevice, ImageListIndicesAndLayers) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {4, 4});
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(FrameImageListAllocImage(list), i);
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
    over[5] = 0xFF00FF00;
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(over.data())};
    HandleRec* green = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, 0);
    FrameImageListBlitTexture(list, 2, green, {0, 0}, 0, FRAME_IMAGE_LAYER1);
    material = FrameImageListGetImage(list, 2, &size, &pos);
    EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_textures.Count(), 2u)
        << "rebuilt with the new layer";
    HandleClose(material);
    HandleRec* image = FrameImageListExtractImage(list, 2, &size, &pos);
    EXPECT_EQ(Pixel(image, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(image, 1, 1), 0xFF00FF00u) << "the second layer is blended over the first";
    HandleClose(image);

    HFrameImageList other = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {8, 8});
    FrameImageListAllocImage(other);
    EXPECT_DEATH(FrameImageListCopyImage(other, 0, list, 2, 0), "m_imgDims == srcList.m_imgDims");
    HandleClose(other);
    HandleClose(red);
    HandleClose(green);
    HandleClose(list);
}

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
        GrDeviceSetModeMetric(m_device, 0, 2, c.metric2Before);
        GrDeviceSetModeMetric(m_device, 0, GR_METRIC_MULTISAMPLE, 4);
        EventPayload().Words({c.words[0], c.words[1], c.words[2]}).Send(EVENT_IME_STATUS);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, 2), c.metric2);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, GR_METRIC_MULTISAMPLE), c.metric5);
    }
}

} // namespace

} // namespace frdevice_test
