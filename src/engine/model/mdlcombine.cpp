// The combination's first half: sources matched against the skeleton, their materials grouped
// into combinations, skin groups shared, seams welded and one geoset written per combination.
// Sources are downloaded files: a source or geoset that breaks what the merge relies on is
// left out and logged once per source, never asserted on.
#include "engine/model/mdlcombine.h"

#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlcombineint.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlexpgeom.h"
#include "engine/model/mdlfx.h"

namespace IMdlCombine {

namespace {

// Merges several model geometries built on one skeleton into a single target geometry, so pieces
// sharing a material and visibility track become one geoset. Run checks each source, and AddGeoset
// files its geosets as contributions to a combination found by comparing materials. Once they are
// all filed, the seam pools are sized, vertices are collected, seams choose their final bone
// groups and unused groups are dropped. Only then is anything written: materials first, since
// geosets store their numbers, then vertices, whose remap tables the index lists need.
// Contributions, combinations and seams refer to each other by number or by pointer into reserved
// storage, and the sources' data must stay in place until Run returns.
constexpr uint32_t REQUIRED_FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_GROUP;
// Byte offsets inside a vertex: the position's three floats fill 0 to 11, the group word sits at
// 12 and the normal's three floats at 16 to 27. GeosetUsable checks the format before these
// offsets are used.
constexpr uint32_t GROUP_OFFSET = 12;
constexpr uint32_t NORMAL_OFFSET = 16;
// Three 32-bit words: the vertex number, then the high and low halves of the 64-bit seam key.
constexpr uint32_t SEAM_RECORD_BYTES = 12;
constexpr uint32_t TEXTURE_NAME_MASK = 0x7F; // a texture names its file in seven bits

// The bits pushed out at the top come back at the bottom, so 0x80000001 becomes 0xC. FindGroup
// mixes with it so that each number's place in the list affects the hash.
uint32_t Rotl3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

// Binary materials take their textures from one table in turn.
uint32_t BinaryFirstTexture(const ModelGeometry& g, uint32_t binary) {
    // No start index is stored per material, so it is the sum of the texture counts (extra) before
    // it: with counts 2, 3 and 1, material 2 starts at texture 5.
    uint32_t first = 0;
    for (uint32_t i = 0; i < binary; ++i)
        first += g.m_binaryMaterials[i].extra;
    return first;
}

// Records have a fixed size and lie back to back, so the address is plain arithmetic with no range
// check. BinaryComboFor checks a material's constants against the table before its combination is
// kept.
const uint8_t* ConstantRecord(const ModelGeometry& g, uint32_t constant) {
    return g.m_data.data() + g.m_constantOffset + size_t(MDL_CONSTANT_RECORD_BYTES) * constant;
}

// Names vary in length, so each has its own offset into m_data and ends at a zero byte. The
// pointer goes stale if that m_data grows.
const char* ConstantName(const ModelGeometry& g, uint32_t constant) {
    return reinterpret_cast<const char*>(g.m_data.data() + g.m_constantNames[constant]);
}

} // namespace

// The hash only narrows the search and StrCmpI decides, so two paths with one hash keep separate
// entries. StrHashI has to agree for strings StrCmpI calls equal, or duplicates would slip in. The
// first spelling added is the one kept, and its index doesn't change because paths are only
// appended.
uint32_t CPathTable::Add(const std::u16string& path) {
    const uint32_t hash = StrHashI(path.c_str());
    auto range = m_hash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(m_paths[it->second].c_str(), path.c_str()))
            return it->second;
    const uint32_t index = uint32_t(m_paths.size());
    m_paths.push_back(path);
    m_hash.emplace(hash, index);
    return index;
}

// A slot outside the blit range answers NO_PATH, which lets BinaryComboFor pass -1 for textures
// that have no slot.
uint32_t CPathTable::Kind(int slot) const {
    return slot >= 0 && slot < int(MODEL_BLIT_SLOTS) ? m_kinds[slot] : NO_PATH;
}

// The first path recorded for a slot stays; later calls for that slot, and calls with a slot out
// of range, change nothing.
void CPathTable::SetKind(int slot, uint32_t index) {
    if (slot >= 0 && slot < int(MODEL_BLIT_SLOTS) && m_kinds[slot] == NO_PATH)
        m_kinds[slot] = index;
}

// Both signatures must equal the skeleton's, because bone and track numbers in the source are used
// directly against that skeleton. A mismatch is passed over without a log line, and Run leaves
// that source's result at 0.
bool CCombiner::SourceMatches(const ModelGeometryFile* source) const {
    const ModelGeometry& g = source->m_geo;
    const ModelSkeleton& s = m_skeleton->m_skel;
    return g.m_headerA == s.m_modelSignature && g.m_headerB == s.m_visibilitySignature;
}

// Says once per source why a part of it is left out; answers false for the caller to return.
bool CCombiner::Refuse(uint32_t sourceIndex, const char* why) {
    // Only the first reason for a source reaches the log, even when several of its geosets are
    // left out for different causes.
    if (!m_logged[sourceIndex])
        LogMsgA(2, "Model %S: %s cannot be combined; left out",
                ModelNameForLog(m_sources[sourceIndex]->m_name.c_str()).c_str(), why);
    m_logged[sourceIndex] = true;
    return false;
}

// Lights, lightning and streaks have no place in a combined model: such a source is left out
// whole rather than half merged.
bool CCombiner::SourceUsable(uint32_t sourceIndex) {
    const ModelGeometry& g = m_sources[sourceIndex]->m_geo;
    if (g.m_lightCount || g.m_lightningSystemCount || g.m_streakSystemCount)
        return Refuse(sourceIndex, "a piece with lights, lightning or streaks");
    // Comes last because it also fills the track tables that Run reads for each geoset of an
    // accepted source.
    return ReadVisibility(sourceIndex);
}

