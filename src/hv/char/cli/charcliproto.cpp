// The character channel's tables and senders.
#include "hv/char/cli/charcliproto.h"

#include "base/rtl/bytes.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"

namespace {

using namespace netclidesc;

NETCLI_DESC(s_attribDecrease, CHAR_CLI_ATTRIB_DECREASE, U32, U32, U32);
NETCLI_DESC(s_attribIncrease, CHAR_CLI_ATTRIB_INCREASE, U32, U32, U32);
// One count for both lists: the sender writes it twice.
NETCLI_DESC(s_attribSetAll, CHAR_CLI_ATTRIB_SET_ALL, U32, Count32(CHAR_ATTRIB_SEND_MAX), ARRAY,
            Count32(CHAR_ATTRIB_SEND_MAX), ARRAY);
NETCLI_DESC(s_skillUse, CHAR_CLI_SKILL_USE, U32, U32, U32, U32);
NETCLI_DESC(s_skillCancel, CHAR_CLI_SKILL_CANCEL, U32, U32, U32);
NETCLI_DESC(s_rotate, CHAR_CLI_ROTATE, U32, U32);
NETCLI_DESC(s_hotKeySet, CHAR_CLI_HOTKEY_SET, U32, U32, U32, U32);
NETCLI_DESC(s_hotKeySetAll, CHAR_CLI_HOTKEY_SET_ALL, U32, Count32(CHAR_SKILL_HOTKEYS), ARRAY);
NETCLI_DESC(s_hotKeySwap, CHAR_CLI_HOTKEY_SWAP, U32, U32, U32, U32, U32);
NETCLI_DESC(s_hotKeyMove, CHAR_CLI_HOTKEY_MOVE, U32, U32, U32, U32);
NETCLI_DESC(s_createProfession, CHAR_CLI_CREATE_PROFESSION, U8, U8);

const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s_attribDecrease), NETCLI_ENTRY(s_attribIncrease),   NETCLI_ENTRY(s_attribSetAll),
    NETCLI_ENTRY(s_skillUse),       NETCLI_ENTRY(s_skillCancel),      NETCLI_ENTRY(s_rotate),
    NETCLI_ENTRY(s_hotKeySet),      NETCLI_ENTRY(s_hotKeySetAll),     NETCLI_ENTRY(s_hotKeySwap),
    NETCLI_ENTRY(s_hotKeyMove),     NETCLI_ENTRY(s_createProfession),
};

} // namespace

const MsgSendEntry* CharCliSendDescs(unsigned* count) {
    *count = sizeof(SEND) / sizeof(SEND[0]);
    return SEND;
}

const MsgSendEntry* CharCliRecvDescs(unsigned* count) {
    *count = 0;
    return nullptr;
}

void CharCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, sizeof(SEND) / sizeof(SEND[0]), nullptr, 0);
}

void CharCliSendRotate(float angle, float rate) {
    uint8_t record[CHAR_MSG_ROTATE_BYTES];
    StoreU32(record, CHAR_CLI_ROTATE);
    StoreF32(record + 4, angle);
    StoreF32(record + 8, rate);
    CharCliSendRecord(sizeof(record), record);
}

void CharCliSendCreateProfession(uint32_t chapter, uint32_t profession) {
    uint8_t record[CHAR_MSG_CREATE_PROFESSION_BYTES];
    StoreU32(record, CHAR_CLI_CREATE_PROFESSION);
    StoreU32(record + 4, chapter);
    StoreU32(record + 8, profession);
    CharCliSendRecord(sizeof(record), record);
}

void CharCliSendRecord(unsigned bytes, const void* record) {
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSendPacked(conn, bytes, record);
}
