// File client tasks and requests. The API lock guards tasks, requests, the in-flight list,
// counters and flags; it is taken before the archive work lock, the dependency lock and the
// server lock, and the server calls back in only with its own lock released.
#include "net/filecli/filecli.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/eventapi.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcflight.h"
#include "net/filecli/fcwork.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The calling thread's event context; none on a thread without one (the default context,
// the file client's own timer context).
EventContext* ActiveEventContext() {
    return PropContextGet() ? static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT)) : nullptr;
}

constexpr unsigned BATCH = FC_MAX_REQUEST_FILES;
constexpr uint32_t REQ_COUNTED = 0x80000000; // counted as downloaded
constexpr uint32_t REQ_CORRUPT = 0x40000000; // arrived corrupt once: ask for the whole file
constexpr unsigned TASK_NO_DEPS = 1;
constexpr unsigned TASK_ALL = 4;
constexpr unsigned ST_SERVER = 1;
constexpr unsigned ST_HAD_SERVER = 2;
constexpr unsigned ST_REQUESTED = 4;
constexpr unsigned ST_DEP_TIMER = 8;
constexpr unsigned ST_DEP_LOADED = 0x10;

struct FcRequest {
    int refs = 0;
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    uint32_t haveFileId = 0;
    uint32_t flags = 0;
    bool inFlight = false;
};

struct FcTask {
    unsigned priority = 0;
    uint32_t sequence = 0;
    unsigned nextIndex = 0;
    EventContext* event = nullptr;
    PropContext* prop = nullptr;
    unsigned flags = 0;
    std::vector<uint32_t> baseIds;
    std::vector<FcRequest*> files;
};

struct ApiState {
    CCritSect lock;
    std::vector<FcTask*> tasks; // by priority, highest first, then by age
    std::unordered_map<uint32_t, FcRequest*> requests;
    CFcInFlight inFlight;
    ExeArchive* archive = nullptr;
    uint32_t programFileId = 0;
    uint32_t depTableFileId = 0;
    PropContext* context = nullptr;
    ExeTimerNode* depTimer = nullptr;
    unsigned flags = 0;
    uint32_t indexTotal = 0;
    uint32_t downloadIndex = 0;
    uint32_t skipped = 0;
    uint32_t bloatIndex = 0;
    FcDepExpandState* expand = nullptr;
};

ApiState& TheApiState() {
    static ApiState* state = new ApiState;
    return *state;
}

void OnContextDestroy(void*);
const unsigned s_slot = PropRegisterDestroyProc(PROP_SLOT_FILE_CLIENT, OnContextDestroy);

uint32_t NextSequence() {
    const uint32_t last = uint32_t(reinterpret_cast<uintptr_t>(PropGet(s_slot)));
    const uint32_t next = last == 0xFFFFFFFF ? 1 : last + 1;
    PropSet(s_slot, reinterpret_cast<void*>(uintptr_t(next)));
    return next;
}

FcTask* TaskFind(ApiState& state, uint32_t sequence) {
    PropContext* prop = PropContextGet();
    for (FcTask* task : state.tasks) {
        if (task->sequence == sequence && task->prop == prop)
            return task;
    }
    return nullptr;
}

FcRequest* FindRequest(ApiState& state, uint32_t fileId) {
    auto it = state.requests.find(fileId);
    return it == state.requests.end() ? nullptr : it->second;
}

void Destroy(ApiState& state, FcRequest* req) {
    ASSERTMSG(!req->inFlight, "!reqLink.IsLinked()");
    ASSERTMSG(!req->refs, "!m_refCount");
    state.requests.erase(req->fileId);
    ++state.bloatIndex;
    if (!(req->flags & REQ_COUNTED)) {
        ++state.downloadIndex;
        ++state.skipped;
    }
    delete req;
}

void Unref(ApiState& state, FcRequest* req) {
    if (--req->refs == 0)
        Destroy(state, req);
}

// The in-flight reference of each released file id goes.
void ReleaseFlight(ApiState& state, const TArray<uint32_t>& released) {
    for (const uint32_t fileId : released) {
        FcRequest* req = FindRequest(state, fileId);
        if (!req || !req->inFlight)
            continue;
        req->inFlight = false;
        Unref(state, req);
    }
    if (!state.inFlight.Count())
        FcSrvSetBusy(false);
}

