// Draw model objects: creation, instances, destruction and the combiner that turns the world
// transforms into one matrix per group slot. The program is compiled when the geometry changes
// and run when a transform changed; a group that one transform places alone (a direct
// placement) costs no instruction.
#include "engine/gr/grmodel.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"

#include <string>

namespace {

constexpr unsigned MATRIX_CHUNK = 4;
constexpr uint32_t DIRECT_KEY = 0x1000000;        // a key of one transform: 2^24 minus the slot
constexpr uint32_t ENTRY_WORDS[4] = {5, 4, 3, 2}; // destination and 4, 3, 2, 1 sources
constexpr float ENTRY_SCALE[4] = {0.25f, 0.33333334f, 0.5f, 1.0f};

// Scratch of the compiler: the best key per world transform. Not re-entrant.
TArray<uint32_t>& BestKeys() {
    static TArray<uint32_t> s_best;
    return s_best;
}

// The runs of a combiner log line: all words of a short program, else 8 from the failure.
void LogProgram(const CIGrModel* model, uint32_t at) {
    const TArray<uint32_t>& program = model->m_program;
    std::string line;
    uint32_t first = 0, count = program.Count();
    if (count < 8) {
        line = "GrCombiner: All instructions: ";
    } else {
        line = "GrCombiner: Instructions: ";
        first = at;
        count = std::min(8u, program.Count() - at);
    }
    char word[16];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(word, sizeof(word), "%08x ", program[first + i]);
        line += word;
    }
    LogMsgA(2, "%s", line.c_str());
}

// Runs one entry: slot d = the mean of its sources, element by element (d may be a source).
void RunEntry(TArray<GrMatrix>* slots, const uint32_t* words, uint32_t sources) {
    GrMatrix* dest = &(*slots)[words[0]];
    if (sources == 1) {
        *dest = (*slots)[words[1]];
        return;
    }
    const float scale = ENTRY_SCALE[4 - sources];
    uint32_t flags = 0;
    for (uint32_t s = 0; s < sources; ++s)
        flags |= (*slots)[words[1 + s]].flags;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = (*slots)[words[1]].m[r][c];
            for (uint32_t s = 1; s < sources; ++s)
                sum += (*slots)[words[1 + s]].m[r][c];
            dest->m[r][c] = sum * scale;
        }
    }
    dest->flags = flags;
}

// Runs the program section by section; false (logged) at an entry naming a missing slot.
bool RunProgram(CIGrModel* model) {
    const TArray<uint32_t>& program = model->m_program;
    const uint32_t slots = model->m_transformSlot.Count();
    uint32_t at = 0;
    for (uint32_t section = 0; section < 4; ++section) {
        const uint32_t words = ENTRY_WORDS[section];
        while (at < program.Count() && program[at] != GR_COMBINER_END) {
            bool valid = at + words <= program.Count();
            for (uint32_t w = 0; valid && w < words; ++w)
                valid = program[at + w] < slots;
            if (!valid) {
                LogMsgA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", at,
                        program.Count(), model->m_debugId);
                LogProgram(model, at);
                return false;
            }
            RunEntry(&model->m_transformSlot, &program[at], words - 1);
            at += words;
        }
        ++at; // the section's end word
    }
    return true;
}

void MoveSphere(GrSphere* out, const GrBound& bound, const GrMatrix& m) {
    if (!(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
        for (int i = 0; i < 3; ++i)
            out->center[i] = bound.center[i] + m.m[i][3];
        out->radius = bound.m_sphereRadius;
        return;
    }
    for (int r = 0; r < 3; ++r)
        out->center[r] = m.m[r][0] * bound.center[0] + m.m[r][1] * bound.center[1] +
                         m.m[r][2] * bound.center[2] + m.m[r][3];
    out->radius = bound.m_sphereRadius * GrMatrixGetMaxScale(&m);
}

} // namespace

CIGrModel::CIGrModel() : IGrIdObject(DDI_ID_MODEL) {
    m_perturbTransform.SetGrowChunk(MATRIX_CHUNK);
    m_texTransform.SetGrowChunk(MATRIX_CHUNK);
}

