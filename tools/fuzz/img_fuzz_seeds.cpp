// Writes the seed corpora of the image fuzz targets: small images of the formats each reader
// takes, written by our own writers. Usage: img_fuzz_seeds <corpus root>; each target's
// seeds go into <root>/<target name without _fuzz>/.
#include "engine/gr/img/imgapi.h"
#include "fuzz_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Writer = uint32_t (*)(const uint8_t* const*, const uint32_t*, unsigned, Coord2u, unsigned,
                            TArray<uint8_t>*);

std::string s_root;
bool s_ok = true;

void Put(const char* target, const std::string& name, uint8_t selector, bool withSelector,
         const TArray<uint8_t>& file) {
    s_ok = FuzzSeedWrite(s_root, target, name, file.Ptr(), file.Count(),
                         withSelector ? selector : -1) &&
           s_ok;
}

// An image whose first half repeats one value (runs, uniform blocks) and whose rest varies.
struct Seed {
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    Seed(unsigned format, Coord2u dims, unsigned levels) {
        const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
        bits = ImgMemAlloc(format, dims, levels, paletted ? &palette : nullptr);
        for (unsigned level = 0; bits[level]; ++level) {
            const uint32_t bytes = ImgCalcLevelSize(format, dims, level);
            for (uint32_t i = 0; i < bytes; ++i)
                bits[level][i] = i < bytes / 2 ? 0x44 : uint8_t(i * 37 + level * 11 + (i >> 5));
        }
        for (unsigned i = 0; palette && i < IMG_PALETTE_ENTRIES; ++i)
            palette[i] = (i == 7 ? 0x80000000u : 0xFF000000u) | i * 0x010307u;
    }
    ~Seed() { MemFree(bits); }
};

// Targets whose input starts with a byte that chooses the reader.
bool HasSelector(const std::string& target) {
    return target == "img_pcx" || target == "img_dds";
}

// Writes one image with a writer into the target's corpus (after the reader selector where
// the target has one), and into gr_image's after grSelector when that is not negative.
void Write(const char* target, const char* name, Writer writer, unsigned format, Coord2u dims,
           unsigned levels, int grSelector = -1, uint8_t selector = 0) {
    Seed seed(format, dims, levels);
    unsigned count = 0;
    while (seed.bits[count])
        ++count;
    TArray<uint8_t> file;
    if (!writer(seed.bits, seed.palette, format, dims, count, &file)) {
        std::fprintf(stderr, "img_fuzz_seeds: could not write %s/%s\n", target, name);
        s_ok = false;
        return;
    }
    Put(target, name, selector, HasSelector(target), file);
    if (grSelector >= 0)
        Put("gr_image", std::string(target) + "_" + name, uint8_t(grSelector), true, file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    s_root = argv[1];
    mkdir(s_root.c_str(), 0755);
    ImgStartup();
    // The map window's mission images: a picture of partial tiles, and a small one.
    Write("map_image", "dxt1_600x300", ImgDdsWrite, GR_FORMAT_DXT1, {600, 300}, 1);
    Write("map_image", "dxt1_8x8", ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}, 1);
    Write("img_tga", "rgb888", ImgTgaWrite, GR_FORMAT_RGB888, {5, 3}, 1, 0);
    Write("img_tga", "argb8888_runs", ImgTgaWrite, GR_FORMAT_ARGB8888, {16, 4}, 1);
    Write("img_tga", "p8_runs", ImgTgaWrite, GR_FORMAT_P8, {16, 2}, 1, 1);
    Write("img_tga", "l8", ImgTgaWrite, GR_FORMAT_L8, {7, 2}, 1);
    Write("img_bmp", "rgb888", ImgBmpWrite, GR_FORMAT_RGB888, {3, 2}, 1, 0);
    Write("img_bmp", "rgb565", ImgBmpWrite, GR_FORMAT_RGB565, {3, 2}, 1);
    Write("img_bmp", "p8", ImgBmpWrite, GR_FORMAT_P8, {6, 3}, 1);
    Write("img_bmp", "p8_rle", ImgBmpWriteRle, GR_FORMAT_P8, {16, 4}, 1, 1);
    Write("img_pcx", "rgb888", ImgPcxWrite, GR_FORMAT_RGB888, {5, 3}, 1);
    Write("img_pcx", "p8", ImgPcxWrite, GR_FORMAT_P8, {9, 3}, 1, 0);
    Write("img_pcx", "l8", ImgPcxWrite, GR_FORMAT_L8, {4, 4}, 1);
    Write("img_psd", "argb8888", ImgPsdWrite, GR_FORMAT_ARGB8888, {3, 2}, 1);
    Write("img_psd", "p8", ImgPsdWrite, GR_FORMAT_P8, {3, 2}, 1, 1);
    Write("img_psd", "l8", ImgPsdWrite, GR_FORMAT_L8, {4, 3}, 1, 0);
    Write("img_dds", "dxt1", ImgDdsWrite, GR_FORMAT_DXT1, {8, 8}, 1);
    Write("img_dds", "argb8888_chain", ImgDdsWrite, GR_FORMAT_ARGB8888, {4, 4}, 0);
    Write("img_dds", "dxt5_chain", ImgDdsWrite, GR_FORMAT_DXT5, {8, 4}, 0, 0);
    Write("img_otex", "dxt1", ImgOtexWriteOtex, GR_FORMAT_DXT1, {16, 8}, 1, 3);
    Write("img_otex", "dxt3", ImgOtexWriteOtex, GR_FORMAT_DXT3, {8, 8}, 1, 7);
    Write("img_otex", "dxt5_chain", ImgOtexWriteOtex, GR_FORMAT_DXT5, {8, 8}, 0);
    Write("img_otex", "dxtn_two", ImgOtexWriteOtex, GR_FORMAT_DXTN, {8, 8}, 2, 3);
    Write("img_otex", "dxta", ImgOtexWriteOtex, GR_FORMAT_DXTA, {8, 4}, 1, 3);
    Write("img_otex", "ottx_terrain", ImgOtexWriteOttx, GR_FORMAT_DXT3, {256, 256}, 1);

    Write("img_pcx", "dcx_l8", ImgDcxWrite, GR_FORMAT_L8, {4, 4}, 3, -1, 1);
    // A DDS cube: the one face the writer stores, six times, with the cube flags set.
    {
        Seed seed(GR_FORMAT_ARGB4444, {4, 4}, 0);
        TArray<uint8_t> face;
        ImgDdsWrite(seed.bits, nullptr, GR_FORMAT_ARGB4444, {4, 4}, 3, &face);
        TArray<uint8_t> cube;
        cube.Append(face.Ptr(), face.Count());
        cube[112] = 0x00; // caps2: cube map with all six faces
        cube[113] = 0xFE;
        for (unsigned f = 1; f < 6; ++f)
            cube.Append(face.Ptr() + 128, face.Count() - 128);
        Put("img_dds", "cube", 1, true, cube);
        Put("gr_image", "cube", 2, true, cube);
    }
    if (!s_ok)
        std::fprintf(stderr, "img_fuzz_seeds: could not write every seed into %s\n",
                     s_root.c_str());
    return s_ok ? 0 : 1;
}
