// Test helpers of the sound layer: a device that records every call and answers what the
// test sets, a clock the test drives, and the fixture that puts the layer back to its
// program-start state around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"

class CRecordDev final : public SndDevice {
public:
    explicit CRecordDev(std::string name) : m_name(std::move(name)) {}

    std::vector<std::string> calls;
    bool initResult = true;
    int32_t lost = 0;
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
    void SetForceStereo(int32_t force) override { Rec("SetForceStereo(" + std::to_string(force) + ")"); }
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
