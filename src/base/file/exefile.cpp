/*
 * Queues reads and writes of file buffers to the workers, counts the bytes in flight and finishes
 * each operation in the notify procedure. ExeBufferStartRead and ExeBufferStartWrite take a
 * reference on the buffer and on its file object, add to the pending total and queue the task;
 * ExeFileOnNotify undoes this under the same lock. Callers pin bytes with ExeBufferLock, which
 * waits for a running read, and give them back with ExeUnlock. ExeLockText trades such a pin for
 * one on converted text.
 */
#include "base/file/exefile.h"

#include <cstring>
#include <new>

#include "base/os/win32/osstr.h"
#include "base/rtl/crc.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlassert.h"
#include "base/rtl/str.h"

namespace {

// The section guards the other three fields, which callers and worker completions share.
struct FileState {
    CCritSect section;
    THash<ExeFileBase, CHashKeyStrI> table{LINK_OFFSET(ExeFileBase, m_link)};
    uint64_t pendingBytes = 0;
    uint64_t throttle = 0;
};

// Never destroyed: worker completions and exit-time releases may come after static
// destructors have run.
FileState& State() {
    static FileState* s_state = new FileState;
    return *s_state;
}

// Both marks as a little-endian load gives them: the bytes FF FE read as 0xFEFF, the bytes FE FF
// as 0xFFFE.
constexpr uint32_t TEXT_MARK = 0xFEFF;
constexpr uint32_t TEXT_MARK_SWAPPED = 0xFFFE;

// Locks a new buffer holding the given bytes and unlocks the old ones.
const char16_t* SwapLocked(const void* oldBytes, ExeBuffer* text, uint32_t* outBytes) {
    // The lock adds its reference before the creator's is dropped, so the count runs 1, 2, 1 and
    // the last ExeUnlock frees the text.
    ExeBufferLock(text);
    ExeBufferRelease(text); // the lock keeps it
    // This may free the old bytes, so the conversion must be complete before the swap.
    ExeUnlock(oldBytes);
    *outBytes = text->m_totalBytes;
    return reinterpret_cast<const char16_t*>(text->Bytes());
}

} // namespace

CCritSect& ExeFileSection() {
    return State().section;
}

ExeFileBase::ExeFileBase(const char16_t* fullPath, unsigned kind, ExeFile* conn, unsigned openError,
                         uint64_t lastWriteTime)
    : CHashKeyStrI(StrDup(fullPath)), m_conn(conn), m_openError(openError), m_kind(kind),
      m_lastWriteTime(lastWriteTime) {
    State().table.Add(this);
}

