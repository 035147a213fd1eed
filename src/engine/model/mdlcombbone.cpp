// The combination's second half: the bones the combined model still needs, rebuilt with new
// pop counts in depth-first order; the skeleton's action points merged with one point per
// source emitter and sorted by bone; clouds, emitters and cloths carried over; visibility lists
// renumbered. A limit of the combined skeleton that does not hold fails the whole combination
// (logged) before anything is rewritten: the model then shows its placeholder.
#include <algorithm>
#include <cstring>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcombineint.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlfx.h"

namespace IMdlCombine {

namespace {

constexpr uint32_t BILLBOARD_BITS = 0xC0000000;
constexpr uint32_t BONE_PARENT_MASK = 0xFF;
constexpr uint32_t BONE_POINTS_SHIFT = 8;

enum BoneUse : uint8_t { BONE_UNUSED = 0, BONE_MATRIX = 1, BONE_KEPT = 2 };

uint32_t EmitterBase(const ModelGeometry& g) {
    return g.m_clouds[0].offset + uint32_t(g.m_clouds.size()) * CLOUD_BYTES;
}

uint32_t EmitterOffset(const ModelGeometry& g, uint32_t cloud, uint32_t ordinal) {
    return EmitterBase(g) + (g.m_clouds[cloud].firstEmitter + ordinal) * EMITTER_BYTES;
}

// The skeleton transforms a cloth's arrays name: Y words after X group words.
const uint8_t* ClothTransforms(const uint8_t* head, uint32_t* count) {
    *count = LoadU32(head + 4);
    return head + CLOTH_HEAD_BYTES + 4 * size_t(LoadU32(head));
}

} // namespace

// A source's clouds and cloths join the combination of their material and track. What the
// merge must renumber (bones of clouds, emitters and cloths) is checked here.
void CCombiner::AddEffects(uint32_t sourceIndex) {
    const ModelGeometry& g = m_sources[sourceIndex]->m_geo;
    if (!EffectsUsable(sourceIndex))
        return;
    for (uint32_t c = 0; c < g.m_clouds.size(); ++c) {
        const uint8_t* cloud = g.m_data.data() + g.m_clouds[c].offset;
        const int32_t found = FindCombo(sourceIndex, LoadU32(cloud + CLOUD_MATERIAL_AT),
                                        m_cloudTracks[sourceIndex][c]);
        if (found >= 0)
            m_combos[uint32_t(found)].clouds.push_back({sourceIndex, c});
    }
    for (uint32_t c = 0; c < g.m_cloths.offsets.size(); ++c) {
        const uint8_t* head = g.m_data.data() + g.m_cloths.offsets[c];
        const int32_t found = FindCombo(sourceIndex, LoadU32(head + CLOTH_MATERIAL_AT),
                                        m_clothTracks[sourceIndex][c]);
        if (found >= 0)
            m_combos[uint32_t(found)].cloths.push_back({sourceIndex, c});
    }
}

bool CCombiner::EffectsUsable(uint32_t sourceIndex) {
    const ModelGeometry& g = m_sources[sourceIndex]->m_geo;
    const uint32_t bones = uint32_t(m_skeleton->m_skel.m_bones.size());
    if (!g.m_clouds.empty() && !g.m_cloudBlockExact)
        return Refuse(sourceIndex, "a cloud block whose parts do not add up");
    for (uint32_t c = 0; c < g.m_clouds.size(); ++c) {
        const int32_t transform =
            int32_t(LoadU32(g.m_data.data() + g.m_clouds[c].offset + CLOUD_TRANSFORM_AT));
        if (transform >= int32_t(bones))
            return Refuse(sourceIndex, "a cloud on a bone the skeleton lacks");
        for (uint32_t k = 0; k < g.m_clouds[c].emitterCount; ++k)
            if (LoadU32(g.m_data.data() + EmitterOffset(g, c, k) + EMITTER_BONE_AT) >= bones)
                return Refuse(sourceIndex, "an emitter on a bone the skeleton lacks");
    }
    for (uint32_t offset : g.m_cloths.offsets) {
        uint32_t count = 0;
        const uint8_t* transforms = ClothTransforms(g.m_data.data() + offset, &count);
        for (uint32_t i = 0; i < count; ++i)
            if (LoadU32(transforms + 4 * i) >= bones)
                return Refuse(sourceIndex, "a cloth on a bone the skeleton lacks");
    }
    return true;
}

void CCombiner::MarkBone(uint32_t bone, bool matrix) {
    if (matrix)
        m_boneUse[bone] = BONE_MATRIX;
    else if (m_boneUse[bone] == BONE_UNUSED)
        m_boneUse[bone] = BONE_KEPT;
}

// Skinned and cloth bones need a matrix; bones carrying points (the skeleton's own and one per
// emitter) stay. The emitters are listed here in output order: combination, cloud, emitter.
void CCombiner::MarkBones() {
    const ModelSkeleton& s = m_skeleton->m_skel;
    m_boneUse.assign(s.m_bones.size(), BONE_UNUSED);
    m_bonePoints.assign(s.m_bones.size(), 0);
    for (const Combo& combo : m_combos) {
        if (!combo.Written())
            continue;
        for (const Group* group : combo.groups)
            for (uint32_t id : group->transforms)
                MarkBone(id, true);
        for (const Effect& cloth : combo.cloths) {
            const ModelGeometry& g = m_sources[cloth.source]->m_geo;
            uint32_t count = 0;
            const uint8_t* transforms =
                ClothTransforms(g.m_data.data() + g.m_cloths.offsets[cloth.index], &count);
            for (uint32_t i = 0; i < count; ++i)
                MarkBone(LoadU32(transforms + 4 * i), true);
        }
        // A cloud moves with its bone: that bone needs a matrix too.
        for (const Effect& cloud : combo.clouds) {
            const ModelGeometry& g = m_sources[cloud.source]->m_geo;
            const ModelCloudRec& rec = g.m_clouds[cloud.index];
            const int32_t transform =
                int32_t(LoadU32(g.m_data.data() + rec.offset + CLOUD_TRANSFORM_AT));
            if (transform >= 0)
                MarkBone(uint32_t(transform), true);
        }
    }
    if (!(m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER))
        for (const ModelActionPointRec& point : s.m_actionPoints) {
            MarkBone(point.bone, false);
            ++m_bonePoints[point.bone];
        }
    for (const Combo& combo : m_combos) {
        if (!combo.Written())
            continue;
        for (const Effect& cloud : combo.clouds) {
            const ModelGeometry& g = m_sources[cloud.source]->m_geo;
            const ModelCloudRec& rec = g.m_clouds[cloud.index];
            for (uint32_t k = 0; k < rec.emitterCount; ++k) {
                const uint32_t offset = EmitterOffset(g, cloud.index, k);
                const uint32_t bone = LoadU32(g.m_data.data() + offset + EMITTER_BONE_AT);
                MarkBone(bone, false);
                ++m_bonePoints[bone];
                m_emitters.push_back(
                    {cloud.source, offset,
                     ModelConvertEmitterKind(LoadU32(g.m_data.data() + offset + 20)), 0, k});
            }
        }
    }
}

// Limits of the combined skeleton that hold before anything is rewritten.
bool CCombiner::CheckLimits() {
    const ModelSkeleton& s = m_skeleton->m_skel;
    const char* why = nullptr;
    for (uint32_t b = 0; b < m_bonePoints.size() && !why; ++b)
        if (m_bonePoints[b] > MAX_POINTS_ON_BONE)
            why = "more than 30 action points on one bone";
    const bool filtered = m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;
    const size_t points = (filtered ? 0 : s.m_actionPoints.size()) + m_emitters.size();
    if (!why && points > MAX_POINTS)
        why = "more than 256 action points";
    for (const ModelActionPointRec& point : s.m_actionPoints)
        if (!why && !filtered && point.visibilityTrack > s.m_visibilityTracks.offsets.size())
            why = "an action point on a visibility track the skeleton lacks";
    for (const ModelSkeletonFile* kin : m_skeleton->m_lineage)
        if (!why && kin->m_skel.m_bones.size() != s.m_bones.size())
            why = "a lineage skeleton of another bone count";
    if (why)
        LogMsgA(2, "Model %S: %s", ModelNameForLog(m_skeleton->m_name.c_str()).c_str(), why);
    return !why;
}

// Bones stay in stored (depth-first) order; the low byte of a composited skeleton's flags is
// the 1-based parent number until this pass writes the pop count over it.
bool CCombiner::BuildBoneList() {
    const ModelSkeleton& s = m_skeleton->m_skel;
    const uint32_t count = uint32_t(s.m_bones.size());
    for (uint32_t b = count; b-- > 0;) {
        const uint32_t parent = s.m_bones[b].flags & BONE_PARENT_MASK;
        if (m_boneUse[b] != BONE_UNUSED && parent && parent <= count &&
            m_boneUse[parent - 1] == BONE_UNUSED)
            m_boneUse[parent - 1] = BONE_KEPT;
    }
    m_newBone.assign(count, -1);
    m_matrix.assign(count, -1);
    std::vector<ModelBoneRec> kept;
    std::vector<uint32_t> stack;
    for (uint32_t b = 0; b < count; ++b) {
        if (m_boneUse[b] == BONE_UNUSED)
            continue;
        const ModelBoneRec& bone = s.m_bones[b];
        const uint32_t parent = bone.flags & BONE_PARENT_MASK;
        size_t depth = stack.size();
        while (depth > 0 && stack[depth - 1] != parent)
            --depth;
        // A parent not on the stack means the file's order is not depth-first.
        if (parent && !depth) {
            LogMsgA(2, "Model %S: bone %u comes before its parent",
                    ModelNameForLog(m_skeleton->m_name.c_str()).c_str(), b);
            return false;
        }
        const uint32_t pops = uint32_t(stack.size() - depth);
        if (pops > MAX_POP_COUNT)
            return false;
        stack.resize(depth);
        stack.push_back(b + 1);
        m_newBone[b] = int32_t(kept.size());
        uint32_t flags =
            (bone.flags & BILLBOARD_BITS) | pops | (m_bonePoints[b] << BONE_POINTS_SHIFT);
        if (m_boneUse[b] == BONE_MATRIX)
            m_matrix[b] = int32_t(m_matrixCount++);
        else
            flags |= MDL_BONE_NO_MATRIX;
        kept.push_back({{bone.pivot[0], bone.pivot[1], bone.pivot[2]}, flags, bone.trackOffset});
    }
    if (stack.size() > MAX_POP_COUNT)
        return false;
    RemapBoneTracks(kept, int32_t(stack.size()));
    return true;
}

// An overlay's bone list {u32, u32 id, u32 part, u32 k, k x u32 1-based bones} follows the new
// numbering; a bone that is gone becomes 0, which moves nothing.
void CCombiner::RemapDeformers(ModelSkeleton& skeleton) const {
    for (uint32_t offset : skeleton.m_deformerBindings.offsets) {
        uint8_t* binding = skeleton.m_data.data() + offset;
        const uint32_t count = LoadU32(binding + 12);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* at = binding + 16 + 4 * i;
            const uint32_t bone = LoadU32(at);
            const bool kept = bone && bone <= m_newBone.size() && m_newBone[bone - 1] >= 0;
            StoreU32(at, kept ? uint32_t(m_newBone[bone - 1]) + 1 : 0);
        }
    }
}

