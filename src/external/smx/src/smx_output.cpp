/*
 * Moves mixed sound from the system to an output device and captured sound from a device into a
 * sound. An Output holds a table of driver callbacks; a mixer thread or a timer runs a pass, which
 * compares its cursor with the play position and fills the blocks in between through
 * readFromMixer. That same pull polls a running recording while the mixer and DSP locks are held.
 * OutputCreate chooses the class from the description, and release destroys the object. Software
 * voices, memory samples and reusable speaker matrices are managed here as well.
 */
#include "external/smx/src/smx_output.h"

#include "external/smx/src/smx_channel_software.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_pcm.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"

namespace Smx {

namespace {

int SampleMaxChannels16(OutputState*, uint32_t, uint32_t) {
    return 16;
}

// Blocks of the system's ring, and the bytes of one block in its format.
void RingGeometry(const SystemI* system, int extra, int* blocks, uint32_t* blockBytes) {
    // A length of 0 is treated as 1 to keep the division defined. A ring of 4096 frames with
    // blocks of 1024 gives 4 blocks, or 5 with one extra; in 16-bit stereo a block is 4096 bytes.
    const uint32_t length = system->m_dspBlockLength ? system->m_dspBlockLength : 1;
    *blocks = int(system->m_dspRingLength / length) + extra;
    SamplesToBytes(length, system->m_outputChannels, system->m_outputFormat, blockBytes);
}

// Writes every block from the cursor up to the play block; the shared heart of both mixers.
Result FillBlocks(Output* output, int* cursor, int extra, bool useExtra) {
    SystemI* system = output->m_system;
    const OutputDescription& description = output->m_description;
    int blocks = 0;
    uint32_t blockBytes = 0;
    RingGeometry(system, useExtra ? extra : 0, &blocks, &blockBytes);
    if (blocks <= 0)
        return ResultInvalidParam;
    uint32_t position = 0;
    if (description.getPosition)
        if (const Result result = description.getPosition(&output->m_state, &position))
            return result;
    // The position counts frames. With blocks of 1024, position 2100 lies in block 2, so a cursor
    // at 0 fills blocks 0 and 1 and stops before the one being played.
    const uint32_t playBlock = (position / system->m_dspBlockLength) % uint32_t(blocks);
    const uint32_t frame = system->frameBytes();
    while (*cursor != int(playBlock)) {
        // With extra blocks the write index trails the cursor and wraps. For 5 blocks of which 1
        // is extra, cursor 3 writes block 2 and cursor 0 writes block 4.
        int toWrite = *cursor - (useExtra ? extra : 0);
        if (toWrite < 0)
            toWrite += blocks;
        void* pointer1 = nullptr;
        void* pointer2 = nullptr;
        uint32_t length1 = 0, length2 = 0;
        if (description.lock)
            if (const Result result =
                    description.lock(&output->m_state, uint32_t(toWrite) * blockBytes, blockBytes,
                                     &pointer1, &pointer2, &length1, &length2))
                return result;
        const Result pulled =
            output->m_state.readFromMixer(&output->m_state, pointer1, frame ? length1 / frame : 0);
        if (pulled != ResultOk)
            return pulled;
        // The cursor moves only after lock, mix and unlock have all succeeded, so a block that
        // failed is tried again on the next pass.
        if (description.unlock)
            if (const Result result =
                    description.unlock(&output->m_state, pointer1, pointer2, length1, length2))
                return result;
        *cursor = (*cursor + 1) % blocks;
    }
    return ResultOk;
}

} // namespace

// Gives the time between passes in ms, about a third of a block, so that several passes fall
// within each one. 512 frames at 48000 Hz last 10.67 ms and give 3.56; 1024 frames last 21.33 ms
// and give the fixed 10; very short blocks are held at 1.
float MixerPeriod(uint32_t blockLength, int rate) {
    if (rate <= 0)
        return 10.0f;
    const float blockTime = float(blockLength) * 1000.0f / float(rate);
    if (blockTime >= 20.0f)
        return 10.0f;
    const float third = blockTime / 3.0f;
    return third < 1.0f ? 1.0f : third;
}

Output::Output() {
    // Driver callbacks receive only the state, so it carries the way back to this object and the
    // function that pulls mixed frames.
    m_state.output = this;
    m_state.readFromMixer = readFromMixer;
}

Output::~Output() = default;

Result Output::getFreeChannel(uint32_t mode, ChannelImpl** voices, int count, int* found) {
    if (!voices)
        return ResultInvalidParam;
    ChannelPool* pool = (mode & MODE_3D) ? m_pool3D : m_pool2D;
    if (!pool)
        return ResultNoFreeChannel;
    int got = 0;
    const Result result = pool->allocate(voices, -1, count, &got, false);
    // The count is reported even when allocation fails, so the caller can see what allocate handed
    // out.
    if (found)
        *found = got;
    return result;
}

int Output::hardwareVoices(bool threeD) const {
    int count = 0;
    if (ChannelPool* pool = threeD ? m_pool3D : m_pool2D)
        pool->getCount(&count);
    return count;
}

Result Output::release() {
    // The driver's data is released first, while the state is still valid. PoolDelete then
    // destroys this object, so neither the caller nor a derived release may touch it afterwards.
    if (m_state.releaseData && m_state.pluginData)
        m_state.releaseData(&m_state);
    m_state.pluginData = nullptr;
    PoolDelete(this);
    return ResultOk;
}

Result Output::start() {
    // A driver without this callback has nothing to start, which counts as success.
    return m_description.start ? m_description.start(&m_state) : ResultOk;
}

Result Output::stop() {
    return m_description.stop ? m_description.stop(&m_state) : ResultOk;
}

Result Output::readFromMixer(OutputState* state, void* buffer, uint32_t length) {
    // Called with the state alone, possibly from a driver, so each link to the system is checked.
    // The length is in frames, not bytes.
    Output* output = state ? state->output : nullptr;
    SystemI* system = output ? output->m_system : nullptr;
    if (!buffer || !length || !system || !system->m_soundCard)
        return ResultInvalidParam;
    system->flushDspCommands(false);
    Result result;
    {
        // The mixer lock is taken before the DSP lock; code that needs both must keep this order
        // or risk a deadlock. The braces release them before the clock is updated.
        CritGuard mixer(system->m_mixerLock);
        CritGuard dsp(system->m_dspLock);
        if (output->m_recording)
            output->recordPoll();
        result = system->mixFramesLocked(buffer, length);
        if (output->m_description.postMix)
            output->m_description.postMix(state);
    }
    // One block's duration per pull, whatever the length: ms with 32 fraction bits.
    const double blockMs = double(system->m_dspBlockLength) / double(system->m_outputRate) * 1000.0;
    // Whole milliseconds sit above bit 32: 1024 frames at 48000 Hz add 21.333 * 2^32. The clock
    // advances even if the mix returned an error.
    Global().mixClock.fetch_add(uint64_t(blockMs * 4294967296.0), std::memory_order_relaxed);
    Global().lastMixTime.store(AudioTimeGetTime(), std::memory_order_relaxed);
    return result;
}

Result Output::recordBegin(SoundI* target, uint32_t ringFormat, int ringChannels,
                           uint32_t ringLength, int captureRate, bool loop) {
    if (!target || ringChannels < 1 || captureRate <= 0)
        return ResultInvalidParam;
    // Ends a running capture first, which also stops the driver and frees its buffer.
    if (m_recording)
        recordEnd();
    if (m_recordBuffer)
        Pool().Free(m_recordBuffer);
    m_recordBufferFrames = 1024;
    const uint64_t floats = uint64_t(m_recordBufferFrames) * uint32_t(ringChannels);
    // Holds 1024 frames of float samples in the ring's channel count: 8192 bytes for stereo.
    // Longer captures pass through it in pieces.
    m_recordBuffer = static_cast<float*>(Pool().Alloc(uint32_t(floats * sizeof(float))));
    if (!m_recordBuffer)
        return ResultMemory;
    m_recordTarget = target;
    m_ringFormat = ringFormat;
    m_ringChannels = ringChannels;
    m_ringLength = ringLength;
    m_ringRead = 0;
    m_recordWrite = 0;
    m_captureRate = captureRate;
    m_recordLoop = loop;
    m_recordResampling = int(target->m_defaultFrequency) != captureRate;
    m_resamplerBlock = 256;
    // Set last, because readFromMixer starts polling as soon as it sees this flag and the poll
    // needs the fields above.
    m_recording = true;
    return ResultOk;
}

// Also called from recordUpdate when a recording without loop is full. The buffer and the target
// are gone afterwards, so the caller must not go on copying.
Result Output::recordEnd() {
    m_recording = false;
    m_recordTarget = nullptr;
    const Result result = m_description.recordStop ? m_description.recordStop(&m_state) : ResultOk;
    if (m_recordBuffer)
        Pool().Free(m_recordBuffer);
    m_recordBuffer = nullptr;
    m_recordBufferFrames = 0;
    return result;
}

Result Output::recordPoll() {
    if (!m_description.recordGetPosition)
        return ResultOk;
    if (!m_ringLength)
        return ResultInvalidParam;
    uint32_t position = 0;
    if (const Result result = m_description.recordGetPosition(&m_state, &position))
        return result;
    // The difference turns negative once the capture position has wrapped: with a ring of 4096,
    // read at 4000 and position 100, it is -3900 + 4096 = 196 frames. A result still outside the
    // ring counts as nothing available.
    int64_t available = int64_t(position) - int64_t(m_ringRead);
    if (available < 0)
        available += m_ringLength;
    if (available < 0 || available > int64_t(m_ringLength))
        available = 0;
    if (!m_recordResampling)
        return available > 0 ? recordUpdate(uint32_t(available)) : ResultOk;
    // The resampler needs whole blocks with one kept back.
    const int64_t blocks = available / m_resamplerBlock;
    // At least three blocks of 256 must be waiting. With 1000 frames there are 3 whole blocks; 2
    // of them, 512 frames, are passed on and the rest waits for a later poll.
    if (blocks < 3)
        return ResultOk;
    return recordUpdate(uint32_t(m_resamplerBlock * (blocks - 1)));
}

Result Output::recordUpdate(uint32_t available) {
    SoundI* target = m_recordTarget;
    if (!target || !m_recordBuffer)
        return ResultUninitialized;
    // Rate conversion of the capture arrives with the resampler.
    if (m_recordResampling)
        return ResultPluginMissing;
    // When both rates are the same the factor is 1, so 480 captured frames stay 480.
    uint32_t frames =
        uint32_t(double(available) * (double(target->m_defaultFrequency) / m_captureRate));
    uint32_t frameBytes = 0;
    SamplesToBytes(1, target->m_channels, target->m_format, &frameBytes);
    while (frames) {
        // Works in pieces the buffer can hold: 2500 frames go as 1024, 1024 and 452.
        const uint32_t chunk = frames < m_recordBufferFrames ? frames : m_recordBufferFrames;
        if (const Result result = recordRead(m_recordBuffer, chunk, m_ringChannels))
            return result;
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        if (const Result result =
                target->lock(m_recordWrite * frameBytes, chunk * frameBytes, &p1, &p2, &l1, &l2))
            return result;
        // The locked range may come in two parts when it crosses the end of the sound. This is the
        // frame count of the first part, and the second conversion starts that far into the
        // buffer.
        const uint32_t first = frameBytes ? l1 / frameBytes : 0;
        PcmConvert(p1, m_recordBuffer, target->m_format, FORMAT_PCMFLOAT,
                   first * uint32_t(target->m_channels), 1, 1, 1.0f);
        if (p2)
            PcmConvert(p2, m_recordBuffer + uint64_t(first) * uint32_t(m_ringChannels),
                       target->m_format, FORMAT_PCMFLOAT,
                       (l2 / frameBytes) * uint32_t(target->m_channels), 1, 1, 1.0f);
        target->unlock(p1, p2, l1, l2);
        m_recordWrite += chunk;
        frames -= chunk;
        // A second part means that the write ran past the end. Without loop the recording is over
        // and the loop must be left, since recordEnd frees the buffer. With loop the position
        // wraps: in a sound of 4000 frames, 3500 + 1024 becomes 524.
        if (p2 || m_recordWrite >= target->m_length) {
            if (!m_recordLoop)
                return recordEnd();
            m_recordWrite =
                m_recordWrite >= target->m_length ? m_recordWrite - target->m_length : 0;
        }
    }
    return ResultOk;
}

Result Output::recordRead(float* out, uint32_t frames, int channels) {
    if (!out || !m_description.recordLock)
        return ResultInvalidParam;
    uint32_t frameBytes = 0;
    SamplesToBytes(1, channels, m_ringFormat, &frameBytes);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    if (const Result result = m_description.recordLock(&m_state, m_ringRead * frameBytes,
                                                       frames * frameBytes, &p1, &p2, &l1, &l2))
        return result;
    unsigned char* parts[2] = {static_cast<unsigned char*>(p1), static_cast<unsigned char*>(p2)};
    const uint32_t lengths[2] = {l1, l2};
    float* at = out;
    // The ring region may also come in two parts; both are converted one after the other into out,
    // which therefore holds the frames in order.
    for (int part = 0; part < 2; ++part) {
        if (!parts[part] || !lengths[part])
            continue;
        // 8-bit capture is unsigned with silence at 128. Subtracting 128 makes it signed, so 128
        // becomes 0 and 255 becomes 127. The change is made in the locked ring memory itself.
        if (m_ringFormat == FORMAT_PCM8)
            for (uint32_t i = 0; i < lengths[part]; ++i)
                parts[part][i] = static_cast<unsigned char>(parts[part][i] - 128);
        uint32_t bits = 0;
        BitsPerSample(m_ringFormat, &bits);
        // Counts the samples of all channels together: 400 bytes at 16 bits are 200 samples, or
        // 100 stereo frames.
        const uint32_t samples = bits ? lengths[part] * 8 / bits : 0;
        PcmConvert(at, parts[part], FORMAT_PCMFLOAT, m_ringFormat, samples, 1, 1, 1.0f);
        at += samples;
    }
    if (m_description.recordUnlock)
        m_description.recordUnlock(&m_state, p1, p2, l1, l2);
    m_ringRead += frames;
    // One subtraction is enough as long as frames does not exceed the ring length: in a ring of
    // 4096, 4000 + 196 becomes 100.
    if (m_ringRead >= m_ringLength)
        m_ringRead -= m_ringLength;
    return ResultOk;
}

// Counts driver and initialisation failures since the last good pass. Other errors neither raise
// nor clear the count.
void Output::notePass(Result result) {
    if (result == ResultOutputDriverCall || result == ResultOutputInit)
        m_failedPasses.fetch_add(1);
    else if (result == ResultOk)
        m_failedPasses.store(0);
}

Result OutputThreaded::start() {
    // A driver's own start takes the place of the built-in mixer thread, and stop makes the same
    // choice.
    return m_description.start ? m_description.start(&m_state) : startMixer();
}

Result OutputThreaded::stop() {
    return m_description.stop ? m_description.stop(&m_state) : stopMixer();
}

Result OutputThreaded::startMixer() {
    m_updateDriven = m_system && (m_system->m_initFlags & 0x00400000);
    // In this mode the thread is created without a period, and a semaphore reports the end of each
    // pass. The thread exists before the semaphore does, which is why pass checks m_mixDone before
    // signalling.
    if (m_updateDriven) {
        if (const Result result = m_thread.initThread("SMX mixer thread", threadPass, this, 3,
                                                      nullptr, 16384, true, 0))
            return result;
        return OsSemaphoreCreate(&m_mixDone);
    }
    // The fraction is dropped, so 3.56 ms becomes 3. MixerPeriod never returns less than 1, so the
    // period cannot become 0.
    const uint32_t period =
        uint32_t(MixerPeriod(m_system->m_dspBlockLength, m_system->m_outputRate));
    return m_thread.initThread("SMX mixer thread", threadPass, this, 3, nullptr, 16384, false,
                               period);
}

Result OutputThreaded::stopMixer() {
    // The thread is closed before the semaphore is freed, because a pass still running would
    // signal it.
    const Result result = m_thread.closeThread();
    if (m_mixDone)
        OsSemaphoreFree(m_mixDone);
    m_mixDone = nullptr;
    return result;
}

Result OutputThreaded::pass() {
    m_system->m_mixerUsage.stampIn();
    const Result result = FillBlocks(this, &m_cursor, m_extraBlocks, true);
    notePass(result);
    // Signalled after failed passes too, so that a waiter is not left hanging by a driver error.
    if (m_updateDriven && m_mixDone)
        OsSemaphoreSignal(m_mixDone);
    m_system->m_mixerUsage.stampOut(95);
    return result;
}

void OutputThreaded::threadPass(void* self) {
    static_cast<OutputThreaded*>(self)->pass();
}

Result TimerMixer::start(Output* output) {
    m_output = output;
    m_period = MixerPeriod(output->m_system->m_dspBlockLength, output->m_system->m_outputRate);
    // Set before the timer is armed, like the lock below: a pass may come at once, and it takes
    // the lock and does nothing unless this is true.
    m_running = true;
    if (const Result result = OsCritCreate(&m_lock, false))
        return result;
    m_taskJoined = false;
    m_timerId = AudioTimerSetEvent(uint32_t(m_period), timerPass, this);
    // An id of 0 means that no timer was made, so the lock is given back here.
    if (!m_timerId) {
        m_running = false;
        OsCritFree(m_lock);
        m_lock = nullptr;
        return ResultOutputInit;
    }
    return ResultOk;
}

Result TimerMixer::stop() {
    // The timer is stopped first so that no new passes are scheduled; clearing m_running then
    // turns a late one into an early return. Entering and leaving the lock waits for a pass that
    // holds it.
    if (m_timerId)
        AudioTimerKillEvent(m_timerId);
    m_running = false;
    m_timerId = 0;
    if (m_lock) {
        OsCritEnter(m_lock);
        OsCritLeave(m_lock);
        OsCritFree(m_lock);
    }
    m_lock = nullptr;
    return ResultOk;
}

Result TimerMixer::pass() {
    CritGuard guard(m_lock);
    if (!m_running || !m_output)
        return ResultOk;
    // Joined here and not in start, because the registration applies to the calling thread and
    // passes run on the timer's thread. It is done once per start.
    if (!m_taskJoined) {
        OsJoinProAudio();
        m_taskJoined = true;
    }
    SystemI* system = m_output->m_system;
    system->m_mixerUsage.stampIn();
    const Result result = FillBlocks(m_output, &m_cursor, 0, false);
    m_output->notePass(result);
    system->m_mixerUsage.stampOut(95);
    return result;
}

void TimerMixer::timerPass(uint32_t, void* self) {
    static_cast<TimerMixer*>(self)->pass();
}

Result OutputSoftware::initChannels(int count) {
    if (!m_system)
        return ResultUninitialized;
    // Asking for no voices, or asking again once the pool exists, succeeds without any change.
    if (!count || m_pool)
        return ResultOk;
    ChannelGroupI* master = m_system->m_masterChannelGroup;
    // Remembered because SoftwareVoicesRelease needs the same count to take the array down.
    m_voiceCount = count;
    return SoftwareVoicesCreate(m_system, this, count, master ? master->m_head : nullptr, &m_pool,
                                &m_voices);
}

Result OutputSoftware::release() {
    // The voices go first, since the base release destroys this object and its members with it.
    SoftwareVoicesRelease(m_pool, m_voices, m_voiceCount);
    m_pool = nullptr;
    m_voices = nullptr;
    m_voiceCount = 0;
    return Output::release();
}

Result OutputSoftware::createSample(uint32_t mode, const CodecWaveFormat* description,
                                    SoundI** sample) {
    return OutputMemorySample(m_system, mode, description, sample,
                              [] { return PoolNew<SampleSoftware>(); });
}

Result OutputMemorySample(SystemI* system, uint32_t mode, const CodecWaveFormat* description,
                          SoundI** sample, SampleSoftware* (*make)()) {
    if (!sample)
        return ResultInvalidParam;
    uint32_t bits = 0;
    // The format is checked before anything is created, so a bad one leaves nothing to undo.
    // Without a description the sample is made but no sound memory is allocated.
    if (description && (BitsPerSample(description->format, &bits) != ResultOk || !bits))
        return ResultFormat;
    // A sample passed in by the caller is reused and must really be a SampleSoftware, as the cast
    // does not check. On failure only a sample made here is released, and the caller's pointer is
    // not changed.
    const bool made = !*sample;
    SampleSoftware* software = made ? make() : static_cast<SampleSoftware*>(*sample);
    if (!software)
        return ResultMemory;
    software->m_system = system;
    if (description) {
        const Result result = software->allocate(description->format, description->channels,
                                                 description->lengthPcm, mode);
        if (result != ResultOk) {
            if (made)
                software->release(true);
            return result;
        }
    }
    *sample = software;
    return ResultOk;
}

SpeakerLevelsPool::~SpeakerLevelsPool() {
    release();
}

// Drops the matrices of an earlier system. The entry table itself is created by the first alloc.
void SpeakerLevelsPool::attach(SystemI* system, int entries) {
    release();
    m_system = system;
    m_count = entries;
}

Result SpeakerLevelsPool::alloc(float** matrix) {
    if (!matrix || !m_system || m_count <= 0)
        return ResultInvalidParam;
    if (!m_entries) {
        m_entries =
            static_cast<Entry*>(Pool().AllocZeroed(uint32_t(sizeof(Entry) * uint32_t(m_count))));
        if (!m_entries)
            return ResultMemory;
    }
    // Speaker mode 7 has 6 rows whatever the channel count. With 16 input channels that makes 96
    // floats, or 384 bytes.
    const int rows = m_system->m_speakerMode == 7 ? 6 : m_system->m_outputChannels;
    const uint32_t floats = uint32_t(rows) * uint32_t(m_system->m_maxInputChannels);
    // Looks for a returned matrix first and clears it, so the caller gets zeros as from a new one.
    // Entries do not record their size, so the row and input counts must not grow while matrices
    // exist.
    for (int i = 0; i < m_count; ++i) {
        Entry& entry = m_entries[i];
        if (!entry.inUse && entry.matrix) {
            for (uint32_t f = 0; f < floats; ++f)
                entry.matrix[f] = 0.0f;
            entry.inUse = true;
            *matrix = entry.matrix;
            return ResultOk;
        }
    }
    // Nothing to reuse, so the first entry without a matrix gets one. When all entries are in use
    // the result is ResultMemory.
    for (int i = 0; i < m_count; ++i) {
        Entry& entry = m_entries[i];
        if (entry.matrix)
            continue;
        entry.matrix = static_cast<float*>(Pool().AllocZeroed(floats * uint32_t(sizeof(float))));
        if (!entry.matrix)
            return ResultMemory;
        entry.inUse = true;
        *matrix = entry.matrix;
        return ResultOk;
    }
    return ResultMemory;
}

// Marks the entry as unused but keeps its memory for the next alloc; the matrices stay the pool's
// property until release.
Result SpeakerLevelsPool::free(float* matrix) {
    for (int i = 0; m_entries && i < m_count; ++i)
        if (m_entries[i].matrix == matrix) {
            m_entries[i].inUse = false;
            return ResultOk;
        }
    return ResultInvalidParam;
}

void SpeakerLevelsPool::release() {
    for (int i = 0; m_entries && i < m_count; ++i)
        if (m_entries[i].matrix)
            Pool().Free(m_entries[i].matrix);
    if (m_entries)
        Pool().Free(m_entries);
    // The system and the entry count are kept, so a later alloc can build the table again.
    // Repeated release calls find nothing to free.
    m_entries = nullptr;
}

const OutputDescription* OutputSoftwareDescription() {
    // Built once on first use and kept until the program ends, so callers may hold the pointer.
    // Callbacks not set here stay null, which start and stop accept.
    static const OutputDescription s_software = [] {
        OutputDescription description = {};
        description.name = "SMX Software Output";
        description.version = 0x00010100;
        description.type = OUTPUT_SOFTWARE;
        description.getSampleMaxChannels = SampleMaxChannels16;
        return description;
    }();
    return &s_software;
}

Result OutputCreate(SystemI* system, const OutputDescription* description, Output** output) {
    if (!description || !output)
        return ResultInvalidParam;
    *output = nullptr;
    Output* made = nullptr;
    // Polling is tested first, so a polling description gets the threaded output whatever its type
    // says.
    if (description->polling)
        made = PoolNew<OutputThreaded>();
    else if (description->type == OUTPUT_SOFTWARE)
        made = PoolNew<OutputSoftware>();
    else
        made = PoolNew<Output>();
    if (!made)
        return ResultMemory;
    // The structure is copied, so later changes to the caller's description do not reach this
    // output. The object comes from PoolNew and has to be ended with release, not delete.
    made->m_description = *description;
    made->m_system = system;
    *output = made;
    return ResultOk;
}

} // namespace Smx
