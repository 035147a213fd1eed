// Tournaments the server lists, the player's party entries in them, and the matches of their
// rounds. A batch (366 ... 367) fills the hidden table and then shows it whole; outside one
// the shown table is filled in place. A notice of the next start that concerns the player's
// party is recomputed whenever any of it changes.
#include <algorithm>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Tournament ids index the tables directly.
constexpr uint32_t TOURN_IDS = 0x10000;
// Applies to a round already held: asking again sooner than this sends nothing and hands the
// caller the milliseconds elapsed.
constexpr uint32_t ROUND_REQUEST_WAIT_MS = 2000;
// Compared with >=, so a round touched 60000 ms ago still counts as fresh and one touched 60001 ms
// ago is stale.
constexpr uint32_t ROUND_STALE_MS = 60001;
// One more than is kept: the handlers cut to TOURN_NAME_CHARS - 1, so 31 characters remain. The
// tag limit works the same way and keeps 4, turning "TAGXY" into "TAGX".
constexpr unsigned TOURN_NAME_CHARS = 32;
constexpr unsigned TOURN_TAG_CHARS = 5;
// Entry states a notice is given for: 1, 4, 6-12.
constexpr uint32_t NOTICE_STATES = 0x1FD2;
constexpr uint32_t MISSION_TYPE_BATTLE_OUTPOST = 4;
constexpr uint32_t MISSION_TYPE_TOURN_OUTPOST = 15;

constexpr uint32_t STRING_NOTICE_ENTERED = 63053;
constexpr uint32_t STRING_NOTICE_WAITING = 59885;
constexpr uint32_t STRING_NOTICE_JOIN = 61782;
constexpr uint32_t STRING_NOTICE_KIND3 = 59901;
constexpr uint32_t STRING_NOTICE_KIND1 = 59884;

MissionTournamentTable& Shown() {
    return MissionCliCtx().tournaments[MissionCliCtx().tournamentShown];
}

// During a batch this is the other of the two tables, 1 - shown; otherwise it is the shown one.
// Handlers that change tournaments go through it and so need no batch check of their own.
MissionTournamentTable& Filling() {
    const unsigned shown = MissionCliCtx().tournamentShown;
    return MissionCliCtx().tournaments[MissionCliCtx().tournamentBatching ? 1 - shown : shown];
}

// Null both for an id past the end and for an empty slot: byId is sparse and grows only when a
// higher id is stored.
MissionTournament* Find(MissionTournamentTable& table, uint32_t id) {
    return id < table.byId.size() ? table.byId[id].get() : nullptr;
}

// Destroys the tournaments together with their rounds, so pointers given out by the getters end
// here. The count is kept by hand and has to be reset with the slots.
void ClearTable(MissionTournamentTable* table) {
    table->byId.clear();
    table->count = 0;
}

// Stays silent during a batch because the shown table has not changed yet; the end of the batch
// sends the one broadcast.
void Announce() {
    if (!MissionCliCtx().tournamentBatching)
        MissionCliBroadcast(UI_MSG_MISSION_TOURNAMENTS, nullptr, nullptr);
}

void AnnounceBattles() {
    MissionCliPartyGet().battlesChanged();
}

// A tournament can have several entries in the list. The first in list order is the one that
// updates, the notice and the value getter work on.
MissionTournamentParty* FirstParty(uint32_t tournamentId) {
    for (const auto& party : MissionCliCtx().tournamentParties) {
        if (party->tournamentId == tournamentId)
            return party.get();
    }
    return nullptr;
}

// The entry leaves its place to the last one.
void RemoveParty(size_t at) {
    // Constant time, but list order is not kept: removing the first of A, B, C leaves C, B.
    // Removing the last entry moves it onto itself, which unique_ptr tolerates, and pop_back then
    // destroys it.
    auto& parties = MissionCliCtx().tournamentParties;
    parties[at] = std::move(parties.back());
    parties.pop_back();
}

bool RemoveFirstParty(uint32_t tournamentId) {
    auto& parties = MissionCliCtx().tournamentParties;
    for (size_t i = 0; i < parties.size(); ++i) {
        if (parties[i]->tournamentId == tournamentId) {
            RemoveParty(i);
            return true;
        }
    }
    return false;
}

// Kind 1 fits only battle outposts and kind 0 only tournament outposts; any other kind fits both.
bool MapKindFits(uint32_t mapKind, uint32_t missionType) {
    if (mapKind == 1)
        return missionType == MISSION_TYPE_BATTLE_OUTPOST;
    if (mapKind == 0)
        return missionType == MISSION_TYPE_TOURN_OUTPOST;
    return true;
}