FcTask* CreateTask(ApiState& state, unsigned priority, unsigned flags, bool atHead) {
    const uint32_t sequence = NextSequence();
    ASSERTMSG(!TaskFind(state, sequence), "!TaskFind(sequence)");
    FcTask* task = new FcTask;
    task->priority = priority;
    task->sequence = sequence;
    task->event = ActiveEventContext();
    task->prop = PropContextGet();
    task->flags = flags;
    auto it = atHead ? state.tasks.begin()
                     : std::find_if(state.tasks.begin(), state.tasks.end(),
                                    [&](FcTask* t) { return t->priority < priority; });
    state.tasks.insert(it, task);
    return task;
}

void DestroyTask(ApiState& state, FcTask* task) {
    state.tasks.erase(std::find(state.tasks.begin(), state.tasks.end(), task));
    for (FcRequest* req : task->files)
        Unref(state, req);
    delete task;
}

void AddFiles(ApiState& state, FcTask* task, const TArray<FcDepPair>& pairs) {
    for (const FcDepPair& pair : pairs) {
        if (!pair.fileId)
            continue;
        uint32_t have = 0;
        bool pending = false;
        if (FcArchiveQuery(&state.expand, task->priority, pair.fileId, pair.baseId, &have,
                           &pending))
            continue;
        FcRequest* req = FindRequest(state, pair.fileId);
        if (!req) {
            req = new FcRequest;
            req->fileId = pair.fileId;
            req->baseId = pair.baseId;
            state.requests[pair.fileId] = req;
            ++state.indexTotal;
            if (pending) {
                req->flags |= REQ_COUNTED;
                ++state.downloadIndex;
                ++state.skipped;
            }
        }
        ++req->refs;
        task->files.push_back(req);
    }
}

bool ExpandTask(ApiState& state, FcTask* task) {
    if (task->baseIds.empty())
        return true;
    if (!(state.flags & ST_DEP_LOADED))
        return false;
    TArray<FcDepPair> pairs;
    if (task->flags & TASK_ALL) {
        FcDepListAll(&pairs);
    } else {
        for (const uint32_t baseId : task->baseIds)
            pairs.Add({0, baseId});
    }
    FcDepExpand(&pairs, &state.expand, (task->flags & TASK_NO_DEPS) != 0);
    AddFiles(state, task, pairs);
    task->baseIds.clear();
    task->baseIds.shrink_to_fit();
    return true;
}

void IssueRequests(ApiState& state) {
    if (!(state.flags & ST_SERVER))
        return;
    FcRequestPair batch[BATCH];
    unsigned count = 0;
    for (FcTask* task : std::vector<FcTask*>(state.tasks)) {
        if (!ExpandTask(state, task))
            break;
        while (task->nextIndex < task->files.size()) {
            FcRequest* req = task->files[task->nextIndex];
            uint32_t have = 0;
            bool pending = false;
            if (FcArchiveQuery(&state.expand, task->priority, req->fileId, req->baseId, &have,
                               &pending) ||
                pending || req->inFlight) {
                ++task->nextIndex;
                continue;
            }
            if (!state.inFlight.MayIssue(count))
                break;
            req->haveFileId = (req->flags & REQ_CORRUPT) ? 0 : have;
            req->inFlight = true;
            ++req->refs;
            state.inFlight.Add(req->fileId);
            if (state.inFlight.Count() == 1)
                FcSrvSetBusy(true);
            batch[count++] = {req->fileId, req->haveFileId};
            if (count == BATCH) {
                FcSrvSendRequest(count, batch);
                count = 0;
            }
            ++task->nextIndex;
        }
    }
    if (count)
        FcSrvSendRequest(count, batch);
}

