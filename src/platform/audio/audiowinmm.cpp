/*
 * Plays and records queues of caller-owned headers against an audio clock. On the output side a
 * write only queues a header and starts the clock; sound moves to the sink when the position is
 * read or the device is reset, so a caller must keep asking for headers to be marked done. On the
 * input side a timer started by AudioWaveInStart fills headers and reports them through the
 * callback. Each handle has a lock over its queue and counters. A header must be prepared before
 * it is queued, and it must stay alive until it comes back.
 */
#include "platform/audio/audiowinmm.h"

#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audioplay.h"
#include "platform/audio/audiotimer.h"

#include <cstring>
#include <deque>
#include <mutex>

// State of one open output. The entry is a copy, so the handle outlives the endpoint's removal;
// presence is checked separately by id.
struct AudioWaveOut {
    std::mutex lock;
    AudioEndpointEntry endpoint;
    AudioWaveFormat format;
    AudioPlayClock clock;
    // Borrowed pointers in playing order; the front one is partly played when headerDone is above
    // zero.
    std::deque<AudioWaveHeader*> queue;
    uint64_t clockFrames = 0; // what the clock had played at the last look
    // Falls behind clockFrames when the card had less room than the clock asked for.
    uint64_t played = 0;      // frames, silence included
    uint64_t headerDone = 0;  // frames of the front header already played
    uint32_t delay = 0;       // frames the sink's device still holds
    // Turns played and delay into the reported position, and is reset along with them.
    AudioHeardCount heard;
};

// State of one open input, shared by the caller's thread and the timer's pass. The fields proc and
// instance are set before the timer exists and do not change afterwards.
struct AudioWaveIn {
    std::mutex lock;
    AudioEndpointEntry endpoint;
    AudioWaveFormat format;
    AudioWaveInProc proc;
    void* instance;
    AudioPlayClock clock;
    std::deque<AudioWaveHeader*> queue;
    uint64_t recorded = 0; // frames the device produced
    // Zero while no timer is set; AudioWaveInReset relies on that.
    uint32_t timer = 0;
};

namespace {

// Maps a device number, which is a place in the endpoint list, to its entry. The mapper value
// takes the default endpoint, or the first in the list when there is no default. With an empty
// list even device 0 yields false.
bool DeviceEntry(AudioEndpointKind kind, uint32_t device, AudioEndpointEntry* entry) {
    AudioEndpointsOpenSystem();
    if (device == AUDIO_WAVE_MAPPER) {
        const uint32_t id = AudioEndpointDefault(kind);
        if (id)
            return AudioEndpointFind(id, entry);
        device = 0;
    }
    const std::vector<AudioEndpointEntry> list = AudioEndpointList(kind);
    if (device >= list.size())
        return false;
    *entry = list[device];
    return true;
}

// Cuts a long name to 31 bytes. The buffer is zeroed first because strncpy adds no terminator when
// it fills its limit.
void CopyName(const AudioEndpointEntry& entry, char* name) {
    std::memset(name, 0, 32);
    std::strncpy(name, entry.name.c_str(), 31);
}

// Plays what the clock says has been played since the last look, header by header, and no
// more than the sink's device queue has room for: the device keeps the card's pace.
void Advance(AudioWaveOut* out) {
    const uint64_t now = out->clock.Frames();
    // Within one tick of the clock nothing moved: the sink's queue is not asked again.
    if (now == out->clockFrames)
        return;
    AudioSink* sink = out->endpoint.sink.get();
    // Time that finds no room is dropped, not owed. If 1200 frames are due and the card takes 200,
    // played grows by 200 while clockFrames moves on by all 1200.
    const uint64_t target = out->played + AudioSinkTake(sink, now - out->clockFrames);
    out->clockFrames = now;
    const uint32_t frameBytes = out->format.blockAlign;
    while (out->played < target && !out->queue.empty()) {
        AudioWaveHeader* header = out->queue.front();
        const uint64_t frames = header->bufferLength / frameBytes;
        // Stops at whichever comes first, the target or the end of the header. With a looping
        // header of 480 frames and a target of 1200 the steps are 480, 480 and 240, and headerDone
        // stays at 240 for the next look.
        const uint64_t step = std::min(target - out->played, frames - out->headerDone);
        if (step && sink)
            sink->Write(header->data + out->headerDone * frameBytes, uint32_t(step), out->format,
                        out->clock.NowMs());
        out->played += step;
        out->headerDone += step;
        // A header shorter than one frame has zero frames. It must fall through here and skip the
        // loop test below, or it would stay in front and the loop would not end.
        if (out->headerDone < frames && frames)
            continue;
        out->headerDone = 0;
        // Such a header never turns done by playing; only AudioWaveOutReset gives it back.
        const bool endless = (header->flags & AUDIO_WHDR_BEGINLOOP) && header->loops == 0xFFFFFFFF;
        if (endless && frames)
            continue;
        header->flags = (header->flags & ~AUDIO_WHDR_INQUEUE) | AUDIO_WHDR_DONE;
        out->queue.pop_front();
    }
    // A dry device keeps time without playing.
    out->played = target;
    // Read after the writes, so it includes the frames just handed over.
    out->delay = AudioSinkDelay(sink);
}

// Marks each header done whether or not it was played to its end. Called with the lock held.
void ReturnHeaders(std::deque<AudioWaveHeader*>& queue) {
    for (AudioWaveHeader* header : queue)
        header->flags = (header->flags & ~AUDIO_WHDR_INQUEUE) | AUDIO_WHDR_DONE;
    queue.clear();
}

void WaveInPass(uint32_t, void* user);

} // namespace

