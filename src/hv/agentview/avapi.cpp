/*
 * Takes calls that name agents by id and passes them to the view manager, the selection, the
 * shadows, the effects and the sound code, where the real state lives. AvStartup must run before
 * the per-frame pair: AvUpdate steps agents, views and selection by elapsed time, and AvDraw then
 * gathers models into the caller's list. Creating, removing or focusing a character view changes
 * the manager first and broadcasts to the interface afterwards. Little is kept here: whether the
 * view is started, the marker last shown, a shadow mode saved across cinematics and a pick
 * context.
 */
#include "hv/agentview/avapi.h"

#include <bit>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/model/mdlapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/aveffect.h"
#include "hv/agentview/avflag.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avmannequin.h"
#include "hv/agentview/avpick.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/composite/cpsapi.h"

using IAgentView::CCharView;

namespace {

// savedShadowMode holds a single value, not a stack, so AvCinematicBegin and AvCinematicEnd must
// come in pairs that do not nest.
struct InterfaceState {
    bool started = false;
    uint32_t marker = 0;
    uint32_t savedShadowMode = 0;
    void* pickContext = nullptr;
};

// The state is built on first use, so a call made during static initialisation still finds it
// ready.
InterfaceState& I() {
    static InterfaceState s_state;
    return s_state;
}

// The id itself travels in the pointer argument of a broadcast. A receiver casts it back to an
// integer and must not dereference it.
const void* AgentParam(uint32_t agent) {
    return reinterpret_cast<const void*>(uintptr_t(agent));
}

// Views are made from server messages: an agent that already has a view keeps it.
bool MayCreate(uint32_t agent, const char* operation) {
    if (!agent) {
        AvLogOnce(operation, "for agent 0", 0);
        return false;
    }
    if (ManagerFindAgent(agent)) {
        AvLogOnce(operation, "for an agent that has a view", agent);
        return false;
    }
    return true;
}

// For callers to whom a missing view is worth a log line. Queries where absence is an ordinary
// answer, such as AvGetType and AvIsDrawn, ask the manager directly and stay quiet. The result may
// be null either way.
CAgentView* ViewFor(uint32_t agent, const char* operation) {
    CAgentView* view = ManagerFindAgent(agent);
    if (!view)
        AvLogOnce(operation, "without a view", agent);
    return view;
}

void CreateChar(uint32_t agent, uint32_t classId, uint32_t player, const char* operation) {
    if (!MayCreate(agent, operation))
        return;
    // The view is registered before the selection and the interface hear of it, so that both can
    // already look it up by id.
    ManagerAddAgent(new CCharView(agent, classId, CharCliAgentGetAllegiance(agent), player));
    SelectOnViewCreated(agent);
    AvBroadcast(AV_MSG_CHAR_VIEW_CREATED, AgentParam(agent));
}

// Changes one of the two mode flags and hands the other back as it stands, since SelectSetModes
// takes both. With auto on and near off, SetMode(true, true) finds near off and calls
// SelectSetModes(true, true).
void SetMode(bool on, bool nearMode) {
    const SelectState& s = SelectGetState();
    const bool current = nearMode ? s.nearModeOn : s.autoModeOn;
    // Setting a mode to the value it already has stops here, so it does not run the automatic
    // choice again.
    if (current == on)
        return;
    SelectSetModes(nearMode ? s.autoModeOn : on, nearMode ? on : s.nearModeOn);
    SelectUpdateAuto();
}

} // namespace

// The manager starts first and the parts that work alongside its views follow. AvShutdown has its
// own order, not the exact reverse of this one, so a part added here needs its place chosen there
// too.
void AvStartup() {
    AvTrace("ManagerStartup");
    ManagerStartup();
    AvTrace("AvMapContextInit");
    AvMapContextInit();
    AvTrace("FootprintInit");
    FootprintInit();
    AvTrace("ShadowInit");
    ShadowInit();
    AvTrace("CharViewsStartup");
    CharViewsStartup();
    AvTrace("SelectInit");
    SelectInit();
    AvTrace("SoundInit");
    SoundInit();
    AvTrace("MusicInit");
    MusicInit();
    AvTrace("TriggerClockReset");
    TriggerClockReset();
    // Set last: until all the steps above have run, AvShutdown does nothing.
    I().started = true;
}

