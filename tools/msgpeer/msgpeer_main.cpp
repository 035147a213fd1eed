// msgpeer: a loopback message server for trying the client by hand.
//   msgpeer [-port N] [-channel N] [-preamble 16|64] [-fault split|error|badlen|unknown|longstr]
//           [-code N]
// Speaks the built-in echo channel (message 1: three u32 and a 32-character string) and
// echoes what it receives until interrupted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/msgpeer/msgpeer.h"

namespace {

bool ParseFault(const char* name, MsgPeerFault* fault) {
    const struct {
        const char* name;
        MsgPeerFault fault;
    } faults[] = {{"none", MSGPEER_FAULT_NONE},          {"split", MSGPEER_FAULT_SPLIT_KEY},
                  {"error", MSGPEER_FAULT_ERROR_RECORD}, {"badlen", MSGPEER_FAULT_BAD_LENGTH},
                  {"unknown", MSGPEER_FAULT_UNKNOWN_ID}, {"longstr", MSGPEER_FAULT_LONG_STRING}};
    for (const auto& entry : faults) {
        if (!std::strcmp(name, entry.name)) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: msgpeer [-port N] [-channel N] [-preamble N] "
                         "[-fault none|split|error|badlen|unknown|longstr] [-code N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    MsgPeerConfig config;
    config.channel = 3;
    config.clientSend = config.clientRecv = MsgPeerEchoTable(&config.clientSendCount);
    config.clientRecvCount = config.clientSendCount;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (!std::strcmp(argv[i - 1], "-port"))
            config.port = uint16_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i - 1], "-channel"))
            config.channel = uint32_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i - 1], "-preamble"))
            config.preambleBytes = unsigned(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i - 1], "-code"))
            config.errorCode = uint32_t(std::strtoul(value, nullptr, 10));
        else if (std::strcmp(argv[i - 1], "-fault") || !ParseFault(value, &config.fault))
            return Usage();
    }
    MsgPeerBlockStopSignals();
    MsgPeer* peer = MsgPeerStart(config);
    if (!peer) {
        std::fprintf(stderr, "msgpeer: cannot listen on 127.0.0.1:%u\n", unsigned(config.port));
        return 1;
    }
    std::printf("msgpeer listening on 127.0.0.1:%u\n", unsigned(MsgPeerGetPort(peer)));
    std::fflush(stdout);
    MsgPeerWaitStopSignal();
    MsgPeerStop(peer);
    return 0;
}
