// contentgen [-clientport N] [-install <program>] [-nostartup | -settings] <archive>: writes
// the demo content into the archive (made when missing); -clientport names the file servers'
// port in it, -install records the program as the user's installed copy, -nostartup leaves out
// the start-up content, as a first install lacks it until the patch screen fetches it, and
// -settings writes only what the other switches name into an archive that holds the content.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtl/str.h"
#include "contentgen.h"
#include "contentprefs.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: contentgen [-clientport N] [-install <program>] [-nostartup | -settings] "
                 "<archive>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    const char* program = nullptr;
    const char* archive = nullptr;
    bool startup = true;
    bool content = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-clientport") && i + 1 < argc) {
            port = std::strtoul(argv[++i], nullptr, 10);
            if (!port || port > 0xFFFF)
                return Usage();
        } else if (!std::strcmp(argv[i], "-install") && i + 1 < argc) {
            program = argv[++i];
        } else if (!std::strcmp(argv[i], "-nostartup")) {
            startup = false;
        } else if (!std::strcmp(argv[i], "-settings")) {
            content = false;
        } else if (!archive && argv[i][0] != '-') {
            archive = argv[i];
        } else {
            return Usage();
        }
    }
    if (!archive)
        return Usage();
    char16_t path[1024];
    StrFromUtf8(path, archive, 1024);
    std::string error;
    if (content && !ContentWriteArchive(path, &error, startup)) {
        std::fprintf(stderr, "contentgen: %s\n", error.c_str());
        return 1;
    }
    if (port && !ContentWriteClientPort(path, uint16_t(port))) {
        std::fprintf(stderr, "contentgen: cannot write the client port\n");
        return 1;
    }
    if (program && !ContentRegisterInstall(program)) {
        std::fprintf(stderr, "contentgen: cannot record %s as installed\n", program);
        return 1;
    }
    return 0;
}
