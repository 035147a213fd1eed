/*
 * Runs sound opens and stream refills on a background thread. A caller obtains a loader through
 * get() and hands it a record through queue(), which wakes the thread; pass() then takes one
 * record, runs the job its sound's open state selects, publishes the outcome in that state and
 * calls the callback. The list of loaders is shared under s_globalLock, while each loader's own
 * lock covers its pending records. A thread-local note lets a release made inside the callback
 * tell pass() not to touch the sound again.
 */
#include "external/smx/src/smx_async.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_system.h"

#include <mutex>

namespace Smx {

namespace {

std::mutex s_globalLock;
thread_local SoundI* t_callbackSound = nullptr; // the sound whose callback this thread runs

// The head is a function-local static, so it is constructed on first use. Each linked node's owner
// points back to its AsyncThread.
LinkedListNode& Loaders() {
    static LinkedListNode head;
    return head;
}

// Creation of the shell the caller already holds, or the refill of a stream that switched
// subsound.
Result RunJob(AsyncRecord& record) {
    SoundI* sound = record.sound;
    // The open state picks the job: 1 creates the sound, 5 refills it after a subsound switch. Any
    // other state succeeds without work, so pass() then publishes 0.
    switch (sound->m_openState.load()) {
    case 1: {
        if (!record.system)
            return ResultInvalidParam;
        SoundI* shell = sound;
        return record.system->openSound(static_cast<const char*>(record.nameOrData), record.mode,
                                        record.haveInfo ? &record.info : nullptr, &shell);
    }
    case 5:
        if (sound->isStream()) {
            auto* stream = static_cast<StreamSound*>(sound);
            Result result = ResultOk;
            if (stream->m_isSharedPlayer)
                result = stream->switchSharedPlayer(stream->m_subSoundIndex, true);
            // Each step runs only if the one before it succeeded, so the first failure becomes the
            // job's result.
            if (result == ResultOk)
                result = stream->setPosition(0, UNIT_PCM);
            return result == ResultOk ? stream->flush() : result;
        }
        return ResultOk;
    default:
        return ResultOk;
    }
}

} // namespace

bool AsyncCallbackRunsFor(const SoundI* sound) {
    return sound && t_callbackSound == sound;
}

void AsyncCallbackReleased() {
    t_callbackSound = nullptr;
}

Result AsyncThread::get(AsyncThread** out) {
    if (!out)
        return ResultInvalidParam;
    *out = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_globalLock);
        if (!Loaders().isEmpty()) {
            AsyncThread* first = static_cast<AsyncThread*>(Loaders().next->owner);
            // Touching its lock once lets a pass in progress finish with its list.
            OsCritEnter(first->m_lock);
            OsCritLeave(first->m_lock);
            *out = first;
            return ResultOk;
        }
    }
    AsyncThread* made = PoolNew<AsyncThread>();
    if (!made)
        return ResultMemory;
    // A loader whose start failed was never linked, so it is deleted directly and not passed
    // through release().
    if (const Result result = made->start(false)) {
        PoolDelete(made);
        return result;
    }
    *out = made;
    return ResultOk;
}

Result AsyncThread::start(bool oneShot) {
    m_link.owner = this;
    m_oneShot = oneShot;
    if (const Result result = OsCritCreate(&m_lock, false))
        return result;
    if (const Result result = m_thread.initThread("SMX thread for SMX_NONBLOCKING", threadPass,
                                                  this, 1, nullptr, 32768, true, 0)) {
        OsCritFree(m_lock);
        m_lock = nullptr;
        return result;
    }
    m_active = true;
    // This takes the global lock itself, and std::mutex is not recursive, so get() must leave its
    // locked block before calling start().
    std::lock_guard<std::mutex> guard(s_globalLock);
    m_link.addBefore(&Loaders());
    return ResultOk;
}

// Ends the loader and deletes it, so the pointer is dead afterwards. The callers here hold
// s_globalLock, which protects the unlinking of m_link.
Result AsyncThread::release() {
    {
        CritGuard guard(m_lock);
        while (!m_callbacks.isEmpty())
            m_callbacks.next->removeNode();
    }
    m_link.removeNode();
    m_active = false;
    // The thread is closed before its lock is freed, because pass() enters that lock.
    m_thread.closeThread();
    if (m_lock)
        OsCritFree(m_lock);
    m_lock = nullptr;
    PoolDelete(this);
    return ResultOk;
}

void AsyncThread::releaseDone() {
    std::lock_guard<std::mutex> guard(s_globalLock);
    LinkedListNode& head = Loaders();
    for (LinkedListNode* node = head.next; node != &head;) {
        AsyncThread* thread = static_cast<AsyncThread*>(node->owner);
        // Step on before releasing, since release() deletes the object that holds this node.
        node = node->next;
        if (thread->m_done)
            thread->release();
    }
}

void AsyncThread::shutdownAll() {
    std::lock_guard<std::mutex> guard(s_globalLock);
    while (!Loaders().isEmpty())
        static_cast<AsyncThread*>(Loaders().next->owner)->release();
}

Result AsyncThread::queue(AsyncRecord* record) {
    if (!record || !record->sound)
        return ResultInvalidParam;
    record->node.owner = record;
    record->thread = this;
    {
        CritGuard guard(m_lock);
        // Adding before the head appends at the tail and pass() takes head.next, so records queued
        // as A, B run as A, B.
        record->node.addBefore(&m_pending);
    }
    return m_thread.wakeThread();
}

Result AsyncThread::pass() {
    if (!m_active)
        return ResultOk;
    AsyncRecord* record = nullptr;
    {
        CritGuard guard(m_lock);
        // At most one record is taken per pass, and it is unlinked under the lock; the job itself
        // runs unlocked, so queue() isn't held up by a slow open.
        if (!m_pending.isEmpty()) {
            record = static_cast<AsyncRecord*>(m_pending.next->owner);
            record->node.removeNode();
            m_busy = true;
        }
    }
    if (record) {
        const Result result = RunJob(*record);
        record->thread = nullptr;
        record->result = result;
        SoundI* sound = record->sound;
        // Release may free the record once the state is out: all it gives is taken first, and
        // the in-callback mark keeps the sound alive until its callback returns.
        const NonBlockCallback callback = record->callback;
        if (callback && record->haveInfo)
            sound->m_userData = record->info.userData;
        if (callback)
            sound->m_marks.fetch_or(MARK_IN_CALLBACK);
        // Success gives 0 and any error gives 2; for example, a ResultInvalidParam from RunJob
        // ends as state 2.
        const int state = result == ResultOk ? 0 : 2;
        // The parent is updated first, so code that sees the sound's new state finds the parent's
        // already set.
        if (sound->m_parent)
            sound->m_parent->m_openState = state;
        sound->m_openState = state;
        m_busy = false;
        if (callback) {
            t_callbackSound = sound;
            callback(sound, result);
            // A callback that released its sound has cleared the note: nothing is left to mark.
            if (t_callbackSound)
                sound->m_marks.fetch_and(~MARK_IN_CALLBACK);
            t_callbackSound = nullptr;
        }
        // Set only after the callback has returned, because releaseDone() may delete this loader
        // once it sees the flag.
        if (m_oneShot)
            m_done = true;
    }
    return ResultOk;
}

void AsyncThread::threadPass(void* self) {
    static_cast<AsyncThread*>(self)->pass();
}

} // namespace Smx
