// The overlay object behind an HMapOverlay handle and the current map's list of live overlays.
// Rule: an overlay's geometry is rebuilt only in the draw, when the overlay changed or the
// camera moved; colour and alpha reach its model without a rebuild.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/map/mapapi.h"

struct Map;

constexpr uint32_t MAP_OVERLAY_RADIUS_FORM = 0x1;
constexpr uint32_t MAP_OVERLAY_DIRTY = 0x2;
constexpr uint32_t MAP_OVERLAY_HIDDEN = 0x4;

// Layer flags.
constexpr uint32_t MAP_OVERLAY_LAYER_PULSE = 0x1;      // alpha pulse
constexpr uint32_t MAP_OVERLAY_LAYER_BLEND2 = 0x2;     // second blend mode
constexpr uint32_t MAP_OVERLAY_LAYER_SIZE_PULSE = 0x4; // texture size pulse
constexpr uint32_t MAP_OVERLAY_LAYER_TEXOP = 0x8;      // added to the layer's texture op
constexpr uint32_t MAP_OVERLAY_LAYER_SPIN = 0x10;

// Parameter indices of a layer.
enum MapOverlayParamIndex : uint32_t {
    MAP_OVERLAY_PULSE_DEPTH = 0,
    MAP_OVERLAY_PULSE_PHASE = 1,
    MAP_OVERLAY_PULSE_RATE = 2,
    MAP_OVERLAY_SIZE_DEPTH = 3,
    MAP_OVERLAY_SIZE_PHASE = 4,
    MAP_OVERLAY_SIZE_RATE = 5,
    MAP_OVERLAY_SPIN_RATE = 6,
};

// The overlay material's words per layer.
constexpr uint32_t MAP_OVERLAY_TEXOP = 7;
constexpr uint32_t MAP_OVERLAY_BLEND = 0x980;
constexpr uint32_t MAP_OVERLAY_BLEND2 = 0x99A;
constexpr uint32_t MAP_OVERLAY_MATERIAL_FLAGS = 0x40;
constexpr uint32_t MAP_OVERLAY_SORT = 4;
constexpr float MAP_OVERLAY_LIFT = 0.5f; // above the surface, against z growing downward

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
    HandleRec* geoset = nullptr;
    TArray<MapOverlayLayer> layers;
    HandleRec* material = nullptr; // null while a layer has no texture
    HandleRec* model = nullptr;
    MapPos pos = {};
    float radius = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float texScaleX = 0, texScaleY = 0;
    float texScale = 1.0f;
    TLink<MapOverlay> link; // in the map's overlay list
};

struct MapOverlayList {
    double time = 0; // the animation clock of every overlay
    TList<MapOverlay> list{LINK_OFFSET(MapOverlay, link)};
};

// What one layer shows at a time: its colour's alpha and its texture's orientation and scale.
struct MapOverlayLayerFrame {
    uint8_t alpha;
    bool pulsed; // the alpha differs from the colour's
    float c, s;
    float scaleX, scaleY;
};

// clang-format off
MapOverlay* MapOverlayFromHandle(HMapOverlay overlay); // asserts a live overlay handle
MapOverlayList* MapOverlayListCreate();
void     MapOverlayListDestroy(MapOverlayList* list);   // every overlay must be closed first
// The draw: advances the clock, rebuilds what changed, animates and appends the models.
void     MapOverlaysDraw(Map* map, float seconds, TArray<HandleRec*>* models);
MapOverlayLayerFrame MapOverlayAnimate(const MapOverlay& overlay, uint32_t layer, double time);
// clang-format on
