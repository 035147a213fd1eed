// Test helpers of the sound layer: a device that records every call and answers what the
// test sets, a clock the test drives, and the fixture that puts the layer back to its
// program-start state around each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndcache.h"
#include "engine/sound/snddecode.h"
#include "engine/sound/sndint.h"

class CRecordDev final : public SndDevice {
public:
    explicit CRecordDev(std::string name) : m_name(std::move(name)) {}

    std::vector<std::string> calls;
    bool initResult = true;
    std::atomic<int32_t> lost{0}; // the decode thread asks too
    int32_t channels2d = 0;
    int32_t channels3d = 0;
    int32_t eaxLevel = 0;
    int32_t speakerMode = 0;

    void AddRef(SndDeviceSound*) override { Rec("AddRef"); }
    SndDeviceSound* CreateSound(uint32_t, const SndFormat*, uint32_t, const void*) override {
        Rec("CreateSound");
        return nullptr;
    }
    void Shutdown() override { Rec("Shutdown"); }
    SndDeviceSound* DuplicateSound(SndDeviceSound*) override {
        Rec("DuplicateSound");
        return nullptr;
    }
    int32_t IsLost() override { return lost; }
    int32_t GetVoiceCount() override { return 0; }
    const char* GetName() override { return m_name.c_str(); }
    int32_t GetEaxLevel() override { return eaxLevel; }
    int32_t Get2dChannels() override { return channels2d; }
    int32_t Get3dChannels() override { return channels3d; }
    bool GetPlayPosition(SndDeviceSound*, uint32_t*) override { return false; }
    int32_t GetSpeakerMode() override { return speakerMode; }
    const char* GetVendor() override { return "Test Vendor"; }
    bool Init() override {
        Rec("Init");
        return initResult;
    }
    bool Lock(SndDeviceSound*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override {
        return false;
    }
    void Play(const SndPlayInfo*, const SndFormat*, SndDeviceSound*) override { Rec("Play"); }
    bool IsPlaying(SndDeviceSound*) override { return false; }
    void Release(SndDeviceSound*) override { Rec("Release"); }
    void SetMaxEaxLevel(int32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(int32_t force) override {
        Rec("SetForceStereo(" + std::to_string(force) + ")");
    }
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float scale) override {
        Rec("Set3dSettings(" + Num(rolloff) + "," + Num(minFactor) + "," + Num(maxFactor) + "," +
            Num(scale) + ")");
    }
    void ClearLost() override {
        Rec("ClearLost");
        lost = 0;
    }
    void EndLoop(SndDeviceSound*) override {}
    void Update() override { Rec("Update"); }
    void SetFrequency(SndDeviceSound*, uint32_t) override {}
    void SetListener(const SndVector* position, const SndVector*) override {
        Rec("SetListener(" + Num(position->x) + "," + Num(position->y) + "," + Num(position->z) +
            ")");
    }
    void SetEnvironment(const SndEaxEnvironment*) override { Rec("SetEnvironment"); }
    void SetPan(SndDeviceSound*, float) override {}
    void Set3dPosition(SndDeviceSound*, const SndVector*) override {}
    void SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment*) override {}
    void SetVolume(SndDeviceSound*, int32_t) override {}
    void Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {}

    // Calls recorded since the last Take, and the record emptied.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

private:
    static std::string Num(float v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    }
    void Rec(std::string call) { calls.push_back(std::move(call)); }
    std::string m_name;
};

// The clock every sound time comes from; tests move it.
inline uint32_t& SndTestNow() {
    static uint32_t s_now;
    return s_now;
}

inline uint32_t SndTestClock() {
    return SndTestNow();
}

class SndTest : public testing::Test {
protected:
    void SetUp() override {
        SndTestNow() = 1000;
        SndSetClock(SndTestClock);
        SndSetDevices(&smx, &ds);
        SndShutdown();
        SndResetState();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        SndShutdown();
        SndResetState();
        SndSetDevices(nullptr, nullptr);
        SndSetClock(nullptr);
        LogQueueClose(m_log);
    }

    // Severity-2 lines logged since the last call, as 8-bit text.
    std::vector<std::string> Logged() {
        std::vector<std::string> lines;
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_log, &severity)) {
            std::string text;
            for (const char16_t* c = line; *c; ++c)
                text += char(*c);
            if (severity == 2)
                lines.push_back(text);
        }
        return lines;
    }

    // Steps frames of the given length.
    void Frames(unsigned count, uint32_t ms) {
        for (unsigned i = 0; i < count; ++i) {
            SndTestNow() += ms;
            SndUpdate();
        }
    }

    CRecordDev smx{"smx"};
    CRecordDev ds{"ds"};
    LogQueue* m_log = nullptr;
};

// A device whose sounds hold real bytes: the test sets play positions, reads what was written
// and sees the calls that matter to streams and fades.
class CMemDev final : public SndDevice {
public:
    struct Sound : SndDeviceSound {
        int32_t refs = 1;
        std::vector<uint8_t> data;
        uint32_t flags = 0;
        uint32_t position = 0;
        bool playing = false;
        bool endLoop = false;
        std::vector<int32_t> volumes;
    };

    std::vector<Sound*> sounds; // every sound made, alive or not
    int32_t created = 0;
    int32_t released = 0;

    ~CMemDev() {
        for (Sound* sound : sounds)
            delete sound;
    }
    static Sound* Mem(SndDeviceSound* sound) { return static_cast<Sound*>(sound); }

