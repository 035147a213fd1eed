// The sink the program plays through: an ALSA PCM ("default" reaches PipeWire or PulseAudio
// through ALSA's plug-ins, or the bare card). Writes never block the mixer: frames beyond
// the device's free room are dropped, and a stream that ran dry starts again behind a short
// cushion of silence. The PCM is set up for the format of the frames that arrive and again
// whenever it changes; frames of a format it cannot play are dropped.
#pragma once

#include "platform/audio/audiosink.h"

#include <memory>
#include <string>

// Cushion of silence ahead of the first frames after a start or a dry spell: the mixer's
// passes come every 10 ms or so, and a pass late by less than this is not heard.
constexpr uint32_t AUDIO_ALSA_CUSHION_MS = 50;
// The device queue: room for the cushion, a few late passes and the drift between the
// card's clock and ours.
constexpr uint32_t AUDIO_ALSA_BUFFER_US = 200000;
constexpr uint32_t AUDIO_ALSA_PERIOD_US = 10000;

// clang-format off
std::shared_ptr<AudioSink> AudioAlsaSinkOpen(const char* pcmName, std::string* why = nullptr); // null when the PCM cannot be opened, and why
// The ALSA sample format (an snd_pcm_format_t) for a wave format; false for one it cannot take.
bool AudioAlsaFormatOf(const AudioWaveFormat& format, int* alsaFormat);
// clang-format on
