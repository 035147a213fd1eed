// Inside the network client: how its files reach each other, and the environment it posts
// events and sets timers through (the event system, or a test's own pump).
#pragma once

#include <cstdint>

#include "base/os/win32/exe/exeaddr.h"
#include "engine/event/eventapi.h"
#include "hv/net/cli/netclitrans.h"

struct ExeSocket;
struct MsgConn;
struct MsgQueue;

// Network event types of the connection layer, handled by its dispatcher.
enum : uint32_t {
    NETEV_CONNECT_FAILED = 4, // {u32 protocol}
    NETEV_CONNECTED = 5,      // NetConnectedEvent
    NETEV_DISCONNECTED = 6,   // source: connection id
    NETEV_DESTROY = 7,        // source: connection id
    NETEV_DATA = 8,           // source: connection id; the bytes
    NETEV_LOOKUP_DONE = 9,    // none
    NETEV_PORTAL = 3,         // none: the login-client library has answers waiting
};

// Protocol callback codes.
enum : unsigned {
    NETCONN_FAILED = 0,
    NETCONN_CONNECTED = 1,
    NETCONN_DISCONNECTED = 2,
    NETCONN_DESTROY = 3,
    NETCONN_DATA = 4,
};

constexpr unsigned NETCLI_RANDOM_BYTES = 20;

// The record of a connected event (in-process only).
struct NetConnectedEvent {
    uint32_t protocol;
    uint32_t connId;
    ExeAddr address;
    uint8_t random[NETCLI_RANDOM_BYTES];
};

// 1 keeps the socket, 0 closes it. *slot is the protocol's own connection pointer.
using NetCliProtoProc = int (*)(unsigned code, ExeSocket* socket, unsigned bytes, const void* data,
                                void** slot);

// Where events and timers go. Every entry is required.
struct NetCliEnv {
    bool (*post)(uint32_t type, uint32_t source, const void* data, uint32_t bytes); // any thread
    void (*timerAdd)(float seconds, EventHandler handler, uintptr_t parameter);
    void (*timerRemove)(EventHandler handler, uintptr_t parameter);
};

// clang-format off

void     NetCliSetEnv(const NetCliEnv* env);      // null: the event system's context of the start
bool     NetCliPost(uint32_t type, uint32_t source, const void* data, uint32_t bytes);
void     NetCliTimerAdd(float seconds, EventHandler handler, uintptr_t parameter);
void     NetCliTimerRemove(EventHandler handler, uintptr_t parameter);
bool     NetCliIsPlayback();                      // the client's context replays a recording
// The dispatcher's work for one posted network event; false for types it leaves alone.
bool     NetCliHandleNetEvent(uint32_t type, uint32_t source, uint32_t bytes, const void* data);

// Connections (netcliconn.cpp).
bool     NetCliConnStart(uint32_t port);           // lock state, generator, generation 1
void     NetCliConnStop();                         // closes, cancels and waits for the callbacks
unsigned NetCliConnectLogin(unsigned generation, const ExeAddr* preferred);
void     NetCliConnectGame(const ExeAddr* address, unsigned bytes, const void* data);
void     NetCliCloseProtocol(uint32_t protocol);
int      NetCliConnError();                       // NET_PENDING, 26 or 58
// The login connection of that attempt is gone, though its socket may not have closed yet.
void     NetCliLoginAttemptEnded(uint32_t connId);
void     NetCliJoinQueue(MsgConn* conn);
MsgQueue* NetCliGetQueue();
void     NetCliSetQueue(MsgQueue* queue);
uint32_t NetCliGetServerPort();
// A lookup's result for the generation it was made for (the lookup thread's procedure).
void     NetCliLookupResult(uint32_t generation, unsigned count, const ExeAddr addrs[]);
uint32_t NetCliGetGeneration();
unsigned NetCliGetAddressCount();
unsigned NetCliOutstanding();                     // platform callbacks still to come

// Login connection (netclilogin.cpp).
int      NetCliLoginProc(unsigned code, ExeSocket* socket, unsigned bytes, const void* data, void** slot);
void     NetCliLoginRegister();                   // channel 3 and archive file 10
void     NetCliLoginUnregister();
bool     NetCliLoginSend(const uintptr_t slots[], unsigned count); // false: no current connection
uint32_t NetCliLoginChallenge();                  // of the current connection, 0 without one
void     NetCliLoginDrop();                       // closes the current login connection
bool     NetCliRememberedAddress(ExeAddr* address); // false: none
void     NetCliLoginReset();                      // module state back to the start

