// The combination runs once per composite build, from loaded records to the finished target.
// Sources are files from the archive: a source that breaks what the merge relies on (vertex
// formats, material indices, seam lists, lights, lightning, streaks) is left out and logged,
// never asserted on.
#include "engine/model/mdlcombine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlconv.h"

namespace {

constexpr uint32_t REQUIRED_FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_GROUP;
constexpr uint32_t GROUP_OFFSET = 12;
constexpr uint32_t NORMAL_OFFSET = 16;
constexpr uint32_t SEAM_RECORD_BYTES = 12;
constexpr uint32_t NO_PATH = 0xFFFFFFFF;
constexpr uint32_t BILLBOARD_BITS = 0xC0000000;
constexpr uint32_t BONE_NO_MATRIX = 0x10000000;
constexpr uint32_t BONE_PARENT_MASK = 0xFF;
constexpr uint32_t MAX_POINTS_ON_BONE = 30;
constexpr uint32_t MAX_POP_COUNT = 255;
constexpr uint32_t MAX_GROUP_NUMBER = 255;
constexpr uint32_t VISOBJ_GEOSET = 0;
constexpr uint32_t VISOBJ_ACTION_POINT = 3;
constexpr float TEXCOORD_TOLERANCE = 1.0f / 256;

enum BoneUse : uint8_t { BONE_UNUSED = 0, BONE_MATRIX = 1, BONE_KEPT = 2 };

uint32_t Rotl3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

uint32_t TexCoordOffset(uint32_t format) {
    return GrFvfVertexBytes(format) - 8 * GR_FVF_TEXCOORD_COUNT(format);
}

// The texture-path table: full paths, case-blind, a running index, one slot per blit kind.
class CPathTable {
public:
    uint32_t Intern(const std::u16string& path, int slot) {
        if (slot >= 0 && slot < int(MODEL_BLIT_SLOTS) && m_kinds[slot] != NO_PATH)
            return m_kinds[slot];
        uint32_t index = Find(path);
        if (index == NO_PATH) {
            index = uint32_t(m_paths.size());
            m_paths.push_back(path);
        }
        if (slot >= 0 && slot < int(MODEL_BLIT_SLOTS))
            m_kinds[slot] = index;
        return index;
    }
    const std::vector<std::u16string>& Paths() const { return m_paths; }

private:
    uint32_t Find(const std::u16string& path) const {
        for (uint32_t i = 0; i < m_paths.size(); ++i)
            if (!StrCmpI(m_paths[i].c_str(), path.c_str()))
                return i;
        return NO_PATH;
    }

    std::vector<std::u16string> m_paths;
    uint32_t m_kinds[MODEL_BLIT_SLOTS] = {NO_PATH, NO_PATH, NO_PATH, NO_PATH, NO_PATH, NO_PATH};
};

// One distinct set of skin transforms, ascending.
struct Group {
    std::vector<uint32_t> transforms;
    uint32_t number = 0xFFFFFFFF;
};

// One source vertex to copy, or one seam command standing for several.
struct SeamCommand;
struct CopyItem {
    uint32_t contribution;
    uint32_t vertex;
    Group* group;
    SeamCommand* seam; // null for a plain vertex
};

struct SeamCommand {
    uint32_t combo;
    Group* group;
    uint32_t firstContribution, firstVertex; // texture coordinates are matched against it
    std::vector<std::pair<uint32_t, uint32_t>> vertices; // (contribution, vertex)
    std::vector<Group*> seamGroups;
    const struct SeamVertex* seam;
};

struct SeamVertex {
    float position[3];
    float normal[3];
    std::vector<SeamCommand*> commands;
};

// A source geoset inside a combination.
struct Contribution {
    const ModelGeometryFile* source;
    const ModelGeosetRec* geoset;
    std::vector<Group*> groups;  // by the geoset's own group number
    std::vector<uint32_t> remap; // source vertex to output vertex
};

struct Combo {
    uint32_t sourceIndex; // the source its material description comes from
    uint32_t material;
    uint32_t visTrack1;
    uint32_t format;
    std::vector<uint32_t> paths; // per texture
    std::vector<Group*> groups;  // in use, in list order
    std::vector<uint32_t> contributions;
    std::vector<CopyItem> items;
    uint32_t outMaterial = 0;
};

class CCombiner {
public:
    CCombiner(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
              const std::vector<ModelGeometryFile*>& sources, HandleRec* const blit[6])
        : m_target(target), m_skeleton(skeleton), m_sources(sources), m_blit(blit) {}