CIGrModel::~CIGrModel() {
    if (m_renderRefCount) {
        LogMsgA(2, "Model 0x%x closed while queued for render.\n", m_debugId);
        FATAL("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogMsgA(2, "Model 0x%x closed while cached.\n", m_debugId);
        FATAL("Model closed while cached");
    }
    for (uint32_t i = m_submodel.Count(); i-- > 0;) {
        CIGrSubmodel& sub = m_submodel[i];
        sub.m_material->Release();
        IGrModelDropGeometry(&sub);
    }
    if (m_frustum)
        GrFrustumRelease(m_frustum);
    if (m_lightZone)
        m_lightZone->Release();
    if (m_privateLightZone)
        IGrLightZoneReleaseCopy(m_privateLightZone);
}

void IGrModelDropGeometry(CIGrSubmodel* sub) {
    if (sub->m_dynaset)
        sub->m_dynaset->Release();
    if (sub->m_geoset)
        sub->m_geoset->Release();
    if (sub->m_drawnGeoset)
        sub->m_drawnGeoset->Release();
    sub->m_dynaset = nullptr;
    sub->m_geoset = sub->m_drawnGeoset = nullptr;
}

void IGrModelGrowIdentities(TArray<GrMatrix>* matrices, uint32_t count) {
    const uint32_t old = matrices->Count();
    if (count <= old)
        return;
    matrices->SetCount(count);
    for (uint32_t i = old; i < count; ++i)
        GrMatrixIdentity(&(*matrices)[i]);
}

IGrIdObject* IGrModelResolveGeometry(HGrGeometry geometry) {
    IGrIdObject* result = static_cast<IGrIdObject*>(HandleLookup(geometry, GR_KEY_GEOMETRY));
    ASSERTMSG(result, "result");
    return result;
}

CIGrMaterial* IGrModelResolveMaterial(HGrMaterial material) {
    CIGrMaterial* result = HandleLookupAs<CIGrMaterial>(material, GR_KEY_MATERIAL);
    ASSERTMSG(result, "result");
    return result;
}

void IGrModelStoreGeometry(CIGrSubmodel* sub, IGrIdObject* geometry) {
    geometry->AddRef();
    if (geometry->m_type == DDI_ID_GEOSET) {
        geometry->AddRef();
        sub->m_geoset = sub->m_drawnGeoset = static_cast<CIGrGeoset*>(geometry);
        sub->m_dynaset = nullptr;
        sub->m_geosetId = int32_t(geometry->m_id);
        sub->m_dynamicId = -1;
        return;
    }
    sub->m_dynaset = static_cast<IGrDynaset*>(geometry);
    sub->m_geoset = sub->m_drawnGeoset = nullptr;
    sub->m_dynamicId = int32_t(geometry->m_id);
    sub->m_geosetId = -1;
}

void IGrModelStoreMaterial(CIGrSubmodel* sub, CIGrMaterial* material) {
    material->AddRef();
    sub->m_material = material;
    IGrMaterialGetDrawInfo(material, &sub->m_shaderId, &sub->m_shaderFlags, &sub->m_textureSetId,
                           &sub->m_materialFlags, &sub->m_sortOrder);
}

void IGrModelGetPlacement(const CIGrSubmodel& sub, GrPlacement* out) {
    if (sub.m_geoset) {
        const CIGrGeosetData& data = *sub.m_geoset->m_data;
        out->groupCount = data.groupCount;
        out->groupTransformCounts = data.groupTransformCount.Ptr();
        out->table = data.transformTable.Ptr();
        out->transformCount = data.transformCount;
        return;
    }
    out->groupCount = sub.m_dynaset->m_groupCount;
    sub.m_dynaset->GetPlacement(&out->groupTransformCounts, &out->table);
    out->transformCount = sub.m_dynaset->m_transformCount;
}

CIGrModel* IGrModelCreate(uint32_t count, IGrIdObject* const* geometry,
                          CIGrMaterial* const* material, const uint32_t* shown,
                          const uint32_t* color) {
    ASSERT(PropIsInteractive());
    CIGrModel* model = new CIGrModel;
    model->AddRef();
    model->m_submodel.SetCount(count);
    uint32_t perturbCount = 0, texCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CIGrSubmodel& sub = model->m_submodel[i];
        IGrModelStoreGeometry(&sub, geometry[i]);
        IGrModelStoreMaterial(&sub, material[i]);
        sub.m_modelId = model->m_id;
        sub.m_index = i;
        sub.m_shown = shown ? shown[i] : 1;
        sub.m_color = color ? color[i] : 0xFFFFFFFF;
        const uint32_t transforms = IGrMaterialGetTransformCount(material[i]);
        texCount = std::max(texCount, transforms);
        if (sub.m_shaderFlags & GR_SHADER_BUMP)
            perturbCount = std::max(perturbCount, transforms);
    }
    IGrModelGrowIdentities(&model->m_perturbTransform, perturbCount);
    IGrModelGrowIdentities(&model->m_texTransform, texCount);
    IGrModelCompile(model);
    return model;
}

CIGrModel* IGrModelFromHandleChecked(HGrModel model) {
    return static_cast<CIGrModel*>(IGrIdObjectFromHandle(model, GR_KEY_MODEL, DDI_ID_MODEL));
}

