// What the guild window remembers between openings: the page last shown and the list
// categories the player collapsed. It lives with the game-view context, which creates,
// clears and destroys it.
#pragma once

#include <cstdint>

// Only categories 0-31 fit a mask; the pages test the kind before they touch a bit.
constexpr uint32_t GUILD_CONTEXT_MASK_BITS = 32;

struct GuildContext {
    uint32_t page;                        // page code last selected, 0-3
    uint32_t collapsedAllianceCategories; // bit k: alliance category of kind k is closed
    uint32_t collapsedMemberCategories;   // bit k: member category of kind k is closed
};

// clang-format off
void          GuildContextCreate();  // asserts none exists; everything zero
void          GuildContextDestroy();
void          GuildContextClear();   // page 0, nothing collapsed; asserts one exists
GuildContext* GuildContextGet();     // asserts one exists
bool          GuildContextExists();
// clang-format on
