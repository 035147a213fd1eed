// An archive container kept in memory: the bytes of the "disk" and a queue of the
// asynchronous reads, writes, flushes and markers the archive issued, run one by one when
// the owner pumps the queue. Faults can be planned as on a real disk: cut the power after
// the k-th write (later writes and flushes never land yet are reported done), or fail the
// k-th write or flush. Serves the tests of the container and the fuzz target of its loader.
#pragma once

#include <cstdint>

#include "base/file/exearchivemgr.h"
#include "base/rtl/array.h"

enum ArchiveMemFault {
    ARCHIVE_MEM_FAULT_NONE,
    ARCHIVE_MEM_FAULT_STOP_AFTER_WRITE, // writes and flushes after the k-th never land
    ARCHIVE_MEM_FAULT_FAIL_WRITE,       // the k-th write fails
    ARCHIVE_MEM_FAULT_FAIL_FLUSH,       // the k-th flush fails
    ARCHIVE_MEM_FAULT_FAIL_READ,        // the k-th synchronous read fails
};

class CArchiveMemFile {
public:
    CArchiveMemFile() = default;
    CArchiveMemFile(const uint8_t* bytes, uint32_t count); // a disk holding these bytes
    ~CArchiveMemFile();
    CArchiveMemFile(const CArchiveMemFile&) = delete;
    CArchiveMemFile& operator=(const CArchiveMemFile&) = delete;

    // clang-format off
    ArchiveMgr* Open(bool writable, ArchiveProgressProc progress = nullptr,
                     bool* unloadable = nullptr); // null: unusable, as ArchiveOpen
    uint64_t    Close(bool truncate = true); // runs the queue, closes, truncates to the end
    void        Pump();                      // runs queued operations until none is left
    bool        RunOne();                    // runs the oldest queued operation; false: none
    unsigned    Queued() const { return m_queue.Count() - m_head; }
    unsigned    QueuedWrites() const;                          // writes among them
    void        SetFault(ArchiveMemFault mode, uint32_t k); // counting restarts at 1
    bool        FaultTripped() const { return m_tripped; }
    uint32_t    Writes() const { return m_writes; }           // since the fault was set
    uint32_t    Flushes() const { return m_flushes; }
    uint32_t    Reads() const { return m_reads; }             // synchronous ones
    ArchiveMgr* Mgr() const { return m_mgr; }
    TArray<uint8_t>& Disk() { return m_disk; }                  // what has landed
    const TArray<uint8_t>& Disk() const { return m_disk; }
    // clang-format on

private:
    struct Op {
        unsigned kind;
        uint64_t offset;
        uint8_t* data; // owned copy for a write; the destination for a read
        uint32_t bytes;
    };

    static bool ReadSync(void* user, uint64_t offset, void* dest, uint32_t bytes);
    static void ReadAsync(void* user, uint64_t offset, void* dest, uint32_t bytes);
    static void WriteAsync(void* user, uint64_t offset, const void* source, uint32_t bytes);
    static bool WriteSync(void* user, uint64_t offset, const void* source, uint32_t bytes);
    static void Flush(void* user);
    static void Marker(void* user);

    bool Write(uint64_t offset, const void* source, uint32_t bytes); // false: failed
    bool DoFlush();                                                  // false: failed
    void Queue(unsigned kind, uint64_t offset, uint8_t* data, uint32_t bytes);

    TArray<uint8_t> m_disk;
    TArray<Op> m_queue;
    unsigned m_head = 0;
    ArchiveMgr* m_mgr = nullptr;
    ArchiveMemFault m_fault = ARCHIVE_MEM_FAULT_NONE;
    uint32_t m_faultAt = 0;
    uint32_t m_writes = 0;
    uint32_t m_flushes = 0;
    uint32_t m_reads = 0;
    bool m_tripped = false;
    bool m_modified = false;
};
