// Travel requests. The last destination is kept for the question dialog's retry; the last
// summary the server sent decides where entering the world goes.
#include "hv/ui/uitravel.h"

#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/friend/friendapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/param/param.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uigame.h"
#include "net/const/constterritory.h"

namespace {

// Statuses compared in UiGameEnterWorld, where the away value is replaced by the online one.
constexpr uint32_t FRIEND_STATUS_AWAY = 4;
constexpr uint32_t FRIEND_STATUS_ONLINE = 1;
constexpr uint32_t MISSION_TYPE_UNREACHABLE = 21;
constexpr uint32_t KEY_GAME_TYPE = 2;
constexpr uint32_t DEFAULT_GAME_TYPE = 1;
constexpr uint32_t TRAVEL_GUILD_HALL_STATUS = 40;
constexpr uint32_t MISSION_TYPE_GUILD_HALL = 4;
constexpr uint32_t MAP_KIND_NO_LOCATION = 1;
constexpr uint32_t PROFESSION_MAX = 10;
constexpr uint32_t APPEARANCE_SLOT_PROFESSION = 3;

// Decides the route of a travel: when true, UiGameTravel sends the request through the party
// client; when false, it goes through Connect.
bool SystemConnected() {
    return MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliTestStateBit0();
}

// Fills the first four words with the key and leaves the rest of the record zero.
void SystemSendByKey(const uint32_t key[4], uint32_t restart) {
    PartyCliDestination record = {};
    std::memcpy(record.words, key, 4 * sizeof(uint32_t));
    PartyCliSendDestGuid(record, restart);
}

// Words 6, 7, 4 and 5 of the destination record: mission, territory, district, language.
void SystemSendByMission(const UiTravelDestination& d, uint32_t restart) {
    PartyCliDestination record = {};
    record.words[4] = d.district;
    record.words[5] = d.language;
    record.words[6] = d.mission;
    // The record holds unsigned words, so a signed territory is converted, not checked.
    record.words[7] = uint32_t(d.territory);
    record.words[8] = 1;
    PartyCliSendDestMap(record, restart);
}

void SystemSendDefault(uint32_t restart) {
    PartyCliSendDestDefault(restart);
}

// Piece-by-piece positions: the territory and language of a travel are the mission client's
// language and value.
void SystemRedirect(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t district,
                    uint32_t language) {
    MissionCliRedirect(gameType, mission, territory, district, language);
}

void SystemShowNetWait(uint32_t frameId) {
    UiGameCreateNetWait(frameId, UI_GAME_NET_WAIT_TRAVEL);
}

// Filled by position: the order must match the fields of UiTravelServices, and entries of the same
// signature could be swapped without a compile error.
const UiTravelServices SYSTEM_SERVICES = {
    SystemConnected,         SystemSendByKey, SystemSendByMission,   SystemSendDefault,
    MissionCliGetGameTypeOf, SystemRedirect,  MissionCliRequestGame, SystemShowNetWait,
};

int SystemComposite(CompositeSummary* summary) {
    return CompositeGetSummary(nullptr, summary);
}

// The own guild's hall counts only for a guild that may hold one (status value 40) and whose
// record does not set flag bit 2.
bool SystemOwnGuildHallKey(uint32_t key[4]) {
    const uint32_t guild = GuildCliGetOwnGuildId();
    // On a refusal the key is left untouched, so the caller's district key keeps the value it had.
    if (GuildCliGetGuildStatusValue(0) < TRAVEL_GUILD_HALL_STATUS || !guild ||
        GuildCliGuildFlagBit2(guild))
        return false;
    const uint8_t* bytes = GuildCliGetOwnGuildKey();
    // Packs four bytes into each word, low byte first: 44 33 22 11 becomes 0x11223344.
    // UiGameEnterWorld packs its key the same way and Connect unpacks in this order, so the three
    // must change together.
    for (int i = 0; i < 4; ++i)
        key[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                 uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
    return true;
}

// Both results are zeroed first, so without a valid controlled agent the summary reports 0 for
// them. The primary profession is fetched because the call returns both, and is then dropped.
void SystemCharacter(uint32_t* secondary, uint32_t* level) {
    *secondary = *level = 0;
    const uint32_t agent = CharCliAgentGetControlled();
    if (!AvValidate(agent))
        return;
    uint32_t primary = 0;
    AvGetProfessions(agent, &primary, secondary);
    *level = CharCliAgentGetLevel(agent);
}

bool SystemVisibility() {
    return CharCliStatIsVisible(3);
}

void SystemSendSummary(uint32_t byteCount, const uint8_t* bytes) {
    NetCliCreateCharacter(MissionCliGetCharacterName(), MissionCliGetCharacterKey(), byteCount,
                          bytes);
}

// The district the game server last sent is the one its map load named.
const UiSummaryServices SYSTEM_SUMMARY_SERVICES = {
    SystemComposite,   MissionCliGetMissionId,        MissionCliGetDistrictNumber,
    MissionCliGetMap,  MissionCliGetMissionType,      SystemOwnGuildHallKey,
    SystemCharacter,   CharCliControlledHasAltAccess, SystemVisibility,
    SystemSendSummary,
};

// Answers the pointer by reference so that the test setter can replace the table through the same
// function.
const UiSummaryServices*& SummaryServices() {
    static const UiSummaryServices* s_services = &SYSTEM_SUMMARY_SERVICES;
    return s_services;
}

const UiTravelServices*& Services() {
    static const UiTravelServices* s_services = &SYSTEM_SERVICES;
    return s_services;
}

// State shared by travelling, entering and reporting. last serves the retry; summary is set on
// entering, read to choose a destination, and updated by reports.
struct TravelState {
    UiTravelDestination last = UiTravelNowhere();
    UiCharSummary summary;
    bool summaryReady = false;
};

// The summary is initialised on the first call, so reach the state through here and not by another
// path.
TravelState& T() {
    static TravelState s_state;
    if (!s_state.summaryReady) {
        UiCharSummaryInit(&s_state.summary);
        s_state.summaryReady = true;
    }
    return s_state;
}

// The range test protects the table lookup. A mission past the table gets type 0, which
// UiGameReportSummary also treats as having no location.
uint32_t MissionType(uint32_t mission) {
    if (mission >= MISSIONS)
        return 0;
    return ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_TYPE];
}

bool KeyIsZero(const uint32_t key[4]) {
    return !(key[0] | key[1] | key[2] | key[3]);
}

// Sends the destination over the login server; false when it cannot go anywhere.
bool Connect(uint32_t frameId, const UiTravelDestination& d) {
    const UiTravelServices& s = *Services();
    switch (d.kind) {
    case UI_TRAVEL_BY_MISSION: {
        const uint32_t type = MissionType(d.mission);
        // The flag is 1 for these three mission types and 0 for others; it goes into the game type
        // lookup.
        const uint32_t flag = type == 2 || type == 14 || type == 18;
        // A mission past the table takes GAME_TYPES as its result, so the one test below refuses
        // both it and a mission for which the lookup finds no type.
        const uint32_t gameType = d.mission < MISSIONS ? s.gameType(d.mission, flag) : GAME_TYPES;
        if (gameType >= GAME_TYPES) {
            LogMsgA(2, "Travel refused: mission %u has no game type.", d.mission);
            return false;
        }
        // The wait frame comes after the refusal above, so a refused travel leaves none on screen,
        // and before the request that it waits for.
        s.showNetWait(frameId);
        s.redirect(gameType, d.mission, d.territory, d.district, d.language);
        return true;
    }
    case UI_TRAVEL_BY_KEY: {
        uint8_t key[16];
        // The request takes bytes, low byte of each word first: 0x11223344 goes out as 44 33 22
        // 11.
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                key[4 * i + b] = uint8_t(d.key[i] >> (8 * b));
        s.showNetWait(frameId);
        s.requestByKey(KEY_GAME_TYPE, key);
        return true;
    }
    case UI_TRAVEL_DEFAULT:
        s.showNetWait(frameId);
        // Names no place of its own: mission 0 and district 0, with territory and language left
        // open.
        s.redirect(DEFAULT_GAME_TYPE, 0, UI_TRAVEL_ANY_TERRITORY, 0, UI_TRAVEL_ANY_LANGUAGE);
        return true;
    }
    // UI_TRAVEL_NONE ends here, with nothing shown or sent.
    return false;
}

// The own character's look as the summary keeps it.
void SummaryFromLook(const CompositeSummary& look, UiCharSummary* summary) {
    // Word 0 is the packed appearance and word 1 the item count. The item columns start at words
    // 2, 7 and 12, five apart, so item 1 is read from words 3, 8 and 13.
    const uint32_t* w = look.words;
    const uint32_t profession = CharCliAppearanceUnpack(APPEARANCE_SLOT_PROFESSION, w[0]);
    ASSERTMSG(profession <= PROFESSION_MAX, "Character summary profession invalid");
    summary->appearance = w[0];
    // The count comes from the summary itself and is capped, so that a larger one cannot run past
    // the entries.
    const uint32_t count = w[1] < COMPOSITE_SUMMARY_ENTRIES ? w[1] : COMPOSITE_SUMMARY_ENTRIES;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = w[2 + i];
        ASSERTMSG(CompositeItemIsKnown(id), "Character summary item invalid");
        summary->items.push_back({id, w[7 + i], w[12 + i]});
    }
}

