// Event contexts, the scheduler and the tick. One lock, the event lock, guards the scheduler
// heap, the context count, the quit-all flag and every context's scheduler node; a tick runs
// without it, on the worker that owns its context. Everything else of a context belongs to
// that worker during its ticks, except the posted queue, which has its own lock.
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/event/evtint.h"

namespace {

// Process-wide state shared by the contexts. The heap links contexts through their own sched
// member, so the offset has to be set before the first Add. The sequence is atomic because
// CreateContext and EventStep draw numbers outside the lock.
struct Globals {
    Globals() { heap.SetLinkOffset(LINK_OFFSET(EventContext, sched)); }
    CCritSect lock;
    uint32_t contextCount = 0;
    bool quitAll = false;
    std::atomic<uint32_t> sequence{0};
    TPriQueue<EventContext, EventSchedOrder, EventSchedPriority> heap;
    uint32_t frameRate = 0;
    uint64_t periodUs = 0;
    EventExitCallback exitCallback = nullptr;
    bool slotRegistered = false;
};

// Never destroyed: contexts may still end while the process exits.
Globals& G() {
    static Globals* globals = new Globals;
    return *globals;
}

// Sleeps until untilUs after the frame start, on the counter: waking early sleeps again.
void SleepUntil(uint64_t frameStart, uint64_t untilUs) {
    for (;;) {
        const uint64_t elapsed = OsTicksToMicroseconds(OsGetTicks() - frameStart);
        if (elapsed >= untilUs)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(untilUs - elapsed));
    }
}

constexpr EventPlatform REAL_PLATFORM = {OsGetTicks,     OsTicksToMicroseconds, SleepUntil,
                                         ExeIdleProcAdd, ExeIdleProcRemove,     ExeQuit};
std::atomic<const EventPlatform*> s_platform{&REAL_PLATFORM};

const EventPlatform* Platform() {
    return s_platform.load(std::memory_order_acquire);
}

uint32_t NextSequence() {
    return G().sequence.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Microseconds left of the frame that began at lastStart.
int64_t Remaining(const EventPlatform* platform, uint64_t periodUs, uint64_t counter,
                  uint64_t lastStart) {
    // Signed, so an overdue frame comes out negative instead of wrapping: a 16666 us period gives
    // 6666 after 10000 us and -3334 after 20000 us.
    return int64_t(periodUs) - int64_t(platform->counterToUs(counter - lastStart));
}

EventContext* CurrentContext() {
    if (!PropContextGet())
        return nullptr;
    return static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT));
}

EventContext* Active() {
    EventContext* context = CurrentContext();
    ASSERTMSG(context, "context");
    return context;
}

// Under the event lock.
void MakeDue(Globals& g, EventContext* context) {
    // A context in the middle of its tick has been popped, so there is nothing to move; EventStep
    // computes a new due time when the tick ends.
    if (!context->sched.IsLinked())
        return;
    g.heap.Unlink(context);
    // Its last tick's time is never ahead of a later step's clock.
    context->sched.due = context->now;
    g.heap.Add(context);
}

// Under the event lock.
void StartQuitAll(Globals& g) {
    g.quitAll = true;
    // Collected first because MakeDue unlinks and re-adds, which can shift entries while the heap
    // is being walked by index.
    TArray<EventContext*> queued;
    for (unsigned i = 0; i < g.heap.Count(); ++i)
        queued.Add(g.heap[i]);
    for (EventContext* context : queued)
        MakeDue(g, context);
}

// Called by the prop layer for a new prop context once RegisterSlot has run; CreateContext fills
// in the rest. When the count leaves 0, simulated time is turned on and EventStep becomes an idle
// procedure; ContextFree undoes both with the last context.
void* ContextAlloc() {
    EventContext* context = new (MEMALLOC(sizeof(EventContext), MEM_ZERO)) EventContext();
    context->signals.SetGrowChunk(64);
    Globals& g = G();
    CCritSectLock lock(g.lock);
    if (g.contextCount++ == 0) {
        TimeSimEnable();
        Platform()->idleAdd(EventStep);
    }
    return context;
}

