// libFuzzer target for the coded text: coded strings and string files both come from
// outside (server messages, archive data). Byte 0 of an input chooses what the rest is:
// even, a string file of 16 records decoded through a set of coded strings the program
// builds; odd, a word array (16-bit little-endian, a 0 appended) handed to TextDecode
// against a fixed string file, as it is and with its references resolved. No input may
// reach an assertion, and every text delivered is either empty or free of control
// characters other than line feed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/win32/ospath.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exetime.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "strfile.h"

namespace {

constexpr unsigned FUZZ_STRINGS = 16;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "text_decode_fuzz: %s\n", what);
    std::abort();
}

struct Paths {
    std::u16string fixed;
    std::u16string input;
    std::string inputHost;
};

std::u16string ProgramPath(const std::string& host) {
    char16_t path[MAX_PATH];
    OsPathFromPosix(path, MAX_PATH, host.c_str());
    return path;
}

void WriteHostFile(const std::string& host, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(host.c_str(), "wb");
    if (!file)
        Fail("cannot write a string file");
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

const Paths& FuzzPaths() {
    static const Paths paths = [] {
        char folder[] = "/tmp/text_decode_fuzz.XXXXXX";
        if (!mkdtemp(folder))
            Fail("no temporary folder");
        Paths p;
        const std::string fixedHost = std::string(folder) + "/fixed";
        p.inputHost = std::string(folder) + "/input";
        StrFileSpec spec;
        spec.stringsPerFile = FUZZ_STRINGS;
        spec.texts = {{u""},
                      {u"[the] %str1% finds %num1% sword[s]."},
                      {u"[an] %str2% [f]axe, %num2%"},
                      {u"[der] [m]Hund[e] <c=#fff>%str1%</c>"},
                      {u"\\[x\\] 100%% [nosep]%num1%"},
                      {u"책[이가] %num3%"},
                      {u"He[f:\"She\"] %str3% [zork]"},
                      {u"keyed", 0x0123456789ABCDEFull},
                      {u"a\tb"},
                      {u"[il] [pm]amici [un"}};
        std::vector<uint8_t> bytes;
        std::string error;
        if (!StrFileBuild(spec, &bytes, &error))
            Fail(error.c_str());
        WriteHostFile(fixedHost, bytes.data(), bytes.size());
        p.fixed = ProgramPath(fixedHost);
        p.input = ProgramPath(p.inputHost);
        return p;
    }();
    return paths;
}

void NoDownload(uint32_t) {}

void CheckText(void* param, const char16_t* text) {
    ++*static_cast<unsigned*>(param);
    for (const char16_t* p = text; *p; ++p) {
        if (*p < 0x20 && *p != 0x0A)
            Fail("a control character was delivered");
    }
}

void DecodeAll(const std::vector<const char16_t*>& coded) {
    unsigned delivered = 0;
    for (const char16_t* c : coded)
        TextDecode(c, CheckText, &delivered);
    for (unsigned i = 0; i < 4; ++i)
        TextUpdate(200);
    TextCancelDecodes(CheckText, &delivered);
    TextRecycleBuffers();
}

// Coded strings the program itself builds, over every record of the file.
void DecodeFile(const uint8_t* data, size_t size, unsigned language) {
    const Paths& paths = FuzzPaths();
    WriteHostFile(paths.inputHost, data, size);
    const char16_t* files[] = {paths.input.c_str()};
    TextSetLanguage(language);
    TextSetLanguageFiles(language, 1, files);
    std::vector<const char16_t*> coded;
    for (uint32_t id = 0; id < FUZZ_STRINGS; ++id) {
        coded.push_back(TextEncode(id));
        coded.push_back(TextEncodeParams(id, 10, TextEncode((id + 1) % FUZZ_STRINGS), 1, 1234567u,
                                         7, u"x[y]", 0));
        static const char16_t keyed[] = {0x0107, 0x8102, 0x8155, 0x1234, 0};
        coded.push_back(keyed);
    }
    DecodeAll(coded);
}

// Reference parameters become names, or empty literals for odd numbers.
const char16_t* ResolveName(uint32_t value) {
    return value & 1 ? nullptr : TextEncodeParams(1, 7, u"Name[1]", 0);
}

void DecodeWords(const uint8_t* data, size_t size, unsigned language) {
    const Paths& paths = FuzzPaths();
    const char16_t* files[] = {paths.fixed.c_str()};
    TextSetLanguage(language);
    TextSetLanguageFiles(language, 1, files);
    std::vector<char16_t> words(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2)
        words[i / 2] = char16_t(LoadU16(data + i));
    // Received strings are resolved as the chat completions do, whether or not they validate.
    DecodeAll({words.data(), TextResolveParams(words.data(), 13, 15, ResolveName)});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    TextRegisterSlot();
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    TextSetDownloadFunc(NoDownload, FUZZ_STRINGS);
    // Bits 1-3 pick the language, so every fix-up language sees the input.
    const unsigned language = (data[0] >> 1) % 6;
    if (data[0] & 1)
        DecodeWords(data + 1, size - 1, language);
    else
        DecodeFile(data + 1, size - 1, language);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
