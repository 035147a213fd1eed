/*
 * Turns MP3 data and outside streams into device sounds in the background, and runs fade-outs the
 * same way. A caller creates a task, gets an HDecodeTask and polls DecodeTaskGetResult, while the
 * task waits in the active list for DecodeRunPass to step it, normally on the decode thread. A
 * finished task moves to the done list, and DecodeReapTasks deletes it later. The lock covers the
 * two lists and the wake signal, not a running step. DecodeStartup has to come before the thread
 * can work, and DecodeShutdown destroys the tasks that are left.
 */
#include "engine/sound/snddecode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exethread.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndint.h"

namespace {

constexpr uint32_t DECODE_TASK_KEY = HandleKey("sdec");
constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;
constexpr uint32_t REAP_INTERVAL_MS = 166;
constexpr uint32_t STREAM_PERIOD_MS = 166;
constexpr uint32_t FADE_PERIOD_MS = 50;
constexpr uint32_t CHUNK_BYTES = 4608; // the most PCM one MP3 frame gives
// With frames of 4608 bytes the ring has 700416 bytes, nearly four seconds of 44.1 kHz 16-bit
// stereo.
constexpr uint32_t STREAM_RING_FRAMES = 152;
constexpr uint32_t STREAM_GAP_BYTES = 32; // kept free before the play cursor
constexpr uint32_t LOOP_FLAGS = SND_FLAG_LOOPING | SND_FLAG_TIME_LIMIT;
constexpr uint64_t MAX_OUTSIDE_RING_BYTES =
    4 * 192000 * 8 * 4; // four seconds of 192 kHz, 8 channels of 32 bits

class DecodeTask;

// The object of an HDecodeTask handle. Closing the handle destroys it, which tells the task
// that nobody waits for it any more.
class DecodeHandle final : public CHandleObject {
public:
    ~DecodeHandle() override;
    DecodeTask* m_task = nullptr; // null once the task is gone
};

// Once queued, a task belongs to the active list, to DecodeRunPass while it steps, or to the done
// list. Closing its handle does not delete it.
class DecodeTask {
public:
    virtual ~DecodeTask();
    // Nonzero keeps the task active; zero moves it to the done list, and it is not stepped again.
    virtual int32_t Step() = 0;
    // A task that keeps running without a period of its own (decoding to memory) runs
    // again at once, so a file is decoded a few frames a pass without a pause.
    virtual uint32_t Period() { return 0; }
    virtual bool IsMemTask() const { return false; }
    virtual bool IsStream() const { return false; }

