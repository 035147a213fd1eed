// The per-device context of the back end and the operations on it: the device's life cycle
// (context, device creation and reset, lost device, pending changes), its window, the frame
// commands and the device's textures. Everything runs on the back end's single thread.
//
// The rule a reader must know: the Direct3D device may be missing (before the first command
// 17) or lost at any time; every command checks before it touches it, and a reset releases
// every default-pool object first, because the device refuses to reset while one lives.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/grapi.h" // the device modes and texture flags
#include "engine/gr/grddi.h"
#include "platform/os/osinputqueue.h"

constexpr uint32_t DX_MODES = 3;
constexpr uint32_t DX_CLIP_PLANES = 6;

// Result codes of the back end beside the core's.
constexpr DdiResult DDI_ERR_CHANGE_FAILED = 1;
constexpr DdiResult DDI_ERR_NO_VIDMEM = 8;

// Compatibility flags.
constexpr uint32_t DX_COMPAT_PROJECT_CLIP = 0x1;
constexpr uint32_t DX_COMPAT_OWN_CURSOR = 0x2;
constexpr uint32_t DX_COMPAT_NO_HAZE2 = 0x8;
constexpr uint32_t DX_COMPAT_SOFTWARE_VP = 0x40;
constexpr uint32_t DX_COMPAT_NO_MULTISAMPLE = 0x200;
constexpr uint32_t DX_COMPAT_NO_RT_CHECK = 0x1000;
constexpr uint32_t DX_COMPAT_NO_RESET_COMMAND = 0x2000;
constexpr uint32_t DX_COMPAT_WINDOWED_D16 = 0x4000;
constexpr uint32_t DX_COMPAT_SKIP_32BIT_TEXTURES = 0x8000;
constexpr uint32_t DX_COMPAT_WINDOWED_AS_FULLSCREEN = 0x40000;
constexpr uint32_t DX_COMPAT_CLEAR_COLOR = 0x80000;
constexpr uint32_t DX_COMPAT_DESCRIBE_ZERO = 0x400000;
constexpr uint32_t DX_COMPAT_RT_DEPTH = 0x800000;

// Device metrics.
enum DxMetric : uint32_t {
    DX_METRIC_DEPTH = 0,
    DX_METRIC_DIALOG_MODE = 2,
    DX_METRIC_FRAME_CAP = 3,
    DX_METRIC_GAMMA = 4,
    DX_METRIC_ANTIALIAS = 5,
    DX_METRIC_X = 6,
    DX_METRIC_Y = 7,
    DX_METRIC_REFRESH = 8,
    DX_METRIC_SHADER_QUALITY = 9,
    DX_METRIC_WIDTH = 10,
    DX_METRIC_HEIGHT = 11,
    DX_METRIC_DETAIL = 13,
    DX_METRIC_TRILINEAR = 14,
    DX_METRIC_VSYNC = 15,
    DX_METRIC_WINDOW_KIND = 16,
    DX_METRIC_DEVICE_ID = 17,
    DX_METRIC_VENDOR_ID = 18,
    DX_METRIC_CAPS = 19,
    DX_METRIC_LEVEL1 = 20,
    DX_METRIC_LEVEL2 = 21,
    DX_METRIC_DESKTOP_REFRESH = 22,
    DX_METRIC_VIDEO_MEMORY = 25,
};

// Change bits of command 17 that the back end itself uses.
constexpr uint32_t DX_CHANGE_RESET = 0x80;
constexpr uint32_t DX_CHANGE_DISPLAY = 0x2005;

// Messages the back end queues for the game on the device window.
constexpr uint32_t DX_MSG_RESET_NEEDED = 0x8000;
constexpr uint32_t DX_MSG_DEVICE_RESET = 0x8001;

// The limiter's clock and sleep, one seam so tests can drive them.
struct DxFrameClock {
    uint64_t (*now)(); // 100-ns units
    void (*sleep)(uint32_t ms);
};

