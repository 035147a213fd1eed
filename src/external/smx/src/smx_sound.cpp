/*
 * Holds the state of a sound that channels play from: default playback values, mode bits, loop
 * range, named sync points, and a table of subsounds that a sentence can chain into one length.
 * SoundI keeps that state and moves codec data into sample memory through the lock and unlock
 * pair. Sample either spreads those calls over per-channel samples through an interleaving scratch
 * buffer or passes them to lockData, which SampleSoftware answers with its own block and a guard
 * after the loop end. Subsounds may share the parent's codec, so m_parent and release order decide
 * who frees it.
 */
#include "external/smx/src/smx_sound.h"

#include "external/smx/src/smx_async.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_codec_wav.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

constexpr uint32_t CHUNK_BYTES = 16384;

// The cast is unchecked, so this is only for nodes of m_syncPoints, whose owner addSyncPoint sets
// to the SyncPoint.
SyncPoint* PointOf(LinkedListNode* node) {
    return static_cast<SyncPoint*>(node->owner);
}

} // namespace

// A release waits for a load or read under way, and for the loader's callback unless it is
// that callback releasing the sound.
void SoundI::waitUntilIdle() {
    // When the callback itself releases the sound, waiting for MARK_IN_CALLBACK would never end,
    // so the mark is dropped before the first loop.
    if (AsyncCallbackRunsFor(this)) {
        AsyncCallbackReleased();
        m_marks.fetch_and(~MARK_IN_CALLBACK);
    }
    while (m_marks & MARK_IN_CALLBACK)
        OsSleep(2);
    // Open states 0 and 2 let a release go on. readData keeps MARK_BUSY up while it runs, so this
    // loop also waits for such a read.
    while ((m_openState != 0 && m_openState != 2) || (m_marks & MARK_BUSY))
        OsSleep(2);
}

// A list holds nodes, not sounds; the owner set here is how a walk gets back to the object, as
// forgetOwners does with m_heirs.
SoundI::SoundI() {
    m_systemLink.owner = this;
    m_groupLink.owner = this;
    m_ownerLink.owner = this;
}

// Repeats the cut that release() makes, so that a sound deleted without release() leaves no
// m_ownerSound pointing at it.
SoundI::~SoundI() {
    forgetOwners();
}

// The old link goes first, so a sound stands in at most one m_heirs list. Naming the sound itself
// as owner means having none. Channel samples get the same owner, so a container and its parts
// report alike.
void SoundI::answerFor(SoundI* owner) {
    m_ownerLink.removeNode();
    m_ownerSound = owner == this ? nullptr : owner;
    if (m_ownerSound)
        m_ownerLink.addBefore(&m_ownerSound->m_heirs);
    for (int i = 0; i < channelSampleCount(); ++i)
        if (SoundI* sample = channelSample(i))
            sample->answerFor(owner);
}

// Samples that report this sound go back to reporting their own once it is gone, so no
// channel can hand out a freed sound.
void SoundI::forgetOwners() {
    m_ownerLink.removeNode();
    m_ownerSound = nullptr;
    // Each pass unlinks the first heir, so the head is read afresh until the list is empty.
    while (!m_heirs.isEmpty()) {
        SoundI* heir = static_cast<SoundI*>(m_heirs.next->owner);
        heir->m_ownerLink.removeNode();
        heir->m_ownerSound = nullptr;
    }
}

// The base has no memory to hand out: it nulls the outputs and refuses. Both lockData versions
// call it for the clearing alone, so a refusal from them leaves null pointers behind.
Result SoundI::lock(uint32_t, uint32_t, void** pointer1, void** pointer2, uint32_t* length1,
                    uint32_t* length2) {
    if (pointer1)
        *pointer1 = nullptr;
    if (pointer2)
        *pointer2 = nullptr;
    if (length1)
        *length1 = 0;
    if (length2)
        *length2 = 0;
    return ResultUnsupported;
}

Result SoundI::unlock(void*, void*, uint32_t, uint32_t) {
    return ResultUnsupported;
}

// Volume, pan and priority are clamped rather than refused: a volume of 1.5 is stored as 1. The
// frequency is taken as given, which is why the conversions to milliseconds guard against zero.
Result SoundI::setDefaults(float frequency, float volume, float pan, int priority) {
    m_defaultFrequency = frequency;
    m_defaultVolume = std::clamp(volume, 0.0f, 1.0f);
    m_defaultPan = std::clamp(pan, -1.0f, 1.0f);
    m_defaultPriority = std::clamp(priority, 0, 256);
    return ResultOk;
}

Result SoundI::getDefaults(float* frequency, float* volume, float* pan, int* priority) const {
    if (frequency)
        *frequency = m_defaultFrequency;
    if (volume)
        *volume = m_defaultVolume;
    if (pan)
        *pan = m_defaultPan;
    if (priority)
        *priority = m_defaultPriority;
    return ResultOk;
}

// A negative argument keeps the present variation, so one can be changed alone: (-1, 0.2, -1)
// touches only the volume's.
Result SoundI::setVariations(float frequency, float volume, float pan) {
    if (frequency >= 0)
        m_frequencyVariation = frequency;
    if (volume >= 0)
        m_volumeVariation = volume;
    if (pan >= 0)
        m_panVariation = pan;
    return ResultOk;
}

Result SoundI::getVariations(float* frequency, float* volume, float* pan) const {
    if (frequency)
        *frequency = m_frequencyVariation;
    if (volume)
        *volume = m_volumeVariation;
    if (pan)
        *pan = m_panVariation;
    return ResultOk;
}

// The negated comparisons also refuse NaN, which a plain minimum < 0 test would let through. Equal
// distances are accepted.
Result SoundI::set3DMinMaxDistance(float minimum, float maximum) {
    if (!(minimum >= 0) || !(minimum <= maximum))
        return ResultInvalidParam;
    m_minDistance = minimum;
    m_maxDistance = maximum;
    return ResultOk;
}

Result SoundI::get3DMinMaxDistance(float* minimum, float* maximum) const {
    if (minimum)
        *minimum = m_minDistance;
    if (maximum)
        *maximum = m_maxDistance;
    return ResultOk;
}

Result SoundI::set3DConeSettings(float inside, float outside, float outsideVolume) {
    m_coneInside = std::clamp(inside, 0.0f, 360.0f);
    m_coneOutside = std::clamp(outside, 0.0f, 360.0f);
    m_coneOutsideVolume = std::clamp(outsideVolume, 0.0f, 1.0f);
    return ResultOk;
}

Result SoundI::get3DConeSettings(float* inside, float* outside, float* outsideVolume) const {
    if (inside)
        *inside = m_coneInside;
    if (outside)
        *outside = m_coneOutside;
    if (outsideVolume)
        *outsideVolume = m_coneOutsideVolume;
    return ResultOk;
}

// Points are triples of floats: distance, volume and a third value not looked at here. From the
// second point on, distances must rise strictly and volumes lie in 0..1. The array is kept by
// pointer, not copied, so it must outlive its use by the sound. A count of 0 stores an empty
// curve.
Result SoundI::set3DCustomRolloff(const float* points, int count) {
    if (count < 0 || (count && !points))
        return ResultInvalidParam;
    for (int i = 1; i < count; ++i) {
        const float distance = points[i * 3], volume = points[i * 3 + 1];
        if (!(distance > points[(i - 1) * 3]) || !(volume >= 0 && volume <= 1))
            return ResultInvalidParam;
    }
    m_rolloffPoints = points;
    m_rolloffCount = count;
    return ResultOk;
}

