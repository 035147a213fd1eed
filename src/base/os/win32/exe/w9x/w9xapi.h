// Inside the OS layer: the operation table behind the exeio wrappers, and the task queue
// of the two worker threads. A task belongs to a task object; the worker calls the
// object's Run with the worker lock held, and Run must take the object's own lock before
// it leaves the worker lock, which is what keeps one object's tasks in queue order while
// other objects' tasks run on the other worker.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/os/win32/exe/exeio.h"
#include "base/rtl/critsect.h"
#include "base/rtl/handle.h"

struct W9xTask; // opaque: each kind of task object casts its own task record

class W9xTaskObject : public CHandleObject {
public:
    // Called with workerLock held: take the object's lock, Leave workerLock, do the work.
    virtual void Run(W9xTask* task, CCritSect* workerLock, uint32_t key) = 0;
    virtual void Complete(W9xTask* task) = 0; // frees the task
};

// The OS operation table; every slot is filled once, by one initialiser.
struct W9xApi {
    void (*quit)();                   // 0
    void (*run)();                    // 1
    void (*initialize)();             // 2
    void (*destroy)(uint32_t ms);     // 3
    void (*sleep)(uint32_t ms);       // 4
    void (*notImplemented)();         // 5
    void* (*fileAlloc)(size_t bytes); // 6
    void (*fileFree)(void* p);        // 7
    ExeFile* (*fileOpen)(const char16_t fullPath[], ExeFileNotifyProc notifyProc, unsigned* error,
                         unsigned flags, void* context, uint64_t* size,
                         uint64_t* lastWriteTime); // 8
    ExeFile* (*fileOpenEx)(const char16_t fullPath[], uint32_t access, uint32_t share,
                           uint32_t creation, uint32_t attributes, ExeFileNotifyProc notifyProc,
                           unsigned* error, void* context, uint64_t* size,
                           uint64_t* lastWriteTime);   // 9
    void (*fileRelease)(ExeFile* file, uint64_t size); // 10
    uint32_t (*fileRead)(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes,
                         unsigned flags, void* user); // 11
    uint32_t (*fileWrite)(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                          unsigned flags, void* user);                                    // 12
    uint32_t (*fileFlush)(ExeFile* file, uint64_t truncateSize, bool notify, void* user); // 13
    int (*one)();                                                                         // 14
    bool (*ioWait)(uint32_t key, uint32_t ms);                                            // 15
    uint32_t (*fileNotify)(ExeFile* file, bool notify, void* user);                       // 16
    bool (*fileSetTime)(ExeFile* file, uint64_t lastWriteTime);                           // 17
    unsigned (*socketOpen)(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc,
                           void* reserved1, void* connectParam, const void* data, unsigned bytes,
                           void* reserved2, void* reserved3, unsigned sendBufferBytes,
                           unsigned recvBufferBytes);                               // 18
    void (*socketWake)(ExeSocketNotifyProc notifyProc, uint32_t id);                // 19
    bool (*socketWrite)(ExeSocket* socket, const void* data, unsigned bytes);       // 20
    bool (*socketWriteNotify)(ExeSocket* socket, const void* data, unsigned bytes); // 21
    void (*socketDisconnect)(ExeSocket* socket, bool postClose);                    // 22
    void (*socketClose)(ExeSocket* socket);                                         // 23
    void (*socketSetNotifyProc)();                                                  // 24
    void (*nothing25)();                                                            // 25
    void (*socketSetDelay)(ExeSocket* socket, bool on);                             // 26
    int (*zero)();                                                                  // 27
    void (*nothing28)();                                                            // 28
    void (*nothing29)();                                                            // 29
};

const W9xApi& W9xGetApi(); // the filled table

// Task queue of the workers (w9xthread).
uint32_t W9xTaskQueue(W9xTaskObject* object, W9xTask* task); // adds a reference; returns the key
void W9xTaskObjectRelease(W9xTaskObject* object); // drops a reference under the worker lock
void W9xWorkerSignal();                           // wakes a worker to look for work
void W9xTaskSetLastKey(uint32_t key);             // the next key follows key (tests)
uint32_t W9xTaskNextKey(uint32_t key);            // key + 1, skipping 0
void W9xTaskWaitDrained();                        // until no task is queued or running (tests)

// Slot implementations of the file and socket layers.
ExeFile* W9xFileOpen(const char16_t fullPath[], ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* context, uint64_t* size, uint64_t* lastWriteTime);
ExeFile* W9xFileOpenEx(const char16_t fullPath[], uint32_t access, uint32_t share,
                       uint32_t creation, uint32_t attributes, ExeFileNotifyProc notifyProc,
                       unsigned* error, void* context, uint64_t* size, uint64_t* lastWriteTime);
void W9xFileRelease(ExeFile* file, uint64_t size);
uint32_t W9xFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, unsigned flags,
                     void* user);
uint32_t W9xFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      unsigned flags, void* user);
uint32_t W9xFileFlush(ExeFile* file, uint64_t truncateSize, bool notify, void* user);
uint32_t W9xFileNotify(ExeFile* file, bool notify, void* user);
bool W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime);

unsigned W9xSocketOpen(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc,
                       void* reserved1, void* connectParam, const void* data, unsigned bytes,
                       void* reserved2, void* reserved3, unsigned sendBufferBytes,
                       unsigned recvBufferBytes);
void W9xSocketWake(ExeSocketNotifyProc notifyProc, uint32_t id);
bool W9xSocketWrite(ExeSocket* socket, const void* data, unsigned bytes);
bool W9xSocketWriteNotify(ExeSocket* socket, const void* data, unsigned bytes);
void W9xSocketDisconnect(ExeSocket* socket, bool postClose);
void W9xSocketClose(ExeSocket* socket);
void W9xSocketSetDelay(ExeSocket* socket, bool on);
// While held, writes only queue; the release sends everything queued in one call.
void W9xSocketHold(ExeSocket* socket, bool hold);
// Reads the connected socket on the calling thread (see ExeSocketPump).
bool W9xSocketPump(ExeSocket* socket, uint32_t ms);
void W9xSocketRelease(ExeSocket* socket);
void W9xSocketCancel(ExeSocketNotifyProc notifyProc, uint32_t id); // id 0: every socket of it
void W9xSocketShutdown(); // ends the socket thread at exit; nothing when it never started
