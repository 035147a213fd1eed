// The graphics core: what every drawing caller talks to. A device runs frames through its
// three command queues: clear enters the frame, the callers set transforms, haze and lights
// and render, flush hands the queues to the back end (releases, resource updates, frame
// commands), end frame presents. A null device handle means the current device. Graphics
// objects are made only on the game thread of an interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"
#include "engine/gr/img/imgblit.h" // blit flags GR_BLT_*
#include "engine/gr/img/imgfmt.h"

struct HandleRec;
using HGrDevice = HandleRec*; // kind "HGrDevice"; null means the current device

constexpr uint32_t GR_MODES = 3;
constexpr uint32_t GR_MODE_FULLSCREEN = 0;
constexpr uint32_t GR_MODE_HIDDEN = 1;
constexpr uint32_t GR_MODE_WINDOWED = 2;
constexpr uint32_t GR_MODE_NONE = 3; // no mode chosen yet, or no device
constexpr uint32_t GR_METRICS = 26;
constexpr uint32_t GR_DEBUGS = 6;

// Metrics with a meaning of their own to the core and its callers.
constexpr uint32_t GR_METRIC_COLOR_DEPTH = 0;
constexpr uint32_t GR_METRIC_NO_MULTISAMPLE = 2; // set in full screen: multisampling not offered
constexpr uint32_t GR_METRIC_FRAME_CAP = 3;      // frames per second at most
constexpr uint32_t GR_METRIC_GAMMA = 4;          // 16.16 fixed point; 0 means 1.0
constexpr uint32_t GR_METRIC_MULTISAMPLE = 5;
constexpr uint32_t GR_METRIC_WINDOW_X = 6;
constexpr uint32_t GR_METRIC_WINDOW_Y = 7;
constexpr uint32_t GR_METRIC_REFRESH = 8;
constexpr uint32_t GR_METRIC_DETAIL = 9; // detail level for material selection; 3 by default
constexpr uint32_t GR_METRIC_WIDTH = 10;
constexpr uint32_t GR_METRIC_HEIGHT = 11;
constexpr uint32_t GR_METRIC_TEX_FILTER = 12; // forced texture filtering
constexpr uint32_t GR_METRIC_TEX_LOD = 13;    // texture level of detail
constexpr uint32_t GR_METRIC_VSYNC = 15;
constexpr uint32_t GR_METRIC_WINDOW_STYLE = 16; // 0-2 in the windowed mode
constexpr uint32_t GR_METRIC_CAPS = 19;
constexpr uint32_t GR_METRIC_LEVEL_A = 20; // the device's recommended levels
constexpr uint32_t GR_METRIC_LEVEL_B = 21;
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
inline bool GrAdapterQueryCaps(uint32_t interfaceId, uint32_t adapter, uint32_t* caps, uint32_t* videoMemory) { // before a device exists
    return GrDeviceGetAdapterInfo(interfaceId, adapter, 0, nullptr, caps, videoMemory);
}
bool GrDeviceGetDisplayMode(uint32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width,
                            uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);
