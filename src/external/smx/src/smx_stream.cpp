/*
 * Plays long sounds through a short ring buffer: a codec decodes into the buffer sample while
 * mixer voices cycle over it. StreamSound is the decoding side, with the decode position,
 * remaining loops and sentence walk; StreamChannel is the playing side, with the voices and the
 * position that is heard. startSound ties the voices to the buffer and links the channel into the
 * system's stream list, after which updateStream measures how far the first voice moved and refill
 * has StreamSound::fill replace what was played. A seek either runs at once through seekNow or
 * waits in m_deferredSeek for the next updateStream. The sides also meet in two flags:
 * STREAM_ENDED stops decoding, and STREAM_NEEDS_FILL says the buffer can't be reused for a new
 * play.
 */
#include "external/smx/src/smx_stream.h"

#include "external/smx/src/smx_async.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>

namespace Smx {

namespace {

// Taken together so that a mode without any loop bit leaves the loop setting alone, and so that
// StreamChannel::setMode can strip all three for its voices.
constexpr uint32_t LOOP_BITS = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI;

// Compared with the system's m_initThread, this separates calls on that thread, which may be cut
// short or deferred, from calls that do the codec work in place.
bool OnThread(uint32_t thread) {
    uint32_t current = 0;
    OsThreadGetCurrentId(&current);
    return current == thread;
}

} // namespace

// The link node points back at its sound, so code that walks a list of links can get from the node
// to the object.
StreamSound::StreamSound() {
    m_streamSoundLink.owner = this;
}

// No codec or no file counts as not seekable, and setPosition then accepts nothing but a rewind to
// 0.
bool StreamSound::seekable() const {
    const File* file = m_codec ? m_codec->m_state.file : nullptr;
    return file && (file->flags() & FILE_SEEKABLE);
}

// A child of a stream with a subsound table goes by its own index; any other stream goes by where
// the codec stands.
int StreamSound::currentSubsound() const {
    if (m_parent && m_parent->m_subSounds)
        return m_subSoundIndex;
    return m_codec ? m_codec->m_currentSubsound : 0;
}

// Clears only the pointers that equal this sound's own, so a subsound with its own buffer or
// instance keeps them. release calls it before deleting both objects; skipping it would leave the
// subsounds with dangling pointers.
void StreamSound::detachShared(SoundI* entry) {
    if (!entry->isStream())
        return;
    auto* stream = static_cast<StreamSound*>(entry);
    if (stream->m_instance == m_instance)
        stream->m_instance = nullptr;
    if (stream->m_streamSample == m_streamSample)
        stream->m_streamSample = nullptr;
}

// Points the buffer at the codec of the first sentence entry. An index outside the table or an
// empty slot changes nothing, not even the mark.
void StreamSound::followSentence() {
    if (!m_sentenceCount || !m_subSounds)
        return;
    const int first = m_sentence[0].subsound;
    const SoundI* entry = first >= 0 && first < m_subSoundCount ? m_subSounds[first] : nullptr;
    if (!entry)
        return;
    if (m_streamSample && entry->m_codec)
        m_streamSample->m_codec = entry->m_codec;
    m_marks.fetch_or(MARK_SENTENCE_CHANGED);
}

// Subsounds may differ in channel count: the buffer holds the widest and is read with the
// count of whichever sound decodes into it.
void StreamSound::shapeBuffer() {
    // Written only on a change: the mixer reads the count of a buffer that plays on.
    if (m_streamSample && m_channels >= 1 && m_channels <= m_bufferChannels &&
        m_streamSample->m_channels != m_channels)
        m_streamSample->m_channels = m_channels;
}

// Rewrites the sound's description from what the codec reports for a subsound. The format is
// fetched before any member changes, so a failed lookup leaves the sound as it was. The codec
// isn't moved here: seekEntry does that after this call.
Result StreamSound::adoptSubSound(int subsound) {
    if (!m_codec)
        return ResultInvalidParam;
    CodecWaveFormat format = {};
    if (const Result result = m_codec->getWaveFormat(subsound, &format))
        return result;
    m_marks.fetch_and(~(MARK_STREAM_PLAYING | MARK_STOP_SEEN));
    m_subSoundIndex = subsound;
    if (m_name) {
        // The last byte is set by hand, so the name ends inside its SOUND_NAME_BYTES even when the
        // copy fills all the others.
        FmStrncpy(m_name, format.name, SOUND_NAME_BYTES - 1);
        m_name[SOUND_NAME_BYTES - 1] = 0;
    }
    m_format = format.format;
    m_channels = format.channels;
    m_defaultFrequency = float(format.frequency);
    m_channelMask = format.channelMask;
    m_length = format.lengthPcm;
    m_lengthBytes = format.lengthBytes;
    // The whole sound is the loop until the format's own points replace it.
    m_loopStart = 0;
    m_loopLength = format.lengthPcm;
    // Loop ends are inclusive and a loopEnd of 0 stands for the last sample: a length of 48000
    // with loopEnd 0 gives 47999. Lengths of 0, 1 or unknown have no range to set.
    if (format.lengthPcm > 1 && format.lengthPcm != SOUND_UNKNOWN_LENGTH)
        SoundI::setLoopPoints(uint32_t(format.loopStart), UNIT_PCM,
                              format.loopEnd ? uint32_t(format.loopEnd) : format.lengthPcm - 1,
                              UNIT_PCM);
    // The two stereo mode bits belong to the buffer and survive; all other bits of its mask come
    // from the new format.
    if (m_streamSample)
        m_streamSample->m_channelMask = (m_streamSample->m_channelMask &
                                         (CHANNEL_MODE_STEREO_CENTRE | CHANNEL_MODE_STEREO_SPLIT)) |
                                        format.channelMask;
    // A buffer filled by the stream or another subsound is stale: the next play decodes again.
    if (!m_instance || m_instance->m_bufferOwner != this ||
        m_instance->m_bufferSubsound != subsound)
        m_streamFlags.fetch_or(STREAM_NEEDS_FILL);
    return ResultOk;
}

// On the init thread, and unless fromRequest is set, the channels playing this sound are stopped
// first. A non-blocking sound returns right after that with only its index changed, and
// selectSubSound goes on to queue the loader; otherwise the format is adopted here under the
// update lock.
Result StreamSound::switchSharedPlayer(int subsound, bool fromRequest) {
    if (!fromRequest && m_system && OnThread(m_system->m_initThread)) {
        m_subSoundIndex = subsound;
        if (m_system->initialised())
            m_system->stopChannelsOfSound(this);
        if (m_nonBlocking)
            return ResultOk;
    }
    const bool active = (m_marks & (MARK_STREAM_ACTIVE | MARK_STREAM_PLAYING)) != 0;
    CritGuard update(m_system ? m_system->streamUpdateLock() : nullptr, active);
    if (m_instance)
        m_instance->m_stopRequest = false;
    return adoptSubSound(subsound);
}

Result StreamSound::selectSubSound(int index) {
    if (m_nonBlocking && m_openState == 5)
        return ResultNotReady;
    if (m_isSharedPlayer)
        if (const Result result = switchSharedPlayer(index, false))
            return result;
    // Blocking sounds, sounds without an async record and codecs already at this index need no
    // loader, so the switch above was all there was to do.
    if (!m_nonBlocking || !m_async || (m_codec && m_codec->m_currentSubsound == index))
        return ResultOk;
    // The loader positions the codec and refills the buffer; until then the sound is busy.
    m_subSoundIndex = index;
    // State 5 marks the request as pending, and a second select is refused while it lasts. It is
    // set before queueing, because the loader may start at once and must not have its own state
    // overwritten.
    m_openState = 5;
    if (m_parent)
        m_parent->m_openState = 5;
    m_async->sound = this;
    AsyncThread* loader = nullptr;
    Result result = AsyncThread::get(&loader);
    if (result == ResultOk)
        result = loader->queue(m_async);
    // Nothing was queued, so no loader will ever end the busy state; sound and parent leave it
    // here with state 2.
    if (result != ResultOk) {
        m_openState = 2;
        if (m_parent)
            m_parent->m_openState = 2;
    }
    return result;
}

// The base call runs first, and the loop bits are then read back from m_mode, so the buffer gets
// what the base settled on and not the raw argument. A mode without loop bits doesn't touch the
// buffer.
Result StreamSound::setMode(uint32_t mode) {
    const Result result = SoundI::setMode(mode);
    if (result != ResultOk || !(mode & LOOP_BITS))
        return result;
    const uint32_t loop = m_mode & LOOP_BITS;
    if (loop != MODE_LOOP_OFF)
        m_marks.fetch_and(~MARK_STOP_SEEN);
    if (m_streamSample)
        m_streamSample->m_mode = (m_streamSample->m_mode & ~LOOP_BITS) | loop;
    return ResultOk;
}

Result StreamSound::setLoopCount(int count) {
    if (m_openState != 0)
        return ResultNotReady;
    if (const Result result = SoundI::setLoopCount(count))
        return result;
    // The decoder counts this down once per turn back and leaves negative values alone, so a
    // negative count loops without end. With 2, fillPlain turns back twice: the loop is decoded
    // three times, and then the sound runs on to its end.
    m_remainingLoops = count;
    // What the buffer holds was decoded for the old count: the next play decodes again.
    m_streamFlags.fetch_or(STREAM_NEEDS_FILL);
    return ResultOk;
}

// The parent has a flag word of its own, and updateStream tests the one of the stream its channel
// plays, so both are set.
void StreamSound::markEnded() {
    m_streamFlags.fetch_or(STREAM_ENDED);
    if (m_parent && m_parent->isStream())
        static_cast<StreamSound*>(m_parent)->m_streamFlags.fetch_or(STREAM_ENDED);
}

// Writes count samples into the ring from position, first decoded data and then silence. With sub
// set it reads one subsound straight through: no loops, no sentence, no reshaping of the buffer
// and no change to its recorded owner.
Result StreamSound::fill(uint32_t position, uint32_t count, uint32_t* filled, bool sub) {
    uint32_t done = 0;
    Result result = ResultOk;
    SoundI* buffer = m_streamSample;
    if (!buffer || !buffer->m_length)
        return ResultInvalidParam;
    if (!sub)
        shapeBuffer();
    // adoptSubSound compares this record with itself and its subsound to decide whether the
    // buffer's content can still be used.
    if (m_instance && !sub) {
        m_instance->m_bufferOwner = this;
        m_instance->m_bufferSubsound = currentSubsound();
    }
    // Once the stream has ended nothing is decoded and the whole request becomes silence, until
    // setPosition clears the flag.
    if (!(m_streamFlags & STREAM_ENDED))
        result = m_sentence && !sub ? fillSentence(position, count, &done)
                                    : fillPlain(position, count, &done, sub);
    if (filled)
        *filled = done;
    if (result != ResultOk && result != ResultEndOfData)
        return result;
    // Whatever was not decoded plays as silence.
    const uint32_t length = buffer->m_length;
    uint32_t at = (position + done) % length;
    // Zeroing stops at the buffer's end and goes on from 0. With length 1000, position 900, count
    // 300 and 50 decoded, it clears 50 samples at 950 and then 200 at 0.
    for (uint32_t left = count - std::min(done, count); left;) {
        const uint32_t piece = std::min(left, length - at);
        buffer->zeroSample(at, piece);
        left -= piece;
        at = (at + piece) % length;
    }
    return result;
}

// Up to want samples from the codec into the buffer at a position; never more than asked.
Result StreamSound::decodeInto(uint32_t at, uint32_t want, uint32_t* got) {
    *got = 0;
    // Callers pass 0 when they stand at an end point; the codec isn't troubled and they work out
    // the end from want themselves.
    if (!want)
        return ResultOk;
    const Result read = m_streamSample->readIntoSample(at, want, got);
    *got = std::min(*got, want);
    return read;
}

// One subsound, or the stream itself, up to its end point; loops seek back to the loop start.
Result StreamSound::fillPlain(uint32_t position, uint32_t count, uint32_t* filled, bool sub) {
    SoundI* buffer = m_streamSample;
    const uint32_t length = buffer->m_length;
    const bool known = m_length != SOUND_UNKNOWN_LENGTH;
    uint32_t done = 0;
    bool emptyTurn = false; // a loop turn that brought no data: a further one would spin
    while (done < count) {
        // Worked out afresh on each turn, because m_remainingLoops may reach 0 inside this loop;
        // the end point then moves from the loop's end to the sound's end.
        const bool looping =
            !sub && (m_mode & MODE_LOOP_NORMAL) && m_remainingLoops != 0 && m_loopLength;
        // End points are inclusive. A loop from 100 with length 400 ends at 499, so at decode
        // position 450 at most 50 more samples are read before turning back.
        const uint32_t endPoint = looping ? m_loopStart + m_loopLength - 1
                                          : (known && m_length ? m_length - 1 : 0xFFFFFFFF);
        const uint32_t at = (position + done) % length;
        // One read must be contiguous, so it also stops at the physical end of the buffer; the
        // next turn carries on at 0.
        uint32_t want = std::min(count - done, length - at);
        want = m_decodePosition <= endPoint ? std::min(want, endPoint - m_decodePosition + 1) : 0;
        uint32_t got = 0;
        const Result read = decodeInto(at, want, &got);
        if (read != ResultOk && read != ResultEndOfData)
            return read;
        done += got;
        m_decodePosition += got;
        if (got)
            emptyTurn = false;
        // A read shorter than asked counts as the end even when the codec reports no error.
        const bool atEnd = !want || read == ResultEndOfData || got < want;
        if (!atEnd)
            continue;
        // A single subsound neither loops nor ends the stream: the caller learns of the end from
        // the result, and STREAM_ENDED stays untouched.
        if (sub) {
            *filled = done;
            return ResultEndOfData;
        }
        // Leaving here with done below count is normal, as fill turns the rest into silence.
        if (!looping || emptyTurn) {
            markEnded();
            if (known)
                m_decodePosition = m_length;
            break;
        }
        emptyTurn = true;
        m_decodePosition = m_loopStart;
        if (known)
            seekCodec(m_codec ? m_codec->m_currentSubsound : 0, m_loopStart);
        if (m_remainingLoops > 0)
            --m_remainingLoops;
    }
    *filled = done;
    return ResultOk;
}

// A sentence plays its entries in order as one sound, each entry a subsound of the codec.
Result StreamSound::fillSentence(uint32_t position, uint32_t count, uint32_t* filled) {
    // Here m_decodePosition counts from the start of the current entry, while m_length and the
    // loop points count over the whole sentence, hence the conversion on each turn.
    SoundI* buffer = m_streamSample;
    const uint32_t length = buffer->m_length;
    uint32_t done = 0;
    int guard = 0;
    while (done < count && m_sentenceCount > 0) {
        StreamChannel* channel = m_instance;
        // A reference on purpose: setPosition further down rewrites the channel's index, and this
        // loop must see the new entry at once.
        int& entry = channel->m_subSoundIndex;
        // Keeps the table reads in range if the sentence now has fewer entries than the stored
        // index.
        entry = std::clamp(entry, 0, m_sentenceCount - 1);
        const bool looping = (m_mode & MODE_LOOP_NORMAL) && m_remainingLoops != 0 && m_loopLength;
        const uint32_t total = m_length;
        const uint32_t endPoint =
            looping ? m_loopStart + m_loopLength - 1
                    : (total != SOUND_UNKNOWN_LENGTH && total ? total - 1 : 0xFFFFFFFF);
        // Adds up the earlier entries to get the position in the sentence. With lengths 1000, 500
        // and 800, entry 2 at decode position 100 is sentence position 1600.
        uint32_t before = 0;
        for (int i = 0; i < entry; ++i)
            before += m_sentence[i].length;
        const uint32_t streamPosition = before + m_decodePosition;
        if (streamPosition > endPoint) {
            if (!looping) {
                markEnded();
                m_decodePosition = m_sentence[entry].length;
                break;
            }
            // guard counts turns that brought no data and goes back to 0 when samples arrive.
            // Without the limit, a sentence of empty entries or a seek that keeps failing would
            // spin here forever.
            if (++guard > m_sentenceCount + 2)
                break;
            // Moves the entry index and m_decodePosition as well as the codec, so the next turn
            // starts from consistent values.
            setPosition(m_loopStart, UNIT_PCM);
            if (m_remainingLoops > 0)
                --m_remainingLoops;
            continue;
        }
        const uint32_t at = (position + done) % length;
        uint32_t want = std::min({count - done, length - at, endPoint - streamPosition + 1});
        // The inner min keeps the subtraction from wrapping when the decode position lies past the
        // entry's length; want is then 0 and the entry counts as done.
        want = std::min(want, m_sentence[entry].length -
                                  std::min(m_decodePosition, m_sentence[entry].length));
        uint32_t got = 0;
        const Result read = decodeInto(at, want, &got);
        if (read != ResultOk && read != ResultEndOfData)
            return read;
        done += got;
        m_decodePosition += got;
        if (got)
            guard = 0;
        if (want && got == want && read != ResultEndOfData)
            continue;
        // This entry is done: the next one, or the end of the sentence.
        if (++guard > m_sentenceCount + 2)
            break;
        if (entry + 1 >= m_sentenceCount) {
            if (!looping) {
                markEnded();
                break;
            }
            entry = 0;
            if (m_remainingLoops > 0)
                --m_remainingLoops;
        } else {
            ++entry;
        }
        // Each entry is played from its own first sample, so the counter restarts together with
        // the codec.
        m_decodePosition = 0;
        seekEntry(m_sentence[entry].subsound, 0);
    }
    *filled = done;
    return ResultOk;
}

// The buffer reads an entry through its own codec: the shared one at the entry's index, or
// that of a stream set into the table by hand, from its start.
Result StreamSound::seekEntry(int subsound, uint32_t position) {
    SoundI* entry = m_subSounds && subsound >= 0 && subsound < m_subSoundCount
                        ? m_subSounds[subsound]
                        : nullptr;
    Codec* codec = entry && entry->m_codec ? entry->m_codec : m_codec;
    if (!codec)
        return ResultInvalidParam;
    // The shared player takes on the format of each entry it is about to play, since entries may
    // differ in it.
    if (m_sharedPlayer && entry == m_sharedPlayer)
        static_cast<StreamSound*>(m_sharedPlayer)->adoptSubSound(subsound);
    if (m_streamSample)
        m_streamSample->m_codec = codec;
    // Staged data comes from the old position and would otherwise be read ahead of the new one.
    codec->m_stagingRead = codec->m_stagingFill = 0;
    if (codec->m_description.reset)
        codec->m_description.reset(&codec->m_state);
    // The index has a meaning only for this stream's own codec; an entry with a different codec
    // gets -1 in its place.
    return codec->setPosition(codec == m_codec ? subsound : -1, position, UNIT_PCM);
}

// Refills the whole buffer from its start, so the voices must be at 0 too, as seekNow arranges. A
// sound shorter than the buffer is no failure: fill has padded it with silence, and
// ResultEndOfData becomes ResultOk.
Result StreamSound::flush() {
    if (!m_streamSample)
        return ResultInvalidParam;
    const Result result = fill(0, m_streamSample->m_length, nullptr, false);
    m_streamFlags.fetch_and(~STREAM_NEEDS_FILL);
    return result == ResultEndOfData ? ResultOk : result;
}

Result StreamSound::setPosition(uint32_t position, uint32_t unit) {
    uint32_t pcm = position;
    if (unit == UNIT_PCM) {
        // While looping, the last valid target is the loop's end, not the sound's: a loop from 100
        // with length 400 accepts 499 and refuses 500. Unknown and zero lengths aren't checked.
        const bool looping = (m_mode & MODE_LOOP_NORMAL) && m_loopLength;
        const uint32_t last = looping
                                  ? m_loopStart + m_loopLength - 1
                                  : (m_length == SOUND_UNKNOWN_LENGTH ? 0xFFFFFFFF : m_length - 1);
        if (m_length != SOUND_UNKNOWN_LENGTH && m_length && position > last)
            return ResultInvalidParam;
    } else if (toSamples(position, unit, &pcm) != ResultOk) {
        // A position that can't be converted still reaches the codec in its own unit when there is
        // no sentence; only the counters kept here start from 0.
        pcm = 0;
    }
    // Without seeking, only a rewind to 0 while the last sought position is still 0 passes, and it
    // moves nothing.
    if (!seekable())
        return position == 0 && m_lastPosition == 0 ? ResultOk : ResultCannotSeek;
    // Otherwise fill would go on writing silence after a seek back from the end.
    m_streamFlags.fetch_and(~STREAM_ENDED);
    int subsound = 0;
    uint32_t inside = pcm;
    Result result = ResultOk;
    if (m_sentence && unit == UNIT_PCM) {
        int entry = 0;
        // Walks the entries until the rest fits. With lengths 1000, 500 and 800, position 1600
        // gives entry 2 and 100 inside it; the walk stops at the last entry, so inside may exceed
        // that one's length.
        while (entry + 1 < m_sentenceCount && inside >= m_sentence[entry].length) {
            inside -= m_sentence[entry].length;
            ++entry;
        }
        if (m_instance)
            m_instance->m_subSoundIndex = entry;
        subsound = m_sentence[entry].subsound;
        result = seekEntry(subsound, inside);
    } else if (m_codec) {
        subsound = currentSubsound();
        if (m_streamSample)
            m_streamSample->m_codec = m_codec;
        m_codec->m_stagingRead = m_codec->m_stagingFill = 0;
        if (m_codec->m_description.reset)
            m_codec->m_description.reset(&m_codec->m_state);
        result = m_codec->setPosition(subsound, m_sentence ? inside : position,
                                      m_sentence ? UNIT_PCM : unit);
        // The parent's index follows, so that it names the subsound the codec now stands at.
        if (m_parent && m_parent->m_subSounds)
            m_parent->m_subSoundIndex = subsound;
    }
    if (result != ResultOk)
        return result;
    // The callback runs only after the codec has moved, and it gets the position and unit as the
    // caller gave them.
    if (m_streamSample && m_streamSample->m_pcmSetPosition)
        m_streamSample->m_pcmSetPosition(this, subsound, position, unit);
    // In a sentence both values are relative to the entry; callers that need the sentence position
    // add the earlier entries, as seekNow does.
    m_decodePosition = m_lastPosition = m_sentence ? inside : pcm;
    return ResultOk;
}

// Apart from the table index, this is the codec's position, which runs ahead of what is heard by
// the data waiting in the buffer. StreamChannel::getPosition falls back on it for units it doesn't
// handle.
Result StreamSound::getPosition(uint32_t* position, uint32_t unit) {
    if (!position)
        return ResultInvalidParam;
    if (m_openState != 0)
        return ResultNotReady;
    if (unit == 0x10100000) {
        *position = m_instance ? uint32_t(m_instance->m_subSoundIndex) : 0;
        return ResultOk;
    }
    if (!m_codec)
        return ResultInvalidParam;
    return m_codec->getPosition(position, unit);
}

// Takes the stream apart in a fixed order: loader idle, channels stopped, list left, subsounds
// detached, then buffer and instance destroyed. Each step ends a use of what the later ones free.
Result StreamSound::release(bool freeMemory) {
    if (m_isSharedPlayer && m_parent)
        return ResultSubsoundShared;
    if (m_marks & MARK_RELEASED)
        return ResultInvalidHandle;
    waitUntilIdle();
    SystemI* system = m_system;
    if (system && system->initialised())
        if (const Result result = system->stopChannelsOfSound(this)) {
            m_marks.fetch_or(MARK_RELEASED);
            return result;
        }
    // Read before the node is removed, because it decides whether a pass could still have this
    // stream in hand.
    const bool linked = !m_streamSoundLink.isEmpty();
    // A pass that noted this stream before its stop ends before the stop is seen.
    if (system && linked && system->streamThreadRunning()) {
        // The mark is cleared before the request is raised. The other way round, an answer that
        // came in between would be wiped and the wait below would never end.
        m_marks.fetch_and(~MARK_STOP_SEEN);
        m_instance->m_stopRequest = true;
        while (!(m_marks & MARK_STOP_SEEN))
            OsSleep(2);
    }
    {
        CritGuard guard(system ? system->streamListLock() : nullptr);
        m_streamSoundLink.removeNode();
    }
    // Subsounds on this buffer and instance let go of them before they go.
    for (int i = 0; i < m_subSoundCount; ++i)
        if (m_subSounds[i])
            detachShared(m_subSounds[i]);
    if (m_streamSample) {
        // The buffer reads through the stream's codec or an entry's; it owns none.
        m_streamSample->m_codec = nullptr;
        // startSound pointed the buffer's parent at this stream; that link is cut before the
        // buffer is released.
        m_streamSample->m_parent = nullptr;
        m_streamSample->release(true);
        m_streamSample = nullptr;
    }
    if (m_instance) {
        m_instance->m_stream = nullptr;
        PoolDelete(m_instance);
        m_instance = nullptr;
    }
    return SoundI::release(freeMemory);
}

StreamChannel::StreamChannel() {
    m_streamLink.owner = this;
}

// Calls every filled slot even after one of them fails and returns the result of the last call, or
// ResultOk when there are no voices.
template <typename F> Result StreamChannel::eachVoice(F&& call) {
    Result last = ResultOk;
    for (int i = 0; i < m_realCount; ++i)
        if (m_realVoices[i])
            last = call(m_realVoices[i]);
    return last;
}

// Slots past the count are set to null, so no voice of an earlier play is left behind.
void StreamChannel::takeVoices(ChannelImpl* const* voices, int count) {
    m_realCount = std::clamp(count, 0, STREAM_MAX_VOICES);
    for (int i = 0; i < STREAM_MAX_VOICES; ++i)
        m_realVoices[i] = i < m_realCount ? voices[i] : nullptr;
}

Result StreamChannel::apply3D() {
    return eachVoice([](ChannelImpl* v) { return v->apply3D(); });
}

Result StreamChannel::setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) {
    return eachVoice([=](ChannelImpl* v) { return v->setChannelGroup(from, to); });
}

