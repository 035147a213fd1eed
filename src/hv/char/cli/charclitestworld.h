// A scripted agent world for the character client's tests: agents with points, facings,
// velocities and team tokens; map walks and paths from a script; a timer queue run by a
// simulated clock; and every order the character objects give the world and the agent view,
// recorded.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hv/char/charpool.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliworld.h"

namespace charclitest {

// The engine's side of a character agent: its definition's factory, then a notification record
// as the engine delivers it.
inline CharCliChar* FactoryMake(uint32_t agent, uint32_t classId,
                                AgentNotifyProc* notify = nullptr) {
    // The factory reports through these outputs. Radii and masks are required by the call but
    // dropped here; the notification procedure is passed on only when the caller asks for it.
    AgentNotifyProc proc = nullptr;
    void* client = nullptr;
    float radii[3] = {};
    uint32_t masks[3] = {};
    CharCliCharFactory(agent, classId, 0, &proc, &client, radii, masks);
    if (notify)
        *notify = proc;
    // Null if the factory set no client. NotifyChar reads the object's agent id, so it cannot take
    // that result.
    return static_cast<CharCliChar*>(client);
}

// The object is read only before the record is delivered, never after, so a removal may end its
// life during the call. Callers must not use the pointer after AGENT_NOTIFY_REMOVED unless they
// know it survives.
inline void NotifyChar(CharCliChar* object, uint32_t kind, uint32_t value = 0) {
    AgentNotifyRecord record = {};
    record.func = CharCliCharOnNotify;
    record.kind = kind;
    record.agent = object->m_agent;
    record.agentDef = HV_AGENTDEF_CHAR;
    record.client = object;
    record.value = value;
    CharCliCharOnNotify(&record);
}

// Orders are built by position, often with the tail left out, so the field order is part of the
// contract. Fields a kind does not set stay 0.
struct Order {
    std::string what; // "move", "rotate", "facing", "stopMove", "stopRotate", "track", views...
    uint32_t agent;
    float a = 0, b = 0; // move: x, y; rotate: angle, rate; facing: x, y
    float speed = 0;
    uint32_t mode = 0, value = 0; // move: facing mode, sequence
};

struct Agent {
    AgentPoint point = {0, 0, 0, 0};
    float facing[2] = {1, 0};
    float velocity[2] = {0, 0};
    uint32_t teamToken = 0;
};

// The tables hold plain functions without captures, so they reach the instance through Current.
// One world can therefore be installed at a time, and it must stay alive until Uninstall.
class TestWorld {
public:
    uint32_t now = 1000;
    uint32_t mapKind = 1;
    std::vector<std::u16string> preloads; // model paths read ahead
    bool modeFlag = false;
    uint32_t manualTarget = 0;
    std::vector<void (*)()> queued; // callbacks behind the view's pending actions
    uint32_t contentMaskA = 0xFFFFFFFF;
    uint32_t contentMaskB = 0xFFFFFFFF;
    std::map<uint32_t, Agent> agents;
    std::vector<MapPos> walk; // what MapWalkDirect answers
    std::vector<MapPos> path; // what MapFindPath answers
    std::vector<Order> orders;
    // Holds timers it does not own, in no particular order; a timer has to leave the queue before
    // it is destroyed.
    std::vector<AgentTimer*> queue;
    std::map<uint32_t, std::vector<uint32_t>> teamParties; // by team token

