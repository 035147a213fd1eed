/*
 * Loads a map onto a headless software device and turns it into pictures, either one settled frame
 * or a timed flight with a frame per camera. Both routes open the device, make textures load at
 * once, make the map current, update it until its terrain is idle, and destroy the map before the
 * device is closed. The camera sets the graphics core's global transforms, and its eye, target and
 * up vectors also feed the map updates. During a flight a file-wide counter, driven by the map's
 * step callback, credits the models in the draw list to layers.
 */
#include "mapshot.h"

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/model/mdlapi.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr uint32_t WINDOWED = 2; // the back end's windowed mode
constexpr uint32_t MAX_FRAMES = 2000;
constexpr uint32_t SETTLE_FRAMES = 3;
constexpr uint32_t CLEAR = 0xFF000000;
constexpr float FAR = 60000.0f;

// Declared first in both render functions, so it is destroyed last, on the early returns as well.
// The handle stays null when no device could be made, and then nothing is closed.
struct DeviceOwner {
    HGrDevice device = nullptr;
    ~DeviceOwner() {
        if (device) {
            GrDeviceFlush(device);
            HandleClose(device);
        }
    }
};

// Model textures load at once while a picture is made, as the map's one-shot render has them:
// a model whose textures were still being read would otherwise be left out of the first frames
// and fade in later, so what a picture shows would hang on the file reads' timing.
struct SyncTextures {
    SyncTextures() { ModelSetSyncTextures(true); }
    // Switches the mode off instead of restoring what it was before, so two of these must not be
    // alive at once.
    ~SyncTextures() { ModelSetSyncTextures(false); }
};

MapPoint Point(const float v[3]) {
    return {v[0], v[1], v[2]};
}

void SetCamera(const MapshotCamera& camera, uint32_t width, uint32_t height) {
    // The window is given by its half sizes at the far plane: a field of view of 1 gives tan(0.5)
    // * 60000, about 32778, for the half height. The width follows the picture's aspect, so a
    // square picture has equal halves.
    float halfY = std::tan(camera.fov / 2) * FAR, halfX = halfY * float(width) / float(height);
    const float window[4] = {-halfX, -halfY, halfX, halfY};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, FAR);
    GrTransformIdentity(GR_TRANSFORM_VIEW); // a look-at composes with what is there
    GrTransformLookAt(GR_TRANSFORM_VIEW, camera.eye, camera.target, camera.up);
}

// Updates until the terrain has no task left (or the frame limit) and a few frames more, in
// which the last generation is installed; then one draw.
uint32_t RunFrames(const MapshotCamera& camera, TArray<HandleRec*>* models, uint32_t* clearColor) {
    MapPoint dir;
    uint32_t frames = 0, idle = 0;
    // An update that leaves tasks pending sets idle back to 0, so three quiet updates in a row are
    // needed. A map without terrain counts as quiet and leaves after three. A result of MAX_FRAMES
    // can mean that the limit was reached first.
    while (frames < MAX_FRAMES && idle < SETTLE_FRAMES) {
        MapUpdate(1.0f / 30, Point(camera.eye), Point(camera.target), Point(camera.up), &dir);
        ++frames;
        Map* map = MapGetCurrent();
        idle = !map->terrain || !TerrainGetPendingTasks(map->terrain) ? idle + 1 : 0;
    }
    MapDrawReflection(1.0f / 30, 0, nullptr);
    uint32_t clear = 0;
    MapDraw(1.0f / 30, models, nullptr, &clear, clearColor);
    // When the draw does not ask for a clear, the colour is set to opaque black so that the caller
    // has a defined one.
    if (!clear)
        *clearColor = CLEAR;
    return frames;
}

// The terrain chunks whose models are in the draw list.
void ListChunks(const TArray<HandleRec*>& models, MapshotResult* result) {
    Map* map = MapGetCurrent();
    if (!map->terrain)
        return;
    TrnDims dims = TerrainGetDims(map->terrain);
    // A chunk spans 32 units of the terrain's dimensions: 128 by 64 gives x from 0 to 3 and y from
    // 0 to 1.
    for (uint32_t y = 0; y < dims.y / 32; ++y)
        for (uint32_t x = 0; x < dims.x / 32; ++x) {
            HandleRec* model = TerrainGetChunkModel(map->terrain, x, y);
            bool drawn = false;
            // A null model ends the search at once, and so does the first match, so a chunk is
            // listed no more than once.
            for (uint32_t i = 0; model && i < models.Count() && !drawn; ++i)
                drawn = models[i] == model;
            if (drawn)
                result->models.push_back("chunk " + std::to_string(x) + "," + std::to_string(y));
        }
}

