// Coded text. BM_TextDecodeCached decodes a string whose strings are all cached (one
// segment with a number, a nested name and an English article) against BM_SnprintfSameText,
// which writes the same finished text with snprintf: compare their items_per_second.
// BM_TextLoadFile reads one 1024-string file from the archive into the cache.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/exetime.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "strfile.h"

namespace {

// Times the decoding of coded strings, with snprintf as the yardstick. StringFilePath builds one
// archive per process, and BeginContext makes a property context whose language 0 reads from it.
// The cached benchmark keeps one context for its whole loop, while the loading one makes and
// destroys a context in each iteration so that the file is read anew.
constexpr uint32_t BENCH_FILE_ID = 700;
constexpr unsigned BENCH_STRINGS = 1024;

void NoDownload(uint32_t) {}

// A fresh archive holding one string file of 1024 texts, the default archive from then on.
const char16_t* StringFilePath() {
    static char16_t s_path[FILE_ID_PATH_CHARS];
    // The initialiser of a static runs once, so later calls skip the building and return the same
    // path.
    static const bool s_ready = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string host = std::string(tmp ? tmp : "/tmp") + "/hv-text-bench.dat";
        // Removes what an earlier run left, so the archive starts empty.
        std::remove(host.c_str());
        char16_t archivePath[MAX_PATH];
        OsPathFromPosix(archivePath, MAX_PATH, host.c_str());
        HArchive archive =
            FileOpenArchive(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive)
            std::abort();
        // Must come before FileOpenId, which is given a file id but no archive.
        FileSetDefaultArchive(archive);
        StrFileSpec spec;
        spec.texts.push_back({u"You see [an] %str1% with %num1% coin[s]."});
        spec.texts.push_back({u"orb"});
        // The letter varies with the index: 2 gives C, and 1023 gives J because 1023 % 26 is 9.
        for (unsigned i = 2; i < BENCH_STRINGS; ++i)
            spec.texts.push_back({u"Text number " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                  u" of the bench, [the] %str1% and %num1%."});
        std::vector<uint8_t> bytes;
        StrFileBuild(spec, &bytes, nullptr);
        HFile file = FileOpenId(BENCH_FILE_ID, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        FileIdToPath(BENCH_FILE_ID, s_path);
        return true;
    }();
    (void)s_ready;
    return s_path;
}

// A context of its own with the bench's string file as language 0.
PropContext* BeginContext() {
    static const char16_t* s_files[1];
    s_files[0] = StringFilePath();
    TextRegisterSlot();
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    TextSetDownloadFunc(NoDownload, BENCH_STRINGS);
    TextSetLanguageFiles(0, 1, s_files);
    return context;
}

void EndContext(PropContext* context) {
    // Unset first, so that the current context is never a destroyed one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

// Adds to the total behind param instead of replacing it, so one counter can serve a whole loop.
void CountChars(void* param, const char16_t* text) {
    *static_cast<size_t*>(param) += StrLen(text);
}

void BM_TextDecodeCached(benchmark::State& state) {
    PropContext* context = BeginContext();
    // String 0 with string 1, "orb", nested as %str1% and 1234 as %num1%.
    const char16_t* built = TextEncodeParams(0, 10, TextEncode(1), 1, 1234u, 0);
    const std::u16string coded(built, StrLen(built) + 1);
    size_t chars = 0;
    TextDecode(coded.c_str(), CountChars, &chars); // loads the file
    // Checked before the loop, while chars still holds the length of a single decode, 32
    // characters.
    if (chars != std::u16string(u"You see an orb with 1,234 coins.").size())
        state.SkipWithError("the decoded text is not the expected one");
    for (auto _ : state) {
        TextDecode(coded.c_str(), CountChars, &chars);
        TextRecycleBuffers();
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(int64_t(state.iterations()));
    EndContext(context);
}

void BM_SnprintfSameText(benchmark::State& state) {
    char buffer[256];
    const char* name = "orb";
    unsigned value = 1234;
    for (auto _ : state) {
        // Hides both values from the optimiser, so the formatting cannot be worked out ahead of
        // the loop.
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(value);
        // 1234 splits into 1 and 234, printed as "1,234"; %03u keeps the zeros of a group such as
        // 005.
        const int n = std::snprintf(buffer, sizeof(buffer), "You see %s %s with %u,%03u coin%s.",
                                    "an", name, value / 1000, value % 1000, value == 1 ? "" : "s");
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TextLoadFile(benchmark::State& state) {
    // Builds the archive here, outside the timed loop.
    StringFilePath();
    size_t chars = 0;
    for (auto _ : state) {
        PropContext* context = BeginContext();
        // Asking for the last string, 1023, makes the new context load the file; the context's
        // setup and teardown are timed too.
        TextDecode(TextEncode(BENCH_STRINGS - 1), CountChars, &chars);
        EndContext(context);
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(int64_t(state.iterations() * BENCH_STRINGS));
}

} // namespace

BENCHMARK(BM_TextDecodeCached);
BENCHMARK(BM_SnprintfSameText);
BENCHMARK(BM_TextLoadFile)->Unit(benchmark::kMicrosecond);
