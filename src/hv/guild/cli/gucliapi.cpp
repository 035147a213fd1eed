// The guild transactions: the own rank is checked first, and a refusal is reported to the
// guild window as a result without anything sent.
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliint.h"

namespace {

using namespace netclidesc;

// Invitation kinds of 179 and 189.
constexpr uint32_t INVITE_KIND_0 = 0, INVITE_KIND_1 = 1, INVITE_KIND_2 = 2;

NETCLI_DESC(s177, GUILD_CLI_TRANSACT_0, U32, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(s178, GUILD_CLI_TRANSACT_1, U32, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(s179, GUILD_CLI_INVITE_GUILD, U32, Str(GUILD_NAME_CHARS), U8);
NETCLI_DESC(s180, GUILD_CLI_ACCEPT_INVITATION, U32, Bytes(GUILD_KEY_BYTES), U8);
NETCLI_DESC(s181, GUILD_CLI_DECLINE_INVITATION, U32, Bytes(GUILD_KEY_BYTES), U8);
NETCLI_DESC(s182, GUILD_CLI_TRANSACT_10, U32, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(s183, GUILD_CLI_TRANSACT_11, U32, U16);
NETCLI_DESC(s184, GUILD_CLI_TRANSACT_12, U32, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(s185, GUILD_CLI_TRANSACT_2, U32);
NETCLI_DESC(s186, GUILD_CLI_TRANSACT_13, U32);
NETCLI_DESC(s187, GUILD_CLI_TRANSACT_15, U32, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(s188, GUILD_CLI_SET_MOTD, U32, Str(GUILD_MOTD_CHARS));
NETCLI_DESC(s189, GUILD_CLI_CANCEL_INVITE, U32, U8, Str(GUILD_NAME_CHARS));

const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s177), NETCLI_ENTRY(s178), NETCLI_ENTRY(s179), NETCLI_ENTRY(s180),
    NETCLI_ENTRY(s181), NETCLI_ENTRY(s182), NETCLI_ENTRY(s183), NETCLI_ENTRY(s184),
    NETCLI_ENTRY(s185), NETCLI_ENTRY(s186), NETCLI_ENTRY(s187), NETCLI_ENTRY(s188),
    NETCLI_ENTRY(s189),
};
static_assert(sizeof(SEND) / sizeof(SEND[0]) == GUILD_SEND_ROWS);

// A packed record: the id and each scalar in a 32-bit slot, a string as its whole area.
class Packed {
public:
    Packed(uint32_t id, uint32_t context) { Word(id).Word(context); }
    Packed& Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        StoreU32(m_bytes.data() + at, value);
        return *this;
    }
    Packed& Text(const char16_t* text, uint32_t chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        NetCliStoreText(m_bytes.data() + at, text ? text : u"", chars);
        return *this;
    }
    Packed& Key(const uint8_t key[GUILD_KEY_BYTES]) {
        m_bytes.insert(m_bytes.end(), key, key + GUILD_KEY_BYTES);
        return *this;
    }
    void Send() const {
        if (MsgConn* conn = NetCliGetGameConnection())
            MsgSendPacked(conn, unsigned(m_bytes.size()), m_bytes.data());
    }

private:
    std::vector<uint8_t> m_bytes;
};

// The rank check of a transaction: false after reporting the refusal.
bool RankAbove(uint32_t rank, uint32_t context) {
    if (GuildCliGetOwnRank() > rank)
        return true;
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, context, GUILD_RESULT_RANK_TOO_LOW);
    return false;
}

void SendName(uint32_t id, uint32_t minRankAbove, const char16_t* name, uint32_t context) {
    if (RankAbove(minRankAbove, context))
        Packed(id, context).Text(name, GUILD_MEMBER_NAME_CHARS).Send();
}

void SendGuildInvite(uint32_t kind, const char16_t* guildName, uint32_t minRankAbove,
                     uint32_t context) {
    if (RankAbove(minRankAbove, context))
        Packed(GUILD_CLI_INVITE_GUILD, context).Text(guildName, GUILD_NAME_CHARS).Word(kind).Send();
}

void SendCancelInvite(uint32_t kind, const char16_t* guildName, uint32_t context) {
    if (RankAbove(3, context))
        Packed(GUILD_CLI_CANCEL_INVITE, context)
            .Word(kind)
            .Text(guildName, GUILD_NAME_CHARS)
            .Send();
}

void SendInvitationAnswer(uint32_t id, uint32_t slot, uint32_t context) {
    const uint8_t* key = GuildCliGetInvitationKey(slot);
    if (!key) {
        GuildCliBroadcast(UI_MSG_GUILD_RESULT, context, GUILD_RESULT_NO_INVITATION);
        return;
    }
    Packed(id, context).Key(key).Word(GuildCliGetInvitationKind(slot)).Send();
}

} // namespace

void GuildCliTransact0(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_0, 4, name, context);
}

void GuildCliTransact1(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_1, 4, name, context);
}

void GuildCliTransact2(uint32_t context) {
    Packed(GUILD_CLI_TRANSACT_2, context).Send();
}

void GuildCliAcceptInvitation(uint32_t slot, uint32_t context) {
    SendInvitationAnswer(GUILD_CLI_ACCEPT_INVITATION, slot, context);
}

void GuildCliTransact5(const char16_t* guildName, uint32_t context) {
    SendGuildInvite(INVITE_KIND_0, guildName, 4, context);
}

void GuildCliDeclineInvitation(uint32_t slot, uint32_t context) {
    SendInvitationAnswer(GUILD_CLI_DECLINE_INVITATION, slot, context);
}

void GuildCliTransact8(const char16_t* guildName, uint32_t context) {
    SendGuildInvite(INVITE_KIND_1, guildName, 3, context);
}

void GuildCliTransact9(const char16_t* guildName, uint32_t context) {
    SendGuildInvite(INVITE_KIND_2, guildName, 3, context);
}

void GuildCliTransact10(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_10, 3, name, context);
}

void GuildCliTransact11(uint32_t value, uint32_t context) {
    if (RankAbove(4, context))
        Packed(GUILD_CLI_TRANSACT_11, context).Word(value & 0xFFFF).Send();
}

void GuildCliTransact12(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_12, 3, name, context);
}

// Leaving the alliance is for a guild that does not lead it; the leader's window never
// offers it, so a refusal here says nothing.
void GuildCliTransact13(uint32_t context) {
    if (GuildCliGetAllianceLeaderGuildId() != GuildCliGetOwnGuildId())
        Packed(GUILD_CLI_TRANSACT_13, context).Send();
}

void GuildCliTransact15(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_15, 3, name, context);
}

void GuildCliTransact16(const char16_t* guildName, uint32_t context) {
    SendCancelInvite(INVITE_KIND_0, guildName, context);
}

void GuildCliTransact17(const char16_t* guildName, uint32_t context) {
    SendCancelInvite(INVITE_KIND_2, guildName, context);
}

void GuildCliSetMotd(const char16_t* text, uint32_t context) {
    if (RankAbove(3, context))
        Packed(GUILD_CLI_SET_MOTD, context).Text(text, GUILD_MOTD_CHARS).Send();
}

void GuildCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, GUILD_SEND_ROWS, nullptr, 0);
}

const MsgSendEntry* GuildCliSendDescs(unsigned* count) {
    *count = GUILD_SEND_ROWS;
    return SEND;
}

const MsgSendEntry* GuildCliRecvDescs(unsigned* count) {
    *count = 0;
    return nullptr;
}
