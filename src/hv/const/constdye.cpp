/*
 * Turns item dye values into colour adjustments and serves the placement tables of composite
 * textures. ConstItemColorUnpack picks by flag between a dye mixture, handed to ConstItemColorMix,
 * and five packed bit fields decoded in place. A mixture ends as a five-byte record, looked up,
 * averaged or neutral, which Tint expands. The composite calls read constant tables, except that
 * pixel rectangles are computed from fractions on the first ConstCompositeGetBlitRects call and
 * shared afterwards.
 */
#include "hv/const/constdye.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/services/color.h"
#include "hv/const/constchar.h"
#include "hv/const/constgenrows.h"

namespace {

const uint32_t s_colorName[ITEM_COLORS] = {2156, 2157, 2158, 2159, 2160,  2161,  2162,
                                           2163, 2164, 2165, 2166, 53231, 53649, 92318};
const uint32_t s_colorList[ITEM_COLOR_LIST] = {9, 2, 3, 4, 5, 6, 7, 8};
const uint8_t s_neutral[5] = {128, 64, 0, 64, 128};
constexpr unsigned MAX_MIX = 4;
constexpr unsigned GROUP_EMPTY_A = 14; // groups 0, 14 and 15 hold no dye
constexpr unsigned GROUP_EMPTY_B = 15;

// The field form: {bits, shift, min, max} of brightness, scale, hue, saturation, value.
struct Field {
    unsigned bits, shift;
    float min, max;
};
const Field s_fields[5] = {
    {2, 14, -0.25f, 0}, {2, 12, 0.5f, 1.25f}, {5, 7, 0, 6.283185f},
    {5, 2, 0, 2.214f},  {2, 0, 1.0f, 1.3f},
};

// Size of one step of a field: its range divided by its largest raw value. Scale has 2 bits over
// 0.5 to 1.25, so a step is 0.75 / 3 = 0.25.
float ToFloat(const Field& f) {
    const float toInt = float((1u << f.bits) - 1) / (f.max - f.min);
    return 1.0f / toInt;
}

void Tint(const uint8_t* record, ConstColorAdjust* out) {
    float v[5];
    ConstColorUnpackTint(record, v);
    *out = {v[0], v[1], v[2], v[3], v[4]};
}

uint8_t ClampByte(float value) {
    // nearbyint follows the current rounding mode, by default half to even, so 2.5 gives 2. The
    // clamp comes before the cast because converting an out-of-range float is undefined.
    const float rounded = std::nearbyint(value);
    return uint8_t(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// The first three types give 8, which equals COMPOSITE_COMPONENTS and is no valid component: check
// the result before passing it to ConstCompositeGetBlitRects.
const uint32_t s_components[CONST_COMPOSITE_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                      0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
const ConstCompositeSize s_dims[MODEL_NUM_TEX_BLITIDS] = {{512, 256}, {512, 512}, {256, 128},
                                                          {0, 0},     {0, 0},     {0, 0}};
const uint32_t s_format[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};

// Every body texture shares one arrangement in eighths of its width and quarters of its
// height: the first three components overlay the top-left quarter.
const ConstCompositeRect s_layout[] = {
    {0, 0, 4, 2}, {0, 0, 4, 2}, {0, 0, 4, 2}, {4, 2, 8, 4},
    {6, 0, 8, 2}, {4, 0, 6, 2}, {0, 2, 2, 4}, {2, 2, 4, 4},
};
// Component c owns rectangles s_offsets[c] up to but excluding s_offsets[c + 1]: component 3 owns
// 3 and 4, component 7 owns none.
const unsigned s_offsets[COMPOSITE_COMPONENTS + 1] = {0, 1, 2, 3, 5, 6, 7, 8, 8};
constexpr unsigned LAYOUT_RECTS = 8;

struct Layouts {
    ConstCompositeRect rects[MODEL_NUM_TEX_BLITIDS][LAYOUT_RECTS];
};

Layouts BuildLayouts() {
    Layouts layouts = {};
    for (unsigned blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
        // For blit 0 the units are 512 / 8 = 64 and 256 / 4 = 64, so {4, 2, 8, 4} becomes {256,
        // 128, 512, 256}.
        const uint32_t w = s_dims[blit].width / 8, h = s_dims[blit].height / 4;
        for (unsigned r = 0; r < LAYOUT_RECTS; ++r)
            layouts.rects[blit][r] = {s_layout[r].left * w, s_layout[r].top * h,
                                      s_layout[r].right * w, s_layout[r].bottom * h};
    }
    return layouts;
}

} // namespace

const uint8_t* ConstItemGetColor(unsigned color, unsigned material) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ASSERTMSG(material < ITEM_MATERIALS, "material < ITEM_MATERIALS");
    return ConstGenItemColors()[material][color];
}
const uint8_t* ConstItemGetColorDef(unsigned color, unsigned material) {
    return ConstItemGetColor(color, material);
}

uint32_t ConstItemGetColorName(unsigned color) {
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    return s_colorName[color];
}

void ConstItemColorMix(uint32_t packed, unsigned material, ConstColorAdjust* out) {
    ASSERTMSG(packed != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERTMSG(out, "shift");
    // Must precede the lookups, since ConstItemGetColor asserts on a material outside the table.
    if (material >= ITEM_MATERIALS)
        material = 1;
    if (packed < 16) {
        // Values 14 and 15 name no dye: they come from item data, so they tint nothing.
        Tint(packed < ITEM_COLORS ? ConstItemGetColor(packed, material) : s_neutral, out);
        return;
    }
    uint8_t colors[MAX_MIX][3];
    unsigned count = 0, sum0 = 0, sum1 = 0;
    // Each four bits name one dye, lowest first. Empty groups do not use up one of the four
    // places: 0x302 mixes dyes 2 and 3. Dyes after the fourth are ignored.
    for (uint32_t rest = packed; rest && count < MAX_MIX; rest >>= 4) {
        const unsigned dye = rest & 0xF;
        if (dye == 0 || dye == GROUP_EMPTY_A || dye == GROUP_EMPTY_B)
            continue;
        const uint8_t* record = ConstItemGetColor(dye, material);
        ConstColorUnpackRgb(record, colors[count++]);
        sum0 += record[0];
        sum1 += record[1];
    }
    // Reached by values such as 0xE0, whose groups are all empty; it also keeps the averages below
    // from dividing by zero.
    if (!count) {
        Tint(s_neutral, out);
        return;
    }
    uint8_t mean[3];
    ColorAverageUp(count, &colors[0][0], mean);
    float hue, saturation, lightness;
    ColorRgbToHsl(mean[2] / 255.0f, mean[1] / 255.0f, mean[0] / 255.0f, &hue, &saturation,
                  &lightness);
    // The mixture is rebuilt as a record so that Tint handles it like a single dye. The first two
    // bytes are truncated averages, the second raised by 10; a saturation of 0.5 is stored as 0.6
    // * 63.75 = 38.25, rounded to 38.
    const uint8_t record[5] = {
        uint8_t(sum0 / count), uint8_t(10 + sum1 / count), ClampByte(hue * 255.0f),
        ClampByte((saturation + 0.1f) * 255.0f * 0.25f), ClampByte(lightness * 255.0f)};
    Tint(record, out);
}

bool ConstItemColorIsDefault(uint32_t value, uint32_t flags) {
    return (flags & ITEM_COLOR_MIXED) ? value == ITEM_COLOR_IDENTITY
                                      : value == ITEM_COLOR_DEFAULT_FIELDS;
}

void ConstItemColorUnpack(uint32_t packed, uint32_t flags, unsigned material,
                          ConstColorAdjust* out) {
    if (flags & ITEM_COLOR_MIXED) {
        // No dye at all is item data too: it tints nothing rather than failing.
        if (packed == ITEM_COLOR_IDENTITY)
            Tint(s_neutral, out);
        else
            ConstItemColorMix(packed, material, out);
        return;
    }
    float v[5];
    // ITEM_COLOR_DEFAULT_FIELDS, 57400, has raw fields 3, 2, 0, 14, 0 and decodes to 0, 1, 0,
    // about 1 and 1.
    for (unsigned i = 0; i < 5; ++i) {
        const Field& f = s_fields[i];
        v[i] = float((packed >> f.shift) & ((1u << f.bits) - 1)) * ToFloat(f) + f.min;
    }
    *out = {v[0], v[1], v[2], v[3], v[4]};
}

const uint32_t* ConstItemGetColorIndexList(unsigned index) {
    return index < ITEM_COLOR_LIST ? &s_colorList[index] : nullptr;
}
uint32_t ConstDyeGet(unsigned index) {
    const uint32_t* entry = ConstItemGetColorIndexList(index);
    return entry ? *entry : 0;
}

const ConstCompositeRect* ConstCompositeGetBlitRects(unsigned profession, unsigned sex,
                                                     unsigned blitId, unsigned component,
                                                     unsigned* count) {
    ASSERTMSG(profession < CONST_COMPOSITE_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERTMSG(count, "count");
    // Built once, so returned pointers stay valid afterwards. Profession and sex are checked but
    // do not change the result.
    static const Layouts s_layouts = BuildLayouts();
    const bool empty = !s_dims[blitId].width;
    *count = empty ? 0 : s_offsets[component + 1] - s_offsets[component];
    // With a count of 0 this can point one past the blit's rectangles, as for component 7, so read
    // no more than *count entries.
    return &s_layouts.rects[blitId][s_offsets[component]];
}

uint32_t ConstCompositeGetComponent(unsigned type) {
    ASSERTMSG(type < CONST_COMPOSITE_TYPES, "type < arrsize(s_components)");
    return s_components[type];
}
const ConstCompositeSize* ConstCompositeGetBlitSize(unsigned blitId) {
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < arrsize(s_dims)");
    return &s_dims[blitId];
}
uint32_t ConstCompositeGetBlitFormat(unsigned blitId) {
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < arrsize(s_format)");
    return s_format[blitId];
}
