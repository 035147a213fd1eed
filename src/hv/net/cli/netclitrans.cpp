// The transaction queue. A transaction finishes on the run after the one that ended it,
// so completion events always leave from the queue, never from inside a reply handler.
#include "hv/net/cli/netclitrans.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"

namespace {

constexpr uint32_t KIND_NUMBER_MASK = 0xFFFF;
constexpr uint32_t KIND_CLASS_MASK = 0xFFFF0000u;
constexpr unsigned LOGIN_GENERATION_REUSE = 1; // keep the current login connection

// Until the connections exist: no login-server address is known and no game server can be
// reached, so every transaction completes with the matching code.
int AbsentLoginStatus(uint32_t* connId) {
    *connId = 0;
    return NET_RESULT_NO_ADDRESS;
}
int AbsentGameStatus() {
    return NET_RESULT_GAME_CONN_FAILED;
}
void AbsentConnectLogin(unsigned) {}
void AbsentPostEvent(uint32_t, unsigned, const void*) {}
bool AbsentIsLoggedIn() {
    return false;
}
void AbsentLeaveGame() {}
void AbsentCancelLibraryLogin() {}

} // namespace

struct NetTransQueue {
    NetTransHooks hooks = {AbsentLoginStatus,       AbsentGameStatus, AbsentConnectLogin,
                           AbsentPostEvent,         AbsentIsLoggedIn, AbsentLeaveGame,
                           AbsentCancelLibraryLogin};
    CNetTrans* head = nullptr;
    CNetTrans* tail = nullptr;
    uint32_t idCounter = 0;

    void Append(CNetTrans* trans) {
        trans->m_prev = tail;
        (tail ? tail->m_next : head) = trans;
        tail = trans;
    }
    static CNetTrans* Next(const CNetTrans* trans) { return trans->m_next; }
    void Unlink(CNetTrans* trans) {
        (trans->m_prev ? trans->m_prev->m_next : head) = trans->m_next;
        (trans->m_next ? trans->m_next->m_prev : tail) = trans->m_prev;
        trans->m_prev = trans->m_next = nullptr;
    }
};

namespace {

NetTransQueue& Queue() {
    static NetTransQueue s_queue;
    return s_queue;
}

int ConnectionStatus(const CNetTrans* trans, uint32_t* connId) {
    const NetTransHooks& hooks = Queue().hooks;
    switch (trans->m_protocol) {
    case NET_PROTOCOL_LOGIN:
        return hooks.loginStatus(connId);
    case NET_PROTOCOL_GAME:
        *connId = 0;
        return hooks.gameStatus();
    default:
        FATAL("No valid case for switch variable 'protocol'");
    }
}

void Finish(CNetTrans* trans) {
    trans->Complete();
    if (trans->m_error == NET_RESULT_LOGIN_STATE || (trans->m_kind & NETTRANS_LOGIN_STATE)) {
        uint8_t loggedIn[4];
        StoreU32(loggedIn, Queue().hooks.isLoggedIn() ? 1 : 0);
        Queue().hooks.postEvent(NETCLI_EVENT_LOGIN_STATE, sizeof(loggedIn), loggedIn);
    }
    delete trans;
}

// One state change; false when the transaction must wait for a later run.
bool Advance(CNetTrans* trans) {
    uint32_t connId = 0;
    switch (trans->m_state) {
    case NETTRANS_NEW:
        if (!trans->Start())
            return false;
        trans->m_state = NETTRANS_CONNECTING;
        return true;
    case NETTRANS_CONNECTING: {
        const int status = ConnectionStatus(trans, &connId);
        if (status == NET_PENDING)
            return false;
        if (status) {
            trans->m_error = uint32_t(status);
            return true;
        }
        trans->m_connId = connId;
        trans->Send();
        trans->m_state = NETTRANS_WAITING;
        return true;
    }
    case NETTRANS_WAITING: {
        const int status = ConnectionStatus(trans, &connId);
        if (status == NET_PENDING)
            trans->m_error = NET_RESULT_CONN_REPLACED; // a new connection is being set up
        else if (status)
            trans->m_error = uint32_t(status);
        else if (connId == trans->m_connId)
            return false;
        else
            trans->m_error = NET_RESULT_CONN_REPLACED;
        return true;
    }
    default:
        FATAL("No valid case for switch variable 'm_state'");
    }
}

void Run(CNetTrans* trans) {
    for (;;) {
        if (trans->m_error || trans->m_state == NETTRANS_DONE) {
            Finish(trans);
            return;
        }
        const uint32_t oldState = trans->m_state;
        if (!Advance(trans))
            return;
        ASSERT(trans->m_error || (trans->m_state != oldState));
    }
}

} // namespace

