// The non-blocking loader: "SMX thread for SMX_NONBLOCKING" runs sound creation for sounds
// opened without blocking and reports through the sound's open state and an optional
// callback. One shared loader thread serves every sound; it lives from the first
// non-blocking creation to the last system's close.
#pragma once

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"
#include "external/smx/src/smx_thread.h"

#include <atomic>

namespace Smx {

class SoundI;
class SystemI;
struct OsCrit;

using NonBlockCallback = Result (*)(SoundI* sound, Result result);

// The sound's non-blocking record: what the loader needs to open it.
struct AsyncRecord {
    LinkedListNode node;
    SoundI* sound = nullptr;
    SystemI* system = nullptr;
    const void* nameOrData = nullptr; // the caller's memory, or nameCopy
    char nameCopy[512] = {};          // 256 bytes, or 256 UTF-16 units under the wide mode
    uint32_t mode = 0;
    SoundCreateInfo info;
    bool haveInfo = false;
    NonBlockCallback callback = nullptr;
    class AsyncThread* thread = nullptr;
    Result result = ResultOk;
};

// Whether this thread runs the sound's non-blocking callback now; a release from inside it
// tells the loader that the sound is gone.
bool AsyncCallbackRunsFor(const SoundI* sound);
void AsyncCallbackReleased();

class AsyncThread {
public:
    // clang-format off
    static Result get(AsyncThread** thread);  // the shared loader, started on first use
    static void   releaseDone();              // every system update: ends finished one-shot loaders
    static void   shutdownAll();              // the last system's close
    Result start(bool oneShot);
    Result release();
    Result queue(AsyncRecord* record);        // appends under the lock and wakes the loader
    Result pass();                            // one loader pass; the thread runs it per wake
    // clang-format on

    LinkedListNode m_link;

private:
    static void threadPass(void* self);

    Thread m_thread;
    std::atomic<bool> m_active = false;
    LinkedListNode m_pending;
    LinkedListNode m_callbacks;
    OsCrit* m_lock = nullptr;
    bool m_oneShot = false;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_done = false;
};

} // namespace Smx
