// Readers of the collision stream (11) and of the interface impostor chunk. The stream comes from
// the archive: a record that would run past its chunk stops that chunk, and an unknown plane kind
// stops the plane list (logged) instead of ending the program.
#include <iterator>

#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdlfile.h"

namespace {

// Four 32-bit words, the amount ReadRecord loads. Both loaders step by this size, so the two must
// change together.
constexpr uint32_t COLLISION_RECORD_BYTES = 16;
// Indexed by the kind word from the file, so kind 3 gives 4. The range check uses std::size, so a
// sixth entry would make kind 5 acceptable.
constexpr uint32_t COLLISION_FLAGS[] = {12, 13, 14, 4, 8}; // by plane kind

// A container chunk locked for the life of the object.
class CChunk {
public:
    CChunk(HRiff riff, uint32_t id) : m_riff(riff), m_id(id) {
        m_data = RiffChunkLock(riff, id, &m_bytes);
    }
    ~CChunk() {
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    // A copy would unlock the same chunk a second time.
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;
    // When the lock gave no data the cursor spans zero bytes, so the readers need no separate test
    // for an absent chunk.
    CMdlCursor Cursor() const { return CMdlCursor(m_data, m_data ? m_bytes : 0); }

private:
    HRiff m_riff;
    uint32_t m_id;
    uint32_t m_bytes = 0;
    const uint8_t* m_data = nullptr;
};

// The container of a collision stream, closed on every path.
class CCollisionFile {
public:
    CCollisionFile(uint32_t bytes, const void* data) {
        if (RiffGetType(bytes, data) == MDL_RIFF_TYPE)
            m_riff = RiffOpen(RIFF_OPEN_BORROW, bytes, data);
    }
    ~CCollisionFile() {
        if (m_riff)
            HandleClose(m_riff);
    }
    CCollisionFile(const CCollisionFile&) = delete;
    CCollisionFile& operator=(const CCollisionFile&) = delete;
    HRiff Riff() const { return m_riff; }

private:
    HRiff m_riff = nullptr;
};

ModelCollisionRecord ReadRecord(const uint8_t* p) {
    return {{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8), LoadU32(p + 12)}};
}

// Appends to what the list already holds. A null list skips the chunk.
void AppendRecords(HRiff riff, uint32_t id, uint32_t version,
                   std::vector<ModelCollisionRecord>* out) {
    if (!out)
        return;
    CChunk chunk(riff, id);
    CMdlCursor cur = chunk.Cursor();
    if (cur.U32() != version)
        return;
    // The count is not used to reserve memory. With a count of 3 and 32 bytes left, two records
    // are appended and the third Take ends the loop.
    uint32_t count = cur.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = cur.Take(COLLISION_RECORD_BYTES);
        if (!r)
            return;
        out->push_back(ReadRecord(r));
    }
}

} // namespace

// False means only that the container did not open. An absent chunk or one of another version
// still gives true and leaves its outputs as they were.
bool ModelLoadCollisionData(uint32_t bytes, const void* file, uint32_t* skeletonClassFlags,
                            uint32_t* geometryClassFlags,
                            std::vector<ModelCollisionRecord>* records,
                            std::vector<ModelCollisionRecord>* cylinders) {
    CCollisionFile container(bytes, file);
    if (!container.Riff())
        return false;
    {
        CChunk chunk(container.Riff(), MDL_CHUNK_COLLISION_INFO);
        CMdlCursor cur = chunk.Cursor();
        if (cur.U32() == 1) {
            // The file stores geometry before skeleton, the reverse of the parameter order.
            uint32_t geometry = cur.U32(), skeleton = cur.U32();
            // Both words are read before either output is written, so a short chunk changes
            // neither.
            if (cur.Ok()) {
                if (geometryClassFlags)
                    *geometryClassFlags = geometry;
                if (skeletonClassFlags)
                    *skeletonClassFlags = skeleton;
            }
        }
    }
    AppendRecords(container.Riff(), MDL_CHUNK_COLLISION_RECORDS, 2, records);
    AppendRecords(container.Riff(), MDL_CHUNK_COLLISION_CYLINDERS, 1, cylinders);
    return true;
}

// flags and planeCounts grow together, one entry per group, while planes is flat: a group's planes
// start at the sum of the counts before it. Unlike the lists of ModelLoadCollisionData, these must
// not be null.
bool ModelLoadCollisionPlanes(uint32_t bytes, const void* file, std::vector<uint32_t>* flags,
                              std::vector<uint32_t>* planeCounts,
                              std::vector<ModelCollisionRecord>* planes) {
    CCollisionFile container(bytes, file);
    if (!container.Riff())
        return false;
    // Declared after the container, so it is destroyed first and the chunk is unlocked before the
    // container closes.
    CChunk chunk(container.Riff(), MDL_CHUNK_COLLISION_PLANES);
    CMdlCursor cur = chunk.Cursor();
    if (cur.U32() != 1)
        return true;
    uint32_t count = cur.U32();
    for (uint32_t i = 0; i < count && cur.Ok(); ++i) {
        uint32_t kind = cur.U32(), k = cur.U32();
        // Multiplied in 64 bits: a k of 0x10000001 would wrap to 16 bytes in 32 bits and pass for
        // a single plane.
        const uint8_t* p = cur.Take(uint64_t(k) * COLLISION_RECORD_BYTES);
        if (!p)
            break;
        // Must precede the table lookup. Groups already appended stay in the lists.
        if (kind >= std::size(COLLISION_FLAGS)) {
            LogMsgA(2, "Model: collision plane kind %u is unknown; the plane list ends there",
                    kind);
            break;
        }
        flags->push_back(COLLISION_FLAGS[kind]);
        planeCounts->push_back(k);
        for (uint32_t j = 0; j < k; ++j)
            planes->push_back(ReadRecord(p + j * COLLISION_RECORD_BYTES));
    }
    return true;
}

// The image is not copied: the result points into data and lasts no longer than it does. The
// offset counts from the start of data, and a failure leaves both outputs untouched.
bool ModelReadUiImpostorImage(const uint8_t* data, uint32_t bytes, const uint8_t** image,
                              uint32_t* imageBytes) {
    constexpr uint32_t HEAD_BYTES = 16;
    CMdlCursor cur(data, data ? bytes : 0);
    uint32_t first = cur.U32();
    cur.U32();
    uint32_t third = cur.U32(), offset = cur.U32();
    // An offset equal to bytes is accepted and gives an empty image. The upper bound also keeps
    // the subtraction below from wrapping.
    if (!cur.Ok() || first != 1 || third != 1 || offset < HEAD_BYTES || offset > bytes)
        return false;
    *image = data + offset;
    *imageBytes = bytes - offset;
    return true;
}
