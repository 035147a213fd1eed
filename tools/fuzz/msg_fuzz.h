// The receive walk the message fuzz targets share: a connection fed in blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_util.h"
#include "net/msg/msgapi.h"

// Feeds wire to conn in blocks of step bytes; once a block was refused every later one must
// be too. Destroys the connection.
inline void FuzzMsgFeed(MsgConn* conn, const std::vector<uint8_t>& wire, size_t step,
                        const char* target) {
    bool refused = false;
    for (size_t at = 0; at < wire.size(); at += step) {
        const size_t n = wire.size() - at < step ? wire.size() - at : step;
        const int keep = MsgConnRecv(conn, wire.data() + at, unsigned(n), nullptr);
        if (refused && keep)
            FuzzFail(target, "a block accepted after a refusal");
        refused = refused || !keep;
    }
    MsgConnDestroy(conn, false, 0);
}
