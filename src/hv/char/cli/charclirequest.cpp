/*
 * Turns what the player or the interface asks for into messages to the server, after checking on
 * the client whether the request makes sense now. A typical request looks up the controlled
 * character, tests the map kind or the arguments, stops or moves the character locally, and then
 * hands the values to a sender function. Requests that fail a check mostly end without a message;
 * some are logged, and a hot key use returns a code instead. Engine lookups go through two
 * replaceable tables, s_world here and CharCliGetWorld(), so tests can script them. Several
 * requests also update the shared client context before they send.
 */
#include "hv/char/cli/charclirequest.h"

#include <atomic>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

constexpr uint32_t SKILL_TYPE_NONE = 0;
constexpr uint32_t SKILL_TYPE_UNUSABLE = 17;
constexpr uint32_t SKILL_TYPE_SPECIAL_USE = 14; // goes out as 37
constexpr uint32_t EQUIP_SLOT_BUNDLE = 0;
// The limit itself no longer counts: 2499 ms after the last move is recent, 2500 ms is not.
constexpr uint32_t MOVED_RECENTLY_MS = 2500;

// Holds a function that is registered from outside through CharCliSetDefaultLookProc. It is atomic
// so that registering and reading may happen on different threads.
std::atomic<uint32_t (*)()> s_defaultLook{nullptr};

void EngineMapRect(float rect[4]) {
    MapGetRect(rect);
}

bool EngineOnPath(const AgentPoint& point) {
    return MapIsOnPathMap({point.x, point.y, point.plane, point.reserved});
}

uint32_t EngineDefaultLook() {
    // Loaded once into a local, so the null test and the call are sure to use the same pointer.
    // With nothing registered the look is 0.
    uint32_t (*proc)() = s_defaultLook.load();
    return proc ? proc() : 0;
}

// The entries are matched to the fields of CharCliRequestWorld by position, so their order must
// follow that type.
const CharCliRequestWorld ENGINE = {
    EngineMapRect,          EngineOnPath,       AgentRefreshAll,
    MissionCliGetMissionId, ItemCliGetQuantity, EngineDefaultLook,
};

const CharCliRequestWorld* s_world = &ENGINE;

// Null while the player controls no character, so callers test the result. A dead character is
// still returned; requests that need a live one use Living.
CharCliChar* Present() {
    return CharCliCtx().playerControlledChar;
}

// The usual gate for requests: null both when there is no character and when it is dead, so one
// test covers both.
CharCliChar* Living() {
    CharCliChar* object = Present();
    return object && !(object->m_status & CHAR_STATUS_DEAD) ? object : nullptr;
}

uint32_t MapKind() {
    return CharCliGetWorld().getMapKind();
}

bool OnGameMap() {
    return MapKind() == MISSION_MAP_GAME;
}

bool InOutpost() {
    return MapKind() == MISSION_MAP_OUTPOST;
}

// The lower edges belong to the map and the upper ones do not. With a rect of 0, 0, 100, 100 the
// point (0, 0) is inside and (100, 50) is outside. A coordinate that is not a number fails the
// comparisons and counts as outside.
bool InsideMap(const CharCliMapPos& point) {
    float rect[4];
    s_world->getMapRect(rect);
    return rect[0] <= point.x && point.x < rect[2] && rect[1] <= point.y && point.y < rect[3];
}

CharCliWirePoint Wire(const CharCliMapPos& point) {
    return {point.x, point.y, point.plane};
}

AgentPoint ControlledPoint(const CharCliChar& object) {
    AgentPoint point;
    CharCliGetWorld().getPoint(&point, object.m_agent);
    return point;
}

// After a refused walk: stop, and when the character stands off the walkable data, let the
// engine put every agent back where the server has it.
void StopAfterRefusal(CharCliChar& object) {
    object.Stop();
    // The position is read again after the stop, and the costly refresh of all agents is kept for
    // a character that is really off the path data.
    if (!s_world->isOnPath(ControlledPoint(object)))
        s_world->refreshAgents();
}