    bool Run(uint32_t* results);

private:
    bool SourceMatches(const ModelGeometryFile* source) const;
    bool SourceUsable(const ModelGeometryFile* source) const;
    std::vector<uint32_t> VisibilityTracks(const ModelGeometryFile* source) const;
    bool ComboFor(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1, Combo* combo);
    bool Equal(const Combo& a, const Combo& b) const;
    void AddGeoset(uint32_t sourceIndex, const ModelGeosetRec& geoset, uint32_t visTrack1);
    Group* FindGroup(std::vector<uint32_t> transforms);
    void UseGroup(Combo& combo, Group* group);
    void CollectVertices(Combo& combo, uint32_t comboIndex);
    void SettleSeams();
    void NumberGroups();
    void MarkBones();
    bool BuildBoneList();
    void WriteGeometry();
    void WriteCombo(Combo& combo, ModelGeometry& out);
    void WriteActionPoints();
    void WriteVisibilityLists(ModelGeometry& out);

    const uint8_t* SourceData(uint32_t contribution) const {
        return m_contributions[contribution].source->m_geo.m_data.data();
    }
    const uint8_t* Vertex(uint32_t contribution, uint32_t vertex) const {
        const ModelGeosetRec& g = *m_contributions[contribution].geoset;
        return SourceData(contribution) + g.vertexOffset +
               size_t(vertex) * GrFvfVertexBytes(g.format);
    }

    ModelGeometryFile* m_target;
    ModelSkeletonFile* m_skeleton;
    const std::vector<ModelGeometryFile*>& m_sources;
    HandleRec* const* m_blit;
    CPathTable m_paths;
    std::vector<Combo> m_combos;
    std::vector<Contribution> m_contributions;
    std::unordered_multimap<uint32_t, std::unique_ptr<Group>> m_groups;
    std::map<std::pair<uint32_t, uint32_t>, SeamVertex> m_seams;
    std::vector<std::unique_ptr<SeamCommand>> m_commands;
    std::vector<uint8_t> m_boneUse;
    std::vector<uint32_t> m_bonePoints;
    std::vector<int32_t> m_newBone, m_matrix;
    uint32_t m_matrixCount = 0;
};

bool CCombiner::SourceMatches(const ModelGeometryFile* source) const {
    const ModelGeometry& g = source->m_geo;
    const ModelSkeleton& s = m_skeleton->m_skel;
    return g.m_headerA == s.m_modelSignature && g.m_headerB == s.m_visibilitySignature;
}

// What the merge cannot carry over: a source with lights, lightning or streaks, or a geoset it
// cannot skin, is left out rather than half merged. Clouds, cloths and binary materials are
// not combined: the piece's other geosets still are.
bool CCombiner::SourceUsable(const ModelGeometryFile* source) const {
    const ModelGeometry& g = source->m_geo;
    const char* why = nullptr;
    if (g.m_lightCount || g.m_lightningSystemCount || g.m_streakSystemCount)
        why = "lights, lightning or streaks";
    const size_t materials = g.m_materials.size() + g.m_binaryMaterials.size();
    for (const ModelGeosetRec& r : g.m_geoHdrs) {
        if (why)
            break;
        if ((r.format & REQUIRED_FORMAT) != REQUIRED_FORMAT || (r.format & GR_FVF_DIFFUSE))
            why = "a geoset without position, normal and group";
        else if (r.material >= materials)
            why = "a material index past its materials";
    }
    if (why) {
        LogMsgA(2, "Model %S: %s cannot be combined; the file is left out",
                ModelNameForLog(source->m_name.c_str()).c_str(), why);
        return false;
    }
    if (!g.m_clouds.empty() || !g.m_cloths.offsets.empty() || !g.m_binaryMaterials.empty())
        LogMsgA(2, "Model %S: clouds, cloths and binary materials are not combined",
                ModelNameForLog(source->m_name.c_str()).c_str());
    return true;
}

// Per geoset its visibility track number plus 1, from the source's object lists.
std::vector<uint32_t> CCombiner::VisibilityTracks(const ModelGeometryFile* source) const {
    const ModelGeometry& g = source->m_geo;
    std::vector<uint32_t> tracks(g.m_geoHdrs.size(), 0);
    for (size_t t = 0; t < g.m_visibilityLists.offsets.size(); ++t) {
        const uint8_t* list = g.m_data.data() + g.m_visibilityLists.offsets[t];
        const uint32_t count = LoadU32(list);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = LoadU32(list + 4 + 8 * i);
            const uint32_t index = LoadU32(list + 8 + 8 * i);
            if ((kind == 0 || kind == 5) && index < tracks.size())
                tracks[index] = uint32_t(t + 1);
            else if (kind == 1)
                LogMsgA(2, "unsupported visobject");
        }
    }
    return tracks;
}

