// The mission channel's own messages: player flags, the server's text buffer and notices,
// team notices, the redirect after an error, and the values the client only passes on.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// The three colours share one packing: the top byte is set in each, red sits in bits 16 to 23 and
// green in bits 8 to 15.
constexpr uint32_t COLOR_GREEN = 0xFF00FF00;
constexpr uint32_t COLOR_RED = 0xFFFF0000;
constexpr uint32_t COLOR_WHITE = 0xFFFFFFFF;
// BroadcastNotice puts this into each notice it sends, so no message handled here sets a duration
// of its own.
constexpr float NOTICE_DEFAULT_SECONDS = -1.0f;
// 430s come until a 377 or 378 ends them; a server that never ends them cannot grow the
// buffer without bound.
constexpr size_t TEXT_BUFFER_MAX_CHARS = 0x10000;

// The environment files of the override message 425.
const uint32_t ENV_OVERRIDE_FILES[6] = {158346, 277110, 33265, 277110, 277110, 158358};
// Modes 0 and 1 are handed on to MapEnvOverride and this one ends the override;
// MissionCliOnEnvOverride ignores larger values.
constexpr uint32_t ENV_OVERRIDE_END = 2;

// Stands in for the team's name when a notice has no team record or the record's colour is 0.
constexpr uint32_t STRING_NO_TEAM = 3;
constexpr uint32_t STRING_VICTORY = 2652;
constexpr uint32_t STRING_KIND14_SECOND = 2653;
// The kind comes from the server and indexes TEAM_NOTICES, so this is both the table's size and
// the limit checked before the lookup. A new row needs this count raised with it.
constexpr unsigned TEAM_NOTICE_KINDS = 18;

// Game type rows: (game type, flag-clear row, mission type), first match wins.
struct GameTypeRow {
    uint32_t gameType;
    // Holds the inverse of the caller's flag: 1 matches a flag of zero, 0 matches a flag that is
    // set.
    uint32_t flagClear;
    uint32_t missionType;
};
// Order matters where a pair repeats: mission type 13 with the flag clear is listed for game types
// 0 and 3, and the scan returns 0. The same mission type can also stand in both halves: type 1
// gives game type 5 with the flag clear and 6 with it set.
const GameTypeRow GAME_TYPE_ROWS[] = {
    {5, 1, 1},  {5, 1, 0}, {5, 1, 6},  {5, 1, 7},  {5, 1, 15}, {15, 1, 19}, {0, 1, 13}, {3, 1, 5},
    {3, 1, 8},  {3, 1, 9}, {3, 1, 10}, {3, 1, 11}, {3, 1, 13}, {2, 1, 4},   {7, 1, 12}, {16, 0, 20},
    {6, 0, 16}, {6, 0, 1}, {6, 0, 0},  {6, 0, 6},  {6, 0, 7},  {4, 0, 5},   {4, 0, 8},  {4, 0, 9},
    {4, 0, 11}, {1, 0, 2}, {1, 0, 14}, {1, 0, 18}, {10, 0, 3}, {8, 0, 12},
};

