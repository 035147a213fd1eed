// Skill template codes: a batch of random valid templates encoded to their text and decoded
// back, against coreutils' base64 encoding the same template bytes and decoding them again.
// base64 runs as its own program (two runs of the command on files, through the shell), so
// the batch is large enough that its start-up does not decide the ratio alone; the ratio is
// reported per run of the whole batch either way.
//
// The template list: 1,000 names (letters with digit runs) sorted with the list's natural
// comparison against std::sort with glibc's strverscmp over the same names in UTF-8 (goal: at
// least 0.5x); and a folder of 1,000 stored templates read by the list (entries made, each one's
// applicability computed, sorted) until its first drawn frame (goal: under 100 ms), drawn
// through the frame core onto the recording back end.
#include <benchmark/benchmark.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/services/bitio.h"
#include "benchpair.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "hv/account/accttemplate.h"
#include "hv/account/accttemplatetest.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr unsigned BATCH = 20000;

struct Batch {
    std::vector<AccountTemplateDataSkill> templates;
    std::string bytes; // the same templates' bit-packed bytes, back to back
};

const Batch& TheBatch() {
    static const Batch batch = [] {
        Batch made;
        std::mt19937 random(1234);
        for (unsigned i = 0; i < BATCH; ++i) {
            made.templates.push_back(accttemplatetest::RandomSkillTemplate(random));
            TArray<uint8_t> bytes;
            CBitWriter writer;
            writer.SetTarget(&bytes);
            TemplateCodeWriteSkill(&writer, made.templates.back());
            writer.Flush();
            made.bytes.append(reinterpret_cast<const char*>(bytes.Ptr()), bytes.Count());
        }
        return made;
    }();
    return batch;
}

void BM_SkillCodes(benchmark::State& state) {
    const Batch& batch = TheBatch();
    const std::string in = "/tmp/hv_template_bench.bin";
    const std::string command =
        "base64 " + in + " > " + in + ".b64 && base64 -d " + in + ".b64 > " + in + ".back";
    if (FILE* file = std::fopen(in.c_str(), "wb")) {
        std::fwrite(batch.bytes.data(), 1, batch.bytes.size(), file);
        std::fclose(file);
    }
    CBenchPair pair;
    unsigned decoded = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
                AccountTemplateDataSkill back;
                for (const AccountTemplateDataSkill& data : batch.templates) {
                    AccountCliTemplateSkillEncode(data, code);
                    decoded += AccountCliTemplateSkillDecode(code, &back, nullptr);
                }
            },
            [&] {
                if (std::system(command.c_str()) != 0)
                    state.SkipWithError("base64 failed");
            });
    }
    benchmark::DoNotOptimize(decoded);
    pair.Report(state, double(batch.bytes.size()), "base64");
    state.counters["templates_per_s"] =
        double(BATCH) * double(state.iterations()) / pair.ProjectSeconds();
    std::remove(in.c_str());
    std::remove((in + ".b64").c_str());
    std::remove((in + ".back").c_str());
}
BENCHMARK(BM_SkillCodes)->Unit(benchmark::kMillisecond)->Iterations(10);

constexpr unsigned NAMES = 1000;

// Names like "Build12", "warrior3b", "Z10x2": letters with one or two digit runs.
std::vector<std::string> Names() {
    std::mt19937 random(99);
    std::vector<std::string> names;
    const char* stems[] = {"Build", "build", "Warrior", "mesmer", "Tank", "Z", "pvp", "Fast"};
    for (unsigned i = 0; i < NAMES; ++i) {
        std::string name = stems[random() % 8];
        name += std::to_string(random() % 200);
        if (random() % 2)
            name += char('a' + random() % 26) + std::to_string(random() % 20);
        names.push_back(name);
    }
    return names;
}

void BM_ListNameSort(benchmark::State& state) {
    const std::vector<std::string> narrow = Names();
    std::vector<std::u16string> wide;
    for (const std::string& n : narrow)
        wide.emplace_back(n.begin(), n.end());
    CBenchPair pair;
    for (auto _ : state) {
        std::vector<std::u16string> ours = wide;
        std::vector<std::string> anchor = narrow;
        pair.Run(
            [&] {
                std::sort(ours.begin(), ours.end(),
                          [](const std::u16string& a, const std::u16string& b) {
                              return CtlTextNaturalCompare(a.c_str(), b.c_str()) < 0;
                          });
            },
            [&] {
                std::sort(anchor.begin(), anchor.end(),
                          [](const std::string& a, const std::string& b) {
                              return strverscmp(a.c_str(), b.c_str()) < 0;
                          });
            });
        benchmark::DoNotOptimize(ours.data());
        benchmark::DoNotOptimize(anchor.data());
    }
    pair.Report(state, 0, "strverscmp");
}
BENCHMARK(BM_ListNameSort);

void RenderStep() {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
}

// A thousand stored skill templates, each read (and its applicability computed) by the list.
void BM_ListFolderOfAThousand(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tplbench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    const std::filesystem::path folder =
        std::filesystem::path(pattern) / "Halvorn" / "Templates" / "Skills";
    std::filesystem::create_directories(folder);
    std::mt19937 random(7);
    const std::vector<std::string> names = Names();
    for (unsigned i = 0; i < NAMES; ++i) {
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountCliTemplateSkillEncode(accttemplatetest::RandomSkillTemplate(random), code);
        std::ofstream(folder / (names[i] + "_" + std::to_string(i) + ".txt"))
            << std::string(code, code + std::char_traits<char16_t>::length(code));
    }
    ImgStartup();
    RecStart(RecProfile());
    RecSetCountOnly(true);
    HandleRec* device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    FrameDrawSetDevice(device);
    IFrameResetForTests();
    IFrameSystemStart(1024, 768);
    double worst = 0;
    for (auto _ : state) {
        AccountCliResetForTest();
        const auto start = std::chrono::steady_clock::now();
        const uint32_t list = FrameCreate(0, 0, 1, TemplatesListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {300, 600});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TARGET, reinterpret_cast<const void*>(uintptr_t(10)),
                     nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE,
                     reinterpret_cast<const void*>(uintptr_t(ACCOUNT_TEMPLATE_TYPE_SKILL)),
                     nullptr);
        RenderStep();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        FrameDestroy(list);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["goal_ms"] = 100;
    IFrameResetForTests();
    FrameDrawSetDevice(nullptr);
    HandleClose(device);
    RecStop();
    AccountCliResetForTest();
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ListFolderOfAThousand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
