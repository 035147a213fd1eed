#include "base/file/exearchive.h"

#include <cstring>
#include <new>

#include "base/file/exearchiveint.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr uint16_t TRAILER_TYPE_UNPACKED_SIZE = 0x8001;
constexpr uint16_t TRAILER_TYPE_REQUIRED = 0x8000; // types from here on must be understood
constexpr uint32_t TRAILER_HEAD_BYTES = 4;
constexpr uint32_t TRAILER_UNPACKED_BYTES = 8;
constexpr uint32_t COMPRESS_MIN_GAIN = ARCHIVE_PACKED_MIN_GAIN; // the trailer must pay for itself
constexpr unsigned ARCHIVE_ASIDE_NAMES = 9; // damaged archives kept beside the file

// I/O callbacks of the container; the user pointer is the archive.

bool ReadSync(void* user, uint64_t offset, void* dest, uint32_t bytes) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    return ExeFileRead(archive->m_conn, offset, dest, bytes, IO_FILE_SYNC, nullptr) == 0;
}

void ReadAsync(void* user, uint64_t offset, void* dest, uint32_t bytes) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    ASSERT(archive->m_activeFile && archive->m_activeFile->buffer);
    ExeBuffer* buffer = archive->m_activeFile->buffer;
    ASSERT(dest == buffer->Bytes());
    ExeBufferStartRead(buffer, archive, offset, bytes);
}

void WriteAsync(void* user, uint64_t offset, const void* source, uint32_t bytes) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    ++archive->m_writesInFlight;
    ExeStream* active = archive->m_activeFile;
    if (active && active->buffer && source == active->buffer->Bytes()) {
        ExeBufferStartWrite(active->buffer, archive, offset, bytes, archive);
        return;
    }
    // Tables, header tails and imported bytes: a copy lives until its write completes.
    ExeBuffer* copy = ExeBufferCreate(bytes, 0);
    memcpy(copy->Bytes(), source, bytes);
    ExeBufferStartWrite(copy, archive, offset, bytes, archive);
    ExeBufferRelease(copy);
}

bool WriteSync(void* user, uint64_t offset, const void* source, uint32_t bytes) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    return ExeFileWrite(archive->m_conn, offset, source, bytes, IO_FILE_SYNC, nullptr) == 0;
}

void Flush(void* user) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    archive->IoBegin();
    ExeFileFlush(archive->m_conn, IO_FILE_DONT_TRUNCATE, true, archive);
}

void Marker(void* user) {
    ExeArchive* archive = static_cast<ExeArchive*>(user);
    archive->IoBegin();
    ExeFileNotify(archive->m_conn, true, archive);
}

// Streams.

ExeStream* NewStream(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    ExeStream* s = new (MEMALLOC(sizeof(ExeStream), MEM_ZERO)) ExeStream;
    s->archive = archive;
    s->fileId = fileId;
    s->stream = uint8_t(stream);
    return s;
}

void StreamAddRef(ExeStream* s) {
    s->m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void StreamRelease(ExeStream* s) {
    const int32_t previous = s->m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERTMSG(previous > 0, "prevCount");
    if (previous != 1)
        return;
    if (s->m_set)
        s->archive->m_hashTable.Remove(s);
    if (s->buffer)
        ExeBufferRelease(s->buffer);
    s->~ExeStream();
    MemFree(s);
}

void Register(ExeArchive* archive, ExeStream* s, uint32_t index) {
    s->m_key = index;
    s->m_set = true;
    archive->m_hashTable.Add(s);
}

} // namespace

ExeStream* ExeArchiveFindOpen(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    const uint32_t index = ArchiveFindStream(archive->m_archiveMgr, fileId, stream);
    return index ? archive->m_hashTable.Find(index) : nullptr;
}

