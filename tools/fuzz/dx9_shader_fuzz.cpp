// libFuzzer target for the back end's reading of compiled material shaders: program
// records (input byte 0 even) and whole "DX9S" chunks (odd). Any bytes must be refused or
// read into data whose every index and string the draw code can use as it stands. Seeds are
// written by dx9_shader_fuzz_seeds.
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "fuzz_util.h"

#include <bit>
#include <vector>

namespace {

void Fail(const char* what) {
    FuzzFail("dx9_shader_fuzz", what);
}

void CheckChunk(const DxBinaryData& data, const uint8_t* begin, const uint8_t* end) {
    for (size_t i = 0; i < data.programs.size(); ++i) {
        DxProgram program;
        if (data.programs[i] < begin || data.programs[i] + data.programBytes[i] > end ||
            !IDxProgramRead(data.programs[i], data.programBytes[i], &program))
            Fail("a kept program does not read again inside the chunk");
    }
    for (const DxBinaryTechnique& technique : data.techniques) {
        for (const DxBinaryPass& pass : technique.passes) {
            if (pass.pixelProgram >= data.programs.size() || pass.stages.size() > 7 ||
                pass.coords.size() > 7 || pass.coords.size() != pass.transformMap.size())
                Fail("a pass names what does not exist");
            std::vector<uint32_t> strings;
            IDxShaderBinarySamplers(data, pass, 8, &strings);
            for (size_t s = 0; s < pass.stages.size(); ++s) {
                uint32_t at = strings[1 + s];
                uint32_t words = 1 + static_cast<uint32_t>(std::popcount(strings[at]));
                if (at + words > strings.size())
                    Fail("a sampler string runs past its array");
            }
        }
    }
    IDxShaderBinaryChoose(data, 3, 0xFFFF0300, 0xFFFE0300, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1)
        return 0;
    // An exact-size copy, so the sanitizers see any read past the end.
    std::vector<uint8_t> data(input + 1, input + size);
    if ((input[0] & 1) == 0) {
        DxProgram program;
        if (IDxProgramRead(data.data(), data.size(), &program) &&
            (program.tokens.empty() || program.words.size() != program.names.size()))
            Fail("a program read without tokens or with names unmatched");
        return 0;
    }
    DxBinaryData chunk;
    if (IDxShaderBinaryRead(data.data(), data.size(), &chunk))
        CheckChunk(chunk, data.data(), data.data() + data.size());
    return 0;
}
