// The file API over archive streams and plain files. A handle's object (CFileRef) holds
// exactly one of the two; an archive HFile also holds a reference on its archive, so a
// stream opened only for writing stays usable after its HArchive is closed. Nothing here
// holds ExeFileSection() around a call that may wait: the archive and plain-file
// operations take it themselves.
#include <atomic>

#include "base/file/exearchive.h"
#include "base/file/exearchiveint.h"
#include "base/file/exefileplain.h"
#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlassert.h"

namespace {

// One type serves three kinds of handle: an archive with m_fileId 0 is an HArchive, an archive
// with an id is a stream's HFile, and a standalone file is a plain HFile.
class CFileRef : public CHandleObject {
public:
    ~CFileRef() override;

    ExeArchive* m_archive = nullptr;
    ExeStandaloneFile* m_standalone = nullptr;
    uint32_t m_fileId = 0; // 0 for a file-system file and for an HArchive
    uint8_t stream = 0;
    // For an archive these also limit the access its streams may be opened with.
    unsigned m_flags = 0;
    // Filled in by the stream open and handed by address to each archive write; the destructor
    // closes the stream only if it is set.
    bool opened = false;
    // Locks taken through this handle and not yet returned. It is atomic because FileLock and
    // FileUnlock change it without holding the section.
    std::atomic<uint32_t> m_lockCount{0};
};

// Holds no reference on the handle's object; the object's destructor resets it, so it does not
// dangle after the default archive is closed.
std::atomic<CFileRef*> s_defaultArchive{nullptr};

// Runs when the handle's object dies. Locks must have been returned by then, and a default archive
// may only go away while PropIsDefault() holds.
CFileRef::~CFileRef() {
    ASSERTMSG(!m_lockCount.load(), "!m_lockCount");
    if (s_defaultArchive.load() == this) {
        ASSERTMSG(PropIsDefault(), "PropIsDefault()");
        s_defaultArchive.store(nullptr);
    }
    if (m_archive) {
        // The stream is closed before the archive reference is dropped, since that reference may
        // be the last one.
        if (m_fileId && opened)
            ExeArchiveCloseStream(m_archive, m_fileId, stream, &opened);
        ExeArchiveRelease(m_archive);
    } else if (m_standalone) {
        ExeStandaloneRelease(m_standalone);
    }
}

// Resolves a handle for the functions below. The negations turn the pointers into truth values, so
// the assertion fails when both are set and also when both are null.
CFileRef* Lookup(HandleRec* handle) {
    ASSERT(handle);
    CFileRef* ref = HandleLookupAs<CFileRef>(handle, FILE_HANDLE_KEY);
    ASSERTMSG(!ref->m_archive != !ref->m_standalone, "m_archive xor m_standalone");
    return ref;
}

void SetError(unsigned* error, unsigned code) {
    if (error)
        *error = code;
}

// The archive an operation means: the handle's, or the default one.
CFileRef* ArchiveRef(HArchive archive) {
    // The result is null only when no handle was given and no default is set, so callers test it
    // before use.
    CFileRef* ref = archive ? Lookup(archive) : s_defaultArchive.load();
    if (ref)
        ASSERTMSG(ref->m_archive, "m_archive");
    return ref;
}

// Shared by every way of opening a stream. A missing archive or id 0 is a bad argument, while a
// refused open is reported as not found.
HFile OpenStream(CFileRef* archiveRef, uint32_t id, unsigned stream, unsigned flags,
                 unsigned* error) {
    if (!archiveRef || !id) {
        SetError(error, FILE_ERROR_BAD_ARGUMENT);
        return nullptr;
    }
    ASSERT(stream < 256);
    const unsigned access = FILE_OPEN_READ | FILE_OPEN_WRITE;
    // Only the read and write bits are compared: asking for both on an archive without
    // FILE_OPEN_WRITE leaves the write bit over and asserts. Other flags pass unchecked.
    ASSERTMSG(!(flags & access & ~archiveRef->m_flags), "flags within the archive's flags");
    bool opened = false;
    if (!ExeArchiveOpenStream(archiveRef->m_archive, id, stream, flags, &opened)) {
        SetError(error, FILE_ERROR_NOT_FOUND);
        return nullptr;
    }
    CFileRef* ref = new CFileRef;
    ref->m_archive = archiveRef->m_archive;
    // The destructor releases one archive reference per object, so the stream's object needs one
    // of its own besides that of archiveRef.
    ref->m_archive->AddRef();
    ref->m_fileId = id;
    ref->stream = uint8_t(stream);
    ref->m_flags = flags;
    ref->opened = opened;
    SetError(error, FILE_SUCCESS);
    return HandleCreate(ref, "HFile", FILE_HANDLE_KEY);
}

} // namespace

