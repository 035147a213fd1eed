// What the map windows ask of the game view above them: the shared map zoom kept in the game
// interface's context and the active camera. The game view installs its table at start-up;
// until then the map keeps its own zoom, knows no camera and selects nothing.
#pragma once

#include <cstdint>

struct GmMapServices {
    float (*getZoom)(); // the floating map window's zoom, 1 .. 3.5
    void (*setZoom)(float zoom);
    // The active camera's eye and target; false without a placed camera.
    bool (*getCameraView)(float eye[3], float target[3]);
    // Selects an agent as a click on it would (the game view's select event {flags, agent}).
    void (*selectAgent)(uint32_t flags, uint32_t agent);
    uint32_t (*missionMapType)(uint32_t mission); // the row's type code, bar a few exceptions
};

// clang-format off
void                 GmMapServicesInstall(const GmMapServices* services); // null: the map's own
const GmMapServices& GmMapGetServices();
// clang-format on
