// Draw models at draw time: gathering the visible submodels into the sort lists, the render
// holds that keep them unchanged until the device flushes, picking, and what the back end
// reads of a model through its callback slots. The slots write into buffers of their own that
// only grow; a pointer they return is valid until the next call of the same slot.
#include "engine/gr/grmodel.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grrender.h"

#include <cmath>
#include <limits>

namespace {

// Drawing runs in three steps: queueing raises a model's m_renderRefCount and lists it under its
// device, submodels that pass Gather enter the caller's sort lists as bare pointers, and
// IGrModelReleaseRenderQueue lowers the counts and empties the list. Queueing, picking and the
// group readers bring a dirty model up to date first, so a transform set earlier takes effect at
// the next read. The Ddi functions find the model by id, and those that convert matrices write
// into static buffers shared by all models.
constexpr float UNIT_TOLERANCE = 0.02f;
constexpr uint32_t NO_VALUE = 0xFFFFFFFF;
constexpr uint32_t OVERLAY_FLAG = 0x2;
constexpr uint32_t OVERLAY_SORT = 16;

// One render list per device id. Not re-entrant.
TArray<TArray<CIGrModel*>>& RenderLists() {
    static TArray<TArray<CIGrModel*>> s_lists;
    return s_lists;
}

// Counts are in floats, not entries: 4 per plane, 16 per device matrix, 4 per perturb entry, 16
// per texture entry and 12 per 3x4 matrix. With an array per slot, filling one leaves the others'
// results in place.
struct SlotBuffers {
    TArray<float> planes;    // 39
    TArray<float> device;    // 41
    TArray<float> perturb;   // 42
    TArray<float> texture;   // 43
    TArray<float> groups3x4; // the direct accessor
};

SlotBuffers& Buffers() {
    static SlotBuffers s_buffers;
    return s_buffers;
}

CIGrModel* ModelFromId(uint32_t modelId) {
    return static_cast<CIGrModel*>(IGrIdObjectFromId(DDI_ID_MODEL, modelId));
}

// Resizes a slot's buffer, keeping what it held.
float* Room(TArray<float>* buffer, uint32_t floats) {
    // Growing may move the storage, so the pointer is taken afterwards, and a caller has to use
    // the one returned by its latest call.
    if (buffer->Count() < floats)
        buffer->SetCount(floats);
    return buffer->Ptr();
}

void CountGeometry(const CIGrSubmodel& sub, uint32_t* triangles, uint32_t* vertices) {
    if (sub.m_geoset) {
        const CIGrGeosetData& data = *sub.m_geoset->m_data;
        *triangles = data.indices.Count() / 3;
        *vertices = data.activeVertexCount;
        return;
    }
    *vertices = sub.m_dynaset->GetVertexCount();
    // Without indices the vertices themselves are taken three at a time: 36 indices give 12
    // triangles, while 0 indices and 30 vertices give 10. Fewer than three give 0, which Gather
    // turns away.
    const uint32_t indices = sub.m_dynaset->GetIndexCount();
    *triangles = (indices ? indices : *vertices) / 3;
}

// Whether the submodel goes into a sort list; writes its depth key.
bool Gather(CIGrSubmodel* sub, uint32_t flags, IGrFrustum* frustum, uint32_t* triangles,
            uint32_t* vertices, uint32_t* unready) {
    if (!sub->m_shown)
        return false;
    // Tested before culling and before the overlay test, so an unready material raises the count
    // even when its submodel is out of view or belongs to the other pass.
    if (!IGrMaterialIsReady(sub->m_material)) {
        ++*unready;
        return false;
    }
    uint32_t frustumId, occluderPlanes;
    const float(*planes)[4];
    const float(*occluders)[4];
    float length, depth;
    GrFrustumGetCullInfo(frustum, &frustumId, &planes, &length, &occluderPlanes, &occluders);
    if (!GrBoundTestFrustum(&sub->m_bound, planes, length, occluderPlanes, occluders, &depth))
        return false;
    sub->m_depth = depth >= 0 ? depth : 0; // negative and NaN keys sort as nearest
    // With the overlay flag set, only sort order 16 passes; without it, everything but 16 does.
    // Flags 0x2 with order 5 compares true with false and is rejected, as is flags 0 with order
    // 16.
    if (((flags & OVERLAY_FLAG) != 0) != (sub->m_sortOrder == OVERLAY_SORT))
        return false;
    CountGeometry(*sub, triangles, vertices);
    // An empty geometry is skipped quietly; the assert below then covers just those that have
    // triangles but no vertices.
    if (!*triangles)
        return false;
    ASSERTMSG(*vertices, "vertexCount");
    // Written for accepted submodels alone, while m_depth above is already stored for one that the
    // later tests reject.
    sub->m_frustumId = frustumId;
    return true;
}

void DeviceLayout(const GrMatrix& m, float* out) {
    GrMatrixToDevice(&m, out);
}

// The 2-D layout of a texture matrix for two-component coordinates.
void TextureLayout2d(const GrMatrix& m, float* out) {
    // The translation column moves into the third row, where a third coordinate of 1 picks it up.
    // With a u scale of 2 and a u offset of 0.5, the first and third rows start with 2 and 0.5, so
    // u = 3 becomes 3 * 2 + 1 * 0.5 = 6.5. The matrix's own third row and column are dropped.
    const float rows[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                            m.m[0][3], m.m[1][3], 1, 0, 0,         0,         0, 1};
    MemCopy(out, rows, sizeof(rows));
}

// The matrix a slot 42/43 value names; the identity for one beyond the model's table, which
// a material's stage can ask for before the caller set its transforms.
GrMatrix Named(const TArray<GrMatrix>& matrices, uint32_t value) {
    // Only the low byte is the index, so 0x0103 names matrix 3.
    const uint32_t index = value & 0xFF;
    if (index < matrices.Count())
        return matrices[index];
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    return identity;
}

} // namespace

