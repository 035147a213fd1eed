// The transaction kinds of the login road and the account operations: one class whose
// request, completion and reply hooks each kind fills in, around the kind's event record
// (whose first u32 receives the result).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "hv/net/cli/netclitrans.h"

class CNetOpTrans : public CNetTrans {
public:
    CNetOpTrans(uint32_t kind, uint32_t eventType, unsigned recordBytes,
                uint32_t protocol = NET_PROTOCOL_LOGIN);

    bool Start() override;
    void Send() override;
    void Complete() override;
    void OnString(const char16_t* text) override;
    void OnServer(const uint8_t address[24], uint32_t value) override;

    uint32_t KindNumber() const { return m_kind & 0xFFFF; }
    uint32_t Get32(unsigned offset) const;
    void Put32(unsigned offset, uint32_t value);
    void PutBytes(unsigned offset, const void* data, unsigned bytes);
    void PutText(unsigned offset, const char16_t* text, unsigned chars); // cut to the field
    const char16_t* Text(unsigned offset, unsigned chars, std::u16string* out) const;
    void ClearRecord();

    uint32_t m_eventType;
    std::vector<uint8_t> m_record;
    std::vector<uint8_t> m_extra;              // what a kind keeps beside its record
    std::function<bool(CNetOpTrans&)> onStart; // none: the base asks for the login server
    std::function<void(CNetOpTrans&)> onSend;
    std::function<void(CNetOpTrans&)> onComplete; // before the event is posted
    std::function<void(CNetOpTrans&)> onPosted;   // after
    std::function<void(CNetOpTrans&, const char16_t*)> onString;
    std::function<void(CNetOpTrans&, const uint8_t*, uint32_t)> onServer;
};

// The waiting transaction of that id as an operation; kindNumber 0 takes any kind.
CNetOpTrans* NetCliFindOp(uint32_t transId, uint32_t kindNumber);
// Sends a request through the current login connection.
void NetCliSendLogin(std::initializer_list<uintptr_t> slots);

// Kind values.
enum : uint32_t {
    KIND_CREATE_ACCOUNT = 0x80000000 | NETCLI_TRANS_CREATE_ACCOUNT,
    KIND_LOGIN = 0x80000000 | NETCLI_TRANS_LOGIN,
    KIND_CHANGE_EMAIL = 0x80000000 | NETCLI_TRANS_CHANGE_EMAIL,
    KIND_MAIL_VALIDATION = 0x80000000 | NETCLI_TRANS_MAIL_VALIDATION,
    KIND_PASSWORD_RESET = 0x80000004,
    KIND_CHANGE_PASSWORD = 0x80000005,
    KIND_ACCOUNT_DATA = 0x80000007,
    KIND_PLAY_TIME = 0x8000000b,
    KIND_DELETE_CHAR = 0x80000000 | NETCLI_TRANS_DELETE_CHAR,
    KIND_MISSION_QUERY = 0xc000000e,
    KIND_ENTER_GAME = 0xc0000000 | NETCLI_TRANS_ENTER_GAME,
    KIND_JOIN = 0xc0000000 | NETCLI_TRANS_JOIN,
    KIND_PLAY_CHAR = 0x80000000 | NETCLI_TRANS_PLAY_CHAR,
    KIND_CREATE_CHAR = 0x80000012,
    KIND_RENAME_CHAR = 0x80000000 | NETCLI_TRANS_RENAME_CHAR,
    KIND_FRIEND = 0x80000016,
    KIND_FRIEND_NAME = 0x80000018,
    KIND_STORE_VALUE = 0x8000001c,
    KIND_CATALOGUE = 0x8000001d,
    KIND_STORE_ORDER = 0x8000001e,
    KIND_STORE_MAIL_CODE = 0x8000001f,
    KIND_CARD_ORDER = 0x80000020,
    KIND_PHONE_ORDER = 0x80000021,
    KIND_PHONE_CONFIRM = 0x80000022,
    KIND_QUOTE = 0x80000023,
    KIND_STORE_SIMPLE = 0x80000024,
    KIND_ACCOUNT_VALUE = 0x80000025,
    KIND_SHORT_CODE = 0x80000026,
};
