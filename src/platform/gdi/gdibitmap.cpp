#include "platform/gdi/gdibitmap.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The classic grey scheme of plain dialog windows.
constexpr GdiColor SYS_COLORS[GDI_SYS_COLORS] = {
    GdiRgb(212, 208, 200), GdiRgb(128, 128, 128), GdiRgb(255, 255, 255),
    GdiRgb(0, 0, 0),       GdiRgb(255, 255, 255), GdiRgb(0, 0, 0),
    GdiRgb(10, 36, 106),   GdiRgb(255, 255, 255), GdiRgb(128, 128, 128),
};

OsRect Intersect(const OsRect& a, const OsRect& b) {
    OsRect r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

uint8_t* PixelAt(const GdiBitmap& bitmap, int32_t x, int32_t y) {
    return bitmap.pixels + size_t(y) * size_t(bitmap.stride) + size_t(x) * 3;
}

bool Inside(const GdiBitmap& bitmap, int32_t x, int32_t y) {
    const OsRect& c = bitmap.clip;
    return bitmap.pixels && x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

void Put(uint8_t* p, GdiColor color) {
    p[0] = color.blue;
    p[1] = color.green;
    p[2] = color.red;
}

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file)
            fclose(file);
    }
};

} // namespace

GdiColor GdiGetSysColor(GdiSysColor index) {
    if (unsigned(index) >= GDI_SYS_COLORS)
        return GdiRgb(0, 0, 0);
    return SYS_COLORS[index];
}

bool GdiBitmapCreate(GdiBitmap* bitmap, int32_t width, int32_t height) {
    if (!bitmap)
        return false;
    GdiBitmapFree(bitmap);
    if (width <= 0 || height <= 0 || width > GDI_MAX_SIDE || height > GDI_MAX_SIDE)
        return false;
    int32_t stride = (width * 3 + 3) & ~3;
    auto* pixels = static_cast<uint8_t*>(calloc(size_t(stride) * size_t(height), 1));
    if (!pixels)
        return false;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = stride;
    bitmap->pixels = pixels;
    bitmap->clip = {0, 0, width, height};
    return true;
}

void GdiBitmapFree(GdiBitmap* bitmap) {
    if (!bitmap)
        return;
    free(bitmap->pixels);
    *bitmap = GdiBitmap();
}

void GdiBitmapSetClip(GdiBitmap* bitmap, const OsRect* clip) {
    if (!bitmap)
        return;
    OsRect whole = {0, 0, bitmap->width, bitmap->height};
    bitmap->clip = clip ? Intersect(whole, *clip) : whole;
}

GdiColor GdiGetPixel(const GdiBitmap& bitmap, int32_t x, int32_t y) {
    if (!bitmap.pixels || x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height)
        return GdiRgb(0, 0, 0);
    const uint8_t* p = PixelAt(bitmap, x, y);
    return {p[0], p[1], p[2]};
}

void GdiSetPixel(GdiBitmap* bitmap, int32_t x, int32_t y, GdiColor color) {
    if (bitmap && Inside(*bitmap, x, y))
        Put(PixelAt(*bitmap, x, y), color);
}

void GdiFillRect(GdiBitmap* bitmap, const OsRect& rect, GdiColor color) {
    if (!bitmap || !bitmap->pixels)
        return;
    OsRect r = Intersect(rect, bitmap->clip);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* p = PixelAt(*bitmap, r.left, y);
        for (int32_t x = r.left; x < r.right; ++x, p += 3)
            Put(p, color);
    }
}