void IGrModelHoldForRender(uint32_t deviceId, CIGrModel* model) {
    TArray<TArray<CIGrModel*>>& lists = RenderLists();
    if (lists.Count() <= deviceId)
        lists.SetCount(deviceId + 1);
    // Each hold adds its own entry, even for a model already listed: held twice, it has a count of
    // 2 and two entries, and the release brings it back to 0. The entry is a bare pointer that the
    // release follows, so the model must exist until then.
    ++model->m_renderRefCount;
    lists[deviceId].Add(model);
}

void IGrModelHoldManyForRender(uint32_t deviceId, CIGrModel* const* models, uint32_t count) {
    TArray<TArray<CIGrModel*>>& lists = RenderLists();
    if (lists.Count() <= deviceId)
        lists.SetCount(deviceId + 1);
    // Space for the whole batch is made once. Every new entry has to be filled, since the release
    // walks the entire list.
    CIGrModel** held = lists[deviceId].Grow(count);
    for (uint32_t i = 0; i < count; ++i) {
        ++models[i]->m_renderRefCount;
        held[i] = models[i];
    }
}

void IGrModelQueueForRender(GrRenderQueueCall* call, CIGrModel* model, uint32_t layerMask) {
    const uint32_t deviceId = call->deviceId;
    // Held before the layer test, so a model that the mask leaves out is in the render list too
    // and stays held until the release.
    IGrModelHoldForRender(deviceId, model);
    // The remainder keeps the shift below 32, where it is defined. It also makes layers share
    // bits: layer 33 answers to bit 1, like layer 1.
    if (!(layerMask & (1u << (model->m_layer % 32))))
        return;
    // Has to come before gathering, which culls by the submodels' bounds. A model with entries in
    // m_dynasetToBound is updated on every queueing, dirty or not.
    if (model->m_combinedDirty || model->m_dynasetToBound.Count())
        IGrModelUpdateBounds(model);
    ASSERTMSG(model->m_frustum, "m_frustum");
    uint32_t gathered = 0;
    for (CIGrSubmodel& sub : model->m_submodel) {
        uint32_t triangles = 0, vertices = 0;
        if (!Gather(&sub, call->flags, model->m_frustum, &triangles, &vertices, &call->unready))
            continue;
        // The sort lists hold submodels, not models, so the light zones are copied down.
        // SetLightZone asserts while the model is held, which keeps the m_lightZone copy in step.
        sub.m_lightZone = model->m_lightZone;
        sub.m_privateLightZone = model->m_privateLightZone;
        ASSERTMSG(sub.m_sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        // The list keeps an address inside m_submodel, so that array must not be resized until the
        // lists have been used.
        call->sortLists[sub.m_sortOrder].Add(&sub);
        // One bit per sort order, so empty lists can be passed over: order 16 sets 0x10000.
        call->usedGroups |= 1u << sub.m_sortOrder;
        IGrMaterialPreload(sub.m_material, deviceId, call->detail, sub.m_depth);
        call->triangles += triangles;
        call->vertices += vertices;
        ++gathered;
    }
    // Hidden and culled submodels count here, while drawn counts those gathered. A model outside
    // the layer mask returned earlier and adds to neither.
    call->submodels += model->m_submodel.Count();
    call->drawn += gathered;
    call->transforms += model->m_worldToCombined.Count() + model->m_texTransform.Count();
}

void IGrModelQueueAddCounters(const GrRenderQueueCall& call) {
    IGrPerfAddCounter(GR_COUNTER_TRIANGLES, int32_t(call.triangles));
    IGrPerfAddCounter(GR_COUNTER_VERTICES, int32_t(call.vertices));
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS, int32_t(call.submodels));
    IGrPerfAddCounter(GR_COUNTER_SUBMODELS_DRAWN, int32_t(call.drawn));
    IGrPerfAddCounter(GR_COUNTER_TRANSFORMS, int32_t(call.transforms));
}