void AvShutdown() {
    // Also makes a second shutdown harmless, because the flag is cleared at the end of the first.
    if (!I().started)
        return;
    AvTrace("AgentClearAll");
    // Agents go first, while the manager, effects and action pools they may still refer to exist.
    // The manager itself is destroyed only near the end.
    AgentClearAll(1);
    CharLinkShutdown();
    AvTrace("GhostShutdown");
    GhostShutdown();
    AvTrace("StreakShutdown");
    StreakShutdown();
    ProjShutdown();
    AvTrace("MusicShutdown");
    MusicShutdown();
    SoundShutdown();
    AvTrace("TriggerShutdown");
    TriggerShutdown();
    AvTrace("SelectShutdown");
    SelectShutdown();
    AvTrace("ShadowShutdown");
    ShadowShutdown();
    AvTrace("FootprintShutdown");
    FootprintShutdown();
    AvTrace("AvMapContextShutdown");
    AvMapContextShutdown();
    ItemViewsShutdown();
    AvTrace("ActionPoolsShutdown");
    ActionPoolsShutdown();
    CharViewsShutdown();
    AvTrace("MannequinShutdown");
    MannequinShutdown();
    AvFlagShutdown();
    AvActionPointsShutdown();
    AvTrace("ManagerDestroy");
    ManagerDestroy();
    CharAnimShutdown(); // every view has let its animation data go
    AvCharDataClearAll();
    I().started = false;
    // Without this AvGetMarker would still answer the old map's marker after the next start.
    I().marker = 0;
}

bool AvIsStarted() {
    return I().started;
}

void AvUpdate(float seconds) {
    // A step of exactly zero skips the whole update, selection and shadow transitions included.
    if (seconds == 0)
        return;
    AvTrace("AgentTick");
    // Agents count in whole milliseconds, rounded to nearest: 0.0166 s becomes 17, where a plain
    // cast would give 16. The later steps take the seconds unrounded.
    AgentTick(int32_t(std::lround(seconds * 1000)));
    AvTrace("MusicUpdate");
    MusicUpdate(seconds);
    AvTrace("TriggerUpdate");
    TriggerUpdate(seconds);
    AvTrace("ManagerUpdate");
    ManagerUpdate(seconds);
    AvTrace("SelectUpdate");
    SelectUpdate(seconds);
    AvTrace("ShadowCompleteTransitions");
    ShadowCompleteTransitions();
}

// Appends to drawList without clearing it, so emptying it between frames is the caller's business.
// The bool returned is the streak update's answer alone.
bool AvDraw(float dt, TArray<HandleRec*>* drawList, uint32_t* first, uint32_t* count) {
    AvTrace("CompositeUpdatePending");
    CompositeUpdatePending();
    AvTrace("ShadowAssignNear");
    ShadowAssignNear(ManagerGetFocusAgent());
    AvTrace("FootprintCollect");
    FootprintCollect(drawList);
    AvTrace("GhostUpdateAll");
    GhostUpdateAll(dt, drawList);
    AvTrace("ManagerDraw");
    // Brackets only what the manager adds. If footprints and ghosts leave 10 entries and the views
    // add 25, first is 10 and count 25; projectiles and streaks land from index 35 on, outside the
    // range.
    const uint32_t before = drawList->Count();
    ManagerCollectModels(dt, drawList);
    *first = before;
    *count = drawList->Count() - before;
    AvTrace("ProjUpdateAll");
    ProjUpdateAll(dt, drawList);
    AvTrace("StreakUpdateAll");
    return StreakUpdateAll(dt, drawList);
}

void AvLogSaved() {
    LogMsgA(2, "AgentView log saved to disk");
}

