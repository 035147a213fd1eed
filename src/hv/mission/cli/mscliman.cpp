// Mission manifests and their cache. The server's lists name composites (phase 0) and files
// (phase 1); the files go to the downloader, and when they are there the server is told and
// the manifest's version is remembered in archive file 5, so that a later visit asks only
// for the manifests it has not seen. Everything the server sends is checked here: a bad
// phase, type or mission is logged and dropped.
#include "hv/mission/cli/mscliman.h"

#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "base/services/riff.h"
#include "hv/const/constskill.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// One row for each manifest type. StartManifest hands flags to the downloader and copies argument
// into notifyArgument, TakesOver compares priority, and notify decides whether ManifestDone is
// registered for the end of the download.
struct ManifestType {
    uint32_t flags;
    uint32_t priority;
    bool notify;
    uint32_t argument;
};
// Indexed by the type the server sends, so a type has to be checked against MANIFEST_TYPES before
// it gets here. A larger priority wins: type 1 (2) arriving while type 0 (3) runs is refused.
const ManifestType MANIFEST_TYPE_TABLE[MANIFEST_TYPES] = {
    {3, 3, true, 1},
    {0x11, 2, true, 1},
    {1, 3, false, 1},
    {9, 1, true, 0},
};
constexpr uint32_t MANIFEST_TYPE_OUTPOST = 0;
constexpr uint32_t MANIFEST_TYPE_ASSETS = 2;

// Null until MissionCliSetCompositeFiles installs them; AddCompositeFiles skips a null one.
MissionCliCompositeAllFilesProc s_compositeAllFiles = nullptr;
MissionCliCompositeFilesProc s_compositeFiles = nullptr;
MissionManifestRequestProc s_request = DownloadRequestFiles;
// The type that keeps the chain of missing manifests going: its end is remembered on whatever map,
// and ManifestDone then calls ManifestNext.
constexpr uint32_t MANIFEST_TYPE_VERSIONED = 3;

// Skill rows name their effect files in these words.
constexpr unsigned SKILL_WORD_FILE_A = 35;
constexpr unsigned SKILL_WORD_FILE_B = 36;

// A step byte up to 253 stands for itself plus 1, so 1 to 254. The byte 254 announces a u16 and
// 255 a u32 that is added as it stands.
constexpr uint32_t STEP_WORD = 254;
constexpr uint32_t STEP_DWORD = 255;
// The word steps begin where the one-byte steps stop: a word of 0 adds 255, a word of 0xFFFF adds
// 65790.
constexpr uint32_t STEP_WORD_BASE = 255;

MissionManifestState& State() {
    return MissionCliGetContext()->manifest;
}

// Access through here loads the cache on first use; later calls return at once on the LOADED flag.
// After a reset the next call reads the file again.
MissionManifestCache& Cache() {
    MissionManifestCache& cache = State().cache;
    MissionManifestCacheLoad(&cache);
    return cache;
}

void DropLists() {
    for (std::vector<uint8_t>& list : State().lists)
        list.clear();
}

// Declared early because CancelDownload has to name the same callback that StartManifest
// registers.
void ManifestDone();

// Sets type and mission one past their ranges, which TakesOver reads as nothing running. It wipes
// the mission and version, so whoever wants to remember them must do so first.
void EndDownload() {
    MissionManifestState& state = State();
    state.type = MANIFEST_TYPES;
    state.mission = MISSIONS;
    state.version = 0;
}

// The callback is removed before the cancel, so that ManifestDone can't run for a manifest cut off
// halfway and remember its version without its files.
void CancelDownload() {
    DownloadRemoveCallback(ManifestDone);
    DownloadCancelAll();
    EndDownload();
}

void SendMissing(uint32_t mission) {
    uint8_t record[8];
    StoreU32(record, MISSION_CLI_MANIFEST_REQUEST);
    StoreU32(record + 4, mission);
    MissionCliSendPacked(sizeof(record), record);
}

// Sends the known set as a byte count and a pointer to the cache's own bytes. Without a game
// connection nothing is sent.
void SendKnown() {
    const uintptr_t slots[] = {MISSION_CLI_MANIFEST_KNOWN, MISSION_MANIFEST_KNOWN_BYTES,
                               uintptr_t(Cache().known)};
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSend(conn, slots, 3);
}