bool ExeArchiveLoadStream(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    uint32_t index;
    uint32_t size;
    uint32_t extraBytes;
    if (!ArchiveGetReadInfo(archive->m_archiveMgr, fileId, stream, &index, &size, &extraBytes))
        return false;
    archive->AddRef();
    if (ExeStream* open = archive->m_hashTable.Find(index)) {
        StreamAddRef(open);
        return true;
    }
    ExeStream* s = NewStream(archive, fileId, stream);
    StreamAddRef(s);
    Register(archive, s, index);
    if (size > ARCHIVE_MAX_STREAM_BYTES) {
        // Larger than any content file: the stream is corrupt and is never read in.
        s->buffer = ExeBufferCreate(0, 0);
        s->buffer->invalid = true;
        return true;
    }
    s->buffer = ExeBufferCreate(size, extraBytes);
    if (size) {
        archive->m_activeFile = s;
        ArchiveReadStream(archive->m_archiveMgr, index, s->buffer->Bytes(), &s->buffer->m_crc);
        archive->m_activeFile = nullptr;
    }
    return true;
}

ExeBuffer* ExeStreamLockBuffer(ExeStream* s) {
    for (;;) {
        ExeBuffer* buffer = s->buffer;
        ExeBufferLock(buffer);
        if (buffer == s->buffer)
            return buffer;
        ExeUnlock(buffer->Bytes());
    }
}

void ExeStreamClose(ExeArchive* archive, ExeStream* s) {
    StreamRelease(s);
    archive->Release();
}

namespace {

const uint8_t* Corrupt(ExeArchive* archive, ExeStream* s, ExeBuffer* buffer, uint32_t* bytes) {
    LogMsg(2, u"File 0x%x stream 0x%x is corrupt", s->fileId, unsigned(s->stream));
    buffer->m_totalBytes = 0;
    buffer->extraBytes = 0;
    buffer->invalid = true;
    if (buffer->m_op != OP_WRITING) {
        // Empty wide text stays terminated; bytes on their way to the disk stay untouched.
        buffer->Bytes()[0] = 0;
        buffer->Bytes()[1] = 0;
    }
    *bytes = 0;
    if (archive->writable)
        ArchiveRequestRepair(archive->m_archiveMgr);
    return buffer->Bytes();
}

// Ends the compressed bytes at the front of buffer with the trailer naming their size.
void AddUnpackedTrailer(ExeBuffer* buffer, uint32_t packed, uint32_t unpacked) {
    uint8_t* trailer = buffer->Bytes() + packed;
    StoreU16(trailer, uint16_t(TRAILER_UNPACKED_BYTES));
    StoreU16(trailer + 2, TRAILER_TYPE_UNPACKED_SIZE);
    StoreU32(trailer + 4, unpacked);
    buffer->m_totalBytes = packed + TRAILER_UNPACKED_BYTES;
    buffer->extraBytes = TRAILER_UNPACKED_BYTES;
    buffer->Bytes()[buffer->m_totalBytes] = 0;
    buffer->Bytes()[buffer->m_totalBytes + 1] = 0;
}

// The stored form of the data: compressed with its trailer when that saves at least the
// trailer's size, else the data itself.
ExeBuffer* StoredForm(const void* data, uint32_t bytes, bool raw) {
    ExeBuffer* buffer = ExeBufferCreate(bytes, 0);
    if (!bytes)
        return buffer;
    uint32_t packed = bytes;
    if (!raw)
        CmpCompress(buffer->Bytes(), &packed, data, bytes, nullptr, 0, 0);
    if (packed >= bytes || bytes - packed < COMPRESS_MIN_GAIN) {
        memcpy(buffer->Bytes(), data, bytes);
        return buffer;
    }
    AddUnpackedTrailer(buffer, packed, bytes);
    return buffer;
}

ExeArchive* OpenFile(const char16_t path[], unsigned flags, unsigned* error,
                     FileProgressProc progress, bool* unloadable) {
    const unsigned openFlags = ((flags & FILE_OPEN_WRITE) ? IO_FILE_OPEN_WRITE : 0) |
                               ((flags & FILE_OPEN_SHARED_READ) ? IO_FILE_OPEN_SHARED_READ : 0);
    unsigned openError = 0;
    uint64_t size = 0;
    uint64_t lastWriteTime = 0;
    ExeFile* conn =
        ExeFileOpen(path, ExeFileOnNotify, &openError, openFlags, nullptr, &size, &lastWriteTime);
    if (!conn) {
        *error = openError;
        return nullptr;
    }
    ExeArchive* archive = new ExeArchive(path, conn, openError, lastWriteTime);
    archive->writable = (flags & FILE_OPEN_WRITE) != 0;
    ArchiveIo io = {archive, ReadSync, ReadAsync, nullptr, nullptr, nullptr, nullptr};
    if (!openError) {
        io.writeAsync = WriteAsync;
        io.writeSync = WriteSync;
        io.flush = Flush;
        io.marker = Marker;
    }
    archive->m_archiveMgr = ArchiveOpen(size, archive->writable, io, progress, unloadable);
    if (!archive->m_archiveMgr) {
        *unloadable = *unloadable && !openError;
        archive->Release();
        *error = FILE_ERROR_ARCHIVE;
        return nullptr;
    }
    *error = FILE_SUCCESS;
    return archive;
}

// Renames the file to the first free "<name>.damaged<n>"; false when none was free.
bool KeepAside(const char16_t path[]) {
    for (unsigned n = 1; n <= ARCHIVE_ASIDE_NAMES; ++n) {
        char16_t aside[MAX_PATH];
        // A cut name would name another file.
        if (StrPrintf(aside, MAX_PATH, u"%s.damaged%u", path, n) >= int(MAX_PATH) - 1)
            return false;
        if (OsMoveFile(path, aside)) {
            char16_t shownPath[MAX_PATH], shownAside[MAX_PATH];
            OsPathForDisplay(shownPath, MAX_PATH, path);
            OsPathForDisplay(shownAside, MAX_PATH, aside);
            LogMsg(1, u"Archive %s could not be loaded: kept as %s", shownPath, shownAside);
            return true;
        }
    }
    char16_t shownPath[MAX_PATH];
    OsPathForDisplay(shownPath, MAX_PATH, path);
    LogMsg(2, u"Archive %s could not be loaded, and no name was free to keep it", shownPath);
    return false;
}

} // namespace

