// The login-client library, as a stand-in compiled into the program. The system would write
// a library out of its data archive and load it, which runs downloaded code: refused. This
// stand-in offers the same twelve entry points as a table (tests swap in their own) and
// answers through the notification callback later, from PortalPump on the game thread,
// never inside the call. Its inner working: every login succeeds; the one game account is
// named after the e-mail; the user id is the first 16 bytes of SHA-256 of the lower-cased
// e-mail and the game token the first 16 bytes of SHA-256 of (user id, credential digest),
// which the login server checks.
#pragma once

#include <cstdint>

constexpr unsigned PORTAL_ID_BYTES = 16;
constexpr unsigned PORTAL_STATUS_BYTES = 8;
constexpr unsigned PORTAL_ENTRY_POINTS = 12;

enum : uint32_t {
    PORTAL_NOTIFY_LOGIN = 0,
    PORTAL_NOTIFY_SECONDARY_AUTH = 1,
    PORTAL_NOTIFY_GAME_TOKEN = 2,
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,
    PORTAL_NOTIFY_IGNORED = 6,
};

// The record starts with the status block {u16 status, three u16}; code 1 a u32 at 8,
// code 2 the token at 8, code 4 the name array pointer at 8 and its count (u32) at 16.
using PortalNotifyProc = void (*)(uint32_t code, uintptr_t param, const uint8_t* record);

// The digests the stand-in's answers are made of (the caller's own crypto).
struct PortalDigests {
    void (*sha256)(uint8_t out[32], unsigned bytes, const void* data);
    void (*credential)(const char16_t* email, const char16_t* password, uint8_t out[20]);
};

// The entry points, in the order they are looked up; a null entry is a missing one.
struct PortalApi {
    uint32_t (*initialize)(uint32_t port);
    uint32_t (*initializeWithParams)(uint32_t product, uint32_t zero, const uint8_t address[24],
                                     uint32_t port, const char16_t* productCode);
    uint32_t (*startCleanup)();
    uint32_t (*destroy)();
    uint32_t (*registerNotify)(PortalNotifyProc proc, uintptr_t param);
    uint32_t (*login)(const char16_t* email, const char16_t* password, const char* language);
    uint32_t (*loginSecondaryAuth)(uint32_t a, uint32_t b);
    const uint8_t* (*getUserId)();
    uint32_t (*listGameAccounts)(const char16_t* productCode);
    uint32_t (*requestGameToken)(const char16_t* productCode, const char16_t* gameAccount);
    uint32_t (*cancelLogin)();
    uint32_t (*getGameAccountList)(uint8_t record[16]);
};

// clang-format off
extern const char* const PORTAL_ENTRY_NAMES[PORTAL_ENTRY_POINTS];
const PortalApi* PortalGetApi();                       // the table in use: the stand-in by default
void     PortalSetApi(const PortalApi* api);           // null restores the stand-in
const PortalApi* PortalStandInApi();
void     PortalSetDigests(const PortalDigests& digests);
void     PortalSetWake(void (*wake)());                // called, from the call, when an answer waits
// Queues a notification for the registered callback: status, then by code a u32 (1), a token
// (2) or game account names (4).
void     PortalQueue(uint32_t code, uint16_t status, uint32_t value, const uint8_t* token,
                     const char16_t* const names[], unsigned nameCount);
void     PortalPump();                                 // delivers what waits; game thread
// The stand-in's user id and token for an account, as the login server recomputes them.
void     PortalMakeIds(const PortalDigests& digests, const char16_t* email, const char16_t* password,
                       uint8_t userId[PORTAL_ID_BYTES], uint8_t token[PORTAL_ID_BYTES]);
// The same from the account's credential digest, which a server keeps instead of the password.
void     PortalMakeIdsFromDigest(const PortalDigests& digests, const char16_t* email,
                                 const uint8_t credential[20], uint8_t userId[PORTAL_ID_BYTES],
                                 uint8_t token[PORTAL_ID_BYTES]);
// clang-format on
