#include "hv/ui/uipregame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/postproc/postprocapi.h"
#include "hv/composite/cpsint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/uiapi.h"

namespace {

using namespace ctltest;

constexpr float PITCH_RAISED = 0.0190058f;
constexpr float FOV_WIDE = 1.3089970f;
constexpr float FOV_CREATE = 0.8726647f;

// A scene under a parent that records what the scene tells it; the parent also answers the
// interface state so the store can be simulated.
class UiPregame : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ImgStartup(); // the pre-game scene's models make textures, as after the program's start-up
        // The login page reads the remembered account and the hide-interface choice.
        PrefStateReset();
        PrefGetState().initialized = 1;
        m_parent = MakeParent();
        FrameRegisterMsg(m_parent, UI_MSG_GET_STATE);
        T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId >= FRAME_NOTIFY_EX)
                    m_notes.push_back({n->frameId, n->notifyId, n->param1, n->param2});
            }
            return ~0u;
        };
        T().any = [this](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
            if (hdr->msgId == UI_MSG_GET_STATE && hdr->frameId == m_parent && m_store) {
                *static_cast<uint32_t*>(out) = UI_STATE_STORE;
                return 0;
            }
            return ~0u;
        };
    }
    void TearDown() override {
        if (m_scene && FrameIsValid(m_scene))
            FrameDestroy(m_scene);
        ControlTest::TearDown();
    }

    void MakeScene(bool withLogin) {
        static const char16_t email[] = u"player@example.test";
        m_scene = FrameCreate(m_parent, FRAME_STYLE_FILL, 5, UiPregameProc,
                              withLogin ? reinterpret_cast<uintptr_t>(email) : 0, u"Pregame");
        ASSERT_TRUE(m_scene);
        Step();
    }
    uint32_t State() {
        uint32_t state = 99;
        FrameSendMsg(m_scene, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    void SetMode(uint32_t mode) {
        FrameSendMsg(m_scene, UI_PREGAME_MSG_SET_MODE, reinterpret_cast<void*>(uintptr_t(mode)),
                     nullptr);
    }
    const UiPregameCamera& Cam() { return *UiPregameGetCamera(); }
    uint32_t Page(uint32_t code) { return FrameGetChild(m_scene, code); }
    // The selection page tells the scene something.
    void FromSelect(uint32_t id, uintptr_t p1 = 0, uintptr_t p2 = 0) {
        FrameNotify(Page(UI_PREGAME_SELECT), id, p1, p2);
    }
    // The page's slot record: the character's record, whose summary is the bare appearance
    // word (8 bytes) unless told otherwise, and its figure.
    UiChModel* AddCharacter(const char16_t* name, uint32_t appearance = 0,
                            uint32_t summaryBytes = 8) {
        uint8_t record[UI_CHAR_RECORD_BYTES] = {};
        for (int i = 0; name[i]; ++i)
            StoreU16(record + UI_CHAR_RECORD_NAME + 2 * i, uint16_t(name[i]));
        StoreU32(record + UI_CHAR_RECORD_SUMMARY_BYTES, summaryBytes);
        StoreU32(record + UI_CHAR_RECORD_SUMMARY, appearance);
        UiChModel* model = new UiChModel;
        model->AddRef(); // the test's own reference
        UiCharSelectorAdd add = {record, model};
        FromSelect(7, reinterpret_cast<uintptr_t>(&add));
        return model;
    }
    // A drag of the scene with the given button held, in screen frame units, as the frame
    // system delivers it while the scene holds the capture.
    void Drag(uint32_t button, float dx, float dy) {
        FrameMouseMsg msg = {5, 0, dx, dy, 0, 1u << button, 0};
        IFrameDeliver(FrameLookup(m_scene), FRAME_MSG_MOUSE_RELATIVE, &msg, nullptr);
    }

    uint32_t m_parent = 0;
    uint32_t m_scene = 0;
    bool m_store = false;
};

TEST_F(UiPregame, OpensOnTheLoginPageWithAnEmailAndOnTheSelectionWithout) {
    MakeScene(true);
    EXPECT_TRUE(Page(UI_PREGAME_LOGIN));
    EXPECT_FALSE(Page(UI_PREGAME_SELECT));
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(Cam().mode, UI_PREGAME_CAMERA_LOGIN);
    // Only frames of this style get the render message that clears and draws the set.
    EXPECT_TRUE(FrameTestStyles(m_scene, FRAME_STYLE_CLIP)) << "the set is never drawn";
    FrameDestroy(m_scene);
    EXPECT_EQ(UiPregameGetCamera(), nullptr) << "the scene record outlived its frame";

    MakeScene(false);
    EXPECT_FALSE(Page(UI_PREGAME_LOGIN));
    EXPECT_TRUE(Page(UI_PREGAME_SELECT));
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_EQ(Cam().mode, UI_PREGAME_CAMERA_SELECT);
    EXPECT_FLOAT_EQ(Cam().pitch.target, PITCH_RAISED);
    EXPECT_FLOAT_EQ(Cam().distance.target, 100);
}

TEST_F(UiPregame, CameraModesSetTheirTargets) {
    struct Case {
        uint32_t from;
        uint32_t to;
        float pitch, distance, fov, yaw;
    };
    const Case cases[] = {
        {2, 0, 0, 100, FOV_WIDE, 0.5f},
        {0, 1, PITCH_RAISED, 120.000008f, FOV_WIDE, 0.5f},
        {0, 2, PITCH_RAISED, 85, FOV_CREATE, 0},
        {0, 3, PITCH_RAISED, 100, FOV_WIDE, 0},
        // Selection from another mode keeps pitch, distance and yaw where they were.
        {2, 3, 0.3f, 200, FOV_WIDE, 0.5f},
    };
    MakeScene(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        SetMode(c.from);
        UiPregameCamera& cam = const_cast<UiPregameCamera&>(Cam());
        cam.pitch.target = 0.3f;
        cam.distance.target = 200;
        cam.yaw.target = 0.5f;
        SetMode(c.to);
        EXPECT_EQ(Cam().mode, c.to);
        EXPECT_FLOAT_EQ(Cam().pitch.target, c.pitch);
        EXPECT_FLOAT_EQ(Cam().distance.target, c.distance);
        EXPECT_FLOAT_EQ(Cam().fov.target, c.fov);
        EXPECT_FLOAT_EQ(Cam().yaw.target, c.yaw);
    }
}

TEST_F(UiPregame, LookAtFollowsTheModeAndTheFramedHeight) {
    MakeScene(true);
    EXPECT_FLOAT_EQ(Cam().lookAt.target[0], -50);
    EXPECT_FLOAT_EQ(Cam().lookAt.target[1], 75);
    SetMode(UI_PREGAME_CAMERA_SELECT);
    // Without a figure the framed height is 70: the look-at point sits on or below it.
    EXPECT_FLOAT_EQ(Cam().lookAt.target[0], 0);
    EXPECT_GT(Cam().lookAt.target[1], 0);
    EXPECT_LE(Cam().lookAt.target[1], 70);
    float eye[3];
    float target[3];
    UiPregameCameraPoints(true, eye, target);
    // Up is -z; a raised pitch puts the eye above the target, at the target distance.
    EXPECT_LT(eye[2], target[2]);
    const float d = std::sqrt((eye[0] - target[0]) * (eye[0] - target[0]) +
                              (eye[1] - target[1]) * (eye[1] - target[1]) +
                              (eye[2] - target[2]) * (eye[2] - target[2]));
    EXPECT_NEAR(d, 100, 1e-3);
}

TEST_F(UiPregame, DragsTurnAndZoomOnlyWhereTheModeAllowsAndStayInTheirRanges) {
    MakeScene(true);
    struct Case {
        uint32_t mode;
        uint32_t button;
        float dx, dy;
        float yaw, pitch, distance; // expected currents after the drag
    };
    const float turn = 100 * 0.0013962634f;
    const Case cases[] = {
        {0, 2, 100, 100, 0, 0, 100},               // login: nothing moves
        {1, 2, 100, 100, turn, PITCH_RAISED, 120}, // yaw only
        {3, 2, 100, -100, turn, PITCH_RAISED + turn, 100},
        {3, 2, 0, -5000, 0, 0.9424779f, 100},   // pitch clamped up
        {3, 2, 0, 5000, 0, -0.24504423f, 100},  // and down
        {3, 1, 0, -768, 0, PITCH_RAISED, 250},  // zoom clamped out
        {3, 1, 0, 768, 0, PITCH_RAISED, 85},    // and in
        {3, 1, 0, 10.24f, 0, PITCH_RAISED, 90}, // -dy / height x 750 from 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " button " << c.button << " " << c.dx << "," << c.dy);
        UiPregameCamera& cam = const_cast<UiPregameCamera&>(Cam());
        SetMode(c.mode);
        cam.yaw = {1, 0, 0, 0};
        cam.pitch = {1, c.mode ? PITCH_RAISED : 0, 0, 0};
        cam.distance = {1, c.mode == 1 ? 120.0f : 100.0f, 0, 0};
        Drag(c.button, c.dx, c.dy);
        EXPECT_NEAR(Cam().yaw.current, c.yaw, 1e-5);
        EXPECT_NEAR(Cam().pitch.current, c.mode ? c.pitch : 0, 1e-5);
        EXPECT_NEAR(Cam().distance.current, c.distance, 1e-3);
    }
}

TEST_F(UiPregame, WheelZoomsOutsideTheLoginModeAndTheStore) {
    MakeScene(true);
    struct Case {
        uint32_t mode;
        bool store;
        int32_t wheel;
        float start, distance;
    };
    const Case cases[] = {
        {0, false, -120, 100, 100},  {3, false, -120, 100, 113.75f}, {3, false, 240, 100, 85},
        {3, false, -1200, 200, 250}, {2, true, -120, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " wheel " << c.wheel);
        SetMode(c.mode);
        m_store = c.store;
        const_cast<UiPregameCamera&>(Cam()).distance = {1, c.start, c.start, 0};
        Wheel(c.wheel, 500, 400);
        EXPECT_FLOAT_EQ(Cam().distance.current, c.distance);
    }
}

TEST_F(UiPregame, LoginModeTurnsSlowlyAndTheSpringsStepEachFrame) {
    MakeScene(true);
    Step(16);
    Step(1000);
    const float yaw = Cam().yaw.current;
    EXPECT_GT(yaw, 0);
    EXPECT_LE(yaw, 0.01f * 1.05f);
    SetMode(UI_PREGAME_CAMERA_CREATE);
    const float fov = Cam().fov.current;
    for (int i = 0; i < 5; ++i)
        Step(100);
    EXPECT_LT(Cam().fov.current, fov) << "the field of view spring never moved towards its target";
    EXPECT_GT(Cam().fov.current, FOV_CREATE);
}

// The set is drawn in the render message with the scene's own camera: each frame's view
// replaces the last one's instead of piling onto it.
TEST_F(UiPregame, EachFrameDrawsTheSetWithAViewOfItsOwn) {
    ImgStartup();
    RecStart(RecProfile());
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, 1);
    GrDeviceUpdate(device);
    MakeScene(true);
    uint32_t first = 0, later = 0, pushes = 0;
    IGrTransformGetIndices(GR_TRANSFORM_VIEW, &first, &pushes);
    for (int i = 0; i < 3; ++i)
        Step();
    IGrTransformGetIndices(GR_TRANSFORM_VIEW, &later, &pushes);
    EXPECT_EQ(later, first) << "every frame turns the last frame's view further";

    FrameDestroy(m_scene);
    PostProcShutdown();
    HandleClose(device);
    RecStop();
    IGrTransformReset();
}

