// Shared pieces of the archive tests: a model of what an archive should hold (ids naming
// stored files of numbered streams), readers that check an archive container against it,
// and small writers that patch a container's bytes with valid CRCs, for damage fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/file/exearchivemem.h"
#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"

namespace ArchiveTest {

using Bytes = std::vector<uint8_t>;
using StreamMap = std::map<unsigned, Bytes>;
using Snapshot = std::map<uint32_t, StreamMap>; // id -> its file's streams

// Deterministic, poorly compressible bytes.
inline Bytes Pattern(uint32_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 12345;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345;
        bytes[i] = uint8_t(x >> 23);
    }
    return bytes;
}

// Bytes that compress well: short runs of a few symbols.
inline Bytes Compressible(uint32_t size, uint32_t seed) {
    Bytes bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("abcabcabd"[(i / 7 + seed) % 9]);
    return bytes;
}

// What the archive should hold: linked ids share one file object.
class Model {
public:
    void Write(uint32_t id, unsigned stream, const Bytes& data) {
        auto& file = m_ids[id];
        if (!file)
            file = std::make_shared<StreamMap>();
        (*file)[stream] = data;
    }
    void Link(uint32_t link, uint32_t existing) {
        if (m_ids.count(existing))
            m_ids[link] = m_ids[existing];
    }
    void Delete(uint32_t id) { m_ids.erase(id); }
    Snapshot Snap() const {
        Snapshot snap;
        for (const auto& [id, file] : m_ids)
            snap[id] = *file;
        return snap;
    }

private:
    std::map<uint32_t, std::shared_ptr<StreamMap>> m_ids;
};

// Reads one stream through the container and checks it against its stored CRC.
inline bool ReadMgrStream(CArchiveMemFile& file, uint32_t id, unsigned stream, Bytes* out) {
    uint32_t index;
    uint32_t size;
    uint32_t extra;
    if (!ArchiveGetReadInfo(file.Mgr(), id, stream, &index, &size, &extra))
        return false;
    out->assign(size, 0);
    uint32_t crc = 0;
    ArchiveReadStream(file.Mgr(), index, out->data(), &crc);
    file.Pump();
    return Crc32(0, out->data(), size) == crc;
}

// Every id of the universe holds exactly the expected streams and bytes.
inline void ExpectMgrContent(CArchiveMemFile& file, const Snapshot& expected,
                             const std::set<uint32_t>& universe, const std::string& where) {
    for (uint32_t id : universe) {
        const auto it = expected.find(id);
        for (unsigned stream = 0; stream < 256; ++stream) {
            const bool want = it != expected.end() && it->second.count(stream);
            Bytes got;
            const bool have = ReadMgrStream(file, id, stream, &got);
            if (!want) {
                EXPECT_EQ(ArchiveFindStream(file.Mgr(), id, stream), 0u)
                    << where << ": id " << id << " stream " << stream << " should be absent";
                continue;
            }
            ASSERT_TRUE(have) << where << ": id " << id << " stream " << stream
                              << " is missing or fails its CRC";
            EXPECT_TRUE(got == it->second.at(stream))
                << where << ": id " << id << " stream " << stream << " holds other bytes";
        }
    }
}

// Fixture writers: patch the committed MFT or directory of a container image in place and
// make every CRC that covers them valid again.
struct MftView {
    uint64_t offset;
    uint32_t size;
};

inline MftView HeaderMft(const Bytes& disk) {
    return {LoadU64(disk.data() + 16), LoadU32(disk.data() + 24)};
}

inline void FixMftCrc(Bytes& disk, MftView mft) {
    uint8_t* bytes = disk.data() + mft.offset;
    uint32_t crc = Crc32(0, bytes, 72);
    crc = Crc32(crc, bytes + 96, mft.size - 96);
    StoreU32(bytes + 72 + 20, crc);
}

template <class F> void PatchEntry(Bytes& disk, MftView mft, uint32_t index, F change) {
    uint8_t* bytes = disk.data() + mft.offset + index * MFT_ENTRY_SIZE;
    MftEntry entry;
    MftEntryLoad(&entry, bytes);
    change(entry);
    MftEntryStore(entry, bytes);
    FixMftCrc(disk, mft);
}

template <class F> void PatchDirectory(Bytes& disk, MftView mft, F change) {
    MftEntry dir;
    MftEntryLoad(&dir, disk.data() + mft.offset + INDEX_DIRECTORY * MFT_ENTRY_SIZE);
    std::vector<DirSlot> slots(dir.size / DIR_SLOT_SIZE);
    uint8_t* bytes = disk.data() + dir.offset;
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = {LoadU32(bytes + i * 8), LoadU32(bytes + i * 8 + 4)};
    change(slots);
    for (size_t i = 0; i < slots.size(); ++i) {
        StoreU32(bytes + i * 8, slots[i].fileId);
        StoreU32(bytes + i * 8 + 4, slots[i].mftIndex);
    }
    const uint32_t crc = Crc32(0, bytes, dir.size);
    PatchEntry(disk, mft, INDEX_DIRECTORY, [&](MftEntry& e) { e.crc = crc; });
}

// Index of the first entry of a stored file, from the committed directory.
inline uint32_t EntryOfId(const Bytes& disk, MftView mft, uint32_t id) {
    MftEntry dir;
    MftEntryLoad(&dir, disk.data() + mft.offset + INDEX_DIRECTORY * MFT_ENTRY_SIZE);
    for (uint32_t i = 0; i < dir.size / DIR_SLOT_SIZE; ++i) {
        if (LoadU32(disk.data() + dir.offset + i * 8) == id)
            return LoadU32(disk.data() + dir.offset + i * 8 + 4);
    }
    return 0;
}

inline MftEntry EntryAt(const Bytes& disk, MftView mft, uint32_t index) {
    MftEntry entry;
    MftEntryLoad(&entry, disk.data() + mft.offset + index * MFT_ENTRY_SIZE);
    return entry;
}

inline Bytes DiskOf(CArchiveMemFile& file) {
    return Bytes(file.Disk().Ptr(), file.Disk().Ptr() + file.Disk().Count());
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() : m_queue(LogQueueOpen(0)) {}
    ~LogCapture() { LogQueueClose(m_queue); }
    bool Saw(const std::u16string& text) {
        Drain();
        for (const auto& line : m_lines) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }

private:
    void Drain() {
        int severity;
        while (const char16_t* line = LogQueuePop(m_queue, &severity))
            m_lines.emplace_back(line);
    }
    LogQueue* m_queue;
    std::vector<std::u16string> m_lines;
};

} // namespace ArchiveTest