// Runs when a prop context is destroyed. Ending one interactive context makes the others quit too,
// and freeing the last one asks the platform to quit.
void ContextFree(void* value) {
    EventContext* context = static_cast<EventContext*>(value);
    Globals& g = G();
    if (context->flags & EVENT_FLAG_INTERACTIVE) {
        EventExitCallback callback;
        {
            CCritSectLock lock(g.lock);
            // Taken and cleared in one locked step so it runs at most once per setting, then
            // called without the lock, since it may call functions here that take it.
            callback = g.exitCallback;
            g.exitCallback = nullptr;
        }
        if (callback)
            callback();
        CCritSectLock lock(g.lock);
        if (!g.quitAll)
            StartQuitAll(g);
    }
    {
        CCritSectLock lock(g.lock);
        // Must precede the free, or the heap would keep a dangling pointer to a context destroyed
        // while scheduled.
        g.heap.Unlink(context);
    }
    EventPlaybackDestroy(context->playback);
    context->~EventContext();
    MemFree(context);

    const EventPlatform* platform = Platform();
    bool last;
    {
        CCritSectLock lock(g.lock);
        ASSERTMSG(g.contextCount, "s_contextCount");
        last = --g.contextCount == 0;
        if (last) {
            platform->idleRemove(EventStep);
            TimeSimDisable();
        }
    }
    if (last)
        platform->quit();
}

// Every prop context made after this is an event context. The layer's reset undoes it, so a
// test's contexts leave none behind in the prop contexts that later tests make.
void RegisterSlot() {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    if (g.slotRegistered)
        return;
    PropRegisterCreateProc(PROP_SLOT_EVENT, ContextAlloc);
    PropRegisterDestroyProc(PROP_SLOT_EVENT, ContextFree);
    g.slotRegistered = true;
}

// An empty recordName means not recording. If an append fails, the whole recording is dropped and
// the name cleared, so Deliver stops calling here and RunTick saves nothing.
void Record(EventContext* context, uint32_t id, uint32_t bytes, const void* payload, bool source) {
    const void* data = payload;
    uint8_t* copy = nullptr;
    // The login record's password stays out of the file; a replay never logs in.
    if (id == EVENT_START && bytes == EVENT_START_HEADER_BYTES + EVENT_LOGIN_RECORD_BYTES) {
        // Blanked in a copy because the handlers still get the original payload after this.
        copy = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
        std::memcpy(copy, payload, bytes);
        std::memset(copy + EVENT_START_HEADER_BYTES + EVENT_LOGIN_PASSWORD_OFFSET, 0,
                    EVENT_LOGIN_PASSWORD_BYTES);
        data = copy;
    }
    if (!EventRecordAppend(&context->record, id, bytes, data, source)) {
        EventRecordDiscard(&context->record);
        context->recordName[0] = 0;
    }
    if (copy)
        MemFree(copy);
}

