/*
 * Counts rendering work in global running totals and copies them into a timestamped record at each
 * end of frame. A query subtracts two records, or the newest record from the live totals, so no
 * counter is cleared between frames. The ring starts with one zero record and trimming stops at
 * one, which lets queries read both ends unchecked. Graphs are reference-counted objects that own
 * copies of their texts; setting values queues a command pointing into the graph, and the back end
 * asks for the rest by id. Debug modes switch the overlay and may change how the frame is cleared.
 */
#include "engine/gr/grperf.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/img/imgfmt.h"

uint32_t g_grPerfCounters[GR_COUNTERS] = {};

namespace {

constexpr uint32_t SECOND_MS = 1000;
constexpr uint32_t DEBUG_CLEAR_COLOR = 0x00000080;

// The totals as they stood at one end of frame, not the amounts of that frame; those come from
// subtracting the record before it.
struct FrameRecord {
    uint32_t counters[GR_COUNTERS];
    uint32_t timeMs;
};

// Frame records oldest first, in a ring that doubles when full and is otherwise reused: the
// oldest leave from the front without moving the rest, and a steady frame rate records its
// frames without touching the heap.
class FrameRing {
public:
    size_t Size() const { return m_count; }
    // Counts i from the oldest record, and i must be below m_count. With 64 slots and m_head 60,
    // record 10 is in slot 70 & 63 = 6.
    const FrameRecord& operator[](size_t i) const { return m_slots[(m_head + i) & Mask()]; }
    const FrameRecord& Front() const { return (*this)[0]; }
    const FrameRecord& Back() const { return (*this)[m_count - 1]; }
    // The record must not be a reference into this ring: Grow frees the old slots before the copy
    // is made.
    void PushBack(const FrameRecord& record) {
        if (m_count == m_slots.size())
            Grow();
        // Growing has to come first. In a full ring m_head + m_count masks back to m_head, and the
        // write would land on the oldest record.
        m_slots[(m_head + m_count++) & Mask()] = record;
    }
    // Needs a record to remove, or m_count would wrap below zero. The trimming loop asks for more
    // than one.
    void PopFront() {
        m_head = (m_head + 1) & Mask();
        --m_count;
    }
    // Keeps the slots, so a ring that has grown refills without allocating.
    void Clear() { m_head = m_count = 0; }

private:
    size_t Mask() const { return m_slots.size() - 1; }
    // Copies in age order, not slot by slot: the mask changes with the size, so a wrapped run
    // would be looked up in the wrong slots. After the copy the oldest record is in slot 0.
    void Grow() {
        std::vector<FrameRecord> bigger(m_slots.empty() ? 64 : 2 * m_slots.size());
        for (size_t i = 0; i < m_count; ++i)
            bigger[i] = (*this)[i];
        m_slots.swap(bigger);
        m_head = 0;
    }

    std::vector<FrameRecord> m_slots; // a power of two long
    size_t m_head = 0, m_count = 0;
};

struct PerfState {
    FrameRing frames; // never empty
};

PerfState& Perf() {
    // The first record holds zeros, like the global array at start, so whatever was added before
    // the first call here counts towards the first frame.
    static PerfState s_state = [] {
        PerfState state;
        state.frames.PushBack(FrameRecord{{}, TimeGetMs()});
        return state;
    }();
    return s_state;
}

// Clears the array as well, so that no freed pointer stays in it.
void FreeTexts(TArray<char16_t*>* texts) {
    for (char16_t* text : *texts)
        MemFree(text);
    texts->Clear();
}

} // namespace

CGrPerfGraph::CGrPerfGraph() : IGrIdObject(DDI_ID_PERF_GRAPH) {}

CGrPerfGraph::~CGrPerfGraph() {
    MemFree(m_title);
    FreeTexts(&m_seriesNames);
    FreeTexts(&m_toggleNames);
}

// With a single record, head, tail and previous are the same one, and the average, last and second
// periods give 0.
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
    ASSERT(counter < GR_COUNTERS);
    ASSERT(period < GR_PERIODS);
    const PerfState& perf = Perf();
    const FrameRing& frames = perf.frames;
    const FrameRecord& head = frames.Front();
    const FrameRecord& tail = frames.Back();
    const FrameRecord& previous = frames.Size() > 1 ? frames[frames.Size() - 2] : tail;
    switch (period) {
    case GR_PERIOD_AVERAGE: {
        const uint32_t count = tail.counters[GR_COUNTER_FRAMES] - head.counters[GR_COUNTER_FRAMES];
        // Before the first end of frame there is nothing to average.
        if (!count)
            return 0;
        // Adding half the count rounds to the nearest whole: 5 draws over 2 frames give (5 + 1) /
        // 2 = 3.
        return (tail.counters[counter] - head.counters[counter] + count / 2) / count;
    }
    case GR_PERIOD_CURRENT:
        return g_grPerfCounters[counter] - tail.counters[counter];
    case GR_PERIOD_LAST:
        return tail.counters[counter] - previous.counters[counter];
    case GR_PERIOD_SECOND:
        return tail.counters[counter] - head.counters[counter];
    // GR_PERIOD_TOTAL lands here and leaves out what the frame in progress has added so far.
    default:
        return tail.counters[counter];
    }
}

