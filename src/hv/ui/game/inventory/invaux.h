// The aggregate inventory (the first four bags in one scrolling list, one grid when flag
// preference 87 is set) and the auxiliary window (the items waiting in bag slot 6, closing
// when the last has left).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t INV_AGGREGATE_VIEW = 0;
constexpr uint32_t INV_AUX_ACCEPT_ALL = 0;
constexpr uint32_t INV_AUX_SLOT_CODE_FIRST = 1; // slot i is child i + 1
constexpr unsigned INV_PREF_JOINED_BAGS = 87;
constexpr uint32_t INV_AUX_COLUMNS = 4;

// clang-format off
uint32_t InvAggregateProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