// The back end's side of one core texture id (the subset that frames need: render targets,
// copies and uploads of whole textures).
struct CDxTexture {
    CD3d9Texture* texture; // the device texture, owned; null when it could not be made
    CD3d9Texture* staging; // system-memory copy for read-back, owned
    uint32_t pool;
    uint32_t width;
    uint32_t height;
    uint32_t flags;
    uint32_t format; // pixel format; GR_FORMATS when none
    uint32_t bitsPerPixel;
    uint32_t levels;
    uint32_t id;
    uint32_t type;
    uint32_t bytes;
    float priority;     // the smallest draw priority of the frame of last use
    uint32_t lastFrame; // frame counter at the last use
    uint32_t skipped;   // top levels withheld from the device
    std::list<CDxTexture*>::iterator link;
};

constexpr uint32_t DX_SAMPLERS = 7;

struct DxBufferAlloc;
struct DxBufferAllocator;
struct DxPerfOverlay;

// What a geoset keeps in the buffers between frames.
struct DxGeosetIb {
    DxBufferAlloc* index;
    uint32_t vertexCount; // the vertex count the index data reports: the draw's vertex count
};
struct DxGeosetVb {
    DxBufferAlloc* vertex;
    uint32_t fvf;
    uint32_t softwareTransformed;
};

// The buffers and format bound for drawing, so that only changes reach the device.
struct DxSelected {
    uint32_t fvf;
    CD3d9Buffer* vertexBuffer;
    uint32_t stride;
    CD3d9Buffer* indexBuffer;
};

constexpr uint32_t DX_DRAW_LIGHTS = 8; // per kind and item; the shader key takes at most 7

// What the draw code last set on the device, so that only changes reach it.
struct DxDrawState {
    uint32_t ambientColor; // D3D9_RS_AMBIENT, from the batch
    float eye[4];
    const DdiCommand* material; // the material record of the last set-up, or null
    uint32_t colorWrite;
    uint32_t textureFactor;
    float depthBias;
    uint32_t depthFunc;
    uint32_t depthWrite;
    uint32_t depthTest;
    uint32_t frustum;
    const DdiCommand* item;
    float ambient[4];
    uint32_t dirCount;
    uint32_t dirs[DX_DRAW_LIGHTS];
    uint32_t pointCount;
    uint32_t points[DX_DRAW_LIGHTS];
    uint32_t itemFlags;
    float projection[16];
    float view[16];
    float viewProj[16];
    uint32_t pass;
    uint32_t materialPass;
    const DdiCommand* shader; // the group header of the current run, or null
    DxPassBegin passInfo;
    uint32_t builtin[DX_CONST_NOT_BUILTIN]; // rows << 16 | register, or DX_REGISTER_NONE
};

