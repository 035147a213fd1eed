/*
 * Turns calls on a graphics device into command records, collects them in per-device byte queues
 * and hands them to the back end chosen by the device's interface id. A public call resolves its
 * handle (null means the current device), stores state in the device, queues a record or raises a
 * pending bit, and FlushQueues later executes what is queued. Entering a frame sends pending
 * changes first; leaving the sub-frame flushes, and GrDeviceEndFrame also presents and runs the
 * end-of-frame work of fonts, lights, textures and materials. During execution the back end reads
 * and changes the same device state through the Ddi functions at the end. The current device, the
 * device count and the chosen interface are shared by all devices.
 */
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontpage.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtexture.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>

namespace {

// Growth steps for the device's arrays. The queues hold bytes, so they grow in large steps instead
// of once per small record.
constexpr unsigned QUEUE_CHUNK = 65536;
constexpr unsigned HAZE_CHUNK = 12;
constexpr unsigned CONSTANT_CHUNK = 16;
constexpr uint32_t DEFAULT_DETAIL = 3;

// Pending-change bit that a change of each metric raises (0: the back end's own metrics).
constexpr uint32_t s_metricPending[GR_METRICS] = {
    0x1,    0x4,    0x8,    0x10,   0x20,   0x100,   0x400, 0x400,   0x800,
    0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400, 0,
    0,      0,      0,      0,      0,      0,       0,     0};

// Caps that DDI_CMD_DISABLE_CAPS may switch off.
constexpr uint32_t CAPS_DISABLE_A = GR_CAPS_PIXEL_11;
constexpr uint32_t CAPS_DISABLE_B = GR_CAPS_VERTEX_11;
constexpr uint32_t CAPS_DISABLE_C = GR_CAPS_VERTEX_PROGRAMS;

// State shared by all devices. The current pointer holds no reference, so the device's destructor
// has to clear it. A chosenInterface of 0 means that no choice has been made yet.
struct DeviceModule {
    CGrDevice* current = nullptr;
    uint32_t count = 0;
    uint32_t chosenInterface = 0;
    float frameAverage = 0.03f; // seconds, smoothed
    float frameCarry = 0;       // what the smoothed figure still owes the real one
};

DeviceModule& TheDeviceModule() {
    static DeviceModule s_module;
    return s_module;
}

// Direct sends build their record on the stack; 8-byte alignment keeps pointer fields natural.
struct alignas(8) DirectRecord {
    // Sized for the display-mode record, whose last pointer sits at offset 40; the adapter record
    // ends with a pointer at 32. A longer direct record would need a larger buffer.
    uint8_t bytes[DDI_DISPLAY_MODE_BYTES];
    DdiCommand* Cmd() { return reinterpret_cast<DdiCommand*>(bytes); }
};

// Starts a record in the frame queue: QueueAlloc writes the size at offset 0, this adds the type
// at 4, and the payload begins at 8. Fill the record before queueing another, because the buffer
// may move when it grows.
DdiCommand* Queue(CGrDevice* device, uint32_t type, uint32_t bytes) {
    DdiCommand* cmd = device->QueueAlloc(GR_QUEUE_FRAME, bytes);
    DdiPutU32(cmd, 4, type);
    return cmd;
}

// Outside a frame a setting is only stored by the back end; the pending bit applies it later.
uint32_t ApplyNow(CGrDevice* device, uint32_t pendingBit) {
    if (device->InFrame())
        return 1;
    // The returned 0 goes into the record as its "apply" field. A viewport set outside a frame
    // thus carries 0 at offset 24, and the bit raised here makes the next ApplyPendingChanges put
    // it into effect.
    device->m_pendingChanges |= pendingBit;
    return 0;
}

// Reads the top of the haze stack, so a caller has to update the stack before calling.
void QueueHaze(CGrDevice* device) {
    const GrHazeEntry& top = *device->m_haze.Top();
    DdiCommand* cmd = Queue(device, DDI_CMD_HAZE, DDI_HAZE_BYTES);
    DdiPutU32(cmd, 8, top.color);
    DdiPutF32(cmd, 12, top.nearDist);
    DdiPutF32(cmd, 16, top.farDist);
    DdiPutU32(cmd, 20, ApplyNow(device, GR_PENDING_HAZE));
}

// Shares the pending bit of the primary haze, so one bit covers both records when they are set
// outside a frame.
void QueueHazeSecondary(CGrDevice* device) {
    const GrHazeEntry& top = *device->m_haze.Top();
    DdiCommand* cmd = Queue(device, DDI_CMD_HAZE_SECONDARY, DDI_HAZE_SECONDARY_BYTES);
    DdiPutF32(cmd, 8, top.secondNear);
    DdiPutF32(cmd, 12, top.secondFar);
    DdiPutU32(cmd, 16, ApplyNow(device, GR_PENDING_HAZE));
}

// Filled by the back end with the frame buffer locked; a null source means no frame.
void CaptureFill(void* dest, uint32_t destFormat, const uint32_t destDims[2], const void* source,
                 uint32_t sourceFormat, const uint32_t sourceDims[2], uint32_t sourcePitch) {
    // Destination rows are packed without padding: 100 pixels of 32 bits give 400 bytes. The sum
    // works per pixel, which is why GrDeviceCaptureFrame refuses compressed formats.
    const uint32_t destPitch = destDims[0] * ImgFmtGetBitsPerPixel(destFormat) / 8;
    if (!source) {
        MemZero(dest, size_t(destPitch) * destDims[1]);
        return;
    }
    // Copies the part common to both sizes, without scaling. With a 640x480 source and an 800x600
    // destination, 640x480 pixels are written and the remaining destination pixels keep their old
    // content.
    const Coord2u dims = {std::min(destDims[0], sourceDims[0]),
                          std::min(destDims[1], sourceDims[1])};
    if (!dims.x || !dims.y)
        return;
    uint8_t* destBits[1] = {static_cast<uint8_t*>(dest)};
    const uint8_t* sourceBits[1] = {static_cast<const uint8_t*>(source)};
    const int32_t destPitches[1] = {int32_t(destPitch)};
    // The source pitch comes from the back end, as rows of a locked buffer may be wider than their
    // pixels.
    const int32_t sourcePitches[1] = {int32_t(sourcePitch)};
    ImgBltLevels(destBits, nullptr, destFormat, destPitches, sourceBits, nullptr, sourceFormat,
                 sourcePitches, dims, 1, 0, nullptr);
}

// Asks the back end directly, with context id 0, so it works before any device exists. The answers
// arrive through the pointers in the record, and the callers read them as soon as this returns.
bool SendAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t textChars, char16_t* text,
                     uint32_t* caps, uint32_t* videoMemory) {
    DirectRecord record;
    DdiCommand* cmd = record.Cmd();
    DdiPutU32(cmd, 0, DDI_ADAPTER_INFO_BYTES);
    DdiPutU32(cmd, 4, DDI_CMD_ADAPTER_INFO);
    DdiPutU32(cmd, 8, adapter);
    // A missing buffer goes out with length 0, so the record does not promise room that is not
    // there.
    DdiPutU32(cmd, 12, text ? textChars : 0);
    DdiPutPtr(cmd, 16, text);
    DdiPutPtr(cmd, 24, caps);
    DdiPutPtr(cmd, 32, videoMemory);
    return IGrDdiExecute(interfaceId, 0, DDI_ADAPTER_INFO_BYTES, cmd) == DDI_OK;
}

