// The character, gadget and item views and the character data kept for agents without a view.
// Not built yet: the views show their model and fade with distance; every forwarded operation
// is kept as the view's last call and queues nothing (null), and the character data are zeroed
// records the forwards write nowhere else.
#pragma once

#include <cstdint>

#include "hv/agentview/avforward.h"
#include "hv/agentview/avview.h"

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

class CCharView : public CAgentView {
public:
    CCharView(uint32_t agent, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    uint32_t m_classId;
    uint32_t m_allegiance;
    uint32_t m_playerId;
    uint32_t m_stateFlags = 0; // 0x20000 party member, 0x800 alert
    CCharData m_data;
    AvForwardCall m_lastCall;
};

class CGadgetView : public CAgentView {
public:
    CGadgetView(uint32_t agent, uint32_t gadget);
    bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    uint32_t m_gadget;
    AvForwardCall m_lastCall;
};

class CItemView : public CAgentView {
public:
    CItemView(uint32_t agent, uint32_t item);
    bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) override;
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);

    uint32_t m_item;
    AvForwardCall m_lastCall;
};

} // namespace IAgentView

IAgentView::CCharData* AvCharGetData(uint32_t agent); // kept for agents without a view; never null
void AvCharDataClear(uint32_t agent);                 // the agent's kept data go
void AvCharDataClearAll();
const IAgentView::CCharData* AvCharFindData(uint32_t agent); // null: nothing kept
