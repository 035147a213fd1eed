#include "engine/sound/ds/dsdev.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/module/osmodule.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t FLAG_LOOP = 0x10;
constexpr uint32_t FLAG_PAN = 0x100;
constexpr uint32_t FLAG_FREQUENCY = 0x200;
constexpr uint32_t FLAG_3D = 0x400;
constexpr uint32_t FLAG_OWN_DISTANCE = 0x1000;
constexpr uint32_t FLAG_STREAM = 0x40000000;
constexpr int32_t DS_NO_DRIVER = AUDIO_DSERR_NODRIVER;
constexpr uint32_t PROBE_LIMIT = 256;
constexpr int MAX_EAX_IN_USE = 3;

// The "no virtualisation" 3-D algorithm, and the stored one hardware streams and the
// higher quality presets use (eleven zero bytes, 0xC0, four zero bytes).
constexpr AudioGuid ALGORITHM_NO_VIRTUALIZATION = {
    0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
constexpr AudioGuid ALGORITHM_STORED = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};

constexpr AudioGuid EAX2_LISTENER = {
    0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr AudioGuid EAX2_BUFFER = {
    0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr AudioGuid EAX3_LISTENER = {
    0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr AudioGuid EAX3_BUFFER = {
    0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};

struct EaxCheck {
    AudioGuid set;
    uint32_t id;
};

// The property sets each EAX level needs, strongest first.
struct EaxLevel {
    int level;
    EaxCheck checks[6];
    int count;
};
const EaxLevel EAX_LEVELS[] = {
    {5,
     {{{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1},
      {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 0x10001},
      {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 0x10001},
      {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 0x10001},
      {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 0x10001},
      {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1}},
     6},
    {4,
     {{{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}}, 1},
      {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}}, 0x10001},
      {{0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}}, 0x10001},
      {{0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}}, 0x10001},
      {{0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}, 0x10001},
      {{0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}, 1}},
     6},
    {3, {{EAX3_LISTENER, 1}, {EAX3_BUFFER, 1}}, 2},
    {2, {{EAX2_LISTENER, 1}, {EAX2_BUFFER, 1}}, 2},
};

// Where the EAX 3.0-style listener record goes at each level in use.
constexpr AudioGuid EAX4_SLOT0 = {
    0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
constexpr AudioGuid EAX5_SLOT0 = {
    0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}};
