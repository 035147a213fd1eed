// The type expander: after a received file is decompressed, its type decides whether and how
// the owning engine module turns it into the form the engine reads. Received data is outside
// data: a file of a kind that clients never receive (the servers' map form, container types 4,
// 6 and 7) is refused as corrupt rather than stored.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct ImgOtexJob;
struct ModelRebloatState;
using ModelRebloatJob = ModelRebloatState;

// File types.
constexpr unsigned DN_FILE_TYPE_PLAIN = 0;           // no expansion
constexpr unsigned DN_FILE_TYPE_TEXTURE = 1;         // "OTEX"
constexpr unsigned DN_FILE_TYPE_SERVER_MAP = 2;      // container 1: refused
constexpr unsigned DN_FILE_TYPE_MAP = 3;             // container 3
constexpr unsigned DN_FILE_TYPE_MODEL = 4;           // container 2
constexpr unsigned DN_FILE_TYPE_MODEL_ANIM = 5;      // container 5
constexpr unsigned DN_FILE_TYPE_TERRAIN_TEXTURE = 6; // "OTTX"
constexpr unsigned DN_FILE_TYPE_CONTAINER_PLAIN = 7; // container 8: no expansion
constexpr unsigned DN_FILE_TYPE_REFUSED = 8;         // containers 4, 6, 7

// Class bits: the archive writer moves bit 0 to the game thread and paces bit 1.
constexpr unsigned FC_BLOAT_CLASS_GAME_THREAD = 1;
constexpr unsigned FC_BLOAT_CLASS_HEAVY = 2;

// An expansion done in slices. Zeroed before the first slice; running while a job is set.
struct FcBloatJob {
    ImgOtexJob* image = nullptr;
    ModelRebloatJob* model = nullptr;
};

// clang-format off
unsigned DnBloatGetFileType(uint32_t bytes, const uint8_t* data); // DN_FILE_TYPE_*
unsigned FcBloatClass(uint32_t bytes, const uint8_t* data);       // FC_BLOAT_CLASS_* bits
bool     FcBloatRunning(const FcBloatJob& job);                   // a slice is left to do
// Expands one received file into *newBytes (left empty: store the data as received). With a
// job, one slice per call while FcBloatRunning; *error 1 means the file is corrupt.
void     FcBloat(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t* error,
                 TArray<uint8_t>* newBytes, FcBloatJob* job);
// clang-format on
