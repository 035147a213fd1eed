// Sound handles and the plays that make them. A handle outlives its sound: once the sound
// ends the handle reports no sound, and closing it then does nothing more.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"

namespace {

constexpr uint32_t SND_HANDLE_KEY = HandleKey("asnd");
constexpr uint32_t SND_SCRIPT_CONTEXT_KEY = HandleKey("sctx");
constexpr uint32_t NOT_ALLOWED_2D = 0xF0001F80;
constexpr uint32_t NOT_ALLOWED_3D = 0xF0000380;

CSoundHandle* Lookup(HSound sound) {
    auto* handle = HandleLookupAs<CSoundHandle>(sound, SND_HANDLE_KEY);
    ASSERTMSG(handle, "handle");
    return handle;
}

void FreeEnvelopes(SndPlayInfo* info) {
    MemFree(info->volumeEnvelope.keys);
    MemFree(info->frequencyEnvelope.keys);
    MemFree(info->panEnvelope.keys);
}

} // namespace

CSoundHandle::~CSoundHandle() {
    CSound* sound = m_sound;
    if (!sound)
        return;
    sound->Detach();
    if (sound->GetScriptContext() || (sound->GetFlags() & SND_FLAG_LOOPING))
        sound->Destroy();
}

HSound SndPlayWithInfo(const char16_t* name, SndPlayInfo* info) {
    ASSERTMSG(name, "filename");
    CSoundHandle* handle = nullptr;
    HSound result = nullptr;
    if (info->flags & SND_FLAG_NO_HANDLE) {
        ASSERTMSG((info->flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        info->flags |= SND_FLAG_HANDLELESS;
    } else {
        handle = new CSoundHandle;
        result = HandleCreate(handle, "HSound", SND_HANDLE_KEY);
    }
    if (SndIsNullDevice())
        return result;
    if (info->distanceScale == 0)
        info->flags &= ~SND_FLAG_OWN_SCALE;
    if ((info->flags & SND_FLAG_PAN_CONTROL) && (info->flags & SND_FLAG_POSITIONAL))
        info->flags &= ~SND_FLAG_POSITIONAL;
    SndCacheRequest(name, handle, info->flags, info);
    return result;
}

HSound SndPlay(const char16_t* name, uint32_t flags) {
    ASSERTMSG(!(flags & NOT_ALLOWED_2D), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.flags = flags;
    HSound result = SndPlayWithInfo(name, &info);
    FreeEnvelopes(&info);
    return result;
}

HSound SndPlay3d(const char16_t* name, uint32_t flags, const SndVector* position, float scale) {
    ASSERTMSG(!(flags & NOT_ALLOWED_3D), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.flags = flags | SND_FLAG_POSITIONAL | SND_FLAG_OWN_SCALE;
    info.position = *position;
    info.distanceScale = scale;
    HSound result = SndPlayWithInfo(name, &info);
    FreeEnvelopes(&info);
    return result;
}

void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundHandle* handle = Lookup(sound);
    if (handle->m_sound)
        SndSoundStop(handle->m_sound, fadeMs);
}

void SndDetach(HSound sound) {
    CSoundHandle* handle = Lookup(sound);
    if (handle->m_sound)
        handle->m_sound->Detach();
}

bool SndIsActive(HSound sound) {
    return Lookup(sound)->m_sound != nullptr;
}

float SndGetLevel(HSound sound) {
    CSoundHandle* handle = Lookup(sound);
    return handle->m_sound ? handle->m_sound->GetLevel() : 0.0f;
}

void SndSetVolume(HSound sound, float volume) {
    ASSERTMSG(volume >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    ASSERTMSG(volume <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    CSoundHandle* handle = Lookup(sound);
    if (handle->m_sound)
        handle->m_sound->SetVolume(volume);
}

bool SndSetPosition(HSound sound, const SndVector* position) {
    CSoundHandle* handle = Lookup(sound);
    if (!handle->m_sound)
        return false;
    handle->m_sound->SetPosition(position);
    return true;
}

void SndSetScriptParam(HSound sound, uint32_t key, int32_t value) {
    CSoundHandle* handle = Lookup(sound);
    if (!handle->m_sound)
        return;
    HandleRec* context = handle->m_sound->GetScriptContext();
    if (!context)
        return;
    ASSERTMSG(HandleLookup(context, SND_SCRIPT_CONTEXT_KEY), "context");
    SndScriptSetParam(context, key, value);
}