// The reference that ExeArchiveOpen returns passes straight to the new object, so none is added
// here.
HArchive FileOpenArchive(const char16_t path[], unsigned flags, unsigned* error,
                         FileProgressProc progress) {
    if (!path) {
        SetError(error, FILE_ERROR_BAD_ARGUMENT);
        return nullptr;
    }
    // A path that names a stored id belongs to FileOpen; an archive has to be a file-system path.
    ASSERTMSG(!FilePathToIdStream(path, nullptr, nullptr), "!ExtractArchiveFileId(path)");
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    unsigned openError = FILE_SUCCESS;
    ExeArchive* archive = ExeArchiveOpen(full, flags, &openError, progress);
    if (!archive) {
        // If the open fails without setting a code, openError is still 0, which would read as
        // success, so the general archive error is reported instead.
        SetError(error, openError ? openError : FILE_ERROR_ARCHIVE);
        return nullptr;
    }
    CFileRef* ref = new CFileRef;
    ref->m_archive = archive;
    ref->m_flags = flags | FILE_OPEN_READ; // an archive is always readable
    SetError(error, FILE_SUCCESS);
    return HandleCreate(ref, "HArchive", FILE_HANDLE_KEY);
}

// A null archive clears the default. The caller keeps the handle open for as long as it should
// serve as the default.
void FileSetDefaultArchive(HArchive archive) {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    CFileRef* ref = archive ? Lookup(archive) : nullptr;
    // An HFile on a stream also has m_archive set, so the id must be 0 as well to prove that this
    // is an HArchive.
    if (ref)
        ASSERTMSG(ref->m_archive && !ref->m_fileId, "HArchive");
    s_defaultArchive.store(ref);
}

// Judges by the flags given at open. A null handle asks about the default archive, and the answer
// is false if there is none.
bool FileArchiveIsWritable(HArchive archive) {
    const CFileRef* ref = ArchiveRef(archive);
    return ref && (ref->m_flags & FILE_OPEN_WRITE);
}

HFile FileOpenId(uint32_t id, unsigned flags, unsigned* error) {
    return OpenStream(s_defaultArchive.load(), id, 0, flags, error);
}

HFile FileOpenIdStream(HArchive archive, uint32_t id, unsigned stream, unsigned flags,
                       unsigned* error) {
    return OpenStream(ArchiveRef(archive), id, stream, flags, error);
}

// The form of the path decides: one that parses as an id and stream goes to the default archive,
// and anything else is resolved to a full path and opened as a plain file. There is no fallback
// from the first to the second.
HFile FileOpen(const char16_t path[], unsigned flags, unsigned* error) {
    if (!path) {
        SetError(error, FILE_ERROR_BAD_ARGUMENT);
        return nullptr;
    }
    uint32_t id;
    unsigned stream;
    if (FilePathToIdStream(path, &id, &stream))
        return OpenStream(s_defaultArchive.load(), id, stream, flags, error);
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    unsigned openError = FILE_SUCCESS;
    ExeStandaloneFile* file = ExeStandaloneOpen(full, flags, &openError);
    if (!file) {
        SetError(error, openError);
        return nullptr;
    }
    CFileRef* ref = new CFileRef;
    ref->m_standalone = file;
    ref->m_flags = flags;
    SetError(error, FILE_SUCCESS);
    return HandleCreate(ref, "HFile", FILE_HANDLE_KEY);
}

