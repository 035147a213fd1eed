#include <algorithm>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestmodel.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlmodel_test {

namespace {

using namespace ctltest;

class CtlModel : public ControlTest {
protected:
    void SetUp() override {
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ControlTest::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        ControlTest::TearDown();
        ModelShutdown();
        LogQueueClose(m_log);
        HandleClose(m_device);
        RecStop();
    }
    // A content model was rendered (the view's own duplicate of the handle it was given).
    static bool Drawn() {
        return std::any_of(T().draws.begin(), T().draws.end(),
                           [](const std::string& line) { return line.rfind("render m", 0) == 0; });
    }
    uint32_t Clears() {
        GrDeviceFlush(nullptr);
        return RecCount(DDI_CMD_CLEAR);
    }

    HandleRec* m_device = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace

TEST_F(CtlModel, TheDragViewKeepsItsOwnHandleAndPaintsItInTheContent) {
    HandleRec* model = GrTextureCreateColor(0xFF00FF00); // any handle stands for the model
    uint32_t view =
        FrameCreate(Root(), 0, 1, CtlDragModelProc, reinterpret_cast<uintptr_t>(&model), nullptr);
    FrameSetRect(view, {10, 10}, {64, 64});
    HandleClose(model); // the view holds its own duplicate
    Step();
    EXPECT_TRUE(Drawn()) << "the model is added to the content while painting";
    HandleRec* none = nullptr;
    FrameSendMsg(view, CTL_DRAGMODEL_MSG_SET_MODEL, &none, nullptr);
    T().draws.clear();
    Step();
    EXPECT_FALSE(Drawn()) << "a null model clears the view and repaints";
    FrameDestroy(view);
}

TEST_F(CtlModel, TheThreeDViewRendersOnlyWithAModelAndALight) {
    const std::u16string file = MdlTestWriteModel("ctlmodel_box.mdl", MdlgenModel{});
    uint32_t view = FrameCreate(Root(), FRAME_STYLE_CLIP, 1, Ctl3dModelProc, 0, nullptr);
    FrameSetRect(view, {100, 100}, {200, 200});
    const uint32_t before = Clears();
    Step();
    Step();
    EXPECT_EQ(Clears(), before) << "nothing rendered before a model and a light";
    const std::vector<std::string> log = LogTestDrain(m_log);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("Ctl3dModel") == 0; }),
              1)
        << "logged once";
    const float eye[3] = {0, -100, -40}, target[3] = {0, 0, -20}, direction[3] = {0, 1, 0};
    const uint8_t white[3] = {255, 255, 255}, grey[3] = {64, 64, 64};
    Ctl3dModelSetModel(view, file.c_str());
    Ctl3dModelSetEye(view, eye);
    FrameSendMsg(view, CTL_3DMODEL_MSG_SET_TARGET, target, nullptr);
    Ctl3dModelSetLight(view, direction, white, 1.0f, grey, 0.5f);
    Ctl3dModelPlaySequence(view, 0, 0);
    Step();
    EXPECT_EQ(Clears(), before + 1) << "the view clears depth and renders its model";
    Ctl3dModelSetLight(view, direction, white, 0, grey, 0);
    Step();
    EXPECT_EQ(Clears(), before + 1) << "a light of two zero intensities removes the light";
    FrameDestroy(view);
}

// Each light comes with its own zone; a new light closes the old light and its zone, and a
// light of two zero intensities leaves neither.
TEST_F(CtlModel, ANewLightClosesTheOldLightAndItsZone) {
    uint32_t view = FrameCreate(Root(), FRAME_STYLE_CLIP, 1, Ctl3dModelProc, 0, nullptr);
    const float direction[3] = {0, 1, 0};
    const uint8_t white[3] = {255, 255, 255}, grey[3] = {64, 64, 64};
    uint32_t chunks = 0, before = 0, lit = 0, relit = 0, dark = 0;
    HandleGetCounts(&chunks, &before);
    Ctl3dModelSetLight(view, direction, white, 1.0f, grey, 0.5f);
    HandleGetCounts(&chunks, &lit);
    EXPECT_EQ(lit, before + 2) << "a light and its zone";
    for (int i = 0; i < 3; ++i)
        Ctl3dModelSetLight(view, direction, grey, 0.5f, white, 1.0f);
    HandleGetCounts(&chunks, &relit);
    EXPECT_EQ(relit, lit) << "each new light replaces the old light and zone";
    Ctl3dModelSetLight(view, direction, white, 0, grey, 0);
    HandleGetCounts(&chunks, &dark);
    EXPECT_EQ(dark, before) << "no light, no zone";
    FrameDestroy(view);
}

} // namespace ctlmodel_test
