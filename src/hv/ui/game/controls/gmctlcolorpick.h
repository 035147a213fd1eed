// The colour picker: a grid of square swatches, one per packed colour (item dyes or guild
// colours), each a radio button that grows when hovered, focused or checked and springs back.
// The picker tells its parent the chosen index. The rule a reader must know: the swatches'
// colour images are made from the frame art's mask cell, so replacing the colours (message 72)
// re-tints every swatch in place.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Picker messages.
constexpr uint32_t GM_CTL_COLOR_PICK_MSG_GET_SELECTED = 70; // result: the selected index
constexpr uint32_t GM_CTL_COLOR_PICK_MSG_SELECT = 71;       // arg: u32 index below the count
constexpr uint32_t GM_CTL_COLOR_PICK_MSG_SET_COLORS = 72;   // arg: GmCtlColorPickColors
constexpr uint32_t GM_CTL_COLOR_PICK_NOTIFY_CHOSEN = 6;     // param1: the index

// Swatch message: the two image lists and the empty flag.
constexpr uint32_t GM_CTL_COLOR_SWATCH_MSG_SET_LISTS = 81;

constexpr uint32_t GM_CTL_COLOR_PICK_NONE = ~0u; // no swatch selected
constexpr uint32_t GM_CTL_COLOR_SWATCH_ART = 175123;
constexpr uint32_t GM_CTL_COLOR_SWATCH_IMAGE_FRAME = 0;
constexpr uint32_t GM_CTL_COLOR_SWATCH_IMAGE_HIGHLIGHT = 2;
constexpr uint32_t GM_CTL_COLOR_SWATCH_IMAGE_MASK = 3;
constexpr uint32_t GM_CTL_COLOR_SWATCH_LAYER_COLOR = 0;
constexpr uint32_t GM_CTL_COLOR_SWATCH_LAYER_FRAME = 1;
constexpr float GM_CTL_COLOR_SWATCH_SCALE_REST = 0.85f;
constexpr float GM_CTL_COLOR_SWATCH_SCALE_HIGHLIGHT = 1.0f;
constexpr float GM_CTL_COLOR_SWATCH_SMOOTHING = 0.075f; // seconds

// The create parameter: word-sized fields, the first a pointer.
struct GmCtlColorPickCreate {
    const uint32_t* colors; // packed colours, count of them
    uintptr_t guild;        // non-zero: packed guild colours, else item dye colours
    uintptr_t firstEmpty;   // non-zero: swatch 0 shows no colour
    uintptr_t count;
    uintptr_t rows;
    uintptr_t selected; // GM_CTL_COLOR_PICK_NONE (or -1): none
};

struct GmCtlColorPickColors {
    const uint32_t* colors; // the same count as at creation
    uint32_t index;
};

// Where swatch `index` of a grid sits in a W x H picker: columns = ceil(count / rows), square
// cells of the smaller of W / columns and H / rows, rows from the top down.
struct GmCtlColorPickCell {
    uint32_t columns;
    float size;
    FrameRectF rect; // from the picker's lower-left corner
};

// The critically damped spring of a swatch's scale.
struct GmCtlColorSwatchSpring {
    float current = GM_CTL_COLOR_SWATCH_SCALE_REST;
    float target = GM_CTL_COLOR_SWATCH_SCALE_REST;
    float velocity = 0;
};

// clang-format off
uint32_t          GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t          GmCtlColorSwatchProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t          GmCtlColorSwatchBaseProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void              GmCtlColorPickSetColors(uint32_t frameId, const uint32_t* colors, uint32_t index);
bool              GmCtlColorPickPlace(uint32_t count, uint32_t rows, float width, float height,
                                      uint32_t index, GmCtlColorPickCell* cell); // false: no room
void              GmCtlColorSwatchStep(GmCtlColorSwatchSpring* spring, float seconds);
// clang-format on
