// The guild transactions: the own rank is checked first, and a refusal is reported to the
// guild window as a result without anything sent.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliint.h"

namespace {

// Invitation kinds of 179 and 189.
constexpr uint32_t INVITE_KIND_0 = 0, INVITE_KIND_1 = 1, INVITE_KIND_2 = 2;

// Layouts of the sent messages. The leading U32 is the caller's context; the message id is not
// listed as a field, although Packed writes it as the first word.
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
// Here the kind comes before the name, the reverse of s179; the two senders below follow their own
// layout.
NETCLI_DESC(s189, GUILD_CLI_CANCEL_INVITE, U32, U8, Str(GUILD_NAME_CHARS));

const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s177), NETCLI_ENTRY(s178), NETCLI_ENTRY(s179), NETCLI_ENTRY(s180),
    NETCLI_ENTRY(s181), NETCLI_ENTRY(s182), NETCLI_ENTRY(s183), NETCLI_ENTRY(s184),
    NETCLI_ENTRY(s185), NETCLI_ENTRY(s186), NETCLI_ENTRY(s187), NETCLI_ENTRY(s188),
    NETCLI_ENTRY(s189),
};
// GuildCliRegisterChannel and GuildCliSendDescs pass GUILD_SEND_ROWS on as the table's length, so
// a mismatch would drop rows or read past the end.
static_assert(sizeof(SEND) / sizeof(SEND[0]) == GUILD_SEND_ROWS);

// A packed record: the id and each scalar in a 32-bit slot, a string as its whole area.
class Packed {
public:
    // Starts the record with the id and the context, which each transaction carries; the fields
    // then have to be chained in the order of the message's layout.
    Packed(uint32_t id, uint32_t context) { Word(id).Word(context); }
    Packed& Word(uint32_t value) {
        // The old size is kept as an offset, not a pointer, because the resize may move the
        // buffer.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        StoreU32(m_bytes.data() + at, value);
        return *this;
    }
    // Takes 2 bytes for each of `chars` characters whatever the text's length, so 20 characters
    // fill 40 bytes. A null text is written as an empty one and keeps its full area.
    Packed& Text(const char16_t* text, uint32_t chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        NetCliStoreText(m_bytes.data() + at, text ? text : u"", chars);
        return *this;
    }
    // The key goes in as plain bytes, not as words.
    Packed& Key(const uint8_t key[GUILD_KEY_BYTES]) {
        m_bytes.insert(m_bytes.end(), key, key + GUILD_KEY_BYTES);
        return *this;
    }
    // Without a game connection the record is discarded, and no result is broadcast.
    void Send() const {
        if (MsgConn* conn = NetCliGetGameConnection())
            MsgSendPacked(conn, unsigned(m_bytes.size()), m_bytes.data());
    }

private:
    std::vector<uint8_t> m_bytes;
};

// The rank check of a transaction: false after reporting the refusal.
bool RankAbove(uint32_t rank, uint32_t context) {
    // The limit itself is refused: RankAbove(3, ...) lets rank 4 and higher through.
    if (GuildCliGetOwnRank() > rank)
        return true;
    // The refusal carries the caller's context, like a result from the server, so the window can
    // tell which request it answers.
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, context, GUILD_RESULT_RANK_TOO_LOW);
    return false;
}

// Shared by the transactions whose one field is a member name; minRankAbove is the highest rank
// still refused.
void SendName(uint32_t id, uint32_t minRankAbove, const char16_t* name, uint32_t context) {
    if (RankAbove(minRankAbove, context))
        Packed(id, context).Text(name, GUILD_MEMBER_NAME_CHARS).Send();
}

// Three public calls share this message and differ in the kind. The name goes before the kind, as
// s179 lays it out.
void SendGuildInvite(uint32_t kind, const char16_t* guildName, uint32_t minRankAbove,
                     uint32_t context) {
    if (RankAbove(minRankAbove, context))
        Packed(GUILD_CLI_INVITE_GUILD, context).Text(guildName, GUILD_NAME_CHARS).Word(kind).Send();
}

