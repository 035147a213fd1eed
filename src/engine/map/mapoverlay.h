// The overlay object behind an HMapOverlay handle; tests of the overlay's users read it here.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/map/mapapi.h"

constexpr uint32_t MAP_OVERLAY_RADIUS_FORM = 0x1;
constexpr uint32_t MAP_OVERLAY_DIRTY = 0x2;
constexpr uint32_t MAP_OVERLAY_HIDDEN = 0x4;

struct MapOverlayLayer {
    HandleRec* texture = nullptr; // owned duplicate, null when the caller had none
    uint32_t flags = 0;
    float params[MAP_OVERLAY_PARAMS] = {0.5f, 0.0f, 0.5f, 0.1f, 0.0f, 2.0f, 0.7853982f};
};

struct MapOverlay : CHandleObject {
    ~MapOverlay() override;

    uint32_t geomKey = 0;
    uint8_t color[4] = {255, 255, 255, 255};
    float dirX = 0, dirY = 0;
    uint32_t flags = 0;
    TArray<MapOverlayLayer> layers;
    MapPos pos = {};
    float radius = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float texScaleX = 0, texScaleY = 0;
    float texScale = 1.0f;
};

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay); // asserts a live overlay handle
