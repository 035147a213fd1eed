// Performance counters, graphs and debug modes. The counters are running u32 totals (they wrap;
// every period is a difference, so wrapping does no harm); each end of frame keeps a snapshot,
// and the list of snapshots always holds the newest, every one of the last second and one
// older. Graphs are id objects whose values the back end draws in its overlay.
#pragma once

#include <cstdint>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grid.h"

constexpr uint32_t GR_COUNTERS = 18;
constexpr uint32_t GR_COUNTER_RENDER_CALLS = 0;
constexpr uint32_t GR_COUNTER_TRANSFORMS = 1;
constexpr uint32_t GR_COUNTER_DRAW_CALLS = 2;
constexpr uint32_t GR_COUNTER_FONTS = 3;
constexpr uint32_t GR_COUNTER_FRAMES = 4;
constexpr uint32_t GR_COUNTER_MAX_LIGHTS = 5;
constexpr uint32_t GR_COUNTER_MATERIALS = 6;
constexpr uint32_t GR_COUNTER_MATERIAL_PASSES = 7;
constexpr uint32_t GR_COUNTER_MODELS = 8;
constexpr uint32_t GR_COUNTER_PARTICLES = 9;
constexpr uint32_t GR_COUNTER_SUBMODELS = 10;
constexpr uint32_t GR_COUNTER_SUBMODELS_DRAWN = 11;
constexpr uint32_t GR_COUNTER_TRIANGLES = 12;
constexpr uint32_t GR_COUNTER_VERTICES = 13;
constexpr uint32_t GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;
constexpr uint32_t GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15;
constexpr uint32_t GR_COUNTER_VIDMEM_RESOURCES = 16;
constexpr uint32_t GR_COUNTER_VIDMEM_TOTAL = 17;

constexpr uint32_t GR_PERIODS = 5;
constexpr uint32_t GR_PERIOD_AVERAGE = 0; // per frame over the kept list
constexpr uint32_t GR_PERIOD_CURRENT = 1; // the frame in progress
constexpr uint32_t GR_PERIOD_LAST = 2;    // the last complete frame
constexpr uint32_t GR_PERIOD_SECOND = 3;  // the kept list, about the last second
constexpr uint32_t GR_PERIOD_TOTAL = 4;   // up to the last end of frame

constexpr uint32_t GR_PERF_MAX_TOGGLES = 32;

using HGrPerfGraph = HandleRec*; // kind "HGrPerfGraph"

class CGrPerfGraph : public IGrIdObject {
public:
    CGrPerfGraph();
    ~CGrPerfGraph() override;

    char16_t* m_title = nullptr;
    TArray<char16_t*> m_seriesNames;
    TArray<uint32_t> m_seriesColors;
    float m_range[2] = {};
    TArray<char16_t*> m_toggleNames;
    uint32_t m_toggles = 0xFFFFFFFF;
    TArray<float> m_values;
};

// The object of a graphics debug mode 2-5.
class CGrDebug : public CHandleObject {
public:
    explicit CGrDebug(uint32_t mode) : m_mode(mode) {}
    uint32_t m_mode;
};

// clang-format off
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);
void GrPerfEndFrame();                     // counts the frame and keeps a snapshot
void IGrPerfEndFrameAt(uint32_t nowMs);    // the same at a given time
void IGrPerfReset(uint32_t nowMs);         // counters 0 and one snapshot at the time, for tests
void GrPerfReportSlowBlit(const char* file, uint32_t line, const char16_t* caller,
                          uint32_t sourceFormat, uint32_t destFormat, uint32_t flags);

// Null (and asserted) for a missing title, series or colour, or more than 32 toggles.
HGrPerfGraph GrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesNames,
                               const uint32_t* colors, const float range[2], uint32_t toggleCount,
                               const char16_t* const* toggleNames);
CGrPerfGraph* IGrPerfGraphCreate(const char16_t* title, uint32_t seriesCount, const char16_t* const* seriesNames,
                                 const uint32_t* colors, const float range[2], uint32_t toggleCount,
                                 const char16_t* const* toggleNames); // one reference, no handle
void GrPerfGraphSetValues(HGrPerfGraph graph, const float* values);
inline void GrPerfGraphAddValues(HGrPerfGraph graph, const float* values) { // the game's name
    GrPerfGraphSetValues(graph, values);
}
void IGrPerfGraphSetValues(CGrPerfGraph* graph, const float* values); // sent to the current device

CGrDebug* GrDebugCreate(uint32_t mode);    // modes 2-5; shows the overlay for mode 1 only
void GrDebugAdjustClear(const CGrDebug* debug, uint32_t* flags, uint32_t* color);

// Callback slots 20-22.
void DdiPerfAddCounter(uint32_t counter, int32_t amount);
void DdiPerfGraphGetInfo(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** names, const uint32_t** colors, float range[2],
                         uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggles);
void DdiPerfGraphSetToggles(uint32_t graphId, uint32_t toggles);
// The back end's name and order: the series count before the title.
inline void DdiPerfGraphGetDesc(uint32_t graphId, uint32_t* seriesCount, const char16_t** title,
                                const char16_t* const** names, const uint32_t** colors, float range[2],
                                uint32_t* toggleCount, const char16_t* const** toggleNames, uint32_t* toggles) {
    DdiPerfGraphGetInfo(graphId, title, seriesCount, names, colors, range, toggleCount, toggleNames, toggles);
}
// clang-format on

// The running totals: a plain array, so each render call adds to them in line.
extern uint32_t g_grPerfCounters[GR_COUNTERS];

inline void IGrPerfAddCounter(uint32_t counter, int32_t amount) { // the core's own counters
    ASSERT(counter < GR_COUNTERS);
    g_grPerfCounters[counter] += uint32_t(amount);
}