// Puts the channel at the start of a play and sets each voice to cycle over the buffer. The buffer
// is taken as already full: both totals start at 0, so refill has nothing to do until a block has
// been played.
Result StreamChannel::startSound() {
    StreamSound* stream =
        m_sound && m_sound->isStream() ? static_cast<StreamSound*>(m_sound) : nullptr;
    if (!stream || !stream->m_streamSample)
        return ResultInvalidParam;
    m_flags &= ~VOICE_STOPPED;
    m_finished = false;
    m_stopRequest = false;
    m_stream = stream;
    m_system = stream->m_system;
    m_playedTotal = m_decodedTotal = m_writePosition = m_lastVoicePosition = 0;
    // A subsound of a stream takes its starting play position from the parent.
    const StreamSound* origin = stream->m_parent && stream->m_parent->isStream()
                                    ? static_cast<const StreamSound*>(stream->m_parent)
                                    : stream;
    m_playPosition = origin->m_initialPosition;
    m_deferredSeek = -1;
    m_holdCount = 0;
    if (m_realCount && m_realVoices[0]) {
        m_minFrequency = m_realVoices[0]->m_minFrequency;
        m_maxFrequency = m_realVoices[0]->m_maxFrequency;
    }
    m_minFrequency = std::max(m_minFrequency, 100.0f);
    stream->shapeBuffer();
    SoundI* buffer = stream->m_streamSample;
    for (int i = 0; i < m_realCount; ++i) {
        ChannelImpl* voice = m_realVoices[i];
        if (!voice)
            continue;
        // A buffer split into mono samples plays one on each voice.
        SoundI* sample = buffer->channelSample(i) ? buffer->channelSample(i) : buffer;
        buffer->m_parent = stream;
        voice->m_sound = sample;
        voice->m_subChannel = i;
        voice->m_dsp = nullptr;
        voice->m_mode = sample->m_mode;
        // Each voice loops over the whole buffer without end. The sound's own loops and its end
        // are dealt with in fill and updateStream.
        voice->m_loopStart = 0;
        voice->m_loopLength = sample->m_length;
        voice->m_loopCount = -1;
        voice->m_length = sample->m_length;
        voice->m_channel = m_channel;
        voice->m_flags &= ~VOICE_STOPPED;
        // A failure returns before the channel is linked below, so it isn't added to the stream
        // list.
        if (const Result result = voice->startSound())
            return result;
    }
    CritGuard guard(m_system ? m_system->streamListLock() : nullptr);
    // Removed first because the node may still be linked from an earlier start.
    m_streamLink.removeNode();
    if (m_system)
        m_streamLink.addBefore(&m_system->m_streams);
    return ResultOk;
}

