// Writes the seed corpus of cmp_decompress_fuzz: a few small inputs, each a header and a
// stream made by CmpCompress, plus two round-trip inputs. Usage: cmp_fuzz_seeds <folder>
#include "base/rtl/compress/cmpapi.h"
#include "cmp_fuzz_input.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::vector<uint8_t> Text(size_t bytes, uint32_t seed) {
    static const char* const words[] = {"the", "archive", "stores", "every", "file",  "under",
                                        "its", "numeric", "id",     "and",   "writes"};
    std::vector<uint8_t> out;
    while (out.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        const char* word = words[(seed >> 16) % 11];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(' ');
    }
    out.resize(bytes);
    return out;
}

std::vector<uint8_t> Records(size_t bytes) {
    std::vector<uint8_t> out;
    for (uint32_t id = 0; out.size() < bytes; ++id) {
        const uint8_t record[12] = {uint8_t(id),
                                    uint8_t(id >> 8),
                                    0,
                                    0,
                                    uint8_t(id * 7),
                                    1,
                                    uint8_t(id % 3),
                                    0,
                                    100,
                                    0,
                                    0,
                                    0};
        out.insert(out.end(), record, record + sizeof(record));
    }
    out.resize(bytes);
    return out;
}

bool Write(const std::string& folder, const char* name, uint8_t mode, uint32_t sizeField,
           uint8_t oldField, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> input = {mode, uint8_t(sizeField), uint8_t(sizeField >> 8), oldField};
    input.insert(input.end(), payload.begin(), payload.end());
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(input.data(), 1, input.size(), file) == input.size();
    return std::fclose(file) == 0 && ok;
}

// A decode-mode seed: the stream of source, compressed against old when given.
bool WriteStream(const std::string& folder, const char* name, const std::vector<uint8_t>& source,
                 uint8_t oldUnits) {
    std::vector<uint8_t> old = CmpFuzzOldData(size_t(oldUnits) * 64);
    std::vector<uint8_t> stream(source.size());
    uint32_t bytes = 0;
    CmpCompress(stream.data(), &bytes, source.data(), uint32_t(source.size()),
                oldUnits ? old.data() : nullptr, uint32_t(old.size()), 0);
    stream.resize(bytes);
    uint8_t mode = oldUnits ? CMP_FUZZ_OLD_DATA : 0;
    uint32_t sizeField = uint32_t(source.size());
    if (sizeField > 0xFFFF) {
        mode |= CMP_FUZZ_SIZE_X16;
        sizeField /= 16;
    }
    return Write(folder, name, mode, sizeField, oldUnits, stream);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<uint8_t> edited = CmpFuzzOldData(2048);
    for (size_t i = 0; i < edited.size(); i += 300)
        edited[i] = 'X';
    bool ok = WriteStream(folder, "repeated", std::vector<uint8_t>(300, 'a'), 0) &&
              WriteStream(folder, "text", Text(1500, 1), 0) &&
              WriteStream(folder, "records", Records(3000), 0) &&
              WriteStream(folder, "long", std::vector<uint8_t>(65536 * 3, 'z'), 0) &&
              WriteStream(folder, "delta", edited, 32) &&
              Write(folder, "roundtrip", CMP_FUZZ_ROUND_TRIP, 0, 0, Text(600, 2)) &&
              Write(folder, "roundtrip_delta", CMP_FUZZ_ROUND_TRIP | CMP_FUZZ_OLD_DATA, 0, 7,
                    Text(600, 3));
    if (!ok)
        std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
