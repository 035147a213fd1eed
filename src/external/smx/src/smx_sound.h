// A sound: format, length, loop region, channel defaults, subsounds and sentence, sync
// points, tags and the codec it reads from. The base keeps no sample memory (lock answers
// 2); SampleSoftware keeps PCM for the software mixer with four guard frames after the
// loop end, rewritten whenever the loop mode or the data changes.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class Codec;
struct AsyncRecord;
struct CodecWaveFormat;
class SoundGroupI;
class SystemI;
struct MetadataTagInfo;

constexpr unsigned SOUND_NAME_BYTES = 256;
constexpr uint32_t UNIT_SENTENCE = 0x80000;
constexpr uint32_t SOUND_UNKNOWN_LENGTH = 0xFFFFFFFF;

// Sound marks: busy reading, released, inside the non-blocking callback.
constexpr uint32_t MARK_BUSY = 1;
constexpr uint32_t MARK_RELEASED = 32;
constexpr uint32_t MARK_IN_CALLBACK = 64; // the loader runs the non-blocking callback

// Mode bits the sound itself interprets.
constexpr uint32_t MODE_LOOP_OFF = 0x1;
constexpr uint32_t MODE_LOOP_BIDI = 0x4;
constexpr uint32_t MODE_2D = 0x8;
constexpr uint32_t MODE_3D = 0x10;
constexpr uint32_t MODE_HARDWARE = 0x20;
constexpr uint32_t MODE_STREAM = 0x80;
constexpr uint32_t MODE_LOW_MEMORY = 0x8000000;
constexpr uint32_t MODE_IN_PLACE = 0x10000000;

struct SyncPoint {
    LinkedListNode link;
    uint32_t offset; // PCM samples
    char* name;      // a 256-byte buffer, or null
    int owner;
    int index;
};

struct SentenceEntry {
    int32_t subsound;
    uint32_t length;
};

class SoundI {
public:
    SoundI();
    virtual ~SoundI();

    // clang-format off
    virtual bool   isStream() const { return false; }
    virtual const unsigned char* sampleData() const { return nullptr; } // PCM frame 0 the mixer reads, or null
    virtual Result release(bool freeMemory);
    virtual Result lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1, uint32_t* length2);
    virtual Result unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2);
    virtual Result setMode(uint32_t mode);
    virtual void   detachShared(SoundI*) {} // a stream's entry lets go of its instance and buffer
    virtual void   adoptCodec(Codec* codec) { m_codec = codec; } // with every channel sample
    virtual int    channelSampleCount() const { return 0; }   // mono samples of a container
    virtual SoundI* channelSample(int) const { return nullptr; }

    virtual Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority) const;
    virtual Result setVariations(float frequency, float volume, float pan);
    Result getVariations(float* frequency, float* volume, float* pan) const;
    virtual Result set3DMinMaxDistance(float minimum, float maximum);
    Result get3DMinMaxDistance(float* minimum, float* maximum) const;
    virtual Result set3DConeSettings(float inside, float outside, float outsideVolume);
    Result get3DConeSettings(float* inside, float* outside, float* outsideVolume) const;
    Result set3DCustomRolloff(const float* points, int count);   // three floats a point
    Result setSubSound(int index, SoundI* sound);
    Result getSubSound(int index, SoundI** sound);  // a shared player is switched to the index
    Result setSubSoundSentence(const int* list, int count);
    Result getName(char* buffer, int length) const;
    Result setName(const char* name);
    Result getLength(uint32_t* length, uint32_t unit) const;
    Result getFormat(uint32_t* codecType, uint32_t* format, int* channels, int* bits) const;
    Result getNumSubSounds(int* count) const;
    Result getNumTags(int* count, int* updated) const;
    Result getTag(const char* name, int index, MetadataTagInfo* tag);
    Result readData(void* buffer, uint32_t length, uint32_t* read);
    Result seekData(uint32_t pcm);
    Result getMode(uint32_t* mode) const;
    virtual Result setLoopCount(int count);
    Result getLoopCount(int* count) const;
    virtual Result setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
    Result getLoopPoints(uint32_t* start, uint32_t startUnit, uint32_t* end, uint32_t endUnit) const;
    Result setSoundGroup(SoundGroupI* group);
    Result getSoundGroup(SoundGroupI** group) const;
    Result getNumSyncPoints(int* count) const;
    Result getSyncPoint(int index, SyncPoint** point) const;
    Result getSyncPointInfo(const SyncPoint* point, char* name, int length, uint32_t* offset, uint32_t unit) const;
    Result addSyncPoint(uint32_t offset, uint32_t unit, const char* name, SyncPoint** point, int owner, bool renumber);
    Result deleteSyncPoint(SyncPoint* point);
    void   renumberSyncPoints();
    Result readIntoSample(uint32_t start, uint32_t length, uint32_t* samplesRead);
    Result zeroSample(uint32_t start, uint32_t length);
    Result seekCodec(int subsound, uint32_t pcm);
    Result setSubSoundTable(int count);       // the table of count empty entries
    uint32_t subSoundLength(int index) const; // an entry's length; a shared player's from the codec
    void   releaseSubSounds();                // releases every entry and frees the table
    void   waitUntilIdle();                   // no load, read or loader callback under way
    void   answerFor(SoundI* owner);          // this sample and its channel samples report owner while they play
    // clang-format on

    LinkedListNode m_systemLink;
    LinkedListNode m_groupLink;
    uint32_t m_codecType = 0;
    uint32_t m_format = 0;
    uint32_t m_mode = 0;
    char* m_name = nullptr;
    uint32_t m_length = 0;
    uint32_t m_lengthBytes = 0;
    int m_channels = 1;
    uint32_t m_channelMask = 0;
    uint32_t m_loopStart = 0;
    uint32_t m_loopLength = 0;
    int m_loopCount = -1;
    float m_defaultVolume = 1.0f;
    float m_defaultFrequency = 44100.0f;
    float m_defaultPan = 0.0f;
    int m_defaultPriority = 128;
    float m_frequencyVariation = 0, m_volumeVariation = 0, m_panVariation = 0;
    float m_minDistance = 1.0f, m_maxDistance = 10000.0f;
    float m_coneInside = 360.0f, m_coneOutside = 360.0f, m_coneOutsideVolume = 1.0f;
    const float* m_rolloffPoints = nullptr;
    int m_rolloffCount = 0;
    uint32_t m_readPosition = 0;
    std::atomic<uint32_t> m_marks = 0; // 1 busy reading, 32 released
    Codec* m_codec = nullptr;
    SoundI** m_subSounds = nullptr;
    int m_subSoundCount = 0;
    int m_subSoundsFilled = 0;
    SoundI* m_parent = nullptr;
    SoundI* m_sharedPlayer = nullptr; // every entry of the table, when the subsounds share one
    bool m_isSharedPlayer = false;    // freed by its parent, never by its own release
    int m_subSoundIndex = 0;
    SentenceEntry* m_sentence = nullptr;
    int m_sentenceCount = 0;
    SystemI* m_system = nullptr;
    int64_t m_memoryUsed = 0;
    void* m_userData = nullptr;
    std::atomic<int> m_openState = 0;
    AsyncRecord* m_async = nullptr; // the non-blocking record, freed with the sound
    SoundGroupI* m_soundGroup = nullptr;
    Result (*m_pcmRead)(SoundI* sound, void* data, uint32_t bytes) = nullptr;
    Result (*m_pcmSetPosition)(SoundI* sound, int subsound, uint32_t position,
                               uint32_t unit) = nullptr;
    SoundI* m_ownerSound = nullptr; // what channels report while this plays; null: the usual sound

    // Milliseconds, PCM samples or PCM bytes as PCM samples; 25 for other units.
    Result toSamples(uint32_t value, uint32_t unit, uint32_t* samples) const;

