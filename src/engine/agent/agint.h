// The agent engine's own records: the per-thread context with its two worlds, the agent
// object, the cell map, the notification and timer queues and the tracking state.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "base/rtl/array.h"
#include "engine/agent/agapi.h"

class CAgent;

constexpr float CELL_SIZE = 2048.0f;
constexpr uint32_t AGENT_EVENT_HORIZON_MS = 60000;
constexpr uint32_t AGENT_FAR_EVENT_MS = 0x1FFFFFFF; // no event within reach
constexpr uint32_t AGENT_MAX_AVOID = 6;             // side steps per order
constexpr float AGENT_SIDE_STEP_MARGIN = 10.0f;
constexpr float AGENT_WORLD_MARGIN = 1024.0f;

// Internal agent flags.
constexpr uint32_t AGENT_FLAGS_INTERNAL = 0x3F0000;
constexpr uint32_t INTERNAL_FLAG_DESTROYING = 0x10000;
constexpr uint32_t INTERNAL_FLAG_IN_WORLD = 0x20000;
constexpr uint32_t INTERNAL_FLAG_CONTINUE = 0x40000; // a side step: go on to the target
constexpr uint32_t INTERNAL_FLAG_MOVEMENT_STALE = 0x80000;

constexpr uint32_t AGENT_TIMER_REPS_WARN = 3072;
constexpr uint32_t AGENT_TIMER_REPS_LIMIT = 4096;

// Cell rectangle [x0, x1) by [y0, y1) of 2048-unit cells; all zero is empty.
struct AgentCellRect {
    int32_t x0, y0, x1, y1;
    bool operator==(const AgentCellRect&) const = default;
};

// A world's clock and its timers: a binary min-heap by due time (signed difference, so the
// clock may wrap), then key.
class AgentTimerQueue {
public:
    AgentTimerQueue();
    ~AgentTimerQueue() { UnlinkAll(); }
    int32_t Advance(int32_t elapsedMs); // -1 when idle, else ms to the next due timer
    int32_t Insert(AgentTimer* timer);  // due time minus the clock
    void Remove(unsigned index);
    void Unlink(AgentTimer* timer);   // nothing when it is not in this queue
    void Reinsert(AgentTimer* timer); // re-sorted after its due time changed
    void SetTime(uint32_t ms);        // queued timers keep their distance to the clock
    uint32_t Time() const { return m_time; }
    unsigned Count() const { return m_heap.Count(); }
    AgentTimer* Top() const { return m_heap.Count() ? m_heap[0].timer : nullptr; }
    void UnlinkAll(); // every timer leaves; nothing is called

    uint32_t m_advancing = 0;
    uint32_t m_errorRepsAtTime = 0;
    uint32_t m_timeSet = 0;
    // Due time and key are kept beside the pointer: the sifts compare without visiting timers.
    struct Entry {
        uint32_t targetMs;
        uint32_t key;
        AgentTimer* timer;
    };
    TArray<Entry> m_heap;
    uint32_t m_time = 0;
    bool m_repsReported = false;

private:
    static bool Before(const Entry& a, const Entry& b);
    void Place(const Entry& entry, unsigned index);
    void SiftUp(Entry entry, unsigned index);
    void SiftDown(Entry entry, unsigned index);
    void SiftDownFromTop(Entry entry);
};

class AgentCellMap {
public:
    static constexpr unsigned LINKS = 2; // layer 0 contact, layer 1 sight
    void SetDims(const AgentCellRect& dims);
    AgentCellRect ClampRect(const AgentCellRect& rect) const;
    bool Move(unsigned layer, uint32_t agent, AgentCellRect* stored, const AgentCellRect& rect);
    void Query(TBitArray* out, unsigned layer, const AgentCellRect& rect) const;
    const AgentCellRect& Dims() const { return m_dims; }

private:
    unsigned Index(int32_t x, int32_t y) const;

    TArray<TBitArray> m_cells[LINKS];
    AgentCellRect m_dims = {};
};

struct AgentRegistration {
    AgentNotifyProc func = nullptr;
    void* client = nullptr;
};

