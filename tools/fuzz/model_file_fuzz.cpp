// libFuzzer target for expanded model files as a loose file holds them: the name lists, the
// geometry and skeleton chunks, and the collision readers over the same container. Whatever
// the file holds, each reader answers a code; a record it keeps refers only inside its data.
#include <cstdint>
#include <vector>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "fuzz_util.h"

namespace {

constexpr char TARGET[] = "model_file_fuzz";

uint32_t ListLength(HRiff riff, uint32_t id) {
    uint32_t bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, id, &bytes);
    if (!data)
        return 0;
    uint32_t count = uint32_t(ModelReadStringList(data, bytes).size());
    RiffChunkUnlock(riff, id);
    return count;
}

void CheckGeometry(const ModelGeometry& g) {
    const uint64_t size = g.m_data.size();
    for (const ModelGeosetRec& s : g.m_geoHdrs) {
        uint64_t vertexEnd = s.vertexOffset + uint64_t(s.vertexCount) * GrFvfVertexBytes(s.format);
        if (s.indexOffset[0] + uint64_t(s.indexCount[0]) * 2 > size || vertexEnd > size ||
            s.seamOffset + uint64_t(s.seamCount) * 12 > size)
            FuzzFail(TARGET, "a geoset refers past its chunk");
    }
    for (const ModelEmitterRec& e : g.m_emitters)
        if (e.offset + 80ull > size || e.cloud >= g.m_clouds.size())
            FuzzFail(TARGET, "an emitter refers past its block");
}

void CheckSkeleton(const ModelSkeleton& s) {
    if (!s.m_data.empty() && (s.m_bones.empty() || s.m_sequences.empty()))
        FuzzFail(TARGET, "a kept skeleton without bones or sequences");
    if (!s.m_data.empty() && !(s.m_impostorDistance > 0))
        FuzzFail(TARGET, "a kept skeleton without an impostor distance");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24))
        return 0;
    HRiff riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(size), data);
    if (riff) {
        uint32_t textures = ListLength(riff, MDL_CHUNK_TEXTURE_NAMES);
        ModelNameCounts names{ListLength(riff, MDL_CHUNK_SOUND_NAMES),
                              ListLength(riff, MDL_CHUNK_LINEAGE_NAMES),
                              ListLength(riff, MDL_CHUNK_EVENT_MODEL_NAMES)};
        uint32_t bytes = 0;
        if (const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_GEOMETRY, &bytes)) {
            ModelGeometry geometry;
            if (ModelReadGeometry(chunk, bytes, textures, &geometry) == MdlCode::Ok)
                CheckGeometry(geometry);
            RiffChunkUnlock(riff, MDL_CHUNK_GEOMETRY);
        }
        if (const uint8_t* chunk = RiffChunkLock(riff, MDL_CHUNK_SKELETON, &bytes)) {
            ModelSkeleton skeleton;
            if (ModelReadSkeleton(chunk, bytes, names, &skeleton) == MdlCode::Ok)
                CheckSkeleton(skeleton);
            RiffChunkUnlock(riff, MDL_CHUNK_SKELETON);
        }
        HandleClose(riff);
    }
    std::vector<ModelCollisionRecord> records, cylinders, planes;
    std::vector<uint32_t> flags, counts;
    ModelLoadCollisionData(uint32_t(size), data, nullptr, nullptr, &records, &cylinders);
    ModelLoadCollisionPlanes(uint32_t(size), data, &flags, &counts, &planes);
    if (flags.size() != counts.size())
        FuzzFail(TARGET, "plane flags and counts disagree");
    return 0;
}
