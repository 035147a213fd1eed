// Draw models: what callers hand to the device to be drawn. A model is an ordered list of
// submodels, each a geoset or dynamic vertex set with a material, placed by the model's world
// transforms; a small combiner program averages the transforms of each geometry group into
// one combined matrix per group slot. The rule a reader must know: from the render call that
// queues a model until the device flushes, the device's draw items point into the model's
// submodel records, so geometry, materials, frustum and light zones may not change and the
// model may not be destroyed in between (transforms may).
#pragma once

#include <bit>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

class CGrLightZone;
class CIGrGeoset;
class CIGrMaterial;
class IGrDynaset;
class IGrFrustum;

using HGrModel = HandleRec*;     // kind "HGrModel", key 'grmd'
using HGrGeometry = HandleRec*;  // a geoset or a dynamic vertex set, key 'grgm'
using HGrMaterial = HandleRec*;  // key 'grmt'
using HGrLightZone = HandleRec*; // key 'grlz'

constexpr uint32_t GR_COMBINER_END = 0xFFFFFFFF;
constexpr uint32_t GR_MODEL_LAYERS = 9;
constexpr uint32_t GR_MODEL_TEST_SKIP_TRANSLUCENT = 1; // GrModelTestRay flag

// One shader constant of a submodel's draw, sorted by constant id.
struct GrDrawParam {
    uint32_t constantId;
    uint32_t value[4];
};

struct GrSphere {
    float center[3];
    float radius;
};

// A submodel's draw record; render batching copies its fields into the draw items.
class CIGrSubmodel {
public:
    uint32_t m_modelId = DDI_INVALID_ID;
    uint32_t m_index = 0;
    int32_t m_dynamicId = -1;
    int32_t m_geosetId = -1;
    uint32_t m_sortOrder = 0;
    float m_depth = 0;
    uint32_t m_shaderId = 0;
    uint32_t m_shaderFlags = 0; // 0x4000000: translucent
    uint32_t m_textureSetId = 0;
    uint32_t m_materialFlags = 0; // the draw flags of the item
    uint32_t m_frustumId = DDI_INVALID_ID;
    uint32_t m_color = 0xFFFFFFFF;
    CGrLightZone* m_lightZone = nullptr;        // written when gathered
    CGrLightZone* m_privateLightZone = nullptr; // written when gathered
    GrBound m_bound = {};
    uint32_t m_lightMask = 0; // written by render batching
    TArray<GrDrawParam> m_params;
    IGrDynaset* m_dynaset = nullptr;     // counted
    CIGrGeoset* m_geoset = nullptr;      // counted
    CIGrGeoset* m_drawnGeoset = nullptr; // counted; the geoset drawing and picking use
    CIGrMaterial* m_material = nullptr;  // counted, never null
    uint32_t m_shown = 1;
};

// A dynamic submodel's set whose bound follows into the model's group bound at that index.
struct GrDynasetBoundLink {
    IGrDynaset* dynaset;
    uint32_t boundIndex;
};

class CIGrModel : public IGrIdObject {
public:
    CIGrModel();
    ~CIGrModel() override; // fatal while queued or cached

    uint32_t m_cachedCount = 0;
    TArray<GrDynasetBoundLink> m_dynasetToBound;
    TArray<GrBound> m_combinedBound; // one per group slot, in the group's model space
    uint32_t m_combinedDirty = 0;
    TArray<uint32_t> m_groupRange; // first group slot of each submodel, then the total
    TArray<GrMatrix> m_transformSlot;
    TArray<GrSphere> m_combinedTransformedBound; // group spheres moved by their matrices
    TArray<uint32_t> m_program;
    TArray<uint32_t> m_worldToCombined; // slot of each world transform
    uint32_t m_debugId = 0;
    IGrFrustum* m_frustum = nullptr;            // counted
    CGrLightZone* m_lightZone = nullptr;        // counted
    CGrLightZone* m_privateLightZone = nullptr; // counted; instances only
    uint32_t m_layer = 0;
    TArray<GrMatrix> m_perturbTransform;
    uint32_t m_renderRefCount = 0;
    TArray<CIGrSubmodel> m_submodel;
    TArray<GrMatrix> m_texTransform;
};

// clang-format off

// Creation. Null shown and colour arrays mean shown 1 and colour 0xFFFFFFFF.
HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometry, const HGrMaterial* material,
                       const uint32_t* shown, const uint32_t* color);