// Game connection (netcligame.cpp).
int      NetCliGameProc(unsigned code, ExeSocket* socket, unsigned bytes, const void* data, void** slot);
void     NetCliGameRegister();
void     NetCliGameUnregister();
void     NetCliGameReset();

// Account (netcliaccount.cpp): replies the login connection hands on.
int      NetCliOnCharacter(const uint8_t* record, void* user);
int      NetCliOnLoginData(const uint8_t* record, void* user);
int      NetCliOnEmailStatus(const uint8_t* record, void* user);
int      NetCliOnAccountData(const uint8_t* record, void* user);
int      NetCliOnLastLogin(const uint8_t* record, void* user);
int      NetCliOnExtraLogin(const uint8_t* record, void* user);
int      NetCliOnContent(const uint8_t* record, void* user);
int      NetCliOnMail(const uint8_t* record, void* user);
int      NetCliOnMailStatus(const uint8_t* record, void* user);
int      NetCliOnFriend(const uint8_t* record, void* user);
int      NetCliOnNotice(const uint8_t* record, void* user);
void     NetCliAccountReset();                    // at every login request and at logout
void     NetCliAccountClear();                    // network stop: everything back to the start
bool     NetCliHasCurrentCharacter();
void     NetCliClearCurrentCharacter();           // name emptied, key zeroed
void     NetCliSetCurrentCharacter(const char16_t* name, const uint8_t key[16]);
void     NetCliSetCharacterKey(const uint8_t key[16]);
void     NetCliGetKeys(uint8_t accountKey[16], uint8_t characterKey[16]);
void     NetCliCharacterStore(const char16_t* name, const uint8_t* key, uint32_t summaryBytes,
                              const uint8_t* summary, uint32_t hold); // added when absent
void     NetCliCharacterRename(const char16_t* oldName, const char16_t* newName);
void     NetCliCharacterHold(const char16_t* name, uint32_t hold);
const char16_t* NetCliAccountEmail();
uint32_t NetCliEmailStatus();
void     NetCliSetAccountEmail(const char16_t* email);
void     NetCliStartLoginTransaction(const uint8_t token[16]); // the library's token arrived

// Operations (netcliops.cpp): replies of the account, character and store requests.
int      NetCliOnResult(const uint8_t* record, void* user);
int      NetCliOnString(const uint8_t* record, void* user);
int      NetCliOnGameServer(const uint8_t* record, void* user);
int      NetCliOnEnterDetails(const uint8_t* record, void* user);
int      NetCliOnMissionValues(const uint8_t* record, void* user);
int      NetCliOnStoreValue(const uint8_t* record, void* user);
int      NetCliOnCatalogueEnd(const uint8_t* record, void* user);
int      NetCliOnStoreTotals(const uint8_t* record, void* user);
int      NetCliOnCartLines(const uint8_t* record, void* user);
int      NetCliOnCatalogueEntry(const uint8_t* record, void* user);
int      NetCliOnPhoneDetails(const uint8_t* record, void* user);
int      NetCliOnAccountValue(const uint8_t* record, void* user);
int      NetCliOnPlayTime(const uint8_t* record, void* user);
// The generic result: ends the waiting transaction with the id; false when none waits.
bool     NetCliEndTransaction(uint32_t transId, uint32_t code);

// Login-client library bridge (netcliportal.cpp).
bool     NetCliPortalStart(const char16_t* address, bool* needsElevation);
void     NetCliPortalUnload();
void     NetCliPortalCleanup();
void     NetCliPortalCancel();
bool     NetCliPortalStarted();
void     NetCliPortalPump();                      // delivers the library's answers
void     NetCliPortalLogin(const char16_t* email, const char16_t* password);
void     NetCliPortalRequestToken(const char16_t* gameAccount);
void     NetCliPortalGetUserId(uint8_t userId[16]);
uint32_t NetCliPortalSecondaryAuth(uint32_t a, uint32_t b);
void     NetCliPortalGetGameAccountList(uint8_t record[16]);
void     NetCliPostLoginFailure(uint32_t result, const uint8_t* statusBlock); // event 14

// Text helpers shared by the files.
void     NetCliStoreText(uint8_t* dest, const char16_t* text, unsigned chars); // cut, zero-filled
void     NetCliLoadText(char16_t* dest, const uint8_t* source, unsigned chars); // terminated

// clang-format on
