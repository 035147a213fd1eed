// Changes of draw models: geometry, materials, colours, draw parameters, transforms, frustum,
// light zones, layer and the holds of interface caches. Geometry, material, frustum and light
// zone changes are barred while a render call holds the model.
#include "engine/gr/grmodel.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrixrows.h"
#include "engine/gr/grmodelint.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Setters that change what is drawn resolve the handle, write the new state and call Touch; those
// that place bones also set m_combinedDirty, leaving the bounds to the next reader. Bone matrices
// are addressed by the caller's index and reach their storage through m_worldToCombined. New
// geometry can change that map, so after the references are swapped the model is recompiled and
// its matrices are carried over by index. Matrices from callers are checked on the way in, and a
// bad one is stored as the identity.
constexpr unsigned PARAM_CHUNK = 12;
// Exclusive and applied to the absolute value: a translation of exactly 1000000 or -1000000 is
// already bad.
constexpr float TRANSLATION_LIMIT = 1000000.0f;
constexpr uint32_t BAD_TRANSFORM_LOGS = 8;

// Bad transforms met so far in the run; the first BAD_TRANSFORM_LOGS are logged.
uint32_t& BadTransforms() {
    static uint32_t s_badTransforms = 0;
    return s_badTransforms;
}

// Saved world transforms across a recompile. Not re-entrant.
TArray<GrMatrix>& SavedTransforms() {
    static TArray<GrMatrix> s_saved;
    return s_saved;
}

// A non-zero count means that a device's render list names the model and that sort lists may still
// point at its submodels. The count drops when that device's render queue is released.
void CheckNotQueued(const CIGrModel* model) {
    ASSERTMSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
}

CIGrSubmodel& Submodel(CIGrModel* model, uint32_t index) {
    ASSERTMSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
    model->Touch(); // every caller changes the submodel
    return model->m_submodel[index];
}

void ReplaceGeometry(CIGrModel* model, uint32_t index, IGrIdObject* geometry) {
    CIGrSubmodel& sub = Submodel(model, index);
    CheckNotQueued(model);
    // Without this extra reference, dropping the old geometry could destroy the very object about
    // to be stored.
    geometry->AddRef(); // the old geometry may be the new one
    IGrModelDropGeometry(&sub);
    IGrModelStoreGeometry(&sub, geometry);
    geometry->Release();
}

// Recompiles after geometry changes, keeping the world transforms that still exist.
void Recompile(CIGrModel* model) {
    TArray<GrMatrix>& saved = SavedTransforms();
    const uint32_t oldCount = model->m_worldToCombined.Count();
    saved.SetCount(oldCount);
    // Read through the old map before compiling, because the same bone may sit in another slot
    // afterwards.
    for (uint32_t t = 0; t < oldCount; ++t)
        saved[t] = model->m_transformSlot[model->m_worldToCombined[t]];
    IGrModelCompile(model);
    // Going from 6 bones to 4 keeps the first 4. Going from 4 to 6 restores 4 and leaves the last
    // two as IGrModelCompile set them.
    const uint32_t kept = std::min(oldCount, model->m_worldToCombined.Count());
    // Backwards, so that if two bones share a slot in the new map, the lower index is written last
    // and wins.
    for (uint32_t t = kept; t-- > 0;)
        model->m_transformSlot[model->m_worldToCombined[t]] = saved[t];
    model->m_combinedDirty = 1;
    model->Touch();
    // Sent once the new map and matrices are in place, so anyone reading the model in answer to it
    // finds the finished state.
    IGrIdReleaseNotice(DDI_ID_MODEL, model->m_id);
}

void ReplaceMaterial(CIGrModel* model, uint32_t index, CIGrMaterial* material) {
    CIGrSubmodel& sub = Submodel(model, index);
    CheckNotQueued(model);
    CIGrMaterial* old = sub.m_material;
    IGrModelStoreMaterial(&sub, material);
    // Released after the new material is stored, so setting the same material again does not give
    // up its last reference in between.
    old->Release();
    // Both tables are grown to what the material asks for, so its stages find identities until the
    // caller sets real matrices.
    const uint32_t transforms = IGrMaterialGetTransformCount(material);
    IGrModelGrowIdentities(&model->m_texTransform, transforms);
    IGrModelGrowIdentities(&model->m_perturbTransform, transforms);
}