// Per geoset, cloud and cloth its visibility track number plus 1. Action points are rebuilt
// from the skeleton; a light has no place to go, so its source is left out.
bool CCombiner::ReadVisibility(uint32_t sourceIndex) {
    const ModelGeometry& g = m_sources[sourceIndex]->m_geo;
    // Zero means the object is in no visibility track, which is why stored track numbers are one
    // higher than the list's index.
    m_geoTracks[sourceIndex].assign(g.m_geoHdrs.size(), 0);
    m_cloudTracks[sourceIndex].assign(g.m_clouds.size(), 0);
    m_clothTracks[sourceIndex].assign(g.m_cloths.offsets.size(), 0);
    for (size_t t = 0; t < g.m_visibilityLists.offsets.size(); ++t) {
        const uint8_t* list = g.m_data.data() + g.m_visibilityLists.offsets[t];
        // A list is a count word followed by pairs of kind and index, 8 bytes a pair: pair 0 has
        // its kind at byte 4 and index at byte 8, pair 1 at 12 and 16.
        const uint32_t count = LoadU32(list);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = LoadU32(list + 8 + 8 * i);
            std::vector<uint32_t>* tracks = nullptr;
            switch (MdlVisObject(LoadU32(list + 4 + 8 * i))) {
            case MdlVisObject::Submodel:
            case MdlVisObject::Submodel5:
                // A component by its number: geosets, then clouds, then cloths.
                for (std::vector<uint32_t>* kind :
                     {&m_geoTracks[sourceIndex], &m_cloudTracks[sourceIndex],
                      &m_clothTracks[sourceIndex]}) {
                    // The index is reduced by the size of each kind passed over: with 2 geosets
                    // and 3 clouds, component 1 is geoset 1 and component 4 is cloud 2. The break
                    // leaves only this inner loop, with tracks and index already set.
                    tracks = kind;
                    if (index < kind->size())
                        break;
                    index -= uint32_t(kind->size());
                }
                break;
            case MdlVisObject::Cloud:
                tracks = &m_cloudTracks[sourceIndex];
                break;
            case MdlVisObject::Cloth:
                tracks = &m_clothTracks[sourceIndex];
                break;
            case MdlVisObject::ActionPoint:
                // Moves on to the next pair. Leaving the switch with tracks still null would
                // refuse the whole source.
                continue;
            case MdlVisObject::Light:
                LogMsgA(2, "unsupported visobject");
                return Refuse(sourceIndex, "a light visibility object");
            }
            if (!tracks || index >= tracks->size())
                return Refuse(sourceIndex, "a visibility object past its objects");
            (*tracks)[index] = uint32_t(t + 1);
        }
    }
    return true;
}

// What the merge reads of a geoset: its format, material, groups and seam list.
bool CCombiner::GeosetUsable(uint32_t sourceIndex, const ModelGeosetRec& geoset) {
    const ModelGeometry& g = m_sources[sourceIndex]->m_geo;
    // The merge reads and writes the normal and group word at fixed offsets, so a geoset missing
    // any of the required parts can't be handled.
    if ((geoset.format & REQUIRED_FORMAT) != REQUIRED_FORMAT || (geoset.format & GR_FVF_DIFFUSE))
        return Refuse(sourceIndex, "a geoset without position, normal and group");
    if (geoset.material >= g.m_materials.size() + g.m_binaryMaterials.size())
        return Refuse(sourceIndex, "a material index past its materials");
    // CollectVertices tells the copies on a seam apart by their texture coordinates, so a seam
    // needs at least one set.
    if (geoset.seamCount && !GR_FVF_TEXCOORD_COUNT(geoset.format))
        return Refuse(sourceIndex, "a seam without texture coordinates");
    // Group 0 is the fallback for a vertex whose group number is out of range, so at least one
    // group has to exist.
    if (!geoset.groupCount)
        return Refuse(sourceIndex, "a geoset without skin groups");
    const uint8_t* data = g.m_data.data();
    const uint32_t bones = uint32_t(m_skeleton->m_skel.m_bones.size());
    // Summed in 64 bits, so a huge group count can't wrap the total back under the table's size.
    uint64_t total = 0;
    for (uint32_t i = 0; i < geoset.groupCount; ++i) {
        const uint32_t count = LoadU32(data + geoset.groupOffset + 4 * i);
        // FindGroup and AddGeoset copy bone numbers into arrays of this size on the stack, so the
        // limit must be enforced before either runs.
        if (count > MAX_TRANSFORM_IDS)
            return Refuse(sourceIndex, "a skin group of more than four bones");
        total += count;
    }
    if (total > geoset.transformTableCount)
        return Refuse(sourceIndex, "skin groups past their transform table");
    // Groups take their entries from the table in turn, so checking the first total entries covers
    // them all: groups of 2, 1 and 3 bones use entries 0 to 5. The size test above has to come
    // first, since this loop reads the table.
    for (uint32_t i = 0; i < total; ++i)
        if (LoadU32(data + geoset.transformTableOffset + 4 * i) >= bones)
            return Refuse(sourceIndex, "a skin group naming a bone the skeleton lacks");
    return true;
}

// The combination description of one source material; false when it is filtered out or
// cannot be combined.
bool CCombiner::ComboFor(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1,
                         Combo* combo) {
    const ModelGeometryFile* source = m_sources[sourceIndex];
    const ModelGeometry& g = source->m_geo;
    // Fills a scratch combination that FindCombo throws away on failure, so returning halfway with
    // some paths added to it does no harm.
    combo->sourceIndex = sourceIndex;
    combo->material = material;
    combo->visTrack1 = visTrack1;
    const uint32_t layered = uint32_t(g.m_materials.size());
    // Material numbers run through the layered table, then on into the binary one: with 3 layered
    // materials, number 4 is binary material 1.
    if (material >= layered) {
        if (material - layered >= g.m_binaryMaterials.size())
            return Refuse(sourceIndex, "a material index past its materials");
        return BinaryComboFor(sourceIndex, material - layered, combo);
    }
    const ModelMaterialRec& m = g.m_materials[material];
    if (m.textureCount > MAX_SHADERS)
        return Refuse(sourceIndex, "a material of more than 15 layers");
    // Only when the target carries this flag does an empty blit slot drop a material; without it
    // the source's own texture is used.
    const bool filter = m_target->m_geo.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;
    for (uint32_t t = 0; t < m.textureCount; ++t) {
        const ModelTextureRec& tex = g.m_textures[m.firstTexture + t];
        const bool blit = tex.slot >= 0 && tex.slot < int(MODEL_BLIT_SLOTS);
        if (filter && blit && !m_blit[tex.slot])
            return false; // its blit slot is empty: not shown, nothing to say
        if (tex.transformHash && !(tex.flags & GR_TEXFLAG_TRANSFORM))
            return Refuse(sourceIndex, "a texture transform on a texture without one");
        if (tex.flags & MDL_TEXTURE_NO_FILE) {
            // Keeps paths in step with the layers, one entry each, since WriteMaterials and the
            // comparison go by position.
            combo->paths.push_back(NO_PATH);
            continue;
        }
        const uint32_t name = tex.fileIndex & TEXTURE_NAME_MASK;
        if (name >= source->m_texNames.size())
            return Refuse(sourceIndex, "a texture past its names");
        const uint32_t path = TexturePath(sourceIndex, name, tex.slot);
        // The index has to fit the seven bits kept in fileIndex: path 127 is accepted and path 128
        // refuses the material.
        if (path > TEXTURE_NAME_MASK)
            return Refuse(sourceIndex, "more than 128 textures in all");
        combo->paths.push_back(path);
    }
    return true;
}

