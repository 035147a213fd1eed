// Choosing an agent for the player: the agent under the cursor (with the hover marks of the
// views the cursor ray passes near), and target cycling from the focus agent's point of view:
// nearest first, then next and previous by score, or left and right in screen order. The
// selection turns the results into the target.
//
// The rule a reader must know: the views a cycle has reached are linked through their
// m_selectLink in the order reached; the manager unlinks a view through SelectCycleRemove
// before it deletes it.
#pragma once

#include <cstdint>

#include "hv/agentview/avview.h"

using IAgentView::CAgentView;

constexpr float PICK_MAX_DISTANCE = 5000.0f;
constexpr float PICK_MIN_DISTANCE = 500.0f;    // without a focus view
constexpr float PICK_FOCUS_FRACTION = 0.9f;    // of the distance to the focus view
constexpr float PICK_WEIGHT_DISTANCE = 200.0f; // a filter weight's penalty in units
constexpr float PICK_MODEL_MIN_DISTANCE = 20.0f;
constexpr float PICK_MODEL_PRECISION = 0.01f;
constexpr float CYCLE_SCORE_LIMIT = 4500.0f;
constexpr float CYCLE_ANGLE_SCALE = 3.1830988f; // 10 / pi per radian off the facing
constexpr float CYCLE_WEIGHT_SCALE = 750.0f;

// The game view's pick masks.
constexpr uint32_t PICK_MASK_CHARS = AV_KIND_CHAR;
constexpr uint32_t PICK_MASK_OBSERVER = 0x40026DB;
constexpr uint32_t PICK_MASK_ALL = 0x60026DB;

// clang-format off
// The view under the cursor among those passing the mask (screen point in [-1, 1]); also
// keeps the hover marks. Null: none.
CAgentView* ManagerPickAgent(uint32_t mask, const float screenPoint[2]);
CAgentView* SelectCycleFirst(uint32_t mask);            // restarts; the nearest candidate
CAgentView* SelectCycleNext(uint32_t mask);
CAgentView* SelectCyclePrev(uint32_t mask);             // a fresh cycle: the farthest
CAgentView* SelectCycleScreen(uint32_t mask, bool toRight);
void     SelectCycleReset();
void     SelectCycleRemove(CAgentView* view);           // it must be in the cycle
CAgentView* SelectCycleGetCurrent();
// The candidate test against the reference taken by the last cycling operation.
bool     SelectCycleTest(CAgentView* view, float* score);
// clang-format on