    std::atomic<DecodeHandle*> m_handle{nullptr};
    uint32_t m_flags = 0;
    // The task holds a reference of its own, given back in the destructor. Null until the sound
    // exists, and for good if it could not be made.
    SndDeviceSound* m_buffer = nullptr;
    // Set after buffer, size and format are written, so whoever reads 1 here finds them complete.
    std::atomic<int32_t> m_ready{0};
    uint32_t m_bytes = 0;
    SndFormat m_format{};
    SndFilter* m_filter = nullptr;
    // Called from the destructor, not at the end of decoding. Setting it also gives the task up: a
    // stream ends with its next step, and the reaper no longer waits for the handle to be closed.
    std::atomic<DecodeDoneProc> m_doneProc{nullptr};
    void* m_doneParam = nullptr;
};

struct DecodeState {
    std::mutex lock;
    std::condition_variable wake;
    bool signalled = false;
    std::list<DecodeTask*> active; // newest first
    std::list<DecodeTask*> done;   // newest first
    OsThread* thread = nullptr;
    std::atomic<int32_t> running{0};
    // Read by DecodeStartup. When set, no thread is made and DecodeRunPass has to be called from
    // outside.
    bool threadless = false;
    uint32_t lastReap = 0;
    std::atomic<uint32_t> memTasks{0};
    SndDecoderFactory factory = nullptr;
};

DecodeState& State() {
    static DecodeState s_state;
    return s_state;
}

// The MP3 decoder behind the tasks' decoder interface.
class Mp3TaskDecoder final : public SndDecoder {
public:
    bool Open(const uint8_t* data, uint32_t bytes, SndFormat* format) override {
        Mp3Format mp3Format;
        if (!Mp3Open(&m_mp3, data, bytes, &mp3Format))
            return false;
        m_frameBytes = Mp3FrameBytes(mp3Format.samplesPerSec, mp3Format.channels, 2);
        // A looping stream opens again at its end without asking for the format.
        if (!format)
            return true;
        *format = {mp3Format.formatTag,      mp3Format.channels,   mp3Format.samplesPerSec,
                   mp3Format.avgBytesPerSec, mp3Format.blockAlign, mp3Format.bitsPerSample,
                   mp3Format.extraSize};
        return true;
    }
    int32_t Decode(uint8_t** dst, uint32_t* dstBytes) override {
        return Mp3Decode(&m_mp3, dst, dstBytes);
    }
    uint32_t FrameBytes() override { return m_frameBytes; }

private:
    Mp3Decoder m_mp3 = {};
    uint32_t m_frameBytes = MP3_MAX_FRAME_PCM;
};

std::unique_ptr<SndDecoder> NewDecoder() {
    if (State().factory)
        return std::unique_ptr<SndDecoder>(State().factory());
    return std::make_unique<Mp3TaskDecoder>();
}

// Only the link is cut here, as the task may be in the middle of a step; deleting it is left to
// the reaper.
DecodeHandle::~DecodeHandle() {
    if (m_task)
        m_task->m_handle.store(nullptr);
}

// The sound goes back to the current device, so tasks have to be destroyed before the device that
// made their sounds is replaced. The callback comes last, after the references are released, and
// is skipped once DecodeShutdown has cleared running.
DecodeTask::~DecodeTask() {
    if (m_filter)
        m_filter->ChainRelease();
    if (m_buffer)
        SndGetDevice()->Release(m_buffer);
    if (DecodeHandle* handle = m_handle.load())
        handle->m_task = nullptr;
    DecodeDoneProc proc = m_doneProc.load();
    if (State().running.load() && proc)
        proc(m_doneParam);
}

// Asked by streams after each step: they go on only while a caller holds the handle and has set no
// done callback.
bool KeepsRunning(DecodeTask* task) {
    return task->m_handle.load() && !task->m_doneProc.load();
}

// Has no handle, so the reaper need not wait for anyone once it is done. Its own reference keeps
// the sound alive through the fade.
class FadeTask final : public DecodeTask {
public:
    FadeTask(SndDeviceSound* buffer, uint32_t ms, int32_t baseVolume)
        : m_duration(ms), m_start(SndClockNow()), m_baseVolume(baseVolume) {
        m_buffer = buffer;
        SndGetDevice()->AddRef(buffer);
    }

    int32_t Step() override {
        float level = 0.0f;
        // No time at all silences at the first step.
        if (m_duration) {
            // 50 ms into a 200 ms fade t is 0.25 and the level 0.75, or -249 millibels; a base
            // volume of -193 makes that -442.
            float t = float(SndClockNow() - m_start) / float(m_duration);
            level = std::max(0.0f, 1.0f - t);
        }
        int32_t volume = SndToMillibels(std::min(level, 1.0f)) + m_baseVolume;
        SndGetDevice()->SetVolume(m_buffer, std::max(volume, SND_MIN_MILLIBELS));
        return level > 0.0f;
    }

    uint32_t Period() override { return FADE_PERIOD_MS; }

private:
    uint32_t m_duration;
    uint32_t m_start;
    int32_t m_baseVolume;
};

// Decodes a whole file into m_pcm over several passes and makes the device sound only at the end;
// until then the result is not ready.
class MemTask final : public DecodeTask {
public:
    MemTask(const uint8_t* data, uint32_t bytes, uint32_t flags, SndFilter* filter)
        : m_decoder(NewDecoder()) {
        m_flags = flags;
        m_filter = filter;
        State().memTasks.fetch_add(1);
        m_decoder->Open(data, bytes, &m_format);
        m_pcm.reserve(size_t(bytes) * 2);
        DecodeReadTrims(data, bytes, &m_leading, &m_trailing);
        if (m_filter)
            m_filter->Init(&m_format, bytes);
    }

