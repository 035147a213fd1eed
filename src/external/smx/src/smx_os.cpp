/*
 * Carries the sound library's system calls over to the platform layer and turns each outcome into
 * a Result code. Handles for files, threads and pool-made locks live in memory from Pool(), built
 * with placement new and returned to the pool by the matching close or free call. Most calls stand
 * alone, but a few share state kept in this namespace: one static lock block, the last device
 * count, the version override and the network lock. Creation has to come before use and closing
 * last, because the handles carry no validity mark beyond the null check.
 */
#include "external/smx/src/smx_os.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_thread.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiotask.h"
#include "platform/audio/audiotimer.h"
#include "platform/module/osmodule.h"
#include "platform/os/osclock.h"
#include "platform/os/osfileio.h"
#include "platform/os/osprio.h"
#include "platform/os/ostcp.h"
#include "platform/os/osthread.h"
#include "platform/os/osutf8.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace Smx {

struct OsFile {
    int fd;
    // The read position is kept beside the descriptor and handed to OsFileReadAt on each read, so
    // OsFileSeek only has to change this number.
    uint64_t position;
};

struct OsThreadHandle {
    ::OsThread* thread;
};

struct OsCrit {
    std::recursive_mutex mutex;
};

namespace {

constexpr unsigned NAME_BYTES = 4096; // a host path with its terminator

// Carries the entry, its argument and the priority to the new thread. It lives in pool memory
// because OsThreadCreate may return before the thread has read it.
struct ThreadStart {
    OsThreadEntry entry;
    void* arg;
    int priority;
};

unsigned ThreadTrampoline(void* param) {
    // Copy first, then free: the block belongs to this thread once it runs, and the entry may run
    // for a long time or never return.
    ThreadStart start = *static_cast<ThreadStart*>(param);
    Pool().Free(param);
    // Linux lets a thread raise only itself, and only as far as its limits allow.
    if (start.priority > 0)
        OsThreadRaiseCurrentPriority();
    return start.entry(start.arg);
}

// Raw aligned bytes, so no mutex exists here until OsCritCreate constructs one in place.
alignas(OsCrit) unsigned char s_staticCrit[sizeof(OsCrit)];
// Claimed with an atomic exchange, so two threads asking at once cannot both get the static block.
std::atomic<bool> s_staticCritUsed = false;

std::mutex s_deviceLock;
// The value -1 means that no check has been made yet; a real count is compared only against an
// earlier real count.
int64_t s_lastDeviceCount = -1;

// Guards the started flag and is also held during a host lookup, so OsNetInit and OsNetShutdown
// may wait until a running lookup ends or times out.
std::mutex s_netLock;
bool s_netStarted = false;

// A dotted IPv4 address in host byte order; false for anything else (a name to look up).
bool ParseDotted(const char* text, uint32_t* address) {
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (*text < '0' || *text > '9')
            return false;
        uint32_t byte = 0;
        for (int digits = 0; *text >= '0' && *text <= '9'; ++digits, ++text) {
            // A fourth digit ends the parse, which also keeps byte at 999 or less before the range
            // test. Leading zeros are read as decimal, so 010 is 10.
            if (digits == 3)
                return false;
            byte = byte * 10 + uint32_t(*text - '0');
        }
        if (byte > 255)
            return false;
        value = value << 8 | byte;
        // A dot is required after the first three parts only; the short-circuit leaves text on the
        // character after the fourth part for the end test.
        if (part < 3 && *text++ != '.')
            return false;
    }
    if (*text)
        return false;
    *address = value;
    return true;
}

