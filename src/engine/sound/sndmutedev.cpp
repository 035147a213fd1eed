// The mute device: accepts every sound, plays nothing, and moves each playing sound's
// position on by the frame's elapsed time at the sound's byte rate, so that one-shots end
// and loops wrap as they would on a real device. Its clock ticks only when the layer hands
// it the listener (the 3-D pass). Every Lock gets the same scratch memory, one at a time.
#include <atomic>
#include <mutex>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/sound/snddev.h"
#include "engine/sound/sndint.h"

namespace {

struct MuteSound : SndDeviceSound {
    std::atomic<int32_t> refCount;
    MuteSound* prev;
    MuteSound* next;
    SndFormat format;
    uint32_t flags;
    int32_t playing;
    int32_t looping;
    uint32_t size;
    uint32_t position;
};

constexpr uint32_t MUTE_SCRATCH_BYTES = 4410000; // 25 s of 44.1 kHz 16-bit stereo
constexpr uint32_t MUTE_SCRATCH_SLACK = 4096;

// The decode thread creates and releases sounds while the game thread walks them.
std::mutex s_listLock;
MuteSound* s_head;
void* s_scratch;
uint32_t s_scratchBytes;
std::atomic<bool> s_bufferLocked;

void Unlink(MuteSound* sound) {
    std::lock_guard<std::mutex> guard(s_listLock);
    (sound->prev ? sound->prev->next : s_head) = sound->next;
    if (sound->next)
        sound->next->prev = sound->prev;
}

void Advance(MuteSound* sound, uint32_t elapsedMs) {
    uint64_t position = sound->position + uint64_t(elapsedMs) * sound->format.avgBytesPerSec / 1000;
    if (position < sound->size) {
        sound->position = uint32_t(position);
        return;
    }
    if (sound->looping && sound->size) {
        sound->position = uint32_t(position % sound->size);
        return;
    }
    sound->playing = 0;
    sound->position = sound->size ? sound->size - 1 : 0;
}

MuteSound* Mute(SndDeviceSound* sound) {
    return static_cast<MuteSound*>(sound);
}

class CMuteDev final : public SndDevice {
public:
    void AddRef(SndDeviceSound* sound) override { Mute(sound)->refCount.fetch_add(1); }

    SndDeviceSound* CreateSound(uint32_t flags, const SndFormat* format, uint32_t bytes,
                                const void*) override {
        auto* sound = new (MEMALLOC(sizeof(MuteSound), MEM_ZERO)) MuteSound{};
        sound->refCount.store(1);
        sound->format = *format;
        sound->flags = flags;
        sound->looping = (flags & SND_DEVICE_LOOP_FLAGS) != 0;
        sound->size = bytes;
        std::lock_guard<std::mutex> guard(s_listLock);
        sound->next = s_head;
        if (s_head)
            s_head->prev = sound;
        s_head = sound;
        return sound;
    }

    void Shutdown() override {
        MemFree(s_scratch);
        s_scratch = nullptr;
        s_scratchBytes = 0;
    }

    SndDeviceSound* DuplicateSound(SndDeviceSound* sound) override {
        AddRef(sound);
        return sound;
    }

    int32_t IsLost() override { return 0; }
    int32_t GetVoiceCount() override { return 0; }
    const char* GetName() override { return "Unknown Device"; }
    int32_t GetEaxLevel() override { return 0; }
    int32_t Get2dChannels() override { return 0; }
    int32_t Get3dChannels() override { return 0; }

    bool GetPlayPosition(SndDeviceSound* sound, uint32_t* bytes) override {
        std::lock_guard<std::mutex> guard(s_listLock);
        *bytes = Mute(sound)->position;
        return true;
    }

    int32_t GetSpeakerMode() override { return 0; }
    const char* GetVendor() override { return "Unknown Vendor"; }

    bool Init() override {
        MemFree(s_scratch);
        s_scratchBytes = MUTE_SCRATCH_BYTES;
        s_scratch = MEMALLOC(s_scratchBytes, 0);
        return true;
    }

    bool Lock(SndDeviceSound*, uint32_t, uint32_t bytes, void** first, uint32_t* firstBytes,
              void** second, uint32_t* secondBytes) override {
        ASSERTMSG(!s_bufferLocked.exchange(true), "!s_bufferLocked");
        if (bytes >= s_scratchBytes) {
            MemFree(s_scratch);
            s_scratchBytes = bytes + MUTE_SCRATCH_SLACK;
            s_scratch = MEMALLOC(s_scratchBytes, 0);
        }
        *first = s_scratch;
        *firstBytes = bytes;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        return true;
    }

    void Play(const SndPlayInfo*, const SndFormat*, SndDeviceSound* sound) override {
        std::lock_guard<std::mutex> guard(s_listLock);
        Mute(sound)->position = 0;
        Mute(sound)->playing = 1;
    }

    bool IsPlaying(SndDeviceSound* sound) override {
        std::lock_guard<std::mutex> guard(s_listLock);
        return Mute(sound)->playing != 0;
    }

    void Release(SndDeviceSound* sound) override {
        MuteSound* mute = Mute(sound);
        int32_t prevCount = mute->refCount.fetch_sub(1);
        ASSERTMSG(prevCount, "prevCount");
        if (prevCount != 1)
            return;
        Unlink(mute);
        ASSERTMSG(!mute->refCount.load(), "!m_refCount");
        mute->~MuteSound();
        MemFree(mute);
    }

    void SetMaxEaxLevel(int32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(int32_t) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearLost() override {}

    void EndLoop(SndDeviceSound* sound) override {
        std::lock_guard<std::mutex> guard(s_listLock);
        Mute(sound)->looping = 0;
    }

    void Update() override {}
    void SetFrequency(SndDeviceSound*, uint32_t) override {}

    void SetListener(const SndVector*, const SndVector*) override {
        uint32_t elapsedMs = SndGetElapsedMs();
        std::lock_guard<std::mutex> guard(s_listLock);
        for (MuteSound* sound = s_head; sound; sound = sound->next) {
            if (sound->playing)
                Advance(sound, elapsedMs);
        }
    }

    void SetEnvironment(const SndEaxEnvironment*) override {}
    void SetPan(SndDeviceSound*, float) override {}
    void Set3dPosition(SndDeviceSound*, const SndVector*) override {}
    void SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment*) override {}
    void SetVolume(SndDeviceSound*, int32_t) override {}

    void Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {
        ASSERTMSG(s_bufferLocked.exchange(false), "s_bufferLocked");
    }
};

} // namespace

SndDevice* SndMuteDev() {
    static CMuteDev s_device;
    return &s_device;
}

uint32_t MuteDevScratchBytes() {
    return s_scratchBytes;
}