void CompleteTasks(ApiState& state, unsigned scan) {
    for (FcTask* task : std::vector<FcTask*>(state.tasks)) {
        if (!task->baseIds.empty())
            continue;
        const size_t limit =
            std::min<size_t>(std::max<size_t>(task->nextIndex, scan), task->files.size());
        for (size_t examined = 0, i = 0; examined < limit; ++examined) {
            FcRequest* req = task->files[i];
            uint32_t have = 0;
            bool pending = false;
            if (!FcArchiveQuery(&state.expand, task->priority, req->fileId, req->baseId, &have,
                                &pending) ||
                pending) {
                ++i;
                continue;
            }
            task->files.erase(task->files.begin() + long(i));
            if (i < task->nextIndex)
                --task->nextIndex;
            Unref(state, req);
        }
        if (!task->files.empty())
            continue;
        if (task->event)
            EventSignal(task->event, task->sequence);
        DestroyTask(state, task);
    }
}

void IssueAndComplete(ApiState& state, unsigned scan) {
    IssueRequests(state);
    CompleteTasks(state, scan);
}

uint32_t RequestSingle(ApiState& state, uint32_t fileId, uint32_t baseId) {
    FcTask* task = CreateTask(state, FILECLI_NUM_PRIORITY - 1, 0, true);
    TArray<FcDepPair> pairs;
    pairs.Add({fileId, baseId});
    AddFiles(state, task, pairs);
    return task->sequence;
}

void CorruptDepTable(ApiState& state, uint32_t fileId, unsigned code) {
    LogMsgA(2, "File %#x:%#x corrupt (%u)", fileId, FILECLI_BASE_DEP_TABLE, code);
    ExeArchiveDelete(state.archive, fileId);
    ExeArchiveDelete(state.archive, FILECLI_BASE_DEP_TABLE);
    ExeArchiveSetAutoCommit(state.archive, true);
}

unsigned LoadDepTable(ApiState& state, unsigned bytes, const void* data) {
    const unsigned code = FcDepLoad(bytes, data);
    if (code)
        return code;
    FcArchiveCleanup();
    state.flags |= ST_DEP_LOADED;
    return 0;
}

int OnDepTableTimer(void*) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    const uint32_t fileId = state.depTableFileId;
    if (!fileId || !state.archive)
        return EXE_TIMER_STOP;
    uint32_t have = 0;
    bool pending = false;
    if (FcArchiveQuery(&state.expand, FILECLI_NUM_PRIORITY - 1, fileId, FILECLI_BASE_DEP_TABLE,
                       &have, &pending)) {
        bool opened = false;
        unsigned code = FCDEP_ERR_SHORT;
        if (ExeArchiveOpenStream(state.archive, fileId, 0, FILE_OPEN_READ, &opened)) {
            uint32_t bytes = 0;
            if (const uint8_t* data = ExeArchiveLockStream(state.archive, fileId, 0, &bytes)) {
                code = LoadDepTable(state, bytes, data);
                ExeUnlock(data);
            }
            ExeArchiveCloseStream(state.archive, fileId, 0, &opened);
        }
        if (code) {
            // Outside data: the bad table goes and is fetched whole, never the end of the run.
            CorruptDepTable(state, fileId, code);
            RequestSingle(state, fileId, FILECLI_BASE_DEP_TABLE);
        }
    } else {
        RequestSingle(state, fileId, FILECLI_BASE_DEP_TABLE);
    }
    IssueAndComplete(state, 0);
    return EXE_TIMER_STOP;
}

void StartDepTimer(ApiState& state) {
    state.flags |= ST_DEP_TIMER;
    ExeTimerCreate(&state.depTimer, OnDepTableTimer, 0, nullptr, state.context);
}

void OnContextDestroy(void*) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    PropContext* prop = PropContextGet();
    for (FcTask* task : std::vector<FcTask*>(state.tasks)) {
        if (task->prop == prop)
            DestroyTask(state, task);
    }
}

} // namespace

void FileCliStart(ExeArchive* archive, unsigned hostFlags, const FcBloatOps* bloat) {
    ApiState& state = TheApiState();
    PropContext* context;
    {
        CCritSectLock lock(state.lock);
        ASSERTMSG(!state.archive, "!s_archive");
        FcArchiveRegisterQuit();
        state.archive = archive;
        state.context = context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        FcArchiveInit(archive, context, bloat);
    }
    FcSrvStart(archive, context, hostFlags);
}