void GrPerfEndFrame() {
    IGrPerfEndFrameAt(TimeGetMs());
}

void IGrPerfEndFrameAt(uint32_t nowMs) {
    PerfState& perf = Perf();
    // Counted before the snapshot, so the record includes its own frame and neighbouring records
    // differ by one frame.
    ++g_grPerfCounters[GR_COUNTER_FRAMES];
    FrameRing& frames = perf.frames;
    // Holds as long as the frame counter is changed only here and in IGrPerfReset, which restarts
    // the records with it.
    ASSERTMSG(g_grPerfCounters[GR_COUNTER_FRAMES] == frames.Back().counters[GR_COUNTER_FRAMES] + 1,
              "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
    FrameRecord record;
    MemCopy(record.counters, g_grPerfCounters, sizeof(record.counters));
    record.timeMs = nowMs;
    // The loop below tests the second record, so the front one goes only when its successor is
    // itself a full second old. With records at 0, 500, 1000 and now 1500, the one at 0 goes and
    // the one at 500 stays as the base. The unsigned difference also survives a wrap of the
    // millisecond clock.
    frames.PushBack(record);
    // Keep every record of the last second and one older than that.
    while (frames.Size() > 1 && nowMs - frames[1].timeMs >= SECOND_MS)
        frames.PopFront();
}

// Totals and records restart together, or the next end of frame would fail its frame count
// assertion.
void IGrPerfReset(uint32_t nowMs) {
    PerfState& perf = Perf();
    MemZero(g_grPerfCounters, sizeof(g_grPerfCounters));
    perf.frames.Clear();
    perf.frames.PushBack(FrameRecord{{}, nowMs});
}

void GrPerfReportSlowBlit(const char* file, uint32_t line, const char16_t* caller,
                          uint32_t sourceFormat, uint32_t destFormat, uint32_t flags) {
    (void)file;
    (void)line;
    (void)caller;
    (void)flags;
    (void)ImgFmtGetName(sourceFormat);
    (void)ImgFmtGetName(destFormat);
}

CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                                 const char16_t* const* seriesNames, const uint32_t* colors,
                                 const float range[2], uint32_t toggleCount,
                                 const char16_t* const* toggleNames) {
    const char16_t* const* seriesName = seriesNames;
    const uint32_t* seriesColor = colors;
    ASSERT(title);
    ASSERT(seriesCount);
    ASSERT(seriesName);
    ASSERT(seriesColor);
    // The state of the toggles is kept in the 32 bits of m_toggles.
    ASSERT(toggleCount <= 32);
    CGrPerfGraph* graph = new CGrPerfGraph;
    // This reference passes to the caller, who has to release it.
    graph->AddRef();
    graph->m_title = StrDup(title);
    for (uint32_t i = 0; i < seriesCount; ++i) {
        graph->m_seriesNames.Add(StrDup(seriesNames[i]));
        graph->m_seriesColors.Add(colors[i]);
    }
    graph->m_range[0] = range[0];
    graph->m_range[1] = range[1];
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.Add(StrDup(toggleNames[i]));
    // One value per series. This count also decides how many floats IGrPerfGraphSetValues reads
    // from its caller.
    graph->m_values.SetCount(seriesCount);
    graph->m_values.Zero(0, seriesCount);
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount,
                               const char16_t* const* seriesNames, const uint32_t* colors,
                               const float range[2], uint32_t toggleCount,
                               const char16_t* const* toggleNames) {
    CGrPerfGraph* graph = IGrPerfGraphCreate(title, seriesCount, seriesNames, colors, range,
                                             toggleCount, toggleNames);
    HGrPerfGraph handle = HandleCreate(graph, "HGrPerfGraph", GR_KEY_PERF_GRAPH);
    // Gives up the reference from creation; from here on the handle has to keep the graph alive.
    graph->Release();
    return handle;
}

