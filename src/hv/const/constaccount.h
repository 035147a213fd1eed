// Account features: the server counts each feature an account holds by number; the interface
// names them with these texts.
#pragma once

#include <cstdint>

constexpr uint32_t ACCOUNT_FEATURES = 132;

// clang-format off
uint32_t ConstAccountGetFeatureText(uint32_t feature);     // text id; 100298 (no text) when unnamed
uint32_t ConstAccountGetFeatureNameText(uint32_t feature); // the same
// clang-format on
