// The agent view manager: owns every view of the current map, finds them by agent id, keeps
// them in a spatial partition of the map, runs their per-frame update and draw, keeps the
// focus, the label filters, the interface-hide counter, the alert count and the models given
// up during a frame. Picking and target cycling work on the same state (avpick.h).
//
// The rule a reader must know: a view is deleted only by ManagerRemoveAgent; model handles a
// view gives up are closed one update later, and the drawn handles stay valid until the next
// draw step.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "hv/agentview/avkinds.h"

using IAgentView::CAgentView;

// Bits of the manager's mode word.
constexpr uint32_t MANAGER_FLAG_CINEMATIC = 0x2;       // views without own translucency draw opaque
constexpr uint32_t MANAGER_FLAG_WATCHING_OTHER = 0x10; // the focus is not the player's own agent

constexpr uint32_t MANAGER_TILES_PER_CELL = 8;
constexpr float MANAGER_VIEW_RANGE = 5000.0f;     // cells this far from the camera count as seen
constexpr double MANAGER_CONGESTION_AGE = 5.0;    // seconds a sequence request may wait
constexpr double MANAGER_CONGESTION_CLOCK = 30.0; // before this, start-up waits are normal

// clang-format off
void     ManagerCreate();                               // agent-view start-up on a map
void     ManagerDestroy();                              // removes every view, closes held models
// Takes ownership; the id must be free. Ids from AGENT_ID_LIMIT on are refused (logged) and
// the view deleted.
void     ManagerAddAgent(CAgentView* view);
void     ManagerRemoveAgent(CAgentView* view);          // cycle, hover, selection, flush, delete
CAgentView* ManagerFindAgent(uint32_t agent);           // null: no view
IAgentView::CCharView*   ManagerFindChar(uint32_t agent);
IAgentView::CGadgetView* ManagerFindGadget(uint32_t agent);
IAgentView::CItemView*   ManagerFindItem(uint32_t agent);
uint32_t ManagerGetViewCount();                         // views held
uint32_t ManagerGetArrayCount();                        // one past the highest agent id with a view
void     ManagerUpdate(float seconds);                  // closes released models, updates every view
void     ManagerCollectModels(float seconds, TArray<HandleRec*>* out); // valid to the next draw
void     ManagerFindAgents(uint32_t mask, TArray<uint32_t>* ids);      // agent-id order
// One walk for several masks: lists[i] gains what ManagerFindAgents(masks[i]) would add.
void     ManagerFindAgentsByMasks(const uint32_t* masks, uint32_t count, TArray<uint32_t>* lists);
// The same walk, each found view once with its pass bits and name colour (AvFindAgentsWithColors).
void     ManagerFindAgentsWithColors(const uint32_t* masks, uint32_t count, std::vector<AvFoundAgent>* found);
// Its answers kept between calls (AvFindAgentsWithColorsKept); true: read anew.
bool     ManagerFindAgentsWithColorsKept(const uint32_t* masks, uint32_t count, AvKeptFinds* kept);
// A view's allegiance, state flags, status or team colour changed: kept answers are read anew.
void     ManagerNoteFindInputs();
void     ManagerFindAgentsInRect(const float rect[4], uint32_t mask, TArray<uint32_t>* ids);
void     ManagerSetFocusAgent(uint32_t agent);
void     ManagerSetFocusMarker(uint32_t marker);        // an unknown marker changes nothing (logged)
uint32_t ManagerGetFocusAgent();                        // 0 when its view is gone
uint32_t ManagerGetFocusMarker();
const float* ManagerGetFocusPoint();                    // three floats
void     ManagerSetFocusPoint(const float point[3]);
uint32_t ManagerSetFilter(uint32_t mask);               // 0 when unchanged, else the view count
uint32_t ManagerSetNearFilter(uint32_t mask);
void     ManagerRefreshFilterFlags(CAgentView* view);
void     ManagerSetFlags(uint32_t bits);
void     ManagerClearFlags(uint32_t bits);
uint32_t ManagerTestFlags(uint32_t bits);
void     ManagerHideBegin();                            // nests
void     ManagerHideEnd();
bool     ManagerIsInterfaceShown();
void     ManagerAlertAdd();
void     ManagerAlertRemove();
bool     ManagerIsAlert();
bool     ManagerIsWatchingOther();
void     ManagerReleaseModelLater(HModel model);        // closed at the next update
uint32_t ManagerSetOption(uint32_t value);
uint32_t ManagerGetOption();
bool     ManagerIsCulled(const CAgentView* view);       // not in a cell seen in the last draw
// The stamp a view seen in the last draw holds in one of its partition words; false: nothing
// is culled (no map grid).
bool     ManagerGetSeenStamp(int32_t* stamp);
const TArray<HandleRec*>& ManagerGetDrawArray();        // the last draw step's models
// The views in agent-id order (null slots included), for the picking and cycling.
CAgentView* const* ManagerGetAgentArray(uint32_t* count);
TArray<CAgentView*>& ManagerGetHoverArray();
// True when a sequence request waiting since oldest is congested at clock (both seconds of
// the agent-view clock; a negative oldest means nothing waits).
bool     ManagerIsCongested(double clock, double oldest);
// clang-format on

// The names the agent view's interface uses for the same operations.
inline void ManagerStartup() {
    ManagerCreate();
}
inline void ManagerAddView(CAgentView* view) {
    ManagerAddAgent(view);
}
inline void ManagerRemoveView(CAgentView* view) {
    ManagerRemoveAgent(view);
}
inline IAgentView::CCharView* ManagerFindCharView(uint32_t agent) {
    return ManagerFindChar(agent);
}
inline IAgentView::CGadgetView* ManagerFindGadgetView(uint32_t agent) {
    return ManagerFindGadget(agent);
}
inline IAgentView::CItemView* ManagerFindItemView(uint32_t agent) {
    return ManagerFindItem(agent);
}
inline const float* ManagerGetFocusPosition() {
    return ManagerGetFocusPoint();
}
inline void ManagerHideInterfaceBegin() {
    ManagerHideBegin();
}
inline void ManagerHideInterfaceEnd() {
    ManagerHideEnd();
}
inline uint32_t ManagerSetAlwaysLabelFilter(uint32_t mask) {
    return ManagerSetFilter(mask);
}
inline uint32_t ManagerSetNearLabelFilter(uint32_t mask) {
    return ManagerSetNearFilter(mask);
}
inline void ManagerSetMarker(uint32_t marker) {
    ManagerSetFocusMarker(marker);
}
inline void ManagerFindAgentsNear(const float rect[4], uint32_t mask, TArray<uint32_t>* ids) {
    ManagerFindAgentsInRect(rect, mask, ids);
}
inline void ManagerDraw(float seconds, TArray<HandleRec*>* out) {
    ManagerCollectModels(seconds, out);
}
inline void ManagerSetCinematic() {
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
}
inline bool ManagerIsCinematic() {
    return ManagerTestFlags(MANAGER_FLAG_CINEMATIC);
}