struct DxContext {
    uint32_t clipPlanes;
    uint32_t deviceId;
    int32_t depthDisabled;
    DxAdapterRecord adapter;
    CD3d9Device* device;
    int32_t devLost;
    int32_t drawInBatch;
    int32_t resetNeeded;
    uint32_t frame;
    uint32_t budget;
    uint32_t frameTextureBytes;
    float hazeColor[4];
    uint32_t hazeColorWord;
    int32_t hazeOn;
    float haze2Range[4];
    int32_t haze2On;
    float hazeRange[4];
    int32_t sceneOpen;
    uint32_t skinningLimit;
    uint32_t multisampleQuality;
    uint32_t multisampleType;
    uint32_t shaderQuality;
    int32_t softwareVp;
    int32_t stencil;
    int32_t trilinear;
    CD3d9Surface* backBuffer;
    D3d9SurfaceDesc backBufferDesc;
    CD3d9Surface* spare[2]; // the two 16 x 16 default-pool surfaces
    float planes[DX_CLIP_PLANES][4];
    uint32_t planeCount; // stored planes, applied or not
    uint32_t clipFrustum;
    uint32_t cursor;
    uint32_t cursorHotX;
    uint32_t cursorHotY;
    uint32_t cursorTexture;
    CD3d9Surface* depthSurface;
    CD3d9Surface* privateDepth;
    uint32_t privateDepthWidth;
    uint32_t privateDepthHeight;
    uint32_t depthFormat;
    D3d9DisplayMode desktop;
    OsRect workArea;
    D3d9DisplayMode display;
    uint64_t lastPresent;
    uint32_t minFrameMs;
    uint32_t devMode;
    uint32_t stickySize;
    uint32_t stickyFlags;
    OsRect client;
    OsRect margins; // client left - window left, top, window right - client right, bottom
    CD3d9Surface* capture;
    uint32_t captureWidth;
    uint32_t captureHeight;
    uint32_t captureFormat;
    uint32_t devRenderTarget;
    float viewport[4];
    uint32_t monitor;
    uint32_t devWindow;
    uint32_t pendingChanges;
    uint32_t detailReduction;
    uint32_t texFormats;   // pixel formats creatable as textures
    uint32_t texRtFormats; // ... as render targets matching the depth buffer
    DxFvfCache fvfCache;
    std::vector<CDxTexture*> texArray;
    std::list<CDxTexture*> texList; // least recently used first
    uint32_t reducedCount;          // textures skipping more levels than the detail reduction
    uint32_t lastReductionFrame;
    uint32_t boundCount;
    uint32_t bound[DX_SAMPLERS];
    DxBufferAllocator* bufferAllocator;
    std::vector<DxGeosetIb> geosetIb;
    std::vector<DxGeosetVb> geosetVb;
    DxSelected selected;
    uint32_t rsMask[2];
    uint32_t rsValues[64];
    uint32_t samplerMask[7];
    uint32_t samplerValues[7][32];
    uint32_t stageMask[7];
    uint32_t stageValues[7][32];
    float psConstants[8][4];
    DxShaderState shader; // material shader objects, vertex-shader cache and constants
    int32_t pixelShaderSet;
    uint32_t lights[32][14]; // words of command 29, floats stored by their bits
    DxDrawState draw;
    DxPerfOverlay* overlay; // from the first command 14 until the device goes
};

// A display or back-buffer format of 32 bits per pixel.
inline bool IDxIs32Bit(uint32_t format) {
    return format == D3D9_FMT_R8G8B8 || format == D3D9_FMT_A8R8G8B8 || format == D3D9_FMT_X8R8G8B8;
}

// clang-format off

// Life cycle (commands 12, 5, 17, 13, 6, 7, 8)
DdiResult IDxDeviceCreateContext(DxContext* context, uint32_t adapter);
DdiResult IDxDeviceDestroyContext(DxContext* context);
DdiResult IDxDeviceApplyCommand(DxContext* context, uint32_t changes); // command 17's answer
uint32_t  IDxDeviceApplyChanges(DxContext* context, uint32_t changes); // 1 done, 0 failed
uint32_t  IDxDeviceReset(DxContext* context);        // creates or resets; 0 leaves it lost
DdiResult IDxDeviceResetCommand(DxContext* context);
void      IDxDeviceReleaseResources(DxContext* context, bool destroy);
void      IDxDeviceReleaseSurfaces(DxContext* context, bool releaseDevice);
void      IDxDeviceRefreshDesktop(DxContext* context);
void      IDxDeviceSetGamma(DxContext* context);
DdiResult IDxDeviceDisableCaps(DxContext* context, uint32_t bits);
DdiResult IDxDeviceDescribe(DxContext* context, const DdiCommand* cmd);
DdiResult IDxDeviceGetWindow(DxContext* context, const DdiCommand* cmd);
void      IDxDeviceEndScene(DxContext* context);      // ends an open scene
uint32_t  IDxDeviceGetMetric(const DxContext* context, uint32_t metric, uint32_t* value); // 1 when set
void      IDxDevicePublish(const DxContext* context, uint32_t mode, uint32_t metric, uint32_t value);
uint32_t  IDxDeviceShownWindows();
void      IDxDeviceShownWindowGone(DxContext* context); // the window went: hidden, maybe quit
bool      IDxDeviceUpdating();                         // a change is being applied
// Multisample type and quality for antialiasing level L (above 4 counts as 4).
void      IDxDeviceMultisample(const DxAdapterRecord& adapter, uint32_t level, uint32_t* type, uint32_t* quality);
uint32_t  IDxDeviceReportMegabytes(uint32_t videoMemory); // (memory + 0x80000) >> 20, 64-bit sum

