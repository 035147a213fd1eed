/*
 * Expands a stored model file into two RIFF files, a main one and one with collision data, and
 * writes each to its own stream of the same file id. ModelRebloatFile drives the run: it opens the
 * streams, calls ModelExpandChunks, saves both results and, for a UI impostor, copies the image
 * chunks to further streams. Its progress is kept in a ModelRebloatState, so a caller can spread
 * the work over two calls. The chunk steps share one Result, and early steps supply flags and
 * cylinders to later ones, so their order matters. One failed chunk keeps both expanded streams
 * from being written.
 */
#include "engine/model/mdldecomp.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlexpclass.h"
#include "engine/model/mdlfile.h"

namespace {

// Both the version demanded of stored chunks and the one written at the head of the collision info
// and cylinder chunks.
constexpr uint32_t VERSION_WORD = 1;
constexpr uint32_t COLLISION_RECORDS_VERSION = 2;
// Size of one flat collision record and also of one inner entry of a planes record.
constexpr uint32_t DECOMP_COLLISION_RECORD_BYTES = 16;
constexpr uint32_t CHECKSUM_SEED = 0xA20B56F5;
constexpr uint32_t ABSENT_GEOMETRY_BYTES = 4; // a 3000 chunk this short counts as absent

// A stored chunk held locked for one step; data is null when the chunk is absent or empty.
class CStoredChunk {
public:
    CStoredChunk(HRiff riff, uint32_t id) : m_riff(riff), m_id(id) {
        m_data = RiffChunkLock(riff, id, &m_bytes);
        // A failed lock resets the size to 0, so steps that test only Bytes() treat an absent
        // chunk like one that is too short.
        if (!m_data)
            m_bytes = 0;
    }
    ~CStoredChunk() {
        if (m_data)
            RiffChunkUnlock(m_riff, m_id);
    }
    // A copy would unlock the same chunk a second time.
    CStoredChunk(const CStoredChunk&) = delete;
    CStoredChunk& operator=(const CStoredChunk&) = delete;

    const uint8_t* Data() const { return m_data; }
    const uint8_t* End() const { return m_data + m_bytes; }
    uint32_t Bytes() const { return m_bytes; }

private:
    HRiff m_riff;
    uint32_t m_id;
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
};

// An output chunk open for writing for one step.
class COutChunk {
public:
    COutChunk(HRiff riff, uint32_t id) : m_riff(riff), m_id(id) {
        m_out = RiffChunkBeginWrite(riff, id);
    }
    // Ends the write on every way out of a step, including the early returns after Fail.
    ~COutChunk() { RiffChunkEndWrite(m_riff, m_id); }
    COutChunk(const COutChunk&) = delete;
    COutChunk& operator=(const COutChunk&) = delete;

