// Shared by the creation pages: the click every button and card of creation plays.
#pragma once

#include <cstdint>

#include "hv/ui/char/uichapi.h"

inline void UiCharCreatePlayClick() {
    constexpr uint32_t SOUND_CLICK = 175328;
    const UiCharServices* services = UiCharGetServices();
    if (services && services->playSound)
        services->playSound(SOUND_CLICK);
}