// The frame time into the graph: the real figure and one smoothed so that short frames are
// averaged while a long one shows whole, the smoothing's debt carried into later frames.
void ShowFrameTime(CGrDevice* device) {
    DeviceModule& module = TheDeviceModule();
    const uint64_t now = TimeGetFileTime();
    // File time counts units of 100 nanoseconds, 10000 to the millisecond: a difference of 166667
    // is about 16.7 ms.
    const float ms = float(now - device->m_lastFrameTime) / 10000.0f;
    const float seconds = ms / 1000.0f;
    float shown;
    if (seconds < 0.25f) {
        // With average 0.03 and carry 0, a frame of 0.038 s moves the average to 0.031, shows
        // 0.031 and carries 0.007. A second such frame moves the average to 0.031875, shows
        // 0.03275 with an eighth of the carry added, and leaves 0.01225 to carry.
        module.frameAverage = module.frameAverage + (seconds - module.frameAverage) * 0.125f;
        shown = module.frameAverage + module.frameCarry * 0.125f;
        module.frameCarry = module.frameCarry + (seconds - shown);
    } else {
        // A frame of a quarter second or more is shown whole and settles the carry at once: 0.3 s
        // with 0.007 carried shows 307 ms. The average stays as it was, so one long stall does not
        // raise the frames that follow.
        shown = seconds + module.frameCarry;
        module.frameCarry = 0;
    }
    device->m_lastFrameTime = now;
    // The order must match the series names given when the graph was created: real time first,
    // then the smoothed one. Both are in milliseconds.
    const float values[2] = {ms, shown * 1000.0f};
    IGrPerfGraphSetValues(device->m_frameGraph, values);
}

// A metric of a mode (GR_MODES: the current one) once pending changes have gone out; 0 unset.
uint32_t QueryMetric(CGrDevice* device, uint32_t mode, uint32_t metric) {
    if (!device)
        return 0;
    // Inside a frame nothing is sent, so the answer is whatever is stored at that moment.
    if (!device->InFrame())
        device->ApplyPendingChanges();
    uint32_t value = 0;
    // The current mode is read after the pending changes went out, because the back end can change
    // it through DdiDeviceSetMode meanwhile. A failed lookup leaves value at 0, so an unset metric
    // looks the same as one set to 0.
    device->GetModeMetric(mode == GR_MODES ? device->m_mode : mode, metric, &value);
    return value;
}

} // namespace

CGrDevice::CGrDevice() : IGrIdObject(DDI_ID_DEVICE) {
    m_haze.SetGrowChunk(HAZE_CHUNK);
    // The haze stack starts with one entry, because the haze functions use Top() without testing
    // for an empty stack.
    m_haze.Add(GrHazeEntry{});
    m_constants.SetGrowChunk(CONSTANT_CHUNK);
    for (TArray<uint8_t>& queue : m_queues)
        queue.SetGrowChunk(QUEUE_CHUNK);
    // Detail is the one metric valid from the start, in every mode; the others count as unset
    // until SetModeMetric marks them.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_DETAIL] = DEFAULT_DETAIL;
        m_validMasks[mode] = 1u << GR_METRIC_DETAIL;
    }
    static const char16_t* const s_series[2] = {u"Time", u"Smooth time"};
    static const uint32_t s_colors[2] = {0xFF4040FF, 0xFFFFFF00};
    static const float s_range[2] = {0, 100};
    m_frameGraph =
        IGrPerfGraphCreate(u"Frame Time (ms)", 2, s_series, s_colors, s_range, 0, nullptr);
    ++TheDeviceModule().count;
}

