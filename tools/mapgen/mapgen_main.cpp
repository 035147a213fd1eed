// mapgen <description> <archive> <id>: writes the described map as stream 0 of the archive
// file id (hexadecimal), and its tile textures under their own ids.
#include "mapgen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mapgen <description> <archive> <id>\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "mapgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    mapgen::Description desc;
    std::string error;
    if (!mapgen::ParseProfile(text.str(), &desc, &error)) {
        std::fprintf(stderr, "mapgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    uint32_t id = uint32_t(std::strtoul(argv[3], nullptr, 16));
    mapgen::Output map;
    if (!id || !mapgen::Build(desc, &map) ||
        !mapgen::WriteArchive(map, desc, argv[2], id, &error)) {
        std::fprintf(stderr, "mapgen: %s\n",
                     error.empty() ? "cannot build the map" : error.c_str());
        return 1;
    }
    return 0;
}
