// Requests, batches, cancelable lists, modes and callbacks of the download module. Game
// thread only; the file client's own locks cover what crosses threads.
#include "hv/download/downloadapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/prop.h"
#include "hv/const/constfile.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dnbloat.h"
#include "hv/download/dnint.h"
#include "hv/download/dnsplash.h"
#include "hv/download/dntrack.h"
#include "net/filecli/filecli.h"

#include <algorithm>
#include <vector>

namespace {

// Stands for the sequence of a request held back while suspended. Running tests for it first, so
// it is not passed to the file client as a task.
constexpr uint32_t TASK_NOT_RUNNING = 0xFFFFFFFF;
constexpr uint32_t FLAGS_CANCELABLE = DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA;

// Keeps its own copy of the ids, so that DownloadSuspend can make the same request again later
// under a new sequence.
struct DownloadRequest {
    std::vector<uint32_t> baseIds;
    uint32_t flags;
    uint32_t sequence;
};

struct DnState {
    std::vector<DownloadRequest> lists[2]; // DOWNLOAD_FLAG_CANCELABLE, ..._EXTRA
    // Ids gathered while the mode is not 0. They share one set of flags, so a request with other
    // flags sends the batch off first.
    std::vector<uint32_t> batch;
    uint32_t batchFlags = 0;
    std::vector<DownloadCallback> onDownloaded;
    std::vector<DownloadCallback> onComplete;
    std::vector<std::pair<DownloadCompletionProc, void*>> completions;
    // Raised by each request that reaches the file client and lowered by DnPoll once all files are
    // down. While it is false, new callbacks run at once.
    bool pending = false;
    bool suspended = false;
    unsigned mode = 0;
    bool started = false;
};

DnState& State() {
    static DnState state;
    return state;
}

void FreeLists(DnState& state) {
    state.lists[0].clear();
    state.lists[1].clear();
}

// Requests without a cancelable flag are not recorded, so nothing here can cancel or repeat them.
// With both flags set, the extra list takes the request.
void Remember(DnState& state, unsigned count, const uint32_t* baseIds, uint32_t flags,
              uint32_t sequence) {
    if (!(flags & FLAGS_CANCELABLE))
        return;
    std::vector<DownloadRequest>& list =
        state.lists[(flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? 1 : 0];
    list.push_back({std::vector<uint32_t>(baseIds, baseIds + count), flags, sequence});
}

bool Running(uint32_t sequence) {
    return sequence != TASK_NOT_RUNNING && FileCliGetTaskState(sequence) < FILECLI_STATE_COMPLETE;
}

// Calls and removes the last entry until none is left; a callback may add others.
void RunCallbacks(std::vector<DownloadCallback>* callbacks) {
    while (!callbacks->empty()) {
        // Copied and removed before the call, because the callback may add to this vector and move
        // its storage.
        const DownloadCallback callback = callbacks->back();
        callbacks->pop_back();
        callback();
    }
}

// Sorted by address, so a callback added twice is found and runs once. The order of the calls
// therefore does not follow the order of registration.
void AddSorted(std::vector<DownloadCallback>* callbacks, DownloadCallback callback) {
    auto less = [](DownloadCallback a, DownloadCallback b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    };
    auto it = std::lower_bound(callbacks->begin(), callbacks->end(), callback, less);
    if (it == callbacks->end() || *it != callback)
        callbacks->insert(it, callback);
}

// The first sliced call creates the job and the call that finishes deletes it. A non-null *job
// afterwards tells the caller to come back with the same data.
void BloatFile(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t* error,
               TArray<uint8_t>* newBytes, void** job, bool sliced) {
    FcBloatJob* slices = static_cast<FcBloatJob*>(*job);
    if (sliced && !slices)
        slices = new FcBloatJob;
    FcBloat(fileId, bytes, data, error, newBytes, slices);
    if (slices && !FcBloatRunning(*slices)) {
        delete slices;
        slices = nullptr;
    }
    *job = slices;
}

unsigned BloatClass(uint32_t bytes, const uint8_t* data) {
    return FcBloatClass(bytes, data);
}

const FcBloatOps BLOAT_OPS = {BloatClass, BloatFile};

} // namespace

uint32_t DownloadRequestNow(unsigned count, const uint32_t* baseIds, uint32_t flags) {
    ASSERTMSG(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERTMSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & FLAGS_CANCELABLE),
              "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
              "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERTMSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive(),
              "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    DnState& state = State();
    // Leaves before pending is raised, as a held-back request must not make callbacks wait. The
    // caller records it with this sequence, and DownloadSuspend issues it on resume.
    if (state.suspended && (flags & FLAGS_CANCELABLE))
        return TASK_NOT_RUNNING;
    // The priority is the base value: 0 low, 1 normal, 2 high. The other options are added as
    // bits, and high wins when both priorities are given.
    unsigned fileFlags = 1;
    if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
        fileFlags = 2;
    else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        fileFlags = 0;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        fileFlags |= FILECLI_FLAG_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL)
        fileFlags |= FILECLI_FLAG_ALL;
    state.pending = true;
    return FileCliRequest(baseIds, count, fileFlags);
}

