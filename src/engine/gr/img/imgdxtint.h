// Inside the DXT codec: the colour encoder with its matching path chosen, so the tests can
// hold the vector path to the scalar one.
#pragma once

#include <cstdint>

// ImgDxtEncodeColor; vector false keeps every trial on the scalar matching loop.
void ImgDxtEncodeColorPath(uint32_t words[2], const uint32_t pixels[16], unsigned threshold,
                           bool vector);
