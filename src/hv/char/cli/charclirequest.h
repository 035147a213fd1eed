// What the player asks of the game server through the character client. The interface never
// sends a character-channel message itself: each operation here checks the local state, makes
// the local change that must come first (stopping the controlled character, marking a skill
// pending, remembering the reported position) and then sends through the channel's sender.
//
// The rule a reader must know: a refused guard sends nothing and reports nothing; only
// CharCliHotKeyUse says why. Guards: "living" needs a controlled character that is not dead,
// "present" one dead or alive; "game map" and "outpost" are the mission client's map kind;
// "inside" is the current map's rectangle, x0 <= x < x1 and y0 <= y < y1.
#pragma once

#include <cstdint>

#include "engine/agent/agapi.h"
#include "hv/char/cli/charcliapi.h"

// Why CharCliHotKeyUse sent nothing; the map kind, a dead character's complement of
// (status >> 4), the recharge left and a missing campaign bit are the other reasons.
constexpr uint32_t CHAR_HOTKEY_USE_SENT = 0;
constexpr uint32_t CHAR_HOTKEY_USE_NO_CHARACTER = 1;
constexpr uint32_t CHAR_HOTKEY_USE_OUTPOST = 0x7FFFFFFE; // map kind 0 would read as sent
constexpr uint32_t CHAR_HOTKEY_USE_NO_SKILL = 0xFFFFFFFF;
constexpr uint32_t CHAR_SKILL_FLAG_NO_STOP = 0x800000; // skill row flag: used on the move

// clang-format off
// Quests (the quest must be in the log; one that is not is logged and nothing goes out).
void     CharCliQuestSendAction15(uint32_t quest);                     // 15
void     CharCliQuestSendAction16(uint32_t quest);                     // 16
void     CharCliQuestDeselect();                                       // 17; event 0x1000014B
void     CharCliQuestSelect(uint32_t quest);                           // 18; event 0x1000014C with a marker

// Heroes, pets and the party (24, 25 on a game map; 28, 29 in an outpost).
void     CharCliSendAiMode(uint32_t agent, uint32_t mode);             // 19, mode < 3
void     CharCliSendCommandTarget(uint32_t agent, uint32_t target);    // 20
void     CharCliSendCommandAgent(uint32_t agent);                      // 21
void     CharCliSendAgentHotKey(uint32_t agent, uint32_t hotKey);      // 23, hot key < 8
void     CharCliSendAgentPoint(uint32_t agent, const CharCliMapPos& point); // 24
void     CharCliSendPartyPoint(const CharCliMapPos& point);            // 25
void     CharCliHeroAdd(uint32_t hero);                                // 28, 1 <= hero < 38
void     CharCliHeroKick(uint32_t hero);                               // 29, 1 <= hero <= 38
void     CharCliHeroClearLook(uint32_t hero);                          // 29 in an outpost, then 84 {hero, 0}
void     CharCliHeroSetLook(uint32_t hero, uint32_t index);            // 29 in an outpost, then 84 {hero, index + 1}