const char16_t* Description(const MissionCliTournament& t) {
    return ConstTournamentEncodeDescription(t.fields[TOURN_FIELD_DESCRIPTION],
                                            t.fields[TOURN_FIELD_ROUNDS],
                                            t.fields[TOURN_FIELD_ROUND]);
}

// The notice text and kind for the entry, or null when the tournament's kind gives none.
const char16_t* NoticeText(const MissionCliTournament& t, const MissionTournamentParty& party,
                           uint32_t* kind) {
    const char16_t* name = TextEncode(t.fields[TOURN_FIELD_NAME]);
    const uint32_t a = t.fields[TOURN_FIELD_NUMBER_A];
    const uint32_t b = t.fields[TOURN_FIELD_NUMBER_B];
    // kind is written only in the cases that return a text, so the caller must test the text
    // before using it.
    switch (t.fields[TOURN_FIELD_NOTICE]) {
    case 2: {
        // The default is the call to join. State 1 turns it into the entered text, and only
        // failing that does the party's own entering state select the waiting text.
        uint32_t stringId = STRING_NOTICE_JOIN;
        *kind = 5;
        if (party.state == 1) {
            stringId = STRING_NOTICE_ENTERED;
            *kind = 4;
        } else if (MissionCliPartyGet().isEnteringOrServerBit()) {
            stringId = STRING_NOTICE_WAITING;
            *kind = MissionCliPartyGet().isEntering() && MissionCliPartyGet().testFlag7() ? 6 : 4;
        }
        return TextEncodeParams(stringId, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b,
                                TEXT_PARAM_CODED1, name, TEXT_PARAM_STR1, party.name.c_str(),
                                TEXT_PARAM_CODED1 + 1, Description(t), 0);
    }
    case 3:
        *kind = 4;
        return TextEncodeParams(STRING_NOTICE_KIND3, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1,
                                Description(t), TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, 0);
    case 1:
        *kind = 4;
        return TextEncodeParams(STRING_NOTICE_KIND1, TEXT_PARAM_CODED1, name, 0);
    default:
        return nullptr;
    }
}

// Scans the shown table for the nearest start among tournaments the party has an entry in, and
// broadcasts it. Handlers call it after their change is stored, since it works from the current
// tables and entries alone.
void Notice() {
    MissionCliContext& context = MissionCliCtx();
    const uint32_t type = MissionCliGetMissionType();
    if (context.tournamentBatching || !Shown().count ||
        (type != MISSION_TYPE_BATTLE_OUTPOST && type != MISSION_TYPE_TOURN_OUTPOST))
        return;
    const uint32_t now = TimeGetSeconds();
    MissionCliTournNoticeMsg best = {nullptr, 0, 0, 0};
    for (const auto& t : Shown().byId) {
        if (!t)
            continue;
        const MissionTournamentParty* party = FirstParty(t->id);
        // The state is checked against 32 before the shift, because shifting a 32-bit value by 32
        // or more is undefined. State 4 passes, as bit 4 of 0x1FD2 is set; state 2 does not.
        if (!party || !MapKindFits(t->fields[TOURN_FIELD_MAP_KIND], type) || party->state >= 32 ||
            !(NOTICE_STATES >> party->state & 1))
            continue;
        // The start is an offset from baseTime: a tournament received with 20 seconds elapsed and
        // an offset of 300 has 280 seconds left. A start already past counts as 0 instead of
        // wrapping around.
        const uint32_t start = t->baseTime + t->fields[TOURN_FIELD_START];
        const uint32_t left = start > now ? start - now : 0;
        // On a tie the earlier one stays, which is the lower id because the table is walked in id
        // order.
        if (best.text && left >= best.secondsLeft)
            continue;
        uint32_t kind = 0;
        // A tournament whose kind gives no text leaves the best candidate so far in place, even if
        // it starts sooner.
        if (const char16_t* text = NoticeText(*t, *party, &kind))
            best = {text, kind, t->id, left};
    }
    if (best.text) {
        MissionCliBroadcast(UI_MSG_MISSION_TOURN_NOTICE, &best, nullptr);
        context.tournamentNoticeFlags |= MISSION_TOURN_NOTICE_SHOWN;
        return;
    }
    // The empty notice goes out only if one was shown before, so repeated calls without a
    // candidate broadcast the clearing once.
    if (context.tournamentNoticeFlags & MISSION_TOURN_NOTICE_SHOWN) {
        const MissionCliTournNoticeMsg none = {nullptr, 0, 0, 0};
        MissionCliBroadcast(UI_MSG_MISSION_TOURN_NOTICE, &none, nullptr);
        context.tournamentNoticeFlags &= ~MISSION_TOURN_NOTICE_SHOWN;
    }
}