void AvWriteErrorLog(const char16_t*) {
    // The log lines go to the log queue; the agent view has no log of its own to write, and
    // saying it was saved would be untrue.
    LogMsgA(2, "AvWriteErrorLog: the agent view keeps no error log; nothing written.");
}

void AvCreateCharView(uint32_t agent, uint32_t classId) {
    CreateChar(agent, classId, 0, "AvCreateCharView");
}

void AvCreatePlayerView(uint32_t agent, uint32_t classId, uint32_t player) {
    CreateChar(agent, classId, player, "AvCreatePlayerView");
}

// Looks for a character view only, so a gadget or item view under the same id is left alone. The
// broadcast comes after the removal, when the manager no longer lists the view.
void AvRemoveCharView(uint32_t agent) {
    if (CCharView* view = ManagerFindChar(agent))
        ManagerRemoveAgent(view);
    AvBroadcast(AV_MSG_CHAR_VIEW_REMOVED, AgentParam(agent));
}

void AvCreateGadgetView(uint32_t agent, uint32_t gadget) {
    if (MayCreate(agent, "AvCreateGadgetView"))
        ManagerAddAgent(new IAgentView::CGadgetView(agent, gadget));
}

void AvRemoveGadgetView(uint32_t agent) {
    if (IAgentView::CGadgetView* view = ManagerFindGadget(agent))
        return ManagerRemoveAgent(view);
    AvLogOnce("AvRemoveGadgetView", "without a view", agent);
}

// Unlike the other create calls this one does not refuse an agent that has a view: the old view,
// even another item view, is removed and the new one takes its place.
void AvCreateItemView(uint32_t agent, uint32_t item) {
    if (!agent)
        return AvLogOnce("AvCreateItemView", "for agent 0", 0);
    if (CAgentView* old = ManagerFindAgent(agent)) {
        // The kind is read before the removal, since the old view must not be touched after it.
        LogMsgA(2, "Agentview type %d replaced by item", int(old->m_kind));
        ManagerRemoveAgent(old);
    }
    ManagerAddAgent(new IAgentView::CItemView(agent, item));
}

// The character view named gets the focus flag (the manager's focus change sets it).
void AvSetFocusAgent(uint32_t agent) {
    ManagerSetFocusAgent(agent);
    AvBroadcast(AV_MSG_FOCUS_CHANGED, AgentParam(agent));
}

void AvShowMarker(uint32_t marker) {
    CharCliMarker record;
    // An unknown marker returns before anything changes, so the marker shown earlier stays
    // current.
    if (!CharCliMarkerGet(marker, &record))
        return AvLogOnce("AvShowMarker", "for a marker the character client lacks", marker);
    ManagerSetMarker(marker);
    I().marker = marker;
    // The coordinates travel as raw float bits, not converted numbers: 1.0 is sent as 0x3F800000,
    // and a receiver must cast the bits back. The message lives on this stack frame, so a receiver
    // that needs it later must copy it.
    const AvMarkerMsg msg = {marker,
                             {std::bit_cast<uint32_t>(record.x), std::bit_cast<uint32_t>(record.y),
                              record.plane, record.zero}};
    AvBroadcast(AV_MSG_MARKER_SHOWN, &msg);
}

// An observer following a marker follows no agent: the hovered one loses its highlight.
void AvObserveMarker(uint32_t marker) {
    CharCliMarker record;
    // Checked here as well as in AvShowMarker, so that an unknown marker does not cost the hovered
    // agent its highlight.
    if (!CharCliMarkerGet(marker, &record))
        return AvLogOnce("AvObserveMarker", "for a marker the character client lacks", marker);
    AvSetHover(0);
    AvShowMarker(marker);
}

void AvCinematicBegin() {
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
    AvHideInterfaceBegin();
    // The mode must be read before the next line overwrites it. With mode 3 in force, 3 is saved,
    // 1 applies during the cinematic and AvCinematicEnd puts 3 back.
    I().savedShadowMode = ShadowGetMode();
    ShadowSetMode(1);
}

