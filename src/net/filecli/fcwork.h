// The archive writer's work queue: one record per file id being made current. Records are
// queued by priority in two lists: list 1 is worked by the background timer, list 0 by the
// game thread (expansions that must run there). Work that cannot be finished now is saved
// as the file id's saved download and resumed on a later run.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcsaved.h"

#include <cstdint>

class ExeArchive;
struct PropContext;
struct FcBloatOps;

// clang-format off
void FcArchiveInit(ExeArchive* archive, PropContext* context, const FcBloatOps* bloat);
void FcArchiveRegisterQuit();      // the calling game thread expands game-thread files until it quits
void FcArchiveStop();              // flushes what is left into saved downloads
// true when the file is current; else a record exists and *haveFileId names the delta base,
// *pending whether the writer can finish it without a download.
bool FcArchiveQuery(FcDepExpandState** state, unsigned priority, uint32_t fileId, uint32_t baseId,
                    uint32_t* haveFileId, bool* pending);
// Takes a received file; false (the data is dropped) when no idle record waits for it.
bool FcArchiveStore(uint32_t fileId, uint32_t haveFileId, const FcFileSizes& sizes,
                    TArray<uint8_t>* data);
void FcArchiveSetMode(unsigned floor, bool defer);
void FcArchiveDemoteAll();         // queued work sinks to priority 0
void FcArchiveCleanup();           // demotes stored versions the dependency table no longer names
// Forgets the file's pending work and deletes every id its stored versions carry, once no
// pass of the writer holds one of its streams.
void FcArchiveDiscard(uint32_t fileId, uint32_t baseId);
// clang-format on

// Implemented by the file client; called without the archive work lock.
void FileCliOnFileCorrupt(uint32_t fileId, uint32_t baseId);
unsigned FileCliLoadDepTable(uint32_t baseId, unsigned bytes, const void* data); // parse error code
void FileCliKick(bool complete);
