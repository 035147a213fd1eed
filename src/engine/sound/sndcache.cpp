#include "engine/sound/sndcache.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound.h"

namespace {

constexpr float INAUDIBLE_VOLUME = 0.01f;

struct CacheState {
    std::unordered_multimap<uint32_t, std::unique_ptr<CSndCacheImp>> table;
    std::vector<CSndCacheImp*> pending;
    std::vector<CSndCacheImp*> lru; // oldest first
    uint32_t cacheBytes = 0;
};

CacheState& Cache() {
    static CacheState s_cache;
    return s_cache;
}

void Unlist(std::vector<CSndCacheImp*>* list, const CSndCacheImp* entry) {
    auto found = std::find(list->begin(), list->end(), entry);
    if (found != list->end())
        list->erase(found);
}

void AddBytes(CSndCacheImp* entry, uint32_t bytes) {
    entry->m_cacheBytes += bytes;
    Cache().cacheBytes += bytes;
}

void SubBytes(CSndCacheImp* entry, uint32_t bytes) {
    ASSERTMSG(Cache().cacheBytes >= bytes, "s_cacheBytes >= m_cacheBytes");
    Cache().cacheBytes -= bytes;
    entry->m_cacheBytes -= bytes;
}

void CloseFile(CSndCacheImp* entry) {
    if (entry->m_fileData) {
        ASSERTMSG(entry->m_file, "m_file");
        FileUnlock(entry->m_file, entry->m_fileData);
        entry->m_fileData = nullptr;
        entry->m_fileBytes = 0;
    }
    HandleCloseIfOpen(entry->m_file);
    entry->m_file = nullptr;
}

void OpenFile(CSndCacheImp* entry) {
    unsigned error = 0;
    entry->m_file = FileOpen(entry->m_path, FILE_OPEN_READ, &error);
    if (entry->m_file)
        return;
    if (uint32_t id = ExtractArchiveFileId(entry->m_path))
        LogMsgA(2, "Sound '%#08x' not found", id);
    else
        LogMsgA(2, "Sound '%S' not found", entry->m_path);
    entry->m_valid = 0;
}

// A one-shot of the everyday types may be skipped when it would not be heard or the decoder
// is busy; music, type 4 and loops never are.
bool IsDroppable(uint32_t flags) {
    unsigned type = flags & SND_FLAG_TYPE_MASK;
    return !(flags & SND_FLAG_LOOPING) && type != 3 && type != 4;
}

bool ShouldDrop(uint32_t flags) {
    unsigned type = flags & SND_FLAG_TYPE_MASK;
    if (!IsDroppable(flags) || type > 2)
        return false;
    return SndGetTypeVolume(type) < INAUDIBLE_VOLUME ||
           DecodeMemTaskCount() >= SndGetPreset()->decodeLimit;
}

void DestroyEntry(CSndCacheImp* entry) {
    ASSERTMSG(entry->m_sounds.empty(), "!m_sounds.Head()");
    if (entry->m_master)
        SndGetDevice()->Release(entry->m_master);
    SubBytes(entry, entry->m_cacheBytes);
    CloseFile(entry);
    HandleCloseIfOpen(entry->m_scriptCode);
    HandleCloseIfOpen(entry->m_decodeTask);
    if (entry->m_filter)
        entry->m_filter->ChainRelease();
    CacheState& cache = Cache();
    Unlist(&cache.pending, entry);
    Unlist(&cache.lru, entry);
    auto range = cache.table.equal_range(entry->m_key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.get() == entry) {
            cache.table.erase(it);
            return;
        }
    }
}

void LoadScript(CSndCacheImp* entry, const uint8_t* data, uint32_t bytes) {
    if (HRiff riff = RiffOpen(RIFF_OPEN_BORROW, bytes, data)) {
        entry->m_scriptCode = SndScriptCodeCreate(entry->m_path, riff);
        HandleClose(riff);
    }
    AddBytes(entry, bytes);
    FileUnlock(entry->m_file, data);
    HandleClose(entry->m_file);
    entry->m_file = nullptr;
    if (!entry->m_scriptCode)
        entry->m_valid = 0;
}