Result StreamChannel::start() {
    // Without this test eachVoice would report ResultOk for a channel that has nothing to start.
    if (!m_realCount)
        return ResultInvalidHandle;
    return eachVoice([](ChannelImpl* v) {
        const Result result = v->start();
        v->m_flags = (v->m_flags & ~(VOICE_STOPPED | VOICE_TAKEN)) | VOICE_PLAYING;
        return result;
    });
}

Result StreamChannel::updateVirtual(uint32_t elapsed) {
    return eachVoice([=](ChannelImpl* v) { return v->updateVirtual(elapsed); });
}

Result StreamChannel::pauseVoices(bool paused) {
    return eachVoice([=](ChannelImpl* v) { return v->setPaused(paused); });
}

// Decodes whole blocks into the part of the buffer the voice has played since the last
// refill; the voice lock is let go while the codec reads.
Result StreamChannel::refill() {
    StreamSound* stream = m_stream;
    const uint32_t length = stream->m_streamSample->m_length;
    // At least 1, or an unset block size would keep the loop below running without progress.
    const uint32_t block = std::max<uint32_t>(stream->m_blockSize, 1);
    // The caller must hold this lock on entry, as updateStream does, because the loop leaves it
    // before it enters it again.
    OsCrit* voiceLock = m_system ? m_system->streamVoiceLock() : nullptr;
    // The totals are unsigned, so the second test rejects a negative distance: played 1000 and
    // decoded 1200 differ by 0xFFFFFF38, which isn't a huge amount to decode.
    while (m_playedTotal - m_decodedTotal >= block &&
           m_playedTotal - m_decodedTotal < 0x80000000u) {
        // The last block before the buffer's end is cut short: with length 10000, block 4000 and
        // write position 8000, 2000 samples are written and the next block starts at 0.
        const uint32_t count = std::min(block, length - m_writePosition);
        if (voiceLock)
            OsCritLeave(voiceLock);
        const Result result = stream->fill(m_writePosition, count, nullptr, false);
        if (voiceLock)
            OsCritEnter(voiceLock);
        // ResultEndOfData isn't an error here, as fill has already padded with silence. Any other
        // failure silences the voices and is noted on the stream and its async record, and the
        // channel counts as finished.
        if (result != ResultOk && result != ResultEndOfData) {
            pauseVoices(true);
            stream->m_openState = 2;
            stream->m_asyncResult = result;
            if (stream->m_async)
                stream->m_async->result = result;
            m_finished = true;
            return result;
        }
        // The start of the sound has now been overwritten, so a new play must decode again and the
        // shortcut in setPosition no longer applies.
        stream->m_streamFlags.fetch_or(STREAM_NEEDS_FILL);
        m_writePosition = (m_writePosition + count) % length;
        m_decodedTotal += count;
    }
    return ResultOk;
}