// The skeleton and every lineage skeleton keep the same bones, so all sequences animate the
// new list.
void CCombiner::RemapBoneTracks(const std::vector<ModelBoneRec>& kept, int32_t finalPop) {
    RemapDeformers(m_skeleton->m_skel);
    for (ModelSkeletonFile* kin : m_skeleton->m_lineage) {
        RemapDeformers(kin->m_skel);
        std::vector<ModelBoneRec> bones;
        const std::vector<ModelBoneRec>& old = kin->m_skel.m_bones;
        for (uint32_t b = 0; b < old.size(); ++b)
            if (m_newBone[b] >= 0)
                bones.push_back({{old[b].pivot[0], old[b].pivot[1], old[b].pivot[2]},
                                 kept[uint32_t(m_newBone[b])].flags,
                                 old[b].trackOffset});
        kin->m_skel.m_bones = std::move(bones);
        kin->m_skel.m_finalPop = finalPop;
    }
    m_skeleton->m_skel.m_bones = kept;
    m_skeleton->m_skel.m_finalPop = finalPop;
}

uint32_t CCombiner::Matrix(uint32_t bone) const {
    return bone < m_matrix.size() && m_matrix[bone] >= 0 ? uint32_t(m_matrix[bone]) : 0;
}

// The skeleton's points, then one per emitter, sorted by their new bone; each emitter learns
// the index of its point.
void CCombiner::MergeActionPoints() {
    ModelSkeleton& s = m_skeleton->m_skel;
    m_points.clear();
    if (!(m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER))
        for (const ModelActionPointRec& point : s.m_actionPoints)
            m_points.push_back({point, -1});
    for (uint32_t e = 0; e < m_emitters.size(); ++e) {
        const uint8_t* record =
            m_sources[m_emitters[e].source]->m_geo.m_data.data() + m_emitters[e].offset;
        ModelActionPointRec point{0, {}, LoadU32(record + EMITTER_BONE_AT), 0};
        for (int i = 0; i < 3; ++i)
            point.position[i] = LoadF32(record + 4 * i);
        m_points.push_back({point, int32_t(e)});
    }
    for (PointEntry& entry : m_points)
        entry.point.bone = uint32_t(m_newBone[entry.point.bone]);
    std::stable_sort(
        m_points.begin(), m_points.end(),
        [](const PointEntry& a, const PointEntry& b) { return a.point.bone < b.point.bone; });
    s.m_actionPoints.clear();
    for (uint32_t i = 0; i < m_points.size(); ++i) {
        s.m_actionPoints.push_back(m_points[i].point);
        if (m_points[i].emitter >= 0)
            m_emitters[uint32_t(m_points[i].emitter)].point = i;
    }
}

