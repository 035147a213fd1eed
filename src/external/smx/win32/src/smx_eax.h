// The EAX property sets the hardware outputs speak, and the listener records they write:
// every value goes into its record field by field, little-endian, as the driver reads it.
#pragma once

#include "platform/audio/audioformat.h"

#include <cstdint>

namespace Smx {

struct ReverbChannelProperties;
struct ReverbProperties;

// clang-format off
constexpr AudioGuid EAX2_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr AudioGuid EAX2_BUFFER   = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
constexpr AudioGuid EAX3_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr AudioGuid EAX3_BUFFER   = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
constexpr AudioGuid EAX4_CONTEXT  = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
constexpr AudioGuid EAX4_SLOTS[4] = {
    {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
    {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
    {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
    {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}};
constexpr AudioGuid EAX4_SOURCE   = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
constexpr AudioGuid EAX5_CONTEXT  = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
constexpr AudioGuid EAX5_SOURCE   = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
constexpr AudioGuid EAX5_SLOTS[4] = {
    {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
    {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
    {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
    {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}};
constexpr AudioGuid EAX_REVERB_EFFECT = {0x0CF95C8F, 0xA3CC, 0x4849, {0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF}};
// clang-format on

constexpr uint32_t EAX_ALL_PARAMETERS = 1;     // the listener, buffer or slot record
constexpr uint32_t EAX4_SLOT_LOAD = 0x10001;   // a slot's effect with its volume and lock
constexpr uint32_t EAX4_SLOT_EFFECT = 0x10002; // the effect a slot holds
constexpr uint32_t EAX2_LISTENER_BYTES = 56;   // 14 values
constexpr uint32_t EAX3_LISTENER_BYTES = 112;  // 28 values
constexpr uint32_t EAX4_SLOT_LOAD_BYTES = 24;  // effect GUID, two words
constexpr uint32_t EAX4_SOURCE_SLOTS = 27;     // the source's two active effect slots
constexpr uint32_t EAX2_BUFFER_BYTES = 52;     // 13 values
constexpr uint32_t EAX3_BUFFER_BYTES = 72;     // 17 values and flags; EAX 4's source record too
constexpr uint32_t EAX5_CONTEXT_SPEAKER_CONFIG = 7;
constexpr uint32_t EAX5_CONTEXT_SESSION = 8;
constexpr uint32_t EAX45_SOURCE_ROOM = 7; // a source's own room level, EAX 5 and 4
constexpr uint32_t EAX2_BUFFER_ROOM = 4;
constexpr uint32_t EAX5_SOURCE_SPEAKER_LEVELS = 29; // {speaker id, millibels} pairs
constexpr uint32_t EAX5_SOURCE_FLAGS = 22;          // the flags word of the source record
constexpr uint32_t EAX5_SOURCE_3D_FLAG = 0x08;      // the source is filtered as placed in 3-D

// clang-format off
void EaxWriteListener2(const ReverbProperties& reverb, uint8_t out[EAX2_LISTENER_BYTES]);
void EaxWriteListener3(const ReverbProperties& reverb, uint8_t out[EAX3_LISTENER_BYTES]);
// A channel's record in the buffer layout of EAX 2, or of EAX 3 (also EAX 4's source
// record); the flags word is given, since EAX 4 keeps its slot bits apart.
void EaxWriteBuffer2(const ReverbChannelProperties& channel, uint8_t out[EAX2_BUFFER_BYTES]);
void EaxWriteBuffer3(const ReverbChannelProperties& channel, uint32_t flags, uint8_t out[EAX3_BUFFER_BYTES]);
void EaxReadBuffer2(const uint8_t in[EAX2_BUFFER_BYTES], ReverbChannelProperties* channel);
void EaxReadBuffer3(const uint8_t in[EAX3_BUFFER_BYTES], ReverbChannelProperties* channel);
// clang-format on

} // namespace Smx
