// Writing a screenshot as JPEG at the game's quality through ImgJpegWrite, against libjpeg
// called directly in the same process (RGB rows into a memory destination) and against the
// cjpeg program as a whole process reading the same picture as a PPM file. Every output must
// be the same bytes; the ratio is project speed / anchor speed.
#include "benchimage.h"
#include "benchpair.h"
#include "engine/gr/img/imgfile.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Picture {
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> xrgb;
    std::vector<uint8_t> rgb;
};

Picture MakePicture(uint32_t width, uint32_t height) {
    Picture picture{width, height, BenchPicture(width, height), {}};
    picture.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < picture.xrgb.size(); ++i) {
        picture.rgb[i * 3] = uint8_t(picture.xrgb[i] >> 16);
        picture.rgb[i * 3 + 1] = uint8_t(picture.xrgb[i] >> 8);
        picture.rgb[i * 3 + 2] = uint8_t(picture.xrgb[i]);
    }
    return picture;
}

std::vector<uint8_t> ProjectWrite(const Picture& picture) {
    TArray<uint8_t> file;
    const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(picture.xrgb.data())};
    if (!ImgJpegWrite(levels, nullptr, GR_FORMAT_XRGB8888, {picture.width, picture.height}, 1,
                      &file))
        return {};
    return std::vector<uint8_t>(file.begin(), file.end());
}

std::vector<uint8_t> LibjpegWrite(const Picture& picture) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    jpeg_mem_dest(&cinfo, &out, &outBytes);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, IMG_JPEG_QUALITY, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data() +
                                            size_t(cinfo.next_scanline) * picture.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outBytes);
    std::free(out);
    return bytes;
}

std::string TempPath(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/hv-jpeg-bench-" + std::to_string(getpid()) + name;
}

bool WriteFile(const std::string& path, const void* data, size_t bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, bytes, file) == bytes;
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return bytes;
}

// Runs cjpeg at the game's quality; false when it cannot be started or fails.
bool RunCjpeg(const std::string& ppm, const std::string& jpeg) {
    const std::string quality = std::to_string(IMG_JPEG_QUALITY);
    const char* argv[] = {"cjpeg",      "-quality",  quality.c_str(), "-outfile",
                          jpeg.c_str(), ppm.c_str(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ))
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && !WEXITSTATUS(status);
}

const Picture& PictureOf(int64_t width) {
    static const Picture s_large = MakePicture(2880, 1908);
    static const Picture s_small = MakePicture(720, 477);
    return width == 2880 ? s_large : s_small;
}

void BM_JpegWrite_vs_libjpeg(benchmark::State& state) {
    const Picture& picture = PictureOf(state.range(0));
    if (ProjectWrite(picture) != LibjpegWrite(picture)) {
        state.SkipWithError("ImgJpegWrite and libjpeg wrote different bytes");
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(ProjectWrite(picture)); },
                 [&] { benchmark::DoNotOptimize(LibjpegWrite(picture)); });
    pair.Report(state, double(picture.xrgb.size()) * 3, "libjpeg");
}

void BM_JpegWrite_vs_cjpeg(benchmark::State& state) {
    const Picture& picture = PictureOf(state.range(0));
    const std::string ppm = TempPath(".ppm");
    const std::string jpeg = TempPath(".jpg");
    std::string header =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    std::vector<uint8_t> ppmBytes(header.begin(), header.end());
    ppmBytes.insert(ppmBytes.end(), picture.rgb.begin(), picture.rgb.end());
    if (!WriteFile(ppm, ppmBytes.data(), ppmBytes.size()) || !RunCjpeg(ppm, jpeg)) {
        state.SkipWithError("cjpeg did not run (install libjpeg-turbo-progs)");
        std::remove(ppm.c_str());
        return;
    }
    if (ReadFile(jpeg) != ProjectWrite(picture)) {
        state.SkipWithError("ImgJpegWrite and cjpeg wrote different bytes");
    } else {
        CBenchPair pair;
        for (auto _ : state)
            pair.Run([&] { benchmark::DoNotOptimize(ProjectWrite(picture)); },
                     [&] { benchmark::DoNotOptimize(RunCjpeg(ppm, jpeg)); });
        pair.Report(state, double(picture.xrgb.size()) * 3, "cjpeg");
    }
    std::remove(ppm.c_str());
    std::remove(jpeg.c_str());
}

} // namespace

BENCHMARK(BM_JpegWrite_vs_libjpeg)
    ->ArgName("width")
    ->Arg(2880)
    ->Arg(720)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegWrite_vs_cjpeg)
    ->ArgName("width")
    ->Arg(2880)
    ->Arg(720)
    ->Unit(benchmark::kMillisecond);