    ~MemTask() override { State().memTasks.fetch_sub(1); }

    bool IsMemTask() const override { return true; }

    int32_t Step() override {
        // Asked anew in each pass, so the pace can change while a file decodes. Zero pauses the
        // task without ending it.
        uint32_t steps = SndGetDecodeSteps();
        if (!steps)
            return 1;
        for (uint32_t i = 0; i < steps; ++i) {
            if (!DecodeChunk()) {
                Finish();
                return 0;
            }
        }
        return 1;
    }

private:
    bool DecodeChunk() {
        size_t used = m_pcm.size();
        // Room for a full chunk is added, then what the decoder left unused is cut off: with 4608
        // bytes offered and 2304 left over, 2304 stay. The pointer is taken after the resize,
        // which may move the storage.
        m_pcm.resize(used + CHUNK_BYTES);
        uint8_t* dst = m_pcm.data() + used;
        uint32_t room = CHUNK_BYTES;
        int32_t result = m_decoder->Decode(&dst, &room);
        m_pcm.resize(used + CHUNK_BYTES - room);
        if (result > 0)
            return true;
        Trim();
        return false;
    }

    // Trims count sample frames: scaled by the block align (a bits-only scale would split
    // stereo frames) and clamped to what was decoded.
    void Trim() {
        // A lead of 1105 frames in 16-bit stereo is 1105 * 4 = 4420 bytes. The tail is limited to
        // what the lead leaves over, so the final resize cannot go below zero.
        uint64_t align = m_format.blockAlign ? m_format.blockAlign : 1;
        uint64_t lead = std::min<uint64_t>(m_leading * align, m_pcm.size());
        uint64_t trail = std::min<uint64_t>(m_trailing * align, m_pcm.size() - lead);
        if (!lead && !trail)
            return;
        m_pcm.erase(m_pcm.begin(), m_pcm.begin() + ptrdiff_t(lead));
        m_pcm.resize(m_pcm.size() - size_t(trail));
    }

    void Finish() {
        m_bytes = uint32_t(m_pcm.size());
        if (m_bytes) {
            m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, m_bytes, m_pcm.data());
            if (m_filter)
                m_filter->ChainFeed(m_pcm.data(), m_bytes);
        }
        // Set even when nothing was decoded: the caller then gets a finished result without a
        // buffer instead of polling on. It has to stay last, as it hands the fields above to the
        // other thread.
        m_ready.store(1);
    }

    std::unique_ptr<SndDecoder> m_decoder;
    std::vector<uint8_t> m_pcm;
    uint32_t m_leading = 0;
    uint32_t m_trailing = 0;
};

// A stream: a ring on the device, filled ahead of the play cursor from a source.
class RingTask : public DecodeTask {
public:
    bool IsStream() const override { return true; }
    uint32_t Period() override { return STREAM_PERIOD_MS; }

    // The first step opens the source and fills the ring, later ones refill it. Ready is set after
    // a failed start too, so that DecodeTaskGetResult can report that there is no sound.
    int32_t Step() override {
        bool ok;
        if (!m_buffer) {
            ok = Start();
            m_ready.store(1);
        } else {
            ok = Refill();
        }
        return ok && KeepsRunning(this);
    }

protected:
    // Opens the source: fills the format, the chunk and the ring size.
    virtual bool OpenSource() = 0;
    // Fills from the source; false when it ran dry. *filled is what counts as written.
    virtual bool Read(uint8_t* dest, uint32_t bytes, uint32_t* filled) = 0;