Result StreamChannel::updateStream() {
    CritGuard guard(m_system ? m_system->streamVoiceLock() : nullptr);
    StreamSound* stream = m_stream;
    if (!stream || !stream->m_streamSample)
        return ResultOk;
    if (stream->m_openState != 0)
        return ResultNotReady;
    stream->m_marks.fetch_or(MARK_STREAM_PLAYING);
    if (m_finished) {
        stream->m_streamFlags.fetch_or(STREAM_ENDED);
        return ResultOk;
    }
    // Runs before the voice is measured, so the same pass already refills with data from the new
    // position.
    if (m_deferredSeek >= 0 && m_realCount && m_realVoices[0]) {
        const uint32_t target = uint32_t(m_deferredSeek);
        m_deferredSeek = -1;
        if (const Result result = deferredSeek(target, m_deferredUnit))
            return result;
    }
    if (!m_realCount || !m_realVoices[0])
        return ResultOk;
    const uint32_t length = stream->m_streamSample->m_length;
    uint32_t voicePosition = 0;
    // The first voice speaks for all of them, as they cycle over the same length.
    m_realVoices[0]->getPosition(&voicePosition, UNIT_PCM);
    voicePosition = std::min(voicePosition, length ? length - 1 : 0);
    // Works from the totals of the previous pass; what was played since is added at the end of
    // this one. Writing therefore stays behind the voice.
    if (const Result result = refill())
        return result;
    // A negative step means the voice wrapped: length 10000, last 9500 and now 300 give -9200, so
    // 800 were played. A full turn between two passes would look like no movement, so passes must
    // come more often than that.
    int64_t delta = int64_t(voicePosition) - int64_t(m_lastVoicePosition);
    if (delta < 0)
        delta += length;
    delta = std::max<int64_t>(delta, 0);
    const uint32_t played = uint32_t(delta);
    const uint32_t streamLength = stream->m_length;
    const bool known = streamLength != SOUND_UNKNOWN_LENGTH;
    uint32_t loopLength = m_loopLength;
    if (known)
        loopLength = std::min(loopLength, streamLength);
    // Counts with the channel's own m_loopCount and not the stream's m_remainingLoops: the decoder
    // reaches a loop end earlier than the listener does, so the two can't share a counter.
    const bool looping = (m_mode & MODE_LOOP_NORMAL) && m_loopCount != 0 && loopLength;
    const uint32_t endPoint = looping ? m_loopStart + loopLength - 1
                                      : (known && streamLength ? streamLength - 1 : 0xFFFFFFFF);
    // After a deferred seek the voices still play old data, so the hold runs down while the
    // position waits at the target.
    if (m_holdCount > 0)
        m_holdCount -= std::min(m_holdCount, played);
    else
        m_playPosition += played;
    // With a loop from 100 of length 400 the end point is 499, so a position of 520 becomes 120.
    // Without a loop, the end also needs STREAM_ENDED from the decoder before the voices are
    // paused.
    if (m_playPosition > endPoint) {
        if ((looping || !known) && loopLength) {
            m_playPosition -= loopLength;
            if (m_loopCount > 0)
                --m_loopCount;
        } else if (stream->m_streamFlags & STREAM_ENDED) {
            m_playPosition = known ? streamLength : m_playPosition;
            pauseVoices(true);
            m_finished = true;
        }
    }
    // Grows during a hold as well, because the old data played then also leaves room that must be
    // refilled.
    m_playedTotal += played;
    m_lastVoicePosition = voicePosition;
    return ResultOk;
}