std::unique_ptr<MissionTournament> ReadTournament(const uint8_t* record) {
    Reader reader(record);
    auto t = std::make_unique<MissionTournament>();
    // Fields keep the numbers they have in the message, which start at 1; slot 0 is not read from
    // the record.
    for (unsigned field = 1; field < MISSION_TOURN_FIELDS; ++field)
        t->fields[field] = reader.Word();
    // The record carries these two in the opposite order to their slots.
    std::swap(t->fields[20], t->fields[21]);
    // Field 5 arrives as seconds already elapsed. It is turned into a fixed base time on the local
    // clock, so the time left can be worked out at any later moment, and is then zeroed.
    t->baseTime = TimeGetSeconds() - t->fields[5];
    t->fields[5] = 0;
    t->id = t->fields[TOURN_FIELD_ID];
    t->state = t->fields[TOURN_FIELD_STATE];
    return t;
}

// Bounds the growth of byId: without this check, one large id would make the resize below allocate
// a slot for every id under it.
bool IdFits(uint32_t id) {
    if (id < TOURN_IDS)
        return true;
    LogMsgA(2, "Tournament id %u is past the table: ignored.", id);
    return false;
}

// Shared by add and replace, which differ only in whether the id must already be present. It
// returns 1 for ignored records too.
int StoreTournament(const uint8_t* record, bool mustExist) {
    std::unique_ptr<MissionTournament> t = ReadTournament(record);
    const uint32_t id = t->id;
    if (!IdFits(id))
        return 1;
    MissionTournamentTable& table = Filling();
    if (mustExist && !Find(table, id)) {
        LogMsgA(2, "Tournament %u replaced without a record: ignored.", id);
        return 1;
    }
    // Storing id 7 in an empty table makes eight slots, of which the first seven stay null.
    if (id >= table.byId.size())
        table.byId.resize(id + 1);
    // Only a slot that was empty raises the count, so adding an id twice or replacing it leaves
    // the count right.
    if (!table.byId[id])
        ++table.count;
    // The former tournament is destroyed here with its rounds; the new one starts without any
    // until round messages arrive.
    table.byId[id] = std::move(t);
    Announce();
    Notice();
    return 1;
}

// Looks in the table being filled, so during a batch a tournament that is only in the shown table
// counts as absent.
MissionTournament* Existing(uint32_t id, uint32_t message) {
    MissionTournament* t = IdFits(id) ? Find(Filling(), id) : nullptr;
    if (!t)
        LogMsgA(2, "Message %u for absent tournament %u: ignored.", message, id);
    return t;
}

// Expects the reader to stand just past the tournament id, and overwrites the value, state and
// name in record order.
void ReadParty(Reader* reader, MissionTournamentParty* party) {
    party->value = reader->Word();
    party->state = reader->Word();
    party->name = reader->Text(MISSION_TOURN_NAME_CHARS).substr(0, TOURN_NAME_CHARS - 1);
}

} // namespace

void MissionCliTournClear(MissionCliContext* context) {
    for (MissionTournamentTable& table : context->tournaments)
        ClearTable(&table);
    context->tournamentShown = 0;
    context->tournamentBatching = false;
    context->tournamentParties.clear();
    context->pendingMatches.clear();
    context->tournamentNoticeFlags = 0;
}

int MissionCliOnTournBatchBegin(const uint8_t*, void*) {
    // A second begin restarts the batch.
    MissionCliCtx().tournamentBatching = true;
    // The batch flag has to be set before this, or Filling() would return the shown table and
    // empty what is on display.
    ClearTable(&Filling());
    MissionCliCtx().tournamentParties.clear();
    return 1;
}