    TArray<uint8_t>* Out() { return m_out; }
    void U32(uint32_t value) {
        uint8_t word[4];
        StoreU32(word, value);
        m_out->Append(word, 4);
    }
    void Bytes(const uint8_t* data, uint32_t bytes) {
        if (bytes)
            m_out->Append(data, bytes);
    }

private:
    HRiff m_riff;
    uint32_t m_id;
    TArray<uint8_t>* m_out;
};

// Shared by all steps of one ModelExpandChunks run. ok only ever goes from 1 to 0, so a later good
// chunk cannot hide an earlier failure.
struct Result {
    const char16_t* idPath;
    uint32_t ok = 1;
    // Takes the stored chunk's id for the log and empties the output chunk. It must run while the
    // input is still locked, as the checksum reads its bytes.
    void Fail(uint32_t chunkId, COutChunk& out, const CStoredChunk& in, uint32_t flags) {
        ModelDecompReportFailure(idPath, chunkId, out.Out(), in.Bytes(), in.Data(), flags);
        ok = 0;
    }
};

// Chunks that keep the bytes after a version word 1 (3006 keeps the word as well).
void CopyAfterVersion(Result& result, HRiff stored, uint32_t storedId, HRiff expanded,
                      uint32_t expandedId, bool keepWord) {
    CStoredChunk in(stored, storedId);
    if (!in.Data())
        return;
    // Opened before the check because Fail needs an output array to clear; an absent input has
    // already returned, so it starts no output chunk.
    COutChunk out(expanded, expandedId);
    // The size test comes first so that a chunk under 4 bytes is never read as a word. A 12-byte
    // chunk starting with 1 gives 8 bytes of output, or all 12 with keepWord.
    if (in.Bytes() < 4 || LoadU32(in.Data()) != VERSION_WORD) {
        result.Fail(storedId, out, in, 0);
        return;
    }
    if (keepWord)
        out.U32(VERSION_WORD);
    out.Bytes(in.Data() + 4, in.Bytes() - 4);
}

void ExpandGeometryChunk(Result& result, HRiff stored, HRiff expanded, uint32_t* classFlags) {
    *classFlags = 0;
    CStoredChunk in(stored, MDL_STORED_GEOMETRY);
    if (in.Bytes() <= ABSENT_GEOMETRY_BYTES)
        return;
    COutChunk out(expanded, MDL_CHUNK_GEOMETRY);
    if (!ModelExpandGeometry(in.Data(), in.End(), out.Out(), classFlags))
        result.Fail(MDL_STORED_GEOMETRY, out, in, *classFlags);
}

// By-products of the class data that other chunks need: flags go to the collision info, cylinders
// to the collision file and merged names to the main file. The counts are numbers of items, while
// the arrays hold their raw bytes.
struct ClassDataResult {
    uint32_t flags = 0, cylinderCount = 0, mergedCount = 0;
    TArray<uint8_t> cylinders, mergedNames;
};

void ExpandClassDataChunk(Result& result, HRiff stored, HRiff expanded, ClassDataResult* r) {
    CStoredChunk in(stored, MDL_STORED_CLASS_DATA);
    if (!in.Data())
        return;
    COutChunk out(expanded, MDL_CHUNK_SKELETON);
    if (!ModelExpandClassData(in.Data(), in.End(), out.Out(), result.idPath, &r->flags,
                              &r->cylinderCount, stored, &r->cylinders, &r->mergedCount,
                              &r->mergedNames)) {
        result.Fail(MDL_STORED_CLASS_DATA, out, in, r->flags);
        // Zero counts make WriteCylinders and WriteMergedNames write nothing, so half-filled
        // arrays are not used after a failure. The flags are kept.
        r->cylinderCount = 0;
        r->mergedCount = 0;
    }
}

// 4008: the merged animation files' names, after their count.
void WriteMergedNames(HRiff expanded, const ClassDataResult& r) {
    if (!r.mergedCount)
        return;
    COutChunk out(expanded, MDL_CHUNK_LINEAGE_NAMES);
    out.U32(r.mergedCount);
    out.Bytes(r.mergedNames.Ptr(), r.mergedNames.Count());
}

void WriteCylinders(HRiff collision, const ClassDataResult& r) {
    if (!r.cylinderCount)
        return;
    COutChunk out(collision, MDL_CHUNK_COLLISION_CYLINDERS);
    out.U32(VERSION_WORD);
    out.U32(r.cylinderCount);
    out.Bytes(r.cylinders.Ptr(), r.cylinders.Count());
}

void CopyCollisionRecords(Result& result, HRiff stored, HRiff collision) {
    CStoredChunk in(stored, MDL_STORED_COLLISION_RECORDS);
    // Too short for the version and count words: skipped without counting as a failure. This also
    // keeps Bytes() - 8 below from wrapping.
    if (in.Bytes() < 8)
        return;
    COutChunk out(collision, MDL_CHUNK_COLLISION_RECORDS);
    const uint32_t count = LoadU32(in.Data() + 4);
    // The product needs 64 bits: a count of 0x10000000 times 16 would wrap to 0 in 32 bits and
    // pass the test.
    if (LoadU32(in.Data()) != COLLISION_RECORDS_VERSION ||
        uint64_t(count) * DECOMP_COLLISION_RECORD_BYTES > in.Bytes() - 8) {
        result.Fail(MDL_STORED_COLLISION_RECORDS, out, in, 0);
        return;
    }
    // Copies just what the count covers: 2 records give 8 + 32 = 40 bytes, and trailing bytes are
    // dropped. The check above keeps this 32-bit sum in range.
    out.Bytes(in.Data(), 8 + count * DECOMP_COLLISION_RECORD_BYTES);
}

// {1, n != 0, n x {u32, u32 k, k x 16 bytes}}, copied up to the end of the n-th record.
void CopyCollisionPlanes(Result& result, HRiff stored, HRiff collision) {
    CStoredChunk in(stored, MDL_STORED_COLLISION_PLANES);
    if (in.Bytes() <= 4)
        return;
    COutChunk out(collision, MDL_CHUNK_COLLISION_PLANES);
    const uint32_t bytes = in.Bytes();
    bool ok = bytes >= 8 && LoadU32(in.Data()) == VERSION_WORD && LoadU32(in.Data() + 4) != 0;
    // End of the part accepted so far, in 64 bits because one record's k times 16 can pass 32
    // bits. With n = 1 and k = 6 it goes from 8 to 8 + 8 + 96 = 112, and 112 bytes are copied.
    uint64_t at = 8;
    for (uint32_t i = 0, n = ok ? LoadU32(in.Data() + 4) : 0; ok && i < n; ++i) {
        // The record's 8-byte head must fit before k is read from it; the second test then makes
        // sure that its entries fit too.
        ok = at + 8 <= bytes;
        if (ok) {
            at += 8 + uint64_t(LoadU32(in.Data() + at + 4)) * DECOMP_COLLISION_RECORD_BYTES;
            ok = at <= bytes;
        }
    }
    if (!ok) {
        result.Fail(MDL_STORED_COLLISION_PLANES, out, in, 0);
        return;
    }
    out.Bytes(in.Data(), uint32_t(at));
}

void WriteCollisionInfo(HRiff collision, uint32_t geometryFlags, uint32_t classFlags) {
    // Written on every run, even when both flag words are 0 or the collision file gets no other
    // chunk.
    COutChunk out(collision, MDL_CHUNK_COLLISION_INFO);
    out.U32(VERSION_WORD);
    out.U32(geometryFlags);
    out.U32(classFlags);
}

void WriteStream(uint32_t fileId, unsigned stream, const uint8_t* data, uint32_t bytes) {
    HFile file = FileOpenIdStream(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, data, bytes);
    HandleClose(file);
}

void WriteChunkToStream(uint32_t fileId, unsigned stream, const CStoredChunk& chunk) {
    WriteStream(fileId, stream, chunk.Data(), chunk.Bytes());
}

// Opens what the first step needs; false when a stream cannot be opened for writing.
bool OpenRun(ModelRebloatState* state, uint32_t fileId, uint32_t bytes, const uint8_t* data) {
    // A non-null expandedFile also tells ModelRebloatFile that the first step has been opened, so
    // a second call does not come here again.
    state->expandedFile =
        FileOpenIdStream(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    if (!state->expandedFile)
        return false;
    FileIdToPath(fileId, state->idPath);
    // Kept in the state because the second step reads the impostor chunks through this handle, not
    // through the data passed to that call.
    state->stored = RiffOpen(RIFF_OPEN_BORROW, bytes, data);
    state->expanded = RiffCreate(state->storedType);
    state->collisionFile =
        FileOpenIdStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
    // Handles opened so far stay in the state on failure; FinishRun closes them.
    if (!state->collisionFile || !state->stored || !state->expanded)
        return false;
    state->collision = RiffCreate(MDL_RIFF_TYPE);
    return true;
}

// Expands, then writes both streams only when every chunk expanded: a stream 2 without a
// failed chunk would be taken as final by the loader and never expanded again.
void ExpandAndWrite(ModelRebloatState* state) {
    if (!ModelExpandChunks(state->idPath, state->stored, state->expanded, state->collision))
        state->failed = 1;
    if (state->failed)
        return;
    // The saved bytes double as a progress mark: once expandedBytes is not empty, ModelRebloatFile
    // does not expand again.
    RiffSave(state->expanded, &state->expandedBytes);
    RiffSave(state->collision, &state->collisionBytes);
    // Both streams are made again from stream 0 whenever they are missing: they are kept
    // uncompressed, as compressing them took most of the expansion's time.
    FileWriteRaw(state->expandedFile, state->expandedBytes.Ptr(), state->expandedBytes.Count());
    FileWriteRaw(state->collisionFile, state->collisionBytes.Ptr(), state->collisionBytes.Count());
}

uint32_t FinishRun(ModelRebloatState* state, ModelRebloatState** statePointer) {
    // Read before the state is deleted below.
    const uint32_t result = state->failed ? 0 : 1;
    HandleCloseIfOpen(state->expanded);
    HandleCloseIfOpen(state->expandedFile);
    HandleCloseIfOpen(state->collision);
    HandleCloseIfOpen(state->collisionFile);
    HandleCloseIfOpen(state->stored);
    delete state;
    // Clearing the caller's pointer marks the run as over, so the next call with it starts a new
    // one.
    if (statePointer)
        *statePointer = nullptr;
    return result;
}

} // namespace

// Without a state pointer all work is done in one call. With one, a UI impostor takes two: the
// first expands and returns 1 with the pointer set, the second unpacks the images and clears it.
// Other files finish in the first call, so a caller must look at the pointer, not just the result,
// to know whether to call again.
uint32_t ModelRebloatFile(uint32_t fileId, uint32_t bytes, const uint8_t* data,
                          ModelRebloatState** statePointer) {
    ModelRebloatState* state = statePointer ? *statePointer : nullptr;
    // Only the first call of a stepped run gets here; the second step and calls without a state
    // pointer leave the failure record alone.
    if (statePointer && !state)
        ModelForgetFailedExpansion(fileId); // the downloader brings a new file
    if (!state) {
        state = new ModelRebloatState;
        state->expandedBytes.SetGrowChunk(256);
        state->collisionBytes.SetGrowChunk(256);
        if (statePointer)
            *statePointer = state;
    }
    bool expandedNow = false;
    if (!state->expandedFile) {
        state->storedType = RiffGetType(bytes, data);
        // Any other type ends the run before a stream is opened and without setting failed.
        if (state->storedType != MDL_RIFF_TYPE && state->storedType != MDL_RIFF_TYPE_UI_IMPOSTOR)
            return FinishRun(state, statePointer);
        // Streams that cannot be written leave the file unexpanded: a failure, not a success.
        if (!OpenRun(state, fileId, bytes, data)) {
            state->failed = 1;
            return FinishRun(state, statePointer);
        }
    }
    if (!state->expandedBytes.Count() && !state->failed) {
        ExpandAndWrite(state);
        expandedNow = true;
    }
    const bool impostor = state->storedType == MDL_RIFF_TYPE_UI_IMPOSTOR;
    // Pauses only in the call that did the expansion. In the next one expandedNow is false, so
    // control falls through to the unpacking and FinishRun.
    if (statePointer && expandedNow && impostor && !state->failed)
        return 1; // the impostor images are the second step
    if (impostor && !state->failed)
        ModelUnpackUiImpostorStreams(fileId, state->stored);
    return FinishRun(state, statePointer);
}

// Runs every step even after one fails, so the log names each bad chunk of the file in one go; the
// return value is 0 if any of them failed.
uint32_t ModelExpandChunks(const char16_t idPath[], HRiff stored, HRiff expanded, HRiff collision) {
    Result result{idPath};
    uint32_t geometryFlags = 0;
    ClassDataResult classData;
    ExpandGeometryChunk(result, stored, expanded, &geometryFlags);
    CopyAfterVersion(result, stored, MDL_STORED_TEXTURE_NAMES, expanded, MDL_CHUNK_TEXTURE_NAMES,
                     false);
    CopyAfterVersion(result, stored, MDL_STORED_SOUND_NAMES, expanded, MDL_CHUNK_SOUND_NAMES,
                     false);
    CopyAfterVersion(result, stored, MDL_STORED_MATERIAL_NAMES, expanded, MDL_CHUNK_MATERIAL_NAMES,
                     false);
    CopyAfterVersion(result, stored, MDL_STORED_EVENT_MODEL_NAMES, expanded,
                     MDL_CHUNK_EVENT_MODEL_NAMES, false);
    CopyAfterVersion(result, stored, MDL_STORED_CHUNK_3006, expanded, MDL_CHUNK_4009, true);
    // Has to come before the merged names, the collision info and the cylinders, which are all
    // written from classData.
    ExpandClassDataChunk(result, stored, expanded, &classData);
    WriteMergedNames(expanded, classData);
    WriteCollisionInfo(collision, geometryFlags, classData.flags);
    CopyCollisionRecords(result, stored, collision);
    WriteCylinders(collision, classData);
    CopyCollisionPlanes(result, stored, collision);
    return result.ok;
}

// Identifies the failing input in the log. Bits shifted out at the top are lost: for the single
// byte 1, b ^ (b << 2) is 5, the seed becomes 0xA20B56F0, and the shift gives 0x4416ADE0. Empty
// input returns the seed.
uint32_t ModelDecompChecksum(uint32_t bytes, const uint8_t* data) {
    uint32_t h = CHECKSUM_SEED;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t b = data[i];
        h = (h ^ (b ^ (b << 2))) << 1;
    }
    return h;
}

