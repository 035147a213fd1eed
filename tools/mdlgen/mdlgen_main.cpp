// mdlgen <description> <output>: writes the described model as a loose model file (a chunk
// container of type 2 holding the geometry, skeleton and texture name chunks).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mdlgen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mdlgen <description> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "mdlgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    MdlgenModel model;
    unsigned badLine = 0;
    if (!MdlgenParse(text.str(), &model, &badLine)) {
        std::fprintf(stderr, "mdlgen: %s:%u: cannot read this line\n", argv[1], badLine);
        return 1;
    }
    std::vector<uint8_t> file = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) {
        std::fprintf(stderr, "mdlgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