uint32_t AudioWaveOutGetNumDevs() {
    AudioEndpointsOpenSystem();
    return AudioEndpointCount(AudioEndpointKind::Playback);
}

// Fields not set here read as zero. A null caps is refused before the device number is looked at.
uint32_t AudioWaveOutGetDevCaps(uint32_t device, AudioWaveOutCaps* caps) {
    AudioEndpointEntry entry;
    if (!caps)
        return AUDIO_MM_INVALPARAM;
    if (!DeviceEntry(AudioEndpointKind::Playback, device, &entry))
        return AUDIO_MM_BADDEVICEID;
    *caps = {};
    CopyName(entry, caps->productName);
    caps->channels = entry.mixChannels;
    caps->formats = 0xFFF;
    return AUDIO_MM_OK;
}

// The handle is cleared before the later checks, so a failed open leaves null. An injected fault
// is taken only once the device is found; a bad number leaves it waiting for the next open.
uint32_t AudioWaveOutOpen(AudioWaveOut** handle, uint32_t device, const AudioWaveFormat* format) {
    AudioEndpointEntry entry;
    if (!handle || !format)
        return AUDIO_MM_INVALPARAM;
    *handle = nullptr;
    if (!DeviceEntry(AudioEndpointKind::Playback, device, &entry))
        return AUDIO_MM_BADDEVICEID;
    if (const int32_t fault = AudioFaultTake("waveOutOpen"))
        return uint32_t(fault);
    if (!AudioFormatPlayable(*format, entry.mixRate, entry.mixRateOnly))
        return AUDIO_WAVERR_BADFORMAT;
    AudioWaveOut* out = new AudioWaveOut;
    out->endpoint = entry;
    out->format = *format;
    *handle = out;
    return AUDIO_MM_OK;
}

// Preparing is just the flag, which AudioWaveOutWrite insists on.
uint32_t AudioWaveOutPrepareHeader(AudioWaveOut* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    if (const int32_t fault = AudioFaultTake("waveOutPrepareHeader"))
        return uint32_t(fault);
    header->flags |= AUDIO_WHDR_PREPARED;
    return AUDIO_MM_OK;
}

uint32_t AudioWaveOutUnprepareHeader(AudioWaveOut* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    header->flags &= ~AUDIO_WHDR_PREPARED;
    return AUDIO_MM_OK;
}

uint32_t AudioWaveOutWrite(AudioWaveOut* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    if (!(header->flags & AUDIO_WHDR_PREPARED))
        return AUDIO_WAVERR_UNPREPARED;
    if (const int32_t fault = AudioFaultTake("waveOutWrite"))
        return uint32_t(fault);
    if (!AudioEndpointIsPresent(handle->endpoint.id))
        return AUDIO_MM_NODRIVER;
    std::lock_guard<std::mutex> guard(handle->lock);
    // Clearing DONE lets the same header be queued again after it came back.
    header->flags = (header->flags & ~AUDIO_WHDR_DONE) | AUDIO_WHDR_INQUEUE;
    handle->queue.push_back(header);
    // Only the first write after open or reset starts the clock. Later writes must leave it
    // running, or the position would jump back to zero.
    if (!handle->clock.Running()) {
        handle->clock.Start(handle->format.samplesPerSec);
        handle->clockFrames = handle->played = 0;
        handle->delay = 0;
        handle->heard.Reset();
    }
    return AUDIO_MM_OK;
}

