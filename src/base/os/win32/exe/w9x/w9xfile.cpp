// Worker file I/O: the file slots of the OS operation table. A file opened here becomes a
// task object of the workers; its reads, writes, flushes and markers are tasks that run one
// after another in the order they were queued (the worker takes the file's lock before it
// lets the next task be taken), and their completions reach the notify procedure in that
// same order. A failed read, write or flush is reported through the record's result; a
// read that meets the end of the file early is a failure too. Writes, flushes and
// truncations reach the disk through the fault-injection seam of w9xfault.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/os/win32/exe/w9x/w9xfault.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/path.h"
#include "base/rtl/exefileexit.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "platform/os/oscrash.h"
#include "platform/os/osfileio.h"

namespace {

// Task kinds; they double as the notification codes.
constexpr unsigned OP_FLUSH = NOTIFY_FILE_FLUSH;
constexpr unsigned OP_READ = NOTIFY_FILE_READ;
constexpr unsigned OP_MARKER = NOTIFY_FILE_MARKER;
constexpr unsigned OP_WRITE = NOTIFY_FILE_WRITE;

struct WorkerFileOp {
    unsigned kind;
    bool notify;
    ExeFileNotifyRecord record;
    uint64_t truncateSize; // flush only; IO_FILE_DONT_TRUNCATE for none
};

class WorkerFile : public W9xTaskObject {
public:
    WorkerFile(int file, ExeFileNotifyProc notifyProc, void* context)
        : m_file(file), m_notifyProc(notifyProc), m_context(context) {}
    ~WorkerFile() override { Close(); }

    void Run(W9xTask* task, CCritSect* workerLock, uint32_t key) override;
    void Complete(W9xTask* task) override { MemFree(task); }

    // The caller let go of the connection: the file closes as soon as no task is left, not
    // when the workers drop their last reference a moment later, so it can be opened again
    // at once.
    void Disconnect();
    void TaskQueued() { m_liveTasks.fetch_add(1); }

    CCritSect m_lock; // held while one of the file's tasks runs
    std::atomic<int> m_file;
    const ExeFileNotifyProc m_notifyProc;
    void* m_context;

private:
    void WaitTurn(uint64_t ticket);
    void EndTurn(uint64_t ticket);
    void Close() {
        const int file = m_file.exchange(-1);
        if (file >= 0)
            OsFileCloseShared(file);
    }

    std::atomic<int> m_liveTasks{0}; // queued and not yet notified
    std::atomic<bool> m_disconnected{false};

