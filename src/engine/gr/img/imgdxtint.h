// Inside the DXT codec: the colour encoder with its matching path chosen, so the tests can
// hold the vector path to the scalar one.
#pragma once

#include <cstdint>

// Matching paths, slowest first; the scalar loop is the reference the others are held to.
enum : unsigned { DXT_PATH_SCALAR, DXT_PATH_SSE2, DXT_PATH_AVX2, DXT_PATH_COUNT };

bool ImgDxtPathRuns(unsigned path); // built in and supported by this processor
unsigned ImgDxtFastestPath();       // the path ImgDxtEncodeColor takes
// ImgDxtEncodeColor with every opaque trial on the given path (one that runs).
void ImgDxtEncodeColorPath(uint32_t words[2], const uint32_t pixels[16], unsigned threshold,
                           unsigned path);
