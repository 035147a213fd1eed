// The agent view: how agents are shown in the world. The game frame starts and stops it, the
// game view drives it once per frame and asks where agents are, the clients tell it about
// agents, and the interface's windows read the selection and the characters' display data.
// Nearly every operation finds the agent's view by id and forwards to it.
//
// The rule a reader must know: the server's messages reach these operations, so an agent that
// has no view where one is expected is logged (once per operation) and ignored, never fatal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"

struct HandleRec;
namespace IAgentView {
class CAgentView;
class CCharView;
struct CQueued;
} // namespace IAgentView

// View kinds; they double as filter bits.
constexpr uint32_t AV_KIND_CHAR = 219;
constexpr uint32_t AV_KIND_GADGET = 512;
constexpr uint32_t AV_KIND_ITEM = 1024;

// Preferences.
constexpr uint32_t AV_PREF_SHADOW_MODE = 0; // 0-4
constexpr uint32_t AV_PREF_SHADOW_QUALITY = AV_PREF_SHADOW_MODE;

// Game events broadcast to the interface frames.
constexpr uint32_t AV_MSG_CHAR_VIEW_CREATED = 0x10000007;   // the agent id
constexpr uint32_t AV_MSG_CHAR_VIEW_REMOVED = 0x10000008;   // the agent id, even without a view
constexpr uint32_t AV_MSG_STATUS_CHANGED = 0x10000009;      // {agent, status, changed bits}
constexpr uint32_t AV_MSG_COMBO_STATE = 0x1000000A;         // {agent, combo state}
constexpr uint32_t AV_MSG_TEXT = 0x1000000D;                // AvTextMsg
constexpr uint32_t AV_MSG_LEVEL_CHANGED = 0x10000014;       // {agent, level}
constexpr uint32_t AV_MSG_NUMBER = 0x1000000F;              // AvNumberMsg
constexpr uint32_t AV_MSG_FLOAT_TEXT = 0x10000011;          // ten words
constexpr uint32_t AV_MSG_LABEL_CREATED = 0x10000019;       // AvLabelMsg
constexpr uint32_t AV_MSG_LABEL_REMOVED = 0x1000001A;       // the agent id itself
constexpr uint32_t AV_MSG_LABEL_CHANGED = 0x1000001B;       // AvLabelMsg
constexpr uint32_t AV_MSG_PROFESSIONS_CHANGED = 0x1000001D; // {agent, primary, secondary}
constexpr uint32_t AV_MSG_SELECTION_CHANGED = 0x10000020;   // six words
constexpr uint32_t AV_MSG_FOCUS_CHANGED = 0x10000022;       // the agent id
constexpr uint32_t AV_MSG_SKILL_IMPACT = 0x10000024;        // {agent, cast skill}
constexpr uint32_t AV_MSG_SKILL_STOPPED = 0x10000026;       // {agent, cast skill}
constexpr uint32_t AV_MSG_SKILL_USED = 0x10000027;          // {agent, skill, impact s, played s}
constexpr uint32_t AV_MSG_DAMAGE_SHOWN = 0x1000000B;        // {damage shown, number kind}
constexpr uint32_t AV_MSG_UNSEEN_DAMAGE = 0x1000001F;       // {colour, 1}
constexpr uint32_t AV_MSG_MARKER_SHOWN = 0x1000006F;        // AvMarkerMsg
constexpr uint32_t AV_MSG_ITEM_PICKED_UP = 0x100000F4;      // the item id: the focus took it
constexpr uint32_t AV_MSG_FOCUS_RISEN = 0x1000008C;         // none: the focus character rose

struct AvTextMsg {
    uint32_t agent, a;
    const char16_t* text;
    uint32_t value, b, c;
};

constexpr uint32_t AV_NUMBER_KIND_SKILL = 7; // the text is a skill's name
struct AvNumberMsg {
    uint32_t agent, value;
    const char16_t* text; // a skill's name, else null
    uint32_t zero3, kind, zero5, skill, textMode, b, a, zero10;
};

// The model text's record (0x10000011): ten words, the text a pointer.
struct AvFloatTextMsg {
    uint32_t agent, style;
    const char16_t* text; // coded
    uint32_t color, textStyle, unused5, zero6, unused7, source, zero9;
};

