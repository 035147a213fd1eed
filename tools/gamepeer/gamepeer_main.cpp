// gamepeer: a loopback game server for trying the network client by hand and for scripted runs.
//   gamepeer [-port N] [-fault none|close|error] [-code N] [-ping MS]... [-script FILE]
//   gamepeer -check FILE
// Each -ping sends a ping of that many milliseconds after the key. With -script the peer plays
// the file (see gamepeer.h) and exits once it ended: 0 played, 1 with the failing line named;
// without, it runs until interrupted. -check only reads the file and names its first bad line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "hv/net/cli/netcliproto.h"
#include "tools/gamepeer/gamepeer.h"
#include "tools/msgpeer/msgpeer.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: gamepeer [-port N] [-fault none|close|error] [-code N] "
                         "[-ping MS]... [-script FILE]\n       gamepeer -check FILE\n");
    return 2;
}

bool ReadFile(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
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
        else if (!std::strcmp(argv[i], "-script") || !std::strcmp(argv[i], "-check")) {
            if (!ReadFile(value, &config.scriptText)) {
                std::fprintf(stderr, "gamepeer: cannot read %s\n", value);
                return 1;
            }
            const std::string error = GamePeerCheckScript(config.scriptText);
            if (!error.empty()) {
                std::fprintf(stderr, "gamepeer: %s: %s\n", value, error.c_str());
                return 1;
            }
            if (!std::strcmp(argv[i], "-check"))
                return 0;
        } else if (!std::strcmp(argv[i], "-fault") && !std::strcmp(value, "none"))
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
    if (config.scriptText.empty()) {
        MsgPeerWaitStopSignal();
        GamePeerStop(peer);
        return 0;
    }
    std::string error;
    const bool played = GamePeerWaitScript(peer, &error);
    GamePeerStop(peer);
    if (!played)
        std::fprintf(stderr, "gamepeer: %s\n", error.c_str());
    return played ? 0 : 1;
}
