// What the sound library asks of the operating system: whole-file reads, the clock,
// sleeping, threads, critical sections, counting semaphores, plug-in libraries, the
// device-list check and TCP sockets. Every operation returns a result code; the layer
// logs nothing. Plug-in libraries are outside code and are never loaded.
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class MeteredSection;
struct OsCrit;
struct OsFile;
struct OsThreadHandle;

using OsThreadEntry = unsigned (*)(void* arg);

constexpr int OS_NET_NONE = -1;           // no socket
constexpr uint32_t OS_NET_TIMEOUT = 5000; // host lookups and connects, ms

// clang-format off

// Files (names are host paths, UTF-8 or, with wide set, UTF-16).
Result OsFileOpen(const void* name, const char* mode, bool wide, uint32_t* size, OsFile** handle); // 23 missing, 19 unreadable
Result OsFileClose(OsFile* handle);                                              // null: 19
Result OsFileRead(OsFile* handle, void* buffer, uint32_t bytes, uint32_t* read); // short: 22
Result OsFileSeek(OsFile* handle, uint32_t offset);                              // from the start

// Time and threads.
Result OsTimeGetMicroseconds(uint32_t* us);   // low 32 bits of the high-resolution counter
Result OsTimeGetMilliseconds(uint32_t* ms);   // the multimedia timer
Result OsSleep(uint32_t ms);
Result OsThreadGetCurrentId(uint32_t* id);
// Priority -2..3 from lowest to time critical (other values: the default); the stack is the default one.
Result OsThreadCreate(const char* name, OsThreadEntry entry, void* arg, int priority, void* stack,
                      uint32_t stackSize, OsThreadHandle** handle);
Result OsThreadClose(OsThreadHandle* handle); // waits for the thread to end, then frees it

// Locks (recursive, like the system's critical sections).
Result OsCritCreate(OsCrit** crit, bool useStatic); // useStatic: the one block that never allocates
Result OsCritFree(OsCrit* crit);
Result OsCritEnter(OsCrit* crit);
Result OsCritLeave(OsCrit* crit);

// Counting semaphores: initial count 0, maximum 65,535.
Result OsSemaphoreCreate(MeteredSection** semaphore); // 42 when it could not be made
Result OsSemaphoreFree(MeteredSection* semaphore);
Result OsSemaphoreWait(MeteredSection* semaphore);    // no time-out
Result OsSemaphoreSignal(MeteredSection* semaphore);  // one count

// Plug-in libraries: nothing outside the program is loaded.
Result OsLibraryLoad(const char* name, void** library);                 // 23
Result OsLibraryGetProc(void* library, const char* name, void** proc);  // 25
Result OsLibraryFree(void* library);                                    // 37
// Registers the calling thread with the "Pro Audio" class through "avrt.dll" from the module
// table; a missing library or entry point is skipped, as on a system without the scheduler.
void   OsJoinProAudio();
// Sets *changed when the number of playback and capture devices differs from the last call's.
Result OsCheckDeviceListChanged(bool* changed);
void   OsResetDeviceListCount();                 // the next check counts as the first again

// The platform's version word: 6.1 (outputs are chosen by its major number).
Result OsGetVersion(int* major, int* minor);
void   OsOverrideVersion(int major, int minor); // 0, 0 restores the platform's own

// TCP over IPv4.
Result OsNetInit();
Result OsNetShutdown();
Result OsNetConnect(const char* host, unsigned port, int* socket);       // 52 lookup, 50 connect
Result OsNetListen(unsigned port, int* socket, unsigned* boundPort = nullptr); // port 0: any free one
Result OsNetListenLocal(unsigned port, int* socket, unsigned* boundPort = nullptr); // 127.0.0.1 only
Result OsNetAccept(int listener, int* socket);                           // 53 while nobody waits
Result OsNetClose(int socket);
Result OsNetWrite(int socket, const void* data, uint32_t bytes, uint32_t* sent);
Result OsNetRead(int socket, void* buffer, uint32_t bytes, uint32_t* read); // 22 when closed
// Without waiting: 53 when nothing moved now, 22 when the peer closed; *done says how much moved.
Result OsNetWriteNow(int socket, const void* data, uint32_t bytes, uint32_t* done);
Result OsNetReadNow(int socket, void* buffer, uint32_t bytes, uint32_t* done);
Result OsNetReadLine(int socket, char* buffer, uint32_t capacity);       // one line, without CR LF

// clang-format on

} // namespace Smx
