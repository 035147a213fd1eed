#include "engine/map/mapoverlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/propsapi.h"
#include "engine/map/props/propsmodel.h"
#include "engine/map/terrain/trnapi.h"

namespace {

constexpr uint32_t OVERLAY_KEY = HandleKey("ovrl");
constexpr uint32_t MAX_LAYERS = 8; // texture stages of one material

HandleRec* DuplicateOrNull(const HandleRec* texture) {
    return texture ? HandleDuplicate(const_cast<HandleRec*>(texture)) : nullptr;
}

uint32_t ColorWord(const uint8_t rgba[4], uint8_t alpha) {
    return uint32_t(alpha) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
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

// One stage per layer; a layer without a texture leaves the overlay without a material, so
// it is never drawn.
HandleRec* BuildMaterial(const MapOverlay& o) {
    const uint32_t count = o.layers.Count();
    if (!count)
        return nullptr;
    HandleRec* textures[MAX_LAYERS];
    uint32_t ops[MAX_LAYERS], blends[MAX_LAYERS], slots[MAX_LAYERS];
    int32_t values[MAX_LAYERS];
    for (uint32_t i = 0; i < count; ++i) {
        const MapOverlayLayer& layer = o.layers[i];
        if (!layer.texture)
            return nullptr;
        textures[i] = layer.texture;
        ops[i] = MAP_OVERLAY_TEXOP | (layer.flags & MAP_OVERLAY_LAYER_TEXOP);
        blends[i] = layer.flags & MAP_OVERLAY_LAYER_BLEND2 ? MAP_OVERLAY_BLEND2 : MAP_OVERLAY_BLEND;
        values[i] = -1;
        slots[i] = i;
    }
    return GrMaterialCreate(count, textures, ops, blends, values, slots, MAP_OVERLAY_MATERIAL_FLAGS,
                            MAP_OVERLAY_SORT);
}

HMapOverlay Create(uint32_t layerCount, const HandleRec* const* textures, const uint32_t* flags,
                   MapOverlay* o) {
    ASSERTMSG(layerCount <= MAX_LAYERS, "layerCount <= MAX_LAYERS");
    o->layers.SetCount(layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        o->layers[i].texture = DuplicateOrNull(textures ? textures[i] : nullptr);
        o->layers[i].flags = flags ? flags[i] : 0;
    }
    o->material = BuildMaterial(*o);
    // Without a current map the overlay joins no list and is never drawn.
    if (Map* map = MapGetCurrent())
        map->overlays->list.LinkTail(o);
    return HandleCreate(o, "HMapOverlay", OVERLAY_KEY);
}

bool InUnit(float v) {
    return v > 0 && v <= 1;
}

// Alpha-pulsing layers pulse together; depths are fractions and rates never run backwards.
bool Validated(const MapOverlay& o) {
    const MapOverlayLayer* pulse = nullptr;
    for (const MapOverlayLayer& layer : o.layers) {
        const float* p = layer.params;
        if (layer.flags & MAP_OVERLAY_LAYER_PULSE) {
            if (!InUnit(p[MAP_OVERLAY_PULSE_DEPTH]) || p[MAP_OVERLAY_PULSE_RATE] < 0)
                return false;
            if (pulse && !std::equal(p, p + MAP_OVERLAY_SIZE_DEPTH, pulse->params))
                return false;
            pulse = &layer;
        }
        if ((layer.flags & MAP_OVERLAY_LAYER_SIZE_PULSE) &&
            (!InUnit(p[MAP_OVERLAY_SIZE_DEPTH]) || p[MAP_OVERLAY_SIZE_RATE] < 0))
            return false;
    }
    return true;
}

double Wave(float rate, double time, float phase) {
    return std::cos(2 * std::numbers::pi * rate * (time + phase)) + 1;
}

// The geometry under a prop plane's overlay: the prop model's walkable layer; a plane whose
// prop has no model keeps what the overlay had.
void PropGeometry(Map* map, MapOverlay* o, bool* changed) {
    if (!map->path || !map->props)
        return;
    uint32_t propIndex = 0, propLayer = 0;
    PathGetProp(map->path, o->pos.plane, &propIndex, &propLayer);
    if (propIndex >= PropsGetCount(map->props))
        return;
    HandleRec* model = PropsGetModel(map->props, propIndex);
    if (!model)
        return;
    float altitude = 0;
    MapQueryAltitude(o->pos, o->radius, &altitude, nullptr);
    const float centre[3] = {o->pos.x, o->pos.y, altitude};
    const PropsModelOps& ops = PropsGetModelOps();
    ops.geometryCircle(model, centre, propLayer + 1, o->radius, &o->geoset, &o->geomKey, changed);
    ops.close(model);
}

void GroundGeometry(Map* map, MapOverlay* o, bool* changed) {
    if (!map->terrain)
        return;
    uint32_t terrainChanged = 0;
    if (o->flags & MAP_OVERLAY_RADIUS_FORM) {
        TerrainQueryGeometryCircle(map->terrain, {o->pos.x, o->pos.y, o->radius}, &o->geoset,
                                   &o->geomKey, &terrainChanged);
    } else {
        const float c = o->dirX, s = o->dirY;
        const float uv[4][2] = {{o->x0, o->y0}, {o->x0, o->y1}, {o->x1, o->y1}, {o->x1, o->y0}};
        float corners[4][2];
        for (int i = 0; i < 4; ++i) {
            corners[i][0] = o->pos.x + uv[i][0] * s - uv[i][1] * c;
            corners[i][1] = o->pos.y + uv[i][0] * c + uv[i][1] * s;
        }
        TerrainQueryGeometryQuad(map->terrain, corners, &o->geoset, &o->geomKey, &terrainChanged);
    }
    *changed = terrainChanged != 0;
}

void Rebuild(Map* map, MapOverlay* o) {
    bool changed = false;
    if (o->pos.plane)
        PropGeometry(map, o, &changed);
    else
        GroundGeometry(map, o, &changed);
    // A material that came after the geometry still needs its model.
    if (!changed && (o->model || !o->geoset))
        return;
    HandleCloseIfOpen(o->model);
    o->model = nullptr;
    if (!o->geoset || !o->material)
        return;
    const uint32_t color = ColorWord(o->color, o->color[3]);
    o->model = GrModelCreate(1, &o->geoset, &o->material, nullptr, &color);
    const float lift[3] = {0, 0, -MAP_OVERLAY_LIFT};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(o->model, 0);
}

void AnimateLayers(const MapOverlay& o, double time) {
    for (uint32_t i = 0; i < o.layers.Count(); ++i) {
        const MapOverlayLayerFrame f = MapOverlayAnimate(o, i, time);
        if (f.pulsed)
            GrModelSetSubmodelColor(o.model, 0, ColorWord(o.color, f.alpha));
        const float scale[3] = {f.scaleX, f.scaleY, 1}, centre[3] = {0.5f, 0.5f, 0};
        const float row0[4] = {f.s, -f.c, 0, 0}, row1[4] = {f.c, f.s, 0, 0}, row2[4] = {0, 0, 1, 0};
        const float shift[3] = {-(o.pos.x + (o.x0 + o.x1) / 2), -(o.pos.y + (o.y0 + o.y1) / 2), 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, scale, centre);
        GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, row0, row1, row2);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
        GrModelSetTexTransform(o.model, i);
    }
}

} // namespace