// The cloud block as the reader lays it out: clouds, their emitters in cloud order, then the
// programs' records, words and kinds. Emitters are listed by action point for the bone pass.
void CCombiner::WriteEmitters(ModelGeometry& out) {
    struct CloudOut {
        const ModelGeometry* g;
        const ModelCloudRec* rec;
        uint32_t material;
    };
    std::vector<CloudOut> clouds;
    for (const Combo& combo : m_combos)
        if (combo.Written())
            for (const Effect& cloud : combo.clouds) {
                const ModelGeometry& g = m_sources[cloud.source]->m_geo;
                clouds.push_back({&g, &g.m_clouds[cloud.index], combo.outMaterial});
            }
    if (clouds.empty())
        return;
    std::vector<uint8_t>& data = out.m_data;
    const uint32_t block = uint32_t(data.size());
    for (const CloudOut& cloud : clouds) {
        const uint8_t* from = cloud.g->m_data.data() + cloud.rec->offset;
        const size_t at = data.size();
        data.insert(data.end(), from, from + CLOUD_BYTES);
        StoreU32(data.data() + at + CLOUD_MATERIAL_AT, cloud.material);
        const int32_t transform = int32_t(LoadU32(from + CLOUD_TRANSFORM_AT));
        if (transform >= 0)
            StoreU32(data.data() + at + CLOUD_TRANSFORM_AT, Matrix(uint32_t(transform)));
    }
    uint32_t emitter = 0, program = 0;
    for (uint32_t c = 0; c < clouds.size(); ++c) {
        const ModelCloudRec& rec = *clouds[c].rec;
        out.m_clouds.push_back(
            {block + c * CLOUD_BYTES, emitter, rec.emitterCount, program, rec.programCount});
        emitter += rec.emitterCount;
        program += rec.programCount;
    }
    for (uint32_t e = 0; e < m_emitters.size(); ++e) {
        EmitterOut& em = m_emitters[e];
        const uint8_t* from = m_sources[em.source]->m_geo.m_data.data() + em.offset;
        const size_t at = data.size();
        data.insert(data.end(), from, from + EMITTER_BYTES);
        StoreU8(data.data() + at + EMITTER_POINT_AT, uint8_t(em.point));
        out.m_emitters.push_back({uint32_t(at), em.kind, 0, em.ordinal});
    }
    // Emitters were listed cloud by cloud: number their clouds in the same walk.
    uint32_t e = 0;
    for (uint32_t c = 0; c < clouds.size(); ++c)
        for (uint32_t k = 0; k < clouds[c].rec->emitterCount; ++k)
            out.m_emitters[e++].cloud = c;
    out.m_programOffset = uint32_t(data.size());
    out.m_programCount = program;
    // Records, then words, then kinds: three passes over the clouds' programs.
    const uint32_t widths[3] = {PROGRAM_BYTES, 4, 4};
    for (int part = 0; part < 3; ++part)
        for (const CloudOut& cloud : clouds) {
            const uint32_t total = cloud.g->m_programCount;
            uint32_t partAt = 0;
            for (int p = 0; p < part; ++p)
                partAt += widths[p] * total;
            const uint8_t* from = cloud.g->m_data.data() + cloud.g->m_programOffset + partAt +
                                  widths[part] * cloud.rec->firstProgram;
            data.insert(data.end(), from, from + widths[part] * cloud.rec->programCount);
        }
    out.m_cloudBlockExact = true;
    std::stable_sort(out.m_emitters.begin(), out.m_emitters.end(),
                     [&data](const ModelEmitterRec& a, const ModelEmitterRec& b) {
                         return LoadU8(data.data() + a.offset + EMITTER_POINT_AT) <
                                LoadU8(data.data() + b.offset + EMITTER_POINT_AT);
                     });
}

