#include "engine/sound/smxdev/smxdev.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/sound/sndapi.h"
#include "external/smx/src/smx_api.h"
#include "external/smx/src/smx_createinfo.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t CREATION_BUFFER_BYTES = 1411200;
constexpr uint32_t KEY_SNDFASTBUF = 0x636FFF0F;
constexpr uint32_t KEY_SNDWINMM = 0x30311CD0;
constexpr uint32_t KEY_SNDASIO = 0x30027BEA;
constexpr uint32_t FLAG_PAN = 0x100;
constexpr uint32_t FLAG_FREQUENCY = 0x200;
constexpr uint32_t FLAG_3D = 0x400;
constexpr uint32_t FLAG_OWN_DISTANCE = 0x1000;
constexpr uint32_t MODE_ONE_SHOT = 0x1849; // loop off, 2-D, software, from memory, raw PCM
constexpr uint32_t MODE_LOOPING = 0x184A;
constexpr uint32_t MODE_3D_ADD = 0x80008; // 2-D becomes 3-D, world-relative
constexpr int SMX_OUTPUT_WINMM = 7;
constexpr int SMX_OUTPUT_ASIO = 10;
constexpr Smx::Result SMX_OUTPUT_DRIVER_CALL = Smx::ResultOutputDriverCall;

// Shared by a sound and its duplicates; holds the SMX sound.
struct SmxSampleRef {
    std::atomic<int32_t> refCount{1};
    SmxSound sound = nullptr;
};

struct SmxDevSound : SndDeviceSound {
    std::atomic<int32_t> refCount{1};
    SmxSampleRef* sample = nullptr;
    SmxChannel channel = 0;
    SmxSound GetSound() const { return sample ? sample->sound : nullptr; }
    SmxChannel GetChannel() const { return channel; }
};

struct DevState {
    std::recursive_mutex smxLock;
    SmxSystem system = nullptr;
    std::atomic<int32_t> lost{0};
    int32_t eaxLevel = 0;
    int32_t detectedEax = 0;
    int32_t maxEax = 3;
    int32_t driverCount = 0;
    int32_t channels2d = 0;
    int32_t channels3d = 0;
    char name[48] = "Unknown Device";
    int32_t speakers = 0;
    int32_t forceStereo = 0;
    bool reported = false;
    float rolloff = 1.0f;
    float minScale = 0.15f;
    float maxScale = 15.0f;
    float defaultDistance = 600.0f;
};

DevState& State() {
    static DevState state;
    return state;
}

// The silence sounds without data are made from; static so a stream ring allocates nothing here.
uint8_t* CreationBuffer() {
    static uint8_t s_buffer[CREATION_BUFFER_BYTES];
    return s_buffer;
}

SmxDevSound* Dev(SndDeviceSound* sound) {
    return static_cast<SmxDevSound*>(sound);
}

void DropSample(SmxSampleRef* sample) {
    const int32_t prevCount = sample->refCount.fetch_sub(1);
    ASSERTMSG(prevCount, "prevCount");
    if (prevCount == 1)
        delete sample;
}

void DestroySound(SmxDevSound* sound) {
    ASSERTMSG(!sound->refCount.load(), "!m_refCount");
    if (sound->channel) {
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelStop(sound->channel);
    }
    delete sound;
}

int32_t EaxFromCaps(uint32_t caps) {
    if (caps & 0x400)
        return 4;
    if (caps & 0x200)
        return 3;
    if (caps & 0x100)
        return 2;
    return 0;
}

struct DriverCaps {
    uint32_t caps = 0;
    int minRate = 0;
    int maxRate = 0;
    int speakerMode = 2;
    bool operator==(const DriverCaps& other) const {
        return caps == other.caps && minRate == other.minRate && maxRate == other.maxRate &&
               speakerMode == other.speakerMode;
    }
};

