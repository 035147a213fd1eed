// Choosing the current file server among the records of the three datacenters. Pure
// rules over a snapshot of the records, so that the server module applies them under its
// lock and the tests can state each case.
#pragma once

#include <cstdint>

constexpr unsigned FC_DATACENTERS = 3;
constexpr int FC_SELECT_KEEP = -1; // nothing changes: no server, already current, or wait

struct FcServerSnapshot {
    unsigned datacenter;     // 0 to 2
    bool answered;           // its server information arrived
    uint32_t latencyMs;      // connect start to server information (answered only)
    uint32_t sinceAttemptMs; // since its last connect attempt began or ended
};

// Servers in datacenter-list order (the first one met wins a tie); current is an index or
// -1. Answers the index of the server to make current, or FC_SELECT_KEEP.
int FcSelectServer(const FcServerSnapshot servers[], unsigned count, int current);
uint16_t FcNextPort(uint16_t port); // the port to try after a failure: 6112 and 80 alternate
