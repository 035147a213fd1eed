// pathgen <description> <output> [-stripped|-source]: writes path data from a description
// file; -source writes the stripped data of a description of build inputs.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pathgen.h"

// Reads the whole description, parses it and writes the path data in the form the optional third
// argument selects. The output is opened only after parsing and building are done, so a
// description that fails to parse leaves an existing output file as it was. Wrong usage exits with
// 2; a failed read, parse or write exits with 1.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pathgen <description> <output> [-stripped|-source]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "pathgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    PathGenDesc desc;
    std::string error;
    if (!PathGenParse(text.str(), &desc, &error)) {
        std::fprintf(stderr, "pathgen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Without a third argument the empty string matches neither option, which selects the full
    // expanded data.
    const char* mode = argc > 3 ? argv[3] : "";
    const std::vector<uint8_t> bytes = !std::strcmp(mode, "-stripped") ? PathGenWriteStripped(desc)
                                       : !std::strcmp(mode, "-source") ? PathGenSourceStripped(desc)
                                                                       : PathGenWrite(desc);
    // Binary mode keeps Windows from expanding 0x0A bytes in the data.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "pathgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