// Team notices: the string by [observer][same team] (0: none), and which of them takes the
// team's name as its parameter.
enum NoticeColor : uint32_t {
    NOTICE_COLOR_TEAM,      // the team colour rule alone
    NOTICE_COLOR_RED,       // red whatever the team
    NOTICE_COLOR_RED_FIRST, // red for the not-observer same-team text
    NOTICE_COLOR_WHITE,
    NOTICE_COLOR_SIDE, // same team red; else observer white, player green
};
struct TeamNoticeRow {
    uint32_t text[2][2]; // [observer][same team]
    // The one string id of the row that is encoded with the team's name. A 0 never matches, since
    // a notice whose string is 0 is dropped before the comparison.
    uint32_t withTeam;
    NoticeColor color;
};
// Indexed by the notice kind, so rows must keep their places. Kind 2, for example, gives a player
// 2630 for the own team and 2631 for another, while an observer gets 2632 with the team's name.
// Kind 13 has no text at all and stays silent.
const TeamNoticeRow TEAM_NOTICES[TEAM_NOTICE_KINDS] = {
    {{{0, 2628}, {0, 0}}, 0, NOTICE_COLOR_RED},
    {{{0, 2629}, {0, 0}}, 0, NOTICE_COLOR_RED},
    {{{2631, 2630}, {2632, 2632}}, 2632, NOTICE_COLOR_TEAM},
    {{{54519, 37712}, {54520, 54520}}, 54520, NOTICE_COLOR_TEAM},
    {{{2638, 2636}, {2638, 2636}}, 2638, NOTICE_COLOR_TEAM},
    {{{2634, 2633}, {2635, 2635}}, 2635, NOTICE_COLOR_TEAM},
    {{{0, 2639}, {2640, 2640}}, 2640, NOTICE_COLOR_RED_FIRST},
    {{{2641, 2641}, {2641, 2641}}, 0, NOTICE_COLOR_WHITE},
    {{{2642, 2642}, {2642, 2642}}, 0, NOTICE_COLOR_WHITE},
    {{{2644, 2643}, {2645, 2645}}, 2645, NOTICE_COLOR_TEAM},
    {{{28139, 28139}, {28139, 28139}}, 0, NOTICE_COLOR_TEAM},
    {{{54745, 54746}, {54747, 54747}}, 54747, NOTICE_COLOR_SIDE},
    {{{58608, 58608}, {58608, 58608}}, 0, NOTICE_COLOR_SIDE},
    {{{0, 0}, {0, 0}}, 0, NOTICE_COLOR_TEAM},
    {{{2646, 2646}, {2646, 2646}}, 0, NOTICE_COLOR_WHITE},
    {{{2647, 2647}, {2647, 2647}}, 0, NOTICE_COLOR_WHITE},
    {{{0, 2648}, {2649, 2649}}, 2649, NOTICE_COLOR_TEAM},
    {{{0, 2650}, {2651, 2651}}, 2651, NOTICE_COLOR_TEAM},
};

void SendEmptyMsg(uint32_t id) {
    uint8_t record[MISSION_MSG_EMPTY_BYTES];
    StoreU32(record, id);
    MissionCliSendPacked(sizeof(record), record);
}

// The record lives in this stack frame and only points at the texts, so the pointers are good for
// the length of the broadcast; the caller keeps the strings alive until it returns.
void BroadcastNotice(const char16_t* text, const char16_t* second, uint32_t color) {
    const MissionCliNoticeMsg notice = {text, second, 0, NOTICE_DEFAULT_SECONDS, color};
    MissionCliBroadcast(UI_MSG_MISSION_NOTICE, &notice, nullptr);
}

// The row's rule is tried first, and cases that leave the switch fall to the team rule below. From
// here on the plain name NoticeColor means this function, which hides the enum of the same name;
// naming the type needs the enum keyword.
uint32_t NoticeColor(const TeamNoticeRow& row, bool same, bool observer,
                     const MissionTeamParty* record) {
    switch (row.color) {
    case NOTICE_COLOR_RED:
        return COLOR_RED;
    case NOTICE_COLOR_RED_FIRST:
        // Without this the team rule would show a player's own team in green. Everyone else goes
        // on to that rule.
        if (!observer && same)
            return COLOR_RED;
        break;
    case NOTICE_COLOR_WHITE:
        return COLOR_WHITE;
    case NOTICE_COLOR_SIDE:
        return same ? COLOR_RED : observer ? COLOR_WHITE : COLOR_GREEN;
    case NOTICE_COLOR_TEAM:
        break;
    }
    // Players see sides, green for their own and red for others. Observers have no side here and
    // get the team's light colour, or green when there is no record or its colour is 0.
    if (!observer)
        return same ? COLOR_GREEN : COLOR_RED;
    return record && record->teamColorId ? ConstColorGetTeamColorLight(record->teamColorId)
                                         : COLOR_GREEN;
}

// Kinds 16 and 17 name the victory, except in missions whose type has no count of them.
const char16_t* VictoryText() {
    const uint32_t type = MissionCliGetMissionType();
    if (type == 0 || type == 3 || type == 16)
        return nullptr;
    // Uses the number last stored by MissionCliOnVictory, so that message has to be handled before
    // the notice that shows it.
    return TextEncodeParams(STRING_VICTORY, TEXT_PARAM_NUM1, MissionCliCtx().victoryNumber, 0);
}

} // namespace

// Returns GAME_TYPES when no row fits, as for mission type 17, which is not in the table. Callers
// have to compare against it before they use the result as a game type.
uint32_t MissionCliGetGameType(uint32_t flag, uint32_t missionType) {
    // Folds any nonzero flag to a single value, so a flag of 4 selects the same rows as a flag of
    // 1.
    const uint32_t wanted = flag ? 0 : 1;
    for (const GameTypeRow& row : GAME_TYPE_ROWS) {
        if (row.flagClear == wanted && row.missionType == missionType)
            return row.gameType;
    }
    return GAME_TYPES;
}