// Asks for one missing manifest at a time. With 5 and 6 queued, 5 is requested now, 6 when
// ManifestDone has finished 5, and the known set goes out once the queue is empty.
void ManifestNext() {
    MissionManifestState& state = State();
    // Called for its loading alone: the cache is in memory whichever branch follows.
    Cache();
    if (!state.missing.empty()) {
        const uint32_t mission = state.missing.front();
        state.missing.pop_front();
        SendMissing(mission);
        return;
    }
    SendKnown();
}

// Must run while state still holds the finished manifest's mission and version. A version that is
// already stored and known leaves the cache unchanged, and then the save writes nothing.
void RememberManifest() {
    MissionManifestState& state = State();
    MissionManifestCacheSet(&Cache(), state.mission, state.version);
    MissionManifestCacheSave(&state.cache);
}

void BroadcastSkillFiles() {
    std::vector<uint32_t>& list = State().skillFileList;
    if (list.empty())
        return;
    // The message points into the list, which is cleared right after the broadcast; a receiver
    // that needs the ids later has to copy them.
    const MissionCliSkillFilesMsg msg = {uint32_t(list.size()), list.data()};
    MissionCliBroadcast(UI_MSG_MISSION_SKILL_FILES, &msg, nullptr);
    list.clear();
}

// Ends the manifest described by state, so RememberManifest has to come before EndDownload. The
// map is read now, not when the manifest started: an outpost manifest is remembered and its skill
// files broadcast if the game map is current at the end, while the done message goes out on other
// maps too.
void ManifestDone() {
    MissionManifestState& state = State();
    if (state.type == MANIFEST_TYPE_VERSIONED) {
        RememberManifest();
        EndDownload();
        ManifestNext();
        return;
    }
    if (state.type == MANIFEST_TYPE_OUTPOST) {
        if (MissionCliGetContext()->map == MISSION_MAP_GAME) {
            RememberManifest();
            BroadcastSkillFiles();
        }
        uint8_t record[MISSION_MSG_EMPTY_BYTES];
        StoreU32(record, MISSION_CLI_MANIFEST_DONE);
        MissionCliSendPacked(sizeof(record), record);
    }
    EndDownload();
}

// A running download of lower priority gives way; one of higher priority keeps the field.
bool TakesOver(uint32_t type) {
    // The sentinel type has no row in the table, so this test must come before the lookup.
    const MissionManifestState& state = State();
    if (state.type >= MANIFEST_TYPES)
        return true;
    const uint32_t running = MANIFEST_TYPE_TABLE[state.type].priority;
    const uint32_t wanted = MANIFEST_TYPE_TABLE[type].priority;
    // Equal priorities pass without a cancel: type 2 over type 0 (both 3) leaves the earlier
    // requests alone and the new manifest merely takes over the state.
    if (wanted > running)
        CancelDownload();
    return wanted >= running;
}

// Every composite record's files, then every file of the listed composites' items, local
// or not: the downloader skips what it has.
void AddCompositeFiles(const std::vector<uint32_t>& composites, std::vector<uint32_t>* files) {
    TArray<uint32_t> found;
    // The collected ids are appended behind the manifest's own files, and duplicates are not
    // removed here.
    if (s_compositeAllFiles)
        s_compositeAllFiles(&found);
    if (s_compositeFiles && !composites.empty())
        s_compositeFiles(unsigned(composites.size()), composites.data(), &found);
    files->insert(files->end(), found.Ptr(), found.Ptr() + found.Count());
}

