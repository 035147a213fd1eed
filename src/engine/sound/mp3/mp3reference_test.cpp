// Whole frames from our own writer, decoded and compared with a slow double-precision
// evaluation of the standard's formulas (requantisation, stereo, reordering, alias reduction,
// IMDCT with overlap, and the synthesis with its 1024-value V buffer and window D), sample by
// sample within one step of 16 bits. The quantised lines are chosen here; their codes come
// from the decoder's own lists, which their own tests check against the standard.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"
#include "engine/sound/mp3/mp3tables.h"
#include "mp3frame.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace mp3reference_test {

namespace {

constexpr double PI = 3.14159265358979323846;

// One granule and channel: its block kind and signed quantised lines in stream order.
struct Lines {
    uint32_t blockType = 0; // 0 normal, 1 start, 2 short, 3 stop
    bool mixed = false;
    int q[576] = {};
};

struct Case {
    const char* name;
    uint32_t id, syncBit, sampleIndex, bitrateIndex, mode, modeExtension, protection;
    uint32_t blockTypes[4]; // by granule, in frame order
    bool mixed;
    int lastLine;    // lines above it are zero
    int rightLast;   // channel 1's last non-zero line (intensity cases)
    bool singleLine; // one line only, the rest zero
};

uint32_t Granules(const Case& c) {
    return c.id ? 2 : 1;
}

// ---- Writing ----

void PutCode(Mp3BitWriter* w, const char* bits) {
    for (const char* b = bits; *b; ++b)
        w->Put(*b == '1', 1);
}

const char* CodeOf(uint32_t list, uint32_t x, uint32_t y) {
    for (const Mp3HuffCode* c = Mp3HuffmanList(list); c && c->bits; ++c)
        if (c->x == x && c->y == y)
            return c->bits;
    return nullptr;
}

// Big values only, tables 13, 15 and 24 by region (24 with its linbits for 15).
void WriteGranule(const Case& c, const Lines& lines, Mp3Granule* g, Mp3BitWriter* w) {
    int last = -1;
    for (int i = 0; i < 576; ++i)
        if (lines.q[i])
            last = i;
    *g = {};
    g->bigValues = (uint32_t)(last + 2) / 2;
    g->globalGain = 170;
    g->windowSwitching = lines.blockType != 0;
    g->blockType = lines.blockType;
    g->mixedBlock = lines.mixed;
    g->tableSelect[0] = 13;
    g->tableSelect[1] = 15;
    g->tableSelect[2] = 24;
    g->region0Count = 5;
    g->region1Count = 4;
    const Mp3BandTable& bands = Mp3Bands(c.id, c.sampleIndex, !c.syncBit);
    const uint32_t end = 2 * g->bigValues;
    uint32_t r1, r2;
    if (!g->windowSwitching) {
        r1 = bands.longBounds[g->region0Count + 1];
        r2 = bands.longBounds[g->region0Count + g->region1Count + 2];
    } else {
        r1 = lines.blockType == 2 && !lines.mixed ? 36 : bands.longBounds[8];
        r2 = end;
    }
    r1 = std::min(r1, end);
    r2 = std::min(std::max(r2, r1), end);
    const uint32_t start = w->BitCount();
    for (uint32_t line = 0; line < end; line += 2) {
        const uint32_t table = line < r1 ? 13 : line < r2 ? 15 : 24;
        const uint32_t list = table;
        const int v[2] = {lines.q[line], line + 1 < 576 ? lines.q[line + 1] : 0};
        const uint32_t x = (uint32_t)std::abs(v[0]), y = (uint32_t)std::abs(v[1]);
        PutCode(w, CodeOf(list, x, y));
        for (int k = 0; k < 2; ++k) {
            if (table == 24 && std::abs(v[k]) == 15)
                w->Put(0, 4);
            if (v[k])
                w->Put(v[k] < 0, 1);
        }
    }
    g->part23Length = w->BitCount() - start;
}

std::vector<uint8_t> WriteStream(const Case& c, const std::vector<Lines>& granules,
                                 uint32_t frames) {
    std::vector<uint8_t> stream;
    const uint32_t channels = c.mode == 3 ? 1 : 2;
    size_t at = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        Mp3FrameSpec spec;
        spec.id = c.id;
        spec.syncBit = c.syncBit;
        spec.sampleIndex = c.sampleIndex;
        spec.bitrateIndex = c.bitrateIndex;
        spec.mode = c.mode;
        spec.modeExtension = c.modeExtension;
        spec.protection = c.protection;
        Mp3BitWriter main;
        for (uint32_t gr = 0; gr < Granules(c); ++gr)
            for (uint32_t ch = 0; ch < channels; ++ch)
                WriteGranule(c, granules[at++], &spec.granule[gr][ch], &main);
        spec.mainData = main.Bytes();
        EXPECT_LE(spec.mainData.size(), Mp3SpecMainDataBytes(spec)) << c.name;
        Mp3Append(&stream, Mp3WriteFrame(spec));
    }
    return stream;
}

