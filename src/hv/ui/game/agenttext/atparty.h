// Party advertisements: a small tag over a player who leads a party, with that player's name
// when the party is one member, else an icon and the member count.
#pragma once

#include <cstdint>

#include "hv/ui/game/agenttext/atavoid.h"

constexpr uint32_t AT_CHILD_PARTY_COUNT = 4;
constexpr uint32_t AT_CHILD_PARTY_NAME = 5;
constexpr uint32_t AT_CHILD_PARTY_ICON = 6;
constexpr uint32_t AT_FILE_PARTY_ICONS = 9125;

// The create record the game view makes: {player, member count, ARGB colour}.
struct AtPartyMsg {
    uint32_t player;
    uint32_t count;
    uint32_t color;
};

class AtParty : public AtAvoid {
public:
    explicit AtParty(uint32_t frame) : AtAvoid(frame) {}
    void Create(const AtPartyMsg* record);
    void Layout(float width, float height);
    FramePoint Measure(FramePoint avail);

    uint32_t m_color = 0;
};

// clang-format off
void     AtPartyIconsCreate();  // the icon list of file 9125 (must not exist)
void     AtPartyIconsDestroy();
HandleRec* AtPartyIcons();
// clang-format on