// The driver whose caps equal the primary driver's names the device and gives its EAX level.
void MatchDriver(DevState& s) {
    DriverCaps primary;
    for (int driver = 0; driver < s.driverCount; ++driver) {
        char name[128] = {};
        SmxSystemGetDriverInfo(s.system, driver, name, sizeof name, nullptr);
        DriverCaps caps;
        if (std::strcmp(name, "Primary Sound Driver") == 0) {
            SmxSystemGetDriverCaps(s.system, driver, &primary.caps, &primary.minRate,
                                   &primary.maxRate, &primary.speakerMode);
            continue;
        }
        // A failed query answers the primary record's start values; it must not match them.
        if (SmxSystemGetDriverCaps(s.system, driver, &caps.caps, &caps.minRate, &caps.maxRate,
                                   &caps.speakerMode) != Smx::ResultOk ||
            !(caps == primary))
            continue;
        std::strncpy(s.name, name, sizeof s.name - 1);
        s.name[sizeof s.name - 1] = 0;
        s.detectedEax = EaxFromCaps(caps.caps);
        s.eaxLevel = s.detectedEax >= s.maxEax ? s.maxEax : s.detectedEax;
        return;
    }
}

int32_t SpeakersCode(int speakerMode) {
    switch (speakerMode) {
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    default:
        return 0;
    }
}

int BlockCount(uint32_t caps) {
    if (caps & 0x2)
        return 10;
    if (SndGetParam(KEY_SNDFASTBUF))
        return 4;
    const uint32_t quality = SndGetQuality();
    return quality < 2 ? 8 : quality == 2 ? 6 : 4;
}

void Report(DevState& s) {
    static const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    int driver = 0;
    SmxSystemGetDriver(s.system, &driver);
    std::string text;
    text.reserve(65536);
    char line[256];
    std::snprintf(line, sizeof line,
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = "
                  "%i\r\n",
                  s.channels3d, s.channels2d, EAX_NAMES[s.detectedEax], s.driverCount);
    text += line;
    ErrAddReportSection("DirectSound Device Info", text.c_str());
    s.reported = true;
}

bool InitSteps(DevState& s) {
    if (!SndGetWindow() || SmxSystemCreate(&s.system) != Smx::ResultOk)
        return false;
    std::strcpy(s.name, "Unknown Device");
    s.detectedEax = s.eaxLevel = 0;
    SmxSystemGetDriverCount(s.system, &s.driverCount);
    MatchDriver(s);
    if (SmxSystemSetSoftwareChannels(s.system, 128) != Smx::ResultOk)
        return false;
    DriverCaps first;
    if (SmxSystemGetDriverCaps(s.system, 0, &first.caps, &first.minRate, &first.maxRate,
                               &first.speakerMode) != Smx::ResultOk)
        return false;
    s.speakers = SpeakersCode(first.speakerMode);
    SmxSystemSetSpeakerMode(s.system, s.forceStereo ? 2 : first.speakerMode);
    SmxSystemSetDspBufferSize(s.system, 1024, BlockCount(first.caps));
    if (SndGetParam(KEY_SNDWINMM)) {
        SmxSystemSetOutput(s.system, SMX_OUTPUT_WINMM);
        SmxSystemSetDspBufferSize(s.system, 1024, 10);
    } else if (SndGetParam(KEY_SNDASIO)) {
        SmxSystemSetOutput(s.system, SMX_OUTPUT_ASIO);
    }
    if (SmxSystemInit(s.system, 128, 0, nullptr) != Smx::ResultOk)
        return false;
    int total = 0;
    if (SmxSystemGetHardwareChannels(s.system, &s.channels2d, &s.channels3d, &total) !=
        Smx::ResultOk)
        return false;
    if (!s.reported)
        Report(s);
    return true;
}

