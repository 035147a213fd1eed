#include "platform/audio/audioalsa.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

bool SameFormat(const AudioWaveFormat& a, const AudioWaveFormat& b) {
    return a.formatTag == b.formatTag && a.channels == b.channels &&
           a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample &&
           a.blockAlign == b.blockAlign && AudioFormatIsFloat(a) == AudioFormatIsFloat(b);
}

// The library reports to stderr by default: a machine without a card would print its
// configuration errors at every start, and the program already runs silent then.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaSink final : public AudioSink {
public:
    explicit AlsaSink(snd_pcm_t* pcm) : m_pcm(pcm) {}
    ~AlsaSink() override { snd_pcm_close(m_pcm); }
    void Write(const uint8_t* frames, uint32_t count, const AudioWaveFormat& format,
               uint32_t timeMs) override;
    bool Queue(uint32_t* delayFrames, uint32_t* roomFrames) override;

private:
    bool Configure(const AudioWaveFormat& format);
    bool Recover(int error);
    bool Restart();
    snd_pcm_sframes_t Push(const uint8_t* frames, snd_pcm_uframes_t count);

    std::mutex m_lock;
    snd_pcm_t* m_pcm;
    AudioWaveFormat m_format = {};
    bool m_chosen = false; // m_format holds the format of the last frames
    bool m_ready = false;  // the PCM is set up for m_format
    snd_pcm_uframes_t m_bufferFrames = 0;
    std::vector<uint8_t> m_cushion;
};

// The device side: sample layout, channels, exact rate and a queue near the one asked for.
bool SetHardware(snd_pcm_t* pcm, const AudioWaveFormat& format, int alsaFormat,
                 snd_pcm_uframes_t* bufferFrames, snd_pcm_uframes_t* periodFrames) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned periodUs = AUDIO_ALSA_PERIOD_US;
    unsigned bufferUs = AUDIO_ALSA_BUFFER_US;
    // The plug-ins convert rate and channels where the card cannot: the stream keeps its speed.
    if (snd_pcm_hw_params_any(pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, snd_pcm_format_t(alsaFormat)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, format.samplesPerSec, 0) < 0 ||
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr) < 0 ||
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr) < 0 ||
        snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    return snd_pcm_hw_params_get_buffer_size(hw, bufferFrames) >= 0 &&
           snd_pcm_hw_params_get_period_size(hw, periodFrames, nullptr) >= 0;
}

// Writing the cushion starts the stream; the device wakes no more often than once a period.
bool SetSoftware(snd_pcm_t* pcm, snd_pcm_uframes_t cushion, snd_pcm_uframes_t periodFrames) {
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    const snd_pcm_uframes_t start = std::max<snd_pcm_uframes_t>(cushion, 1);
    const snd_pcm_uframes_t wake = std::max<snd_pcm_uframes_t>(periodFrames, 1);
    return snd_pcm_sw_params_current(pcm, sw) >= 0 &&
           snd_pcm_sw_params_set_start_threshold(pcm, sw, start) >= 0 &&
           snd_pcm_sw_params_set_avail_min(pcm, sw, wake) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0;
}

bool AlsaSink::Configure(const AudioWaveFormat& format) {
    if (m_ready)
        snd_pcm_drop(m_pcm);
    m_format = format;
    m_chosen = true;
    m_ready = false;
    int alsaFormat = 0;
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    if (!AudioAlsaFormatOf(format, &alsaFormat) ||
        !SetHardware(m_pcm, format, alsaFormat, &bufferFrames, &periodFrames))
        return false;
    const snd_pcm_uframes_t cushion = std::min<snd_pcm_uframes_t>(
        uint64_t(format.samplesPerSec) * AUDIO_ALSA_CUSHION_MS / 1000, bufferFrames / 2);
    if (!SetSoftware(m_pcm, cushion, periodFrames) || snd_pcm_prepare(m_pcm) < 0)
        return false;
    m_bufferFrames = bufferFrames;
    const bool unsigned8 = format.bitsPerSample == 8;
    m_cushion.assign(size_t(cushion) * format.blockAlign, unsigned8 ? 0x80 : 0);
    m_ready = true;
    return true;
}

// A stream that ran dry is prepared again; a suspended one resumes, or is prepared when it
// cannot. A device still waking asks to be waited for: the mixer never waits, so the next
// pass tries again.
bool AlsaSink::Recover(int error) {
    if (error != -ESTRPIPE)
        return snd_pcm_recover(m_pcm, error, 1) >= 0;
    const int resumed = snd_pcm_resume(m_pcm);
    if (resumed == -EAGAIN)
        return false; // still waking: the next pass tries again
    return resumed >= 0 || snd_pcm_prepare(m_pcm) >= 0;
}

