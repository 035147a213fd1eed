// A loopback game server on the message-peer framework: it checks the 64-byte preamble, runs
// the key exchange on channel 0 and speaks every channel-0 message of the client's own tables
// with the directions swapped. After the key it sends the configured messages, then plays a
// script; it keeps every record the client sends whole and answers chosen ids with reactions.
// Switches make it misbehave.
//
// Script text, one command a line ('#' starts a comment):
//   send <id> <field>...        a message, every field of its descriptor given
//   expect <id> [<field>...]    the next record of that id the client sends; '*' skips a field
//   wait <ms>                   a pause before the next line
//   close                       ends the connection, as a server does when the client left
//   raw <hex>...                bytes as they stand, ciphered but outside any descriptor (a
//                               truncated message, an unknown id, an oversized count)
//   on <id> [<field>...] [each <n>] [room|full <bag> <n>] [after <ms>] send <id> <field>...
//                               a reaction, whenever the client sends the first id with the
//                               fields given (compared as an expect compares; there a number
//                               "k*@n" is k times the record's n-th field, a price by its
//                               quantity); a number field "@n" takes the n-th field of the
//                               record it answers (of an array, its first element), "$b" b
//                               plus the units of that id answered before (fresh ids; a record
//                               left unanswered counts none), "%bag" the bag's first free
//                               slot, and a text may join pieces with '+': "text", w: units
//                               and "@n" or "@n:k" (the record's n-th field, a text, from its
//                               k-th character on); "each <n>" sends the answer n times ("@n"
//                               too), one unit each, and makes the record count as that many
//                               units; "room <bag> <n>" answers only while the bag has n free
//                               slots, "full <bag> <n>" only while it has not (as the record
//                               found them); "after <ms>" sends the answer that much later
// The peer keeps the player's bags from its own messages: a bag (318) starts with its slots
// free, an item placed (317) takes its slot, an item taken (332) frees it.
//   every <ms> send <id> <f>... a message sent now and every <ms> after while the lines go
//                               on (through waits and expects), until "every off", another
//                               "every", a close or the script's end
//   loop <ms> send <id> <f>...  a message sent now and every <ms> after for as long as the
//                               connection lasts, the script's end included, beside any other
//                               loop (a server's clock, an agent's walk)
// Fields: numbers (decimal, 0x hex, negative, or 1.5f for a float's bits), "text" strings
// (compared, "text*" is any text that starts so),
// x:0a0b blobs (zero-padded to a fixed blob's size), and for an array its count then its
// bytes, for a repeat its count then each item's fields. A failing line names its number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GamePeer;

enum GamePeerFault {
    GAMEPEER_FAULT_NONE,
    GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT, // closes once the first messages are sent
    GAMEPEER_FAULT_ERROR_RECORD,       // answers the key exchange with an error record
};

// The player's standing, as the server's player flags (365) tell the client: a player without
// the game-master flag gets no answer to game-master requests (a chat line starting "/." or a
// map-click teleport, 70); the peer counts them instead.
enum GamePeerPlayerFlags : uint32_t {
    GAMEPEER_PLAYER_NONE = 0,
    GAMEPEER_PLAYER_GAME_MASTER = 1,
    GAMEPEER_PLAYER_PRIVILEGED = 2,
};

// A message as MsgSend takes it: slot 0 the id, strings and blobs by pointer (the caller keeps
// them alive while the peer runs).
using GamePeerMessage = std::vector<uintptr_t>;

struct GamePeerReaction {
    uint32_t onId;        // a message the client sends
    GamePeerMessage send; // sent back each time it arrives
};

struct GamePeerConfig {
    uint32_t address = 0x7F000001; // the loopback address listened on (host order)
    uint16_t port = 0;
    uint32_t playerFlags = GAMEPEER_PLAYER_NONE;
    GamePeerFault fault = GAMEPEER_FAULT_NONE;
    uint32_t errorCode = 0;
    std::vector<GamePeerMessage> script; // sent after the key
    std::vector<GamePeerReaction> reactions;
    std::string scriptText; // played on the first connection, after the messages above
};

// clang-format off
GamePeer* GamePeerStart(const GamePeerConfig& config);    // null: cannot listen, or a bad script
uint16_t GamePeerGetPort(const GamePeer* peer);
void     GamePeerStop(GamePeer* peer);
void     GamePeerDrop(GamePeer* peer);                    // closes every open connection
std::vector<std::vector<uint8_t>> GamePeerPreambles(const GamePeer* peer); // one per connection
// The records received with a message id, whole, in arrival order (copies).
std::vector<std::vector<uint8_t>> GamePeerReceived(const GamePeer* peer, uint32_t id);
bool     GamePeerWaitReceived(GamePeer* peer, uint32_t id, unsigned count); // false after a minute
bool     GamePeerWaitSessionsEnded(GamePeer* peer, uint32_t count);
// Waits until a connection played the script to its end (true) or a line failed (false, with
// "line N: ..." in error); a minute without either is a failure too.
bool     GamePeerWaitScript(GamePeer* peer, std::string* error);
bool     GamePeerScriptEnded(const GamePeer* peer);        // played or failed, without waiting
// Queues a message for the first connection; its thread sends it when the client next
// speaks, or within 50 ms. Lets a test speak for the server in step with its own frames.
void     GamePeerPost(GamePeer* peer, const GamePeerMessage& message);
std::string GamePeerCheckScript(const std::string& text);  // "" or the first bad line's error
unsigned GamePeerRefused(const GamePeer* peer);            // game-master requests left unanswered
// clang-format on

// Owns a started peer and stops it when it goes, on every path out of a test.
struct GamePeerStopper {
    void operator()(GamePeer* peer) const { GamePeerStop(peer); }
};
using GamePeerPtr = std::unique_ptr<GamePeer, GamePeerStopper>;