int MissionCliOnTournBatchEnd(const uint8_t*, void*) {
    MissionCliContext& context = MissionCliCtx();
    if (!context.tournamentBatching) {
        LogMsgA(2, "Tournament batch ended without one: ignored.");
        return 1;
    }
    // The old table is emptied while the index still points at it, and the flip then shows the
    // filled one. The emptied table is the one the next batch fills.
    ClearTable(&Shown());
    context.tournamentShown = 1 - context.tournamentShown;
    // Has to precede Notice(), which returns at once while a batch is open.
    context.tournamentBatching = false;
    AnnounceBattles();
    MissionCliBroadcast(UI_MSG_MISSION_TOURNAMENTS, nullptr, nullptr);
    Notice();
    return 1;
}

int MissionCliOnTournAdd(const uint8_t* record, void*) {
    return StoreTournament(record, false);
}

int MissionCliOnTournReplace(const uint8_t* record, void*) {
    return StoreTournament(record, true);
}

int MissionCliOnTournRemove(const uint8_t* record, void*) {
    const uint32_t id = Reader(record).Word();
    // The party entry goes even if the tournament itself turns out to be absent below.
    if (RemoveFirstParty(id)) {
        AnnounceBattles();
        Notice();
    }
    if (!Existing(id, MISSION_SRV_TOURN_REMOVE))
        return 1;
    MissionTournamentTable& table = Filling();
    table.byId[id].reset();
    --table.count;
    Announce();
    return 1;
}

int MissionCliOnTournFreeRounds(const uint8_t* record, void*) {
    const uint32_t id = Reader(record).Word();
    MissionTournament* t = Existing(id, MISSION_SRV_TOURN_FREE_ROUNDS);
    if (!t)
        return 1;
    // The tournament stays listed; only its rounds and the party's first entry in it are dropped.
    t->rounds.clear();
    if (RemoveFirstParty(id))
        AnnounceBattles();
    Announce();
    Notice();
    return 1;
}

int MissionCliOnTournPartyAdd(const uint8_t* record, void*) {
    Reader reader(record);
    auto party = std::make_unique<MissionTournamentParty>();
    party->tournamentId = reader.Word();
    ReadParty(&reader, party.get());
    MissionCliCtx().tournamentParties.push_back(std::move(party));
    AnnounceBattles();
    Notice();
    return 1;
}

int MissionCliOnTournPartyRemove(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t id = reader.Word();
    const uint32_t value = reader.Word();
    auto& parties = MissionCliCtx().tournamentParties;
    for (size_t i = 0; i < parties.size(); ++i) {
        // A value of 0 matches whichever entry of the tournament comes first; otherwise the value
        // has to match as well.
        if (parties[i]->tournamentId == id && (!value || parties[i]->value == value)) {
            RemoveParty(i);
            break;
        }
    }
    AnnounceBattles();
    Notice();
    return 1;
}

int MissionCliOnTournPartyUpdate(const uint8_t* record, void*) {
    Reader reader(record);
    MissionTournamentParty* party = FirstParty(reader.Word());
    if (!party)
        return 1;
    ReadParty(&reader, party);
    AnnounceBattles();
    Notice();
    return 1;
}

int MissionCliOnTournMatch(const uint8_t* record, void*) {
    Reader reader(record);
    auto match = std::make_unique<MissionCliTournamentMatch>();
    uint32_t* v = match->values;
    v[0] = reader.Word();
    match->name = reader.Text(MISSION_TOURN_NAME_CHARS).substr(0, TOURN_NAME_CHARS - 1);
    match->tag = reader.Text(MISSION_TOURN_TAG_CHARS).substr(0, TOURN_TAG_CHARS - 1);
    // The name and tag sit between values 0 and 1 in the record, so value i comes from message
    // field i + 3: value 6 from field 9, value 12 from field 15.
    for (unsigned i = 1; i < MISSION_TOURN_MATCH_VALUES; ++i)
        v[i] = reader.Word();
    // The message's fourth field: 0xFFFF stands for none.
    if (v[1] == 0xFFFF)
        v[1] = uint32_t(-1);
    std::swap(v[6], v[7]);   // fields 9 and 10
    std::swap(v[12], v[13]); // fields 15 and 16
    // Match records do not name their tournament or round. They collect here until the next round
    // message claims them all.
    MissionCliCtx().pendingMatches.push_back(std::move(match));
    return 1;
}

