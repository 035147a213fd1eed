// Skill template codes: a batch of random valid templates encoded to their text and decoded
// back, against coreutils' base64 encoding the same template bytes and decoding them again.
// base64 runs as its own program (two runs of the command on files, through the shell), so
// the batch is large enough that its start-up does not decide the ratio alone; the ratio is
// reported per run of the whole batch either way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/services/bitio.h"
#include "benchpair.h"
#include "hv/account/accttemplate.h"
#include "hv/account/accttemplatetest.h"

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

} // namespace

BENCHMARK_MAIN();
