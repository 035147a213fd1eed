#include "base/file/exefileplain.h"

#include <cstring>
#include <new>

#include "base/file/fileapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr uint64_t MAX_PLAIN_FILE_BYTES = 0xFFFFFFFFull; // whole files live in one buffer

void FreeOp(ExeStandaloneOp* op) {
    if (op->buffer)
        ExeBufferRelease(op->buffer);
    op->~ExeStandaloneOp();
    MemFree(op);
}

// Waits until no write, flush or truncation of the file is queued; the caller holds the
// section once.
void WaitWrites(ExeStandaloneFile* file) {
    CCritSect& section = ExeFileSection();
    while (file->IsBusy()) {
        const uint32_t key = file->m_inFlightKey;
        section.Leave();
        ExeIoWait(key, IO_WAIT_INFINITE);
        section.Enter();
    }
}

// Waits for the I/O still in flight on a file no opener holds any more (the caller holds
// the section once), so that a closed file can be opened anew or deleted at once.
void DrainClosed(ExeStandaloneFile* file) {
    CCritSect& section = ExeFileSection();
    file->AddRef();
    WaitWrites(file);
    while (file->m_buffer && file->m_buffer->m_op == OP_READING) {
        const uint32_t key = file->m_buffer->m_ioId;
        section.Leave();
        ExeIoWait(key, IO_WAIT_INFINITE);
        section.Enter();
    }
    file->Release();
}

// The open plain file of a path once any closed one has finished its I/O; null when none.
ExeFileBase* FindOpen(const char16_t* fullPath) {
    for (;;) {
        ExeFileBase* found = ExeFileFind(fullPath);
        if (!found || found->m_kind != EXE_FILE_KIND_PLAIN)
            return found;
        ExeStandaloneFile* file = static_cast<ExeStandaloneFile*>(found);
        if (file->m_users)
            return found;
        DrainClosed(file);
    }
}

} // namespace

ExeStandaloneFile::ExeStandaloneFile(const char16_t* fullPath, ExeFile* conn, unsigned openError,
                                     uint64_t lastWriteTime, uint64_t size)
    : ExeFileBase(fullPath, EXE_FILE_KIND_PLAIN, conn, openError, lastWriteTime),
      m_writtenEnd(size), m_logicalSize(size) {}

ExeStandaloneFile::~ExeStandaloneFile() {
    ASSERT(m_pending.IsEmpty());
    if (m_buffer)
        ExeBufferRelease(m_buffer);
    m_buffer = nullptr;
    // A rewrite that left the old, longer tail behind is cut now.
    if (m_conn && m_writtenEnd > m_logicalSize) {
        ExeFileRelease(m_conn, m_logicalSize);
        m_conn = nullptr;
    }
}

void ExeStandaloneFile::IssueFlush(uint64_t truncateSize) {
    m_flushCount = 1;
    IoBegin();
    m_inFlightKey = ExeFileFlush(m_conn, truncateSize, true, this);
}

void ExeStandaloneFile::IssueWrite(ExeBuffer* buffer, uint64_t offset, uint32_t bytes) {
    if (offset + bytes > m_writtenEnd)
        m_writtenEnd = offset + bytes;
    m_writeCount = 1;
    IoBegin();
    ExeBufferStartWrite(buffer, this, offset, bytes, this);
    m_inFlightKey = buffer->m_ioId;
}

void ExeStandaloneFile::IssueHead() {
    ExeStandaloneOp* op = m_pending.Head();
    if (op->buffer) {
        IssueWrite(op->buffer, op->offset, op->bytes);
    } else {
        m_writtenEnd = op->offset;
        IssueFlush(op->offset);
    }
    m_pending.Unlink(op);
    FreeOp(op);
    if (m_pending.IsEmpty())
        Release(); // the list's reference; the issued operation holds another
}