// The operation text only names the caller in the log line. A quest missing from the log is an
// expected case, so it is logged and not asserted.
bool QuestInLog(uint32_t quest, const char* operation) {
    if (CharCliQuestFind(quest))
        return true;
    LogMsgA(2, "%s (quest %u): not in the quest log; nothing sent.", operation, quest);
    return false;
}

// The two forms differ by one value: with kick set, hero may equal HEROES, otherwise it must be
// below it. Kicking and the look requests use the wider range, adding a hero the narrower one.
void AssertHero(uint32_t hero, bool kick) {
    ASSERTMSG(hero != HERO_UNUSED, "hero != HERO_UNUSED");
    if (kick)
        ASSERTMSG(hero <= HEROES, "hero <= HEROES");
    else
        ASSERTMSG(hero < HEROES, "hero < HEROES");
}

void SendLook(uint32_t hero, uint32_t look) {
    if (InOutpost())
        CharCliSendHeroKickMsg(hero);
    CharCliSendHeroLookMsg(hero, look);
}

// The campaign check of a skill use: 0 when allowed, else the missing bit or, for a skill
// the mission makes usable anyway, non-zero too (step six reads it).
uint32_t CampaignCheck(const ConstSkillRow& row, bool* allowed) {
    const uint32_t mission = s_world->getMissionId();
    if (ConstMapUsesSealedDeck(mission) || ConstMapUnlocksAllSkills(mission)) {
        *allowed = true;
        return 1;
    }
    // The chapter word picks one bit, and the mask with 31 keeps the shift within 32 bits. Chapter
    // 3 gives 1 << 3 = 8, and the skill is allowed when the content mask has that bit set.
    const uint32_t bit = 1u << (row.words[CONST_SKILL_WORD_CHAPTER] & 31);
    const uint32_t mask = CharCliGetWorld().getContentMask(CharCliControlledHasAltAccess() != 0);
    *allowed = (mask & bit) != 0;
    return bit;
}

// Shared body of the stop-and-act requests. The caller passes Living(), so without a live
// character nothing is stopped or sent. The character stops before the message goes out.
void SendStopped(CharCliChar* object, void (*send)(uint32_t, uint32_t, uint32_t), uint32_t msg,
                 uint32_t a, uint32_t b) {
    if (!object)
        return;
    object->Stop();
    send(msg, a, b);
}

// This and SendAgentOnly give two different senders the same signature, so that SendStopped can
// take either one as a pointer.
void SendAgentValue(uint32_t msg, uint32_t a, uint32_t b) {
    CharCliSendAgentValue(msg, a, b);
}

// The third argument is there only to fit the signature and is dropped; callers pass 0.
void SendAgentOnly(uint32_t msg, uint32_t a, uint32_t) {
    CharCliSendAgent(msg, a);
}

// Given quantities that equal what the items hold now say nothing: they are dropped.
const uint32_t* ChangedQuantities(uint32_t count, const uint32_t* items,
                                  const uint32_t* quantities) {
    if (!quantities)
        return nullptr;
    // One difference is enough to keep the whole array, not just the entry that changed. With 5
    // and 3 held, quantities of 5 and 3 give null, while 5 and 1 are returned complete. A count of
    // 0 gives null as well.
    for (uint32_t i = 0; i < count; ++i) {
        if (quantities[i] != s_world->getItemQuantity(items[i]))
            return quantities;
    }
    return nullptr;
}

// Each side is held against the limit on its own, not the sum of both, and a side of exactly the
// maximum passes.
bool TransactCountsFit(uint32_t givenCount, uint32_t receivedCount) {
    if (givenCount <= CHAR_MAX_TRANSACT_ITEM_COUNT && receivedCount <= CHAR_MAX_TRANSACT_ITEM_COUNT)
        return true;
    LogMsgA(2, "Transaction of %u and %u items: more than %u a side; nothing sent.", givenCount,
            receivedCount, CHAR_MAX_TRANSACT_ITEM_COUNT);
    return false;
}

} // namespace

