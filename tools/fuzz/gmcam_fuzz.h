// Shared ground of the game camera's fuzz targets: a game-thread context, an open agent world
// with agents and their views made on request, and a camera reset to the program's start for
// every input. Whatever the input asks, the camera answers with a field of view and never
// reaches an assertion.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/gr/img/imgapi.h"
#include "fuzz_util.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/gmapi.h"

namespace gmcamfuzz {

// The input read field by field; past its end every read answers 0.
struct Reader {
    const uint8_t* data;
    size_t size, at = 0;

    bool More() const { return at < size; }
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint32_t U32() {
        uint8_t b[4] = {U8(), U8(), U8(), U8()};
        return LoadU32(b);
    }
    float F32() { // any bit pattern: the script values are the server's
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    float Range(float low, float high) { return low + (high - low) * (U8() / 255.0f); }
};

inline void NoBroadcast(uint32_t, const void*, void*) {}
inline void Heard(const AgentNotifyRecord*) {}
inline int s_client = 0;
inline void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
                    uint32_t*) {
    *notify = Heard;
    *client = &s_client;
}

inline bool OnPath(const AgentPoint&) {
    return true;
}
inline float NoObstacle(const AgentPoint&, const AgentVec2&, float, const float*, AgentVec2*,
                        float*) {
    return AGENT_INVALID_COORD;
}
inline unsigned Walk(const AgentPoint& start, const AgentVec2& v, uint32_t, unsigned maxCount,
                     AgentPoint* points) {
    if (!maxCount)
        return 0;
    points[0] = {start.x + v.x, start.y + v.y, start.plane, 0};
    return 1;
}
inline float Travel(const AgentPoint& a, const AgentPoint& b, float limit, bool) {
    const float d = std::hypot(a.x - b.x, a.y - b.y);
    return d < limit + 1 ? d : limit + 1;
}
inline unsigned Path(const AgentPoint&, const AgentPoint& to, float, unsigned maxCount,
                     AgentPoint* points) {
    if (!maxCount)
        return 0;
    points[0] = to;
    return 1;
}
inline const AgentMapServices OPEN_MAP = {OnPath, NoObstacle, Walk, Travel, Path};

// Once per process: the context the game thread would have.
inline void Start() {
    static const bool started = [] {
        // The image converters, as the program registers them at start-up: models made from
        // missing files fall back to solid textures, which are copied through them.
        ImgStartup();
        PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
        AvSetBroadcastForTest(NoBroadcast);
        CharCliSetBroadcastForTest(NoBroadcast);
        return true;
    }();
    (void)started;
}

// Per input: an empty world and view manager, the camera as the program starts it.
inline void Begin() {
    Start();
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, Factory);
    const float rect[4] = {0, 0, 4096, 4096};
    AgentSetWorldRect(rect);
    AgentSetMapServices(&OPEN_MAP);
    ManagerCreate();
    SelectInit();
    GmCamSetCineSourceForTest(nullptr);
    GmCamReset();
    GmCamGetState() = GmCamState{};
    GmCamStateReset(GmCamGetState());
    GmCamSetFirstPerson(false, 0);
}

inline void End() {
    GmCamReset();
    ManagerDestroy();
    SelectShutdown();
    AvCharDataClearAll();
    AgentClearAll(1);
}

// A character agent through the create message, and its view at the agent's place.
inline void MakeAgent(uint32_t agent, float x, float y, float z, float facing, float height) {
    if (AgentValidate(agent))
        return;
    std::vector<uint8_t> record;
    auto put = [&](uint32_t value) {
        uint8_t b[4];
        StoreU32(b, value);
        record.insert(record.end(), b, b + 4);
    };
    auto putF = [&](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        put(bits);
    };
    put(AGENT_SRV_CREATE);
    put(agent), put(0), put(HV_AGENTDEF_CHAR), put(0);
    putF(x), putF(y), put(0), putF(std::cos(facing)), putF(std::sin(facing));
    put(1), putF(100), putF(1), putF(20), put(0), putF(10);
    put(0), put(0), put(0), put(0), putF(0), putF(0);
    putF(0), putF(0), put(0), put(0), putF(0), putF(0), put(0);
    AgentMsgHandlerFor(AGENT_SRV_CREATE)(record.data(), nullptr);
    if (!AgentValidate(agent) || ManagerFindAgent(agent))
        return;
    auto* view = new IAgentView::CCharView(agent, 1, 1, 0);
    view->m_position[0] = x;
    view->m_position[1] = y;
    view->m_position[2] = z;
    view->m_facing[0] = std::cos(facing);
    view->m_facing[1] = std::sin(facing);
    view->m_cylinder[1].height = height;
    ManagerAddAgent(view);
}

inline void RemoveView(uint32_t agent) {
    if (IAgentView::CAgentView* view = ManagerFindAgent(agent))
        ManagerRemoveAgent(view);
}

// One frame and the view query, with what the camera promises of them.
inline void Frame(float seconds, const char* target) {
    float eye[3] = {}, look[3] = {}, fov = 1;
    GmCamUpdate(seconds, eye, look, &fov);
    if (fov == 0)
        FuzzFail(target, "a frame without a field of view");
    GmCamGetView(eye, look, &fov);
    if (fov == 0)
        FuzzFail(target, "a view without a field of view");
}

} // namespace gmcamfuzz