MapOverlay::~MapOverlay() {
    HandleCloseIfOpen(model);
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    for (MapOverlayLayer& layer : layers)
        HandleCloseIfOpen(layer.texture);
}

MapOverlay* MapOverlayFromHandle(HMapOverlay overlay) {
    MapOverlay* o = HandleLookupAs<MapOverlay>(overlay, OVERLAY_KEY);
    ASSERT(o);
    return o;
}

MapOverlayList* MapOverlayListCreate() {
    return new MapOverlayList;
}

void MapOverlayListDestroy(MapOverlayList* list) {
    if (!list)
        return;
    ASSERTMSG(!list->list.Head(), "!m_list.Head()");
    delete list;
}

MapOverlayLayerFrame MapOverlayAnimate(const MapOverlay& o, uint32_t layer, double time) {
    const MapOverlayLayer& l = o.layers[layer];
    const float* p = l.params;
    MapOverlayLayerFrame f = {o.color[3], false, o.dirX, o.dirY, 0, 0};
    if (l.flags & MAP_OVERLAY_LAYER_PULSE) {
        const double wave = Wave(p[MAP_OVERLAY_PULSE_RATE], time, p[MAP_OVERLAY_PULSE_PHASE]);
        f.alpha = uint8_t(std::lround(o.color[3] * (1 - wave * p[MAP_OVERLAY_PULSE_DEPTH] * 0.5)));
        f.pulsed = true;
    }
    if (l.flags & MAP_OVERLAY_LAYER_SPIN) {
        f.c = float(std::cos(time * p[MAP_OVERLAY_SPIN_RATE]));
        f.s = float(std::sin(time * p[MAP_OVERLAY_SPIN_RATE]));
    }
    f.scaleX = o.texScale * o.texScaleX;
    f.scaleY = o.texScale * o.texScaleY;
    if (l.flags & MAP_OVERLAY_LAYER_SIZE_PULSE) {
        const double wave = Wave(p[MAP_OVERLAY_SIZE_RATE], time, p[MAP_OVERLAY_SIZE_PHASE]);
        const float grow = float(2 / (2 - wave * p[MAP_OVERLAY_SIZE_DEPTH]));
        f.scaleX *= grow;
        f.scaleY *= grow;
    }
    return f;
}