bool CCombiner::ComboFor(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1,
                         Combo* combo) {
    const ModelGeometryFile* source = m_sources[sourceIndex];
    const ModelGeometry& g = source->m_geo;
    const ModelMaterialRec& m = g.m_materials[material];
    combo->sourceIndex = sourceIndex;
    combo->material = material;
    combo->visTrack1 = visTrack1;
    const bool filter = m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;
    for (uint32_t t = 0; t < m.textureCount; ++t) {
        const ModelTextureRec& tex = g.m_textures[m.firstTexture + t];
        const bool blit = tex.slot >= 0 && tex.slot < int(MODEL_BLIT_SLOTS);
        if (filter && blit && !m_blit[tex.slot])
            return false;
        if (tex.flags & MDL_TEXTURE_NO_FILE) {
            combo->paths.push_back(NO_PATH);
            continue;
        }
        const uint32_t name = tex.fileIndex & 0x7F;
        // A name the piece's folder refuses stays refused (empty) in the combined model.
        const uint32_t path = m_paths.Intern(
            ModelContentPath(source->m_name.c_str(), source->m_texNames[name]), tex.slot);
        // A texture names its file in seven bits.
        if (path > 0x7F) {
            LogMsgA(2, "Model %S: more than 128 textures to combine; a geoset is left out",
                    ModelNameForLog(source->m_name.c_str()).c_str());
            return false;
        }
        combo->paths.push_back(path);
    }
    return true;
}

bool CCombiner::Equal(const Combo& a, const Combo& b) const {
    if (a.visTrack1 != b.visTrack1 || a.paths != b.paths)
        return false;
    const ModelGeometry& ga = m_sources[a.sourceIndex]->m_geo;
    const ModelGeometry& gb = m_sources[b.sourceIndex]->m_geo;
    const ModelMaterialRec& ma = ga.m_materials[a.material];
    const ModelMaterialRec& mb = gb.m_materials[b.material];
    if (ma.textureCount != mb.textureCount || ma.flags != mb.flags ||
        ma.secondary != mb.secondary || ma.kind != mb.kind || ma.animHash != mb.animHash ||
        ma.pixelShader != mb.pixelShader)
        return false;
    for (uint32_t t = 0; t < ma.textureCount; ++t) {
        const ModelTextureRec& ta = ga.m_textures[ma.firstTexture + t];
        const ModelTextureRec& tb = gb.m_textures[mb.firstTexture + t];
        if (ta.flags != tb.flags || ta.slot != tb.slot || ta.transformHash != tb.transformHash ||
            ta.coordSource != tb.coordSource || ta.blendOp != tb.blendOp ||
            (ta.fileIndex & MDL_TEXTURE_INDEX_CUBE) != (tb.fileIndex & MDL_TEXTURE_INDEX_CUBE))
            return false;
    }
    return true;
}

