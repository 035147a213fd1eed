#include "engine/frame/frtest.h"

#include <algorithm>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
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
    EXPECT_EQ(drawn, expected) << "a step without changes replays the cached batches";

    FrameDestroy(button);
    Step();
    RecClear();
    Step();
    EXPECT_EQ(Drawn(), std::vector<uint32_t>{Id(Layer(window, 0)[0])})
        << "the destroyed frame's models are released after the cache lets them go";
}

} // namespace

} // namespace frdevice_test
