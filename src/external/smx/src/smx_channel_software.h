// Software voices: a voice mixed by the DSP network. Its head unit feeds its channel
// group's unit; behind the head sits the wave table for a sample in memory, or a resampler
// in front of a DSP unit the channel plays. Volume, pan and speaker levels become the mix
// volume and level matrix of the head's connection to the group, so a change costs the
// mixer nothing but the connection's 64-frame ramp. A voice start allocates nothing for a
// sample in memory.
#pragma once

#include "external/smx/src/smx_channelimpl.h"

namespace Smx {

class DSPConnection;
class DSPResampler;
class DSPWaveTable;
class ReverbI;

// The 3-D pan of software voices: a position relative to the listener becomes speaker
// levels between the two neighbouring speakers, blended with the channel's 2-D settings.
class PannedChannel : public ChannelImpl {
public:
    // clang-format off
    Result startSound() override;
    Result apply3D() override;   // 36 without a source, 39 for listener vectors not unit length
    float  angle3D() const { return m_angle3D; }
    // Writes an 8 × 16 level matrix (rows by speaker id, 16 columns) for a multichannel source.
    virtual Result applyLevelMatrix(const float*, int) { return ResultOk; }
    // clang-format on

protected:
    float m_angle3D = 0.0f; // degrees between the listener's forward direction and the source
};

class SoftwareChannel : public PannedChannel {
public:
    // clang-format off
    Result init(int index, SystemI* system, Output* output, DSPI* groupUnit) override;
    Result setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) override;
    Result close() override;
    Result startDSP(DSPI* unit) override;
    Result startSound() override;
    Result start() override;
    Result stop(bool reset, bool update) override;
    Result stopInternal(bool reset, bool update) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;
    Result setFrequency(float frequency) override;
    Result setPan(float pan, float frontBack) override;
    Result setDelay() override;
    Result setSpeakerMix(const float* levels) override;
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;
    Result setPosition(uint32_t position, uint32_t unit) override;
    Result getPosition(uint32_t* position, uint32_t unit) override;
    Result set3DOcclusion(float direct, float reverb) override;
    Result setReverbProperties(const ReverbChannelProperties* properties) override;
    Result isPlaying(bool* playing) override;
    Result getDSPHead(DSPI** unit) override;
    Result getSpectrum(float* values, int count, int channel, int window) override;
    Result getWaveData(float* values, int count, int channel) override;
    DSPWaveTable*  waveTable() const { return m_waveTable; }
    DSPConnection* groupConnection() const { return m_groupConnection; }
    DSPI*  lowpass() const { return m_lowpass; }
    Result applyLevelMatrix(const float* byId, int inputs) override;
    // clang-format on

private:
    Result applyVolume(float volume);
    Result applyReverbSend(ReverbI* reverb, float volume);
    Result connectReverbSends(DSPI* unit);
    void forgetReverbSends();
    template <typename F> void eachReverb(F&& call) const; // reverb, ambient, 3-D of mode 1
    Result queueChain(DSPI* source);
    DSPI* groupUnit() const;

    DSPI* m_head = nullptr;
    DSPWaveTable* m_waveTable = nullptr;
    DSPI* m_lowpass = nullptr; // with init flags 0x8 or 0x10
    DSPResampler* m_resampler = nullptr;
    DSPI* m_reverbSend = nullptr;
    DSPConnection* m_groupConnection = nullptr;
    DSPI* m_masterUnit = nullptr;
};

// A voice head's recent output and its spectrum (one analyser shared by every voice): 31
// without a head; the ring is made on the first request.
Result HeadWaveData(DSPI* head, float* values, int count, int channel);
Result HeadSpectrum(DSPI* head, float* values, int count, int channel, int window);

// The units a voice renders with, for the operations voices with their own units share.
struct VoiceUnits {
    DSPI* head;
    DSPWaveTable* waveTable;
    DSPResampler* resampler;
};

// clang-format off
// Units made idle for the voice (their read callbacks find it); 42 without memory.
Result VoiceCreateWaveTable(ChannelImpl* voice, int channels, int32_t format, DSPWaveTable** made);
Result VoiceCreateResampler(ChannelImpl* voice, DSPResampler** made);
// Positions through the unit that reads the source: the wave table for a sound, else the resampler.
Result VoiceSetPosition(ChannelImpl* voice, const VoiceUnits& units, uint32_t position, uint32_t unit);
Result VoiceGetPosition(ChannelImpl* voice, const VoiceUnits& units, uint32_t* position, uint32_t unit);
// Units idle and inactive, the wave table's output and the played unit's outputs queued for
// disconnection, the resampler released.
void   VoiceStopUnits(ChannelImpl* voice, DSPI* head, DSPWaveTable* table, DSPResampler** resampler, bool update);
// Playing while that unit is not idle; a voice found silent loses its play flags.
Result VoiceIsPlaying(ChannelImpl* voice, const VoiceUnits& units, bool* playing);
// clang-format on

// The software output's voices: count software channels in one pool.
Result SoftwareVoicesCreate(SystemI* system, Output* output, int count, DSPI* groupUnit,
                            ChannelPool** pool, SoftwareChannel** block);
void SoftwareVoicesRelease(ChannelPool* pool, SoftwareChannel* block, int count);

} // namespace Smx
