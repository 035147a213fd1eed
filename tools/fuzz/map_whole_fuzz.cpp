// libFuzzer target for whole maps: the demo map, built once by our own writer, with one of its
// chunks attacked behind a valid container (its body replaced, flipped, cut or grown), then
// expanded as the downloader does and imported as a load does; or the expanded demo map with
// one chunk attacked, imported. Every layer reads its chunk in the company of the others, as
// in a real load. Nothing may reach an assertion or touch memory outside its buffers.
//
// Input: byte 0 the form (even: stored, odd: expanded), byte 1 the chunk (modulo the count),
// byte 2 the attack (modulo 4), the rest the attack's bytes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "fuzz_util.h"
#include "mapgen.h"
#include "mapgendemo.h"

namespace {

constexpr uint32_t DEMO_FIRST_ID = 0x10000;
constexpr size_t MAX_FUZZ_BYTES = 1u << 20;

enum Attack : uint8_t { REPLACE, FLIP, CUT, GROW, ATTACKS };

struct Chunk {
    size_t header; // offset of its id
    uint32_t bytes;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    size_t at = RIFF_HEADER_BYTES;
    while (file.size() - at >= RIFF_CHUNK_HEADER_BYTES) {
        const uint32_t bytes = LoadU32(file.data() + at + 4);
        if (bytes > file.size() - at - RIFF_CHUNK_HEADER_BYTES)
            break;
        chunks.push_back({at, bytes});
        at += RIFF_CHUNK_HEADER_BYTES + bytes;
    }
    return chunks;
}

uint32_t Bytes3(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The file with one chunk's body changed and its size field made to agree.
std::vector<uint8_t> Attacked(const std::vector<uint8_t>& file, const Chunk& chunk, uint8_t attack,
                              const uint8_t* data, size_t size) {
    const size_t body = chunk.header + RIFF_CHUNK_HEADER_BYTES;
    std::vector<uint8_t> part(file.begin() + ptrdiff_t(body),
                              file.begin() + ptrdiff_t(body + chunk.bytes));
    switch (attack % ATTACKS) {
    case REPLACE:
        part.assign(data, data + size);
        break;
    case FLIP:
        // Four bytes a flip: three of position, one of mask.
        for (size_t i = 0; i + 4 <= size && !part.empty(); i += 4)
            part[Bytes3(data + i) % part.size()] ^= data[i + 3] ? data[i + 3] : 0xFF;
        break;
    case CUT:
        part.resize(size >= 3 ? Bytes3(data) % (part.size() + 1) : 0);
        break;
    default:
        part.insert(part.end(), data, data + size);
        break;
    }
    std::vector<uint8_t> out(file.begin(), file.begin() + ptrdiff_t(chunk.header));
    out.resize(out.size() + RIFF_CHUNK_HEADER_BYTES);
    StoreU32(out.data() + chunk.header, LoadU32(file.data() + chunk.header));
    StoreU32(out.data() + chunk.header + 4, uint32_t(part.size()));
    out.insert(out.end(), part.begin(), part.end());
    out.insert(out.end(), file.begin() + ptrdiff_t(body + chunk.bytes), file.end());
    return out;
}

void OpenScratchArchive() {
    const char* dir = std::getenv("TMPDIR");
    const std::string name =
        std::string(dir ? dir : "/tmp") + "/map_whole_fuzz." + std::to_string(getpid()) + ".dat";
    std::remove(name.c_str());
    char16_t path[1024];
    StrFromUtf8(path, name.c_str(), 1024);
    unsigned error = 0;
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        FuzzFail("map_whole_fuzz", "no scratch archive");
    FileSetDefaultArchive(archive);
    std::remove(name.c_str()); // the open archive lives on; nothing is left behind
}

void WriteFile(uint32_t id, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        FuzzFail("map_whole_fuzz", "a demo file could not be written");
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

struct Demo {
    std::vector<uint8_t> stored;
    std::vector<uint8_t> expanded;
};

const Demo& TheDemo() {
    static const Demo demo = [] {
        ImgStartup();
        Demo d;
        // The layers open the files the map names (props' and zones' models) from the archive:
        // the demo's files go into a scratch archive of the fuzzer's own.
        const mapgen::DemoFiles files = mapgen::DemoFileIds(DEMO_FIRST_ID);
        OpenScratchArchive();
        for (const auto& [id, bytes] : mapgen::DemoMapFiles(files))
            WriteFile(id, bytes);
        mapgen::Output out;
        if (!mapgen::Build(mapgen::DemoMap(files), &out))
            FuzzFail("map_whole_fuzz", "the demo map did not build");
        d.stored = out.container;
        MsProgress progress(nullptr, 0);
        TArray<uint8_t> expanded;
        LogQueue* log = LogQueueOpen(LOG_QUEUE_FROM_OLDEST);
        if (!MapBloat(u"demo.map", uint32_t(d.stored.size()), d.stored.data(), MAP_TYPE_CLIENT,
                      MAP_STAGE_BLOAT, &progress, &expanded, nullptr, 0)) {
            int severity = 0;
            while (const char16_t* line = LogQueuePop(log, &severity)) {
                for (; *line; ++line)
                    std::fputc(char(*line), stderr);
                std::fputc('\n', stderr);
            }
            FuzzFail("map_whole_fuzz", "the demo map did not expand");
        }
        LogQueueClose(log);
        d.expanded.assign(expanded.Ptr(), expanded.Ptr() + expanded.Count());
        return d;
    }();
    return demo;
}

void Load(const std::vector<uint8_t>& file, bool expand) {
    MsProgress progress(nullptr, 0);
    if (expand) {
        TArray<uint8_t> expanded;
        if (!MapBloat(u"fuzz.map", uint32_t(file.size()), file.data(), MAP_TYPE_CLIENT,
                      MAP_STAGE_BLOAT, &progress, &expanded, nullptr, 0))
            return;
        if (Map* map = MapImport(MAP_TYPE_CLIENT, u"fuzz.map", expanded.Count(), expanded.Ptr(),
                                 &progress))
            MapDestroy(map);
    } else if (Map* map = MapImport(MAP_TYPE_CLIENT, u"fuzz.map", uint32_t(file.size()),
                                    file.data(), &progress)) {
        MapDestroy(map);
    }
    if (progress.Depth() != 1)
        FuzzFail("map_whole_fuzz", "the progress stack was left unbalanced");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Demo& demo = TheDemo();
    if (size < 3 || size > MAX_FUZZ_BYTES)
        return 0;
    const bool stored = (data[0] & 1) == 0;
    const std::vector<uint8_t>& file = stored ? demo.stored : demo.expanded;
    const std::vector<Chunk> chunks = Chunks(file);
    if (chunks.empty())
        FuzzFail("map_whole_fuzz", "the demo map has no chunks");
    const Chunk& chunk = chunks[data[1] % chunks.size()];
    Load(Attacked(file, chunk, data[2], data + 3, size - 3), stored);
    return 0;
}
