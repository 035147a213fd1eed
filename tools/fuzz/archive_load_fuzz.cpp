// libFuzzer target for the archive loader: any bytes as an archive file, opened through the
// in-memory file of the container. A read-only open must load, repair in memory or refuse,
// and every stream it names must read back as its stored form, or be refused, without
// touching memory outside its buffers. A writable open of the same bytes must leave a file
// that the next open loads without any repair, holding the same files. Each input runs
// twice: as it is, and with every CRC made to match, so that mutated tables get past their
// checksums into the loader's structure checks.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/file/exearchiveint.h"
#include "base/file/exearchivemem.h"
#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"

namespace {

constexpr uint32_t FUZZ_MAX_STREAMS = 64;        // streams read back per input
constexpr uint32_t FUZZ_MAX_UNPACKED = 1u << 22; // decode at most 4 MB per stream

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "archive_load_fuzz: %s\n", what);
    std::abort();
}

bool s_repaired = false;

// Only the repair scan reports progress.
void OnRepairProgress(uint32_t, uint32_t) {
    s_repaired = true;
}

// The enumeration reserves room for 65536 records each time: one array serves every run.
TArray<ArchiveFileRecord>& Enumerate(ArchiveMgr* mgr) {
    static TArray<ArchiveFileRecord>* s_records = new TArray<ArchiveFileRecord>;
    s_records->Shrink(0);
    ArchiveEnumFiles(mgr, s_records);
    return *s_records;
}

// Reads the listed streams and decodes them as a lock would.
void ReadStreams(CArchiveMemFile& file) {
    const TArray<ArchiveFileRecord>& records = Enumerate(file.Mgr());
    uint32_t read = 0;
    for (const ArchiveFileRecord& record : records) {
        if (read++ == FUZZ_MAX_STREAMS)
            break;
        uint32_t index;
        uint32_t size;
        uint32_t extraBytes;
        if (!ArchiveGetReadInfo(file.Mgr(), record.lowestId, record.stream, &index, &size,
                                &extraBytes))
            Fail("an enumerated stream is missing");
        if (extraBytes > size)
            Fail("a trailer longer than its stream was loaded");
        std::vector<uint8_t> stored(size + 1);
        uint32_t crc;
        ArchiveReadStream(file.Mgr(), index, stored.data(), &crc);
        file.Pump();
        uint32_t readable;
        if (ExeArchiveStoredForm(stored.data(), size, extraBytes, &readable) !=
            ARCHIVE_STORED_COMPRESSED)
            continue;
        if (readable > FUZZ_MAX_UNPACKED)
            continue;
        std::vector<uint8_t> out(readable + 1);
        CmpDecompress(out.data(), readable, stored.data(), size - extraBytes, nullptr, 0);
    }
}

// The ids and streams of an archive, in a comparable form.
std::vector<ArchiveFileRecord> Listing(ArchiveMgr* mgr) {
    const TArray<ArchiveFileRecord>& records = Enumerate(mgr);
    return std::vector<ArchiveFileRecord>(records.begin(), records.end());
}

bool SameListing(const std::vector<ArchiveFileRecord>& a, const std::vector<ArchiveFileRecord>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].lowestId != b[i].lowestId || a[i].highestId != b[i].highestId ||
            a[i].stream != b[i].stream || a[i].weight != b[i].weight)
            return false;
    }
    return true;
}

bool Within(uint64_t offset, uint64_t bytes, size_t size) {
    return offset <= size && bytes <= size - offset;
}

// Makes the header's, the streams', the directory's and the MFT's CRCs match their bytes.
void FixCrcs(std::vector<uint8_t>& file) {
    if (file.size() < ARCHIVE_HEADER_SIZE)
        return;
    uint8_t* bytes = file.data();
    StoreU32(bytes + 12, Crc32(0, bytes, 12));
    const uint64_t mftOffset = LoadU64(bytes + 16);
    const uint32_t mftSize = LoadU32(bytes + 24);
    if (mftSize < INDEX_FIRST_FILE * MFT_ENTRY_SIZE || mftSize % MFT_ENTRY_SIZE ||
        !Within(mftOffset, mftSize, file.size()))
        return;
    uint8_t* mft = bytes + mftOffset;
    for (uint32_t i = INDEX_DIRECTORY; i < mftSize / MFT_ENTRY_SIZE; ++i) {
        uint8_t* entry = mft + i * MFT_ENTRY_SIZE;
        const uint64_t offset = LoadU64(entry);
        const uint32_t bytesOf = LoadU32(entry + 8);
        if (i != INDEX_MFT && Within(offset, bytesOf, file.size()))
            StoreU32(entry + 20, Crc32(0, bytes + offset, bytesOf));
    }
    uint32_t crc = Crc32(0, mft, INDEX_MFT * MFT_ENTRY_SIZE);
    crc = Crc32(crc, mft + (INDEX_MFT + 1) * MFT_ENTRY_SIZE,
                mftSize - (INDEX_MFT + 1) * MFT_ENTRY_SIZE);
    StoreU32(mft + INDEX_MFT * MFT_ENTRY_SIZE + 20, crc);
}

void Check(const uint8_t* data, size_t size) {
    {
        CArchiveMemFile file(data, uint32_t(size));
        if (file.Open(false)) {
            ReadStreams(file);
            file.Close(false);
        }
    }
    CArchiveMemFile file(data, uint32_t(size));
    if (!file.Open(true))
        Fail("a writable file must always open");
    file.Pump();
    const std::vector<ArchiveFileRecord> before = Listing(file.Mgr());
    file.Close();
    CArchiveMemFile again(file.Disk().Ptr(), file.Disk().Count());
    s_repaired = false;
    if (!again.Open(false, OnRepairProgress))
        Fail("what a writable open left does not load");
    if (s_repaired)
        Fail("what a writable open left needs a repair");
    if (!SameListing(before, Listing(again.Mgr())))
        Fail("the reopened archive holds other files");
    again.Close(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    Check(data, size);
    std::vector<uint8_t> fixed(data, data + size);
    FixCrcs(fixed);
    Check(fixed.data(), fixed.size());
    return 0;
}
