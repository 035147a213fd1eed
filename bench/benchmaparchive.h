// A scratch archive of one benchmark, made the default archive while it lives: the map
// benchmarks write the demo map and its files into it by id.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"

class BenchMapArchive {
public:
    ~BenchMapArchive() {
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
    }
    // Opens $TMPDIR/<name>, emptied first; false when it cannot be made.
    bool Open(const char* name) {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
        std::remove(path.c_str());
        char16_t wide[1024];
        StrFromUtf8(wide, path.c_str(), 1024);
        m_archive = FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive)
            return false;
        FileSetDefaultArchive(m_archive);
        return true;
    }
    // A stream of the file id (models keep their container in stream 2).
    static bool Write(uint32_t id, const std::vector<uint8_t>& bytes, unsigned stream = 0) {
        HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        return true;
    }

private:
    HArchive m_archive = nullptr;
};