Group* CCombiner::FindGroup(std::vector<uint32_t> transforms) {
    std::sort(transforms.begin(), transforms.end());
    uint32_t h = 0;
    for (uint32_t id : transforms)
        h = Rotl3(h ^ id);
    auto range = m_groups.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->transforms == transforms)
            return it->second.get();
    auto group = std::make_unique<Group>();
    group->transforms = std::move(transforms);
    return m_groups.emplace(h, std::move(group))->second.get();
}

void CCombiner::UseGroup(Combo& combo, Group* group) {
    if (std::find(combo.groups.begin(), combo.groups.end(), group) == combo.groups.end())
        combo.groups.push_back(group);
}

void CCombiner::AddGeoset(uint32_t sourceIndex, const ModelGeosetRec& geoset, uint32_t visTrack1) {
    if (geoset.material >= m_sources[sourceIndex]->m_geo.m_materials.size())
        return; // a binary material
    Combo candidate{};
    if (!ComboFor(sourceIndex, geoset.material, visTrack1, &candidate))
        return; // filtered: its blit slot is empty
    uint32_t comboIndex = 0;
    while (comboIndex < m_combos.size() && !Equal(m_combos[comboIndex], candidate))
        ++comboIndex;
    if (comboIndex == m_combos.size()) {
        candidate.format = geoset.format;
        m_combos.push_back(std::move(candidate));
    } else if (m_combos[comboIndex].format != geoset.format) {
        LogMsgA(2, "Model %S: a geoset's vertex format differs from its material's others",
                ModelNameForLog(m_sources[sourceIndex]->m_name.c_str()).c_str());
        return;
    }
    const ModelGeometryFile* source = m_sources[sourceIndex];
    const uint8_t* data = source->m_geo.m_data.data();
    Contribution contribution{source, &geoset, {}, {}};
    uint32_t at = 0;
    for (uint32_t i = 0; i < geoset.groupCount; ++i) {
        const uint32_t count = LoadU32(data + geoset.groupOffset + 4 * i);
        std::vector<uint32_t> transforms;
        for (uint32_t k = 0; k < count && at < geoset.transformTableCount; ++k, ++at)
            transforms.push_back(LoadU32(data + geoset.transformTableOffset + 4 * at));
        contribution.groups.push_back(FindGroup(std::move(transforms)));
    }
    m_combos[comboIndex].contributions.push_back(uint32_t(m_contributions.size()));
    m_contributions.push_back(std::move(contribution));
}

bool TexCoordsMatch(const uint8_t* a, const uint8_t* b, uint32_t format) {
    const uint32_t offset = TexCoordOffset(format);
    for (uint32_t i = 0; i < 2 * GR_FVF_TEXCOORD_COUNT(format); ++i)
        if (!(std::fabs(LoadF32(a + offset + 4 * i) - LoadF32(b + offset + 4 * i)) <=
              TEXCOORD_TOLERANCE))
            return false;
    return true;
}