constexpr AudioGuid EAX4_SOURCE = {
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
constexpr AudioGuid EAX5_SOURCE = {
    0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};

using CreateProc = decltype(&AudioDsCreate8);
using EnumerateProc = decltype(&AudioDsEnumerate);
using DeviceIdProc = decltype(&AudioDsGetDeviceID);

struct DsDevSound : SndDeviceSound {
    std::atomic<int32_t> refCount{1};
    AudioDsBuffer* buffer = nullptr;
};

struct DevState {
    OsModule* library = nullptr;
    AudioDsDevice* device = nullptr;
    AudioDsBuffer* primary = nullptr;
    AudioDs3DListener* listener = nullptr;
    DsDevSound* probe = nullptr;
    AudioDsPropertySet* properties = nullptr;
    uint32_t descriptionSize = 36;
    std::atomic<int32_t> lost{0};
    std::atomic<int32_t> voiceCount{0};
    int32_t detectedEax = 0;
    int32_t eaxInUse = 0;
    int32_t maxEax = 5;
    uint32_t maxHardwareBuffers = 256;
    int32_t forceStereo = 0;
    float minScale = 0.15f, maxScale = 15.0f, defaultDistance = 600.0f, rolloff = 1.0f;
    int32_t speakers = 0;
    int32_t channels2d = 0, channels3d = 0;
    uint32_t deviceCount = 0;
    char name[48] = "Unknown Device";
    char vendor[48] = "Unknown Vendor";
    uint32_t listenerExceptions = 0;
    bool reported = false;
};

DevState& State() {
    static DevState s_state;
    return s_state;
}

DsDevSound* Dev(SndDeviceSound* sound) {
    return static_cast<DsDevSound*>(sound);
}

void DeleteProbe(DevState& s) {
    if (s.probe)
        delete s.probe->buffer;
    delete s.probe;
    s.probe = nullptr;
}

void NoteLost(int32_t result) {
    if (result == DS_NO_DRIVER)
        State().lost = 1;
}

AudioWaveFormat WaveOf(const SndFormat& format) {
    AudioWaveFormat wave = {};
    wave.formatTag = format.formatTag;
    wave.channels = format.channels;
    wave.samplesPerSec = format.samplesPerSec;
    wave.avgBytesPerSec = format.avgBytesPerSec;
    wave.blockAlign = format.blockAlign;
    wave.bitsPerSample = format.bitsPerSample;
    return wave;
}

const AudioWaveFormat PROBE_FORMAT = {AUDIO_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0, 0, 0, {}};

// Creates a buffer with the device's description size; a device that refuses the 36-byte
// description is asked again with the 20-byte one, which then stays.
int32_t CreateBuffer(DevState& s, uint32_t flags, uint32_t bytes, const AudioWaveFormat* format,
                     const AudioGuid& algorithm, AudioDsBuffer** buffer) {
    AudioDsBufferDesc desc = {s.descriptionSize, flags, bytes, format, algorithm};
    int32_t result = s.device->CreateSoundBuffer(desc, buffer);
    if (result == AUDIO_DSERR_INVALIDPARAM && s.descriptionSize == 36) {
        desc.size = 20;
        result = s.device->CreateSoundBuffer(desc, buffer);
        if (result == AUDIO_DS_OK)
            s.descriptionSize = 20;
    }
    return result;
}

// Hardware buffers of one kind the card gives before it refuses one (at most 256).
int32_t ProbeHardware(DevState& s, uint32_t flags) {
    AudioDsBuffer* made[PROBE_LIMIT] = {};
    uint32_t count = 0;
    while (count < PROBE_LIMIT &&
           CreateBuffer(s, flags, 16, &PROBE_FORMAT, {}, &made[count]) == AUDIO_DS_OK)
        ++count;
    for (uint32_t i = 0; i < count; ++i)
        delete made[i];
    return int32_t(count);
}

bool LevelPasses(AudioDsPropertySet* set, const EaxLevel& level) {
    for (int i = 0; i < level.count; ++i) {
        uint32_t support = 0;
        if (set->QuerySupport(level.checks[i].set, level.checks[i].id, &support) != AUDIO_DS_OK ||
            (support & 3) != 3)
            return false;
    }
    return true;
}

void DetectEax(DevState& s) {
    s.detectedEax = 0;
    DeleteProbe(s);
    AudioDsBuffer* buffer = nullptr;
    if (CreateBuffer(s, 0x14, 16, &PROBE_FORMAT, {}, &buffer) != AUDIO_DS_OK)
        return;
    s.probe = new DsDevSound;
    s.probe->buffer = buffer;
    if (buffer->QueryPropertySet(&s.properties) != AUDIO_DS_OK) {
        s.properties = nullptr;
        return;
    }
    for (const EaxLevel& level : EAX_LEVELS)
        if (s.maxEax > level.level - 1 && LevelPasses(s.properties, level)) {
            s.detectedEax = level.level;
            return;
        }
}

struct ReportContext {
    DevState* state;
    AudioGuid defaultDevice;
    bool haveDefault;
    std::string* text;
};

// Each device counts; the default one names the device. Driver modules here carry no
// version resource, so the version words are 0 and there is no company line.
bool ReportDevice(const AudioGuid* guid, const char* description, const char* module,
                  void* context) {
    ReportContext* report = static_cast<ReportContext*>(context);
    DevState& s = *report->state;
    ++s.deviceCount;
    if (!guid || !report->haveDefault || !AudioGuidEqual(*guid, report->defaultDevice))
        return true;
    char line[512];
    std::snprintf(line, sizeof line,
                  "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion "
                  "(LS) = 0x%08x\r\n",
                  description, module, 0u, 0u);
    *report->text += line;
    std::snprintf(s.name, sizeof s.name, "%s", description);
    return true;
}

void Report(DevState& s) {
    static const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    std::string text;
    ReportContext context = {&s, {}, false, &text};
    const auto deviceId = reinterpret_cast<DeviceIdProc>(OsModuleGetProc(s.library, "GetDeviceID"));
    context.haveDefault = deviceId && deviceId(&AUDIO_DSDEVID_DEFAULT_PLAYBACK,
                                               &context.defaultDevice) == AUDIO_DS_OK;
    if (const auto enumerate =
            reinterpret_cast<EnumerateProc>(OsModuleGetProc(s.library, "DirectSoundEnumerateA")))
        enumerate(ReportDevice, &context);
    char line[256];
    std::snprintf(line, sizeof line,
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = "
                  "%i\r\n",
                  s.channels3d, s.channels2d, EAX_NAMES[s.detectedEax], int(s.deviceCount));
    text += line;
    ErrAddReportSection("DirectSound Device Info", text.c_str());
    s.reported = true;
}

int32_t SpeakersCode(uint32_t config) {
    switch (config & 0xFF) {
    case 3:
        return 1;
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 4;
    default:
        return 0;
    }
}

// The interfaces are dropped after an exception, since their state is unknown.
void Forget(DevState& s) {
    DeleteProbe(s);
    s.properties = nullptr;
    delete s.primary;
    s.primary = nullptr;
    s.listener = nullptr;
    delete s.device;
    s.device = nullptr;
}

bool InitPrimary(DevState& s, bool priority) {
    if (CreateBuffer(s, 0x11, 0, nullptr, {}, &s.primary) != AUDIO_DS_OK &&
        CreateBuffer(s, 0x1, 0, nullptr, {}, &s.primary) != AUDIO_DS_OK) {
        s.primary = nullptr;
        return false;
    }
    if ((s.primary->Flags() & AUDIO_DSBCAPS_CTRL3D) &&
        s.primary->QueryListener(&s.listener) == AUDIO_DS_OK) {
        s.listener->SetDistanceFactor(0.0254f, AUDIO_DS3D_DEFERRED);
        s.listener->SetRolloffFactor(s.rolloff, AUDIO_DS3D_DEFERRED);
    } else {
        s.listener = nullptr;
    }
    if (priority) {
        const AudioWaveFormat format = {AUDIO_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0, 0, 0, {}};
        s.primary->SetFormat(format);
    }
    s.primary->Play(0, 0, AUDIO_DSBPLAY_LOOPING);
    return true;
}

// False for any failure; an injected exception result is raised as the system's would be.
int32_t InitSteps(DevState& s) {
    s.voiceCount = 0;
    s.deviceCount = 0;
    s.listenerExceptions = 0;
    void* window = SndGetWindow();
    if (!window)
        return AUDIO_DSERR_GENERIC;
    if (!s.library)
        s.library = OsModuleLoad("dsound.dll");
    const auto create =
        s.library ? reinterpret_cast<CreateProc>(OsModuleGetProc(s.library, "DirectSoundCreate8"))
                  : nullptr;
    if (!create)
        return AUDIO_DSERR_NODRIVER;
    if (const int32_t result = create(nullptr, &s.device, nullptr))
        return result;
    s.descriptionSize = 36;
    AudioDsCaps caps = {};
    if (const int32_t result = s.device->GetCaps(&caps))
        return result;
    uint32_t config = 0;
    s.device->GetSpeakerConfig(&config);
    s.speakers = SpeakersCode(config);
    if (s.forceStereo)
        s.device->SetSpeakerConfig(4);
    int32_t result = s.device->SetCooperativeLevel(window, AUDIO_DSSCL_PRIORITY);
    if (result == AUDIO_DS_EXCEPTION)
        return result;
    const bool priority = result == AUDIO_DS_OK;
    if (!priority && (result = s.device->SetCooperativeLevel(window, AUDIO_DSSCL_NORMAL)))
        return result;
    if (!InitPrimary(s, priority))
        return AUDIO_DSERR_GENERIC;
    s.channels3d = ProbeHardware(s, 0x100B4);
    s.channels2d = ProbeHardware(s, 0x100E4);
    DetectEax(s);
    if (!s.reported)
        Report(s);
    s.eaxInUse = s.detectedEax < s.maxEax ? s.detectedEax : s.maxEax;
    if (s.eaxInUse > MAX_EAX_IN_USE)
        s.eaxInUse = MAX_EAX_IN_USE;
    return AUDIO_DS_OK;
}

void DropEax(DevState& s) {
    DeleteProbe(s);
    s.properties = nullptr;
    s.eaxInUse = 0;
}

void PutFloat(uint8_t* at, float value) {
    std::memcpy(at, &value, 4);
}

void PutInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, 4);
}