// An unknown mission and a mission type without a row both come back as GAME_TYPES; the caller
// cannot tell them apart.
uint32_t MissionCliGetGameTypeOf(uint32_t mission, uint32_t flag) {
    uint32_t type = 0;
    if (!MissionCliRowColumn(mission, MISSION_ROW_TYPE, &type))
        return GAME_TYPES;
    return MissionCliGetGameType(flag, type);
}

uint32_t MissionCliGetVictoryNumber() {
    return MissionCliCtx().victoryNumber;
}

// A null name is sent as an empty one. The choice pointer gets no such check. Without a game
// connection nothing is sent, and the caller is not told.
void MissionCliSendCreateCharacter(const char16_t* name, const uint8_t choice[8]) {
    const uintptr_t slots[] = {MISSION_CLI_CREATE_CHARACTER, uintptr_t(name ? name : u""),
                               uintptr_t(choice)};
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSend(conn, slots, 3);
}

int MissionCliOnPlayerFlags(const uint8_t* record, void*) {
    const uint32_t flags = Reader(record).Word();
    MissionCliContext& context = MissionCliCtx();
    const uint32_t server =
        PLAYER_FLAG_SERVER_BIT0 | PLAYER_FLAG_PRIVILEGED | PLAYER_FLAG_GAME_MASTER;
    uint32_t taken = 0;
    if (flags & 1)
        taken |= PLAYER_FLAG_SERVER_BIT0;
    if (flags & 2)
        taken |= PLAYER_FLAG_PRIVILEGED;
    if (flags & 4)
        taken |= PLAYER_FLAG_GAME_MASTER;
    // Replaces just the three bits the server owns and keeps the rest of playerFlags. A message of
    // 5 sets the first and third of them and clears PLAYER_FLAG_PRIVILEGED, even if it was set
    // before.
    context.playerFlags = (context.playerFlags & ~server) | taken;
    if (!MapIsPathDataValid()) {
        LogMsgA(2, "Client pathing data out of sync with server.  You may observe your "
                   "character 'warping' during movement.");
        AgentSetPathDataInvalid();
    }
    // The broadcast carries no data, so listeners have to read the flags from the context; it
    // therefore comes after the merge.
    MissionCliBroadcast(UI_MSG_MISSION_PLAYER_FLAGS, nullptr, nullptr);
    return 1;
}

int MissionCliOnTextAppend(const uint8_t* record, void*) {
    const std::u16string text = Reader(record).Text(MISSION_TEXT_CHARS);
    std::u16string& buffer = MissionCliCtx().textBuffer;
    // A piece is taken whole or not at all. With 65500 characters held, a piece of 100 would make
    // 65600, over the limit of 65536, and is dropped, while one of 36 still fits. The text already
    // held stays for the message that ends it.
    if (buffer.size() + text.size() > TEXT_BUFFER_MAX_CHARS) {
        LogMsgA(2, "Mission text longer than %u characters: the rest is dropped.",
                unsigned(TEXT_BUFFER_MAX_CHARS));
        return 1;
    }
    buffer += text;
    return 1;
}

int MissionCliOnTextNotice(const uint8_t* record, void*) {
    const uint32_t good = Reader(record).Word();
    const std::u16string text = std::move(MissionCliCtx().textBuffer);
    // A moved-from string is valid but its content is unspecified, so it is cleared to make the
    // next text start empty.
    MissionCliCtx().textBuffer.clear();
    BroadcastNotice(text.c_str(), nullptr, good ? COLOR_GREEN : COLOR_RED);
    return 1;
}

// Drains the same buffer as MissionCliOnTextNotice, but broadcasts it as plain text without a
// colour. With nothing appended before, listeners get an empty string, not null.
int MissionCliOnTextEnd(const uint8_t*, void*) {
    const std::u16string text = std::move(MissionCliCtx().textBuffer);
    MissionCliCtx().textBuffer.clear();
    const char16_t* words[1] = {text.c_str()};
    MissionCliBroadcast(UI_MSG_MISSION_TEXT, words, nullptr);
    return 1;
}

int MissionCliOnCharacterName(const uint8_t* record, void*) {
    const std::u16string name = Reader(record).Text(MISSION_NAME_CHARS);
    MissionCliSetCharacterName(name.c_str());
    return 1;
}

