#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grtest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestarchive.h"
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

namespace {

constexpr uint32_t PICTURE_W = 256, PICTURE_H = 192; // the screen's 4:3 in pixels
constexpr uint32_t TEXTURE_ID = 0x5A01;
constexpr uint32_t GREEN = 0xFF00E000;

// A 32-bit uncompressed image of one colour, top-left origin: the 18-byte header by hand.
std::vector<uint8_t> FlatTga(uint32_t side, uint32_t argb) {
    std::vector<uint8_t> bytes = {
        0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(side), 0, uint8_t(side), 0, 32, 0x28};
    for (uint32_t i = 0; i < side * side; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(argb >> (8 * b))); // blue, green, red, alpha
    return bytes;
}

// The frame system drawn through the graphics core onto the 3-D back end, headless; the
// picture is read back after the frame's views rendered and before it is presented.
class CtlModelPicture : public ControlTest {
protected:
    void SetUp() override {
        ImgStartup();
        m_device = GrTestWindowedDevice(PICTURE_W, PICTURE_H);
        ASSERT_TRUE(m_device) << "a device on the 3-D back end";
        FrameDrawSetDevice(m_device);
        ControlTest::SetUp();
        FrameSetBroadcastHook(Grab);
        m_archive = MdlTestOpenArchive("ctlmodel_");
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        ControlTest::TearDown();
        ModelShutdown();
        FrameDrawSetDevice(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        HandleCloseIfOpen(m_device);
        s_picture.clear();
    }
    const FrameDrawOps* Ops() override { return nullptr; }

    static void Grab(uint32_t msgId, const void*, void*) {
        if (msgId != FRAME_MSG_AFTER_RENDER)
            return;
        s_picture.assign(size_t(PICTURE_W) * PICTURE_H, 0);
        const uint32_t dims[2] = {PICTURE_W, PICTURE_H};
        GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, s_picture.data());
    }
    void PutTexture(uint32_t id, const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // The pixel under a point of the screen (frame units, 1024 x 768).
    static uint32_t At(float x, float y) {
        const uint32_t px = uint32_t(x * PICTURE_W / 1024), py = uint32_t(y * PICTURE_H / 768);
        return s_picture.empty() ? 0 : s_picture[size_t(py) * PICTURE_W + px];
    }
    // Green well above red and blue: the texture's green with the model's grey-blue added.
    static bool IsGreen(uint32_t argb) {
        const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        return g >= 0xC0 && g >= r + 0x40 && g >= b + 0x40;
    }

    HandleRec* m_device = nullptr;
    HArchive m_archive = nullptr;
    static std::vector<uint32_t> s_picture;
};

std::vector<uint32_t> CtlModelPicture::s_picture;

} // namespace

// A box far larger than the view fills it: its colour shows over the whole frame and nowhere
// around it, where the screen keeps the clear colour.
TEST_F(CtlModelPicture, TheModelsColourShowsInsideTheViewsFrame) {
    PutTexture(TEXTURE_ID, FlatTga(8, GREEN));
    char16_t textureName[FILE_ID_PATH_CHARS];
    FileIdToPath(TEXTURE_ID, textureName);
    MdlgenModel box;
    box.textures = {textureName};
    box.blendBytes = true; // layer blend 1; the layer adds the model colour to its texture
    box.boxes[0] = MdlgenBox{{-200, -200, -200}, {200, 200, 200}, 0, 0};
    const std::u16string file = MdlTestWriteModel("ctlmodel_green.mdl", box);
    const FrameRectF frame = {384, 288, 640, 480};
    uint32_t view = FrameCreate(Root(), FRAME_STYLE_CLIP, 1, Ctl3dModelProc, 0, nullptr);
    FrameSetRect(view, {frame.x1, frame.y1}, {frame.x2 - frame.x1, frame.y2 - frame.y1});
    const float eye[3] = {0, -600, 0}, target[3] = {0, 0, 0}, direction[3] = {0, 1, 0};
    const uint8_t white[3] = {255, 255, 255}, grey[3] = {64, 64, 64};
    Ctl3dModelSetModel(view, file.c_str());
    Ctl3dModelSetEye(view, eye);
    Ctl3dModelSetTarget(view, target);
    Ctl3dModelSetLight(view, direction, white, 1.0f, grey, 0.5f);
    Step();
    Step();
    ASSERT_FALSE(s_picture.empty()) << "the frame was captured";
    const float inset = 12;
    const float inside[][2] = {{(frame.x1 + frame.x2) / 2, (frame.y1 + frame.y2) / 2},
                               {frame.x1 + inset, frame.y1 + inset},
                               {frame.x2 - inset, frame.y2 - inset}};
    for (const auto& p : inside)
        EXPECT_TRUE(IsGreen(At(p[0], p[1]))) << "the model's colour at " << p[0] << "," << p[1]
                                             << ": " << std::hex << At(p[0], p[1]);
    const float outside[][2] = {{frame.x1 - inset, (frame.y1 + frame.y2) / 2},
                                {frame.x2 + inset, (frame.y1 + frame.y2) / 2},
                                {(frame.x1 + frame.x2) / 2, frame.y1 - inset},
                                {(frame.x1 + frame.x2) / 2, frame.y2 + inset}};
    for (const auto& p : outside)
        EXPECT_FALSE(IsGreen(At(p[0], p[1]))) << "nothing of the model past the frame at " << p[0]
                                              << "," << p[1] << ": " << std::hex << At(p[0], p[1]);
    FrameDestroy(view);
}

} // namespace ctlmodel_test
