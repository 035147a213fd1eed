// Test kit of the agent engine: a thread context of its own per test, a character factory
// that records every notification, a fake map (everything walkable, circle obstacles the test
// places) and message records written field by field as the decoder would lay them out.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "base/rtl/prop.h"
#include "engine/agent/agagent.h"
#include "engine/agent/agmsg.h"

namespace agtest {

// Drives the agent engine through its message handlers and gathers what it reports to the client.
// A test builds a record, Dispatch picks the handler by the id in the first slot, and agents made
// through Factory report to Record, whose notes pile up until TakeNotes collects them. Notes, map
// and removal hook are function statics shared by the tests of one process, so SetUp resets them.
// The context must be current before agents are created and stay so until they are cleared.
struct Heard {
    uint32_t kind, agent, other, value;
    bool operator==(const Heard&) const = default;
};

inline std::vector<Heard>& Notes() {
    static std::vector<Heard> s_notes;
    return s_notes;
}

// Called inside the removal handler (to see what a client sees there); null: nothing.
inline void (*&OnRemoved())(uint32_t agent) {
    // A plain function pointer, so a lambda fits only without captures and must reach its test's
    // data through statics or globals.
    static void (*s_hook)(uint32_t) = nullptr;
    return s_hook;
}

// The note is stored before the hook runs, so a hook reading Notes() finds its own removal there.
// The notification queue deletes both objects only after this handler returns, so the agent can
// still be looked up.
inline void Record(const AgentNotifyRecord* record) {
    Notes().push_back({record->kind, record->agent, record->other, record->value});
    if (record->kind == AGENT_NOTIFY_REMOVED && OnRemoved())
        OnRemoved()(record->agent);
}

inline int s_clientObject = 0;

// Agents share one client pointer, which Record never reads; the float and integer outputs stay as
// the caller set them.
inline void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
                    uint32_t*) {
    *notify = Record;
    *client = &s_clientObject;
}

struct Circle {
    float x, y, r;
};

// A map of open ground with circle obstacles; the obstacle time is the exact first contact.
struct FakeMap {
    std::vector<Circle> circles;
    bool walkable = true;
};

inline FakeMap& Map() {
    static FakeMap s_map;
    return s_map;
}

inline bool FakeOnPath(const AgentPoint&) {
    return Map().walkable;
}

// Earliest contact over the circles, with the agent's radius added to the circle's: radius 20
// moving right from x 0 meets a circle of radius 10 at x 100 when it reaches x 70. Without a
// contact it returns AGENT_INVALID_COORD and leaves both outputs untouched.
inline float FakeObstacleTime(const AgentPoint& p, const AgentVec2& v, float radius, const float*,
                              AgentVec2* centre, float* obstacleRadius) {
    float best = AGENT_INVALID_COORD;
    for (const Circle& c : Map().circles) {
        const float rx = p.x - c.x, ry = p.y - c.y;
        const float combined = radius + c.r;
        const float distSq = rx * rx + ry * ry;
        const float speedSq = v.x * v.x + v.y * v.y;
        // The offset runs from circle to agent, so a negative product means closing in. Zero
        // includes standing still, which counts as contact at time 0 when already touching.
        const float dot = rx * v.x + ry * v.y;
        float t;
        if (distSq <= combined * combined)
            t = dot <= 0 ? 0.0f : AGENT_INVALID_COORD; // touching and not leaving
        else
            t = AgentTimeToContact(distSq, speedSq, dot, combined * combined);
        // Strictly earlier, so of two circles met at the same time the one placed first is
        // reported.
        if (t < best) {
            best = t;
            *centre = {c.x, c.y};
            *obstacleRadius = c.r;
        }
    }
    return best;
}

// Takes the vector as the whole displacement: from (10, 0) with (100, 0) the one point is (110,
// 0), on the start's plane.
inline unsigned FakeWalk(const AgentPoint& start, const AgentVec2& v, uint32_t, unsigned maxCount,
                         AgentPoint* points) {
    if (!maxCount)
        return 0;
    points[0] = {start.x + v.x, start.y + v.y, start.plane, 0};
    return 1;
}

// Straight distance, cut off just past the limit so that a caller comparing with the limit still
// sees it exceeded: with limit 25, a distance of 40 comes back as 26.
inline float FakeTravel(const AgentPoint& a, const AgentPoint& b, float limit, bool) {
    const float d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    return d < limit + 1 ? d : limit + 1;
}

inline unsigned FakePath(const AgentPoint&, const AgentPoint& to, float, unsigned maxCount,
                         AgentPoint* points) {
    if (!maxCount)
        return 0;
    points[0] = to;
    return 1;
}

inline const AgentMapServices FAKE_MAP = {FakeOnPath, FakeObstacleTime, FakeWalk, FakeTravel,
                                          FakePath};

