// Test kit of the composite layer: an archive of the test's own holding the composite data
// file and whatever texture and model files a test puts there, the graphics core on the
// recording back end, item data described directly, and level 0 of a texture read back as
// ARGB pixels.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/grimage.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdatatest.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"

namespace cpstest {

inline std::vector<uint8_t> Tga(uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& argb) {
    return CpsDataTga(width, height, argb);
}

// A "DXT5" DDS file of one level, every block one alpha and one 565 colour.
inline std::vector<uint8_t> Dxt5(uint32_t width, uint32_t height, uint8_t alpha, uint16_t color) {
    std::vector<uint8_t> bytes(128, 0);
    auto put = [&bytes](size_t offset, uint32_t value) {
        for (unsigned i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(value >> (8 * i));
    };
    put(0, 0x20534444);                         // "DDS "
    put(4, 124);                                // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    put(12, height);
    put(16, width);
    put(20, width * height); // one byte a pixel
    put(76, 32);             // pixel format size
    put(80, 0x4);            // four-character code
    put(84, 0x35545844);     // "DXT5"
    put(108, 0x1000);        // a texture
    const uint8_t block[16] = {alpha,
                               alpha,
                               0,
                               0,
                               0,
                               0,
                               0,
                               0,
                               uint8_t(color),
                               uint8_t(color >> 8),
                               uint8_t(color),
                               uint8_t(color >> 8),
                               0,
                               0,
                               0,
                               0};
    for (uint32_t i = 0; i < (width / 4) * (height / 4); ++i)
        bytes.insert(bytes.end(), block, block + 16);
    return bytes;
}

// Log lines of a severity that contain a text, counted while the reader lives.
class LogCount {
public:
    LogCount() : m_queue(LogQueueOpen(0)) {}
    ~LogCount() { LogQueueClose(m_queue); }
    unsigned Count(const char* part) {
        Drain();
        unsigned n = 0;
        for (const std::string& line : m_lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

private:
    void Drain() {
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_queue, &severity)) {
            char text[LOG_LINE_CHARS * 3];
            StrToUtf8(text, line, sizeof(text));
            m_lines.push_back(text);
        }
    }
    LogQueue* m_queue;
    std::vector<std::string> m_lines;
};

// Data with the assets of a player composite for each (race, profession) listed: one record
// for each list type, with geometry for both sexes and no textures. Geometry file ids are
// 0x60000 plus the record's id (sex 0) and 0x70000 plus it (sex 1).
constexpr uint32_t ASSET_GEOMETRY = 0x60000;
constexpr uint32_t ASSET_GEOMETRY_SEX1 = 0x70000;
inline CpsDataSpec AssetSpec(const std::vector<std::pair<unsigned, unsigned>>& where) {
    CpsDataSpec spec;
    spec.races = 3;
    spec.lists.resize(CpsDataListIndex(3, 0, 0));
    spec.records.push_back(CompositeRecord{});
    for (auto [race, profession] : where) {
        for (unsigned type : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u}) {
            const uint32_t id = uint32_t(spec.records.size());
            CompositeRecord record{};
            record.file[COMPOSITE_FILE_GEOMETRY] = ASSET_GEOMETRY + id;
            record.file[COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_GEOMETRY] = ASSET_GEOMETRY_SEX1 + id;
            record.word = CpsDataWord(type, profession, 0, record.file);
            spec.records.push_back(record);
            spec.lists[CpsDataListIndex(race, profession, type)].push_back(uint16_t(id));
        }
    }
    return spec;
}

// Appends an item record of a type and profession with its sex-0 geometry; returns its id.
inline uint32_t AddItemRecord(CpsDataSpec* spec, unsigned type, unsigned profession,
                              uint32_t geometry, uint32_t flags = 0) {
    CompositeRecord record{};
    record.file[COMPOSITE_FILE_GEOMETRY] = geometry;
    record.word = CpsDataWord(type, profession, flags, record.file);
    spec->records.push_back(record);
    return uint32_t(spec->records.size() - 1);
}

// Packed appearance bits.
inline uint32_t Appearance(unsigned profession, unsigned race, unsigned sex, int height = 0,
                           unsigned face = 0) {
    return CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearancePack(CHAR_APPEARANCE_RACE, race) |
           CharCliAppearancePack(CHAR_APPEARANCE_SEX, sex) |
           CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, uint32_t(height) & 0xF) |
           CharCliAppearancePack(CHAR_APPEARANCE_FACE, face);
}

class CompositeTest : public cpsdatatest::ArchiveTest {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void SetUp() override {
        ArchiveTest::SetUp();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        // Changes are made at once rather than spread over frames the test does not run.
        GrTextureSetUpdateLimit(0);
        ItemCliReset();
    }
    void TearDown() override {
        CompositeShutdown();
        ItemCliReset();
        if (m_device)
            HandleClose(m_device);
        RecStop();
        ArchiveTest::TearDown();
    }
    void PutFile(uint32_t id, const std::vector<uint8_t>& bytes, unsigned stream = 0) {
        HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    void PutImage(uint32_t id, uint32_t width, uint32_t height, uint32_t argb) {
        PutFile(id, Tga(width, height, std::vector<uint32_t>(width * height, argb)));
    }
    // Item data as message 349 describes it.
    static void Item(uint32_t item, uint32_t fileId, uint32_t type, uint32_t flags,
                     uint16_t dye = ITEM_COLOR_DEFAULT_FIELDS, uint8_t colorMode = 0) {
        ItemCliDescribeBasic(item, fileId, type, colorMode, dye, 0, 0, flags, 0);
    }
    // Level 0 of a texture, every queued change done, as ARGB.
    static std::vector<uint32_t> Pixels(HGrTexture texture, Coord2u* dimsOut = nullptr) {
        CIGrTexture* object = IGrTextureFromHandle(texture);
        IGrTextureProcessPending(object);
        const uint8_t* bits = nullptr;
        uint32_t format = 0;
        Coord2u dims{};
        IGrTexture2d(object)->GetLevel(0, &bits, &format, &dims);
        if (dimsOut)
            *dimsOut = dims;
        std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
        if (!bits)
            return {};
        uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        const uint8_t* source[1] = {bits};
        GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, source, nullptr, format, dims, 1, 0);
        return pixels;
    }

    // A player composite; its model handle is closed at once (the composite keeps its own).
    HandleRec* Player(uint32_t appearance, float* scale = nullptr, uint32_t flags = 0) {
        HandleRec* model = nullptr;
        HandleRec* player = CompositePlayerCreate(flags, 0, appearance, m_origin, &model, scale);
        EXPECT_TRUE(model) << "every player composite has a model";
        HandleCloseIfOpen(model);
        return player;
    }
    static CCompositePlayer* AsPlayer(HandleRec* handle) {
        return CompositeAsPlayer(CompositeResolve(handle));
    }
    static CompositePlayerMasks Masks(HandleRec* handle) {
        return CompositePlayerGetMasks(AsPlayer(handle));
    }
    static std::vector<uint32_t> Geometry(HandleRec* handle) {
        uint32_t ids[16];
        const unsigned count = CompositePlayerGeometryList(AsPlayer(handle), ids);
        return std::vector<uint32_t>(ids, ids + count);
    }

    HGrDevice m_device = nullptr;
    const float m_origin[3] = {0, 0, 0};
};

} // namespace cpstest
