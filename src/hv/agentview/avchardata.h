// A character's displayed data (guild, professions, level, team colour, stance, energy,
// health and status), kept per agent id so that the character functions can write it whether
// or not the agent has a view; a view made later starts from it. The same record is the
// view's visible copy. Also the stat rules, the read-outs the bars use and the weapon class
// of an equipment pair.
//
// The rule a reader must know: values come from the server; a stat index past health, an
// energy change naming another stat, or an agent id past the engine's limit is logged and
// ignored, never fatal.
#pragma once

#include <cstdint>

#include "hv/agentview/avapi.h"
#include "hv/agentview/avforward.h"

constexpr uint32_t AV_CHAR_STATS = 2;
constexpr uint8_t AV_CHAR_LEVEL_UNKNOWN = 255;
constexpr uint32_t AV_CHAR_STATUS_BROADCAST = 0x80008892; // bits whose change is announced
constexpr uint32_t AV_ITEM_TYPE_NONE = 46;
constexpr uint32_t AV_ITEM_TYPE_SHIELD = 24; // off hand: weapon class 1

namespace IAgentView {

struct CQueued; // an action or effect record the character view queues; none yet

// One stat: value A with its rate, value B with its rate (fractions 0..1, per second) and the
// number shown with the bar. The shown fill is the smaller value.
struct CCharStat {
    float rateA = 0;
    float rateB = 0;
    float valueA = 1.0f;
    float valueB = 1.0f;
    uint32_t maximum = 0;
};

class CCharData {
public:
    // The kept record's side of a forward (the agent has no view).
    CQueued* Forward(AvFwd op, const uint32_t* words, unsigned count);
    void Reset() { // the initial values; the record stays the agent's
        const uint32_t agent = m_agent;
        *this = CCharData();
        m_agent = agent;
    }

    uint32_t m_agent = 0; // whose kept record this is (0: a view's copy)

    uint16_t m_guildId = 0;
    uint8_t m_primary = 0; // 0: the character record's
    uint8_t m_secondary = 0;
    uint8_t m_level = AV_CHAR_LEVEL_UNKNOWN;
    uint8_t m_teamColor = 0; // 1-7, 0 none
    uint8_t m_stance = 0;    // 1-5, 0 none
    CCharStat m_stats[AV_CHAR_STATS];
    uint32_t m_status = 0;
    uint32_t m_displayWord = 0;
    uint32_t m_values[2] = {};
    AvForwardCall m_lastCall; // the last forward it took, for tests
};

} // namespace IAgentView

// clang-format off
// v + d, at most 1 and not below 0 when v > 0 (not below v itself when v <= 0).
float    CharStatClampStep(float value, float delta);
// Value B := the clamp-step of min(A, B) by d; returns the change applied.
float    CharStatClampAdd(IAgentView::CCharStat* stat, float delta);
// Both values and rates to a new maximum; 0 resets the stat, an old maximum of 0 only stores.
void     CharStatRescale(IAgentView::CCharStat* stat, uint32_t maximum);
void     CharStatAdvance(IAgentView::CCharStat* stat, float seconds); // both values by their rates
// The bars' read-out of a stat; fromView: a dead character shows raw 1.0.
void     CharStatRead(const IAgentView::CCharStat& stat, uint32_t status, bool fromView, AvCharStat* out);
// Weapon class (0-11) and sound class of a main-hand and an off-hand item type (46: none);
// flagged: the item client marks the main-hand item.
void     CharWeaponClass(uint32_t mainType, uint32_t offType, bool flagged, uint8_t* weaponClass,
                         uint8_t* soundClass);
// clang-format on

// The kept guild, team colour and stance (and the view's shown copy, whose colours follow).
// clang-format off
void     AvCharSetGuildId(uint32_t agent, uint32_t guild, bool onlyChanged);
void     AvCharSetTeamColor(uint32_t agent, uint32_t color);
void     AvCharSetStance(uint32_t agent, uint32_t stance);
void     AvCharSetTeamColorsHidden(uint32_t agent, bool hidden);
uint32_t AvCharGetTeamColor(uint32_t agent);             // 0: none
// clang-format on

// The kept records by agent id. An id at or past AGENT_ID_LIMIT has none (logged).
IAgentView::CCharData* AvCharGetData(uint32_t agent);        // made on first use
const IAgentView::CCharData* AvCharFindData(uint32_t agent); // null: nothing kept
void AvCharDataClear(uint32_t agent);                        // back to the initial values
void AvCharDataClearAll();                                   // every record freed
void AvCharDataStep(float seconds);                          // every kept stat by its rates
