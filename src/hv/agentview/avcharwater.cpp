// A character in the map's water: wading and deep-water flags from the surface's height, and
// for the character the camera follows a splash and a water ring that walks and rests with it.
#include <limits>

#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"

namespace IAgentView {

namespace {

constexpr float DEEP_WATER = 24.0f; // below the surface by more than this: deep
constexpr uint32_t MODEL_FLAGS_SPLASH = 8;
constexpr uint32_t MODEL_FLAGS_WATER = 10;

struct WaterFiles {
    uint32_t splash, water;
};

WaterFiles WaterFilesOf(uint32_t kind) {
    switch (kind) {
    case 1:
        return {43043, 42631};
    case 2:
        return {74047, 74046};
    case 3:
        return {0, 143790};
    default:
        return {0, 0};
    }
}

} // namespace

void CCharView::UpdateWater() {
    const AvGroundPort& ground = AvGround();
    // z grows downwards: a character whose feet are below the surface stands in the water.
    const bool wet = ground.hasWater();
    const float level = wet ? ground.waterLevel() : 0;
    const float z = m_position[2];
    if (wet && z > level + DEEP_WATER)
        m_stateFlags |= CHAR_FLAG_DEEP_WATER;
    else
        m_stateFlags &= ~CHAR_FLAG_DEEP_WATER;
    if (!(wet && z > level)) {
        if (m_stateFlags & CHAR_FLAG_UNDER_WATER) {
            m_stateFlags &= ~CHAR_FLAG_UNDER_WATER;
            EndWaterGhost();
        }
        return;
    }
    if (m_stateFlags & CHAR_FLAG_UNDER_WATER)
        return;
    m_stateFlags |= CHAR_FLAG_UNDER_WATER;
    if (!IsFocus())
        return;
    const WaterFiles files = WaterFilesOf(ground.waterKind());
    if (files.splash) {
        PendingGhost splash = RequestGhost(this, files.splash, 0, 0, GHOST_PLACE_LINK);
        splash.modelFlags = MODEL_FLAGS_SPLASH;
        splash.target = m_agentId;
        StartGhost(splash);
    }
    if (files.water) {
        const uint32_t sequence =
            (m_busy & CHAR_BUSY_WALKING) ? CHAR_WATER_SEQ_WALK : CHAR_WATER_SEQ_REST;
        PendingGhost water =
            RequestGhost(this, files.water, sequence, std::numeric_limits<float>::infinity(), 0);
        water.ghostFlags = GHOST_FLAG_WATER_EFFECT;
        water.modelFlags = MODEL_FLAGS_WATER;
        water.target = m_agentId;
        StartGhost(water);
    }
}

void CCharView::EndWaterGhost() {
    if (AvGhost* ghost = m_agentId ? GhostFindWaterEffect(m_agentId) : nullptr)
        GhostDestroyAfter(ghost, 0);
}

void CCharView::PlayWaterSequence(uint32_t sequence) {
    if (!(m_stateFlags & CHAR_FLAG_UNDER_WATER) || !m_agentId)
        return;
    if (AvGhost* ghost = GhostFindWaterEffect(m_agentId))
        GhostPlaySequence(ghost, sequence);
}

} // namespace IAgentView