// The common path for live and replayed events: update the input state, do the id's own work,
// record, then dispatch. Handlers therefore see input state and game time that already include the
// event.
void Deliver(EventContext* context, uint32_t id, uint32_t bytes, const void* payload, bool replayed,
             bool source) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    EventUpdateInputState(id, bytes, payload);
    void* extra = nullptr;
    switch (id) {
    case EVENT_TICK:
        // Only a recording can bring a tick before the start.
        if (context->flags & EVENT_FLAG_STARTED)
            context->gameTime = TimeSimAdvance(LoadU32(p));
        break;
    case EVENT_UPDATE:
        // Timers run before the update handlers. The check value is then zeroed, offered to the
        // handlers through extra, and stays in the context until the next update, so a following
        // EVENT_CHECK can read it.
        EventTimerHeapRun(&context->timers, context->gameTime);
        context->check = 0;
        extra = &context->check;
        break;
    case EVENT_START: {
        const uint64_t fileTime = LoadU64(p);
        const uint32_t ms = LoadU32(p + 8);
        // A second start, or one without a time, can only come from a damaged recording.
        if ((context->flags & EVENT_FLAG_STARTED) || !fileTime) {
            LogMsgA(2, "Event log file invalid");
            // Leaves before recording and dispatch, so the start handlers do not run for it.
            return;
        }
        TimeSimStart(fileTime, ms);
        context->flags |= EVENT_FLAG_STARTED;
        context->gameTime = ms;
        break;
    }
    case EVENT_QUIT:
        context->flags |= EVENT_FLAG_QUIT_DELIVERED;
        break;
    case EVENT_CHECK: {
        const uint64_t recorded = LoadU64(p);
        // LiveFrame builds the payload from this same value, so only a replay can differ. The
        // mismatch goes straight to the handlers and is not recorded.
        if (recorded != context->check) {
            uint8_t mismatch[16];
            StoreU64(mismatch, recorded);
            StoreU64(mismatch + 8, context->check);
            EventDispatch(&context->handlers, 0, EVENT_CHECK_MISMATCH, sizeof(mismatch), mismatch,
                          nullptr);
        }
        break;
    }
    default:
        break;
    }
    if (context->recordName[0])
        Record(context, id, bytes, payload, source);
    if (id >= EVENTS)
        return;
    const uint32_t mode = (replayed ? EVENT_MODE_REPLAYED : 0) | (source ? EVENT_MODE_LIVE : 0);
    context->flags = (context->flags & ~(EVENT_FLAG_MODE_REPLAYED | EVENT_FLAG_MODE_LIVE)) |
                     (replayed ? EVENT_FLAG_MODE_REPLAYED : 0) |
                     (source ? EVENT_FLAG_MODE_LIVE : 0);
    EventDispatch(&context->handlers, mode, id, bytes, payload, extra);
}

void DeliverGenerated(EventContext* context, uint32_t id, uint32_t bytes, const void* payload) {
    Deliver(context, id, bytes, payload, false, !context->isPlayback);
}

void DrainPosted(EventContext* context) {
    EventQueueReader reader;
    EventQueueReadBegin(&context->posted, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const uint8_t* payload = EventQueueReadNext(&reader, &id, &bytes, &source))
        Deliver(context, id, bytes, payload, false, source);
    EventQueueReadEnd(&reader);
}

// One live frame in fixed order: advance the clock, deliver what was posted, update, then record
// the check value the update handlers left. ReplayFrame relies on this order, since it ends each
// frame at the EVENT_UPDATE record. A quit among the posted events skips the update.
void LiveFrame(EventContext* context, uint32_t elapsed) {
    uint8_t tick[4];
    StoreU32(tick, elapsed);
    DeliverGenerated(context, EVENT_TICK, sizeof(tick), tick);
    DrainPosted(context);
    if (context->flags & EVENT_FLAG_QUIT_DELIVERED)
        return;
    DeliverGenerated(context, EVENT_UPDATE, sizeof(tick), tick);
    uint8_t check[8];
    StoreU64(check, context->check);
    DeliverGenerated(context, EVENT_CHECK, sizeof(check), check);
}

// Replays one recorded frame: everything up to and including the next update.
void ReplayFrame(EventContext* context) {
    EventQueueReader reader;
    // The check recorded after an update is read at the start of the next call. By then
    // context->check still holds that update's value, as only another update clears it.
    EventQueueReadBegin(&context->replay, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const uint8_t* payload = EventQueueReadNext(&reader, &id, &bytes, &source)) {
        // A recorded quit does not end the playback; the end of the data does.
        if (id == EVENT_QUIT || id == 24 || id == 38)
            continue;
        if (id == EVENT_UPDATE) {
            DrainPosted(context);
            if (context->flags & EVENT_FLAG_QUIT_DELIVERED) {
                EventQueueUnread(&reader, id, bytes, source);
                break;
            }
            Deliver(context, id, bytes, payload, true, source);
            break;
        }
        if (id == EVENT_SIGNAL) {
            const uint32_t number = LoadU32(payload);
            bool set;
            {
                // Test and waitSignal share one lock, so a signal from another thread is either
                // seen by Test or finds its number waiting and wakes this context. Until then the
                // event goes back to the queue and each tick tries it again.
                CCritSectLock lock(context->signalLock);
                set = context->signals.Test(number);
                context->waitSignal = set ? 0 : number;
            }
            if (!set) {
                EventQueueUnread(&reader, id, bytes, source);
                break;
            }
        }
        Deliver(context, id, bytes, payload, true, source);
    }
    EventQueueReadEnd(&reader);
    // Once the feed reports false the reader goes, but what is still queued plays on; RunTick ends
    // the playback only when the reader is gone and the queue is empty.
    if (context->playback && !EventPlaybackFeed(context->playback)) {
        EventPlaybackDestroy(context->playback);
        context->playback = nullptr;
    }
}

