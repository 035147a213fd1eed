// Dye colours and the composite layout. A dye colour is a five-byte record per colour and
// material, turned into a colour adjustment (constcolor.h) alone, as a mixture of up to
// four dyes, or from a packed 16-bit field form. The layout tables give each composite
// texture's size and format and the rectangles every component occupies in it.
#pragma once

#include <cstdint>

#include "hv/const/constcolor.h"

constexpr unsigned ITEM_COLORS = 14;
constexpr unsigned ITEM_MATERIALS = 50;
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;
constexpr uint32_t ITEM_COLOR_MIXED = 0x20000000; // flag: the value is a dye mixture
constexpr uint32_t ITEM_COLOR_DEFAULT_FIELDS = 57400;
constexpr unsigned ITEM_COLOR_LIST = 8;
constexpr unsigned COMPOSITE_COMPONENTS = 8;
constexpr unsigned MODEL_NUM_TEX_BLITIDS = 6;
constexpr unsigned CONST_COMPOSITE_TYPES = 20;
constexpr unsigned CONST_COMPOSITE_PROFESSIONS = 11;

struct ConstCompositeRect {
    uint32_t left, top, right, bottom;
};

struct ConstCompositeSize {
    uint32_t width, height;
};

// clang-format off
const uint8_t*  ConstItemGetColor(unsigned color, unsigned material);   // five bytes
const uint8_t*  ConstItemGetColorDef(unsigned color, unsigned material); // the same
uint32_t        ConstItemGetColorName(unsigned color);                  // string id
void            ConstItemColorMix(uint32_t packed, unsigned material, ConstColorAdjust* out);
bool            ConstItemColorIsDefault(uint32_t value, uint32_t flags);
void            ConstItemColorUnpack(uint32_t packed, uint32_t flags, unsigned material, ConstColorAdjust* out);
const uint32_t* ConstItemGetColorIndexList(unsigned index);             // null from 8 on
uint32_t        ConstDyeGet(unsigned index);                            // the entry; 0 from 8 on

const ConstCompositeRect* ConstCompositeGetBlitRects(unsigned profession, unsigned sex, unsigned blitId,
                                                     unsigned component, unsigned* count);
uint32_t                  ConstCompositeGetComponent(unsigned type);    // type < 20
const ConstCompositeSize* ConstCompositeGetBlitSize(unsigned blitId);   // blit < 6
uint32_t                  ConstCompositeGetBlitFormat(unsigned blitId);
// clang-format on
