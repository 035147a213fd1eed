// CmpCompress / CmpDecompress against zlib's raw deflate (level 6) and inflate on the same
// generated data: text, game-like binary records and incompressible bytes. Every iteration
// runs both codecs; the counters put their speeds and sizes side by side:
//   cmp_MBps, zlib_MBps  - megabytes of expanded data per second
//   speed_vs_zlib        - cmp_MBps / zlib_MBps (above 1: ours is faster)
//   cmp_ratio, zlib_ratio - compressed / expanded size
//   size_vs_zlib         - our compressed size / zlib's (below 1: ours is smaller)
#include "base/rtl/compress/cmpapi.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// 1,048,576 bytes, while Report counts megabytes of 1e6, so one iteration adds about 1.049 MB to
// the totals.
constexpr size_t CORPUS_BYTES = size_t(1) << 20;

// A linear congruential generator whose state wraps modulo 2^32. Each corpus starts it from its
// own fixed seed, so runs can be compared. The low 8 bits are dropped because the lowest bits of
// such a generator repeat after very few steps.
struct Lcg {
    uint32_t x;
    uint32_t Next() {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
};

// Sentences from a 2000-word vocabulary with a Zipf-like choice of words.
Bytes MakeText() {
    Lcg random{1};
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string word;
        unsigned length = 2 + random.Next() % 4 + random.Next() % 5;
        // The product of two draws from 0 to 25, divided by 26, leans towards the front of the
        // letter string: draws of 10 and 13 give 130 / 26 = 5, the letter n.
        for (unsigned c = 0; c < length; ++c)
            word += "etaoinshrdlucmfwypvbgkjqxz"[(random.Next() % 26) * (random.Next() % 26) / 26];
        words.push_back(word);
    }
    Bytes out;
    bool sentenceStart = true;
    while (out.size() < CORPUS_BYTES) {
        // Squaring a uniform value favours the first words.
        double u = (random.Next() % 65536) / 65536.0;
        // The uniform value is cubed here: u = 0.5 gives 0.125 * 2000 = word 250, so half of all
        // picks fall on the first 250 words. As u stays below 1, the index stays below 2000. The
        // word is a copy, so capitalising it leaves the vocabulary in lower case.
        std::string word = words[size_t(u * u * u * words.size())];
        if (sentenceStart)
            word[0] = char(word[0] - 'a' + 'A');
        out.insert(out.end(), word.begin(), word.end());
        unsigned end = random.Next() % 16;
        sentenceStart = end == 0;
        const char* tail = end == 0 ? ". " : end == 1 ? ", " : end == 2 ? ".\n" : " ";
        // Both full stops, with a space or with a line break, start a new sentence; a comma does
        // not.
        sentenceStart = end == 0 || end == 2;
        out.insert(out.end(), tail, tail + std::strlen(tail));
    }
    // The last word usually runs past the limit; the cut gives the exact size that Report assumes
    // for each corpus.
    out.resize(CORPUS_BYTES);
    return out;
}

// 48-byte records of a game's content files: id, kind, a position drifting by small
// steps, a heading, hit points, a name from a short list and zero padding.
Bytes MakeRecords() {
    static const char* const names[] = {"Guard",  "Wolf", "Merchant", "Bandit", "Priestess",
                                        "Archer", "Crow", "Smith",    "Hermit", "Boar"};
    Lcg random{2};
    Bytes out;
    float x = 1000.0f, y = 2000.0f, z = 50.0f;
    // 48 does not divide the corpus size: 21,845 whole records fill 1,048,560 bytes, and the next
    // one is cut to its first 16.
    for (uint32_t id = 1; out.size() < CORPUS_BYTES; ++id) {
        // Zeroed for each record, so the bytes after the name are padding and nothing of the
        // previous name remains.
        uint8_t record[48] = {};
        // The draw becomes an int before 100 is taken off, as an unsigned difference would wrap.
        // Steps run from -25 to 24.75, so neighbouring records hold similar positions.
        x += float(int(random.Next() % 200) - 100) * 0.25f;
        y += float(int(random.Next() % 200) - 100) * 0.25f;
        z += float(int(random.Next() % 20) - 10) * 0.125f;
        float heading = float(random.Next() % 360);
        uint32_t kind = random.Next() % 12;
        uint32_t hp = 100 * (1 + random.Next() % 5);
        std::memcpy(record + 0, &id, 4);
        std::memcpy(record + 4, &kind, 4);
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        std::memcpy(record + 16, &z, 4);
        std::memcpy(record + 20, &heading, 4);
        std::memcpy(record + 24, &hp, 4);
        const char* name = names[random.Next() % 10];
        // Copied without its terminator; the longest name has 9 characters and the field has 20
        // bytes, so zeros follow it.
        std::memcpy(record + 28, name, std::strlen(name));
        out.insert(out.end(), record, record + sizeof(record));
    }
    out.resize(CORPUS_BYTES);
    return out;
}

Bytes MakeRandom() {
    Lcg random{3};
    Bytes out(CORPUS_BYTES);
    for (uint8_t& byte : out)
        byte = uint8_t(random.Next());
    return out;
}