// One tick; false when it destroyed the context.
bool RunTick(EventContext* context, uint32_t now) {
    PropContextSet(context->owner);
    // Signed difference, so a wrap of the ms clock does no harm: from 0xFFFFFFFB to 5 is 10 ms. A
    // clock that stands still or steps back gives 0, and a long stall is cut to EVENT_ELAPSED_MAX.
    const int32_t gap = int32_t(now - context->now);
    const uint32_t elapsed =
        gap < 1 ? 0 : (uint32_t(gap) >= EVENT_ELAPSED_MAX ? EVENT_ELAPSED_MAX : uint32_t(gap));
    context->now = now;
    if (context->flags & EVENT_FLAG_INTERACTIVE)
        EventPumpOsInput(&context->posted);

    bool quitAll;
    {
        Globals& g = G();
        CCritSectLock lock(g.lock);
        quitAll = g.quitAll;
    }
    if (quitAll) {
        // A process-wide quit goes ahead of whatever is queued. Otherwise a playback that has run
        // out quits, a started context runs a full frame, and one not yet started only drains its
        // queue, where its EVENT_START waits; updates begin on a later tick.
        DeliverGenerated(context, EVENT_QUIT, 0, nullptr);
    } else if (!context->playback && EventQueueIsEmpty(&context->replay)) {
        if (context->flags & EVENT_FLAG_PLAYBACK)
            Deliver(context, EVENT_QUIT, 0, nullptr, false, false);
        else if (context->flags & EVENT_FLAG_STARTED)
            LiveFrame(context, elapsed);
        else
            DrainPosted(context);
    } else {
        ReplayFrame(context);
    }

    if (!(context->flags & EVENT_FLAG_QUIT_DELIVERED))
        return true;
    // The outcome is not reported: a recording is a developer's aid.
    if ((context->flags & EVENT_FLAG_INTERACTIVE) && context->recordName[0])
        EventRecordSave(&context->record, context->recordName);
    // Leads to ContextFree, so the context must not be touched after this; false tells EventStep
    // not to reschedule it.
    PropContextDestroy(context->owner);
    return false;
}

// Builds a context but leaves it out of the heap. The callers add it under the event lock once it
// is complete, because a worker may tick it from that moment. It takes over reader, which
// ReplayFrame or ContextFree destroys later.
EventContext* CreateContext(uint32_t flags, EventHandler createHandler, uint32_t startBytes,
                            const void* startData, const char16_t* recordFilename,
                            EventPlayback* reader) {
    // Read before the new context is current: its clock starts only with the start event,
    // and with simulated time on, reading an unstarted clock is fatal.
    const uint32_t now = TimeGetRealMs();
    PropContext* property =
        PropContextCreate((flags & EVENT_FLAG_INTERACTIVE) ? PROP_CONTEXT_INTERACTIVE : 0);
    ASSERTMSG(property, "property");
    EventContext* context = static_cast<EventContext*>(property->slots[PROP_SLOT_EVENT]);
    ASSERTMSG(context, "context");

    PropContext* previous = PropContextGet();
    PropContextSet(property);
    context->owner = property;
    context->flags = flags;
    context->isPlayback = (flags & EVENT_FLAG_PLAYBACK) != 0;
    context->now = context->begin = now;
    context->mapId = 0;
    if (!context->isPlayback)
        context->posted.flags |= EVENT_QUEUE_SOURCE;
    context->sched.due = now;
    context->sched.sequence = NextSequence();
    if (recordFilename && recordFilename[0]) {
        // A cut name would stand for another file.
        if (StrLen(recordFilename) < EVENT_NAME_CHARS) {
            StrCopy(context->recordName, recordFilename, EVENT_NAME_CHARS);
            context->record.budget = EVENT_RECORD_BUDGET;
        } else {
            LogMsgA(2, "Event record file name too long: '%S'", recordFilename);
        }
    }
    if (reader) {
        context->playback = reader;
        EventPlaybackAttach(reader, context);
    }
    EventHandlerAdd(&context->handlers, EVENT_START, createHandler, 0);
    // A live context finds its start in its own queue: a 16-byte header of file time, ms clock and
    // size, followed by the start data. A playback takes its start from the recording.
    if (!context->isPlayback) {
        uint8_t header[EVENT_START_HEADER_BYTES];
        StoreU64(header, ExeTimeGetFileTime());
        StoreU32(header + 8, now);
        StoreU32(header + 12, startBytes);
        EventQueuePost(&context->posted, EVENT_START, sizeof(header), header, startBytes,
                       startData);
    }
    PropContextSet(previous);
    return context;
}

} // namespace