void CharCliSetDefaultLookProc(uint32_t (*proc)()) {
    // Passing null unregisters the function, after which the default look is 0 again.
    s_defaultLook.store(proc);
}

// Null puts the engine table back. Only the pointer is kept, so a test's table must stay alive
// until then.
void CharCliSetRequestWorldForTest(const CharCliRequestWorld* world) {
    s_world = world ? world : &ENGINE;
}

void CharCliQuestSendAction15(uint32_t quest) {
    if (QuestInLog(quest, "QuestSendAction15"))
        CharCliSendQuestAction(CHAR_CLI_QUEST_ACTION15, quest);
}

void CharCliQuestSendAction16(uint32_t quest) {
    if (QuestInLog(quest, "QuestSendAction16"))
        CharCliSendQuestAction(CHAR_CLI_QUEST_ACTION16, quest);
}

void CharCliQuestDeselect() {
    // The context is changed before the broadcast, so a listener that asks for the active quest
    // already sees it deselected.
    CharCliCtx().activeQuest = CHAR_QUEST_DESELECTED;
    CharCliBroadcast(UI_MSG_CHAR_QUEST_DESELECTED, nullptr);
    CharCliSendQuestDeselect();
}

void CharCliQuestSelect(uint32_t quest) {
    if (!QuestInLog(quest, "QuestSelect"))
        return;
    // The lookup is known to succeed, because QuestInLog has just found the same quest.
    const CharCliQuest* found = CharCliQuestFind(quest);
    CharCliCtx().activeQuest = quest;
    // Infinity in both coordinates is how a quest says it has no marker; one finite coordinate is
    // enough to count as having one. The server is told the outcome in the select message.
    const bool hasMarker = !std::isinf(found->marker.x) || !std::isinf(found->marker.y);
    if (hasMarker) {
        // The event is a local that ends with this block, so a listener that needs it later has to
        // copy it.
        const CharCliQuestEvent event = {quest, found->marker, found->map, found->flags};
        CharCliBroadcast(UI_MSG_CHAR_QUEST_MARKER, &event);
    }
    CharCliSendQuestSelect(quest, hasMarker);
}

// A mode out of range is treated as a mistake of the caller, not as something to drop quietly. The
// agent is passed on without a check.
void CharCliSendAiMode(uint32_t agent, uint32_t mode) {
    ASSERTMSG(mode < CHAR_AI_MODES, "mode < CHAR_AI_MODES");
    CharCliSendAiModeMsg(agent, mode);
}

void CharCliSendCommandTarget(uint32_t agent, uint32_t target) {
    CharCliSendCommandTargetMsg(agent, target);
}

void CharCliSendCommandAgent(uint32_t agent) {
    CharCliSendCommandAgentMsg(agent);
}

void CharCliSendAgentHotKey(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    CharCliSendAgentHotKeyMsg(agent, hotKey);
}

// Outside a game map the point is dropped silently. Unlike CharCliSendMapPoint it is not tested
// against the map's edges.
void CharCliSendAgentPoint(uint32_t agent, const CharCliMapPos& point) {
    if (OnGameMap())
        CharCliSendAgentPointMsg(agent, Wire(point));
}

void CharCliSendPartyPoint(const CharCliMapPos& point) {
    if (OnGameMap())
        CharCliSendPartyPointMsg(Wire(point));
}

// The range is asserted on any map, but the message goes out only in an outpost; elsewhere the
// call does nothing.
void CharCliHeroAdd(uint32_t hero) {
    AssertHero(hero, false);
    if (InOutpost())
        CharCliSendHeroAddMsg(hero);
}