void IGrModelReleaseRenderQueue(uint32_t deviceId) {
    TArray<TArray<CIGrModel*>>& lists = RenderLists();
    if (deviceId >= lists.Count())
        return;
    // One decrement per entry matches one increment per hold, so a model listed several times
    // comes out even.
    for (CIGrModel* model : lists[deviceId]) {
        ASSERTMSG(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    // Emptying the list makes a second release of the same device do nothing, instead of lowering
    // the counts twice.
    lists[deviceId].SetCount(0);
}

uint32_t IGrModelGetRenderListCount(uint32_t deviceId) {
    const TArray<TArray<CIGrModel*>>& lists = RenderLists();
    // Counts holds, not distinct models.
    return deviceId < lists.Count() ? lists[deviceId].Count() : 0;
}

uint32_t GrModelTestRay(HGrModel model, const float origin[3], const float direction[3],
                        float slope, float* distance, uint32_t flags) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    const float lengthSq =
        direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // Written as a negated comparison so that a NaN direction fails too. Squared lengths from 0.98
    // to 1.02 pass, which is a length of about 0.99 to 1.01.
    if (!(std::fabs(lengthSq - 1.0f) <= UNIT_TOLERANCE)) {
        LogMsgA(2, "(%g, %g, %g) magnitude %g", double(direction[0]), double(direction[1]),
                double(direction[2]), double(std::sqrt(lengthSq)));
        FATAL("Invalid unit vector");
    }
    if (ptr->m_combinedDirty)
        IGrModelUpdateBounds(ptr);
    uint32_t hit = 0;
    // The walk goes on after a hit, because another submodel may be nearer.
    for (uint32_t s = ptr->m_submodel.Count(); s-- > 0;) {
        const CIGrSubmodel& sub = ptr->m_submodel[s];
        if (!sub.m_shown || !sub.m_drawnGeoset)
            continue;
        if ((flags & GR_MODEL_TEST_SKIP_TRANSLUCENT) && (sub.m_shaderFlags & GR_SHADER_TRANSLUCENT))
            continue;
        const float* sphere = sub.m_bound.center;
        // For a plain ray, *distance is read as the farthest reach, so the caller must set it
        // first. At 10, a sphere entered at 12 is skipped before any triangle work. A cone with a
        // slope is tested against the sphere without that limit.
        if (slope == 0 ? !(GrSphereRayEntry(sphere, origin, direction) < *distance)
                       : !GrSphereTestCone(sphere, origin, direction, slope))
            continue;
        uint32_t count;
        GrMatrix* matrices;
        IGrModelGetSubmodelTransforms(ptr, s, &count, &matrices);
        hit |= IGrGeosetTestConeGroups(sub.m_drawnGeoset, matrices, origin, direction, slope,
                                       distance);
    }
    return hit;
}

namespace {

// Every group sphere of the models that holds something.
template <class Visit>
void ForEachGroupSphere(uint32_t count, const HGrModel* models, Visit visit) {
    for (uint32_t m = 0; m < count; ++m) {
        uint32_t spheres;
        const GrSphere* sphere;
        IGrModelGetGroupSpheres(IGrModelFromHandle(models[m]), &spheres, &sphere);
        // A sphere of radius 0 stands for an empty group; its center would otherwise stretch the
        // result.
        for (uint32_t i = 0; i < spheres; ++i)
            if (sphere[i].radius != 0)
                visit(sphere[i]);
    }
}

} // namespace

void GrModelsGetCylinder(uint32_t count, const HGrModel* models, const float center[2],
                         float* radius, float zRange[2]) {
    *radius = 0;
    // The range starts inside out so that the first sphere sets both ends. With no spheres it
    // stays that way and the radius stays 0, so a caller can tell by zRange[0] > zRange[1].
    zRange[0] = std::numeric_limits<float>::infinity();
    zRange[1] = -std::numeric_limits<float>::infinity();
    ForEachGroupSphere(count, models, [&](const GrSphere& s) {
        // The farthest point of a sphere from the axis is its center's distance plus its radius.
        // For an axis at (0, 0), a sphere at (3, 4, 10) with radius 2 gives about 5 + 2 = 7 and a
        // height range of 8 to 12.
        const float dx = s.center[0] - center[0], dy = s.center[1] - center[1];
        *radius = std::max(*radius, MathFastSqrt(dx * dx + dy * dy) + s.radius);
        zRange[0] = std::min(zRange[0], s.center[2] - s.radius);
        zRange[1] = std::max(zRange[1], s.center[2] + s.radius);
    });
}

void GrBoundsOfModels(uint32_t count, const HGrModel* models, float minimum[3], float maximum[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        // As with the cylinder, no spheres leave minimum above maximum on each axis.
        minimum[axis] = std::numeric_limits<float>::infinity();
        maximum[axis] = -std::numeric_limits<float>::infinity();
    }
    ForEachGroupSphere(count, models, [&](const GrSphere& s) {
        for (int axis = 0; axis < 3; ++axis) {
            minimum[axis] = std::min(minimum[axis], s.center[axis] - s.radius);
            maximum[axis] = std::max(maximum[axis], s.center[axis] + s.radius);
        }
    });
}

void IGrModelGetSubmodelTransforms(CIGrModel* model, uint32_t submodel, uint32_t* count,
                                   GrMatrix** first) {
    if (model->m_combinedDirty)
        IGrModelUpdateBounds(model);
    ASSERTMSG(submodel < model->m_submodel.Count(), "submodel < m_submodel.Count()");
    // m_groupRange has one more entry than there are submodels, so the next entry closes the
    // range. With 0, 3, 5, submodel 1 starts at 3 and has 2 groups.
    const uint32_t offset = model->m_groupRange[submodel];
    *count = model->m_groupRange[submodel + 1] - offset;
    ASSERTMSG(offset + *count <= model->m_combinedBound.Count(),
              "offset + count <= m_combinedBound.Count()");
    *first = &model->m_transformSlot[offset];
}

void IGrModelGetPerturbTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** first) {
    *count = model->m_perturbTransform.Count();
    *first = model->m_perturbTransform.Ptr();
}

