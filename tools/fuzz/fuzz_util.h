// Small helpers shared by the fuzz targets and their seed writers.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The input read field by field; past its end every byte is 0.
struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    float Float() {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    void Bytes(void* out, size_t count) {
        uint8_t* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = Byte();
    }
    // Up to maxChars characters, none of them a terminator.
    std::u16string Text(uint32_t maxChars) {
        std::u16string text(Byte() % (maxChars + 1), u'a');
        for (char16_t& c : text) {
            const uint8_t b = Byte();
            c = b ? char16_t(b) : u' ';
        }
        return text;
    }
    bool Done() const { return at >= size; }
};

// A broken promise: reported, then the abort the fuzzer records the input for.
[[noreturn]] inline void FuzzFail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// Writes one seed as <root>/<target>/<name>, after a selector byte when selector is not
// negative; false when it could not be written.
inline bool FuzzSeedWrite(const std::string& root, const char* target, const std::string& name,
                          const void* data, size_t bytes, int selector) {
    const std::string folder = root + "/" + target;
    mkdir(root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!out)
        return false;
    if (selector >= 0)
        std::fputc(selector, out);
    std::fwrite(data, 1, bytes, out);
    return std::fclose(out) == 0;
}

// A seed writer's whole run: the corpus root is its one argument; the seeds are written as
// <root>/<target>/<prefix><n>. The exit status: 0 when every seed was written, 2 without the
// root.
inline int FuzzSeedMain(int argc, char** argv, const char* target, const char* prefix,
                        const std::vector<std::string>& seeds) {
    if (argc < 2)
        return 2;
    bool ok = true;
    for (size_t i = 0; i < seeds.size(); ++i)
        ok &= FuzzSeedWrite(argv[1], target, prefix + std::to_string(i), seeds[i].data(),
                            seeds[i].size(), -1);
    return ok ? 0 : 1;
}
