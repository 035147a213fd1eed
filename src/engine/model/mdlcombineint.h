// The combination's working state, shared by its two halves: mdlcombine.cpp matches the sources,
// groups their materials and merges the geometry; mdlcombbone.cpp rebuilds the bones, action
// points, clouds, cloths and visibility lists. Sources are downloaded content: everything read
// from them was checked when it entered the combination, so the later stages index freely.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/model/mdlcache.h"

namespace IMdlCombine {

constexpr uint32_t NO_PATH = 0xFFFFFFFF;
constexpr uint32_t MAX_TRANSFORM_IDS = 4;   // bones one skin group blends
constexpr uint32_t MAX_GROUPS = 256;        // the graphics core's limit per geoset
constexpr uint32_t MAX_SHADERS = 15;        // texture layers one material combines
constexpr uint32_t MAX_POINTS_ON_BONE = 30; // five bits of a bone's flags, less a margin
constexpr uint32_t MAX_POP_COUNT = 255;     // the low byte of a bone's flags
constexpr uint32_t MAX_POINTS = 256;        // an emitter names its action point in a byte

// Record sizes of the cloud block, as the reader lays it out.
constexpr uint32_t CLOUD_BYTES = 88;
constexpr uint32_t EMITTER_BYTES = 80;
constexpr uint32_t PROGRAM_BYTES = 16;
constexpr uint32_t CLOUD_TRANSFORM_AT = 4;
constexpr uint32_t CLOUD_MATERIAL_AT = 8;
constexpr uint32_t EMITTER_BONE_AT = 12; // after the point's position (3 x f32)
constexpr uint32_t EMITTER_POINT_AT = 16;
constexpr uint32_t CLOTH_MATERIAL_AT = 8;
constexpr uint32_t CLOTH_HEAD_BYTES = 46;

inline void AppendU32(std::vector<uint8_t>& data, uint32_t v) {
    const size_t at = data.size();
    data.resize(at + 4);
    StoreU32(data.data() + at, v);
}

// The texture-path table: full paths, case-blind, a running index, one slot per blit kind.
class CPathTable {
public:
    uint32_t Add(const std::u16string& path); // its index, added when new
    uint32_t Kind(int slot) const;            // the path a blit kind took, else NO_PATH
    void SetKind(int slot, uint32_t index);   // only a blit kind's first path is kept
    const std::vector<std::u16string>& Paths() const { return m_paths; }

private:
    std::unordered_multimap<uint32_t, uint32_t> m_hash; // case-blind hash to index
    std::vector<std::u16string> m_paths;
    uint32_t m_kinds[MODEL_BLIT_SLOTS] = {NO_PATH, NO_PATH, NO_PATH, NO_PATH, NO_PATH, NO_PATH};
};

// One distinct set of skin transforms, ascending.
struct Group {
    std::vector<uint32_t> transforms;
    uint32_t number = 0xFFFFFFFF;
    uint32_t listedBy = NO_PATH; // the last combination found listing it, a hint only
};

// One vertex a seam command joined, chained in the order they came.
struct SeamJoin {
    uint32_t contribution, vertex;
    Group* group;
    uint32_t next; // NO_JOIN at the end
};
constexpr uint32_t NO_JOIN = 0xFFFFFFFF;

struct SeamVertex;
// One output vertex of a seam inside one combination: every copy it stands for.
struct SeamCommand {
    uint32_t combo;
    Group* group;
    uint32_t firstContribution, firstVertex; // texture coordinates are matched against it
    uint32_t firstJoin, lastJoin;            // into the combiner's joins
    const SeamVertex* seam;
    SeamCommand* next; // the seam's next command, in the order they were made
};

struct SeamVertex {
    uint64_t key; // the two words of the seam record, the first one high
    float position[3];
    float normal[3];
    SeamCommand* first = nullptr;
    SeamCommand* last = nullptr;
};

// One source vertex to copy, or one seam command standing for several.
struct CopyItem {
    uint32_t contribution;
    uint32_t vertex;
    Group* group;
    SeamCommand* seam; // null for a plain vertex
};

// A source geoset inside a combination.
struct Contribution {
    const ModelGeometryFile* source;
    const ModelGeosetRec* geoset;
    const uint8_t* vertices; // the geoset's first vertex
    uint32_t stride;
    std::vector<Group*> groups;  // by the geoset's own group number
    std::vector<uint32_t> remap; // source vertex to output vertex
};

// A cloud or cloth of a source, carried by the combination of its material.
struct Effect {
    uint32_t source;
    uint32_t index; // the source's cloud or cloth number
};

struct Combo {
    uint32_t sourceIndex; // the source its material description comes from
    uint32_t material;    // a layered material, or a binary one when binary is set
    uint32_t visTrack1;
    uint32_t format = 0;
    bool binary = false;
    uint32_t materialPath = NO_PATH; // a binary material's file, in the material-file table
    std::vector<uint32_t> paths;     // per texture
    std::vector<Group*> groups;      // in use, in list order
    std::vector<uint32_t> contributions;
    std::vector<CopyItem> items;
    std::vector<Effect> clouds, cloths;
    uint32_t outMaterial = 0;
    bool refused = false; // more groups than a geoset holds: left out

