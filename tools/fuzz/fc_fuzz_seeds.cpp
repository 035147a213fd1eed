// Writes seeds for fc_packets_fuzz: a server's packets carrying a compressed file, a
// dependency table from the file peer's writer, and saved download streams.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "fuzz_util.h"
#include "net/filecli/fcconn.h"
#include "net/filecli/fcsaved.h"
#include "tools/filepeer/filepeer.h"

namespace {

constexpr uint8_t SEQUENCE = 0xF1; // the server echoes the client's first sequence byte

std::vector<uint8_t> Packet(uint8_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(4);
    out[0] = SEQUENCE;
    out[1] = type;
    StoreU16(out.data() + 2, uint16_t(4 + body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out(4 * words.size());
    size_t at = 0;
    for (uint32_t word : words)
        StoreU32(out.data() + 4 * at++, word);
    return out;
}

struct Compressed {
    std::vector<uint8_t> data;
    FcFileSizes sizes;
};

Compressed Compress(uint32_t fileId, const std::vector<uint8_t>& content) {
    Compressed c;
    c.data.resize(content.size());
    uint32_t bytes = 0;
    CmpCompress(c.data.data(), &bytes, content.data(), uint32_t(content.size()), nullptr, 0, 0);
    c.data.resize(bytes);
    c.sizes = {FcCheckValue(fileId, content.data(), unsigned(content.size())),
               uint32_t(content.size()), bytes};
    return c;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    auto write = [&](uint8_t selector, const std::vector<uint8_t>& body, uint8_t step = 16) {
        seeds.push_back(std::string{char(selector), char(step), '\1'} +
                        std::string(body.begin(), body.end()));
    };
    for (unsigned bytes : {64u, 3000u}) {
        const uint32_t fileId = 20001;
        const Compressed file = Compress(fileId, FilePeerContent(3, bytes, true));
        std::vector<uint8_t> wire = Packet(2, Words({0, 0, 30001, 381384, 0, 0, 0}));
        const std::vector<uint8_t> header =
            Packet(5, Words({fileId, file.sizes.outputBytes, file.sizes.compressedBytes,
                             file.sizes.checkValue}));
        wire.insert(wire.end(), header.begin(), header.end());
        for (size_t at = 0; at < file.data.size(); at += 1000) {
            const size_t take = std::min<size_t>(1000, file.data.size() - at);
            const std::vector<uint8_t> data =
                Packet(6, std::vector<uint8_t>(file.data.begin() + long(at),
                                               file.data.begin() + long(at + take)));
            wire.insert(wire.end(), data.begin(), data.end());
        }
        write(0, wire);
        write(0, wire, 1);

        TArray<uint8_t> saved;
        FcSavedWrite(file.sizes, file.data.data(), &saved);
        write(2, std::vector<uint8_t>(saved.Ptr(), saved.Ptr() + saved.Count()));
    }
    write(1, FilePeerDepTable({{201, 101, {}}, {202, 102, {101}}, {203, 103, {101, 102}}}));
    write(1, FilePeerDepTable({{201, 101, {102}}, {202, 102, {101}}}));
    return FuzzSeedMain(argc, argv, "fc_packets", "seed", seeds);
}