// The table is made once: a second call is refused while one exists, and a count of 0 leaves the
// sound without one. The slots start as null.
Result SoundI::setSubSoundTable(int count) {
    if (count < 0 || m_subSounds)
        return ResultInvalidParam;
    if (!count)
        return ResultOk;
    m_subSounds =
        static_cast<SoundI**>(Pool().AllocZeroed(uint32_t(sizeof(SoundI*)) * uint32_t(count)));
    if (!m_subSounds)
        return ResultMemory;
    m_subSoundCount = count;
    return ResultOk;
}

// The player shared by every entry shows only the subsound it is switched to: an entry's
// own description comes from the codec.
bool SoundI::sharedEntryFormat(int index, CodecWaveFormat* format) const {
    return m_sharedPlayer && m_subSounds[index] == m_sharedPlayer && m_codec &&
           m_codec->getWaveFormat(index, format) == ResultOk;
}

// An empty slot, an index outside the table and a length the codec does not know all count as 0,
// so the sum over a sentence needs no special cases.
uint32_t SoundI::subSoundLength(int index) const {
    if (index < 0 || index >= m_subSoundCount || !m_subSounds[index])
        return 0;
    CodecWaveFormat format = {};
    if (sharedEntryFormat(index, &format))
        return format.lengthPcm == SOUND_UNKNOWN_LENGTH ? 0 : format.lengthPcm;
    return m_subSounds[index]->m_length;
}

// An entry a sentence may hold: the same kind, mixing, format and channel count as this
// sound; an empty parent that is no stream takes them from its first filled entry.
Result SoundI::checkSentenceEntry(int index) {
    const SoundI* entry = m_subSounds[index];
    if (!entry)
        return ResultOk;
    if (entry->isStream() != isStream() ||
        (entry->m_mode & MODE_HARDWARE) != (m_mode & MODE_HARDWARE))
        return ResultSubsoundMismatch;
    if (!(entry->m_mode & MODE_SOFTWARE) && !entry->isStream())
        return ResultNeedsSoftware;
    CodecWaveFormat shared = {};
    const bool fromCodec = sharedEntryFormat(index, &shared);
    const uint32_t format = fromCodec ? shared.format : entry->m_format;
    const int channels = fromCodec ? shared.channels : entry->m_channels;
    // Once adopted, these values are what the later entries of the same sentence are compared
    // with. A stream parent does not adopt: its entries have to match what it already has.
    if (!isStream() && !m_format) {
        // An empty parent would play at the 44100 Hz default: the entries' rate is its own.
        m_format = format;
        m_channels = channels;
        m_defaultFrequency = entry->m_defaultFrequency;
    }
    return format != m_format || channels != m_channels ? ResultFormat : ResultOk;
}

// A new entry of a software sentence moves every channel playing it: its loop spans the
// new total, and a change before the entry now playing shifts its position.
void SoundI::followSentenceChange(int index, uint32_t oldLength, uint32_t newLength) {
    // Only a software PCM sample with a sentence of non-zero length goes on. The length test also
    // keeps m_length - 1 below from wrapping.
    if (!m_system || isStream() || !(m_mode & MODE_SOFTWARE) || m_format < FORMAT_PCM8 ||
        m_format > FORMAT_PCMFLOAT || !m_sentence || !m_length)
        return;
    for (LinkedListNode* node = m_system->m_playingChannels.next;
         node != &m_system->m_playingChannels; node = node->next) {
        ChannelI* channel = static_cast<ChannelI*>(node->owner);
        if (channel->playedSound() != this)
            continue;
        channel->setLoopPoints(0, UNIT_PCM, m_length - 1, UNIT_PCM);
        const ChannelImpl* voice = channel->m_voiceCount > 0 ? channel->m_voices[0] : nullptr;
        const int current = voice ? voice->m_subSoundIndex : 0;
        bool before = false;
        // current is a place in the sentence, not a subsound index. The position needs a shift
        // only if the changed subsound occurs at an earlier place.
        for (int i = 0; i < current && i < m_sentenceCount; ++i)
            before = before || m_sentence[i].subsound == index;
        uint32_t position = 0;
        // At sample 5000, an earlier entry shrinking from 1000 to 400 moves the channel to 4400,
        // the same spot within the entry it plays. The sum is 64-bit because the difference can be
        // negative.
        if (before && channel->getPosition(&position, UNIT_PCM) == ResultOk)
            channel->setPosition(uint32_t(int64_t(position) + int64_t(newLength) - oldLength),
                                 UNIT_PCM);
    }
}

// Fills a slot or, with null, empties it; release() empties a parent's slot this way. All refusals
// come before the first change. A sound that already has a parent is refused, so it cannot be put
// in a second slot.
Result SoundI::setSubSound(int index, SoundI* sound) {
    if (index < 0 || index >= m_subSoundCount)
        return ResultInvalidParam;
    if (sound && sound->m_parent)
        return ResultSubsoundHasParent;
    if (m_sharedPlayer)
        return ResultSubsoundShared;
    // Without a sentence no match is asked for here; checkSentenceEntry makes the comparison when
    // one is set later.
    if (sound && m_sentence) {
        if (sound->isStream() != isStream() ||
            (sound->m_mode & MODE_HARDWARE) != (m_mode & MODE_HARDWARE))
            return ResultSubsoundMismatch;
        if (sound->m_format != m_format || sound->m_channels != m_channels)
            return ResultFormat;
        if (!(sound->m_mode & MODE_SOFTWARE) && !sound->isStream())
            return ResultNeedsSoftware;
    }
    SystemI* system = m_system;
    const bool streamActive =
        isStream() && (m_marks & (MARK_STREAM_ACTIVE | MARK_STREAM_PLAYING)) != 0;
    // Both guards last until the return, so the slot, the lengths and the total change under them
    // as one step. The first depends on a stream being active or playing, the second on a software
    // sample.
    CritGuard update(system ? system->streamUpdateLock() : nullptr, streamActive);
    CritGuard dsp(system ? system->m_dspLock : nullptr, !isStream() && (m_mode & MODE_SOFTWARE));
    // The old length is needed for the position shift and must be read before the slot is
    // overwritten. Below, the old entry's own owner is preferred to the entry, which keeps the
    // chain one deep: if B replaced A, then C replacing B reports A.
    SoundI* old = m_subSounds[index];
    const uint32_t oldLength = subSoundLength(index);
    // The new entry plays on as the one it replaces, as far as channels report.
    if (sound && old && !sound->isStream())
        sound->answerFor(old->m_ownerSound ? old->m_ownerSound : old);
    if (old) {
        // A sample entry lets go of the shared codec before m_parent is cleared. release() frees a
        // codec unless the parent holds the same one, so a detached entry that kept the pointer
        // would free the codec still in use here.
        if (old->m_codec == m_codec && !old->isStream())
            old->m_codec = nullptr;
        old->m_parent = nullptr;
        --m_subSoundsFilled;
    }
    if (sound && !sound->isStream() && m_codec && sound->m_codec != m_codec) {
        // The entry reads through this sound's codec from now on; the one it brought was its
        // own and would have nobody left to free it.
        if (sound->m_codec)
            sound->m_codec->release();
        sound->adoptCodec(m_codec);
    }
    uint32_t newLength = 0;
    if (sound) {
        sound->m_subSoundIndex = index;
        sound->m_parent = this;
        newLength = sound->m_length;
        ++m_subSoundsFilled;
    }
    m_subSounds[index] = sound;
    // Every place that names the index takes the new length. A sentence 0, 1, 0 with lengths 100,
    // 50, 100 totals 250; replacing subsound 0 by one of 80 samples gives 210. The loop is reset
    // to the whole total, so earlier loop points are lost.
    if (m_sentence) {
        uint32_t total = 0;
        for (int i = 0; i < m_sentenceCount; ++i) {
            if (m_sentence[i].subsound == index)
                m_sentence[i].length = newLength;
            total += m_sentence[i].length;
        }
        m_length = total;
        m_loopStart = 0;
        m_loopLength = total;
        followSentenceChange(index, oldLength, newLength);
    }
    if (isStream() && sound)
        m_marks.fetch_or(MARK_SENTENCE_CHANGED);
    return ResultOk;
}