// ---- The standard's formulas in double precision ----

struct Reference {
    double overlap[2][32][18] = {};
    double v[2][1024] = {};
};

double Window(uint32_t type, int i) {
    const double normal = std::sin(PI / 36 * (i + 0.5));
    switch (type) {
    case 1:
        return i < 18 ? normal : i < 24 ? 1 : i < 30 ? std::sin(PI / 12 * (i - 18 + 0.5)) : 0;
    case 3:
        return i < 6 ? 0 : i < 12 ? std::sin(PI / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : normal;
    default:
        return normal;
    }
}

void Requantise(const Lines& lines, uint32_t gain, double* xr) {
    for (int i = 0; i < 576; ++i) {
        const double magnitude = std::pow(std::abs(lines.q[i]), 4.0 / 3.0);
        xr[i] = (lines.q[i] < 0 ? -1 : 1) * magnitude * std::pow(2.0, (gain - 210.0) / 4);
    }
}

// The long band (0 to 21) holding a line.
int LongBand(const Mp3BandTable& bands, int line) {
    int b = 0;
    while (b < 21 && bands.longBounds[b + 1] <= line)
        ++b;
    return b;
}

void Stereo(const Case& c, const Mp3BandTable& bands, double (*xr)[576]) {
    if (c.mode != 1)
        return;
    int firstIntensity = 576;
    if (c.modeExtension & 1) {
        int last = -1;
        for (int i = 0; i < 576; ++i)
            if (xr[1][i] != 0)
                last = i;
        firstIntensity = bands.longBounds[last < 0 ? 1 : LongBand(bands, last) + 1];
    }
    for (int i = 0; i < 576; ++i) {
        const double m = xr[0][i], s = xr[1][i];
        if (i >= firstIntensity) {
            // Every scale factor is 0: position 0, ratio 0, all on the right.
            xr[0][i] = 0;
            xr[1][i] = m;
        } else if (c.modeExtension & 2) {
            xr[0][i] = (m + s) / std::sqrt(2.0);
            xr[1][i] = (m - s) / std::sqrt(2.0);
        }
    }
}

// One channel of a granule through reordering, alias reduction, IMDCT and synthesis.
void Synthesise(const Case& c, const Lines& lines, const double* xr, Reference* ref, uint32_t ch,
                std::vector<double>* out) {
    const Mp3BandTable& bands = Mp3Bands(c.id, c.sampleIndex, !c.syncBit);
    const bool isShort = lines.blockType == 2;
    double x[576];
    memcpy(x, xr, sizeof x);
    if (isShort) {
        const int from = lines.mixed ? 3 : 0; // the short band at line 36
        for (int b = from; b < 13; ++b) {
            const int s = bands.shortBounds[b], width = bands.shortBounds[b + 1] - s;
            for (int w = 0; w < 3; ++w)
                for (int k = 0; k < width; ++k) {
                    const int f = s + k;
                    x[f / 6 * 18 + w * 6 + f % 6] = xr[3 * s + w * width + k];
                }
        }
    } else {
        const double ci[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int sb = 1; sb < 32; ++sb)
            for (int i = 0; i < 8; ++i) {
                const double cs = 1 / std::sqrt(1 + ci[i] * ci[i]), ca = ci[i] * cs;
                const double low = x[18 * sb - 1 - i], high = x[18 * sb + i];
                x[18 * sb - 1 - i] = low * cs - high * ca;
                x[18 * sb + i] = high * cs + low * ca;
            }
    }
    double time[32][18];
    for (int sb = 0; sb < 32; ++sb) {
        double z[36] = {};
        if (isShort && !(lines.mixed && sb < 2)) {
            for (int w = 0; w < 3; ++w)
                for (int i = 0; i < 12; ++i) {
                    double y = 0;
                    for (int k = 0; k < 6; ++k)
                        y += x[18 * sb + 6 * w + k] *
                             std::cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                    z[6 + 6 * w + i] += y * std::sin(PI / 12 * (i + 0.5));
                }
        } else {
            const uint32_t type = isShort ? 0 : lines.blockType;
            for (int i = 0; i < 36; ++i) {
                double y = 0;
                for (int k = 0; k < 18; ++k)
                    y += x[18 * sb + k] * std::cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                z[i] = y * Window(type, i);
            }
        }
        for (int i = 0; i < 18; ++i) {
            time[sb][i] = z[i] + ref->overlap[ch][sb][i];
            ref->overlap[ch][sb][i] = z[18 + i];
            if ((sb & 1) && (i & 1))
                time[sb][i] = -time[sb][i];
        }
    }
    double* v = ref->v[ch];
    for (int t = 0; t < 18; ++t) {
        memmove(v + 64, v, 960 * sizeof(double));
        for (int i = 0; i < 64; ++i) {
            v[i] = 0;
            for (int k = 0; k < 32; ++k)
                v[i] += std::cos((16 + i) * (2 * k + 1) * PI / 64) * time[k][t];
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += v[128 * i + j] * Mp3WindowD(64 * i + j) / 65536.0;
                sum += v[128 * i + 96 + j] * Mp3WindowD(64 * i + 32 + j) / 65536.0;
            }
            out->push_back(sum * 32767);
        }
    }
}