// Little-endian record of 4-byte slots, as the decoder writes it.
class Rec {
public:
    explicit Rec(uint32_t id) { U32(id); }
    Rec& U32(uint32_t v) {
        uint8_t b[4];
        StoreU32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    // Keeps the float's bit pattern; a numeric conversion would store 1.0 as 1 instead of
    // 0x3F800000.
    Rec& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    Rec& Pos(float x, float y) { return F32(x).F32(y); }
    std::vector<uint8_t> bytes;
};

struct CreateFields {
    uint32_t agent = 1;
    uint32_t def = HV_AGENTDEF_CHAR;
    uint32_t flags = AGENT_FLAG_COLLIDE;
    float x = 0, y = 0;
    uint32_t plane = 0;
    float fx = 1, fy = 0;
    uint32_t facingMode = 1;
    float maxSpeed = 100;
    float moveSpeed = 1;
    float radius = 20;
    uint32_t team = 0;
    float teamRadius = 10;
    uint32_t stopMovement = 0, stopRotation = 0, timePoint = 0, avoid = 0;
    float vx = 0, vy = 0;
    float tx = 0, ty = 0;
    uint32_t tplane = 0, targetAgent = 0;
    float sx = 0, sy = 0;
    uint32_t splane = 0;
};

// Slots are known by position alone, so the order here is the layout: 29 slots, 116 bytes, with
// the message id first and a fixed 0 after the agent.
inline Rec CreateRecord(const CreateFields& f) {
    Rec r(AGENT_SRV_CREATE);
    r.U32(f.agent).U32(0).U32(f.def).U32(f.flags).Pos(f.x, f.y).U32(f.plane).Pos(f.fx, f.fy);
    r.U32(f.facingMode)
        .F32(f.maxSpeed)
        .F32(f.moveSpeed)
        .F32(f.radius)
        .U32(f.team)
        .F32(f.teamRadius);
    r.U32(f.stopMovement).U32(f.stopRotation).U32(f.timePoint).U32(f.avoid).Pos(f.vx, f.vy);
    r.Pos(f.tx, f.ty).U32(f.tplane).U32(f.targetAgent).Pos(f.sx, f.sy).U32(f.splane);
    return r;
}

// A message without a handler fails the test and yields 0; otherwise the handler's own result
// comes back.
inline int Dispatch(const Rec& record) {
    AgentMsgHandler handler = AgentMsgHandlerFor(LoadU32(record.bytes.data()));
    EXPECT_NE(handler, nullptr);
    return handler ? handler(record.bytes.data(), nullptr) : 0;
}

inline AgentPoint Pt(float x, float y, uint32_t plane = 0) {
    return {x, y, plane, 0};
}

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        PropContextSet(m_context);
        m_log = LogQueueOpen(0);
        Notes().clear();
        OnRemoved() = nullptr;
        Map() = FakeMap();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, Factory);
        AgentDefSetClassFactory(HV_AGENTDEF_GADGET, Factory);
        const float rect[4] = {0, 0, 4096, 4096};
        AgentSetWorldRect(rect);
        AgentSetMapServices(&FAKE_MAP);
    }
    void TearDown() override {
        // Agents are cleared while their context is still current, and the context is detached
        // from the thread before it is destroyed.
        AgentClearAll(1);
        LogQueueClose(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Creates a standing agent in both worlds through the create message.
    void Create(const CreateFields& fields) {
        // A failed ASSERT leaves only this helper, so the calling test runs on. A result of 1 does
        // not prove that the agent exists, hence the second check.
        ASSERT_EQ(Dispatch(CreateRecord(fields)), 1);
        ASSERT_TRUE(AgentValidate(fields.agent)) << "agent " << fields.agent << " was refused";
    }
    void Create(uint32_t agent, float x, float y) {
        CreateFields fields;
        fields.agent = agent;
        fields.x = x;
        fields.y = y;
        Create(fields);
    }
    // Empties the whole list: notes below minKind are dropped, not kept for a later call.
    std::vector<Heard> TakeNotes(uint32_t minKind = 0) {
        std::vector<Heard> out;
        for (const Heard& heard : Notes())
            if (heard.kind >= minKind)
                out.push_back(heard);
        Notes().clear();
        return out;
    }
    // One frame: the predicted clock moves, then the server's time message keeps both level
    // (without it the predicted clock slows to a stop after 1250 ms).
    void Step(int32_t ms) {
        AgentTick(ms);
        Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(uint32_t(ms)));
    }
    // The last step takes the rest: 250 ms in steps of 100 runs 100, 100, 50. The step must be
    // positive or the loop never ends.
    void Steps(int32_t ms, int32_t step = 100) {
        for (; ms > 0; ms -= step)
            Step(ms < step ? ms : step);
    }
    std::vector<std::string> TakeLog() { return LogTestDrain(m_log); }
    CAgent* Sync(uint32_t agent) { return AgentFind(WORLD_SYNC, agent); }
    CAgent* Pred(uint32_t agent) { return AgentFind(WORLD_PREDICTED, agent); }
    uint32_t PredTime() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(); }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace agtest