struct AvMarkerMsg {
    uint32_t marker;
    uint32_t words[4]; // the marker record's first four words after its id
};

// Statistic of a character as the bars show it.
constexpr uint32_t AV_CHAR_STAT_ENERGY = 0;
constexpr uint32_t AV_CHAR_STAT_HEALTH = 1;
struct AvCharStat {
    float fill;     // [0, 1]
    uint32_t count; // shown with the bar
    float rate;
    float raw; // not below 0
    uint32_t status;
};

// clang-format off

// Lifecycle and frame.
void     AvCharServicesInstall();                       // at program start: the character client's view
void     AvStartup();                                   // the game view starts on a map
void     AvShutdown();                                  // every agent and view goes
void     AvUpdate(float seconds);                       // agents ticked, views and effects stepped
// Appends the frame's models; first and count say where the views' own items are.
bool     AvDraw(float dt, TArray<HandleRec*>* drawList, uint32_t* first, uint32_t* count);
void     AvLogSaved();
void     AvWriteErrorLog(const char16_t* fileName);     // no error log is kept: logged, nothing written
bool     AvIsStarted();

// Views.
void     AvCreateCharView(uint32_t agent, uint32_t classId);
void     AvCreatePlayerView(uint32_t agent, uint32_t classId, uint32_t player);
void     AvRemoveCharView(uint32_t agent);              // announced even without a view
void     AvCreateGadgetView(uint32_t agent, uint32_t gadget);
void     AvRemoveGadgetView(uint32_t agent);
void     AvCreateItemView(uint32_t agent, uint32_t item); // replaces a view of another kind
void     AvSetFocusAgent(uint32_t agent);
void     AvShowMarker(uint32_t marker);
void     AvObserveMarker(uint32_t marker);             // the hover highlight cleared, then shown
void     AvCinematicBegin();
void     AvCinematicEnd();
uint32_t AvIsCinematic();
void     AvSetAllegiance(uint32_t agent, uint32_t allegiance); // the character view's, 1-6

// A view found by AvFindAgentsWithColors.
struct AvFoundAgent {
    uint32_t agent;
    uint32_t passes;    // bit i: it passes masks[i]
    uint32_t nameColor; // ARGB
    bool operator==(const AvFoundAgent&) const = default;
};

// AvFindAgentsWithColorsKept's answers and what they were read from.
struct AvKeptFinds {
    std::vector<AvFoundAgent> found;
    std::vector<uint32_t> masks;
    uint64_t viewChanges = 0;     // views come, gone or changed in what the answers read
    uint32_t settings[4] = {};    // records set, map kind, mission flags, team count
    std::vector<uint32_t> others; // the answers of the views not characters', asked each call
    bool read = false;
};

// Queries by agent id.
uint32_t AvValidate(uint32_t agent);                    // 1: a view and a live agent
uint32_t AvGetType(uint32_t agent);                     // the view's kind, 0 without
uint32_t AvGetItemId(uint32_t agent);                   // the item behind an item view, 0 without
bool     AvGetPosition(uint32_t agent, float position[3]); // false (zeros) without a view
float    AvGetHeight(uint32_t agent);
bool     AvIsDrawn(uint32_t agent);                     // its model loaded and its materials ready
bool     AvGetFacing(uint32_t agent, float facing[2]);
bool     AvGetVelocity(uint32_t agent, float velocity[3]);
uint32_t AvGetFocusAgent();                             // 0 when its view is gone
uint32_t AvGetMarker();                                 // the marker last shown, 0 none
void     AvFindAgents(uint32_t mask, TArray<uint32_t>* ids);
// One walk for several masks: lists[i] gains what AvFindAgents(masks[i]) would add.
void     AvFindAgentsByMasks(const uint32_t* masks, uint32_t count, TArray<uint32_t>* lists);
// One walk for several masks that also reads each found view's name colour: found gets, in
// agent-id order, every view passing one of masks at least (count at most 32), with bit i of
// passes set when it passes masks[i], and the colour AvCharGetNameColor(agent, 0) answers (0
// for a view that is not a character's).
void     AvFindAgentsWithColors(const uint32_t* masks, uint32_t count, std::vector<AvFoundAgent>* found);
// The same answers kept from call to call, read anew when a view came, went or changed its
// allegiance, state flags, status or team colour, when a player or monster class record was
// set, or when the masks, the map kind or the mission's team settings changed. Views that are
// not characters' are asked each call. found is what AvFindAgentsWithColors gives an empty
// list; true when it was read anew.
bool     AvFindAgentsWithColorsKept(const uint32_t* masks, uint32_t count, AvKeptFinds* kept);
void     AvFindAgentsNear(const float rect[4], uint32_t mask, TArray<uint32_t>* ids);
uint32_t AvPickAgent(uint32_t mask, const float screenPoint[2]); // 0: none hit
void     AvSetPickContext(void* context);
uint32_t AvSetAlwaysLabelFilter(uint32_t mask);          // 0 when unchanged, else the view count
uint32_t AvSetNearLabelFilter(uint32_t mask);
uint32_t AvSetManagerOption(uint32_t value);            // the manager's option word, returned
uint32_t AvTestView(uint32_t agent, uint32_t filter);
void     AvSetViewValue(uint32_t agent, uint32_t value);
const uint16_t* AvGetTrail(uint32_t* width, uint32_t* height); // the walked trail's cells
bool     AvTestModeFlag();                              // bit 0 of the views' option word