    uint32_t m_chunk = 0;

private:
    bool Start() {
        // Refill divides by both sizes, so neither may be zero. An outside ring under 100 bytes
        // gives a zero chunk and is refused here.
        if (!OpenSource() || !m_bytes || !m_chunk)
            return false;
        SndDevice* device = SndGetDevice();
        m_buffer = device->CreateSound(m_flags, &m_format, m_bytes, nullptr);
        if (!m_buffer)
            return false;
        if (m_filter)
            m_filter->Init(&m_format, m_bytes);
        void* ring = nullptr;
        uint32_t ringBytes = 0;
        if (!device->Lock(m_buffer, 0, m_bytes, &ring, &ringBytes, nullptr, nullptr)) {
            device->Release(m_buffer);
            m_buffer = nullptr;
            return false;
        }
        uint32_t filled = 0;
        Read(static_cast<uint8_t*>(ring), ringBytes, &filled);
        if (filled < ringBytes)
            std::memset(static_cast<uint8_t*>(ring) + filled, 0, ringBytes - filled);
        m_cursor = 0;
        device->Unlock(m_buffer, ring, ringBytes, nullptr, 0);
        return true;
    }

    bool Refill() {
        SndDevice* device = SndGetDevice();
        uint32_t play = 0;
        if (!device->GetPlayPosition(m_buffer, &play))
            return true;
        // The distance from the write cursor to the play position. Right after the start both are
        // 0, which reads as nothing free, a full ring. With play at 50000 and chunks of 4608, the
        // 49968 bytes outside the gap hold 10 whole chunks, so n is 46080.
        uint32_t free = (play + m_bytes - m_cursor) % m_bytes;
        if (free <= m_chunk + STREAM_GAP_BYTES)
            return true;
        uint32_t n = (free - STREAM_GAP_BYTES) / m_chunk * m_chunk;
        if (!n || n > m_bytes)
            return true;
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstBytes = 0;
        uint32_t secondBytes = 0;
        // A region that runs past the ring's end comes back in two parts, the second at the ring's
        // start. If the first part runs dry the second is left unread, as the loop is then ended
        // below.
        if (!device->Lock(m_buffer, m_cursor, n, &first, &firstBytes, &second, &secondBytes))
            return false;
        uint32_t read = 0;
        bool whole = Read(static_cast<uint8_t*>(first), firstBytes, &read);
        if (second && secondBytes && whole) {
            uint32_t more = 0;
            whole = Read(static_cast<uint8_t*>(second), secondBytes, &more);
            read += more;
        }
        device->Unlock(m_buffer, first, firstBytes, second, secondBytes);
        // A dry source alone does not end the task: while the region stops short of the ring's
        // end, the cursor moves on and a later pass writes more.
        if (whole || m_cursor + n < m_bytes) {
            m_cursor = (m_cursor + read) % m_bytes;
            return true;
        }
        // The source ended and the ring wrapped: the buffer plays its last pass and stops.
        device->EndLoop(m_buffer);
        return false;
    }

    uint32_t m_cursor = 0;
};

// Keeps a pointer to the file data, not a copy, and opens it again at each loop, so the data must
// stay valid as long as the task runs. Its duplicate of the file handle is held until the
// destructor.
class Mp3StreamTask final : public RingTask {
public:
    Mp3StreamTask(HFile file, const uint8_t* data, uint32_t bytes, uint32_t flags,
                  SndFilter* filter)
        : m_decoder(NewDecoder()), m_data(data), m_size(bytes),
          m_file(file ? HandleDuplicate(file) : nullptr) {
        m_flags = flags;
        m_filter = filter;
    }

    ~Mp3StreamTask() override { HandleCloseIfOpen(m_file); }

private:
    bool OpenSource() override {
        if (!m_decoder->Open(m_data, m_size, &m_format))
            return false;
        m_flags |= SND_FLAG_STREAMING;
        m_chunk = m_decoder->FrameBytes();
        // Ring and refills are both whole frames, so a region split at the ring's end does not cut
        // a frame in two.
        m_bytes = m_chunk * STREAM_RING_FRAMES;
        return true;
    }