// One submodel whose geoset bakes every piece, placed by world transform 0; null (logged) when
// the pieces hold more vertices than one geoset may.
HGrModel GrModelCreateCombined(uint32_t count, const HGrGeometry* geoset, HGrMaterial material,
                               const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                               const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                               const float (*yTextureTransform)[3], uint32_t texCoordCodes);
// The ground cover's name: one geoset per instance, flags the texture-coordinate codes
// (0x120 for geosets that carry wave data: set 1 zeroed, set 2 the instance's position).
inline HGrModel GrModelCreateBatch(uint32_t count, const HGrGeometry* geoset, HGrMaterial material,
                                   const float (*row0)[4], const float (*row1)[4],
                                   const float (*row2)[4], const float (*texRow0)[3],
                                   const float (*texRow1)[3], uint32_t flags) {
    return GrModelCreateCombined(count, geoset, material, row0, row1, row2, texRow0, texRow1, flags);
}
HGrModel GrModelCreateInstance(HGrModel model); // over the same geometry and materials
CIGrModel* IGrModelCreate(uint32_t count, IGrIdObject* const* geometry, CIGrMaterial* const* material,
                          const uint32_t* shown, const uint32_t* color); // one reference, no handle
CIGrModel* IGrModelFromHandleChecked(HGrModel model); // fatal for a null or foreign handle
// In line for a live model's handle (the render asks thousands of times a frame); any other
// handle takes the checked path, which reports it.
inline CIGrModel* IGrModelFromHandle(HGrModel model) {
    if (model && model->accessKey == GR_KEY_MODEL && model->object) {
        IGrIdObject* object = static_cast<IGrIdObject*>(model->object);
        if (object->m_type == DDI_ID_MODEL)
            return static_cast<CIGrModel*>(object);
    }
    return IGrModelFromHandleChecked(model);
}

// Submodel state.
void GrModelSetGeometry(HGrModel model, uint32_t submodel, HGrGeometry geometry);
void GrModelSetGeometries(HGrModel model, uint32_t count, const HGrGeometry* geometry);
inline void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeometry* geosets) { GrModelSetGeometries(model, count, geosets); }
void GrModelSetMaterial(HGrModel model, uint32_t submodel, HGrMaterial material);
void GrModelSetMaterialAll(HGrModel model, HGrMaterial material); // last submodel first
void GrModelSetColor(HGrModel model, uint32_t color);             // 0xAARRGGBB
void GrModelSetSubmodelColor(HGrModel model, uint32_t submodel, uint32_t color);
void GrModelSetOpacity(HGrModel model, uint8_t opacity);          // the top byte of every colour
void GrModelShow(HGrModel model, uint32_t shown);
void GrModelShowSubmodel(HGrModel model, uint32_t submodel, uint32_t shown);
void GrModelSetSubmodelParam(HGrModel model, uint32_t submodel, uint32_t constantId, const uint32_t value[4]);
// The effects' name: the four floats travel as their bit patterns.
inline void GrModelSetSubmodelConstant(HGrModel model, uint32_t submodel, uint32_t constantId, const float value[4]) {
    const uint32_t bits[4] = {std::bit_cast<uint32_t>(value[0]), std::bit_cast<uint32_t>(value[1]), std::bit_cast<uint32_t>(value[2]), std::bit_cast<uint32_t>(value[3])};
    GrModelSetSubmodelParam(model, submodel, constantId, bits);
}

// Model state.
void GrModelSetTransform(HGrModel model, uint32_t index);      // the current world matrix
// Matrices built elsewhere for indices first.., checked and stored as the call above stores.
void GrModelSetTransforms(HGrModel model, uint32_t first, uint32_t count, const GrMatrix matrices[]);
void GrModelLoadCombinedTransform(HGrModel model, uint32_t index); // the index's slot into the world
void GrModelSetTexTransform(HGrModel model, uint32_t index);   // the current texture matrix
// Texture matrices built elsewhere for indices first.., stored as the call above stores them.
void GrModelSetTexTransforms(HGrModel model, uint32_t first, uint32_t count, const GrMatrix matrices[]);
void GrModelSetPerturbTransform(HGrModel model, uint32_t index); // the current perturbation matrix
void GrModelSetFrustum(HGrModel model);                        // the current frustum snapshot
void GrModelSetFrustumSnapshot(HGrModel model, IGrFrustum* frustum); // one the caller holds
void GrModelsSetFrustum(uint32_t count, const HGrModel* models);
void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone); // null: none
void GrModelsSetGlobalLightZone(uint32_t count, const HGrModel* models); // the current zone
inline void GrModelsBindLightZone(uint32_t count, const HGrModel* models) { GrModelsSetGlobalLightZone(count, models); }
void GrModelSetLayer(HGrModel model, uint32_t layer);          // below 9
void GrModelSetDebugId(HGrModel model, uint32_t value);
void GrModelsCache(uint32_t count, const HGrModel* models);
void GrModelsUncache(uint32_t count, const HGrModel* models);
inline void GrModelsMarkCached(uint32_t count, const HGrModel* models) { GrModelsCache(count, models); }
inline void GrModelsUnmarkCached(uint32_t count, const HGrModel* models) { GrModelsUncache(count, models); }