ExeArchive::ExeArchive(const char16_t* fullPath, ExeFile* conn, unsigned openError,
                       uint64_t lastWriteTime)
    : ExeFileBase(fullPath, EXE_FILE_KIND_ARCHIVE, conn, openError, lastWriteTime),
      m_hashTable(LINK_OFFSET(ExeStream, m_link)) {}

ExeArchive::~ExeArchive() {
    if (m_hashTable.Head()) {
        TArray<char> text;
        for (const ExeStream* s = m_hashTable.Head(); s; s = m_hashTable.Next(s))
            StrAppendPrintfA(&text, "File 0x%x:0x%x", s->fileId, unsigned(s->stream));
        ErrAddReportSection("Open files", text.Ptr());
        FATAL("m_hashTable empty at archive close");
    }
    if (!m_archiveMgr)
        return;
    const uint64_t end = ArchiveClose(m_archiveMgr);
    m_archiveMgr = nullptr;
    if (modified && m_conn) {
        // Space freed by the last commits lies at the end: give it back to the disk.
        ExeFileRelease(m_conn, end);
        m_conn = nullptr;
    }
}

void ExeArchive::OnIoComplete(unsigned code, ExeFileNotifyRecord* record) {
    if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writesInFlight);
        --m_writesInFlight;
        if (record->result)
            ArchiveOnWriteFailed(m_archiveMgr);
        return;
    }
    ArchiveOnIoComplete(m_archiveMgr, code, code == NOTIFY_FILE_FLUSH && record->result);
    IoEnd();
}

