// Guild and team colours. A packed guild colour is one byte: colour id in the high four
// bits, brightness step in the low four. A colour adjustment is five floats {brightness,
// scale, hue, saturation, value} that the composite textures apply.
#pragma once

#include <cstdint>

constexpr unsigned COLOR_COUNT_GUILD = 16;
constexpr unsigned COLOR_COUNT_GUILD_BRIGHTNESS = 16;
constexpr unsigned CONST_TEAM_COLORS = 7; // ids 1-7; larger ids act as 7

struct ConstGuildColor {
    uint32_t colorId;    // < 16
    uint32_t brightness; // < 16
};

struct ConstColorAdjust {
    float brightness;
    float scale;
    float hue;
    float saturation;
    float value;
};

// clang-format off
void     ConstColorUnpackGuild(const ConstGuildColor& color, ConstColorAdjust* result); // colour -> adjustment
void     ConstColorGetGuildAdjust(const ConstGuildColor& color, ConstColorAdjust* result); // the same
void     ConstColorGetGuildTint(uint32_t packed, ConstColorAdjust* result);   // packed < 256
void     ConstGuildColorUnpack(uint32_t packed, ConstColorAdjust* result);    // the same
uint32_t ConstColorPackGuild(const ConstGuildColor& color);                  // id * 16 + brightness
ConstGuildColor ConstColorSplitGuild(uint32_t packed);                       // packed < 256

uint32_t ConstColorGetTeamColor(uint32_t id);      // ARGB; id 1-7
uint32_t ConstColorGetTeamColorLight(uint32_t id); // its light ARGB
uint32_t ConstColorGetTeamNameText(uint32_t id);   // string id
const ConstColorAdjust* ConstColorGetTeamTint(uint32_t id);
// clang-format on
