// Writes the seed corpus of archive_load_fuzz: a few small archives made by the container
// itself. Usage: archive_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file/exearchivemem.h"
#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"

namespace {

void Save(const std::string& folder, const char* name, CArchiveMemFile& file) {
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    std::fwrite(file.Disk().Ptr(), 1, file.Disk().Count(), out);
    std::fclose(out);
}

void PutRaw(CArchiveMemFile& file, uint32_t id, unsigned stream, uint32_t bytes, uint8_t seed) {
    std::vector<uint8_t> data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(seed + i * 7);
    uint32_t index;
    ArchiveWriteStream(file.Mgr(), id, stream, data.data(), bytes, 0, &index);
}

// A compressed stream with its 8-byte trailer, as the file objects store one.
void PutCompressed(CArchiveMemFile& file, uint32_t id, unsigned stream, uint32_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t("seeded"[(i / 5) % 6]);
    std::vector<uint8_t> stored(bytes + 8);
    uint32_t packed = 0;
    CmpCompress(stored.data(), &packed, data.data(), bytes, nullptr, 0, 0);
    StoreU32(stored.data() + packed, 0x80010008);
    StoreU32(stored.data() + packed + 4, bytes);
    uint32_t index;
    ArchiveWriteStream(file.Mgr(), id, stream, stored.data(), packed + 8, 8, &index);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_fuzz_seeds <folder>\n");
        return 1;
    }
    const std::string folder = argv[1];

    CArchiveMemFile empty;
    empty.Open(true);
    empty.Close();
    Save(folder, "empty", empty);

    CArchiveMemFile files;
    files.Open(true);
    ArchiveSetAutoCommit(files.Mgr(), false);
    PutRaw(files, 1, 0, 40, 1);
    PutRaw(files, 1, 2, 600, 2);
    PutCompressed(files, 2, 0, 900);
    PutRaw(files, 3, 0, 0, 0);
    ArchiveLinkFile(files.Mgr(), 9, 1);
    ArchiveSetAutoCommit(files.Mgr(), true);
    files.Pump();
    files.Close();
    Save(folder, "files", files);

    // Two commits: the older MFT stays whole, and the header names the newer one.
    CArchiveMemFile history;
    history.Open(true);
    PutRaw(history, 5, 0, 100, 5);
    history.Pump();
    PutCompressed(history, 6, 1, 300);
    history.Pump();
    history.Close();
    Save(folder, "history", history);

    // The same with the header's MFT lost and the repair flag set: the scan searches.
    TArray<uint8_t>& disk = history.Disk();
    StoreU32(disk.Ptr() + 24, 0);
    StoreU32(disk.Ptr() + 28, 2);
    Save(folder, "search", history);
    return 0;
}
