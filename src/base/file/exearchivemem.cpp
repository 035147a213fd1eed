/*
 * Simulates the disk under an archive: the static callbacks turn the archive's asynchronous
 * requests into entries of one queue, and nothing queued touches the disk bytes until RunOne takes
 * it. Running a flush or marker calls back into the archive, which may queue more work, so Pump
 * goes on until the queue is empty. Synchronous reads and writes skip the queue and act at once.
 * Both kinds of write end in one counted routine, where the planned faults strike.
 */
#include "base/file/exearchivemem.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr unsigned MEM_OP_READ = 1;
constexpr unsigned MEM_OP_WRITE = 2;
constexpr unsigned MEM_OP_FLUSH = 3;
constexpr unsigned MEM_OP_MARKER = 4;

} // namespace

CArchiveMemFile::CArchiveMemFile(const uint8_t* bytes, uint32_t count) {
    m_disk.Append(bytes, count);
}

// Close pumps the queue first, so the loop matters for writes still queued when no archive is
// open. Only writes own their bytes; a read's pointer is the caller's buffer.
CArchiveMemFile::~CArchiveMemFile() {
    if (m_mgr)
        Close(false);
    for (unsigned i = m_head; i < m_queue.Count(); ++i) {
        if (m_queue[i].kind == MEM_OP_WRITE)
            MemFree(m_queue[i].data);
    }
}

ArchiveMgr* CArchiveMemFile::Open(bool writable, ArchiveProgressProc progress, bool* unloadable) {
    ASSERT(!m_mgr);
    ArchiveIo io = {this, ReadSync, ReadAsync, nullptr, nullptr, nullptr, nullptr};
    if (writable) {
        io.writeAsync = WriteAsync;
        io.writeSync = WriteSync;
        io.flush = Flush;
        io.marker = Marker;
    }
    m_modified = false;
    m_mgr = ArchiveOpen(m_disk.Count(), writable, io, progress, unloadable);
    return m_mgr;
}

uint64_t CArchiveMemFile::Close(bool truncate) {
    ASSERT(m_mgr);
    // ArchiveClose asserts that no commit is in flight, so the completions must be delivered
    // before it.
    Pump();
    const uint64_t end = ArchiveClose(m_mgr);
    m_mgr = nullptr;
    // As the file object does: a modified archive is cut back to its allocated space.
    if (truncate && m_modified && !(m_tripped && m_fault == ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE) &&
        end < m_disk.Count())
        m_disk.Shrink(unsigned(end));
    return end;
}

void CArchiveMemFile::Pump() {
    while (RunOne()) {
    }
}

bool CArchiveMemFile::RunOne() {
    if (m_head == m_queue.Count())
        return false;
    // The entry is copied and the queue reset before it runs, because the callbacks below may add
    // entries and move the array.
    const Op op = m_queue[m_head++];
    if (m_head == m_queue.Count()) {
        m_queue.Shrink(0);
        m_head = 0;
    }
    switch (op.kind) {
    case MEM_OP_READ: {
        // Bytes past the end of the disk read as zeros: with 100 bytes on disk, a read of 50 at
        // offset 80 copies 20 and clears 30. ReadSync fails instead.
        const uint64_t have = op.offset < m_disk.Count() ? m_disk.Count() - op.offset : 0;
        const uint32_t bytes = uint32_t(std::min<uint64_t>(have, op.bytes));
        memcpy(op.data, m_disk.Ptr() + (bytes ? op.offset : 0), bytes);
        memset(op.data + bytes, 0, op.bytes - bytes);
        break;
    }
    case MEM_OP_WRITE: {
        const bool ok = Write(op.offset, op.data, op.bytes);
        MemFree(op.data);
        // This only records the failure; the commit is abandoned when its next flush or marker
        // completes.
        if (!ok && m_mgr)
            ArchiveOnWriteFailed(m_mgr);
        break;
    }
    case MEM_OP_FLUSH: {
        const bool ok = DoFlush();
        if (m_mgr)
            ArchiveOnIoComplete(m_mgr, ARCHIVE_IO_FLUSH, !ok);
        break;
    }
    default:
        if (m_mgr)
            ArchiveOnIoComplete(m_mgr, ARCHIVE_IO_MARKER, false);
        break;
    }
    return true;
}

