// For file tests: a folder of the test's own under HV_TEST_DIR (else /tmp), with its files'
// paths in both grammars and whole-file reads and writes through the host.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "base/os/win32/ospath.h"

struct TestFiles {
    explicit TestFiles(const char* name) {
        const char* base = std::getenv("HV_TEST_DIR");
        host = std::string(base ? base : "/tmp") + "/" + name;
        mkdir(host.c_str(), 0777);
    }
    std::string Host(const char* file) const { return host + "/" + file; }
    // The full path in the program's grammar.
    std::u16string Path(const char* file) const {
        char16_t path[MAX_PATH];
        OsPathFromPosix(path, MAX_PATH, Host(file).c_str());
        return path;
    }
    void Put(const char* file, const std::string& bytes) const {
        std::ofstream(Host(file), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Get(const char* file) const {
        std::ifstream in(Host(file), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string host;
};