// Selection.
uint32_t AvGetTarget();                                 // the manual target, else the automatic
uint32_t AvGetManualTarget();
uint32_t AvGetAutoTarget();
uint32_t AvGetHoverAgent();
void     AvSetTarget(uint32_t agent);
void     AvSetHover(uint32_t agent);
void     AvSetAutoTargetMode(bool on);                  // a change runs the automatic choice
void     AvSetNearTargetMode(bool on);
// Target cycling from the focus agent (avpick.h): the chosen agent becomes the manual target
// and is returned (0: none).
uint32_t AvSelectNearest(uint32_t mask);
uint32_t AvSelectNext(uint32_t mask);
uint32_t AvSelectPrev(uint32_t mask);
uint32_t AvSelectRight(uint32_t mask);
uint32_t AvSelectLeft(uint32_t mask);
void     AvSetFade(uint32_t agent, uint32_t fade);       // 255 opaque; without a view: logged
void     AvClearSelection();
void     AvSelectDrop(uint32_t agent);                  // no longer a target (not remembered)
void     AvSetTargetCursor(const float point[3]);
void     AvHideInterfaceBegin();                        // nests
void     AvHideInterfaceEnd();
bool     AvIsInterfaceHidden();

// Camera, preference and map context.
void     AvSetCamera(const float eye[3], const float target[3]);
const float* AvCameraGetEye();
const float* AvCameraGetForward2d();
float    AvCameraDistance(const float point[3]);
uint32_t AvPrefGet(uint32_t pref);
void     AvPrefSet(uint32_t pref, uint32_t value);      // a shadow mode past 4 is taken as 0
int32_t  AvGetMapKind();                                // 0 outpost, 1 explorable, 2 none
uint32_t AvGetMissionFlags();
uint32_t AvGetMissionCode();

