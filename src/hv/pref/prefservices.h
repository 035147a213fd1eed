// What the preference store calls of the character client, which sits above it (the client
// reads and stores preferences). The character channel installs the table when it registers
// (`CharCliRegisterChannel`); until then a character block is not sent.
#pragma once

#include <cstdint>

struct PrefCharServices {
    void (*sendPrefs)(uint32_t bytes, const void* data); // the character preference block
};

// clang-format off
void                    PrefCharServicesInstall(const PrefCharServices* services); // null: absent
const PrefCharServices& PrefCharGet();
// clang-format on