class CSmxDev final : public SndDevice {
public:
    void AddRef(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "smxsound");
        Dev(sound)->refCount.fetch_add(1);
    }

    // Without data the sound is made from the static silence; a size beyond it (an outside
    // music format with a large ring) is refused with a log line rather than asserted.
    SndDeviceSound* CreateSound(uint32_t flags, const SndFormat* format, uint32_t bytes,
                                const void* data) override {
        if (!data && bytes > CREATION_BUFFER_BYTES) {
            LogMsgA(2, "Sound buffer of %u bytes exceeds the creation buffer.", bytes);
            return nullptr;
        }
        Smx::SoundCreateInfo info;
        info.length = bytes;
        info.channels = format->channels;
        info.defaultFrequency = int32_t(format->samplesPerSec);
        info.format = 2;
        uint32_t mode = flags & SND_DEVICE_LOOP_FLAGS ? MODE_LOOPING : MODE_ONE_SHOT;
        if (flags & FLAG_3D)
            mode += MODE_3D_ADD;
        if (!data) {
            std::memset(CreationBuffer(), 0, bytes);
            data = CreationBuffer();
        }
        SmxSound made = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(State().smxLock);
            if (SmxSystemCreateSound(State().system, static_cast<const char*>(data), mode, &info,
                                     &made) != Smx::ResultOk)
                return nullptr;
        }
        SmxDevSound* sound = new SmxDevSound;
        sound->sample = new SmxSampleRef;
        sound->sample->sound = made;
        return sound;
    }

    void Shutdown() override {
        DevState& s = State();
        if (!s.system)
            return;
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        SmxSystemRelease(s.system);
        s.system = nullptr;
    }

    SndDeviceSound* DuplicateSound(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "smxsound");
        SmxDevSound* copy = new SmxDevSound;
        copy->sample = Dev(sound)->sample;
        copy->sample->refCount.fetch_add(1);
        return copy;
    }

    int32_t IsLost() override { return State().lost.load(); }
    int32_t GetVoiceCount() override { return 0; }
    const char* GetName() override { return State().name; }
    int32_t GetEaxLevel() override { return State().eaxLevel; }
    int32_t Get2dChannels() override { return State().channels2d; }
    int32_t Get3dChannels() override { return State().channels3d; }

    bool GetPlayPosition(SndDeviceSound* sound, uint32_t* position) override {
        ASSERTMSG(sound, "smxsound");
        if (!Dev(sound)->channel)
            return false;
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        return SmxChannelGetPosition(Dev(sound)->channel, position, Smx::UNIT_PCM_BYTES) ==
               Smx::ResultOk;
    }

    int32_t GetSpeakerMode() override { return State().speakers; }
    const char* GetVendor() override { return "Unknown Vendor"; }

    bool Init() override {
        DevState& s = State();
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        if (InitSteps(s))
            return true;
        LogMsgA(2, "Unable to initialize Smx.");
        return false;
    }

    bool Lock(SndDeviceSound* sound, uint32_t offset, uint32_t bytes, void** first,
              uint32_t* firstBytes, void** second, uint32_t* secondBytes) override {
        ASSERTMSG(sound && Dev(sound)->GetSound(), "smxsound && smxsound->GetSound()");
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        // The decode thread locks a whole ring without a second part; SMX wants both.
        void* spare = nullptr;
        uint32_t spareBytes = 0;
        const bool whole = !second || !secondBytes;
        if (SmxSoundLock(Dev(sound)->GetSound(), offset, bytes, first, whole ? &spare : second,
                         firstBytes, whole ? &spareBytes : secondBytes) != Smx::ResultOk)
            return false;
        if (!whole || !spareBytes)
            return true;
        // A lock that wraps has a second part this caller cannot take.
        SmxSoundUnlock(Dev(sound)->GetSound(), *first, spare, *firstBytes, spareBytes);
        return false;
    }

    void Play(const SndPlayInfo* info, const SndFormat* format, SndDeviceSound* device) override {
        SmxDevSound* sound = Dev(device);
        ASSERTMSG(sound && sound->GetSound(), "smxsound && smxsound->GetSound()");
        DevState& s = State();
        SmxChannel channel = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(s.smxLock);
            if (SmxSystemPlaySound(s.system, -1, sound->GetSound(), true, &channel) !=
                Smx::ResultOk)
                return;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(s.smxLock);
            sound->channel = channel;
        }
        SetVolume(sound, info->volume);
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        if (info->flags & SND_DEVICE_LOOP_FLAGS)
            SmxChannelSetLoopCount(channel, -1);
        if (info->flags & FLAG_PAN)
            SmxChannelSetPan(channel, info->pan);
        if (info->flags & FLAG_FREQUENCY)
            SmxChannelSetFrequency(channel, float(format->samplesPerSec) * info->frequencyScale);
        if (!s.lost.load() && (info->flags & FLAG_3D)) {
            const float distance =
                info->flags & FLAG_OWN_DISTANCE ? info->distanceScale : s.defaultDistance;
            SmxChannelSet3DMinMaxDistance(channel, distance * s.minScale, distance * s.maxScale);
            const float position[3] = {info->position.x, info->position.y, info->position.z};
            const float velocity[3] = {0, 0, 0};
            SmxChannelSet3DAttributes(channel, position, velocity);
        }
        SmxChannelSetPaused(channel, false);
    }

    bool IsPlaying(SndDeviceSound* sound) override {
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        bool playing = false;
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelIsPlaying(Dev(sound)->channel, &playing);
        return playing;
    }

    // The SMX sound lives while any duplicate does; each duplicate's channel stops with it.
    void Release(SndDeviceSound* device) override {
        ASSERTMSG(device, "smxsound");
        SmxDevSound* sound = Dev(device);
        if (sound->refCount.load() == 1 && sound->sample) {
            if (sound->sample->refCount.load() == 1) {
                std::lock_guard<std::recursive_mutex> guard(State().smxLock);
                SmxSoundRelease(sound->sample->sound);
                sound->sample->sound = nullptr;
            }
            DropSample(sound->sample);
            sound->sample = nullptr;
        }
        const int32_t prevCount = sound->refCount.fetch_sub(1);
        ASSERTMSG(prevCount, "prevCount");
        if (prevCount == 1)
            DestroySound(sound);
    }

    void SetMaxEaxLevel(int32_t level) override { State().maxEax = level; }
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(int32_t force) override { State().forceStereo = force; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor,
                       float defaultScale) override {
        DevState& s = State();
        ASSERTMSG(s.system, "s_system");
        s.rolloff = rolloff;
        s.minScale = minFactor;
        s.maxScale = maxFactor;
        s.defaultDistance = defaultScale;
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        SmxSystemSet3DSettings(s.system, 1.0f, 0.0254f, rolloff);
    }

    void ClearLost() override { State().lost.store(0); }

    void EndLoop(SndDeviceSound* sound) override {
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelSetLoopCount(Dev(sound)->channel, 0);
    }

    // A dead output answers 57 to the update; the layer then turns sound off.
    void Update() override {
        DevState& s = State();
        ASSERTMSG(s.system, "s_system");
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        if (SmxSystemUpdate(s.system) == SMX_OUTPUT_DRIVER_CALL)
            s.lost.store(1);
    }

    void SetFrequency(SndDeviceSound* sound, uint32_t samplesPerSec) override {
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelSetFrequency(Dev(sound)->channel, float(samplesPerSec));
    }

    void SetListener(const SndVector* position, const SndVector* forward) override {
        DevState& s = State();
        ASSERTMSG(s.system, "s_system");
        const float at[3] = {position->x, position->y, position->z};
        const float ahead[3] = {forward->x, forward->y, forward->z};
        const float velocity[3] = {0, 0, 0};
        const float up[3] = {0, 0, -1};
        std::lock_guard<std::recursive_mutex> guard(s.smxLock);
        SmxSystemSet3DListenerAttributes(s.system, 0, at, velocity, ahead, up);
    }

    void SetEnvironment(const SndEaxEnvironment*) override {}

    void SetPan(SndDeviceSound* sound, float pan) override {
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelSetPan(Dev(sound)->channel, pan);
    }

    void Set3dPosition(SndDeviceSound* sound, const SndVector* position) override {
        ASSERTMSG(State().system, "s_system");
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        const float at[3] = {position->x, position->y, position->z};
        const float velocity[3] = {0, 0, 0};
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelSet3DAttributes(Dev(sound)->channel, at, velocity);
    }

    void SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment*) override {}

    void SetVolume(SndDeviceSound* sound, int32_t millibels) override {
        ASSERTMSG(sound && Dev(sound)->GetChannel(), "smxsound && smxsound->GetChannel()");
        if (millibels > 0)
            millibels = 0;
        if (millibels < -10000)
            millibels = -10000;
        const float volume = std::pow(10.0f, float(millibels) / 2000.0f);
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxChannelSetVolume(Dev(sound)->channel, volume);
    }

    void Unlock(SndDeviceSound* sound, void* first, uint32_t firstBytes, void* second,
                uint32_t secondBytes) override {
        ASSERTMSG(sound && Dev(sound)->GetSound(), "smxsound && smxsound->GetSound()");
        std::lock_guard<std::recursive_mutex> guard(State().smxLock);
        SmxSoundUnlock(Dev(sound)->GetSound(), first, second, firstBytes, secondBytes);
    }
};

} // namespace

SndDevice* SmxDevGet() {
    static CSmxDev s_device;
    return &s_device;
}

void* SmxDevSystem() {
    return State().system;
}

void SmxDevForgetReport() {
    State().reported = false;
}

int32_t SmxDevLost() {
    return State().lost.load();
}

uint32_t SmxDevCreationBufferBytes() {
    return CREATION_BUFFER_BYTES;
}