void CharCliHeroKick(uint32_t hero) {
    AssertHero(hero, true);
    if (InOutpost())
        CharCliSendHeroKickMsg(hero);
}

void CharCliHeroClearLook(uint32_t hero) {
    AssertHero(hero, true);
    CharCliHeroDisable(hero);
    CharCliHeroDataSetLook(hero, 0);
    SendLook(hero, 0);
}

void CharCliHeroSetLook(uint32_t hero, uint32_t index) {
    AssertHero(hero, true);
    CharCliHeroDataSetLook(hero, s_world->getDefaultLook());
    // Look 0 is what CharCliHeroClearLook sends, so indexes are shifted up by one to stay apart
    // from it: index 0 goes out as 1.
    SendLook(hero, index + 1);
}

// A chain of refusals, each with its own return value: map kind, no character, dead, empty hot
// key, recharge, campaign, skill type. Nothing is stopped, marked or sent until all of them are
// passed, so a refused use leaves the character moving as it was.
uint32_t CharCliHotKeyUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag) {
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
    const uint32_t mapKind = MapKind();
    if (mapKind != MISSION_MAP_GAME)
        return mapKind == MISSION_MAP_OUTPOST ? CHAR_HOTKEY_USE_OUTPOST : mapKind;
    CharCliChar* object = Present();
    if (!object)
        return CHAR_HOTKEY_USE_NO_CHARACTER;
    if (object->m_status & CHAR_STATUS_DEAD)
        return ~(object->m_status >> 4);
    uint32_t skill = 0, copy = 0;
    CharCliHotKeyGet(agent, hotKey, &skill, &copy);
    if (!skill)
        return CHAR_HOTKEY_USE_NO_SKILL;
    // The remaining recharge is itself the return value, so any non-zero amount ends the use here.
    if (const uint32_t recharge = CharCliHotKeyGetRecharge(agent, hotKey))
        return recharge;
    const ConstSkillRow* row = ConstSkillGet(skill);
    if (!row)
        return CHAR_HOTKEY_USE_NO_SKILL;
    bool allowed = false;
    const uint32_t campaign = CampaignCheck(*row, &allowed);
    if (!allowed)
        return campaign;
    const uint32_t type = row->words[CONST_SKILL_WORD_TYPE];
    // These types cannot be used from a hot key even when the campaign check allows the skill. The
    // non-zero number from that check is returned here too.
    if (type == SKILL_TYPE_NONE || type == SKILL_TYPE_UNUSABLE)
        return campaign;
    // The character keeps moving in two cases: the type is a special one, or the skill's own flags
    // say not to stop.
    if (!ConstSkillIsSpecialType(type) &&
        !(row->words[CONST_SKILL_WORD_FLAGS] & CHAR_SKILL_FLAG_NO_STOP))
        object->Stop();
    // The skill is marked as pending before the message leaves, with the same skill and copy that
    // the message carries.
    CharCliHotKeyPendingMark(agent, skill, copy);
    CharCliSendHotKeyUseMsg(type == SKILL_TYPE_SPECIAL_USE, skill, copy, target, flag);
    return CHAR_HOTKEY_USE_SENT;
}

void CharCliSendMsg30(uint32_t value) {
    CharCliSendByte(CHAR_CLI_MSG30, value);
}

void CharCliSendMsg31(uint32_t word, uint32_t value) {
    CharCliSendAgentValue(CHAR_CLI_MSG31, word, value);
}

void CharCliSendMsg32(uint32_t word, uint32_t value) {
    CharCliSendAgentValue(CHAR_CLI_MSG32, word, value);
}

void CharCliSendTargetAction(uint32_t kind, uint32_t agent) {
    CharCliSendTargetActionMsg(kind, agent);
}

void CharCliSendMsg34(uint32_t word, uint32_t value) {
    CharCliSendAgentValue(CHAR_CLI_MSG34, word, value);
}

void CharCliSendMsg35(uint32_t word, uint32_t a, uint32_t b) {
    CharCliSendMsg35Record(word, a, b);
}

