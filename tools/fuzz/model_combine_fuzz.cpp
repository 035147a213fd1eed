// libFuzzer target for the model combination: the input describes a few builder pieces made
// against one composited skeleton (bones, skin groups, seams, detail lists, clouds, visibility
// objects, stamps), then flips bytes of their geometry chunks. Pieces the reader keeps are
// combined; whatever they hold, no assertion fires and the result refers only inside itself.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlcombine.h"
#include "engine/model/mdlfile.h"
#include "fuzz_util.h"
#include "mdlgen.h"

namespace {

constexpr char TARGET[] = "model_combine_fuzz";
constexpr uint32_t BONES = 8;
constexpr uint32_t SIGNATURE = 0x51, VIS_SIGNATURE = 0x52;

// Reads the input a byte at a time and gives zeros once it is used up, so a description cut short
// still completes: counts become zero or their minimum and loops end. Below needs a nonzero n and,
// taking a single byte, cannot return more than 255.
class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Below(uint32_t n) { return Byte() % n; }
    bool Empty() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The skeleton that all pieces are made against. It has no boxes of its own, and its two
// signatures are the ones Piece repeats. Its eight bones and two action points are the limits that
// the pieces' numbers are chosen around.
MdlgenModel Skeleton() {
    MdlgenModel model;
    model.skeletonFlags |= 0x1;
    model.bones.assign(BONES, MdlgenBone{});
    const uint32_t parents[BONES] = {0, 1, 2, 3, 2, 5, 0, 7};
    for (uint32_t b = 0; b < BONES; ++b)
        model.bones[b].flags = parents[b];
    model.boxes.clear();
    model.actionPoints = {{9, {0, 0, 1}, 1}, {10, {0, 0, 1}, 4}};
    model.visTracks = {MdlgenVisTrack{}, MdlgenVisTrack{}};
    model.modelSignature = SIGNATURE;
    model.visibilitySignature = VIS_SIGNATURE;
    return model;
}

MdlgenModel Piece(CInput& in) {
    MdlgenModel model;
    // One byte value in eight gives a piece whose signature differs from the skeleton's.
    model.modelSignature = in.Below(8) ? SIGNATURE : 0x99;
    model.visibilitySignature = VIS_SIGNATURE;
    model.groupedBoxes = in.Below(8) != 0;
    // The same name in two spellings, differing only in case.
    model.textures = {in.Below(2) ? u"a.dds" : u"A.DDS", u"b.dds"};
    model.materials.assign(1 + in.Below(2), MdlgenMaterial{});
    // The last material uses the second texture; when there is just one material, that is the one
    // changed.
    model.materials.back().textureIndex = 1;
    // Compiled materials follow the layered ones; their file list may miss the one named.
    for (uint32_t n = in.Below(3); n; --n) {
        MdlgenBinaryMaterial binary;
        // The file list below holds at most one name, so index 1 is always past it, and index 0 is
        // too when the list is empty.
        binary.nameIndex = uint8_t(in.Below(2));
        // Texture numbers run from 0 to 2 while the piece has two textures, so 2 is deliberately
        // out of range.
        for (uint32_t t = in.Below(3); t; --t)
            binary.textures.push_back(uint8_t(in.Below(3)));
        for (uint32_t c = in.Below(3); c; --c)
            binary.constants.push_back(in.Below(3));
        model.binaryMaterials.push_back(binary);
    }
    if (in.Below(4))
        model.materialFiles = {in.Below(2) ? u"a.omat" : u"A.OMAT"};
    // Boxes number both sorts in one run, layered first: with two layered and one compiled, 2 is
    // the compiled one. At least one layered material exists, so Below never divides by zero.
    const uint32_t materials = uint32_t(model.materials.size() + model.binaryMaterials.size());
    model.boxes.assign(1 + in.Below(3), MdlgenBox{});
    model.boxSeams.resize(model.boxes.size());
    model.boxGroups.resize(model.boxes.size());
    model.boxLevels.resize(model.boxes.size());
    for (size_t i = 0; i < model.boxes.size(); ++i) {
        MdlgenBox& box = model.boxes[i];
        box.material = uint16_t(in.Below(materials));
        // BONES + 1 allows the value 8, one past the last bone, here and in the groups below.
        box.bone = in.Below(BONES + 1);
        for (uint32_t n = in.Below(6); n; --n)
            model.boxGroups[i].push_back(in.Below(BONES + 1));
        // Whole triangles, from 3 to 120 indices a level.
        for (uint32_t& count : model.boxLevels[i])
            count = 3 * (1 + in.Below(40));
        // Seam vertices strictly increase and stay below 24: starting at 20 with steps of 3 gives
        // 20 and 23, and 26 ends the loop even if more were asked for.
        for (uint32_t v = in.Below(24), n = in.Below(6); n && v < 24; --n, v += 1 + in.Below(4))
            model.boxSeams[i].push_back({v, in.Below(4), in.Below(4)});
    }
    if (in.Below(3) == 0) {
        MdlgenCloud cloud;
        // Ranges from -1 to 8. The cast comes before the subtraction so that a zero byte gives -1
        // and not a huge unsigned number.
        cloud.transform = int32_t(in.Below(BONES + 2)) - 1;
        for (uint32_t n = 1 + in.Below(3); n; --n) {
            MdlgenEmitter emitter;
            emitter.bone = in.Below(BONES + 1);
            cloud.emitters.push_back(emitter);
        }
        model.clouds = {cloud};
    }
    for (uint32_t n = in.Below(3); n; --n)
        model.visLists.push_back({{in.Below(6), in.Below(4)}});
    return model;
}

// Takes the chunk by value, flips up to three of its bytes and reads it. Returns null when the
// reader refuses the result, which is an ordinary outcome that the caller skips. A zero mask
// leaves its byte unchanged.
std::unique_ptr<ModelGeometryFile> ReadPiece(std::vector<uint8_t> chunk, CInput& in,
                                             uint32_t textures,
                                             const std::vector<std::u16string>& materialNames) {
    for (uint32_t n = in.Below(4); n && !chunk.empty(); --n) {
        const uint32_t at = (in.Byte() | in.Byte() << 8) % uint32_t(chunk.size());
        chunk[at] ^= uint8_t(in.Byte());
    }
    auto file = std::make_unique<ModelGeometryFile>(u"piece");
    if (ModelReadGeometry(chunk.data(), uint32_t(chunk.size()), textures, &file->m_geo) !=
        MdlCode::Ok)
        return nullptr;
    // The reader is handed only m_geo, so the name tables are filled in here; two texture names
    // match the count passed to it.
    file->m_texNames = {u"a.dds", u"b.dds"};
    file->m_materialNames = materialNames;
    return file;
}

// Follows the offsets and indices of the combined model and stops the fuzzer at the first that
// leads outside its table or data.
void Check(const ModelGeometryFile& target, const ModelSkeletonFile& skeleton) {
    const ModelGeometry& g = target.m_geo;
    const uint64_t size = g.m_data.size();
    const ModelSkeleton& s = skeleton.m_skel;
    for (const ModelGeosetRec& r : g.m_geoHdrs) {
        // Widened to 64 bits, so a large count cannot wrap round to a small sum and pass.
        if (r.vertexOffset + uint64_t(r.vertexCount) * GrFvfVertexBytes(r.format) > size ||
            r.groupCount > 256)
            FuzzFail(TARGET, "a combined geoset refers past its data");
        for (int level = 0; level < 3; ++level)
            for (uint32_t i = 0; i < r.indexCount[level]; ++i)
                if (LoadU16(g.m_data.data() + r.indexOffset[level] + 2 * i) >= r.vertexCount)
                    FuzzFail(TARGET, "an index past the combined vertices");
        if (r.material >= g.m_materials.size() + g.m_binaryMaterials.size())
            FuzzFail(TARGET, "a combined geoset past its materials");
        for (uint32_t i = 0; i < r.transformTableCount; ++i)
            if (LoadU32(g.m_data.data() + r.transformTableOffset + 4 * i) >= g.m_transformCount)
                FuzzFail(TARGET, "a skin group past the matrices");
    }
    uint32_t binaryTextures = 0;
    for (const ModelBinaryMaterialRec& m : g.m_binaryMaterials) {
        // The counts of all materials together must use up the texture table exactly: materials
        // with 2 and 1 need three records, no more and no fewer.
        binaryTextures += m.extra;
        if (m.nameIndex >= target.m_materialNames.size() ||
            uint64_t(m.firstConstant) + m.constantCount > g.m_constantIds.size())
            FuzzFail(TARGET, "a binary material past its tables");
    }
    if (binaryTextures != g.m_binaryTextures.size())
        FuzzFail(TARGET, "binary textures that do not add up");
    for (const ModelTextureRec& t : g.m_binaryTextures)
        if ((t.fileIndex & 0x7F) >= target.m_texNames.size())
            FuzzFail(TARGET, "a binary texture past the names");
    for (uint32_t name : g.m_constantNames)
        if (name >= size || std::find(g.m_data.begin() + name, g.m_data.end(), 0) == g.m_data.end())
            FuzzFail(TARGET, "a constant name past the data");
    for (const ModelEmitterRec& e : g.m_emitters)
        if (e.offset + 80ull > size || e.cloud >= g.m_clouds.size() ||
            g.m_data[e.offset + 16] >= s.m_actionPoints.size())
            FuzzFail(TARGET, "an emitter past its points");
    for (const ModelActionPointRec& p : s.m_actionPoints)
        if (p.bone >= s.m_bones.size())
            FuzzFail(TARGET, "an action point past the bones");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    CInput in(data, size);
    // The bytes are built once, but each input reads its own skeleton from them, because Combine
    // gets it by non-const pointer.
    static const std::vector<uint8_t> s_skeleton = MdlgenSkeleton(Skeleton());
    ModelSkeletonFile skeleton(u"skeleton");
    if (ModelReadSkeleton(s_skeleton.data(), uint32_t(s_skeleton.size()), ModelNameCounts{},
                          &skeleton.m_skel) != MdlCode::Ok)
        FuzzFail(TARGET, "the builder's skeleton does not read");
    std::vector<std::unique_ptr<ModelGeometryFile>> pieces;
    std::vector<ModelGeometryFile*> sources;
    // Stops early when the input runs out, so an empty input makes no pieces and Combine is called
    // with none.
    for (uint32_t n = 1 + in.Below(4); n && !in.Empty(); --n) {
        const MdlgenModel model = Piece(in);
        auto piece = ReadPiece(MdlgenGeometry(model), in, uint32_t(model.textures.size()),
                               model.materialFiles);
        if (!piece)
            continue;
        // `pieces` owns the files and `sources` borrows them. Moving a unique_ptr does not move
        // its object, so the pointers hold when the vector grows.
        sources.push_back(piece.get());
        pieces.push_back(std::move(piece));
    }
    ModelGeometryFile target(u"");
    target.m_geo.m_flags = in.Below(4) ? 0 : MODEL_GEOMETRY_FLAG_BLIT_FILTER;
    HandleRec* const blit[6] = {};
    // One result for each source kept, not for each piece described.
    std::vector<uint32_t> results(sources.size());
    // A refused combination is a valid answer; the target is checked only after success.
    if (MdlCombine::Combine(&target, &skeleton, sources, blit, results.data()))
        Check(target, skeleton);
    return 0;
}