// Skills and actions.
// 37 or 68 {skill, copy, target, flag}: CHAR_HOTKEY_USE_SENT, or why nothing went out.
uint32_t CharCliHotKeyUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag);
void     CharCliSendMsg30(uint32_t value);                             // 30 {byte}
void     CharCliSendMsg31(uint32_t word, uint32_t value);              // 31
void     CharCliSendMsg32(uint32_t word, uint32_t value);              // 32
void     CharCliSendTargetAction(uint32_t kind, uint32_t agent);       // 33
void     CharCliSendMsg34(uint32_t word, uint32_t value);              // 34
void     CharCliSendMsg35(uint32_t word, uint32_t a, uint32_t b);      // 35
void     CharCliSendInteract(uint32_t agent, uint32_t value);          // 36: game map, present; stops first
void     CharCliSendMsg38();                                           // 38: living
void     CharCliSendMsg39(uint32_t value);                             // 39: present
void     CharCliSendMinimapDraw(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]); // 41, <= 16 knots
void     CharCliSendMsg42(uint32_t value);                             // 42 {value, 1}: game map
void     CharCliSendMsg42Value(uint32_t value, uint32_t byte);         // 42: game map
void     CharCliDropBundle();                                          // 44: present, holding a bundle
void     CharCliSendMsg45(uint32_t value);                             // 45
void     CharCliSendMsg46(uint32_t value);                             // 46
void     CharCliSendMsg47(uint32_t word, uint32_t value);              // 47
void     CharCliSendWeaponSet(uint32_t slot);                          // 48
void     CharCliSendStopAndAct49(uint32_t agent);                      // 49: living; stops first
void     CharCliSendStopAndAct55(uint32_t agent, uint32_t value);      // 55: living; stops first
void     CharCliSendDialog(uint32_t value);                            // 57: living
void     CharCliSendSkillPlace(uint32_t value);                        // 58: living
void     CharCliSendStopAndAct61(uint32_t agent, uint32_t value);      // 61: living; stops first
void     CharCliSendMsg63(uint32_t agent, uint32_t value);             // 63
void     CharCliSendMsg64(uint32_t word);                              // 64
void     CharCliSendMsg65(uint32_t value);                             // 65 {byte}
void     CharCliSendMsg66(uint32_t value);                             // 66
void     CharCliSendStopAndAct71(uint32_t word);                       // 71: living; stops first
void     CharCliSendStopAndAct79(uint32_t word, uint32_t value);       // 79: living; stops first
void     CharCliSendStopAndAct80(uint32_t word, uint32_t value);       // 80: living; stops first
void     CharCliSendNpcDialog81(uint32_t value);                       // 81: living
void     CharCliSendMsg77(uint32_t a, uint32_t b, uint32_t c);         // 77
void     CharCliSendMsg78(uint32_t word, uint32_t a, uint32_t b, uint32_t c); // 78
void     CharCliSendMsg83(uint32_t value);                             // 83
void     CharCliSendMsg85(uint32_t a, uint32_t b);                     // 85
void     CharCliSendTitleSelect(uint32_t title);                       // 86
void     CharCliSendTitleClear();                                      // 87
void     CharCliSendSkillCaptureCancel();                              // 88
void     CharCliSendSkillCapture(uint32_t value);                      // 89
void     CharCliSendMsg94(uint32_t a, uint32_t b);                     // 94 {byte, byte}
void     CharCliSendVote(const char16_t* name, uint32_t vote);         // 190, vote < 6
void     CharCliSendMsg191(uint32_t a, uint32_t b);                    // 191

// Guilds, vendors and the account name (all living).
void     CharCliSendGuildService(uint32_t service, uint32_t value, uint32_t count,
                                 const uint32_t* items);               // 50, <= 4 items
void     CharCliSendGuildFaction(uint32_t a, uint32_t b, uint32_t c);  // 51
void     CharCliSendGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag); // 52
void     CharCliSendGuildTabard(uint32_t value, const uint32_t tabard[7]); // 54
void     CharCliSendTraderQuote(uint32_t value);                       // 73
void     CharCliSendTraderTransaction(uint32_t kind, bool flag, uint32_t value, uint32_t givenCount,
                                      const uint32_t* givenItems, uint32_t value2,
                                      uint32_t receivedCount, const uint32_t* receivedItems); // 74
// 72, or 75 when a quantity list remains: given quantities equal to the items' own are dropped.
void     CharCliSendTransaction(uint32_t kind, uint32_t value, uint32_t givenCount,
                                const uint32_t* givenItems, const uint32_t* givenQuantities,
                                uint32_t value2, uint32_t receivedCount,
                                const uint32_t* receivedItems, const uint32_t* receivedQuantities);
void     CharCliSendAcctNameSet(uint32_t kind, const char16_t* text);  // 76, <= 121 characters

