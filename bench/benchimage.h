// A screenshot-like "XRGB 8888" picture for the image benchmarks: smooth gradients, hard
// edges of a few flat shapes and fine texture, so neither an encoder's flat-area nor its
// noisy-area path has it easy. The same seed always draws the same picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint32_t> BenchPicture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            const int noise = int((hash >> 24) & 15) - 8;
            int r = int(x * 255 / width) + noise;
            int g = int(y * 255 / height) + noise;
            int b = int(128 + 100 * ((x / 37 + y / 53) % 3) / 2) + noise;
            // Flat panels with hard edges, as a user interface draws them.
            if ((x / 160 + y / 120) % 5 == 0) {
                r = 40;
                g = 44;
                b = 52;
            }
            auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            pixels[size_t(y) * width + x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    }
    return pixels;
}
