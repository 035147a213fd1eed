// Converters between equal formats: plain copies by unit size, the alpha-half copies of
// 16-byte blocks and the DXT1 transparency carrier. They ignore both palettes.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"

namespace {

// Rows of rowBytes each; tightly packed images go in one copy.
void CopyRows(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
              size_t rowBytes, uint32_t rows) {
    if (int64_t(destPitch) == int64_t(rowBytes) && int64_t(sourcePitch) == int64_t(rowBytes)) {
        MemCopy(dest, source, rowBytes * rows);
        return;
    }
    for (uint32_t row = 0; row < rows; ++row)
        MemCopy(BltRow(dest, destPitch, row), BltRow(source, sourcePitch, row), rowBytes);
}

void CopyPixels(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                const Coord2u* dims, unsigned pixelBytes) {
    CopyRows(dest, destPitch, source, sourcePitch, size_t(dims->x) * pixelBytes, dims->y);
}

// A row of blocks is four pixel rows high: ceil(x / 4) blocks of blockBytes.
void CopyBlocks(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                const Coord2u* dims, unsigned blockBytes) {
    const size_t rowBytes = ((size_t(dims->x) + 3) / 4) * blockBytes;
    CopyRows(dest, destPitch, source, sourcePitch, rowBytes, (dims->y + 3) / 4);
}

IMG_BLT_CLASS(ImgBltCopy32);
IMG_BLT_CLASS(ImgBltCopy24);
IMG_BLT_CLASS(ImgBltCopy16);
IMG_BLT_CLASS(ImgBltCopy8);
IMG_BLT_CLASS(ImgBltCopyBlock8);
IMG_BLT_CLASS(ImgBltCopyBlock16);
IMG_BLT_CLASS(ImgBltCopyAlphaHalf);
IMG_BLT_CLASS(ImgBltDxt1ToDxt1PreserveRgb);
IMG_BLT_CLASS(ImgBltCopyAlpha32);

IMG_BLT_DEFINE(ImgBltCopy32) {
    CopyPixels(dest, destPitch, source, sourcePitch, dims, 4);
}

IMG_BLT_DEFINE(ImgBltCopy24) {
    CopyPixels(dest, destPitch, source, sourcePitch, dims, 3);
}

IMG_BLT_DEFINE(ImgBltCopy16) {
    CopyPixels(dest, destPitch, source, sourcePitch, dims, 2);
}

IMG_BLT_DEFINE(ImgBltCopy8) {
    CopyPixels(dest, destPitch, source, sourcePitch, dims, 1);
}

IMG_BLT_DEFINE(ImgBltCopyBlock8) {
    CopyBlocks(dest, destPitch, source, sourcePitch, dims, 8);
}

IMG_BLT_DEFINE(ImgBltCopyBlock16) {
    CopyBlocks(dest, destPitch, source, sourcePitch, dims, 16);
}

// Only the alpha half moves; the destination keeps its colour half.
IMG_BLT_DEFINE(ImgBltCopyAlphaHalf) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 16, *dims,
                 [](uint8_t* d, const uint8_t* s) { MemCopy(d, s, 8); });
}

IMG_BLT_DEFINE(ImgBltDxt1ToDxt1PreserveRgb) {
    BltBlockWalk(dest, destPitch, 8, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     const uint32_t s0 = BltColor0(s), s1 = BltColor1(s), sIdx = BltIndices(s);
                     const uint32_t d0 = BltColor0(d), d1 = BltColor1(d), dIdx = BltIndices(d);
                     if (s0 < s1 && sIdx == 0xFFFFFFFFu && d0 < d1 && dIdx == sIdx)
                         return; // both entirely transparent
                     if (s0 > s1 && d0 > d1)
                         return; // both opaque
                     // Three-colour block: clear where the source texel is clear, else the smaller
                     // end. Only a three-colour source has clear texels; index 3 of a four-colour
                     // one is opaque.
                     const uint32_t mask = s0 > s1 ? 0 : sIdx & (sIdx >> 1) & 0x55555555u;
                     StoreU16(d, uint16_t(d0 < d1 ? d0 : d1));
                     StoreU16(d + 2, uint16_t(d0 < d1 ? d1 : d0));
                     StoreU32(d + 4, mask * 3);
                 });
}

