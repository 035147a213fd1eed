/*
 * Sorts a received file by its first bytes and passes it to the engine module that expands that
 * type. The type is worked out again from the data on each call, so nothing is kept here between
 * calls. What has to survive from one slice to the next sits in the caller's job, and the caller
 * passes the same data until the job stops running.
 */
#include "hv/download/dnbloat.h"

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"

#include <cstring>

namespace {

// Indexed by what RiffGetType returns, so the order of the entries matters. Container numbers and
// file types differ: container 2 is DN_FILE_TYPE_MODEL, which is 4.
constexpr unsigned CONTAINER_FILE_TYPE[RIFF_TYPES] = {
    DN_FILE_TYPE_PLAIN,          // not a container
    DN_FILE_TYPE_SERVER_MAP,     // 1
    DN_FILE_TYPE_MODEL,          // 2
    DN_FILE_TYPE_MAP,            // 3
    DN_FILE_TYPE_REFUSED,        // 4
    DN_FILE_TYPE_MODEL_ANIM,     // 5
    DN_FILE_TYPE_REFUSED,        // 6
    DN_FILE_TYPE_REFUSED,        // 7
    DN_FILE_TYPE_CONTAINER_PLAIN // 8
};

// Signatures as LoadU32 gives them, first byte lowest: 0x4F is 'O', 0x54 is 'T'.
constexpr uint32_t SIGNATURE_OTEX = 0x5845544F;
constexpr uint32_t SIGNATURE_OTTX = 0x5854544F;

// Nonzero on success; the slices of a running job are left in *job.
uint32_t Expand(unsigned type, uint32_t fileId, uint32_t bytes, const uint8_t* data,
                TArray<uint8_t>* newBytes, FcBloatJob* job) {
    switch (type) {
    case DN_FILE_TYPE_PLAIN:
    case DN_FILE_TYPE_CONTAINER_PLAIN:
        return 1;
    case DN_FILE_TYPE_TEXTURE:
        return GrImageBloat(bytes, data, newBytes, job ? &job->image : nullptr);
    // A map takes no job, so it is expanded whole in one call even when the caller offers slices.
    case DN_FILE_TYPE_MAP:
        return MapRebloatFromData(fileId, bytes, data, nullptr, nullptr, 0) ? 1 : 0;
    case DN_FILE_TYPE_MODEL:
    case DN_FILE_TYPE_MODEL_ANIM:
        return ModelRebloatFile(fileId, bytes, data, job ? &job->model : nullptr);
    case DN_FILE_TYPE_TERRAIN_TEXTURE:
        // A tile texture that does not convert is stored as received; the terrain then shows
        // its substitute.
        MapConvertTileTexture(data, bytes, newBytes);
        return 1;
    default:
        // Clients are never sent these; storing one would put server data where the
        // engine reads its own.
        LogMsgA(2, "File %#x of a type clients do not receive (%u)", fileId, type);
        return 0;
    }
}

bool BeginsWith(const TArray<uint8_t>& newBytes, uint32_t bytes, const uint8_t* data) {
    return newBytes.Count() >= bytes && (!bytes || !std::memcmp(newBytes.Ptr(), data, bytes));
}

} // namespace

unsigned DnBloatGetFileType(uint32_t bytes, const uint8_t* data) {
    const unsigned container = RiffGetType(bytes, data);
    if (container != RIFF_TYPE_INVALID)
        return CONTAINER_FILE_TYPE[container];
    // LoadU32 reads four bytes, so a shorter file is plain whatever it holds.
    if (bytes < 4)
        return DN_FILE_TYPE_PLAIN;
    const uint32_t signature = LoadU32(data);
    if (signature == SIGNATURE_OTEX)
        return DN_FILE_TYPE_TEXTURE;
    if (signature == SIGNATURE_OTTX)
        return DN_FILE_TYPE_TERRAIN_TEXTURE;
    return DN_FILE_TYPE_PLAIN;
}

unsigned FcBloatClass(uint32_t bytes, const uint8_t* data) {
    if (DnBloatGetFileType(bytes, data) == DN_FILE_TYPE_MAP)
        return FC_BLOAT_CLASS_GAME_THREAD | FC_BLOAT_CLASS_HEAVY;
    return 0;
}

bool FcBloatRunning(const FcBloatJob& job) {
    return job.image || job.model;
}

void FcBloat(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t* error,
             TArray<uint8_t>* newBytes, FcBloatJob* job) {
    *error = 0;
    const unsigned type = DnBloatGetFileType(bytes, data);
    const uint32_t result = Expand(type, fileId, bytes, data, newBytes, job);
    // While slices are left, the result is no verdict yet: *error stays 0 and the caller calls
    // again.
    if (job && FcBloatRunning(*job))
        return;
    if (!result) {
        *error = 1;
        return;
    }
    // Only logged: *error stays 0 and the caller still gets the new bytes.
    if (newBytes->Count() && !BeginsWith(*newBytes, bytes, data))
        LogMsgA(2, "Bloating mismatch %#x type %u", fileId, type);
}