// Moving the controlled character.
// Keyboard walking along direction x scale; a (sideways) and b (forward) give the code; 59 when send.
void     CharCliWalkDirection(const float direction[2], float scale, float a, float b, bool send);
void     CharCliWalkToPoint(const CharCliMapPos& point);               // 60: inside, living
void     CharCliRotate(float rate);                                    // rate in [-1, 1]; the object sends 62
void     CharCliReportPosition();                                      // 69 when moved by 1 or a plane
void     CharCliSendMapPoint(const CharCliMapPos& point);              // 70: inside, living
void     CharCliControlledSetFacing(float x, float y);                 // living; turns 250 ms later
void     CharCliControlledSetAutoTurn(bool on);                        // present
void     CharCliGetControlledFacing(float facing[2]);                  // the kept facing; zeros: none
bool     CharCliControlledRecentlyMoved();                             // moved within 2500 ms
uint32_t CharCliControlledGetFlag();                                   // 1: immobile; 0: none
void     CharCliSetHiddenByCamera(uint32_t hidden);                    // 1: the camera faded it out
void     CharCliSendPreferenceBlock(uint32_t bytes, const void* data); // 67: present, <= 256 bytes
void     CharCliSendPrefs(uint32_t bytes, const void* data); // the preference store's entry to the above

// Requests the game view makes for which this client knows no message: each is logged and
// sends nothing, so the view's input stays harmless until the server side is known.
void     CharCliWatchPlayer(uint32_t player);
void     CharCliWatchAgent(uint32_t agent);
void     CharCliDropGold(uint32_t amount);
void     CharCliDropItem(uint32_t item);
void     CharCliUseItemOnAgent(uint32_t agent, uint32_t item);
void     CharCliHeroSelectSkill(uint32_t agent, uint32_t hotKey);
bool     CharCliHeroSkillNeedsNoTarget(uint32_t agent, uint32_t hotKey); // false: use it on a target
// clang-format on

// What the requests ask of the map, the mission, items and composites, as one table of calls:
// the engine's by default, a scripted one in the tests.
struct CharCliRequestWorld {
    void (*getMapRect)(float rect[4]); // x0, y0, x1, y1
    bool (*isOnPath)(const AgentPoint& point);
    void (*refreshAgents)();
    uint32_t (*getMissionId)();
    uint32_t (*getItemQuantity)(uint32_t item);
    uint32_t (*getDefaultLook)(); // first word of the default composite's summary
};

// clang-format off
// The default composite lives above this module: its owner installs the look source (null: 0).
void     CharCliSetDefaultLookProc(uint32_t (*proc)());
void     CharCliSetRequestWorldForTest(const CharCliRequestWorld* world); // null: the engine's
// clang-format on

