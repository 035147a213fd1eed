// The archive writer's version naming. The current version of base id B is stored under its
// file id F with B linked to it; an older version kept as a possible delta base lives in the
// saved namespace, F' | FC_SAVED_ID_BIT with B | FC_SAVED_ID_BIT linked to it. Every step of
// the tidying deletes or moves one id, so it ends on any archive content.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcsaved.h"

#include <cstdint>

class ExeArchive;

constexpr uint32_t FC_SAVED_ID_BIT = 0x80000000;
constexpr unsigned FC_SAVED_STREAM = 255; // a download kept for a later run

// Answers of FcArchiveLoadSaved.
constexpr unsigned FC_SAVED_NONE = 0;      // no saved download
constexpr unsigned FC_SAVED_LOADED = 1;    // sizes and data filled
constexpr unsigned FC_SAVED_NOT_READY = 2; // still being read: call again (it stays open)
constexpr unsigned FC_SAVED_CORRUPT = 3;   // a bad trailer: the file id was deleted

// clang-format off
bool     FcArchiveIsCurrent(ExeArchive* archive, uint32_t fileId, uint32_t baseId); // ids linked are exactly B..F
// Tidies the base id's versions for file id F (drops what is older than B or newer than F,
// moves current versions to the saved namespace) and answers the file id of the saved
// version to decode a delta against; 0 for none.
uint32_t FcArchiveFindDeltaBase(ExeArchive* archive, uint32_t fileId, uint32_t baseId);
// Keeps a received file's bytes (still compressed or not) as the file id's saved download.
void     FcArchiveSaveDownload(ExeArchive* archive, uint32_t fileId, const FcFileSizes& sizes,
                               const void* data);
// Reads the file id's saved download; *opened carries the open stream between calls.
unsigned FcArchiveLoadSaved(ExeArchive* archive, uint32_t fileId, bool* opened,
                            FcFileSizes* sizes, TArray<uint8_t>* data); // FC_SAVED_*
// clang-format on
