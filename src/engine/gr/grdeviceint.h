// The graphics device inside the core: the id object behind HGrDevice, its queues and the
// operations other parts of the core call. A record pointer from a queue reservation is valid
// only until the next reservation: the queue's buffer may move.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grid.h"

class CGrDebug;
class CGrPerfGraph;

constexpr uint32_t GR_PENDING_ALL = 0xFFF7FFFF; // every setting but the metric-16 extra bit
constexpr uint32_t GR_PENDING_CLIP_PLANES = 0x2;
constexpr uint32_t GR_PENDING_HAZE = 0x40;
constexpr uint32_t GR_PENDING_TITLE = 0x10000;
constexpr uint32_t GR_PENDING_VIEWPORT = 0x40000;

struct GrHazeEntry {
    uint32_t color; // 0x00RRGGBB
    float nearDist;
    float farDist;
    float secondFar;
    float secondNear;
};

struct GrConstant {
    float value[4];
};

class CGrDevice : public IGrIdObject {
public:
    CGrDevice();
    ~CGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }
    DdiCommand* QueueAlloc(uint32_t queue, uint32_t bytes); // byte count already written
    uint32_t FlushQueues();         // 1 when the back end's last answer was 0
    uint32_t ApplyPendingChanges(); // sends the mask, cleared when the flush succeeded; 1 if none
    bool GetModeMetric(uint32_t mode, uint32_t metric, uint32_t* value) const; // false if unset
    void EnterFrame();        // in frame, and in sub-frame after pending changes
    uint32_t LeaveSubFrame(); // flush and release what the render held; the flush's result
    void SetModeMetric(uint32_t mode, uint32_t metric, uint32_t value, bool notify);

    CGrDebug* m_debug = nullptr;
    uint32_t m_debugMode = 0;
    uint32_t m_skipPresent = 0;
    TArray<GrHazeEntry> m_haze;
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    int32_t m_interfaceId = -1;
    TArray<GrConstant> m_constants;
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_validMasks[GR_MODES] = {};
    uint32_t m_mode = GR_MODE_NONE;
    void* m_ownerWindow = nullptr;
    TArray<uint8_t> m_queues[GR_QUEUES];
    uint32_t m_queueFlushing = GR_QUEUES;
    uint64_t m_flushes = 0; // queues handed to the back end, counted
    uint32_t m_resetCount = 0;
    char* m_title = nullptr;
    uint32_t m_pendingChanges = GR_PENDING_ALL;
    uint64_t m_lastFrameTime = 0;
    CGrPerfGraph* m_frameGraph = nullptr;  // "Frame Time (ms)"
    IGrIdObject* m_renderTarget = nullptr; // counted; null for the back buffer
    IGrIdObject* m_cursor = nullptr;       // counted texture data of the hardware cursor
};

// clang-format off
CGrDevice* IGrDeviceFromHandle(HGrDevice device);       // null handle: the current device
CGrDevice* IGrDeviceFromId(uint32_t deviceId);          // fatal when missing
uint32_t IGrDeviceGetCount();                           // live devices
uint32_t IGrDeviceChooseInterface();                    // chosen once per process
uint32_t IGrDeviceGetDetailLevel(uint32_t deviceId);    // metric 9 when valid, else 3
uint32_t IGrDeviceDetailLevel(const CGrDevice* device); // the same without the id lookup
DdiCommand* IGrDeviceQueueAlloc(CGrDevice* device, uint32_t queue, uint32_t bytes);
DdiCommand* IGrDeviceQueueAllocById(uint32_t deviceId, uint32_t queue, uint32_t bytes);
uint32_t IGrDeviceFlushQueues(CGrDevice* device);
// Forgets the interface choice, so tests can choose again with other back ends.
void IGrDeviceResetInterfaceChoice();

// Callback slots 2-9.
void DdiDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** constants);
inline void DdiShaderConstants(uint32_t deviceId, uint32_t* count, const float** constants) { // the back end's name
    DdiDeviceGetConstants(deviceId, count, constants);
}
uint32_t DdiDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value);
uint32_t DdiDeviceGetMode(uint32_t deviceId, uint32_t* mode);
void* DdiDeviceGetOwnerWindow(uint32_t deviceId);
const char* DdiDeviceGetTitle(uint32_t deviceId);
void DdiDeviceSetModeMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t notify);
void DdiDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllPending);
void DdiDeviceResetNotice(uint32_t deviceId);
// clang-format on
