// The game view's keys, mouse, drags and drops: they become walking, selection, targets and
// commands.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
void     GmViewRegisterKeys(uint32_t frame);
// Frame messages 16 (mouse look), 30, 32 (keys), 34, 38, 40, 42, 43, 44 and 45 (mouse, drops);
// the result is the view's answer.
uint32_t GmViewInputOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmViewSelectAgent(uint32_t agent, bool force, uint32_t selectFlags);
void     GmViewSelectPlayer(uint32_t agent, uint32_t playerId);
void     GmViewOnPlayerFlagsChanged(uint32_t frame);        // event 0x1000008A
// clang-format on

// The world map (child 133): opens it, closes it while it opens or fills the screen.
void GmViewToggleWorldMap(uint32_t frame);