// The order matters. The destroy record is queued and flushed while the id is still registered and
// the title, debug object and textures are alive, since the back end may call back for them while
// it runs. The references are dropped afterwards.
CGrDevice::~CGrDevice() {
    IGrModelReleaseRenderQueue(m_id);
    IGrFontEndFrame();
    Queue(this, DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    FlushQueues();
    IGrIdDropDevice(m_id);
    if (m_debug)
        m_debug->Release();
    MemFree(m_title);
    m_title = nullptr;
    if (m_frameGraph)
        m_frameGraph->Release();
    if (m_cursor)
        m_cursor->Release();
    if (m_renderTarget)
        m_renderTarget->Release();
    DeviceModule& module = TheDeviceModule();
    // No other device is promoted here. The current device stays null until GrDeviceSetCurrent
    // names one or GrDeviceCreate makes the next.
    if (module.current == this)
        module.current = nullptr;
    // The frustum cache and font ramps are shared between devices, so they are cleared with the
    // last one.
    if (!--module.count) {
        GrFrustumCacheClear();
        IGrFontPurgeRamps(1);
    }
}

DdiCommand* CGrDevice::QueueAlloc(uint32_t queue, uint32_t bytes) {
    ASSERT(queue < GR_QUEUES);
    // Sizes are multiples of 4 and include the header, which keeps the start of the next record on
    // a 4-byte step.
    ASSERT(bytes >= DDI_HEADER_BYTES && !(bytes & 3));
    // A record for the queue being handed over waits in the next one.
    if (queue == m_queueFlushing)
        queue = (queue + 1) % GR_QUEUES;
    // A record redirected from the last queue lands in queue 0, which the running flush has
    // already passed, so it waits for the next flush. Between flushes m_queueFlushing is
    // GR_QUEUES, which matches no queue, and nothing is redirected.
    TArray<uint8_t>& buffer = m_queues[queue];
    // The record is kept as an offset until the array has grown, because growing may move the
    // bytes.
    const unsigned used = buffer.Count();
    buffer.SetCount(used + bytes);
    DdiCommand* cmd = reinterpret_cast<DdiCommand*>(buffer.Ptr() + used);
    DdiPutU32(cmd, 0, bytes);
    return cmd;
}

// Hands the queues over in rising order and returns 1 if none held anything.
uint32_t CGrDevice::FlushQueues() {
    // A flush must not start inside another: a callback may queue records, but a flush from there
    // stops here.
    ASSERT(m_queueFlushing == GR_QUEUES);
    // Both calls come before the loop, so any record they queue still goes out in this flush. The
    // preload marks are written here and cleared at the end, so they serve a single flush.
    IGrTextureFlushChanges();
    IGrIdWritePreload(m_id);
    uint32_t result = 1;
    ++m_flushes;
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        // Set before the hand-over so that QueueAlloc steers records from callbacks away from the
        // buffer the back end is reading; growing that buffer could move it.
        m_queueFlushing = queue;
        TArray<uint8_t>& buffer = m_queues[queue];
        if (!buffer.Count())
            continue;
        const DdiResult answer = IGrDdiExecute(uint32_t(m_interfaceId), m_id, buffer.Count(),
                                               reinterpret_cast<const DdiCommand*>(buffer.Ptr()));
        // The records are dropped whatever the back end answered; a failed batch is not sent
        // again.
        buffer.SetCount(0);
        result = answer == DDI_OK;
    }
    m_queueFlushing = GR_QUEUES;
    IGrIdClearPreload(m_id);
    return result;
}

// Sends the collected pending bits in one record. The flush also carries everything queued
// earlier, and those records go first. If the flush fails the bits stay raised, so the next call
// tries again; with nothing pending it returns 1 without flushing.
uint32_t CGrDevice::ApplyPendingChanges() {
    if (!m_pendingChanges)
        return 1;
    DdiCommand* cmd = Queue(this, DDI_CMD_APPLY_CHANGES, DDI_APPLY_CHANGES_BYTES);
    DdiPutU32(cmd, 8, m_pendingChanges);
    const uint32_t result = FlushQueues();
    if (result)
        m_pendingChanges = 0;
    return result;
}

bool CGrDevice::GetModeMetric(uint32_t mode, uint32_t metric, uint32_t* value) const {
    // A failure leaves the output untouched. Callers rely on this by presetting a default, 0 in
    // QueryMetric and DEFAULT_DETAIL in IGrDeviceDetailLevel. The mask keeps one bit per metric,
    // so 1u << metric needs metric below 32.
    if (mode >= GR_MODES || metric >= GR_METRICS || !(m_validMasks[mode] & (1u << metric)))
        return false;
    *value = m_metrics[mode][metric];
    return true;
}

// May be called repeatedly. The first call of a sub-frame sends the pending changes, and later
// ones return early. After a mid-frame flush the next call opens a new sub-frame and sends what
// was raised since, while m_inFrame stays set until GrDeviceEndFrame.
void CGrDevice::EnterFrame() {
    m_inFrame = 1;
    if (m_inSubFrame)
        return;
    ApplyPendingChanges();
    m_inSubFrame = 1;
}

