// A loopback game server on the message-peer framework: it checks the 64-byte preamble,
// runs the key exchange on channel 0, sends a scripted run of the game connection's own
// messages (pings, the frame-time question, notices, a status) and records what the client
// sends back. Switches make it misbehave.
#pragma once

#include <cstdint>
#include <vector>

struct GamePeer;

enum GamePeerFault {
    GAMEPEER_FAULT_NONE,
    GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT, // closes once the script is sent
    GAMEPEER_FAULT_ERROR_RECORD,       // answers the key exchange with an error record
};

// One message of the script: a ping, a frame-time question, a notice or a status.
struct GamePeerStep {
    uint32_t id;    // 11, 12, 13 or 14
    uint32_t value; // the ping, the status or the notice's first value
};

struct GamePeerConfig {
    uint16_t port = 0;
    GamePeerFault fault = GAMEPEER_FAULT_NONE;
    uint32_t errorCode = 0;
    std::vector<GamePeerStep> script; // sent after the key
};

// clang-format off
GamePeer* GamePeerStart(const GamePeerConfig& config);    // null when it cannot listen
uint16_t GamePeerGetPort(const GamePeer* peer);
void     GamePeerStop(GamePeer* peer);
void     GamePeerDrop(GamePeer* peer);                    // closes every open connection
std::vector<std::vector<uint8_t>> GamePeerPreambles(const GamePeer* peer); // one per connection
std::vector<uint32_t> GamePeerReceived(const GamePeer* peer, uint32_t id); // first values (0 for 8)
bool     GamePeerWaitReceived(GamePeer* peer, uint32_t id, unsigned count);
bool     GamePeerWaitSessionsEnded(GamePeer* peer, uint32_t count);
// clang-format on
