/*
 * Keeps one process-wide list of audio endpoints behind a mutex and answers lookups with copies,
 * so a caller can go on using an entry after another thread has changed the list. The public calls
 * take the lock themselves. The mutex is not recursive, so a helper that calls back into them, as
 * the system open does, must run with the lock released. The list is filled either by the
 * program's own PCM, tried once, or in test mode by whatever the caller adds after the list was
 * emptied.
 */
#include "platform/audio/audioendpoint.h"

#include "platform/audio/audioalsa.h"

#include <mutex>

namespace {

struct EndpointList {
    std::mutex lock;
    // Not reset by ClearLocked, so an id handed out before a clear does not match an endpoint
    // added after it.
    uint32_t nextId = 1;
    // Indexed by KindIndex: playback at 0, capture at 1. An id of 0 means no default.
    uint32_t defaults[2] = {0, 0};
    bool systemOpened = false;
    bool testMode = false;
    std::string systemError;
    std::vector<AudioEndpointEntry> endpoints;
};

EndpointList& TheList() {
    static EndpointList list;
    return list;
}

int KindIndex(AudioEndpointKind kind) {
    return kind == AudioEndpointKind::Playback ? 0 : 1;
}

// One endpoint when the PCM opens, none otherwise: without it SMX init fails and the layer
// turns sound off.
void OpenSystemOn(const char* pcmName) {
    std::string why;
    // Opened without the lock, so other threads can still use the list while ALSA works.
    std::shared_ptr<AudioSink> sink = AudioAlsaSinkOpen(pcmName, &why);
    if (!sink) {
        EndpointList& list = TheList();
        std::lock_guard<std::mutex> guard(list.lock);
        list.systemError =
            std::string("cannot open the PCM \"") + (pcmName ? pcmName : "") + "\": " + why;
        return;
    }
    // Both calls below lock for themselves, so the endpoint is briefly listed before it becomes
    // the default.
    const uint32_t id = AudioEndpointAddDevice(
        {AudioEndpointKind::Playback, "Speakers", "ALSA", 48000, 2, false}, sink);
    AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
}

// The caller holds the lock. The two mode flags stay as they are; each caller sets those it needs.
void ClearLocked(EndpointList& list) {
    list.systemError.clear();
    list.endpoints.clear();
    list.defaults[0] = list.defaults[1] = 0;
}

} // namespace

uint32_t AudioEndpointAdd(AudioEndpointKind kind, const char* name) {
    return AudioEndpointAddDevice({kind, name, "", 48000, 2, false}, AudioNullSinkCreate());
}

uint32_t AudioEndpointAddDevice(const AudioEndpointInfo& info, std::shared_ptr<AudioSink> sink) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    const uint32_t id = list.nextId++;
    // Null strings become empty ones here, since a std::string cannot be built from a null
    // pointer.
    list.endpoints.push_back({id, info.kind, info.name ? info.name : "",
                              info.interfaceName ? info.interfaceName : "", info.mixRate,
                              info.mixChannels, info.mixRateOnly, std::move(sink)});
    return id;
}

bool AudioEndpointRemove(uint32_t id) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (auto it = list.endpoints.begin(); it != list.endpoints.end(); ++it) {
        if (it->id != id)
            continue;
        // A default that names the removed endpoint falls back to 0 within the same locked step.
        for (uint32_t& standard : list.defaults)
            if (standard == id)
                standard = 0;
        list.endpoints.erase(it);
        return true;
    }
    return false;
}

unsigned AudioEndpointCount(AudioEndpointKind kind) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    unsigned count = 0;
    for (const AudioEndpointEntry& endpoint : list.endpoints)
        count += endpoint.kind == kind;
    return count;
}

bool AudioEndpointIsPresent(uint32_t id) {
    return AudioEndpointFind(id, nullptr);
}

void AudioEndpointSetDefault(AudioEndpointKind kind, uint32_t id) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.defaults[KindIndex(kind)] = id;
}

uint32_t AudioEndpointDefault(AudioEndpointKind kind) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.defaults[KindIndex(kind)];
}

std::vector<AudioEndpointEntry> AudioEndpointList(AudioEndpointKind kind) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    std::vector<AudioEndpointEntry> found;
    for (const AudioEndpointEntry& endpoint : list.endpoints)
        if (endpoint.kind == kind)
            found.push_back(endpoint);
    return found;
}

bool AudioEndpointFind(uint32_t id, AudioEndpointEntry* entry) {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (const AudioEndpointEntry& endpoint : list.endpoints) {
        if (endpoint.id != id)
            continue;
        if (entry)
            *entry = endpoint;
        return true;
    }
    return false;
}

void AudioEndpointsOpenSystem() {
    {
        EndpointList& list = TheList();
        std::lock_guard<std::mutex> guard(list.lock);
        if (list.systemOpened || list.testMode)
            return;
        // Set before the open is tried, so a PCM that failed to open is not tried again by a later
        // call.
        list.systemOpened = true;
    }
    OpenSystemOn(AUDIO_DEFAULT_PCM);
}

void AudioEndpointsOpenSystemOn(const char* pcmName) {
    {
        EndpointList& list = TheList();
        std::lock_guard<std::mutex> guard(list.lock);
        // Starts over whatever was listed, and the flag set below keeps a later
        // AudioEndpointsOpenSystem from adding a second endpoint.
        ClearLocked(list);
        list.testMode = false;
        list.systemOpened = true;
    }
    OpenSystemOn(pcmName);
}

void AudioEndpointsUseTest() {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    // Holds AudioEndpointsOpenSystem back until AudioEndpointsOpenSystemOn ends test mode.
    list.testMode = true;
    ClearLocked(list);
}

std::string AudioEndpointsSystemError() {
    EndpointList& list = TheList();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.systemError;
}
