// gamepeer: a loopback game server for trying the network client by hand.
//   gamepeer [-port N] [-fault none|close|error] [-code N] [-ping MS]...
// Each -ping sends a ping of that many milliseconds after the key. Runs until interrupted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hv/net/cli/netcliproto.h"
#include "tools/gamepeer/gamepeer.h"
#include "tools/msgpeer/msgpeer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: gamepeer [-port N] [-fault none|close|error] [-code N] [-ping MS]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    GamePeerConfig config;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[i + 1];
        if (!std::strcmp(argv[i], "-port"))
            config.port = uint16_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i], "-code"))
            config.errorCode = uint32_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i], "-ping"))
            config.script.push_back({GAME_SRV_PING, uint32_t(std::strtoul(value, nullptr, 10))});
        else if (!std::strcmp(argv[i], "-fault") && !std::strcmp(value, "none"))
            config.fault = GAMEPEER_FAULT_NONE;
        else if (!std::strcmp(argv[i], "-fault") && !std::strcmp(value, "close"))
            config.fault = GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT;
        else if (!std::strcmp(argv[i], "-fault") && !std::strcmp(value, "error"))
            config.fault = GAMEPEER_FAULT_ERROR_RECORD;
        else
            return Usage();
    }
    MsgPeerBlockStopSignals();
    GamePeer* peer = GamePeerStart(config);
    if (!peer) {
        std::fprintf(stderr, "gamepeer: cannot listen on 127.0.0.1:%u\n", unsigned(config.port));
        return 1;
    }
    std::printf("gamepeer listening on 127.0.0.1:%u\n", unsigned(GamePeerGetPort(peer)));
    std::fflush(stdout);
    MsgPeerWaitStopSignal();
    GamePeerStop(peer);
    return 0;
}