// Window
uint32_t  IDxWindowCreate(DxContext* context);
void      IDxWindowRestyle(DxContext* context);
void      IDxWindowPlace(DxContext* context, uint32_t changes);
void      IDxWindowMove(DxContext* context);
intptr_t  IDxWindowProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
DdiResult IDxWindowDestroy(DxContext* context);
DdiResult IDxWindowOperation(DxContext* context, const DdiCommand* cmd);

// Frames
DdiResult IDxDeviceBeginScene(DxContext* context);
DdiResult IDxFrameCommand(DxContext* context, const DdiCommand* cmd); // types 0 1 3 4 9 10 14 15 16 18 20
DdiResult IDxClipPlanesApply(DxContext* context, const float* matrix);
void      IDxClipPlanesSetFrustum(DxContext* context, const float* matrix, uint32_t frustumId);
DdiResult IDxViewportApply(DxContext* context);
void      IDxCursorBuild(DxContext* context);
void      IDxCursorDestroy(DxContext* context);
void      IDxFrameSetClock(const DxFrameClock* clock); // null: the system clock and Sleep
uint32_t  IDxDisplayPixelFormat(uint32_t d3dFormat);    // pixel format a display format reads back as

// Material shaders
// The vertex shader of a pass for a draw, with the core's material constant values.
bool      IDxShaderSelect(DxContext* context, uint32_t shaderId, uint32_t materialFlags, uint32_t pass,
                          uint32_t vertexFormat, uint32_t dirCount, uint32_t pointCount,
                          const DxConstOverride* overrides, uint32_t overrideCount, uint32_t* builtinMap);

// Textures
CDxTexture* IDxTextureCreate(DxContext* context, uint32_t id);
void      IDxTextureDestroy(DxContext* context, CDxTexture* texture);
void      IDxTextureRelease(DxContext* context, uint32_t id);
uint32_t  IDxTextureGetSize(DxContext* context, uint32_t id, uint32_t* width, uint32_t* height);
DdiResult IDxTextureGetSurface(DxContext* context, uint32_t id, bool readBack, bool renderTarget,
                               uint32_t* format, uint32_t* width, uint32_t* height, CD3d9Surface** surface);
void      IDxTextureQueryFormats(DxContext* context);
void      IDxTextureReleaseAll(DxContext* context, bool destroy);
void      IDxTextureRestore(DxContext* context);
uint32_t  IDxSurfaceBytes(const D3d9SurfaceDesc& desc);
uint32_t  IDxTextureD3dFormat(uint32_t pixelFormat);   // 0 when the device has none
void      IDxTextureBind(DxContext* context, uint32_t count, const uint32_t* ids, float priority);
void      IDxTextureUnbindAll(DxContext* context);
void      IDxTexturePreload(DxContext* context, const DdiCommand* cmd);  // command 33
void      IDxTextureChanged(DxContext* context, const DdiCommand* cmd);  // command 34
void      IDxTextureSetReduction(DxContext* context, uint32_t levels);
uint32_t  IDxTextureSetLod(DxContext* context, CDxTexture* texture, uint32_t levels); // 1 when changed
void      IDxTextureBudget(DxContext* context, uint32_t surfaceBytes); // once per present
// clang-format on
