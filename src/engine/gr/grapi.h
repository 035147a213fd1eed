// The graphics core: what every drawing caller talks to. A device runs frames through its
// three command queues: clear enters the frame, the callers set transforms, haze and lights
// and render, flush hands the queues to the back end (releases, resource updates, frame
// commands), end frame presents. A null device handle means the current device. Graphics
// objects are made only on the game thread of an interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

struct HandleRec;
using HGrDevice = HandleRec*; // kind "HGrDevice"; null means the current device

constexpr uint32_t GR_MODES = 3;
constexpr uint32_t GR_MODE_NONE = 3; // no mode chosen yet, or no device
constexpr uint32_t GR_METRICS = 26;
constexpr uint32_t GR_DEBUGS = 6;

// Metrics with a meaning of their own to the core and its callers.
constexpr uint32_t GR_METRIC_COLOR_DEPTH = 0;
constexpr uint32_t GR_METRIC_MULTISAMPLE = 5;
constexpr uint32_t GR_METRIC_WINDOW_X = 6;
constexpr uint32_t GR_METRIC_WINDOW_Y = 7;
constexpr uint32_t GR_METRIC_DETAIL = 9; // detail level for material selection; 3 by default
constexpr uint32_t GR_METRIC_WIDTH = 10;
constexpr uint32_t GR_METRIC_HEIGHT = 11;
constexpr uint32_t GR_METRIC_VSYNC = 15;
constexpr uint32_t GR_METRIC_CAPS = 19;
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CX = 23; // set only by the back end
constexpr uint32_t GR_METRIC_TEXTURE_MAX_CY = 24; // set only by the back end
constexpr uint32_t GR_METRIC_VIDEO_MEMORY = 25;

// Clear flags.
constexpr uint32_t GR_CLEAR_COLOR = 1;
constexpr uint32_t GR_CLEAR_DEPTH = 2;
constexpr uint32_t GR_CLEAR_STENCIL = 4;

// Adapter capability bit of a reference (software) device.
constexpr uint32_t GR_ADAPTER_REFERENCE = 0x40000;

// clang-format off

// Creation and the current device.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice); // null on failure
bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t textChars, char16_t* text,
                            uint32_t* caps, uint32_t* videoMemory); // outputs cleared first
bool GrDeviceGetDisplayMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width,
                            uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);
void GrDeviceSetCurrent(HGrDevice device);  // not null
bool GrDeviceExists();                      // a current device exists
uint32_t GrDeviceGetCurrentId();            // DDI_INVALID_ID without one
uint32_t GrDeviceGetInterface(HGrDevice device); // 3 without a device

// Frames.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color); // enters the frame
uint32_t GrDeviceFlush(HGrDevice device);      // 1 when the back end's last answer was 0
void GrDeviceEndFrame(HGrDevice device);       // presents and runs the per-frame housekeeping
uint32_t GrDeviceEndScene(HGrDevice device);   // flushes and resets the 3-D device
uint32_t GrDeviceGetResetCount(HGrDevice device); // grows when render-target contents were lost
uint32_t GrDeviceUpdate(HGrDevice device);     // sends pending changes; not in a sub-frame

// Settings.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);     // current mode; 0 when unset
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
uint32_t GrDeviceGetMode(HGrDevice device);                        // GR_MODE_NONE without a device
void GrDeviceSetMode(HGrDevice device, uint32_t mode);             // a change marks every setting
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void GrDeviceSetConstant(HGrDevice device, uint32_t constantId, const float value[4]);
void GrDeviceSetViewport(HGrDevice device, const float viewport[4]); // {x0, y0, x1, y1} in 0..1
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float (*planes)[4]);
void GrDeviceSetHaze(HGrDevice device, const uint32_t* color, float nearDist, float farDist);
void GrDeviceSetHazeSecondary(HGrDevice device, float nearDist, float farDist);
void GrDevicePushHaze(HGrDevice device);
void GrDevicePopHaze(HGrDevice device);       // the last entry stays
void GrDeviceDisableCaps(HGrDevice device, uint32_t mask);

// Window and frame buffer.
void* GrDeviceGetWindow(HGrDevice device);    // not in a sub-frame
uint32_t GrDeviceWindowOp(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b);
// Fills bits with the frame (zeros when none can be read) before it returns.
void GrDeviceCaptureFrame(HGrDevice device, uint32_t format, const uint32_t dims[2], void* bits);

// clang-format on