namespace {

uint64_t& HandleCloses() {
    static uint64_t s_closes = 0;
    return s_closes;
}

void OnHandleClose(HandleRec*) {
    ++HandleCloses();
}

} // namespace

uint64_t IGrModelHandleCloses() {
    return HandleCloses();
}

HGrModel IGrModelWrap(CIGrModel* model) {
    HGrModel handle = HandleCreate(model, "HGrModel", GR_KEY_MODEL, OnHandleClose);
    model->Release();
    return handle;
}

HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometry, const HGrMaterial* material,
                       const uint32_t* shown, const uint32_t* color) {
    ASSERTMSG(geometry, "geoset");
    ASSERTMSG(material, "material");
    TArray<IGrIdObject*> geometryPtrs;
    TArray<CIGrMaterial*> materialPtrs;
    geometryPtrs.SetCount(count);
    materialPtrs.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        geometryPtrs[i] = IGrModelResolveGeometry(geometry[i]);
        materialPtrs[i] = IGrModelResolveMaterial(material[i]);
    }
    return IGrModelWrap(
        IGrModelCreate(count, geometryPtrs.Ptr(), materialPtrs.Ptr(), shown, color));
}

HGrModel GrModelCreateInstance(HGrModel model) {
    ASSERT(PropIsInteractive());
    const CIGrModel* source = IGrModelFromHandle(model);
    CIGrModel* copy = new CIGrModel;
    copy->AddRef();
    copy->m_dynasetToBound = source->m_dynasetToBound;
    copy->m_combinedBound = source->m_combinedBound;
    copy->m_combinedDirty = source->m_combinedDirty;
    copy->m_groupRange = source->m_groupRange;
    copy->m_transformSlot = source->m_transformSlot;
    copy->m_combinedTransformedBound = source->m_combinedTransformedBound;
    copy->m_program = source->m_program;
    copy->m_worldToCombined = source->m_worldToCombined;
    copy->m_perturbTransform = source->m_perturbTransform;
    copy->m_texTransform = source->m_texTransform;
    copy->m_submodel = source->m_submodel;
    if ((copy->m_frustum = source->m_frustum))
        copy->m_frustum->AddRef();
    if ((copy->m_lightZone = source->m_lightZone))
        copy->m_lightZone->AddRef();
    if (source->m_privateLightZone)
        copy->m_privateLightZone = IGrLightZoneCopy(source->m_privateLightZone);
    for (CIGrSubmodel& sub : copy->m_submodel) {
        sub.m_modelId = copy->m_id;
        if (sub.m_dynaset)
            sub.m_dynaset->AddRef();
        if (sub.m_geoset)
            sub.m_geoset->AddRef();
        if (sub.m_drawnGeoset)
            sub.m_drawnGeoset->AddRef();
        sub.m_material->AddRef();
    }
    return IGrModelWrap(copy);
}