void DownloadFlushBatch() {
    DnState& state = State();
    if (state.batch.empty())
        return;
    std::vector<uint32_t> ids;
    // Emptied before the request goes out, so the ids cannot be sent twice. The whole batch
    // becomes one task with one sequence.
    ids.swap(state.batch);
    const uint32_t flags = state.batchFlags;
    const uint32_t sequence = DownloadRequestNow(unsigned(ids.size()), ids.data(), flags);
    Remember(state, unsigned(ids.size()), ids.data(), flags, sequence);
    if (flags & DOWNLOAD_FLAG_PROGRESS)
        ITrackClearHold();
}

// Returns 0 for a request that went into the batch, as its sequence is not known until the flush.
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, uint32_t flags) {
    DnState& state = State();
    if (!count || !DownloadIsEnabled())
        return 0;
    // For example, ids waiting with flags 0 are sent before a low priority request starts a batch
    // of its own, so requests keep their order.
    if (!state.batch.empty() && (state.batchFlags != flags || !state.mode))
        DownloadFlushBatch();
    if (state.mode) {
        state.batch.insert(state.batch.end(), baseIds, baseIds + count);
        state.batchFlags = flags;
        return 0;
    }
    const uint32_t sequence = DownloadRequestNow(count, baseIds, flags);
    Remember(state, count, baseIds, flags, sequence);
    if (flags & DOWNLOAD_FLAG_PROGRESS)
        ITrackClearHold();
    return sequence;
}

void DownloadSetMode(unsigned mode) {
    // What was gathered goes out before the mode changes.
    DownloadFlushBatch();
    uint32_t word;
    switch (mode) {
    case 0:
    // Mode 3 gives the file client the same word as mode 0, but as it is not 0, requests are still
    // batched.
    case 3:
        word = 1;
        break;
    case 1:
    case 2:
        word = FILECLI_MODE_DEFER | 2;
        break;
    case 4:
        word = FILECLI_MODE_TRANSFER1 | FILECLI_MODE_DEFER | 2;
        break;
    default:
        FATAL("No valid case for switch variable 'mode'");
    }
    // Kept even while the file client is not running, because batching depends on it.
    State().mode = mode;
    if (State().started)
        FileCliSetMode(word);
}

void DownloadRequestManifests() {
    DownloadFlushBatch();
    DnState& state = State();
    // Only the extra list is cancelled, as both manifests below are requested into it. Without
    // this, calling again would leave the earlier tasks running beside the new ones.
    for (const DownloadRequest& request : state.lists[1]) {
        if (Running(request.sequence))
            FileCliCancelTask(request.sequence);
    }
    state.lists[1].clear();
    // The flags differ, so the two manifests never share a batch. Low priority is allowed for
    // manifest 2 only because it is cancelable too.
    for (const auto& [manifest, flags] :
         {std::pair{1u, DOWNLOAD_FLAG_CANCELABLE_EXTRA},
          {2u, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY}}) {
        unsigned count = 0;
        const uint32_t* ids = ConstManifestGet(manifest, &count);
        DownloadRequestFiles(count, ids, flags);
    }
}