// Needs a rank above 3 for either kind of invitation it is used with.
void SendCancelInvite(uint32_t kind, const char16_t* guildName, uint32_t context) {
    if (RankAbove(3, context))
        Packed(GUILD_CLI_CANCEL_INVITE, context)
            .Word(kind)
            .Text(guildName, GUILD_NAME_CHARS)
            .Send();
}

// Turns the window's slot into the invitation's key and kind, which is what the message carries.
// The own rank is not checked, since the answer concerns another guild's invitation.
void SendInvitationAnswer(uint32_t id, uint32_t slot, uint32_t context) {
    const uint8_t* key = GuildCliGetInvitationKey(slot);
    // A slot without an invitation is answered locally, and nothing is sent.
    if (!key) {
        GuildCliBroadcast(UI_MSG_GUILD_RESULT, context, GUILD_RESULT_NO_INVITATION);
        return;
    }
    Packed(id, context).Key(key).Word(GuildCliGetInvitationKind(slot)).Send();
}

// Received. The cape is seven fields: five u8, a u16, a u8.
#define GUILD_CAPE U8, U8, U8, U8, U8, U16, U8
// Layouts of the received messages. The handlers read fields strictly in this order, so a changed
// layout needs the same change in its handler.
NETCLI_DESC(r277, GUILD_SRV_ALLIANCE_ADD, U16, Bytes(GUILD_KEY_BYTES), U8, U32);
NETCLI_DESC(r278, GUILD_SRV_ALLIANCE_REMOVE, Bytes(GUILD_KEY_BYTES));
NETCLI_DESC(r279, GUILD_SRV_JOINED, U16, Bytes(GUILD_KEY_BYTES), U8);
NETCLI_DESC(r280, GUILD_SRV_LEFT);
NETCLI_DESC(r281, GUILD_SRV_LOCATION_GUILD, U16, U8, U8, U32, Str(GUILD_NAME_CHARS),
            Str(GUILD_WIRE_TAG_CHARS), GUILD_CAPE);
NETCLI_DESC(r282, GUILD_SRV_LOCATIONS_DONE, U32, U8);
NETCLI_DESC(r283, GUILD_SRV_READY);
NETCLI_DESC(r284, GUILD_SRV_RANK, U8);
NETCLI_DESC(r285, GUILD_SRV_VALUE_C, U16, U32);
NETCLI_DESC(r286, GUILD_SRV_HISTORY_ADD, U32, Str(GUILD_TEXT_CHARS));
NETCLI_DESC(r287, GUILD_SRV_INFO, U16, Bytes(GUILD_KEY_BYTES), Str(GUILD_NAME_CHARS),
            Str(GUILD_WIRE_TAG_CHARS), U8, GUILD_CAPE, U8, U32, U8);
NETCLI_DESC(r288, GUILD_SRV_INFO_FULL, U16, Bytes(GUILD_KEY_BYTES), Str(GUILD_NAME_CHARS),
            Str(GUILD_WIRE_TAG_CHARS), U8, U8, GUILD_CAPE, U8, U32, U32, U32, U32, U8);
NETCLI_DESC(r289, GUILD_SRV_FACTION, U16, U8, U32);
NETCLI_DESC(r290, GUILD_SRV_INVITATION_ADD, Bytes(GUILD_KEY_BYTES), Str(GUILD_NAME_CHARS),
            Str(GUILD_WIRE_TAG_CHARS), Str(GUILD_MEMBER_NAME_CHARS), U32, U32, U8);
NETCLI_DESC(r291, GUILD_SRV_INVITATION_REMOVE, Bytes(GUILD_KEY_BYTES), U8);
NETCLI_DESC(r292, GUILD_SRV_VALUE_A, U16, U32);
NETCLI_DESC(r293, GUILD_SRV_STATUS, U16, U8);
NETCLI_DESC(r294, GUILD_SRV_MEMBER_ADD, Str(GUILD_MEMBER_NAME_CHARS), Str(GUILD_MEMBER_NAME_CHARS),
            Str(GUILD_MEMBER_NAME_CHARS), Str(GUILD_TEXT_CHARS), U32, U32, U32, U32, U8);
