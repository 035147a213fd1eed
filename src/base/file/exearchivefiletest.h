// Helpers of the tests that run archives on real files through the worker file tasks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "base/file/exearchive.h"
#include "base/file/exearchiveint.h"
#include "base/file/exearchivetest.h"
#include "base/file/exefiletest.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/os/win32/exe/w9x/w9xfault.h"

namespace ArchiveTest {

class ArchiveFileTest : public testing::Test {
protected:
    // A fault plan counts the writes of every file: what an earlier test left in flight
    // must land first.
    void SetUp() override { W9xTaskWaitDrained(); }
    void TearDown() override { W9xFaultClear(); }

    // A file name of this test alone: test processes may run side by side.
    std::string Name(const char* name) const {
        return std::string(name) + "-" + std::to_string(getpid()) + ".dat";
    }
    ExeArchive* Open(const std::string& name, unsigned flags, unsigned* error = nullptr) {
        unsigned ignored;
        return ExeArchiveOpen(m_files.Path(name.c_str()).c_str(), flags, error ? error : &ignored,
                              nullptr);
    }
    // Opens a file that was just released: the worker retires the old connection (and its
    // lock on the file) only after its last task, so until then the file is in use.
    ExeArchive* Reopen(const std::string& name, unsigned flags) {
        unsigned error = 0;
        ExeArchive* archive;
        while (!(archive = Open(name, flags, &error)) && error == FILE_ERROR_IN_USE)
            ExeSleep(1);
        return archive;
    }
    Bytes Load(const std::string& name) const {
        std::ifstream in(m_files.Host(name.c_str()), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void Store(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(m_files.Host(name.c_str()), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void Remove(const std::string& name) const { std::remove(m_files.Host(name.c_str()).c_str()); }

    TestFiles m_files{"exearchive"};
};

inline void Put(ExeArchive* archive, uint32_t id, unsigned stream, const Bytes& data,
                unsigned writeFlags = 0) {
    bool opened = false;
    ExeArchiveWriteStream(archive, id, stream, data.data(), uint32_t(data.size()), writeFlags,
                          &opened);
    ExeArchiveCloseStream(archive, id, stream, &opened);
}

// The stream's content as a reader sees it; nothing when it is missing.
inline std::optional<Bytes> Get(ExeArchive* archive, uint32_t id, unsigned stream) {
    bool opened = false;
    if (!ExeArchiveOpenStream(archive, id, stream, FILE_OPEN_READ, &opened))
        return std::nullopt;
    uint32_t bytes = 0;
    const uint8_t* data = ExeArchiveLockStream(archive, id, stream, &bytes);
    Bytes content(data, data + bytes);
    ExeUnlock(data);
    ExeArchiveCloseStream(archive, id, stream, &opened);
    return content;
}

// The entry of a stream, read under the lock.
inline MftEntry StoredEntry(ExeArchive* archive, uint32_t id, unsigned stream) {
    CCritSectLock lock(ExeFileSection());
    const uint32_t index = ArchiveFindStream(archive->m_archiveMgr, id, stream);
    return index ? archive->m_archiveMgr->entries[index] : MftEntry{};
}

// Every id of the universe holds exactly the expected streams of the given numbers.
inline bool SameContent(ExeArchive* archive, const Snapshot& expected,
                        const std::set<uint32_t>& universe, const std::set<unsigned>& streams) {
    for (uint32_t id : universe) {
        const auto it = expected.find(id);
        for (unsigned stream : streams) {
            const std::optional<Bytes> got = Get(archive, id, stream);
            const bool want = it != expected.end() && it->second.count(stream);
            if (want != got.has_value())
                return false;
            if (want && *got != it->second.at(stream))
                return false;
        }
    }
    return true;
}

} // namespace ArchiveTest
