// Archive work. The work lock guards the records, the lists and the mode; it is released
// around each step, during which the stepping pass owns its record (busy), and the busy
// guard keeps the background timer and the game-thread pump from running passes together.
#include "net/filecli/fcwork.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/critsect.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/eventapi.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/filecli.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <unordered_map>

namespace {

// The calling thread's event context; none on a thread without one (the default context,
// the file client's own timer context).
EventContext* WorkEventContext() {
    return PropContextGet() ? static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT)) : nullptr;
}

constexpr unsigned LIST_GAME = 0;
constexpr unsigned LIST_BG = 1;
constexpr unsigned CLASS_UNKNOWN = 0x80000000;
constexpr uint32_t BASE_DEP_TABLE_OLD = 4096;
constexpr uint32_t NEVER_DEMOTED_MAX = 8191;

enum { STEP_NONE = 0, STEP_DONE = 1, STEP_RETRY = 2, STEP_GAME_THREAD = 3 };

struct FcWorkRec {
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    unsigned priority = 0;
    unsigned list = LIST_BG;
    // Read by queries while a pass steps the record without the lock.
    std::atomic<uint32_t> deltaBase{0};
    std::atomic<bool> savedOnDisk{false};
    std::atomic<bool> hasData{false};
    std::atomic<bool> jobRunning{false};
    bool savedOpened = false;
    bool busy = false; // a pass is stepping it
    FcFileSizes sizes = {};
    TArray<uint8_t> data;
    // How the file came, kept for the archive write: the server's compressed bytes (whole,
    // not a delta) are stored as they are, and bytes the server sent as a stored copy are
    // not worth a second try at compressing.
    TArray<uint8_t> packed;
    bool arrivedStored = false;
    TArray<uint8_t> newBytes; // the expander's output, built over the slices
    void* job = nullptr;
    unsigned cls = CLASS_UNKNOWN;
    // A file that arrived while a pass was stepping the record (which had given it up).
    bool incoming = false;
    uint32_t incomingHave = 0;
    FcFileSizes incomingSizes = {};
    TArray<uint8_t> incomingData;
};

struct WorkState {
    CCritSect lock;
    ExeArchive* archive = nullptr;
    const FcBloatOps* bloat = nullptr;
    std::unordered_map<uint32_t, FcWorkRec*> pending;
    std::deque<FcWorkRec*> lists[2][FILECLI_NUM_PRIORITY];
    unsigned floor = 0;
    bool defer = false;
    EventContext* clientContext = nullptr;
    std::atomic<int> busyGuard{0};
    ExeTimerNode* timer = nullptr;
};

WorkState& TheWorkState() {
    static WorkState* state = new WorkState;
    return *state;
}

void Unqueue(WorkState& state, FcWorkRec* rec) {
    auto& queue = state.lists[rec->list][rec->priority];
    queue.erase(std::find(queue.begin(), queue.end(), rec));
}

void Wake(WorkState& state) {
    if (state.timer)
        ExeTimerSetDue(state.timer, 0, EXE_TIMER_EARLIER_ONLY);
}

void FreeData(FcWorkRec* rec) {
    rec->data.Clear();
    rec->packed.Clear();
    rec->hasData = false;
}

void SaveToDisk(WorkState& state, FcWorkRec* rec) {
    if (rec->hasData && !rec->savedOnDisk) {
        FcArchiveSaveDownload(state.archive, rec->fileId, rec->sizes, rec->data.Ptr());
        rec->savedOnDisk = true;
    }
    FreeData(rec);
}

// Reads stream 0 of the saved copy of a delta base; false when it cannot be had.
bool LoadDeltaBase(ExeArchive* archive, uint32_t deltaBase, TArray<uint8_t>* out) {
    const uint32_t id = deltaBase | FC_SAVED_ID_BIT;
    bool opened = false;
    if (!ExeArchiveOpenStream(archive, id, 0, FILE_OPEN_READ, &opened))
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = ExeArchiveLockStream(archive, id, 0, &bytes);
    if (data) {
        out->Append(data, bytes);
        ExeUnlock(data);
    }
    ExeArchiveCloseStream(archive, id, 0, &opened);
    return data != nullptr;
}

void DeleteWithSaved(ExeArchive* archive, uint32_t id) {
    ExeArchiveDelete(archive, id);
    ExeArchiveDelete(archive, id | FC_SAVED_ID_BIT);
}

