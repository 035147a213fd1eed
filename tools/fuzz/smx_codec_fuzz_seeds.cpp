// Writes seeds for smx_codec_fuzz: WAV files of the formats the codec takes, tag headers and
// raw data, each with a seek of a few milliseconds.
#include <string>
#include <vector>

#include "external/smx/src/smx_codectest.h"
#include "fuzz_util.h"

using namespace Smx;

namespace {

// Byte 0 selector, raw channels and rate step, a 7 ms seek in milliseconds.
std::string Header(unsigned selector, unsigned channels, unsigned rateStep) {
    return std::string(1, char(selector)) + char(channels) + char(rateStep) + Le32(7) + '\0';
}

} // namespace

int main(int argc, char** argv) {
    std::string pcm;
    for (int i = 0; i < 200; ++i)
        pcm += Le16(uint32_t(i * 300));
    const std::vector<std::string> seeds = {
        Header(1, 0, 0) + Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", pcm)),
        Header(1, 0, 0) + Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", pcm)),
        Header(1, 0, 0) + Riff(Chunk("fmt ", FmtBody(3, 2, 48000, 32)) + Chunk("data", pcm)),
        Header(1, 0, 0) + Riff(Chunk("fmt ", FmtExtensible(2, 48000, 16, 3, 1)) +
                               Chunk("data", pcm) + Chunk("cue ", Le32(1) + std::string(24, 'c'))),
        Header(5, 0, 0) + Riff(Chunk("data", pcm) + Chunk("fmt ", FmtBody(1, 2, 22050, 16))),
        Header(0, 0, 0) + "ID3" + std::string("\x03\x00\x00\x00\x00\x00\x20", 7) + "TIT2" +
            Le32(0x05000000) + std::string("\0\0\0title", 9) + pcm,
        Header(0, 0, 0) + pcm + "TAG" + std::string(125, 't'),
        Header(2 | (2 << 3), 2, 52) + pcm,
        Header(2 | (5 << 3), 1, 20) + pcm,
    };
    return FuzzSeedMain(argc, argv, "smx_codec", "seed", seeds);
}
