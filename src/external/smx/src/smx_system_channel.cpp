// The system's side of playback: the channel table, plays, the per-update channel pass and
// the voice management that hands real voices to the channels that matter most.
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_output_emulated.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <new>

namespace Smx {

namespace {

// Reads the owner stored in the node, so the node must belong to a channel. A list's own head is
// not one: callers compare with the head, or test isEmpty, before they convert.
ChannelI* ChannelOf(LinkedListNode* node) {
    return static_cast<ChannelI*>(node->owner);
}

// Null when the channel has no played sound, as for a DSP play, or when the sound is in no group;
// callers must test the result.
SoundGroupI* GroupOf(const ChannelI* channel) {
    const SoundI* sound = channel->playedSound();
    return sound ? sound->m_soundGroup : nullptr;
}

} // namespace

// Builds the emulated output before the table, with one voice asked for per channel, so a channel
// that finds no real voice has one to fall back on. A count of 0 or less succeeds with no table;
// playSound then answers ResultNoFreeChannel. A failure part way leaves its pieces for
// releaseChannels, which copes with a missing table.
Result SystemI::createChannels(int count) {
    if (count <= 0)
        return ResultOk;
    m_emulatedOutput = PoolNew<OutputEmulated>();
    if (!m_emulatedOutput)
        return ResultMemory;
    m_emulatedOutput->m_system = this;
    if (const Result result = m_emulatedOutput->init(count))
        return result;
    // The table is raw pool memory, and each channel is constructed in place below. It must
    // therefore be taken down with explicit destructor calls and Pool().Free, as releaseChannels
    // does, not with delete.
    m_channels =
        static_cast<ChannelI*>(Pool().AllocZeroed(uint32_t(sizeof(ChannelI)) * uint32_t(count)));
    if (!m_channels)
        return ResultMemory;
    m_channelCount = count;
    // Each goes to the front, so the first play takes the highest index.
    for (int i = 0; i < count; ++i) {
        ChannelI* channel = new (&m_channels[i]) ChannelI();
        channel->construct(this, i);
        channel->m_listLink.addAfter(&m_freeChannels);
        channel->setChannelGroup(m_masterChannelGroup, false);
    }
    return ResultOk;
}

// Undoes createChannels in reverse: channels first, then the emulated output. Pointers and count
// are cleared, so a second call finds nothing to do.
void SystemI::releaseChannels() {
    if (m_channels) {
        for (int i = 0; i < m_channelCount; ++i) {
            // All three links come out before the memory goes, because the lists' heads and
            // neighbours live on and would otherwise point into the freed table.
            m_channels[i].m_listLink.removeNode();
            m_channels[i].m_sortLink.removeNode();
            m_channels[i].m_groupLink.removeNode();
            if (m_channels[i].m_levelMatrix)
                m_speakerLevels.free(m_channels[i].m_levelMatrix);
            m_channels[i].~ChannelI();
        }
        Pool().Free(m_channels);
    }
    m_channels = nullptr;
    m_channelCount = 0;
    if (m_emulatedOutput)
        m_emulatedOutput->release();
    m_emulatedOutput = nullptr;
}

// The index is not checked; the caller keeps it within 0..channelCount() - 1.
ChannelI* SystemI::channelAt(int index) const {
    return m_channels + index;
}

// Packs the system index into the top 4 bits and the channel index into the next 12, leaving
// generation 0 in the low 16. System 1, channel 5 gives 0x10050000. The limits of 15 systems and
// 4095 channels keep both numbers within their fields.
Result SystemI::getChannel(int index, uint32_t* handle) const {
    if (!handle || index < 0 || index >= m_channelCount)
        return ResultInvalidParam;
    *handle = (uint32_t(m_index) << 28) | ((uint32_t(index) & 0xFFF) << 16);
    return ResultOk;
}

// Turns a handle back into its table slot. Generation 0, as getChannel makes it, names the slot
// whatever it plays; any other generation must match the slot's current handle exactly. On failure
// *channel is null, which playSound and playDsp rely on.
Result SystemI::validateChannel(uint32_t handle, ChannelI** channel) const {
    if (!channel)
        return ResultInvalidParam;
    *channel = nullptr;
    if (!m_channels)
        return ResultUninitialized;
    const int index = int((handle >> 16) & 0xFFF);
    if (index >= m_channelCount)
        return ResultInvalidHandle;
    ChannelI* slot = &m_channels[index];
    const uint32_t generation = handle & 0xFFFF;
    // The unsigned distance between generations picks the error. With the slot at 8, a handle of 7
    // is 1 behind and merely invalid, while one of 5 is 3 behind and reported as stolen. A handle
    // ahead of the slot wraps to a huge distance and also counts as stolen.
    if (generation && handle != slot->m_handle)
        return ((slot->m_handle & 0xFFFF) - generation) < 2 ? ResultInvalidHandle
                                                            : ResultChannelStolen;
    *channel = slot;
    return ResultOk;
}

// Walks the playing list, so the cost grows with its length. A channel that has run out still
// counts until updateChannels or a stop takes it off.
Result SystemI::getChannelsPlaying(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = 0;
    for (const LinkedListNode* node = m_playingChannels.next; node != &m_playingChannels;
         node = node->next)
        ++*count;
    return ResultOk;
}

// 2 for software voices; hardware 3-D voices are 0 and 2-D ones 1, unless one pool serves both.
int SystemI::voiceClass(uint32_t mode) const {
    if (!(mode & CHANNEL_MODE_HARDWARE))
        return 2;
    // With a shared pool, 2-D and 3-D sounds compete for the same voices, so both must use one
    // class and one steal cursor in manageVoices.
    if (!m_output || m_output->sharedHardwarePool())
        return 0;
    return (mode & CHANNEL_MODE_3D) ? 0 : 1;
}

namespace {

// The voices a play of the source needs: one per mono sample of a container (a stream's
// buffer counts), else one.
int VoicesNeeded(const SoundI* sound) {
    if (!sound)
        return 1;
    // A stream is measured by its buffer sample when it has one, since that is what the voices
    // play.
    const SoundI* sample = sound;
    if (sound->isStream() && static_cast<const StreamSound*>(sound)->m_streamSample)
        sample = static_cast<const StreamSound*>(sound)->m_streamSample;
    // The result is at least 1 and never exceeds the voice arrays of the callers, which hold
    // CHANNEL_MAX_VOICES. A sample reporting 0 parts needs 1 voice, one reporting 6 needs 6 if the
    // maximum allows.
    return std::clamp(sample->channelSampleCount(), 1, CHANNEL_MAX_VOICES);
}

} // namespace

// Compressed samples play only on hardware voices that decode them, which OpenAL's do not.
bool SystemI::unplayable(uint32_t mode) const {
    return (mode & CHANNEL_MODE_COMPRESSED) &&
           (!(mode & CHANNEL_MODE_HARDWARE) || m_outputType == OUTPUT_OPENAL);
}

// Real voices from the hardware pool for hardware sounds and the software pool for the rest;
// when too few are free, one emulated voice.
Result SystemI::realVoices(const SoundI* sound, ChannelImpl** voices, int needed) {
    // A DSP play has no sound and is treated as a 2-D software play. A hardware sound also goes to
    // the software pool when the output has neither hardware pool.
    const uint32_t mode = sound ? sound->m_mode : CHANNEL_MODE_2D;
    const bool hardware =
        (mode & CHANNEL_MODE_HARDWARE) && m_output && (m_output->m_pool2D || m_output->m_pool3D);
    int found = 0;
    if (unplayable(mode))
        return ResultNoFreeChannel;
    if (hardware)
        return m_output->getFreeChannel(mode, voices, needed, &found);
    if (!m_softwareOutput || !m_softwareOutput->pool())
        return ResultNoFreeChannel;
    return m_softwareOutput->pool()->allocate(voices, -1, needed, &found, false);
}

Result SystemI::takeVoices(ChannelI* channel, SoundI* sound, DSPI*) {
    ChannelImpl* voices[CHANNEL_MAX_VOICES] = {};
    int needed = VoicesNeeded(sound);
    bool emulated = false;
    // Any failure here leads to the emulated pool, not just a lack of voices. A single emulated
    // voice stands for the whole sound even if it needs several; manageVoices asks for the full
    // number again when it tries to make the channel real.
    if (realVoices(sound, voices, needed) != ResultOk) {
        if (!m_emulatedOutput || !m_emulatedOutput->pool())
            return ResultNoFreeChannel;
        int found = 0;
        if (const Result taken = m_emulatedOutput->pool()->allocate(voices, -1, 1, &found, false))
            return taken;
        emulated = true;
        needed = 1;
    }
    if (emulated)
        channel->m_flags |= CHANNEL_STARTED_VIRTUAL;
    else
        channel->m_flags &= ~CHANNEL_STARTED_VIRTUAL;
    channel->attachVoicesFor(sound, voices, needed);
    return ResultOk;
}

// Index -2 reuses the channel passed in, -1 takes a free one or steals, and 0 or above names a
// slot. With -2 and a null *channel the last branch refuses the index, which is how a play on a
// stale handle fails. *channel is written only on success.
Result SystemI::allocateChannel(int index, SoundI* sound, ChannelI** channel) {
    if (!channel)
        return ResultInvalidParam;
    // Earlier plays of a unique sound stop before a slot is chosen, so the channel they free can
    // serve this play.
    if (sound && (sound->m_mode & CHANNEL_MODE_UNIQUE))
        stopChannelsOfSound(sound);
    ChannelI* taken = nullptr;
    if (index == -2 && *channel) {
        taken = *channel;
        if (!taken->firstVoiceStopped()) {
            // The caller goes on using the same handle, so this stop keeps the generation and the
            // callbacks and fires no sync points. startOnChannel matches it by not advancing the
            // generation for -2.
            StopSwitches keep;
            keep.resetGeneration = keep.fireSyncPoints = keep.clearCallbacks = false;
            taken->stopInternal(keep);
        }
        index = taken->m_index;
    } else if (index == -1) {
        if (m_freeChannels.isEmpty()) {
            if (m_sortedChannels.isEmpty())
                return ResultNoFreeChannel;
            // The tail of the sorted list is the least important channel. Its stop should put it
            // on the free list, and the test below confirms that before the list's front is taken.
            ChannelOf(m_sortedChannels.prev)->stop();
        }
        if (m_freeChannels.isEmpty())
            return ResultNoFreeChannel;
        taken = ChannelOf(m_freeChannels.next);
    } else {
        if (index < 0 || index >= m_channelCount)
            return ResultInvalidParam;
        taken = &m_channels[index];
        taken->stop();
    }
    // The channel may come from the free list or already be in the playing list; either way it
    // ends up last in the playing list. If no voice can be had, it goes back to the free list.
    taken->m_listLink.removeNode();
    taken->m_listLink.addBefore(&m_playingChannels);
    if (const Result result = takeVoices(taken, sound, nullptr)) {
        taken->returnToFreeList();
        return result;
    }
    *channel = taken;
    return ResultOk;
}

Result SystemI::playSound(int index, SoundI* sound, bool paused, uint32_t* handle) {
    ChannelI* channel = nullptr;
    // The result is not needed: a bad handle leaves channel null, and allocateChannel then refuses
    // index -2.
    if (index == -2 && handle)
        validateChannel(*handle, &channel);
    if (!sound || sound->m_openState.load() != 0) {
        if (handle)
            *handle = 0;
        return sound ? ResultNotReady : ResultInvalidParam;
    }
    if (sound->m_codecType == 15)
        return ResultFormat;
    if (!m_channels) {
        if (handle)
            *handle = 0;
        return ResultNoFreeChannel;
    }
    bool silent = false;
    SoundGroupI* group = sound->m_soundGroup;
    // A negative m_maxAudible means no limit. With a limit of 3 and 3 playing, the next play is
    // refused (behaviour 0), started silent (1), or given the channel of the group's least
    // important play (2).
    if (group && group->m_maxAudible >= 0) {
        int playing = 0;
        group->getNumPlaying(&playing);
        ChannelI* last = nullptr;
        // Searching back from the tail makes the first match the group's least important channel.
        for (LinkedListNode* node = m_sortedChannels.prev; !last && node != &m_sortedChannels;
             node = node->prev)
            if (GroupOf(ChannelOf(node)) == group)
                last = ChannelOf(node);
        if (playing >= group->m_maxAudible) {
            if (group->m_behaviour == 0) {
                if (handle)
                    *handle = 0;
                return ResultMaxAudible;
            }
            // The play still takes a channel. updateSoundGroupFades later decides by sort order
            // which of the group's channels are heard, so this one may be faded in.
            if (group->m_behaviour == 1)
                silent = true;
            else if (group->m_behaviour == 2 && last)
                index = last->m_index;
        }
    }
    return startOnChannel(index, sound, nullptr, paused, silent, channel, handle);
}

// Allocation, the play and the handle; a failing play releases the channel again.
Result SystemI::startOnChannel(int index, SoundI* sound, DSPI* unit, bool paused, bool silent,
                               ChannelI* channel, uint32_t* handle) {
    Result result = allocateChannel(index, sound, &channel);
    if (result != ResultOk) {
        if (handle)
            *handle = 0;
        return result;
    }
    result = sound ? channel->play(sound, paused, true, silent)
                   : channel->playDsp(unit, paused, true, silent);
    if (result != ResultOk) {
        if (handle)
            *handle = 0;
        // The caller learns of the failure from the result, so the end callback is suppressed for
        // a play that never began.
        StopSwitches quiet;
        quiet.endCallback = false;
        // A play refused before its voices started still hands them back and frees the slot.
        for (int i = 0; i < channel->m_voiceCount; ++i)
            if (channel->m_voices[i])
                channel->m_voices[i]->m_flags &= ~VOICE_STOPPED;
        channel->stopInternal(quiet);
        return result;
    }
    channel->updateSort();
    // A new generation makes handles from earlier plays on this slot stale. For -2 the caller's
    // handle must stay good. The handle is read only afterwards, so it carries the final
    // generation.
    if (index != -2)
        channel->nextGeneration(true);
    if (handle)
        *handle = channel->m_handle;
    return ResultOk;
}

// With no sound there is no sound group, so none of playSound's limits apply and the play never
// starts silent.
Result SystemI::playDsp(int index, DSPI* unit, bool paused, uint32_t* handle) {
    if (!unit) {
        if (handle)
            *handle = 0;
        return ResultInvalidParam;
    }
    ChannelI* channel = nullptr;
    if (index == -2 && handle)
        validateChannel(*handle, &channel);
    return startOnChannel(index, nullptr, unit, paused, false, channel, handle);
}

Result SystemI::stopChannelsOfSound(SoundI* sound) {
    if (!sound)
        return ResultInvalidParam;
    // A stream is looked up in the stream list first; only when no stream channel matches does the
    // walk over the playing channels run.
    if (sound->isStream() && stopStreamOfSound(sound))
        return ResultOk;
    const bool software = !(sound->m_mode & CHANNEL_MODE_HARDWARE);
    // mixBlock runs under the mixer lock, so holding it keeps a block from being mixed while
    // software voices are stopped. Hardware sounds go without it.
    CritGuard mixer(m_mixerLock, software && m_mixerLock);
    for (LinkedListNode* node = m_playingChannels.next; node != &m_playingChannels;) {
        ChannelI* channel = ChannelOf(node);
        node = node->next; // a stop moves the channel to the free list
        SoundI* current = nullptr;
        channel->getCurrentSound(&current);
        // A subsound shares its parent's instance and buffer: it stops with the parent. A
        // sound played under another's name stops too, or it would be freed while it plays.
        const SoundI* played = channel->playedSound();
        if (current == sound || (current && current->m_parent == sound) || played == sound)
            channel->stop();
    }
    return ResultOk;
}

// Whether a stream channel playing a stream sound plays the given sound: the stream itself,
// one of its subsounds, the entry its sentence plays now, or a sound on the same buffer.
static bool StreamPlays(const StreamSound* playing, const SoundI* sound) {
    if (!playing)
        return false;
    if (playing == sound)
        return true;
    // Without a sentence, any subsound of the stream counts as being played by it.
    if (!playing->m_sentence && playing->m_subSounds) {
        for (int i = 0; i < playing->m_subSoundCount; ++i)
            if (playing->m_subSounds[i] == sound)
                return true;
        return false;
    }
    if (!playing->m_sentence)
        return sound->isStream() && playing->m_streamSample &&
               static_cast<const StreamSound*>(sound)->m_streamSample == playing->m_streamSample;
    // With a sentence only the current entry counts. For entries naming subsounds 2, 0, 1 and a
    // current entry of 1, the match is subsound 0. Without an instance, entry 0 is assumed.
    const int entry = playing->m_instance ? playing->m_instance->m_subSoundIndex : 0;
    if (entry < 0 || entry >= playing->m_sentenceCount || !playing->m_subSounds)
        return false;
    const int index = playing->m_sentence[entry].subsound;
    return index >= 0 && index < playing->m_subSoundCount && playing->m_subSounds[index] == sound;
}

// The stream channel playing the sound, found in the stream list; true when one stopped.
bool SystemI::stopStreamOfSound(SoundI* sound) {
    ChannelI* found = nullptr;
    {
        // The lock covers only the search; its block ends before the stop below, which therefore
        // runs without the stream list lock held by this method.
        CritGuard guard(m_streamListLock);
        for (LinkedListNode* node = m_streams.next; node != &m_streams && !found;
             node = node->next) {
            StreamChannel* stream = static_cast<StreamChannel*>(node->owner);
            if (StreamPlays(stream->m_stream, sound))
                found = stream->m_channel;
        }
    }
    if (!found)
        return false;
    found->stop();
    return true;
}

Result SystemI::stopChannelsOfDsp(DSPI* unit) {
    for (LinkedListNode* node = m_playingChannels.next; node != &m_playingChannels;) {
        ChannelI* channel = ChannelOf(node);
        // The next node is read first because a stop moves the channel to another list.
        node = node->next;
        DSPI* current = nullptr;
        channel->getCurrentDsp(&current);
        if (current == unit)
            channel->stop();
    }
    return ResultOk;
}

Result SystemI::setVirtualVolume(float volume) {
    m_virtualVolume = volume;
    return ResultOk;
}

Result SystemI::updateChannels(uint32_t elapsed) {
    for (LinkedListNode* node = m_playingChannels.next; node != &m_playingChannels;) {
        ChannelI* channel = ChannelOf(node);
        node = node->next;
        bool playing = false;
        channel->isPlaying(&playing);
        if (playing) {
            channel->update(elapsed);
            // Asked again because the update itself may bring the channel to its end; it is then
            // stopped in this pass, not the next.
            channel->isPlaying(&playing);
        }
        if (!playing) {
            StopSwitches ended;
            ended.honourEndDelay = true;
            channel->stopInternal(ended);
        }
    }
    if (!m_emulatedOutput || !m_emulatedOutput->pool())
        return ResultOk;
    // Voice management has work only while some channel sits on an emulated voice.
    int inUse = 0;
    m_emulatedOutput->pool()->getSecondCount(&inUse);
    return inUse > 0 ? manageVoices() : ResultOk;
}

// Virtual channels near the head of the sorted list take free real voices of their class,
// or voices lent by real channels of that class near the tail, which then go virtual in
// their place.
Result SystemI::manageVoices() {
    // One steal cursor per voice class; the tail (the sentinel) means nothing stolen yet.
    LinkedListNode* cursors[3] = {&m_sortedChannels, &m_sortedChannels, &m_sortedChannels};
    for (LinkedListNode* node = m_sortedChannels.next; node != &m_sortedChannels;) {
        ChannelI* candidate = ChannelOf(node);
        // Channels from a cursor to the tail were already searched for voices. Going on would let
        // a channel that has just lent its voices ask for them back.
        if (node == cursors[0] || node == cursors[1] || node == cursors[2])
            break;
        bool isVirtual = false;
        if (candidate->isVirtual(&isVirtual) != ResultOk)
            break;
        if (!isVirtual || (candidate->m_flags & CHANNEL_WANTS_VIRTUAL) ||
            candidate->firstVoiceStopped()) {
            node = node->next;
            continue;
        }
        SoundI* sound = candidate->playedSound();
        DSPI* unit = nullptr;
        candidate->getCurrentDsp(&unit);
        if (!sound && !unit)
            return ResultNoDsp;
        const uint32_t mode = sound ? sound->m_mode : CHANNEL_MODE_2D;
        if (unplayable(mode)) {
            node = node->next;
            continue;
        }
        const int needed = VoicesNeeded(sound);
        ChannelImpl* voices[CHANNEL_MAX_VOICES] = {};
        // Free voices are tried before any are taken from others, and a channel switches only if
        // it gets all it needs.
        if (realVoices(sound, voices, needed) == ResultOk) {
            if (const Result result = candidate->switchVoices(voices, needed))
                return result;
            candidate->m_flags &= ~CHANNEL_STARTED_VIRTUAL;
            node = node->next;
            continue;
        }
        // Walk from the class's cursor toward the candidate for real channels of the same
        // class to lend their voices.
        const int kind = voiceClass(mode);
        LinkedListNode*& cursor = cursors[kind];
        int gathered = 0;
        int donors = 0;
        // The walk goes from less to more important and stops at the candidate, so voices are lent
        // only upwards. The cursor persists across candidates, so no channel is searched twice for
        // a class in one pass.
        for (LinkedListNode* back = cursor->prev;
             gathered < needed && back != node && back != &m_sortedChannels; back = cursor->prev) {
            ChannelI* other = ChannelOf(back);
            cursor = back;
            bool otherVirtual = false;
            other->isVirtual(&otherVirtual);
            if (otherVirtual || other->firstVoiceStopped()) {
                other->m_flags &= ~CHANNEL_STARTED_VIRTUAL;
                continue;
            }
            const SoundI* lent = other->playedSound();
            if (voiceClass(lent ? lent->m_mode : CHANNEL_MODE_2D) != kind)
                continue;
            ChannelImpl* emulated = nullptr;
            int found = 0;
            // The emulated voice is secured before the lender gives up its real ones, so a failure
            // leaves the lender playing as it was.
            if (const Result result =
                    m_emulatedOutput->pool()->allocate(&emulated, -1, 1, &found, false))
                return result;
            // Counted before the switch, which leaves the lender with a single voice. A candidate
            // needing 6 is served by three lenders of 2 voices each.
            gathered += other->m_voiceCount;
            ++donors;
            if (const Result result = other->switchVoices(&emulated, 1))
                return result;
        }
        if (!donors) {
            candidate->m_flags &= ~CHANNEL_STARTED_VIRTUAL;
            cursor = node; // the next search stops here
            return ResultOk;
        }
        node = node->next; // the candidate finds the freed voices in a later update
    }
    return ResultOk;
}

// Three walks over the sorted list: reset the counts, set each channel's fade target, then move
// the levels. The first also finds out whether any group mutes its surplus, and if none does the
// rest is skipped.
Result SystemI::updateSoundGroupFades(uint32_t elapsed) {
    bool anyMute = false;
    for (LinkedListNode* node = m_sortedChannels.next; node != &m_sortedChannels; node = node->next)
        if (SoundGroupI* group = GroupOf(ChannelOf(node))) {
            group->m_playingCount = 0;
            anyMute |= group->m_behaviour == 1 && group->m_maxAudible >= 0;
        }
    if (!anyMute)
        return ResultOk;
    // The most important channels of a group are heard; the rest fade out.
    for (LinkedListNode* node = m_sortedChannels.next; node != &m_sortedChannels;
         node = node->next) {
        ChannelI* channel = ChannelOf(node);
        SoundGroupI* group = GroupOf(channel);
        if (!group || group->m_behaviour != 1 || group->m_maxAudible < 0 ||
            channel->firstVoiceStopped())
            continue;
        // The list runs from most to least important, so the count is the channel's rank in its
        // group. With m_maxAudible 2, ranks 1 and 2 aim for 1.0 and rank 3 for 0.0. Stopped
        // channels were skipped above and use up no rank.
        ++group->m_playingCount;
        channel->m_fadeTarget = group->m_playingCount <= group->m_maxAudible ? 1.0f : 0.0f;
    }
    for (LinkedListNode* node = m_sortedChannels.next; node != &m_sortedChannels;
         node = node->next) {
        ChannelI* channel = ChannelOf(node);
        SoundGroupI* group = GroupOf(channel);
        if (!group || channel->m_fadeLevel == channel->m_fadeTarget)
            continue;
        const float time = group->m_muteFadeSpeed;
        float level = channel->m_fadeTarget;
        // The fade time is in seconds and elapsed in milliseconds: 20 ms of a 2 s fade moves the
        // level by 0.01. Shorter times than 0.001 jump straight to the target, which also avoids
        // dividing by zero. Clamping to the target lets the equality test above end the fade.
        if (time >= 0.001f) {
            const float step = float(elapsed) / (time * 1000.0f);
            level = channel->m_fadeLevel < channel->m_fadeTarget
                        ? std::min(channel->m_fadeTarget, channel->m_fadeLevel + step)
                        : std::max(channel->m_fadeTarget, channel->m_fadeLevel - step);
        }
        channel->m_fadeLevel = level;
        // The volume itself does not change; it is set again because the fade level has.
        channel->setVolume(channel->m_volume);
    }
    return ResultOk;
}

} // namespace Smx
