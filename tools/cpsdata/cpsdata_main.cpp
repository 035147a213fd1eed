// cpsdata: writes the standard composite data file.
//   cpsdata <output file>
//   cpsdata <archive> [<archive file id>]   (default id 13290)
// An output path ending in ".dat" is taken as an archive, which also receives the texture and
// geometry files the records name.
#include "cpsdatawriter.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Opens one stream of the archive file fileId for writing; the composite data goes to stream 0,
// each asset to the stream CpsDataAssets chose for it.
bool WriteFile(HArchive archive, uint32_t fileId, unsigned stream,
               const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenIdStream(archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}

bool WriteArchive(const char* archivePath, uint32_t fileId, const CpsDataSpec& spec,
                  const std::vector<uint8_t>& bytes) {
    char16_t path[1024];
    StrFromUtf8(path, archivePath, 1024);
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive)
        return false;
    bool written = WriteFile(archive, fileId, 0, bytes);
    std::vector<CpsDataFile> assets;
    // No dress callbacks are passed, so the skeletons and pieces stay the plain box models.
    CpsDataAssets(spec, &assets);
    for (const CpsDataFile& asset : assets)
        written = written && WriteFile(archive, asset.id, asset.stream, asset.bytes);
    HandleClose(archive);
    return written;
}

// Compares the last four characters, case included; the length test keeps the subtraction in range
// and turns down a bare ".dat", while "a.dat" passes.
bool IsArchive(const char* path) {
    const size_t length = std::strlen(path);
    return length > 4 && std::strcmp(path + length - 4, ".dat") == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: cpsdata <output file> | cpsdata <archive.dat> [<file id>]\n");
        return 2;
    }
    const CpsDataSpec spec = CpsDataStandard();
    std::vector<uint8_t> bytes;
    // Built in memory before any output is opened, so a refused spec leaves an existing file
    // untouched.
    if (!CpsDataWrite(spec, &bytes)) {
        std::fprintf(stderr, "cpsdata: the standard content is out of range\n");
        return 1;
    }
    bool written;
    // A second argument makes the path an archive whatever its ending.
    if (argc == 3 || IsArchive(argv[1])) {
        const unsigned long id =
            argc == 3 ? std::strtoul(argv[2], nullptr, 10) : COMPOSITE_DATA_FILE_ID;
        // strtoul gives 0 for text without a number, which is refused here; the range is checked
        // before the cast narrows the id.
        written = id && id <= FILE_ID_MAX && WriteArchive(argv[1], uint32_t(id), spec, bytes);
    } else {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(out);
    }
    if (!written) {
        std::fprintf(stderr, "cpsdata: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
