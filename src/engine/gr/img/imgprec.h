// Channel precision tables: widening and narrowing of 4-, 5-, 6- and 8-bit channel values by
// lookup. ImgPrecTableCheck recomputes every entry at start-up so a wrong table is never used.
#pragma once

#include <cstdint>

constexpr unsigned IMG_PREC_TABLE_ENTRIES = 1105;

// First entry of each sub-table; EQ_UP(to, from, a) and EQ_DN(to, from, a) read them.
constexpr unsigned IMG_PREC_UP_5_4 = 1;
constexpr unsigned IMG_PREC_UP_6_4 = 17;
constexpr unsigned IMG_PREC_UP_8_4 = 33;
constexpr unsigned IMG_PREC_DN_4_5 = 49;
constexpr unsigned IMG_PREC_UP_6_5 = 81;
constexpr unsigned IMG_PREC_UP_8_5 = 113;
constexpr unsigned IMG_PREC_DN_4_6 = 145;
constexpr unsigned IMG_PREC_DN_5_6 = 209;
constexpr unsigned IMG_PREC_UP_8_6 = 273;
constexpr unsigned IMG_PREC_DN_4_8 = 337;
constexpr unsigned IMG_PREC_DN_5_8 = 593;
constexpr unsigned IMG_PREC_DN_6_8 = 849;

extern const uint32_t g_imgPrecTable[IMG_PREC_TABLE_ENTRIES];

// Channel value a widened (EQ_UP) or narrowed (EQ_DN) from `from` bits to `to` bits.
#define EQ_UP(to, from, a) (g_imgPrecTable[IMG_PREC_UP_##to##_##from + (a)])
#define EQ_DN(to, from, a) (g_imgPrecTable[IMG_PREC_DN_##to##_##from + (a)])

void ImgPrecTableCheck(); // fatal assertion when any entry differs from its rule
// The same walk over a table laid out like g_imgPrecTable.
void ImgPrecTableCheckTable(const uint32_t* table);