    // Completions in queue order: tasks reach Run in queue order under the worker lock,
    // where each draws a ticket; a task notifies only after the ticket before it has.
    uint64_t m_nextTicket = 0; // under the worker lock
    std::mutex m_turnMutex;
    std::condition_variable m_turnChanged;
    uint64_t m_lastNotified = 0;
};

WorkerFile* FromExe(ExeFile* file) {
    return reinterpret_cast<WorkerFile*>(file);
}

ExeFile* ToExe(WorkerFile* file) {
    return reinterpret_cast<ExeFile*>(file);
}

// A full disk ends the process after telling the user; nothing can be saved any more.
[[noreturn]] void DiskFull() {
    OsCrashWriteStderr("Error: Disk full!\n");
    FileMarkAbnormalExit();
    OsCrashExit();
}

unsigned ReadAt(int file, uint64_t offset, void* buffer, uint32_t bytes) {
    uint32_t done = 0;
    if (!OsFileReadAt(file, offset, buffer, bytes, &done))
        return ExeMapLastError();
    if (done < bytes) {
        // Zeros rather than stale bytes, but still a failure: the data is not there.
        memset(static_cast<char*>(buffer) + done, 0, bytes - done);
        return IO_ERROR_SHORT_READ;
    }
    return 0;
}

unsigned WriteAt(int file, uint64_t offset, const void* data, uint32_t bytes) {
    if (W9xDiskWrite(file, offset, data, bytes))
        return 0;
    if (errno == ENOSPC)
        DiskFull();
    return ExeMapLastError();
}

unsigned Flush(int file, uint64_t truncateSize) {
    if (truncateSize != IO_FILE_DONT_TRUNCATE && !W9xDiskTruncate(file, truncateSize))
        return ExeMapLastError();
    return W9xDiskFlush(file) ? 0 : ExeMapLastError();
}

unsigned Perform(int file, WorkerFileOp* op) {
    ExeFileNotifyRecord& r = op->record;
    switch (op->kind) {
    case OP_READ:
        return ReadAt(file, r.offset, r.data, r.bytes);
    case OP_WRITE:
        return WriteAt(file, r.offset, r.data, r.bytes);
    case OP_FLUSH:
        r.offset = Flush(file, op->truncateSize);
        return unsigned(r.offset);
    default:
        return 0; // a marker only completes
    }
}

void WorkerFile::WaitTurn(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(m_turnMutex);
    m_turnChanged.wait(lock, [&] { return m_lastNotified + 1 == ticket; });
}

void WorkerFile::EndTurn(uint64_t ticket) {
    std::lock_guard<std::mutex> lock(m_turnMutex);
    m_lastNotified = ticket;
    m_turnChanged.notify_all();
}

void WorkerFile::Run(W9xTask* task, CCritSect* workerLock, uint32_t key) {
    WorkerFileOp* op = reinterpret_cast<WorkerFileOp*>(task);
    op->record.key = key;
    const uint64_t ticket = ++m_nextTicket;
    m_lock.Enter();
    workerLock->Leave();
    op->record.result = Perform(m_file, op);
    m_lock.Leave();
    // Outside the file's lock: the notify procedure may queue work, and the other worker
    // may be waiting for this file's lock while it holds the worker lock.
    WaitTurn(ticket);
    if (op->notify)
        m_notifyProc(ToExe(this), op->kind, &op->record, &m_context);
    EndTurn(ticket);
    if (m_liveTasks.fetch_sub(1) == 1 && m_disconnected.load())
        Close();
}

void WorkerFile::Disconnect() {
    m_disconnected.store(true);
    if (!m_liveTasks.load())
        Close();
}

uint32_t Queue(ExeFile* exeFile, unsigned kind, bool notify, uint64_t offset, void* data,
               uint32_t bytes, void* user, uint64_t truncateSize) {
    WorkerFileOp* op = static_cast<WorkerFileOp*>(MEMALLOC(sizeof(WorkerFileOp), MEM_ZERO));
    op->kind = kind;
    op->notify = notify;
    op->record.user = user;
    op->record.offset = offset;
    op->record.data = data;
    op->record.bytes = bytes;
    op->truncateSize = truncateSize;
    FromExe(exeFile)->TaskQueued();
    return W9xTaskQueue(FromExe(exeFile), reinterpret_cast<W9xTask*>(op));
}

// The open error of the last failure. A missing file in a missing folder is a path that
// was not found, as the system reports it.
unsigned OpenError(const char16_t* path) {
    if (errno == ENOENT) {
        char16_t dir[MAX_PATH];
        PathGetDir(dir, path, MAX_PATH);
        const uint32_t attributes = OsGetFileAttributes(dir);
        if (dir[0] && (attributes == OS_INVALID_FILE_ATTRIBUTES ||
                       !(attributes & OS_FILE_ATTRIBUTE_DIRECTORY)))
            return 3;
        errno = ENOENT;
    }
    return ExeMapLastError();
}

// Steps shared by both opens: a disk file, its size and time, the file object.
ExeFile* Wrap(int file, ExeFileNotifyProc notifyProc, unsigned* error, void* context,
              uint64_t* size, uint64_t* lastWriteTime) {
    OsFileStatus status;
    if (!OsFileGetStatus(file, &status)) {
        *error = ExeMapLastError();
        OsFileCloseShared(file);
        return nullptr;
    }
    if (!status.regular) {
        *error = 2;
        OsFileCloseShared(file);
        return nullptr;
    }
    if (size)
        *size = status.size;
    if (lastWriteTime)
        *lastWriteTime = status.lastWriteTime;
    WorkerFile* object = new WorkerFile(file, notifyProc, context);
    object->AddRef(); // the caller's connection
    return ToExe(object);
}

} // namespace