// Brings a stream that ran dry or was suspended back to a prepared one behind its cushion.
bool AlsaSink::Restart() {
    const snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SUSPENDED) {
        if (!Recover(state == SND_PCM_STATE_XRUN ? -EPIPE : -ESTRPIPE))
            return false;
    } else if (state == SND_PCM_STATE_SETUP) {
        if (snd_pcm_prepare(m_pcm) < 0)
            return false;
    }
    if (snd_pcm_state(m_pcm) != SND_PCM_STATE_PREPARED)
        return true;
    const snd_pcm_uframes_t cushion = m_cushion.size() / m_format.blockAlign;
    return !cushion || snd_pcm_writei(m_pcm, m_cushion.data(), cushion) >= 0;
}

// Writes what fits without waiting; the frames written, or a negative error.
snd_pcm_sframes_t AlsaSink::Push(const uint8_t* frames, snd_pcm_uframes_t count) {
    const snd_pcm_sframes_t room = snd_pcm_avail(m_pcm);
    if (room < 0)
        return room;
    const snd_pcm_uframes_t take = std::min<snd_pcm_uframes_t>(count, snd_pcm_uframes_t(room));
    if (!take)
        return 0;
    const snd_pcm_sframes_t done = snd_pcm_writei(m_pcm, frames, take);
    return done == -EAGAIN ? 0 : done;
}

void AlsaSink::Write(const uint8_t* frames, uint32_t count, const AudioWaveFormat& format,
                     uint32_t) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_chosen || !SameFormat(format, m_format))
        Configure(format);
    if (!m_ready || !frames || !count)
        return;
    // One retry: a stream found dry is restarted once; a second failure drops the block.
    for (int attempt = 0; attempt < 2 && count; ++attempt) {
        if (!Restart())
            return;
        const snd_pcm_sframes_t done = Push(frames, count);
        if (done < 0) {
            if (!Recover(int(done)))
                return;
            continue;
        }
        frames += size_t(done) * format.blockAlign;
        count -= uint32_t(done);
        if (count)
            return; // the device queue is full: the rest of the block is dropped
    }
}

bool AlsaSink::Queue(uint32_t* delayFrames, uint32_t* roomFrames) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_ready)
        return false;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0)
        delay = 0; // a dry stream has nothing ahead of the listener
    // A stream that ran dry or was suspended answers with an error: it holds nothing, and the
    // next write starts it again behind its cushion, so the rest of its queue is room.
    // Reporting none would keep the faces from ever writing the frames that restart it.
    snd_pcm_sframes_t room = snd_pcm_avail(m_pcm);
    if (room < 0) {
        const snd_pcm_uframes_t cushion = m_cushion.size() / m_format.blockAlign;
        room = snd_pcm_sframes_t(m_bufferFrames - std::min(cushion, m_bufferFrames));
        delay = 0;
    }
    if (delayFrames)
        *delayFrames = uint32_t(std::min<snd_pcm_sframes_t>(delay, UINT32_MAX));
    if (roomFrames)
        *roomFrames = uint32_t(std::min<snd_pcm_sframes_t>(room, UINT32_MAX));
    return true;
}

} // namespace

bool AudioAlsaFormatOf(const AudioWaveFormat& format, int* alsaFormat) {
    if (!AudioFormatPlayable(format, format.samplesPerSec, false))
        return false;
    const bool isFloat = AudioFormatIsFloat(format);
    switch (format.bitsPerSample) {
    case 8:
        *alsaFormat = SND_PCM_FORMAT_U8;
        return true;
    case 16:
        *alsaFormat = SND_PCM_FORMAT_S16_LE;
        return true;
    case 24:
        // Packed in three bytes, as the wave format lays them out.
        *alsaFormat = SND_PCM_FORMAT_S24_3LE;
        return true;
    case 32:
        *alsaFormat = isFloat ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_S32_LE;
        return true;
    default:
        return false;
    }
}

std::shared_ptr<AudioSink> AudioAlsaSinkOpen(const char* pcmName, std::string* why) {
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [] { snd_lib_error_set_handler(QuietErrors); });
    if (!pcmName || !*pcmName) {
        if (why)
            *why = "no PCM named";
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, pcmName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0 || !pcm) {
        if (why)
            *why = error < 0 ? snd_strerror(error) : "no handle";
        return nullptr;
    }
    return std::make_shared<AlsaSink>(pcm);
}