void MapOverlaysDraw(Map* map, float seconds, TArray<HandleRec*>* models) {
    MapOverlayList* list = map->overlays;
    list->time += seconds;
    if (!list->list.Head())
        list->time = 0;
    for (MapOverlay* o = list->list.Head(); o; o = list->list.Next(o)) {
        if ((o->flags & MAP_OVERLAY_HIDDEN) || !o->color[3])
            continue;
        if ((o->flags & MAP_OVERLAY_DIRTY) || map->overlayCameraMoved) {
            o->flags &= ~MAP_OVERLAY_DIRTY;
            Rebuild(map, o);
        }
        if (!o->model)
            continue;
        AnimateLayers(*o, list->time);
        models->Add(o->model);
    }
    map->overlayCameraMoved = false;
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
    if (std::equal(rgba, rgba + 4, o->color))
        return;
    std::copy(rgba, rgba + 4, o->color);
    if (o->model)
        GrModelSetSubmodelColor(o->model, 0, ColorWord(o->color, o->color[3]));
}

void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    if (o->color[3] == alpha)
        return;
    o->color[3] = alpha;
    if (o->model)
        GrModelSetSubmodelColor(o->model, 0, ColorWord(o->color, alpha));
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
    ASSERTMSG(Validated(*o), "validated");
}

void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HandleRec* texture) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    ASSERTMSG(layerIndex < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    HandleCloseIfOpen(o->layers[layerIndex].texture);
    o->layers[layerIndex].texture = DuplicateOrNull(texture);
    HandleCloseIfOpen(o->material);
    o->material = BuildMaterial(*o);
    if (o->model && o->material)
        GrModelSetMaterialAll(o->model, o->material);
    o->flags |= MAP_OVERLAY_DIRTY;
}

HandleRec* MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex) {
    MapOverlay* o = MapOverlayFromHandle(overlay);
    ASSERTMSG(layerIndex < o->layers.Count(), "layerIndex < m_layerArray.Count()");
    return DuplicateOrNull(o->layers[layerIndex].texture);
}