// A stream entry is switched to index before it is handed out, since one player can stand in
// several slots and would otherwise show the subsound selected last. If the switch fails, *sound
// stays null.
Result SoundI::getSubSound(int index, SoundI** sound) {
    if (!sound)
        return ResultInvalidParam;
    *sound = nullptr;
    if (index < 0 || index >= m_subSoundCount)
        return ResultInvalidParam;
    SoundI* entry = m_subSounds[index];
    if (entry && entry->isStream())
        if (const Result result = static_cast<StreamSound*>(entry)->selectSubSound(index))
            return result;
    *sound = entry;
    return ResultOk;
}

// A null list means entries 0 to count - 1; there an index past the table is accepted and adds
// length 0, while a listed one is refused. A null list with count 0 drops the sentence and sets
// the length to 0, whereas a list with count 0 is refused.
Result SoundI::setSubSoundSentence(const int* list, int count) {
    if (!m_subSounds || (list && !count) || count < 0)
        return ResultInvalidParam;
    if (!(m_mode & MODE_SOFTWARE) && !isStream())
        return ResultNeedsSoftware;
    // Every entry is checked, listed or taken in index order: one buffer plays them back to back.
    // A refusal leaves the format an empty parent took from its first entry as it was.
    const uint32_t format = m_format;
    const int channels = m_channels;
    const float frequency = m_defaultFrequency;
    for (int i = 0; i < count; ++i) {
        const int index = list ? list[i] : i;
        Result result = ResultOk;
        if (index >= 0 && index < m_subSoundCount)
            result = checkSentenceEntry(index);
        else if (list)
            result = ResultInvalidParam;
        if (result != ResultOk) {
            m_format = format;
            m_channels = channels;
            m_defaultFrequency = frequency;
            return result;
        }
    }
    // The new array is allocated before the lock is taken and before the old one is freed, so
    // running out of memory leaves the previous sentence in place.
    SentenceEntry* sentence = nullptr;
    if (count) {
        sentence = static_cast<SentenceEntry*>(
            Pool().AllocZeroed(uint32_t(sizeof(SentenceEntry)) * uint32_t(count)));
        if (!sentence)
            return ResultMemory;
    }
    SystemI* system = m_system;
    CritGuard update(system ? system->streamUpdateLock() : nullptr);
    // Subsounds 0 and 1 of 100 and 50 samples, listed as 1, 0, 1, give 50 + 100 + 50 = 200, and
    // the loop spans samples 0 to 199.
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        sentence[i].subsound = list ? list[i] : i;
        sentence[i].length = subSoundLength(sentence[i].subsound);
        total += sentence[i].length;
    }
    if (m_sentence)
        Pool().Free(m_sentence);
    m_sentence = sentence;
    m_sentenceCount = count;
    m_length = total;
    m_loopStart = 0;
    m_loopLength = total;
    if (isStream())
        static_cast<StreamSound*>(this)->followSentence();
    return ResultOk;
}

// A low-memory sound stores no name yet reports success. The buffer is allocated on the first call
// and reused, so later names cannot fail for memory. A null name is stored as an empty one.
Result SoundI::setName(const char* name) {
    if (m_mode & MODE_LOW_MEMORY)
        return ResultOk;
    if (!m_name && !(m_name = static_cast<char*>(Pool().AllocZeroed(SOUND_NAME_BYTES))))
        return ResultMemory;
    FmStrncpy(m_name, name ? name : "", SOUND_NAME_BYTES - 1);
    m_name[SOUND_NAME_BYTES - 1] = 0;
    return ResultOk;
}

// A sound without a stored name answers with the text "(null)" and ResultOk, so the result alone
// does not tell whether it has one.
Result SoundI::getName(char* buffer, int length) const {
    if (!buffer || length <= 0)
        return ResultInvalidParam;
    const char* source = m_name ? m_name : "(null)";
    const int bytes = length < int(SOUND_NAME_BYTES) ? length : int(SOUND_NAME_BYTES);
    FmStrncpy(buffer, source, size_t(bytes));
    return ResultOk;
}

Result SoundI::getLength(uint32_t* length, uint32_t unit) const {
    if (!length)
        return ResultInvalidParam;
    switch (unit) {
    case UNIT_PCM:
        *length = m_length;
        return ResultOk;
    // 44100 samples at 44100 Hz give 1000. The product is 64-bit because m_length * 1000 passes 32
    // bits beyond 4294967 samples, about 97 seconds at that rate. The cast in the test catches
    // rates between 0 and 1, which would truncate to a zero divisor.
    case UNIT_MS:
        if (!m_defaultFrequency || m_length == SOUND_UNKNOWN_LENGTH ||
            uint32_t(m_defaultFrequency) == 0)
            *length = SOUND_UNKNOWN_LENGTH;
        else
            *length = uint32_t(uint64_t(m_length) * 1000 / uint32_t(m_defaultFrequency));
        return ResultOk;
    // A compressed sample is counted at two bytes per sample and channel, so 1000 stereo samples
    // give 4000, whatever its coded data takes up.
    case UNIT_PCM_BYTES:
        if (m_length == SOUND_UNKNOWN_LENGTH)
            *length = SOUND_UNKNOWN_LENGTH;
        else if (m_mode & MODE_COMPRESSED_SAMPLE)
            *length = uint32_t(uint64_t(m_length) * uint32_t(m_channels) * 2);
        else
            SamplesToBytes(m_length, m_channels, m_format, length);
        return ResultOk;
    case UNIT_SENTENCE:
        *length = uint32_t(m_sentenceCount);
        return ResultOk;
    default:
        if (!m_codec)
            return ResultInvalidParam;
        return m_codec->getLength(length, unit);
    }
}

Result SoundI::getFormat(uint32_t* codecType, uint32_t* format, int* channels, int* bits) const {
    if (codecType)
        *codecType = m_codecType;
    if (format)
        *format = m_format;
    if (channels)
        *channels = m_channels;
    if (bits) {
        uint32_t b = 0;
        BitsPerSample(m_format, &b);
        *bits = int(b);
    }
    return ResultOk;
}

Result SoundI::getNumSubSounds(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_subSoundCount;
    return ResultOk;
}

// Either pointer may be null, but not both. The counts are zeroed before the codec is asked, so a
// sound without tags reports 0 with success, where getTag reports ResultTagNotFound.
Result SoundI::getNumTags(int* count, int* updated) const {
    if (!count && !updated)
        return ResultInvalidParam;
    if (count)
        *count = 0;
    if (updated)
        *updated = 0;
    if (!m_codec || !m_codec->tags())
        return ResultOk;
    return m_codec->tags()->getNumTags(count, updated);
}

