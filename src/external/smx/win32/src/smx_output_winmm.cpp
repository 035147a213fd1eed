// The WinMM output: one looping wave-out buffer holds the whole block ring and the mixer
// thread refills the blocks behind the play position. Recording keeps 99 of 100 wave-in
// blocks of 5 ms queued; the callback only counts and wakes the record thread, which
// re-queues on its own thread.
#include "external/smx/win32/src/smx_output_win32.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/src/smx_thread.h"
#include "platform/audio/audiowinmm.h"

#include <atomic>
#include <cstring>

namespace Smx {

namespace {

// Accepts null, so clean-up can run after a start that failed before its buffer was allocated.
void FreeBlock(void* block) {
    if (block)
        Pool().Free(block);
}

// 100 blocks of 5 ms make a recording ring of about half a second; the callback and the record
// thread count in these blocks.
constexpr int RECORD_BLOCKS = 100;
constexpr uint32_t RECORD_BLOCK_MS = 5;

// WinMM works with the address of a header from prepare to unprepare, so an entry must not move in
// between.
struct HeaderEntry {
    AudioWaveHeader header;
    uint8_t* data; // repeats the data pointer
};

// State of one output, created on first use and kept across Close and RecordStop, so the output
// can be opened again. The playback fields are handled by the calling thread; the three atomics
// link the wave-in callback, the record thread and the callers that ask for the position.
struct WinMMData {
    AudioWaveOut* waveOut = nullptr;
    bool playing = false;
    uint8_t* ring = nullptr;
    HeaderEntry header = {};
    // 1 once Init has a ring to attach, 0 when Close has no header to unprepare.
    int headerCount = 0;
    uint32_t ringSize = 0;
    AudioWaveIn* waveIn = nullptr;
    Thread recordThread;
    // Gate for the callback: blocks delivered while it is false are ignored.
    std::atomic<bool> recording = false;
    // Blocks the record thread has dealt with. It trails completed, and both grow without wrapping
    // at the ring; the remainder by RECORD_BLOCKS gives the block index.
    std::atomic<int> serviced = 0;
    std::atomic<int> completed = 0;
    HeaderEntry recordHeaders[RECORD_BLOCKS] = {};
    uint8_t* recordBuffer = nullptr;
    // Bytes of one block, for example 440 for 220 mono 16-bit frames.
    uint32_t recordBlockBytes = 0;
    // Bytes of one frame; 0 means that nothing is being recorded.
    uint32_t recordBlockAlign = 0;
};

void ReleaseData(OutputState* state) {
    PoolDelete(static_cast<WinMMData*>(state->pluginData));
}

// Creates the data on first use and registers its release with the state. The callers test the
// result for null, which covers a failed allocation.
WinMMData* DataOf(OutputState* state) {
    if (!state->pluginData) {
        state->pluginData = PoolNew<WinMMData>();
        state->releaseData = ReleaseData;
    }
    return static_cast<WinMMData*>(state->pluginData);
}

AudioWaveFormat WaveFormat(uint32_t format, int channels, uint32_t rate, bool extensible) {
    uint32_t bits = 0;
    BitsPerSample(format, &bits);
    AudioWaveFormat wave = {};
    // Plain PCM describes at most 16 bits and two channels; anything beyond that needs the
    // extensible form, which recording asks for in every case.
    extensible = extensible || bits > 16 || channels > 2;
    wave.formatTag = extensible ? AUDIO_FORMAT_EXTENSIBLE : AUDIO_FORMAT_PCM;
    wave.channels = uint16_t(channels);
    wave.samplesPerSec = rate;
    wave.bitsPerSample = uint16_t(bits);
    // Bytes per frame: 16 bits × 2 channels / 8 = 4, which at 48 kHz gives 192000 bytes per
    // second.
    wave.blockAlign = uint16_t(bits * uint32_t(channels) / 8);
    wave.avgBytesPerSec = wave.blockAlign * rate;
    if (extensible) {
        // The extensible format adds 22 bytes after the basic wave format: valid bits, channel
        // mask and sub-format GUID.
        wave.extraSize = 22;
        wave.validBits = uint16_t(bits);
        // A mask of 0 assigns no speaker positions to the channels.
        wave.channelMask = 0;
        wave.subFormat = format == FORMAT_PCMFLOAT ? AUDIO_SUBTYPE_FLOAT : AUDIO_SUBTYPE_PCM;
    }
    return wave;
}

Result GetDriverCount(OutputState*, int* count) {
    if (!count)
        return ResultInvalidParam;
    *count = int(AudioWaveOutGetNumDevs());
    return ResultOk;
}

// Reports success even if the device cannot be queried; the caller's buffer then keeps its old
// content.
Result GetDriverName(OutputState*, int driver, char* name, int length) {
    if (!name || length <= 0)
        return ResultOk;
    AudioWaveOutCaps caps;
    if (AudioWaveOutGetDevCaps(uint32_t(driver), &caps) != AUDIO_MM_OK)
        return ResultOk;
    FmStrncpy(name, caps.productName, size_t(length));
    return ResultOk;
}

// Finds out what a device takes by opening it with each format and closing it again at once. Bits
// are only added, so the caller must pass a cleared value. A probe that fails for another reason,
// such as a device in use, also loses its bit.
Result GetDriverCaps(OutputState*, int driver, uint32_t* caps) {
    struct Probe {
        uint32_t format;
        int channels;
        uint32_t bit;
    };
    static const Probe PROBES[] = {{FORMAT_PCM16, 8, 0x04}, {FORMAT_PCM8, 2, 0x08},
                                   {FORMAT_PCM16, 2, 0x10}, {FORMAT_PCM24, 2, 0x20},
                                   {FORMAT_PCM32, 2, 0x40}, {FORMAT_PCMFLOAT, 2, 0x80}};
    if (!caps)
        return ResultInvalidParam;
    for (const Probe& probe : PROBES) {
        const AudioWaveFormat wave = WaveFormat(probe.format, probe.channels, 44100, false);
        AudioWaveOut* out = nullptr;
        if (AudioWaveOutOpen(&out, uint32_t(driver), &wave) != AUDIO_MM_OK)
            continue;
        AudioWaveOutClose(out);
        *caps |= probe.bit;
    }
    return ResultOk;
}

// Opens the device, sizes the ring in bytes and prepares the one header over it. What was acquired
// before a later step fails stays in the data, where Close releases it.
Result Init(OutputState* state, int driver, uint32_t, int* rate, int channels, uint32_t* format,
            uint32_t blockLength, int blockCount, void*) {
    WinMMData* data = DataOf(state);
    if (!data || !rate || !format)
        return ResultMemory;
    const AudioWaveFormat wave = WaveFormat(*format, channels, uint32_t(*rate), false);
    const uint32_t opened = AudioWaveOutOpen(&data->waveOut, uint32_t(driver), &wave);
    if (opened == AUDIO_WAVERR_BADFORMAT)
        return ResultFormat;
    if (opened == AUDIO_MM_ALLOCATED)
        return ResultOutputAllocated;
    if (opened != AUDIO_MM_OK)
        return ResultOutputInit;
    uint32_t size = 0;
    // The product is checked in 64 bits first because the next line multiplies in 32 bits. For 10
    // blocks of 1024 stereo 16-bit frames the size becomes 40960 bytes.
    if (blockCount <= 0 || uint64_t(blockLength) * uint32_t(blockCount) > UINT32_MAX ||
        SamplesToBytes(blockLength * uint32_t(blockCount), channels, *format, &size) != ResultOk)
        return ResultInvalidParam;
    data->ringSize = size;
    data->headerCount = 1;
    data->ring = static_cast<uint8_t*>(Pool().AllocZeroed(size));
    if (!data->ring)
        return ResultMemory;
    AudioWaveHeader& header = data->header.header;
    // Begin and end of the loop sit on the same header, so the device repeats the whole ring with
    // the largest possible count and the buffer never has to be queued again.
    header = {data->ring, size / uint32_t(data->headerCount),        0,
              0,          AUDIO_WHDR_BEGINLOOP | AUDIO_WHDR_ENDLOOP, 0xFFFFFFFF};
    data->header.data = data->ring;
    // The header must be prepared before Start can write it to the device.
    if (AudioWaveOutPrepareHeader(data->waveOut, &header) != AUDIO_MM_OK) {
        data->playing = false;
        return ResultOutputCreateBuffer;
    }
    return ResultOk;
}

Result Start(OutputState* state) {
    WinMMData* data = DataOf(state);
    if (!data || !data->waveOut)
        return ResultUninitialized;
    // The mixer runs before the device gets the ring, so refilling can begin as soon as playback
    // does. A nonzero result is an error.
    if (const Result result = static_cast<OutputThreaded*>(state->output)->startMixer())
        return result;
    data->playing = true;
    if (AudioWaveOutWrite(data->waveOut, &data->header.header) != AUDIO_MM_OK) {
        data->playing = false;
        return ResultOutputDriverCall;
    }
    return ResultOk;
}

// The mixer is stopped first so that it no longer works on a device being reset. The reset takes
// the looping header back from the device, which has to happen before Close can unprepare it.
Result Stop(OutputState* state) {
    WinMMData* data = DataOf(state);
    static_cast<OutputThreaded*>(state->output)->stopMixer();
    if (!data)
        return ResultOk;
    data->playing = false;
    if (data->waveOut)
        AudioWaveOutReset(data->waveOut);
    return ResultOk;
}

// Releases in the order of dependence: header, ring memory, device. Unpreparing needs the open
// device, and the ring must outlive its header's preparation. Cleared pointers let a second call
// find nothing to release.
Result Close(OutputState* state) {
    WinMMData* data = DataOf(state);
    if (!data)
        return ResultOk;
    data->playing = false;
    if (data->headerCount && data->waveOut) {
        AudioWaveOutUnprepareHeader(data->waveOut, &data->header.header);
        data->header.data = nullptr;
    }
    data->headerCount = 0;
    FreeBlock(data->ring);
    data->ring = nullptr;
    if (data->waveOut)
        AudioWaveOutClose(data->waveOut);
    data->waveOut = nullptr;
    return ResultOk;
}

// Gives out the wave-out handle, or null while no device is open.
Result GetHandle(OutputState* state, void** handle) {
    if (!handle)
        return ResultInvalidParam;
    WinMMData* data = DataOf(state);
    *handle = data ? data->waveOut : nullptr;
    return ResultOk;
}

// Bytes played become samples in 64 bits: the device's 32-bit count of bits would wrap
// after about 47 minutes of 48 kHz 16-bit stereo.
Result GetPosition(OutputState* state, uint32_t* position) {
    WinMMData* data = DataOf(state);
    if (!position || !data || !data->waveOut)
        return ResultInvalidParam;
    uint64_t bytes = 0;
    AudioWaveOutGetPosition(data->waveOut, &bytes);
    const SystemI* system = state->output->m_system;
    uint32_t bits = 0;
    BitsPerSample(system->m_outputFormat, &bits);
    // Bits per frame, 32 for 16-bit stereo: 576,000,000 bytes × 8 / 32 = 144,000,000 frames. The
    // result counts from the start of playback and is not reduced to the ring.
    const uint64_t divisor = uint64_t(bits) * uint32_t(system->m_outputChannels);
    *position = divisor ? uint32_t(bytes * 8 / divisor) : 0;
    return ResultOk;
}

// Hands out pointers straight into the looping ring, so what is written there is what the device
// plays; no unlock step is registered.
Result Lock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
            uint32_t* length1, uint32_t* length2) {
    WinMMData* data = DataOf(state);
    if (!data || !data->ringSize || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    // An offset past the end wraps, while a length over the ring size is capped. In a ring of
    // 40960 bytes, offset 40860 with length 200 gives two pieces of 100.
    offset %= data->ringSize;
    length = length < data->ringSize ? length : data->ringSize;
    OutputRingLock(data->ring, data->ringSize, offset, length, pointer1, pointer2, length1,
                   length2);
    return ResultOk;
}

Result RecordGetDriverCount(OutputState*, int* count) {
    if (!count)
        return ResultInvalidParam;
    *count = int(AudioWaveInGetNumDevs());
    return ResultOk;
}

Result RecordGetDriverInfo(OutputState*, int driver, char* name, int length, uint8_t*) {
    if (!name || length <= 0)
        return ResultOk;
    AudioWaveInCaps caps;
    if (AudioWaveInGetDevCaps(uint32_t(driver), &caps) != AUDIO_MM_OK)
        return ResultOk;
    // Copies one character less than the limit and sets the terminator by hand: with length 3,
    // "Mic" becomes "Mi".
    FmStrncpy(name, caps.productName, size_t(length - 1));
    name[length - 1] = 0;
    return ResultOk;
}

// WinMM calls this on its own terms and does not allow wave calls from inside it, hence the
// hand-over to the thread. The count rises before the wake-up, so the woken thread finds the
// block.
void OnWaveIn(AudioWaveIn*, uint32_t message, void* instance, AudioWaveHeader*) {
    WinMMData* data = static_cast<WinMMData*>(instance);
    if (message != AUDIO_WIM_DATA || !data->recording)
        return;
    data->completed.fetch_add(1);
    data->recordThread.wakeThread();
}

// Re-queues the header before the one just filled, so the newest block stays readable.
void RecordPass(void* arg) {
    WinMMData* data = static_cast<WinMMData*>(arg);
    // Loops until it has caught up, since several blocks may complete before the thread runs once.
    while (data->serviced.load() < data->completed.load()) {
        const int index = data->serviced.load() % RECORD_BLOCKS;
        AudioWaveInUnprepareHeader(data->waveIn, &data->recordHeaders[index].header);
        // When block 0 is filled this is block 99, the one RecordStart left out; when block 1 is
        // filled it is block 0, and so on. The number of queued blocks stays at 99.
        AudioWaveHeader& before = data->recordHeaders[index ? index - 1 : RECORD_BLOCKS - 1].header;
        AudioWaveInPrepareHeader(data->waveIn, &before);
        AudioWaveInAddBuffer(data->waveIn, &before);
        // Counted last, so a block enters the reported position after its re-queue work is done.
        data->serviced.fetch_add(1);
    }
}

// Must run while the wave-in device is still open and after it has been reset, because a header
// still queued cannot be unprepared. The memory goes after the headers that point into it.
void FreeRecordBlocks(WinMMData* data) {
    for (HeaderEntry& entry : data->recordHeaders) {
        if (data->waveIn)
            AudioWaveInUnprepareHeader(data->waveIn, &entry.header);
        entry.data = nullptr;
    }
    FreeBlock(data->recordBuffer);
    data->recordBuffer = nullptr;
}

// Sets up recording in the sound's own format and rate. The device starts last, when buffers,
// counters and thread are ready for its first callback.
Result RecordStart(OutputState* state, int driver, SoundI* sound, bool loop) {
    WinMMData* data = DataOf(state);
    if (!sound || !sound->m_length || !data)
        return ResultInvalidParam;
    const uint32_t rate = uint32_t(sound->m_defaultFrequency);
    const AudioWaveFormat wave = WaveFormat(sound->m_format, sound->m_channels, rate, true);
    // Rounds down: 44100 × 5 / 1000 gives 220 frames. A rate below 200 gives 0 and is refused by
    // the check below.
    const uint32_t frames = rate * RECORD_BLOCK_MS / 1000;
    data->recordBlockAlign = wave.blockAlign;
    data->recordBlockBytes = frames * wave.blockAlign;
    if (!data->recordBlockBytes)
        return ResultInvalidParam;
    Output* output = state->output;
    if (const Result result = output->recordBegin(sound, sound->m_format, sound->m_channels,
                                                  frames * RECORD_BLOCKS, int(rate), loop))
        return result;
    const uint32_t opened = AudioWaveInOpen(&data->waveIn, uint32_t(driver), &wave, OnWaveIn, data);
    if (opened != AUDIO_MM_OK) {
        // recordBegin has already run, so the flag is taken back; the output is then not left
        // marked as recording without a device.
        output->m_recording = false;
        data->waveIn = nullptr;
        return opened == AUDIO_MM_ALLOCATED       ? ResultOutputAllocated
               : opened == AUDIO_WAVERR_BADFORMAT ? ResultOutputFormat
                                                  : ResultOutputCreateBuffer;
    }
    data->recordBuffer =
        static_cast<uint8_t*>(Pool().AllocZeroed(data->recordBlockBytes * uint32_t(RECORD_BLOCKS)));
    if (!data->recordBuffer)
        return ResultMemory;
    for (int i = 0; i < RECORD_BLOCKS; ++i) {
        // The blocks lie back to back in one allocation, which lets RecordLock treat them as a
        // single ring.
        uint8_t* block = data->recordBuffer + uint32_t(i) * data->recordBlockBytes;
        data->recordHeaders[i] = {
            {block, data->recordBlockBytes, data->recordBlockBytes, uintptr_t(i), 0, 0}, block};
    }
    // Queues blocks 0 to 98. Block 99 stays out until block 0 has been filled and RecordPass
    // queues it.
    for (int i = 0; i < RECORD_BLOCKS - 1; ++i) {
        AudioWaveHeader* header = &data->recordHeaders[i].header;
        if (AudioWaveInPrepareHeader(data->waveIn, header) != AUDIO_MM_OK ||
            AudioWaveInAddBuffer(data->waveIn, header) != AUDIO_MM_OK) {
            data->recording = false;
            return ResultOutputCreateBuffer;
        }
    }
    // Both counters restart and the gate opens before the device does; a callback arriving earlier
    // would be dropped and the block index would no longer match.
    data->serviced = 0;
    data->completed = 0;
    data->recording = true;
    if (const Result result = data->recordThread.initThread("SMX Record thread", RecordPass, data,
                                                            3, nullptr, 0, true, 0))
        return result;
    if (AudioWaveInStart(data->waveIn) != AUDIO_MM_OK) {
        data->recording = false;
        return ResultRecordStart;
    }
    return ResultOk;
}

// Position in frames inside the ring, counted in whole serviced blocks: 10 blocks × 440 bytes / 2
// = 2200. It returns to 0 after every 100 blocks.
Result RecordGetPosition(OutputState* state, uint32_t* position) {
    WinMMData* data = DataOf(state);
    if (!position || !data)
        return ResultInvalidParam;
    if (!data->recordBlockAlign)
        return ResultNoDsp;
    *position = uint32_t(data->serviced.load() % RECORD_BLOCKS) * data->recordBlockBytes /
                data->recordBlockAlign;
    return ResultOk;
}

Result RecordLock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                  void** pointer2, uint32_t* length1, uint32_t* length2) {
    WinMMData* data = DataOf(state);
    if (!data || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    const uint32_t size = data->recordBlockBytes * uint32_t(RECORD_BLOCKS);
    length = length < size ? length : size;
    // Unlike the playback lock, an offset at or past the end is refused rather than wrapped, and
    // the outputs are cleared so that no old pointer survives.
    if (offset >= size || !data->recordBuffer) {
        *pointer1 = *pointer2 = nullptr;
        *length1 = *length2 = 0;
        return ResultInvalidParam;
    }
    OutputRingLock(data->recordBuffer, size, offset, length, pointer1, pointer2, length1, length2);
    return ResultOk;
}

Result RecordStop(OutputState* state) {
    WinMMData* data = DataOf(state);
    if (!data)
        return ResultOk;
    // The gate closes first and the thread ends next, so nothing is queued again behind the reset.
    // The reset then returns the queued blocks, and the callbacks it causes are ignored.
    data->recording = false;
    data->recordThread.closeThread();
    if (data->waveIn) {
        AudioWaveInReset(data->waveIn);
        FreeRecordBlocks(data);
        AudioWaveInClose(data->waveIn);
    } else {
        // Reached when no device was opened; there may still be entries to clear.
        FreeRecordBlocks(data);
    }
    data->waveIn = nullptr;
    // From here on RecordGetPosition answers ResultNoDsp.
    data->recordBlockAlign = 0;
    return ResultOk;
}

} // namespace

const OutputDescription* OutputWinMMDescription() {
    // Built once on the first call and kept for the life of the program, so the returned pointer
    // stays valid. Entries not set here, such as initEx and unlock, remain empty.
    static const OutputDescription s_winmm = [] {
        OutputDescription description = {};
        description.name = "SMX WinMM Output";
        description.version = 0x00010100;
        description.polling = 1;
        description.getDriverCount = GetDriverCount;
        description.getDriverName = GetDriverName;
        description.getDriverCaps = GetDriverCaps;
        description.init = Init;
        description.close = Close;
        description.getHandle = GetHandle;
        description.getPosition = GetPosition;
        description.lock = Lock;
        description.type = OUTPUT_WINMM;
        description.objectSize = 4944;
        description.start = Start;
        description.stop = Stop;
        description.recordGetDriverCount = RecordGetDriverCount;
        description.recordGetDriverInfo = RecordGetDriverInfo;
        description.recordStart = RecordStart;
        description.recordStop = RecordStop;
        description.recordGetPosition = RecordGetPosition;
        description.recordLock = RecordLock;
        return description;
    }();
    return &s_winmm;
}

} // namespace Smx