// Seam records are read in rising vertex order; a list out of order or past the vertices is
// taken as far as it holds.
void CCombiner::CollectVertices(Combo& combo, uint32_t comboIndex) {
    for (uint32_t c : combo.contributions) {
        const Contribution& contribution = m_contributions[c];
        const ModelGeosetRec& g = *contribution.geoset;
        const uint8_t* seams = SourceData(c) + g.seamOffset;
        uint32_t seam = 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            const uint32_t groupIndex = LoadU32(Vertex(c, v) + GROUP_OFFSET) & 0xFF;
            Group* group = groupIndex < contribution.groups.size() ? contribution.groups[groupIndex]
                                                                   : contribution.groups[0];
            UseGroup(combo, group);
            while (seam < g.seamCount && LoadU32(seams + SEAM_RECORD_BYTES * seam) < v)
                ++seam;
            if (seam == g.seamCount || LoadU32(seams + SEAM_RECORD_BYTES * seam) != v) {
                combo.items.push_back({c, v, group, nullptr});
                continue;
            }
            const uint8_t* record = seams + SEAM_RECORD_BYTES * seam;
            const std::pair<uint32_t, uint32_t> key{LoadU32(record + 4), LoadU32(record + 8)};
            auto [it, fresh] = m_seams.try_emplace(key);
            SeamVertex& vertex = it->second;
            if (fresh)
                for (int i = 0; i < 3; ++i) {
                    vertex.position[i] = LoadF32(Vertex(c, v) + 4 * i);
                    vertex.normal[i] = LoadF32(Vertex(c, v) + NORMAL_OFFSET + 4 * i);
                }
            SeamCommand* command = nullptr;
            for (SeamCommand* existing : vertex.commands)
                if (existing->combo == comboIndex &&
                    TexCoordsMatch(Vertex(existing->firstContribution, existing->firstVertex),
                                   Vertex(c, v), combo.format))
                    command = existing;
            if (!command) {
                m_commands.push_back(std::make_unique<SeamCommand>());
                command = m_commands.back().get();
                *command = {comboIndex, group, c, v, {}, {}, &vertex};
                vertex.commands.push_back(command);
                combo.items.push_back({c, v, group, command});
            }
            command->vertices.push_back({c, v});
            command->seamGroups.push_back(group);
        }
    }
}

// Every piece on a seam skins it through one transform set, so the pieces cannot part.
void CCombiner::SettleSeams() {
    for (auto& [key, seam] : m_seams) {
        std::vector<uint32_t> transforms;
        bool tooMany = false;
        for (SeamCommand* command : seam.commands)
            for (Group* group : command->seamGroups)
                for (uint32_t id : group->transforms) {
                    if (std::find(transforms.begin(), transforms.end(), id) != transforms.end())
                        continue;
                    if (transforms.size() == 4) {
                        tooMany = true;
                        continue;
                    }
                    transforms.push_back(id);
                }
        if (tooMany)
            LogMsgA(2, "too many seam groups for combine");
        if (transforms.empty())
            continue;
        Group* settled = FindGroup(transforms);
        for (SeamCommand* command : seam.commands) {
            command->group = settled;
            UseGroup(m_combos[command->combo], settled);
        }
        for (Combo& combo : m_combos)
            for (CopyItem& item : combo.items)
                if (item.seam && std::find(seam.commands.begin(), seam.commands.end(), item.seam) !=
                                     seam.commands.end())
                    item.group = settled;
    }
}

// Groups no item uses any more (every vertex moved to a seam's set) are dropped.
void CCombiner::NumberGroups() {
    for (Combo& combo : m_combos) {
        std::vector<Group*> used;
        for (Group* group : combo.groups)
            if (std::any_of(combo.items.begin(), combo.items.end(),
                            [group](const CopyItem& item) { return item.group == group; }))
                used.push_back(group);
        combo.groups = std::move(used);
        if (combo.groups.size() > MAX_GROUP_NUMBER + 1)
            LogMsgA(2, "Too many groups for '%S'",
                    ModelNameForLog(m_skeleton->m_name.c_str()).c_str());
    }
}

void CCombiner::MarkBones() {
    const ModelSkeleton& s = m_skeleton->m_skel;
    m_boneUse.assign(s.m_bones.size(), BONE_UNUSED);
    m_bonePoints.assign(s.m_bones.size(), 0);
    for (const Combo& combo : m_combos)
        for (const Group* group : combo.groups)
            for (uint32_t id : group->transforms)
                if (id < m_boneUse.size())
                    m_boneUse[id] = BONE_MATRIX;
    if (m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER)
        return;
    for (const ModelActionPointRec& point : s.m_actionPoints) {
        if (point.bone >= m_boneUse.size())
            continue;
        if (m_boneUse[point.bone] == BONE_UNUSED)
            m_boneUse[point.bone] = BONE_KEPT;
        ++m_bonePoints[point.bone];
    }
}

