// The built-in artwork of the download windows, as image records: BC1 blocks (8 bytes per
// 4 x 4 block, row by row) compressed with the archive's compressor. The records are
// generated at build time by tools/artgen; the windows expand each once, at creation.
#pragma once

#include <cstdint>

enum DnArtKind : unsigned {
    DN_ART_PRODUCT,     // the product image
    DN_ART_PRODUCT_ALT, // the product image for traditional Chinese
    DN_ART_LOGO_SMALL,  // 80 x 64
    DN_ART_FOLDER,      // 16 x 16
    DN_ART_SHADE_BAND,  // tiled over the installer's band
    DN_ART_KINDS
};

struct DnImage {
    uint32_t width; // multiples of 4
    uint32_t height;
    uint32_t compressedBytes;
    const uint8_t* data;
    uint32_t expandedBytes; // width x height / 2
};

const DnImage& DnArtGet(DnArtKind kind); // a kind out of range answers the product image