// Picking: nonzero when a shown geoset submodel's hit lowered the distance (slope 0: a ray).
uint32_t GrModelTestRay(HGrModel model, const float origin[3], const float direction[3], float slope,
                        float* distance, uint32_t flags);
// Vertical cylinder around (x, y) holding every group sphere; radius 0 and (+inf, -inf) for none.
void GrModelsGetCylinder(uint32_t count, const HGrModel* models, const float center[2], float* radius,
                         float zRange[2]);
// The box around every group sphere; (+inf, -inf) on each axis for none.
void GrBoundsOfModels(uint32_t count, const HGrModel* models, float minimum[3], float maximum[3]);
inline void GrModelsGetBounds(uint32_t count, const HGrModel* models, const float center[2], float* radius, float* highestZ) { // the top only
    float zRange[2];
    GrModelsGetCylinder(count, models, center, radius, zRange);
    *highestZ = zRange[1];
}

// Inside the core.
// One render call's queueing: what is the same for all its models, the sort groups its models
// filled and what they add to the performance counters, added once when the call has queued
// them all (a window's render calls hold a few models each, so per-model adds were most of it).
struct GrRenderQueueCall {
    uint32_t deviceId = 0;
    uint32_t detail = 0; // the device's detail level
    uint32_t flags = 0;
    TArray<CIGrSubmodel*>* sortLists = nullptr; // GR_SORTS lists
    uint32_t usedGroups = 0;                    // a bit for each list given a submodel
    uint32_t submodels = 0;
    uint32_t drawn = 0;
    uint32_t triangles = 0;
    uint32_t vertices = 0;
    uint32_t transforms = 0;
    uint32_t unready = 0; // submodels left out only because their material was not ready
};
void IGrModelQueueForRender(GrRenderQueueCall* call, CIGrModel* model, uint32_t layerMask);
void IGrModelHoldForRender(uint32_t deviceId, CIGrModel* model); // the hold queueing takes
void IGrModelQueueAddCounters(const GrRenderQueueCall& call);
void IGrModelReleaseRenderQueue(uint32_t deviceId); // ends the holds of the device's render list
void IGrModelGetSubmodelTransforms(CIGrModel* model, uint32_t submodel, uint32_t* count, GrMatrix** first);
void IGrModelGetPerturbTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** first);
void IGrModelGetTexTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** first);
GrMatrix* IGrModelGetTransformSlot(CIGrModel* model, uint32_t index);
void IGrModelResetBadTransformLogs(); // a fresh run's allowance of logged bad transforms, for tests
void IGrModelGetGroupSpheres(CIGrModel* model, uint32_t* count, const GrSphere** spheres);
IGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t submodel);
uint32_t IGrModelGetDebugId(CIGrModel* model);
void IGrModelSetLayer(CIGrModel* model, uint32_t layer);
void IGrModelResetTransform(CIGrModel* model, uint32_t index); // the slot becomes the identity
void IGrModelCompile(CIGrModel* model);      // the combiner program, after geometry changes
void IGrModelUpdateBounds(CIGrModel* model); // runs the program when dirty, then the bounds
uint32_t IGrModelGetRenderListCount(uint32_t deviceId); // held models, for tests

// Callback slots 19 and 39-43, and the back end's direct accessor of group matrices.
uint32_t DdiModelGetDebugId(uint32_t modelId);
uint32_t DdiFrustumGetModelPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel, const float (**rows)[4]);
void DdiModelGetSubmodelTransform(uint32_t modelId, uint32_t submodel, const GrMatrix** transforms);
void DdiModelGetSubmodelData(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**matrices)[16]);
void DdiModelGetTransforms(uint32_t modelId, uint32_t count, const uint32_t* values, const float (**out)[4]);
void DdiModelGetTransformsEx(uint32_t modelId, uint32_t count, const uint32_t* values, const uint32_t* full,
                             const float (**out)[16]);
void DdiModelGetGroupMatrices3x4(uint32_t modelId, uint32_t submodel, uint32_t* count, const float (**out)[12]);
// clang-format on