void LoadAudio(CSndCacheImp* entry, const uint8_t* data, uint32_t bytes) {
    if (ShouldDrop(entry->m_flags)) {
        // Unloaded, not invalid: the next request of the file loads it again.
        FileUnlock(entry->m_file, data);
        HandleClose(entry->m_file);
        entry->m_file = nullptr;
        entry->m_dropped = true;
        return;
    }
    entry->m_fileData = data;
    entry->m_fileBytes = bytes;
    if (entry->m_flags & SND_FLAG_LEVEL_FOLLOW)
        entry->m_filter = SndFilterCreate(0);
    if (DecodeShouldStream(data, bytes, entry->m_flags)) {
        entry->m_flags |= SND_FLAG_STREAMING;
        return;
    }
    entry->m_decodeTask =
        DecodeTaskCreate(entry->m_file, data, bytes, entry->m_flags, entry->m_filter);
}

// Returns false while the entry waits for something (the archive or the decoder).
bool Load(CSndCacheImp* entry) {
    if (!entry->m_decodeTask) {
        if (!entry->m_file) {
            entry->m_valid = 0;
            return true;
        }
        if (!FileIsReady(entry->m_file))
            return false;
        uint32_t bytes = 0;
        const uint8_t* data = FileLock(entry->m_file, &bytes);
        if (RiffGetType(bytes, data) == SND_SCRIPT_CONTAINER_TYPE)
            LoadScript(entry, data, bytes);
        else
            LoadAudio(entry, data, bytes);
        if (!entry->m_decodeTask)
            return true;
    }
    uint32_t size = 0;
    if (!DecodeTaskGetResult(&entry->m_decodeTask, &entry->m_master, &size, &entry->m_format))
        return false;
    entry->m_valid = entry->m_master != nullptr;
    entry->m_bufferSize = size;
    AddBytes(entry, size);
    CloseFile(entry);
    return true;
}

CSndCacheImp* Find(uint32_t key, uint32_t identity, const char16_t* path) {
    auto range = Cache().table.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        CSndCacheImp* entry = it->second.get();
        if ((entry->m_flags & SND_IDENTITY_FLAGS) == identity && !StrCmpI(entry->m_path, path))
            return entry;
    }
    return nullptr;
}

} // namespace

void CSndCacheImp::AddSound(CSoundImp* sound) {
    m_sounds.push_back(sound);
    Unlist(&Cache().lru, this);
}

void CSndCacheImp::RemoveSound(CSoundImp* sound) {
    auto found = std::find(m_sounds.begin(), m_sounds.end(), sound);
    if (found != m_sounds.end())
        m_sounds.erase(found);
    if (m_sounds.empty())
        Cache().lru.push_back(this);
}

void CSndCacheImp::StreamEnded() {
    ASSERTMSG(Cache().cacheBytes >= m_bufferSize, "s_cacheBytes >= m_bufferSize");
    ASSERTMSG(m_cacheBytes >= m_bufferSize, "m_cacheBytes >= m_bufferSize");
    SubBytes(this, m_bufferSize);
}

void CSndCacheImp::StreamStarted() {
    AddBytes(this, m_bufferSize);
}