// Squared row lengths of the 3x3 part, for the log.
void RowLengths(const GrMatrix& m, float lengths[3]) {
    // These are squares: a unit row logs 1 and a row scaled by 2 logs 4.
    for (int r = 0; r < 3; ++r)
        lengths[r] =
            std::fabs(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Not a number counts as bad too: callers are told non-finite matrices are replaced. Worked
// without branches: a bone pass stores a matrix per bone.
bool IsBadTransform(const GrMatrix& m) {
    bool good = true;
    for (int r = 0; r < 3; ++r) {
        const float* row = m.m[r];
        const float length = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
        // An infinite or NaN element fails this comparison, and so does a row so long that its
        // square overflows: 2e19 squared is about 4e38, beyond a float. There is no lower bound,
        // so a row of zeros passes.
        const bool finite = length < std::numeric_limits<float>::infinity();
        good = good && finite && std::fabs(row[3]) < TRANSLATION_LIMIT;
    }
    return !good;
}

// IsBadTransform's test of the three rows at once, lane r for row r: the columns side by side,
// each lane's length summed in the same order. True when every row passes.
bool RowsGood(const GrMatrix& m) {
    GrRow4 r0, r1, r2;
    // Copied with memcpy, which asks no alignment of the matrix.
    std::memcpy(&r0, m.m[0], sizeof(r0));
    std::memcpy(&r1, m.m[1], sizeof(r1));
    std::memcpy(&r2, m.m[2], sizeof(r2));
    // Stands in for a fourth row. Its lane has length 0 and translation 0, so it passes and the
    // mask can be compared with all four bits.
    const GrRow4 zero = {};
    // A 4x4 transpose in two steps. This gives r0[0], r1[0], r0[1], r1[1]; joined with the pair
    // from r2, x becomes r0[0], r1[0], r2[0], 0, which is the first column.
    const GrRow4 low01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
    const GrRow4 low2 = __builtin_shufflevector(r2, zero, 0, 4, 1, 5);
    const GrRow4 high01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
    const GrRow4 high2 = __builtin_shufflevector(r2, zero, 2, 6, 3, 7);
    const GrRow4 x = __builtin_shufflevector(low01, low2, 0, 1, 4, 5);
    const GrRow4 y = __builtin_shufflevector(low01, low2, 2, 3, 6, 7);
    const GrRow4 z = __builtin_shufflevector(high01, high2, 0, 1, 4, 5);
    const GrRow4 t = __builtin_shufflevector(high01, high2, 2, 3, 6, 7);
    const GrRow4 length = x * x + y * y + z * z;
    typedef int32_t Mask4 __attribute__((vector_size(16)));
    const GrRow4 move = (GrRow4)((Mask4)t & 0x7FFFFFFF); // fabs
    // A passing lane is all ones and a failing one zero. NaN compares false, so it fails here just
    // as in IsBadTransform.
    const Mask4 good =
        (length < std::numeric_limits<float>::infinity()) & (move < TRANSLATION_LIMIT);
    // One sign bit per lane, lane 0 lowest. If only row 1 is bad the mask is binary 1101, or 0xD,
    // and the matrix is refused.
    return __builtin_ia32_movmskps((GrRow4)good) == 0xF; // the four lanes' signs
}

void SetFrustum(CIGrModel* model, IGrFrustum* frustum) {
    // Checked before the early return, so setting even the same frustum asserts while the model is
    // held.
    CheckNotQueued(model);
    if (model->m_frustum == frustum)
        return; // the same snapshot: its own stamp tells render batching of any change in it
    model->Touch();
    frustum->AddRef();
    if (model->m_frustum)
        GrFrustumRelease(model->m_frustum);
    model->m_frustum = frustum;
}

void SetLightZone(CIGrModel* model, CGrLightZone* zone) {
    CheckNotQueued(model);
    model->Touch();
    // Added before the old one is released, since both may be the same zone: a count of 1 goes to
    // 2 and back, where the other order would reach 0. A null zone just clears the model's.
    if (zone)
        zone->AddRef();
    if (model->m_lightZone)
        model->m_lightZone->Release();
    model->m_lightZone = zone;
}

} // namespace

void GrModelSetGeometry(HGrModel model, uint32_t submodel, HGrGeometry geometry) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    IGrIdObject* geometryPtr = static_cast<IGrIdObject*>(HandleLookup(geometry, GR_KEY_GEOMETRY));
    ASSERTMSG(geometryPtr, "geometryPtr");
    ReplaceGeometry(ptr, submodel, geometryPtr);
    Recompile(ptr);
}