Result StreamChannel::stop(bool reset, bool update) {
    m_finished = true;
    SystemI* system = m_system;
    Result last = ResultOk;
    {
        // The update lock is taken before the voice lock. It keeps out a seekNow started by
        // setPosition, which uses the same voices under that lock.
        CritGuard updateGuard(system ? system->streamUpdateLock() : nullptr);
        CritGuard voiceGuard(system ? system->streamVoiceLock() : nullptr);
        for (int i = 0; i < m_realCount; ++i) {
            ChannelImpl* voice = m_realVoices[i];
            if (!voice)
                continue;
            if (reset)
                voice->m_flags = (voice->m_flags & ~0xF0u) | VOICE_STOPPED;
            last = voice->stop(reset, update);
            // The voice is cut off from the sound and the channel before its slot is cleared, so
            // it keeps no pointer to either.
            voice->m_sound = nullptr;
            voice->m_dsp = nullptr;
            voice->m_channel = nullptr;
            voice->m_flags &= ~VOICE_POOL_HELD;
            m_realVoices[i] = nullptr;
        }
        m_realCount = 0;
    }
    ChannelImpl::stopInternal(reset, update);
    CritGuard listGuard(system ? system->streamListLock() : nullptr);
    // If a stream pass has this node as its next stop, it is moved on before the node is unlinked;
    // it would otherwise carry on from a node that has left the list.
    if (system && system->m_streamPassNext == &m_streamLink)
        system->m_streamPassNext = m_streamLink.next;
    m_streamLink.removeNode();
    return last;
}