NETCLI_DESC(r295, GUILD_SRV_MEMBER_REMOVE, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(r296, GUILD_SRV_UPDATE_DISPLAY_NAME, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(r297, GUILD_SRV_UPDATE_APPLY, Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(r298, GUILD_SRV_UPDATE_TEXT, U32, Str(GUILD_TEXT_CHARS));
NETCLI_DESC(r299, GUILD_SRV_UPDATE_VALUES, U32, U32);
NETCLI_DESC(r300, GUILD_SRV_UPDATE_RANK, U8);
NETCLI_DESC(r301, GUILD_SRV_HALL, U16);
NETCLI_DESC(r302, GUILD_SRV_MOTD, Str(GUILD_MOTD_CHARS), Str(GUILD_MEMBER_NAME_CHARS));
NETCLI_DESC(r303, GUILD_SRV_VALUE_B, U16, U32);
NETCLI_DESC(r304, GUILD_SRV_RESET);
NETCLI_DESC(r305, GUILD_SRV_RESULT, U32, U8);
NETCLI_DESC(r306, GUILD_SRV_JOIN_VALUE, U32);
NETCLI_DESC(r307, GUILD_SRV_307);
#undef GUILD_CAPE

// Null until GuildCliSetCharacterNameSource is called; CharacterName then answers null.
const char16_t* (*s_characterName)() = nullptr;

// Asks the source each time, so joining and leaving use the name as it is when the message
// arrives.
const char16_t* CharacterName() {
    return s_characterName ? s_characterName() : nullptr;
}

// GUILD_CAPE_WORDS has to equal the field count of GUILD_CAPE: reading more or fewer words would
// shift each field after the cape.
void ReadCape(netclidesc::Reader& in, uint32_t cape[GUILD_CAPE_WORDS]) {
    for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
        cape[i] = in.Word();
}

// A single guild value; the step announces it.
void SetValue(const uint8_t* record, GuildCliValue which) {
    netclidesc::Reader in(record);
    // Read in a statement of its own because C++ leaves the order of argument evaluation open; two
    // reads inside one call could swap id and value.
    const uint32_t guildId = in.Word();
    GuildCliSetGuildValue(guildId, which, in.Word());
}

// Every handler keeps the connection: what does not fit is logged by the step and dropped.
int OnAllianceAdd(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // Id, key and kind are read one by one, leaving a single read inside the call, so the order of
    // the fields is certain.
    const uint32_t guildId = in.Word();
    const uint8_t* key = in.Bytes(GUILD_KEY_BYTES);
    const uint32_t kind = in.Word();
    GuildCliAllianceReceived(guildId, key, kind, in.Word());
    return 1;
}

int OnAllianceRemove(const uint8_t* record, void*) {
    GuildCliAllianceRemove(netclidesc::Reader(record).Bytes(GUILD_KEY_BYTES));
    return 1;
}

// Passes on the guild id, its key and the own rank. GuildCliJoined refuses a guild that was not
// described before.
int OnJoined(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    const uint32_t guildId = in.Word();
    const uint8_t* key = in.Bytes(GUILD_KEY_BYTES);
    GuildCliJoined(guildId, key, in.Word(), CharacterName());
    return 1;
}

// The message has no fields, so the record is not read.
int OnLeft(const uint8_t*, void*) {
    GuildCliLeft(CharacterName());
    return 1;
}

int OnLocationGuild(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // Zeroed first, then filled in the order of r281: mission, value, side, second value, name,
    // tag and cape.
    GuildCliLocationGuild entry{};
    entry.missionId = in.Word();
    entry.value = in.Word();
    entry.side = in.Word();
    entry.value2 = in.Word();
    // The string returned by Text is a temporary that lives until the end of this statement, long
    // enough for the copy.
    GuildCliCopyText(entry.name, in.Text(GUILD_NAME_CHARS).c_str(), GUILD_NAME_CHARS);
    // Read with the width the tag has on the wire, but copied with the limit of the field it goes
    // to. Reading with the wrong width would misplace the cape that follows.
    GuildCliCopyText(entry.tag, in.Text(GUILD_WIRE_TAG_CHARS).c_str(), GUILD_TAG_CHARS);
    ReadCape(in, entry.cape);
    GuildCliLocationAdd(entry);
    return 1;
}

int OnLocationsDone(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // The read still has to happen, as it moves the reader on to the field that is used.
    in.Word(); // not used
    GuildCliLocationsComplete(in.Word());
    return 1;
}

int OnReady(const uint8_t*, void*) {
    GuildCliSetReady();
    return 1;
}

int OnRank(const uint8_t* record, void*) {
    GuildCliSetOwnRank(netclidesc::Reader(record).Word());
    return 1;
}

int OnValueC(const uint8_t* record, void*) {
    SetValue(record, GuildCliValue::C);
    return 1;
}

// The value comes before the text on the wire and is read first for that reason.
int OnHistoryAdd(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    const uint32_t value = in.Word();
    GuildCliHistoryAdd(value, in.Text(GUILD_TEXT_CHARS).c_str());
    return 1;
}

// 287 and 288 share their head; 288 adds value D after the status and values C, B, A
// after the faction.
void GuildInfo(const uint8_t* record, bool full) {
    netclidesc::Reader in(record);
    GuildCliGuildInfo info;
    info.full = full;
    info.guildId = in.Word();
    std::memcpy(info.key, in.Bytes(GUILD_KEY_BYTES), GUILD_KEY_BYTES);
    // info keeps only pointers to the texts, so both strings stay in locals that live until
    // GuildCliGuildInfoReceived returns.
    const std::u16string name = in.Text(GUILD_NAME_CHARS);
    const std::u16string tag = in.Text(GUILD_WIRE_TAG_CHARS);
    info.name = name.c_str();
    info.tag = tag.c_str();
    info.status = in.Word();
    // Value D sits between the status and the cape in the full message; reading it in a short one
    // would take the cape's first word instead.
    if (full)
        info.valueD = in.Word();
    ReadCape(in, info.cape);
    info.faction = in.Word();
    info.factionValue = in.Word();
    if (full) {
        // The wire order is C, B, A, the reverse of the names, so these lines must not be sorted.
        info.valueC = in.Word();
        info.valueB = in.Word();
        info.valueA = in.Word();
    }
    // Keeps the two bits the guild table knows: 7 would become 3.
    info.infoFlags = in.Word() & 3;
    GuildCliGuildInfoReceived(info);
}

int OnInfo(const uint8_t* record, void*) {
    GuildInfo(record, false);
    return 1;
}

int OnInfoFull(const uint8_t* record, void*) {
    GuildInfo(record, true);
    return 1;
}

// Three words in a row, each read into a local so that id, faction and value cannot change places.
int OnFaction(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    const uint32_t guildId = in.Word();
    const uint32_t faction = in.Word();
    const uint32_t value = in.Word();
    GuildCliSetGuildFaction(guildId, faction, value);
    return 1;
}

int OnInvitationAdd(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // Starts zeroed and is filled by copies, so nothing in it points at the record once the
    // handler ends.
    GuildCliInvitation invitation{};
    std::memcpy(invitation.key, in.Bytes(GUILD_KEY_BYTES), GUILD_KEY_BYTES);
    GuildCliCopyText(invitation.guildName, in.Text(GUILD_NAME_CHARS).c_str(), GUILD_NAME_CHARS);
    GuildCliCopyText(invitation.tag, in.Text(GUILD_WIRE_TAG_CHARS).c_str(), GUILD_TAG_CHARS);
    // Read as a member name of full wire width, then copied with the invitation's own limit for
    // the inviter.
    GuildCliCopyText(invitation.inviter, in.Text(GUILD_MEMBER_NAME_CHARS).c_str(),
                     GUILD_INVITER_CHARS);
    invitation.value1 = in.Word();
    invitation.value2 = in.Word();
    invitation.kind = in.Word();
    // The step decides whether the invitation is taken; a refusal is logged, and the connection
    // goes on.
    if (!GuildCliInvitationReceived(invitation))
        LogMsg(2, u"Guild: invitation of kind %u dropped", invitation.kind);
    return 1;
}

// The key and the kind together pick the invitation, as one guild may have invited with different
// kinds.
int OnInvitationRemove(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    const uint8_t* key = in.Bytes(GUILD_KEY_BYTES);
    GuildCliInvitationRemoveByKey(key, in.Word());
    return 1;
}

int OnValueA(const uint8_t* record, void*) {
    SetValue(record, GuildCliValue::A);
    return 1;
}

int OnStatus(const uint8_t* record, void*) {
    SetValue(record, GuildCliValue::STATUS);
    return 1;
}

int OnMemberAdd(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // The four texts stay in locals because GuildCliMemberInfo takes pointers, which must hold
    // until GuildCliMemberAdd returns.
    const std::u16string memberName = in.Text(GUILD_MEMBER_NAME_CHARS);
    const std::u16string displayName = in.Text(GUILD_MEMBER_NAME_CHARS);
    const std::u16string secondName = in.Text(GUILD_MEMBER_NAME_CHARS);
    const std::u16string text = in.Text(GUILD_TEXT_CHARS);
    GuildCliMemberInfo info;
    info.memberName = memberName.c_str();
    info.displayName = displayName.c_str();
    info.secondName = secondName.c_str();
    info.text = text.c_str();
    // The first of the four 32-bit fields is skipped; the next three are values A, B and C,
    // followed by the rank.
    in.Word(); // not used
    info.valueA = in.Word();
    info.valueB = in.Word();
    info.valueC = in.Word();
    info.rank = in.Word();
    GuildCliMemberAdd(info);
    return 1;
}

int OnMemberRemove(const uint8_t* record, void*) {
    GuildCliMemberRemove(netclidesc::Reader(record).Text(GUILD_MEMBER_NAME_CHARS).c_str());
    return 1;
}

int OnUpdateDisplayName(const uint8_t* record, void*) {
    // Changes to a member arrive in pieces. Messages 296, 298, 299 and 300 each fill part of one
    // shared staged update and set its flag, without naming the member; 297 then names the member
    // the collected parts are for.
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    GuildCliCopyText(update.displayName,
                     netclidesc::Reader(record).Text(GUILD_MEMBER_NAME_CHARS).c_str(),
                     GUILD_MEMBER_NAME_CHARS);
    update.flags |= GUILD_UPDATE_DISPLAY_NAME;
    return 1;
}

// Ends the sequence of staged parts, so it has to be handled after them: the name given here is
// what ties them to a member.
int OnUpdateApply(const uint8_t* record, void*) {
    GuildCliMemberApplyUpdate(netclidesc::Reader(record).Text(GUILD_MEMBER_NAME_CHARS).c_str());
    return 1;
}

int OnUpdateText(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // Stepped over to reach the text.
    in.Word(); // not used
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    GuildCliCopyText(update.text, in.Text(GUILD_TEXT_CHARS).c_str(), GUILD_TEXT_CHARS);
    update.flags |= GUILD_UPDATE_TEXT;
    return 1;
}

int OnUpdateValues(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    // The message carries values A and C; there is no value B in it, and the staged one is left
    // alone.
    update.valueA = in.Word();
    update.valueC = in.Word();
    update.flags |= GUILD_UPDATE_VALUES;
    return 1;
}

int OnUpdateRank(const uint8_t* record, void*) {
    const uint32_t rank = netclidesc::Reader(record).Word();
    // GUILD_RANKS itself is already out of range. A refused rank leaves the staged update and its
    // flags as they were, so the other parts can still be applied.
    if (rank >= GUILD_RANKS) {
        LogMsg(2, u"Guild: member rank %u refused", rank);
        return 1;
    }
    GuildCliMemberUpdate& update = GuildCliStagedUpdate();
    update.rank = rank;
    update.flags |= GUILD_UPDATE_RANK;
    return 1;
}

int OnHall(const uint8_t* record, void*) {
    GuildCliSetHallMission(netclidesc::Reader(record).Word());
    return 1;
}

int OnMotd(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    // The text comes first and is held in a local; the author's name is then the only read inside
    // the call, and its temporary lasts until the call returns.
    const std::u16string text = in.Text(GUILD_MOTD_CHARS);
    GuildCliMotdReceived(text.c_str(), in.Text(GUILD_MEMBER_NAME_CHARS).c_str());
    return 1;
}

int OnValueB(const uint8_t* record, void*) {
    SetValue(record, GuildCliValue::B);
    return 1;
}

int OnReset(const uint8_t*, void*) {
    GuildCliGuildReset();
    return 1;
}

int OnResult(const uint8_t* record, void*) {
    netclidesc::Reader in(record);
    const uint32_t context = in.Word();
    // The server's results use the same UI message as local refusals, with the context given back,
    // so the window needs one handler for both.
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, context, in.Word());
    return 1;
}

int OnJoinValue(const uint8_t* record, void*) {
    GuildCliSetJoinValue(netclidesc::Reader(record).Word());
    return 1;
}

int On307(const uint8_t*, void*) {
    GuildCliBroadcast(UI_MSG_GUILD_307);
    return 1;
}

// Pairs each received layout with its handler. A new message needs a row here, one in RECV_DESCS
// and a higher GUILD_RECV_ROWS.
const MsgRecvEntry RECV_TABLE[] = {
    NETCLI_RECV(r277, OnAllianceAdd),
    NETCLI_RECV(r278, OnAllianceRemove),
    NETCLI_RECV(r279, OnJoined),
    NETCLI_RECV(r280, OnLeft),
    NETCLI_RECV(r281, OnLocationGuild),
    NETCLI_RECV(r282, OnLocationsDone),
    NETCLI_RECV(r283, OnReady),
    NETCLI_RECV(r284, OnRank),
    NETCLI_RECV(r285, OnValueC),
    NETCLI_RECV(r286, OnHistoryAdd),
    NETCLI_RECV(r287, OnInfo),
    NETCLI_RECV(r288, OnInfoFull),
    NETCLI_RECV(r289, OnFaction),
    NETCLI_RECV(r290, OnInvitationAdd),
    NETCLI_RECV(r291, OnInvitationRemove),
    NETCLI_RECV(r292, OnValueA),
    NETCLI_RECV(r293, OnStatus),
    NETCLI_RECV(r294, OnMemberAdd),
    NETCLI_RECV(r295, OnMemberRemove),
    NETCLI_RECV(r296, OnUpdateDisplayName),
    NETCLI_RECV(r297, OnUpdateApply),
    NETCLI_RECV(r298, OnUpdateText),
    NETCLI_RECV(r299, OnUpdateValues),
    NETCLI_RECV(r300, OnUpdateRank),
    NETCLI_RECV(r301, OnHall),
    NETCLI_RECV(r302, OnMotd),
    NETCLI_RECV(r303, OnValueB),
    NETCLI_RECV(r304, OnReset),
    NETCLI_RECV(r305, OnResult),
    NETCLI_RECV(r306, OnJoinValue),
    NETCLI_RECV(r307, On307),
};
// Registration passes GUILD_RECV_ROWS as the length of this table, so the two have to agree.
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == GUILD_RECV_ROWS);

// The same layouts in the same order as RECV_TABLE but without handlers, for callers that need
// only the descriptions.
const MsgSendEntry RECV_DESCS[] = {
    NETCLI_ENTRY(r277), NETCLI_ENTRY(r278), NETCLI_ENTRY(r279), NETCLI_ENTRY(r280),
    NETCLI_ENTRY(r281), NETCLI_ENTRY(r282), NETCLI_ENTRY(r283), NETCLI_ENTRY(r284),
    NETCLI_ENTRY(r285), NETCLI_ENTRY(r286), NETCLI_ENTRY(r287), NETCLI_ENTRY(r288),
    NETCLI_ENTRY(r289), NETCLI_ENTRY(r290), NETCLI_ENTRY(r291), NETCLI_ENTRY(r292),
    NETCLI_ENTRY(r293), NETCLI_ENTRY(r294), NETCLI_ENTRY(r295), NETCLI_ENTRY(r296),
    NETCLI_ENTRY(r297), NETCLI_ENTRY(r298), NETCLI_ENTRY(r299), NETCLI_ENTRY(r300),
    NETCLI_ENTRY(r301), NETCLI_ENTRY(r302), NETCLI_ENTRY(r303), NETCLI_ENTRY(r304),
    NETCLI_ENTRY(r305), NETCLI_ENTRY(r306), NETCLI_ENTRY(r307),
};
static_assert(sizeof(RECV_DESCS) / sizeof(RECV_DESCS[0]) == GUILD_RECV_ROWS);

} // namespace

