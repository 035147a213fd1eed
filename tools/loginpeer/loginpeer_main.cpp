// loginpeer: a loopback login server for trying the network client by hand.
//   loginpeer [-port N] [-game [127.A.B.C:]PORT] [-fault
//   none|nohello|droplogin|cart|catalogue|stray]
//             [-email-status N] [-eula N] [-territory N] [-matrix 0|1] [-matrix-result N]
//             [-delete-result N] [-play-result N] [-play-time-result N]
//             [-play-time-minutes N] [-chatfilter FILE] [-store 0|1]
// -game names a game server on 127.0.0.1, or the loopback address given (such as gamepeer), in
// the play and enter-game replies.
// Accounts: tester@example.com / Password1 (characters Aria, Bram and Cade, four slots) and
// empty@example.com / Password2. Runs until interrupted. -chatfilter sends FILE's bytes as the
// chat-filter replacement, in chunks of at most 1024 bytes. -store 1 opens the store service
// to every account, linked to a store account, with a small catalogue.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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
// The text is a port, or a loopback address, a colon and the port; false when it is neither.
bool NameLoopbackGameServer(LoginPeerConfig* config, const char* text) {
    unsigned host[4] = {127, 0, 0, 1};
    unsigned port = 0;
    char end = 0;
    const bool portOnly = std::sscanf(text, "%u%c", &port, &end) == 1;
    if (!portOnly && (std::sscanf(text, "%u.%u.%u.%u:%u%c", &host[0], &host[1], &host[2], &host[3],
                                  &port, &end) != 5 ||
                      host[0] != 127 || host[1] > 255 || host[2] > 255 || host[3] > 255))
        return false;
    if (port > 0xFFFF)
        return false;
    const uint8_t address[8] = {2,
                                0,
                                uint8_t(port >> 8),
                                uint8_t(port),
                                uint8_t(host[0]),
                                uint8_t(host[1]),
                                uint8_t(host[2]),
                                uint8_t(host[3])};
    std::copy(std::begin(address), std::end(address), config->gameAddress);
    return true;
}

constexpr size_t CHAT_FILTER_CHUNK = 1024;

int Usage() {
    std::fprintf(stderr, "usage: loginpeer [-port N] [-game [127.A.B.C:]PORT] "
                         "[-fault none|nohello|droplogin|cart|catalogue|stray] [-email-status N] "
                         "[-eula N] [-territory N] [-matrix 0|1] [-matrix-result N] "
                         "[-delete-result N] [-play-result N] [-play-time-result N] "
                         "[-play-time-minutes N] [-chatfilter FILE] [-store 0|1]\n");
    return 2;
}

bool ReadChunks(const char* path, std::vector<std::string>* chunks) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 0; at < bytes.size(); at += CHAT_FILTER_CHUNK)
        chunks->push_back(bytes.substr(at, CHAT_FILTER_CHUNK));
    return true;
}

// The catalogue names products the demo store's entries sell: 3 one entry, 2 a set of six.
void OpenStore(LoginPeerStore* store, bool open) {
    store->enabled = open;
    store->linked = true;
    store->products = {{3, 4.99f}, {2, 9.99f}};
}

// A numeric switch of the login road; false when the name is none of them.
bool SetNumber(LoginPeerConfig* config, const char* name, uint32_t value) {
    const struct {
        const char* name;
        uint32_t LoginPeerConfig::*field;
    } numbers[] = {{"-email-status", &LoginPeerConfig::emailStatus},
                   {"-eula", &LoginPeerConfig::eulaVersion},
                   {"-territory", &LoginPeerConfig::territory},
                   {"-matrix-result", &LoginPeerConfig::matrixResult},
                   {"-delete-result", &LoginPeerConfig::deleteResult},
                   {"-play-result", &LoginPeerConfig::playResult},
                   {"-play-time-result", &LoginPeerConfig::playTimeResult},
                   {"-play-time-minutes", &LoginPeerConfig::playTimeMinutes}};
    for (const auto& entry : numbers) {
        if (!std::strcmp(name, entry.name)) {
            config->*entry.field = value;
            return true;
        }
    }
    if (!std::strcmp(name, "-matrix")) {
        config->matrixRequest = value != 0;
        return true;
    }
    if (!std::strcmp(name, "-store")) {
        OpenStore(&config->store, value != 0);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    LoginPeerConfig config;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return Usage();
        const uint32_t value = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        if (!std::strcmp(argv[i], "-port"))
            config.port = uint16_t(value);
        else if (!std::strcmp(argv[i], "-game")) {
            if (!NameLoopbackGameServer(&config, argv[i + 1]))
                return Usage();
        } else if (!std::strcmp(argv[i], "-fault")) {
            if (!ParseFault(argv[i + 1], &config.fault))
                return Usage();
        } else if (!std::strcmp(argv[i], "-chatfilter")) {
            if (!ReadChunks(argv[i + 1], &config.chatFilterChunks)) {
                std::fprintf(stderr, "loginpeer: cannot read %s\n", argv[i + 1]);
                return 2;
            }
        } else if (!SetNumber(&config, argv[i], value)) {
            return Usage();
        }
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
