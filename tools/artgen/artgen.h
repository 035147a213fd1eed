// Procedural artwork for the windows the client draws before any 3-D device exists: the
// product image (and its second form), the small logo, the folder icon and the shaded band.
// Each is drawn as ARGB pixels, encoded as BC1 blocks (row by row, 8 bytes a block) and
// compressed with the archive's compressor, the form the download windows expand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ArtKind : unsigned {
    ART_PRODUCT,     // 448 x 128
    ART_PRODUCT_ALT, // 448 x 128, the second product image
    ART_LOGO_SMALL,  // 80 x 64
    ART_FOLDER,      // 16 x 16, transparent around the folder
    ART_SHADE_BAND,  // 4 x 84, a grey ramp the band multiplies by
    ART_KINDS
};

struct ArtImage {
    const char* name; // the symbol in the generated source
    unsigned width;   // multiples of 4
    unsigned height;
    std::vector<uint32_t> pixels; // ARGB, row by row; alpha 0 is transparent
};

// clang-format off
ArtImage             ArtDraw(ArtKind kind);
std::vector<uint8_t> ArtEncodeBc1(const ArtImage& image);        // blocks row by row
std::vector<uint8_t> ArtCompress(const std::vector<uint8_t>& blocks); // the compressor's stream
std::string          ArtSource();                                // the C++ source of every image record
// clang-format on