// The base call keeps the channel's own state in step; pauseVoices alone, as used on errors and at
// the end, reaches only the voices.
Result StreamChannel::setPaused(bool paused) {
    ChannelImpl::setPaused(paused);
    return pauseVoices(paused);
}

Result StreamChannel::setVolume(float volume) {
    // Several voices under a channel with a level matrix get the volume through their speaker
    // levels instead of as a plain volume.
    if (m_realCount > 1 && m_channel && m_channel->m_levelMatrix)
        return eachVoice([=](ChannelImpl* v) { return v->applySpeakerLevels(volume); });
    return eachVoice([=](ChannelImpl* v) { return v->setVolume(volume); });
}

Result StreamChannel::setFrequency(float frequency) {
    return eachVoice([=](ChannelImpl* v) { return v->setFrequency(frequency); });
}

Result StreamChannel::setPan(float pan, float frontBack) {
    // Two voices are always split, more only in the stereo split mode. Even voices then go to -1
    // and odd ones to 1, and the pan asked for is not used.
    const bool split =
        m_realCount > 1 &&
        (m_realCount == 2 || (m_stream && (m_stream->m_mode & CHANNEL_MODE_STEREO_SPLIT)));
    Result last = ResultOk;
    for (int i = 0; i < m_realCount; ++i)
        if (m_realVoices[i])
            last = m_realVoices[i]->setPan(split ? ((i & 1) ? 1.0f : -1.0f) : pan, frontBack);
    return last;
}

