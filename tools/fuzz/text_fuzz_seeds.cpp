// Writes the seed corpus of text_decode_fuzz into the folder given: string files of every
// record form (byte 0 even) and coded strings the encoder builds (byte 0 odd).
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "strfile.h"

namespace {

bool Write(const std::string& folder, const char* name, uint8_t mode,
           const std::vector<uint8_t>& body) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fputc(mode, file);
    std::fwrite(body.data(), 1, body.size(), file);
    return std::fclose(file) == 0;
}

std::vector<uint8_t> WordBytes(const char16_t* coded) {
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < StrLen(coded); ++i) {
        bytes.push_back(uint8_t(coded[i]));
        bytes.push_back(uint8_t(coded[i] >> 8));
    }
    return bytes;
}

std::vector<uint8_t> File(std::vector<StrFileText> texts) {
    StrFileSpec spec;
    spec.stringsPerFile = 16;
    spec.texts = std::move(texts);
    std::vector<uint8_t> bytes;
    StrFileBuild(spec, &bytes, nullptr);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: text_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<StrFileText> damaged(16, StrFileText{u"ok"});
    damaged[15].damage = STRFILE_TRUNCATED;
    const bool written =
        Write(folder, "file_plain", 0,
              File({{u"[the] %str1%"}, {u"gate"}, {u"%num1% sword[s]"}, {u"\u4E00\u4E01"}})) &&
        Write(folder, "file_keyed", 2,
              File({{u""},
                    {u""},
                    {u""},
                    {u""},
                    {u""},
                    {u""},
                    {u""},
                    {u"x", 0x55AA55AA55AA55AAull}})) &&
        Write(folder, "file_damaged", 4, File(damaged)) &&
        Write(folder, "words_nested", 1,
              WordBytes(TextEncodeParams(1, 10, TextEncode(2), 1, 5u, 7, u"a[b]", 0))) &&
        Write(folder, "words_concat", 3,
              WordBytes(TextAppendParams(TextEncode(6), 9, 8, u"n", 2, 70000u, 0))) &&
        Write(folder, "words_refs", 5,
              WordBytes(TextEncodeParams(3, 13, 4u, 11, TextEncode(5), 0)));
    if (!written) {
        std::fprintf(stderr, "text_fuzz_seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