// Bones stay in stored (depth-first) order; the low byte of a composited skeleton's flags is
// the 1-based parent number until this pass writes the pop count over it.
bool CCombiner::BuildBoneList() {
    ModelSkeleton& s = m_skeleton->m_skel;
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
        if (m_bonePoints[b] >= MAX_POINTS_ON_BONE) {
            LogMsgA(2, "Model %S: bone %u carries %u action points",
                    ModelNameForLog(m_skeleton->m_name.c_str()).c_str(), b, m_bonePoints[b]);
            return false;
        }
        const ModelBoneRec& bone = s.m_bones[b];
        const uint32_t parent = bone.flags & BONE_PARENT_MASK;
        size_t depth = stack.size();
        while (depth > 0 && stack[depth - 1] != parent)
            --depth;
        // A parent not on the stack (a root, or a file whose order is not depth-first)
        // starts over at the root.
        const uint32_t pops = uint32_t(stack.size() - depth);
        if (pops > MAX_POP_COUNT)
            return false;
        stack.resize(depth);
        stack.push_back(b + 1);
        m_newBone[b] = int32_t(kept.size());
        uint32_t flags = (bone.flags & BILLBOARD_BITS) | pops | (m_bonePoints[b] << 8);
        if (m_boneUse[b] == BONE_MATRIX)
            m_matrix[b] = int32_t(m_matrixCount++);
        else
            flags |= BONE_NO_MATRIX;
        kept.push_back({{bone.pivot[0], bone.pivot[1], bone.pivot[2]}, flags, bone.trackOffset});
    }
    if (stack.size() > MAX_POP_COUNT)
        return false;
    const auto remap = [&](ModelSkeleton& target) {
        std::vector<ModelBoneRec> bones;
        for (uint32_t b = 0; b < count; ++b)
            if (m_newBone[b] >= 0)
                bones.push_back({{target.m_bones[b].pivot[0], target.m_bones[b].pivot[1],
                                  target.m_bones[b].pivot[2]},
                                 kept[uint32_t(m_newBone[b])].flags,
                                 target.m_bones[b].trackOffset});
        target.m_bones = std::move(bones);
        target.m_finalPop = int32_t(stack.size());
    };
    for (const ModelSkeletonFile* kin : m_skeleton->m_lineage)
        if (kin->m_skel.m_bones.size() != count)
            return false;
    s.m_bones = std::move(kept);
    s.m_finalPop = int32_t(stack.size());
    for (ModelSkeletonFile* kin : m_skeleton->m_lineage)
        remap(kin->m_skel);
    return true;
}

void AppendU16(std::vector<uint8_t>& data, uint32_t v) {
    const size_t at = data.size();
    data.resize(at + 2);
    StoreU16(data.data() + at, uint16_t(v));
}

void AppendU32(std::vector<uint8_t>& data, uint32_t v) {
    const size_t at = data.size();
    data.resize(at + 4);
    StoreU32(data.data() + at, v);
}

