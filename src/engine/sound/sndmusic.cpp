#include "engine/sound/sndmusic.h"

#include <algorithm>
#include <list>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndcat.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound.h"

namespace {

constexpr uint32_t MUSIC_KEY = HandleKey("amus");
constexpr uint32_t MUSIC_FLAGS = SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
constexpr uint32_t KEEP_PLAYING = 0x8000; // a new request does not stop this music
constexpr uint32_t DEFAULT_FADE_MS = 1000;
constexpr uint32_t ENVELOPE_STEP_MS = 50;

enum MusicState : int32_t { OPEN, LOADING, PLAYING, STOPPING, ENDED };

class MusicHandle;

struct SndMusic {
    MusicHandle* handle = nullptr;
    HDecodeTask task = nullptr;
    SndPlayInfo info{};
    SndDeviceSound* buffer = nullptr;
    int32_t state = OPEN;
    HFile file = nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t lastStep = 0;
    uint32_t fadeOut = DEFAULT_FADE_MS;
    std::u16string name;
};

class MusicHandle final : public CHandleObject {
public:
    ~MusicHandle() override;
    SndMusic* m_music = nullptr;
};

struct MusicList {
    std::list<SndMusic*> list; // newest first; the back is the current music
    int32_t block[6] = {1, 0, 0, 0, 0, 0};
};

MusicList& Music() {
    static MusicList s_music;
    return s_music;
}

SndMusic* Current() {
    return Music().list.empty() ? nullptr : Music().list.back();
}

void Destroy(SndMusic* music) {
    if (music->handle)
        music->handle->m_music = nullptr;
    if (music->data)
        FileUnlock(music->file, music->data);
    if (music->task) {
        DecodeTaskSetDoneCallback(music->task, nullptr, nullptr);
        HandleClose(music->task);
    }
    HandleCloseIfOpen(music->file);
    if (music->buffer)
        SndGetDevice()->Release(music->buffer);
    SndEnvelopeFree(&music->info.volumeEnvelope);
    SndEnvelopeFree(&music->info.frequencyEnvelope);
    SndEnvelopeFree(&music->info.panEnvelope);
    Music().list.remove(music);
    delete music;
}

void OnDone(void* param) {
    auto* music = static_cast<SndMusic*>(param);
    if (music == Current() && music->state == STOPPING)
        music->state = ENDED;
}

void Stop(SndMusic* music) {
    if (music->state == STOPPING || music->state == ENDED)
        return;
    if (music->buffer) {
        SndDevice* device = SndGetDevice();
        if (device->IsPlaying(music->buffer))
            DecodeFadeOut(music->buffer, music->fadeOut, music->info.volume);
        device->Release(music->buffer);
        music->buffer = nullptr;
    }
    if (music->task) {
        DecodeTaskSetDoneCallback(music->task, OnDone, music);
        music->state = STOPPING;
    } else {
        music->state = ENDED;
    }
}

bool Open(SndMusic* music) {
    if (!(music->info.flags & SND_FLAG_SCRIPT_MUSIC)) {
        if (uint32_t id = ArtistryLibStart(Music().block)) {
            music->task = DecodeTaskCreateOutsideStream(id);
            music->info.volumeOffsetA = ArtistryLibGetVolume(id);
            music->state = LOADING;
            return true;
        }
    }
    unsigned error = 0;
    music->file = FileOpen(music->name.c_str(), FILE_OPEN_READ, &error);
    if (music->file) {
        music->state = LOADING;
        return true;
    }
    if (uint32_t id = ExtractArchiveFileId(music->name.c_str()))
        LogMsgA(2, "Music '%#08x' failed to open (%d)", id, int(error));
    else
        LogMsgA(2, "Music '%S' failed to open (%d)", music->name.c_str(), int(error));
    return false;
}

bool Load(SndMusic* music) {
    if (!music->task) {
        if (!FileIsReady(music->file))
            return true;
        music->data = FileLock(music->file, &music->size);
        // A script is no music.
        if (!music->size || RiffGetType(music->size, music->data) == SND_SCRIPT_CONTAINER_TYPE)
            return false;
        music->task = DecodeTaskCreate(music->file, music->data, music->size,
                                       music->info.flags & SND_FLAG_STREAMING, nullptr);
        ASSERTMSG(music->task, "m_decodeTask");
        return true;
    }
    SndFormat format{};
    if (!DecodeTaskGetResult(&music->task, &music->buffer, &music->bytes, &format))
        return true;
    if (!music->buffer)
        return false;
    music->info.volume = SndCalcVolume(&music->info);
    SndGetDevice()->Play(&music->info, &format, music->buffer);
    music->lastStep = SndGetNow();
    music->state = PLAYING;
    return true;
}

void StepEnvelope(SndMusic* music) {
    uint32_t now = SndGetNow();
    if (!music->buffer || now - music->lastStep < ENVELOPE_STEP_MS)
        return;
    uint32_t step = now - music->lastStep;
    music->lastStep = now;
    if (music->info.flags & SND_FLAG_VOLUME_ENVELOPE) {
        float value;
        if (SndEnvelopeStep(&music->info.volumeEnvelope, step, true, &value))
            music->info.flags &= ~SND_FLAG_VOLUME_ENVELOPE;
        if (int32_t(value) != music->info.volumeOffsetA) {
            music->info.volumeOffsetA = int32_t(value);
            music->info.volume = SndCalcVolume(&music->info);
            SndGetDevice()->SetVolume(music->buffer, music->info.volume);
        }
    }
    if (!SndGetDevice()->IsPlaying(music->buffer))
        Stop(music);
}

// False once the music has ended.
bool Step(SndMusic* music) {
    switch (music->state) {
    case OPEN:
        return Open(music);
    case LOADING:
        return Load(music);
    case PLAYING:
        StepEnvelope(music);
        return true;
    case STOPPING:
        return true;
    case ENDED:
        return false;
    default:
        FATAL("No valid case for switch variable 'm_state'");
    }
}

void DestroyAllButCurrent() {
    auto& list = Music().list;
    while (list.size() > 1)
        Destroy(list.front());
}

MusicHandle::~MusicHandle() {
    SndMusic* music = m_music;
    if (!music)
        return;
    music->handle = nullptr;
    Stop(music);
}

} // namespace