bool Decompress(WorkState& state, FcWorkRec* rec) {
    TArray<uint8_t> base;
    if (rec->deltaBase && !LoadDeltaBase(state.archive, rec->deltaBase, &base))
        rec->deltaBase = 0; // decoded without it, and then fails its check
    TArray<uint8_t> out;
    const bool ok = FcDecompress(rec->fileId, rec->sizes, rec->data.Ptr(),
                                 rec->deltaBase ? base.Ptr() : nullptr, base.Count(), &out);
    if (ok && rec->deltaBase &&
        (rec->baseId == BASE_DEP_TABLE_OLD || rec->baseId == FILECLI_BASE_DEP_TABLE)) {
        TArray<FcDepPair> dropped;
        if (FcDepTableDropped(base.Count(), base.Ptr(), out.Count(), out.Ptr(), &dropped) ==
            FCDEP_OK) {
            for (const FcDepPair& pair : dropped) {
                DeleteWithSaved(state.archive, pair.fileId);
                DeleteWithSaved(state.archive, pair.baseId);
            }
        }
    }
    const bool whole = !rec->deltaBase;
    rec->deltaBase = 0;
    if (!ok) {
        FreeData(rec);
        rec->savedOnDisk = false;
        return false;
    }
    rec->arrivedStored = rec->sizes.compressedBytes == rec->sizes.outputBytes;
    if (whole && rec->sizes.compressedBytes + ARCHIVE_PACKED_MIN_GAIN <= rec->sizes.outputBytes)
        rec->packed = std::move(rec->data);
    rec->data = std::move(out);
    rec->sizes.compressedBytes = 0;
    return true;
}

// Stream 0 of a finished file: the expander's bytes, else the data in the cheapest form
// the archive reads back.
void WriteFile(ExeArchive* archive, FcWorkRec* rec) {
    bool opened = false;
    if (rec->newBytes.Count()) {
        ExeArchiveWriteStream(archive, rec->fileId, 0, rec->newBytes.Ptr(), rec->newBytes.Count(),
                              0, &opened);
    } else if (rec->packed.Count()) {
        ExeArchiveWritePacked(archive, rec->fileId, 0, rec->packed.Ptr(), rec->packed.Count(),
                              rec->data.Count(), &opened);
    } else {
        ExeArchiveWriteStream(archive, rec->fileId, 0, rec->data.Ptr(), rec->data.Count(),
                              rec->arrivedStored ? FILE_WRITE_RAW : 0, &opened);
    }
    ExeArchiveCloseStream(archive, rec->fileId, 0, &opened);
    rec->packed.Clear();
}

// Expands and writes a decompressed file: STEP_DONE, or STEP_RETRY while unfinished.
unsigned Expand(WorkState& state, FcWorkRec* rec, bool defer, bool flush) {
    ExeArchive* archive = state.archive;
    TArray<uint8_t>& newBytes = rec->newBytes;
    if (!rec->job) {
        rec->deltaBase = 0;
        rec->savedOnDisk = false;
        ExeArchiveDelete(archive, rec->fileId);
        newBytes.SetCount(0);
    }
    uint32_t error = 0;
    if (state.bloat) {
        for (;;) {
            state.bloat->bloat(rec->fileId, rec->data.Count(), rec->data.Ptr(), &error, &newBytes,
                               &rec->job, rec->job || defer);
            rec->jobRunning = rec->job != nullptr;
            if (!rec->job)
                break;
            if (!flush)
                return STEP_RETRY;
        }
    }
    if (error) {
        FreeData(rec);
        FileCliOnFileCorrupt(rec->fileId, rec->baseId);
        return STEP_RETRY;
    }
    WriteFile(archive, rec);
    const uint32_t savedBase = rec->baseId | FC_SAVED_ID_BIT;
    uint32_t low = 0, high = 0;
    while (ExeArchiveGetIdRange(archive, savedBase, &low, &high) && high > rec->fileId)
        ExeArchiveDelete(archive, high);
    if (rec->baseId != rec->fileId && !ExeArchiveLink(archive, rec->baseId, rec->fileId)) {
        ExeArchiveDelete(archive, rec->baseId); // a stale link of the base id
        const bool result = ExeArchiveLink(archive, rec->baseId, rec->fileId);
        ASSERTMSG(result, "result");
    }
    if (rec->baseId == FILECLI_BASE_DEP_TABLE) {
        ASSERTMSG(!newBytes.Count(), "!newData.Bytes()");
        const unsigned code = FileCliLoadDepTable(rec->baseId, rec->data.Count(), rec->data.Ptr());
        if (code) {
            // A table that does not parse is a corrupt file: gone, and fetched whole again.
            LogMsgA(2, "File %#x:%#x corrupt (%u)", rec->fileId, rec->baseId, code);
            ExeArchiveDelete(archive, rec->fileId);
            ExeArchiveDelete(archive, rec->baseId);
            FreeData(rec);
            FileCliOnFileCorrupt(rec->fileId, rec->baseId);
            return STEP_RETRY; // the record waits for the whole file
        }
    }
    return STEP_DONE;
}