// A host lookup bounded by the network time-out. The resolver cannot be interrupted, so a
// lookup that runs late finishes on its own thread and its answer is dropped.
bool LookupWithTimeout(const char* host, uint32_t* address) {
    // Shared by the waiting caller and the lookup thread; lock guards the other fields.
    struct Lookup {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        unsigned found = 0;
        uint32_t address = 0;
    };
    // Both sides hold a reference, so the block outlives a caller that gave up. The name is copied
    // for the same reason: host may be gone by the time the thread reads it.
    auto lookup = std::make_shared<Lookup>();
    std::string name = host;
    std::thread([lookup, name] {
        // The resolver writes to a local and runs without the lock, so the caller can still time
        // out while the lookup is stuck.
        uint32_t found = 0;
        const unsigned count = OsTcpResolve(name.c_str(), &found, 1);
        std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->found = count;
        lookup->address = found;
        lookup->done = true;
        lookup->finished.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(lookup->lock);
    // The predicate covers a spurious wake-up and also an answer that arrived before the wait
    // began.
    if (!lookup->finished.wait_for(guard, std::chrono::milliseconds(OS_NET_TIMEOUT),
                                   [&] { return lookup->done; }))
        return false;
    *address = lookup->address;
    return lookup->found > 0;
}

} // namespace

Result OsFileOpen(const void* name, const char* mode, bool wide, uint32_t* size, OsFile** handle) {
    (void)mode;
    // A missing size pointer is allowed; the name and the handle are required. Whatever mode says,
    // the file is opened for reading.
    if (!name || !handle)
        return ResultFileNotFound;
    char path[NAME_BYTES];
    if (wide) {
        if (!OsUtf16ToUtf8(path, sizeof(path), static_cast<const char16_t*>(name)))
            return ResultFileNotFound;
    } else {
        const char* text = static_cast<const char*>(name);
        size_t length = 0;
        // Stops at 4095 characters to leave room for the terminator. A longer name is refused
        // rather than cut, since a cut name could open a different file.
        while (text[length] && length < sizeof(path) - 1)
            ++length;
        if (text[length])
            return ResultFileNotFound;
        for (size_t i = 0; i <= length; ++i)
            path[i] = text[i];
    }
    if (!path[0])
        return ResultFileNotFound;
    const int fd =
        OsFileOpenShared(path, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
    if (fd < 0) {
        // errno is saved at once, before another call can change it. Errors that mean the name
        // leads nowhere count as missing; others, such as a lack of permission, give
        // ResultLockFailed.
        const int error = errno;
        const bool missing =
            error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == EINVAL;
        return missing ? ResultFileNotFound : ResultLockFailed;
    }
    OsFileStatus status;
    // A directory can be opened for reading on Linux, so the type has to be checked after the
    // open. From here on each failure path must close the descriptor.
    if (!OsFileGetStatus(fd, &status) || !status.regular) {
        OsFileCloseShared(fd);
        return ResultLockFailed;
    }
    void* memory = Pool().Alloc(sizeof(OsFile));
    if (!memory) {
        OsFileCloseShared(fd);
        return ResultMemory;
    }
    *handle = new (memory) OsFile{fd, 0};
    // The size is reported in 32 bits, so a file of 4 GiB or more shows as UINT32_MAX.
    if (size)
        *size = status.size > UINT32_MAX ? UINT32_MAX : uint32_t(status.size);
    return ResultOk;
}

Result OsFileClose(OsFile* handle) {
    if (!handle)
        return ResultLockFailed;
    OsFileCloseShared(handle->fd);
    handle->~OsFile();
    Pool().Free(handle);
    return ResultOk;
}

Result OsFileRead(OsFile* handle, void* buffer, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = 0;
    // A null buffer is accepted only together with a length of zero.
    if (!handle || (!buffer && bytes))
        return ResultLockFailed;
    uint32_t done = 0;
    if (!OsFileReadAt(handle->fd, handle->position, buffer, bytes, &done))
        return ResultLockFailed;
    // Advances by what was really read. With a 10-byte file at position 7, a request for 8 bytes
    // delivers 3, moves to 10 and returns ResultEndOfData, so the caller must still use those 3
    // bytes.
    handle->position += done;
    if (read)
        *read = done;
    return done < bytes ? ResultEndOfData : ResultOk;
}

Result OsFileSeek(OsFile* handle, uint32_t offset) {
    if (!handle)
        return ResultLockFailed;
    // The offset is not compared with the file size; being 32 bits wide, it reaches only the first
    // 4 GiB.
    handle->position = offset;
    return ResultOk;
}

Result OsTimeGetMicroseconds(uint32_t* us) {
    if (!us)
        return ResultInvalidParam;
    uint64_t counter = 0, frequency = 0;
    // Under the tests' manual clock all of the library's time comes from it.
    if (AudioClockIsManual() || !OsClockCounter(&counter) || !OsClockFrequency(&frequency) ||
        !frequency) {
        *us = AudioTimeGetTime() * 1000u;
        return ResultOk;
    }
    // Split so the product cannot overflow 64 bits for a fast counter.
    const uint64_t seconds = counter / frequency;
    // With a 1 GHz counter at 2,500,000,000, seconds is 2 and rest is 500,000,000, which gives
    // 2,500,000 us. The result keeps the low 32 bits and wraps after about 71.6 minutes, so
    // callers should compare times by unsigned difference.
    const uint64_t rest = counter % frequency;
    *us = uint32_t(seconds * 1000000u + rest * 1000000u / frequency);
    return ResultOk;
}

Result OsTimeGetMilliseconds(uint32_t* ms) {
    if (!ms)
        return ResultInvalidParam;
    *ms = AudioTimeGetTime();
    return ResultOk;
}

Result OsSleep(uint32_t ms) {
    ::OsSleep(ms);
    return ResultOk;
}

Result OsThreadGetCurrentId(uint32_t* id) {
    if (!id)
        return ResultInvalidParam;
    *id = OsThreadCurrentSystemId();
    return ResultOk;
}

Result OsThreadCreate(const char* name, OsThreadEntry entry, void* arg, int priority, void* stack,
                      uint32_t stackSize, OsThreadHandle** handle) {
    (void)stack;
    (void)stackSize;
    if (!handle || !entry)
        return ResultInvalidParam;
    void* startMemory = Pool().Alloc(sizeof(ThreadStart));
    void* handleMemory = Pool().Alloc(sizeof(OsThreadHandle));
    // Both blocks are obtained before the thread starts, so running out of memory never leaves a
    // running thread without a handle.
    if (!startMemory || !handleMemory) {
        if (startMemory)
            Pool().Free(startMemory);
        if (handleMemory)
            Pool().Free(handleMemory);
        return ResultMemory;
    }
    // A priority outside -2..3 becomes 0, so 4 behaves like 0 and not like 3. The trampoline acts
    // only on values above 0.
    new (startMemory) ThreadStart{entry, arg, priority >= -2 && priority <= 3 ? priority : 0};
    ::OsThread* thread = ::OsThreadCreate(ThreadTrampoline, startMemory, name, false);
    // No thread ran, so the trampoline will not free the start block and it has to be freed here.
    if (!thread) {
        Pool().Free(startMemory);
        Pool().Free(handleMemory);
        return ResultMemory;
    }
    *handle = new (handleMemory) OsThreadHandle{thread};
    if (DebugCallback callback = Global().debugCallback) {
        // The system id may still be 0 just after creation, so this yields until it is known. The
        // callback runs on the creating thread.
        uint32_t id;
        while (!(id = OsThreadSystemId(thread)))
            ::OsSleep(0);
        callback(nullptr, 2, id, name);
    }
    return ResultOk;
}

Result OsThreadClose(OsThreadHandle* handle) {
    if (!handle)
        return ResultInvalidParam;
    // Waits without limit, so the entry must already have been told to return. The handle is
    // invalid afterwards.
    OsThreadWait(handle->thread, OS_INFINITE);
    ::OsThreadClose(handle->thread);
    Pool().Free(handle);
    return ResultOk;
}

Result OsCritCreate(OsCrit** crit, bool useStatic) {
    if (!crit)
        return ResultInvalidParam;
    void* memory = nullptr;
    // Only the first caller gets the static block; while it is taken, further requests for it fall
    // back to the pool.
    if (useStatic && !s_staticCritUsed.exchange(true))
        memory = s_staticCrit;
    else
        memory = Pool().Alloc(sizeof(OsCrit));
    if (!memory)
        return ResultMemory;
    *crit = new (memory) OsCrit;
    return ResultOk;
}

Result OsCritFree(OsCrit* crit) {
    if (!crit)
        return ResultInvalidParam;
    // The mutex is destroyed before the flag is cleared, otherwise another thread could construct
    // a new one over it. The address tells which of the two sources the block came from.
    crit->~OsCrit();
    if (reinterpret_cast<unsigned char*>(crit) == s_staticCrit)
        s_staticCritUsed = false;
    else
        Pool().Free(crit);
    return ResultOk;
}

Result OsCritEnter(OsCrit* crit) {
    if (!crit)
        return ResultInvalidParam;
    crit->mutex.lock();
    return ResultOk;
}

Result OsCritLeave(OsCrit* crit) {
    if (!crit)
        return ResultInvalidParam;
    crit->mutex.unlock();
    return ResultOk;
}

Result OsSemaphoreCreate(MeteredSection** semaphore) {
    if (!semaphore)
        return ResultInvalidParam;
    // A semaphore that could not be made is reported rather than handed out as null.
    *semaphore = MeteredSection::create(0, METERED_MAXIMUM, nullptr);
    return *semaphore ? ResultOk : ResultMemory;
}

Result OsSemaphoreFree(MeteredSection* semaphore) {
    if (!semaphore)
        return ResultInvalidParam;
    semaphore->close();
    return ResultOk;
}

Result OsSemaphoreWait(MeteredSection* semaphore) {
    if (!semaphore)
        return ResultInvalidParam;
    // Blocks until another thread signals; a signal sent earlier is kept as a count and lets this
    // return at once.
    semaphore->wait(OS_INFINITE);
    return ResultOk;
}

Result OsSemaphoreSignal(MeteredSection* semaphore) {
    if (!semaphore)
        return ResultInvalidParam;
    semaphore->release(1, nullptr);
    return ResultOk;
}

Result OsLibraryLoad(const char* name, void** library) {
    if (!name || !library)
        return ResultInvalidParam;
    *library = nullptr;
    return ResultFileNotFound;
}

Result OsLibraryGetProc(void* library, const char* name, void** proc) {
    if (!library || !proc)
        return ResultInvalidParam;
    (void)name;
    *proc = nullptr;
    return ResultFormat;
}

Result OsLibraryFree(void* library) {
    (void)library;
    return ResultInvalidParam; // nothing was ever loaded, so nothing can be freed
}

void OsJoinProAudio() {
    OsModule* avrt = OsModuleLoad("avrt.dll");
    if (!avrt)
        return;
    const auto set =
        reinterpret_cast<AudioAvSetProc>(OsModuleGetProc(avrt, "AvSetMmThreadCharacteristicsA"));
    uint32_t taskIndex = 0;
    if (set)
        set("Pro Audio", &taskIndex);
    OsModuleFree(avrt);
}

Result OsCheckDeviceListChanged(bool* changed) {
    // Playback and capture are added into one number: two speakers and one microphone give 3. The
    // remembered count is updated even when changed is null.
    const int64_t count = AudioEndpointCount(AudioEndpointKind::Playback) +
                          AudioEndpointCount(AudioEndpointKind::Capture);
    std::lock_guard<std::mutex> guard(s_deviceLock);
    if (changed)
        *changed = s_lastDeviceCount != -1 && count != s_lastDeviceCount;
    s_lastDeviceCount = count;
    return ResultOk;
}

void OsResetDeviceListCount() {
    std::lock_guard<std::mutex> guard(s_deviceLock);
    s_lastDeviceCount = -1;
}

namespace {
std::atomic<int> s_versionMajor = 0;
std::atomic<int> s_versionMinor = 0;
} // namespace

Result OsGetVersion(int* major, int* minor) {
    // The override applies only while its major number is not 0; a minor number set alone has no
    // effect and 6.1 is reported.
    if (!major || !minor)
        return ResultInvalidParam;
    *major = s_versionMajor ? s_versionMajor.load() : 6;
    *minor = s_versionMajor ? s_versionMinor.load() : 1;
    return ResultOk;
}

void OsOverrideVersion(int major, int minor) {
    s_versionMajor = major;
    s_versionMinor = minor;
}

Result OsNetInit() {
    std::lock_guard<std::mutex> guard(s_netLock);
    s_netStarted = true;
    return ResultOk;
}

Result OsNetShutdown() {
    std::lock_guard<std::mutex> guard(s_netLock);
    s_netStarted = false;
    return ResultOk;
}

Result OsNetConnect(const char* host, unsigned port, int* socket) {
    if (!socket)
        return ResultInvalidParam;
    *socket = OS_NET_NONE;
    // The socket is set to OS_NET_NONE before this test, so after any later failure the caller can
    // pass it to OsNetClose without harm.
    if (!host || port > 0xFFFF)
        return ResultInvalidParam;
    uint32_t address = 0;
    // A dotted address skips the resolver and its lock. By name, the lookup and the connect each
    // have their own 5000 ms limit.
    if (!ParseDotted(host, &address)) {
        std::lock_guard<std::mutex> guard(s_netLock); // lookups run one at a time
        if (!LookupWithTimeout(host, &address))
            return ResultNetHostLookup;
    }
    const int fd = OsTcpConnect(address, port, OS_NET_TIMEOUT, nullptr);
    if (fd == OS_TCP_NONE)
        return ResultNetConnect;
    *socket = fd;
    return ResultOk;
}

Result OsNetListen(unsigned port, int* socket, unsigned* boundPort) {
    if (!socket)
        return ResultInvalidParam;
    *socket = OsTcpListen(0, port, boundPort);
    return *socket == OS_TCP_NONE ? ResultNetSocket : ResultOk;
}

Result OsNetListenLocal(unsigned port, int* socket, unsigned* boundPort) {
    if (!socket)
        return ResultInvalidParam;
    *socket = OsTcpListen(OS_TCP_LOOPBACK, port, boundPort);
    return *socket == OS_TCP_NONE ? ResultNetSocket : ResultOk;
}

Result OsNetWriteNow(int socket, const void* data, uint32_t bytes, uint32_t* done) {
    *done = 0;
    if (socket == OS_NET_NONE)
        return ResultNetSocket;
    // Keeps sending until all is gone or the socket is full. On ResultNetWouldBlock some bytes may
    // have left already, so the caller must go on from data + *done.
    while (*done < bytes) {
        const int sent =
            OsTcpSendNow(socket, static_cast<const char*>(data) + *done, bytes - *done);
        if (sent == OS_TCP_WOULD_BLOCK)
            return ResultNetWouldBlock;
        if (sent <= 0)
            return ResultNetSocket;
        *done += uint32_t(sent);
    }
    return ResultOk;
}

Result OsNetReadNow(int socket, void* buffer, uint32_t bytes, uint32_t* done) {
    *done = 0;
    if (socket == OS_NET_NONE)
        return ResultNetSocket;
    // Bytes that arrived before a close or an error stay counted in *done, so the caller should
    // use them before acting on the result.
    while (*done < bytes) {
        const int got = OsTcpRecvNow(socket, static_cast<char*>(buffer) + *done, bytes - *done);
        if (got == OS_TCP_WOULD_BLOCK)
            return ResultNetWouldBlock;
        if (got < 0)
            return ResultNetSocket;
        if (got == 0)
            return ResultEndOfData;
        *done += uint32_t(got);
    }
    return ResultOk;
}

Result OsNetAccept(int listener, int* socket) {
    if (!socket)
        return ResultInvalidParam;
    *socket = OS_NET_NONE;
    if (listener == OS_NET_NONE)
        return ResultNetSocket;
    // The listener does not block: nobody waiting is "would block".
    *socket = OsTcpAccept(listener, 0, nullptr);
    return *socket == OS_TCP_NONE ? ResultNetWouldBlock : ResultOk;
}

Result OsNetClose(int socket) {
    if (socket != OS_NET_NONE)
        OsTcpClose(socket);
    return ResultOk;
}

Result OsNetWrite(int socket, const void* data, uint32_t bytes, uint32_t* sent) {
    if (sent)
        *sent = 0;
    if (socket == OS_NET_NONE)
        return ResultNetSocket;
    // The reported count is either 0 or the full length, never a part.
    if (!OsTcpSendAll(socket, data, bytes, OS_TCP_FOREVER, nullptr))
        return ResultNetSocket;
    if (sent)
        *sent = bytes;
    return ResultOk;
}

Result OsNetRead(int socket, void* buffer, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = 0;
    if (socket == OS_NET_NONE)
        return ResultNetSocket;
    if (!buffer || !bytes)
        return ResultInvalidParam;
    uint32_t done = 0;
    // One receive may bring less than was asked for: a request for 100 may come as 60 and then 40.
    // The loop blocks until the buffer is full, the peer closes or an error occurs.
    while (done < bytes) {
        const int got = OsTcpRecv(socket, static_cast<char*>(buffer) + done, bytes - done,
                                  OS_TCP_FOREVER, nullptr);
        if (got < 0)
            return ResultNetSocket;
        if (!got) {
            if (read)
                *read = done;
            return ResultEndOfData;
        }
        done += uint32_t(got);
    }
    if (read)
        *read = done;
    return ResultOk;
}

Result OsNetReadLine(int socket, char* buffer, uint32_t capacity) {
    if (buffer && capacity)
        buffer[0] = 0;
    if (socket == OS_NET_NONE)
        return ResultNetSocket;
    if (!buffer || !capacity)
        return ResultInvalidParam;
    uint32_t kept = 0;
    // Reads byte by byte so that nothing after the newline is taken from the socket. The carriage
    // return also counts against capacity: with 4, the text ab CR LF just fits. A longer line is
    // cut and its remainder stays unread.
    for (uint32_t taken = 0; taken < capacity; ++taken) {
        char byte;
        uint32_t got = 0;
        const Result result = OsNetRead(socket, &byte, 1, &got);
        if (result == ResultNetWouldBlock)
            return result;
        // A closed connection or a failed read leaves got at 0 and ends the line as a newline
        // does; the text kept so far is returned with ResultOk.
        if (!got || byte == '\n')
            break;
        if (byte != '\r' && kept < capacity - 1)
            buffer[kept++] = byte;
    }
    buffer[kept] = 0;
    return ResultOk;
}

} // namespace Smx
