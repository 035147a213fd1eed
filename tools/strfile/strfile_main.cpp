// strfile: writes one string file.
//   strfile <language> <file index> <texts.txt> <output file>
//   strfile <language> <file index> <texts.txt> <archive> <archive file id>
// texts.txt is UTF-8, one text per line (record i = line i); a line may begin with
// "#key=<hex> " to encipher its text, and "\x{HHHH}" writes any UTF-16 unit.
#include "strfile.h"

#include "base/file/fileapi.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool ReadTexts(const char* path, StrFileSpec* spec) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        spec->texts.push_back(StrFileParseLine(line));
    }
    return true;
}

bool WriteArchive(const char* archivePath, uint32_t fileId, const std::vector<uint8_t>& bytes) {
    char16_t path[1024];
    StrFromUtf8(path, archivePath, 1024);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    HFile file = FileOpenIdStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    if (file) {
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    HandleClose(archive);
    return file != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: strfile <language> <file index> <texts.txt> <output> "
                             "[<archive file id>]\n");
        return 2;
    }
    StrFileSpec spec;
    spec.language = unsigned(std::strtoul(argv[1], nullptr, 10));
    spec.fileIndex = unsigned(std::strtoul(argv[2], nullptr, 10));
    if (!ReadTexts(argv[3], &spec)) {
        std::fprintf(stderr, "strfile: cannot read %s\n", argv[3]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!StrFileBuild(spec, &bytes, &error)) {
        std::fprintf(stderr, "strfile: %s\n", error.c_str());
        return 1;
    }
    bool written;
    if (argc == 6) {
        const unsigned long id = std::strtoul(argv[5], nullptr, 10);
        written = id && id <= FILE_ID_MAX && WriteArchive(argv[4], uint32_t(id), bytes);
    } else {
        std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(out);
    }
    if (!written) {
        std::fprintf(stderr, "strfile: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("language %u file %u: strings %u to %u, %zu bytes\n", spec.language, spec.fileIndex,
                StrFileFirstId(spec), StrFileFirstId(spec) + spec.stringsPerFile - 1, bytes.size());
    return 0;
}
