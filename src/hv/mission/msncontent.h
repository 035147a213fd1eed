// The account's content masks: which of five content rows the account may use under each of
// four group rules, derived from its two 64-bit content sets.
#pragma once

#include <cstdint>

constexpr unsigned MISSION_CONTENT_GROUPS = 4;
constexpr uint32_t MISSION_CONTENT_UNKNOWN = 0xFFFFFFFF; // a mask not computed or received

// Bit r (1-5) per granted row; bit 0 whenever any row is. Returns group 3.
uint32_t MissionCliComputeContentMasks(uint32_t set2Low, uint32_t set2High, uint32_t set1Low,
                                       uint32_t set1High, uint32_t* group0, uint32_t* group1,
                                       uint32_t* group2, uint32_t* group3);