// Only the alpha byte moves. A DXT3 alpha copy lands here when the device keeps its textures
// decompressed (the map's fog is such a copy).
IMG_BLT_DEFINE(ImgBltCopyAlpha32) {
    for (uint32_t row = 0; row < dims->y; ++row) {
        uint8_t* d = BltRow(dest, destPitch, row);
        const uint8_t* s = BltRow(source, sourcePitch, row);
        for (uint32_t x = 0; x < dims->x; ++x, d += 4, s += 4)
            StoreU32(d, (LoadU32(d) & 0x00FFFFFFu) | (LoadU32(s) & 0xFF000000u));
    }
}

} // namespace

void ImgBltRegisterCopies() {
    static ImgBltCopy32 s_argb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0);
    static ImgBltCopyAlpha32 s_argb8888Rgb(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888,
                                           GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltCopy32 s_xrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 0);
    static ImgBltCopy16 s_argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, 0);
    static ImgBltCopy16 s_argb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0);
    static ImgBltCopy24 s_rgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0);
    static ImgBltCopy16 s_rgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0);
    static ImgBltCopy16 s_rgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555, 0);
    static ImgBltCopy32 s_r32f(GR_FORMAT_R32F, GR_FORMAT_R32F, 0);
    static ImgBltCopy16 s_al88(GR_FORMAT_AL88, GR_FORMAT_AL88, 0);
    static ImgBltCopy8 s_al44(GR_FORMAT_AL44, GR_FORMAT_AL44, 0);
    static ImgBltCopy8 s_al8(GR_FORMAT_AL8, GR_FORMAT_AL8, 0);
    static ImgBltCopy8 s_l8(GR_FORMAT_L8, GR_FORMAT_L8, 0);
    static ImgBltCopy8 s_a8(GR_FORMAT_A8, GR_FORMAT_A8, 0);
    static ImgBltCopy8 s_p8(GR_FORMAT_P8, GR_FORMAT_P8, 0);
    static ImgBltCopy16 s_vu88(GR_FORMAT_VU88, GR_FORMAT_VU88, 0);
    static ImgBltCopyBlock8 s_dxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0);
    static ImgBltCopyBlock16 s_dxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2, 0);
    static ImgBltCopyBlock16 s_dxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 0);
    static ImgBltCopyAlphaHalf s_dxt3Rgb(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltCopyBlock16 s_dxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4, 0);
    static ImgBltCopyBlock16 s_dxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0);
    static ImgBltCopyAlphaHalf s_dxt5Rgb(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltCopyBlock8 s_dxta(GR_FORMAT_DXTA, GR_FORMAT_DXTA, 0);
    static ImgBltCopyBlock16 s_dxtl(GR_FORMAT_DXTL, GR_FORMAT_DXTL, 0);
    static ImgBltCopyBlock16 s_dxtn(GR_FORMAT_DXTN, GR_FORMAT_DXTN, 0);
    static ImgBltDxt1ToDxt1PreserveRgb s_dxt1Rgb(GR_FORMAT_DXT1, GR_FORMAT_DXT1,
                                                 GR_BLT_PRESERVE_DEST_RGB);
    // Formats without alpha blend onto themselves by replacing.
    static ImgBltCopy24 s_rgb888Blend(GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_BLEND);
    static ImgBltCopy16 s_rgb565Blend(GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_BLEND);
    static ImgBltCopy16 s_rgb555Blend(GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_BLEND);
    static ImgBltCopy8 s_l8Blend(GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_BLEND);
    static ImgBltCopy16 s_vu88Blend(GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_BLEND);
    static ImgBltCopyBlock8 s_dxtaBlend(GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND);
    static ImgBltCopyBlock16 s_dxtlBlend(GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND);
}
