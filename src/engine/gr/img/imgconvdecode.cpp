// Decoders of the 4x4 block formats into "ARGB 8888": the first pass of every two-pass blit
// out of a block format. Whole blocks are read; only texels inside the area are written.
#include "engine/gr/img/imgblitint.h"

namespace {

// Colour entries of a 16-byte block's colour half with each texel's alpha from alphas.
void ColorWithAlphas(uint32_t texels[16], const uint8_t* colorBlock, const uint32_t alphas[16]) {
    uint32_t entries[4];
    BltColorEntries(entries, colorBlock, false);
    const uint32_t indices = BltIndices(colorBlock);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = entries[(indices >> (2 * k)) & 3] | (alphas[k] << 24);
}

void ExplicitAlphas(uint32_t alphas[16], const uint8_t* alphaHalf) {
    for (unsigned k = 0; k < 16; ++k)
        alphas[k] = g_alphaExpandTable[BltExplicitNibble(alphaHalf, k)] >> 24;
}

template <class Decode>
void DecodeWalk(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                unsigned blockBytes, const Coord2u* dims, Decode decode) {
    BltDecodeWalk(dest, destPitch, 4, source, sourcePitch, blockBytes, *dims, decode,
                  [](uint8_t* d, uint32_t texel) { StoreU32(d, texel); });
}

IMG_BLT_CLASS(ImgBltDxt1ToArgb8888);
IMG_BLT_CLASS(ImgBltDxt2ToArgb8888);
IMG_BLT_CLASS(ImgBltDxt3ToArgb8888);
IMG_BLT_CLASS(ImgBltDxt4ToArgb8888);
IMG_BLT_CLASS(ImgBltDxt5ToArgb8888);
IMG_BLT_CLASS(ImgBltDxtaToArgb8888);
IMG_BLT_CLASS(ImgBltDxtlToArgb8888);
IMG_BLT_CLASS(ImgBltDxtnToArgb8888);

IMG_BLT_DEFINE(ImgBltDxt1ToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 8, dims, BltDecodeDxt1);
}

IMG_BLT_DEFINE(ImgBltDxt2ToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxt2);
}

IMG_BLT_DEFINE(ImgBltDxt3ToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxt3);
}

IMG_BLT_DEFINE(ImgBltDxt4ToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxt4);
}

IMG_BLT_DEFINE(ImgBltDxt5ToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxt5);
}

IMG_BLT_DEFINE(ImgBltDxtaToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 8, dims, BltDecodeDxta);
}

IMG_BLT_DEFINE(ImgBltDxtlToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxtl);
}

IMG_BLT_DEFINE(ImgBltDxtnToArgb8888) {
    DecodeWalk(dest, destPitch, source, sourcePitch, 16, dims, BltDecodeDxtn);
}

} // namespace

void BltDecodeDxt1(uint32_t texels[16], const uint8_t* block) {
    uint32_t entries[4];
    BltColorEntries(entries, block, true);
    const uint32_t indices = BltIndices(block);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = entries[(indices >> (2 * k)) & 3];
}

void BltDecodeDxt3(uint32_t texels[16], const uint8_t* block) {
    uint32_t alphas[16];
    ExplicitAlphas(alphas, block);
    ColorWithAlphas(texels, block + 8, alphas);
}

void BltDecodeDxt2(uint32_t texels[16], const uint8_t* block) {
    BltDecodeDxt3(texels, block);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = BltUnpremultiply(texels[k]);
}

void BltDecodeDxt5(uint32_t texels[16], const uint8_t* block) {
    uint32_t alphas[16];
    BltDecodeAlphaHalf(alphas, block);
    ColorWithAlphas(texels, block + 8, alphas);
}

void BltDecodeDxt4(uint32_t texels[16], const uint8_t* block) {
    BltDecodeDxt5(texels, block);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = BltUnpremultiply(texels[k]);
}

void BltDecodeDxta(uint32_t texels[16], const uint8_t* block) {
    uint32_t alphas[16];
    BltDecodeAlphaHalf(alphas, block);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = (alphas[k] << 24) | 0xFFFFFFu;
}

// The alpha half holds an intensity that scales the stored colour.
void BltDecodeDxtl(uint32_t texels[16], const uint8_t* block) {
    BltDecodeDxt5(texels, block);
    for (unsigned k = 0; k < 16; ++k) {
        const uint32_t l = BltA(texels[k]);
        const uint32_t c = texels[k];
        texels[k] = BltArgb(255, (BltR(c) * l + 128) / 255, (BltG(c) * l + 128) / 255,
                            (BltB(c) * l + 128) / 255);
    }
}

// A normal map: red lives in the alpha half; the colour half's red is dropped.
void BltDecodeDxtn(uint32_t texels[16], const uint8_t* block) {
    BltDecodeDxt5(texels, block);
    for (unsigned k = 0; k < 16; ++k)
        texels[k] = 0xFF000000u | ((texels[k] >> 8) & 0xFF0000u) | (texels[k] & 0xFFFFu);
}

void ImgBltRegisterDecoders() {
    static ImgBltDxt1ToArgb8888 s_dxt1(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0);
    static ImgBltDxt2ToArgb8888 s_dxt2(GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0);
    static ImgBltDxt3ToArgb8888 s_dxt3(GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, 0);
    static ImgBltDxt4ToArgb8888 s_dxt4(GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, 0);
    static ImgBltDxt5ToArgb8888 s_dxt5(GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0);
    static ImgBltDxtaToArgb8888 s_dxta(GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0);
    static ImgBltDxtlToArgb8888 s_dxtl(GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0);
    static ImgBltDxtnToArgb8888 s_dxtn(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0);
}
