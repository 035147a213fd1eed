// Choosing an agent for the player: the agent under the cursor (with the hover marks of the
// views the cursor ray passes near), and target cycling from the focus agent's point of view:
// nearest first, then next and previous by score, or left and right in screen order. The
// selection turns the results into the target.
//
// The rule a reader must know: the views a cycle has reached are linked through their
// m_selectLink in the order reached; the manager unlinks a view through SelectCycleRemove
// before it deletes it.
#pragma once

#include <cmath>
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

// Where the cursor ray passes a view, from the same offsets the exact tests take. A view the
// ray passes clearly wide of fails those tests, so a pick over hundreds of views runs them only
// for the few near the ray; the margins are hundreds of times the float rounding of these
// sums and of the exact tests' own, so a skipped test could not have passed.
class PickRayPass {
public:
    PickRayPass(const float origin[3], const float direction[3])
        : m_origin(origin), m_d0(direction[0]), m_d1(direction[1]), m_a(m_d0 * m_d0 + m_d1 * m_d1),
          m_dSum(std::fabs(m_d0) + std::fabs(m_d1)) {}

    void At(const CAgentView* view) {
        const float qx = view->m_position[0] - m_origin[0], qy = view->m_position[1] - m_origin[1];
        m_cross = m_d0 * qy - m_d1 * qx;
        m_dot = m_d0 * qx + m_d1 * qy;
        // |d0 qy| + |d1 qx| + |d0 qx| + |d1 qy|, factored.
        m_span = m_dSum * (std::fabs(qx) + std::fabs(qy));
        m_q2 = qx * qx + qy * qy;
    }
    // ConeTest with this spread and body radius fails.
    bool WideOfCone(float radius, float spread) const {
        return m_a >= MIN_HORIZONTAL && std::fabs(m_cross) - m_dot * spread - radius * m_a >
                                            MARGIN * (m_span + (radius + 1) * m_a);
    }
    // A vertical cylinder of this radius about the view is missed (AvRayCylinder).
    bool WideOfCircle(float radius) const {
        const float r2 = radius * radius;
        return m_a >= MIN_HORIZONTAL && m_cross * m_cross - m_a * r2 > MARGIN * m_a * (m_q2 + r2);
    }

private:
    static constexpr float MIN_HORIZONTAL = 1e-6f; // steeper rays take the exact tests
    static constexpr float MARGIN = 1e-4f;

    const float* m_origin;
    float m_d0, m_d1, m_a, m_dSum;
    float m_cross = 0, m_dot = 0, m_span = 0, m_q2 = 0;
};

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