void FileCliStop() {
    ApiState& state = TheApiState();
    FcSrvStop();
    ExeTimerNode* depTimer;
    {
        CCritSectLock lock(state.lock);
        depTimer = state.depTimer;
        state.depTimer = nullptr;
    }
    if (depTimer)
        ExeTimerDelete(depTimer, EXE_TIMER_DELETE_WAIT);
    FcArchiveStop();
    PropContext* context;
    {
        CCritSectLock lock(state.lock);
        TArray<uint32_t> released;
        state.inFlight.ReleaseAll(&released);
        ReleaseFlight(state, released);
        while (!state.tasks.empty())
            DestroyTask(state, state.tasks.front());
        context = state.context;
        state.context = nullptr;
    }
    if (context)
        PropContextDestroy(context);
    CCritSectLock lock(state.lock);
    FcDepFree(state.expand);
    state.expand = nullptr;
    state.archive = nullptr;
    state.programFileId = state.depTableFileId = 0;
    state.flags = 0;
    state.indexTotal = state.downloadIndex = state.skipped = state.bloatIndex = 0;
    FcDepClear();
}

uint32_t FileCliRequest(const uint32_t* baseIds, unsigned count, unsigned flags) {
    ASSERTMSG(baseIds, "baseIds");
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    state.flags |= ST_REQUESTED;
    if ((state.flags & ST_HAD_SERVER) && !(state.flags & ST_DEP_TIMER))
        StartDepTimer(state);
    const unsigned priority = std::min(flags & 3, FILECLI_NUM_PRIORITY - 1);
    unsigned taskFlags = 0;
    if (flags & FILECLI_FLAG_NO_DEPENDENCIES)
        taskFlags |= TASK_NO_DEPS;
    if (flags & FILECLI_FLAG_ALL)
        taskFlags |= TASK_ALL;
    FcTask* task = CreateTask(state, priority, taskFlags, false);
    task->baseIds.assign(baseIds, baseIds + count);
    if (task->baseIds.empty() && (taskFlags & TASK_ALL))
        task->baseIds.push_back(FILECLI_BASE_DEP_TABLE); // expanded as the whole table
    const uint32_t sequence = task->sequence;
    IssueAndComplete(state, 0);
    return sequence;
}

uint32_t FileCliRequestProgram() {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    ASSERTMSG(state.programFileId, "s_programFileId");
    const uint32_t sequence = RequestSingle(state, state.programFileId, FILECLI_BASE_PROGRAM);
    IssueAndComplete(state, 0);
    return sequence;
}

void FileCliCancelTask(uint32_t sequence) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    FcTask* task = TaskFind(state, sequence);
    if (!task)
        return;
    DestroyTask(state, task);
    if (state.tasks.empty()) {
        state.inFlight.AddCancelMarker();
        FcSrvSendCancel();
    }
    FcArchiveDemoteAll();
    IssueAndComplete(state, ~0u);
}

void FileCliDiscardProgram(uint32_t sequence) {
    uint32_t fileId = 0;
    {
        ApiState& state = TheApiState();
        CCritSectLock lock(state.lock);
        fileId = state.programFileId;
    }
    if (sequence)
        FileCliCancelTask(sequence);
    if (fileId)
        FcArchiveDiscard(fileId, FILECLI_BASE_PROGRAM);
}

unsigned FileCliGetTaskState(uint32_t sequence) {
    ApiState& state = TheApiState();
    {
        CCritSectLock lock(state.lock);
        const bool found = sequence ? TaskFind(state, sequence) != nullptr : !state.tasks.empty();
        if (!found)
            return FILECLI_STATE_COMPLETE;
    }
    return FcSrvGetState();
}