// One step on a record the caller owns (busy), without the work lock.
unsigned Step(WorkState& state, FcWorkRec* rec, bool defer, bool flush) {
    if (flush && !rec->job) {
        SaveToDisk(state, rec);
        return STEP_DONE;
    }
    if (rec->savedOnDisk && !rec->hasData) {
        TArray<uint8_t> data;
        switch (
            FcArchiveLoadSaved(state.archive, rec->fileId, &rec->savedOpened, &rec->sizes, &data)) {
        case FC_SAVED_NONE:
            rec->savedOnDisk = false;
            return STEP_NONE;
        case FC_SAVED_NOT_READY:
            return STEP_RETRY;
        case FC_SAVED_CORRUPT:
            rec->savedOnDisk = false;
            FileCliOnFileCorrupt(rec->fileId, rec->baseId);
            return STEP_NONE;
        default:
            rec->data = std::move(data);
            rec->hasData = true;
            break;
        }
    }
    if (rec->hasData && rec->sizes.compressedBytes && !Decompress(state, rec)) {
        FileCliOnFileCorrupt(rec->fileId, rec->baseId);
        return STEP_NONE;
    }
    if (!rec->hasData && !rec->job)
        return STEP_NONE;
    if (rec->cls & CLASS_UNKNOWN)
        rec->cls = state.bloat ? state.bloat->classify(rec->data.Count(), rec->data.Ptr()) : 0;
    if (rec->cls & 1) {
        EventContext* client;
        {
            CCritSectLock lock(state.lock);
            client = state.clientContext;
        }
        if (!client) {
            SaveToDisk(state, rec);
            return STEP_DONE;
        }
        if (WorkEventContext() != client)
            return STEP_GAME_THREAD;
    }
    if (defer && (rec->cls & 2))
        return STEP_NONE;
    return Expand(state, rec, defer, flush);
}

void DeleteRec(WorkState& state, FcWorkRec* rec) {
    Unqueue(state, rec);
    state.pending.erase(rec->fileId);
    if (rec->savedOpened)
        ExeArchiveCloseStream(state.archive, rec->fileId, FC_SAVED_STREAM, &rec->savedOpened);
    delete rec;
}

FcWorkRec* FirstRec(WorkState& state, unsigned list) {
    for (unsigned p = FILECLI_NUM_PRIORITY; p-- > 0;) {
        if (!state.lists[list][p].empty())
            return state.lists[list][p].front();
    }
    return nullptr;
}

// One pass over a list: 0 nothing more now, 2 retry soon, 3 a record finished. Lock held.
unsigned Work(WorkState& state, unsigned list, bool flush) {
    for (;;) {
        FcWorkRec* rec = FirstRec(state, list);
        if (!rec)
            return 0;
        if (!flush && (rec->priority < state.floor ||
                       (state.defer && !(rec->cls & CLASS_UNKNOWN) && (rec->cls & 2))))
            return 0;
        unsigned result = STEP_NONE;
        if (rec->hasData || rec->savedOnDisk || rec->jobRunning || flush) {
            rec->busy = true;
            const bool defer = state.defer && !flush;
            state.lock.Leave();
            result = Step(state, rec, defer, flush);
            state.lock.Enter();
            rec->busy = false;
            if (rec->incoming) {
                rec->incoming = false;
                rec->deltaBase = rec->incomingHave;
                rec->sizes = rec->incomingSizes;
                rec->data = std::move(rec->incomingData);
                rec->hasData = true;
                result = STEP_RETRY;
            }
        }
        switch (result) {
        case STEP_NONE:
            if (!flush)
                return 0;
            [[fallthrough]];
        case STEP_DONE:
            DeleteRec(state, rec);
            return 3;
        case STEP_RETRY:
            return 2;
        case STEP_GAME_THREAD:
            ASSERTMSG(list == LIST_BG, "thread == THREAD_BG");
            Unqueue(state, rec);
            rec->list = LIST_GAME;
            state.lists[LIST_GAME][rec->priority].push_back(rec);
            continue;
        default:
            FATAL("No valid case for switch variable 'state'");
        }
    }
}