uint32_t AudioWaveOutGetPosition(AudioWaveOut* handle, uint64_t* bytes) {
    if (!handle || !bytes)
        return AUDIO_MM_INVALHANDLE;
    if (!AudioEndpointIsPresent(handle->endpoint.id))
        return AUDIO_MM_NODRIVER;
    std::lock_guard<std::mutex> guard(handle->lock);
    // Without this step the counters would be as old as the last look, and no header would be
    // marked done.
    Advance(handle);
    // What the card still holds has not been heard yet.
    *bytes = handle->heard.Update(handle->played, handle->delay) * handle->format.blockAlign;
    return AUDIO_MM_OK;
}

// There is no presence check, so headers can be collected even after the endpoint is gone.
uint32_t AudioWaveOutReset(AudioWaveOut* handle) {
    if (!handle)
        return AUDIO_MM_INVALHANDLE;
    std::lock_guard<std::mutex> guard(handle->lock);
    // Hands over what was already due before the rest of the queue is given back unplayed.
    Advance(handle);
    ReturnHeaders(handle->queue);
    handle->clock.Stop();
    handle->clockFrames = handle->played = handle->headerDone = 0;
    handle->delay = 0;
    handle->heard.Reset();
    return AUDIO_MM_OK;
}

uint32_t AudioWaveOutClose(AudioWaveOut* handle) {
    if (!handle)
        return AUDIO_MM_INVALHANDLE;
    delete handle;
    return AUDIO_MM_OK;
}

namespace {

// The driver thread: fills the queued headers with what the clock says was captured and
// hands each full one back through the callback, outside the lock.
void WaveInPass(uint32_t, void* user) {
    AudioWaveIn* in = static_cast<AudioWaveIn*>(user);
    // Full headers are gathered here so that the callback runs after the lock is released. It may
    // call AudioWaveInAddBuffer, which takes the same lock and would otherwise deadlock.
    std::deque<AudioWaveHeader*> done;
    {
        std::lock_guard<std::mutex> guard(in->lock);
        const uint64_t target = in->clock.Frames();
        const uint32_t frameBytes = in->format.blockAlign;
        while (in->recorded < target && !in->queue.empty()) {
            AudioWaveHeader* header = in->queue.front();
            const uint32_t room = (header->bufferLength - header->bytesRecorded) / frameBytes;
            // Limited by the header's room and by what was captured. With 441 frames due and
            // headers of 220, the steps are 220, 220 and 1.
            const uint32_t frames = uint32_t(std::min<uint64_t>(room, target - in->recorded));
            AudioCaptureFill(in->format, in->recorded, frames,
                             header->data + header->bytesRecorded);
            header->bytesRecorded += frames * frameBytes;
            in->recorded += frames;
            // Leftover bytes too few for a whole frame count as full; a 441-byte buffer of 2-byte
            // frames comes back with 440. A buffer smaller than one frame comes back with none.
            if (header->bufferLength - header->bytesRecorded >= frameBytes)
                continue;
            header->flags = (header->flags & ~AUDIO_WHDR_INQUEUE) | AUDIO_WHDR_DONE;
            in->queue.pop_front();
            done.push_back(header);
        }
        // Nothing queued: the device drops what it captures.
        in->recorded = std::max(in->recorded, target);
    }
    for (AudioWaveHeader* header : done)
        in->proc(in, AUDIO_WIM_DATA, in->instance, header);
}

} // namespace

uint32_t AudioWaveInGetNumDevs() {
    return AudioEndpointCount(AudioEndpointKind::Capture);
}