// Where entering the world goes, first rule that applies.
UiTravelDestination EnterDestination(uint32_t mission, const uint32_t key[4], bool known) {
    // The rules run from the most explicit to the least: a given mission, a given key, the start
    // mission, then the stored summary. UiGameEnterWorld must store the new summary before calling
    // this.
    const UiCharSummary& summary = T().summary;
    // MISSIONS itself means that no mission was given. A larger value passes here as a mission,
    // and the caller replaces it with mission 0.
    if (mission != MISSIONS)
        return UiTravelByMission(mission);
    if (!KeyIsZero(key))
        return UiTravelByKey(key);
    // With the reset flag, or when the summary could not be taken, the stored place is not used.
    if (ParamGetFlag(PARAM_FLAG_RESETMAP) || !known)
        return UiTravelByMission(0);
    // A stored key names one exact district, so it goes before the stored mission.
    if (!KeyIsZero(summary.districtKey))
        return UiTravelByKey(summary.districtKey);
    if (summary.mission >= MISSIONS)
        return UiTravelByMission(0); // a stored mission past the table has no district
    int32_t territory = UI_TRAVEL_ANY_TERRITORY;
    uint32_t language = UI_TRAVEL_ANY_LANGUAGE;
    // Both values start as "any", which remains if the call does not set them.
    UiGetPreferredDistrict(summary.mission, &territory, &language);
    // The preferred district is used if the account's territory may enter it. Otherwise the
    // mission goes alone, with territory and language left at "any".
    if (TerritoryCanEnter(NetCliGetAccountTerritory(), territory))
        return UiTravelToDistrict(summary.mission, 0, language, territory);
    return UiTravelByMission(summary.mission);
}

} // namespace

