// Headless render of a map: makes the map current, runs frames of MapUpdate,
// MapDrawReflection and MapDraw with a fixed camera until the terrain's tasks are done, draws
// the list through the graphics core into the software device (headless) and captures the
// frame. The frame is cleared to the colour the map's draw asks for (its haze), else black. The
// archive holding the map is the caller's default archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapshotCamera {
    float eye[3] = {0, 0, -8000};
    float target[3] = {0, 1, 0};
    float up[3] = {0, 1, 0};
    float fov = 1.0f; // radians, vertical
};

// A camera at the altitude above the map's centre looking north along the horizon, z down.
MapshotCamera MapshotHorizonCamera(float altitude);

struct MapshotResult {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;    // 0xAARRGGBB, row by row
    std::vector<std::string> models; // "chunk x,y" per drawn terrain chunk model
    uint32_t frames = 0;             // updates run until the terrain's tasks were done
    uint32_t clearColor = 0;         // 0xAARRGGBB the frame was cleared to
};

// Renders the map named by path (an archive id path or a file); false with why on failure.
bool MapshotRender(const char16_t* mapPath, const MapshotCamera& camera, uint32_t width,
                   uint32_t height, MapshotResult* result, std::string* error);
bool MapshotWritePng(const char* path, const MapshotResult& result);