HMusic SndMusicCreate(const char16_t* name, const SndPlayInfo* info) {
    ASSERTMSG(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    auto* handle = new MusicHandle;
    HMusic result = HandleCreate(handle, "HMusic", MUSIC_KEY);
    if (SndIsNullDevice())
        return result;
    auto* music = new SndMusic;
    music->info = *info;
    SndEnvelopeCopy(&music->info.volumeEnvelope, &info->volumeEnvelope);
    SndEnvelopeCopy(&music->info.frequencyEnvelope, &info->frequencyEnvelope);
    SndEnvelopeCopy(&music->info.panEnvelope, &info->panEnvelope);
    music->info.flags |= MUSIC_FLAGS;
    music->info.categoryKey = SndGetMusicCategoryKey();
    music->name = name;
    music->handle = handle;
    handle->m_music = music;
    if (SndMusic* current = Current(); current && !(current->info.flags & KEEP_PLAYING))
        Stop(current);
    Music().list.push_front(music);
    return result;
}

bool SndMusicIsActive(HMusic music) {
    auto* handle = HandleLookupAs<MusicHandle>(music, MUSIC_KEY);
    return handle && handle->m_music;
}

void SndMusicSetVolume(HMusic music, float volume) {
    auto* handle = HandleLookupAs<MusicHandle>(music, MUSIC_KEY);
    ASSERTMSG(handle, "handle");
    SndMusic* playing = handle->m_music;
    if (!playing)
        return;
    playing->info.volumeOffsetB = SndToMillibels(volume);
    playing->info.volume = SndCalcVolume(&playing->info);
    if (playing->buffer)
        SndGetDevice()->SetVolume(playing->buffer, playing->info.volume);
}

void SndMusicUpdate() {
    SndMusic* current = Current();
    if (!current || Step(current))
        return;
    Destroy(current);
    auto& list = Music().list;
    while (list.size() > 1)
        Destroy(list.back());
}

void SndMusicStopAll() {
    DestroyAllButCurrent();
    if (SndMusic* current = Current())
        Stop(current);
}

void SndMusicFadeOutAll(uint32_t ms) {
    DestroyAllButCurrent();
    if (SndMusic* current = Current()) {
        current->fadeOut = std::min(ms, SND_MUSIC_FADE_LIMIT_MS);
        Stop(current);
    }
}

void SndMusicDestroyAll() {
    while (SndMusic* music = Current())
        Destroy(music);
}

void SndMusicOnTypeVolume(unsigned type) {
    SndMusic* current = Current();
    if (type != SND_TYPE_MUSIC || !current)
        return;
    current->info.volume = SndCalcVolume(&current->info);
    if (current->buffer)
        SndGetDevice()->SetVolume(current->buffer, current->info.volume);
}

void SndMusicSetParams(int32_t p1, int32_t p2, int32_t p3) {
    Music().block[3] = p1;
    Music().block[4] = p2;
    Music().block[5] = p3;
}

int32_t SndMusicSetParam(uint32_t key, int32_t value) {
    if (key == SND_PARAM_MUSIC_MODE)
        Music().block[1] = value;
    else if (key == SND_PARAM_MUSIC_MAP)
        Music().block[2] = value;
    return value;
}

const int32_t* SndMusicGetBlock() {
    return Music().block;
}

uint32_t SndMusicGetFadeOut(HMusic music) {
    auto* handle = HandleLookupAs<MusicHandle>(music, MUSIC_KEY);
    return handle && handle->m_music ? handle->m_music->fadeOut : 0;
}

int32_t SndMusicGetState(HMusic music) {
    auto* handle = HandleLookupAs<MusicHandle>(music, MUSIC_KEY);
    return handle && handle->m_music ? handle->m_music->state : -1;
}

bool SndMusicIsCurrent(HMusic music) {
    auto* handle = HandleLookupAs<MusicHandle>(music, MUSIC_KEY);
    return handle && handle->m_music && handle->m_music == Current();
}