    // Fills the whole request; past the end of a looping file the decoding starts over, past
    // the end of any other the rest is silence and the result is false.
    bool Read(uint8_t* dest, uint32_t bytes, uint32_t* filled) override {
        ASSERTMSG(dest, "dest");
        uint8_t* cursor = dest;
        uint32_t room = bytes;
        bool whole = true;
        bool reopened = false;
        while (room) {
            // Decode moves the cursor and lowers the room. Only a zero result can start a loop
            // over; a negative one ends the source at once.
            int32_t result = m_decoder->Decode(&cursor, &room);
            if (result > 0) {
                reopened = false;
                continue;
            }
            // A loop reopens once per end; a file that yields nothing at all ends.
            if (result == 0 && (m_flags & LOOP_FLAGS) && !reopened &&
                m_decoder->Open(m_data, m_size, nullptr)) {
                reopened = true;
                continue;
            }
            std::memset(cursor, 0, room);
            whole = false;
            break;
        }
        if (m_filter)
            m_filter->ChainFeed(dest, bytes);
        *filled = bytes;
        return whole;
    }

    std::unique_ptr<SndDecoder> m_decoder;
    const uint8_t* m_data;
    uint32_t m_size;
    HFile m_file;
};

// At 176400 bytes a second the ring is 705600 bytes and a chunk 7056, or 40 ms.
constexpr uint32_t OUTSIDE_RING_MS = 4000;
constexpr uint32_t OUTSIDE_CHUNKS = 100;

class OutsideStreamTask final : public RingTask {
public:
    explicit OutsideStreamTask(uint32_t id) : m_id(id) { m_flags = SND_FLAG_STREAMING; }
    ~OutsideStreamTask() override { ArtistryLibStop(m_id); }

private:
    bool OpenSource() override {
        if (!ArtistryLibGetFormat(m_id, &m_format) || !m_format.blockAlign)
            return false;
        // Four seconds, in whole sample frames; the library's figures are bounded first.
        uint64_t ring = uint64_t(m_format.avgBytesPerSec) * OUTSIDE_RING_MS / 1000;
        ring = ring / m_format.blockAlign * m_format.blockAlign;
        if (ring > MAX_OUTSIDE_RING_BYTES)
            return false;
        m_bytes = uint32_t(ring);
        m_chunk = m_bytes / OUTSIDE_CHUNKS;
        return true;
    }

    // A short delivery still counts as success, and *filled tells how far the cursor may move. No
    // data at all gives silence and false, which ends the stream once the ring wraps.
    bool Read(uint8_t* dest, uint32_t bytes, uint32_t* filled) override {
        ASSERTMSG(dest, "dest");
        uint32_t delivered = ArtistryLibGetData(m_id, dest, bytes);
        if (m_filter)
            m_filter->ChainFeed(dest, delivered);
        if (delivered) {
            *filled = delivered;
            return true;
        }
        std::memset(dest, 0, bytes);
        *filled = bytes;
        return false;
    }

    uint32_t m_id;
};

void Queue(DecodeTask* task) {
    DecodeState& state = State();
    {
        // The signal is set under the lock, so the thread cannot miss it between its check and its
        // wait.
        std::lock_guard<std::mutex> guard(state.lock);
        state.active.push_front(task);
        state.signalled = true;
    }
    state.wake.notify_one();
}

// Has to come before Queue: a queued task may be stepped at once, and a stream without a handle
// ends with its first step.
HDecodeTask MakeHandle(DecodeTask* task) {
    auto* handle = new DecodeHandle;
    handle->m_task = task;
    task->m_handle.store(handle);
    return HandleCreate(handle, "HDecodeTask", DECODE_TASK_KEY);
}

unsigned ThreadProc(ExeThread*) {
    DecodeState& state = State();
    uint32_t wait = WAIT_FOREVER;
    while (state.running.load()) {
        {
            std::unique_lock<std::mutex> guard(state.lock);
            auto woken = [&state] { return state.signalled || !state.running.load(); };
            if (wait == WAIT_FOREVER)
                state.wake.wait(guard, woken);
            else
                state.wake.wait_for(guard, std::chrono::milliseconds(wait), woken);
            // Cleared before the pass, so a task queued during the pass raises it again and the
            // next wait returns at once.
            state.signalled = false;
        }
        if (!state.running.load())
            break;
        wait = DecodeRunPass();
        if (SndGetDevice()->IsLost())
            break;
    }
    return 0;
}