uint32_t CGrDevice::LeaveSubFrame() {
    // The flush comes before the releases, so models and lights are still held while the back end
    // works through the queued records.
    const uint32_t result = FlushQueues();
    IGrModelReleaseRenderQueue(m_id);
    IGrLightsRelease();
    m_inSubFrame = 0;
    return result;
}

void CGrDevice::SetModeMetric(uint32_t mode, uint32_t metric, uint32_t value, bool notify) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    m_metrics[mode][metric] = value;
    m_validMasks[mode] |= 1u << metric;
    // A change to a mode that is not current raises nothing; GrDeviceSetMode marks everything when
    // that mode is chosen. One metric can raise several bits: the table's entry 16 is 0x82400,
    // which is 0x80000, 0x2000 and 0x400 together.
    if (notify && mode == m_mode)
        m_pendingChanges |= s_metricPending[metric];
}

// A null handle stands for the current device, so the result is null when there is none. Callers
// have to test for that.
CGrDevice* IGrDeviceFromHandle(HGrDevice device) {
    if (!device)
        return TheDeviceModule().current;
    return static_cast<CGrDevice*>(IGrIdObjectFromHandle(device, GR_KEY_DEVICE, DDI_ID_DEVICE));
}

CGrDevice* IGrDeviceFromId(uint32_t deviceId) {
    return static_cast<CGrDevice*>(IGrIdObjectFromId(DDI_ID_DEVICE, deviceId));
}

uint32_t IGrDeviceGetCount() {
    return TheDeviceModule().count;
}

DdiCommand* IGrDeviceQueueAlloc(CGrDevice* device, uint32_t queue, uint32_t bytes) {
    return device->QueueAlloc(queue, bytes);
}

DdiCommand* IGrDeviceQueueAllocById(uint32_t deviceId, uint32_t queue, uint32_t bytes) {
    ASSERT(queue < GR_QUEUES);
    return IGrDeviceFromId(deviceId)->QueueAlloc(queue, bytes);
}

uint32_t IGrDeviceFlushQueues(CGrDevice* device) {
    return device->FlushQueues();
}

uint32_t IGrDeviceChooseInterface() {
    DeviceModule& module = TheDeviceModule();
    if (module.chosenInterface)
        return module.chosenInterface;
    // The default if neither probe succeeds. It is also stored, so the probing is not repeated
    // until IGrDeviceResetInterfaceChoice.
    module.chosenInterface = DDI_INTERFACE_DX9;
    // The null interface is asked first. It wins if it answers for adapter 0 without the reference
    // flag; otherwise DX9 gets the same test.
    for (uint32_t interfaceId : {DDI_INTERFACE_NULL, DDI_INTERFACE_DX9}) {
        uint32_t caps = 0;
        if (SendAdapterInfo(interfaceId, 0, 0, nullptr, &caps, nullptr) &&
            !(caps & GR_ADAPTER_REFERENCE)) {
            module.chosenInterface = interfaceId;
            break;
        }
    }
    return module.chosenInterface;
}

// Affects later choices alone; existing devices keep the interface id they were created with.
void IGrDeviceResetInterfaceChoice() {
    TheDeviceModule().chosenInterface = 0;
}

uint32_t IGrDeviceGetDetailLevel(uint32_t deviceId) {
    return IGrDeviceDetailLevel(IGrDeviceFromId(deviceId));
}

uint32_t IGrDeviceDetailLevel(const CGrDevice* device) {
    // Used when the current mode is out of range or has no detail set.
    uint32_t detail = DEFAULT_DETAIL;
    device->GetModeMetric(device->m_mode, GR_METRIC_DETAIL, &detail);
    return detail;
}

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice) {
    ASSERT(PropIsInteractive());
    // The null test is needed here: IGrDeviceFromHandle would turn a null handle into the current
    // device, and the new device would copy its settings unasked.
    const CGrDevice* source = templateDevice ? IGrDeviceFromHandle(templateDevice) : nullptr;
    CGrDevice* device = new CGrDevice;
    device->m_interfaceId = int32_t(interfaceId ? interfaceId : IGrDeviceChooseInterface());
    if (source) {
        // Metrics, mode and title are copied before the create record goes out, so the back end
        // finds them if it asks during creation. The title is duplicated because each device frees
        // its own.
        MemCopy(device->m_metrics, source->m_metrics, sizeof(device->m_metrics));
        MemCopy(device->m_validMasks, source->m_validMasks, sizeof(device->m_validMasks));
        device->m_mode = source->m_mode;
        ASSERT(!device->m_title);
        device->m_title = source->m_title ? StrDupA(source->m_title) : nullptr;
    }
    DdiCommand* cmd = Queue(device, DDI_CMD_CREATE_CONTEXT, DDI_CREATE_CONTEXT_BYTES);
    DdiPutU32(cmd, 8, adapter);
    DdiPutPtr(cmd, 12, IGrDdiGetCallbacks());
    // The create record is flushed at once to learn whether it worked. On failure the full
    // destructor runs, which also lowers the device count, and the caller gets null.
    if (!device->FlushQueues()) {
        delete device;
        return nullptr;
    }
    // The first device becomes current by itself; further ones need GrDeviceSetCurrent.
    if (!TheDeviceModule().current)
        TheDeviceModule().current = device;
    HGrDevice handle = HandleCreate(device, "HGrDevice", GR_KEY_DEVICE);
    // Programs read their small numbers (zero, a half, one, two) from this constant: the
    // water's and the ground cover's take their points' w and the fog from its z.
    static const float ZHOT[4] = {0, 0.5f, 1, 2};
    GrDeviceSetConstant(handle, GrMaterialConstantFind("grZhot"), ZHOT);
    return handle;
}

