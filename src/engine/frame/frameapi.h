// Frame system: the tree of interface frames. Only the operations that the preferences call
// are here so far, and no frame can exist yet: a broadcast reaches nobody. The key remap
// table is kept, identity until it is first set. Tests watch broadcasts through a hook.
#pragma once

#include <cstdint>

constexpr uint32_t FRAME_MSG_KEY_REMAP = 63; // broadcast: the key remap table changed, no record
constexpr uint32_t FRAME_MSG_EX = 70;        // first id outside the frame system's own messages

// Where a frame sits in its parent: flags say which edges a, b, c and d keep their distance to.
struct FramePlacement {
    uint32_t flags;
    float a;
    float b;
    float c;
    float d;
};

using FrameBroadcastHook = void (*)(uint32_t msgId, const void* argument, void* output);

// clang-format off

// Delivers to every frame registered for the id, in registration order; msgId >= FRAME_MSG_EX.
void FrameBroadcastMsg(uint32_t msgId, const void* argument, void* output);
// Key remap table of count (KEYS) entries; setting it broadcasts FRAME_MSG_KEY_REMAP.
void FrameSetKeyRemap(unsigned count, const uint32_t* table);
void FrameGetKeyRemap(unsigned count, uint32_t* table);

// Tests: the hook sees every broadcast before it is delivered; null removes it.
void FrameSetBroadcastHook(FrameBroadcastHook hook);

// clang-format on
