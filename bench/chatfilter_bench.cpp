// The chat word filter over 10,000 chat lines with a 200-entry "ChatFilter.ini" of whole
// words, against grep -c -i -F -w -f over the same words and lines as a whole process (so
// the anchor pays for its start, the project for nothing but the check). Both must count
// the same lines; the ratio is project speed / anchor speed in lines per second.
#include "benchpair.h"
#include "hv/chat/ctapi.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int WORDS = 200;
constexpr int LINES = 10000;

// Letters only, so grep's word characters and the filter's word edges agree.
std::string Word(uint32_t n) {
    std::string word = "w";
    for (int i = 0; i < 5; ++i, n /= 26)
        word.push_back(char('a' + n % 26));
    return word;
}

struct Fixture {
    std::filesystem::path root;
    std::string wordsPath, linesPath;
    std::vector<std::u16string> lines;
};

const Fixture& MakeFixture() {
    static Fixture f = [] {
        Fixture fx;
        fx.root =
            std::filesystem::temp_directory_path() / ("chatfilter-" + std::to_string(getpid()));
        std::filesystem::create_directories(fx.root / "Halvorn");
        setenv("XDG_DATA_HOME", fx.root.c_str(), 1);
        std::u16string ini = u"[ChatFilter]\r\n";
        std::string words;
        for (int i = 0; i < WORDS; ++i) {
            const std::string w = Word(uint32_t(i) * 7919u);
            ini += std::u16string(w.begin(), w.end()) + u"=Censor,Word\r\n";
            words += w + "\n";
        }
        std::ofstream iniFile(fx.root / "Halvorn" / "ChatFilter.ini", std::ios::binary);
        iniFile << "\xFF\xFE";
        for (char16_t c : ini)
            iniFile << char(c & 0xFF) << char(c >> 8);
        fx.wordsPath = (fx.root / "words.txt").string();
        fx.linesPath = (fx.root / "lines.txt").string();
        std::ofstream(fx.wordsPath) << words;
        std::ofstream linesFile(fx.linesPath);
        uint32_t seed = 12345;
        for (int i = 0; i < LINES; ++i) {
            std::string line;
            for (int w = 0; w < 8; ++w) {
                seed = seed * 1103515245u + 12345u;
                // Most words are plain chat; one in 40 is a listed word.
                const uint32_t pick = seed >> 8;
                line += (w ? " " : "") + (pick % 40 == 0 ? Word((pick / 40 % WORDS) * 7919u)
                                                         : Word(pick | 1u << 30));
            }
            linesFile << line << "\n";
            fx.lines.emplace_back(line.begin(), line.end());
        }
        return fx;
    }();
    return f;
}

int ProjectCount(const Fixture& f) {
    int changed = 0;
    std::u16string text;
    for (const std::u16string& line : f.lines) {
        text.assign(line.c_str(), line.size() + 1);
        ChatFilterCheck(text.data(), 0);
        changed += text.compare(0, line.size(), line) != 0;
    }
    return changed;
}

// grep's count of matching lines; -1 when it cannot be run.
int GrepCount(const Fixture& f) {
    const std::string out = (f.root / "count.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {
        "grep", "-c", "-i", "-F", "-w", "-f", f.wordsPath.c_str(), f.linesPath.c_str(), nullptr};
    pid_t child;
    const int spawned =
        posix_spawnp(&child, "grep", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    int count = -1;
    if (FILE* file = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(file, "%d", &count) != 1)
            count = -1;
        std::fclose(file);
    }
    return count;
}

void BM_ChatFilterCheck_vs_grep(benchmark::State& state) {
    const Fixture& f = MakeFixture();
    const int ours = ProjectCount(f);
    const int theirs = GrepCount(f);
    if (theirs < 0) {
        state.SkipWithError("grep did not run");
        return;
    }
    if (ours != theirs) {
        state.SkipWithError("the filter and grep counted different lines");
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { benchmark::DoNotOptimize(ProjectCount(f)); },
                 [&] { benchmark::DoNotOptimize(GrepCount(f)); });
    pair.Report(state, 0, "grep");
    state.counters["hv_lines_per_s"] = LINES / (pair.ProjectSeconds() / double(state.iterations()));
    state.counters["grep_lines_per_s"] =
        LINES / (pair.AnchorSeconds() / double(state.iterations()));
    state.counters["matched_lines"] = ours;
}

} // namespace

BENCHMARK(BM_ChatFilterCheck_vs_grep)->Unit(benchmark::kMillisecond);