Result SoundI::getTag(const char* name, int index, MetadataTagInfo* tag) {
    if (!m_codec || !m_codec->tags())
        return ResultTagNotFound;
    return m_codec->tags()->getTag(name, index, tag);
}

// Sizes one read so that it ends on a codec block: with blocks of 36 bytes, 16384 / 36 * 36 =
// 16380. A block above CHUNK_BYTES is returned whole. With a subsound table the block size is that
// of the subsound the codec now stands at, otherwise that of entry 0.
uint32_t SoundI::chunkBytes() const {
    CodecWaveFormat format = {};
    uint32_t block = 0;
    if (m_codec && m_codec->getWaveFormat(m_subSoundCount ? m_codec->m_currentSubsound : 0,
                                          &format) == ResultOk)
        block = format.blockAlign > 0 ? uint32_t(format.blockAlign) : 0;
    if (!block)
        return CHUNK_BYTES;
    if (block > CHUNK_BYTES)
        return block;
    return CHUNK_BYTES / block * block;
}

// start and length are samples, or raw bytes for a compressed sample, and samplesRead uses the
// same measure. ResultEndOfData is returned together with the count read, so a caller must tell it
// from the other failures, which leave the count at 0.
Result SoundI::readIntoSample(uint32_t start, uint32_t length, uint32_t* samplesRead) {
    if (samplesRead)
        *samplesRead = 0;
    if (!m_codec)
        return ResultPluginMissing;
    m_readPosition = start;
    const bool compressed = m_mode & MODE_COMPRESSED_SAMPLE;
    uint32_t offset = start, remaining = length;
    if (!compressed) {
        SamplesToBytes(start, m_channels, m_format, &offset);
        SamplesToBytes(length, m_channels, m_format, &remaining);
    }
    const uint32_t chunk = chunkBytes();
    uint32_t total = 0;
    Result last = ResultOk;
    while (remaining) {
        const uint32_t want = remaining < chunk ? remaining : chunk;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        // The result is not tested; null pointers stand for a refused lock. A lock that wraps
        // yields two spans, filled in order so that the codec's data runs on from the first into
        // the second.
        lock(offset, want, &p1, &p2, &l1, &l2);
        if (!p1 && !p2) {
            unlock(p1, p2, l1, l2);
            return ResultLockFailed;
        }
        uint32_t got = 0, got2 = 0;
        last = m_codec->read(p1, l1, &got);
        if ((last == ResultOk) && p2 && l2)
            last = m_codec->read(p2, l2, &got2);
        unlock(p1, p2, l1, l2);
        if (last != ResultOk && last != ResultEndOfData)
            return last;
        // The loop advances by what arrived, not by what was wanted, so a short read is continued
        // right after its last byte. A read of nothing ends the loop, which would otherwise repeat
        // the same request.
        total += got + got2;
        offset += got + got2;
        remaining -= got + got2 < remaining ? got + got2 : remaining;
        if (last == ResultEndOfData || !(got + got2))
            break;
    }
    if (samplesRead) {
        if (compressed)
            *samplesRead = total;
        else
            BytesToSamples(total, m_channels, m_format, samplesRead);
    }
    return last;
}

// Clears a range of samples chunk by chunk. The first refused lock ends it, with the chunks before
// it already cleared.
Result SoundI::zeroSample(uint32_t start, uint32_t length) {
    uint32_t offset = 0, remaining = 0;
    SamplesToBytes(start, m_channels, m_format, &offset);
    SamplesToBytes(length, m_channels, m_format, &remaining);
    while (remaining) {
        const uint32_t want = remaining < CHUNK_BYTES ? remaining : CHUNK_BYTES;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        if (const Result result = lock(offset, want, &p1, &p2, &l1, &l2))
            return result;
        if (p1)
            std::memset(p1, 0, l1);
        if (p2)
            std::memset(p2, 0, l2);
        unlock(p1, p2, l1, l2);
        offset += want;
        remaining -= want;
    }
    return ResultOk;
}

// The codec may land elsewhere than asked, so the position is read back, and that value goes to
// m_pcmSetPosition and m_readPosition. The callback runs even when the seek failed; the seek's own
// result is what the caller gets.
Result SoundI::seekCodec(int subsound, uint32_t pcm) {
    if (!m_codec || !m_codec->m_state.file)
        return ResultCannotSeek;
    const Result result = m_codec->setPosition(subsound, pcm, UNIT_PCM);
    uint32_t position = pcm;
    m_codec->getPosition(&position, UNIT_PCM);
    if (m_pcmSetPosition)
        m_pcmSetPosition(this, subsound, position, UNIT_PCM);
    m_readPosition = position;
    return result;
}

// Stays within the codec's current subsound. A codec with a reset hook has it called before the
// seek, so that the seek has the last word on the position.
Result SoundI::seekData(uint32_t pcm) {
    if (!m_codec)
        return ResultPluginMissing;
    if (m_codec->m_description.reset)
        m_codec->m_description.reset(&m_codec->m_state);
    return seekCodec(m_codec->m_currentSubsound, pcm);
}

// Reads from wherever the codec stands, so seekData decides the start. *read holds the bytes
// delivered before an error as well, and ResultEndOfData can come with a partly filled buffer.
Result SoundI::readData(void* buffer, uint32_t length, uint32_t* read) {
    if (read)
        *read = 0;
    if (!m_codec)
        return ResultPluginMissing;
    if (!buffer)
        return ResultInvalidParam;
    if (!m_codec->m_state.file)
        return ResultNoCodec;
    // waitUntilIdle loops while this mark is set, so a release on another thread waits for the
    // read. m_pcmRead is called with the mark up and must therefore not release the sound itself.
    m_marks.fetch_or(MARK_BUSY);
    const uint32_t chunk = chunkBytes();
    uint32_t total = 0;
    Result last = ResultOk;
    while (total < length) {
        const uint32_t want = length - total < chunk ? length - total : chunk;
        uint32_t got = 0;
        char* at = static_cast<char*>(buffer) + total;
        // A compressed sample takes its bytes straight from the codec's file, undecoded; otherwise
        // the codec's read delivers them.
        if (m_mode & MODE_COMPRESSED_SAMPLE)
            last = m_codec->m_state.file->read(at, 1, want, &got);
        else
            last = m_codec->read(at, want, &got);
        if (last != ResultOk && last != ResultEndOfData)
            break;
        if (m_pcmRead)
            m_pcmRead(this, at, got);
        total += got;
        uint32_t samples = 0;
        BytesToSamples(got, m_channels, m_format, &samples);
        m_readPosition = m_readPosition + samples > m_length ? m_length : m_readPosition + samples;
        if (last == ResultEndOfData || !got)
            break;
    }
    if (read)
        *read = total;
    m_marks.fetch_and(~MARK_BUSY);
    return last;
}