    void AddRef(SndDeviceSound* sound) override { ++Mem(sound)->refs; }
    SndDeviceSound* CreateSound(uint32_t flags, const SndFormat*, uint32_t bytes,
                                const void* data) override {
        auto* sound = new Sound;
        sound->flags = flags;
        sound->data.assign(bytes, 0xEE);
        if (data)
            std::memcpy(sound->data.data(), data, bytes);
        sounds.push_back(sound);
        ++created;
        return sound;
    }
    void Shutdown() override {}
    SndDeviceSound* DuplicateSound(SndDeviceSound* sound) override {
        AddRef(sound);
        return sound;
    }
    int32_t IsLost() override { return 0; }
    int32_t GetVoiceCount() override { return 0; }
    const char* GetName() override { return "mem"; }
    int32_t GetEaxLevel() override { return 0; }
    int32_t Get2dChannels() override { return 0; }
    int32_t Get3dChannels() override { return 0; }
    bool GetPlayPosition(SndDeviceSound* sound, uint32_t* bytes) override {
        *bytes = Mem(sound)->position;
        return true;
    }
    int32_t GetSpeakerMode() override { return 0; }
    const char* GetVendor() override { return "mem"; }
    bool Init() override { return true; }
    bool Lock(SndDeviceSound* sound, uint32_t offset, uint32_t bytes, void** first,
              uint32_t* firstBytes, void** second, uint32_t* secondBytes) override {
        Sound* mem = Mem(sound);
        auto size = uint32_t(mem->data.size());
        if (offset >= size || bytes > size)
            return false;
        uint32_t head = std::min(bytes, size - offset);
        *first = mem->data.data() + offset;
        *firstBytes = head;
        if (second) {
            *second = head < bytes ? mem->data.data() : nullptr;
            *secondBytes = bytes - head;
        }
        return true;
    }
    void Play(const SndPlayInfo*, const SndFormat*, SndDeviceSound* sound) override {
        Mem(sound)->playing = true;
    }
    bool IsPlaying(SndDeviceSound* sound) override { return Mem(sound)->playing; }
    void Release(SndDeviceSound* sound) override {
        --Mem(sound)->refs;
        ++released;
    }
    void SetMaxEaxLevel(int32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(int32_t) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearLost() override {}
    void EndLoop(SndDeviceSound* sound) override { Mem(sound)->endLoop = true; }
    void Update() override {}
    void SetFrequency(SndDeviceSound*, uint32_t) override {}
    void SetListener(const SndVector*, const SndVector*) override {}
    void SetEnvironment(const SndEaxEnvironment*) override {}
    void SetPan(SndDeviceSound*, float) override {}
    void Set3dPosition(SndDeviceSound*, const SndVector*) override {}
    void SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment*) override {}
    void SetVolume(SndDeviceSound* sound, int32_t millibels) override {
        Mem(sound)->volumes.push_back(millibels);
        volumeOrder.push_back(Mem(sound));
    }
    std::vector<Sound*> volumeOrder; // which sounds got volumes, in call order
    void Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {}
};

// A stand-in decoder over raw 16-bit PCM at 8 kHz, so that tests of the cache, the sounds and
// the decode tasks do not depend on the MP3 decoder. An "AMP" trim header is skipped as the
// MP3 frame search skips it; "STER" after it makes the data stereo. Each frame is 1,152 bytes.
class CPcmDecoder final : public SndDecoder {
public:
    static constexpr uint32_t FRAME = 1152;

    bool Open(const uint8_t* data, uint32_t bytes, SndFormat* format) override {
        uint32_t start = 0;
        if (bytes > 10 && std::memcmp(data, "AMP", 3) == 0)
            start = 11;
        uint16_t channels = 1;
        if (bytes >= start + 4 && std::memcmp(data + start, "STER", 4) == 0) {
            channels = 2;
            start += 4;
        }
        if (bytes <= start)
            return false;
        m_data = data + start;
        m_size = bytes - start;
        m_position = 0;
        if (format) {
            *format = {1, channels, 8000, 8000u * channels * 2, uint16_t(channels * 2), 16, 0};
        }
        return true;
    }

    int32_t Decode(uint8_t** dst, uint32_t* dstBytes) override {
        uint32_t n = std::min(FRAME, m_size - m_position);
        if (!n)
            return 0;
        if (n > *dstBytes)
            return -2;
        std::memcpy(*dst, m_data + m_position, n);
        m_position += n;
        *dst += n;
        *dstBytes -= n;
        return 1;
    }

    uint32_t FrameBytes() override { return FRAME; }

    static SndDecoder* Create() { return new CPcmDecoder; }

private:
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};

// File contents for the stand-in decoder: samples counting up from a seed, so that every
// byte says where it came from.
inline std::string PcmBytes(uint32_t bytes, uint8_t seed = 0) {
    std::string data(bytes, '\0');
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = char(uint8_t(seed + i * 7 + (i >> 8)));
    return data;
}

inline std::u16string WriteTestFile(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("HV_TEST_DIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return std::u16string(path.begin(), path.end());
}

// The layer running on a memory device standing in for the SMX device, with the stand-in
// decoder and no decode thread: the test runs the decode passes itself.
class SndMemTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        DecodeSetThreadless(true);
        DecodeSetDecoderFactory(CPcmDecoder::Create);
        SndSetDevices(&mem, &ds);
        SndSetDevicePref(SND_DEVICE_SMX);
        SndInit(1);
        Logged();
    }
    void TearDown() override {
        SndTest::TearDown();
        DecodeSetThreadless(false);
        DecodeSetDecoderFactory(nullptr);
    }

    // Lets the file reads and the decoding finish without moving the clock. Files are read
    // in the background, so this waits for them; it gives up only after a long while.
    void Settle() {
        for (int i = 0; i < 10000 && SndCachePendingCount(); ++i) {
            DecodeRunPass();
            SndCacheUpdatePending();
            if (SndCachePendingCount())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(SndCachePendingCount(), 0u) << "the cache never finished loading";
    }

    CMemDev mem;
};
