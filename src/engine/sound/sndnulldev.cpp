// The no-sound device: current whenever sound is off. It keeps no state, makes no sounds and
// reports failure through its results, so a layer that tries to start it stays off.
#include "engine/sound/ds/dsdev.h"
#include "engine/sound/smxdev/smxdev.h"
#include "engine/sound/snddev.h"

namespace {

// The return values let a caller stop at its first check: Init gives false, CreateSound and
// DuplicateSound give null, and the counts are 0. No method touches its arguments, so null
// pointers are accepted throughout.
class CNullDev final : public SndDevice {
public:
    void AddRef(SndDeviceSound*) override {}
    SndDeviceSound* CreateSound(uint32_t, const SndFormat*, uint32_t, const void*) override {
        return nullptr;
    }
    void Shutdown() override {}
    SndDeviceSound* DuplicateSound(SndDeviceSound*) override { return nullptr; }
    int32_t IsLost() override { return 0; }
    int32_t GetVoiceCount() override { return 0; }
    const char* GetName() override { return "Unknown Device"; }
    int32_t GetEaxLevel() override { return 0; }
    int32_t Get2dChannels() override { return 0; }
    int32_t Get3dChannels() override { return 0; }
    // The position is not written when this returns false, so a caller must test the result before
    // reading it.
    bool GetPlayPosition(SndDeviceSound*, uint32_t*) override { return false; }
    int32_t GetSpeakerMode() override { return 0; }
    const char* GetVendor() override { return "Unknown Vendor"; }
    bool Init() override { return false; }
    // Neither the two region pointers nor their sizes are written. A caller that ignored the false
    // result would copy samples through uninitialised pointers.
    bool Lock(SndDeviceSound*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override {
        return false;
    }
    void Play(const SndPlayInfo*, const SndFormat*, SndDeviceSound*) override {}
    bool IsPlaying(SndDeviceSound*) override { return false; }
    void Release(SndDeviceSound*) override {}
    void SetMaxEaxLevel(int32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(int32_t) override {}
    void Set3dSettings(float, float, float, float) override {}
    void ClearLost() override {}
    void EndLoop(SndDeviceSound*) override {}
    void Update() override {}
    void SetFrequency(SndDeviceSound*, uint32_t) override {}
    void SetListener(const SndVector*, const SndVector*) override {}
    void SetEnvironment(const SndEaxEnvironment*) override {}
    void SetPan(SndDeviceSound*, float) override {}
    void Set3dPosition(SndDeviceSound*, const SndVector*) override {}
    void SetSoundEnvironment(SndDeviceSound*, const SndSoundEnvironment*) override {}
    void SetVolume(SndDeviceSound*, int32_t) override {}
    void Unlock(SndDeviceSound*, void*, uint32_t, void*, uint32_t) override {}
};

} // namespace

SndDevice* SndNullDev() {
    // Built on the first call and kept until the program exits. Each call returns the same
    // address, so callers may compare against it, and they must not delete it.
    static CNullDev s_device;
    return &s_device;
}

// Hands out the backend as a plain SndDevice, so callers of this function need not include the
// backend's own header.
SndDevice* SndSmxDev() {
    return SmxDevGet();
}

SndDevice* SndDsDev() {
    return DsDevGet();
}