void CCombiner::WriteCloths(ModelGeometry& out) {
    for (const Combo& combo : m_combos) {
        if (!combo.Written())
            continue;
        for (const Effect& cloth : combo.cloths) {
            const ModelGeometry& g = m_sources[cloth.source]->m_geo;
            const uint8_t* head = g.m_data.data() + g.m_cloths.offsets[cloth.index];
            const size_t bytes = CLOTH_HEAD_BYTES + ModelClothBodyBytes(head);
            const size_t at = out.m_data.size();
            out.m_data.insert(out.m_data.end(), head, head + bytes);
            uint8_t* copy = out.m_data.data() + at;
            StoreU32(copy + CLOTH_MATERIAL_AT, combo.outMaterial);
            uint32_t count = 0;
            uint8_t* transforms = const_cast<uint8_t*>(ClothTransforms(copy, &count));
            for (uint32_t i = 0; i < count; ++i)
                StoreU32(transforms + 4 * i, Matrix(LoadU32(transforms + 4 * i)));
            out.m_cloths.offsets.push_back(uint32_t(at));
        }
    }
}

// One list per skeleton track: its points, then per combination its geoset, cloths and
// clouds; the running numbers advance for every combination, on the track or not.
void CCombiner::WriteVisibilityLists(ModelGeometry& out) {
    if (out.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER)
        return;
    const ModelSkeleton& s = m_skeleton->m_skel;
    const uint32_t tracks = uint32_t(s.m_visibilityTracks.offsets.size());
    for (uint32_t t = 1; t <= tracks; ++t) {
        std::vector<std::pair<MdlVisObject, uint32_t>> objects;
        for (uint32_t p = 0; p < s.m_actionPoints.size(); ++p)
            if (s.m_actionPoints[p].key && s.m_actionPoints[p].visibilityTrack == t)
                objects.push_back({MdlVisObject::ActionPoint, p});
        uint32_t geoset = 0, cloth = 0, cloud = 0;
        for (const Combo& combo : m_combos) {
            if (!combo.Written())
                continue;
            const bool on = combo.visTrack1 == t;
            if (combo.HasGeoset() && on)
                objects.push_back({MdlVisObject::Submodel, geoset});
            geoset += combo.HasGeoset();
            for (size_t i = 0; i < combo.cloths.size(); ++i, ++cloth)
                if (on)
                    objects.push_back({MdlVisObject::Cloth, cloth});
            for (size_t i = 0; i < combo.clouds.size(); ++i, ++cloud)
                if (on)
                    objects.push_back({MdlVisObject::Cloud, cloud});
        }
        out.m_visibilityLists.offsets.push_back(uint32_t(out.m_data.size()));
        AppendU32(out.m_data, uint32_t(objects.size()));
        for (const auto& [kind, index] : objects) {
            AppendU32(out.m_data, uint32_t(kind));
            AppendU32(out.m_data, index);
        }
    }
}

} // namespace IMdlCombine