void GrDeviceSetCurrent(HGrDevice device);  // not null
bool GrDeviceExists();                      // a current device exists
uint32_t GrDeviceGetCurrentId();            // DDI_INVALID_ID without one
uint32_t GrDeviceGetInterface(HGrDevice device); // 3 without a device
// The names the game's other parts use for the operations above.
inline uint32_t GrDeviceGetKind() { return GrDeviceGetInterface(nullptr); } // the current device's
inline void GrDeviceMakeCurrent(HGrDevice device) { GrDeviceSetCurrent(device); }
// Capability bits (metric GR_METRIC_CAPS, as the back ends publish them): interface 0 asks the
// current device (false without one), another interface its adapter before any device exists.
constexpr uint32_t GR_CAPS_CUBE_MIPS = 0x1;     // cube textures may have mip levels
constexpr uint32_t GR_CAPS_ANISOTROPY_4 = 0x2;  // anisotropic filtering up to 4
constexpr uint32_t GR_CAPS_ANISOTROPY_8 = 0x4;  // ... up to 8
constexpr uint32_t GR_CAPS_ANISOTROPY_16 = 0x8; // ... up to 16
constexpr uint32_t GR_CAPS_MIP_LINEAR = 0x10;   // linear filtering between mip levels
constexpr uint32_t GR_CAPS_GAMMA = 0x20;        // full-screen gamma ramps
constexpr uint32_t GR_CAPS_HARDWARE = 0x40;     // a hardware device (and a hardware cursor)
constexpr uint32_t GR_CAPS_HW_RASTER = 0x80;    // hardware rasterisation
constexpr uint32_t GR_CAPS_HW_TRANSFORM = 0x100; // hardware transform and lighting
// Never published by our back ends; where set, materials are built from programs at run time
// instead of taken precompiled, and post-processing and bump-mapped footprints are refused.
constexpr uint32_t GR_CAPS_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t GR_CAPS_MULTISAMPLE_1 = 0x400; // multisampling levels 1 to 4
constexpr uint32_t GR_CAPS_MULTISAMPLE_2 = 0x800;
constexpr uint32_t GR_CAPS_MULTISAMPLE_3 = 0x1000;
constexpr uint32_t GR_CAPS_MULTISAMPLE_4 = 0x2000;
constexpr uint32_t GR_CAPS_NONPOW2 = 0x4000;          // textures of any size
constexpr uint32_t GR_CAPS_PIXEL_11 = 0x8000;         // pixel programs 1.1
constexpr uint32_t GR_CAPS_PIXEL_14 = 0x10000;        // pixel programs 1.4
constexpr uint32_t GR_CAPS_PIXEL_20 = 0x20000;        // pixel programs 2.0
constexpr uint32_t GR_CAPS_REFERENCE = 0x40000;       // a reference device: never chosen
constexpr uint32_t GR_CAPS_RENDER_TARGETS = 0x80000;  // render into textures, read frames back
constexpr uint32_t GR_CAPS_RENDER_TARGETS_ALPHA = 0x100000; // render into textures with alpha
constexpr uint32_t GR_CAPS_STENCIL = 0x200000;        // the depth buffer has stencil
constexpr uint32_t GR_CAPS_VERTEX_11 = 0x400000;      // vertex programs 1.1, the half a
                                                      // disable command may clear alone
constexpr uint32_t GR_CAPS_VERTEX_PROGRAMS = 0x800000; // vertex programs 1.1 usable
constexpr uint32_t GR_CAPS_UBYTE4 = 0x1000000;        // blend indices as four bytes
constexpr uint32_t GR_CAPS_ALWAYS = 0x2000000;        // set by every back end
bool GrDeviceGetCaps(uint32_t interfaceId, uint32_t adapter, uint32_t* caps); // caps cleared first
inline bool GrDeviceEnumModes(uint32_t interfaceId, uint32_t adapter, uint32_t index, uint32_t* width,
                              uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    return GrDeviceGetDisplayMode(interfaceId, adapter, index, width, height, colorBits, refreshRate);
}

// Frames.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color); // enters the frame
uint32_t GrDeviceFlush(HGrDevice device);      // 1 when the back end's last answer was 0
void GrDeviceEndFrame(HGrDevice device);       // presents and runs the per-frame housekeeping
uint32_t GrDeviceEndScene(HGrDevice device);   // flushes and resets the 3-D device
uint32_t GrDeviceGetResetCount(HGrDevice device); // grows when render-target contents were lost
inline uint32_t GrDeviceGetEndSceneCount(HGrDevice device) { return GrDeviceGetResetCount(device); } // the models' name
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
void GrDeviceSetDebugMode(HGrDevice device, uint32_t mode); // 0-5; 1 shows the overlay
uint32_t GrDeviceGetDebugMode(HGrDevice device);

// Targets and textures (kind "HGrTexture", key 'grtx').
using HGrTexture = HandleRec*;
// Draws into the texture until the next flush, or (null) back into the back buffer at once.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer);
uint32_t GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture); // the back buffer into it
void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
// The hardware cursor image (a GR_TEXTURE_CURSOR texture) and its hot spot; null removes it.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]);
// Has the back end build the material's shader now; the flush's result, 0 without a shader.
using HGrMaterial = HandleRec*;
uint32_t GrDeviceCheckMaterial(HGrDevice device, HGrMaterial material);

// Texture flags; the same word reaches the back end with the description.
constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1; // creation: the texture takes the levels
constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;        // the core keeps the bits
constexpr uint32_t GR_TEXTURE_CURSOR = 0x4;             // a 32x32 hardware-cursor image
constexpr uint32_t GR_TEXTURE_REDUCE_LESS = 0x8;
constexpr uint32_t GR_TEXTURE_FULL_DETAIL = 0x10;
constexpr uint32_t GR_TEXTURE_NO_MIPS = 0x20;
constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40; // every handle its own reference
constexpr uint32_t GR_TEXTURE_AVOID_DXT1 = 0x80;
constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100; // keep the caller's level count
constexpr uint32_t GR_TEXTURE_HIGH_PRIORITY = 0x200;
constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000;