    bool HasGeoset() const { return !refused && !items.empty(); }
    bool Written() const {
        return !refused && (!items.empty() || !clouds.empty() || !cloths.empty());
    }
};

// A merged action point: the skeleton's own (emitter -1) or one per source emitter.
struct PointEntry {
    ModelActionPointRec point;
    int32_t emitter;
};

// An emitter of the output, in cloud order, before it learns its action point.
struct EmitterOut {
    uint32_t source;
    uint32_t offset; // its record in the source
    uint32_t kind;
    uint32_t cloud, ordinal;
    uint32_t point = 0;
};

class CCombiner {
public:
    CCombiner(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
              const std::vector<ModelGeometryFile*>& sources, HandleRec* const blit[6])
        : m_target(target), m_skeleton(skeleton), m_sources(sources), m_blit(blit) {}

    bool Run(uint32_t* results); // false: nothing merged

private:
    // Matching, materials and geometry (mdlcombine.cpp).
    bool SourceMatches(const ModelGeometryFile* source) const;
    bool SourceUsable(uint32_t sourceIndex);
    bool ReadVisibility(uint32_t sourceIndex);
    bool Refuse(uint32_t sourceIndex, const char* why);
    bool GeosetUsable(uint32_t sourceIndex, const ModelGeosetRec& geoset);
    bool ComboFor(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1, Combo* combo);
    bool BinaryComboFor(uint32_t sourceIndex, uint32_t binary, Combo* combo);
    bool Equal(const Combo& a, const Combo& b) const;
    bool BinaryEqual(const Combo& a, const Combo& b) const;
    int32_t FindCombo(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1);
    void AddGeoset(uint32_t sourceIndex, const ModelGeosetRec& geoset, uint32_t visTrack1);
    uint32_t TexturePath(uint32_t sourceIndex, uint32_t name, int slot);
    Group* FindGroup(const uint32_t* transforms, uint32_t count); // at most four
    void UseGroup(uint32_t comboIndex, Group* group);
    void ReserveSeams();
    SeamVertex& Seam(uint64_t key, bool* fresh);
    void CollectVertices(Combo& combo, uint32_t comboIndex);
    void SettleSeams();
    void NumberGroups();
    void WriteMaterials(ModelGeometry& out);
    void WriteBinaryMaterials(ModelGeometry& out);
    uint32_t MergeVertices(Combo& combo, std::vector<uint8_t>& data);
    int LevelList(uint32_t contribution, int level) const;
    uint32_t LevelIndexCount(const Combo& combo, int level) const;
    void WriteIndices(const Combo& combo, int level, uint8_t* out) const;
    void WriteCombo(Combo& combo, ModelGeometry& out);
    void WriteGeometry();

    // Bones, action points, effects and visibility (mdlcombbone.cpp).
    void AddEffects(uint32_t sourceIndex);
    bool EffectsUsable(uint32_t sourceIndex);
    void MarkBone(uint32_t bone, bool matrix);
    void MarkBones();
    bool CheckLimits();
    bool BuildBoneList();
    void RemapBoneTracks(const std::vector<ModelBoneRec>& kept, int32_t finalPop);
    void RemapDeformers(ModelSkeleton& skeleton) const;
    uint32_t Matrix(uint32_t bone) const;
    void MergeActionPoints();
    void WriteEmitters(ModelGeometry& out);
    void WriteCloths(ModelGeometry& out);
    void WriteVisibilityLists(ModelGeometry& out);

    const uint8_t* SourceData(uint32_t contribution) const {
        return m_contributions[contribution].source->m_geo.m_data.data();
    }
    const uint8_t* Vertex(uint32_t contribution, uint32_t vertex) const {
        const Contribution& c = m_contributions[contribution];
        return c.vertices + size_t(vertex) * c.stride;
    }

    ModelGeometryFile* m_target;
    ModelSkeletonFile* m_skeleton;
    const std::vector<ModelGeometryFile*>& m_sources;
    HandleRec* const* m_blit;
    CPathTable m_paths;
    CPathTable m_materialPaths; // binary materials' files
    std::vector<Combo> m_combos;
    std::vector<Contribution> m_contributions;
    std::unordered_multimap<uint32_t, std::unique_ptr<Group>> m_groups;
    std::vector<std::vector<uint32_t>> m_namePaths; // per source and texture name: its path
    // Seams in the order they were met, found by key through an open table of their numbers
    // plus 1; settled in key order. Both lists are reserved for one entry per seam record, so
    // the pointers into them hold.
    std::vector<SeamVertex> m_seams;
    std::vector<uint32_t> m_seamTable;
    std::vector<SeamCommand> m_commands;
    std::vector<SeamJoin> m_joins;
    std::vector<bool> m_logged;                     // per source: said why once
    std::vector<std::vector<uint32_t>> m_geoTracks; // per source geoset: track + 1
    std::vector<std::vector<uint32_t>> m_cloudTracks, m_clothTracks;
    std::vector<uint8_t> m_boneUse;
    std::vector<uint32_t> m_bonePoints;
    std::vector<int32_t> m_newBone, m_matrix;
    uint32_t m_matrixCount = 0;
    std::vector<EmitterOut> m_emitters; // output order: combination, cloud, emitter
    std::vector<PointEntry> m_points;
};

} // namespace IMdlCombine
