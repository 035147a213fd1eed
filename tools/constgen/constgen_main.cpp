// constgen <folder>: writes the constant tables' generated source files into the folder.
#include <cstdio>
#include <string>

#include "tools/constgen/constgen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: constgen <folder>\n");
        return 2;
    }
    std::string error;
    if (!ConstGenWriteAll(argv[1], CONSTGEN_SEED, &error)) {
        std::fprintf(stderr, "constgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