Result StreamChannel::setDelay() {
    return eachVoice([](ChannelImpl* v) { return v->setDelay(); });
}

Result StreamChannel::setSpeakerMix(const float* levels) {
    return eachVoice([=](ChannelImpl* v) { return v->setSpeakerMix(levels); });
}

Result StreamChannel::setSpeakerLevels(int speaker, const float* levels, int count) {
    return eachVoice([=](ChannelImpl* v) { return v->setSpeakerLevels(speaker, levels, count); });
}

Result StreamChannel::set3DOcclusion(float direct, float reverb) {
    return eachVoice([=](ChannelImpl* v) { return v->set3DOcclusion(direct, reverb); });
}

Result StreamChannel::setReverbProperties(const ReverbChannelProperties* properties) {
    return eachVoice([=](ChannelImpl* v) { return v->setReverbProperties(properties); });
}

Result StreamChannel::getReverbProperties(ReverbChannelProperties* properties) {
    // The first voice answers for all, here and in the spectrum, wave data and DSP getters below;
    // without voices there is no one to ask.
    return m_realCount ? m_realVoices[0]->getReverbProperties(properties) : ResultInvalidHandle;
}

// Goes by m_finished, because the voices cycle over the buffer without end and can't tell when the
// sound is over.
Result StreamChannel::isPlaying(bool* playing) {
    if (!playing)
        return ResultInvalidParam;
    *playing = !m_finished;
    return ResultOk;
}

Result StreamChannel::getSpectrum(float* values, int count, int channel, int window) {
    return m_realCount ? m_realVoices[0]->getSpectrum(values, count, channel, window)
                       : ResultInvalidHandle;
}

Result StreamChannel::getWaveData(float* values, int count, int channel) {
    return m_realCount ? m_realVoices[0]->getWaveData(values, count, channel) : ResultInvalidHandle;
}

Result StreamChannel::getDSPHead(DSPI** unit) {
    if (!m_realCount) {
        if (unit)
            *unit = nullptr;
        return ResultInvalidHandle;
    }
    return m_realVoices[0]->getDSPHead(unit);
}

Result StreamChannel::setMode(uint32_t mode) {
    if (const Result result = ChannelImpl::setMode(mode))
        return result;
    if (m_stream)
        m_stream->setMode(mode);
    // Loop bits are held back from the voices: the decoder does the sound's looping, while a voice
    // must keep cycling over the buffer.
    return eachVoice([=](ChannelImpl* v) { return v->setMode(mode & ~LOOP_BITS); });
}

Result StreamChannel::setLoopPoints(uint32_t start, uint32_t length) {
    if (const Result result = ChannelImpl::setLoopPoints(start, length))
        return result;
    // The stream wants an inclusive end, so start 100 and length 400 become 100 to 499. A length
    // of 0 is left out, as its end would lie before its start.
    if (m_stream && length)
        m_stream->SoundI::setLoopPoints(start, UNIT_PCM, start + length - 1, UNIT_PCM);
    return ResultOk;
}

Result StreamChannel::setLoopCount(int count) {
    ChannelImpl::setLoopCount(count);
    if (m_stream) {
        // Calls the base version directly: the StreamSound one would refuse a stream that isn't
        // ready and would mark the buffer for decoding again. The decoder's counter is therefore
        // set here by hand.
        m_stream->SoundI::setLoopCount(count);
        m_stream->m_remainingLoops = count;
    }
    return ResultOk;
}

// Pause, reposition the codec, restart the buffer from 0 and fill it whole, resume.
Result StreamChannel::seekNow(uint32_t position, uint32_t unit) {
    StreamSound* stream = m_stream;
    // Each voice's pause state is kept and put back at the end, also when the seek fails, so a
    // paused voice isn't started by seeking.
    bool wasPaused[STREAM_MAX_VOICES] = {};
    for (int i = 0; i < m_realCount; ++i)
        m_realVoices[i]->getPaused(&wasPaused[i]);
    pauseVoices(true);
    Result result = stream->setPosition(position, unit);
    if (result == ResultOk) {
        // flush writes from the buffer's start, so the voices and all ring counters must go back
        // to 0 with it.
        eachVoice([](ChannelImpl* v) { return v->setPosition(0, UNIT_PCM); });
        m_playedTotal = m_decodedTotal = m_writePosition = m_lastVoicePosition = 0;
        // The decode position is relative to the entry in a sentence, so the lengths of the
        // earlier entries are added: entry 2 at 100 after lengths 1000 and 500 gives 1600.
        m_playPosition = stream->m_decodePosition;
        if (stream->m_sentence)
            for (int i = 0; i < m_subSoundIndex && i < stream->m_sentenceCount; ++i)
                m_playPosition += stream->m_sentence[i].length;
        stream->m_remainingLoops = m_loopCount;
        result = stream->flush();
    }
    for (int i = 0; i < m_realCount; ++i)
        m_realVoices[i]->setPaused(wasPaused[i]);
    return result;
}