int OnWorkTimer(void*) {
    WorkState& state = TheWorkState();
    if (state.busyGuard.exchange(1))
        return 1;
    unsigned result;
    bool defer;
    {
        CCritSectLock lock(state.lock);
        result = Work(state, LIST_BG, false);
        defer = state.defer;
    }
    state.busyGuard.store(0);
    FileCliKick(result == 3);
    if (result == 0)
        return EXE_TIMER_STOP;
    return defer ? 1 : 0;
}

void OnQuit(const EventDispatchRecord*, const void*) {
    WorkState& state = TheWorkState();
    while (state.busyGuard.exchange(1))
        ExeSleep(1);
    {
        CCritSectLock lock(state.lock);
        while (Work(state, LIST_GAME, true))
            ;
        state.clientContext = nullptr;
    }
    state.busyGuard.store(0);
}

void RaisePriority(WorkState& state, FcDepExpandState** expand, FcWorkRec* rec, unsigned priority) {
    if (rec->priority >= priority)
        return;
    TArray<FcDepPair> pairs;
    pairs.Add({rec->fileId, rec->baseId});
    FcDepExpand(&pairs, expand, false);
    pairs.Add({rec->fileId, rec->baseId});
    bool moved = false;
    for (const FcDepPair& pair : pairs) {
        auto it = state.pending.find(pair.fileId);
        if (it == state.pending.end())
            continue;
        FcWorkRec* found = it->second;
        if (found->priority >= priority || found->list != LIST_BG)
            continue;
        Unqueue(state, found);
        found->priority = priority;
        state.lists[LIST_BG][priority].push_back(found);
        moved = true;
    }
    if (moved)
        Wake(state);
}

} // namespace

void FcArchiveInit(ExeArchive* archive, PropContext* context, const FcBloatOps* bloat) {
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    state.archive = archive;
    state.bloat = bloat;
    ExeTimerCreate(&state.timer, OnWorkTimer, 0, nullptr, context);
}

void FcArchiveRegisterQuit() {
    WorkState& state = TheWorkState();
    EventContext* context = WorkEventContext();
    {
        CCritSectLock lock(state.lock);
        state.clientContext = context;
    }
    if (context)
        EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
}