void GdiFrameRect(GdiBitmap* bitmap, const OsRect& rect, GdiColor color, int32_t thickness) {
    if (thickness <= 0 || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    int32_t t = thickness;
    GdiFillRect(bitmap, {rect.left, rect.top, rect.right, rect.top + t}, color);
    GdiFillRect(bitmap, {rect.left, rect.bottom - t, rect.right, rect.bottom}, color);
    GdiFillRect(bitmap, {rect.left, rect.top + t, rect.left + t, rect.bottom - t}, color);
    GdiFillRect(bitmap, {rect.right - t, rect.top + t, rect.right, rect.bottom - t}, color);
}

void GdiDrawLine(GdiBitmap* bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 GdiColor color) {
    if (!bitmap)
        return;
    // Bresenham, both ends included.
    int64_t dx = std::abs(int64_t(x1) - x0);
    int64_t dy = -std::abs(int64_t(y1) - y0);
    int32_t sx = x0 < x1 ? 1 : -1;
    int32_t sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        GdiSetPixel(bitmap, x0, y0, color);
        if (x0 == x1 && y0 == y1)
            break;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void GdiDrawEdge(GdiBitmap* bitmap, const OsRect& rect, bool sunken) {
    GdiColor light = GdiGetSysColor(GDI_COLOR_BTNHILIGHT);
    GdiColor dark = GdiGetSysColor(GDI_COLOR_BTNSHADOW);
    GdiColor darkest = GdiGetSysColor(GDI_COLOR_WINDOWTEXT);
    GdiColor face = GdiGetSysColor(GDI_COLOR_BTNFACE);
    GdiColor outerTopLeft = sunken ? dark : light;
    GdiColor outerBottomRight = sunken ? light : darkest;
    GdiColor innerTopLeft = sunken ? darkest : face;
    GdiColor innerBottomRight = sunken ? face : dark;
    OsRect r = rect;
    for (int pass = 0; pass < 2; ++pass) {
        if (r.right - r.left < 2 || r.bottom - r.top < 2)
            return;
        GdiColor topLeft = pass ? innerTopLeft : outerTopLeft;
        GdiColor bottomRight = pass ? innerBottomRight : outerBottomRight;
        GdiFillRect(bitmap, {r.left, r.top, r.right - 1, r.top + 1}, topLeft);
        GdiFillRect(bitmap, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, topLeft);
        GdiFillRect(bitmap, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
        GdiFillRect(bitmap, {r.right - 1, r.top, r.right, r.bottom - 1}, bottomRight);
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

void GdiBlit(GdiBitmap* dst, int32_t x, int32_t y, const GdiBitmap& src, const OsRect& srcRect) {
    if (!dst || !dst->pixels || !src.pixels)
        return;
    OsRect s = Intersect(srcRect, {0, 0, src.width, src.height});
    for (int32_t sy = s.top; sy < s.bottom; ++sy) {
        int32_t dy = y + (sy - srcRect.top);
        for (int32_t sx = s.left; sx < s.right; ++sx) {
            int32_t dx = x + (sx - srcRect.left);
            if (Inside(*dst, dx, dy))
                memcpy(PixelAt(*dst, dx, dy), PixelAt(src, sx, sy), 3);
        }
    }
}

void GdiDrawMask(GdiBitmap* dst, int32_t x, int32_t y, const uint8_t* bits, int32_t width,
                 int32_t height, int32_t rowBytes, int32_t scale, GdiColor color) {
    if (!dst || !bits || width <= 0 || height <= 0 || scale <= 0 || rowBytes * 8 < width)
        return;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* line = bits + size_t(row) * size_t(rowBytes);
        for (int32_t col = 0; col < width; ++col) {
            if (!(line[col >> 3] & (0x80 >> (col & 7))))
                continue;
            int32_t px = x + col * scale;
            int32_t py = y + row * scale;
            GdiFillRect(dst, {px, py, px + scale, py + scale}, color);
        }
    }
}

bool GdiBitmapWritePpm(const GdiBitmap& bitmap, const char* path) {
    if (!bitmap.pixels || !path)
        return false;
    FileCloser out = {fopen(path, "wb")};
    if (!out.file)
        return false;
    fprintf(out.file, "P6\n%d %d\n255\n", bitmap.width, bitmap.height);
    std::vector<uint8_t> row(size_t(bitmap.width) * 3);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* p = PixelAt(bitmap, 0, y);
        for (int32_t x = 0; x < bitmap.width; ++x) {
            row[size_t(x) * 3] = p[x * 3 + 2];
            row[size_t(x) * 3 + 1] = p[x * 3 + 1];
            row[size_t(x) * 3 + 2] = p[x * 3];
        }
        if (fwrite(row.data(), 1, row.size(), out.file) != row.size())
            return false;
    }
    FILE* file = out.file;
    out.file = nullptr;
    return fclose(file) == 0;
}

bool GdiBitmapWritePng(const GdiBitmap& bitmap, const char* path) {
    if (!bitmap.pixels || !path)
        return false;
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_BGR;
    return png_image_write_to_file(&image, path, 0, bitmap.pixels, bitmap.stride, nullptr) != 0;
}

bool GdiBitmapReadPng(GdiBitmap* bitmap, const char* path) {
    if (!bitmap || !path)
        return false;
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    // The file states its own size; it is bounded before it sizes anything.
    if (image.width == 0 || image.height == 0 || image.width > png_uint_32(GDI_MAX_SIDE) ||
        image.height > png_uint_32(GDI_MAX_SIDE)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGR;
    GdiBitmap loaded;
    if (!GdiBitmapCreate(&loaded, int32_t(image.width), int32_t(image.height))) {
        png_image_free(&image);
        return false;
    }
    if (!png_image_finish_read(&image, nullptr, loaded.pixels, loaded.stride, nullptr)) {
        png_image_free(&image);
        GdiBitmapFree(&loaded);
        return false;
    }
    GdiBitmapFree(bitmap);
    *bitmap = loaded;
    return true;
}

uint32_t GdiBitmapHash(const GdiBitmap& bitmap) {
    uint32_t hash = 2166136261u;
    for (int32_t y = 0; y < bitmap.height && bitmap.pixels; ++y) {
        const uint8_t* p = PixelAt(bitmap, 0, y);
        for (int32_t i = 0; i < bitmap.width * 3; ++i) {
            hash ^= p[i];
            hash *= 16777619u;
        }
    }
    return hash;
}
