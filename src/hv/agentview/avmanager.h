// The agent view manager: owns every view of the current map, finds them by agent id, runs
// their per-frame update and draw, keeps the focus, the label filters, the interface-hide
// counter, the alert count and the models given up during a frame. Not built yet: the spatial
// partition (views are kept by id and searched in id order) and the picking and cycling of
// targets, which find nothing.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "hv/agentview/avkinds.h"

using IAgentView::CAgentView;

// Bits of the manager's mode word.
constexpr uint32_t MANAGER_FLAG_CINEMATIC = 0x2;       // views without own translucency draw opaque
constexpr uint32_t MANAGER_FLAG_WATCHING_OTHER = 0x10; // the focus is not the player's own agent

// clang-format off
void     ManagerCreate();                               // agent-view start-up on a map
void     ManagerDestroy();                              // removes every view, closes held models
void     ManagerAddAgent(CAgentView* view);             // takes ownership; the id must be free
void     ManagerRemoveAgent(CAgentView* view);          // selection told, then the view is deleted
CAgentView* ManagerFindAgent(uint32_t agent);           // null: no view
IAgentView::CCharView*   ManagerFindChar(uint32_t agent);
IAgentView::CGadgetView* ManagerFindGadget(uint32_t agent);
IAgentView::CItemView*   ManagerFindItem(uint32_t agent);
uint32_t ManagerGetViewCount();                         // views held
void     ManagerUpdate(float seconds);                  // closes released models, updates every view
void     ManagerCollectModels(float seconds, TArray<HandleRec*>* out); // valid to the next draw
void     ManagerFindAgents(uint32_t mask, TArray<uint32_t>* ids);      // agent-id order
void     ManagerFindAgentsInRect(const float rect[4], uint32_t mask, TArray<uint32_t>* ids);
void     ManagerSetFocusAgent(uint32_t agent);
void     ManagerSetFocusMarker(uint32_t marker);        // false: the marker is unknown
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
void*    ManagerGetLinkObject();                        // none yet
uint32_t ManagerPickView(uint32_t mode, const float screenPoint[2]); // none yet: 0
uint32_t ManagerSelectCandidate(uint32_t criterion);    // none yet: 0
void     ManagerResetCycling();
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