// Needs a rank above 4, so 4 is refused with GUILD_RESULT_RANK_TOO_LOW and nothing is sent.
void GuildCliTransact0(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_0, 4, name, context);
}

void GuildCliTransact1(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_1, 4, name, context);
}

// No rank is checked here: the request goes out whenever there is a game connection.
void GuildCliTransact2(uint32_t context) {
    Packed(GUILD_CLI_TRANSACT_2, context).Send();
}

void GuildCliAcceptInvitation(uint32_t slot, uint32_t context) {
    SendInvitationAnswer(GUILD_CLI_ACCEPT_INVITATION, slot, context);
}

// Sends an invitation of kind 0, which needs a rank above 4; kinds 1 and 2 below ask for a rank
// above 3.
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
    // The field is a U16 in s183, so the value is cut to its low 16 bits: 0x12345 is sent as
    // 0x2345.
    if (RankAbove(4, context))
        Packed(GUILD_CLI_TRANSACT_11, context).Word(value & 0xFFFF).Send();
}

void GuildCliTransact12(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_12, 3, name, context);
}

// Leaving the alliance is for a guild that does not lead it; the leader's window never
// offers it, so a refusal here says nothing.
void GuildCliTransact13(uint32_t context) {
    // With no leader listed, the own entry makes the own guild the leader, so a guild without an
    // alliance sends nothing. The same holds without a guild, where both ids are 0.
    if (GuildCliGetAllianceLeaderGuildId() != GuildCliGetOwnGuildId())
        Packed(GUILD_CLI_TRANSACT_13, context).Send();
}

