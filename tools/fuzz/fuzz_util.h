// Small helpers shared by the fuzz targets and their seed writers.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