// The EAX 2.0 listener record: 14 values.
void Eax2Listener(const SndEaxEnvironment& e, uint8_t* r) {
    PutInt(r + 0, e.roomEffect);
    PutInt(r + 4, e.roomEffectHF);
    PutFloat(r + 8, e.roomRolloffFactor);
    PutFloat(r + 12, e.decayTime);
    PutFloat(r + 16, e.decayHFRatio);
    PutInt(r + 20, e.reflections);
    PutFloat(r + 24, e.reflectionsDelay);
    PutInt(r + 28, e.reverb);
    PutFloat(r + 32, e.reverbDelay);
    PutInt(r + 36, 0);
    PutFloat(r + 40, 7.5f);
    PutFloat(r + 44, e.environmentDiffusion);
    PutFloat(r + 48, e.airAbsorptionHF);
    PutInt(r + 52, 0x20);
}

// The EAX 3.0 listener record: 28 values.
void Eax3Listener(const SndEaxEnvironment& e, uint8_t* r) {
    PutInt(r + 0, 0);
    PutFloat(r + 4, 7.5f);
    PutFloat(r + 8, e.environmentDiffusion);
    PutInt(r + 12, e.roomEffect);
    PutInt(r + 16, e.roomEffectHF);
    PutInt(r + 20, e.roomEffectLF);
    PutFloat(r + 24, e.decayTime);
    PutFloat(r + 28, e.decayHFRatio);
    PutFloat(r + 32, e.decayLFRatio);
    PutInt(r + 36, e.reflections);
    PutFloat(r + 40, e.reflectionsDelay);
    for (int i = 0; i < 3; ++i)
        PutFloat(r + 44 + 4 * i, e.reflectionsPan[i]);
    PutInt(r + 56, e.reverb);
    PutFloat(r + 60, e.reverbDelay);
    for (int i = 0; i < 3; ++i)
        PutFloat(r + 64 + 4 * i, e.reverbPan[i]);
    PutFloat(r + 76, e.echoTime);
    PutFloat(r + 80, e.echoDepth);
    PutFloat(r + 84, e.modulationTime);
    PutFloat(r + 88, e.modulationDepth);
    PutFloat(r + 92, e.airAbsorptionHF);
    PutFloat(r + 96, 5000.0f);
    PutFloat(r + 100, 250.0f);
    PutFloat(r + 104, e.roomRolloffFactor);
    PutInt(r + 108, 0x20);
}

