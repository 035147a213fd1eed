// Global sound parameters (32-bit key -> 32-bit value, read by sound scripts and the music
// layer) and the event handlers scripts raise. Both live from their first use until
// SndShutdown, so parameters set before SndInit (the output switches) reach the device.
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"

namespace {

struct EventHandler {
    uint32_t key;
    SndEventHandler handler;
    uintptr_t userValue;
};

struct ParamState {
    std::unordered_map<uint32_t, int32_t> params;
    std::vector<EventHandler> handlers; // in the order added; the first of a key answers
};

ParamState& Params() {
    static ParamState s_state;
    return s_state;
}

bool IsMusicKey(uint32_t key) {
    return key == SND_PARAM_MUSIC_MODE || key == SND_PARAM_MUSIC_TRACK ||
           key == SND_PARAM_MUSIC_MAP;
}

EventHandler* FindHandler(uint32_t key) {
    for (EventHandler& record : Params().handlers) {
        if (record.key == key)
            return &record;
    }
    return nullptr;
}

} // namespace

int32_t SndSetParam(uint32_t key, int32_t value) {
    Params().params[key] = value;
    if (IsMusicKey(key))
        return SndMusicSetParam(key, value);
    return value;
}

int32_t SndGetParam(uint32_t key) {
    auto found = Params().params.find(key);
    return found == Params().params.end() ? 0 : found->second;
}

void SndSetMusicMode(int32_t mode, int32_t track) {
    SndSetParam(SND_PARAM_MUSIC_MODE, mode);
    SndSetParam(SND_PARAM_MUSIC_TRACK, track);
}

int32_t SndMusicGetTrack() {
    return SndGetParam(SND_PARAM_MUSIC_TRACK);
}

int32_t SndGetMusicMode() {
    return SndGetParam(SND_PARAM_MUSIC_MODE);
}

namespace {

uint32_t s_mapId = 0;

} // namespace

void SndSetMapId(uint32_t id) {
    s_mapId = id;
}

uint32_t SndGetMapId() {
    return s_mapId;
}

void SndSetMusicMap(int32_t value) {
    SndSetParam(SND_PARAM_MUSIC_MAP, value);
}

void SndSetEventHandler(SndEventHandler handler, uint32_t key, uintptr_t userValue) {
    ASSERTMSG(handler, "fn");
    Params().handlers.push_back({key, handler, userValue});
}

void SndClearEventHandler(uint32_t key) {
    auto& handlers = Params().handlers;
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (it->key == key) {
            handlers.erase(it);
            return;
        }
    }
}

void SndRaiseEvent(uint32_t key) {
    EventHandler* record = FindHandler(key);
    if (!record)
        return;
    // Copied first: the handler may clear or add handlers.
    EventHandler call = *record;
    call.handler(call.userValue);
}

void SndParamsFree() {
    Params().params.clear();
    Params().handlers.clear();
}