// Other callers' names for the same operations.
inline void CharCliMoveToPoint(float x, float y) {
    CharCliControlledSetFacing(x, y);
}
inline float* CharCliGetMovePoint(float out[2]) {
    CharCliGetControlledFacing(out);
    return out;
}
inline int CharCliMovedRecently() {
    return CharCliControlledRecentlyMoved() ? 1 : 0;
}
inline void CharCliQuestAbandon(uint32_t quest) {
    CharCliQuestSendAction15(quest);
}
inline void CharCliQuestRequestDetails(uint32_t quest) {
    CharCliQuestSendAction16(quest);
}
inline void CharCliQuestClearActive() {
    CharCliQuestDeselect();
}
inline void CharCliTitleDisplay(uint32_t title) {
    CharCliSendTitleSelect(title);
}
inline void CharCliTitleHide() {
    CharCliSendTitleClear();
}
// Requests by the names other callers give them, by message id.
inline void CharCliHeroSetAiMode(uint32_t agent, uint32_t mode) { // 19
    CharCliSendAiMode(agent, mode);
}
inline void CharCliHeroSetTarget(uint32_t agent, uint32_t target) { // 20
    CharCliSendCommandTarget(agent, target);
}
inline void CharCliHeroDropBundle(uint32_t agent) { // 21
    CharCliSendCommandAgent(agent);
}
inline void CharCliHeroToggleSkill(uint32_t agent, uint32_t hotKey) { // 23
    CharCliSendAgentHotKey(agent, hotKey);
}
// 26 {agent, skill, copy, target} for the hero agent's hot key, on a game map only.
inline void CharCliHeroUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target) {
    CharCliHotKeyUseSkill(agent, hotKey, target);
}
inline void CharCliHeroUseSkill(uint32_t agent, uint32_t hotKey) { // a skill that needs no target
    CharCliHotKeyUseSkill(agent, hotKey, 0);
}
inline void CharCliHeroUseSkillOn(uint32_t agent, uint32_t hotKey, uint32_t target) {
    CharCliHotKeyUseSkill(agent, hotKey, target);
}
inline void CharCliSendHeroFlag(uint32_t agent, const CharCliMapPos& point) { // 24
    CharCliSendAgentPoint(agent, point);
}
inline void CharCliSendPartyFlag(const CharCliMapPos& point) { // 25
    CharCliSendPartyPoint(point);
}
inline void CharCliHeroRemove(uint32_t hero) { // 29
    CharCliHeroKick(hero);
}
inline void CharCliSendObserveFlag(uint32_t value) { // 30
    CharCliSendMsg30(value);
}
inline void CharCliSendBuffAction(uint32_t word, uint32_t value) { // 31
    CharCliSendMsg31(word, value);
}
inline void CharCliSendEffectAction(uint32_t word, uint32_t value) { // 32
    CharCliSendMsg32(word, value);
}
inline void CharCliSendSkillAction(uint32_t word, uint32_t value) { // 34
    CharCliSendMsg34(word, value);
}
inline void CharCliSendEquipSetAction(uint32_t word, uint32_t a, uint32_t b) { // 35
    CharCliSendMsg35(word, a, b);
}
inline void CharCliSendWorldAction0(uint32_t agent, uint32_t value) { // 36
    CharCliSendInteract(agent, value);
}
inline uint32_t CharCliUseSkillHotKey(uint32_t agent, uint32_t hotKey, uint32_t target,
                                      uint32_t flag) { // 37, 68
    return CharCliHotKeyUse(agent, hotKey, target, flag);
}
inline void CharCliSendCancelAction() { // 38
    CharCliSendMsg38();
}
inline void CharCliDropBuff(uint32_t value) { // 39
    CharCliSendMsg39(value);
}
inline void CharCliSendEquipItem(uint32_t value) { // 46
    CharCliSendMsg46(value);
}
inline void CharCliSendHeroEquipItem(uint32_t word, uint32_t value) { // 47
    CharCliSendMsg47(word, value);
}
inline void CharCliSelectEquipSet(uint32_t slot) { // 48
    CharCliSendWeaponSet(slot);
}
inline void CharCliSendWorldAction1(uint32_t agent) { // 49
    CharCliSendStopAndAct49(agent);
}
inline void CharCliSendWorldAction2(uint32_t agent, uint32_t value) { // 55
    CharCliSendStopAndAct55(agent, value);
}
inline void CharCliSendWorldAction3(uint32_t agent, uint32_t value) { // 61
    CharCliSendStopAndAct61(agent, value);
}
inline void CharCliSendWorldAction5(uint32_t word, uint32_t value) { // 79
    CharCliSendStopAndAct79(word, value);
}
inline void CharCliSetRotation(float rate) { // 62
    CharCliRotate(rate);
}
inline void CharCliAgentSetSecondaryProfession(uint32_t agent, uint32_t profession) { // 63
    CharCliSendMsg63(agent, profession);
}
inline void CharCliStopMoving() { // 69
    CharCliReportPosition();
}
inline void CharCliSendUnequipItem(uint32_t a, uint32_t b, uint32_t c) { // 77
    CharCliSendMsg77(a, b, c);
}
inline void CharCliSendHeroUnequipItem(uint32_t word, uint32_t a, uint32_t b, uint32_t c) { // 78
    CharCliSendMsg78(word, a, b, c);
}
inline void CharCliSendGadgetDialog(uint32_t value) { // 81
    CharCliSendNpcDialog81(value);
}
inline void CharCliSendAppearanceChange(uint32_t value) { // 83
    CharCliSendMsg83(value);
}
inline void CharCliMercenarySet(uint32_t hero, uint32_t index) { // 84
    CharCliHeroSetLook(hero, index);
}
inline void CharCliMercenaryDelete(uint32_t hero) { // 84
    CharCliHeroClearLook(hero);
}
inline void CharCliSendVisibilityBits(uint32_t a, uint32_t b) { // 85
    CharCliSendMsg85(a, b);
}
inline void CharCliSendObserveMarker(uint32_t value) { // 89
    CharCliSendSkillCapture(value);
}
inline void CharCliSendTarget(uint32_t a, uint32_t b) { // 191
    CharCliSendMsg191(a, b);
}
