// A receive table's descriptors as send entries: what the peer and the tests encode with.
#pragma once

#include <vector>

#include "net/msg/msgapi.h"

inline std::vector<MsgSendEntry> NetCliRecvEntriesAsSend(const MsgRecvEntry* rows, unsigned count) {
    std::vector<MsgSendEntry> descs;
    for (unsigned i = 0; i < count; ++i)
        descs.push_back({rows[i].cmds, rows[i].count});
    return descs;
}
