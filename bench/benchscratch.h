// A scratch folder of one benchmark run: made unique under $TMPDIR (two runs at once never
// share files) and removed with everything in it when the program ends.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string>& BenchScratchMade() {
    static auto* made = [] {
        auto* list = new std::vector<std::string>;
        std::atexit([] {
            for (const std::string& dir : BenchScratchMade())
                nftw(
                    dir.c_str(),
                    [](const char* path, const struct stat*, int, struct FTW*) {
                        return std::remove(path);
                    },
                    16, FTW_DEPTH | FTW_PHYS);
        });
        return list;
    }();
    return *made;
}

inline std::string BenchScratchDir(const char* name) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base ? base : "/tmp") + "/hv-" + name + "-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    BenchScratchMade().push_back(folder);
    return folder;
}
