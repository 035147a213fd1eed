#include "base/rtl/prop.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlassert.h"
#include "base/rtl/rtltime.h"

#include <cstdlib>

namespace {

// Zero-initialised without a constructor, so it is valid before any initialiser runs.
PropContext s_defaultContext;

struct PropProcs {
    PropCreateProc create[PROP_SLOTS];
    PropDestroyProc destroy[PROP_SLOTS];
};

// The base runtime's own slots are filled here rather than by initialisers in other
// files, so no registration order can leave them out.
PropProcs& Procs() {
    static PropProcs procs = [] {
        PropProcs p{};
        p.create[PROP_SLOT_RANDOM] = RandomContextCreate;
        p.destroy[PROP_SLOT_RANDOM] = RandomContextDestroy;
        p.create[PROP_SLOT_TIME] = TimeContextCreate;
        p.destroy[PROP_SLOT_TIME] = TimeContextDestroy;
        return p;
    }();
    return procs;
}

void ExitRoutine() {
    PropShutdown();
}

PropContext* DefaultContext() {
    static PropContext* context = [] {
        s_defaultContext.slots[PROP_SLOT_RANDOM] = RandomGetProcessState();
        std::atexit(ExitRoutine);
        return &s_defaultContext;
    }();
    return context;
}

PropContext* GetContextSafe() {
    PropContext* context = PropContextGet();
    return context ? context : DefaultContext();
}

} // namespace

unsigned PropRegisterCreateProc(unsigned slot, PropCreateProc proc) {
    ASSERT(slot < PROP_SLOTS);
    Procs().create[slot] = proc;
    return slot;
}

unsigned PropRegisterDestroyProc(unsigned slot, PropDestroyProc proc) {
    ASSERT(slot < PROP_SLOTS);
    Procs().destroy[slot] = proc;
    return slot;
}

PropContext* PropContextCreate(unsigned flags) {
    PropContext* context = static_cast<PropContext*>(MEMALLOC(sizeof(PropContext), MEM_ZERO));
    context->flags = (flags & PROP_CONTEXT_INTERACTIVE) ? 0 : 1;

    PropContext* previous = PropContextGet();
    PropContextSet(context);
    // Slot order: a later proc may rely on an earlier slot of the new context.
    if (!(flags & PROP_CONTEXT_NO_CREATE)) {
        const PropProcs& procs = Procs();
        for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) {
            if (procs.create[slot])
                context->slots[slot] = procs.create[slot]();
        }
    }
    PropContextSet(previous);
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    // Reverse order: clients go before the services they use.
    const PropProcs& procs = Procs();
    for (unsigned slot = PROP_SLOTS; slot-- > 0;) {
        if (procs.destroy[slot] && context->slots[slot])
            procs.destroy[slot](context->slots[slot]);
    }
    PropContextSet(previous == context ? nullptr : previous);
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

PropContext* PropContextGetSafe() {
    return GetContextSafe();
}

void* PropGet(unsigned slot) {
    ASSERT(slot < PROP_SLOTS);
    return GetContextSafe()->slots[slot];
}

unsigned PropSet(unsigned slot, void* value) {
    ASSERT(slot < PROP_SLOTS);
    GetContextSafe()->slots[slot] = value;
    return slot;
}

bool PropIsInteractive() {
    return GetContextSafe()->flags == 0;
}

bool PropIsDefault() {
    return GetContextSafe() == &s_defaultContext;
}

void PropShutdown() {
    PropContext* context = GetContextSafe();
    ASSERT(context == &s_defaultContext);
    PropProcs& procs = Procs();
    for (unsigned slot = PROP_SLOTS; slot-- > 0;) {
        PropDestroyProc proc = procs.destroy[slot];
        if (!proc || !context->slots[slot])
            continue;
        procs.destroy[slot] = nullptr;
        proc(context->slots[slot]);
    }
}