// The stream pass's seek: the codec moves and the refill writes the new data behind what the
// buffer still holds, so the play position waits at the target while one buffer length of
// the old data plays out. A paused channel's buffer was cleared when the seek was asked for.
Result StreamChannel::deferredSeek(uint32_t position, uint32_t unit) {
    StreamSound* stream = m_stream;
    if (const Result result = stream->setPosition(position, unit))
        return result;
    // Same sum as in seekNow, but the played and decoded totals and the write position stay, since
    // the voices run on without a break.
    m_playPosition = stream->m_decodePosition;
    if (stream->m_sentence)
        for (int i = 0; i < m_subSoundIndex && i < stream->m_sentenceCount; ++i)
            m_playPosition += stream->m_sentence[i].length;
    stream->m_remainingLoops = m_loopCount;
    m_holdCount = stream->m_streamSample->m_length;
    return ResultOk;
}

// Turns the target into samples, then skips the seek, leaves it to the stream pass or does it at
// once.
Result StreamChannel::setPosition(uint32_t position, uint32_t unit) {
    if (m_flags & VOICE_STOPPED)
        return ResultInvalidHandle;
    StreamSound* stream = m_stream;
    if (!stream)
        return ResultInvalidParam;
    unit &= ~UNIT_IGNORED_BIT;
    uint32_t pcm = position;
    int subsound = stream->currentSubsound();
    if (unit == UNIT_SENTENCE_INDEX) {
        if (!stream->m_sentence || position >= uint32_t(stream->m_sentenceCount))
            return ResultInvalidParam;
        // An entry's start is the sum of those before it: index 2 after lengths 1000 and 500 is
        // sample 1500.
        pcm = 0;
        for (uint32_t i = 0; i < position; ++i)
            pcm += stream->m_sentence[i].length;
        subsound = stream->m_sentence[position].subsound;
    } else if (stream->toSamples(position, unit, &pcm) != ResultOk) {
        return ResultFormat;
    }
    // The shortcut below applies only while the codec stands at the wanted subsound, the buffer
    // still holds its first fill and the channel isn't playing yet or started virtual. refill sets
    // STREAM_NEEDS_FILL, so it no longer holds once blocks have been replaced.
    const int current = stream->m_codec ? stream->m_codec->m_currentSubsound : 0;
    const bool virtualStart = m_channel && (m_channel->m_flags & CHANNEL_STARTED_VIRTUAL);
    // The play's own rewind before the start keeps what creation decoded (and its seek).
    if (subsound == current && !(stream->m_streamFlags & STREAM_NEEDS_FILL) &&
        (!(m_flags & VOICE_PLAYING) || virtualStart))
        return ResultOk;
    // A non-blocking stream doesn't touch its codec on the init thread. Only one target is kept,
    // so a later call before the next pass replaces it.
    if (stream->m_nonBlocking && m_system && OnThread(m_system->m_initThread)) {
        m_deferredSeek = pcm;
        m_deferredUnit = UNIT_PCM;
        bool paused = false;
        getPaused(&paused);
        if (paused && stream->m_streamSample)
            stream->m_streamSample->zeroSample(0, stream->m_streamSample->m_length);
        return ResultOk;
    }
    // Held for the whole seek, so that stop can't take the voices away halfway through.
    CritGuard guard(m_system ? m_system->streamUpdateLock() : nullptr);
    return seekNow(pcm, UNIT_PCM);
}

// Reports the position the stream pass keeps in m_playPosition, so it moves in steps, once per
// pass.
Result StreamChannel::getPosition(uint32_t* position, uint32_t unit) {
    StreamSound* stream = m_stream;
    if (!position || !stream)
        return ResultInvalidParam;
    unit &= ~UNIT_IGNORED_BIT;
    uint32_t at = m_playPosition;
    switch (unit) {
    case UNIT_SENTENCE_MS:
    case UNIT_SENTENCE_PCM:
    case UNIT_SENTENCE_PCMBYTES:
    case UNIT_SENTENCE_INDEX:
    case UNIT_SENTENCE_SUBSOUND: {
        if (!stream->m_sentence)
            return ResultInvalidParam;
        // The same walk as in StreamSound::setPosition; at ends up relative to the entry, which
        // the ms, sample and byte units then report.
        int entry = 0;
        while (entry + 1 < stream->m_sentenceCount && at >= stream->m_sentence[entry].length) {
            at -= stream->m_sentence[entry].length;
            ++entry;
        }
        if (unit == UNIT_SENTENCE_INDEX)
            *position = uint32_t(entry);
        else if (unit == UNIT_SENTENCE_SUBSOUND)
            *position = uint32_t(stream->m_sentence[entry].subsound);
        else if (unit == UNIT_SENTENCE_MS)
            *position = uint32_t(double(at) / double(stream->m_defaultFrequency) * 1000.0);
        else if (unit == UNIT_SENTENCE_PCMBYTES)
            SamplesToBytes(at, stream->m_channels, stream->m_format, position);
        else
            *position = at;
        return ResultOk;
    }
    // A position of 22050 at 44100 Hz gives 500. A frequency of 0 or less gives 0 instead of
    // dividing by it.
    case UNIT_MS:
        *position = stream->m_defaultFrequency > 0
                        ? uint32_t(double(at) / double(stream->m_defaultFrequency) * 1000.0)
                        : 0;
        return ResultOk;
    case UNIT_PCM:
        *position = at;
        return ResultOk;
    case UNIT_PCM_BYTES:
        return SamplesToBytes(at, stream->m_channels, stream->m_format, position);
    default:
        return stream->getPosition(position, unit);
    }
}

} // namespace Smx