// Turns the collected lists into one download request. The caller has checked the type; the
// mission is checked later, when MissionManifestCacheSet stores it.
void StartManifest(uint32_t type, uint32_t mission, uint32_t version) {
    MissionManifestState& state = State();
    const ManifestType& row = MANIFEST_TYPE_TABLE[type];
    // Background manifests wait while the downloader is busy; a loading screen counts as
    // busy, since the downloader refuses background requests under one.
    const bool busy = DownloadIsPending() || DownloadIsLoadingScreenActive();
    // The busy test comes first because TakesOver may cancel the running download, which must not
    // happen for a manifest that is about to be dropped.
    if (((row.flags & DOWNLOAD_FLAG_LOW_PRIORITY) && busy) || !TakesOver(type)) {
        DropLists();
        return;
    }
    std::vector<uint32_t> files;
    std::vector<uint32_t> composites;
    // The lists are decoded before DropLists empties them further down.
    MissionManifestDecodeIds(state.lists[1].data(), uint32_t(state.lists[1].size()), &files);
    MissionManifestDecodeIds(state.lists[0].data(), uint32_t(state.lists[0].size()), &composites);
    if (type == MANIFEST_TYPE_OUTPOST && MissionCliGetContext()->map == MISSION_MAP_OUTPOST)
        AddCompositeFiles(composites, &files);
    // Collects the files that skill rows name. They pile up in skillFileList until an outpost
    // manifest ends on a game map and BroadcastSkillFiles empties it.
    if (type != MANIFEST_TYPE_ASSETS && MissionCliGetContext()->map == MISSION_MAP_GAME) {
        for (uint32_t file : files) {
            if (state.skillFiles.count(file))
                state.skillFileList.push_back(file);
        }
    }
    // State has to be complete before the callback is added: ManifestDone can run inside
    // DownloadAddCallback and reads type, mission and version. With the phase back to none,
    // further data needs a new phase message.
    state.version = version;
    state.mission = mission;
    state.phase = MANIFEST_PHASE_NONE;
    state.type = type;
    state.notifyArgument = row.argument;
    DropLists();
    // A manifest without files makes no request, yet a notifying type still registers its callback
    // and so still ends.
    if (!files.empty())
        s_request(unsigned(files.size()), files.data(), row.flags);
    // Runs at once when nothing is pending.
    if (row.notify)
        DownloadAddCallback(ManifestDone, true);
}

} // namespace

// The leading count is tested for zero alone; the length in bytes drives the loop. The bytes 2 0,
// 3 0 0 0, 0 give id 3, then a step of 0 + 1 to id 4.
void MissionManifestDecodeIds(const uint8_t* bytes, uint32_t count, std::vector<uint32_t>* ids) {
    if (!count)
        return;
    if (count < 2) {
        LogMsgA(2, "Manifest list of %u bytes: no ids.", count);
        return;
    }
    if (!LoadU16(bytes))
        return;
    uint32_t at = 2;
    if (at + 4 > count) {
        LogMsgA(2, "Manifest list cut before its first id.");
        return;
    }
    uint32_t id = LoadU32(bytes + at);
    at += 4;
    ids->push_back(id);
    while (at < count) {
        const uint32_t step = bytes[at++];
        // The operand's size is settled before it is read, so a cut step leaves id at the last
        // whole one.
        const uint32_t need = step == STEP_WORD ? 2 : step == STEP_DWORD ? 4 : 0;
        if (at + need > count) {
            LogMsgA(2, "Manifest list cut in a step: it ends at id %u.", id);
            return;
        }
        if (step == STEP_WORD)
            id += LoadU16(bytes + at) + STEP_WORD_BASE;
        else if (step == STEP_DWORD)
            id += LoadU32(bytes + at);
        else
            id += step + 1;
        at += need;
        ids->push_back(id);
    }
}

void MissionManifestCacheSet(MissionManifestCache* cache, uint32_t mission, uint32_t version) {
    if (mission >= MISSIONS) {
        LogMsgA(2, "Manifest of mission %u is past the table: not kept.", mission);
        return;
    }
    // Loading first matters: a load after the change would replace the whole cache with the file's
    // contents. Mission 10 then lands in byte 1 as bit 0x04.
    MissionManifestCacheLoad(cache);
    uint8_t& byte = cache->known[mission / 8];
    const uint8_t bit = uint8_t(1u << (mission % 8));
    // An unchanged entry returns before the CHANGED flag is set, which spares a file write.
    if ((byte & bit) && cache->versions[mission] == version)
        return;
    byte |= bit;
    cache->versions[mission] = version;
    cache->flags |= MISSION_MANIFEST_CACHE_CHANGED;
}