// ---- The cases ----

std::vector<Lines> MakeLines(const Case& c, uint32_t frames, std::mt19937* rng) {
    const uint32_t channels = c.mode == 3 ? 1 : 2;
    std::vector<Lines> all;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t gr = 0; gr < Granules(c); ++gr)
            for (uint32_t ch = 0; ch < channels; ++ch) {
                Lines lines;
                lines.blockType = c.blockTypes[(f * Granules(c) + gr) % 4];
                lines.mixed = c.mixed && lines.blockType == 2;
                if (c.singleLine) {
                    lines.q[5 + 7 * f] = ch ? -2 : 3;
                } else {
                    const int last = ch && c.rightLast ? c.rightLast : c.lastLine;
                    for (int i = 0; i <= last; ++i)
                        lines.q[i] = (int)((*rng)() % 31) - 15;
                }
                all.push_back(lines);
            }
    return all;
}

TEST(Mp3Reference, FramesMatchTheStandardWithinOneStep) {
    Mp3Startup();
    // clang-format off
    const Case cases[] = {
        // name                            id sync rate kbps mode ext crc  block types  mixed last right single
        {"MPEG-1 mono, one line a frame",   1, 1, 0, 14, 3, 0, 1, {0, 0, 0, 0}, false, 0,   0,  true},
        {"the same with CRC words",         1, 1, 0, 14, 3, 0, 0, {0, 0, 0, 0}, false, 0,   0,  true},
        {"MPEG-1 stereo, long blocks",      1, 1, 1, 14, 0, 0, 1, {0, 0, 0, 0}, false, 90,  0,  false},
        {"MPEG-1 mid/side",                 1, 1, 2, 14, 1, 2, 1, {0, 0, 0, 0}, false, 90,  0,  false},
        {"MPEG-1 intensity",                1, 1, 0, 14, 1, 1, 1, {0, 0, 0, 0}, false, 120, 30, false},
        {"MPEG-1 mid/side and intensity",   1, 1, 0, 14, 1, 3, 1, {0, 0, 0, 0}, false, 120, 40, false},
        {"MPEG-1 start, short, stop",       1, 1, 0, 14, 3, 0, 1, {0, 1, 2, 3}, false, 100, 0,  false},
        {"MPEG-1 mixed blocks",             1, 1, 0, 14, 3, 0, 1, {2, 2, 2, 2}, true,  100, 0,  false},
        {"MPEG-2 stereo mid/side",          0, 1, 0, 14, 1, 2, 1, {0, 0, 0, 0}, false, 80,  0,  false},
        {"MPEG-2 short blocks",             0, 1, 1, 14, 3, 0, 1, {1, 2, 2, 3}, false, 80,  0,  false},
        {"MPEG-2.5 at 8 kHz",               0, 0, 2, 8,  3, 0, 1, {0, 0, 0, 0}, false, 60,  0,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        const uint32_t frames = 4, channels = c.mode == 3 ? 1 : 2;
        const std::vector<Lines> lines = MakeLines(c, frames, &rng);
        const std::vector<uint8_t> stream = WriteStream(c, lines, frames);

        auto ref = std::make_unique<Reference>();
        std::vector<double> want[2];
        const Mp3BandTable& bands = Mp3Bands(c.id, c.sampleIndex, !c.syncBit);
        for (size_t at = 0; at < lines.size(); at += channels) {
            double xr[2][576];
            for (uint32_t ch = 0; ch < channels; ++ch)
                Requantise(lines[at + ch], 170, xr[ch]);
            if (channels == 2)
                Stereo(c, bands, xr);
            for (uint32_t ch = 0; ch < channels; ++ch)
                Synthesise(c, lines[at + ch], xr[ch], ref.get(), ch, &want[ch]);
        }

        // This processor's kernels, then the portable ones (whose window reads the halves
        // row by row).
        for (uint32_t features : {Mp3CpuFeatures(), 0u, MP3_CPU_MMX | MP3_CPU_3DNOW}) {
            SCOPED_TRACE(features);
            Mp3SelectKernels(features);
            auto mp = std::make_unique<Mp3Decoder>();
            ASSERT_EQ(1, Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), nullptr));
            std::vector<int16_t> got;
            uint8_t pcm[MP3_MAX_FRAME_PCM];
            while (true) {
                uint8_t* dst = pcm;
                uint32_t room = sizeof pcm;
                if (Mp3Decode(mp.get(), &dst, &room) <= 0)
                    break;
                for (uint8_t* p = pcm; p < dst; p += 2)
                    got.push_back((int16_t)(p[0] | p[1] << 8));
            }
            Mp3SelectKernels(Mp3CpuFeatures());
            ASSERT_EQ(got.size(), want[0].size() * channels);
            double peak = 0;
            for (size_t i = 0; i < want[0].size(); ++i)
                for (uint32_t ch = 0; ch < channels; ++ch) {
                    const double w =
                        std::min(32767.0, std::max(-32768.0, std::nearbyint(want[ch][i])));
                    peak = std::max(peak, std::abs(w));
                    ASSERT_NEAR(w, got[i * channels + ch], 1.0)
                        << "sample " << i << " channel " << ch;
                }
            EXPECT_GT(peak, 100.0) << "the case makes sound";
        }
    }
}

} // namespace

} // namespace mp3reference_test