void DestroyAll(std::list<DecodeTask*>* list) {
    while (!list->empty()) {
        DecodeTask* task = list->front();
        list->pop_front();
        delete task;
    }
}

} // namespace

// The header is "AMP" and two little-endian counts, bytes 3 to 6 for the lead and 7 to 10 for the
// tail, so 11 bytes are needed. The bytes 0x51 0x04 0 0 read as 1105. Without the header both
// counts are 0.
bool DecodeReadTrims(const uint8_t* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing) {
    *leading = *trailing = 0;
    if (bytes <= 10 || std::memcmp(data, "AMP", 3) != 0)
        return false;
    *leading = uint32_t(data[3]) | uint32_t(data[4]) << 8 | uint32_t(data[5]) << 16 |
               uint32_t(data[6]) << 24;
    *trailing = uint32_t(data[7]) | uint32_t(data[8]) << 8 | uint32_t(data[9]) << 16 |
                uint32_t(data[10]) << 24;
    return true;
}

bool DecodeShouldStream(const uint8_t* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= DECODE_STREAM_MIN_BYTES)
        return false;
    uint32_t leading = 0;
    uint32_t trailing = 0;
    DecodeReadTrims(data, bytes, &leading, &trailing);
    // A looping file with trims is decoded whole, so that its loop is seamless.
    return (!leading && !trailing) || !(flags & LOOP_FLAGS);
}

bool DecodeStartup() {
    DecodeState& state = State();
    Mp3Startup();
    ArtistryLibStartup();
    ASSERTMSG(!state.thread, "!s_decodeThread");
    // Set before the thread is made, because ThreadProc ends as soon as it reads 0.
    state.running.store(1);
    state.lastReap = SndGetNow();
    if (!state.threadless)
        state.thread = ExeThreadCreate(ThreadProc, nullptr, u"DsDecodeThread");
    return true;
}

// The thread is joined before the lists are emptied, so no task is destroyed in mid-step. With
// running at 0 no done callback fires, and the Artistry library goes last because the destructor
// of an outside stream still calls it.
void DecodeShutdown() {
    DecodeState& state = State();
    if (state.thread) {
        {
            std::lock_guard<std::mutex> guard(state.lock);
            state.running.store(0);
            state.signalled = true;
        }
        state.wake.notify_one();
        ExeThreadWait(state.thread);
        state.thread = nullptr;
    }
    state.running.store(0);
    DestroyAll(&state.active);
    DestroyAll(&state.done);
    ArtistryLibShutdown();
}

