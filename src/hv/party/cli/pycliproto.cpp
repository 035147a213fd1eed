// The party channel's tables and sender.
#include "hv/party/cli/pycliproto.h"

#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/party/cli/pycliint.h"

namespace {

// Describes the wire layout of the messages the client sends, ids 150 to 176, and joins them with
// the received rows into one channel registration. Each descriptor pairs an id with its field
// types, and SEND gathers them in id order. PartyCliRegisterChannel hands both tables to the
// message layer, and PartyCliSend then passes packed records to the game connection. A sender
// fills its record by the offsets in the header, so a descriptor and its offsets must change
// together.
NETCLI_DESC(s_battleEnter, PARTY_CLI_BATTLE_ENTER);
NETCLI_DESC(s_battleLeave, PARTY_CLI_BATTLE_LEAVE);
NETCLI_DESC(s_requestChoices, PARTY_CLI_REQUEST_CHOICES);
NETCLI_DESC(s_altMissions, PARTY_CLI_ALT_MISSIONS, U8);
NETCLI_DESC(s_inviteAccept, PARTY_CLI_INVITE_ACCEPT, U16);
NETCLI_DESC(s_inviteCancel, PARTY_CLI_INVITE_CANCEL, U16);
NETCLI_DESC(s_inviteDecline, PARTY_CLI_INVITE_DECLINE, U16);
NETCLI_DESC(s_inviteAgent, PARTY_CLI_INVITE_AGENT, U16);
NETCLI_DESC(s_invitePlayer, PARTY_CLI_INVITE_PLAYER, U16);
NETCLI_DESC(s_inviteName, PARTY_CLI_INVITE_NAME, Str(PARTY_INVITE_NAME_CHARS));
NETCLI_DESC(s_leave, PARTY_CLI_LEAVE);
NETCLI_DESC(s_cancelEnter, PARTY_CLI_CANCEL_ENTER);
NETCLI_DESC(s_battleSelect, PARTY_CLI_BATTLE_SELECT, U8, Str(PARTY_SELECT_TEXT_CHARS));
NETCLI_DESC(s_enter, PARTY_CLI_ENTER, U8);
// Each scalar takes a 32-bit slot in the packed record whatever its type here, so the fields lie
// at 4, 8 and 12 after the id, 16 bytes in all.
NETCLI_DESC(s_enterMission, PARTY_CLI_ENTER_MISSION, U16, U32, U8);
NETCLI_DESC(s_redirectAccept, PARTY_CLI_REDIRECT_ACCEPT);
NETCLI_DESC(s_kickHenchman, PARTY_CLI_KICK_HENCHMAN, U16);
NETCLI_DESC(s_kickPlayer, PARTY_CLI_KICK_PLAYER, U16);
NETCLI_DESC(s_searchAdvertise, PARTY_CLI_SEARCH_ADVERTISE, U8, Str(PARTY_SEARCH_DESCRIPTION_CHARS),
            U16);
NETCLI_DESC(s_searchWithdraw, PARTY_CLI_SEARCH_WITHDRAW);
NETCLI_DESC(s_searchRequest, PARTY_CLI_SEARCH_REQUEST, U16);
NETCLI_DESC(s_searchRequestCancel, PARTY_CLI_SEARCH_REQUEST_CANCEL, U16);
NETCLI_DESC(s_searchCategory, PARTY_CLI_SEARCH_CATEGORY, U8);
NETCLI_DESC(s_playerToggle, PARTY_CLI_PLAYER_TOGGLE, U8);
// The 16 key bytes fill offsets 4 to 19, which puts the last scalar at 20 and the record's size at
// 24.
NETCLI_DESC(s_destGuid, PARTY_CLI_DEST_GUID, Bytes(PARTY_DEST_KEY_BYTES), U8);
NETCLI_DESC(s_destMap, PARTY_CLI_DEST_MAP, U16, U8, U16, U8, U8);
NETCLI_DESC(s_destDefault, PARTY_CLI_DEST_DEFAULT, U8);

// A descriptor left out of this list is not part of what PartyCliRegisterChannel registers.
const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s_battleEnter),     NETCLI_ENTRY(s_battleLeave),
    NETCLI_ENTRY(s_requestChoices),  NETCLI_ENTRY(s_altMissions),
    NETCLI_ENTRY(s_inviteAccept),    NETCLI_ENTRY(s_inviteCancel),
    NETCLI_ENTRY(s_inviteDecline),   NETCLI_ENTRY(s_inviteAgent),
    NETCLI_ENTRY(s_invitePlayer),    NETCLI_ENTRY(s_inviteName),
    NETCLI_ENTRY(s_leave),           NETCLI_ENTRY(s_cancelEnter),
    NETCLI_ENTRY(s_battleSelect),    NETCLI_ENTRY(s_enter),
    NETCLI_ENTRY(s_enterMission),    NETCLI_ENTRY(s_redirectAccept),
    NETCLI_ENTRY(s_kickHenchman),    NETCLI_ENTRY(s_kickPlayer),
    NETCLI_ENTRY(s_searchAdvertise), NETCLI_ENTRY(s_searchWithdraw),
    NETCLI_ENTRY(s_searchRequest),   NETCLI_ENTRY(s_searchRequestCancel),
    NETCLI_ENTRY(s_searchCategory),  NETCLI_ENTRY(s_playerToggle),
    NETCLI_ENTRY(s_destGuid),        NETCLI_ENTRY(s_destMap),
    NETCLI_ENTRY(s_destDefault),
};

} // namespace

// Returns the static table itself, so the caller must not free it, and the pointer stays valid for
// the whole run.
const MsgSendEntry* PartyCliSendDescs(unsigned* count) {
    *count = sizeof(SEND) / sizeof(SEND[0]);
    return SEND;
}

void PartyCliRegisterChannel() {
    unsigned recvCount = 0;
    // Called before the registration because it fills recvCount, which is passed on together with
    // the rows.
    const MsgRecvEntry* recv = PartyCliRecvTable(&recvCount);
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, sizeof(SEND) / sizeof(SEND[0]), recv,
                       recvCount);
}

void PartyCliSend(unsigned bytes, const void* record) {
    // Without a game connection the record is dropped silently and the caller is not told, so a
    // caller that sets a pending state cannot learn here that nothing was sent.
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSendPacked(conn, bytes, record);
}
