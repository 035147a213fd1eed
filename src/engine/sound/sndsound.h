// Sounds: one playing instance of a sound file, made by the cache when a play request comes
// and destroyed when it ends, is stopped or loses the competition for voices. A sound moves
// through the active queue (at most about 256, the weakest is dropped first), the end-check
// list, the envelope list, the positional loop list (looping 3-D sounds that the 3-D pass
// gives voices to, closest first per category) and, when it runs a script, the timer queue.
#pragma once

#include <cstdint>

#include "engine/sound/sndcat.h"
#include "engine/sound/sndint.h"

class CSndCacheImp;

constexpr uint32_t SND_MAX_QUEUED = 255; // more than this in the active queue drops the weakest

class CSoundImp final : public CSound {
public:
    CSoundImp(CSndCacheImp* source, CSoundHandle* handle, const SndPlayInfo* info, uint32_t flags);

    void Destroy() override;
    void Detach() override;
    void SetPosition(const SndVector* position) override;
    void SetVolume(float volume) override;
    HandleRec* GetScriptContext() override { return m_context; }
    SndDeviceSound* GetBuffer() override { return m_buffer; }
    int32_t GetVolume() override { return m_info.volume; }
    int32_t IsVirtual() override { return m_virtual; }
    int32_t PrepareStream() override;
    int32_t Start() override;
    int32_t IsAlive() override;
    void StartScript(HandleRec* code) override;
    void UpdateTypeVolume(unsigned type) override;
    int32_t GetVolumeOffset() override { return m_info.volumeOffsetB; }
    float GetLevel() override;
    void ResetScript() override;
    uint32_t GetFlags() override { return m_info.flags; }

    void RecomputeVolume();
    void MakeVirtual();
    void Revive(); // a voice back from the 3-D pass
    void PushEnvironment();
    void StepEnvelopes();
    void StepLevel();
    void Fade(uint32_t ms); // hands the buffer to the decode thread to fade out

    CSndCacheImp* m_source;
    CSoundHandle* m_handle;
    SndPlayInfo m_info;
    float m_distSq = 0;
    SndDeviceSound* m_buffer = nullptr;
    HandleRec* m_context = nullptr;
    uint32_t m_startTime = 0;
    uint32_t m_lastEnvelopeStep = 0;
    uint32_t m_lastLevelStep = 0;
    HandleRec* m_decodeTask = nullptr;
    int32_t m_virtual = 0;
    SndSoundEnvironment m_environment{};
    SndCategory* m_category = nullptr;
    float m_nextTestTime = 0;
    float m_occlusionTarget = 1.0f;
    int32_t m_priorityKey = 0;
    uint32_t m_wakeTime = 0;

private:
    ~CSoundImp();
    bool TakeBuffer();
};

// clang-format off
void     SndCreateSound(CSndCacheImp* source, CSoundHandle* handle, const SndPlayInfo* info,
                        uint32_t flags);
int32_t  SndCalcVolume(const SndPlayInfo* info);             // final millibels
bool     SndIsAudible(const SndPlayInfo* info, float* distSq);
uint32_t SndPriorityClass(uint32_t flags);                   // 0..6
int32_t  SndPriorityKey(uint32_t flags);                     // -7..-1
bool     SndEnvelopeStep(SndEnvelope* envelope, uint32_t ms, bool millibels, float* value); // true: finished
void     SndEnvelopeCopy(SndEnvelope* to, const SndEnvelope* from);
void     SndEnvelopeFree(SndEnvelope* envelope);
void     SndEnvelopeAddKey(SndEnvelope* envelope, float value, uint32_t time);
void     SndEnvelopeAddKeyMb(SndEnvelope* envelope, int32_t millibels, uint32_t time);
uint32_t SndPositionalLoopCount();
// clang-format on
