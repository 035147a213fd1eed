// What every file object of the file layer shares, archives and plain files alike: the one
// lock s_fileSection, the table of open files by full path, the connection to the worker
// file tasks with its notify procedure, the reference-counted buffers that hold a file's or
// a stream's bytes while the workers read or write them, and the throttle that bounds the
// bytes in flight. Everything here runs under ExeFileSection(), which the notify procedure
// also takes on the worker threads; the only waits (a buffer's read, the throttle) leave it,
// so whoever calls an operation that may wait must hold the section at most once.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/os/win32/exe/exeio.h"
#include "base/rtl/critsect.h"
#include "base/rtl/hash.h"

// File object kinds.
constexpr unsigned EXE_FILE_KIND_PLAIN = 0;
constexpr unsigned EXE_FILE_KIND_ARCHIVE = 1;

// Buffer states.
constexpr unsigned OP_READY = 0;
constexpr unsigned OP_READING = 1;
constexpr unsigned OP_WRITING = 2;

constexpr uint64_t EXE_IO_THROTTLE_IMPORT = 67108864; // 64 MiB in flight during an import

// Common file object: an archive or a plain file. Created with one reference (the
// creator's) and entered in the path table; the last Release destroys it, which releases a
// connection still open (without truncation) and takes it out of the table.
class ExeFileBase : public CHashKeyStrI {
public:
    // Takes the result of ExeFileOpen; the caller holds ExeFileSection().
    ExeFileBase(const char16_t* fullPath, unsigned kind, ExeFile* conn, unsigned openError,
                uint64_t lastWriteTime);
    virtual ~ExeFileBase();
    ExeFileBase(const ExeFileBase&) = delete;
    ExeFileBase& operator=(const ExeFileBase&) = delete;

    void AddRef();  // atomic
    void Release(); // atomic; the last reference destroys the object on this thread

    // A flush, marker or write issued with this object as its user object completed (on a
    // worker thread, under ExeFileSection()). code is the task kind (NOTIFY_FILE_...).
    virtual void OnIoComplete(unsigned code, ExeFileNotifyRecord* record) = 0;

    void IoBegin(); // m_ioCount + 1; the first holds a reference on the object
    void IoEnd();   // m_ioCount - 1; the last drops that reference

    static void* operator new(size_t bytes); // through MemAlloc
    static void operator delete(void* p);

    // m_str: the full path (an owned copy), key of the path table.
    std::atomic<int32_t> m_refCount{1};
    ExeFile* m_conn;          // the worker connection; null after close
    unsigned m_openError;     // why read-write failed when the file is read-only, else 0
    uint32_t m_ioCount = 0;   // notifying operations in flight
    unsigned m_kind;          // EXE_FILE_KIND_...
    uint64_t m_lastWriteTime; // of the file when it was opened
    THashLink<ExeFileBase> m_link;
};

// Bytes of a file or stream, with the two zero bytes after them that keep wide text
// terminated. Reference counted; a buffer in flight holds a reference on itself and on its
// file object until its read or write completes.
struct ExeBuffer {
    std::atomic<int32_t> m_refCount;
    bool invalid;        // the bytes failed their check or could not be read: there are none
    uint32_t m_crc;      // CRC the bytes must have when the read completes; 0 = no check
    uint32_t extraBytes; // trailer at the end of the bytes
    ExeFile* m_conn;     // of the operation in flight
    uint32_t m_ioId;     // of the operation in flight
    uint32_t m_lockCount;
    ExeFileBase* file; // referenced while an operation is in flight
    uint32_t m_totalBytes;
    unsigned m_op;     // OP_READY, OP_READING or OP_WRITING
    unsigned m_result; // result of the last read or write: 0, or the worker's code

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// clang-format off

CCritSect& ExeFileSection();                     // s_fileSection
ExeFileBase* ExeFileFind(const char16_t* fullPath); // open file object of that path, or null
// The notify procedure every file object passes to ExeFileOpen.
void ExeFileOnNotify(ExeFile* file, unsigned code, ExeFileNotifyRecord* record, void** context);

// Throttle: while the bytes in flight reach the limit, new work waits (leaving the section).
void     ExeIoThrottleWait();
void     ExeIoSetThrottle(uint64_t bytes); // 0 turns it off
uint64_t ExeIoPendingBytes();              // bytes of buffer reads and writes in flight

// Buffers, all under the section.
ExeBuffer* ExeBufferCreate(uint32_t bytes, uint32_t extraBytes); // one reference, zeroed tail
void       ExeBufferAddRef(ExeBuffer* buffer);
void       ExeBufferRelease(ExeBuffer* buffer);
ExeBuffer* ExeBufferFromBytes(const void* bytes);                // the buffer of Bytes()
// Starts the read of bytes (== m_totalBytes) at offset from the file's connection.
void ExeBufferStartRead(ExeBuffer* buffer, ExeFileBase* file, uint64_t offset, uint32_t bytes);
// Starts the write of the first bytes at offset; user (may be null) is notified first.
void ExeBufferStartWrite(ExeBuffer* buffer, ExeFileBase* file, uint64_t offset, uint32_t bytes,
                         ExeFileBase* user);
void ExeBufferLock(ExeBuffer* buffer); // + 1 lock; waits for a read in flight

void ExeUnlock(const void* bytes);     // returns a lock taken on these bytes
// Locked bytes as UTF-16 text from the mark 0xFEFF (8-bit text is widened, byte-swapped
// text turned); may unlock the given bytes and lock new ones. *outBytes counts the mark.
const char16_t* ExeLockText(const void* bytes, uint32_t count, uint32_t* outBytes);

// clang-format on