int MissionCliOnNothing(const uint8_t*, void*) {
    return 1;
}

// Only stores the number; it is shown later, when VictoryText adds it to a notice of kind 16 or
// 17.
int MissionCliOnVictory(const uint8_t* record, void*) {
    MissionCliCtx().victoryNumber = Reader(record).Word();
    return 1;
}

int MissionCliOnCharCreated(const uint8_t* record, void*) {
    Reader reader(record);
    const uint8_t* key = reader.Bytes(16);
    const std::u16string name = reader.Text(MISSION_NAME_CHARS);
    const uint32_t value = reader.Word();
    const uint32_t bytes = reader.Word();
    // Each read moves the reader on, so the reads must follow the message's field order. A braced
    // list is evaluated left to right, which puts the last read after the two words above.
    const MissionCliCharCreatedMsg msg = {key, name.c_str(), value, bytes,
                                          reader.Bytes(MISSION_CHAR_DATA_BYTES)};
    MissionCliBroadcast(UI_MSG_MISSION_CHAR_CREATED, &msg, nullptr);
    return 1;
}

int MissionCliOnAltContent(const uint8_t*, void*) {
    // Both bits are set before the after-load step runs, so the step already finds them in the
    // context.
    MissionCliCtx().stateFlags |= MISSION_STATE_ALT_CONTENT | MISSION_STATE_LOADED;
    MissionCliAfterLoadStep();
    return 1;
}

int MissionCliOnAsk393(const uint8_t*, void*) {
    SendEmptyMsg(MISSION_CLI_ACK_393);
    MissionCliBroadcast(UI_MSG_MISSION_ACK_393, nullptr, nullptr);
    return 1;
}

int MissionCliOnCharCreateResult(const uint8_t* record, void*) {
    MissionCliBroadcastWords(UI_MSG_MISSION_CHAR_CREATE_RESULT, {Reader(record).Word()});
    return 1;
}

int MissionCliOnValue395(const uint8_t* record, void*) {
    MissionCliBroadcastWords(UI_MSG_MISSION_VALUE_395, {Reader(record).Word()});
    return 1;
}

int MissionCliOnResumable(const uint8_t*, void*) {
    const MissionCliContext& context = MissionCliCtx();
    // Only the manifest check depends on the map and on not being an observer; the resume timer
    // below starts in every case.
    if (context.map == MISSION_MAP_OUTPOST && !(context.playerFlags & PLAYER_FLAG_OBSERVER))
        MissionCliManifestCheck();
    MissionCliStartResumeTimer();
    return 1;
}

int MissionCliOnEnvFade(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t first = reader.Word();
    const uint32_t second = reader.Word();
    // The third word is in thousandths: 2500 becomes 2.5. The first two are read into locals
    // because the order in which function arguments are evaluated is not fixed.
    MapEnvFade(first, second, float(reader.Word()) / 1000.0f);
    return 1;
}

int MissionCliOnErrorRedirect(const uint8_t* record, void*) {
    const uint32_t mission = Reader(record).Word();
    uint32_t type = 0;
    const bool row = MissionCliRowColumn(mission, MISSION_ROW_TYPE, &type);
    // These three mission types appear in GAME_TYPE_ROWS only with the flag set, all under game
    // type 1. Type 14 thus gives flag 1 and game type 1, whereas type 4 gives flag 0 and game type
    // 2.
    const uint32_t flag = type == 2 || type == 14 || type == 18 ? 1 : 0;
    const uint32_t gameType = row ? MissionCliGetGameType(flag, type) : GAME_TYPES;
    // The server can name a mission without a game type: logged and left, never a redirect
    // that would assert.
    if (gameType == GAME_TYPES) {
        LogMsgA(2, "OnErrorRedirect: ms%d mp%d", int(mission), int(flag));
        return 1;
    }
    MissionCliRedirectMission(gameType, mission, NET_TERRITORY_CURRENT, 0, uint32_t(-1));
    return 1;
}

MissionTeamParty* MissionCliTeamFind(uint32_t teamToken, uint32_t n) {
    // Team records belong to a game map; anywhere else no token is known.
    if (MissionCliCtx().map != MISSION_MAP_GAME)
        return nullptr;
    return MissionCliCtx().teams.Find(teamToken, n);
}