// A blit kind's picture comes from the instance's slot: the first path serves them all. Each
// piece's names are resolved once, as most of its geosets share them.
uint32_t CCombiner::TexturePath(uint32_t sourceIndex, uint32_t name, int slot) {
    // Asked before the name is looked at, so once a slot has a path, later textures in that slot
    // don't add their own names to the table.
    const uint32_t kind = m_paths.Kind(slot);
    if (kind != NO_PATH)
        return kind;
    const ModelGeometryFile* source = m_sources[sourceIndex];
    std::vector<uint32_t>& known = m_namePaths[sourceIndex];
    // The cache is created on first use. Callers have already checked name against m_texNames, so
    // the table isn't empty when it is indexed below.
    if (known.empty())
        known.assign(source->m_texNames.size(), NO_PATH);
    // A name the piece's folder refuses stays refused (empty) in the combined model.
    if (known[name] == NO_PATH)
        known[name] =
            m_paths.Add(ModelContentPath(source->m_name.c_str(), source->m_texNames[name]));
    // Records the path for a real blit slot that has none yet; for other slots SetKind does
    // nothing.
    m_paths.SetKind(slot, known[name]);
    return known[name];
}

// A binary material: its compiled file and its textures are named in the combined model's
// tables; its constants are copied with it. Textures have no blit kind of their own.
bool CCombiner::BinaryComboFor(uint32_t sourceIndex, uint32_t binary, Combo* combo) {
    const ModelGeometryFile* source = m_sources[sourceIndex];
    const ModelGeometry& g = source->m_geo;
    const ModelBinaryMaterialRec& m = g.m_binaryMaterials[binary];
    combo->binary = true;
    // From here material counts within the binary table, no longer across both, so code reading it
    // must look at the binary flag first.
    combo->material = binary;
    if (m.nameIndex >= source->m_materialNames.size())
        return Refuse(sourceIndex, "a binary material past its material files");
    if (m.extra > MAX_SHADERS)
        return Refuse(sourceIndex, "a material of more than 15 layers");
    // Walks the materials before this one, so the range check below covers the textures this
    // material will really read.
    const uint32_t first = BinaryFirstTexture(g, binary);
    if (uint64_t(first) + m.extra > g.m_binaryTextures.size())
        return Refuse(sourceIndex, "binary textures past their table");
    // The 64-bit sum keeps a large firstConstant from wrapping round and passing the test.
    if (uint64_t(m.firstConstant) + m.constantCount > g.m_constantIds.size())
        return Refuse(sourceIndex, "constants past their table");
    for (uint32_t t = 0; t < m.extra; ++t) {
        const uint32_t name = g.m_binaryTextures[first + t].fileIndex & TEXTURE_NAME_MASK;
        if (name >= source->m_texNames.size())
            return Refuse(sourceIndex, "a texture past its names");
        const uint32_t path = TexturePath(sourceIndex, name, -1);
        if (path > TEXTURE_NAME_MASK)
            return Refuse(sourceIndex, "more than 128 textures in all");
        combo->paths.push_back(path);
    }
    // A name the piece's folder refuses stays refused (empty), as a texture's does.
    combo->materialPath = m_materialPaths.Add(
        ModelContentPath(source->m_name.c_str(), source->m_materialNames[m.nameIndex]));
    // WriteBinaryMaterials stores this index in one byte, so 255 is the highest that fits.
    if (combo->materialPath > UINT8_MAX)
        return Refuse(sourceIndex, "more than 256 material files in all");
    return true;
}

// Constants must agree in value too: a track hash or value of one piece must not be lost to
// another's.
bool CCombiner::BinaryEqual(const Combo& a, const Combo& b) const {
    // Table positions such as firstConstant and nameIndex differ between sources even for like
    // materials, so they aren't compared. What they lead to is: the resolved path, the textures
    // and the constants.
    if (a.materialPath != b.materialPath)
        return false;
    const ModelGeometry& ga = m_sources[a.sourceIndex]->m_geo;
    const ModelGeometry& gb = m_sources[b.sourceIndex]->m_geo;
    const ModelBinaryMaterialRec& ma = ga.m_binaryMaterials[a.material];
    const ModelBinaryMaterialRec& mb = gb.m_binaryMaterials[b.material];
    if (ma.extra != mb.extra || ma.constantCount != mb.constantCount || ma.flags != mb.flags ||
        ma.secondary != mb.secondary || ma.animHash != mb.animHash ||
        ma.pixelShader != mb.pixelShader)
        return false;
    const uint32_t firstA = BinaryFirstTexture(ga, a.material);
    const uint32_t firstB = BinaryFirstTexture(gb, b.material);
    for (uint32_t t = 0; t < ma.extra; ++t) {
        const ModelTextureRec& ta = ga.m_binaryTextures[firstA + t];
        const ModelTextureRec& tb = gb.m_binaryTextures[firstB + t];
        // Only the cube bit of fileIndex is compared. The rest is a number in the source's own
        // name table, and Equal has already matched the resolved paths.
        if (ta.flags != tb.flags || ta.blendOp != tb.blendOp ||
            (ta.fileIndex & MDL_TEXTURE_INDEX_CUBE) != (tb.fileIndex & MDL_TEXTURE_INDEX_CUBE))
            return false;
    }
    for (uint32_t c = 0; c < ma.constantCount; ++c) {
        const uint32_t ca = ma.firstConstant + c, cb = mb.firstConstant + c;
        // Records are matched byte for byte and names by exact case, position by position, so the
        // same constants in another order make a separate combination.
        if (std::memcmp(ConstantRecord(ga, ca), ConstantRecord(gb, cb),
                        MDL_CONSTANT_RECORD_BYTES) ||
            std::strcmp(ConstantName(ga, ca), ConstantName(gb, cb)))
            return false;
    }
    return true;
}

