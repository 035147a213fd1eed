// Inside the archive file layer: the archive and stream objects, shared by the stream
// operations and the import. Everything here is used under ExeFileSection().
#pragma once

#include <atomic>
#include <cstdint>

#include "base/file/exearchive.h"
#include "base/file/exearchivemgr.h"
#include "base/file/exefile.h"
#include "base/rtl/hash.h"

// One open (file id, stream) of an archive, shared by every opener; keyed in its archive
// by the MFT index of the stream's entry (m_key).
struct ExeStream : THashKeyVal<uint32_t> {
    std::atomic<int32_t> m_refCount{0};
    bool m_set = false; // registered in the archive's m_hashTable
    ExeArchive* archive = nullptr;
    uint32_t fileId = 0;
    uint8_t stream = 0;
    ExeBuffer* buffer = nullptr; // the stored form, or the decoded bytes after a lock
    THashLink<ExeStream> m_link;
};

class ExeArchive : public ExeFileBase {
public:
    ExeArchive(const char16_t* fullPath, ExeFile* conn, unsigned openError, uint64_t lastWriteTime);
    ~ExeArchive() override; // the streams must all be closed
    void OnIoComplete(unsigned code, ExeFileNotifyRecord* record) override;

    ExeStream* m_activeFile = nullptr; // whose buffer the container reads or writes now
    ArchiveMgr* m_archiveMgr = nullptr;
    bool writable = false;
    bool modified = false;         // written, linked or deleted: truncate at close
    uint32_t m_writesInFlight = 0; // this archive's writes not yet completed
    THash<ExeStream, THashKeyVal<uint32_t>> m_hashTable;
};

// clang-format off

// Stream objects. An opener holds one reference on the stream and one on its archive.
bool       ExeArchiveLoadStream(ExeArchive* archive, uint32_t fileId, unsigned stream); // opens one more; starts the read
ExeStream* ExeArchiveFindOpen(ExeArchive* archive, uint32_t fileId, unsigned stream);   // null when not open
ExeBuffer* ExeStreamLockBuffer(ExeStream* s); // locks the current buffer, waiting for its read
void       ExeStreamClose(ExeArchive* archive, ExeStream* s); // drops an opener's references

// What stored bytes are: the first two give the readable byte count in *size, the last
// the size they decode to (at least the compressed bytes, at most ARCHIVE_MAX_STREAM_BYTES).
constexpr unsigned ARCHIVE_STORED_CORRUPT = 0;
constexpr unsigned ARCHIVE_STORED_PLAIN = 1;      // raw, or a trailer without unpacked size
constexpr unsigned ARCHIVE_STORED_COMPRESSED = 2; // the bytes before the trailer decode
unsigned ExeArchiveStoredForm(const uint8_t* bytes, uint32_t total, uint32_t extraBytes,
                              uint32_t* size);

// Walks a stream trailer: false when it is malformed or names a record it must understand
// and does not; the unpacked size when it has one.
bool ExeArchiveParseTrailer(const uint8_t* trailer, uint32_t bytes, uint32_t* unpacked,
                            bool* hasUnpacked);

// clang-format on