// The EAX 2.0 buffer record: 13 values.
void Eax2Buffer(const SndSoundEnvironment& e, uint8_t* r) {
    PutInt(r + 0, e.direct);
    PutInt(r + 4, e.directHF);
    PutInt(r + 8, e.room);
    PutInt(r + 12, e.roomHF);
    PutFloat(r + 16, e.roomRolloffFactor);
    PutInt(r + 20, e.obstruction);
    PutFloat(r + 24, e.obstructionLFRatio);
    PutInt(r + 28, e.occlusion);
    PutFloat(r + 32, e.occlusionLFRatio);
    PutFloat(r + 36, 0.5f);
    PutInt(r + 40, 0);
    PutFloat(r + 44, 0);
    PutInt(r + 48, 7);
}

// The EAX 3.0 and 4.0 source record: 18 values.
void Eax3Buffer(const SndSoundEnvironment& e, int level, uint8_t* r) {
    PutInt(r + 0, e.direct);
    PutInt(r + 4, e.directHF);
    PutInt(r + 8, e.room);
    PutInt(r + 12, e.roomHF);
    PutInt(r + 16, e.obstruction);
    PutFloat(r + 20, e.obstructionLFRatio);
    PutInt(r + 24, e.occlusion);
    PutFloat(r + 28, e.occlusionLFRatio);
    PutFloat(r + 32, 1.5f);
    PutFloat(r + 36, 1.0f);
    PutInt(r + 40, e.exclusion);
    PutFloat(r + 44, e.exclusionLFRatio);
    PutInt(r + 48, 0);
    PutFloat(r + 52, level == 4 ? 1.0f : 0.0f);
    PutFloat(r + 56, 0);
    PutFloat(r + 60, 0);
    PutFloat(r + 64, level == 4 ? 0.0f : 1.0f);
    PutInt(r + 68, 7);
}