bool FileIsReady(HFile file) {
    CFileRef* ref = Lookup(file);
    ASSERTMSG(ref->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (ref->m_archive)
        return ExeArchiveStreamIsReady(ref->m_archive, ref->m_fileId, ref->stream);
    return ExeStandaloneIsReady(ref->m_standalone);
}

// Each call needs one FileUnlock with the returned pointer, or with the one FileLockText made from
// it. bytes may be null.
const uint8_t* FileLock(HFile file, uint32_t* bytes) {
    CFileRef* ref = Lookup(file);
    ASSERTMSG(ref->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    uint32_t count = 0;
    const void* data;
    if (ref->m_archive)
        data = ExeArchiveLockStream(ref->m_archive, ref->m_fileId, ref->stream, &count);
    else
        data = ExeStandaloneLock(ref->m_standalone, &count);
    ++ref->m_lockCount;
    if (bytes)
        *bytes = count;
    return static_cast<const uint8_t*>(data);
}

// Counts as a single lock on the handle, even when the conversion replaces the buffer.
const char16_t* FileLockText(HFile file, uint32_t* bytes) {
    uint32_t count = 0;
    const uint8_t* data = FileLock(file, &count);
    uint32_t textBytes = 0;
    // The lock on data may already be gone after this call, so only text may be used and later
    // passed to FileUnlock.
    const char16_t* text = ExeLockText(data, count, &textBytes);
    if (bytes)
        *bytes = textBytes;
    return text;
}

// data must be the exact pointer the lock returned, because ExeUnlock finds the buffer from its
// address; the handle only keeps the count.
void FileUnlock(HFile file, const void* data) {
    CFileRef* ref = Lookup(file);
    ASSERTMSG(ref->m_lockCount.load(), "m_lockCount");
    --ref->m_lockCount;
    ExeUnlock(data);
}

// Measures by locking and unlocking, so the handle needs FILE_OPEN_READ once there is data, and
// always for a plain file.
uint32_t FileGetSize(HFile file) {
    CFileRef* ref = Lookup(file);
    // A stream opened before anything was written to it has no bytes to lock.
    if (ref->m_archive && !ExeArchiveStreamHasData(ref->m_archive, ref->m_fileId, ref->stream))
        return 0;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    FileUnlock(file, data);
    return bytes;
}

namespace {

// writeFlags matter only to archive streams. A plain file takes just the safe-extend choice made
// when it was opened, so FileWriteRaw and FileWrite act alike on it. data must not be null, even
// for 0 bytes.
void WriteWithFlags(HFile file, const void* data, uint32_t bytes, unsigned writeFlags) {
    CFileRef* ref = Lookup(file);
    ASSERTMSG(ref->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    ASSERTMSG(data, "data");
    if (ref->m_archive)
        ExeArchiveWriteStream(ref->m_archive, ref->m_fileId, ref->stream, data, bytes, writeFlags,
                              &ref->opened);
    else
        ExeStandaloneWrite(ref->m_standalone, data, bytes, ref->m_flags & FILE_OPEN_SAFE_EXTEND);
}

} // namespace

void FileWrite(HFile file, const void* data, uint32_t bytes) {
    WriteWithFlags(file, data, bytes, 0);
}

void FileWriteRaw(HFile file, const void* data, uint32_t bytes) {
    WriteWithFlags(file, data, bytes, FILE_WRITE_RAW);
}

// For plain files only; a stream handle trips the assertion. The result code goes to error as it
// is, with 0 meaning success.
bool FileCommit(HFile file, unsigned* error) {
    CFileRef* ref = Lookup(file);
    ASSERTMSG(ref->m_standalone, "m_standalone");
    const unsigned result = ExeStandaloneCommit(ref->m_standalone);
    SetError(error, result);
    return !result;
}

// A stream has no time of its own here: its handle gives the time of the whole archive.
uint64_t FileGetTime(HandleRec* fileOrArchive) {
    CFileRef* ref = Lookup(fileOrArchive);
    if (ref->m_archive)
        return ExeArchiveGetTime(ref->m_archive);
    return ExeStandaloneGetTime(ref->m_standalone);
}

// Returns a borrowed pointer of one of two types, with no reference added; FileIsArchiveObject
// tells which type it is.
void* FileGetObject(HandleRec* fileOrArchive) {
    CFileRef* ref = Lookup(fileOrArchive);
    if (ref->m_archive)
        return ref->m_archive;
    return ref->m_standalone;
}

bool FileIsArchiveObject(HandleRec* fileOrArchive) {
    return Lookup(fileOrArchive)->m_archive != nullptr;
}

// Without an archive, or for id 0, the answer is false and the archive is not asked.
bool FileIdStreamExists(HArchive archive, uint32_t id, unsigned stream) {
    CFileRef* ref = ArchiveRef(archive);
    return ref && id && ExeArchiveStreamExists(ref->m_archive, id, stream);
}

// A path that does not parse as an id and stream gives false, even if a plain file of that name
// exists.
bool FilePathStreamExists(HArchive archive, const char16_t path[]) {
    uint32_t id;
    unsigned stream;
    return FilePathToIdStream(path, &id, &stream) && FileIdStreamExists(archive, id, stream);
}

bool FileGetIdRange(HArchive archive, uint32_t id, uint32_t* lowest, uint32_t* highest) {
    ASSERT(lowest && highest);
    *lowest = 0;
    *highest = 0;
    CFileRef* ref = ArchiveRef(archive);
    // The outputs are zeroed again on failure, so a caller sees 0 and 0 whatever the archive call
    // wrote before it gave up.
    if (!ref || !id || !ExeArchiveGetIdRange(ref->m_archive, id, lowest, highest)) {
        *lowest = 0;
        *highest = 0;
        return false;
    }
    return true;
}

// Takes no stream number: the id is deleted as a whole.
bool FileDeleteId(HArchive archive, uint32_t id) {
    CFileRef* ref = ArchiveRef(archive);
    return ref && id && ExeArchiveDelete(ref->m_archive, id);
}

// Does nothing when no handle is given and no default archive is set.
void FileSetAutoCommit(HArchive archive, bool on) {
    if (CFileRef* ref = ArchiveRef(archive))
        ExeArchiveSetAutoCommit(ref->m_archive, on);
}

// Chooses between archive and file system the same way as FileOpen, with the default archive as
// the only one it can reach.
bool FileDelete(const char16_t path[], unsigned* error) {
    if (!path) {
        SetError(error, FILE_ERROR_BAD_ARGUMENT);
        return false;
    }
    uint32_t id;
    if (FilePathToIdStream(path, &id, nullptr)) {
        // The whole id goes, whatever stream the path names.
        CFileRef* ref = s_defaultArchive.load();
        if (!ref) {
            SetError(error, FILE_ERROR_BAD_ARGUMENT);
            return false;
        }
        const bool deleted = ExeArchiveDelete(ref->m_archive, id);
        SetError(error, deleted ? FILE_SUCCESS : FILE_ERROR_NOT_FOUND);
        return deleted;
    }
    char16_t full[MAX_PATH];
    if (!PathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_PATH_NOT_FOUND);
        return false;
    }
    unsigned deleteError = FILE_SUCCESS;
    const bool deleted = ExeStandaloneDelete(full, &deleteError);
    // Stored on success too, so error is set on every path out of this function.
    SetError(error, deleteError);
    return deleted;
}
