// The reconnect dialog offered after a lost game connection. Not built yet: it stands in as a
// dialog that declines at once (notification 7), as if the player chose not to reconnect.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Create parameter of the dialog.
struct UiReconnectParams {
    uint32_t afterLeaving; // 1 when offered after a lost connection, 0 after a login or leave
    uint32_t textId;
};

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
