// Debug views: a second graphics model of an instance showing file data that is normally
// invisible. It is rebuilt with every build of the instance; the views that need the collision
// stream's volumes and paths, the mesh direction lines, the bone groups and the sound ranges
// are not made yet and show nothing.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exe/fileapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinst.h"

namespace {

constexpr uint32_t DEBUG_VIEW_ID = 0xD0000000;
constexpr uint32_t CYLINDER_SEGMENTS = 30;
constexpr uint32_t CYLINDER_COLOUR = 0x80808080;
constexpr float LIGHT_RING_RADIUS = 100;
constexpr float LIGHT_RING_HALF_HEIGHT = 5000;
constexpr uint32_t LIGHT_RING_COLOUR = 0xA8FFFF00;
constexpr uint32_t LIGHT_RING_MATERIAL_FLAGS = 256;

HGrModel Ring(float radius, const float zRange[2], uint32_t colour, uint32_t materialFlags) {
    const float center[2] = {0, 0};
    HGrMaterial material = GrMaterialCreateColor(colour, materialFlags, 0);
    HGrModel model = GrBuildRingModel(center, radius, zRange, CYLINDER_SEGMENTS, material);
    HandleClose(material);
    return model;
}

// z points down: a cylinder from its top down to its bottom (never below 0), or from 0 to a
// negative top.
HGrModel BoundingCylinder(const ModelCylinder& c) {
    const float zRange[2] = {c.top >= 0 ? -c.top : 0,
                             c.top >= 0 ? -std::max(c.bottom, 0.0f) : -c.top};
    return Ring(c.radius, zRange, CYLINDER_COLOUR, 0);
}

HGrModel LightRange(const ModelInstance* instance) {
    if (!instance->m_geom->m_geo.m_lightCount)
        return nullptr;
    const float zRange[2] = {-LIGHT_RING_HALF_HEIGHT, LIGHT_RING_HALF_HEIGHT};
    return Ring(LIGHT_RING_RADIUS, zRange, LIGHT_RING_COLOUR, LIGHT_RING_MATERIAL_FLAGS);
}

void CloseView(ModelInstance* instance) {
    HandleCloseIfOpen(instance->m_grEffectModel);
    instance->m_grEffectModel = nullptr;
    instance->m_flags &= ~MODEL_FLAG_SECOND_MODEL_FOLLOWS;
}

} // namespace

uint32_t ModelDebugViewBuild(ModelInstance* instance, uint32_t kind) {
    ASSERT(!instance->m_grEffectModel);
    if (kind < MODEL_DEBUG_VIEW_FIRST || kind > MODEL_DEBUG_VIEW_LAST)
        return 0;
    HGrModel model = nullptr;
    switch (kind) {
    case MODEL_DEBUG_VIEW_CYLINDER_0:
    case MODEL_DEBUG_VIEW_CYLINDER_1:
        model = BoundingCylinder(
            instance->m_skel->m_skel.m_cylinders[kind - MODEL_DEBUG_VIEW_CYLINDER_0]);
        ASSERTMSG(model, "m_grEffectModel");
        break;
    case MODEL_DEBUG_VIEW_LIGHTS:
        model = LightRange(instance);
        break;
    default:
        break;
    }
    if (!model)
        return 1;
    instance->m_grEffectModel = model;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    GrModelSetDebugId(model,
                      ExtractArchiveFileId(instance->m_skel->m_name.c_str()) | DEBUG_VIEW_ID);
    return 1;
}

void ModelDebugViewSet(ModelInstance* instance, uint32_t kind) {
    CloseView(instance);
    instance->m_debugView = kind;
    ModelDebugViewBuild(instance, kind);
}

void ModelDebugViewRebuild(ModelInstance* instance) {
    if (!instance->m_debugView)
        return;
    CloseView(instance);
    ModelDebugViewBuild(instance, instance->m_debugView);
}

void ModelSetDebugView(HModel model, uint32_t kind) {
    ModelDebugViewSet(ModelFromHandle(model), kind);
}
