// The sound cache turns file names into playable data. Every play passes through it: it
// finds or makes the entry for (name, buffer control bits), loads the file once, has it
// decoded into a master device buffer (or streamed, or run as a script) and starts the
// entry's sounds when the data is ready. Later plays only duplicate the master buffer.
// Entries without sounds wait oldest first and are evicted while the cache holds at least
// its budget; an entry with sounds is never evicted.
#pragma once

#include <cstdint>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/sound/sndint.h"

class CSoundImp;
class SndFilter;

constexpr unsigned SND_PATH_CHARS = 260;
constexpr uint32_t SND_IDENTITY_FLAGS =
    0x700; // buffer control bits are part of an entry's identity

class CSndCacheImp {
public:
    // clang-format off
    void                   AddSound(CSoundImp* sound);    // the entry leaves the idle list
    void                   RemoveSound(CSoundImp* sound); // the last one sends it to the idle list
    void                   StreamEnded();                 // a stream's bytes leave the totals
    const SndFormat*       GetFormat() const { return &m_format; }
    const char16_t*        GetPath() const { return m_path; }
    uint32_t               GetFlags() const { return m_flags; }
    SndDeviceSound*        CreateBuffer();                // a duplicate of the master; null: none
    HandleRec*             StartStream();                 // a streaming decode task
    bool                   IsStreamReady(HandleRec** task, SndDeviceSound** buffer);
    void                   MarkInvalid() { m_valid = 0; }
    void                   StreamStarted();               // a stream's bytes join the totals
    void                   Step(uint32_t ms);             // advances the level follower
    float                  GetLevel() const { return m_level; }
    bool                   HasScript() const { return m_scriptCode != nullptr; }
    // clang-format on

    uint32_t m_key = 0;
    HFile m_file = nullptr;
    int32_t m_valid = 1;
    SndFormat m_format{};
    uint32_t m_flags = 0;
    SndDeviceSound* m_master = nullptr;
    uint32_t m_cacheBytes = 0;
    HandleRec* m_scriptCode = nullptr;
    const uint8_t* m_fileData = nullptr;
    uint32_t m_fileBytes = 0;
    uint32_t m_bufferSize = 0;
    HandleRec* m_decodeTask = nullptr;
    SndFilter* m_filter = nullptr;
    float m_level = 0;
    bool m_dropped = false; // the data was dropped; the next update unloads it
    std::vector<CSoundImp*> m_sounds;
    char16_t m_path[SND_PATH_CHARS] = {};
};

// clang-format off
void     SndCacheRequest(const char16_t* name, CSoundHandle* handle, uint32_t flags, SndPlayInfo* info);
void     SndCacheUpdate(CSndCacheImp* entry);
void     SndCacheUpdatePending();
void     SndCacheEvict();
void     SndCacheUpdateTypeVolume(unsigned type);
void     SndCacheReleaseBuffers();                // every entry without script code goes
void     SndCacheShutdown();
uint32_t SndCacheBytes();
uint32_t SndCacheEntryCount();
uint32_t SndCachePendingCount();          // entries with work left
// clang-format on