bool ExeArchiveParseTrailer(const uint8_t* trailer, uint32_t bytes, uint32_t* unpacked,
                            bool* hasUnpacked) {
    *hasUnpacked = false;
    for (uint32_t at = 0; at < bytes;) {
        if (bytes - at < TRAILER_HEAD_BYTES)
            return false;
        const uint32_t size = LoadU16(trailer + at);
        const uint16_t type = LoadU16(trailer + at + 2);
        // A record shorter than its head would never advance the parse.
        if (size < TRAILER_HEAD_BYTES || size > bytes - at)
            return false;
        if (type == TRAILER_TYPE_UNPACKED_SIZE) {
            if (size < TRAILER_UNPACKED_BYTES)
                return false;
            *unpacked = LoadU32(trailer + at + 4);
            *hasUnpacked = true;
        } else if (type >= TRAILER_TYPE_REQUIRED) {
            return false;
        }
        at += size;
    }
    return true;
}

unsigned ExeArchiveStoredForm(const uint8_t* bytes, uint32_t total, uint32_t extraBytes,
                              uint32_t* size) {
    *size = 0;
    if (extraBytes > total)
        return ARCHIVE_STORED_CORRUPT;
    const uint32_t packed = total - extraBytes;
    uint32_t unpacked = 0;
    bool hasUnpacked = false;
    if (!ExeArchiveParseTrailer(bytes + packed, extraBytes, &unpacked, &hasUnpacked))
        return ARCHIVE_STORED_CORRUPT;
    if (!hasUnpacked) {
        *size = packed;
        return ARCHIVE_STORED_PLAIN;
    }
    // The decoder may only be asked for an output at least as large as its input.
    if (unpacked > ARCHIVE_MAX_STREAM_BYTES || packed > unpacked)
        return ARCHIVE_STORED_CORRUPT;
    *size = unpacked;
    return ARCHIVE_STORED_COMPRESSED;
}

void ExeArchiveWaitIdle(ExeArchive* archive) {
    for (;;) {
        {
            CCritSectLock lock(ExeFileSection());
            const ArchiveMgr* mgr = archive->m_archiveMgr;
            const bool commitDue = mgr->writable && mgr->dirty && mgr->autoCommit && !mgr->ioFailed;
            if (!ArchiveIsCommitting(mgr) && !commitDue && !archive->m_writesInFlight &&
                !archive->m_ioCount)
                return;
        }
        ExeSleep(1);
    }
}

ExeArchive* ExeArchiveOpen(const char16_t path[], unsigned flags, unsigned* error,
                           FileProgressProc progress) {
    ASSERT(path && path[0]);
    ASSERT(error);
    CCritSectLock lock(ExeFileSection());
    flags |= FILE_OPEN_READ;
    if (ExeFileBase* open = ExeFileFind(path)) {
        if (open->m_kind != EXE_FILE_KIND_ARCHIVE) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        ExeArchive* archive = static_cast<ExeArchive*>(open);
        // Its last reference is gone and it waits for the section to be destroyed.
        if (!archive->m_refCount.load()) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && !archive->writable) {
            // Opened read-only by choice, not for lack of access: the file is in use.
            *error = archive->m_openError ? archive->m_openError : FILE_ERROR_IN_USE;
            return nullptr;
        }
        archive->AddRef();
        *error = FILE_SUCCESS;
        return archive;
    }

    bool unloadable = false;
    ExeArchive* archive = OpenFile(path, flags, error, progress, &unloadable);
    // Bytes in which no archive was found are kept for whoever wants to look at them; the
    // program starts over with a new archive under the name.
    if (!archive && unloadable && (flags & FILE_OPEN_WRITE) && KeepAside(path))
        archive = OpenFile(path, flags, error, progress, &unloadable);
    return archive;
}

void ExeArchiveRelease(ExeArchive* archive) {
    ASSERT(archive);
    archive->Release();
}

bool ExeArchiveStreamExists(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    CCritSectLock lock(ExeFileSection());
    return ArchiveFindStream(archive->m_archiveMgr, fileId, stream) != 0;
}