// The outputs given are cleared before the question is sent, so a failure leaves an empty text and
// zeros instead of old values.
bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t textChars,
                            char16_t* text, uint32_t* caps, uint32_t* videoMemory) {
    if (text && textChars)
        text[0] = 0;
    if (caps)
        *caps = 0;
    if (videoMemory)
        *videoMemory = 0;
    if (!interfaceId)
        interfaceId = IGrDeviceChooseInterface();
    return SendAdapterInfo(interfaceId, adapter, textChars, text, caps, videoMemory);
}

bool GrDeviceGetCaps(uint32_t interfaceId, uint32_t adapter, uint32_t* caps) {
    ASSERT(caps);
    *caps = 0;
    // A given interface is asked about its adapter. With interface 0 the adapter argument is
    // ignored and the current device's caps metric is returned instead.
    if (interfaceId)
        return GrDeviceGetAdapterInfo(interfaceId, adapter, 0, nullptr, caps, nullptr);
    // Without this test a missing device would look like one with caps 0, because
    // GrDeviceGetMetric returns 0 for both.
    if (!GrDeviceExists())
        return false;
    *caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    return true;
}

bool GrDeviceGetDisplayMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width,
                            uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(colorBits);
    ASSERT(refreshRate);
    *width = *height = *colorBits = *refreshRate = 0;
    if (!interfaceId)
        interfaceId = IGrDeviceChooseInterface();
    // Sent directly with context id 0, so display modes can be listed before a device exists. The
    // four pointers take 8 bytes each from offset 16 on.
    DirectRecord record;
    DdiCommand* cmd = record.Cmd();
    DdiPutU32(cmd, 0, DDI_DISPLAY_MODE_BYTES);
    DdiPutU32(cmd, 4, DDI_CMD_DISPLAY_MODE);
    DdiPutU32(cmd, 8, adapter);
    DdiPutU32(cmd, 12, mode);
    DdiPutPtr(cmd, 16, width);
    DdiPutPtr(cmd, 24, height);
    DdiPutPtr(cmd, 32, colorBits);
    DdiPutPtr(cmd, 40, refreshRate);
    return IGrDdiExecute(interfaceId, 0, DDI_DISPLAY_MODE_BYTES, cmd) == DDI_OK;
}

void GrDeviceSetCurrent(HGrDevice device) {
    ASSERT(device);
    TheDeviceModule().current = IGrDeviceFromHandle(device);
}

bool GrDeviceExists() {
    return TheDeviceModule().current != nullptr;
}

uint32_t GrDeviceGetCurrentId() {
    const CGrDevice* device = TheDeviceModule().current;
    return device ? device->m_id : DDI_INVALID_ID;
}

uint32_t GrDeviceGetInterface(HGrDevice device) {
    const CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? uint32_t(ptr->m_interfaceId) : 3;
}

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // Clearing opens the frame, so pending changes reach the back end ahead of the clear record.
    ptr->EnterFrame();
    uint32_t clearColor = color ? *color : 0;
    // Flags and colour go by address so that the debug mode can alter them; the record must be
    // written after this.
    GrDebugAdjustClear(ptr->m_debug, &flags, &clearColor);
    DdiCommand* cmd = Queue(ptr, DDI_CMD_CLEAR, DDI_CLEAR_BYTES);
    DdiPutU32(cmd, 8, flags);
    DdiPutU32(cmd, 12, clearColor);
}

uint32_t GrDeviceFlush(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    // Entering first sends pending changes even if nothing was drawn. The frame itself stays open,
    // and the return value is that of the flush.
    ptr->EnterFrame();
    return ptr->LeaveSubFrame();
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // Makes a frame without any drawing behave like the others: pending changes are sent and a
    // present follows.
    ptr->EnterFrame();
    ASSERT(ptr->InFrame());
    if (ptr->m_frameGraph)
        ShowFrameTime(ptr);
    DdiCommand* cmd = Queue(ptr, DDI_CMD_PRESENT, DDI_PRESENT_BYTES);
    // DdiDeviceResetNotice sets this flag to suppress one present; it is cleared right after it is
    // written, so the next frame presents again.
    DdiPutU32(cmd, 8, ptr->m_skipPresent);
    ptr->m_skipPresent = 0;
    ptr->LeaveSubFrame();
    // Cleared after the flush. From here on settings are stored with a pending bit until the next
    // EnterFrame.
    ptr->m_inFrame = 0;
    // These calls take no device and run after the hand-over. With several devices they run at the
    // end of each device's frame.
    IGrFontEndFrame();
    IGrLightsEndFrame();
    IGrTextureResetUpdateCount();
    IGrMaterialFilesPoll();
    IGrTextureEndFrame();
    IGrTextureCubeEndFrame();
    IGrFontPurgeRamps(0);
    GrPerfEndFrame();
}

