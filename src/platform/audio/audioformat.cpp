/*
 * Checks wave formats, converts GUIDs to and from their 16-byte form, and supplies the two things
 * a simulated stream needs: a clock that turns elapsed milliseconds into frames, and a capture
 * signal computed from the frame number. Because that signal depends on nothing but frame and
 * channel, a reader can work out which value belongs at a given position.
 */
#include "platform/audio/audioformat.h"

#include "platform/audio/audioplay.h"
#include "platform/audio/audiotimer.h"

#include <cstring>

bool AudioGuidEqual(const AudioGuid& a, const AudioGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, 8) == 0;
}

void AudioGuidStore(const AudioGuid& guid, uint8_t* out) {
    // The three integer fields are written low byte first whatever the host's byte order, so a
    // data1 of 3 becomes 03 00 00 00. The last eight bytes are copied in order.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(guid.data1 >> (8 * i));
    out[4] = uint8_t(guid.data2);
    out[5] = uint8_t(guid.data2 >> 8);
    out[6] = uint8_t(guid.data3);
    out[7] = uint8_t(guid.data3 >> 8);
    std::memcpy(out + 8, guid.data4, 8);
}

AudioGuid AudioGuidLoad(const uint8_t* bytes) {
    AudioGuid guid = {};
    for (int i = 0; i < 4; ++i)
        guid.data1 |= uint32_t(bytes[i]) << (8 * i);
    guid.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

bool AudioFormatIsFloat(const AudioWaveFormat& format) {
    return format.formatTag == AUDIO_FORMAT_EXTENSIBLE &&
           AudioGuidEqual(format.subFormat, AUDIO_SUBTYPE_FLOAT);
}

bool AudioFormatPlayable(const AudioWaveFormat& format, uint32_t mixRate, bool mixRateOnly) {
    const uint16_t bits = format.bitsPerSample;
    if (format.channels < 1 || format.channels > 8)
        return false;
    if (format.samplesPerSec < 8000 || format.samplesPerSec > 192000)
        return false;
    if (mixRateOnly && format.samplesPerSec != mixRate)
        return false;
    // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes a frame, and for 24-bit with eight channels
    // 24.
    if (format.blockAlign != bits / 8 * format.channels)
        return false;
    if (format.formatTag == AUDIO_FORMAT_PCM)
        return (bits == 8 || bits == 16) && format.channels <= 2;
    // The subformat is only meaningful in the extensible form with its 22 extra bytes, so this
    // check comes before the GUID is compared.
    if (format.formatTag != AUDIO_FORMAT_EXTENSIBLE || format.extraSize < 22)
        return false;
    if (AudioGuidEqual(format.subFormat, AUDIO_SUBTYPE_FLOAT))
        return bits == 32;
    return AudioGuidEqual(format.subFormat, AUDIO_SUBTYPE_PCM) &&
           (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

void AudioPlayClock::Start(uint32_t rate) {
    m_running = true;
    m_rate = rate;
    m_lastMs = AudioTimeGetTime();
    m_elapsedMs = 0;
}

void AudioPlayClock::Stop() {
    m_running = false;
}

uint64_t AudioPlayClock::Frames() {
    if (!m_running)
        return 0;
    const uint32_t now = AudioTimeGetTime();
    // Unsigned subtraction survives the 32-bit timer wrapping: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    m_elapsedMs += uint32_t(now - m_lastMs);
    m_lastMs = now;
    // Milliseconds are summed and converted as a whole, so rounding does not build up: at 44100
    // Hz, 1 ms gives 44 frames and 10 ms give 441.
    return m_elapsedMs * m_rate / 1000;
}

uint32_t AudioPlayClock::NowMs() const {
    return AudioTimeGetTime();
}

int16_t AudioCaptureSample(uint64_t frame, int channel) {
    // Frame 1, channel 1 gives 9. The value wraps at 16 bits, so frame 4096 gives -32768 and the
    // signal repeats after 8192 frames.
    return int16_t(uint16_t(frame * 8 + uint64_t(channel)));
}

void AudioCaptureFill(const AudioWaveFormat& format, uint64_t firstFrame, uint32_t frames,
                      uint8_t* out) {
    const bool isFloat = AudioFormatIsFloat(format);
    for (uint32_t f = 0; f < frames; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            const int16_t v = AudioCaptureSample(firstFrame + f, c);
            switch (format.bitsPerSample) {
            // Eight-bit samples are unsigned with silence at 128, so 256 becomes 129.
            case 8:
                *out++ = uint8_t((v >> 8) + 128);
                break;
            case 16:
                *out++ = uint8_t(v);
                *out++ = uint8_t(v >> 8);
                break;
            case 24:
                *out++ = 0;
                *out++ = uint8_t(v);
                *out++ = uint8_t(v >> 8);
                break;
            default: {
                // The sample fills the upper 16 bits. Multiplying avoids shifting a negative
                // number, and even -32768 * 65536 still fits in 32 bits.
                uint32_t word = uint32_t(int32_t(v) * 65536);
                if (isFloat) {
                    // Scales to -1 up to just below 1, so 16384 becomes 0.5. The float's bits then
                    // replace the integer word and go out low byte first like it.
                    const float value = float(v) / 32768.0f;
                    std::memcpy(&word, &value, 4);
                }
                for (int b = 0; b < 4; ++b)
                    *out++ = uint8_t(word >> (8 * b));
            }
            }
        }
    }
}