bool CCombiner::Equal(const Combo& a, const Combo& b) const {
    // The binary flag must match first, because material indexes a different table in each case.
    // Comparing paths also compares their number.
    if (a.binary != b.binary || a.visTrack1 != b.visTrack1 || a.paths != b.paths)
        return false;
    if (a.binary)
        return BinaryEqual(a, b);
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
        // As with binary textures, only the cube bit of fileIndex counts here; file names were
        // settled by comparing paths. Slot and transform must agree too, since one written texture
        // record will serve both.
        if (ta.flags != tb.flags || ta.slot != tb.slot || ta.transformHash != tb.transformHash ||
            ta.coordSource != tb.coordSource || ta.blendOp != tb.blendOp ||
            (ta.fileIndex & MDL_TEXTURE_INDEX_CUBE) != (tb.fileIndex & MDL_TEXTURE_INDEX_CUBE))
            return false;
    }
    return true;
}

// The combination of a material and track, made when new; -1 when it is left out.
int32_t CCombiner::FindCombo(uint32_t sourceIndex, uint32_t material, uint32_t visTrack1) {
    Combo candidate{};
    if (!ComboFor(sourceIndex, material, visTrack1, &candidate))
        return -1;
    // A plain search in order of creation, so the earliest matching combination is reused and its
    // number stays good while others are added.
    for (uint32_t i = 0; i < m_combos.size(); ++i)
        if (Equal(m_combos[i], candidate))
            return int32_t(i);
    // Appending can move the whole vector. That is why callers get a number, and AddGeoset takes
    // its reference only after this returns.
    m_combos.push_back(std::move(candidate));
    return int32_t(m_combos.size() - 1);
}

// Finds or creates the one shared group for a set of bones. Sorting first makes {7, 3} and {3, 7}
// the same group, and the sorted order is also the one written to the matrix table. Groups live on
// the heap behind unique_ptr, so the pointers handed out survive later insertions.
Group* CCombiner::FindGroup(const uint32_t* transforms, uint32_t count) {
    ASSERT(count <= MAX_TRANSFORM_IDS);
    uint32_t sorted[MAX_TRANSFORM_IDS];
    std::copy(transforms, transforms + count, sorted);
    std::sort(sorted, sorted + count);
    // For bones {1, 2} the hash goes 0, 8, 80: 0 xor 1 rotated gives 8, then 8 xor 2 is 10, which
    // rotates to 80.
    uint32_t h = 0;
    for (uint32_t i = 0; i < count; ++i)
        h = Rotl3(h ^ sorted[i]);
    auto range = m_groups.equal_range(h);
    // Different sets can share a hash, so the contents decide. This form of std::equal also
    // compares lengths, so {1} doesn't match {1, 2}.
    for (auto it = range.first; it != range.second; ++it)
        if (std::equal(sorted, sorted + count, it->second->transforms.begin(),
                       it->second->transforms.end()))
            return it->second.get();
    auto group = std::make_unique<Group>();
    group->transforms.assign(sorted, sorted + count);
    return m_groups.emplace(h, std::move(group))->second.get();
}

// Every vertex asks: the hint answers most without walking the list.
void CCombiner::UseGroup(uint32_t comboIndex, Group* group) {
    // listedBy holds just the last combination that listed the group. A stale value only costs the
    // search below, as long as no list drops a group without resetting it, which NumberGroups
    // takes care of.
    if (group->listedBy == comboIndex)
        return;
    std::vector<Group*>& groups = m_combos[comboIndex].groups;
    if (std::find(groups.begin(), groups.end(), group) == groups.end())
        groups.push_back(group);
    group->listedBy = comboIndex;
}

// Reserves one seam, one command and one join per seam record, the most CollectVertices can make.
// Seams and commands are linked by pointer, so those vectors must not grow past this; joins are
// linked by number. It runs after the last AddGeoset, when the number of records is final.
void CCombiner::ReserveSeams() {
    size_t records = 0;
    for (const Combo& combo : m_combos)
        for (uint32_t c : combo.contributions)
            records += m_contributions[c].geoset->seamCount;
    m_seams.reserve(records);
    m_commands.reserve(records);
    m_joins.reserve(records);
    // A power of two lets Seam wrap with a mask, and staying at least twice the record count means
    // probing always meets a free slot. For 8 records 16 slots do; for 9 the table grows to 32.
    size_t slots = 16;
    while (slots < 2 * records)
        slots *= 2;
    m_seamTable.assign(slots, 0);
}

// Finds or adds the seam for a key by open addressing. A slot holds the seam's index plus 1, so 0
// marks a free one, and probing wraps from the last slot to the first. The reference stays good
// because m_seams was reserved in full.
SeamVertex& CCombiner::Seam(uint64_t key, bool* fresh) {
    const size_t mask = m_seamTable.size() - 1;
    // Takes bits from the upper half of the product, because its low bits depend only on the key's
    // low bits and would spread badly.
    size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    for (; m_seamTable[slot]; slot = (slot + 1) & mask)
        if (m_seams[m_seamTable[slot] - 1].key == key) {
            *fresh = false;
            return m_seams[m_seamTable[slot] - 1];
        }
    ASSERT(m_seams.size() < m_seams.capacity());
    *fresh = true;
    m_seams.push_back(SeamVertex{key, {}, {}, nullptr, nullptr});
    // Read after the push, so the size is already the new index plus 1.
    m_seamTable[slot] = uint32_t(m_seams.size());
    return m_seams.back();
}