void ModelDecompReportFailure(const char16_t idPath[], uint32_t chunkId, TArray<uint8_t>* out,
                              uint32_t bytes, const uint8_t* data, uint32_t flags) {
    ASSERT(out);
    FileName name;
    FileNameInit(&name, idPath);
    LogMsgA(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", name.text, chunkId, bytes,
            flags);
    LogMsgA(2, "checksum %x", ModelDecompChecksum(bytes, data));
    // Throws away what the failed step had already appended, so no partly expanded data stays in
    // the output chunk.
    out->Clear();
}

// The image is required and the mask is optional: 0 means that there was no image chunk, and in
// that case the mask is not looked at.
uint32_t ModelUnpackUiImpostorStreams(uint32_t fileId, HRiff stored) {
    {
        // The inner scope unlocks the image before the mask is locked.
        CStoredChunk image(stored, MDL_CHUNK_UI_IMPOSTOR);
        if (!image.Data())
            return 0;
        WriteChunkToStream(fileId, MDL_STREAM_UI_IMPOSTOR, image);
    }
    CStoredChunk mask(stored, MDL_CHUNK_UI_IMPOSTOR_MASK);
    if (mask.Data())
        WriteChunkToStream(fileId, MDL_STREAM_UI_IMPOSTOR_MASK, mask);
    return 1;
}

// Unpacks the impostor images straight from a file id, with no expansion and no ModelRebloatState.
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    uint32_t bytes = 0;
    // An empty file is not locked; it ends in the same log line as a failed lock. A file that
    // locks but does not open as a RIFF returns 0 without a log line.
    const uint8_t* data = FileGetSize(file) ? FileLock(file, &bytes) : nullptr;
    uint32_t result = 0;
    if (!data || !bytes) {
        LogMsgA(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (HRiff stored = RiffOpen(RIFF_OPEN_BORROW, bytes, data)) {
        result = ModelUnpackUiImpostorStreams(fileId, stored);
        // Closed before the unlock below, since the RIFF was opened on the locked bytes.
        HandleClose(stored);
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return result;
}