ExeFileBase::~ExeFileBase() {
    ASSERTMSG(!m_refCount.load(), "!m_refCount");
    if (m_conn)
        ExeFileRelease(m_conn, IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
    CCritSectLock lock(ExeFileSection());
    // The table entry is keyed by m_str, so the string is freed only once the object is out of the
    // table.
    State().table.Remove(this);
    MemFree(const_cast<char16_t*>(m_str));
}

void* ExeFileBase::operator new(size_t bytes) {
    return MEMALLOC(bytes, 0);
}

void ExeFileBase::operator delete(void* p) {
    MemFree(p);
}

void ExeFileBase::AddRef() {
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void ExeFileBase::Release() {
    // Acquire-release order lets the destroying thread see what other holders wrote. AddRef can be
    // relaxed because its caller already holds a reference.
    const int32_t previous = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERTMSG(previous > 0, "prevCount");
    if (previous == 1) {
        // The destructor may take the section; destruction under it keeps the table whole.
        CCritSectLock lock(ExeFileSection());
        delete this;
    }
}

// Overlapping operations share one reference: two begins and two ends move m_refCount by one up
// and one down. m_ioCount is a plain integer, so the section must be held.
void ExeFileBase::IoBegin() {
    if (!m_ioCount++)
        AddRef();
}

void ExeFileBase::IoEnd() {
    ASSERT(m_ioCount);
    // The release may destroy the object, so nothing here may touch it afterwards.
    if (!--m_ioCount)
        Release();
}

// Adds no reference: a caller that keeps the result takes its own while it still holds the
// section.
ExeFileBase* ExeFileFind(const char16_t* fullPath) {
    return State().table.Find(CHashKeyStrI(fullPath));
}

void ExeIoThrottleWait() {
    FileState& state = State();
    bool first = true;
    // Both values are read again on every pass, so lowering the pending total or setting the
    // throttle to 0 frees a waiter. The test precedes the new work, so the total can overshoot: at
    // a limit of 64 MiB with 60 pending, a 10 MiB read still starts, and the next caller waits at
    // 70.
    while (state.throttle && state.pendingBytes >= state.throttle) {
        state.section.Leave();
        ExeSleep(first ? 0 : 1);
        first = false;
        state.section.Enter();
    }
}

void ExeIoSetThrottle(uint64_t bytes) {
    CCritSectLock lock(ExeFileSection());
    State().throttle = bytes;
}

uint64_t ExeIoPendingBytes() {
    CCritSectLock lock(ExeFileSection());
    return State().pendingBytes;
}

// The new buffer belongs to the caller through its single reference; zeroed fields mean OP_READY,
// no locks and no CRC check.
ExeBuffer* ExeBufferCreate(uint32_t bytes, uint32_t extraBytes) {
    // Two zero bytes after the data keep wide text terminated.
    void* block = MEMALLOC(sizeof(ExeBuffer) + size_t(bytes) + 2, 0);
    ExeBuffer* buffer = static_cast<ExeBuffer*>(block);
    memset(static_cast<void*>(buffer), 0, sizeof(ExeBuffer));
    // The atomic is constructed in place because the block is raw memory, and it must come after
    // the memset, which would wipe the count.
    new (&buffer->m_refCount) std::atomic<int32_t>(1);
    buffer->m_totalBytes = bytes;
    buffer->extraBytes = extraBytes;
    buffer->Bytes()[bytes] = 0;
    buffer->Bytes()[bytes + 1] = 0;
    return buffer;
}

void ExeBufferAddRef(ExeBuffer* buffer) {
    buffer->m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void ExeBufferRelease(ExeBuffer* buffer) {
    const int32_t previous = buffer->m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERTMSG(previous > 0, "prevCount");
    if (previous == 1)
        MemFree(buffer);
}

// Steps back over the header that precedes the data, so it works only for the address Bytes()
// returned, not for a pointer further in.
ExeBuffer* ExeBufferFromBytes(const void* bytes) {
    return reinterpret_cast<ExeBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes))) -
           1;
}

// Set m_crc before this call if the bytes are to be checked on completion.
void ExeBufferStartRead(ExeBuffer* buffer, ExeFileBase* file, uint64_t offset, uint32_t bytes) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes == buffer->m_totalBytes);
    ASSERT(file->m_conn);
    ExeBufferAddRef(buffer);
    file->AddRef();
    buffer->file = file;
    State().pendingBytes += bytes;
    buffer->invalid = false;
    buffer->m_result = 0;
    buffer->m_conn = file->m_conn;
    buffer->m_op = OP_READING;
    // With the section held, even an instant completion blocks in ExeFileOnNotify until m_ioId is
    // stored, so it cannot clear the id too early.
    buffer->m_ioId =
        ExeFileRead(file->m_conn, offset, buffer->Bytes(), bytes, IO_FILE_NOTIFY, nullptr);
    ASSERT(buffer->m_ioId);
}

void ExeBufferStartWrite(ExeBuffer* buffer, ExeFileBase* file, uint64_t offset, uint32_t bytes,
                         ExeFileBase* user) {
    ASSERT(buffer->m_op == OP_READY);
    ASSERT(bytes <= buffer->m_totalBytes);
    // Only a finished read clears m_crc; a value left here would survive the write and be applied
    // to a later read.
    ASSERT(!buffer->m_crc);
    ASSERT(file->m_conn);
    ExeBufferAddRef(buffer);
    file->AddRef();
    buffer->file = file;
    State().pendingBytes += bytes;
    buffer->m_result = 0;
    buffer->m_conn = file->m_conn;
    buffer->m_op = OP_WRITING;
    buffer->m_ioId =
        ExeFileWrite(file->m_conn, offset, buffer->Bytes(), bytes, IO_FILE_NOTIFY, user);
    ASSERT(buffer->m_ioId);
}

namespace {

// The stored CRC and the size are set before a read is queued and stay put until it is
// notified, so the check runs before the section is taken: the callers are not held up
// while a worker checksums a large stream.
bool ReadFailsCheck(unsigned code, const ExeFileNotifyRecord* record) {
    if (code != NOTIFY_FILE_READ || record->result)
        return false;
    ExeBuffer* buffer = ExeBufferFromBytes(record->data);
    return buffer->m_crc && Crc32(0, buffer->Bytes(), buffer->m_totalBytes) != buffer->m_crc;
}

} // namespace

