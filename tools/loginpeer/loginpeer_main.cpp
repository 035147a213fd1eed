// loginpeer: a loopback login server for trying the network client by hand.
//   loginpeer [-port N] [-fault none|nohello|droplogin|cart|catalogue|stray]
// Accounts: tester@example.com / Password1 (characters Aria and Bram) and
// empty@example.com / Password2. Runs until interrupted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int Usage() {
    std::fprintf(stderr, "usage: loginpeer [-port N] "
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
