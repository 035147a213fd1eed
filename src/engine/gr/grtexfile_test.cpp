/*
 * Checks file textures from the request through to the device callbacks: which requests share one
 * data record, what is shown while a file is absent or unreadable, and when a record leaves the
 * name cache. The fixture's helpers write the files, and Load requests a flat texture and forces
 * its opened file in at once. The tests then look at the data record or at what the DDI callbacks
 * return, and step frames by hand where the load schedule matters. Handles collected in m_handles
 * are closed in TearDown, which then demands that no texture data is left.
 */
#include "engine/gr/grtexture.h"

#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GrTextureFile : public GrRecorded {
protected:
    // The counts are read only after the handles are closed and the base has torn down, so a
    // record still counted here is held by something other than a test's handle.
    void TearDown() override {
        for (HGrTexture texture : m_handles)
            HandleClose(texture);
        GrRecorded::TearDown();
        EXPECT_EQ(IGrTextureGetCount(), 0u) << "the cache holds no data of its own";
        EXPECT_EQ(IGrTextureCubeGetCount(), 0u);
    }
    // A solid ARGB 8888 image file; returns its path.
    std::u16string Image(const char* name, Coord2u dims, uint32_t pixel) {
        std::vector<uint32_t> pixels(dims.x * dims.y, pixel);
        const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
        const std::u16string path = m_files.Path(name);
        EXPECT_EQ(GrImageWriteFile(path.c_str(), levels, nullptr, GR_FORMAT_ARGB8888, dims, 1), 1u);
        return path;
    }
    std::u16string Garbage(const char* name) {
        // The text gives the image readers nothing to recognize, so decoding ends in Fail although
        // the file exists and opens.
        FILE* file = fopen(m_files.Host(name).c_str(), "wb");
        fputs("not an image at all", file);
        fclose(file);
        return m_files.Path(name);
    }
    // A request whose load, started by the request, is finished at once as a consumer forces it.
    HGrTexture Load(const std::u16string& path, uint32_t flags) {
        // The handle is stored before anything else happens, so TearDown closes it even when an
        // assertion ends the test early.
        m_handles.push_back(GrTextureCreateFromFile(path.c_str(), flags));
        IGrTextureProcessPending(IGrTextureFromHandle(m_handles.back()));
        return m_handles.back();
    }
    static CIGrTexture2dData* Data(HGrTexture texture) {
        return IGrTexture2d(IGrTextureFromHandle(texture));
    }

    TestFiles m_files{"grtexfile"};
    std::vector<HGrTexture> m_handles;
};

TEST_F(GrTextureFile, SameNameSharesDataAndMipsChoiceSplitsIt) {
    const std::u16string path = Image("shared.tga", {8, 8}, 0xFF336699);
    const HGrTexture first = Load(path, 0);
    ASSERT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(first)));
    // The file holds one level only; the chain of 8, 4, 2 and 1 texels is completed while loading.
    EXPECT_EQ(Data(first)->m_levels, 4u);
    EXPECT_EQ(Data(first)->m_dims.x, 8u);

    const HGrTexture again = Load(path, 0);
    // Both requests are read-only, so the second gets the data's existing read-only texture
    // instead of a new one.
    EXPECT_EQ(IGrTextureFromHandle(again), IGrTextureFromHandle(first))
        << "one read-only reference";

    const HGrTexture single = Load(path, GR_TEXTURE_NO_MIPS);
    // The mips value is 0 here and 1 for the first request, and Find compares it besides the name.
    EXPECT_NE(Data(single), Data(first)) << "NO_MIPS is part of the key";
    EXPECT_EQ(Data(single)->m_levels, 1u);

    // A modifiable request shares the data through its own reference; its first change clones.
    const HGrTexture open = Load(path, GR_TEXTURE_ENABLE_MODIFICATION);
    EXPECT_EQ(Data(open), Data(first));
    EXPECT_NE(IGrTextureFromHandle(open), IGrTextureFromHandle(first));
    GrTextureAdjust(open, 0, 1, 0, 1, 1);
    EXPECT_NE(Data(open), Data(first));
    // The change went to a clone, so the cache entry still leads to the unchanged record.
    EXPECT_EQ(Data(Load(path, 0)), Data(first)) << "the shared data stays cached";
}