void ExeStandaloneFile::Queue(ExeBuffer* buffer, bool flushBeforeIssue, uint64_t offset,
                              uint32_t bytes) {
    const bool busy = IsBusy();
    if (!buffer) {
        ASSERT(!bytes && !flushBeforeIssue);
        if (!busy) {
            m_writtenEnd = offset;
            IssueFlush(offset);
            return;
        }
    } else if (!flushBeforeIssue && !busy) {
        IssueWrite(buffer, offset, bytes);
        return;
    }
    ExeStandaloneOp* op = new (MEMALLOC(sizeof(ExeStandaloneOp), 0)) ExeStandaloneOp;
    op->offset = offset;
    op->bytes = bytes;
    op->flushBeforeIssue = flushBeforeIssue;
    op->buffer = buffer;
    if (buffer)
        ExeBufferAddRef(buffer);
    if (m_pending.IsEmpty())
        AddRef();
    m_pending.LinkTail(op);
    if (flushBeforeIssue && !busy)
        IssueFlush(IO_FILE_DONT_TRUNCATE);
}

void ExeStandaloneFile::OnIoComplete(unsigned code, ExeFileNotifyRecord* record) {
    ASSERT(code == NOTIFY_FILE_FLUSH || code == NOTIFY_FILE_WRITE);
    if (code == NOTIFY_FILE_FLUSH)
        --m_flushCount;
    else
        --m_writeCount;
    if (record->result) {
        LogMsg(2, u"%s of %s failed %#x", code == NOTIFY_FILE_FLUSH ? u"Flush" : u"Write", m_str,
               record->result);
        if (!m_ioError)
            m_ioError = record->result;
    }
    if (ExeStandaloneOp* head = m_pending.Head()) {
        if (code == NOTIFY_FILE_FLUSH) {
            if (!m_flushCount)
                IssueHead();
        } else if (head->flushBeforeIssue) {
            // The head follows a flush of what came before it; it stays queued until then.
            IssueFlush(IO_FILE_DONT_TRUNCATE);
        } else {
            IssueHead();
        }
    }
    IoEnd();
}

ExeStandaloneFile* ExeStandaloneOpen(const char16_t* fullPath, unsigned flags, unsigned* error) {
    ASSERT(fullPath && fullPath[0]);
    ASSERT(error);
    CCritSectLock lock(ExeFileSection());
    ExeIoThrottleWait();
    ExeStandaloneFile* file = nullptr;
    if (ExeFileBase* found = FindOpen(fullPath)) {
        if (found->m_kind != EXE_FILE_KIND_PLAIN) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && found->m_openError) {
            *error = found->m_openError;
            return nullptr;
        }
        file = static_cast<ExeStandaloneFile*>(found);
        file->AddRef();
    } else {
        const unsigned ioFlags = ((flags & FILE_OPEN_WRITE) ? IO_FILE_OPEN_WRITE : 0) |
                                 ((flags & FILE_OPEN_SHARED_READ) ? IO_FILE_OPEN_SHARED_READ : 0);
        unsigned openError = 0;
        uint64_t size = 0;
        uint64_t lastWriteTime = 0;
        ExeFile* conn = ExeFileOpen(fullPath, ExeFileOnNotify, &openError, ioFlags, nullptr, &size,
                                    &lastWriteTime);
        if (!conn) {
            *error = openError;
            return nullptr;
        }
        // The whole file lives in one buffer: a larger one cannot be a plain file.
        if (size > MAX_PLAIN_FILE_BYTES) {
            LogMsg(2, u"%s is too large to open", fullPath);
            ExeFileRelease(conn, IO_FILE_DONT_TRUNCATE);
            *error = FILE_ERROR_ACCESS_DENIED;
            return nullptr;
        }
        file = new ExeStandaloneFile(fullPath, conn, openError, lastWriteTime, size);
    }
    if ((flags & FILE_OPEN_READ) && !file->m_buffer) {
        file->m_buffer = ExeBufferCreate(uint32_t(file->m_logicalSize), 0);
        if (file->m_logicalSize)
            ExeBufferStartRead(file->m_buffer, file, 0, uint32_t(file->m_logicalSize));
    }
    ++file->m_users;
    *error = FILE_SUCCESS;
    return file;
}

