// gamepeer: a loopback game server for trying the network client by hand and for scripted runs.
//   gamepeer [-address A.B.C.D] [-port N] [-player none|gm|privileged|gm+privileged]
//            [-fault none|close|error] [-code N] [-ping MS]... [-script FILE | -serve FILE]
//   gamepeer -check FILE
// Each -ping sends a ping of that many milliseconds after the key. With -script the peer plays
// the file (see gamepeer.h) and exits once it ended: 0 played, 1 with the failing line named;
// with -serve it plays the file and goes on answering (its reactions) until interrupted, as it
// does without either. -address names the loopback address listened on (127.0.0.1), -player
// the player's flags (none: game-master requests are counted, not answered). -check only reads
// the file and names its first bad line.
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
    std::fprintf(stderr, "usage: gamepeer [-address A.B.C.D] [-port N] "
                         "[-player none|gm|privileged|gm+privileged] [-fault none|close|error] "
                         "[-code N] [-ping MS]... [-script FILE | -serve FILE]\n"
                         "       gamepeer -check FILE\n");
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

// A dotted loopback address (127.x.y.z), host order; 0 when it is not one.
std::string Dotted(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

uint32_t ParseLoopback(const char* text) {
    unsigned parts[4] = {};
    char end = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4 ||
        parts[0] != 127 || parts[1] > 255 || parts[2] > 255 || parts[3] > 255)
        return 0;
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

bool ParsePlayer(const char* text, uint32_t* flags) {
    const struct {
        const char* name;
        uint32_t flags;
    } names[] = {{"none", GAMEPEER_PLAYER_NONE},
                 {"gm", GAMEPEER_PLAYER_GAME_MASTER},
                 {"privileged", GAMEPEER_PLAYER_PRIVILEGED},
                 {"gm+privileged", GAMEPEER_PLAYER_GAME_MASTER | GAMEPEER_PLAYER_PRIVILEGED}};
    for (const auto& name : names) {
        if (!std::strcmp(text, name.name)) {
            *flags = name.flags;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    GamePeerConfig config;
    bool serve = false;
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
        else if (!std::strcmp(argv[i], "-address")) {
            config.address = ParseLoopback(value);
            if (!config.address)
                return Usage();
        } else if (!std::strcmp(argv[i], "-player")) {
            if (!ParsePlayer(value, &config.playerFlags))
                return Usage();
        } else if (!std::strcmp(argv[i], "-script") || !std::strcmp(argv[i], "-check") ||
                   !std::strcmp(argv[i], "-serve")) {
            serve = !std::strcmp(argv[i], "-serve");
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
        std::fprintf(stderr, "gamepeer: cannot listen on %s:%u\n", Dotted(config.address).c_str(),
                     unsigned(config.port));
        return 1;
    }
    std::printf("gamepeer listening on %s:%u\n", Dotted(config.address).c_str(),
                unsigned(GamePeerGetPort(peer)));
    std::fflush(stdout);
    if (config.scriptText.empty() || serve) {
        MsgPeerWaitStopSignal();
        // What the run saw, for the road's report.
        std::string error = "the script did not end";
        const bool played = GamePeerScriptEnded(peer) && GamePeerWaitScript(peer, &error);
        std::printf("gamepeer: %zu connections, %s, %u game-master requests refused\n",
                    GamePeerPreambles(peer).size(),
                    config.scriptText.empty() ? "no script"
                    : played                  ? "script played"
                                              : error.c_str(),
                    GamePeerRefused(peer));
        GamePeerStop(peer);
        return config.scriptText.empty() || played ? 0 : 1;
    }
    std::string error;
    const bool played = GamePeerWaitScript(peer, &error);
    GamePeerStop(peer);
    if (!played)
        std::fprintf(stderr, "gamepeer: %s\n", error.c_str());
    return played ? 0 : 1;
}