// A group of bits changes only if the argument names one of them, except for the top two below.
// Within the loop group off beats normal and normal beats bidirectional, so normal and
// bidirectional together leave normal alone.
Result SoundI::setMode(uint32_t mode) {
    const uint32_t loops = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI;
    if (mode & loops) {
        const uint32_t loop = (mode & MODE_LOOP_OFF)
                                  ? MODE_LOOP_OFF
                                  : ((mode & MODE_LOOP_NORMAL) ? MODE_LOOP_NORMAL : MODE_LOOP_BIDI);
        m_mode = (m_mode & ~loops) | loop;
    }
    auto replace = [&](uint32_t group) {
        if (mode & group)
            m_mode = (m_mode & ~group) | (mode & group);
    };
    if (mode & 0x40000)
        m_mode = (m_mode & ~0x80000u) | 0x40000;
    else if (mode & 0x80000)
        m_mode = (m_mode & ~0x40000u) | 0x80000;
    // Three bits that exclude one another: the one taken clears the other two, and the first
    // tested wins when several are passed.
    if (mode & 0x100000)
        m_mode = (m_mode & ~0x4200000u) | 0x100000;
    else if (mode & 0x200000)
        m_mode = (m_mode & ~0x4100000u) | 0x200000;
    else if (mode & 0x4000000)
        m_mode = (m_mode & ~0x300000u) | 0x4000000;
    // Unlike the groups above, these two bits are copied on every call, so an argument without
    // them clears them.
    m_mode = (m_mode & ~0xC0000000u) | (mode & 0xC0000000u);
    // A hardware sound keeps its 2-D or 3-D bit as it is. For the others 2-D wins when both are
    // passed.
    if (!(m_mode & MODE_HARDWARE)) {
        if (mode & MODE_2D)
            m_mode = (m_mode & ~MODE_3D) | MODE_2D;
        else if (mode & MODE_3D)
            m_mode = (m_mode & ~MODE_2D) | MODE_3D;
    }
    (void)replace;
    return ResultOk;
}

Result SoundI::getMode(uint32_t* mode) const {
    if (!mode)
        return ResultInvalidParam;
    *mode = m_mode;
    return ResultOk;
}

// Any non-zero count, negative ones included, selects the normal loop and so replaces a
// bidirectional one; 0 switches looping off.
Result SoundI::setLoopCount(int count) {
    if (const Result result = setMode(count ? MODE_LOOP_NORMAL : MODE_LOOP_OFF))
        return result;
    m_loopCount = count;
    return ResultOk;
}

Result SoundI::getLoopCount(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_loopCount;
    return ResultOk;
}

// 500 ms at a default frequency of 48000 gives 24000 samples. Units other than these three are
// refused, which setLoopPoints passes on as ResultFormat.
Result SoundI::toSamples(uint32_t value, uint32_t unit, uint32_t* samples) const {
    switch (unit) {
    case UNIT_PCM:
        *samples = value;
        return ResultOk;
    case UNIT_MS:
        *samples = uint32_t(double(value) * m_defaultFrequency * 0.001);
        return ResultOk;
    case UNIT_PCM_BYTES:
        return BytesToSamples(value, m_channels, m_format, samples);
    default:
        return ResultFormat;
    }
}

// The end is inclusive. In a sound of 1000 samples, 200 to 5000 becomes 200 to 999 with a length
// of 800. An end of 0 also means the last sample, and a start past the sound falls back to 0.
// Start must stay below end, so the shortest loop is two samples.
Result SoundI::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
    uint32_t first = 0, last = 0;
    if (toSamples(start, startUnit, &first) != ResultOk ||
        toSamples(end, endUnit, &last) != ResultOk)
        return ResultFormat;
    if (first >= m_length)
        first = 0;
    if (last >= m_length || !last)
        last = m_length ? m_length - 1 : 0;
    if (first >= last)
        return ResultInvalidParam;
    m_loopStart = first;
    m_loopLength = last - first + 1;
    return ResultOk;
}

// Gives back the inclusive end: a loop of 800 from sample 200 answers 999, which setLoopPoints
// would take again. Either pointer may be null, and its unit is then not checked.
Result SoundI::getLoopPoints(uint32_t* start, uint32_t startUnit, uint32_t* end,
                             uint32_t endUnit) const {
    auto convert = [&](uint32_t samples, uint32_t unit, uint32_t* out) -> Result {
        if (!out)
            return ResultOk;
        if (unit == UNIT_PCM)
            *out = samples;
        else if (unit == UNIT_MS)
            *out = m_defaultFrequency > 0 ? uint32_t(double(samples) * 1000.0 / m_defaultFrequency)
                                          : 0;
        else if (unit == UNIT_PCM_BYTES)
            SamplesToBytes(samples, m_channels, m_format, out);
        else
            return ResultFormat;
        return ResultOk;
    };
    const uint32_t last = m_loopStart + (m_loopLength ? m_loopLength - 1 : 0);
    if (const Result result = convert(m_loopStart, startUnit, start))
        return result;
    return convert(last, endUnit, end);
}

// Null means the system's master group. The old link is cut before the new one is made, because
// one node can stand in only one list.
Result SoundI::setSoundGroup(SoundGroupI* group) {
    if (!group && m_system)
        group = m_system->m_masterSoundGroup;
    m_groupLink.removeNode();
    if (group)
        m_groupLink.addBefore(&group->m_members);
    m_soundGroup = group;
    return ResultOk;
}

Result SoundI::getSoundGroup(SoundGroupI** group) const {
    if (!group)
        return ResultInvalidParam;
    *group = m_soundGroup;
    return ResultOk;
}

// Keeps the list sorted by offset; a point with the offset of an existing one goes after it. When
// points are added with renumber false, renumberSyncPoints has to run before their index fields
// are relied on.
Result SoundI::addSyncPoint(uint32_t offset, uint32_t unit, const char* name, SyncPoint** out,
                            int owner, bool renumber) {
    uint32_t pcm = 0;
    if (unit != UNIT_PCM && unit != UNIT_PCM_BYTES && unit != UNIT_MS)
        return ResultInvalidParam;
    toSamples(offset, unit, &pcm);
    SyncPoint* point = PoolNew<SyncPoint>();
    if (!point)
        return ResultMemory;
    point->link.owner = point;
    if (name) {
        point->name = static_cast<char*>(Pool().AllocZeroed(SOUND_NAME_BYTES));
        if (!point->name) {
            PoolDelete(point);
            return ResultMemory;
        }
        FmStrncpy(point->name, name, SOUND_NAME_BYTES - 1);
    }
    point->offset = pcm;
    point->owner = owner;
    // The list head is the fallback: inserting before it appends. With points at 100 and 300, a
    // new 200 goes before the 300 and a new 400 before the head.
    LinkedListNode* before = &m_syncPoints;
    for (LinkedListNode* node = m_syncPoints.next; node != &m_syncPoints; node = node->next)
        if (PointOf(node)->offset > pcm) {
            before = node;
            break;
        }
    point->link.addBefore(before);
    ++m_syncPointCount;
    if (renumber)
        renumberSyncPoints();
    if (out)
        *out = point;
    return ResultOk;
}

// The index fields of the points left are not renumbered here. getSyncPoint is unaffected, as it
// counts nodes instead of reading them.
Result SoundI::deleteSyncPoint(SyncPoint* point) {
    if (!point)
        return ResultInvalidParam;
    point->link.removeNode();
    if (point->name)
        Pool().Free(point->name);
    PoolDelete(point);
    --m_syncPointCount;
    return ResultOk;
}

void SoundI::renumberSyncPoints() {
    int index = 0;
    for (LinkedListNode* node = m_syncPoints.next; node != &m_syncPoints; node = node->next)
        PointOf(node)->index = index++;
}

