// Plain file objects: files of the operating system's file system, read and written whole.
// An open for reading starts a background read of the entire file into one buffer; a write
// replaces the whole content and reaches the disk as a serial queue of writes, flushes and
// truncations, one in flight at a time, so they land in the order they were queued. Every
// call takes ExeFileSection().
#pragma once

#include <cstdint>

#include "base/file/exefile.h"
#include "base/rtl/list.h"

struct ExeStandaloneOp {
    uint64_t offset;
    uint32_t bytes;
    bool flushBeforeIssue;
    ExeBuffer* buffer; // holds a reference; null for a truncation to offset
    TLink<ExeStandaloneOp> link;
};

class ExeStandaloneFile : public ExeFileBase {
public:
    ExeStandaloneFile(const char16_t* fullPath, ExeFile* conn, unsigned openError,
                      uint64_t lastWriteTime, uint64_t size);
    ~ExeStandaloneFile() override;
    void OnIoComplete(unsigned code, ExeFileNotifyRecord* record) override;

    void Queue(ExeBuffer* buffer, bool flushBeforeIssue, uint64_t offset, uint32_t bytes);
    bool IsBusy() const { return m_flushCount || m_writeCount || !m_pending.IsEmpty(); }

    ExeBuffer* m_buffer = nullptr; // the current content; null until read or written
    uint32_t m_flushCount = 0;     // flushes in flight (0 or 1)
    TList<ExeStandaloneOp> m_pending{LINK_OFFSET(ExeStandaloneOp, link)};
    uint64_t m_writtenEnd;      // largest end written, or the size of the last truncation
    uint64_t m_logicalSize;     // size of the content last written
    uint32_t m_writeCount = 0;  // writes in flight (0 or 1)
    uint32_t m_inFlightKey = 0; // task of the write or flush in flight
    unsigned m_ioError = 0;     // first failed write or flush since the open, else 0
    uint32_t m_users = 0;       // references of openers; the rest are I/O in flight

private:
    void IssueFlush(uint64_t truncateSize);
    void IssueWrite(ExeBuffer* buffer, uint64_t offset, uint32_t bytes);
    void IssueHead();
};

// clang-format off

// Opens or shares the object of a full path (flags FILE_OPEN_...); null with the error.
ExeStandaloneFile* ExeStandaloneOpen(const char16_t* fullPath, unsigned flags, unsigned* error);
void        ExeStandaloneRelease(ExeStandaloneFile* file);                 // one reference
bool        ExeStandaloneIsReady(ExeStandaloneFile* file);                 // false while read in
const void* ExeStandaloneLock(ExeStandaloneFile* file, uint32_t* bytes);   // waits for the read
uint64_t    ExeStandaloneGetTime(ExeStandaloneFile* file);                 // last write at open
// Replaces the content; with safeExtend a growing file gets its new part, a flush, and only
// then its old part rewritten, and a shrinking one is cut after its write.
void        ExeStandaloneWrite(ExeStandaloneFile* file, const void* data, uint32_t bytes,
                               bool safeExtend);
// Waits for every write, flush and truncation queued so far; the first failure since the
// open (0 when none).
unsigned    ExeStandaloneWaitWrites(ExeStandaloneFile* file);
// As ExeStandaloneWaitWrites after a flush of everything written (files open for writing).
unsigned    ExeStandaloneCommit(ExeStandaloneFile* file);
bool        ExeStandaloneDelete(const char16_t* fullPath, unsigned* error); // 5 while open

// clang-format on