EventContext* EventContextCreate(EventHandler createHandler, uint32_t startBytes,
                                 const void* startData, const char16_t* recordFilename) {
    RegisterSlot();
    ASSERTMSG(!PropContextGet(), "!PropContextGet()");
    ASSERTMSG(createHandler, "createHandler");
    EventContext* context = CreateContext(EVENT_FLAG_INTERACTIVE, createHandler, startBytes,
                                          startData, recordFilename, nullptr);
    Globals& g = G();
    CCritSectLock lock(g.lock);
    if (!g.quitAll)
        g.heap.Add(context);
    return context;
}

bool EventContextCreatePlayback(EventHandler createHandler, const char16_t* recordFilename) {
    RegisterSlot();
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    ASSERTMSG(createHandler, "createHandler");
    ASSERTMSG(recordFilename, "recordFilename");
    EventPlayback* reader = EventPlaybackCreate(recordFilename);
    if (!reader)
        return false;
    EventContext* context =
        CreateContext(EVENT_FLAG_INTERACTIVE | EVENT_FLAG_PLAYBACK | EVENT_FLAG_QUIT_AT_END,
                      createHandler, 0, nullptr, nullptr, reader);
    Globals& g = G();
    bool destroy;
    {
        // The flag is tested and the context added in one locked step. Once quitting has begun the
        // context is destroyed instead, outside the lock because ContextFree runs the exit
        // callback. The result is still true, as false is kept for a file that gave no reader.
        CCritSectLock lock(g.lock);
        destroy = g.quitAll;
        if (!destroy)
            g.heap.Add(context);
    }
    if (destroy)
        PropContextDestroy(context->owner);
    return true;
}

EventContext* EventContextGetActive() {
    ASSERTMSG(PropContextGet(), "PropContextGet()");
    return Active();
}

bool EventContextHasActive() {
    return CurrentContext() != nullptr;
}

bool EventContextIsPlayback() {
    return (Active()->flags & EVENT_FLAG_PLAYBACK) != 0;
}

void EventContextQuit() {
    EventContext* context = Active();
    EventQueuePost(&context->posted, EVENT_QUIT, 0, nullptr, 0, nullptr);
    Globals& g = G();
    CCritSectLock lock(g.lock);
    MakeDue(g, context);
}

void EventQuit() {
    EventContext* current = CurrentContext();
    if (current && current->isPlayback)
        return;
    Globals& g = G();
    bool none;
    {
        CCritSectLock lock(g.lock);
        // With no context there is no ContextFree to end the platform later, so it is told
        // directly. Otherwise each context gets its quit on its next tick, and the last one freed
        // calls quit.
        none = g.contextCount == 0;
        if (none)
            g.quitAll = true;
        else
            StartQuitAll(g);
    }
    if (none)
        Platform()->quit();
}

void EventSetMapId(uint32_t id) {
    Active()->mapId = id;
}

void EventSetExitCallback(EventExitCallback fn) {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    g.exitCallback = fn;
}

void EventSetFrameRate(uint32_t rate) {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    g.frameRate = rate;
    // A rate of 60 gives 16666 us; one above 1000000 divides to 0, which means unlimited, just as
    // rate 0 does.
    g.periodUs = rate ? 1000000u / rate : 0;
}

void EventRegisterHandler(uint32_t id, EventHandler handler, int32_t priority) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    EventHandlerAdd(&Active()->handlers, id, handler, priority);
}