class CDsDev final : public SndDevice {
public:
    void AddRef(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        Dev(sound)->refCount.fetch_add(1);
    }

    SndDeviceSound* CreateSound(uint32_t flags, const SndFormat* format, uint32_t bytes,
                                const void* data) override {
        DevState& s = State();
        const AudioWaveFormat wave = WaveOf(*format);
        uint32_t bufferFlags = 0x8088;
        AudioGuid algorithm = {};
        const bool hardwareStream = (flags & FLAG_STREAM) && SndGetVoiceMode() == 0;
        if (flags & FLAG_STREAM) {
            bufferFlags =
                0x18080 | (hardwareStream ? AUDIO_DSBCAPS_LOCHARDWARE : AUDIO_DSBCAPS_LOCSOFTWARE);
            if (hardwareStream)
                algorithm = ALGORITHM_STORED;
        }
        if (flags & FLAG_FREQUENCY)
            bufferFlags |= AUDIO_DSBCAPS_CTRLFREQUENCY;
        if ((flags & FLAG_3D) && s.listener) {
            bufferFlags |= 0x20010;
            if (!hardwareStream)
                algorithm = SndGetQuality() <= 2 ? ALGORITHM_NO_VIRTUALIZATION : ALGORITHM_STORED;
        } else if (flags & FLAG_PAN) {
            bufferFlags |= AUDIO_DSBCAPS_CTRLPAN;
        }
        AudioDsBuffer* buffer = nullptr;
        const int32_t result = s.device
                                   ? CreateBuffer(s, bufferFlags, bytes, &wave, algorithm, &buffer)
                                   : AUDIO_DSERR_GENERIC;
        if (result != AUDIO_DS_OK) {
            LogMsgA(2, "DsDevice::CreateSound() failed %#x", unsigned(result));
            NoteLost(result);
            return nullptr;
        }
        if (data && !Fill(buffer, data, bytes)) {
            delete buffer;
            return nullptr;
        }
        if (hardwareStream)
            s.voiceCount.fetch_add(1);
        DsDevSound* sound = new DsDevSound;
        sound->buffer = buffer;
        return sound;
    }

    void Shutdown() override {
        DevState& s = State();
        DropEax(s);
        Forget(s);
        OsModuleFree(s.library);
        s.library = nullptr;
    }

    SndDeviceSound* DuplicateSound(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        DevState& s = State();
        AudioDsBuffer* original = Dev(sound)->buffer;
        const uint32_t mode = SndGetVoiceMode();
        const uint32_t flags = original->Flags();
        const bool hardware = !(mode == 2 || (mode == 1 && !(flags & AUDIO_DSBCAPS_CTRL3D)) ||
                                uint32_t(s.voiceCount.load()) >= s.maxHardwareBuffers);
        if (hardware)
            if (DsDevSound* copy = HardwareCopy(s, original))
                return copy;
        if (mode == 0)
            return nullptr;
        AudioDsBuffer* duplicate = nullptr;
        const int32_t result = s.device->DuplicateSoundBuffer(original, &duplicate);
        if (result != AUDIO_DS_OK) {
            NoteLost(result);
            return nullptr;
        }
        DsDevSound* copy = new DsDevSound;
        copy->buffer = duplicate;
        return copy;
    }