// Needs a character and a game map, but uses Present, so a dead character is not turned away here.
// The character stops before the message is sent.
void CharCliSendInteract(uint32_t agent, uint32_t value) {
    CharCliChar* object = Present();
    if (!object || !OnGameMap())
        return;
    object->Stop();
    CharCliSendAgentValue(CHAR_CLI_INTERACT, agent, value);
}

void CharCliSendMsg38() {
    if (Living())
        CharCliSendWords({CHAR_CLI_MSG38});
}

void CharCliSendMsg39(uint32_t value) {
    if (Present())
        CharCliSendValue(CHAR_CLI_MSG39, value);
}

void CharCliSendMinimapDraw(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]) {
    CharCliSendMinimapDrawMsg(value, knotCount, knots);
}

void CharCliSendMsg42(uint32_t value) {
    // The same message as CharCliSendMsg42Value, with the byte fixed at 1.
    if (OnGameMap())
        CharCliSendMsg42Record(value, 1);
}

void CharCliSendMsg42Value(uint32_t value, uint32_t byte) {
    if (OnGameMap())
        CharCliSendMsg42Record(value, byte);
}

void CharCliDropBundle() {
    const CharCliChar* object = Present();
    // Both signs of a carried bundle must agree, the weapon type and a filled bundle slot;
    // otherwise there is nothing to drop and nothing is sent.
    if (!object || object->m_weaponType != ITEM_TYPE_BUNDLE ||
        !object->m_equipment[EQUIP_SLOT_BUNDLE])
        return;
    CharCliSendEmpty(CHAR_CLI_DROP_BUNDLE);
}

void CharCliSendMsg45(uint32_t value) {
    CharCliSendValue(CHAR_CLI_MSG45, value);
}

void CharCliSendMsg46(uint32_t value) {
    CharCliSendValue(CHAR_CLI_MSG46, value);
}

void CharCliSendMsg47(uint32_t word, uint32_t value) {
    CharCliSendAgentValue(CHAR_CLI_MSG47, word, value);
}

void CharCliSendWeaponSet(uint32_t slot) {
    CharCliSendByte(CHAR_CLI_WEAPON_SET, slot);
}

void CharCliSendStopAndAct49(uint32_t agent) {
    // The message has no second value, so SendAgentOnly is used and the 0 is never sent.
    SendStopped(Living(), SendAgentOnly, CHAR_CLI_STOP_ACT49, agent, 0);
}

void CharCliSendStopAndAct55(uint32_t agent, uint32_t value) {
    SendStopped(Living(), SendAgentValue, CHAR_CLI_STOP_ACT55, agent, value);
}

void CharCliSendStopAndAct61(uint32_t agent, uint32_t value) {
    SendStopped(Living(), SendAgentValue, CHAR_CLI_STOP_ACT61, agent, value);
}

void CharCliSendStopAndAct71(uint32_t word) {
    SendStopped(Living(), SendAgentOnly, CHAR_CLI_STOP_ACT71, word, 0);
}

void CharCliSendStopAndAct79(uint32_t word, uint32_t value) {
    SendStopped(Living(), SendAgentValue, CHAR_CLI_STOP_ACT79, word, value);
}

void CharCliSendStopAndAct80(uint32_t word, uint32_t value) {
    SendStopped(Living(), SendAgentValue, CHAR_CLI_STOP_ACT80, word, value);
}

// Like the other requests from here on that ask for Living, it is dropped without a log line when
// the character is dead or absent.
void CharCliSendDialog(uint32_t value) {
    if (Living())
        CharCliSendValue(CHAR_CLI_DIALOG, value);
}

void CharCliSendSkillPlace(uint32_t value) {
    if (Living())
        CharCliSendValue(CHAR_CLI_SKILL_PLACE, value);
}