void EventUnregisterHandler(uint32_t id, EventHandler handler) {
    ASSERTMSG(id < EVENTS, "id < EVENTS");
    ASSERTMSG(id != EVENT_TIMER, "id != EVENT_TIMER");
    ASSERTMSG(handler, "handler");
    EventHandlerRemove(&Active()->handlers, id, handler);
}

// In a playback a post with parameter 0 is dropped yet reported as true, while one with a nonzero
// parameter is queued as usual.
bool EventPost(EventContext* context, uint32_t parameter, uint32_t code, const void* data,
               uint32_t bytes) {
    ASSERTMSG(context, "context");
    ASSERTMSG(!bytes || data, "!bytes || data");
    // A playback gets these from its recording.
    if (context->isPlayback && !parameter)
        return true;
    const uint32_t sizes[1] = {bytes};
    const void* const pointers[1] = {data};
    return EventQueuePostGather(&context->posted, EVENT_POSTED, code, parameter, 1, sizes,
                                pointers);
}

void EventSignal(EventContext* context, uint32_t number) {
    ASSERTMSG(context, "context");
    // Live, the signal travels through the queue so the recording keeps its place among the other
    // events. In a playback it only sets a bit, and wakes the context if ReplayFrame stopped at
    // that number. The signal lock is let go before the event lock is taken.
    if (!context->isPlayback) {
        uint8_t payload[4];
        StoreU32(payload, number);
        EventQueuePost(&context->posted, EVENT_SIGNAL, sizeof(payload), payload, 0, nullptr);
        return;
    }
    bool wake;
    {
        CCritSectLock lock(context->signalLock);
        context->signals.Set(number);
        wake = context->waitSignal == number;
    }
    if (!wake)
        return;
    Globals& g = G();
    CCritSectLock lock(g.lock);
    MakeDue(g, context);
}

void EventTimerAdd(float seconds, EventHandler handler, uintptr_t parameter) {
    EventContext* context = Active();
    EventTimerHeapAdd(&context->timers, context->gameTime, seconds, handler, parameter);
}

void EventTimerRemove(EventHandler handler, uintptr_t parameter) {
    EventTimerHeapRemove(&Active()->timers, handler, parameter);
}

bool EventBeginMouseCapture(unsigned button) {
    EventContext* context = Active();
    if (context->flags & EVENT_FLAG_PLAYBACK)
        return true;
    return EventBeginMouseCaptureOn(&context->posted, button);
}