Result SoundI::getNumSyncPoints(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_syncPointCount;
    return ResultOk;
}

// A sound without points answers ResultOk and a null point whatever the index, so callers must
// check the pointer too. One that has points refuses an index below 0 or past the last.
Result SoundI::getSyncPoint(int index, SyncPoint** point) const {
    if (!point)
        return ResultInvalidParam;
    *point = nullptr;
    for (LinkedListNode* node = m_syncPoints.next; node != &m_syncPoints; node = node->next)
        if (!index--) {
            *point = PointOf(node);
            return ResultOk;
        }
    return m_syncPointCount ? ResultInvalidParam : ResultOk;
}

// Name and offset can be asked for separately. The offset is stored in samples, so its
// milliseconds follow the present default frequency: sample 48000 is 1000 ms at 48000 Hz and 2000
// ms at 24000 Hz.
Result SoundI::getSyncPointInfo(const SyncPoint* point, char* name, int length, uint32_t* offset,
                                uint32_t unit) const {
    if (!point)
        return ResultInvalidParam;
    if (name && length > 0) {
        FmStrncpy(name, point->name ? point->name : "", size_t(length));
        name[length - 1] = 0;
    }
    if (!offset)
        return ResultOk;
    if (unit == UNIT_PCM)
        *offset = point->offset;
    else if (unit == UNIT_PCM_BYTES)
        SamplesToBytes(point->offset, m_channels, m_format, offset);
    else if (unit == UNIT_MS)
        *offset = m_defaultFrequency > 0
                      ? uint32_t(double(point->offset) * 1000.0 / m_defaultFrequency)
                      : 0;
    else
        return ResultFormat;
    return ResultOk;
}

void SoundI::freeSyncPoints() {
    while (!m_syncPoints.isEmpty())
        deleteSyncPoint(PointOf(m_syncPoints.next));
}

// Here the channels are stopped before the sync points, subsounds and codec go. With freeMemory
// the object itself is deleted at the end, so a caller must not touch it after success.
Result SoundI::release(bool freeMemory) {
    // A shared player belongs to its parent: only the parent's release takes it down.
    if (m_isSharedPlayer && m_parent)
        return ResultSubsoundShared;
    // fetch_or returns the marks as they were, so of two callers exactly one finds the mark clear
    // and goes on; the other gets ResultInvalidHandle.
    if (m_marks.fetch_or(MARK_RELEASED) & MARK_RELEASED)
        return ResultInvalidHandle;
    waitUntilIdle();
    if (m_system && m_system->initialised())
        if (const Result result = m_system->stopChannelsOfSound(this))
            return result;
    freeSyncPoints();
    forgetOwners();
    releaseSubSounds();
    // A codec shared with the parent is the parent's to free. The test, like the one for m_async,
    // has to come before setSubSound below clears m_parent.
    if (m_codec && (!m_parent || m_parent->m_codec != m_codec))
        m_codec->release();
    m_codec = nullptr;
    if (m_async && (!m_parent || m_parent->m_async != m_async))
        PoolDelete(m_async);
    m_async = nullptr;
    // Clearing the entry clears m_parent: the parent is held apart for the walk.
    if (SoundI* parent = m_parent) {
        for (int i = 0; i < parent->m_subSoundCount; ++i)
            if (parent->m_subSounds[i] == this)
                parent->setSubSound(i, nullptr);
    }
    if (m_sentence)
        Pool().Free(m_sentence);
    m_sentence = nullptr;
    if (m_name)
        Pool().Free(m_name);
    m_name = nullptr;
    m_systemLink.removeNode();
    m_groupLink.removeNode();
    // A shared player is not deleted by its own release, because releaseSubSounds still holds the
    // pointer and deletes it after the table.
    if (freeMemory && !m_isSharedPlayer)
        PoolDelete(this);
    return ResultOk;
}

// Each entry leaves without what it shares with this sound; a shared player, in every
// entry, is released once and freed here.
void SoundI::releaseSubSounds() {
    for (int i = 0; i < m_subSoundCount; ++i) {
        SoundI* entry = m_subSounds[i];
        if (!entry)
            continue;
        // With m_parent cleared below, the entry's release would take a codec or async data it
        // still holds for its own and free it, so shared pointers are nulled first.
        if (entry->m_codec == m_codec)
            entry->m_codec = nullptr;
        if (entry->m_async == m_async)
            entry->m_async = nullptr;
        detachShared(entry);
        if (entry == m_sharedPlayer)
            for (int later = i + 1; later < m_subSoundCount; ++later)
                if (m_subSounds[later] == entry)
                    m_subSounds[later] = nullptr;
        // Slot and m_parent are cleared before the release, so the entry neither searches this
        // table for itself nor, as a shared player, gets refused at the top of release().
        m_subSounds[i] = nullptr;
        entry->m_parent = nullptr;
        entry->release(true);
    }
    if (m_subSounds)
        Pool().Free(m_subSounds);
    m_subSounds = nullptr;
    m_subSoundCount = m_subSoundsFilled = 0;
    if (m_sharedPlayer)
        PoolDelete(m_sharedPlayer);
    m_sharedPlayer = nullptr;
}

// An empty name is passed on as null, so the point gets no name buffer. Each call renumbers, which
// keeps the indexes right after every point.
Result WavAddSyncPoint(SoundI* sound, uint32_t pcmOffset, const char* name) {
    if (!sound)
        return ResultInvalidParam;
    return sound->addSyncPoint(pcmOffset, UNIT_PCM, name && *name ? name : nullptr, nullptr, 0,
                               true);
}

Sample::~Sample() = default;

// Reached through lock() when no channel samples are attached: the outputs are nulled and the
// result says the parts are not there yet. SampleSoftware replaces it with real memory.
Result Sample::lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                        uint32_t* length1, uint32_t* length2) {
    SoundI::lock(offset, length, pointer1, pointer2, length1, length2);
    return ResultSubsoundsIncomplete;
}

Result Sample::unlockData(void*, void*, uint32_t, uint32_t) {
    return ResultOk;
}

Result Sample::setDataPointer(void*) {
    return ResultNeedsSoftware;
}

// The container and its channel samples have to hold the same codec pointer: Sample::release
// compares the two to tell a shared codec from a channel sample's own.
void Sample::adoptCodec(Codec* codec) {
    SoundI::adoptCodec(codec);
    for (int i = 0; i < m_channelSampleCount; ++i)
        m_channelSamples[i]->adoptCodec(codec);
}

// Works once per container, since a count already set refuses the call. The scratch is obtained
// before any sample is linked, so a failure there leaves the samples without a parent. From then
// on the container releases them.
Result Sample::attachChannels(SoundI* const* samples, int count) {
    if (!samples || count < 1 || count > SAMPLE_MAX_CHANNELS || m_channelSampleCount)
        return ResultInvalidParam;
    if (m_system && !m_scratch) {
        m_scratch = static_cast<unsigned char*>(m_system->m_scratch.Acquire(SAMPLE_SCRATCH_BYTES));
        if (!m_scratch)
            return ResultMemory;
    }
    for (int i = 0; i < count; ++i) {
        m_channelSamples[i] = samples[i];
        samples[i]->m_parent = this;
    }
    m_channelSampleCount = count;
    return ResultOk;
}

