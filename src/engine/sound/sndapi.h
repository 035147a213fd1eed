// Engine sound. Only what start-up calls is here so far, and the sound layer is not built
// yet: there is no output device to open, so the start opens nothing (as when no device
// could be chosen), settings and definitions are not read, and focus changes nothing audible.
#pragma once

#include <cstdint>

// Device types.
constexpr unsigned SND_DEVICE_DEFAULT = 0;
constexpr unsigned SND_DEVICE_SMX = 1;
constexpr unsigned SND_DEVICE_DSOUND = 2;
constexpr unsigned SND_DEVICE_MUTE = 3;
constexpr unsigned SND_DEVICE_NONE = 4;

// Global parameter keys of the sound switches.
constexpr uint32_t SND_PARAM_ASIO = 805469162;
constexpr uint32_t SND_PARAM_WINMM = 808525008;
constexpr uint32_t SND_PARAM_FAST_BUFFER = 1668284175;

// Archive files of the sound settings profile and the sound definitions.
constexpr uint32_t SND_FILE_SETTINGS = 175192;
constexpr uint32_t SND_FILE_BANKS = 175191;

// clang-format off
void SndSetDeviceType(unsigned type);           // read by SndStartup
void SndSetParam(uint32_t key, uint32_t value); // a global sound parameter
void SndLoadSettings(const char16_t* path);     // id path of the settings profile; empty: absent
void SndLoadBanks(const char16_t* path);        // id path of the sound definitions
void SndStartup(uint32_t seed);                 // 0: seed from the random generator
void SndSetFocus(bool active);                  // whether the application has the focus
void SndShutdown();                             // stops the layer; safe when never started
// clang-format on
