#include "engine/frame/frameapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"

#include <cstring>

namespace {

struct FrameMsgState {
    FrameMsgState() {
        for (unsigned key = 0; key < KEYS; ++key)
            remapTable[key] = key;
    }
    FrameBroadcastHook hook = nullptr;
    uint32_t remapTable[KEYS];
};

FrameMsgState& State() {
    static FrameMsgState s_state;
    return s_state;
}

void Deliver(uint32_t msgId, const void* argument, void* output) {
    if (FrameBroadcastHook hook = State().hook)
        hook(msgId, argument, output);
    // No frame can register yet, so there is nobody to deliver to.
}

} // namespace

void FrameBroadcastMsg(uint32_t msgId, const void* argument, void* output) {
    ASSERTMSG(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    Deliver(msgId, argument, output);
}

void FrameSetKeyRemap(unsigned count, const uint32_t* table) {
    ASSERTMSG(count == KEYS, "count == arrsize(s_remapTable)");
    ASSERT(table);
    std::memcpy(State().remapTable, table, sizeof(State().remapTable));
    Deliver(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemap(unsigned count, uint32_t* table) {
    ASSERTMSG(count == KEYS, "count == arrsize(s_remapTable)");
    ASSERT(table);
    std::memcpy(table, State().remapTable, sizeof(State().remapTable));
}

void FrameSetBroadcastHook(FrameBroadcastHook hook) {
    State().hook = hook;
}
