// Writes the test signals that the MP3 tests encode with lame: raw signed 16-bit little-endian
// PCM, channels interleaved. "sine" puts a different tone on each channel; "chirp" sweeps
// upward on the left and downward on the right; "pink" is pink noise (equal power per
// octave, every band busy: the dense case), different on each channel, from a fixed seed.
// Usage: mp3sig <out> <rate> <channels> <sine|chirp|pink> [seconds, default 0.5]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
double Sample(bool chirp, uint32_t rate, uint32_t channel, uint32_t i, double seconds) {
    const double t = (double)i / rate;
    if (!chirp) {
        const double f = channel ? rate / 27.0 : rate / 40.0;
        return 0.5 * std::sin(2 * PI * f * t);
    }
    // A linear sweep between rate / 200 and rate / 7, kept below the encoder's low-pass.
    const double low = rate / 200.0, high = rate / 7.0;
    const double rise = (high - low) / seconds;
    const double phase = channel ? high * t - rise * t * t / 2 : low * t + rise * t * t / 2;
    return (channel ? 0.35 : 0.45) * std::sin(2 * PI * phase);
}

// White noise through a three-pole approximation of a -3 dB per octave slope.
struct Pink {
    uint32_t seed;
    double b0 = 0, b1 = 0, b2 = 0;
    double Next() {
        seed = seed * 1664525u + 1013904223u;
        const double white = (double)(int32_t)seed / 2147483648.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return 0.1 * (b0 + b1 + b2 + white * 0.1848);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: mp3sig <out> <rate> <channels> <sine|chirp|pink> [seconds]\n");
        return 2;
    }
    const uint32_t rate = (uint32_t)atoi(argv[2]);
    const uint32_t channels = (uint32_t)atoi(argv[3]);
    const bool chirp = strcmp(argv[4], "chirp") == 0;
    const bool pink = strcmp(argv[4], "pink") == 0;
    Pink noise[2] = {{12345}, {67890}};
    const double seconds = argc == 6 ? atof(argv[5]) : 0.5;
    if (rate < 8000 || rate > 48000 || channels < 1 || channels > 2 || !(seconds > 0) ||
        seconds > 600) {
        fprintf(stderr, "mp3sig: bad rate or channel count\n");
        return 2;
    }
    const uint32_t samples = (uint32_t)(rate * seconds);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < samples; ++i)
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const double x = pink ? std::fmax(-1.0, std::fmin(1.0, noise[ch].Next()))
                                  : Sample(chirp, rate, ch, i, seconds);
            const int16_t v = (int16_t)std::lround(x * 32767);
            bytes.push_back((uint8_t)((uint16_t)v & 0xFF));
            bytes.push_back((uint8_t)((uint16_t)v >> 8));
        }
    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "mp3sig: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