class AgentNotifyQueue {
public:
    AgentNotifyQueue();
    void Register(uint32_t agent, AgentNotifyProc func, void* client);
    void Unregister(uint32_t agent);
    void Queue(uint32_t kind, const CAgent* agent, const CAgent* other, uint32_t value);
    bool IsEmpty() const { return !m_queues[0].Count() && !m_queues[1].Count(); }
    void Flush();
    const AgentRegistration* Find(uint32_t agent) const;

private:
    uint32_t m_receiving = 0;
    TArray<AgentRegistration> m_registrations;
    TArray<AgentNotifyRecord> m_queues[2];
};

struct AgentHistoryNode {
    uint32_t time;
    AgentHistoryNode* next; // older
    AgentPoint position;
    AgentVec2 velocity;
    float maxSpeed;
    float moveSpeed;
    uint32_t facingMode;
};

struct AgentHistoryBlock {
    static constexpr unsigned NODES = 256;
    uint32_t count = 0;
    AgentHistoryNode nodes[NODES];
};

struct AgentTrackState {
    uint32_t clientControlled;
    AgentHistoryNode* history;
    AgentPoint endPoint;
    uint32_t endTime;
};

class AgentTracking {
public:
    AgentTracking();
    ~AgentTracking();
    int32_t RateStep(int32_t elapsedMs);
    void Step();
    void AddAgent(uint32_t agent);
    void RemoveAgent(uint32_t agent);
    void SetControlled(uint32_t agent);
    void ClearControlled(uint32_t agent);
    void MovementChanged(CAgent* agent);
    void Resync();
    bool IsControlled(uint32_t agent) const; // or the last taken under control
    AgentTrackState* State(uint32_t agent);

    uint32_t m_agentCount = 0;
    uint32_t m_rateRemainder = 0;
    TArray<AgentHistoryBlock*> m_blocks; // oldest first
    uint32_t m_lastControlled = 0;
    uint32_t m_prevSinceTime = 0;
    MsgConn* m_connection = nullptr;
    TArray<AgentTrackState> m_states;

private:
    AgentHistoryNode* AllocNode(uint32_t now);
    void RecordHistory(AgentTrackState* state, CAgent* agent);
    bool FindHistorySegment(uint32_t now, const AgentPoint& current, const AgentVec2& velocity,
                            AgentTrackState* state, AgentHistoryNode** node, AgentPoint* point,
                            AgentPoint* target);
    bool CheckControlled(AgentTrackState* state, CAgent* sync);
    void SyncFrom(CAgent* predicted, CAgent* sync, bool copyFacing);
    void FreeBlocks();
};

struct AgentDef {
    AgentClassFactory classFactoryFunc = nullptr;
    uint32_t reserved = 0;
    float spacing = 0;
};

struct AgentWorld {
    TArray<CAgent*> agentArray;
    AgentCellMap m_cellMap;
    AgentTimerQueue timerQueue;
};

struct AgentContext {
    AgentContext();
    TBitArray m_pathQueryBits;
    uint32_t apiClearing = 0;
    AgentDef def[AGENT_MAX_DEF_COUNT];
    TBitArray m_queryBits;
    AgentNotifyQueue notifyQueue;
    AgentWorld world[AGENT_WORLDS];
    float worldDims[4] = {};
    int32_t m_lagMs = 0;
    uint32_t m_msSinceTime = 0;
    uint32_t m_syncReportOff = 0;
    AgentTracking tracking;
    const AgentMapServices* map = nullptr;
    std::unordered_set<uint64_t> refusedReported; // message kind << 32 | agent, logged once
};

// clang-format off
AgentContext* AgentGetContext();                          // the calling thread's, made on first use
const AgentMapServices& AgentMap();                       // the map table in force
CAgent*  AgentFind(uint32_t world, uint32_t agent);       // null when absent
CAgent*  AgentRequire(uint32_t world, uint32_t agent);    // the agent must exist
bool     AgentInWorldRect(float x, float y);              // inside worldDims, finite
void     AgentSendTrackingMessage(uint32_t id);           // 10 or 11, when connected
// clang-format on