unsigned FileCliGetProgress(FileCliProgress* progress) {
    ASSERTMSG(progress, "progress");
    FcSrvProgress transfer;
    FcSrvGetProgress(&transfer);
    ApiState& state = TheApiState();
    {
        CCritSectLock lock(state.lock);
        progress->fileReceived = transfer.fileReceived;
        progress->fileCompressed = transfer.fileCompressed;
        progress->downloadIndex = state.downloadIndex;
        progress->skipped = state.skipped;
        progress->bloatIndex = state.bloatIndex;
        progress->totalFileCount = state.indexTotal;
        progress->totalReceived = transfer.totalReceived;
        bool waiting = !state.programFileId;
        for (const FcTask* task : state.tasks)
            waiting = waiting || !task->baseIds.empty();
        progress->waiting = waiting;
        if (state.programFileId && state.tasks.empty() && state.requests.empty()) {
            ASSERTMSG(progress->downloadIndex == state.indexTotal,
                      "progress->downloadIndex == s_indexTotal");
            ASSERTMSG(progress->bloatIndex == state.indexTotal,
                      "progress->bloatIndex == s_indexTotal");
            return FILECLI_STATE_COMPLETE;
        }
    }
    return FcSrvGetState();
}

unsigned FileCliGetProgramFileId(uint32_t* fileId) {
    ApiState& state = TheApiState();
    {
        CCritSectLock lock(state.lock);
        *fileId = state.programFileId;
        if (state.programFileId)
            return FILECLI_STATE_COMPLETE;
    }
    return FcSrvGetState();
}

void FileCliSetMode(uint32_t flags) {
    FcArchiveSetMode(flags & FILECLI_MODE_FLOOR_MASK, (flags & FILECLI_MODE_DEFER) != 0);
    FcSrvSetMode((flags & FILECLI_MODE_TRANSFER1) ? 1 : 0);
}

void FileCliOnServer(uint32_t programFileId, uint32_t depTableFileId) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    if (!state.archive)
        return;
    if (programFileId) {
        if (!state.programFileId) {
            state.programFileId = programFileId;
            state.depTableFileId = depTableFileId;
        }
        state.flags |= ST_SERVER | ST_HAD_SERVER;
        if ((state.flags & ST_REQUESTED) && !(state.flags & ST_DEP_TIMER))
            StartDepTimer(state);
        IssueAndComplete(state, 0);
        return;
    }
    state.flags &= ~ST_SERVER;
    for (FcTask* task : state.tasks)
        task->nextIndex = 0;
    TArray<uint32_t> released;
    state.inFlight.ReleaseAll(&released);
    ReleaseFlight(state, released);
}

bool FileCliOnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    FcRequest* req = FindRequest(state, header.fileId);
    // Only a file in flight is taken: a repeat or an unasked file is the server's fault.
    if (!req || !req->inFlight || !state.inFlight.Arrived(header.fileId)) {
        data->Clear();
        return false;
    }
    const FcFileSizes sizes = {header.checkValue, header.outputBytes, header.compressedBytes};
    FcArchiveStore(header.fileId, req->haveFileId, sizes, data);
    if (!(req->flags & REQ_COUNTED)) {
        req->flags |= REQ_COUNTED;
        ++state.downloadIndex;
    }
    req->inFlight = false;
    if (!state.inFlight.Count())
        FcSrvSetBusy(false);
    Unref(state, req);
    IssueAndComplete(state, 0);
    return true;
}

void FileCliOnCancelled(uint32_t fileId) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    TArray<uint32_t> released;
    state.inFlight.OnCancelled(fileId, &released);
    ReleaseFlight(state, released);
    for (FcTask* task : state.tasks)
        task->nextIndex = 0;
}

void FileCliOnFileCorrupt(uint32_t fileId, uint32_t baseId) {
    if (!PropContextGet())
        return;
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    if (!state.archive)
        return;
    if (FcRequest* req = FindRequest(state, fileId)) {
        if (req->flags & REQ_CORRUPT)
            FcSrvDropServer();
        else
            req->flags |= REQ_CORRUPT;
    }
    RequestSingle(state, fileId, baseId);
    IssueAndComplete(state, 0);
}

unsigned FileCliLoadDepTable(uint32_t baseId, unsigned bytes, const void* data) {
    ASSERTMSG(baseId == FILECLI_BASE_DEP_TABLE, "No valid case for switch variable 'baseId'");
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    return LoadDepTable(state, bytes, data);
}

void FileCliKick(bool complete) {
    ApiState& state = TheApiState();
    CCritSectLock lock(state.lock);
    if (!state.archive)
        return;
    IssueRequests(state);
    if (complete)
        CompleteTasks(state, 0);
}
