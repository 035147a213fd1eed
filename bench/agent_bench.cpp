// The agent engine against brute force: 500 colliding agents walking for 60 simulated seconds
// in both worlds (messages from the server, orders from the client, frames of 16 ms) against
// an all-pairs contact pass every 16 ms over the same straight motion; and the timer heap
// against std::priority_queue in the same order (1M inserts, then 1M pops). The ratio is the
// anchor's time over ours: above 1 we are faster.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "benchagent.h"
#include "benchpair.h"
#include "engine/agent/agint.h"
#include "engine/agent/agmsg.h"

namespace {

// Prepares the workload for each benchmark once, outside the timed lambdas, then hands two rival
// closures to CBenchPair, which runs them per iteration and reports the pair. The agent half turns
// one fixed set of legs into create and move records, pushes them through the engine's own message
// handlers and steps both clocks frame by frame; its rival integrates the same legs with plain
// arithmetic. The timer half feeds identical due times and tie-break keys to both queues. Results
// go to DoNotOptimize so that the compiler can't drop the work.
constexpr unsigned AGENTS = 500;
constexpr int FRAME_MS = 16;
constexpr int SECONDS = 60;
constexpr float WORLD = 8192;
constexpr float SPEED = 100;

void Heard(const AgentNotifyRecord*) {}

// Every agent gets the address of the same static int as its client pointer, so creation costs no
// allocation here and the pointer stays valid for the whole process.
void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
             uint32_t*) {
    static int s_client;
    *notify = Heard;
    *client = &s_client;
}

struct Leg {
    float x, y, tx, ty;
};

// The fixed seed gives the same legs on every run. Coordinates are whole numbers from 96 to 8095,
// so both ends of each leg lie inside the 8192 world square.
std::vector<Leg> Legs() {
    std::mt19937 random(42);
    std::vector<Leg> legs;
    for (unsigned i = 0; i < AGENTS; ++i)
        legs.push_back({float(random() % 8000) + 96, float(random() % 8000) + 96,
                        float(random() % 8000) + 96, float(random() % 8000) + 96});
    return legs;
}

// The record's first word is its message id and picks the handler, so a record must have that word
// before it gets here.
void Dispatch(std::vector<uint8_t>& record) {
    AgentMsgHandlerFor(LoadU32(record.data()))(record.data(), nullptr);
}

void Put(std::vector<uint8_t>& record, uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    record.insert(record.end(), b, b + 4);
}

void PutF(std::vector<uint8_t>& record, float v) {
    Put(record, std::bit_cast<uint32_t>(v));
}

// Both worlds: the server creates and moves half the agents, the client orders the rest.
unsigned RunEngine(const std::vector<Leg>& legs) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, Factory);
    const float rect[4] = {0, 0, WORLD, WORLD};
    AgentSetWorldRect(rect);
    AgentSetMapServices(&BENCH_OPEN_GROUND);
    for (unsigned i = 0; i < AGENTS; ++i) {
        std::vector<uint8_t> create;
        Put(create, AGENT_SRV_CREATE);
        for (uint32_t v : {i + 1, 0u, HV_AGENTDEF_CHAR, AGENT_FLAG_COLLIDE})
            Put(create, v);
        PutF(create, legs[i].x);
        PutF(create, legs[i].y);
        Put(create, 0);
        PutF(create, 1);
        PutF(create, 0);
        Put(create, 1);
        PutF(create, SPEED);
        PutF(create, 1);
        PutF(create, 20);
        Put(create, 0);
        PutF(create, 10);
        // The 16 words written so far make 64 bytes; the rest of the record is zero-filled up to
        // CREATE_BYTES.
        create.resize(CREATE_BYTES, 0);
        Dispatch(create);
    }
    for (unsigned i = 0; i < AGENTS; ++i) {
        // Odd indexes are ordered through the client call, even ones through a server message. Ids
        // are index + 1, so agent 1 is moved by the server and agent 2 by the client.
        if (i % 2) {
            AgentMoveTo(i + 1, {legs[i].tx, legs[i].ty, 0, 0}, 1.0f, 1, 0);
            continue;
        }
        std::vector<uint8_t> move;
        Put(move, AGENT_SRV_MOVE_TO_POINT);
        Put(move, i + 1);
        PutF(move, legs[i].tx);
        PutF(move, legs[i].ty);
        Put(move, 0);
        Put(move, 0);
        Dispatch(move);
    }
    std::vector<uint8_t> time;
    Put(time, AGENT_SRV_TIME_ADVANCE);
    Put(time, FRAME_MS);
    // 60000 / 16 gives exactly 3750 frames, each moving the client's clock and then the server's
    // by the same 16 ms.
    for (int ms = 0; ms < SECONDS * 1000; ms += FRAME_MS) {
        AgentTick(FRAME_MS);
        Dispatch(time);
    }
    unsigned moving = 0;
    for (unsigned i = 0; i < AGENTS; ++i)
        moving += AgentGetVelocity(i + 1).x != 0;
    // The agents are cleared while their context is still current; only then is it detached and
    // destroyed, so the next run builds its own.
    AgentClearAll(1);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return moving;
}