// With flags 0 the request is in neither list, so DownloadCancelAll and DownloadSuspend leave it
// running.
void DownloadRequestManifest1() {
    DownloadFlushBatch();
    unsigned count = 0;
    const uint32_t* ids = ConstManifestGet(1, &count);
    DownloadRequestFiles(count, ids, 0);
}

void DownloadCancelAll() {
    // Batched ids have no task yet. Flushing gives them one and records the cancelable ones, so
    // the loop below reaches them as well.
    DownloadFlushBatch();
    DnState& state = State();
    for (const auto& list : state.lists) {
        for (const DownloadRequest& request : list) {
            if (Running(request.sequence))
                FileCliCancelTask(request.sequence);
        }
    }
    FreeLists(state);
}

void DownloadSuspend(bool on) {
    DownloadFlushBatch();
    DnState& state = State();
    if (on == state.suspended)
        return;
    if (on) {
        for (auto& list : state.lists) {
            std::vector<DownloadRequest> kept;
            // Finished requests are dropped; those cut off are kept to be requested again. Their
            // old sequences mean nothing after this and are replaced on resume.
            for (DownloadRequest& request : list) {
                if (!Running(request.sequence))
                    continue;
                FileCliCancelTask(request.sequence);
                kept.push_back(std::move(request));
            }
            list.swap(kept);
        }
        state.suspended = true;
        return;
    }
    // Cleared first, or DownloadRequestNow would turn each of these requests away again.
    state.suspended = false;
    for (auto& list : state.lists) {
        for (DownloadRequest& request : list) {
            request.sequence = DownloadRequestNow(unsigned(request.baseIds.size()),
                                                  request.baseIds.data(), request.flags);
        }
    }
}

void DownloadAddCallback(DownloadCallback callback, bool onComplete) {
    // The flush may raise pending, so the callback also waits for files that were still in the
    // batch.
    DownloadFlushBatch();
    DnState& state = State();
    if (!state.pending) {
        callback();
        return;
    }
    AddSorted(onComplete ? &state.onComplete : &state.onDownloaded, callback);
}

namespace {

// The completions ride on one on-complete callback; a procedure may set another.
void RunCompletions() {
    // Moved out before the calls, since a procedure may set a new completion, which would
    // otherwise change the vector during the loop.
    const auto completions = std::move(State().completions);
    State().completions.clear();
    for (const auto& [procedure, argument] : completions)
        procedure(argument);
}

} // namespace

void DownloadSetCompletion(DownloadCompletionProc procedure, void* argument) {
    ASSERT(procedure);
    DownloadFlushBatch();
    DnState& state = State();
    if (!state.pending) {
        procedure(argument);
        return;
    }
    const std::pair<DownloadCompletionProc, void*> entry{procedure, argument};
    // Procedure and argument count as a pair: the same procedure with two arguments is called
    // twice, an exact repeat once. RunCompletions itself is registered once however many pairs
    // wait.
    if (std::find(state.completions.begin(), state.completions.end(), entry) ==
        state.completions.end())
        state.completions.push_back(entry);
    DownloadAddCallback(RunCompletions, true);
}

void DownloadClearCompletion(DownloadCompletionProc procedure, void* argument) {
    DnState& state = State();
    const std::pair<DownloadCompletionProc, void*> entry{procedure, argument};
    state.completions.erase(std::remove(state.completions.begin(), state.completions.end(), entry),
                            state.completions.end());
    // With no pair left, the shared callback has nothing to do and is taken out too.
    if (state.completions.empty())
        DownloadRemoveCallback(RunCompletions);
}

void DownloadRemoveCallback(DownloadCallback callback) {
    DnState& state = State();
    for (auto* callbacks : {&state.onComplete, &state.onDownloaded})
        callbacks->erase(std::remove(callbacks->begin(), callbacks->end(), callback),
                         callbacks->end());
}