uint32_t AudioWaveInGetDevCaps(uint32_t device, AudioWaveInCaps* caps) {
    AudioEndpointEntry entry;
    if (!caps)
        return AUDIO_MM_INVALPARAM;
    if (!DeviceEntry(AudioEndpointKind::Capture, device, &entry))
        return AUDIO_MM_BADDEVICEID;
    *caps = {};
    CopyName(entry, caps->productName);
    caps->channels = entry.mixChannels;
    caps->formats = 0xFFF;
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInOpen(AudioWaveIn** handle, uint32_t device, const AudioWaveFormat* format,
                         AudioWaveInProc proc, void* instance) {
    AudioEndpointEntry entry;
    if (!handle || !format || !proc)
        return AUDIO_MM_INVALPARAM;
    *handle = nullptr;
    if (!DeviceEntry(AudioEndpointKind::Capture, device, &entry))
        return AUDIO_MM_BADDEVICEID;
    if (const int32_t fault = AudioFaultTake("waveInOpen"))
        return uint32_t(fault);
    if (!AudioFormatPlayable(*format, entry.mixRate, entry.mixRateOnly))
        return AUDIO_WAVERR_BADFORMAT;
    AudioWaveIn* in = new AudioWaveIn;
    in->endpoint = entry;
    in->format = *format;
    in->proc = proc;
    in->instance = instance;
    *handle = in;
    // The callback runs before this function returns, on the caller's thread, with the handle
    // already stored.
    proc(in, AUDIO_WIM_OPEN, instance, nullptr);
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInPrepareHeader(AudioWaveIn* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    if (const int32_t fault = AudioFaultTake("waveInPrepareHeader"))
        return uint32_t(fault);
    header->flags |= AUDIO_WHDR_PREPARED;
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInUnprepareHeader(AudioWaveIn* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    header->flags &= ~AUDIO_WHDR_PREPARED;
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInAddBuffer(AudioWaveIn* handle, AudioWaveHeader* header) {
    if (!handle || !header)
        return AUDIO_MM_INVALHANDLE;
    if (!(header->flags & AUDIO_WHDR_PREPARED))
        return AUDIO_WAVERR_UNPREPARED;
    if (const int32_t fault = AudioFaultTake("waveInAddBuffer"))
        return uint32_t(fault);
    std::lock_guard<std::mutex> guard(handle->lock);
    // A header used again fills from its beginning.
    header->bytesRecorded = 0;
    header->flags = (header->flags & ~AUDIO_WHDR_DONE) | AUDIO_WHDR_INQUEUE;
    handle->queue.push_back(header);
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInStart(AudioWaveIn* handle) {
    if (!handle)
        return AUDIO_MM_INVALHANDLE;
    if (const int32_t fault = AudioFaultTake("waveInStart"))
        return uint32_t(fault);
    if (!AudioEndpointIsPresent(handle->endpoint.id))
        return AUDIO_MM_NODRIVER;
    {
        std::lock_guard<std::mutex> guard(handle->lock);
        // A second start succeeds without setting another timer, which would lose the id of the
        // first.
        if (handle->clock.Running())
            return AUDIO_MM_OK;
        handle->clock.Start(handle->format.samplesPerSec);
        handle->recorded = 0;
    }
    handle->timer = AudioTimerSetEvent(AUDIO_WAVE_IN_PERIOD_MS, WaveInPass, handle);
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInReset(AudioWaveIn* handle) {
    if (!handle)
        return AUDIO_MM_INVALHANDLE;
    // The driver thread ends first, so no pass runs while the headers come back.
    if (handle->timer)
        AudioTimerKillEvent(handle->timer);
    handle->timer = 0;
    std::deque<AudioWaveHeader*> returned;
    {
        std::lock_guard<std::mutex> guard(handle->lock);
        handle->clock.Stop();
        // Swapping empties the handle's queue, so a callback that adds its header again does not
        // disturb the loop below.
        returned.swap(handle->queue);
    }
    for (AudioWaveHeader* header : returned) {
        header->flags = (header->flags & ~AUDIO_WHDR_INQUEUE) | AUDIO_WHDR_DONE;
        // A partly filled header is reported too; bytesRecorded says how much of it holds sound.
        handle->proc(handle, AUDIO_WIM_DATA, handle->instance, header);
    }
    return AUDIO_MM_OK;
}

uint32_t AudioWaveInClose(AudioWaveIn* handle) {
    if (!handle)
        return AUDIO_MM_INVALHANDLE;
    // The order matters: queued headers come back first, then the close message, and both
    // callbacks still get a live handle. The delete comes last.
    AudioWaveInReset(handle);
    handle->proc(handle, AUDIO_WIM_CLOSE, handle->instance, nullptr);
    delete handle;
    return AUDIO_MM_OK;
}