// Starts from the empty destination, so the mission stays MISSIONS and the territory and language
// stay open; the other builders start the same way.
UiTravelDestination UiTravelByKey(const uint32_t key[4]) {
    UiTravelDestination d = UiTravelNowhere();
    d.kind = UI_TRAVEL_BY_KEY;
    std::memcpy(d.key, key, sizeof(d.key));
    return d;
}

UiTravelDestination UiTravelByMission(uint32_t mission) {
    UiTravelDestination d = UiTravelNowhere();
    d.kind = UI_TRAVEL_BY_MISSION;
    d.mission = mission;
    return d;
}

// Language comes before territory here, but after it in the redirect call. Both are integers, so a
// swap would compile unnoticed.
UiTravelDestination UiTravelToDistrict(uint32_t mission, uint32_t district, uint32_t language,
                                       int32_t territory) {
    UiTravelDestination d = UiTravelByMission(mission);
    d.district = district;
    d.language = language;
    d.territory = territory;
    return d;
}

// MISSIONS stands for no mission because 0 is a real one, the fallback used on entering.
UiTravelDestination UiTravelNowhere() {
    return {UI_TRAVEL_NONE,         {0, 0, 0, 0},           MISSIONS, 0,
            UI_TRAVEL_ANY_LANGUAGE, UI_TRAVEL_ANY_TERRITORY};
}

// Stores the destination for a retry and issues the request by the route that fits the connection.
// Answers 1 when a request went out and 0 when there was nowhere to go. The restart value matters
// on the connected route alone; Connect does not take it.
int UiGameTravel(uint32_t frameId, const UiTravelDestination* destination, uint32_t restart) {
    if (FrameGetChild(frameId, UI_GAME_PREGAME))
        FrameReleaseDeferred();
    const UiTravelDestination d = *destination;
    // Stored before the outcome is known, so a refused travel can be tried again as well.
    T().last = d;
    const UiTravelServices& s = *Services();
    if (!s.connected())
        return Connect(frameId, d) ? 1 : 0;
    switch (d.kind) {
    case UI_TRAVEL_BY_KEY:
        s.sendByKey(d.key, restart);
        return 1;
    case UI_TRAVEL_BY_MISSION:
        s.sendByMission(d, restart);
        return 1;
    case UI_TRAVEL_DEFAULT:
        s.sendDefault(restart);
        return 1;
    }
    return 0;
}