    // A static inside an inline member gives all test files the same pointer without a definition
    // in a source file.
    static TestWorld*& Current() {
        static TestWorld* s_current = nullptr;
        return s_current;
    }
    // Current is set before the tables are handed over, because their functions dereference it.
    // Uninstall clears it last for the same reason.
    void Install() {
        Current() = this;
        CharCliSetWorldForTest(&Table());
        CharCliViewServicesInstall(&ViewTable());
        CharTimerSetQueueForTest(SetTarget, Remove);
    }
    void Uninstall() {
        CharCliSetWorldForTest(nullptr);
        CharCliViewServicesInstall(nullptr);
        CharTimerSetQueueForTest(nullptr, nullptr);
        Current() = nullptr;
    }
    // Advances the clock to t, firing every due timer in target order.
    void RunUntil(uint32_t t) {
        // Searches afresh on every pass, since a callback may add, move or remove timers. One that
        // arms itself again at or before t fires again in this call, so a timer always re-armed
        // for its own time would never let the loop end.
        for (;;) {
            AgentTimer* next = nullptr;
            for (AgentTimer* timer : queue) {
                // Times are compared by signed difference so that order survives the wrap of the
                // 32-bit clock. Target 0xFFFFFFF0 against t 0x10 gives -32, which is due, where a
                // plain comparison would call it later. This holds for distances below 2^31 ms. On
                // equal targets the one nearer the front of the queue wins.
                if (int32_t(timer->m_targetMs - t) <= 0 &&
                    (!next || int32_t(timer->m_targetMs - next->m_targetMs) < 0))
                    next = timer;
            }
            if (!next)
                break;
            // The clock stands at the timer's own target during its callback, not at t.
            now = next->m_targetMs;
            // As the world's queue does: out of the queue before its callback.
            Remove(nullptr, next->m_heapIndex);
            // Removal has cleared m_queue, so the callback can arm the same timer again as a new
            // entry.
            next->OnTimer();
        }
        now = t;
    }
    // Runs the callbacks queued behind the view's pending actions.
    void RunQueued() {
        // The list is taken out first, so a callback that queues another does not disturb the
        // loop; the new one waits for the next call. The clear is needed because a moved-from
        // vector has no guaranteed content.
        std::vector<void (*)()> run = std::move(queued);
        queued.clear();
        for (void (*function)() : run)
            function();
    }
    // Returns copies in the order recorded and leaves orders untouched, so a second call returns
    // the same ones again.
    std::vector<Order> Take(const std::string& what) {
        std::vector<Order> taken;
        for (const Order& order : orders) {
            if (order.what == what)
                taken.push_back(order);
        }
        return taken;
    }

private:
    static TestWorld& W() { return *Current(); }
    // Indexing creates an unknown agent with default values. Asking for its facing or token
    // therefore makes the existence query, which uses count, answer true afterwards.
    static Agent& A(uint32_t agent) { return W().agents[agent]; }
    static void Record(const char* what, uint32_t agent, float a = 0, float b = 0) {
        W().orders.push_back({what, agent, a, b});
    }
    // A linked timer just gets its new target. Nothing has to be reordered, because RunUntil
    // searches the whole queue.
    static void SetTarget(AgentTimer* timer, uint32_t target) {
        timer->m_targetMs = target;
        if (timer->IsLinked())
            return;
        static uint32_t s_nextIndex = 0;
        // Marks the timer as linked; this pointer is not used as a real AgentTimerQueue in this
        // world.
        timer->m_queue = reinterpret_cast<AgentTimerQueue*>(&W().queue);
        // The index is an identity, not a position: it starts at 1 and is never reset, so erasing
        // one timer leaves the indexes of the others valid.
        timer->m_heapIndex = ++s_nextIndex;
        W().queue.push_back(timer);
    }
    // An index no longer in the queue is ignored. The timer is unlinked before its entry is
    // erased.
    static void Remove(AgentTimerQueue*, uint32_t index) {
        std::vector<AgentTimer*>& queue = W().queue;
        for (size_t i = 0; i < queue.size(); ++i) {
            if (queue[i]->m_heapIndex == index) {
                queue[i]->m_queue = nullptr;
                queue.erase(queue.begin() + long(i));
                return;
            }
        }
    }
    static void Answer(const std::vector<MapPos>& points, uint32_t maxCount, uint32_t* count,
                       MapPos* out) {
        *count = 0;
        for (const MapPos& point : points) {
            if (*count == maxCount)
                break;
            out[(*count)++] = point;
        }
    }
    static const CharCliWorld& Table() {
        // Entries are matched to the structure by position. Neighbours with the same signature,
        // such as stopMove and stopRotate, would compile when swapped, so their order must follow
        // the declaration.
        static const CharCliWorld table = {
            [](float out[2], uint32_t agent) {
                out[0] = A(agent).facing[0];
                out[1] = A(agent).facing[1];
            },
            [](float out[2], uint32_t agent) {
                out[0] = A(agent).velocity[0];
                out[1] = A(agent).velocity[1];
            },
            [](AgentPoint* out, uint32_t agent) { *out = A(agent).point; },
            []() { return W().now; },
            [](uint32_t agent) { return A(agent).teamToken; },
            [](uint32_t agent) { return W().agents.count(agent) != 0; },
            [](uint32_t agent, const AgentPoint& target, float speed, uint32_t mode,
               uint32_t value) {
                W().orders.push_back({"move", agent, target.x, target.y, speed, mode, value});
            },
            [](uint32_t agent, float angle, float rate, uint32_t) {
                Record("rotate", agent, angle, rate);
            },
            [](uint32_t agent, const float direction[2], uint32_t mode) {
                W().orders.push_back({"facing", agent, direction[0], direction[1], 0, mode});
            },
            [](uint32_t agent, uint32_t) { Record("stopMove", agent); },
            [](uint32_t agent, uint32_t) { Record("stopRotate", agent); },
            [](uint32_t agent) { Record("track", agent); },
            [](const MapPos& a, const MapPos& b, float limit, bool) {
                const float d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
                // Stops at limit + 1, which still reads as too far: with limit 10, a distance of
                // 25 answers 11, while 10.5 is returned as it is.
                return d < limit + 1 ? d : limit + 1;
            },
            [](const MapPos&, const float[2], uint32_t, uint32_t maxCount, uint32_t* count,
               MapPos* out) { Answer(W().walk, maxCount, count, out); },
            [](const MapPos&, const MapPos&, float, uint32_t maxCount, uint32_t* count,
               MapPos* out) { Answer(W().path, maxCount, count, out); },
            []() { return W().mapKind; },
            [](uint32_t agent, uint32_t* agentDef, void** object) {
                // Three cases: a character object gives its own definition, an agent known only to
                // the script gives 2, and an unknown one gives 0 and the answer false. In the last
                // two the object is null.
                CharCliChar* found = CharCliCharFind(agent);
                *agentDef = found ? HV_AGENTDEF_CHAR : (W().agents.count(agent) ? 2 : 0);
                *object = found;
                return *agentDef != 0;
            },
            [](bool second) { return second ? W().contentMaskB : W().contentMaskA; },
            [](uint32_t token, uint32_t n) {
                // An unknown team or an index past its list answers 0, so a list of 40 and 41
                // reads as 40, 41, 0.
                auto team = W().teamParties.find(token);
                if (team == W().teamParties.end() || n >= team->second.size())
                    return 0u;
                return team->second[n];
            },
            [](const char16_t* path) {
                W().preloads.push_back(path);
                return true;
            },
        };
        return table;
    }
    // The agent view's side: orders recorded, callbacks queued; property calls are dropped
    // (tests that read them record them with CharCliSetViewForTest).
    static const CharCliViewServices& ViewTable() {
        static const CharCliViewServices table = {
            [](const CharCliViewCall&) {},
            [](uint32_t agent, uint32_t) { Record("monsterView", agent); },
            [](uint32_t agent, uint32_t, uint32_t) { Record("playerView", agent); },
            [](uint32_t agent) { Record("destroyView", agent); },
            [](uint32_t agent, uint32_t allegiance) {
                // The allegiance travels in the float field a, so tests compare it as a float.
                Record("allegiance", agent, float(allegiance));
            },
            [](uint32_t agent) { Record("focus", agent); },
            [](uint32_t agent) { Record("resetData", agent); },
            []() { return W().modeFlag; },
            [](uint32_t agent) {
                // Stored as well as recorded, so that the query after this entry returns the
                // target just set.
                W().manualTarget = agent;
                Record("target", agent);
            },
            []() { return W().manualTarget; },
            [](uint32_t marker) { Record("observeMarker", marker); },
            [](void (*function)()) { W().queued.push_back(function); },
        };
        return table;
    }
};

} // namespace charclitest