TEST_F(GrTextureFile, AnArchiveIdNotThereYetStaysWaiting) {
    char16_t name[FILE_ID_PATH_CHARS];
    // The name is an archive id, for which a failed open makes LoadStep return true and leave the
    // entry pending instead of calling Fail.
    FileIdToPath(0x1234, name);
    const HGrTexture texture = Load(name, 0);
    const CIGrTexture2dData* data = Data(texture);
    EXPECT_TRUE(data->m_valid) << "the archive may still deliver it";
    EXPECT_FALSE(data->m_ready);
    ASSERT_TRUE(data->m_file) << "kept in the cache";
    EXPECT_EQ(Data(Load(name, 0)), data);
    // Tries are ten frames apart, so twenty frames bring two more of them. Both must fail to open
    // the file without marking the texture invalid.
    for (int frame = 0; frame < 20; ++frame) {
        IGrTextureResetUpdateCount();
        IGrTextureEndFrame();
    }
    uint32_t dims[2], levels, flags;
    IGrDdiGetCallbacks()->textureGetInfo(data->m_id, &dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u) << "the placeholder's description meanwhile";
    EXPECT_FALSE(data->m_ready);
}

TEST_F(GrTextureFile, TheDeviceMayTakeTheOnlyCopyAndTheFileGivesItBack) {
    const std::u16string path = Image("device.tga", {8, 8}, 0xFF224466);
    const HGrTexture texture = Load(path, DDI_TEXTURE_TRANSFER_DEVICE);
    CIGrTexture2dData* data = Data(texture);
    ASSERT_TRUE(data->m_bits);
    const DdiCallbacks& callbacks = *IGrDdiGetCallbacks();
    callbacks.textureUploaded(data->m_id);
    EXPECT_FALSE(data->m_bits) << "the core's copy is freed after the upload";

    // A reader asks for the bits back: the file is read again within the load schedule, and
    // the next reader forces the open file in.
    uint32_t dims[2], levels, flags;
    // This call returns the placeholder's size and also queues the file again, which the frames
    // below depend on.
    callbacks.textureGetInfo(data->m_id, &dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u) << "the placeholder until the file is back";
    // The entry's last try still counts from the frame of the request, so the tenth frame is the
    // first allowed to open the file. With nine, no file would be open for the next reader to
    // force in.
    for (int frame = 0; frame < 10; ++frame) {
        IGrTextureResetUpdateCount();
        IGrTextureEndFrame();
    }
    callbacks.textureGetInfo(data->m_id, &dims, &levels, &flags);
    ASSERT_TRUE(data->m_bits);
    EXPECT_EQ(dims[0], 8u);
    uint32_t pixel = 0;
    // Level 3 of an 8x8 texture is a single texel, so one pixel with a pitch of 4 bytes is enough
    // room.
    callbacks.textureBlt(data->m_id, &pixel, GR_FORMAT_ARGB8888, 4, 3);
    EXPECT_EQ(pixel, 0xFF224466u);

    // Asking for it as a blit source ends the transfer: the core keeps its bits from now on.
    Load(path, GR_TEXTURE_BLIT_SOURCE);
    // The request found the cached entry, so its flags were added to this same record.
    EXPECT_FALSE(data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
}

TEST_F(GrTextureFile, UnreadableCubeFilesShowSixPlaceholderFaces) {
    const std::u16string path = Garbage("sky.dds");
    m_handles.push_back(GrTextureCubeCreateFromFile(path.c_str(), 0));
    // Load makes flat textures only, so the cube is requested and forced in by hand.
    IGrTextureProcessPending(IGrTextureFromHandle(m_handles.back()));
    const CIGrTexture* cube = IGrTextureFromHandle(m_handles.back());
    const uint32_t id = IGrTextureGetId(cube);
    uint32_t dims[2], levels, flags;
    IGrDdiGetCallbacks()->textureGetInfo(id, &dims, &levels, &flags);
    EXPECT_FALSE(cube->m_data->m_valid);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(cube->m_data->GetFormat(), GR_FORMAT_DXT1);
    for (uint32_t face = 0; face < 6; ++face) {
        uint32_t pixels[16] = {};
        IGrDdiGetCallbacks()->textureCubeBlt(id, face, pixels, GR_FORMAT_ARGB8888, 16, 0);
        // Index 5 is the second texel of the second row. The array starts as zeros, so a face that
        // was not written would fail here.
        EXPECT_EQ(pixels[5], 0x00FFFFFFu) << "face " << face;
    }
    // The name stays cached: a second request shares the reference and adds its flags.
    m_handles.push_back(GrTextureCubeCreateFromFile(path.c_str(), GR_TEXTURE_HIGH_PRIORITY));
    // Only a file that does not exist makes Request destroy its entry; one that opens but cannot
    // be decoded keeps it.
    EXPECT_EQ(IGrTextureFromHandle(m_handles.back()), cube);
    EXPECT_TRUE(cube->m_data->m_flags & GR_TEXTURE_HIGH_PRIORITY);
    EXPECT_EQ(IGrTextureGetType(cube), DDI_TEXTURE_CUBE);
}

TEST_F(GrTextureFile, TheOnlyOwnerChangingItLeavesTheCache) {
    const std::u16string path = Image("mine.tga", {4, 4}, 0xFF808080);
    const HGrTexture texture = Load(path, GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture2dData* data = Data(texture);
    GrTextureAdjust(texture, 0, 1, 0, 1, 1);
    EXPECT_EQ(Data(texture), data) << "changed in place";
    // With no other owner there is nothing to clone for, but the changed bits no longer match the
    // file, so the record must give up its name.
    EXPECT_FALSE(data->m_file);
    EXPECT_NE(Data(Load(path, GR_TEXTURE_ENABLE_MODIFICATION)), data) << "the name loads again";
}

// The copies waiting on the file hold its data alone: running them as a forced load installs
// the levels drops that data and its cache entry while the load still has the file open.
TEST_F(GrTextureFile, ALoadThatRunsTheLastChangeOfItsTextureFinishes) {
    const std::u16string path = Image("last.tga", {4, 4}, 0xFF20A040);
    // These two handles stay out of m_handles because the test has to close them itself before the
    // load is forced.
    HGrTexture source = GrTextureCreateFromFile(path.c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture copy = GrTextureCreateHandle(source);
    GrTextureAdjust(copy, 0, 1, 0, 1, 1);
    m_handles.push_back(
        GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {4, 4}, 0, GR_TEXTURE_ENABLE_MODIFICATION));
    GrTextureCopy(m_handles.back(), {0, 0}, source, 0);
    GrTextureCopy(m_handles.back(), {0, 0}, copy, 0);
    HandleClose(copy);
    HandleClose(source);
    // Forcing the target's pending work pulls in the source file, whose load then runs the queued
    // copies.
    IGrTextureProcessPending(IGrTextureFromHandle(m_handles.back()));
    const uint8_t* bits = nullptr;
    uint32_t format = 0;
    Coord2u dims{};
    Data(m_handles.back())->GetLevel(0, &bits, &format, &dims);
    ASSERT_TRUE(bits);
    uint32_t pixel = 0;
    std::memcpy(&pixel, bits, 4);
    // The adjustment uses neutral values, so the last copy still brings the file's own colour.
    EXPECT_EQ(pixel, 0xFF20A040u);
}

TEST_F(GrTextureFile, BadFilesShowThePlaceholderAndAreNotCached) {
    // The absent file fails when it is opened, the others in Unusable: nothing decoded, 2 is below
    // the minimum of 4, and 12 & 11 leaves 8, so 12 is no power of two.
    const struct {
        const char* what;
        std::u16string path;
    } cases[] = {
        {"missing", m_files.Path("absent.tga")},
        {"unrecognized", Garbage("junk.tga")},
        {"too small", Image("tiny.tga", {2, 2}, 0xFFFFFFFF)},
        {"not a power of two", Image("odd.tga", {12, 8}, 0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        const HGrTexture texture = Load(c.path, 0);
        const CIGrTexture2dData* data = Data(texture);
        EXPECT_FALSE(data->m_valid) << c.what;
        // A failed texture counts as ready, since the placeholder is final and no load will
        // follow.
        EXPECT_TRUE(data->IsReady()) << c.what;
        EXPECT_EQ(data->m_format, GR_FORMAT_DXT1) << c.what;
        EXPECT_EQ(data->m_dims.x, 4u) << c.what;
        // Every change of a failed texture is dropped.
        const HGrTexture open = Load(c.path, GR_TEXTURE_ENABLE_MODIFICATION);
        GrTextureAdjust(open, 0.5f, 1, 0, 1, 1);
        // A right edge of 0 means that the adjustment marked nothing as dirty.
        EXPECT_EQ(Data(open)->m_dirtyRect[2], 0u) << c.what;
    }
    // A missing file is not cached: the next request makes new data.
    const HGrTexture again = Load(cases[0].path, 0);
    // The first record is still held by m_handles[0], so the two addresses cannot be equal through
    // reuse of its memory.
    EXPECT_NE(Data(again), Data(m_handles[0]));
}

} // namespace
