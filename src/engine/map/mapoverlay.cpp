#include "engine/map/mapoverlay.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr uint32_t OVERLAY_KEY = HandleKey("ovrl");

HandleRec* DuplicateOrNull(const HandleRec* texture) {
    return texture ? HandleDuplicate(const_cast<HandleRec*>(texture)) : nullptr;
}

void SetRectForm(MapOverlay* o, const float rect[4]) {
    o->x0 = rect[0];
    o->y0 = rect[1];
    o->x1 = std::max(rect[2], rect[0] + 1.0f);
    o->y1 = std::max(rect[3], rect[1] + 1.0f);
    const float w = o->x1 - o->x0, h = o->y1 - o->y0;
    o->radius = 0.5f * std::sqrt(w * w + h * h);
    o->flags = (o->flags & ~MAP_OVERLAY_RADIUS_FORM) | MAP_OVERLAY_DIRTY;
    o->texScaleX = 1.0f / w;
    o->texScaleY = -1.0f / h;
}

void SetRadiusForm(MapOverlay* o, float radius) {
    o->radius = radius;
    o->flags |= MAP_OVERLAY_RADIUS_FORM | MAP_OVERLAY_DIRTY;
    o->x0 = o->y0 = -radius;
    o->x1 = o->y1 = radius;
    o->texScaleX = o->texScaleY = 0.5f / radius;
}

HMapOverlay Create(uint32_t layerCount, const HandleRec* const* textures, const uint32_t* flags,
                   MapOverlay* o) {
    o->layers.SetCount(layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        o->layers[i].texture = DuplicateOrNull(textures ? textures[i] : nullptr);
        o->layers[i].flags = flags ? flags[i] : 0;
    }
    return HandleCreate(o, "HMapOverlay", OVERLAY_KEY);
}

} // namespace

MapOverlay::~MapOverlay() {
    for (MapOverlayLayer& layer : layers)
        HandleCloseIfOpen(layer.texture);
}

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay) {
    MapOverlay* o = HandleLookupAs<MapOverlay>(overlay, OVERLAY_KEY);
    ASSERT(o);
    return o;
}

HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount,
                                 const HandleRec* const* textures, const uint32_t* layerFlags) {
    ASSERTMSG(rect[0] < rect[2] && rect[1] < rect[3], "!MathRectIsEmpty(rect)");
    MapOverlay* o = new MapOverlay;
    SetRectForm(o, rect);
    o->flags = 0;
    return Create(layerCount, textures, layerFlags, o);
}

HMapOverlay MapOverlayCreateRadius(float radius, uint32_t layerCount,
                                   const HandleRec* const* textures, const uint32_t* layerFlags) {
    MapOverlay* o = new MapOverlay;
    SetRadiusForm(o, std::max(radius, 1.0f));
    o->flags = MAP_OVERLAY_RADIUS_FORM;
    return Create(layerCount, textures, layerFlags, o);
}

void MapOverlaySetPosition(HMapOverlay overlay, const MapPos& position, const float direction[2]) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    if (o->pos.x == position.x && o->pos.y == position.y && o->pos.plane == position.plane &&
        o->dirX == direction[0] && o->dirY == direction[1])
        return;
    o->pos = position;
    o->dirX = direction[0];
    o->dirY = direction[1];
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]) {
    SetRectForm(MapOverlayFromHandle(overlay), rect);
}

void MapOverlaySetRadius(HMapOverlay overlay, float radius) {
    SetRadiusForm(MapOverlayFromHandle(overlay), radius);
}

void MapOverlaySetScale(HMapOverlay overlay, float scale) {
    ASSERTMSG(scale <= 1.0f, "scale <= 1.0f");
    MapOverlay* o = MapOverlayFromHandle(overlay);
    o->texScale = 1.0f / scale;
    o->flags |= MAP_OVERLAY_DIRTY;
}

void MapOverlaySetColor(HMapOverlay overlay, const uint8_t rgba[4]) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    std::copy(rgba, rgba + 4, o->color);
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    MapOverlayFromHandle(overlay)->color[3] = alpha;
}

void MapOverlayHide(HMapOverlay overlay) {
    MapOverlayFromHandle(overlay)->flags |= MAP_OVERLAY_HIDDEN;
}

void MapOverlayShow(HMapOverlay overlay) {
    MapOverlayFromHandle(overlay)->flags &= ~MAP_OVERLAY_HIDDEN;
}

void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERTMSG(params[i].layerIndex < o->layers.Count(),
                  "ptr->layerIndex < m_layerArray.Count()");
        ASSERTMSG(params[i].param < MAP_OVERLAY_PARAMS, "ptr->param < MAP_OVERLAY_PARAMS");
        o->layers[params[i].layerIndex].params[params[i].param] = params[i].value;
    }
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HandleRec* texture) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    ASSERTMSG(layerIndex < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    HandleCloseIfOpen(o->layers[layerIndex].texture);
    o->layers[layerIndex].texture = DuplicateOrNull(texture);
    o->flags |= MAP_OVERLAY_DIRTY;
}

HandleRec* MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    ASSERTMSG(layerIndex < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    return DuplicateOrNull(o->layers[layerIndex].texture);
}
