// libFuzzer target for the command-line parser with response files. The input is UTF-16
// split at each unit 0xFFFF: the command line, then the contents of the response files
// "r1" and "r2" in a scratch folder that is the working folder while the input runs, which
// the command line and the files may name as @r1 and @r2. Every parse must end, and a
// string value read back must be a terminated string.
#include "base/os/win32/oscmd.h"

#include "fuzz_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char TARGET[] = "cmdline_fuzz";

enum : uint32_t { ID_A = 1, ID_B, ID_N, ID_U, ID_F, ID_LOG, ID_POS };

const CmdArgDef s_defs[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL, u"a", ID_A},
    {CMD_KIND_SWITCH | CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_TRUE, u"b", ID_B},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, u"n", ID_N},
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED | CMD_FLAG_CASE_SENSITIVE, u"U", ID_U},
    {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, u"f", ID_F},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"log", ID_LOG},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_POS},
};

bool AcceptExtra(const char16_t*, void*) {
    return true;
}

void CheckMessage(const char16_t* message, unsigned code, const char16_t*, const char16_t*, void*) {
    if (!message || code > CMD_ERROR_TOO_MANY)
        FuzzFail(TARGET, "an error without a message or with an unknown code");
}

void WriteFile(const char* name, const std::u16string& text) {
    FILE* out = std::fopen(name, "wb");
    if (!out)
        FuzzFail(TARGET, "cannot write a response file");
    std::fwrite(text.data(), 2, text.size(), out);
    std::fclose(out);
}

char s_scratch[] = "/tmp/cmdline_fuzz.XXXXXX";
char s_home[4096];

} // namespace

// The fuzzer's own paths stay relative to the folder it was started in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!mkdtemp(s_scratch) || !getcwd(s_home, sizeof(s_home)))
        FuzzFail(TARGET, "no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::vector<std::u16string> parts(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(input[i] | input[i + 1] << 8);
        if (unit == 0xFFFF && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += unit;
    }
    parts.resize(3);
    if (chdir(s_scratch) != 0)
        FuzzFail(TARGET, "cannot enter the scratch folder");
    WriteFile("r1", parts[1]);
    WriteFile("r2", parts[2]);
    const std::u16string line(parts[0].c_str()); // up to its first zero unit

    HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    const bool extras = !parts[0].empty() && (parts[0][0] & 1);
    CmdParse(parser, extras ? AcceptExtra : nullptr, CheckMessage, line.c_str(), nullptr);
    for (uint32_t id : {ID_LOG, ID_POS}) {
        if (const char16_t* text = reinterpret_cast<const char16_t*>(CmdGetValue(parser, id))) {
            size_t chars = 0;
            while (text[chars])
                ++chars;
        }
    }
    for (uint32_t id : {ID_A, ID_B, ID_N, ID_U, ID_F})
        CmdGetValue(parser, id);
    HandleClose(parser);
    if (chdir(s_home) != 0)
        FuzzFail(TARGET, "cannot return to the working folder");
    return 0;
}
