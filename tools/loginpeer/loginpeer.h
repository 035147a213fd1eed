// A loopback login server on the message-peer framework: channel 3 with the client's own
// tables, test accounts and characters (and the accounts the client creates), a reply for every
// transaction kind, the chat-filter transfer and the store catalogue; it checks game tokens as the
// login-client stand-in makes them and decrypts card blocks with the test key. Switches make it
// misbehave.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct LoginPeer;

enum LoginPeerFault {
    LOGINPEER_FAULT_NONE,
    LOGINPEER_FAULT_NO_HELLO,       // never sends the hello
    LOGINPEER_FAULT_DROP_ON_LOGIN,  // closes the connection when a login request arrives
    LOGINPEER_FAULT_UNEQUAL_CART,   // cart lines with two different counts
    LOGINPEER_FAULT_FULL_CATALOGUE, // 129 catalogue entries
    LOGINPEER_FAULT_STRAY_REPLIES,  // a result for an id never sent before every reply
};

constexpr uint32_t LOGINPEER_RESULT_BAD_TOKEN = 21;      // the server's code for a refused token
constexpr uint32_t LOGINPEER_RESULT_BAD_PROOF = 22;      // a password proof that does not match
constexpr uint32_t LOGINPEER_RESULT_ACCOUNT_EXISTS = 44; // a new account's e-mail is taken
constexpr uint32_t LOGINPEER_HELLO_VALUE = 0x5150;
constexpr uint32_t LOGINPEER_TERRITORY = 2;
constexpr uint32_t LOGINPEER_CATALOGUE_ENTRIES = 3;
constexpr uint32_t LOGINPEER_STORE_UNLINKED = 176; // the store request without a store account
constexpr uint32_t LOGINPEER_STORE_BUSY = 34;      // a store request the service cannot take now
// The default road: the licence version of territory 2's row accepted, e-mail validated, no
// matrix card; three characters, product 1 owned twice (four character slots).
constexpr uint32_t LOGINPEER_EULA_VERSION = 23;
constexpr uint32_t LOGINPEER_EMAIL_STATUS = 1;
constexpr unsigned LOGINPEER_CHARACTERS = 3;
constexpr uint32_t LOGINPEER_SLOT_PRODUCT = 1;
constexpr uint32_t LOGINPEER_SLOT_PRODUCT_COUNT = 2;

// The store service as a run needs it; off, the peer keeps its plain answers (a catalogue in a
// currency no store shows).
struct LoginPeerStore {
    bool enabled = false;
    bool linked = true;    // the store request answers 0; else 176 (no store account)
    uint32_t currency = 1; // 0-3
    uint32_t discount = 0; // 0-3
    // Product ids with their price, the same in every currency (tables B and C add 1 and 2).
    std::vector<std::pair<uint32_t, float>> products;
    uint32_t cardRefusal = 0; // a card order's answer; 0 accepts it
    uint32_t openResult = 0;  // the store request's answer when not 0 (an open error)
    // The store account a login (its name and code) must match and a creation must not take;
    // created ones log in too. An empty name takes any login. Either links the store.
    std::u16string accountName;
    std::u16string accountCode;
    uint32_t accountRefusal = LOGINPEER_RESULT_BAD_PROOF; // a wrong login, a taken name
    uint32_t busyQuotes = 0;                              // the first n quotes answered busy
    uint32_t orderNumber = 2;                             // a card or phone purchase's order number
    uint32_t phoneRefusal = 0;                            // a phone order's answer; 0 accepts it
    // A quote's payment options {type, value} (the message holds 16); empty echoes the cart.
    std::vector<std::pair<uint32_t, int32_t>> options;
    float amounts[5] = {4, 5, 6, 7, 8}; // the five amounts of quotes and purchases
};

// The friend service as a run needs it; off, the peer answers every friend request with its
// plain names ("Friendly", "Renamed").
struct LoginPeerPerson {
    std::u16string character; // the name a request gives
    std::u16string friendName;
    uint8_t keyByte = 0;   // the user key: 16 of this byte
    uint32_t status = 0;   // 0 offline, 1-3 online; sent after a friend is added
    uint32_t location = 0; // a map id, sent with an online status when not 0
};
struct LoginPeerFriends {
    bool enabled = false;
    std::vector<LoginPeerPerson> people; // a request naming anyone else is refused
    uint32_t unknownRefusal = 0;         // the answer to a request naming someone unknown
    // Renames to these names are refused with renameRefusal; others take the new name.
    std::vector<std::u16string> refusedNames;
    uint32_t renameRefusal = 0;
};

struct LoginPeerConfig {
    uint16_t port = 0; // 0: any free port
    LoginPeerFault fault = LOGINPEER_FAULT_NONE;
    std::vector<std::string>
        chatFilterChunks;             // sent after the client's checksum, then an empty one
    std::vector<uint8_t> accountData; // the block the login delivers
    uint8_t gameAddress[24] = {};     // named by play and enter-game replies
    // Variants of the login road.
    uint32_t emailStatus = LOGINPEER_EMAIL_STATUS; // 2 rejected, 3 returned
    uint32_t eulaVersion = LOGINPEER_EULA_VERSION; // the accepted licence version
    uint32_t territory = LOGINPEER_TERRITORY;
    bool matrixRequest = false;  // asks for matrix-card cells 0, 40 and 80
    uint32_t matrixResult = 0;   // the answer to the typed code
    uint32_t deleteResult = 0;   // the answer to deleting a character
    uint32_t playResult = 0;     // the answer to playing a character
    uint32_t createResult = 0;   // refuses every new account with this code
    std::u16string createReason; // the refusal's reason text, sent before it when not empty
    // The answer to a play-time request: its result, the minutes left and {hours, count}
    // entries (the message holds 16; more are sent as they are, to test the client's bound).
    uint32_t playTimeResult = 0;
    uint32_t playTimeMinutes = 600;
    std::vector<std::pair<uint32_t, uint32_t>> playTimeEntries = {{5, 2}, {24, 1}};
    LoginPeerStore store;
    LoginPeerFriends friends;
};

// clang-format off
LoginPeer* LoginPeerStart(const LoginPeerConfig& config); // null when it cannot listen
uint16_t LoginPeerGetPort(const LoginPeer* peer);
void     LoginPeerStop(LoginPeer* peer);
void     LoginPeerDrop(LoginPeer* peer);                  // closes every open connection
uint32_t LoginPeerSessions(const LoginPeer* peer);        // connections that reached the key
// The records received with a message id, in arrival order (copies).
std::vector<std::vector<uint8_t>> LoginPeerReceived(const LoginPeer* peer, uint32_t id);
bool     LoginPeerWaitReceived(LoginPeer* peer, uint32_t id, unsigned count); // false after a minute
std::string LoginPeerCardText(const LoginPeer* peer);     // the last card block, decrypted
uint32_t LoginPeerChallenge();                            // the first value of every hello
std::vector<uint8_t> LoginPeerPreamble(const LoginPeer* peer); // of the last connection
unsigned LoginPeerLive();                                 // peers started and not yet stopped
// clang-format on

// Owns a started peer and stops it when it goes, so a test that returns early leaves no peer
// listening (or holding the channel) into the next one.
struct LoginPeerStopper {
    void operator()(LoginPeer* peer) const { LoginPeerStop(peer); }
};
using LoginPeerPtr = std::unique_ptr<LoginPeer, LoginPeerStopper>;
