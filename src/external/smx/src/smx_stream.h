// Streams: a sound that is never decoded whole. It owns a small looping sample, the stream
// buffer, that ordinary voices play endlessly, while the stream pass decodes fresh audio
// into the part of the buffer the voices have just played. StreamSound decodes; its
// StreamChannel is the one voice-like object a channel object plays it on, holding the real
// voices of the buffer and the stream's logical play position. Decoding never holds the
// stream voice lock, so file and network reads never block the caller's thread.
#pragma once

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_sound.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class StreamChannel;

// Stream flags.
constexpr uint32_t STREAM_ENDED = 0x8;       // decoding reached the end
constexpr uint32_t STREAM_NEEDS_FILL = 0x10; // the buffer moved on since the last full fill

// Sound marks the stream pass and release share.
constexpr uint32_t MARK_STREAM_ACTIVE = 0x2;
constexpr uint32_t MARK_STREAM_PLAYING = 0x4;
constexpr uint32_t MARK_STOP_SEEN = 0x8;
constexpr uint32_t MARK_SENTENCE_CHANGED = 0x10;

constexpr int STREAM_MAX_VOICES = 16;
constexpr uint32_t STREAM_FIRST_BUFFER = 16384; // file bytes buffered while a stream opens

// The decode block and buffer length in samples for a codec block and a decode buffer size.
Result StreamBufferLength(uint32_t codecBlock, uint32_t decode, uint32_t* block, uint32_t* length);

class StreamSound : public SoundI {
public:
    StreamSound();

    // clang-format off
    bool   isStream() const override { return true; }
    Result release(bool freeMemory) override;
    Result setMode(uint32_t mode) override;
    Result setLoopCount(int count) override;                       // 54 while not ready
    // Decodes count samples into the buffer from position, wrapping; silence past the end.
    Result fill(uint32_t position, uint32_t count, uint32_t* filled, bool sub);
    Result flush();                                                // the whole buffer from 0
    Result setPosition(uint32_t position, uint32_t unit);          // 37 past the end, 20 not seekable
    Result getPosition(uint32_t* position, uint32_t unit);
    bool   seekable() const;
    void   detachShared(SoundI* entry) override;
    Result selectSubSound(int index);          // what getting an entry does: switch, or queue the switch
    Result switchSharedPlayer(int subsound, bool fromRequest);
    Result adoptSubSound(int subsound);        // format, length and loop of the codec's subsound
    int    currentSubsound() const;            // a subsound's noted index, else the codec's current one
    void   followSentence();                   // the buffer reads through the first entry's codec
    void   shapeBuffer();                      // the buffer takes this sound's channel count
    // clang-format on

    SoundI* m_streamSample = nullptr;    // the buffer the voices play
    StreamChannel* m_instance = nullptr; // the channel-side object, one per stream
    LinkedListNode m_streamSoundLink;    // in the system's stream-sound list
    uint32_t m_blockSize = 256;          // samples decoded per refill step
    uint32_t m_decodePosition = 0;       // PCM samples decoded in the current subsound
    uint32_t m_lastPosition = 0;
    std::atomic<uint32_t> m_streamFlags = 0;
    int m_remainingLoops = -1;
    uint32_t m_initialPosition = 0;
    int m_bufferChannels = 0; // the buffer is sized for the widest subsound
    bool m_nonBlocking = false;
    Result m_asyncResult = ResultOk;

private:
    Result decodeInto(uint32_t at, uint32_t want, uint32_t* got);
    Result fillSentence(uint32_t position, uint32_t count, uint32_t* filled);
    Result fillPlain(uint32_t position, uint32_t count, uint32_t* filled, bool sub);
    Result seekEntry(int subsound, uint32_t position);
    void markEnded();
};

class StreamChannel : public ChannelImpl {
public:
    StreamChannel();

    // clang-format off
    Result apply3D() override;
    bool   isStream() const override { return true; }
    Result setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) override;
    Result startSound() override;
    Result start() override;
    Result updateVirtual(uint32_t elapsed) override;
    Result updateStream() override;
    Result stop(bool reset, bool update) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;
    Result setFrequency(float frequency) override;
    Result setPan(float pan, float frontBack) override;
    Result setDelay() override;
    Result setSpeakerMix(const float* levels) override;
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;
    Result setPosition(uint32_t position, uint32_t unit) override;
    Result getPosition(uint32_t* position, uint32_t unit) override;
    Result setLoopPoints(uint32_t start, uint32_t length) override;
    Result setLoopCount(int count) override;
    Result set3DOcclusion(float direct, float reverb) override;
    Result setReverbProperties(const ReverbChannelProperties* properties) override;
    Result getReverbProperties(ReverbChannelProperties* properties) override;
    Result isPlaying(bool* playing) override;
    Result getSpectrum(float* values, int count, int channel, int window) override;
    Result getWaveData(float* values, int count, int channel) override;
    Result getDSPHead(DSPI** unit) override;
    Result setMode(uint32_t mode) override;

    // The real voices of the buffer; the channel object hands them over before startSound.
    void   takeVoices(ChannelImpl* const* voices, int count);
    int    realVoiceCount() const { return m_realCount; }
    ChannelImpl* realVoice(int index) const { return index >= 0 && index < m_realCount ? m_realVoices[index] : nullptr; }
    bool   finished() const { return m_finished; }
    // clang-format on

    StreamSound* m_stream = nullptr;
    LinkedListNode m_streamLink;             // in the system's stream list
    std::atomic<bool> m_stopRequest = false; // the sound's release waits for the pass to see it
    // Who filled the buffer last, and from which subsound: the stream pass writes them.
    std::atomic<const StreamSound*> m_bufferOwner = nullptr;
    std::atomic<int> m_bufferSubsound = -1;

private:
    template <typename F> Result eachVoice(F&& call);
    Result seekNow(uint32_t position, uint32_t unit);
    Result deferredSeek(uint32_t position, uint32_t unit);
    Result refill();
    Result pauseVoices(bool paused);

    ChannelImpl* m_realVoices[STREAM_MAX_VOICES] = {};
    int m_realCount = 0;
    uint32_t m_playPosition = 0;
    std::atomic<bool> m_finished = true;
    uint32_t m_lastVoicePosition = 0;
    uint32_t m_writePosition = 0;
    uint32_t m_playedTotal = 0;
    uint32_t m_decodedTotal = 0;
    int64_t m_deferredSeek = -1;
    uint32_t m_deferredUnit = 0;
    uint32_t m_holdCount = 0;
};

} // namespace Smx