void IGrModelCompile(CIGrModel* model) {
    const uint32_t submodels = model->m_submodel.Count();
    TArray<uint32_t>& range = model->m_groupRange;
    range.SetCount(submodels + 1);
    range[0] = 0;
    uint32_t transformCount = 0;
    for (uint32_t s = 0; s < submodels; ++s) {
        GrPlacement placement;
        IGrModelGetPlacement(model->m_submodel[s], &placement);
        transformCount = std::max(transformCount, placement.transformCount);
        range[s + 1] = range[s] + placement.groupCount;
    }
    const uint32_t combinedTransformRange = range[submodels];
    ASSERTMSG(combinedTransformRange, "combinedTransformRange");

    TArray<uint32_t>& worldToCombined = model->m_worldToCombined;
    TArray<uint32_t>& best = BestKeys();
    worldToCombined.SetCount(transformCount);
    best.SetCount(transformCount);
    for (uint32_t t = 0; t < transformCount; ++t)
        worldToCombined[t] = best[t] = 0xFFFFFFFF;

    // Each transform goes to a group that uses it alone (the last), else to the last of the
    // groups with the fewest transforms that use it.
    uint32_t totalTransformCount = 0;
    for (uint32_t s = 0; s < submodels; ++s) {
        GrPlacement placement;
        IGrModelGetPlacement(model->m_submodel[s], &placement);
        const uint32_t* entry = placement.table;
        for (uint32_t g = 0; g < placement.groupCount; ++g) {
            const uint32_t slot = range[s] + g;
            const uint32_t n = placement.groupTransformCounts[g];
            totalTransformCount += n;
            const uint32_t key = (n << 24) - slot;
            for (uint32_t k = 0; k < n; ++k, ++entry) {
                if (key < best[*entry]) {
                    best[*entry] = key;
                    worldToCombined[*entry] = slot;
                }
            }
        }
    }

    uint32_t slotCount = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t t = transformCount; t-- > 0;) {
        if (best[t] <= DIRECT_KEY) {
            ++directPlacements;
            continue;
        }
        bool shared = worldToCombined[t] == 0xFFFFFFFF;
        for (uint32_t earlier = 0; earlier < t && !shared; ++earlier)
            shared = worldToCombined[earlier] == worldToCombined[t];
        if (shared)
            worldToCombined[t] = slotCount++;
    }
    model->m_transformSlot.SetCount(slotCount);
    model->m_transformSlot.Zero(0, slotCount);
    ASSERTMSG(combinedTransformRange >= directPlacements,
              "combinedTransformRange >= directPlacements");
    ASSERTMSG(totalTransformCount >= combinedTransformRange,
              "totalTransformCount >= combinedTransformRange");

    const uint32_t instructionCount =
        combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    TArray<uint32_t>& program = model->m_program;
    program.SetCount(instructionCount);
    uint32_t instruction = 0;
    for (uint32_t n = 4; n >= 1; --n) {
        for (uint32_t s = 0; s < submodels; ++s) {
            GrPlacement placement;
            IGrModelGetPlacement(model->m_submodel[s], &placement);
            const uint32_t* entry = placement.table;
            for (uint32_t g = 0; g < placement.groupCount; ++g) {
                const uint32_t count = placement.groupTransformCounts[g];
                ASSERTMSG(count, "transformCount");
                ASSERTMSG(count <= 4, "transformCount <= 4");
                const uint32_t slot = range[s] + g;
                const bool inPlace = n == 1 && worldToCombined[entry[0]] == slot;
                if (count == n && !inPlace) {
                    ASSERT(instruction + 1 + n <= instructionCount);
                    program[instruction++] = slot;
                    for (uint32_t k = 0; k < n; ++k)
                        program[instruction++] = worldToCombined[entry[k]];
                }
                entry += count;
            }
        }
        ASSERT(instruction < instructionCount);
        program[instruction++] = GR_COMBINER_END;
    }
    ASSERTMSG(instruction == instructionCount, "instruction == instructionCount");

    model->m_combinedBound.SetCount(combinedTransformRange);
    model->m_combinedTransformedBound.SetCount(combinedTransformRange);
    model->m_dynasetToBound.SetCount(0);
    for (uint32_t s = 0; s < submodels; ++s) {
        const CIGrSubmodel& sub = model->m_submodel[s];
        GrBound* bounds = &model->m_combinedBound[range[s]];
        if (sub.m_geoset) {
            IGrGeosetComputeGroupBounds(sub.m_geoset, bounds);
            GrSphere& sphere = model->m_combinedTransformedBound[range[s]];
            MemCopy(&sphere, bounds, sizeof(sphere));
            continue;
        }
        for (uint32_t slot = range[s]; slot < range[s + 1]; ++slot)
            model->m_combinedBound[slot] = sub.m_dynaset->m_bound;
        model->m_dynasetToBound.Add({sub.m_dynaset, range[s]});
    }
    model->m_combinedDirty = 1;
    model->Touch();
}

void IGrModelUpdateBounds(CIGrModel* model) {
    ASSERTMSG(model->m_combinedDirty || model->m_dynasetToBound.Count(),
              "m_combinedDirty || m_dynasetToBound.Count()");
    if (model->m_combinedDirty) {
        model->m_combinedDirty = 0;
        if (!RunProgram(model)) {
            IGrModelCompile(model);
            return;
        }
    }
    for (const GrDynasetBoundLink& link : model->m_dynasetToBound)
        model->m_combinedBound[link.boundIndex] = link.dynaset->m_bound;
    const uint32_t slots = model->m_combinedBound.Count();
    ASSERT(slots && model->m_combinedTransformedBound.Count() == slots);
    for (uint32_t i = 0; i < slots; ++i)
        MoveSphere(&model->m_combinedTransformedBound[i], model->m_combinedBound[i],
                   model->m_transformSlot[i]);
    for (uint32_t s = 0; s < model->m_submodel.Count(); ++s) {
        const uint32_t a = model->m_groupRange[s], b = model->m_groupRange[s + 1];
        GrBound& bound = model->m_submodel[s].m_bound;
        const GrMatrix& m = model->m_transformSlot[a];
        if (b - a == 1 && !(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
            bound = model->m_combinedBound[a];
            for (int i = 0; i < 3; ++i)
                bound.center[i] += m.m[i][3];
            continue;
        }
        GrBoundFromSpheres(
            &bound, b - a,
            reinterpret_cast<const float(*)[4]>(&model->m_combinedTransformedBound[a]));
    }
}