// Character queries of the windows (a missing view answers the value noted).
uint32_t AvCharGetNameColor(uint32_t agent, uint32_t flag); // ARGB; 0 without a view
void     AvCharGetEnergy(uint32_t agent, AvCharStat* stat);  // the kept data
void     AvCharGetHealth(uint32_t agent, AvCharStat* stat);
uint32_t AvCharGetPlayerId(uint32_t agent);              // 0
uint32_t AvCharGetAllegiance(uint32_t agent);            // 7
uint32_t AvCharGetStatus(uint32_t agent);                // the kept data
uint32_t AvCharHasData(uint32_t agent);                  // 1 with a view or a kept level
uint32_t AvCharGetLevel(uint32_t agent);                 // 255: unknown
void     AvGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary); // 0: none
uint32_t AvCharGetDisplayWord(uint32_t agent);
void     AvCharGetValuePair(uint32_t agent, uint32_t* a, uint32_t* b);
uint32_t AvCharGetRecordByte(uint32_t agent);            // byte 5 of the class's record; 0 without a view
uint32_t AvCharGetBaseFlag(uint32_t agent);              // 0x10: the class flags' bit 4; 0 without a view
uint32_t AvCharIsPlayer(uint32_t agent);                 // 0
void     AvCharGetModelPair(uint32_t agent, HandleRec** model, HandleRec** second);
uint32_t AvCharGetStatusDot(uint32_t agent);             // combo state; 0
uint32_t AvCharGetSequence(uint32_t agent);              // the one its view plays; 0xFFFFFFFF
// Told each sequence a character view starts (agent, sequence id), so that one begun and ended
// within a single frame is still seen; null stops it.
using AvSequenceObserver = void (*)(uint32_t agent, uint32_t sequence);
void AvSetSequenceObserver(AvSequenceObserver observer);
// Told each strike trigger a character view fires (kind: CHAR_TRIGGER_* of avkinds.h), with the
// seconds from the strike's start to the moment it was due, where the view's sequence then
// stood (seconds into it at its own pace) and the seconds to the moment it fired, earlier than
// due when a flush or the queue's catch-up fired it: a recording shows when the weapon
// connects, however long the frame that fired it. Null stops it.
using AvStrikeObserver = void (*)(uint32_t agent, uint32_t kind, float sinceStrike,
                                  float intoSequence, float firedSince);
void AvSetStrikeObserver(AvStrikeObserver observer);

