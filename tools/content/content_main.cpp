// contentgen <archive>: writes the demo content into the archive (made when missing).
#include <cstdio>
#include <string>

#include "base/rtl/str.h"
#include "contentgen.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: contentgen <archive>\n");
        return 2;
    }
    char16_t path[1024];
    StrFromUtf8(path, argv[1], 1024);
    std::string error;
    if (!ContentWriteArchive(path, &error)) {
        std::fprintf(stderr, "contentgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