uint32_t GrDeviceEndScene(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return DDI_ERR_NO_DEVICE;
    // Earlier records go out before the reset. The reset itself bypasses the queue so that the
    // back end's exact answer can be returned.
    ptr->FlushQueues();
    DirectRecord record;
    DdiCommand* cmd = record.Cmd();
    DdiPutU32(cmd, 0, DDI_RESET_BYTES);
    DdiPutU32(cmd, 4, DDI_CMD_RESET);
    const DdiResult result =
        IGrDdiExecute(uint32_t(ptr->m_interfaceId), ptr->m_id, DDI_RESET_BYTES, cmd);
    // Counts failed resets too, and DdiDeviceResetNotice raises the same counter. Compare the
    // count for a change, not for a step of one.
    ++ptr->m_resetCount;
    return result;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) {
    const CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? ptr->m_resetCount : 0;
}

uint32_t GrDeviceUpdate(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    ASSERT(!ptr->InSubFrame());
    return ptr->ApplyPendingChanges();
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    ASSERT(metric < GR_METRICS);
    return QueryMetric(IGrDeviceFromHandle(device), GR_MODES, metric);
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    return QueryMetric(IGrDeviceFromHandle(device), mode, metric);
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // The two texture size limits cannot be set from here; DdiDeviceSetModeMetric, which the back
    // end calls, has no such test.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (ptr)
        ptr->SetModeMetric(mode, metric, value, true);
}

uint32_t GrDeviceGetMode(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return GR_MODE_NONE;
    // As in QueryMetric, pending changes go first because the back end may answer them by setting
    // another mode.
    if (!ptr->InFrame())
        ptr->ApplyPendingChanges();
    return ptr->m_mode;
}

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    ASSERT(mode < GR_MODES);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr || ptr->m_mode == mode)
        return;
    ptr->m_mode = mode;
    // Plain assignment is enough, as the full mask covers bits already raised. Everything is
    // marked because metrics set for this mode while it was not current raised no bits.
    ptr->m_pendingChanges = GR_PENDING_ALL;
}

void GrDeviceSetTitle(HGrDevice device, const char16_t* title) {
    ASSERT(title);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    const unsigned bytes = StrUtf8Bytes(title, StrLen(title));
    char* text = static_cast<char*>(MEMALLOC(bytes, 0));
    StrToUtf8(text, title, bytes);
    // The device owns its title, so the old text is freed here and the last one in the destructor.
    // The back end fetches the UTF-8 text through DdiDeviceGetTitle.
    MemFree(ptr->m_title);
    ptr->m_title = text;
    ptr->m_pendingChanges |= GR_PENDING_TITLE;
}

// Stores the value without a record or a pending bit; the back end fetches the array through
// DdiDeviceGetConstants. If a constant is set twice before it is fetched, the later value is the
// one seen.
void GrDeviceSetConstant(HGrDevice device, uint32_t constantId, const float value[4]) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    TArray<GrConstant>& constants = ptr->m_constants;
    const unsigned count = constants.Count();
    // Grows to fit the id and zeroes the gap: with 3 constants, id 5 makes 6 and clears the 3 from
    // index 3 on.
    if (constantId >= count) {
        constants.SetCount(constantId + 1);
        constants.Zero(count, constantId + 1 - count);
    }
    MemCopy(constants[constantId].value, value, sizeof(GrConstant::value));
}

void GrDeviceSetViewport(HGrDevice device, const float viewport[4]) {
    // The viewport is given in fractions from 0 to 1, with entries 2 and 3 not below entries 0 and
    // 1. An empty viewport passes.
    ASSERT(viewport[0] >= 0);
    ASSERT(viewport[1] >= 0);
    ASSERT(viewport[2] >= viewport[0]);
    ASSERT(viewport[3] >= viewport[1]);
    ASSERT(viewport[2] <= 1);
    ASSERT(viewport[3] <= 1);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_VIEWPORT, DDI_VIEWPORT_BYTES);
    for (uint32_t i = 0; i < 4; ++i)
        DdiPutF32(cmd, 8 + 4 * i, viewport[i]);
    DdiPutU32(cmd, 24, ApplyNow(ptr, GR_PENDING_VIEWPORT));
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    ASSERT(!count || planes);
    // Each plane adds 16 bytes behind the fixed part, so two planes add 32, and component 2 of
    // plane 1 sits 24 bytes in. A count of 0 sends the fixed part alone and permits null planes.
    DdiCommand* cmd = Queue(ptr, DDI_CMD_CLIP_PLANES, DDI_CLIP_PLANES_BYTES + 16 * count);
    DdiPutU32(cmd, 8, ApplyNow(ptr, GR_PENDING_CLIP_PLANES));
    DdiPutU32(cmd, 12, count);
    for (uint32_t plane = 0; plane < count; ++plane)
        for (uint32_t i = 0; i < 4; ++i)
            DdiPutF32(cmd, DDI_CLIP_PLANES_BYTES + 16 * plane + 4 * i, planes[plane][i]);
}

void GrDeviceSetHaze(HGrDevice device, const uint32_t* color, float nearDist, float farDist) {
    ASSERT(color);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // Overwrites the top entry in place, so values saved by an earlier GrDevicePushHaze stay
    // intact below it.
    GrHazeEntry* top = ptr->m_haze.Top();
    top->color = *color;
    top->nearDist = nearDist;
    top->farDist = farDist;
    QueueHaze(ptr);
}

void GrDeviceSetHazeSecondary(HGrDevice device, float nearDist, float farDist) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    GrHazeEntry* top = ptr->m_haze.Top();
    top->secondNear = nearDist;
    top->secondFar = farDist;
    QueueHazeSecondary(ptr);
}

