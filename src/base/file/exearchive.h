// Archive file objects: one ExeArchive per open archive file, shared by every user of its
// path; one stream object per open (file id, stream), shared by every opener; streams are
// compressed when written and decoded the first time they are locked. Every operation
// runs under ExeFileSection(). The archive file is outside input: damaged content makes a
// stream lock as 0 bytes (and asks for a repair at the next open), never a crash.
// A commit whose writes or flushes fail does not complete: the file keeps its last
// committed state, and ExeArchiveHasFailed reports it.
#pragma once

#include <cstdint>

#include "base/file/fileapi.h"
#include "base/rtl/array.h"

class ExeArchive;

// One stored stream of an archive, as listed for an import.
struct ArchiveFileRecord {
    uint64_t offset; // of the stream's stored bytes
    uint32_t weight; // stored size plus trailer size
    uint8_t stream;
    uint8_t mark;      // free for the caller (the import's plan)
    uint32_t lowestId; // lowest and highest id naming the stored file
    uint32_t highestId;
};

// Write flags.
constexpr unsigned FILE_WRITE_RAW = 1; // store the data uncompressed

// Compressed bytes given to ExeArchiveWritePacked must save at least this (its trailer).
constexpr uint32_t ARCHIVE_PACKED_MIN_GAIN = 8;

// Content ids stay below this; the import parks copied streams at id | this.
constexpr uint32_t ARCHIVE_TEMP_ID_BIT = 0x80000000;

// Streams larger than this (stored or unpacked) are treated as corrupt.
constexpr uint32_t ARCHIVE_MAX_STREAM_BYTES = 0x40000000;

// Import progress: bytes done and bytes to copy; false cancels.
using ArchiveImportProgress = bool (*)(void* context, uint64_t done, uint64_t total);

// clang-format off

// Archives. Errors: FILE_ERROR_* of fileapi.h.
ExeArchive* ExeArchiveOpen(const char16_t path[], unsigned flags, unsigned* error,
                           FileProgressProc progress);       // shared when already open
void ExeArchiveRelease(ExeArchive* archive);                  // drops one reference
bool ExeArchiveStreamExists(ExeArchive* archive, uint32_t fileId, unsigned stream);
bool ExeArchiveLink(ExeArchive* archive, uint32_t linkId, uint32_t existingId); // false: no existing
bool ExeArchiveDelete(ExeArchive* archive, uint32_t fileId);  // false when absent
bool ExeArchiveGetIdRange(ExeArchive* archive, uint32_t fileId, uint32_t* lowest,
                          uint32_t* highest);                 // ids sharing the stored file
void ExeArchiveSetAutoCommit(ExeArchive* archive, bool on);   // on commits what is pending
void ExeArchiveEnumFiles(ExeArchive* archive, TArray<ArchiveFileRecord>* records); // appends
bool ExeArchiveHasFailed(ExeArchive* archive);                // a write or flush failed: no more commits
uint64_t ExeArchiveGetTime(ExeArchive* archive);              // file's last-write time at open
void ExeArchiveWaitIdle(ExeArchive* archive); // until no commit or write is in flight or due

// Streams. opened tells whether the caller holds the stream open.
bool ExeArchiveOpenStream(ExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                          bool* opened);                      // read: starts the background read
void ExeArchiveCloseStream(ExeArchive* archive, uint32_t fileId, unsigned stream, bool* opened);
bool ExeArchiveStreamIsReady(ExeArchive* archive, uint32_t fileId, unsigned stream);
bool ExeArchiveStreamHasData(ExeArchive* archive, uint32_t fileId, unsigned stream); // open stream holds bytes
const uint8_t* ExeArchiveLockStream(ExeArchive* archive, uint32_t fileId, unsigned stream,
                                    uint32_t* bytes);         // whole content; ExeUnlock returns it
void ExeArchiveWriteStream(ExeArchive* archive, uint32_t fileId, unsigned stream,
                           const void* data, uint32_t bytes, unsigned writeFlags,
                           bool* opened);                     // replaces the content
// Replaces the content with bytes already compressed by CmpCompress (no old source) from
// unpackedBytes bytes, stored as they are; they must save ARCHIVE_PACKED_MIN_GAIN bytes.
void ExeArchiveWritePacked(ExeArchive* archive, uint32_t fileId, unsigned stream,
                           const void* packed, uint32_t packedBytes, uint32_t unpackedBytes,
                           bool* opened);

// Import: copies the listed streams the destination lacks, then re-links their ids.
void ExeArchiveImport(ExeArchive* source, ExeArchive* dest, TArray<ArchiveFileRecord>* records,
                      ArchiveImportProgress progress, void* context, bool* canceled);
bool ExeArchiveCopyStream(ExeArchive* source, ExeArchive* dest, uint32_t sourceId,
                          uint32_t destId, unsigned stream); // false: missing or corrupt source

// clang-format on
