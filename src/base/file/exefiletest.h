// Helpers for the file-layer tests: the test's folder and a fresh default archive in it.
#pragma once

#include <cstdio>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/osfoldertest.h"
#include "base/rtl/handle.h"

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
