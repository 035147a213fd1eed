// The archive writer's version naming. The current version of base id B is stored under its
// file id F with B linked to it; an older version kept as a possible delta base lives in the
// saved namespace, F' | FC_SAVED_ID_BIT with B | FC_SAVED_ID_BIT linked to it. Every step of
// the tidying deletes or moves one id, so it ends on any archive content.
#pragma once

#include <cstdint>

class ExeArchive;

constexpr uint32_t FC_SAVED_ID_BIT = 0x80000000;

// clang-format off
bool     FcArchiveIsCurrent(ExeArchive* archive, uint32_t fileId, uint32_t baseId); // ids linked are exactly B..F
// Tidies the base id's versions for file id F (drops what is older than B or newer than F,
// moves current versions to the saved namespace) and answers the file id of the saved
// version to decode a delta against; 0 for none.
uint32_t FcArchiveFindDeltaBase(ExeArchive* archive, uint32_t fileId, uint32_t baseId);
// clang-format on
