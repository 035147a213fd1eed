// The compass's agents and quest: the agents around the centre as dots in their name colours
// (seven passes, each a filter mask and a style), the ring on the selected agent, the player's
// arrow while the compass is locked north, and the active quest's spinning icon inside the disc
// or arrow on the rim, with the burst of the quest effect when a quest marker is set.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/compass/compassint.h"

struct CompassAgentPass {
    uint32_t mask;  // the agent view's filter
    uint32_t style; // bit 0 darkens the colour; bit 1 takes the texture's right half
};
constexpr uint32_t COMPASS_AGENT_PASSES = 7;
extern const CompassAgentPass COMPASS_AGENT_PASS_TABLE[COMPASS_AGENT_PASSES];

// Where the quest's icon or arrow is drawn, and how.
struct CompassQuestLook {
    bool arrow;     // outside the disc: the arrow on the rim, else the spinning icon
    CompassVec at;  // client coordinates
    float scale;    // uniform, pulse included
    float rotation; // radians about (0, 0, -1)
    uint32_t color; // white; the icon fades in near the centre
};

// An agent a pass found, and the dots drawn of all of them.
struct CompassDotAgent {
    uint32_t agent;
    CompassVec world;
    uint32_t nameColor;
    uint32_t style;
};
struct CompassDots {
    std::vector<uint32_t> agents;        // those inside the disc, in pass order
    std::vector<CompassVertex> vertices; // four a dot (CompassBuildDots only)
    bool ring = false;                   // the selected agent's dot carries the ring
    CompassVec ringAt = {};
    float ringScale = 0;
    float ringU = 0;
};

// clang-format off
// The dots of the found agents; skip (the followed agent while locked north) draws none.
CompassDots      CompassBuildDots(const CompassRect& rect, CompassVec centre, CompassVec up,
                                  uint32_t skip, uint32_t selected,
                                  const std::vector<CompassDotAgent>& found);
// The same into out, whose buffers are kept from frame to frame.
void             CompassBuildDots(const CompassRect& rect, CompassVec centre, CompassVec up,
                                  uint32_t skip, uint32_t selected,
                                  const std::vector<CompassDotAgent>& found, CompassDots* out);
// The dot of an agent's colour by style (bit 0 halves red, green and blue).
uint32_t         CompassDotColor(uint32_t nameColor, uint32_t style);
// The quest's look for a centre, up vector and spin angle; the rectangle's shorter side sizes it.
CompassQuestLook CompassQuestLookAt(const CompassRect& rect, CompassVec centre, CompassVec up,
                                    CompassVec quest, float spin);
float            CompassQuestSpin(float spin, float seconds); // one turn in 16 s, in [0, 2 pi)
// clang-format on

class CompassTarget {
public:
    CompassTarget(uint32_t compassFrame, const CompassRect& rect);
    ~CompassTarget();
    CompassTarget(const CompassTarget&) = delete;
    CompassTarget& operator=(const CompassTarget&) = delete;

    void SetRect(const CompassRect& rect);
    void AddModels(uint32_t frame) const;                     // dots, arrow, ring, player
    void SetQuest(uint32_t quest, CompassVec at, bool spawn); // spawn: the burst and a sound
    void ClearQuest();                                        // the burst goes too
    uint32_t QuestId() const { return m_questId; }
    void Update(CompassVec centre, CompassVec up, CompassVec view, float seconds);

    // What the last update drew, for tests (the vertices are in the dot set).
    const CompassDots& Dots() const { return m_dots; }
    HandleRec* DotSet() const { return m_dynaset; }
    bool QuestShown() const { return m_questShown; }
    const CompassQuestLook& QuestLook() const { return m_questLook; }
    bool RingShown() const { return m_ringShown; }
    bool PlayerArrowShown() const { return m_playerShown; }
    CompassVec PlayerArrowAt() const { return m_playerAt; }

private:
    // What the dots' places are worked out from, besides the agents' positions.
    struct DotMapping {
        CompassVec centre, up;
        CompassRect rect;
        uint32_t skip;
        float h; // half a dot's side
    };
    struct PlacedAgents {
        uint32_t drawn; // dots on the disc
        bool kept;      // the same agents on the disc as last frame, dots of the same size
        bool moved;     // a dot on the disc has a new place
    };
    void DrawDots(CompassVec centre, CompassVec up);
    void KeepDotOrder(); // from the found agents, read anew
    PlacedAgents PlaceAgents(const DotMapping& mapping, bool read);
    // The dots' list and, into out, the vertices the set does not hold yet.
    void WriteDots(float h, uint32_t selected, const PlacedAgents& placed, CompassVertex* out);
    void PlaceRing();
    void PlacePlayer(CompassVec centre, CompassVec up, CompassVec view);
    void PlaceQuest(CompassVec centre, CompassVec up, float seconds);

    uint32_t m_frameId;
    CompassRect m_rect;
    HandleRec* m_dynaset = nullptr;
    HandleRec* m_dotModel = nullptr;
    HandleRec* m_questArrow = nullptr;
    HandleRec* m_ring = nullptr;
    HandleRec* m_player = nullptr;
    // A found agent's dot in one pass: the agent's index among the found, its colour there.
    struct KeptDot {
        uint32_t index, agent, color, pass;
    };
    // The passes' agents and colours, kept while the views stay the same, as are the next
    // three.
    AvKeptFinds m_found;
    std::vector<uint32_t> m_foundIds;
    std::vector<uint32_t> m_dotCounts;   // each found agent's passes
    std::vector<KeptDot> m_dotOrder;     // the dots in pass order, each pass in agent order
    std::vector<AgentVec2> m_positions;  // kept from frame to frame, as are the next three
    std::vector<AgentVec2> m_worlds;     // the positions the places were worked out from
    std::vector<CompassVec> m_places;    // the found agents' client places
    std::vector<uint8_t> m_onDisc;       // 0: the found agent draws no dots this frame
    bool m_setHoldsDots = false;         // the set holds the dots of the last update
    DotMapping m_keptMapping = {};       // what they were placed with
    uint32_t m_keptSelected = 0;         // and the agent with the ring
    uint32_t m_indexedDots = 0xFFFFFFFF; // dots the set's indices were last written for
    CompassDots m_dots;
    uint32_t m_questId = 0xFFFFFFFF;
    CompassVec m_quest;
    float m_spin = 0;
    bool m_questShown = false;
    CompassQuestLook m_questLook = {};
    bool m_ringShown = false;
    bool m_playerShown = false;
    CompassVec m_playerAt = {};
};