void AvCinematicEnd() {
    ManagerClearFlags(MANAGER_FLAG_CINEMATIC);
    AvHideInterfaceEnd();
    // A shadow mode set through AvPrefSet during the cinematic is replaced here by the saved one.
    ShadowSetMode(I().savedShadowMode);
}

uint32_t AvIsCinematic() {
    return ManagerTestFlags(MANAGER_FLAG_CINEMATIC) ? 1 : 0;
}

uint32_t AvValidate(uint32_t agent) {
    return ManagerFindAgent(agent) && AgentValidate(agent) ? 1 : 0;
}

uint32_t AvGetType(uint32_t agent) {
    const CAgentView* view = ManagerFindAgent(agent);
    return view ? view->m_kind : 0;
}

uint32_t AvGetItemId(uint32_t agent) {
    const IAgentView::CItemView* view = ManagerFindItem(agent);
    return view ? view->m_item : 0;
}

// The output is written in both cases, so a caller that ignores the result still reads zeros, not
// leftovers.
bool AvGetPosition(uint32_t agent, float position[3]) {
    const CAgentView* view = ViewFor(agent, "AvGetPosition");
    for (int i = 0; i < 3; ++i)
        position[i] = view ? view->m_position[i] : 0.0f;
    return view;
}

bool AvIsDrawn(uint32_t agent) {
    const CAgentView* view = ManagerFindAgent(agent);
    // The model pointer is tested before the two model queries because a view can exist without a
    // model.
    return view && view->m_model && ModelIsLoaded(view->m_model) &&
           ModelMaterialsReady(view->m_model);
}

float AvGetHeight(uint32_t agent) {
    const CAgentView* view = ViewFor(agent, "AvGetHeight");
    return view ? view->BodyHeight() : 0.0f;
}

// Without a view the answer is (1, 0), a unit vector, so code that uses it as a direction does not
// meet a zero length.
bool AvGetFacing(uint32_t agent, float facing[2]) {
    const CAgentView* view = ViewFor(agent, "AvGetFacing");
    facing[0] = view ? view->m_facing[0] : 1.0f;
    facing[1] = view ? view->m_facing[1] : 0.0f;
    return view;
}

bool AvGetVelocity(uint32_t agent, float velocity[3]) {
    CAgentView* view = ViewFor(agent, "AvGetVelocity");
    if (view)
        view->GetVelocity(velocity);
    else
        velocity[0] = velocity[1] = velocity[2] = 0;
    return view;
}

uint32_t AvGetFocusAgent() {
    return ManagerGetFocusAgent();
}

uint32_t AvGetMarker() {
    return I().marker;
}

void AvMarkerResetForTest() {
    I().marker = 0;
}

void AvFindAgents(uint32_t mask, TArray<uint32_t>* ids) {
    ManagerFindAgents(mask, ids);
}

void AvFindAgentsByMasks(const uint32_t* masks, uint32_t count, TArray<uint32_t>* lists) {
    ManagerFindAgentsByMasks(masks, count, lists);
}

void AvFindAgentsWithColors(const uint32_t* masks, uint32_t count,
                            std::vector<AvFoundAgent>* found) {
    ManagerFindAgentsWithColors(masks, count, found);
}

bool AvFindAgentsWithColorsKept(const uint32_t* masks, uint32_t count, AvKeptFinds* kept) {
    return ManagerFindAgentsWithColorsKept(masks, count, kept);
}

void AvFindAgentsNear(const float rect[4], uint32_t mask, TArray<uint32_t>* ids) {
    ManagerFindAgentsNear(rect, mask, ids);
}

uint32_t AvPickAgent(uint32_t mask, const float screenPoint[2]) {
    const CAgentView* view = ManagerPickAgent(mask, screenPoint);
    return view ? view->m_agentId : 0;
}

void AvSetPickContext(void* context) {
    I().pickContext = context;
}