unsigned CArchiveMemFile::QueuedWrites() const {
    unsigned writes = 0;
    for (unsigned i = m_head; i < m_queue.Count(); ++i)
        writes += m_queue[i].kind == MEM_OP_WRITE;
    return writes;
}

void CArchiveMemFile::SetFault(ArchiveMemFault mode, uint32_t k) {
    m_fault = mode;
    m_faultAt = k;
    m_writes = 0;
    m_flushes = 0;
    m_reads = 0;
    m_tripped = false;
}

// Counting comes before the checks, so the planned number is 1-based. Stopping after write 2 lets
// writes 1 and 2 land and drops the third onward, while failing write 2 affects that one alone.
bool CArchiveMemFile::Write(uint64_t offset, const void* source, uint32_t bytes) {
    ++m_writes;
    if (m_fault == ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE && m_writes > m_faultAt) {
        m_tripped = true;
        return true; // the process never learns that the power is gone
    }
    if (m_fault == ARCHIVE_MEM_FAULT_FAIL_WRITE && m_writes == m_faultAt) {
        m_tripped = true;
        return false;
    }
    m_modified = true;
    const uint64_t end = offset + bytes;
    ASSERT(end < 0x80000000u);
    if (end > m_disk.Count()) {
        const unsigned oldCount = m_disk.Count();
        m_disk.SetCount(unsigned(end));
        // A write beyond the end leaves a gap that must not hold stale memory: 4 bytes at offset
        // 20 of a 10-byte disk clear 10 to 23, then fill 20 to 23.
        memset(m_disk.Ptr() + oldCount, 0, unsigned(end) - oldCount);
    }
    memcpy(m_disk.Ptr() + offset, source, bytes);
    return true;
}

bool CArchiveMemFile::DoFlush() {
    ++m_flushes;
    if (m_fault == ARCHIVE_MEM_FAULT_FAIL_FLUSH && m_flushes == m_faultAt) {
        m_tripped = true;
        return false;
    }
    return true;
}

void CArchiveMemFile::Queue(unsigned kind, uint64_t offset, uint8_t* data, uint32_t bytes) {
    m_queue.Add({kind, offset, data, bytes});
}

bool CArchiveMemFile::ReadSync(void* user, uint64_t offset, void* dest, uint32_t bytes) {
    CArchiveMemFile* file = static_cast<CArchiveMemFile*>(user);
    if (++file->m_reads == file->m_faultAt && file->m_fault == ARCHIVE_MEM_FAULT_FAIL_READ) {
        file->m_tripped = true;
        return false;
    }
    const uint64_t size = file->m_disk.Count();
    // Subtracting only after the offset check keeps a huge offset from wrapping past the test.
    if (offset > size || bytes > size - offset)
        return false; // a short read is a failure, never zeros
    memcpy(dest, file->m_disk.Ptr() + offset, bytes);
    return true;
}

void CArchiveMemFile::ReadAsync(void* user, uint64_t offset, void* dest, uint32_t bytes) {
    static_cast<CArchiveMemFile*>(user)->Queue(MEM_OP_READ, offset, static_cast<uint8_t*>(dest),
                                               bytes);
}

void CArchiveMemFile::WriteAsync(void* user, uint64_t offset, const void* source, uint32_t bytes) {
    // The archive frees or leaves its source buffer right after the call, so the queue needs its
    // own copy; RunOne frees it.
    uint8_t* copy = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    memcpy(copy, source, bytes);
    static_cast<CArchiveMemFile*>(user)->Queue(MEM_OP_WRITE, offset, copy, bytes);
}

bool CArchiveMemFile::WriteSync(void* user, uint64_t offset, const void* source, uint32_t bytes) {
    return static_cast<CArchiveMemFile*>(user)->Write(offset, source, bytes);
}

void CArchiveMemFile::Flush(void* user) {
    static_cast<CArchiveMemFile*>(user)->Queue(MEM_OP_FLUSH, 0, nullptr, 0);
}

void CArchiveMemFile::Marker(void* user) {
    static_cast<CArchiveMemFile*>(user)->Queue(MEM_OP_MARKER, 0, nullptr, 0);
}