// The map's draw steps attribute what each added to the list to its layer.
struct LayerCount {
    const TArray<HandleRec*>* list = nullptr;
    // The list's length at the end of the previous step.
    uint32_t seen = 0;
    uint32_t* counts = nullptr;
};
// The step callback receives nothing but the step, so its state has to live here. FlyFrame fills
// it before the draw and clears it afterwards, because list points at a local array of that
// function.
LayerCount s_layerCount;

// Charges the list's growth since the previous step to the layer of the step just reported: a list
// that went from 5 to 12 models adds 7.
void CountLayer(MapStep step) {
    LayerCount& c = s_layerCount;
    if (!c.list)
        return;
    static const std::pair<MapStep, MapshotLayer> LAYERS[] = {
        {MapStep::DrawProps, MAPSHOT_PROPS},       {MapStep::DrawZones, MAPSHOT_ZONES},
        {MapStep::DrawOverlays, MAPSHOT_OVERLAYS}, {MapStep::DrawTerrain, MAPSHOT_TERRAIN},
        {MapStep::DrawShore, MAPSHOT_SHORE},       {MapStep::DrawSky, MAPSHOT_SKY},
        {MapStep::DrawWater, MAPSHOT_WATER}};
    for (const auto& [drawn, layer] : LAYERS)
        if (step == drawn)
            c.counts[layer] += c.list->Count() - c.seen;
    // Moved on for steps without a layer too, or their models would be charged to the next layer.
    c.seen = c.list->Count();
}

// Creates the headless device at the size; the owner closes it.
bool OpenDevice(uint32_t width, uint32_t height, DeviceOwner* owner, std::string* error) {
    GdiWndForceHeadless(true);
    ImgStartup();
    owner->device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!owner->device) {
        *error = "no software device";
        return false;
    }
    // The size is set on the windowed mode before the device is switched to that mode.
    GrDeviceSetModeMetric(owner->device, WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(owner->device, WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(owner->device, WINDOWED);
    GrDeviceUpdate(owner->device);
    return true;
}

// Renders the list into the device and captures it when pixels is given.
void RenderFrame(HGrDevice device, const TArray<HandleRec*>& models, uint32_t clearColor,
                 uint32_t width, uint32_t height, std::vector<uint32_t>* pixels) {
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clearColor);
    GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(device);
    if (pixels) {
        // Sized before the capture, which writes through the raw pointer. Widening to size_t first
        // keeps the product from wrapping in 32 bits.
        pixels->assign(size_t(width) * height, 0);
        const uint32_t dims[2] = {width, height};
        GrDeviceCaptureFrame(device, GR_FORMAT_ARGB8888, dims, pixels->data());
    }
    GrDeviceEndFrame(device);
}