void GuildCliTransact15(const char16_t* name, uint32_t context) {
    SendName(GUILD_CLI_TRANSACT_15, 3, name, context);
}

// Withdraws an invitation of the kind GuildCliTransact5 sends. Sending one needs a rank above 4,
// withdrawing it a rank above 3.
void GuildCliTransact16(const char16_t* guildName, uint32_t context) {
    SendCancelInvite(INVITE_KIND_0, guildName, context);
}

// The counterpart of GuildCliTransact9, for kind 2.
void GuildCliTransact17(const char16_t* guildName, uint32_t context) {
    SendCancelInvite(INVITE_KIND_2, guildName, context);
}

void GuildCliSetMotd(const char16_t* text, uint32_t context) {
    // The text takes its full GUILD_MOTD_CHARS area in the record, however short it is.
    if (RankAbove(3, context))
        Packed(GUILD_CLI_SET_MOTD, context).Text(text, GUILD_MOTD_CHARS).Send();
}

// Hands over both tables; they have static storage, so they stay valid for as long as the channel
// may use them.
void GuildCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, GUILD_SEND_ROWS, RECV_TABLE, GUILD_RECV_ROWS);
}

// The function is stored and called later, on each join and leave, so it must stay callable; null
// turns the name off again.
void GuildCliSetCharacterNameSource(const char16_t* (*source)()) {
    s_characterName = source;
}

// `count` is written without a test and must not be null. The rows belong to this module and must
// not be freed.
const MsgSendEntry* GuildCliSendDescs(unsigned* count) {
    *count = GUILD_SEND_ROWS;
    return SEND;
}

// Follows the same contract as GuildCliSendDescs, and returns the table without handlers.
const MsgSendEntry* GuildCliRecvDescs(unsigned* count) {
    *count = GUILD_RECV_ROWS;
    return RECV_DESCS;
}