void IGrPerfGraphSetValues(CGrPerfGraph* graph, const float* values) {
    // Stored before the device is looked up, so the graph keeps its values even when there is none
    // to send them to.
    MemCopy(graph->m_values.Ptr(), values, graph->m_values.Count() * sizeof(float));
    CGrDevice* device = IGrDeviceFromHandle(nullptr);
    if (!device)
        return;
    DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_FRAME, DDI_PERF_GRAPH_BYTES);
    DdiPutU32(cmd, 4, DDI_CMD_PERF_GRAPH);
    DdiPutU32(cmd, 8, graph->m_id);
    // The command carries the address of the graph's array, not the numbers, so the array must
    // stay in place until the back end has read it.
    DdiPutPtr(cmd, 12, graph->m_values.Ptr());
}

void GrPerfGraphSetValues(HGrPerfGraph graph, const float* values) {
    IGrPerfGraphSetValues(static_cast<CGrPerfGraph*>(
                              IGrIdObjectFromHandle(graph, GR_KEY_PERF_GRAPH, DDI_ID_PERF_GRAPH)),
                          values);
}

CGrDebug* GrDebugCreate(uint32_t mode) {
    ASSERT(mode < GR_DEBUGS);
    if (CGrDevice* device = IGrDeviceFromHandle(nullptr)) {
        DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_RESOURCE, DDI_PERF_OVERLAY_BYTES);
        DdiPutU32(cmd, 4, DDI_CMD_PERF_OVERLAY);
        // Sent for every mode, so that going from mode 1 to another one hides the overlay again.
        DdiPutU32(cmd, 8, mode == 1);
    }
    // Modes 0 and 1 need no object. For the others the caller receives the one reference.
    if (mode < 2)
        return nullptr;
    CGrDebug* debug = new CGrDebug(mode);
    debug->AddRef();
    return debug;
}

// Changes the clear for modes 2 and 3 only. Null stands for modes 0 and 1, and 4 and 5 return
// early.
void GrDebugAdjustClear(const CGrDebug* debug, uint32_t* flags, uint32_t* color) {
    if (!debug || debug->m_mode > 3)
        return;
    *flags |= GR_CLEAR_COLOR;
    *color = DEBUG_CLEAR_COLOR;
}

void DdiPerfAddCounter(uint32_t counter, int32_t amount) {
    ASSERTMSG(counter == GR_COUNTER_DRAW_CALLS || counter == GR_COUNTER_MATERIALS ||
                  counter == GR_COUNTER_MATERIAL_PASSES ||
                  counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM ||
                  counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM ||
                  counter == GR_COUNTER_VIDMEM_RESOURCES || counter == GR_COUNTER_VIDMEM_TOTAL,
              "counter is one of GR_COUNTER_DRAW_CALLS, GR_COUNTER_MATERIALS, "
              "GR_COUNTER_MATERIAL_PASSES, GR_COUNTER_VERTICES_HARDWARE_TRANSFORM, "
              "GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM, GR_COUNTER_VIDMEM_RESOURCES, "
              "GR_COUNTER_VIDMEM_TOTAL");
    // A negative amount subtracts, since the unsigned addition wraps.
    IGrPerfAddCounter(counter, amount);
}

void DdiPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** names, const uint32_t** colors, float range[2],
                         uint32_t* toggleCount, const char16_t* const** toggleNames,
                         uint32_t* toggles) {
    // The overlay may ask after the graph is gone: it then sees no series and no toggles.
    IdMgr* ids = IGrIdMgr(DDI_ID_PERF_GRAPH);
    if (!ids->Contains(graphId)) {
        *seriesCount = 0;
        *toggleCount = 0;
        // The other outputs are left unwritten, so callers must look at the two counts before
        // using them.
        return;
    }
    // The texts and arrays handed out still belong to the graph and are valid only while it lives.
    const CGrPerfGraph* graph =
        static_cast<const CGrPerfGraph*>(IGrIdObjectFromId(DDI_ID_PERF_GRAPH, graphId));
    *title = graph->m_title;
    *seriesCount = graph->m_seriesNames.Count();
    *names = graph->m_seriesNames.Ptr();
    *colors = graph->m_seriesColors.Ptr();
    range[0] = graph->m_range[0];
    range[1] = graph->m_range[1];
    *toggleCount = graph->m_toggleNames.Count();
    *toggleNames = graph->m_toggleNames.Ptr();
    *toggles = graph->m_toggles;
}

// Replaces the whole set of bits, so a caller changing one toggle passes the others along.
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles) {
    static_cast<CGrPerfGraph*>(IGrIdObjectFromId(DDI_ID_PERF_GRAPH, graphId))->m_toggles = toggles;
}