TEST_F(UiPregame, PagesAndStatesFollowTheSelectionAndCreationPages) {
    MakeScene(false);
    FromSelect(9); // the page rebuilds its slots: the test's take the place of its own
    UiChModel* a = AddCharacter(u"Alda");
    FromSelect(7); // no summary and no model: an empty slot keeps the order
    UiChModel* b = AddCharacter(u"Brin");
    ASSERT_EQ(UiPregameGetSlotCount(), 3u);

    FromSelect(15, reinterpret_cast<uintptr_t>(u"Brin"), 0);
    EXPECT_EQ(UiPregameGetSelection(), 2);
    FromSelect(15, reinterpret_cast<uintptr_t>(u"Nobody"), 0);
    EXPECT_EQ(UiPregameGetSelection(), -1);

    FromSelect(8, 1);
    EXPECT_TRUE(Page(UI_PREGAME_CREATE_KIND));
    EXPECT_FALSE(FrameIsShown(Page(UI_PREGAME_SELECT)));
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    EXPECT_EQ(Cam().mode, UI_PREGAME_CAMERA_LOGIN);

    FrameSendMsg(m_scene, UI_PREGAME_MSG_PREPARE_SLOT, nullptr, nullptr);
    uint32_t slot = 99;
    FrameSendMsg(m_scene, UI_PREGAME_MSG_GET_CREATE_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 1u) << "the empty slot chosen on the page takes the new character";

    FrameNotify(Page(UI_PREGAME_CREATE_KIND), 6, 0, 0);
    EXPECT_FALSE(Page(UI_PREGAME_CREATE_KIND));
    EXPECT_TRUE(FrameIsShown(Page(UI_PREGAME_SELECT)));
    EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
    EXPECT_EQ(Cam().mode, UI_PREGAME_CAMERA_SELECT);

    // Rename, then remove by the new name.
    char16_t names[2 * UI_CHAR_NAME_CHARS] = u"Alda";
    const char16_t renamed[] = u"Aldis";
    std::copy(renamed, renamed + 6, names + UI_CHAR_NAME_CHARS);
    FromSelect(13, reinterpret_cast<uintptr_t>(names));
    FromSelect(15, reinterpret_cast<uintptr_t>(u"Aldis"), 0);
    EXPECT_EQ(UiPregameGetSelection(), 0);
    FromSelect(10, reinterpret_cast<uintptr_t>(u"Aldis"));
    EXPECT_EQ(UiPregameGetSelection(), -1) << "removing the selected character keeps it selected";

    // Back to the login page: every slot is released.
    b->AddRef();
    FromSelect(11);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_EQ(UiPregameGetSlotCount(), 0u);
    EXPECT_EQ(Cam().mode, UI_PREGAME_CAMERA_LOGIN);
    a->Release();
    b->Release();
    b->Release(); // the scene gave back its reference: this is the last one
}

