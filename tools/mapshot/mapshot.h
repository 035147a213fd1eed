// Headless render of a map: makes the map current, runs frames of MapUpdate,
// MapDrawReflection and MapDraw with a fixed camera until the terrain's tasks are done, draws
// the list through the graphics core into the software device (headless) and captures the
// frame. The frame is cleared to the colour the map's draw asks for (its haze), else black. The
// archive holding the map is the caller's default archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HandleRec;

struct MapshotCamera {
    float eye[3] = {0, 0, -8000};
    float target[3] = {0, 1, 0};
    float up[3] = {0, 1, 0};
    float fov = 1.0f; // radians, vertical
};

// A camera at the altitude above the map's centre looking north along the horizon, z down.
MapshotCamera MapshotHorizonCamera(float altitude);
// A camera from eye towards target, upright over the map (z down).
MapshotCamera MapshotCameraAt(const float eye[3], const float target[3]);

struct MapshotResult {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;    // 0xAARRGGBB, row by row
    std::vector<std::string> models; // "chunk x,y" per drawn terrain chunk model
    uint32_t frames = 0;             // updates run until the terrain's tasks were done
    uint32_t clearColor = 0;         // 0xAARRGGBB the frame was cleared to
};

// Models each layer of the map added to a frame's draw list, in the map's draw order.
enum MapshotLayer : uint32_t {
    MAPSHOT_PROPS,
    MAPSHOT_ZONES,
    MAPSHOT_OVERLAYS,
    MAPSHOT_TERRAIN,
    MAPSHOT_SHORE,
    MAPSHOT_SKY,
    MAPSHOT_WATER,
    MAPSHOT_LAYERS
};

struct MapshotFrame {
    uint32_t layerModels[MAPSHOT_LAYERS] = {};
    std::vector<uint32_t> pixels; // 0xAARRGGBB, row by row; empty when not captured
    double seconds = 0;           // the frame's update, draw and render (benchmarks only)
};

struct MapshotFlight {
    uint32_t width = 0, height = 0;
    HandleRec* device = nullptr; // the device the flight draws with, while it runs
    uint32_t settleFrames = 0;   // updates at the first camera until the terrain was done
    std::vector<MapshotFrame> frames;
};

struct MapshotFlyOptions {
    bool capture = true;
    // Runs after the map is made, before the first update (a test's setup), while it lives.
    void (*prepare)(void* context) = nullptr;
    // Runs after each frame is drawn, the map still current.
    void (*observe)(uint32_t frame, void* context) = nullptr;
    void* context = nullptr;
};

// Renders the map named by path (an archive id path or a file); false with why on failure.
bool MapshotRender(const char16_t* mapPath, const MapshotCamera& camera, uint32_t width,
                   uint32_t height, MapshotResult* result, std::string* error);
bool MapshotWritePng(const char* path, const MapshotResult& result);
// Flies over the map: settles at the first camera, then one update, draw and render per
// camera, each frame 1/30 s; false with why when the map does not load.
bool MapshotFly(const char16_t* mapPath, const std::vector<MapshotCamera>& cameras, uint32_t width,
                uint32_t height, const MapshotFlyOptions& options, MapshotFlight* flight,
                std::string* error);