ExeFile* W9xFileOpen(const char16_t fullPath[], ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* context, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(!((flags & IO_FILE_OPEN_WRITE) && (flags & IO_FILE_OPEN_SHARED_READ)));
    unsigned stored = 5;
    if (!(flags & IO_FILE_OPEN_SHARED_READ)) {
        const unsigned creation =
            (flags & IO_FILE_OPEN_WRITE) ? OS_FILE_OPEN_ALWAYS : OS_FILE_OPEN_EXISTING;
        const int file =
            OsCreateFile(fullPath, OS_FILE_ACCESS_READ | OS_FILE_ACCESS_WRITE, 0, creation);
        if (file >= 0) {
            *error = 0;
            return Wrap(file, notifyProc, error, context, size, lastWriteTime);
        }
        stored = OpenError(fullPath);
        if (flags & IO_FILE_OPEN_WRITE) {
            *error = stored;
            return nullptr;
        }
    }
    const int file =
        OsCreateFile(fullPath, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
    if (file < 0) {
        *error = OpenError(fullPath);
        return nullptr;
    }
    // The stored error tells the caller that it got a read-only file.
    *error = stored;
    return Wrap(file, notifyProc, error, context, size, lastWriteTime);
}

ExeFile* W9xFileOpenEx(const char16_t fullPath[], uint32_t access, uint32_t share,
                       uint32_t creation, uint32_t, ExeFileNotifyProc notifyProc, unsigned* error,
                       void* context, uint64_t* size, uint64_t* lastWriteTime) {
    const int file = OsCreateFile(fullPath, access, share, creation);
    if (file < 0) {
        *error = OpenError(fullPath);
        return nullptr;
    }
    *error = 0;
    return Wrap(file, notifyProc, error, context, size, lastWriteTime);
}

void W9xFileRelease(ExeFile* file, uint64_t size) {
    WorkerFile* object = FromExe(file);
    if (size != IO_FILE_DONT_TRUNCATE && !W9xDiskTruncate(object->m_file, size))
        LogMsg(2, u"W9xFile: truncation to %llu failed %#x", (unsigned long long)size,
               unsigned(errno));
    object->Disconnect();
    W9xTaskObjectRelease(object);
}

uint32_t W9xFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, unsigned flags,
                     void* user) {
    if (flags & IO_FILE_SYNC)
        return ReadAt(FromExe(file)->m_file, offset, buffer, bytes);
    return Queue(file, OP_READ, flags & IO_FILE_NOTIFY, offset, buffer, bytes, user, 0);
}

uint32_t W9xFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      unsigned flags, void* user) {
    if (flags & IO_FILE_SYNC)
        return WriteAt(FromExe(file)->m_file, offset, buffer, bytes);
    return Queue(file, OP_WRITE, flags & IO_FILE_NOTIFY, offset, const_cast<void*>(buffer), bytes,
                 user, 0);
}

uint32_t W9xFileFlush(ExeFile* file, uint64_t truncateSize, bool notify, void* user) {
    return Queue(file, OP_FLUSH, notify, 0, nullptr, 0, user, truncateSize);
}

uint32_t W9xFileNotify(ExeFile* file, bool notify, void* user) {
    return Queue(file, OP_MARKER, notify, 0, nullptr, 0, user, 0);
}

bool W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime) {
    return OsFileSetTime(FromExe(file)->m_file, lastWriteTime);
}
