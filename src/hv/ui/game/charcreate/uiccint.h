// Shared by the creation pages: their sounds and their card art.
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"
#include "hv/ui/char/uichapi.h"

inline void UiCharCreatePlaySound(uint32_t fileId) {
    const UiCharServices* services = UiCharGetServices();
    if (services && services->playSound)
        services->playSound(fileId);
}

// The click every button and card of creation plays.
inline void UiCharCreatePlayClick() {
    UiCharCreatePlaySound(175328);
}

// A card's one-layer material from archive art, dimmed for a choice the account may not make;
// null when the art cannot load.
HGrMaterial UiCharCreateCardMaterial(uint32_t fileId, uint32_t textureFlags, bool dimmed,
                                     uint32_t layer, uint32_t materialFlags);