CNetTrans::CNetTrans(uint32_t kind, uint32_t protocol) : m_kind(kind), m_protocol(protocol) {
    NetTransQueue& queue = Queue();
    m_transId = ++queue.idCounter;
    if (!m_transId)
        m_transId = queue.idCounter = 1; // 0 never names a transaction
    queue.Append(this);
}

CNetTrans::~CNetTrans() {
    Queue().Unlink(this);
}

bool CNetTrans::Start() {
    if (m_protocol != NET_PROTOCOL_LOGIN)
        FATAL("No valid case for switch variable 'protocol'");
    Queue().hooks.connectLogin(LOGIN_GENERATION_REUSE);
    return true;
}

void CNetTrans::End(uint32_t error) {
    m_state = NETTRANS_DONE;
    m_error = error;
}

void CNetTrans::PostCompletion(uint32_t eventType, uint8_t* record, unsigned bytes) const {
    ASSERT(bytes >= 4);
    StoreU32(record, m_error);
    Queue().hooks.postEvent(eventType, bytes, record);
}

void NetTransSetHooks(const NetTransHooks& hooks) {
    NetTransHooks& current = Queue().hooks;
    current.loginStatus = hooks.loginStatus ? hooks.loginStatus : AbsentLoginStatus;
    current.gameStatus = hooks.gameStatus ? hooks.gameStatus : AbsentGameStatus;
    current.connectLogin = hooks.connectLogin ? hooks.connectLogin : AbsentConnectLogin;
    current.postEvent = hooks.postEvent ? hooks.postEvent : AbsentPostEvent;
    current.isLoggedIn = hooks.isLoggedIn ? hooks.isLoggedIn : AbsentIsLoggedIn;
    current.leaveGame = hooks.leaveGame ? hooks.leaveGame : AbsentLeaveGame;
    current.cancelLibraryLogin =
        hooks.cancelLibraryLogin ? hooks.cancelLibraryLogin : AbsentCancelLibraryLogin;
}

void NetTransSetIdCounter(uint32_t counter) {
    Queue().idCounter = counter;
}

void NetCliRunTransactions() {
    NetTransQueue& queue = Queue();
    while (CNetTrans* head = queue.head) {
        Run(head);
        if (queue.head == head)
            return;
    }
}

void NetCliMarkCancelled(uint32_t mask) {
    for (CNetTrans* trans = Queue().head; trans; trans = NetTransQueue::Next(trans)) {
        const bool byClass = mask & KIND_CLASS_MASK & trans->m_kind;
        const bool byNumber = (mask & KIND_NUMBER_MASK) == (trans->m_kind & KIND_NUMBER_MASK);
        if (byClass || byNumber)
            trans->m_error = NET_RESULT_CANCELLED;
    }
    if (mask & NETTRANS_LEAVE_GAME)
        Queue().hooks.leaveGame();
}

void NetCliCancelTransactions(uint32_t kind) {
    if ((kind & KIND_NUMBER_MASK) == 1)
        Queue().hooks.cancelLibraryLogin();
    NetCliMarkCancelled(kind & KIND_NUMBER_MASK);
    NetCliRunTransactions();
}

CNetTrans* NetCliFindWaiting(uint32_t transId, uint32_t kindNumber) {
    CNetTrans* trans = Queue().head;
    while (trans && trans->m_transId != transId)
        trans = NetTransQueue::Next(trans);
    if (!trans || trans->m_state != NETTRANS_WAITING)
        return nullptr;
    if (kindNumber && (trans->m_kind & KIND_NUMBER_MASK) != kindNumber)
        return nullptr;
    return trans;
}

CNetTrans* NetCliFindTransaction(uint32_t transId) {
    CNetTrans* trans = Queue().head;
    while (trans && trans->m_transId != transId)
        trans = NetTransQueue::Next(trans);
    return trans;
}

void NetCliDeleteTransactions() {
    while (CNetTrans* trans = Queue().head)
        delete trans;
}