void GrModelSetGeometries(HGrModel model, uint32_t count, const HGrGeometry* geometry) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERTMSG(count, "count");
    ASSERTMSG(geometry, "geoset");
    ASSERTMSG(count <= ptr->m_submodel.Count(), "count <= m_submodel.Count()");
    // Replaces the first count submodels and leaves the rest with the geometry they had.
    for (uint32_t i = 0; i < count; ++i)
        ReplaceGeometry(ptr, i, IGrModelResolveGeometry(geometry[i]));
    // Compiled once after all replacements, so the map is never built from a mix of old and new
    // geometry.
    Recompile(ptr);
}

void GrModelSetMaterial(HGrModel model, uint32_t submodel, HGrMaterial material) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    CIGrMaterial* materialPtr = HandleLookupAs<CIGrMaterial>(material, GR_KEY_MATERIAL);
    ASSERTMSG(materialPtr, "materialPtr");
    ReplaceMaterial(ptr, submodel, materialPtr);
    IGrIdReleaseNotice(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetMaterialAll(HGrModel model, HGrMaterial material) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    CIGrMaterial* materialPtr = HandleLookupAs<CIGrMaterial>(material, GR_KEY_MATERIAL);
    ASSERTMSG(materialPtr, "materialPtr");
    for (uint32_t i = ptr->m_submodel.Count(); i-- > 0;)
        ReplaceMaterial(ptr, i, materialPtr);
    // One notice covers the whole model, so it waits until the last submodel is done.
    IGrIdReleaseNotice(DDI_ID_MODEL, ptr->m_id);
}

void GrModelSetColor(HGrModel model, uint32_t color) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    // No check for a render hold, unlike materials: a colour set while the model is queued changes
    // a submodel that a sort list already points at.
    ptr->Touch();
    for (CIGrSubmodel& sub : ptr->m_submodel)
        sub.m_color = color;
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t submodel, uint32_t color) {
    Submodel(IGrModelFromHandle(model), submodel).m_color = color;
}

void GrModelSetOpacity(HGrModel model, uint8_t opacity) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ptr->Touch();
    // Opacity is the top byte and the other three stay: 0x80 on 0xFF112233 gives 0x80112233.
    for (CIGrSubmodel& sub : ptr->m_submodel)
        sub.m_color = (sub.m_color & 0x00FFFFFF) | uint32_t(opacity) << 24;
}

void GrModelShow(HGrModel model, uint32_t shown) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ptr->Touch();
    // Gather reads this at queueing time, so hiding a model afterwards does not take it out of the
    // sort lists.
    for (CIGrSubmodel& sub : ptr->m_submodel)
        sub.m_shown = shown;
}

void GrModelShowSubmodel(HGrModel model, uint32_t submodel, uint32_t shown) {
    Submodel(IGrModelFromHandle(model), submodel).m_shown = shown;
}

