// The interface's five kinds of account unlock and the account features that count them:
// kinds 3 and 4 each count two features (the old and the new way of buying them).
#pragma once

#include <cstdint>

constexpr uint32_t ACCOUNT_UNLOCK_TYPES = 5; // also the "none" answer of UiAccountFeatureGetKind

// clang-format off
uint32_t UiAccountFeatureGetNameText(uint32_t kind);  // text id of the kind's first feature
uint32_t UiAccountFeatureGetAvailable(uint32_t kind); // remaining count, both features summed
uint32_t UiAccountFeatureGetKind(uint32_t feature);   // 0-4; ACCOUNT_UNLOCK_TYPES when none

// The names the game windows use.
inline constexpr auto& UiAccountFeatureKind = UiAccountFeatureGetKind;
inline constexpr auto& UiAccountFeatureName = UiAccountFeatureGetNameText;
// clang-format on