// SND_FLAG_STREAMING alone decides between a stream and a full decode; the file size is not looked
// at here. The filter reference taken for the task is released by its destructor.
HDecodeTask DecodeTaskCreate(HFile file, const uint8_t* data, uint32_t bytes, uint32_t flags,
                             SndFilter* filter) {
    ASSERTMSG(data, "fileDataPtr");
    if (filter)
        filter->ChainAddRef();
    DecodeTask* task;
    if (flags & SND_FLAG_STREAMING)
        task = new Mp3StreamTask(file, data, bytes, flags, filter);
    else
        task = new MemTask(data, bytes, flags, filter);
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

// False means ask again later; true with a null buffer means there is no sound to be had. A buffer
// comes with a reference the caller has to release. The handle is closed and cleared, except for a
// stream that has its buffer, which would stop without it.
bool DecodeTaskGetResult(HDecodeTask* task, SndDeviceSound** buffer, uint32_t* bytes,
                         SndFormat* format) {
    auto* handle = HandleLookupAs<DecodeHandle>(*task, DECODE_TASK_KEY);
    ASSERTMSG(handle, "handle");
    *buffer = nullptr;
    *bytes = 0;
    DecodeTask* work = handle->m_task;
    if (!work) {
        HandleClose(*task);
        *task = nullptr;
        return true;
    }
    if (!work->m_ready.load())
        return false;
    if (work->m_buffer) {
        ASSERTMSG(format, "wfx");
        SndGetDevice()->AddRef(work->m_buffer);
        *buffer = work->m_buffer;
        *bytes = work->m_bytes;
        *format = work->m_format;
    }
    if (!(work->IsStream() && work->m_buffer)) {
        HandleClose(*task);
        *task = nullptr;
    }
    return true;
}

// If the task is already gone, the callback runs right here on the caller's thread. Otherwise the
// parameter is stored first, since the destructor takes a set callback as the sign that the
// parameter is there.
void DecodeTaskSetDoneCallback(HDecodeTask task, DecodeDoneProc proc, void* param) {
    auto* handle = HandleLookupAs<DecodeHandle>(task, DECODE_TASK_KEY);
    ASSERTMSG(handle, "handle");
    if (!handle->m_task) {
        if (proc)
            proc(param);
        return;
    }
    handle->m_task->m_doneParam = param;
    handle->m_task->m_doneProc.store(proc);
}

HDecodeTask DecodeTaskCreateOutsideStream(uint32_t id) {
    ASSERTMSG(id, "m_context");
    DecodeTask* task = new OutsideStreamTask(id);
    HDecodeTask handle = MakeHandle(task);
    Queue(task);
    return handle;
}

void DecodeFadeOut(SndDeviceSound* buffer, uint32_t ms, int32_t baseVolume) {
    ASSERTMSG(buffer, "buffer");
    Queue(new FadeTask(buffer, ms, baseVolume));
}

uint32_t DecodeRunPass() {
    DecodeState& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    // Tasks before the marker have not run in this pass; each moves behind it after its
    // step, so every task runs once, oldest first, and the list keeps its order.
    auto marker = state.active.insert(state.active.end(), nullptr);
    uint32_t wait = WAIT_FOREVER;
    while (marker != state.active.begin()) {
        auto current = std::prev(marker);
        DecodeTask* task = *current;
        state.active.erase(current);
        // The lock is open during the step, so queueing does not wait for decoding. Meanwhile the
        // task is in neither list and out of the reaper's reach.
        guard.unlock();
        int32_t keep = task->Step();
        guard.lock();
        if (keep) {
            wait = std::min(wait, task->Period());
            // With C, B, A before the marker, A runs first and lands behind it, then B lands in
            // front of A: C, marker, B, A. Tasks queued meanwhile go to the front and still run in
            // this pass.
            state.active.insert(std::next(marker), task);
        } else {
            state.done.push_front(task);
        }
    }
    state.active.erase(marker);
    return wait;
}

void DecodeReapTasks() {
    DecodeState& state = State();
    uint32_t now = SndGetNow();
    // The unsigned difference stays right when the clock wraps around.
    if (now - state.lastReap < REAP_INTERVAL_MS)
        return;
    state.lastReap = now;
    std::vector<DecodeTask*> doomed;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        while (!state.done.empty()) {
            DecodeTask* task = state.done.back();
            if (task->m_handle.load() && !task->m_doneProc.load()) {
                // Still awaited: it goes to the front, and the walk stops.
                state.done.pop_back();
                state.done.push_front(task);
                break;
            }
            state.done.pop_back();
            doomed.push_back(task);
        }
    }
    // Deleted outside the lock, because a done callback may create a new task, and Queue would
    // then lock the same non-recursive mutex again.
    for (DecodeTask* task : doomed)
        delete task;
}

// Counts live objects, so a file that is fully decoded still counts until its task is deleted.
uint32_t DecodeMemTaskCount() {
    return State().memTasks.load();
}

bool DecodeIsRunning() {
    return State().running.load() != 0;
}

// Used when a task is created, so a change affects later tasks only. Null brings back the MP3
// decoder.
void DecodeSetDecoderFactory(SndDecoderFactory factory) {
    State().factory = factory;
}

void DecodeSetThreadless(bool threadless) {
    State().threadless = threadless;
}

// The caller owns the returned decoder and has to delete it.
SndDecoder* DecodeCreateMp3Decoder() {
    return new Mp3TaskDecoder;
}