// One frame of a flight: update, both passes, render.
void FlyFrame(HGrDevice device, const MapshotCamera& camera, uint32_t width, uint32_t height,
              bool capture, MapshotFrame* frame) {
    using Clock = std::chrono::steady_clock;
    // The measured time runs to the end of RenderFrame, so a frame that is captured includes the
    // cost of the capture.
    const Clock::time_point start = Clock::now();
    SetCamera(camera, width, height);
    MapPoint dir;
    MapUpdate(1.0f / 30, Point(camera.eye), Point(camera.target), Point(camera.up), &dir);
    MapDrawReflection(1.0f / 30, 0, nullptr);
    TArray<HandleRec*> models;
    s_layerCount = {&models, 0, frame->layerModels};
    MapSetStepTrace(CountLayer);
    uint32_t clear = 0, clearColor = CLEAR;
    MapDraw(1.0f / 30, &models, nullptr, &clear, &clearColor);
    // The trace is taken off before models goes out of scope, since the counter refers to it.
    MapSetStepTrace(nullptr);
    s_layerCount = {};
    RenderFrame(device, models, clear ? clearColor : CLEAR, width, height,
                capture ? &frame->pixels : nullptr);
    frame->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

MapshotCamera MapshotHorizonCamera(float altitude) {
    MapshotCamera camera;
    camera.eye[0] = camera.eye[1] = 0;
    // With z pointing down, a height above the map is negative: altitude 500 puts both eye and
    // target at z -500, which keeps the view level.
    camera.eye[2] = -altitude;
    camera.target[0] = 0;
    camera.target[1] = 10000;
    camera.target[2] = -altitude;
    camera.up[0] = camera.up[1] = 0;
    camera.up[2] = -1;
    return camera;
}

MapshotCamera MapshotCameraAt(const float eye[3], const float target[3]) {
    MapshotCamera camera;
    std::copy(eye, eye + 3, camera.eye);
    std::copy(target, target + 3, camera.target);
    camera.up[0] = camera.up[1] = 0;
    camera.up[2] = -1;
    return camera;
}

bool MapshotRender(const char16_t* mapPath, const MapshotCamera& camera, uint32_t width,
                   uint32_t height, MapshotResult* result, std::string* error) {
    DeviceOwner owner;
    if (!OpenDevice(width, height, &owner, error))
        return false;
    SyncTextures sync;
    if (!MapCreate(mapPath, nullptr, 0)) {
        *error = "the map did not load";
        return false;
    }
    // Set once, since the camera stays fixed through the updates and the draw.
    SetCamera(camera, width, height);
    TArray<HandleRec*> models;
    result->frames = RunFrames(camera, &models, &result->clearColor);
    ListChunks(models, result);
    RenderFrame(owner.device, models, result->clearColor, width, height, &result->pixels);
    result->width = width;
    result->height = height;
    // The map goes while the device is still open; the device itself closes when owner leaves
    // scope.
    MapDestroyCurrent();
    return true;
}

bool MapshotFly(const char16_t* mapPath, const std::vector<MapshotCamera>& cameras, uint32_t width,
                uint32_t height, const MapshotFlyOptions& options, MapshotFlight* flight,
                std::string* error) {
    DeviceOwner owner;
    if (!OpenDevice(width, height, &owner, error))
        return false;
    SyncTextures sync;
    if (!MapCreate(mapPath, nullptr, 0)) {
        *error = "the map did not load";
        return false;
    }
    // Set before prepare runs, so that a callback whose context reaches the flight can use the
    // device.
    flight->device = owner.device;
    if (options.prepare)
        options.prepare(options.context);
    flight->width = width;
    flight->height = height;
    flight->frames.assign(cameras.size(), MapshotFrame());
    // An empty camera list skips the settling updates and gives a flight without frames, which
    // still succeeds.
    if (!cameras.empty()) {
        SetCamera(cameras[0], width, height);
        TArray<HandleRec*> settle;
        uint32_t ignored = 0;
        flight->settleFrames = RunFrames(cameras[0], &settle, &ignored);
    }
    for (size_t i = 0; i < cameras.size(); ++i) {
        FlyFrame(owner.device, cameras[i], width, height, options.capture, &flight->frames[i]);
        if (options.observe)
            options.observe(uint32_t(i), options.context);
    }
    MapDestroyCurrent();
    // The device closes on return, so the pointer must not stay behind in the caller's flight.
    flight->device = nullptr;
    return true;
}

bool MapshotWritePng(const char* path, const MapshotResult& result) {
    GdiBitmap bitmap;
    if (!GdiBitmapCreate(&bitmap, int32_t(result.width), int32_t(result.height)))
        return false;
    for (uint32_t y = 0; y < result.height; ++y)
        for (uint32_t x = 0; x < result.width; ++x) {
            // The alpha byte is dropped: 0xFF102030 becomes red 0x10, green 0x20, blue 0x30. The
            // pixels must hold width * height entries.
            uint32_t argb = result.pixels[size_t(y) * result.width + x];
            GdiSetPixel(&bitmap, int32_t(x), int32_t(y),
                        GdiRgb(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)));
        }
    bool written = GdiBitmapWritePng(bitmap, path);
    GdiBitmapFree(&bitmap);
    return written;
}