SndDeviceSound* CSndCacheImp::CreateBuffer() {
    if (!m_valid)
        return nullptr;
    ASSERTMSG(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
    if (!m_master)
        return nullptr;
    if (SndDeviceSound* copy = SndGetDevice()->DuplicateSound(m_master))
        return copy;
    // The device cannot share its buffers: drop the master and load again later.
    SndGetDevice()->Release(m_master);
    m_master = nullptr;
    SubBytes(this, m_cacheBytes);
    return nullptr;
}

HandleRec* CSndCacheImp::StartStream() {
    if (!m_fileData)
        return nullptr;
    return DecodeTaskCreate(m_file, m_fileData, m_fileBytes, m_flags, m_filter);
}

bool CSndCacheImp::IsStreamReady(HandleRec** task, SndDeviceSound** buffer) {
    if (!*task) {
        *buffer = nullptr;
        return true;
    }
    return DecodeTaskGetResult(task, buffer, &m_bufferSize, &m_format);
}

void CSndCacheImp::Step(uint32_t ms) {
    if (!m_filter)
        return;
    m_filter->ChainSetStepCount(ms);
    m_filter->GetLevel(&m_level);
}

void SndCacheUpdate(CSndCacheImp* entry) {
    bool waiting = false;
    if (!entry->m_master && !entry->m_scriptCode && !(entry->m_flags & SND_FLAG_STREAMING) &&
        entry->m_valid && !entry->m_dropped)
        waiting = !Load(entry);
    // The current sound may be destroyed: walk a copy.
    std::vector<CSoundImp*> sounds = entry->m_sounds;
    for (CSoundImp* sound : sounds) {
        if (sound->GetBuffer() || sound->GetScriptContext() || sound->IsVirtual())
            continue;
        if (waiting)
            continue;
        if ((entry->m_flags & SND_FLAG_STREAMING) && entry->m_valid && !sound->PrepareStream()) {
            waiting = true;
            continue;
        }
        if (entry->m_scriptCode)
            sound->StartScript(entry->m_scriptCode);
        else if (!sound->Start())
            sound->Destroy();
    }
    CacheState& cache = Cache();
    if (waiting) {
        if (std::find(cache.pending.begin(), cache.pending.end(), entry) == cache.pending.end())
            cache.pending.push_back(entry);
    } else {
        Unlist(&cache.pending, entry);
    }
    if (entry->m_filter)
        entry->m_filter->ChainReset();
}

void SndCacheRequest(const char16_t* name, CSoundHandle* handle, uint32_t flags,
                     SndPlayInfo* info) {
    char16_t path[SND_PATH_CHARS];
    StrCopy(path, name, SND_PATH_CHARS);
    uint32_t key = StrHashI(path);
    CSndCacheImp* entry = Find(key, flags & SND_IDENTITY_FLAGS, path);
    if (entry && (flags & SND_FLAG_UNIQUE) && !entry->m_sounds.empty())
        return;
    if (!entry) {
        auto created = std::make_unique<CSndCacheImp>();
        entry = created.get();
        entry->m_flags = flags;
        entry->m_key = key;
        StrCopy(entry->m_path, path, SND_PATH_CHARS);
        Cache().table.emplace(key, std::move(created));
        OpenFile(entry);
        Cache().pending.push_back(entry);
    } else if (entry->m_dropped) {
        entry->m_dropped = false;
        OpenFile(entry);
    }
    SndCreateSound(entry, handle, info, flags);
    SndCacheUpdate(entry);
}

void SndCacheUpdatePending() {
    std::vector<CSndCacheImp*> pending = Cache().pending;
    for (CSndCacheImp* entry : pending)
        SndCacheUpdate(entry);
}

void SndCacheEvict() {
    CacheState& cache = Cache();
    while (cache.cacheBytes >= SndGetCacheBudget() && !cache.lru.empty())
        DestroyEntry(cache.lru.front());
}

void SndCacheUpdateTypeVolume(unsigned type) {
    for (auto& item : Cache().table) {
        for (CSoundImp* sound : item.second->m_sounds)
            sound->UpdateTypeVolume(type);
    }
}

void SndCacheReleaseBuffers() {
    std::vector<CSndCacheImp*> doomed;
    for (auto& item : Cache().table) {
        if (!item.second->m_scriptCode)
            doomed.push_back(item.second.get());
    }
    for (CSndCacheImp* entry : doomed)
        DestroyEntry(entry);
}

void SndCacheShutdown() {
    CacheState& cache = Cache();
    while (!cache.table.empty())
        DestroyEntry(cache.table.begin()->second.get());
    ASSERTMSG(cache.pending.empty(), "!s_pending.Head()");
    ASSERTMSG(cache.lru.empty(), "!s_lru.Head()");
}

uint32_t SndCacheBytes() {
    return Cache().cacheBytes;
}

uint32_t SndCacheEntryCount() {
    return uint32_t(Cache().table.size());
}

uint32_t SndCachePendingCount() {
    return uint32_t(Cache().pending.size());
}
