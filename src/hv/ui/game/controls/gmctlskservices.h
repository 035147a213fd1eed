// What the skill controls ask of the game interface above them: skill descriptions, an agent's
// rank in what a skill scales with, whether a skill may be used here, quarter-second figures,
// the skill tool tip.
// The game interface installs the table at start-up; until then every entry answers as an
// absent game would (no description, rank 0, every skill usable, no figure, no inventory).
#pragma once

#include <cstdint>

struct GmCtlSkillServices {
    const char16_t* (*describeLevel)(uint32_t skill,
                                     uint32_t level) = nullptr; // coded text or null
    const char16_t* (*describeRange)(uint32_t skill) = nullptr; // coded text or null
    uint32_t (*attributeRank)(uint32_t skill, uint32_t agent) = nullptr;
    uint32_t (*isAvailable)(uint32_t skill) = nullptr;
    const char16_t* (*formatQuarters)(float seconds) = nullptr; // coded text or null
    // The skill tool tip on a frame, every rank shown as ranges; absent: no tool tip.
    void (*setSkillTip)(uint32_t frameId, uint32_t skill) = nullptr;
    // The same with the agent's own ranks (agent 0: ranges); absent: no tool tip.
    void (*setAgentSkillTip)(uint32_t frameId, uint32_t skill, uint32_t agent) = nullptr;
    const char16_t* (*typeName)(uint32_t skill) =
        nullptr; // coded name of the skill's type, or null
    // The inventory of the controlled character or a hero; absent: 0 (none).
    uint32_t (*agentInventory)(uint32_t agent) = nullptr;
};

// clang-format off
void                      GmCtlSkillServicesInstall(const GmCtlSkillServices* services); // null: absent
const GmCtlSkillServices& GmCtlSkillServicesGet();  // every entry set
// clang-format on