void CharCliSendNpcDialog81(uint32_t value) {
    if (Living())
        CharCliSendValue(CHAR_CLI_NPC_DIALOG81, value);
}

void CharCliSendMsg63(uint32_t agent, uint32_t value) {
    CharCliSendAgentValue(CHAR_CLI_MSG63, agent, value);
}

void CharCliSendMsg64(uint32_t word) {
    CharCliSendValue(CHAR_CLI_MSG64, word);
}

void CharCliSendMsg65(uint32_t value) {
    CharCliSendByte(CHAR_CLI_MSG65, value);
}

void CharCliSendMsg66(uint32_t value) {
    CharCliSendValue(CHAR_CLI_MSG66, value);
}

void CharCliSendMsg77(uint32_t a, uint32_t b, uint32_t c) {
    CharCliSendMsg77Record(a, b, c);
}

void CharCliSendMsg78(uint32_t word, uint32_t a, uint32_t b, uint32_t c) {
    CharCliSendMsg78Record(word, a, b, c);
}

void CharCliSendMsg83(uint32_t value) {
    CharCliSendValue(CHAR_CLI_MSG83, value);
}

void CharCliSendMsg85(uint32_t a, uint32_t b) {
    CharCliSendMsg85Record(a, b);
}

void CharCliSendTitleSelect(uint32_t title) {
    CharCliSendValue(CHAR_CLI_TITLE_SELECT, title);
}

void CharCliSendTitleClear() {
    CharCliSendEmpty(CHAR_CLI_TITLE_CLEAR);
}

void CharCliSendSkillCaptureCancel() {
    CharCliSendEmpty(CHAR_CLI_SKILL_CAPTURE_CANCEL);
}

void CharCliSendSkillCapture(uint32_t value) {
    CharCliSendValue(CHAR_CLI_SKILL_CAPTURE, value);
}

void CharCliSendMsg94(uint32_t a, uint32_t b) {
    CharCliSendCreateProfession(a, b);
}

// The vote is asserted to be below CHAR_VOTES, while the name is handed on unchecked.
void CharCliSendVote(const char16_t* name, uint32_t vote) {
    ASSERTMSG(vote < CHAR_VOTES, "vote < CHAR_VOTES");
    CharCliSendVoteMsg(name, vote);
}

void CharCliSendMsg191(uint32_t a, uint32_t b) {
    CharCliSendMsg191Record(a, b);
}

void CharCliSendGuildService(uint32_t service, uint32_t value, uint32_t count,
                             const uint32_t* items) {
    if (Living())
        CharCliSendGuildServiceMsg(service, value, count, items);
}

void CharCliSendGuildFaction(uint32_t a, uint32_t b, uint32_t c) {
    if (Living())
        CharCliSendGuildFactionMsg(a, b, c);
}

void CharCliSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag) {
    if (Living())
        CharCliSendGuildRegisterMsg(value, name, tag);
}

// The bound of 7 is only a note to the caller: in C++ the parameter is a plain pointer, and the
// compiler does not check the length.
void CharCliSendGuildTabard(uint32_t value, const uint32_t tabard[7]) {
    if (Living())
        CharCliSendGuildTabardMsg(value, tabard);
}

void CharCliSendTraderQuote(uint32_t value) {
    if (Living())
        CharCliSendByte(CHAR_CLI_TRADER_QUOTE, value);
}

void CharCliSendTraderTransaction(uint32_t kind, bool flag, uint32_t value, uint32_t givenCount,
                                  const uint32_t* givenItems, uint32_t value2,
                                  uint32_t receivedCount, const uint32_t* receivedItems) {
    // The character is tested first, so an oversized transaction is logged only while the
    // character is alive.
    if (!Living() || !TransactCountsFit(givenCount, receivedCount))
        return;
    // This kind of transaction has no quantities, so both sides carry null in their place.
    CharCliSendTraderTransactionMsg(kind, flag, value, {givenCount, givenItems, nullptr}, value2,
                                    {receivedCount, receivedItems, nullptr});
}