    int32_t IsLost() override { return State().lost.load(); }
    int32_t GetVoiceCount() override { return State().voiceCount.load(); }
    const char* GetName() override { return State().name; }
    int32_t GetEaxLevel() override { return State().detectedEax; }
    int32_t Get2dChannels() override { return State().channels2d; }
    int32_t Get3dChannels() override { return State().channels3d; }

    bool GetPlayPosition(SndDeviceSound* sound, uint32_t* bytes) override {
        ASSERTMSG(sound, "dsb");
        return Dev(sound)->buffer->GetCurrentPosition(bytes, nullptr) == AUDIO_DS_OK;
    }

    int32_t GetSpeakerMode() override { return State().speakers; }
    const char* GetVendor() override { return State().vendor; }

    bool Init() override {
        DevState& s = State();
        const int32_t result = InitSteps(s);
        if (result == AUDIO_DS_EXCEPTION) {
            LogMsgA(2, "DirectSound initialization exception caught");
            Forget(s);
            return false;
        }
        // Without the PCM there is no device; the log says why, not only that sound is off.
        const std::string why = result == AUDIO_DS_OK ? "" : AudioEndpointsSystemError();
        if (!why.empty())
            LogMsgA(2, "Sound: %s", why.c_str());
        return result == AUDIO_DS_OK;
    }