// A texture from pixel levels (level 0 first); both dims powers of two, at least 4.
HGrTexture GrTextureCreate(uint8_t** levels, uint32_t format, Coord2u dims, uint32_t levelCount,
                           uint32_t flags);
// A modifiable texture without pixels; levelCount only with GR_TEXTURE_FORCE_MIP_LEVELS.
HGrTexture GrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levelCount, uint32_t flags);
HGrTexture GrTextureCreateRenderTarget(Coord2u dims, uint32_t withAlpha); // ARGB or XRGB 8888
HGrTexture GrTextureCreateRenderTargetFormat(Coord2u dims, uint32_t format, uint32_t highPriority);
HGrTexture GrTextureCreateHandle(HGrTexture texture); // shares, or its own reference if modifiable
void GrTextureSetRenderTargetDesc(HGrTexture texture, Coord2u dims, uint32_t format);
// A read-only cube texture from six level chains (kind "HGrTextureCube"); the caller keeps
// its levels.
HGrTexture GrTextureCubeCreate(uint8_t** const* faces, uint32_t format, Coord2u dims,
                               uint32_t levelCount, uint32_t flags);
// A texture from an image file, shared by name; the 4x4 placeholder until the file is read.
HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags);
HGrTexture GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags); // DDS cube maps

// Changes of a modifiable texture: done at once when both textures are ready and the frame's
// update budget allows, else queued and done in order at the end of a frame.
void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, const uint32_t rect[4],
                  uint32_t levelOffset, uint32_t bltFlags);
void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags);
void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float value);
void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify); // drops the top level
void GrTextureUnpack(HGrTexture texture, uint32_t half);
void GrTextureSetUpdateLimit(uint32_t limited); // 60 units a frame, or no limit
// Alpha 0-255 of a "DXT5" texture at the coordinate (each 0-1) in the level (clamped).
uint32_t GrTextureSampleAlpha(HGrTexture texture, const float coord[2], uint32_t level);
// The names the game's other parts use for the texture operations above.
inline void GrTextureSetAutoPurge(uint32_t on) { GrTextureSetUpdateLimit(on); } // the budget is the purge value
inline uint32_t GrTextureSample(HGrTexture texture, const float coord[2], uint32_t level) {
    return GrTextureSampleAlpha(texture, coord, level);
}
inline HGrTexture GrTexCubeCreate(uint8_t** const* faces, uint32_t format, Coord2u dims, uint32_t levelCount,
                                  uint32_t flags) {
    return GrTextureCubeCreate(faces, format, dims, levelCount, flags);
}

// Draw models (kind "HGrModel"): their visible submodels sorted into draw batches in the frame
// queue. Flags: 1 keeps the nearest-depth tables of the previous call, 2 draws only sort group
// 16 (the overlay) and without it everything else. The models are held until the next flush.
using HGrModel = HandleRec*;
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint8_t flags);
// A run of render calls kept whole: a steady frame makes the same calls frame after frame, and
// while nothing they read has changed (no stamp taken, no record, depth or model handle dropped,
// the device as it was) the run is put back in one step. The caller vouches that the calls and
// everything it writes to the device between them would be the same.
void GrDeviceRunBegin(HGrDevice device);  // enters the frame and notes the calls that follow
uint64_t GrDeviceRunEnd(HGrDevice device); // the run's token; 0 when it cannot be put back
bool GrDeviceRunReplay(HGrDevice device, uint64_t token); // enters the frame; false when it may differ

// Window and frame buffer.
void* GrDeviceGetWindow(HGrDevice device);    // not in a sub-frame
uint32_t GrDeviceWindowOp(HGrDevice device, uint32_t operation, uint32_t a, uint32_t b);
// Fills bits with the frame (zeros when none can be read) before it returns.
void GrDeviceCaptureFrame(HGrDevice device, uint32_t format, const uint32_t dims[2], void* bits);

// clang-format on

// Transforms: five stacks of matrices; every operation multiplies the current matrix on the
// right (it acts on points first). The projection keeps its inverse on a hidden sixth stack.
constexpr uint32_t GR_TRANSFORM_PROJECTION = 0;
constexpr uint32_t GR_TRANSFORM_VIEW = 1; // always rigid
constexpr uint32_t GR_TRANSFORM_WORLD = 2;
constexpr uint32_t GR_TRANSFORM_TEXTURE = 3;
constexpr uint32_t GR_TRANSFORM_PERTURB = 4; // only its upper-left 2x2 is used
constexpr uint32_t GR_TRANSFORMS = 5;

enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_DIAGONAL = 0,
    GR_PERSPECTIVE_HORIZONTAL = 1,
    GR_PERSPECTIVE_VERTICAL = 2,
};

// clang-format off
void GrTransformIdentity(uint32_t transform);
void GrTransformLoad(uint32_t transform, const GrMatrix* matrix); // flags as given
GrMatrix* GrTransformGetCurrent(uint32_t transform); // valid until the next operation on it
void GrTransformTranslate(uint32_t transform, const float p[3]);
void GrTransformScale(uint32_t transform, const float scale[3]);
void GrTransformScaleUniform(uint32_t transform, float scale);
void GrTransformScaleAbout(uint32_t transform, const float scale[3], const float center[3]);
void GrTransformRotate(uint32_t transform, float angle, const float axis[3]); // unit axis, radians
void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3], const float up[3]);
// Rows of a rotation plus translation, as the caller promises.
void GrTransformApplyMatrix(uint32_t transform, const float row0[4], const float row1[4], const float row2[4]);
void GrTransformApplyViewInverse(uint32_t transform);
void GrTransformPerspective(uint32_t transform, const float rect[4], float depth); // window at depth
void GrTransformPerspectiveFov(uint32_t transform, float fov, float depth, float aspect, EGrPerspectiveType type);
inline void GrTransformSetPerspective(uint32_t transform, float fov, float depth, float aspect,
                                      EGrPerspectiveType type) {
    GrTransformPerspectiveFov(transform, fov, depth, aspect, type);
}
void GrTransformPerspectiveFovDevice(uint32_t transform, float fov, float depth, EGrPerspectiveType type);
void GrTransformOrtho(uint32_t transform, const float rect[4], float depth);
void GrTransformMapRect(uint32_t transform, const float source[4], const float dest[4],
                        const float offset[2], const float scale[2], uint32_t zForm);
void GrTransformStrip(uint32_t transform, uint32_t bits); // GR_MATRIX_STRIP_* bits
// Every operation above leaves its result current at once; the name callers written for a
// deferred build use has nothing left to do.
inline void GrTransformCommit(uint32_t transform) { (void)transform; }
void GrTransformPush(uint32_t transform);
void GrTransformPop(uint32_t transform, uint32_t count);     // back to the matrix of the lowest level dropped
void GrTransformRestore(uint32_t transform, uint32_t count); // back to a saved matrix
inline void GrTransformPushPop(uint32_t transform, uint32_t count) { // the bone walk's name; 0: a push
    if (count == 0)
        GrTransformPush(transform);
    else
        GrTransformRestore(transform, count);
}
inline void GrTransformRemoveRotation(uint32_t transform, uint32_t bits) { GrTransformStrip(transform, bits); } // 2
// The current matrix becomes its inverse, loaded as a new matrix so no saved level changes
// (transform 0's hidden stack is left as a load leaves it).
inline void GrTransformInvert(uint32_t transform) {
    GrMatrix inverse = *GrTransformGetCurrent(transform);
    GrMatrixInvert(&inverse);
    GrTransformLoad(transform, &inverse);
}
void GrTransformPopRelative(uint32_t transform);             // current := C^-1 . saved
void GrTransformPoints(uint32_t transform, uint32_t inverse, uint32_t count, float (*points)[3]);
void GrTransformVectors(uint32_t transform, uint32_t inverse, uint32_t count, float (*vectors)[3]);
// World point at a normalised screen position, on the near plane or (far) the far plane.
float* GrTransformScreenToWorld(float out[3], float x, float y, uint32_t far);
float* GrTransformScreenToRay(float out[3], float x, float y); // unit world direction
float* GrTransformGetProjectionSlopes(float out[2]);
void GrTransformProject(uint32_t count, float (*points)[4]); // through the device projection
inline void GrTransformPoints4(uint32_t count, float (*points)[4]) { GrTransformProject(count, points); }
float GrPerspectiveConvertFov(float angle, float aspect, EGrPerspectiveType from, EGrPerspectiveType to);
// The back end's row-vector 4x4 form of a projection.
void GrProjectionToDevice(const GrMatrix* projection, float out[16]);
// clang-format on