void CharCliSendTransaction(uint32_t kind, uint32_t value, uint32_t givenCount,
                            const uint32_t* givenItems, const uint32_t* givenQuantities,
                            uint32_t value2, uint32_t receivedCount, const uint32_t* receivedItems,
                            const uint32_t* receivedQuantities) {
    if (!Living() || !TransactCountsFit(givenCount, receivedCount))
        return;
    // Only the given side is compared with what the items hold now. The quantities of the received
    // side go out just as the caller gave them.
    const CharCliTransactSide given = {givenCount, givenItems,
                                       ChangedQuantities(givenCount, givenItems, givenQuantities)};
    CharCliSendTransactionMsg(kind, value, given, value2,
                              {receivedCount, receivedItems, receivedQuantities});
}

void CharCliSendAcctNameSet(uint32_t kind, const char16_t* text) {
    if (Living())
        CharCliSendAcctNameSetMsg(kind, text);
}

void CharCliWalkDirection(const float direction[2], float scale, float a, float b, bool send) {
    CharCliChar* object = Living();
    if (!object)
        return;
    // Read before the walk starts, so the message reports where the move began. If the walk is
    // refused, StopAfterRefusal reads the position anew.
    const AgentPoint point = ControlledPoint(*object);
    // The character gets the plain direction and the scaled one, but the server gets only the
    // scaled one. Direction (0, 1) with scale 2 is sent as (0, 2).
    const float scaled[2] = {direction[0] * scale, direction[1] * scale};
    if (!object->WalkDirection(point, direction, scaled, CharCliWalkDirectionCode(a, b)))
        StopAfterRefusal(*object);
    // Whether a message is sent depends on the caller's flag alone, not on whether the local walk
    // was accepted.
    if (send)
        CharCliSendWalkDirectionMsg({point.x, point.y, point.plane}, scaled[0], scaled[1], a, b);
}

void CharCliWalkToPoint(const CharCliMapPos& point) {
    CharCliChar* object = Living();
    // A target outside the map is dropped before the character is touched, so a walk already under
    // way goes on.
    if (!object || !InsideMap(point))
        return;
    if (!object->WalkToPoint({point.x, point.y, point.plane, 0}))
        StopAfterRefusal(*object);
    // Sent even when the local walk was refused, so the server still learns of the target.
    CharCliSendPointMsg(CHAR_CLI_WALK_TO_POINT, Wire(point));
}