// Repeats the top entry and queues nothing, because the values in force have not changed.
void GrDevicePushHaze(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (ptr)
        ptr->m_haze.Add(*ptr->m_haze.Top());
}

void GrDevicePopHaze(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // The last entry must stay, since Top() is read right after the pop.
    ASSERTMSG(ptr->m_haze.Count() > 1, "m_count");
    ptr->m_haze.Pop();
    // Both records are sent again, because an entry holds both ranges and either may have changed
    // since the push.
    QueueHaze(ptr);
    QueueHazeSecondary(ptr);
}

void GrDeviceDisableCaps(HGrDevice device, uint32_t mask) {
    ASSERT(mask & (CAPS_DISABLE_A | CAPS_DISABLE_B | CAPS_DISABLE_C));
    // Vertex programs can be disabled only together with the 1.1 vertex caps.
    ASSERT(!(mask & CAPS_DISABLE_C) || (mask & CAPS_DISABLE_B));
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_DISABLE_CAPS, DDI_DISABLE_CAPS_BYTES);
    DdiPutU32(cmd, 8, mask);
    // Flushed at once, so the caps are already switched off when the caller goes on.
    ptr->FlushQueues();
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode) {
    const uint32_t debugMode = mode;
    ASSERT(debugMode < GR_DEBUGS);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    if (ptr->m_debug)
        ptr->m_debug->Release();
    ptr->m_debug = GrDebugCreate(mode);
    // The number is kept beside the debug object so that GrDeviceGetDebugMode can report it.
    ptr->m_debugMode = mode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) {
    const CGrDevice* ptr = IGrDeviceFromHandle(device);
    return ptr ? ptr->m_debugMode : 0;
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer) {
    ASSERT(texture || useDepthBuffer);
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    IGrIdObject* texturePtr = nullptr;
    if (texture) {
        texturePtr = IGrTextureFromHandle(texture)->m_data;
        ASSERT(texturePtr);
        // Changing to a texture is refused within a sub-frame, while going back to the back buffer
        // is allowed there.
        ASSERT(!ptr->InSubFrame());
    }
    ptr->ApplyPendingChanges();
    // Still needed after ApplyPendingChanges, which does not flush when nothing is pending.
    // Records queued so far must reach the back end before the target changes.
    ptr->FlushQueues();
    // The new reference is taken before the old one is dropped; otherwise setting the same texture
    // again could free it in between.
    if (texturePtr)
        texturePtr->AddRef();
    if (ptr->m_renderTarget)
        ptr->m_renderTarget->Release();
    ptr->m_renderTarget = texturePtr;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_RENDER_TARGET, DDI_RENDER_TARGET_BYTES);
    DdiPutU32(cmd, 8, texturePtr ? texturePtr->m_id : DDI_INVALID_ID);
    DdiPutU32(cmd, 12, useDepthBuffer);
    ptr->EnterFrame();
    // Back to the back buffer takes effect at once; a texture stays the target until the flush.
    if (!texturePtr)
        ptr->LeaveSubFrame();
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    CIGrTexture* texturePtr = nullptr;
    if (texture) {
        texturePtr = IGrTextureFromHandle(texture);
        ASSERTMSG(texturePtr, "texturePtr");
        ASSERT(!ptr->InSubFrame());
    }
    ptr->ApplyPendingChanges();
    ptr->FlushQueues();
    IGrIdObject* data = nullptr;
    if (texturePtr) {
        // Must run before m_data is read, so that the pending work on the texture is done when its
        // data is taken.
        IGrTextureProcessPending(texturePtr);
        data = texturePtr->m_data;
        // Held for as long as it is the cursor. As with the render target, this comes before the
        // old one is released.
        data->AddRef();
    }
    if (ptr->m_cursor)
        ptr->m_cursor->Release();
    ptr->m_cursor = data;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_CURSOR, DDI_CURSOR_BYTES);
    DdiPutU32(cmd, 8, data ? data->m_id : DDI_INVALID_ID);
    // Without a hot spot the cursor uses 0, 0. Negative values keep their bit pattern in the
    // unsigned field. The record waits for the next flush.
    DdiPutU32(cmd, 12, uint32_t(hotSpot ? hotSpot[0] : 0));
    DdiPutU32(cmd, 16, uint32_t(hotSpot ? hotSpot[1] : 0));
}

uint32_t GrDeviceCheckMaterial(HGrDevice device, HGrMaterial material) {
    CGrDevice* devicePtr = IGrDeviceFromHandle(device);
    ASSERTMSG(devicePtr, "devicePtr");
    CIGrMaterial* materialPtr = HandleLookupAs<CIGrMaterial>(material, GR_KEY_MATERIAL);
    ASSERTMSG(materialPtr, "materialPtr");
    ASSERTMSG(!devicePtr->InSubFrame(), "!devicePtr->InSubFrame()");
    // A material without a shader has nothing to build and returns 0, the same as a failed flush.
    if (!materialPtr->m_shader)
        return 0;
    DdiCommand* cmd = Queue(devicePtr, DDI_CMD_BUILD_SHADER, DDI_BUILD_SHADER_BYTES);
    DdiPutU32(cmd, 8, materialPtr->m_shader->m_id);
    return devicePtr->FlushQueues();
}

