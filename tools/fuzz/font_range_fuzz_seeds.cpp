// Writes seeds for font_range_fuzz: range files of glyphs in every record kind the glyph
// writer chooses.
#include <cstdint>
#include <string>
#include <vector>

#include "fontgenwrite.h"
#include "fuzz_util.h"

// Appends six glyph records of made-up coverage to one file per cell size, then leaves writing the
// files and the exit status to the shared seed writer.
int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    for (uint32_t size : {8u, 16u, 30u}) {
        std::vector<uint8_t> file;
        // Six glyphs pair each of the three coverage patterns with both values of g % 2.
        const uint32_t glyphs = 6;
        for (uint32_t g = 0; g < glyphs; ++g) {
            const uint32_t width = 1 + (size * (g + 1)) / (glyphs + 1);
            std::vector<uint8_t> coverage(width * size);
            for (uint32_t i = 0; i < coverage.size(); ++i)
                coverage[i] = g % 3 == 0   ? 255
                              : g % 3 == 1 ? uint8_t(i * 37)
                                           : uint8_t(i % 2 * 255);
            FontGenWriteShortest(&file, g % 2, width, size, coverage.data());
        }
        // Inverts the target's header decoding: 5 gives 1 + 5 = 6 characters, and size 8 is stored
        // as 4, read back as 4 + 4.
        seeds.push_back(std::string{char(glyphs - 1), char(size - 4)} +
                        std::string(file.begin(), file.end()));
    }
    return FuzzSeedMain(argc, argv, "font_range", "range", seeds);
}
