// The agent texts' entry points: what the game view calls when it is made, each frame and
// when it goes, and the frame procedures of the texts it creates over the agents.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
void     AtStartup();     // the game view is made: materials, registry, floater list, splines
void     AtShutdown();    // the game view's children are gone: every label deleted, statics closed
void     AtAvoidUpdate(); // once a frame after the camera: labels placed clear of each other

uint32_t AtFloatProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: AvTextMsg
uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, const void* arg, void* out); // AvNumberMsg
uint32_t AtMonologProc(const FrameMsgHdr* hdr, const void* arg, void* out); // AtMonologMsg
uint32_t AtModelTextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // AvFloatTextMsg
uint32_t AtPartyProc(const FrameMsgHdr* hdr, const void* arg, void* out); // AtPartyMsg
void     AtPartySetNameProc(FrameProc proc); // the HUD's player-name control
uint32_t AtNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: AvLabelMsg
// clang-format on