bool DnFileCliStarted() {
    return State().started;
}

unsigned DownloadPoll(uint32_t* bytes) {
    DownloadFlushBatch();
    // Zeroed here because DnPoll does not fill it while the file client is stopped; *bytes is then
    // 0.
    FileCliProgress progress{};
    const unsigned fileState = DnPoll(&progress);
    if (bytes)
        *bytes = progress.totalReceived;
    return fileState;
}

unsigned DownloadPollProgress(DownloadTrackInfo* info) {
    ASSERTMSG(info, "info");
    DownloadFlushBatch();
    FileCliProgress progress{};
    const unsigned fileState = DnPoll(&progress, info);
    return fileState;
}

unsigned DnPoll(FileCliProgress* progress, DownloadTrackInfo* info) {
    DnState& state = State();
    unsigned fileState = FILECLI_STATE_COMPLETE;
    if (state.started) {
        FileCliUpdate();
        fileState = FileCliGetProgress(progress);
    }
    // The tracker is polled even when the file client is stopped, and before any callback can
    // start new requests.
    if (info)
        ITrackPoll(fileState, *progress, info);
    if (!state.started)
        return fileState;
    // All files have arrived, say 5 of 5, but the state may not be complete yet. So onDownloaded
    // can run in an earlier poll than onComplete. Pending drops first, so a callback that asks for
    // more files raises it again.
    if (progress->downloadIndex == progress->totalFileCount) {
        state.pending = false;
        RunCallbacks(&state.onDownloaded);
        if (fileState == FILECLI_STATE_COMPLETE) {
            // While suspended, the lists hold what has to be requested on resume, so they must
            // outlive a finished download.
            if (!state.suspended)
                FreeLists(state);
            RunCallbacks(&state.onComplete);
        }
    }
    return fileState;
}

// Moves the file client along but runs no callbacks; those come only from DnPoll.
void DownloadUpdate() {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    DownloadFlushBatch();
    DownloadPump();
}

void DownloadPump() {
    if (State().started)
        FileCliUpdate();
}

void DownloadEnable(bool on) {
    DownloadSetEnabled(on);
    // Forgets the cancelable requests without cancelling their tasks here.
    if (!on)
        FreeLists(State());
}

bool DownloadIsPending() {
    return State().pending;
}

void DownloadTrackStart(bool hold, bool loadingScreen) {
    DownloadFlushBatch();
    ITrackStart(hold, loadingScreen);
}

void DownloadTrackStop() {
    DownloadFlushBatch();
    ITrackStop();
}

bool DownloadIsLoadingScreenActive() {
    return ITrackIsLoadingScreenActive();
}

bool DownloadStart(bool notInstalledCopy, bool image, bool updateOrRepair, unsigned restartOption,
                   bool fqdn) {
    ASSERTMSG(!PropIsDefault(), "!PropIsDefault()");
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    // With downloads disabled there is nothing to wait for, so startup goes on as after a success.
    if (!DownloadIsEnabled())
        return true;
    DnState& state = State();
    // The file client must run before anything is requested. Started is set next, because
    // DownloadSetMode passes its word on only when it is true.
    FileCliStart(DnArchiveGetInterface(), fqdn ? FC_HOST_FLAG_ROOTED : 0, &BLOAT_OPS);
    state.started = true;
    DownloadFlushBatch();
    DownloadSetMode(0);
    FileCliSetMode(1);
    return DnSplashRun(notInstalledCopy, image, updateOrRepair, restartOption);
}

void DownloadEndStartup() {
    DnSplashDestroyWindow();
}

void DownloadStop() {
    ASSERTMSG(PropIsDefault(), "PropIsDefault()");
    DnSplashDestroyWindow();
    DnState& state = State();
    // The file client was started with the archive's interface, so it stops before the archive is
    // released.
    if (state.started) {
        FileCliStop();
        state.started = false;
    }
    DnArchiveRelease();
    FreeLists(state);
    // Dropped rather than flushed, as no file client is left to take the ids.
    state.batch.clear();
    state.pending = false;
}
