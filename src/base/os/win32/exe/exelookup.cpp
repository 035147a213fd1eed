// Host-name lookups on the thread "ExeLookup". Each lookup is listed, with its request,
// until its completion message arrives (or it is cancelled, which posts a completion with
// request 0); the thread then unlists it and calls its procedure outside the lock.
#include <atomic>
#include <cstring>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"
#include "platform/os/oslookup.h"
#include "platform/os/osthread.h"

namespace {

constexpr uint32_t LOOKUP_MSG_QUIT = 0x8000;
constexpr uint32_t LOOKUP_MSG_DONE = 0x8001;
constexpr uint32_t LOOKUP_FAILED = 0xFFFFFFFF; // lParam of a completion that carries no answer
constexpr unsigned NAME_BYTES = EXE_LOOKUP_NAME_CHARS * 3;

struct ExeLookup {
    TLink<ExeLookup> link;
    uint32_t id;
    uintptr_t request; // 0 once answered or cancelled
    ExeLookupProc proc;
    unsigned port; // host order
    void* param;
    char16_t name[EXE_LOOKUP_NAME_CHARS];
    OsHostEntry host; // filled by the resolver
};

struct LookupState {
    CCritSect lock;
    TList<ExeLookup> list{LINK_OFFSET(ExeLookup, link)};
    uint32_t lastId = 0xFFFFFFFF; // ids run 1, 3, 5, ...
    OsThread* thread = nullptr;
    OsLookupWnd* window = nullptr;
    std::atomic<unsigned> pending{0};
};

// Never destroyed: the exit routine stops the thread after static destructors may have run.
LookupState& TheLookupState() {
    static LookupState* state = new LookupState;
    return *state;
}

void Complete(ExeLookup* lookup, bool failed) {
    const OsHostEntry& host = lookup->host;
    unsigned count = 0;
    ExeAddr* addrs = nullptr;
    // The resolver's entry is checked like any outside answer before it sizes anything.
    if (!failed && host.addrType == EXE_ADDR_FAMILY_INET && host.addrLength == 4 && host.count)
        count = host.count < OS_HOST_ADDRS ? host.count : OS_HOST_ADDRS;
    if (count) {
        addrs = static_cast<ExeAddr*>(MEMALLOC(sizeof(ExeAddr) * count, 0));
        for (unsigned i = 0; i < count; ++i) {
            std::memset(&addrs[i], 0, sizeof(ExeAddr));
            addrs[i].family = EXE_ADDR_FAMILY_INET;
            ExeAddrSetPort(lookup->port, &addrs[i]);
            std::memcpy(addrs[i].address, host.addrs[i], 4);
        }
    }
    lookup->proc(lookup->param, lookup->name, count, addrs);
    if (addrs)
        MemFree(addrs);
    ASSERTMSG(!lookup->link.IsLinked(), "!lookup->link.IsLinked()");
    lookup->~ExeLookup();
    MemFree(lookup);
    TheLookupState().pending.fetch_sub(1, std::memory_order_acq_rel);
}

// Unlists the first lookup with that request; null when none is listed.
ExeLookup* TakeLookup(LookupState& state, uintptr_t request) {
    CCritSectLock lock(state.lock);
    for (ExeLookup* lookup = state.list.Head(); lookup; lookup = state.list.Next(lookup)) {
        if (lookup->request != request)
            continue;
        lookup->request = 0;
        state.list.Unlink(lookup);
        return lookup;
    }
    return nullptr;
}

unsigned LookupThreadProc(ExeThread* thread) {
    LookupState& state = TheLookupState();
    OsLookupWnd* window = OsLookupCreate();
    // The starter waits inside the lookup lock until the window exists.
    state.window = window;
    OsEventSet(static_cast<OsEvent*>(thread->param));

    for (;;) {
        OsLookupMsg msg;
        OsLookupGet(window, &msg);
        if (msg.message == LOOKUP_MSG_QUIT)
            break;
        if (msg.message != LOOKUP_MSG_DONE)
            continue;
        if (ExeLookup* lookup = TakeLookup(state, msg.wParam))
            Complete(lookup, (msg.lParam >> 16) != 0);
    }

    for (;;) {
        ExeLookup* lookup;
        {
            CCritSectLock lock(state.lock);
            lookup = state.list.Head();
            if (!lookup)
                break;
            if (lookup->request)
                OsLookupCancel(window, lookup->request);
            lookup->request = 0;
            state.list.Unlink(lookup);
        }
        Complete(lookup, true);
    }
    {
        CCritSectLock lock(state.lock);
        state.window = nullptr;
    }
    OsLookupDestroy(window);
    return 0;
}

// Caller holds the lookup lock.
void StartThread(LookupState& state) {
    OsEvent* started = OsEventCreate(true, false);
    state.thread = ExeThreadCreate(LookupThreadProc, started, u"ExeLookup");
    OsEventWait(started, OS_INFINITE);
    OsEventClose(started);
    ASSERTMSG(state.window, "s_lookupWindow");
    ExeIoSetShutdownProc(EXE_SHUTDOWN_LOOKUP, ExeLookupShutdown);
}

// The port after the first colon, when there is one and it is not 0; the name is cut there.
unsigned SplitPort(char* name, unsigned defaultPort) {
    char* colon = StrChrA(name, ':');
    if (!colon)
        return defaultPort;
    *colon = 0;
    // Only the low 16 bits reach the addresses.
    const unsigned port = StrToUnsignedA(colon + 1, nullptr, 0) & 0xFFFF;
    return port ? port : defaultPort;
}

} // namespace