// Character events, by the dispatcher's event codes; each returns what the view queued.
using AvQueued = IAgentView::CQueued;
AvQueued* AvCharEvent0(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent1(uint32_t agent);
AvQueued* AvCharEvent2(uint32_t agent);
AvQueued* AvCharEvent3(uint32_t agent);
AvQueued* AvCharEvent4(uint32_t agent, uint32_t source, uint32_t value);
AvQueued* AvCharEvent6(uint32_t agent, uint32_t value, uint32_t flag);
AvQueued* AvCharEvent9(uint32_t agent);
AvQueued* AvCharEvent11(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent12(uint32_t agent);
AvQueued* AvCharEvent13(uint32_t agent);
AvQueued* AvCharEvent19(uint32_t agent);
AvQueued* AvCharEvent20(uint32_t agent, uint32_t source, uint32_t value);
AvQueued* AvCharEvent22a(uint32_t agent, uint32_t value, uint32_t word);
AvQueued* AvCharEvent22b(uint32_t agent, uint32_t value, uint32_t word);
AvQueued* AvCharEvent22c(uint32_t agent, uint32_t value, uint32_t word);
AvQueued* AvCharEvent22Plain(uint32_t agent, uint32_t value, uint32_t word24, uint32_t word23);
AvQueued* AvCharEvent29(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent30(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent31(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent32a(uint32_t agent, uint32_t a, float value);
AvQueued* AvCharEvent32b(uint32_t agent, uint32_t a, float value);
AvQueued* AvCharEvent35(uint32_t agent, float value);
AvQueued* AvCharEvent36(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent37(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent38(uint32_t agent, uint32_t source, uint32_t value);
AvQueued* AvCharEvent39(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent41(uint32_t agent, uint32_t which, uint32_t value);
IAgentView::CCharView* AvCharEvent45(uint32_t agent);   // the view itself
AvQueued* AvCharEvent46(uint32_t agent);
AvQueued* AvCharEvent47(uint32_t agent);
AvQueued* AvCharEvent49(uint32_t agent);
AvQueued* AvCharEvent50(uint32_t agent, uint32_t source, uint32_t value);
AvQueued* AvCharEvent54(uint32_t agent, uint32_t which, uint32_t value);
AvQueued* AvCharEvent58(uint32_t agent);
AvQueued* AvCharEvent59(uint32_t agent);
AvQueued* AvCharEvent60(uint32_t agent, uint32_t source, uint32_t value);
AvQueued* AvCharEvent65(uint32_t agent, uint32_t value);
AvQueued* AvCharEvent66(uint32_t agent, uint32_t value);

// Other character forwards.
AvQueued* AvCharSetProperty(uint32_t agent, uint32_t slot, uint32_t value);
AvQueued* AvCharSetPropertyWord(uint32_t agent, uint32_t value);
void     AvCharRefreshSlots(uint32_t agent, uint32_t flag);
AvQueued* AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
void     AvCharAnimateStop(uint32_t agent);
AvQueued* AvCharScriptA(uint32_t agent, uint32_t value, uint32_t flag);
AvQueued* AvCharScriptB(uint32_t agent, uint32_t value);
AvQueued* AvCharScriptC(uint32_t agent, uint32_t value, float f);
AvQueued* AvCharScriptD(uint32_t agent, float f, uint32_t value);
void     AvCharScriptSound(uint32_t agent, HandleRec* sound);
// A sound file played following the agent's view; every call is also recorded for tests.
void     AvPlayAgentSound(uint32_t agent, const char16_t* path, uint32_t flags);
std::vector<std::u16string>& AvPlayAgentSoundCalls(); // "agent:path:flags", for tests
void     AvCharScriptEnd(uint32_t agent);
void     AvCharSpeak(uint32_t agent, HandleRec* sound, uint32_t value);
// The interface's doll of a character with a view: false (both null) without one. The caller
// closes both handles.
bool     AvCharMakeDoll(uint32_t agent, HandleRec** model, HandleRec** composite);
void     AvCharSetScale(uint32_t agent, float scale);
void     AvCharRefreshComposite(uint32_t agent);
void     AvCharSetModifier(uint32_t agent, uint32_t base, uint32_t modifier);
AvQueued* AvCharAttachEffect(uint32_t agent, uint32_t effect, float f, uint32_t a, uint32_t b);
AvQueued* AvCharEffectPair(uint32_t agent, uint32_t a, uint32_t b);
void     AvCharEffectWord(uint32_t agent, uint32_t value);
AvQueued* AvCharEffectQuad(uint32_t agent, uint32_t a, float f, uint32_t b, uint32_t c);
AvQueued* AvCharEffectTriple(uint32_t agent, uint32_t a, float f, float g);
void     AvCharEffectDouble(uint32_t agent, uint32_t a, uint32_t b);
AvQueued* AvCharSetStat(uint32_t agent, uint32_t stat, float f);
AvQueued* AvCharStatValue(uint32_t agent, uint32_t value);
AvQueued* AvCharStatPair(uint32_t agent, uint32_t a, uint32_t b);
AvQueued* AvCharStatA(uint32_t agent, uint32_t value);
AvQueued* AvCharStatB(uint32_t agent, uint32_t value);
AvQueued* AvCharEffectF(uint32_t agent, float f);
AvQueued* AvCharSetSixth(uint32_t agent, uint32_t a, uint32_t b, float f, uint32_t c, uint32_t d);
AvQueued* AvCharNotifyValue(uint32_t agent, uint32_t value);
AvQueued* AvCharOneArg(uint32_t agent, uint32_t value);
void     AvCharListEvent(const void* record, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void     AvCharSetCallback(void (*function)());         // after the views' pending actions
void     AvCharPartyRefresh(uint32_t agent);             // only on a map of kind 1
void     AvCharPartyRefreshAll();
void     AvCharOnPlayerRemoved(uint32_t agent);
void     AvResetCharData(uint32_t agent);                // drops the data kept without a view

// Gadget forwards.
void     AvGadgetSetA(uint32_t agent, uint32_t value);
void     AvGadgetSetB(uint32_t agent, uint32_t value);
void     AvGadgetSetC(uint32_t agent, uint32_t value);
void     AvGadgetSetD(uint32_t agent, uint32_t value);
void     AvGadgetSetParty(uint32_t agent, uint32_t party);
uint32_t AvGadgetGetData(uint32_t agent);               // 0 without a view
void     AvGadgetAttachEffect(uint32_t agent, uint32_t effect, float f, uint32_t a, uint32_t b);
void     AvGadgetEffectPair(uint32_t agent, uint32_t a, uint32_t b);
void     AvGadgetLaunch(uint32_t agent);

// Item forwards.
// The item's source: its view stays hidden until the source lets it fall.
void     AvItemAttach(uint32_t item, uint32_t holder);
void     AvItemSetA(uint32_t item, uint32_t value);     // the owner agent, 0 none
uint32_t AvItemGetA(uint32_t item);                     // the item id, 0 without a view
void     AvItemClearA(uint32_t item);                   // the model built again
void     AvItemClearB(uint32_t item);                   // removed unless being picked up
void     AvItemDrop(uint32_t item, uint32_t holder);      // picked up by the holder

// Music forward of the mission client.
void     AvMusicMissionEvent(uint32_t track);            // a track past 22 does nothing
// clang-format on

// The names other modules call the same operations by.
inline void AvMapStart() {
    AvStartup();
}
inline void AvMapRelease() {
    AvShutdown();
}
inline uint32_t AvGetPref(uint32_t pref) {
    return AvPrefGet(pref);
}
inline void AvSetPref(uint32_t pref, uint32_t value) {
    AvPrefSet(pref, value);
}
inline void AvCreateMonsterView(uint32_t agent, uint32_t classId) {
    AvCreateCharView(agent, classId);
}
inline void AvCharCreate(uint32_t agent, uint32_t classId) {
    AvCreateCharView(agent, classId);
}
inline void AvDestroyView(uint32_t agent) {
    AvRemoveCharView(agent);
}
inline void AvCharRemove(uint32_t agent) {
    AvRemoveCharView(agent);
}
inline void AvItemViewCreate(uint32_t agent, uint32_t item) {
    AvCreateItemView(agent, item);
}
inline void AvDestroyGadgetView(uint32_t agent) {
    AvRemoveGadgetView(agent);
}
inline void AvItemViewGiveTo(uint32_t item, uint32_t taker) {
    AvItemDrop(item, taker);
}
inline bool AvCollectModels(float dt, TArray<HandleRec*>* list, uint32_t* first, uint32_t* count) {
    return AvDraw(dt, list, first, count);
}
inline void AvSetAutoTargetPrimary(bool on) {
    AvSetAutoTargetMode(on);
}
inline void AvSetAutoTargetNearest(bool on) {
    AvSetNearTargetMode(on);
}
inline uint32_t AvSetLabelFilter(uint32_t mask) {
    return AvSetAlwaysLabelFilter(mask);
}
inline void AvClearTarget() {
    AvClearSelection();
}
inline void AvSetHoverAgent(uint32_t agent) {
    AvSetHover(agent);
}
inline uint32_t AvGetLevel(uint32_t agent) {
    return AvCharGetLevel(agent);
}
inline uint32_t AvTestFilter(uint32_t agent, uint32_t filter) {
    return AvTestView(agent, filter);
}
inline void AvQueueCallback(void (*function)()) {
    AvCharSetCallback(function);
}
inline void AvCharUpdatePartyMark(uint32_t agent) {
    AvCharPartyRefresh(agent);
}
inline void AvCharUpdateAllPartyMarks() {
    AvCharPartyRefreshAll();
}

// The item client's names of the item forwards.
void AvItemViewSetAssignee(uint32_t item, uint32_t assignee); // the holder's view takes it
void AvItemViewRefresh(uint32_t item);
void AvItemViewRelease(uint32_t item);

// The character client's names of the forwards, by property kind (the dispatcher's codes).
// clang-format off
inline void AvCharOnProp1(uint32_t agent) { AvCharEvent1(agent); }
inline void AvCharOnProp2(uint32_t agent) { AvCharEvent2(agent); }
inline void AvCharOnProp3(uint32_t agent) { AvCharEvent3(agent); }
inline void AvCharOnProp9(uint32_t agent) { AvCharEvent9(agent); }
inline void AvCharOnProp12(uint32_t agent) { AvCharEvent12(agent); }
inline void AvCharOnProp13(uint32_t agent) { AvCharEvent13(agent); }
inline void AvCharOnProp19(uint32_t agent) { AvCharEvent19(agent); }
inline void AvCharOnProp45(uint32_t agent) { AvCharEvent45(agent); }
inline void AvCharOnProp46(uint32_t agent) { AvCharEvent46(agent); }
inline void AvCharOnProp47(uint32_t agent) { AvCharEvent47(agent); }
inline void AvCharOnProp49(uint32_t agent) { AvCharEvent49(agent); }
inline void AvCharOnProp58(uint32_t agent) { AvCharEvent58(agent); }
inline void AvCharOnProp59(uint32_t agent) { AvCharEvent59(agent); }
inline void AvCharOnProp11(uint32_t agent, uint32_t value) { AvCharEvent11(agent, value); }
inline void AvCharOnProp29(uint32_t agent, uint32_t value) { AvCharEvent29(agent, value); }
inline void AvCharOnProp30(uint32_t agent, uint32_t value) { AvCharEvent30(agent, value); }
inline void AvCharOnProp31(uint32_t agent, uint32_t value) { AvCharEvent31(agent, value); }
inline void AvCharOnProp36(uint32_t agent, uint32_t value) { AvCharEvent36(agent, value); }
inline void AvCharOnProp37(uint32_t agent, uint32_t value) { AvCharEvent37(agent, value); }
inline void AvCharOnProp39(uint32_t agent, uint32_t value) { AvCharEvent39(agent, value); }
inline void AvCharOnProp65(uint32_t agent, uint32_t value) { AvCharEvent65(agent, value); }
inline void AvCharOnProp66(uint32_t agent, uint32_t value) { AvCharEvent66(agent, value); }
inline void AvCharOnProp4(uint32_t agent, uint32_t source, uint32_t value) { AvCharEvent4(agent, source, value); }
inline void AvCharOnProp20(uint32_t agent, uint32_t source, uint32_t value) { AvCharEvent20(agent, source, value); }
inline void AvCharOnProp38(uint32_t agent, uint32_t source, uint32_t value) { AvCharEvent38(agent, source, value); }
inline void AvCharOnProp50(uint32_t agent, uint32_t source, uint32_t value) { AvCharEvent50(agent, source, value); }
inline void AvCharOnProp54(uint32_t agent, uint32_t which, uint32_t value) { AvCharEvent54(agent, which, value); }
inline void AvCharOnProp60(uint32_t agent, uint32_t source, uint32_t value) { AvCharEvent60(agent, source, value); }
inline void AvCharOnProp22(uint32_t agent, uint32_t value, uint32_t word24, uint32_t word23) { AvCharEvent22Plain(agent, value, word24, word23); }
inline void AvCharOnProp22B(uint32_t agent, uint32_t value, uint32_t word25) { AvCharEvent22c(agent, value, word25); }
inline void AvCharOnProp22C(uint32_t agent, uint32_t value, uint32_t word26) { AvCharEvent22a(agent, value, word26); }
inline void AvCharOnProp22D(uint32_t agent, uint32_t value, uint32_t word27) { AvCharEvent22b(agent, value, word27); }
inline void AvCharOnProp35(uint32_t agent, float value) { AvCharEvent35(agent, value); }
// clang-format on

// The character client's other landed names, kept on the character data (view or kept data);
// the floating-point properties play as the forwards of their role: 16-18 a damage
// (AvCharEffectQuad), 52-56 a stat change (AvCharSetSixth), 61 a cast time (AvCharEffectF),
// 62 an energy change (AvCharSetStat).
// clang-format off
void     AvCharOnPropF16(uint32_t agent, uint32_t source, float value, uint32_t pending, uint32_t index);
void     AvCharOnPropF52(uint32_t agent, uint32_t source, uint32_t flag, float value, uint32_t pending,
                         uint32_t index);
void     AvCharOnPropF61(uint32_t agent, float value);
void     AvCharOnPropF62(uint32_t agent, uint32_t zero, float value);
void     AvCharRefreshAppearance(uint32_t agent);
void     AvCharSetClassBytes(uint32_t agent, uint32_t first, uint32_t second);
void     AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on);
void     AvCharSetPool(uint32_t agent, uint32_t stat, float fraction, float rate);
void     AvCharSetPoolFraction(uint32_t agent, uint32_t stat, float fraction);
void     AvCharSetPoolRate(uint32_t agent, uint32_t stat, float rate);
void     AvCharSetPoolMax(uint32_t agent, uint32_t stat, uint32_t maximum);
void     AvCharSetStatus(uint32_t agent, uint32_t flags);
void     AvCharSetStatusAlt(uint32_t agent, uint32_t flags);
void     AvCharSetEquipment(uint32_t agent, uint32_t prop, uint32_t item);
void     AvCharClearEquipment(uint32_t agent, uint32_t prop);
void     AvCharSetMonsterClass(uint32_t agent, uint32_t classId);
void     AvCharClearMonsterClass(uint32_t agent);
// The server's direct display messages.
void     AvCharPlayFile(uint32_t agent, const char16_t* path, uint32_t flags);
void     AvCharOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                           uint32_t a, uint32_t b);
void     AvGadgetOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                             uint32_t a, uint32_t b);
void     AvCharOnAnimate166(uint32_t agent, uint32_t a, uint32_t b);
void     AvGadgetOnAnimate166(uint32_t agent, uint32_t a, uint32_t b);
void     AvCharOnMsg53(uint32_t agent, float a, float b);
void     AvCharOnMsg71(uint32_t agent, uint32_t value);
void     AvCharOnMsg91(uint32_t agent, uint32_t value);
// A mannequin's look: values a and b, five words, five u16 and five byte values.
void     AvOnMsg134(uint32_t mannequin, uint32_t a, uint32_t b, const uint32_t words[5],
                    const uint32_t halves[5], const uint32_t bytes[5]);
void     AvOnMsg135(uint32_t mannequin);
void     AvOnMsg136(uint32_t mannequin, const float position[2], uint32_t plane, uint32_t a,
                    uint32_t b);
void     AvOnMsg160(const float position[2], uint32_t plane, uint32_t agent, uint32_t a,
                    uint32_t b, uint32_t c);
// clang-format on

// Gadget view orders of the gadget client; each needs the gadget's view (logged once
// without). Opening activates, closing deactivates, the mark disables.
// clang-format off
void     AvGadgetOpen(uint32_t agent, uint32_t flags);
void     AvGadgetClose(uint32_t agent, uint32_t flags);
void     AvGadgetSetColor(uint32_t agent, uint32_t colour);
void     AvGadgetSetMarked(uint32_t agent, uint32_t on);
void     AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
// A projectile the gadget fires at its next launch moment, and the hit its arrival runs.
void     AvGadgetQueueProjectile(uint32_t agent, const float target[2], uint32_t plane, float seconds,
                                 uint32_t effect, uint32_t key);
void     AvGadgetQueueHit(uint32_t agent, uint32_t key, uint32_t value);
// clang-format on

// What the gadget and item views read of their clients. The clients call the agent view, so
// they install this; until then every answer is "none" and the views show no model.
struct AvGadgetType {
    uint32_t fileId;
    uint32_t flags;
    uint32_t scale; // percent
};
struct AvGadgetServices {
    bool (*type)(uint32_t gadget, AvGadgetType* out); // false: past the table
    const char16_t* (*name)(uint32_t agent);          // null: none
};
struct AvItemData {
    uint32_t fileId;
    uint32_t kind; // the item type byte
    uint32_t dyeParam;
    uint32_t dye;
    uint32_t flags;
};
struct AvItemServices {
    bool (*data)(uint32_t item, AvItemData* out);           // false: no such item
    const char16_t* (*name)(uint32_t item, uint32_t flags); // coded; null: none
};
// clang-format off
void     AvGadgetServicesInstall(const AvGadgetServices* services); // null: absent
void     AvItemServicesInstall(const AvItemServices* services);
// clang-format on

// What a character view asks of the own party in game maps to know whether it is an ally. The
// party client calls the agent view, so it installs this; until then no lookup finds a member.
struct AvPartyServices {
    bool (*hasPlayer)(uint32_t playerId);
    bool (*hasHenchman)(uint32_t agent);
    bool (*hasHero)(uint32_t agent);
};
void AvPartyServicesInstall(const AvPartyServices* services); // null: absent

// The character client's names for two statistic forwards: a gain of statistic 0, and of the
// statistics that show as kinds 0-3.
inline void AvCharNoteStat0Gain(uint32_t agent, uint32_t delta) {
    AvCharStatValue(agent, delta);
}
inline void AvCharNoteStatGain(uint32_t agent, uint32_t kind, uint32_t delta) {
    AvCharStatPair(agent, kind, delta);
}