// A character's figure takes its looks from the summary the page hands over with it (the
// figure is built from them); a chapter without figures or a summary the scene cannot read
// leave it undressed.
TEST_F(UiPregame, CharacterFiguresTakeTheirSummarysAppearance) {
    constexpr uint32_t LOOKS = 0x00312345;           // chapter field (bits 30-31) 0
    constexpr uint32_t NO_FIGURE_CHAPTER = 3u << 30; // past the chapters with figures
    MakeScene(false);
    FromSelect(9);
    UiChModel* dressed = AddCharacter(u"Alda", LOOKS);
    UiChModel* other = AddCharacter(u"Brin", LOOKS | NO_FIGURE_CHAPTER);
    UiChModel* unreadable = AddCharacter(u"Cade", LOOKS, 5);
    ASSERT_EQ(UiPregameGetSlotCount(), 3u);
    EXPECT_EQ(dressed->m_appearance, LOOKS) << "the figure was not given its character's looks";
    EXPECT_EQ(other->m_appearance, 0u);
    EXPECT_EQ(unreadable->m_appearance, 0u);
    FromSelect(9);
    for (UiChModel* model : {dressed, other, unreadable})
        model->Release();
}

// A figure's composite merges its parts when the scene's frame walks the pending composites:
// until then the figure is its bare skeleton, never loaded, and its card shows no figure.
TEST_F(UiPregame, EachFrameFinishesTheFiguresPendingComposites) {
    MakeScene(false);
    FromSelect(9);
    UiChModel* figure = AddCharacter(u"Alda", 0x00312345);
    ASSERT_TRUE(figure->m_composite) << "the figure made no composite of its looks";
    const CCompositeBase* composite = CompositeResolve(figure->m_composite);
    ASSERT_TRUE(CompositeIsPending(composite)) << "a new composite waits for its first update";
    Step();
    EXPECT_FALSE(CompositeIsPending(composite))
        << "the scene's frame left the figure's composite waiting for its parts";
    FromSelect(9);
    figure->Release();
}

