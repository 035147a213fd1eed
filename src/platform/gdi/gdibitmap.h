// Software drawing surfaces for the plain windows: 24-bit bitmaps, top-down rows of blue,
// green, red bytes, each row padded to 4 bytes. Every drawing call clips to the bitmap and
// to an optional clip rectangle, so callers may pass any coordinates.
//
// Rectangles are {left, top, right, bottom}, right and bottom excluded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/osinputqueue.h"

constexpr int32_t GDI_MAX_SIDE = 16384; // largest side of a bitmap

struct GdiColor {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

struct GdiBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;         // bytes from one row to the next
    uint8_t* pixels = nullptr;  // null when the bitmap is empty
    OsRect clip = {0, 0, 0, 0}; // drawing stays inside; the whole bitmap after create
};

constexpr GdiColor GdiRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return {blue, green, red};
}

// System colours of the plain windows.
enum GdiSysColor {
    GDI_COLOR_BTNFACE,    // window and button background
    GDI_COLOR_BTNSHADOW,  // lower-right edge of raised parts
    GDI_COLOR_BTNHILIGHT, // upper-left edge of raised parts
    GDI_COLOR_BTNTEXT,
    GDI_COLOR_WINDOW, // background of edit boxes and lists
    GDI_COLOR_WINDOWTEXT,
    GDI_COLOR_HIGHLIGHT, // selected item
    GDI_COLOR_HIGHLIGHTTEXT,
    GDI_COLOR_GRAYTEXT, // disabled text
    GDI_SYS_COLORS
};

// clang-format off

GdiColor GdiGetSysColor(GdiSysColor index);

// Bitmaps
bool     GdiBitmapCreate(GdiBitmap* bitmap, int32_t width, int32_t height); // black; false for a bad size
void     GdiBitmapFree(GdiBitmap* bitmap);    // empty again; an empty bitmap is fine
void     GdiBitmapSetClip(GdiBitmap* bitmap, const OsRect* clip); // null: the whole bitmap
GdiColor GdiGetPixel(const GdiBitmap& bitmap, int32_t x, int32_t y); // black outside
void     GdiSetPixel(GdiBitmap* bitmap, int32_t x, int32_t y, GdiColor color);

// Drawing
void GdiFillRect(GdiBitmap* bitmap, const OsRect& rect, GdiColor color);
void GdiFrameRect(GdiBitmap* bitmap, const OsRect& rect, GdiColor color, int32_t thickness);
void GdiDrawLine(GdiBitmap* bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GdiColor color);
// Raised (or sunken) 3-D edge two pixels wide, inside the rectangle.
void GdiDrawEdge(GdiBitmap* bitmap, const OsRect& rect, bool sunken);
// Copies the source rectangle of another bitmap to x, y.
void GdiBlit(GdiBitmap* dst, int32_t x, int32_t y, const GdiBitmap& src, const OsRect& srcRect);
// One-bit pattern: rows of bits, bit 7 of the first byte leftmost, rowBytes apart; set bits
// are drawn in the colour, each as a scale x scale square.
void GdiDrawMask(GdiBitmap* dst, int32_t x, int32_t y, const uint8_t* bits, int32_t width,
                 int32_t height, int32_t rowBytes, int32_t scale, GdiColor color);

// Image files of a bitmap: binary PPM (P6) and 8-bit RGB PNG. False when the file cannot be
// written. Reading accepts only what these writers make, up to GDI_MAX_SIDE a side.
bool GdiBitmapWritePpm(const GdiBitmap& bitmap, const char* path);
bool GdiBitmapWritePng(const GdiBitmap& bitmap, const char* path);
bool GdiBitmapReadPng(GdiBitmap* bitmap, const char* path);
// FNV-1a of the pixels row by row, padding left out: a short name for an image in tests.
uint32_t GdiBitmapHash(const GdiBitmap& bitmap);
// clang-format on
