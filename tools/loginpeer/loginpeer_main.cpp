// loginpeer: a loopback login server for trying the network client by hand.
//   loginpeer [-port N] [-game PORT] [-fault none|nohello|droplogin|cart|catalogue|stray]
// -game names a game server on 127.0.0.1 (such as gamepeer) in the play and enter-game replies.
// Accounts: tester@example.com / Password1 (characters Aria and Bram) and
// empty@example.com / Password2. Runs until interrupted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "tools/loginpeer/loginpeer.h"
#include "tools/msgpeer/msgpeer.h"

namespace {

bool ParseFault(const char* name, LoginPeerFault* fault) {
    const struct {
        const char* name;
        LoginPeerFault fault;
    } faults[] = {{"none", LOGINPEER_FAULT_NONE},
                  {"nohello", LOGINPEER_FAULT_NO_HELLO},
                  {"droplogin", LOGINPEER_FAULT_DROP_ON_LOGIN},
                  {"cart", LOGINPEER_FAULT_UNEQUAL_CART},
                  {"catalogue", LOGINPEER_FAULT_FULL_CATALOGUE},
                  {"stray", LOGINPEER_FAULT_STRAY_REPLIES}};
    for (const auto& entry : faults) {
        if (!std::strcmp(name, entry.name)) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

// The address as the replies carry it: family 2 (little-endian), then the port and the IPv4
// address in network order.
void NameLoopbackGameServer(LoginPeerConfig* config, uint16_t port) {
    const uint8_t address[8] = {2, 0, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1};
    std::copy(std::begin(address), std::end(address), config->gameAddress);
}

int Usage() {
    std::fprintf(stderr, "usage: loginpeer [-port N] [-game PORT] "
                         "[-fault none|nohello|droplogin|cart|catalogue|stray]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    LoginPeerConfig config;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return Usage();
        if (!std::strcmp(argv[i], "-port"))
            config.port = uint16_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (!std::strcmp(argv[i], "-game"))
            NameLoopbackGameServer(&config, uint16_t(std::strtoul(argv[i + 1], nullptr, 10)));
        else if (std::strcmp(argv[i], "-fault") || !ParseFault(argv[i + 1], &config.fault))
            return Usage();
    }
    MsgPeerBlockStopSignals();
    LoginPeer* peer = LoginPeerStart(config);
    if (!peer) {
        std::fprintf(stderr, "loginpeer: cannot listen on 127.0.0.1:%u\n", unsigned(config.port));
        return 1;
    }
    std::printf("loginpeer listening on 127.0.0.1:%u\n", unsigned(LoginPeerGetPort(peer)));
    std::fflush(stdout);
    MsgPeerWaitStopSignal();
    LoginPeerStop(peer);
    return 0;
}
