/*
 * Keeps the one table of functions through which skill controls reach the game interface.
 * Installing a table copies its entries over a full set of defaults, so callers can call an entry
 * without testing it for null.
 */
#include "hv/ui/game/controls/gmctlskservices.h"

namespace {

// Needs a function for every member, because callers such as the progress control's SetSkill call
// straight through.
const GmCtlSkillServices ABSENT = {
    .describeLevel = [](uint32_t, uint32_t) -> const char16_t* { return nullptr; },
    .describeRange = [](uint32_t) -> const char16_t* { return nullptr; },
    .attributeRank = [](uint32_t, uint32_t) -> uint32_t { return 0; },
    .isAvailable = [](uint32_t) -> uint32_t { return 1; },
    .formatQuarters = [](float) -> const char16_t* { return nullptr; },
    .setSkillTip = [](uint32_t, uint32_t) {},
    .setAgentSkillTip = [](uint32_t, uint32_t, uint32_t) {},
    .typeName = [](uint32_t) -> const char16_t* { return nullptr; },
    .agentInventory = [](uint32_t) -> uint32_t { return 0; },
};

GmCtlSkillServices s_services = ABSENT;

} // namespace

void GmCtlSkillServicesInstall(const GmCtlSkillServices* services) {
    // Starting from the defaults drops entries of an earlier install, so tables do not mix; a null
    // argument stops here.
    s_services = ABSENT;
    if (!services)
        return;
    // An entry left out keeps its absent answer.
    if (services->describeLevel)
        s_services.describeLevel = services->describeLevel;
    if (services->describeRange)
        s_services.describeRange = services->describeRange;
    if (services->attributeRank)
        s_services.attributeRank = services->attributeRank;
    if (services->isAvailable)
        s_services.isAvailable = services->isAvailable;
    if (services->formatQuarters)
        s_services.formatQuarters = services->formatQuarters;
    if (services->setSkillTip)
        s_services.setSkillTip = services->setSkillTip;
    if (services->setAgentSkillTip)
        s_services.setAgentSkillTip = services->setAgentSkillTip;
    if (services->typeName)
        s_services.typeName = services->typeName;
    if (services->agentInventory)
        s_services.agentInventory = services->agentInventory;
}

// Returns the live table, so a held reference sees later installs.
const GmCtlSkillServices& GmCtlSkillServicesGet() {
    return s_services;
}