// One unit of interleaving per format: the bytes of one sample, or of one coded block.
static uint32_t InterleaveUnit(uint32_t format, int channels) {
    // A result of 0 makes copyChannels refuse the format. IMA ADPCM depends on the channel count:
    // 4 bytes for two channels, 16 otherwise.
    switch (format) {
    case FORMAT_PCM8:
    case FORMAT_XMA:
        return 1;
    case FORMAT_PCM16:
    case FORMAT_GCADPCM:
        return 2;
    case FORMAT_PCM24:
        return 3;
    case FORMAT_PCM32:
    case FORMAT_PCMFLOAT:
        return 4;
    case FORMAT_IMAADPCM:
        return channels == 2 ? 4 : 16;
    case FORMAT_VAG:
        return 16;
    default:
        return 0;
    }
}

// Weaves the channel samples into the scratch or spreads it back over them. For 16-bit stereo the
// unit is 2 bytes, so unit 3 of channel 1 lies at byte (3 * 2 + 1) * 2 = 14. The locked range
// counts interleaved bytes, hence each channel's offset and length are 1/n of it.
Result Sample::copyChannels(bool intoScratch) {
    const uint32_t unit = InterleaveUnit(m_format, m_channelSampleCount);
    if (!unit)
        return ResultFormat;
    const uint32_t n = uint32_t(m_channelSampleCount);
    const uint32_t perOffset = m_lockOffset / n, perLength = m_lockLength / n;
    for (uint32_t i = 0; i < n; ++i) {
        SoundI* channel = m_channelSamples[i];
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        if (!channel || channel->lock(perOffset, perLength, &p1, &p2, &l1, &l2) != ResultOk || !p1)
            continue;
        unsigned char* mono = static_cast<unsigned char*>(p1);
        const uint32_t units = (l1 < perLength ? l1 : perLength) / unit;
        for (uint32_t u = 0; u < units; ++u) {
            unsigned char* interleaved = m_scratch + (uint64_t(u) * n + i) * unit;
            if (intoScratch)
                std::memcpy(interleaved, mono + uint64_t(u) * unit, unit);
            else
                std::memcpy(mono + uint64_t(u) * unit, interleaved, unit);
        }
        channel->unlock(p1, p2, l1, l2);
    }
    return ResultOk;
}

// For a container the caller gets a copy in the scratch, and the channel samples see changes only
// after unlock. One range can be open at a time, because m_lockOffset and m_lockLength remember
// just one.
Result Sample::lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                    uint32_t* length1, uint32_t* length2) {
    if (!pointer1 || !length1)
        return ResultInvalidParam;
    if (!m_channelSampleCount)
        return lockData(offset, length, pointer1, pointer2, length1, length2);
    if (m_mode & MODE_COMPRESSED_SAMPLE)
        return ResultFormat;
    // One scratch buffer backs the view: a lock past it, past the sample or wrapping is refused.
    uint32_t bytes = 0;
    SamplesToBytes(m_length, m_channels, m_format, &bytes);
    if (!m_scratch || length > SAMPLE_SCRATCH_BYTES || uint64_t(offset) + length > bytes)
        return ResultInvalidParam;
    // Kept until unlock, so whoever else takes the loading lock stays out while the caller works
    // in the scratch. The flag tells unlock that there is something to leave.
    if (m_system && m_system->m_soundLoadingLock) {
        OsCritEnter(m_system->m_soundLoadingLock);
        m_loadingLockHeld = true;
    }
    *pointer1 = m_scratch;
    *length1 = length;
    if (pointer2)
        *pointer2 = nullptr;
    if (length2)
        *length2 = 0;
    m_lockOffset = offset;
    m_lockLength = length;
    const Result result = copyChannels(true);
    // A refused copy leaves the lock at once. Clearing the flag keeps a caller that goes on to
    // call unlock, as readIntoSample does, from leaving it a second time.
    if (result != ResultOk && m_loadingLockHeld) {
        m_loadingLockHeld = false;
        OsCritLeave(m_system->m_soundLoadingLock);
    }
    return result;
}

// For a container, the range remembered by lock is copied back and the arguments are ignored. This
// happens even if the caller only read, and before the lock is left, while the scratch is still
// held.
Result Sample::unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) {
    if (!m_channelSampleCount)
        return unlockData(pointer1, pointer2, length1, length2);
    const Result result = copyChannels(false);
    if (m_loadingLockHeld) {
        m_loadingLockHeld = false;
        OsCritLeave(m_system->m_soundLoadingLock);
    }
    return result;
}

// A container applies a setting to itself first, then to every channel sample.
#define SMX_FORWARD_TO_CHANNELS(call)                                                              \
    do {                                                                                           \
        if (const Result result = SoundI::call)                                                    \
            return result;                                                                         \
        for (int i = 0; i < m_channelSampleCount; ++i)                                             \
            if (m_channelSamples[i])                                                               \
                m_channelSamples[i]->call;                                                         \
        return ResultOk;                                                                           \
    } while (0)

// A refusal by the container ends the call before a channel sample is touched, while the results
// of the channel samples are not looked at. The same goes for the forwarding setters that follow.
Result Sample::setDefaults(float frequency, float volume, float pan, int priority) {
    SMX_FORWARD_TO_CHANNELS(setDefaults(frequency, volume, pan, priority));
}

Result Sample::setVariations(float frequency, float volume, float pan) {
    SMX_FORWARD_TO_CHANNELS(setVariations(frequency, volume, pan));
}

Result Sample::set3DMinMaxDistance(float minimum, float maximum) {
    SMX_FORWARD_TO_CHANNELS(set3DMinMaxDistance(minimum, maximum));
}

Result Sample::set3DConeSettings(float inside, float outside, float outsideVolume) {
    SMX_FORWARD_TO_CHANNELS(set3DConeSettings(inside, outside, outsideVolume));
}

Result Sample::setMode(uint32_t mode) {
    SMX_FORWARD_TO_CHANNELS(setMode(mode));
}

Result Sample::setLoopCount(int count) {
    SMX_FORWARD_TO_CHANNELS(setLoopCount(count));
}

// Each channel sample converts and limits the points by its own length and format.
Result Sample::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
    SMX_FORWARD_TO_CHANNELS(setLoopPoints(start, startUnit, end, endUnit));
}

#undef SMX_FORWARD_TO_CHANNELS

// Gives back the scratch taken in attachChannels and releases the channel samples, then leaves the
// rest to SoundI::release. That call must come last, as it may delete the object.
Result Sample::release(bool freeMemory) {
    if (m_scratch && m_system)
        m_system->m_scratch.Release();
    m_scratch = nullptr;
    for (int i = 0; i < m_channelSampleCount; ++i) {
        if (!m_channelSamples[i])
            continue;
        // The container's codec is the container's to free.
        if (m_channelSamples[i]->m_codec == m_codec)
            m_channelSamples[i]->m_codec = nullptr;
        // Without a parent the channel sample's release does not go looking for itself in the
        // container's subsound table.
        m_channelSamples[i]->m_parent = nullptr;
        m_channelSamples[i]->release(true);
        m_channelSamples[i] = nullptr;
    }
    m_channelSampleCount = 0;
    return SoundI::release(freeMemory);
}

// release() nulls both pointers, so this frees only what a sample deleted without it still owns.
// m_inlineGuard is part of the object and must not go to the pool.
SampleSoftware::~SampleSoftware() {
    if (m_block)
        Pool().Free(m_block);
    if (m_guardSave && m_guardSave != m_inlineGuard)
        Pool().Free(m_guardSave);
}

