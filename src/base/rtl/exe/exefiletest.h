// Helpers for the file-layer tests: a folder of the test's own and full paths into it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "base/os/win32/ospath.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"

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

// A fresh archive in the test's folder, the default archive until Close. Each Open takes a
// name of its own: the file layer hands out an archive still open under the same path (a
// load in flight may hold the last test's archive a little longer), so a reused name could
// show one test the files of the one before.
struct TestDefaultArchive {
    bool Open(const TestFiles& files, const std::string& name) {
        static unsigned s_opened = 0;
        const std::string unique = std::to_string(++s_opened) + "." + name;
        std::remove(files.Host(unique.c_str()).c_str());
        path = files.Path(unique.c_str());
        archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(archive);
        return archive != nullptr;
    }
    void Close() {
        FileSetDefaultArchive(nullptr);
        if (archive)
            HandleClose(archive);
        archive = nullptr;
    }
    HArchive archive = nullptr;
    std::u16string path; // of the last Open, to open the same archive otherwise
};