void CCombiner::AddGeoset(uint32_t sourceIndex, const ModelGeosetRec& geoset, uint32_t visTrack1) {
    if (!GeosetUsable(sourceIndex, geoset))
        return;
    // The combination is created here if new, before the format check below, so the first geoset
    // to arrive decides its vertex format.
    const int32_t found = FindCombo(sourceIndex, geoset.material, visTrack1);
    if (found < 0)
        return;
    Combo& combo = m_combos[uint32_t(found)];
    if (!combo.format)
        combo.format = geoset.format;
    // One combination is written with a single vertex stride, so a geoset in another format is
    // left out; it does not get a combination of its own.
    if (combo.format != geoset.format) {
        Refuse(sourceIndex, "a geoset whose vertex format differs from its material's others");
        return;
    }
    const ModelGeometryFile* source = m_sources[sourceIndex];
    const uint8_t* data = source->m_geo.m_data.data();
    Contribution contribution{
        source, &geoset, data + geoset.vertexOffset, GrFvfVertexBytes(geoset.format), {}, {}};
    // Runs on across groups because the table has no per-group offsets: after a group of 3 bones,
    // the next group starts at entry 3.
    uint32_t at = 0;
    for (uint32_t i = 0; i < geoset.groupCount; ++i) {
        // GeosetUsable held each group to four bones.
        const uint32_t count = LoadU32(data + geoset.groupOffset + 4 * i);
        uint32_t transforms[MAX_TRANSFORM_IDS];
        for (uint32_t k = 0; k < count; ++k, ++at)
            transforms[k] = LoadU32(data + geoset.transformTableOffset + 4 * at);
        contribution.groups.push_back(FindGroup(transforms, count));
    }
    // The number is taken before the push below, which makes it the index the new contribution
    // will have.
    combo.contributions.push_back(uint32_t(m_contributions.size()));
    m_contributions.push_back(std::move(contribution));
}

// Seam records are read in rising vertex order; a list out of order or past the vertices is
// taken as far as it holds.
void CCombiner::CollectVertices(Combo& combo, uint32_t comboIndex) {
    const uint32_t stride = GrFvfVertexBytes(combo.format);
    size_t total = combo.items.size();
    for (uint32_t c : combo.contributions)
        total += m_contributions[c].geoset->vertexCount;
    // Room for one copy per vertex, which is the upper limit, since seam vertices that join an
    // earlier copy add no item.
    combo.items.reserve(total);
    for (uint32_t c : combo.contributions) {
        const Contribution& contribution = m_contributions[c];
        const ModelGeosetRec& g = *contribution.geoset;
        const uint8_t* seams = SourceData(c) + g.seamOffset;
        uint32_t seam = 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            const uint8_t* vertex = Vertex(c, v);
            // Only the low byte of the word is the group number. One past the geoset's groups
            // falls back to group 0, which GeosetUsable made sure exists.
            const uint32_t groupIndex = LoadU32(vertex + GROUP_OFFSET) & 0xFF;
            Group* group = groupIndex < contribution.groups.size() ? contribution.groups[groupIndex]
                                                                   : contribution.groups[0];
            UseGroup(comboIndex, group);
            // Moves forward only. With records for vertices 2, 40 and 7 in a geoset of 20
            // vertices, vertex 2 matches, 40 is never reached and 7 stays behind it. If two
            // records name one vertex, the first is used.
            while (seam < g.seamCount && LoadU32(seams + SEAM_RECORD_BYTES * seam) < v)
                ++seam;
            if (seam == g.seamCount || LoadU32(seams + SEAM_RECORD_BYTES * seam) != v) {
                combo.items.push_back({c, v, group, nullptr});
                continue;
            }
            const uint8_t* record = seams + SEAM_RECORD_BYTES * seam;
            bool fresh = false;
            SeamVertex& joined =
                Seam(uint64_t(LoadU32(record + 4)) << 32 | LoadU32(record + 8), &fresh);
            // The first piece in source order gives the seam its position and normal.
            if (fresh)
                for (int i = 0; i < 3; ++i) {
                    joined.position[i] = LoadF32(vertex + 4 * i);
                    joined.normal[i] = LoadF32(vertex + NORMAL_OFFSET + 4 * i);
                }
            // Looks for an existing copy this vertex can share: same seam, same combination,
            // matching texture coordinates. The combination is tested first because another one's
            // vertex may have a different format, which this stride would misread.
            SeamCommand* command = joined.first;
            while (command &&
                   !(command->combo == comboIndex &&
                     ModelFvfTexCoordsMatch(
                         combo.format, stride,
                         Vertex(command->firstContribution, command->firstVertex), vertex)))
                command = command->next;
            const uint32_t join = uint32_t(m_joins.size());
            m_joins.push_back({c, v, group, NO_JOIN});
            if (command) {
                // Added at the tail, so joins stay in the order they were read. This vertex makes
                // no item of its own; MergeVertices points its remap at the shared copy.
                m_joins[command->lastJoin].next = join;
                command->lastJoin = join;
                continue;
            }
            // Growing the vector here would move commands that seams, items and other commands
            // already point to.
            ASSERT(m_commands.size() < m_commands.capacity());
            command = &m_commands.emplace_back(
                SeamCommand{comboIndex, group, c, v, join, join, &joined, nullptr});
            (joined.last ? joined.last->next : joined.first) = command;
            joined.last = command;
            // Only the first vertex of a command becomes an item: three seam vertices with
            // matching coordinates in one combination give one written vertex and three joins.
            combo.items.push_back({c, v, group, command});
        }
    }
}

