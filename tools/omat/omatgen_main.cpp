// Writes a material family's generated source: omatgen <family> <output.cpp>. Families are
// rows of one table; model materials join it as further rows.
#include "omatcover.h"
#include "omatfoot.h"
#include "omatimpostor.h"
#include "omatskimage.h"
#include "omatsky.h"
#include "omatterrain.h"
#include "omatwater.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The name is matched exactly, case included, and source returns the complete generated text in
// memory.
struct Family {
    const char* name;
    std::string (*source)();
};

// A new row also needs its name in the usage text of main, which is kept by hand.
const Family FAMILIES[] = {
    {"terrain", OmatTerrainSource},    {"sky", OmatSkySource},           {"water", OmatWaterSource},
    {"foot", OmatFootSource},          {"impostor", OmatImpostorSource}, {"cover", OmatCoverSource},
    {"skimage", OmatSkillImageSource},
};

} // namespace

int main(int argc, char** argv) {
    const Family* family = nullptr;
    // The argument count is tested before argv[1] is read, so a wrong count and an unknown name
    // both leave family null and end in the usage text with exit code 2.
    for (const Family& f : FAMILIES)
        if (argc == 3 && !std::strcmp(argv[1], f.name))
            family = &f;
    if (!family) {
        std::fprintf(stderr, "usage: omatgen <family> <output.cpp>; families: terrain, sky, water, "
                             "foot, impostor, cover, skimage\n");
        return 2;
    }
    // Opening with "w" empties an existing output file before the family's text is built.
    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::string text = family->source();
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