void ExeAddrLookup(uint32_t* id, ExeLookupProc proc, const char16_t name[], unsigned defaultPort,
                   void* param) {
    ASSERTMSG(proc, "lookupProc");
    ASSERT(name);
    ExeIoInitialize();
    LookupState& state = TheLookupState();
    state.pending.fetch_add(1, std::memory_order_acq_rel);

    char16_t cut[EXE_LOOKUP_NAME_CHARS];
    StrCopy(cut, name, EXE_LOOKUP_NAME_CHARS);
    char name8[NAME_BYTES];
    StrToUtf8(name8, cut, NAME_BYTES);
    const unsigned port = SplitPort(name8, defaultPort);

    ExeLookup* lookup = new (MEMALLOC(sizeof(ExeLookup), MEM_ZERO)) ExeLookup;
    lookup->proc = proc;
    lookup->port = port & 0xFFFF;
    lookup->param = param;
    StrCopy(lookup->name, name, EXE_LOOKUP_NAME_CHARS);

    CCritSectLock lock(state.lock);
    if (!state.thread)
        StartThread(state);
    state.list.LinkTail(lookup);
    state.lastId += 2;
    lookup->id = state.lastId;
    if (id)
        *id = lookup->id;
    lookup->request = OsLookupStart(state.window, LOOKUP_MSG_DONE, name8, &lookup->host);
    if (!lookup->request)
        OsLookupPost(state.window, LOOKUP_MSG_DONE, 0, LOOKUP_FAILED);
}

void ExeAddrLookupCancel(ExeLookupProc proc, uint32_t id) {
    LookupState& state = TheLookupState();
    CCritSectLock lock(state.lock);
    for (ExeLookup* lookup = state.list.Head(); lookup; lookup = state.list.Next(lookup)) {
        if (proc && lookup->proc != proc)
            continue;
        if (id && lookup->id != id)
            continue;
        if (!lookup->request)
            continue;
        OsLookupCancel(state.window, lookup->request);
        lookup->request = 0;
        // Each such message completes one lookup whose request is 0, as failed.
        OsLookupPost(state.window, LOOKUP_MSG_DONE, 0, LOOKUP_FAILED);
    }
}

void ExeLookupShutdown(uint32_t ms) {
    LookupState& state = TheLookupState();
    OsThread* thread;
    {
        CCritSectLock lock(state.lock);
        thread = state.thread;
        if (!thread)
            return;
        OsLookupPost(state.window, LOOKUP_MSG_QUIT, 0, 0);
    }
    OsThreadWait(thread, ms);
    OsThreadClose(thread);
    CCritSectLock lock(state.lock);
    state.thread = nullptr;
    ASSERTMSG(!state.window, "!s_lookupWindow");
}

unsigned ExeLookupPendingCount() {
    return TheLookupState().pending.load(std::memory_order_acquire);
}