bool ExeArchiveLink(ExeArchive* archive, uint32_t linkId, uint32_t existingId) {
    CCritSectLock lock(ExeFileSection());
    if (!archive->writable)
        return false;
    archive->modified = true;
    return ArchiveLinkFile(archive->m_archiveMgr, linkId, existingId);
}

bool ExeArchiveDelete(ExeArchive* archive, uint32_t fileId) {
    CCritSectLock lock(ExeFileSection());
    if (!archive->writable)
        return false;
    archive->modified = true;
    return ArchiveDeleteFile(archive->m_archiveMgr, fileId);
}

bool ExeArchiveGetIdRange(ExeArchive* archive, uint32_t fileId, uint32_t* lowest,
                          uint32_t* highest) {
    CCritSectLock lock(ExeFileSection());
    return ArchiveGetIdRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetAutoCommit(ExeArchive* archive, bool on) {
    CCritSectLock lock(ExeFileSection());
    ArchiveSetAutoCommit(archive->m_archiveMgr, on);
}

void ExeArchiveEnumFiles(ExeArchive* archive, TArray<ArchiveFileRecord>* records) {
    CCritSectLock lock(ExeFileSection());
    ArchiveEnumFiles(archive->m_archiveMgr, records);
}

bool ExeArchiveHasFailed(ExeArchive* archive) {
    CCritSectLock lock(ExeFileSection());
    return archive->m_archiveMgr->ioFailed;
}

uint64_t ExeArchiveGetTime(ExeArchive* archive) {
    return archive->m_lastWriteTime;
}

bool ExeArchiveOpenStream(ExeArchive* archive, uint32_t fileId, unsigned stream, unsigned flags,
                          bool* opened) {
    ASSERT(!*opened);
    CCritSectLock lock(ExeFileSection());
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
        return ArchiveFindStream(archive->m_archiveMgr, fileId, stream) != 0;
    if (!(flags & FILE_OPEN_READ))
        return true;
    ExeIoThrottleWait();
    *opened = ExeArchiveLoadStream(archive, fileId, stream);
    return *opened || (flags & FILE_OPEN_WRITE);
}

void ExeArchiveCloseStream(ExeArchive* archive, uint32_t fileId, unsigned stream, bool* opened) {
    CCritSectLock lock(ExeFileSection());
    if (!*opened)
        return;
    ExeStream* s = ExeArchiveFindOpen(archive, fileId, stream);
    ASSERTMSG(s, "stream deleted while open");
    *opened = false;
    ExeStreamClose(archive, s);
}

bool ExeArchiveStreamIsReady(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    CCritSectLock lock(ExeFileSection());
    ExeStream* s = ExeArchiveFindOpen(archive, fileId, stream);
    if (!s) {
        LogMsg(2, u"File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        FATAL("stream deleted while open");
    }
    return !s->buffer || s->buffer->m_op != OP_READING;
}

bool ExeArchiveStreamHasData(ExeArchive* archive, uint32_t fileId, unsigned stream) {
    CCritSectLock lock(ExeFileSection());
    const ExeStream* s = ExeArchiveFindOpen(archive, fileId, stream);
    return s && s->buffer;
}

const uint8_t* ExeArchiveLockStream(ExeArchive* archive, uint32_t fileId, unsigned stream,
                                    uint32_t* bytes) {
    ASSERT(bytes);
    CCritSectLock lock(ExeFileSection());
    ExeStream* s = ExeArchiveFindOpen(archive, fileId, stream);
    ASSERTMSG(s && s->buffer, "stream open");
    ExeBuffer* buffer = ExeStreamLockBuffer(s);
    if (buffer->invalid)
        return Corrupt(archive, s, buffer, bytes);
    uint32_t size = 0;
    const unsigned form =
        ExeArchiveStoredForm(buffer->Bytes(), buffer->m_totalBytes, buffer->extraBytes, &size);
    if (form == ARCHIVE_STORED_CORRUPT)
        return Corrupt(archive, s, buffer, bytes);
    if (form == ARCHIVE_STORED_PLAIN) {
        *bytes = size;
        return buffer->Bytes();
    }
    const uint32_t unpacked = size;
    const uint32_t packed = buffer->m_totalBytes - buffer->extraBytes;
    ExeBuffer* decoded = ExeBufferCreate(unpacked, 0);
    if (!CmpDecompress(decoded->Bytes(), unpacked, buffer->Bytes(), packed, nullptr, 0)) {
        ExeBufferRelease(decoded);
        return Corrupt(archive, s, buffer, bytes);
    }
    // Decoded once: every later lock sees the expanded bytes.
    ExeUnlock(buffer->Bytes());
    ExeBufferRelease(s->buffer);
    s->buffer = decoded;
    ExeBufferLock(decoded);
    *bytes = unpacked;
    return decoded->Bytes();
}

namespace {

// Caller holds ExeFileSection(). Takes buffer as the stream's new stored form.
void WriteStored(ExeArchive* archive, uint32_t fileId, unsigned stream, ExeBuffer* buffer,
                 bool* opened) {
    ASSERTMSG(archive->writable, "archive open for writing");
    if (!ArchiveHasRoom(archive->m_archiveMgr, fileId, stream)) {
        // The table holds as many entries as any file may: this write is not kept, as when
        // the disk refuses one.
        LogMsg(2, u"Archive table is full: file 0x%x stream 0x%x not written", fileId, stream);
        ExeBufferRelease(buffer);
        return;
    }
    ExeIoThrottleWait();
    archive->modified = true;
    ExeStream* s = ExeArchiveFindOpen(archive, fileId, stream);
    ASSERTMSG(s || !*opened, "stream deleted while open");
    if (!s)
        s = NewStream(archive, fileId, stream);
    if (!*opened) {
        *opened = true;
        archive->AddRef();
        StreamAddRef(s);
    }
    if (s->buffer)
        ExeBufferRelease(s->buffer);
    s->buffer = buffer;
    uint32_t index;
    archive->m_activeFile = s;
    ArchiveWriteStream(archive->m_archiveMgr, fileId, stream, buffer->Bytes(), buffer->m_totalBytes,
                       buffer->extraBytes, &index);
    archive->m_activeFile = nullptr;
    if (!s->m_set)
        Register(archive, s, index);
    ASSERT(s->m_key == index);
}

} // namespace

void ExeArchiveWriteStream(ExeArchive* archive, uint32_t fileId, unsigned stream, const void* data,
                           uint32_t bytes, unsigned writeFlags, bool* opened) {
    ASSERT(data || !bytes);
    ASSERT(fileId && stream < 256);
    CCritSectLock lock(ExeFileSection());
    WriteStored(archive, fileId, stream, StoredForm(data, bytes, writeFlags & FILE_WRITE_RAW),
                opened);
}

void ExeArchiveWritePacked(ExeArchive* archive, uint32_t fileId, unsigned stream,
                           const void* packed, uint32_t packedBytes, uint32_t unpackedBytes,
                           bool* opened) {
    ASSERT(packed && packedBytes);
    ASSERT(fileId && stream < 256);
    ASSERTMSG(packedBytes + ARCHIVE_PACKED_MIN_GAIN <= unpackedBytes &&
                  unpackedBytes <= ARCHIVE_MAX_STREAM_BYTES,
              "packedBytes + ARCHIVE_PACKED_MIN_GAIN <= unpackedBytes");
    CCritSectLock lock(ExeFileSection());
    ExeBuffer* buffer = ExeBufferCreate(packedBytes + TRAILER_UNPACKED_BYTES, 0);
    memcpy(buffer->Bytes(), packed, packedBytes);
    AddUnpackedTrailer(buffer, packedBytes, unpackedBytes);
    WriteStored(archive, fileId, stream, buffer, opened);
}