namespace {

// The chunks as the file must have them; false for anything else.
bool ReadCache(HRiff riff, MissionManifestCache* cache) {
    const uint32_t wanted[3] = {MANIFEST_CHUNK_HEADER_BYTES, MISSION_MANIFEST_KNOWN_BYTES,
                                MANIFEST_CHUNK_VERSIONS_BYTES};
    const uint8_t* chunks[3] = {};
    bool ok = true;
    for (uint32_t id = 0; id < 3; ++id) {
        uint32_t bytes = 0;
        chunks[id] = RiffChunkLock(riff, id, &bytes);
        // The loop goes on locking after a failure; the unlock loop below therefore tests each
        // pointer instead of relying on ok.
        ok = ok && chunks[id] && bytes == wanted[id];
    }
    // ok is tested first, since the header may be null or too short to read.
    if (ok && LoadU32(chunks[0] + 8) == MISSIONS) {
        cache->time = LoadU64(chunks[0]);
        std::memcpy(cache->known, chunks[1], MISSION_MANIFEST_KNOWN_BYTES);
        for (uint32_t m = 0; m < MISSIONS; ++m)
            cache->versions[m] = LoadU32(chunks[2] + 4 * m);
    } else {
        ok = false;
    }
    for (uint32_t id = 0; id < 3; ++id) {
        if (chunks[id])
            RiffChunkUnlock(riff, id);
    }
    return ok;
}

// A missing file, another container type and bad chunks give the same answer, false. The riff is
// closed before the data it was opened on is unlocked.
bool LoadFile(MissionManifestCache* cache) {
    HFile file = FileOpenId(MISSION_MANIFEST_FILE_ID, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    bool ok = false;
    if (data && RiffGetType(bytes, data) == MISSION_MANIFEST_RIFF_TYPE) {
        if (HRiff riff = RiffOpen(0, bytes, data)) {
            ok = ReadCache(riff, cache);
            HandleClose(riff);
        }
    }
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

} // namespace

void MissionManifestCacheLoad(MissionManifestCache* cache) {
    if (cache->flags & MISSION_MANIFEST_CACHE_LOADED)
        return;
    *cache = MissionManifestCache();
    if (!LoadFile(cache)) {
        *cache = MissionManifestCache();
        // An empty cache counts as changed, so the next save writes it out.
        cache->flags = MISSION_MANIFEST_CACHE_CHANGED | MISSION_MANIFEST_CACHE_LOADED;
        return;
    }
    const uint64_t now = TimeGetFileTime();
    // Unsigned: a time in the future counts as old.
    if (now - cache->time > MISSION_MANIFEST_CACHE_AGE) {
        // Only the known bits go. The versions stay, so a mission whose version still matches the
        // server's list is marked known again without a download.
        std::memset(cache->known, 0, sizeof(cache->known));
        cache->time = now;
        cache->flags |= MISSION_MANIFEST_CACHE_CHANGED;
    }
    cache->flags |= MISSION_MANIFEST_CACHE_LOADED;
}

void MissionManifestCacheSave(MissionManifestCache* cache) {
    // A cache that was never loaded has nothing worth writing; the LOADED flag keeps such an empty
    // one from replacing the file.
    const uint32_t both = MISSION_MANIFEST_CACHE_LOADED | MISSION_MANIFEST_CACHE_CHANGED;
    // A data archive opened only for reading keeps no cache: the changes stay in memory.
    if ((cache->flags & both) != both || !FileArchiveIsWritable(nullptr))
        return;
    cache->flags &= ~MISSION_MANIFEST_CACHE_CHANGED;
    HRiff riff = RiffCreate(MISSION_MANIFEST_RIFF_TYPE);
    // Chunk ids, sizes and offsets here must match ReadCache: time at byte 0 and mission count at
    // byte 8 of chunk 0, the known set in chunk 1, the versions in chunk 2.
    TArray<uint8_t>* header = RiffChunkBeginWrite(riff, 0);
    header->SetCount(MANIFEST_CHUNK_HEADER_BYTES);
    StoreU64(header->Ptr(), cache->time);
    StoreU32(header->Ptr() + 8, MISSIONS);
    RiffChunkEndWrite(riff, 0);
    TArray<uint8_t>* known = RiffChunkBeginWrite(riff, 1);
    known->SetCount(MISSION_MANIFEST_KNOWN_BYTES);
    std::memcpy(known->Ptr(), cache->known, MISSION_MANIFEST_KNOWN_BYTES);
    RiffChunkEndWrite(riff, 1);
    TArray<uint8_t>* versions = RiffChunkBeginWrite(riff, 2);
    versions->SetCount(MANIFEST_CHUNK_VERSIONS_BYTES);
    for (uint32_t m = 0; m < MISSIONS; ++m)
        StoreU32(versions->Ptr() + 4 * m, cache->versions[m]);
    RiffChunkEndWrite(riff, 2);
    // The container is built in memory first and the file opened for writing after that.
    TArray<uint8_t> bytes;
    RiffSave(riff, &bytes);
    HandleClose(riff);
    HFile file = FileOpenId(MISSION_MANIFEST_FILE_ID, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
}

// Gathers the skill effect files that StartManifest looks for. The set is built once and kept for
// later connections; a word of 0 names no file.
void MissionCliManifestOnConnect() {
    MissionManifestState& state = State();
    if (!state.skillFiles.empty())
        return;
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillRow* row = ConstSkillGet(skill);
        for (unsigned word : {SKILL_WORD_FILE_A, SKILL_WORD_FILE_B}) {
            if (row->words[word])
                state.skillFiles.insert(row->words[word]);
        }
    }
}

// The save has to come before the cache is replaced, or unsaved changes are lost. The new cache
// has CHANGED but not LOADED, so a save skips it and the next use reads the file.
void MissionCliManifestReset() {
    MissionManifestState& state = State();
    if (state.type < MANIFEST_TYPES)
        CancelDownload();
    MissionManifestCacheSave(&state.cache);
    state.cache = MissionManifestCache();
    state.cache.flags = MISSION_MANIFEST_CACHE_CHANGED;
    state.missing.clear();
    state.phase = MANIFEST_PHASE_NONE;
    DropLists();
}

void MissionCliManifestCheck() {
    ManifestNext();
}

// Empties the known set and starts its age afresh, but keeps the versions: the missions become
// known again when the server names the same versions.
void MissionCliManifestForgetKnown() {
    MissionManifestCache& cache = Cache();
    std::memset(cache.known, 0, sizeof(cache.known));
    cache.time = TimeGetFileTime();
    cache.flags |= MISSION_MANIFEST_CACHE_CHANGED;
    MissionManifestCacheSave(&cache);
}

// A phase message starts its list anew and leaves the other one alone. The phase becomes an index
// into lists, so values above 1 are refused.
int MissionCliOnManifestPhase(const uint8_t* record, void*) {
    const uint32_t phase = Reader(record).Word();
    if (phase > 1) {
        LogMsgA(2, "Invalid manifest phase %u: ignored.", phase);
        return 1;
    }
    State().lists[phase].clear();
    State().phase = phase;
    return 1;
}

int MissionCliOnManifestData(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t count = reader.Word();
    const uint8_t* bytes = reader.Bytes(MISSION_MANIFEST_DATA_BYTES);
    MissionManifestState& state = State();
    if (state.phase == MANIFEST_PHASE_NONE) {
        LogMsgA(2, "Manifest data without a phase: ignored.");
        return 1;
    }
    // Data is appended, so one list may arrive spread over several messages.
    state.lists[state.phase].insert(state.lists[state.phase].end(), bytes, bytes + count);
    return 1;
}

int MissionCliOnManifestStart(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t type = reader.Word();
    const uint32_t mission = reader.Word();
    const uint32_t version = reader.Word();
    if (MissionCliGetContext()->map == MISSION_MAPS || type >= MANIFEST_TYPES) {
        LogMsgA(2, "Manifest of type %u outside a map or of no type: ignored.", type);
        // Without this, composites left in list 0 would join the next manifest if that one sent
        // phase 1 alone.
        DropLists();
        return 1;
    }
    StartManifest(type, mission, version);
    return 1;
}

// Sorts the server's pairs. With version 9 stored for mission 3, the pair {3, 9} marks it known,
// while {3, 10} queues it; the new version is stored when its manifest has finished.
int MissionCliOnManifestVersions(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t count = reader.Word();
    MissionManifestState& state = State();
    MissionManifestCache& cache = Cache();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t mission = reader.Word();
        const uint32_t version = reader.Word();
        if (mission >= MISSIONS) {
            LogMsgA(2, "Manifest version of mission %u is past the table: ignored.", mission);
            continue;
        }
        if (cache.versions[mission] == version)
            MissionManifestCacheSet(&cache, mission, version);
        else
            state.missing.push_back(mission);
    }
    MissionManifestCacheSave(&cache);
    // Starts the chain: the first missing mission is requested or, with none missing, the known
    // set is sent.
    ManifestNext();
    return 1;
}

void MissionCliSetCompositeFiles(MissionCliCompositeAllFilesProc all,
                                 MissionCliCompositeFilesProc listed) {
    s_compositeAllFiles = all;
    s_compositeFiles = listed;
}

// Null puts the downloader back, so s_request can be called without a test.
void MissionManifestSetRequestForTest(MissionManifestRequestProc request) {
    s_request = request ? request : DownloadRequestFiles;
}