void FcArchiveStop() {
    WorkState& state = TheWorkState();
    ExeTimerNode* timer;
    {
        CCritSectLock lock(state.lock);
        ASSERTMSG(!state.clientContext, "!s_clientContext");
        timer = state.timer;
        state.timer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    while (state.busyGuard.exchange(1))
        ExeSleep(1);
    CCritSectLock lock(state.lock);
    while (Work(state, LIST_BG, true))
        ;
    while (Work(state, LIST_GAME, true))
        ;
    ASSERTMSG(state.pending.empty(), "!s_pending.Head()");
    state.archive = nullptr;
    state.bloat = nullptr;
    state.floor = 0;
    state.defer = false;
    state.busyGuard.store(0);
}

void FcArchiveDiscard(uint32_t fileId, uint32_t baseId) {
    WorkState& state = TheWorkState();
    // A background pass steps its record without the lock, streams open: wait it out.
    while (state.busyGuard.exchange(1))
        ExeSleep(1);
    {
        CCritSectLock lock(state.lock);
        auto it = state.pending.find(fileId);
        if (it != state.pending.end())
            DeleteRec(state, it->second);
        if (state.archive) {
            for (uint32_t id :
                 {fileId, baseId, fileId | FC_SAVED_ID_BIT, baseId | FC_SAVED_ID_BIT}) {
                uint32_t low = 0, high = 0;
                while (ExeArchiveGetIdRange(state.archive, id, &low, &high)) {
                    ExeArchiveDelete(state.archive, low);
                    ExeArchiveDelete(state.archive, high);
                }
                ExeArchiveDelete(state.archive, id);
            }
        }
    }
    state.busyGuard.store(0);
}

bool FcArchiveQuery(FcDepExpandState** expand, unsigned priority, uint32_t fileId, uint32_t baseId,
                    uint32_t* haveFileId, bool* pending) {
    ASSERTMSG(priority < FILECLI_NUM_PRIORITY, "priority < FILECLI_NUM_PRIORITY");
    ASSERTMSG(int(fileId) > 0, "(int) fileId > 0");
    ASSERTMSG(int(baseId) > 0, "(int) baseId > 0");
    *haveFileId = 0;
    *pending = false;
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    if (!state.archive)
        return false;
    auto it = state.pending.find(fileId);
    if (it != state.pending.end()) {
        FcWorkRec* rec = it->second;
        RaisePriority(state, expand, rec, priority);
        *haveFileId = rec->deltaBase;
        *pending = rec->hasData || rec->savedOnDisk || rec->jobRunning || rec->incoming;
        return false;
    }
    if (FcArchiveIsCurrent(state.archive, fileId, baseId))
        return true;
    FcWorkRec* rec = new FcWorkRec;
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->priority = priority;
    rec->deltaBase = FcArchiveFindDeltaBase(state.archive, fileId, baseId);
    state.pending[fileId] = rec;
    state.lists[LIST_BG][priority].push_back(rec);
    *haveFileId = rec->deltaBase;
    if (ExeArchiveStreamExists(state.archive, fileId, FC_SAVED_STREAM)) {
        rec->savedOnDisk = true;
        *pending = true;
        if (priority >= state.floor)
            Wake(state);
    }
    return false;
}

bool FcArchiveStore(uint32_t fileId, uint32_t haveFileId, const FcFileSizes& sizes,
                    TArray<uint8_t>* data) {
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    auto it = state.pending.find(fileId);
    FcWorkRec* rec = it == state.pending.end() ? nullptr : it->second;
    if (!state.archive || !rec || rec->hasData || rec->savedOnDisk || rec->jobRunning ||
        rec->incoming || !sizes.outputBytes) {
        data->Clear();
        return false;
    }
    if (rec->busy) {
        rec->incoming = true;
        rec->incomingHave = haveFileId;
        rec->incomingSizes = sizes;
        rec->incomingData = std::move(*data);
        return true;
    }
    rec->deltaBase = haveFileId;
    rec->sizes = sizes;
    rec->data = std::move(*data);
    rec->hasData = true;
    if (rec->priority < state.floor)
        SaveToDisk(state, rec);
    else
        Wake(state);
    return true;
}

void FcArchiveSetMode(unsigned floor, bool defer) {
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    if (!state.timer)
        return;
    state.floor = std::min(floor, FILECLI_NUM_PRIORITY - 1);
    state.defer = defer;
    Wake(state);
}

void FcArchiveDemoteAll() {
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    for (auto& list : state.lists) {
        std::deque<FcWorkRec*> all;
        for (unsigned p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            for (FcWorkRec* rec : list[p]) {
                rec->priority = 0;
                all.push_back(rec);
            }
            list[p].clear();
        }
        list[0] = std::move(all);
    }
}

void FcArchiveCleanup() {
    WorkState& state = TheWorkState();
    CCritSectLock lock(state.lock);
    ExeArchive* archive = state.archive;
    if (!archive)
        return;
    TArray<FcDepPair> table;
    FcDepListAll(&table);
    std::sort(table.begin(), table.end(),
              [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    TArray<ArchiveFileRecord> files;
    ExeArchiveEnumFiles(archive, &files);
    std::sort(files.begin(), files.end(),
              [](const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
                  return a.lowestId < b.lowestId;
              });
    ExeArchiveSetAutoCommit(archive, false);
    uint32_t last = 0;
    for (const ArchiveFileRecord& file : files) {
        const uint32_t base = file.lowestId;
        if (base == last || base <= NEVER_DEMOTED_MAX || (base & FC_SAVED_ID_BIT))
            continue;
        last = base;
        auto it =
            std::lower_bound(table.begin(), table.end(), base,
                             [](const FcDepPair& pair, uint32_t id) { return pair.baseId < id; });
        if (it == table.end() || it->baseId != base || it->fileId == file.highestId)
            continue;
        for (const uint32_t id : {base, file.highestId}) {
            ExeArchiveLink(archive, id | FC_SAVED_ID_BIT, id);
            ExeArchiveDelete(archive, id);
        }
    }
    ExeArchiveSetAutoCommit(archive, true);
}

bool FileCliUpdate() {
    WorkState& state = TheWorkState();
    EventContext* client;
    {
        CCritSectLock lock(state.lock);
        if (!state.archive)
            return false;
        client = state.clientContext;
    }
    EventContext* active = WorkEventContext();
    // Without a game thread (a headless caller) game-thread files are saved instead; the
    // pump still issues what a cancel answer released.
    if (!client && !active) {
        FileCliKick(false);
        return false;
    }
    ASSERTMSG(client, "s_clientContext");
    ASSERTMSG(client == active, "s_clientContext == EventContextGetActive()");
    if (state.busyGuard.exchange(1))
        return false;
    unsigned result;
    {
        CCritSectLock lock(state.lock);
        result = Work(state, LIST_GAME, false);
    }
    state.busyGuard.store(0);
    FileCliKick(result == 3);
    return result == 3;
}