void CharCliRotate(float rate) {
    // Both ends are allowed. A rate that is not a number fails the comparison and so trips the
    // assertion too.
    ASSERTMSG(rate >= -1.0f && rate <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
    if (CharCliChar* object = Living())
        object->Rotate(rate);
}

void CharCliReportPosition() {
    CharCliChar* object = Living();
    if (!object)
        return;
    CharCliContext& context = CharCliCtx();
    const AgentPoint point = ControlledPoint(*object);
    const AgentPoint& last = context.lastReportedPos;
    // A report needs a step of at least 1 along one axis or a change of plane. From (10, 10) a
    // move to (10.9, 10.9) is kept back, a move to (11, 10) is reported.
    if (std::fabs(point.x - last.x) < 1 && std::fabs(point.y - last.y) < 1 &&
        point.plane == last.plane)
        return;
    // Stored only when a report is made, so small steps add up against the last reported point
    // until they pass the limit. The comparison above has to come first, because last refers to
    // this same field.
    context.lastReportedPos = point;
    object->StopMove();
    CharCliSendPointMsg(CHAR_CLI_REPORT_POSITION, {point.x, point.y, point.plane});
}

void CharCliSendMapPoint(const CharCliMapPos& point) {
    if (Living() && InsideMap(point))
        CharCliSendPointMsg(CHAR_CLI_MAP_POINT, Wire(point));
}

void CharCliControlledSetFacing(float x, float y) {
    if (CharCliChar* object = Living())
        object->SetFacingDirection(x, y);
}

// Works on a dead character as well, since it asks only for Present; setting the facing needs a
// live one.
void CharCliControlledSetAutoTurn(bool on) {
    if (CharCliChar* object = Present())
        object->SetAutoTurn(on);
}

// Both elements are always written, so the caller gets (0, 0) instead of stale values when there
// is no character.
void CharCliGetControlledFacing(float facing[2]) {
    const CharCliChar* object = Present();
    facing[0] = object ? object->m_facing[0] : 0.0f;
    facing[1] = object ? object->m_facing[1] : 0.0f;
}

bool CharCliControlledRecentlyMoved() {
    const CharCliChar* object = Present();
    // A last move time of 0 means no move has been noted, and is ruled out before the subtraction.
    return object && object->m_lastMoveTime &&
           CharCliGetWorld().getSyncTime() - object->m_lastMoveTime < MOVED_RECENTLY_MS;
}

uint32_t CharCliControlledGetFlag() {
    const CharCliChar* object = Present();
    return object && (object->m_flags & CharCliChar::FLAG_IMMOBILE) ? 1 : 0;
}

void CharCliSetHiddenByCamera(uint32_t hidden) {
    if (CharCliChar* object = Present())
        object->m_hiddenByCamera = hidden;
}

void CharCliSendPrefs(uint32_t bytes, const void* data) {
    // Null data is accepted only together with a size of 0. The size limit and the test for a
    // character are left to CharCliSendPreferenceBlock.
    ASSERT(data || !bytes);
    CharCliSendPreferenceBlock(bytes, data);
}

void CharCliSendPreferenceBlock(uint32_t bytes, const void* data) {
    // A block of exactly the maximum size passes. A larger one is logged and dropped whole, not
    // cut short, while a missing character drops the block silently.
    if (bytes > CHAR_PREFERENCE_BLOCK_MAX) {
        LogMsgA(2, "Preference block of %u bytes: more than %u; not sent.", bytes,
                CHAR_PREFERENCE_BLOCK_MAX);
        return;
    }
    if (Present())
        CharCliSendPreferenceBlockMsg(bytes, data);
}

// Requests without a known message.

void CharCliWatchPlayer(uint32_t player) {
    // The call has no effect beyond the log line, so callers can stay in place and the log shows
    // when one is reached. The five requests after it work the same way.
    LogMsgA(2, "CharCliWatchPlayer (player %u): no request for it; nothing sent.", player);
}

void CharCliWatchAgent(uint32_t agent) {
    LogMsgA(2, "CharCliWatchAgent (agent %u): no request for it; nothing sent.", agent);
}

void CharCliDropGold(uint32_t amount) {
    LogMsgA(2, "CharCliDropGold (amount %u): no request for it; nothing sent.", amount);
}

void CharCliDropItem(uint32_t item) {
    LogMsgA(2, "CharCliDropItem (item %u): no request for it; nothing sent.", item);
}

void CharCliUseItemOnAgent(uint32_t agent, uint32_t item) {
    LogMsgA(2, "CharCliUseItemOnAgent (agent %u, item %u): no request for it; nothing sent.", agent,
            item);
}

void CharCliHeroSelectSkill(uint32_t agent, uint32_t hotKey) {
    LogMsgA(2, "CharCliHeroSelectSkill (agent %u, hot key %u): no request for it; nothing sent.",
            agent, hotKey);
}

// Answers false for any agent and hot key and logs each question, so a caller cannot read the
// result as a fact about the skill.
bool CharCliHeroSkillNeedsNoTarget(uint32_t agent, uint32_t hotKey) {
    // Without the rule the answer is the safe one: the skill goes to the current target.
    LogMsgA(2, "CharCliHeroSkillNeedsNoTarget (agent %u, hot key %u): not known; needs one.", agent,
            hotKey);
    return false;
}