int UiGameTravelAgain(uint32_t frameId) {
    // A copy, because UiGameTravel writes the same state it would otherwise read from. Before the
    // first travel this is the empty destination, and when it is sent the result is 0.
    const UiTravelDestination last = T().last;
    return UiGameTravel(frameId, &last, 0);
}

// Announces the state, sets the friend status, stores the server's summary and then picks a
// destination, which depends on that summary.
int UiGameEnterWorld(uint32_t frameId, uint32_t mission, const uint8_t* key, uint32_t status,
                     uint32_t summaryBytes, const uint8_t* summary) {
    const uint32_t state[2] = {1, 0};
    FrameBroadcastMsg(UI_MSG_GAME_STATE, state, nullptr);
    // Someone who was away comes in as online; other statuses pass unchanged.
    FriendSetMyStatus(status == FRIEND_STATUS_AWAY ? FRIEND_STATUS_ONLINE : status);
    int update = 0;
    const bool known = UiCharSummarySet(&T().summary, summaryBytes, summary, &update) != 0;
    // Without a key the words stay zero, which the rules read as no key given.
    uint32_t words[4] = {0, 0, 0, 0};
    if (key) {
        for (int i = 0; i < 16; ++i)
            words[i / 4] |= uint32_t(key[i]) << (8 * (i % 4));
    }
    UiTravelDestination d = EnterDestination(mission, words, known);
    // The last check before travelling: a mission past the table or of the unreachable type
    // becomes mission 0, whether it was passed in or came from the stored summary. A destination
    // by key is not checked, as its mission is unset.
    if (d.kind == UI_TRAVEL_BY_MISSION &&
        (d.mission >= MISSIONS || MissionType(d.mission) == MISSION_TYPE_UNREACHABLE))
        d = UiTravelByMission(0);
    return UiGameTravel(frameId, &d, 0);
}

// Builds the present summary, merges it into the stored one and sends the result. Answers 0 when
// there is no look, no place or nothing to send.
int UiGameReportSummary(uint32_t mission, uint32_t district, uint32_t) {
    const UiSummaryServices& s = *SummaryServices();
    CompositeSummary look;
    if (!s.composite(&look))
        return 0;
    UiCharSummary now;
    SummaryFromLook(look, &now);
    bool located = true;
    // MISSIONS means that the caller named no place, so the current one is asked for. A place
    // named by the caller counts as located and gets no district key.
    if (mission == MISSIONS) {
        mission = s.missionId();
        district = s.reportedDistrict();
        if (mission == MISSIONS)
            return 0;
        const uint32_t type = s.missionType();
        // Tells UiCharSummaryUpdate whether the current map counts as a place; a map kind without
        // location or a mission type of 0 does not.
        located = s.mapKind() != MAP_KIND_NO_LOCATION && type != 0;
        // The result can be ignored: a refusal leaves the district key as it was.
        if (type == MISSION_TYPE_GUILD_HALL)
            s.ownGuildHallKey(now.districtKey);
    }
    now.mission = mission;
    now.district = district;
    s.character(&now.secondary, &now.level);
    now.visibility = s.visibility() ? 1 : 0;
    now.pvp = s.pvp();
    // The character's chapter does not change while it plays: it is the one entering gave.
    now.chapter = T().summary.chapter;
    // Works on the stored summary, which is also what gets written below, so the message carries
    // the merged state and not just now.
    if (!UiCharSummaryUpdate(&T().summary, now, located))
        return 0;
    TArray<uint8_t> bytes;
    UiCharSummaryWrite(T().summary, &bytes);
    if (bytes.Count() > NET_CHARACTER_SUMMARY_MAX) {
        LogMsgA(2, "Character summary of %u bytes not sent.", bytes.Count());
        return 0;
    }
    s.send(bytes.Count(), bytes.Ptr());
    return 1;
}

// A reference to the live state: entering the world or a report changes what it shows, so copy it
// to compare later.
const UiCharSummary& UiTravelGetSummary() {
    return T().summary;
}

const UiTravelDestination& UiTravelGetLast() {
    return T().last;
}

// Null brings back the system table. The pointer is kept, so a test's table must live until it is
// replaced.
void UiTravelSetServicesForTest(const UiTravelServices* services) {
    Services() = services ? services : &SYSTEM_SERVICES;
}

void UiTravelSetSummaryServicesForTest(const UiSummaryServices* services) {
    SummaryServices() = services ? services : &SYSTEM_SUMMARY_SERVICES;
}

// Clears the last destination and the summary but leaves the service tables as they are; those go
// back through their own setters.
void UiTravelResetForTest() {
    T().last = UiTravelNowhere();
    UiCharSummaryInit(&T().summary);
}