void IGrModelGetTexTransforms(CIGrModel* model, uint32_t* count, const GrMatrix** first) {
    *count = model->m_texTransform.Count();
    *first = model->m_texTransform.Ptr();
}

GrMatrix* IGrModelGetTransformSlot(CIGrModel* model, uint32_t index) {
    ASSERTMSG(index < model->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    // Goes from the caller's transform index to the combined slot. The result is writable and
    // nothing is marked dirty here, so whoever writes through it must set m_combinedDirty for the
    // bounds to follow.
    return &model->m_transformSlot[model->m_worldToCombined[index]];
}

void IGrModelGetGroupSpheres(CIGrModel* model, uint32_t* count, const GrSphere** spheres) {
    if (model->m_combinedDirty || model->m_dynasetToBound.Count())
        IGrModelUpdateBounds(model);
    *count = model->m_combinedTransformedBound.Count();
    *spheres = model->m_combinedTransformedBound.Ptr();
}

IGrIdObject* IGrModelGetSubmodelGeometry(CIGrModel* model, uint32_t submodel) {
    ASSERTMSG(submodel < model->m_submodel.Count(), "index < m_submodel.Count()");
    const CIGrSubmodel& sub = model->m_submodel[submodel];
    // m_drawnGeoset is the last resort here, although picking reads that one alone.
    if (sub.m_dynaset)
        return sub.m_dynaset;
    if (sub.m_geoset)
        return sub.m_geoset;
    return sub.m_drawnGeoset;
}

uint32_t IGrModelGetDebugId(CIGrModel* model) {
    return model->m_debugId;
}

uint32_t DdiModelGetDebugId(uint32_t modelId) {
    return ModelFromId(modelId)->m_debugId;
}

uint32_t DdiFrustumGetModelPlanes(uint32_t frustumId, uint32_t modelId, uint32_t submodel,
                                  const float (**rows)[4]) {
    const IGrFrustum* frustum =
        static_cast<IGrFrustum*>(IGrIdObjectFromId(DDI_ID_FRUSTUM, frustumId));
    uint32_t count;
    GrMatrix* groups;
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, &count, &groups);
    const GrMatrix& p = frustum->m_projection;
    const GrMatrix& v = frustum->m_view;
    float depthRow[4];
    // Row 2 of projection times view, with the view's bottom row taken as 0, 0, 0, 1. That is why
    // the projection's own offset is added just to the last element, below.
    for (int j = 0; j < 4; ++j)
        depthRow[j] = p.m[2][0] * v.m[0][j] + p.m[2][1] * v.m[1][j] + p.m[2][2] * v.m[2][j];
    depthRow[3] += p.m[2][3];
    float* out = Room(&Buffers().planes, 4 * count);
    // Each output row gives the projected depth of a point in group space. If depthRow is (0, 0,
    // 1, -1) and the group is moved by z = 5, the row is (0, 0, 1, 4), so the group's origin has
    // depth 4.
    for (uint32_t k = 0; k < count; ++k) {
        const GrMatrix& g = groups[k];
        for (int j = 0; j < 4; ++j)
            out[4 * k + j] =
                depthRow[0] * g.m[0][j] + depthRow[1] * g.m[1][j] + depthRow[2] * g.m[2][j];
        out[4 * k + 3] += depthRow[3];
    }
    *rows = reinterpret_cast<const float(*)[4]>(out);
    return count;
}