int MissionCliOnTournRound(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t id = reader.Word();
    const uint32_t roundIndex = reader.Word();
    const uint32_t value = reader.Word();
    MissionCliContext& context = MissionCliCtx();
    MissionTournament* t = IdFits(id) ? Find(Filling(), id) : nullptr;
    if (!t) {
        // Without this the orphaned matches would be claimed by the next round that does have a
        // tournament.
        context.pendingMatches.clear();
        return 1;
    }
    // Rounds may arrive in any order: index 2 on a tournament without rounds makes three slots and
    // leaves 0 and 1 null.
    if (roundIndex >= t->rounds.size())
        t->rounds.resize(roundIndex + 1);
    if (!t->rounds[roundIndex])
        t->rounds[roundIndex] = std::make_unique<MissionTournamentRound>();
    MissionTournamentRound& round = *t->rounds[roundIndex];
    // Arrival counts as a request, so the wait in MissionCliRequestRound also runs from here.
    round.requestTime = TimeGetMs();
    round.value = value;
    round.matches = std::move(context.pendingMatches);
    // A moved-from vector is only promised to be in a valid state, so it is emptied explicitly
    // before the next matches are collected.
    context.pendingMatches.clear();
    // Numbers start at 1 in order of arrival, while MissionCliGetTournamentMatch takes an index
    // from 0.
    uint32_t number = 0;
    for (const auto& match : round.matches)
        match->number = ++number;
    MissionCliBroadcastWords(UI_MSG_MISSION_TOURN_ROUND, {id, roundIndex});
    return 1;
}

// The tournament still belongs to the table: the pointer ends when the id is replaced or removed,
// or when its table is cleared.
const MissionCliTournament* MissionCliGetTournament(uint32_t id) {
    return Find(Shown(), id);
}

// Start with a cursor of 0. Each call skips empty slots and leaves the cursor one past the
// tournament returned; null marks the end.
const MissionCliTournament* MissionCliNextTournament(uint32_t* cursor) {
    const auto& byId = Shown().byId;
    for (; *cursor < byId.size(); ++*cursor) {
        if (byId[*cursor])
            return byId[(*cursor)++].get();
    }
    return nullptr;
}

uint32_t MissionCliGetTournamentCount() {
    return Shown().count;
}

// 0 stands for no entry, so an entry whose value is 0 looks the same to the caller.
uint32_t MissionCliGetTournamentPartyValue(uint32_t tournamentId) {
    const MissionTournamentParty* party = FirstParty(tournamentId);
    return party ? party->value : 0;
}

namespace {

// Null for an absent tournament, an index past the end and a gap left by rounds that arrived out
// of order.
MissionTournamentRound* Round(uint32_t tournamentId, uint32_t round) {
    MissionTournament* t = Find(Shown(), tournamentId);
    if (!t || round >= t->rounds.size())
        return nullptr;
    return t->rounds[round].get();
}

} // namespace

const MissionCliTournamentMatch* MissionCliGetTournamentMatch(uint32_t tournamentId, uint32_t round,
                                                              uint32_t index) {
    const MissionTournamentRound* found = Round(tournamentId, round);
    if (!found || index >= found->matches.size())
        return nullptr;
    return found->matches[index].get();
}

uint32_t MissionCliGetRoundMatchCount(uint32_t tournamentId, uint32_t round) {
    const MissionTournamentRound* found = Round(tournamentId, round);
    return found ? uint32_t(found->matches.size()) : 0;
}

// Sends the request and returns 0, or returns the milliseconds since the last one if that is under
// the wait. An absent tournament also gives 0, with nothing sent.
uint32_t MissionCliRequestRound(uint32_t tournamentId, uint32_t round) {
    MissionTournament* t = Find(Shown(), tournamentId);
    if (!t)
        return 0;
    MissionTournamentRound* found = Round(tournamentId, round);
    // The value received with the round goes back to the server; 0 is sent when no round is held
    // or the held one is stale.
    uint32_t value = found ? found->value : 0;
    const uint32_t now = TimeGetMs();
    if (found && found->requestTime) {
        // Unsigned subtraction gives the right interval even after the millisecond counter wraps.
        const uint32_t since = now - found->requestTime;
        if (since < ROUND_REQUEST_WAIT_MS)
            return since;
        if (since >= ROUND_STALE_MS)
            value = 0;
    }
    if (found)
        found->requestTime = now;
    uint8_t record[16];
    StoreU32(record, MISSION_CLI_TOURNAMENT_REQUEST);
    StoreU32(record + 4, tournamentId);
    StoreU32(record + 8, round);
    StoreU32(record + 12, value);
    MissionCliSendPacked(sizeof(record), record);
    return 0;
}

void MissionCliUpdateTournamentNotice() {
    Notice();
}