int MissionCliOnTeamNotice(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t kind = reader.Word();
    const uint32_t token = reader.Word();
    const MissionTeamParty* team = nullptr;
    // Token 0 means a notice without a team and goes on with a null record. Any other token must
    // be known, or the notice is dropped; off a game map that drops every notice with a token.
    if (token) {
        team = MissionCliTeamFind(token, 0);
        if (!team)
            return 1;
    }
    if (kind >= TEAM_NOTICE_KINDS)
        return 1;
    // As a bool this is exactly 0 or 1, whatever bit the flag uses, and so can index the row's
    // text.
    const bool observer = MissionCliCtx().playerFlags & PLAYER_FLAG_OBSERVER;
    const MissionTeamParty* own =
        MissionCliCtx().map == MISSION_MAP_GAME
            ? MissionCliCtx().teams.GetParty(MissionCliPartyGet().getOwnPartyId())
            : nullptr;
    // If the own party has no record, the notice counts as another team's.
    const bool same = own && own->teamToken == token;
    const TeamNoticeRow& row = TEAM_NOTICES[kind];
    // A 0 silences the notice for this viewer: kind 0 has text 2628 for a player of the same team
    // and none for other players or observers.
    const uint32_t stringId = row.text[observer][same];
    if (!stringId)
        return 1;
    // A record of colour 0 names no team: it reads as no record.
    const bool named = team && team->teamColorId;
    const char16_t* teamName =
        TextEncode(named ? ConstColorGetTeamNameText(team->teamColorId) : STRING_NO_TEAM);
    const char16_t* text = stringId == row.withTeam
                               ? TextEncodeParams(stringId, TEXT_PARAM_CODED1, teamName, 0)
                               : TextEncode(stringId);
    const char16_t* second = nullptr;
    if (kind == 14)
        second = TextEncode(STRING_KIND14_SECOND);
    else if ((kind == 16 || kind == 17) && !observer && same)
        second = VictoryText();
    // Passing null for a record of colour 0 gives an observer green instead of a lookup of team
    // colour 0.
    BroadcastNotice(text, second, NoticeColor(row, same, observer, named ? team : nullptr));
    return 1;
}

int MissionCliOnFlag403(const uint8_t* record, void*) {
    // Listeners get two words: a constant 0, then 1 when the server's value is 2 and 0 for any
    // other value.
    MissionCliBroadcastWords(UI_MSG_MISSION_FLAG_403, {0, Reader(record).Word() == 2 ? 1u : 0u});
    return 1;
}

int MissionCliOnServerPerf(const uint8_t* record, void*) {
    Reader reader(record);
    // Read into a local first, since two reads within one call's arguments could run in either
    // order and swap the fields.
    const float value = reader.Float();
    NetCliSetServerPerf(value, reader.Word());
    return 1;
}

int MissionCliOnViewValue(const uint8_t* record, void*) {
    AgentViewSetValue410(Reader(record).Word());
    return 1;
}

int MissionCliOnMessage411(const uint8_t* record, void*) {
    const std::u16string text = Reader(record).Text(MISSION_TEXT_CHARS);
    const char16_t* words[1] = {text.c_str()};
    MissionCliBroadcast(UI_MSG_MISSION_MESSAGE_411, words, nullptr);
    return 1;
}

int MissionCliOnEnvOverride(const uint8_t* record, void*) {
    const uint32_t mode = Reader(record).Word();
    if (mode == ENV_OVERRIDE_END) {
        MapEnvOverrideEnd();
        return 1;
    }
    if (mode > 1)
        return 1;
    // The paths are built in this frame and pathPtrs points into them, so the pointers handed to
    // MapEnvOverride end with this call.
    char16_t paths[6][FILE_ID_PATH_CHARS];
    const char16_t* pathPtrs[6];
    for (unsigned i = 0; i < 6; ++i) {
        FileIdToPath(ENV_OVERRIDE_FILES[i], paths[i]);
        pathPtrs[i] = paths[i];
    }
    MapEnvOverride(pathPtrs, mode);
    return 1;
}

int MissionCliOnFileEvents(const uint8_t* record, void*) {
    ItemCliEnableFileEvents();
    MissionCliCtx().loadValue = Reader(record).Word();
    return 1;
}

int MissionCliOnValues432(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t a = reader.Word();
    const uint32_t b = reader.Word();
    MissionCliBroadcastWords(UI_MSG_MISSION_VALUES_432, {a, b, reader.Word()});
    return 1;
}