uint32_t AvSetAlwaysLabelFilter(uint32_t mask) {
    return ManagerSetAlwaysLabelFilter(mask);
}

uint32_t AvSetNearLabelFilter(uint32_t mask) {
    return ManagerSetNearLabelFilter(mask);
}

uint32_t AvSetManagerOption(uint32_t value) {
    return ManagerSetOption(value);
}

uint32_t AvTestView(uint32_t agent, uint32_t filter) {
    CAgentView* view = ManagerFindAgent(agent);
    // MatchesFilter needs somewhere to put a weight; only its yes or no is used here.
    float weight;
    return view && view->MatchesFilter(filter, &weight) ? 1 : 0;
}

void AvSetViewValue(uint32_t agent, uint32_t value) {
    if (CAgentView* view = ViewFor(agent, "AvSetViewValue"))
        view->m_userWord = value;
}

const uint16_t* AvGetTrail(uint32_t* width, uint32_t* height) {
    return FootprintGetTrail(width, height);
}

bool AvTestModeFlag() {
    // Only the lowest bit counts: an option word of 7 answers true, 6 answers false.
    return ManagerGetOption() & 1;
}

uint32_t AvGetTarget() {
    const SelectState& s = SelectGetState();
    // Zero means no target. Manual 12 with automatic 40 gives 12, manual 0 gives 40, and both at 0
    // give 0.
    return s.manualTarget ? s.manualTarget : s.autoTarget;
}

uint32_t AvGetManualTarget() {
    return SelectGetState().manualTarget;
}

uint32_t AvGetAutoTarget() {
    return SelectGetState().autoTarget;
}

uint32_t AvGetHoverAgent() {
    return SelectGetState().hoverAgent;
}

void AvSetTarget(uint32_t agent) {
    SelectSetManual(agent);
}

void AvSetHover(uint32_t agent) {
    SelectSetHover(agent);
}

void AvSetAutoTargetMode(bool on) {
    SetMode(on, false);
}

void AvSetNearTargetMode(bool on) {
    SetMode(on, true);
}

// Resets cycling, the manual target and the hover. The automatic target is not addressed here, so
// AvGetTarget can still fall back on it.
void AvClearSelection() {
    SelectCycleReset();
    SelectSetManual(0);
    SelectSetHover(0);
}

void AvSelectDrop(uint32_t agent) {
    SelectDrop(agent);
}

void AvSetTargetCursor(const float point[3]) {
    if (void* cursor = SelectGetCursor()) {
        // The selection lets go of the cursor before the ghost is destroyed, so it never holds a
        // pointer to a ghost that is already gone.
        SelectSetCursor(nullptr);
        GhostDestroy(cursor);
    }
    // With the interface hidden the old cursor is still removed, but no new one appears. The
    // callback lets the selection learn when the ghost ends by other means.
    if (ManagerIsInterfaceShown())
        SelectSetCursor(GhostCreateAt(point, SelectOnCursorDestroyed));
}

// AvCinematicBegin hides through this same nesting pair, so each begin needs its own end before
// the interface shows again.
void AvHideInterfaceBegin() {
    ManagerHideInterfaceBegin();
}

void AvHideInterfaceEnd() {
    ManagerHideInterfaceEnd();
}

bool AvIsInterfaceHidden() {
    return !ManagerIsInterfaceShown();
}

void AvSetCamera(const float eye[3], const float target[3]) {
    AvCameraSet(eye, target);
}

uint32_t AvPrefGet(uint32_t pref) {
    // The shadow mode is the sole preference; both preference names in the header have the value
    // 0, so this one check accepts either.
    ASSERTMSG(pref == AV_PREF_SHADOW_MODE, "No valid case for switch variable 'pref'");
    return ShadowGetMode();
}

void AvPrefSet(uint32_t pref, uint32_t value) {
    ASSERTMSG(pref == AV_PREF_SHADOW_MODE, "No valid case for switch variable 'pref'");
    ShadowSetMode(value);
}