// One output geoset: vertices group by group, then the three index lists, the group table and
// the matrix table, laid out as a file's geoset would be.
void CCombiner::WriteCombo(Combo& combo, ModelGeometry& out) {
    const uint32_t stride = GrFvfVertexBytes(combo.format);
    for (uint32_t c : combo.contributions)
        m_contributions[c].remap.assign(m_contributions[c].geoset->vertexCount, 0);
    std::vector<uint8_t> vertices;
    uint32_t written = 0;
    for (uint32_t number = 0; number < combo.groups.size(); ++number) {
        Group* group = combo.groups[number];
        group->number = number;
        for (const CopyItem& item : combo.items) {
            if (item.group != group)
                continue;
            const size_t at = vertices.size();
            vertices.resize(at + stride);
            std::memcpy(vertices.data() + at, Vertex(item.contribution, item.vertex), stride);
            StoreU32(vertices.data() + at + GROUP_OFFSET, number);
            if (!item.seam) {
                m_contributions[item.contribution].remap[item.vertex] = written++;
                continue;
            }
            // The seam's first piece gives position and normal to every piece.
            for (int i = 0; i < 3; ++i) {
                StoreF32(vertices.data() + at + 4 * i, item.seam->seam->position[i]);
                StoreF32(vertices.data() + at + NORMAL_OFFSET + 4 * i, item.seam->seam->normal[i]);
            }
            for (const auto& [c, v] : item.seam->vertices)
                m_contributions[c].remap[v] = written;
            ++written;
        }
    }
    ModelGeosetRec rec{};
    rec.material = uint16_t(combo.outMaterial);
    rec.vertexCount = written;
    rec.format = combo.format;
    std::vector<uint8_t>& data = out.m_data;
    for (int level = 0; level < 3; ++level) {
        rec.indexOffset[level] = uint32_t(data.size());
        uint32_t count = 0;
        for (uint32_t c : combo.contributions) {
            const ModelGeosetRec& g = *m_contributions[c].geoset;
            int list = 0;
            if (level >= 1 && g.indexCount[1] != g.indexCount[0])
                list = 1;
            if (level == 2 && g.indexCount[2] != g.indexCount[1])
                list = 2;
            const uint8_t* indices = SourceData(c) + g.indexOffset[list];
            for (uint32_t i = 0; i < g.indexCount[list]; ++i) {
                const uint32_t v = LoadU16(indices + 2 * i);
                AppendU16(data, v < g.vertexCount ? m_contributions[c].remap[v] : 0);
            }
            count += g.indexCount[list];
        }
        rec.indexCount[level] = count;
    }
    rec.vertexOffset = uint32_t(data.size());
    data.insert(data.end(), vertices.begin(), vertices.end());
    rec.groupCount = uint32_t(combo.groups.size());
    rec.groupOffset = uint32_t(data.size());
    for (const Group* group : combo.groups)
        AppendU32(data, uint32_t(group->transforms.size()));
    rec.transformTableOffset = uint32_t(data.size());
    for (const Group* group : combo.groups)
        for (uint32_t id : group->transforms) {
            AppendU32(data, id < m_matrix.size() && m_matrix[id] >= 0 ? uint32_t(m_matrix[id]) : 0);
            ++rec.transformTableCount;
        }
    rec.seamOffset = uint32_t(data.size());
    out.m_geoHdrs.push_back(rec);
}

// Points sorted by their new bone; equal bones keep no particular order.
void CCombiner::WriteActionPoints() {
    ModelSkeleton& s = m_skeleton->m_skel;
    std::vector<ModelActionPointRec> points;
    if (!(m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER))
        for (ModelActionPointRec point : s.m_actionPoints) {
            if (point.bone >= m_newBone.size() || m_newBone[point.bone] < 0)
                continue;
            point.bone = uint32_t(m_newBone[point.bone]);
            points.push_back(point);
        }
    std::stable_sort(
        points.begin(), points.end(),
        [](const ModelActionPointRec& a, const ModelActionPointRec& b) { return a.bone < b.bone; });
    s.m_actionPoints = std::move(points);
}

