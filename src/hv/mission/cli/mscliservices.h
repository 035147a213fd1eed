// What the mission client calls of the clients above it. The character, cinematic and party
// clients read the instance the mission client keeps, so the mission client reaches them only
// through these tables, each installed by its client at start-up (`CharCliServicesInstall`,
// `CineCliServicesInstall`, `PartyCliServicesInstall`). Until then every entry answers as an
// absent client would: there is nothing to reset, no own party and no entering state.
#pragma once

#include <cstdint>

struct MissionCliCharServices {
    void (*reset)(); // forgets what the lost connection left
};

struct MissionCliCineServices {
    void (*reset)();
};

struct MissionCliPartyServices {
    void (*reset)();
    uint32_t (*getOwnPartyId)(); // 0: none
    bool (*isEntering)();
    bool (*isEnteringOrServerBit)();
    bool (*testFlag7)();
    void (*battlesChanged)(); // the tournaments behind the party's battle list changed
};

// clang-format off
void                           MissionCliCharServicesInstall(const MissionCliCharServices* services);   // null: absent
void                           MissionCliCineServicesInstall(const MissionCliCineServices* services);   // null: absent
void                           MissionCliPartyServicesInstall(const MissionCliPartyServices* services); // null: absent
const MissionCliCharServices&  MissionCliCharGet();
const MissionCliCineServices&  MissionCliCineGet();
const MissionCliPartyServices& MissionCliPartyGet();
// clang-format on