void GrModelSetSubmodelParam(HGrModel model, uint32_t submodel, uint32_t constantId,
                             const uint32_t value[4]) {
    TArray<GrDrawParam>& params = Submodel(IGrModelFromHandle(model), submodel).m_params;
    // Finds the first entry whose id is not below constantId; this relies on m_params being sorted
    // by id. With ids 3, 7, 9, looking for 8 ends at lo = 2, and looking for 7 ends at lo = 1.
    uint32_t lo = 0, hi = params.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (params[mid].constantId < constantId)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The count is tested first because lo may be one past the end. An id already present skips
    // the insertion and just has its value overwritten, so ids stay unique.
    if (lo == params.Count() || params[lo].constantId != constantId) {
        params.SetGrowChunk(PARAM_CHUNK);
        params.SetCount(params.Count() + 1);
        // Opens a gap that keeps the order. Inserting 8 into 3, 7, 9 makes the count 4 and moves 4
        // - 1 - 2 = 1 entry, the 9, from position 2 to 3.
        params.Move(lo + 1, lo, params.Count() - 1 - lo);
        params[lo].constantId = constantId;
    }
    MemCopy(params[lo].value, value, sizeof(params[lo].value));
}

namespace {

// The checked matrix into the slot of a bone index.
void StoreTransform(CIGrModel* ptr, uint32_t index, const GrMatrix& m) {
    // Shear is a caller's error and asserts, while bad numbers below are survivable and get
    // replaced. Marking the model dirty is left to the caller, which does it once per run of
    // matrices.
    ASSERTMSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    ASSERTMSG(index < ptr->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrMatrix& slot = ptr->m_transformSlot[ptr->m_worldToCombined[index]];
    if (!IsBadTransform(m)) {
        slot = m;
        return;
    }
    // The count goes on rising past the limit, so a stream of bad matrices logs eight times and
    // then falls silent until IGrModelResetBadTransformLogs.
    if (BadTransforms()++ < BAD_TRANSFORM_LOGS) {
        float lengths[3];
        RowLengths(m, lengths);
        LogMsgA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int(index),
                ptr->m_debugId, double(lengths[0]), double(lengths[1]), double(lengths[2]));
        for (int r = 0; r < 3; ++r)
            LogMsgA(2, "(%f, %f, %f, %f)", double(m.m[r][0]), double(m.m[r][1]), double(m.m[r][2]),
                    double(m.m[r][3]));
    }
    // Done whether or not the matrix was logged, so the bad values do not reach the bounds or the
    // device.
    GrMatrixIdentity(&slot);
}

} // namespace

void IGrModelResetBadTransformLogs() {
    BadTransforms() = 0;
}

void GrModelSetTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    StoreTransform(ptr, index, *GrTransformGetCurrent(GR_TRANSFORM_WORLD));
    ptr->m_combinedDirty = 1;
    ptr->Touch();
}

void GrModelSetTransforms(HGrModel model, uint32_t first, uint32_t count,
                          const GrMatrix matrices[]) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    const uint32_t slots = ptr->m_worldToCombined.Count();
    // Each matrix checked as it is stored; from a sheared, bad or misplaced one on, the run
    // takes the one-at-a-time path, which asserts, logs and replaces.
    uint32_t i = 0;
    // Phrased as a subtraction because first + count could wrap around; the first test keeps slots
    // - first from doing so. With 10 slots, first 8 and count 3, 3 <= 2 fails and the slower path
    // asserts at index 10.
    if (first <= slots && count <= slots - first) {
        const uint32_t* slotOf = ptr->m_worldToCombined.Ptr() + first;
        GrMatrix* slot = ptr->m_transformSlot.Ptr();
        for (; i < count; ++i) {
            // Leaves i at the refused matrix, which has not been stored, so the loop below picks
            // up exactly there.
            if ((matrices[i].flags & GR_MATRIX_SHEAR) || !RowsGood(matrices[i]))
                break;
            slot[slotOf[i]] = matrices[i];
        }
    }
    for (; i < count; ++i)
        StoreTransform(ptr, first + i, matrices[i]);
    ptr->m_combinedDirty = 1;
    ptr->Touch();
}

void GrModelLoadCombinedTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERTMSG(index < ptr->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrTransformLoad(GR_TRANSFORM_WORLD, &ptr->m_transformSlot[ptr->m_worldToCombined[index]]);
}

void GrModelSetTexTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    // Index 3 on an empty table makes four matrices, with 0 to 2 as identities. m_combinedDirty is
    // left alone, since texture matrices do not move the geometry.
    IGrModelGrowIdentities(&ptr->m_texTransform, index + 1);
    ptr->m_texTransform[index] = *GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
    ptr->Touch();
}

void GrModelSetTexTransforms(HGrModel model, uint32_t first, uint32_t count,
                             const GrMatrix matrices[]) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    IGrModelGrowIdentities(&ptr->m_texTransform, first + count);
    // Taken after growing, which may have moved the table.
    GrMatrix* slot = ptr->m_texTransform.Ptr() + first;
    for (uint32_t i = 0; i < count; ++i)
        slot[i] = matrices[i];
    ptr->Touch();
}

void GrModelSetPerturbTransform(HGrModel model, uint32_t index) {
    CIGrModel* ptr = IGrModelFromHandle(model);
    IGrModelGrowIdentities(&ptr->m_perturbTransform, index + 1);
    ptr->m_perturbTransform[index] = *GrTransformGetCurrent(GR_TRANSFORM_PERTURB);
    ptr->Touch();
}

void GrModelSetFrustum(HGrModel model) {
    SetFrustum(IGrModelFromHandle(model), IGrFrustumGetCurrent());
}

void GrModelSetFrustumSnapshot(HGrModel model, IGrFrustum* frustum) {
    SetFrustum(IGrModelFromHandle(model), frustum);
}

void GrModelsSetFrustum(uint32_t count, const HGrModel* models) {
    // Fetched once, so all the models share the same frustum object.
    IGrFrustum* frustum = IGrFrustumGetCurrent();
    for (uint32_t i = 0; i < count; ++i)
        SetFrustum(IGrModelFromHandle(models[i]), frustum);
}

void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    CGrLightZone* zonePtr = nullptr;
    // A null handle is allowed and clears the models' zones; any other must resolve.
    if (zone) {
        zonePtr = HandleLookupAs<CGrLightZone>(zone, GR_KEY_LIGHT_ZONE);
        ASSERTMSG(zonePtr, "zonePtr");
    }
    for (uint32_t i = 0; i < count; ++i)
        SetLightZone(IGrModelFromHandle(models[i]), zonePtr);
}

void GrModelsSetGlobalLightZone(uint32_t count, const HGrModel* models) {
    CGrLightZone* zone = IGrLightZoneGetCurrent();
    for (uint32_t i = 0; i < count; ++i)
        SetLightZone(IGrModelFromHandle(models[i]), zone);
}

void GrModelSetLayer(HGrModel model, uint32_t layer) {
    IGrModelSetLayer(IGrModelFromHandle(model), layer);
}

void GrModelSetDebugId(HGrModel model, uint32_t value) {
    // No Touch here, unlike the setters that change what is drawn.
    IGrModelFromHandle(model)->m_debugId = value;
}

void GrModelsCache(uint32_t count, const HGrModel* models) {
    // Counted, not flagged: a model cached twice, or listed twice in one call, needs two uncaches.
    for (uint32_t i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelsUncache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* ptr = IGrModelFromHandle(models[i]);
        // The count is unsigned, so one uncache too many would wrap it to a huge value.
        ASSERTMSG(ptr->m_cachedCount, "m_cachedCount");
        --ptr->m_cachedCount;
    }
}

void IGrModelSetLayer(CIGrModel* model, uint32_t layer) {
    ASSERT(layer < GR_MODEL_LAYERS);
    // Queueing tests this layer modulo 32 against its mask.
    model->m_layer = layer;
    model->Touch();
}

void IGrModelResetTransform(CIGrModel* model, uint32_t index) {
    ASSERTMSG(index < model->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrMatrixIdentity(&model->m_transformSlot[model->m_worldToCombined[index]]);
    // The identity moves the bone like any other matrix, so the bounds have to be worked out
    // again.
    model->m_combinedDirty = 1;
    model->Touch();
}