// The first call builds all three corpora, whichever is asked for. Both benchmarks call this ahead
// of their timed loops, so generation is never measured. Any index other than 0 or 1 selects the
// random bytes.
const Bytes& Corpus(int which) {
    static const Bytes s_text = MakeText();
    static const Bytes s_records = MakeRecords();
    static const Bytes s_random = MakeRandom();
    return which == 0 ? s_text : which == 1 ? s_records : s_random;
}

Bytes CmpPack(const Bytes& source) {
    Bytes out(source.size());
    uint32_t bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()), nullptr, 0, 0);
    out.resize(bytes);
    return out;
}

// The output must already have the expanded size, because its size is what the decoder is given.
bool CmpUnpack(const Bytes& stream, Bytes* output) {
    return CmpDecompress(output->data(), uint32_t(output->size()), stream.data(),
                         uint32_t(stream.size()), nullptr, 0);
}

Bytes ZlibPack(const Bytes& source) {
    z_stream z = {};
    // Negative window bits select raw deflate with a 32 KB window and no header or checksum;
    // ZlibUnpack has to pass the same value.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound is the worst case for this stream's settings, so it is asked for after the init,
    // and a single Z_FINISH call can then complete the stream.
    Bytes out(deflateBound(&z, uLong(source.size())));
    z.next_in = const_cast<Bytef*>(source.data());
    z.avail_in = uInt(source.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool ZlibUnpack(const Bytes& stream, Bytes* output) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = output->data();
    z.avail_out = uInt(output->size());
    int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // The end of the stream alone is not enough: a stream that expands to fewer bytes than the
    // buffer holds also counts as a failure.
    return result == Z_STREAM_END && z.total_out == output->size();
}

void Report(benchmark::State& state, double cmpSeconds, double zlibSeconds, size_t cmpBytes,
            size_t zlibBytes) {
    const double megabytes = double(state.iterations()) * double(CORPUS_BYTES) / 1e6;
    state.counters["cmp_MBps"] = megabytes / cmpSeconds;
    state.counters["zlib_MBps"] = megabytes / zlibSeconds;
    // Both codecs handle the same megabytes, so the speed ratio reduces to the inverse ratio of
    // times: 2 s against zlib's 3 s gives 1.5.
    state.counters["speed_vs_zlib"] = zlibSeconds / cmpSeconds;
    state.counters["cmp_ratio"] = double(cmpBytes) / double(CORPUS_BYTES);
    state.counters["zlib_ratio"] = double(zlibBytes) / double(CORPUS_BYTES);
    state.counters["size_vs_zlib"] = double(cmpBytes) / double(zlibBytes);
}

void BM_Compress(benchmark::State& state) {
    const Bytes& source = Corpus(int(state.range(0)));
    size_t cmpBytes = 0, zlibBytes = 0;
    double cmpSeconds = 0, zlibSeconds = 0;
    // The framework's own time covers both codecs together, so each is summed separately here,
    // with the middle reading ending one and starting the other. Allocating and freeing the packed
    // buffers counts for both.
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        cmpBytes = CmpPack(source).size();
        Clock::time_point middle = Clock::now();
        zlibBytes = ZlibPack(source).size();
        Clock::time_point end = Clock::now();
        cmpSeconds += std::chrono::duration<double>(middle - start).count();
        zlibSeconds += std::chrono::duration<double>(end - middle).count();
    }
    Report(state, cmpSeconds, zlibSeconds, cmpBytes, zlibBytes);
}

void BM_Decompress(benchmark::State& state) {
    const Bytes& source = Corpus(int(state.range(0)));
    const Bytes cmpStream = CmpPack(source);
    const Bytes zlibStream = ZlibPack(source);
    Bytes output(source.size());
    // Both codecs must restore the source before anything is timed; the loop below does not check
    // their results.
    if (!CmpUnpack(cmpStream, &output) || output != source || !ZlibUnpack(zlibStream, &output) ||
        output != source) {
        state.SkipWithError("a round trip failed");
        return;
    }
    // The streams and the output buffer are made beforehand and reused, so unlike in BM_Compress
    // the output allocation is not part of the times.
    double cmpSeconds = 0, zlibSeconds = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(CmpUnpack(cmpStream, &output));
        Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(ZlibUnpack(zlibStream, &output));
        Clock::time_point end = Clock::now();
        cmpSeconds += std::chrono::duration<double>(middle - start).count();
        zlibSeconds += std::chrono::duration<double>(end - middle).count();
    }
    Report(state, cmpSeconds, zlibSeconds, cmpStream.size(), zlibStream.size());
}

// Shared by both registrations, so compression and decompression run over the same three corpora;
// the argument reaches them as state.range(0).
void Corpora(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("corpus")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}

} // namespace

// corpus 0: text, 1: game records, 2: random bytes
BENCHMARK(BM_Compress)->Apply(Corpora);
BENCHMARK(BM_Decompress)->Apply(Corpora);
