// artgen <output.cpp>: writes the built-in artwork as image records.
#include "artgen.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen <output.cpp>\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << ArtSource();
    out.close();
    if (!out) {
        std::fprintf(stderr, "artgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
