// Skill template codes: a batch of random valid templates encoded to their text and decoded
// back, against coreutils' base64 encoding the same template bytes and decoding them again.
// base64 runs as its own program (two runs of the command on files, through the shell), so
// the batch is large enough that its start-up does not decide the ratio alone; the ratio is
// reported per run of the whole batch either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/services/bitio.h"
#include "bench/benchpair.h"
#include "hv/account/accttemplate.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"

namespace {

constexpr unsigned BATCH = 20000;

uint32_t PlayerSkillOf(uint32_t profession, unsigned nth) {
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const ConstSkillRow& row = *ConstSkillGet(skill);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession && nth-- == 0)
            return skill;
    }
    return 0;
}

AccountTemplateDataSkill RandomTemplate(std::mt19937& random) {
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1 + pick(10);
    data.profSecondary = pick(11);
    std::vector<uint32_t> attribs;
    for (uint32_t id = 0; id < CONST_ATTRIBS; ++id) {
        const uint32_t profession = ConstAttribGetProfession(id);
        const bool own = profession == data.profPrimary ||
                         (profession == data.profSecondary && ConstAttribGetKind(id) != 1);
        if (own && profession != 11)
            attribs.push_back(id);
    }
    data.attribCount =
        attribs.empty() ? 0 : pick(std::min<uint32_t>(12, uint32_t(attribs.size()) + 1));
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        data.attrib[i] = attribs[pick(uint32_t(attribs.size()))];
        data.attribValue[i] = pick(13);
    }
    for (uint32_t& skill : data.skill) {
        const uint32_t professions[3] = {0, data.profPrimary, data.profSecondary};
        skill = pick(4) ? PlayerSkillOf(professions[pick(3)], pick(5)) : 0;
    }
    return data;
}

struct Batch {
    std::vector<AccountTemplateDataSkill> templates;
    std::string bytes; // the same templates' bit-packed bytes, back to back
};

const Batch& TheBatch() {
    static const Batch batch = [] {
        Batch made;
        std::mt19937 random(1234);
        for (unsigned i = 0; i < BATCH; ++i) {
            made.templates.push_back(RandomTemplate(random));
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