    bool Lock(SndDeviceSound* sound, uint32_t offset, uint32_t bytes, void** first,
              uint32_t* firstBytes, void** second, uint32_t* secondBytes) override {
        ASSERTMSG(sound, "dsb");
        AudioDsBuffer* buffer = Dev(sound)->buffer;
        int32_t result = buffer->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0);
        if (result == AUDIO_DSERR_BUFFERLOST) {
            buffer->Restore();
            result = buffer->Lock(offset, bytes, first, firstBytes, second, secondBytes, 0);
        }
        return result == AUDIO_DS_OK;
    }

    void Play(const SndPlayInfo* info, const SndFormat* format, SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        DevState& s = State();
        AudioDsBuffer* buffer = Dev(sound)->buffer;
        SetVolume(sound, info->volume);
        if (info->flags & FLAG_PAN)
            buffer->SetPan(int32_t(info->pan * 10000.0f));
        if (info->flags & FLAG_FREQUENCY)
            buffer->SetFrequency(uint32_t(float(format->samplesPerSec) * info->frequencyScale));
        AudioDs3DBuffer* placed = nullptr;
        if (!s.lost && (info->flags & FLAG_3D) && s.listener &&
            buffer->Query3D(&placed) == AUDIO_DS_OK) {
            const float d =
                (info->flags & FLAG_OWN_DISTANCE) ? info->distanceScale : s.defaultDistance;
            placed->SetMinDistance(d * s.minScale, AUDIO_DS3D_DEFERRED);
            placed->SetMaxDistance(d * s.maxScale, AUDIO_DS3D_DEFERRED);
            placed->SetPosition(info->position.x, info->position.y, info->position.z,
                                AUDIO_DS3D_DEFERRED);
        }
        const bool looping = (info->flags & (FLAG_LOOP | 0x4000 | FLAG_STREAM)) != 0;
        NoteLost(buffer->Play(0, 0, looping ? AUDIO_DSBPLAY_LOOPING : 0));
    }

    bool IsPlaying(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        uint32_t status = 0;
        const int32_t result = Dev(sound)->buffer->GetStatus(&status);
        NoteLost(result);
        return result == AUDIO_DS_OK && (status & AUDIO_DSBSTATUS_PLAYING);
    }

    void Release(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        DsDevSound* dev = Dev(sound);
        const bool hardware = (dev->buffer->Flags() & AUDIO_DSBCAPS_LOCHARDWARE) != 0;
        if (dev->refCount.fetch_sub(1) != 1)
            return;
        if (hardware)
            State().voiceCount.fetch_sub(1);
        delete dev->buffer;
        delete dev;
    }

    void SetMaxEaxLevel(int32_t level) override { State().maxEax = level; }
    void SetMaxHardwareBuffers(uint32_t count) override { State().maxHardwareBuffers = count; }
    void SetForceStereo(int32_t force) override { State().forceStereo = force; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor,
                       float defaultScale) override {
        DevState& s = State();
        s.rolloff = rolloff;
        s.minScale = minFactor;
        s.maxScale = maxFactor;
        s.defaultDistance = defaultScale;
        if (s.listener)
            s.listener->SetRolloffFactor(rolloff, AUDIO_DS3D_IMMEDIATE);
    }

    void ClearLost() override { State().lost = 0; }

    void EndLoop(SndDeviceSound* sound) override {
        ASSERTMSG(sound, "dsb");
        Dev(sound)->buffer->Play(0, 0, 0);
    }

    void Update() override {}

    void SetFrequency(SndDeviceSound* sound, uint32_t samplesPerSec) override {
        ASSERTMSG(sound, "dsb");
        Dev(sound)->buffer->SetFrequency(samplesPerSec);
    }

    // A commit that raises is logged each time; the second one on marks the device lost.
    void SetListener(const SndVector* position, const SndVector* forward) override {
        DevState& s = State();
        if (!s.listener)
            return;
        const float front[3] = {forward->x, forward->y, forward->z};
        const float top[3] = {0, 0, -1};
        s.listener->SetPosition(position->x, position->y, position->z, AUDIO_DS3D_DEFERRED);
        s.listener->SetOrientation(front, top, AUDIO_DS3D_DEFERRED);
        if (s.listener->CommitDeferredSettings() != AUDIO_DS_EXCEPTION)
            return;
        LogMsgA(2, "DirectSound initialization exception caught");
        if (++s.listenerExceptions < 2)
            return;
        s.lost = 1;
        LogMsgA(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
    }

    void SetEnvironment(const SndEaxEnvironment* environment) override {
        DevState& s = State();
        if (!s.listener || !s.properties || !s.eaxInUse)
            return;
        uint8_t record[112] = {};
        int32_t result = 0;
        if (s.eaxInUse == 2) {
            Eax2Listener(*environment, record);
            result = s.properties->Set(EAX2_LISTENER, 1, record, 56);
        } else {
            Eax3Listener(*environment, record);
            const AudioGuid& set = s.eaxInUse == 3   ? EAX3_LISTENER
                                   : s.eaxInUse == 4 ? EAX4_SLOT0
                                                     : EAX5_SLOT0;
            result = s.properties->Set(set, 1, record, 112);
        }
        if (result != AUDIO_DS_OK)
            DropEax(s);
    }

    void SetPan(SndDeviceSound* sound, float pan) override {
        ASSERTMSG(sound, "dsb");
        Dev(sound)->buffer->SetPan(int32_t(pan * 10000.0f));
    }

    void Set3dPosition(SndDeviceSound* sound, const SndVector* position) override {
        ASSERTMSG(sound, "dsb");
        AudioDs3DBuffer* placed = nullptr;
        if (State().listener && Dev(sound)->buffer->Query3D(&placed) == AUDIO_DS_OK)
            placed->SetPosition(position->x, position->y, position->z, AUDIO_DS3D_DEFERRED);
    }

    void SetSoundEnvironment(SndDeviceSound* sound,
                             const SndSoundEnvironment* environment) override {
        ASSERTMSG(sound, "dsb");
        const int level = State().eaxInUse;
        AudioDsBuffer* buffer = Dev(sound)->buffer;
        const uint32_t needed = AUDIO_DSBCAPS_CTRL3D | AUDIO_DSBCAPS_LOCHARDWARE;
        AudioDsPropertySet* set = nullptr;
        if (!level || (buffer->Flags() & needed) != needed ||
            buffer->QueryPropertySet(&set) != AUDIO_DS_OK)
            return;
        uint8_t record[76] = {};
        if (level == 2) {
            Eax2Buffer(*environment, record);
            set->Set(EAX2_BUFFER, 1, record, 52);
            return;
        }
        Eax3Buffer(*environment, level, record);
        if (level == 5)
            set->Set(EAX5_SOURCE, 1, record, 76);
        else
            set->Set(level == 3 ? EAX3_BUFFER : EAX4_SOURCE, 1, record, 72);
    }

    void SetVolume(SndDeviceSound* sound, int32_t millibels) override {
        ASSERTMSG(sound, "dsb");
        ASSERTMSG(millibels <= 0, "volume <= DSBVOLUME_MAX");
        Dev(sound)->buffer->SetVolume(millibels < -10000 ? -10000 : millibels);
    }

    void Unlock(SndDeviceSound* sound, void* first, uint32_t firstBytes, void* second,
                uint32_t secondBytes) override {
        ASSERTMSG(sound, "dsb");
        Dev(sound)->buffer->Unlock(first, firstBytes, second, secondBytes);
    }

private:
    static bool Fill(AudioDsBuffer* buffer, const void* data, uint32_t bytes) {
        void *first = nullptr, *second = nullptr;
        uint32_t firstBytes = 0, secondBytes = 0;
        int32_t result = buffer->Lock(0, bytes, &first, &firstBytes, &second, &secondBytes, 0);
        if (result != AUDIO_DS_OK) {
            LogMsgA(2, "DsDev::CreateSound() lock failed %#x", unsigned(result));
            return false;
        }
        std::memcpy(first, data, firstBytes);
        result = buffer->Unlock(first, firstBytes, second, secondBytes);
        if (result != AUDIO_DS_OK)
            LogMsgA(0, "DsDev::CreateSound() unlock failed %#x", unsigned(result));
        return true;
    }

    // A hardware buffer of the same format and size holding a copy of the data.
    static DsDevSound* HardwareCopy(DevState& s, AudioDsBuffer* original) {
        AudioWaveFormat format = {};
        original->GetFormat(&format);
        const uint32_t flags =
            (original->Flags() & ~AUDIO_DSBCAPS_LOCSOFTWARE) | AUDIO_DSBCAPS_LOCHARDWARE;
        AudioDsBuffer* copy = nullptr;
        if (CreateBuffer(s, flags, original->Bytes(), &format, {}, &copy) != AUDIO_DS_OK)
            return nullptr;
        void *from = nullptr, *to = nullptr, *unused = nullptr;
        uint32_t fromBytes = 0, toBytes = 0, unusedBytes = 0;
        int32_t result =
            original->Lock(0, original->Bytes(), &from, &fromBytes, &unused, &unusedBytes, 0);
        if (result == AUDIO_DS_OK)
            result = copy->Lock(0, copy->Bytes(), &to, &toBytes, &unused, &unusedBytes, 0);
        if (result != AUDIO_DS_OK) {
            LogMsgA(0, "DsDev::DsLock() failed %#x", unsigned(result));
            delete copy;
            return nullptr;
        }
        std::memcpy(to, from, toBytes < fromBytes ? toBytes : fromBytes);
        for (AudioDsBuffer* buffer : {original, copy}) {
            result = buffer->Unlock(nullptr, 0, nullptr, 0);
            if (result != AUDIO_DS_OK)
                LogMsgA(0, "DsUnlock failed %#x", unsigned(result));
        }
        s.voiceCount.fetch_add(1);
        DsDevSound* sound = new DsDevSound;
        sound->buffer = copy;
        return sound;
    }
};

} // namespace

SndDevice* DsDevGet() {
    static CDsDev s_device;
    return &s_device;
}

int32_t DsDevHardwareVoices() {
    return State().voiceCount.load();
}

int32_t DsDevEaxInUse() {
    return State().eaxInUse;
}
