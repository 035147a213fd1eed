// The connection table of context slot 9: connections indexed by player id. Nothing in the
// client fills it yet; a connection made with a player id clears its entry when destroyed.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "net/msg/msgint.h"

#include <new>

namespace {

struct MsgProp {
    TArray<MsgConn*> msgConns;
};

} // namespace

void* MsgPropCreate() {
    return new (MemNew(sizeof(MsgProp))) MsgProp{};
}

void MsgPropDestroy(void* table) {
    if (!table)
        return;
    static_cast<MsgProp*>(table)->~MsgProp();
    MemDelete(table);
}

void MsgPropRemoveConn(MsgConn* msgConn, uint32_t playerId) {
    MsgProp* prop = static_cast<MsgProp*>(PropGet(PROP_SLOT_MSG_CONNECTION));
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
