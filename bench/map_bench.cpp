// Map and terrain loading: the height and shadow decoders against zlib inflating the same data,
// the expanded terrain import against copying its body, and a map load from the expanded
// stream against locking that stream alone. Ratios depend on the build (Release here).
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "benchpair.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnint.h"
#include "mapgen.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

mapgen::Description Hills(uint32_t chunks) {
    mapgen::Description desc;
    desc.chunksX = desc.chunksY = chunks;
    desc.terrain = mapgen::TerrainKind::Hills;
    desc.hills = 40;
    desc.seed = 3;
    return desc;
}

std::vector<uint8_t> Deflate(const void* data, size_t bytes) {
    uLongf size = compressBound(uLong(bytes));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, static_cast<const Bytef*>(data), uLong(bytes), 6);
    out.resize(size);
    return out;
}

void Inflate(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out) {
    uLongf size = uLongf(out->size());
    uncompress(out->data(), &size, packed.data(), uLong(packed.size()));
}

void HeightDecode(benchmark::State& state) {
    const uint32_t side = 1024;
    mapgen::Description desc = Hills(side / 32);
    std::vector<int32_t> heights = mapgen::TerrainHeights(desc, side, side);
    std::vector<float> decoded;
    mapgen::Bytes stream = mapgen::EncodeHeights(heights, side, side, &decoded);
    std::vector<int16_t> raw(heights.begin(), heights.end());
    std::vector<uint8_t> packed = Deflate(raw.data(), raw.size() * 2);
    std::vector<uint8_t> unpacked(raw.size() * 2);
    TArray<uint8_t> out;
    out.Reserve(side * side * 4);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                out.Shrink(0);
                const uint8_t* cursor = stream.data();
                TrnHeightDecode({side, side}, &cursor, stream.data() + stream.size(), &out);
                benchmark::DoNotOptimize(out.Ptr());
            },
            [&] {
                Inflate(packed, &unpacked);
                benchmark::DoNotOptimize(unpacked.data());
            });
    pair.Report(state, 0, "zlib");
    state.counters["hv_Msamples_per_s"] =
        double(side) * side * state.iterations() / pair.ProjectSeconds() / 1e6;
    state.counters["zlib_Msamples_per_s"] =
        double(side) * side * state.iterations() / pair.AnchorSeconds() / 1e6;
    state.counters["hv_stream_bytes"] = double(stream.size());
    state.counters["zlib_int16_bytes"] = double(packed.size());
}
BENCHMARK(HeightDecode)->Unit(benchmark::kMillisecond);

void ShadowDecompress(benchmark::State& state) {
    // Typical shadows: a few soft-edged blobs across the chunk.
    std::vector<uint8_t> map(TRN_SHADOW_BYTES, 0);
    for (uint32_t y = 0; y < TRN_SHADOW_SIZE; ++y)
        for (uint32_t x = 0; x < TRN_SHADOW_SIZE; ++x) {
            float dx = float(x) - 90, dy = float(y) - 120, ex = float(x) - 200, ey = float(y) - 60;
            bool dark = dx * dx + dy * dy < 3600 || ex * ex * 0.5f + ey * ey < 900 ||
                        ((x / 7 + y / 5) % 11 == 0 && x > 150 && y > 160);
            if (dark)
                map[y * TRN_SHADOW_STRIDE + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    std::vector<uint8_t> runs(TRN_SHADOW_SIZE * (TRN_SHADOW_SIZE + 1));
    uint32_t count = 0;
    TrnShadowCompress(map.data(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE,
                      uint32_t(runs.size()), runs.data(), &count);
    std::vector<uint8_t> packed = Deflate(map.data(), map.size());
    std::vector<uint8_t> out(TRN_SHADOW_BYTES), unpacked(TRN_SHADOW_BYTES);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                TrnShadowDecompress(count, runs.data(), out.data(), TRN_SHADOW_SIZE,
                                    TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE);
                benchmark::DoNotOptimize(out.data());
            },
            [&] {
                Inflate(packed, &unpacked);
                benchmark::DoNotOptimize(unpacked.data());
            });
    pair.Report(state, TRN_SHADOW_BYTES, "zlib");
    state.counters["hv_run_bytes"] = count;
    state.counters["zlib_bytes"] = double(packed.size());
}
BENCHMARK(ShadowDecompress)->Unit(benchmark::kMicrosecond);

struct BuiltTerrain {
    mapgen::Output out;
    float rect[4];
    TArray<uint8_t> expanded;
};

const BuiltTerrain& Terrain2048() {
    static BuiltTerrain* built = [] {
        BuiltTerrain* b = new BuiltTerrain;
        mapgen::Build(Hills(64), &b->out);
        float w = 2048 * 96.0f;
        const float rect[4] = {-w / 2, -w / 2, w / 2, w / 2};
        std::memcpy(b->rect, rect, sizeof(rect));
        MsProgress progress(nullptr, 0);
        TerrainBloat(rect, uint32_t(b->out.terrainBody.size()), b->out.terrainBody.data(),
                     &progress, &b->expanded);
        return b;
    }();
    return *built;
}

void TerrainImport(benchmark::State& state) {
    const BuiltTerrain& built = Terrain2048();
    std::vector<uint8_t> copy(built.expanded.Count());
    CBenchPair pair;
    size_t bytes = 0;
    for (auto _ : state)
        pair.Run(
            [&] {
                MsProgress progress(nullptr, 0);
                TerrainObject* terrain = TerrainImportData(built.rect, 0, built.expanded.Count(),
                                                           built.expanded.Ptr(), u"", &progress);
                bytes = TerrainGetMemoryBytes(terrain);
                TerrainDestroy(terrain);
            },
            [&] {
                std::memcpy(copy.data(), built.expanded.Ptr(), copy.size());
                benchmark::DoNotOptimize(copy.data());
            });
    pair.Report(state, double(built.expanded.Count()), "memcpy");
    state.counters["bytes_per_sample"] = double(bytes) / (2048.0 * 2048.0);
}
BENCHMARK(TerrainImport)->Unit(benchmark::kMillisecond);

void MapLoad(benchmark::State& state) {
    std::string path = "/tmp/map_bench_" + std::to_string(getpid()) + ".dat";
    std::remove(path.c_str());
    char16_t wide[512];
    StrFromUtf8(wide, path.c_str(), 512);
    HArchive archive = FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(archive);
    const uint32_t id = 0x5151;
    const mapgen::Output& built = Terrain2048().out;
    HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, built.container.data(), uint32_t(built.container.size()));
    HandleClose(file);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    auto start = std::chrono::steady_clock::now();
    MsProgress first(nullptr, 0);
    MapDestroy(MapLoadFile(name, MAP_TYPE_CLIENT, &first));
    double expansion =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                MsProgress progress(nullptr, 0);
                MapDestroy(MapLoadFile(name, MAP_TYPE_CLIENT, &progress));
            },
            [&] {
                HFile stream = FileOpenIdStream(nullptr, id, 1, FILE_OPEN_READ, nullptr);
                uint32_t bytes = 0;
                const uint8_t* data = FileLock(stream, &bytes);
                benchmark::DoNotOptimize(data);
                FileUnlock(stream, data);
                HandleClose(stream);
            });
    pair.Report(state, 0, "lock");
    state.counters["time_ratio"] = pair.ProjectSeconds() / pair.AnchorSeconds();
    state.counters["first_load_ms"] = expansion * 1e3;
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    std::remove(path.c_str());
}
BENCHMARK(MapLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
