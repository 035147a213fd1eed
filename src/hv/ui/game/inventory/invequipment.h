// The equipment panel: the doll, nine equipment slots and the cape of the agent the inventory
// shows, the carried gold, the visibility toggles and the equipment-set options.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
