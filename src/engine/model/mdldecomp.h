// The stored model form and its expansion. A model file travels as a chunk container of
// stored chunks (3000-3009, and 4003/4010 for type 5) in stream 0; the expansion writes the
// drawing and class chunks to stream 2, the collision chunks to stream 11 and a type-5 file's
// two impostor images to streams 1 and 12. Every value read from a stored file is bounded:
// a malformed chunk fails (logged with its checksum) and a run with any failed chunk writes
// neither stream, so the loader never settles on a half-expanded model. The expansion keeps
// no process-wide state: the downloader's worker and the game thread may run it at once.
#pragma once

#include <cstdint>

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/services/riff.h"

// Stored chunks.
constexpr uint32_t MDL_STORED_GEOMETRY = 3000;
constexpr uint32_t MDL_STORED_CLASS_DATA = 3001;
constexpr uint32_t MDL_STORED_COLLISION_RECORDS = 3002;
constexpr uint32_t MDL_STORED_TEXTURE_NAMES = 3003;
constexpr uint32_t MDL_STORED_SOUND_NAMES = 3004;
constexpr uint32_t MDL_STORED_ANIMATION_FILES = 3005;
constexpr uint32_t MDL_STORED_CHUNK_3006 = 3006;
constexpr uint32_t MDL_STORED_COLLISION_PLANES = 3007;
constexpr uint32_t MDL_STORED_MATERIAL_NAMES = 3008;
constexpr uint32_t MDL_STORED_EVENT_MODEL_NAMES = 3009;
constexpr uint32_t MDL_CHUNK_4009 = 4009;
constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR_MASK = 4010; // type 5: the second impostor image

// Archive streams of a model file id.
constexpr unsigned MDL_STREAM_STORED = 0;
constexpr unsigned MDL_STREAM_UI_IMPOSTOR = 1;
constexpr unsigned MDL_STREAM_EXPANDED = 2;
constexpr unsigned MDL_STREAM_COLLISION = 11;
constexpr unsigned MDL_STREAM_UI_IMPOSTOR_MASK = 12;

// One expansion: owned by ModelRebloatFile, or by the caller between the two calls of a
// stepwise run.
struct ModelRebloatState {
    uint32_t storedType = 0;
    HRiff stored = nullptr;
    HFile expandedFile = nullptr; // stream 2
    HRiff expanded = nullptr;
    TArray<uint8_t> expandedBytes;
    HFile collisionFile = nullptr; // stream 11
    HRiff collision = nullptr;
    TArray<uint8_t> collisionBytes;
    char16_t idPath[FILE_ID_PATH_CHARS] = {};
    uint32_t failed = 0;
};

// clang-format off

// 1 when every chunk expanded; reads the stored container and writes the two new ones.
uint32_t ModelExpandChunks(const char16_t idPath[], HRiff stored, HRiff expanded, HRiff collision);
// Logs a failed stored chunk (name, id, size, flags, then a checksum of its bytes) and
// empties the output chunk's array.
void ModelDecompReportFailure(const char16_t idPath[], uint32_t chunkId, TArray<uint8_t>* out,
                              uint32_t bytes, const uint8_t* data, uint32_t flags);
uint32_t ModelDecompChecksum(uint32_t bytes, const uint8_t* data);
// 0 when the stored container has no chunk 4003; else writes it to stream 1 (and 4010 to 12).
uint32_t ModelUnpackUiImpostorStreams(uint32_t fileId, HRiff stored);
// 1 when the interface impostor image of stream 0 was found and unpacked into streams 1 and 12.
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId);

// The large chunks, each over a stored chunk's bytes; 1, or 0 when the chunk is malformed.
uint32_t ModelExpandGeometry(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* out,
                             uint32_t* classFlags);

// clang-format on