private:
    uint32_t chunkBytes() const;
    bool sharedEntryFormat(int index, CodecWaveFormat* format) const;
    Result checkSentenceEntry(int index);
    void followSentenceChange(int index, uint32_t oldLength, uint32_t newLength);
    void freeSyncPoints();
    void forgetOwners();

    LinkedListNode m_syncPoints;
    LinkedListNode m_ownerLink; // in the owner's m_heirs while m_ownerSound is set
    LinkedListNode m_heirs;     // the samples that report this sound
    bool m_haveSentinels = false;
    int m_syncPointCount = 0;
};

constexpr int SAMPLE_MAX_CHANNELS = 16;
constexpr uint32_t SAMPLE_SCRATCH_BYTES = 16384;

// Every in-memory sample. A container holds one mono sample per channel and shows them
// interleaved through the system's 16384-byte scratch buffer: lock copies the channels in,
// unlock copies them back, and the sound loading lock is held from one to the other.
class Sample : public SoundI {
public:
    ~Sample() override;

    // clang-format off
    Result release(bool freeMemory) override;
    Result lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1, uint32_t* length2) override;
    Result unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) override;
    Result setDefaults(float frequency, float volume, float pan, int priority) override;
    Result setVariations(float frequency, float volume, float pan) override;
    Result set3DMinMaxDistance(float minimum, float maximum) override;
    Result set3DConeSettings(float inside, float outside, float outsideVolume) override;
    Result setMode(uint32_t mode) override;
    Result setLoopCount(int count) override;
    Result setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) override;
    virtual Result lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1, uint32_t* length2);
    virtual Result unlockData(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2);
    virtual Result setDataPointer(void* data);
    void   adoptCodec(Codec* codec) override;
    // Makes this sample a container of the channel samples (owned from now on).
    Result attachChannels(SoundI* const* samples, int count);
    int    channelSampleCount() const override { return m_channelSampleCount; }
    SoundI* channelSample(int index) const override { return index >= 0 && index < m_channelSampleCount ? m_channelSamples[index] : nullptr; }
    // clang-format on

private:
    Result copyChannels(bool intoScratch);

    int m_channelSampleCount = 0;
    SoundI* m_channelSamples[SAMPLE_MAX_CHANNELS] = {};
    unsigned char* m_scratch = nullptr;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockLength = 0;
    bool m_loadingLockHeld = false;
};

class SampleSoftware : public Sample {
public:
    ~SampleSoftware() override;

    // clang-format off
    Result release(bool freeMemory) override;
    Result lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1, uint32_t* length2) override;
    Result unlockData(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) override;
    Result setDataPointer(void* data) override;
    Result setMode(uint32_t mode) override;
    // Builds the sample memory for length samples: guard bytes on both sides, data 16-byte aligned.
    Result allocate(uint32_t format, int channels, uint32_t length, uint32_t mode);
    void   updateLoopGuard();
    void   restoreLoopGuard();
    unsigned char* data() const { return m_data; }
    const unsigned char* sampleData() const override { return m_data; }
    uint32_t dataBytes() const { return m_dataBytes; }
    uint32_t guardBytes() const { return m_guardBytes; }
    bool   guardInline() const { return m_guardSave == m_inlineGuard; }
    // clang-format on

private:
    uint32_t loopEndBytes() const;

    unsigned char* m_data = nullptr;
    unsigned char* m_block = nullptr;
    unsigned char* m_guardSave = nullptr;
    unsigned char m_inlineGuard[8] = {};
    uint32_t m_dataBytes = 0;
    uint32_t m_guardBytes = 0;
    bool m_guardSaved = false;
};

} // namespace Smx
