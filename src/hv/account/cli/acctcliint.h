// The account client's context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctclitemplate.h"

struct AccountCliFeature {
    uint32_t id;
    uint32_t total;
    uint32_t used;
};

// One PvP unlock: its values are a slice of the pool.
struct AccountCliPvpEntry {
    uint32_t index;
    uint32_t first;
    uint32_t count;
};

struct AccountCliPvpList {
    std::vector<uint32_t> values;
    std::vector<AccountCliPvpEntry> entries; // sorted by index once committed
    std::vector<uint32_t> owned;             // bit set
};

constexpr uint32_t ACCOUNT_FLAG_PVP_RECEIVED = 1;

struct AccountCliTemplateDir {
    uint32_t id;
    std::u16string path; // relative to the type's folder
    uint32_t type;
};

struct AccountCliTemplateRecord {
    uint32_t id;
    std::u16string name; // cleaned; backslashes for folders
    uint32_t store;
    uint32_t type;
    bool loaded = false; // the file has been read and its code was valid
    AccountTemplateDataSkill skill = {};
    AccountTemplateDataEquip equip = {};
};

// Ids index the arrays; entry 0 stays empty and freed ids are reused last in, first out.
struct AccountCliTemplateStore {
    uint32_t state[ACCOUNT_TEMPLATE_TYPES] = {};
    std::vector<std::unique_ptr<AccountCliTemplateDir>> dirs{1};
    std::vector<uint32_t> freeDirIds;
    std::vector<std::unique_ptr<AccountCliTemplateRecord>> templates{1};
    std::vector<uint32_t> freeTemplateIds;
};

struct AccountCliContext {
    AccountCliTemplateStore templateStore;
    std::vector<AccountCliFeature> features; // sorted by id
    std::vector<uint32_t> heroUnlocks;
    AccountCliPvpList pvp;
    AccountCliPvpList pending;
    std::vector<uint32_t> skillUnlocks;
    uint32_t flags;
};

// clang-format off
AccountCliContext* AccountCliGetContext();                 // created on first use
void     AccountCliBroadcast(uint32_t msgId, const void* argument);
void     AccountCliBitSet(std::vector<uint32_t>* bits, uint32_t n, bool on);
bool     AccountCliBitTest(const std::vector<uint32_t>& bits, uint32_t n);
// clang-format on

// The context by reference, as every part of the module uses it.
inline AccountCliContext& AccountCliCtx() {
    return *AccountCliGetContext();
}

// Handlers of the PvP unlock rows.
// clang-format off
int      AccountCliOnPvpUnlockRemoved(const uint8_t* record, void* user); // 17
int      AccountCliOnPvpUnlock(const uint8_t* record, void* user);        // 25
int      AccountCliOnPvpPending(const uint8_t* record, void* user);       // 26
int      AccountCliOnPvpCommit(const uint8_t* record, void* user);        // 27
// clang-format on

// Received message ids.
enum : uint32_t {
    ACCOUNT_SRV_FEATURE = 15,
    ACCOUNT_SRV_HERO_REMOVED = 16,
    ACCOUNT_SRV_PVP_REMOVED = 17,
    ACCOUNT_SRV_SKILL_REMOVED = 18,
    ACCOUNT_SRV_TEXT = 22,
    ACCOUNT_SRV_HERO_UNLOCKED = 23,
    ACCOUNT_SRV_HERO_UNLOCKS = 24,
    ACCOUNT_SRV_PVP_UNLOCK = 25,
    ACCOUNT_SRV_PVP_PENDING = 26,
    ACCOUNT_SRV_PVP_COMMIT = 27,
    ACCOUNT_SRV_SKILL_UNLOCKED = 28,
    ACCOUNT_SRV_SKILL_UNLOCKS = 29,
};

constexpr unsigned ACCOUNT_TEXT_CHARS = 122;
constexpr unsigned ACCOUNT_HERO_WORDS = 8;    // 256 heroes
constexpr unsigned ACCOUNT_SKILL_WORDS = 128; // 4096 skills
constexpr unsigned ACCOUNT_PVP_VALUES = 64;