TEST_F(UiPregame, PageNotificationsReachTheTopFrameUnderTheirOwnIds) {
    struct Case {
        uint32_t child;
        uint32_t notify;
        uint32_t toParent;
    };
    const Case cases[] = {
        {UI_PREGAME_LOGIN, 6, 11},   {UI_PREGAME_LOGIN, 7, 6},        {UI_PREGAME_LOGIN, 8, 9},
        {UI_PREGAME_SELECT, 6, 7},   {UI_PREGAME_SELECT, 12, 10},     {UI_PREGAME_SELECT, 14, 12},
        {UI_PREGAME_SELECT, 16, 13}, {UI_PREGAME_CREATE_KIND, 7, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "child " << c.child << " notification " << c.notify);
        MakeScene(c.child == UI_PREGAME_LOGIN);
        if (c.child == UI_PREGAME_CREATE_KIND) {
            FromSelect(7);
            FromSelect(8, 0);
        }
        m_notes.clear();
        FrameNotify(Page(c.child), c.notify, 0x1234, 0);
        ASSERT_EQ(m_notes.size(), 1u);
        EXPECT_EQ(m_notes[0].child, m_scene);
        EXPECT_EQ(m_notes[0].id, c.toParent);
        if (c.notify != 8 && c.toParent != 7 && c.toParent != 9) {
            EXPECT_EQ(m_notes[0].param1, 0x1234u);
        }
        FrameDestroy(m_scene);
    }
}

TEST_F(UiPregame, LeavingReturnsToTheLoginPageFromEveryPage) {
    MakeScene(false);
    FromSelect(7);
    FromSelect(8, 0);
    ASSERT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    const uint32_t leave[2] = {1, 0};
    FrameBroadcastMsg(0x1000009B, leave, nullptr);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
    EXPECT_FALSE(Page(UI_PREGAME_SELECT));
    EXPECT_FALSE(Page(UI_PREGAME_CREATE_KIND));
    const uint32_t stay[2] = {0, 0};
    FrameBroadcastMsg(0x1000009B, stay, nullptr);
    EXPECT_EQ(State(), UI_STATE_PREGAME_LOGIN);
}

} // namespace