void ExeFileOnNotify(ExeFile*, unsigned code, ExeFileNotifyRecord* record, void**) {
    const bool failsCheck = ReadFailsCheck(code, record);
    CCritSectLock lock(ExeFileSection());
    // The user object is called first, while the buffer is still marked in flight and still holds
    // its file reference.
    if (record->user)
        static_cast<ExeFileBase*>(record->user)->OnIoComplete(code, record);
    if (code != NOTIFY_FILE_READ && code != NOTIFY_FILE_WRITE)
        return;
    ExeBuffer* buffer = ExeBufferFromBytes(record->data);
    ASSERT(buffer->m_op == (code == NOTIFY_FILE_READ ? OP_READING : OP_WRITING));
    buffer->m_conn = nullptr;
    buffer->m_ioId = 0;
    buffer->m_op = OP_READY;
    buffer->m_result = record->result;
    State().pendingBytes -= record->bytes;
    if (code == NOTIFY_FILE_READ) {
        // Bytes that could not be read, or that fail their check, are no content at all.
        if (record->result || failsCheck) {
            // The two zeros fit even a buffer created with 0 bytes, thanks to its two-byte tail,
            // so failed text reads as an empty string.
            buffer->extraBytes = 0;
            buffer->m_totalBytes = 0;
            buffer->invalid = true;
            buffer->Bytes()[0] = 0;
            buffer->Bytes()[1] = 0;
        }
        buffer->m_crc = 0;
    }
    ExeFileBase* file = buffer->file;
    // The pointer is cleared before the release, which may destroy the file object.
    buffer->file = nullptr;
    file->Release();
    ExeBufferRelease(buffer);
}

void ExeBufferLock(ExeBuffer* buffer) {
    // Nested locks share one reference, taken by the first and dropped by the last ExeUnlock. It
    // also keeps the buffer alive while the section is left below.
    if (!buffer->m_lockCount++)
        ExeBufferAddRef(buffer);
    if (buffer->m_op == OP_READING) {
        // The id is copied while the section is held, because the completion resets m_ioId to 0.
        const uint32_t ioId = buffer->m_ioId;
        CCritSect& section = ExeFileSection();
        section.Leave();
        ExeIoWait(ioId, IO_WAIT_INFINITE);
        section.Enter();
    }
}

void ExeUnlock(const void* bytes) {
    ASSERT(bytes);
    CCritSectLock lock(ExeFileSection());
    ExeBuffer* buffer = ExeBufferFromBytes(bytes);
    ASSERT(buffer->m_lockCount);
    if (!--buffer->m_lockCount)
        ExeBufferRelease(buffer);
}

const char16_t* ExeLockText(const void* bytes, uint32_t count, uint32_t* outBytes) {
    ASSERT(bytes);
    ASSERT(outBytes);
    CCritSectLock lock(ExeFileSection());
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Fewer than two bytes cannot hold a mark, so they are treated as 8-bit text.
    const uint32_t mark = count >= 2 ? uint32_t(data[0] | data[1] << 8) : 0;
    if (mark == TEXT_MARK) {
        *outBytes = count;
        return static_cast<const char16_t*>(bytes);
    }
    if (mark == TEXT_MARK_SWAPPED) {
        ExeBuffer* text = ExeBufferCreate(count, 0);
        uint8_t* out = text->Bytes();
        // With 5 bytes the loop swaps 0 with 1 and 2 with 3; the odd byte 4 is copied unchanged
        // below.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            out[i] = data[i + 1];
            out[i + 1] = data[i];
        }
        if (count & 1)
            out[count - 1] = data[count - 1];
        return SwapLocked(bytes, text, outBytes);
    }
    // 8-bit text: the mark, then the widened text; its terminator lands in the two bytes
    // after the counted ones.
    ExeBuffer* text = ExeBufferCreate(2 * count + 2, 0);
    char16_t* out = reinterpret_cast<char16_t*>(text->Bytes());
    out[0] = char16_t(TEXT_MARK);
    // The source bytes need not end in a zero: widen a terminated copy.
    char* copy = static_cast<char*>(MEMALLOC(size_t(count) + 1, 0));
    memcpy(copy, data, count);
    copy[count] = 0;
    // The copy's zero is converted too, which terminates the result. For 3 bytes the buffer has 8;
    // if 3 units are written, the size is 2 * (3 + 1) = 8, mark included and terminator not.
    const unsigned chars = OsStrFromAnsi(out + 1, copy, count + 1);
    MemFree(copy);
    // Multi-byte sequences widen to fewer units: the size counts what was written.
    text->m_totalBytes = 2 * (chars + 1);
    return SwapLocked(bytes, text, outBytes);
}
