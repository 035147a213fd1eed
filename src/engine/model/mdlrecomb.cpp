// Recombination: a model of a composited skeleton takes the merged geometry of several files.
// The skeleton copies are reset from their sources, the build runs again, and what the caller
// attached (children at action points, overlay sequences) carries over by key and id.
#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlinst.h"

namespace {

// Detail levels 2 and 4 and the three upper state bits start over with the new geometry.
constexpr uint32_t RECOMBINE_CLEARS_FLAGS2 = 0x2 | 0x4 | 0x10000000 | 0x20000000 | 0x40000000;
constexpr uint32_t RECOMBINED_DRAW_GROUP = 1;

struct KeptOverlay {
    uint32_t id;
    float weight;
    uint32_t flags;
};

std::vector<KeptOverlay> TakeOverlays(ModelInstance* instance) {
    std::vector<KeptOverlay> kept;
    std::vector<int32_t> seen;
    const auto& sequences = instance->m_skel->m_skel.m_sequences;
    for (const ModelOverlay& layer : instance->m_layers) {
        const int32_t index = layer.state.sequence;
        if (index < 0 || size_t(index) >= sequences.size() ||
            std::find(seen.begin(), seen.end(), index) != seen.end())
            continue;
        seen.push_back(index);
        kept.push_back({sequences[size_t(index)].id, layer.weight, layer.state.flags});
    }
    instance->m_layers.clear();
    return kept;
}

// Each old point hands its data to the first new point with its key that has not taken one
// already, so two old points of one key keep their children apart; the rest are dropped.
void RemapActionPoints(ModelInstance* instance, std::vector<ModelActionPoint> old) {
    ModelInitActionPoints(instance);
    const auto& defs = instance->m_skel->m_skel.m_actionPoints;
    std::vector<bool> taken(defs.size(), false);
    for (ModelActionPoint& point : old) {
        size_t i = 0;
        while (i < defs.size() && (taken[i] || defs[i].key != point.key))
            ++i;
        if (i == defs.size()) {
            for (ModelInstance* child : point.children) {
                --instance->m_linkCount;
                ModelDropChild(child);
            }
            continue;
        }
        taken[i] = true;
        point.visible = 1;
        instance->m_actionPoints[i] = std::move(point);
    }
}

bool AllHaveComponents(const std::vector<ModelGeometryFile*>& sources) {
    return std::all_of(sources.begin(), sources.end(),
                       [](const ModelGeometryFile* g) { return ModelComponentCount(g->m_geo); });
}

bool LineageHasSequences(const ModelSkeletonFile* skeleton) {
    return std::all_of(skeleton->m_lineage.begin(), skeleton->m_lineage.end(),
                       [](const ModelSkeletonFile* s) { return !s->m_skel.m_sequences.empty(); });
}

void Combine(ModelInstance* instance, uint32_t count, const char16_t* const* names,
             uint32_t* results) {
    std::vector<ModelGeometryFile*> sources;
    for (uint32_t i = 0; i < count; ++i) {
        ModelGeometryFile* geometry = nullptr;
        ModelFileLoad(names[i], &geometry, nullptr, nullptr);
        ModelRecordAddRef(geometry);
        sources.push_back(geometry);
    }
    std::fill(results, results + count, 0u);
    ModelSkeletonFile* skeleton = instance->m_skel;
    if (!skeleton->m_skel.m_sequences.empty() && AllHaveComponents(sources) &&
        LineageHasSequences(skeleton))
        MdlCombine::Combine(instance->m_geom, skeleton, sources, instance->m_blitTex, results);
    for (ModelGeometryFile* geometry : sources)
        ModelRecordRelease(geometry, false);
}

} // namespace

void ModelRecombine(HModel model, uint32_t count, const char16_t* const* names, uint32_t* results) {
    ASSERT(names);
    ModelInstance* instance = ModelFromHandle(model);
    ModelSkeletonFile* skeleton = instance->m_skel;
    // Only a model made from a skeleton has geometry of its own to replace.
    ASSERTMSG(skeleton->m_parent && instance->m_geom->m_name.empty() && !instance->m_geom->m_cached,
              "private geometry");
    // The skeleton's flags come from its file: a skeleton that was not made for combination
    // leaves the model as it is.
    if (!(skeleton->m_skel.m_flags & MODEL_SKELETON_FLAG_COMPOSITED) &&
        !skeleton->m_skel.m_sequences.empty()) {
        LogMsgA(2, "Model %S: skeleton is not composited; geometry not recombined",
                ModelNameForLog(skeleton->m_name.c_str()).c_str());
        return;
    }
    std::vector<uint32_t> scratch(count);
    if (!results)
        results = scratch.data();
    ModelUnbuild(instance);
    std::vector<ModelActionPoint> oldPoints = std::move(instance->m_actionPoints);
    const std::vector<KeptOverlay> overlays = TakeOverlays(instance);
    ModelSkeletonReset(skeleton);
    instance->m_geom->Clear();
    if (instance->m_flags2 & MODEL_FLAG2_FADING)
        instance->m_flags &= ~MODEL_CREATE_MATERIALS_READY;
    instance->m_flags2 = (instance->m_flags2 & ~RECOMBINE_CLEARS_FLAGS2) | MODEL_FLAG2_DETAIL_1;
    if (instance->m_flags & MODEL_CREATE_BLIT_ONLY)
        instance->m_geom->m_geo.m_flags |= MODEL_GEOMETRY_FLAG_BLIT_FILTER;
    Combine(instance, count, names, results);
    ModelBuild(instance);
    ModelSetDrawGroup(model, RECOMBINED_DRAW_GROUP);
    RemapActionPoints(instance, std::move(oldPoints));
    for (const KeptOverlay& overlay : overlays)
        ModelPlayLayer(model, overlay.id, overlay.weight, overlay.flags);
    instance->m_hiddenTracks = 0xFFFFFFFF;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    if (instance->m_appliedOpacity != MODEL_OPAQUE)
        instance->m_flags |= MODEL_FLAG_OPACITY_CHANGED;
}

void ModelRecombineIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* results) {
    ASSERT(ids);
    std::vector<std::u16string> paths(count);
    std::vector<const char16_t*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ids[i], path);
        paths[i] = path;
        names[i] = paths[i].c_str();
    }
    ModelRecombine(model, count, names.data(), results);
}