// For 1000 samples of 16-bit stereo the data takes 4000 bytes and the guard, four samples per
// channel, 4 * 16 / 8 * 2 = 16. The block holds a guard on each side and 16 bytes for alignment:
// 4048 in all. Formats without a fixed sample size are refused.
Result SampleSoftware::allocate(uint32_t format, int channels, uint32_t length, uint32_t mode) {
    uint32_t bits = 0;
    if (BitsPerSample(format, &bits) != ResultOk || !bits || channels < 1)
        return ResultFormat;
    m_format = format;
    m_channels = channels;
    m_length = length;
    m_mode = mode;
    const uint64_t bytes = uint64_t(length) * bits / 8 * uint32_t(channels);
    m_guardBytes = 4 * bits / 8 * uint32_t(channels);
    // Summed in 64 bits, because a size wrapped to 32 bits would yield a block smaller than the
    // data it is meant to hold.
    if (bytes + 2 * uint64_t(m_guardBytes) + 16 > UINT32_MAX)
        return ResultMemory;
    m_dataBytes = uint32_t(bytes);
    m_lengthBytes = m_dataBytes;
    if (m_guardBytes <= sizeof(m_inlineGuard)) {
        m_guardSave = m_inlineGuard;
    } else {
        m_guardSave = static_cast<unsigned char*>(Pool().AllocZeroed(m_guardBytes));
        if (!m_guardSave)
            return ResultMemory;
    }
    // The memory comes later through setDataPointer. m_block stays null, which updateLoopGuard
    // takes as the sign not to write.
    if (mode & MODE_IN_PLACE)
        return ResultOk;
    m_block =
        static_cast<unsigned char*>(Pool().AllocZeroed(uint32_t(bytes) + 2 * m_guardBytes + 16));
    if (!m_block)
        return ResultMemory;
    // Data starts at the first multiple of 16 that leaves room for the leading guard. If the block
    // begins 8 bytes past such a multiple, a 16-byte guard puts the data 24 bytes in, and 24 +
    // 4000 + 16 = 4040 still fits in 4048.
    m_data = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(m_block) + m_guardBytes + 15) & ~uintptr_t(15));
    return ResultOk;
}

// The first byte after the loop, capped at the data size. The cap keeps a guard written there
// within the block's trailing guard.
uint32_t SampleSoftware::loopEndBytes() const {
    uint32_t bytes = 0;
    SamplesToBytes(m_loopStart + m_loopLength, m_channels, m_format, &bytes);
    return bytes < m_dataBytes ? bytes : m_dataBytes;
}

// Makes the bytes after the loop end hold what a looping playback reaches next: the loop's start,
// or its mirror image. When the loop ends before the data does, these are real samples, so they
// are saved first and put back when looping is switched off.
void SampleSoftware::updateLoopGuard() {
    // Memory used in place is the caller's: nothing is written into it.
    if (!m_data || !m_block || !m_guardSave || m_format < FORMAT_PCM8 || m_format > FORMAT_PCMFLOAT)
        return;
    const uint32_t end = loopEndBytes();
    if (m_mode & MODE_LOOP_BIDI) {
        // Saved only once: at a second update these bytes are already guard copies, and saving
        // them would lose the real samples.
        if (!m_guardSaved)
            std::memcpy(m_guardSave, m_data + end, m_guardBytes);
        m_guardSaved = true;
        uint32_t bits = 0;
        BitsPerSample(m_format, &bits);
        const uint32_t sample = bits / 8;
        const uint32_t count = 4 * uint32_t(m_channels);
        // Sample E + k mirrors sample E - channels - k, counted in samples.
        for (uint32_t k = 0; k < count; ++k) {
            // In mono with the loop end at sample 100, samples 100 to 103 take 99, 98, 97 and 96.
            // Near the start of the data the sources run out and the copy stops early.
            const int64_t from = int64_t(end / sample) - m_channels - int64_t(k);
            if (from < 0)
                break;
            std::memcpy(m_data + end + k * sample, m_data + uint64_t(from) * sample, sample);
        }
    } else if (m_mode & MODE_LOOP_NORMAL) {
        if (!m_guardSaved)
            std::memcpy(m_guardSave, m_data + end, m_guardBytes);
        m_guardSaved = true;
        uint32_t start = 0;
        SamplesToBytes(m_loopStart, m_channels, m_format, &start);
        // The ranges overlap when the loop is shorter than the guard, so memcpy will not do: a
        // loop of two mono 16-bit samples at 0 ends at byte 4, and 8 bytes are copied there from
        // byte 0.
        std::memmove(m_data + end, m_data + start, m_guardBytes);
    } else if ((m_mode & MODE_LOOP_OFF) && m_guardSaved) {
        std::memcpy(m_data + end, m_guardSave, m_guardBytes);
    }
}

// Writes at the loop end as it is now, so loop start and length must be those in force when the
// bytes were saved. Clearing m_guardSaved makes the next updateLoopGuard save afresh, including
// data written between lock and unlock.
void SampleSoftware::restoreLoopGuard() {
    if (!m_data || !m_block || !m_guardSave || !m_guardSaved || m_format < FORMAT_PCM8 ||
        m_format > FORMAT_PCMFLOAT)
        return;
    std::memcpy(m_data + loopEndBytes(), m_guardSave, m_guardBytes);
    m_guardSaved = false;
}

Result SampleSoftware::lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                                uint32_t* length1, uint32_t* length2) {
    SoundI::lock(offset, length, pointer1, pointer2, length1, length2);
    const uint32_t end = loopEndBytes();
    // A lock starting inside the guard would show guard copies, so the real samples go back first;
    // unlockData lays the guard again.
    if (offset >= end && offset < end + m_guardBytes)
        restoreLoopGuard();
    if (!m_data || offset >= m_dataBytes || length > m_dataBytes || !pointer1 || !pointer2 ||
        !length1 || !length2)
        return ResultInvalidParam;
    *pointer1 = m_data + offset;
    // The data is treated as a ring: with 4000 bytes, offset 3000 and length 2000 give 1000 bytes
    // at the offset and 1000 from the start.
    if (uint64_t(offset) + length > m_dataBytes) {
        *length1 = m_dataBytes - offset;
        *pointer2 = m_data;
        *length2 = offset + length - m_dataBytes;
    } else {
        *length1 = length;
    }
    return ResultOk;
}

Result SampleSoftware::unlockData(void*, void*, uint32_t, uint32_t) {
    updateLoopGuard();
    return ResultOk;
}

// The pointer is only borrowed: the destructor and release free m_block, not m_data, so the memory
// stays the caller's to free.
Result SampleSoftware::setDataPointer(void* data) {
    m_data = static_cast<unsigned char*>(data);
    return ResultOk;
}

// The guard depends on the loop bits, so it is redone after they have changed.
Result SampleSoftware::setMode(uint32_t mode) {
    const Result result = Sample::setMode(mode);
    updateLoopGuard();
    return result;
}

// With the pointers null, lockData refuses, the guard functions return at once, and the destructor
// has nothing left to free twice.
Result SampleSoftware::release(bool freeMemory) {
    if (m_block)
        Pool().Free(m_block);
    m_block = m_data = nullptr;
    if (m_guardSave && m_guardSave != m_inlineGuard)
        Pool().Free(m_guardSave);
    m_guardSave = nullptr;
    return Sample::release(freeMemory);
}

} // namespace Smx
