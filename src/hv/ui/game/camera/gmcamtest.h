// Test kit of the game camera: a map built by the map builder and made current over a fresh
// archive; and for the camera object and its controllers, the agent view's kit (agents with
// views the test places), maps of the map writer (flat or hilly), a controlled character of
// the character client, a scripted cinematic camera and the camera reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "engine/map/mapapi.h"
#include "engine/map/maptest.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/core/gmabsent.h"
#include "mapgen.h"

namespace gmcamtest {

constexpr uint32_t MAP_FILE_ID = 0x6201;

// Maps of the map builder, stored in the fixture's archive and made current.
template <class Base> class MapMakerOver : public Base {
protected:
    void MakeMap(const mapgen::Description& desc) {
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(desc, &out));
        this->WriteStream(MAP_FILE_ID, 0, out.container);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(MAP_FILE_ID, name);
        ASSERT_TRUE(MapCreate(name, nullptr, 0));
    }
};

class MapTest : public MapMakerOver<maptest::ArchiveTest> {
protected:
    void TearDown() override {
        MapDestroyCurrent();
        maptest::ArchiveTest::TearDown();
    }
};

constexpr uint32_t HERO = 7, OTHER = 9;
constexpr float PI = 3.14159265f;

// The cinematic camera the tests script: one answer per call, the last one repeated.
struct CineFrame {
    float eye[3], target[3], fov;
    uint32_t flags;
};

inline std::vector<CineFrame>& CineScript() {
    static std::vector<CineFrame> s_script;
    return s_script;
}

inline unsigned& CineCalls() {
    static unsigned s_calls = 0;
    return s_calls;
}

inline void CineSource(float, float eye[3], float target[3], float* fov, uint32_t* flags) {
    const std::vector<CineFrame>& script = CineScript();
    const CineFrame& frame = script[std::min<size_t>(CineCalls()++, script.size() - 1)];
    for (int i = 0; i < 3; ++i) {
        eye[i] = frame.eye[i];
        target[i] = frame.target[i];
    }
    *fov = frame.fov;
    *flags = frame.flags;
}

// The archive belongs to the default context: it opens before the agent kit's context is set
// and closes after it is gone.
class CamTest : public MapMakerOver<maptest::ArchiveTestOver<avtest::AvTest>> {
protected:
    void SetUp() override {
        OpenArchive(FILE_OPEN_READ | FILE_OPEN_WRITE, true);
        avtest::AvTest::SetUp();
        PropSet(PROP_SLOT_RANDOM, m_random = RandomContextCreate()); // the shakes' generator
        m_log = LogQueueOpen(0);
        Clean();
        CineScript().clear();
        CineCalls() = 0;
        GmCamSetCineSourceForTest(CineSource);
    }
    void TearDown() override {
        Clean();
        GmCamSetCineSourceForTest(nullptr);
        delete m_controlled;
        m_controlled = nullptr;
        if (m_map)
            MapDestroyCurrent();
        LogQueueClose(m_log);
        PropSet(PROP_SLOT_RANDOM, nullptr);
        RandomContextDestroy(m_random);
        avtest::AvTest::TearDown();
        CloseArchive();
    }
    static void Clean() {
        GmCamSetFovDegrees(75);
        GmCamReset();
        GmCamGetState() = GmCamState{}; // the program's start, not only the camera's reset
        GmCamStateReset(GmCamGetState());
        GmCamSetFirstPerson(false, 0);
        GmCamSetRotationScale(1);
        GmAbsentCalls().clear();
        // The zoom timer survives the camera's resets; each test starts as the program does.
        GmCamGetState().zoomTimer = GM_CAM_UNSET;
        GmCamGetState().walkTimer = GmCamGetState().dragTimer = GM_CAM_UNSET;
        GmCamGetState().moveClickTimer = GmCamGetState().selectClickTimer = GM_CAM_UNSET;
    }

    // A character with a view at p facing along f, height h.
    IAgentView::CCharView* Agent(uint32_t agent, float x, float y, float z = -10, float fx = 1,
                                 float fy = 0, float h = 100) {
        IAgentView::CCharView* view = AddChar(agent, x, y);
        view->m_position[0] = x;
        view->m_position[1] = y;
        view->m_position[2] = z;
        view->m_facing[0] = fx;
        view->m_facing[1] = fy;
        view->m_cylinder[1].height = h;
        return view;
    }
    // The character client's controlled character for that agent: the move vector's owner.
    CharCliChar* Controlled(uint32_t agent) {
        m_controlled = new CharCliChar(agent, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled;
        return m_controlled;
    }
    // A map of the writer's, made current: flat at the height, or hilly.
    void LoadMap(mapgen::TerrainKind kind, float height = -50) {
        mapgen::Description desc;
        desc.terrain = kind;
        desc.height = height;
        desc.hillHeight = 600;
        MakeMap(desc);
        m_map = true;
    }
    static void Frames(unsigned count, float seconds = 0.1f) {
        float eye[3], target[3], fov;
        for (unsigned i = 0; i < count; ++i)
            GmCamUpdate(seconds, eye, target, &fov);
    }
    std::vector<std::string> Logged() { return LogTestDrain(m_log); }
    static unsigned Count(const std::vector<std::string>& lines, const std::string& part) {
        unsigned n = 0;
        for (const std::string& line : lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    void* m_random = nullptr;
    CharCliChar* m_controlled = nullptr;
    LogQueue* m_log = nullptr;
    bool m_map = false;
};

} // namespace gmcamtest