uint32_t GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    // The copy has to lie outside a sub-frame. It shares its flush with records queued before it,
    // which are executed first.
    ASSERT(!ptr->InSubFrame());
    const IGrIdObject* texturePtr = IGrTextureFromHandle(texture)->m_data;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_COPY_BACK_BUFFER, DDI_COPY_BACK_BUFFER_BYTES);
    DdiPutU32(cmd, 8, texturePtr->m_id);
    return ptr->FlushQueues();
}

void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const IGrIdObject* texturePtr = IGrTextureFromHandle(textures[i])->m_data;
        ASSERT(texturePtr);
        // Just marks the textures. The flush after the loop writes the marks out and then clears
        // them, so the whole list goes in one hand-over.
        IGrIdMarkPreload(ptr->m_id, 1, &texturePtr->m_id, 0xFFFFFFFF, 0);
    }
    ptr->FlushQueues();
}

void* GrDeviceGetWindow(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return nullptr;
    ASSERT(!ptr->InSubFrame());
    ptr->ApplyPendingChanges();
    void* window = nullptr;
    DdiCommand* cmd = Queue(ptr, DDI_CMD_GET_WINDOW, DDI_GET_WINDOW_BYTES);
    // The record holds the address of a local variable, so the flush must happen before this
    // function returns. If the back end writes nothing, the result is null.
    DdiPutPtr(cmd, 8, &window);
    ptr->FlushQueues();
    return window;
}

uint32_t GrDeviceWindowOp(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b) {
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return 0;
    ASSERT(!ptr->InSubFrame());
    DdiCommand* cmd = Queue(ptr, DDI_CMD_WINDOW_OP, DDI_WINDOW_OP_BYTES);
    DdiPutU32(cmd, 8, operation);
    DdiPutU32(cmd, 12, a);
    DdiPutU32(cmd, 16, b);
    return ptr->FlushQueues();
}

void GrDeviceCaptureFrame(HGrDevice device, uint32_t format, const uint32_t dims[2], void* bits) {
    ASSERT(bits);
    const uint32_t flags = ImgFmtClassify(format);
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    CGrDevice* ptr = IGrDeviceFromHandle(device);
    if (!ptr)
        return;
    // Hands over what has been drawn so far, so that the capture comes after it. The frame stays
    // open, and the next EnterFrame starts a new sub-frame.
    if (ptr->InSubFrame())
        ptr->LeaveSubFrame();
    DdiCommand* cmd = Queue(ptr, DDI_CMD_CAPTURE, DDI_CAPTURE_BYTES);
    // The back end receives CaptureFill as a plain pointer and calls it with the frame buffer
    // locked, so its parameter list is part of the record's contract.
    DdiPutPtr(cmd, 8, reinterpret_cast<const void*>(&CaptureFill));
    DdiPutU32(cmd, 16, format);
    DdiPutU32(cmd, 20, dims[0]);
    DdiPutU32(cmd, 24, dims[1]);
    DdiPutPtr(cmd, 28, bits);
    // The destination belongs to the caller, so the record must not outlive this call in the
    // queue.
    ptr->FlushQueues();
}

// Hands out the array itself. The pointer is null when no constant is set, and a later
// GrDeviceSetConstant that grows the array can make it stale.
void DdiDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** constants) {
    const CGrDevice* device = IGrDeviceFromId(deviceId);
    *count = device->m_constants.Count();
    *constants = device->m_constants.Count() ? device->m_constants[0].value : nullptr;
}

uint32_t DdiDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value) {
    const CGrDevice* device = IGrDeviceFromId(deviceId);
    return device->GetModeMetric(device->m_mode, metric, value) ? 1 : 0;
}

uint32_t DdiDeviceGetMode(uint32_t deviceId, uint32_t* mode) {
    const CGrDevice* device = IGrDeviceFromId(deviceId);
    // Returns 0 and leaves the output alone while no valid mode is set.
    if (device->m_mode >= GR_MODES)
        return 0;
    *mode = device->m_mode;
    return 1;
}

void* DdiDeviceGetOwnerWindow(uint32_t deviceId) {
    return IGrDeviceFromId(deviceId)->m_ownerWindow;
}

// Does not return null. A stored title belongs to the device and is freed by the next
// GrDeviceSetTitle, so the pointer must not be kept.
const char* DdiDeviceGetTitle(uint32_t deviceId) {
    const CGrDevice* device = IGrDeviceFromId(deviceId);
    return device->m_title ? device->m_title : "Untitled";
}

// With notify 0 the back end can store figures of its own without raising a pending bit that would
// send them back to it.
void DdiDeviceSetModeMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value,
                            uint32_t notify) {
    IGrDeviceFromId(deviceId)->SetModeMetric(mode, metric, value, notify != 0);
}

void DdiDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t markAllPending) {
    ASSERT(mode < GR_MODES);
    CGrDevice* device = IGrDeviceFromId(deviceId);
    device->m_mode = mode;
    // Without the flag just the mode number changes and pending bits stay as they are. Unlike
    // GrDeviceSetMode, naming the mode already in force can still mark everything.
    if (markAllPending)
        device->m_pendingChanges = GR_PENDING_ALL;
}

void DdiDeviceResetNotice(uint32_t deviceId) {
    CGrDevice* device = IGrDeviceFromId(deviceId);
    // Raises the counter that GrDeviceGetResetCount reports, so users of the device can notice the
    // reset, and makes the next GrDeviceEndFrame send its present record with the skip flag.
    ++device->m_resetCount;
    device->m_skipPresent = 1;
}