// Every piece on a seam skins it through one transform set, so the pieces cannot part. Seams
// settle in key order: the order a combination's groups are listed in, so its vertex order.
void CCombiner::SettleSeams() {
    // Pointers are sorted instead of the seams themselves, because commands and the seam table
    // refer to seams by their place in m_seams. Keys are unique there, so the order is fully
    // determined.
    std::vector<const SeamVertex*> order;
    order.reserve(m_seams.size());
    for (const SeamVertex& seam : m_seams)
        order.push_back(&seam);
    std::sort(order.begin(), order.end(),
              [](const SeamVertex* a, const SeamVertex* b) { return a->key < b->key; });
    for (const SeamVertex* seam : order) {
        uint32_t transforms[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        bool tooMany = false;
        // Gathers the union of bones over every vertex on the seam, across combinations: {3, 7}
        // and {7, 9} settle on {3, 7, 9}.
        for (SeamCommand* command = seam->first; command; command = command->next)
            for (uint32_t j = command->firstJoin; j != NO_JOIN; j = m_joins[j].next)
                for (uint32_t id : m_joins[j].group->transforms) {
                    if (std::find(transforms, transforms + count, id) != transforms + count)
                        continue;
                    // Bones beyond the limit are dropped in the order met, and the seam still
                    // settles on those already gathered, with one log line for it.
                    if (count == MAX_TRANSFORM_IDS) {
                        tooMany = true;
                        continue;
                    }
                    transforms[count++] = id;
                }
        if (tooMany)
            LogMsgA(2, "too many seam groups for combine");
        // No joined group names a bone, so each copy keeps the group it came with.
        if (!count)
            continue;
        Group* settled = FindGroup(transforms, count);
        for (SeamCommand* command = seam->first; command; command = command->next) {
            // Only the command changes. Items reach their group through it, so a seam's copies in
            // different combinations switch together.
            command->group = settled;
            UseGroup(command->combo, settled);
        }
    }
}

// Groups no vertex uses any more (every vertex moved to a seam's set) are dropped. The graphics
// core refuses a geoset of more groups than it holds: such a combination is left out.
void CCombiner::NumberGroups() {
    // number serves as a mark here: 0xFFFFFFFF for unused, 0 for used. Groups are shared, so the
    // marks are set afresh for each combination, and MergeVertices assigns the real numbers later.
    for (Combo& combo : m_combos) {
        std::vector<Group*> used;
        for (Group* group : combo.groups) {
            group->number = 0xFFFFFFFF;
            group->listedBy = NO_PATH; // the lists change here
        }
        for (const CopyItem& item : combo.items)
            (item.seam ? item.seam->group : item.group)->number = 0;
        for (Group* group : combo.groups)
            if (group->number == 0)
                used.push_back(group);
        // Keeps the surviving groups in the order they were first listed, which decides their
        // numbers in the written geoset.
        combo.groups = std::move(used);
        if (combo.groups.size() > MAX_GROUPS) {
            LogMsgA(2, "Too many groups for '%S'",
                    ModelNameForLog(m_skeleton->m_name.c_str()).c_str());
            combo.refused = true;
        }
    }
}

// Layered materials in combination order, each with its textures renamed to the table's paths.
void CCombiner::WriteMaterials(ModelGeometry& out) {
    // Counting from 0 relies on the target having no materials yet. WriteCombo copies outMaterial
    // into its geoset, so this runs before any geoset is written.
    uint32_t outMaterial = 0;
    for (Combo& combo : m_combos) {
        if (!combo.Written() || combo.binary)
            continue;
        const ModelGeometry& g = m_sources[combo.sourceIndex]->m_geo;
        ModelMaterialRec material = g.m_materials[combo.material];
        const uint32_t first = uint32_t(out.m_textures.size());
        for (uint32_t t = 0; t < material.textureCount; ++t) {
            // A copy is edited, as the source model must stay as it was.
            ModelTextureRec tex = g.m_textures[material.firstTexture + t];
            // A layer without a file keeps its fileIndex; for the others the name number is
            // replaced and the cube bit kept.
            if (combo.paths[t] != NO_PATH)
                tex.fileIndex = uint8_t((tex.fileIndex & MDL_TEXTURE_INDEX_CUBE) |
                                        (combo.paths[t] & TEXTURE_NAME_MASK));
            tex.transformBinding = 0;
            out.m_textures.push_back(tex);
        }
        material.firstTexture = first;
        material.colourRow = 0;
        out.m_materials.push_back(material);
        combo.outMaterial = outMaterial++;
    }
    // Has to follow the loop, because binary material numbers carry on from the number of layered
    // ones.
    WriteBinaryMaterials(out);
    // The path table becomes the name table in index order, so the numbers just written into
    // fileIndex lead to the right names.
    m_target->m_texNames = m_paths.Paths();
}

// Binary materials after the layered ones, as a file orders them, their constants gathered
// into one block: the records, then the names.
void CCombiner::WriteBinaryMaterials(ModelGeometry& out) {
    // With 3 layered materials written, the first binary one is number 3, the same numbering
    // ComboFor expects of a source.
    uint32_t outMaterial = uint32_t(out.m_materials.size());
    std::vector<std::pair<const ModelGeometry*, uint32_t>> constants; // source, constant
    for (Combo& combo : m_combos) {
        if (!combo.Written() || !combo.binary)
            continue;
        const ModelGeometry& g = m_sources[combo.sourceIndex]->m_geo;
        ModelBinaryMaterialRec material = g.m_binaryMaterials[combo.material];
        const uint32_t first = BinaryFirstTexture(g, combo.material);
        for (uint32_t t = 0; t < material.extra; ++t) {
            ModelTextureRec tex = g.m_binaryTextures[first + t];
            tex.fileIndex = uint8_t((tex.fileIndex & MDL_TEXTURE_INDEX_CUBE) |
                                    (combo.paths[t] & TEXTURE_NAME_MASK));
            out.m_binaryTextures.push_back(tex);
        }
        for (uint32_t c = 0; c < material.constantCount; ++c)
            constants.push_back({&g, material.firstConstant + c});
        material.nameIndex = uint8_t(combo.materialPath);
        // Worked out after the material's constants are pushed: with 4 gathered before and 3 of
        // its own, the list holds 7 and the material starts at 4.
        material.firstConstant = uint32_t(constants.size()) - material.constantCount;
        material.colourRow = 0;
        out.m_binaryMaterials.push_back(material);
        combo.outMaterial = outMaterial++;
    }
    m_target->m_materialNames = m_materialPaths.Paths();
    out.m_constantOffset = uint32_t(out.m_data.size());
    // Constants are copied straight out of the sources' data while the target's grows, so the
    // target must not itself be one of the sources.
    for (const auto& [g, c] : constants)
        out.m_data.insert(out.m_data.end(), ConstantRecord(*g, c),
                          ConstantRecord(*g, c) + MDL_CONSTANT_RECORD_BYTES);
    for (const auto& [g, c] : constants) {
        // The offset is noted before the name is appended, and the copy includes the final zero
        // that ConstantName relies on.
        out.m_constantNames.push_back(uint32_t(out.m_data.size()));
        const char* name = ConstantName(*g, c);
        out.m_data.insert(out.m_data.end(), name, name + std::strlen(name) + 1);
        out.m_constantIds.push_back(g->m_constantIds[c]);
    }
}

// Vertices group by group, each group's copies in the order they were made; a seam's copy
// stands for every vertex it joined, with the seam's position and normal. Appends to data
// (reserved for every copy), fills the remaps and answers the vertex count.
uint32_t CCombiner::MergeVertices(Combo& combo, std::vector<uint8_t>& data) {
    // Expects room already reserved in data and seams already settled. The remaps it fills turn
    // each source vertex number into its merged one, and WriteIndices can't run before they exist.
    const uint32_t stride = GrFvfVertexBytes(combo.format);
    for (uint32_t c : combo.contributions)
        m_contributions[c].remap.assign(m_contributions[c].geoset->vertexCount, 0);
    // Groups are shared between combinations: their numbers are this combination's.
    for (uint32_t number = 0; number < combo.groups.size(); ++number)
        combo.groups[number]->number = number;
    // A stable counting sort of the copies by group number.
    const auto numberOf = [](const CopyItem& item) {
        return (item.seam ? item.seam->group : item.group)->number;
    };
    // Each count goes one place up, so the running sum turns counts into starts: 2, 0 and 3 copies
    // in three groups give 0, 2, 0, 3, then 0, 2, 2, 5, and group 2 begins at position 2.
    std::vector<uint32_t> start(combo.groups.size() + 1, 0);
    for (const CopyItem& item : combo.items)
        ++start[numberOf(item) + 1];
    for (size_t number = 1; number < start.size(); ++number)
        start[number] += start[number - 1];
    std::vector<const CopyItem*> byGroup(combo.items.size());
    for (const CopyItem& item : combo.items)
        byGroup[start[numberOf(item)]++] = &item;
    // Placing a copy moves its group's start on by one, and taking items in their original order
    // keeps the sort stable.
    uint32_t written = 0;
    for (const CopyItem* item : byGroup) {
        const uint32_t number = numberOf(*item);
        const uint8_t* source = Vertex(item->contribution, item->vertex);
        data.insert(data.end(), source, source + stride); // into reserved room
        uint8_t* out = data.data() + data.size() - stride;
        // Overwrites the whole word, so the source's group number doesn't survive into the merged
        // vertex.
        StoreU32(out + GROUP_OFFSET, number);
        if (item->seam) {
            // Every copy on the seam gets identical position and normal, even across combinations,
            // so the edges meet exactly. The other vertex fields stay those of the command's first
            // vertex.
            for (int i = 0; i < 3; ++i) {
                StoreF32(out + 4 * i, item->seam->seam->position[i]);
                StoreF32(out + NORMAL_OFFSET + 4 * i, item->seam->seam->normal[i]);
            }
            // All vertices joined to this copy are pointed at it, including those of other
            // contributions in the combination.
            for (uint32_t j = item->seam->firstJoin; j != NO_JOIN; j = m_joins[j].next)
                m_contributions[m_joins[j].contribution].remap[m_joins[j].vertex] = written;
        } else {
            m_contributions[item->contribution].remap[item->vertex] = written;
        }
        ++written;
    }
    return written;
}

// The source list each contribution supplies to a detail level: its own reduced list only
// where that list's length differs from the level above.
int CCombiner::LevelList(uint32_t contribution, int level) const {
    // With counts 300, 300 and 120 the levels use lists 0, 0 and 2; with 300, 120 and 120 they use
    // 0, 1 and 1. A piece without a reduced list still appears at that level in its fuller form.
    const ModelGeosetRec& g = *m_contributions[contribution].geoset;
    int list = 0;
    if (level >= 1 && g.indexCount[1] != g.indexCount[0])
        list = 1;
    if (level == 2 && g.indexCount[2] != g.indexCount[1])
        list = 2;
    return list;
}

// Has to pick lists the same way WriteIndices does, since WriteCombo sets aside exactly this much
// room for that method to fill.
uint32_t CCombiner::LevelIndexCount(const Combo& combo, int level) const {
    uint32_t total = 0;
    for (uint32_t c : combo.contributions)
        total += m_contributions[c].geoset->indexCount[LevelList(c, level)];
    return total;
}

// One detail level's triangles, each source list rewritten through its remap.
void CCombiner::WriteIndices(const Combo& combo, int level, uint8_t* out) const {
    // Pieces follow one another in contribution order, and out moves 2 bytes per index with no
    // bounds check of its own.
    for (uint32_t c : combo.contributions) {
        const ModelGeosetRec& g = *m_contributions[c].geoset;
        const int list = LevelList(c, level);
        const uint8_t* indices = SourceData(c) + g.indexOffset[list];
        const std::vector<uint32_t>& remap = m_contributions[c].remap;
        for (uint32_t i = 0; i < g.indexCount[list]; ++i, out += 2) {
            const uint32_t v = LoadU16(indices + 2 * i);
            // An index past the source's vertices is sent to merged vertex 0 to avoid reading past
            // the remap. Indices are 16 bits wide, so a combination has to stay within 65536
            // vertices.
            StoreU16(out, uint16_t(v < g.vertexCount ? remap[v] : 0));
        }
    }
}

// One output geoset laid out as a file's: the three index lists, the vertices, the group
// table and the matrix table, written in place.
void CCombiner::WriteCombo(Combo& combo, ModelGeometry& out) {
    const uint32_t stride = GrFvfVertexBytes(combo.format);
    ModelGeosetRec rec{};
    rec.material = uint16_t(combo.outMaterial);
    rec.format = combo.format;
    std::vector<uint8_t>& data = out.m_data;
    size_t at = data.size();
    for (int level = 0; level < 3; ++level) {
        // The lists are only measured here; their contents need the remaps that MergeVertices
        // fills further down.
        rec.indexOffset[level] = uint32_t(at);
        rec.indexCount[level] = LevelIndexCount(combo, level);
        at += 2 * size_t(rec.indexCount[level]);
    }
    rec.vertexOffset = uint32_t(at);
    const size_t groups = combo.groups.size();
    // Room for every copy, plus per group a count word and the most matrix words it can have, so
    // appending won't reallocate. The resize after it opens the gap for the index lists.
    data.reserve(at + size_t(stride) * combo.items.size() + 4 * (1 + MAX_TRANSFORM_IDS) * groups);
    data.resize(at);
    rec.vertexCount = MergeVertices(combo, data);
    for (int level = 0; level < 3; ++level)
        WriteIndices(combo, level, data.data() + rec.indexOffset[level]);
    rec.groupCount = uint32_t(groups);
    rec.groupOffset = uint32_t(data.size());
    // Bone counts per group, then below the matrix numbers in the same group order. A reader finds
    // a group's entries by adding up the counts before it, just as AddGeoset does.
    for (const Group* group : combo.groups)
        AppendU32(data, uint32_t(group->transforms.size()));
    rec.transformTableOffset = uint32_t(data.size());
    for (const Group* group : combo.groups)
        for (uint32_t id : group->transforms) {
            // Writes what Matrix answers for the bone, not the skeleton's bone number, so the bone
            // list has to be built beforehand, as Run does.
            AppendU32(data, Matrix(id));
            ++rec.transformTableCount;
        }
    // Marks the end of the data. seamCount keeps the 0 it got when rec was created, so the merged
    // geoset carries no seams of its own.
    rec.seamOffset = uint32_t(data.size());
    out.m_geoHdrs.push_back(rec);
}

// Materials go first because WriteCombo needs each combination's outMaterial.
void CCombiner::WriteGeometry() {
    ModelGeometry& out = m_target->m_geo;
    WriteMaterials(out);
    for (Combo& combo : m_combos)
        if (combo.HasGeoset())
            WriteCombo(combo, out);
    WriteEmitters(out);
    WriteCloths(out);
    WriteVisibilityLists(out);
    // Run strips this flag from the sources, so it is set here only when clouds or cloths really
    // are in the result.
    if (!out.m_clouds.empty() || !out.m_cloths.offsets.empty())
        out.m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    // With a count of 40 already set and 25 matrices, the target keeps 40; in world space it is
    // set to exactly 25.
    out.m_transformCount = std::max(out.m_transformCount, m_matrixCount);
    if (out.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE)
        out.m_transformCount = m_matrixCount;
}

bool CCombiner::Run(uint32_t* results) {
    ModelGeometry& out = m_target->m_geo;
    const ModelSkeleton& s = m_skeleton->m_skel;
    out.m_headerA = s.m_modelSignature;
    out.m_headerB = s.m_visibilitySignature;
    const size_t n = m_sources.size();
    // Per-source tables are sized before the loop, as Refuse, ReadVisibility and TexturePath index
    // them by source number.
    m_logged.assign(n, false);
    m_geoTracks.resize(n);
    m_cloudTracks.resize(n);
    m_clothTracks.resize(n);
    m_namePaths.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Cleared before the checks, so a source passed over reports 0. An accepted one reports
        // its file flags even if some of its geosets are refused later.
        results[i] = 0;
        const ModelGeometryFile* source = m_sources[i];
        if (!SourceMatches(source) || !SourceUsable(i))
            continue;
        results[i] = source->m_geo.m_fileFlags;
        out.m_flags |= source->m_geo.m_flags & ~MODEL_GEOMETRY_FLAG_EFFECTS;
        out.m_fileFlags |= source->m_geo.m_fileFlags;
        // Reads the tracks that SourceUsable has just filled for this source.
        for (size_t k = 0; k < source->m_geo.m_geoHdrs.size(); ++k)
            AddGeoset(i, source->m_geo.m_geoHdrs[k], m_geoTracks[i][k]);
        AddEffects(i);
    }
    // The order from here is fixed: pools are sized before seams are collected, seams settle
    // before groups are counted, and the limits are checked before anything is written.
    ReserveSeams();
    for (uint32_t c = 0; c < m_combos.size(); ++c)
        CollectVertices(m_combos[c], c);
    SettleSeams();
    NumberGroups();
    MarkBones();
    if (!CheckLimits() || !BuildBoneList()) {
        LogMsgA(2, "Model %S: bones cannot be combined; geometry not recombined",
                ModelNameForLog(m_skeleton->m_name.c_str()).c_str());
        std::fill(results, results + n, 0u);
        // On failure the target goes back to an empty geometry that keeps only its blit filter
        // flag, and every result returns to 0, so nothing half merged is left.
        const uint32_t flags = out.m_flags & MODEL_GEOMETRY_FLAG_BLIT_FILTER;
        out = ModelGeometry{};
        out.m_flags = flags;
        m_target->m_texNames.clear();
        return false;
    }
    MergeActionPoints();
    WriteGeometry();
    // False also when the merge ran through but produced no geoset, cloud or cloth; the results
    // then still hold the flags of the accepted sources.
    return !out.m_geoHdrs.empty() || !out.m_clouds.empty() || !out.m_cloths.offsets.empty();
}

} // namespace IMdlCombine

// The combiner lives for this one call only. results needs room for one entry per source, since
// Run writes an entry for refused sources too.
bool MdlCombine::Combine(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
                         const std::vector<ModelGeometryFile*>& sources,
                         HandleRec* const blitTextures[6], uint32_t* results) {
    return IMdlCombine::CCombiner(target, skeleton, sources, blitTextures).Run(results);
}
