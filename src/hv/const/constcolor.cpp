/*
 * Turns guild colour ids and team ids into colours and colour adjustments by reading constant
 * tables. A packed guild byte is split into a colour id and a brightness step; the id selects a
 * hue row and a brightness range, and the step picks a point in that range. Team lookups share one
 * helper that rejects 0 and clamps large ids. Nothing here is modified at run time, so calls do
 * not depend on each other.
 */
#include "hv/const/constcolor.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// {scale, hue in radians, saturation, value} by guild colour id.
const float s_guildHue[COLOR_COUNT_GUILD][4] = {
    {1, 0, 1, 1},
    {1, 0.6f, 1, 1},
    {1, 0.73f, 0.8f, 0.7f},
    {1, 0.96f, 1, 0.5f},
    {1, 1.41f, 1, 0.2f},
    {1, 1.8f, 0.6f, 1},
    {1, 0.9f, 1, 1},
    {1, 2.78f, 0.8f, 0.8f},
    {1, 4.16f, 1, 1},
    {1, 3.84f, 0.9f, 0.8f},
    {1, 3.42f, 1, 1},
    {1, 5.32f, 0.8f, 0.4f},
    {1, 4.83f, 0.8f, 0.69f},
    {1, 5.55f, 1, 0.15f},
    {1, 5.9f, 0.8f, 0.6f},
    {1, 0, 0, 1},
};
// {low, high} brightness by guild colour id.
const float s_guildBrightness[COLOR_COUNT_GUILD][2] = {
    {-0.4f, 0.4f}, {-0.1f, 0.3f},  {-0.15f, 0.3f}, {-0.1f, 0.7f}, {-1, 0.1f},    {-0.1f, 0.3f},
    {0.1f, 0.5f},  {-0.1f, 0.35f}, {-0.3f, 0.3f},  {-0.5f, 0},    {-0.1f, 0.6f}, {-0.3f, 0.3f},
    {-0.1f, 0.5f}, {-0.4f, 0.7f},  {-0.05f, 0.5f}, {-0.2f, 0.6f},
};

// The tint is initialised by position, so its numbers follow the field order of ConstColorAdjust:
// brightness, scale, hue, saturation, value.
struct TeamColor {
    uint32_t argb, light, name;
    ConstColorAdjust tint;
};
const TeamColor s_team[CONST_TEAM_COLORS] = {
    {0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1}},
    {0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0, 1.01f, 1}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3, 0.73f, 1}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
    {0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1}},
    {0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0, 0, 1}},
};

// Ids start at 1 and rows at 0. Id 0 has to be refused because the subtraction would wrap to a
// huge index; id 9 is clamped to 7 and reads row 6.
const TeamColor& Team(uint32_t id) {
    ASSERTMSG(id, "colorId");
    return s_team[(id > CONST_TEAM_COLORS ? CONST_TEAM_COLORS : id) - 1];
}

} // namespace

void ConstColorUnpackGuild(const ConstGuildColor& color, ConstColorAdjust* result) {
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
              "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    ASSERT(result);
    const float* range = s_guildBrightness[color.colorId];
    const float* hue = s_guildHue[color.colorId];
    // Dividing by 15 rather than 16 lets step 15 reach the high end exactly. For colour 8, range
    // -0.3 to 0.3, step 5 gives 1/3 and a brightness of -0.1. Without the float casts the steps
    // below 15 would all become 0.
    const float step = float(color.brightness) / float(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
    *result = {range[0] + step * (range[1] - range[0]), hue[0], hue[1], hue[2], hue[3]};
}
void ConstColorGetGuildAdjust(const ConstGuildColor& color, ConstColorAdjust* result) {
    ConstColorUnpackGuild(color, result);
}

void ConstColorGetGuildTint(uint32_t packed, ConstColorAdjust* result) {
    ASSERTMSG(packed < 256, "packed < 256");
    ConstColorUnpackGuild(ConstColorSplitGuild(packed), result);
}
void ConstGuildColorUnpack(uint32_t packed, ConstColorAdjust* result) {
    ConstColorGetGuildTint(packed, result);
}

// The bounds keep the packing reversible: brightness 16 on colour 8 would give 144, which is
// colour 9 at step 0.
uint32_t ConstColorPackGuild(const ConstGuildColor& color) {
    ASSERTMSG(color.colorId < COLOR_COUNT_GUILD, "color.colorId < COLOR_COUNT_GUILD");
    ASSERTMSG(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
              "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
    return color.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + color.brightness;
}

// With the input below 256 both halves are at most 15, so the result meets the preconditions of
// ConstColorUnpackGuild and ConstColorPackGuild.
ConstGuildColor ConstColorSplitGuild(uint32_t packed) {
    ASSERTMSG(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

uint32_t ConstColorGetTeamColor(uint32_t id) {
    return Team(id).argb;
}
uint32_t ConstColorGetTeamColorLight(uint32_t id) {
    return Team(id).light;
}
uint32_t ConstColorGetTeamNameText(uint32_t id) {
    return Team(id).name;
}
// Returns a pointer into the static table, valid for the whole run and not to be freed; ids of 7
// and above share one entry.
const ConstColorAdjust* ConstColorGetTeamTint(uint32_t id) {
    return &Team(id).tint;
}
