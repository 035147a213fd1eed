#include "engine/sound/sndapi.h"

#include "base/os/win32/exe/errdump/errapi.h"

// No output device exists yet: the layer behaves as the no-sound device throughout.

void SndSetDeviceType(unsigned type) {
    ASSERTMSG(type <= SND_DEVICE_NONE, "type <= SND_DEVICE_NONE");
}

void SndSetParam(uint32_t key, uint32_t value) {
    (void)key;
    (void)value;
}

void SndLoadSettings(const char16_t* path) {
    ASSERTMSG(path, "path");
}

void SndLoadBanks(const char16_t* path) {
    ASSERTMSG(path, "path");
}

void SndStartup(uint32_t seed) {
    (void)seed;
}

void SndSetFocus(bool active) {
    (void)active;
}

void SndShutdown() {}
