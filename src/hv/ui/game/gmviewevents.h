// The game events of texts, agents, camera, selection, visibility and post-processing that the
// game view subscribes and routes to its windows, the camera and the agent view.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
void     GmViewSubscribe(uint32_t frame);
// A game event of the view's own routing; false when the id is not one of them (the window,
// item, party and trade events are routed elsewhere).
bool     GmViewEventsOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);
void     GmViewShowPartyAdvert(uint32_t frame, uint32_t playerId);
// clang-format on