// The same straight motion, both worlds, and an all-pairs contact test every frame.
unsigned RunBruteForce(const std::vector<Leg>& legs) {
    struct Body {
        float x, y, vx, vy;
        int remainingMs;
    };
    unsigned contacts = 0;
    for (int world = 0; world < 2; ++world) {
        std::vector<Body> bodies;
        for (const Leg& leg : legs) {
            const float dx = leg.tx - leg.x, dy = leg.ty - leg.y;
            const float length = std::hypot(dx, dy);
            // The walking time is fixed up front: a leg of 1000 units at speed 100 gets 10000 ms,
            // or 625 frames.
            bodies.push_back({leg.x, leg.y, dx / length * SPEED, dy / length * SPEED,
                              int(length / SPEED * 1000)});
        }
        const float combined = 20 + 20 + 56;
        for (int ms = 0; ms < SECONDS * 1000; ms += FRAME_MS) {
            for (Body& b : bodies) {
                // A stopped body no longer moves but stays in the pair test, so it can still halt
                // others that reach it.
                if (b.remainingMs <= 0)
                    continue;
                b.x += b.vx * FRAME_MS * 0.001f;
                b.y += b.vy * FRAME_MS * 0.001f;
                b.remainingMs -= FRAME_MS;
            }
            for (size_t i = 0; i < bodies.size(); ++i)
                for (size_t j = i + 1; j < bodies.size(); ++j) {
                    const float dx = bodies[i].x - bodies[j].x, dy = bodies[i].y - bodies[j].y;
                    // Comparing squares (96 * 96 = 9216) spares a square root for each of the
                    // 124750 pairs in a frame.
                    if (dx * dx + dy * dy < combined * combined) {
                        ++contacts;
                        // Both bodies stop for good. A pair left touching is counted again every
                        // later frame, so contacts counts pair-frames, not separate meetings.
                        bodies[i].remainingMs = bodies[j].remainingMs = 0;
                    }
                }
        }
    }
    return contacts;
}

void BM_AgentsVsBruteForce(benchmark::State& state) {
    const std::vector<Leg> legs = Legs();
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(RunEngine(legs)); },
                 [&] { benchmark::DoNotOptimize(RunBruteForce(legs)); });
    pair.Report(state, 0, "allpairs");
}
BENCHMARK(BM_AgentsVsBruteForce)->Unit(benchmark::kMillisecond)->Iterations(2);

struct Probe : AgentTimer {
    void OnTimer() override {}
};

void BM_TimerHeapVsPriorityQueue(benchmark::State& state) {
    constexpr unsigned COUNT = 1000000;
    std::mt19937 random(5);
    std::vector<uint32_t> due(COUNT);
    // A million timers share 100000 due times, about ten to each, so ties are common and the key
    // has to settle them.
    for (uint32_t& d : due)
        d = random() % 100000;
    std::vector<Probe> probes(COUNT);
    for (unsigned i = 0; i < COUNT; ++i) {
        probes[i].m_targetMs = due[i];
        probes[i].m_key = i;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                AgentTimerQueue queue;
                for (Probe& p : probes)
                    queue.Insert(&p);
                uint32_t sum = 0;
                while (queue.Count()) {
                    sum += queue.Top()->m_key;
                    queue.Remove(0);
                }
                benchmark::DoNotOptimize(sum);
            },
            [&] {
                // priority_queue keeps its greatest element on top, so ordering by "later" brings
                // out the earliest; at equal times, (70, 3) leaves before (70, 9).
                struct Later {
                    bool operator()(const std::pair<uint32_t, uint32_t>& a,
                                    const std::pair<uint32_t, uint32_t>& b) const {
                        // The signed difference keeps the order across a wrap of the 32-bit clock:
                        // 5 against 0xFFFFFFFE gives 7, so 5 is later. This holds while the times
                        // lie less than 2^31 apart.
                        const int32_t diff = int32_t(a.first - b.first);
                        return diff > 0 || (diff == 0 && a.second > b.second);
                    }
                };
                std::priority_queue<std::pair<uint32_t, uint32_t>,
                                    std::vector<std::pair<uint32_t, uint32_t>>, Later>
                    queue;
                for (unsigned i = 0; i < COUNT; ++i)
                    queue.push({due[i], i});
                // The sum wraps modulo 2^32, which is well defined for unsigned values. It doesn't
                // depend on pop order, so it keeps the pops alive without checking their sequence.
                uint32_t sum = 0;
                while (!queue.empty()) {
                    sum += queue.top().second;
                    queue.pop();
                }
                benchmark::DoNotOptimize(sum);
            });
    pair.Report(state, 0, "std_priority_queue");
}
BENCHMARK(BM_TimerHeapVsPriorityQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