void DdiModelGetSubmodelTransform(uint32_t modelId, uint32_t submodel,
                                  const GrMatrix** transforms) {
    uint32_t count;
    GrMatrix* first;
    // Hands out the model's own matrices rather than a converted copy, and drops the count.
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, &count, &first);
    *transforms = first;
}

void DdiModelGetSubmodelData(uint32_t modelId, uint32_t submodel, uint32_t* count,
                             const float (**matrices)[16]) {
    GrMatrix* first;
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, count, &first);
    float* out = Room(&Buffers().device, 16 * *count);
    for (uint32_t k = 0; k < *count; ++k)
        DeviceLayout(first[k], out + 16 * k);
    *matrices = reinterpret_cast<const float(*)[16]>(out);
}

void DdiModelGetTransforms(uint32_t modelId, uint32_t count, const uint32_t* values,
                           const float (**out)[4]) {
    const CIGrModel* model = ModelFromId(modelId);
    float* room = Room(&Buffers().perturb, 4 * count);
    for (uint32_t i = 0; i < count; ++i) {
        // Must come before Named, which would read this value as index 255. The entry keeps its
        // place but is not written: for values 2, NO_VALUE, 0, the results are at entries 0 and 2,
        // and entry 1 holds whatever the buffer had.
        if (values[i] == NO_VALUE)
            continue;
        const GrMatrix m = Named(model->m_perturbTransform, values[i]);
        // The 2x2 part, column by column; translation is left out.
        const float entry[4] = {m.m[0][0], m.m[1][0], m.m[0][1], m.m[1][1]};
        MemCopy(room + 4 * i, entry, sizeof(entry));
    }
    *out = reinterpret_cast<const float(*)[4]>(room);
}

void DdiModelGetTransformsEx(uint32_t modelId, uint32_t count, const uint32_t* values,
                             const uint32_t* full, const float (**out)[16]) {
    const CIGrModel* model = ModelFromId(modelId);
    float* room = Room(&Buffers().texture, 16 * count);
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] == NO_VALUE)
            continue;
        const GrMatrix m = Named(model->m_texTransform, values[i]);
        // A non-zero full[i] asks for the whole matrix, zero for the two-coordinate form with its
        // translation in the third row.
        if (full[i])
            DeviceLayout(m, room + 16 * i);
        else
            TextureLayout2d(m, room + 16 * i);
    }
    *out = reinterpret_cast<const float(*)[16]>(room);
}

void DdiModelGetGroupMatrices3x4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                 const float (**out)[12]) {
    GrMatrix* first;
    IGrModelGetSubmodelTransforms(ModelFromId(modelId), submodel, count, &first);
    float* room = Room(&Buffers().groups3x4, 12 * *count);
    // Copied one at a time because a GrMatrix carries flags besides its 12 floats.
    for (uint32_t k = 0; k < *count; ++k)
        MemCopy(room + 12 * k, first[k].m, sizeof(first[k].m));
    *out = reinterpret_cast<const float(*)[12]>(room);
}