void CCombiner::WriteVisibilityLists(ModelGeometry& out) {
    if (out.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER)
        return;
    const ModelSkeleton& s = m_skeleton->m_skel;
    const uint32_t tracks = uint32_t(s.m_visibilityTracks.offsets.size());
    for (uint32_t t = 1; t <= tracks; ++t) {
        std::vector<std::pair<uint32_t, uint32_t>> objects;
        for (uint32_t p = 0; p < s.m_actionPoints.size(); ++p)
            if (s.m_actionPoints[p].key && s.m_actionPoints[p].visibilityTrack == t)
                objects.push_back({VISOBJ_ACTION_POINT, p});
        uint32_t geoset = 0;
        for (const Combo& combo : m_combos) {
            if (combo.items.empty())
                continue;
            if (combo.visTrack1 == t)
                objects.push_back({VISOBJ_GEOSET, geoset});
            ++geoset;
        }
        out.m_visibilityLists.offsets.push_back(uint32_t(out.m_data.size()));
        AppendU32(out.m_data, uint32_t(objects.size()));
        for (const auto& [kind, index] : objects) {
            AppendU32(out.m_data, kind);
            AppendU32(out.m_data, index);
        }
    }
}

void CCombiner::WriteGeometry() {
    ModelGeometry& out = m_target->m_geo;
    uint32_t outMaterial = 0;
    for (Combo& combo : m_combos) {
        if (combo.items.empty())
            continue;
        const ModelGeometry& g = m_sources[combo.sourceIndex]->m_geo;
        ModelMaterialRec material = g.m_materials[combo.material];
        const uint32_t first = uint32_t(out.m_textures.size());
        for (uint32_t t = 0; t < material.textureCount; ++t) {
            ModelTextureRec tex = g.m_textures[material.firstTexture + t];
            if (combo.paths[t] != NO_PATH)
                tex.fileIndex =
                    uint8_t((tex.fileIndex & MDL_TEXTURE_INDEX_CUBE) | (combo.paths[t] & 0x7F));
            tex.transformBinding = 0;
            out.m_textures.push_back(tex);
        }
        material.firstTexture = first;
        out.m_materials.push_back(material);
        combo.outMaterial = outMaterial++;
    }
    m_target->m_texNames = m_paths.Paths();
    for (Combo& combo : m_combos)
        if (!combo.items.empty())
            WriteCombo(combo, out);
    WriteVisibilityLists(out);
    out.m_transformCount = std::max(out.m_transformCount, m_matrixCount);
    if (out.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE)
        out.m_transformCount = m_matrixCount;
}

bool CCombiner::Run(uint32_t* results) {
    ModelGeometry& out = m_target->m_geo;
    const ModelSkeleton& s = m_skeleton->m_skel;
    out.m_headerA = s.m_modelSignature;
    out.m_headerB = s.m_visibilitySignature;
    for (uint32_t i = 0; i < m_sources.size(); ++i) {
        results[i] = 0;
        const ModelGeometryFile* source = m_sources[i];
        if (!SourceMatches(source) || !SourceUsable(source))
            continue;
        results[i] = source->m_geo.m_fileFlags;
        out.m_flags |= source->m_geo.m_flags;
        out.m_fileFlags |= source->m_geo.m_fileFlags;
        const std::vector<uint32_t> tracks = VisibilityTracks(source);
        for (size_t k = 0; k < source->m_geo.m_geoHdrs.size(); ++k)
            AddGeoset(i, source->m_geo.m_geoHdrs[k], tracks[k]);
    }
    for (uint32_t c = 0; c < m_combos.size(); ++c)
        CollectVertices(m_combos[c], c);
    SettleSeams();
    NumberGroups();
    MarkBones();
    if (!BuildBoneList()) {
        LogMsgA(2, "Model %S: bones cannot be combined; geometry not recombined",
                ModelNameForLog(m_skeleton->m_name.c_str()).c_str());
        std::fill(results, results + m_sources.size(), 0u);
        const uint32_t flags = out.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;
        out = ModelGeometry{};
        out.m_flags = flags;
        return false;
    }
    WriteActionPoints();
    WriteGeometry();
    return !out.m_geoHdrs.empty();
}

} // namespace

bool MdlCombine::Combine(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
                         const std::vector<ModelGeometryFile*>& sources,
                         HandleRec* const blitTextures[6], uint32_t* results) {
    return CCombiner(target, skeleton, sources, blitTextures).Run(results);
}
