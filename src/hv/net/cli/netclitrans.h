// Login-server transactions: each request to the login server (and the join of a game
// server) waits in one queue, strictly one at a time in creation order, until its
// connection is up; it sends its request, collects replies found by its id, and completes
// by posting its event with a result code. Everything here runs on the game thread.
// The connections are reached through NetTransHooks, so that the queue stands on its own.
#pragma once

#include <cstdint>

constexpr uint32_t NETTRANS_KIND = 0x80000000u;        // set in every kind
constexpr uint32_t NETTRANS_CLASS_GAME = 0x40000000u;  // mission query, enter game, join
constexpr uint32_t NETTRANS_LEAVE_GAME = 0x20000000u;  // cancellation mask: leave the game server
constexpr uint32_t NETTRANS_LOGIN_STATE = 0x10000000u; // the login state may have changed

constexpr int NET_PENDING = -1;
constexpr uint32_t NET_PROTOCOL_GAME = 0;
constexpr uint32_t NET_PROTOCOL_LOGIN = 3;
constexpr uint32_t NETCLI_EVENT_LOGIN_STATE = 43;

// Result codes of a transaction (the first u32 of its completion event).
enum {
    NET_RESULT_OK = 0,
    NET_RESULT_CANCELLED = 1,
    NET_RESULT_GAME_CONN_FAILED = 5,
    NET_RESULT_CONN_REPLACED = 7,
    NET_RESULT_CATALOGUE_FULL = 10,
    NET_RESULT_LOGIN_STATE = 14,
    NET_RESULT_NO_ADDRESS = 26,
    NET_RESULT_NO_CONNECTION = 58,
};

enum ENetTransState {
    NETTRANS_NEW = 0,
    NETTRANS_DONE = 1,
    NETTRANS_CONNECTING = 2,
    NETTRANS_WAITING = 3,
};

// What the queue needs of the connections and the event system.
struct NetTransHooks {
    int (*loginStatus)(uint32_t* connId); // 0 (connId set), NET_PENDING or an error code
    int (*gameStatus)();                  // 0, NET_PENDING or an error code
    void (*connectLogin)(unsigned generation);
    void (*postEvent)(uint32_t type, unsigned bytes, const void* data);
    bool (*isLoggedIn)(); // a character is current and the login connection logged in
    void (*leaveGame)();
    void (*cancelLibraryLogin)(); // the login-client library's pending login
};

class CNetTrans {
public:
    CNetTrans(uint32_t kind, uint32_t protocol); // takes the next id; joins the queue's tail
    virtual ~CNetTrans();                        // leaves the queue

    virtual bool Start();      // may proceed to the connection wait; asks for the login server
    virtual void Send() {}     // the request message(s), through the current connection
    virtual void Complete() {} // posts the completion event
    virtual void OnString(const char16_t* text) { (void)text; }
    virtual void OnServer(const uint8_t address[24], uint32_t value) {
        (void)address;
        (void)value;
    }

    void End(uint32_t error); // a reply ended it: done with the code
    // Writes m_error into the record's first u32 and posts the record.
    void PostCompletion(uint32_t eventType, uint8_t* record, unsigned bytes) const;

    uint32_t m_kind;
    uint32_t m_protocol;
    uint32_t m_state = NETTRANS_NEW;
    uint32_t m_error = 0;
    uint32_t m_connId = 0;
    uint32_t m_transId;

private:
    friend struct NetTransQueue;
    CNetTrans* m_prev = nullptr;
    CNetTrans* m_next = nullptr;
};

void NetTransSetHooks(const NetTransHooks& hooks); // null entries keep the absent behaviour
void NetTransSetIdCounter(uint32_t counter);       // the next id is counter + 1 (never 0)
void NetCliRunTransactions();                      // runs the head until it stops changing
void NetCliMarkCancelled(uint32_t mask);           // by class bits or kind number
void NetCliCancelTransactions(uint32_t kind);      // kind number only, then runs the queue
// The kind numbers callers cancel by (a kind's low word; the class bits are the client's).
constexpr uint32_t NETCLI_TRANS_CREATE_ACCOUNT = 0;
constexpr uint32_t NETCLI_TRANS_LOGIN = 1;
constexpr uint32_t NETCLI_TRANS_CHANGE_EMAIL = 2;
constexpr uint32_t NETCLI_TRANS_MAIL_VALIDATION = 3;
constexpr uint32_t NETCLI_TRANS_DELETE_CHAR = 12;
constexpr uint32_t NETCLI_TRANS_ENTER_GAME = 15;
constexpr uint32_t NETCLI_TRANS_JOIN = 16;
constexpr uint32_t NETCLI_TRANS_PLAY_CHAR = 17;
constexpr uint32_t NETCLI_TRANS_RENAME_CHAR = 19;
// The transaction a reply names: the first with that id, only while it waits for its reply
// and, with kindNumber nonzero, only of that kind number; else null (the reply is dropped).
CNetTrans* NetCliFindWaiting(uint32_t transId, uint32_t kindNumber);
CNetTrans* NetCliFindTransaction(uint32_t transId); // the first with that id, in any state
void NetCliDeleteTransactions(); // network stop: every queued transaction goes uncompleted
