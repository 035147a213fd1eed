// The character, gadget and item views and the character data kept for agents without a view.
// Not built yet: the views show their model and fade with distance; every forwarded operation
// is kept as the view's last call and queues nothing (null), and the character data are zeroed
// records the forwards write nowhere else.
#pragma once

#include <cstdint>

#include "hv/agentview/avforward.h"
#include "hv/agentview/avview.h"

// Character flags (CCharView::m_stateFlags).
constexpr uint32_t CHAR_FLAG_FOCUS = 0x400000; // the view the camera follows

namespace IAgentView {

struct CQueued; // an action or effect record the character view queues; none yet

// One statistic of a character: two stored fill values, the count shown with its bar, the
// rate and the raw value.
struct CCharStat {
    float fill[2];
    uint32_t count;
    float rate;
    float raw;
};

class CCharData {
public:
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    CCharStat m_stats[2] = {}; // 0 energy, 1 health
    uint32_t m_status = 0;
    uint32_t m_displayWord = 0;
    uint32_t m_values[2] = {};
    AvForwardCall m_lastCall;
};

// What the three placeholder views share: the model drawn while visible, the last forward.
class CPlaceholderView : public CAgentView {
public:
    CPlaceholderView(uint32_t agent, uint32_t kind) : CAgentView(agent, kind) {}
    bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    AvForwardCall m_lastCall;
};

class CCharView : public CPlaceholderView {
public:
    CCharView(uint32_t agent, uint32_t classId, uint32_t allegiance, uint32_t playerId);

    uint32_t m_classId;
    uint32_t m_allegiance;
    uint32_t m_playerId;
    uint32_t m_stateFlags = 0; // 0x20000 party member, 0x800 alert
    uint8_t m_level = 0;
    CCharData m_data;
};

class CGadgetView : public CPlaceholderView {
public:
    CGadgetView(uint32_t agent, uint32_t gadget)
        : CPlaceholderView(agent, AV_KIND_GADGET), m_gadget(gadget) {}

    uint32_t m_gadget;
};

class CItemView : public CPlaceholderView {
public:
    CItemView(uint32_t agent, uint32_t item)
        : CPlaceholderView(agent, AV_KIND_ITEM), m_item(item) {}

    uint32_t m_item;
};

} // namespace IAgentView

IAgentView::CCharData* AvCharGetData(uint32_t agent); // kept for agents without a view; never null
void AvCharDataClear(uint32_t agent);                 // the agent's kept data go
void AvCharDataClearAll();
const IAgentView::CCharData* AvCharFindData(uint32_t agent); // null: nothing kept

// The character views' shared steps, run by the view manager.
// clang-format off
void     CharViewsSharedStep(float seconds);            // kept records' stats; none kept yet
void     CharViewsPulse(float seconds);                 // the shared pulse phase
float    CharViewsGetPulse();                           // radians in [0, 2 pi)
double   CharViewsOldestRequest();                      // clock seconds; -1: nothing waits
void     CharViewsSetOldestRequestForTest(double clock); // the queue is not built: a test sets it
IAgentView::CCharView* CharViewsDummy();                // takes actions of agents without a view
void     CharViewSetFocus(IAgentView::CCharView* view, bool on); // CHAR_FLAG_FOCUS
// clang-format on