void ExeStandaloneRelease(ExeStandaloneFile* file) {
    CCritSectLock lock(ExeFileSection());
    ASSERT(file->m_users);
    --file->m_users;
    file->Release();
}

bool ExeStandaloneIsReady(ExeStandaloneFile* file) {
    CCritSectLock lock(ExeFileSection());
    ASSERT(file->m_buffer);
    return file->m_buffer->m_op != OP_READING;
}

const void* ExeStandaloneLock(ExeStandaloneFile* file, uint32_t* bytes) {
    CCritSectLock lock(ExeFileSection());
    ASSERT(file->m_buffer);
    ExeBuffer* buffer = file->m_buffer;
    ExeBufferLock(buffer);
    // A read that failed or came up short leaves no content, never zeros in its place.
    if (buffer->invalid)
        LogMsg(2, u"Read of %s failed %#x", file->m_str, buffer->m_result);
    *bytes = buffer->m_totalBytes;
    return buffer->Bytes();
}

uint64_t ExeStandaloneGetTime(ExeStandaloneFile* file) {
    return file->m_lastWriteTime;
}

void ExeStandaloneWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes,
                        bool safeExtend) {
    ASSERT(data || !bytes);
    CCritSectLock lock(ExeFileSection());
    ExeIoThrottleWait();
    if (file->m_buffer)
        ExeBufferRelease(file->m_buffer);
    ExeBuffer* buffer = ExeBufferCreate(bytes, 0);
    if (bytes)
        memcpy(buffer->Bytes(), data, bytes);
    file->m_buffer = buffer;

    const uint64_t logical = file->m_logicalSize;
    if (!safeExtend || bytes == logical) {
        if (bytes)
            file->Queue(buffer, false, 0, bytes);
    } else if (bytes > logical) {
        // The new part lands and is flushed before the old part is touched, so a crash
        // leaves either the old content or the old content with its new tail.
        const uint32_t tailBytes = bytes - uint32_t(logical);
        ExeBuffer* tail = ExeBufferCreate(tailBytes, 0);
        memcpy(tail->Bytes(), buffer->Bytes() + logical, tailBytes);
        file->Queue(tail, false, logical, tailBytes);
        ExeBufferRelease(tail);
        if (logical)
            file->Queue(buffer, true, 0, uint32_t(logical));
    } else {
        if (bytes)
            file->Queue(buffer, false, 0, bytes);
        file->Queue(nullptr, false, bytes, 0);
    }
    file->m_logicalSize = bytes;
}

unsigned ExeStandaloneWaitWrites(ExeStandaloneFile* file) {
    CCritSectLock lock(ExeFileSection());
    WaitWrites(file);
    return file->m_ioError;
}

unsigned ExeStandaloneCommit(ExeStandaloneFile* file) {
    CCritSectLock lock(ExeFileSection());
    // A truncation to the end already written changes no size: it is the flush, in order.
    if (!file->m_openError)
        file->Queue(nullptr, false, file->m_writtenEnd, 0);
    WaitWrites(file);
    return file->m_ioError;
}

bool ExeStandaloneDelete(const char16_t* fullPath, unsigned* error) {
    ASSERT(fullPath);
    ASSERT(error);
    CCritSectLock lock(ExeFileSection());
    if (FindOpen(fullPath)) {
        *error = FILE_ERROR_IN_USE;
        return false;
    }
    if (!ExeFileDelete(fullPath)) {
        // A missing file or folder says so; whatever else stops the deletion denies it.
        const unsigned mapped = ExeMapLastError();
        *error = (mapped == 2 || mapped == 3 || mapped == 5) ? mapped : FILE_ERROR_ACCESS_DENIED;
        return false;
    }
    *error = FILE_SUCCESS;
    return true;
}
