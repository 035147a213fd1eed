// Server selection: a datacenter is settled when it has an answer, or when enough of its
// servers were tried long enough ago that their silence says they are slow.
#include "net/filecli/fcselect.h"

namespace {

constexpr uint32_t READY_AFTER_MS = 3001; // tried at least this long ago, not yet retried
constexpr uint32_t READY_BEFORE_MS = 9999;
constexpr uint32_t FAST_ENOUGH_MS = 200; // taken without waiting for the other datacenters
constexpr uint32_t KEEP_MARGIN_MS = 50;  // a current server is not swapped for a small gain
constexpr uint16_t GAME_PORT = 6112;
constexpr uint16_t WEB_PORT = 80;

struct Datacenter {
    unsigned total = 0;
    unsigned answered = 0;
    unsigned ready = 0;
    int best = -1;
};

unsigned Min(unsigned a, unsigned b) {
    return a < b ? a : b;
}

} // namespace

int FcSelectServer(const FcServerSnapshot servers[], unsigned count, int current) {
    Datacenter centers[FC_DATACENTERS];
    for (unsigned i = 0; i < count; ++i) {
        const FcServerSnapshot& server = servers[i];
        if (server.datacenter >= FC_DATACENTERS)
            continue;
        Datacenter& center = centers[server.datacenter];
        ++center.total;
        if (server.answered) {
            ++center.answered;
            ++center.ready;
            if (center.best < 0 || server.latencyMs < servers[center.best].latencyMs)
                center.best = int(i);
        } else if (server.sinceAttemptMs >= READY_AFTER_MS &&
                   server.sinceAttemptMs <= READY_BEFORE_MS) {
            ++center.ready;
        }
    }
    int best = -1;
    bool allSettled = true;
    for (const Datacenter& center : centers) {
        allSettled = allSettled && (center.answered >= Min(center.total, 1) ||
                                    center.ready >= Min(center.total, 2));
        if (center.best >= 0 &&
            (best < 0 || servers[center.best].latencyMs < servers[best].latencyMs))
            best = center.best;
    }
    if (best < 0 || best == current)
        return FC_SELECT_KEEP;
    const uint32_t bestLatency = servers[best].latencyMs;
    if (bestLatency >= FAST_ENOUGH_MS && !allSettled)
        return FC_SELECT_KEEP;
    if (current >= 0 && servers[current].answered &&
        servers[current].latencyMs < bestLatency + KEEP_MARGIN_MS)
        return FC_SELECT_KEEP;
    return best;
}

uint16_t FcNextPort(uint16_t port) {
    return port == WEB_PORT ? GAME_PORT : WEB_PORT;
}
