// Test kit: map containers and chunk bodies written field by field with the container writer,
// and a fresh data archive as the default one.
#pragma once

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/map/mapapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace maptest {

using Bytes = std::vector<uint8_t>;

// The old size is kept as an offset, not a pointer, because resize may move the bytes.
inline void PutU32(Bytes* out, uint32_t value) {
    size_t at = out->size();
    out->resize(at + 4);
    StoreU32(out->data() + at, value);
}
// Low byte first, so 0x1234 is stored as 34 12.
inline void PutU16(Bytes* out, uint16_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}
// Each colour channel of a 0xAARRGGBB pixel within the allowance of the colour's.
inline bool PixelNear(uint32_t pixel, uint32_t colour, int allowance) {
    // Shifts 0, 8 and 16 cover blue, green and red; alpha at 24 is left out.
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int(pixel >> shift & 0xFF), b = int(colour >> shift & 0xFF);
        // A difference equal to the allowance still passes: with 24, 0x30 matches 0x48 but not
        // 0x49.
        if ((a > b ? a - b : b - a) > allowance)
            return false;
    }
    return true;
}

inline void PutF32(Bytes* out, float value) {
    size_t at = out->size();
    out->resize(at + 4);
    StoreF32(out->data() + at, value);
}

// The version can be overridden to write a header that the loader should refuse.
inline Bytes HeaderBody(uint32_t version = MAP_HEADER_VERSION) {
    Bytes body;
    PutU32(&body, MAP_HEADER_MAGIC);
    PutU32(&body, version);
    return body;
}

// Fields are packed without padding: the one-byte version puts the rectangle at offset 5, and the
// whole body is 4 + 1 + 16 + 4 + 16 = 41 bytes.
inline Bytes ParamsBody(const float rect[4], uint32_t flags, const uint32_t guid[4]) {
    Bytes body;
    PutU32(&body, MAP_PARAMS_MAGIC);
    body.push_back(MAP_PARAMS_VERSION);
    for (int i = 0; i < 4; ++i)
        PutF32(&body, rect[i]);
    PutU32(&body, flags);
    for (int i = 0; i < 4; ++i)
        PutU32(&body, guid[i]);
    return body;
}

// Each name is UTF-16 with a closing zero and there is no count, so the body's length marks the
// end of the list. One name of two letters gives 5 + 6 = 11 bytes.
inline Bytes DepsBody(const std::vector<std::u16string>& names,
                      uint32_t signature = MAP_DEPS_SIGNATURE) {
    Bytes body;
    PutU32(&body, signature);
    body.push_back(MAP_DEPS_VERSION);
    for (const std::u16string& name : names) {
        for (char16_t c : name)
            PutU16(&body, c);
        PutU16(&body, 0);
    }
    return body;
}

// A map container: chunk id -> body, saved in the order given.
struct Container {
    unsigned type = 3;
    std::vector<std::pair<uint32_t, Bytes>> chunks;

    // Nothing is merged or sorted, so a test can write chunks in an unusual order.
    void Add(uint32_t chunkType, uint32_t stage, const Bytes& body, uint32_t part = MAP_PART_DATA) {
        chunks.push_back({MapChunkId(chunkType, part, stage), body});
    }
    Bytes Save() const {
        HRiff riff = RiffCreate(type);
        for (const auto& chunk : chunks) {
            // The array belongs to the riff and is filled only between the begin and end calls for
            // the same id.
            TArray<uint8_t>* out = RiffChunkBeginWrite(riff, chunk.first);
            out->Append(chunk.second.data(), uint32_t(chunk.second.size()));
            RiffChunkEndWrite(riff, chunk.first);
        }
        TArray<uint8_t> bytes;
        RiffSave(riff, &bytes);
        // The bytes are already copied out by RiffSave, so the handle can go before they are
        // returned.
        HandleClose(riff);
        return Bytes(bytes.begin(), bytes.end());
    }
};

// The smallest client map that loads: Header and Map Parameters of one stage.
inline Container MinimalMap(uint32_t stage, const float rect[4] = nullptr, uint32_t flags = 0) {
    static const float defaultRect[4] = {-3072, -3072, 3072, 3072};
    const uint32_t guid[4] = {1, 2, 3, 4};
    Container map;
    map.Add(MAP_CHUNK_HEADER, stage, HeaderBody());
    map.Add(MAP_CHUNK_PARAMS, stage, ParamsBody(rect ? rect : defaultRect, flags, guid));
    return map;
}

// Every chunk in one container: id -> body.
inline std::map<uint32_t, Bytes> Chunks(const TArray<uint8_t>& file) {
    // Steps over the file header, then from chunk to chunk: four bytes of id, four of size, then
    // the body, with no padding. A body of 6 bytes moves on by 14. Fewer than 8 bytes left end the
    // walk, and a repeated id keeps the last body.
    std::map<uint32_t, Bytes> chunks;
    const uint8_t* at = file.Ptr() + RIFF_HEADER_BYTES;
    const uint8_t* end = file.Ptr() + file.Count();
    while (end - at >= 8) {
        uint32_t size = LoadU32(at + 4);
        chunks[LoadU32(at)] = Bytes(at + 8, at + 8 + size);
        at += 8 + size;
    }
    return chunks;
}

// A new archive file as the default archive for one test, over another fixture when the test
// needs that one's setting too.
template <class Base = ::testing::Test> class ArchiveTestOver : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        OpenArchive(FILE_OPEN_READ | FILE_OPEN_WRITE, true);
    }
    // The archive closes before the base fixture's own teardown, the reverse of SetUp.
    void TearDown() override {
        CloseArchive();
        Base::TearDown();
    }

    // The file is named after the running test, so a test can close the archive and open it again
    // with fresh false to see what was kept. HV_TEST_DIR replaces /tmp as the folder.
    void OpenArchive(unsigned flags, bool fresh) {
        const char* dir = std::getenv("HV_TEST_DIR");
        std::string name = std::string(dir ? dir : "/tmp") + "/map_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
        // Removes what an earlier run of the same test left; a missing file is no error here.
        if (fresh)
            std::remove(name.c_str());
        char16_t path[1024];
        StrFromUtf8(path, name.c_str(), 1024);
        unsigned error = 0;
        m_archive = FileOpenArchive(path, flags, &error, nullptr);
        ASSERT_TRUE(m_archive) << "error " << error;
        FileSetDefaultArchive(m_archive);
    }
    void CloseArchive() {
        // The default is cleared first, so it does not refer to a closed archive. Setting
        // m_archive to null allows a second call, as when a test closes the archive itself before
        // TearDown does.
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        m_archive = nullptr;
    }
    // The null archive means the default one, so OpenArchive must have succeeded. The ASSERT ends
    // only this helper; the calling test goes on.
    void WriteStream(uint32_t id, unsigned stream, const Bytes& bytes) {
        HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // A missing stream and an empty one both come back as no bytes.
    Bytes ReadStream(uint32_t id, unsigned stream) {
        HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const uint8_t* data = FileLock(file, &bytes);
        // Copied while the lock is held, as the pointer is given back just below.
        Bytes out(data, data + bytes);
        if (data)
            FileUnlock(file, data);
        HandleClose(file);
        return out;
    }

    HArchive m_archive = nullptr;
};

using ArchiveTest = ArchiveTestOver<>;

} // namespace maptest