// Runs due contexts from the top of the heap until it meets one that is not due or belongs to
// another worker, holding the event lock except during ticks. Returns 0xFFFFFFFF if the heap was
// empty, 1 if the first context met belongs to another worker, and otherwise 0, having slept here
// when a frame limit called for it.
uint32_t EventStep(uint32_t now, unsigned worker) {
    ASSERTMSG(worker, "threadId");
    Globals& g = G();
    const EventPlatform* platform = Platform();
    const uint32_t step = NextSequence();
    int32_t result = -1;
    bool interactive = false;
    uint64_t sleepFrom = 0; // frame start of the context the game thread waits for
    uint64_t periodUs = 0;
    g.lock.Enter();
    while (EventContext* context = g.heap.Top()) {
        if (context->ownerThread && context->ownerThread != worker) {
            result = 1;
            break;
        }
        context->ownerThread = worker;
        interactive = true;
        result = 0;
        periodUs = g.periodUs;
        // Contexts rescheduled during this step wait for the next one.
        const bool fresh = int32_t(step - context->sched.sequence) > 0;
        bool isDue = fresh && int32_t(now - context->sched.due) >= 0;
        // The due time is whole ms; the counter has the last word on the frame, so a ms clock
        // a fraction behind does not hold a frame whose time has come.
        if (fresh && !isDue && periodUs)
            isDue = Remaining(platform, periodUs, platform->counter(), context->lastFrameStart) <=
                    int64_t(EVENT_SPIN_US);
        if (!isDue) {
            const int32_t wait = int32_t(context->sched.due - now);
            // Without a frame limit the answer is 0 at once. With one, the wait only has to be
            // nonzero: the sleep below is measured from the frame start.
            result = (wait > 0 && periodUs) ? wait : 0;
            sleepFrom = context->lastFrameStart;
            break;
        }
        if (periodUs) {
            uint64_t counter = platform->counter();
            int64_t remaining = Remaining(platform, periodUs, counter, context->lastFrameStart);
            // A context moved up by MakeDue is due by the ms clock but still has to respect the
            // frame limit, so it sleeps first.
            if (remaining > int64_t(EVENT_SPIN_US)) {
                result = 1;
                sleepFrom = context->lastFrameStart;
                break;
            }
            // Sleeping cannot promise the last few hundred microseconds; they are spun.
            while (remaining > 0) {
                counter = platform->counter();
                remaining = Remaining(platform, periodUs, counter, context->lastFrameStart);
            }
            // Taken from the counter after the spin, so a frame that starts late pushes the next
            // one back rather than shortening it.
            context->lastFrameStart = counter;
        }
        // Popped and unlocked for the tick, so handlers may call functions such as
        // EventContextQuit, which take this lock.
        g.heap.Pop();
        g.lock.Leave();
        const bool alive = RunTick(context, now);
        g.lock.Enter();
        if (!alive)
            continue;
        uint32_t due = context->now;
        // Read again, because a handler may have changed the rate. With 6666 us left the context
        // is due 6 ms after this tick's time; the part below a millisecond is left to the counter
        // checks above.
        if (g.periodUs) {
            const int64_t remaining =
                Remaining(platform, g.periodUs, platform->counter(), context->lastFrameStart);
            if (remaining > 0)
                due = context->now + uint32_t(remaining / 1000);
        }
        context->sched.due = due;
        context->sched.sequence = NextSequence();
        g.heap.Add(context);
    }
    g.lock.Leave();
    PropContextSet(nullptr);
    // The game thread stays in here rather than handing a wait to its worker. It sleeps up to
    // the frame's last moments; yielding in a loop instead would keep a core busy.
    if (interactive && result != 0) {
        platform->sleepUntil(sleepFrom, periodUs > EVENT_SPIN_US ? periodUs - EVENT_SPIN_US : 0);
        result = 0;
    }
    ASSERTMSG(!interactive || !result, "!isInteractive || !sleep");
    return uint32_t(result);
}

// Shows the time from creation to the last tick: 3725000 ms prints as 01:02:05. The longest text,
// with 1193 hours, takes 63 characters and just fits the filter's 64 with its terminator.
void EventFormatGameContext(const EventContext* context, char* text, unsigned chars) {
    const uint32_t elapsed = context->now - context->begin;
    StrPrintfA(text, chars, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
               context->mapId, context->flags, elapsed / 3600000, elapsed % 3600000 / 60000,
               elapsed % 60000 / 1000);
}

int EventExceptionFilter(OsExceptionPointers* pointers) {
    EventContext* context = CurrentContext();
    if (context && (context->flags & EVENT_FLAG_INTERACTIVE)) {
        char text[64];
        EventFormatGameContext(context, text, sizeof(text));
        ErrAddReportSection("Game Context", text);
    }
    return ErrExceptionFilter(pointers);
}

void EventSetPlatform(const EventPlatform* platform) {
    s_platform.store(platform ? platform : &REAL_PLATFORM, std::memory_order_release);
}

void EventLayerReset() {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    // Meant for when no context is left, since the slot procedures are taken away below and
    // ContextFree is one of them. The sequence counter runs on, as only differences between its
    // numbers count.
    ASSERTMSG(!g.contextCount, "!s_contextCount");
    g.quitAll = false;
    g.frameRate = 0;
    g.periodUs = 0;
    g.exitCallback = nullptr;
    if (g.slotRegistered) {
        PropRegisterCreateProc(PROP_SLOT_EVENT, nullptr);
        PropRegisterDestroyProc(PROP_SLOT_EVENT, nullptr);
        g.slotRegistered = false;
    }
}

uint64_t EventFramePeriodUs() {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    return g.periodUs;
}

uint32_t EventContextCount() {
    Globals& g = G();
    CCritSectLock lock(g.lock);
    return g.contextCount;
}
