/*
 * Builds small geometry chunks byte by byte and checks what ModelReadGeometry makes of them.
 * Header writes the 84-byte head, Material and Geoset append one record each, and Minimal joins
 * the three into a file with one of each. Tests then append further sections, patch bytes or cut
 * the end, send the result through Read and compare offsets, flags and error codes. Sections have
 * to be appended in the order the reader takes them. Since one spare byte at the end is an error,
 * a result of Ok also shows that the sections were stepped over with the right sizes.
 */
#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "engine/gr/grprogram.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdltestbytes.h"

namespace {

using Bytes = MdlTestBytes;

// Header fields the fixtures change.
struct Hdr {
    // The defaults announce one material, one texture and one geoset, exactly what Minimal writes.
    // A test that raises a count must also append the bytes for it, unless a failure is wanted.
    // Designated initializers have to follow the order of declaration here.
    uint32_t sectionFlags = 0, materials = 1, textures = 1, blend = 0, fileFlags = 0;
    uint32_t lights = 0, cloudBlock = 0, clouds = 0, emitters = 0, programs = 0;
    uint32_t geosets = 1, visLists = 0, collisionGeosets = 0, extraLists = 0, lightAnims = 0;
    uint32_t binaries = 0, constants = 0, binaryTextures = 0, binaryTransforms = 0;
};

// The parts add up to 24 + 8 + 16 + 4 + 16 + 8 + 8 = 84 bytes, and the tests use that sum as the
// base of their expected offsets. Counts are narrowed to the width of their file field, so a
// material count of 255 still fits its byte.
Bytes Header(const Hdr& h) {
    Bytes b;
    // The first value, 38, is the one the version test replaces with 37 to get BadVersion.
    b.u32(38).u32(0).u32(h.sectionFlags).u32(0xAAAA).u32(0xBBBB).u32(0);
    b.u8(h.materials)
        .u8(h.binaries)
        .u16(h.constants)
        .u8(h.textures)
        .u8(h.binaryTextures)
        .u16(h.binaryTransforms);
    b.u32(h.blend).u32(h.fileFlags).f32(0.5f).f32(0.25f);
    // The light count is the byte at 0x30. The zero bytes at 0x31 and 0x32, and the zero u16 that
    // ends the header at 0x52, have no field in Hdr; the streak and lightning tests write them by
    // offset.
    b.u8(h.lights).u8(0).u8(0).u8(0);
    b.u32(h.cloudBlock).u32(h.clouds).u32(h.emitters).u32(h.programs);
    b.u32(h.geosets)
        .u32(h.visLists)
        .u16(h.collisionGeosets)
        .u16(h.extraLists)
        .u16(h.lightAnims)
        .u16(0);
    EXPECT_EQ(b.b.size(), 84u);
    return b;
}

// One material of one texture: flags 0x02, kind 8, hash 0x1234, shader 0, one texture.
void Material(Bytes& b, uint8_t shader = 0, uint8_t slot = 6, uint8_t fileIndex = 0) {
    // Eight bytes of material are followed by nine bytes of texture. Anything after one material
    // therefore starts at 84 + 8 + 9 = 101.
    b.u8(0x02).u8(8).u32(0x1234).u8(shader).u8(1);
    b.u16(0x1 | 0x4); // texture flags
    b.u8(slot);
    b.u32(0); // transform hash
    b.u8(1);  // coordinate source
    b.u8(fileIndex);
}

// A triangle of three positions with level counts 3, 3, 3 (one list), one group, transform 2.
void Geoset(Bytes& b, uint32_t level1 = 3) {
    // A 36-byte head comes first, then the index lists, nine floats and the group. With the
    // default the whole geoset takes 36 + 6 + 36 + 8 = 86 bytes; with level1 at 6 it takes 12
    // more.
    b.u16(0).u16(0).u32(3).u32(level1).u32(level1).u32(3).u32(0x1).u32(1).u32(1).u32(0);
    b.u16(0).u16(1).u16(2);
    // A level whose count equals that of the level before has no list of its own, so the extra six
    // indices are written only when the counts differ. Writing them for equal counts would shift
    // the vertices.
    if (level1 != 3)
        b.u16(0).u16(1).u16(2).u16(0).u16(1).u16(2);
    for (int i = 0; i < 9; ++i)
        b.f32(float(i));
    // One group with transform index 2, which is why the reader is expected to report three
    // transforms.
    b.u32(1).u32(2);
}

// Gives 84 + 17 + 86 = 187 bytes by default. Counts set in h reach the header only; the caller
// appends the matching sections after the geoset.
Bytes Minimal(const Hdr& h = {}) {
    Bytes b = Header(h);
    Material(b);
    Geoset(b);
    return b;
}

// The names argument is the number of texture names that a material's file index may refer to.
// With the default of 1 only index 0 is accepted.
MdlCode Read(const Bytes& b, ModelGeometry* geo, uint32_t names = 1) {
    return ModelReadGeometry(b.b.data(), uint32_t(b.b.size()), names, geo);
}

} // namespace

// Several values are translated on the way in, not copied: material flag 0x02 shows up both as
// 0x20000 and as a secondary flag, kind 8 becomes 11, texture bits 0x5 become 0x9 and coordinate
// source 1 becomes 3.
TEST(ModelGeometryReader, MinimalFileReadsEveryField) {
    ModelGeometry geo;
    ASSERT_EQ(Read(Minimal(Hdr{.fileFlags = 0x9000}), &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_headerA, 0xAAAAu);
    EXPECT_EQ(geo.m_headerB, 0xBBBBu);
    EXPECT_EQ(geo.m_flags,
              MODEL_GEOMETRY_FLAG_FILE_1000 | MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM);
    ASSERT_EQ(geo.m_materials.size(), 1u);
    const ModelMaterialRec& m = geo.m_materials[0];
    EXPECT_EQ(m.flags, 0x20000u);
    EXPECT_EQ(m.secondary, MDL_MATERIAL2_FILE_02);
    EXPECT_EQ(m.kind, 11u);
    EXPECT_EQ(m.animHash, 0x1234u);
    ASSERT_EQ(geo.m_textures.size(), 1u);
    EXPECT_EQ(geo.m_textures[0].flags, 0x9u);
    EXPECT_EQ(geo.m_textures[0].slot, 6);
    EXPECT_EQ(geo.m_textures[0].coordSource, 3u);
    EXPECT_EQ(geo.m_textures[0].blendOp, MDL_BLEND_OP_NONE) << "no blend bytes";
    ASSERT_EQ(geo.m_geoHdrs.size(), 1u);
    const ModelGeosetRec& g = geo.m_geoHdrs[0];
    // Traced through the file: the index list starts at 84 + 17 + 36 = 137, the vertices at 143,
    // and the transform table at 143 + 36 + 4 = 183, past the group entry of four bytes.
    EXPECT_EQ(g.indexOffset[0], 84u + 8 + 9 + 36);
    EXPECT_EQ(g.indexOffset[1], g.indexOffset[0]) << "equal counts share one list";
    EXPECT_EQ(g.indexOffset[2], g.indexOffset[0]);
    EXPECT_EQ(g.vertexOffset, g.indexOffset[0] + 6);
    EXPECT_EQ(g.transformTableOffset, g.vertexOffset + 36 + 4);
    EXPECT_EQ(geo.m_transformCount, 3u) << "one past the largest transform index";
}

// Level counts 3, 6, 6 give two stored lists. The first is at 137 with three indices, the second
// at 143 with six and shared by levels 1 and 2, so the vertices begin at 155.
TEST(ModelGeometryReader, DistinctLevelsStoreTheirLists) {
    Bytes b = Header({});
    Material(b);
    Geoset(b, 6);
    ModelGeometry geo;
    ASSERT_EQ(Read(b, &geo), MdlCode::Ok);
    const ModelGeosetRec& g = geo.m_geoHdrs[0];
    EXPECT_EQ(g.indexOffset[1], g.indexOffset[0] + 6);
    EXPECT_EQ(g.indexOffset[2], g.indexOffset[1]);
    EXPECT_EQ(g.vertexOffset, g.indexOffset[1] + 12);
}

// Each fixture is meant to break one rule, and the expected code names the section in which the
// read has to stop.
TEST(ModelGeometryReader, BadFilesFailWithTheirSection) {
    struct Case {
        const char* what;
        Bytes bytes;
        MdlCode code;
    };
    Bytes trailing = Minimal();
    trailing.u8(0);
    Bytes version = Minimal();
    version.put32(0, 37);
    Bytes shortHeader = Header({});
    shortHeader.b.resize(40);
    Bytes tiny;
    // Two bytes hold the right number but not a whole 32-bit version, so the result is BadVersion
    // and not ShortHeader.
    tiny.u16(38);
    // These two fixtures end after the header; the read is expected to stop at the materials
    // before it gets to the geosets.
    Bytes materials255 = Header({.materials = 255, .textures = 0});
    Bytes textures128 = Header({.materials = 1, .textures = 128});
    Bytes blend8 = Minimal(Hdr{.blend = 8});
    Bytes shader8 = Header({});
    Material(shader8, MDLEXP_PIXELSHADER_OMAT);
    Geoset(shader8);
    Bytes slot4 = Header({});
    // The cast stores -4 as the byte 0xFC, which the reader has to take as a signed slot.
    Material(slot4, 0, uint8_t(-4));
    Geoset(slot4);
    Bytes nameIndex = Header({});
    // File index 1 is one past the end, because Read passes a single texture name.
    Material(nameIndex, 0, 6, 1);
    Geoset(nameIndex);
    // The header promises two textures while its only material brings one.
    Bytes textureTotal = Header({.textures = 2});
    Material(textureTotal);
    Bytes geosets255 = Header({.geosets = 255});
    Material(geosets255);
    Bytes cut = Minimal();
    cut.b.resize(cut.b.size() - 1);
    // A light takes 28 bytes, as the light key test writes it, so 27 zeros leave it one byte
    // short.
    Bytes lights = Header({.materials = 0, .textures = 0, .lights = 1, .geosets = 0});
    lights.zeros(27);
    Bytes visibilityKind = Minimal(Hdr{.visLists = 1});
    visibilityKind.u32(1).u32(6).u32(0);
    Bytes cloudWithoutEmitters = Minimal(Hdr{.cloudBlock = 88, .clouds = 1});
    cloudWithoutEmitters.zeros(88);
    // Parts of 88 + 80 bytes in a block that claims 100: the parts would run past it.
    Bytes cloudParts = Minimal(Hdr{.cloudBlock = 100, .clouds = 1, .emitters = 1});
    // The chunk really holds 88 + 80 = 168 bytes, so only the comparison with the claimed block
    // size of 100 can catch this.
    cloudParts.zeros(100 + 68);
    // The section flag is set while the count at 0x52 stays 0.
    Bytes lightning = Minimal(Hdr{.sectionFlags = MDL_SECTION_LIGHTNINGS});
    Case cases[] = {
        {"one byte after the last section", trailing, MdlCode::TrailingBytes},
        {"version 37", version, MdlCode::BadVersion},
        {"a chunk shorter than a version", tiny, MdlCode::BadVersion},
        {"a chunk shorter than the header", shortHeader, MdlCode::ShortHeader},
        {"255 materials", materials255, MdlCode::Materials},
        {"128 textures", textures128, MdlCode::Materials},
        {"blend flag 8", blend8, MdlCode::Materials},
        {"pixel shader 8", shader8, MdlCode::Materials},
        {"texture slot -4", slot4, MdlCode::Materials},
        {"texture name index past the names", nameIndex, MdlCode::Materials},
        {"texture counts short of the total", textureTotal, MdlCode::Materials},
        {"255 geosets", geosets255, MdlCode::Geosets},
        {"geoset cut short", cut, MdlCode::Geosets},
        {"a light past the end", lights, MdlCode::Lights},
        {"visibility kind 6", visibilityKind, MdlCode::VisibilityLists},
        {"a cloud block without emitters", cloudWithoutEmitters, MdlCode::Clouds},
        {"cloud parts larger than the block", cloudParts, MdlCode::Clouds},
        {"lightning section without systems", lightning, MdlCode::Lightnings},
    };
    for (const Case& c : cases) {
        // A new object for each case, so the check for emptiness can't be affected by an earlier
        // read.
        ModelGeometry geo;
        EXPECT_EQ(Read(c.bytes, &geo), c.code) << c.what;
        EXPECT_TRUE(geo.m_materials.empty() && geo.m_data.empty())
            << c.what << ": a failed read keeps nothing";
    }
}

// The largest accepted count, with all 254 bodies present; 255 is among the failing cases above.
TEST(ModelGeometryReader, GeosetLimitIs254) {
    Bytes b = Header({.geosets = 254});
    Material(b);
    for (int i = 0; i < 254; ++i)
        Geoset(b);
    ModelGeometry geo;
    ASSERT_EQ(Read(b, &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_geoHdrs.size(), 254u);
}

TEST(ModelGeometryReader, ExtraListAfterCollisionGeosetsIsSteppedOver) {
    Bytes b = Minimal(Hdr{.collisionGeosets = 1, .extraLists = 2});
    b.u32(3).u32(1).u16(0).u16(0).u16(0).zeros(12); // a collision triangle of one vertex
    // The first extra list has two indices and one 12-byte vertex, the second is empty. Neither is
    // kept in the result, but a wrong size for either would leave the reader off the end of the
    // chunk and the read would not return Ok.
    b.u32(7).u32(2).u32(1).u16(1).u16(2).zeros(12);
    b.u32(7).u32(0).u32(0);
    ModelGeometry geo;
    ASSERT_EQ(Read(b, &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_collisionGeosets.offsets.size(), 1u);
}

// The block is 2 x 88 + 3 x 80 + 24 = 440 bytes, exactly the sum of its parts, which is what
// m_cloudBlockExact reports.
TEST(ModelGeometryReader, CloudBlockAssignsAndSortsEmitters) {
    // Two clouds: the first owns emitters 0 and 1, the second emitter 2; sort keys 5, 1, 3.
    Bytes b =
        Minimal(Hdr{.cloudBlock = 2 * 88 + 3 * 80 + 24, .clouds = 2, .emitters = 3, .programs = 1});
    for (uint32_t cloud = 0; cloud < 2; ++cloud) {
        Bytes c;
        // The second value is 4 for the first cloud and 0xFFFFFFFF for the other. The 4 raises the
        // transform count to 5, while the all-ones value asks for world space and must not be
        // counted as an index.
        c.u32(0).u32(cloud ? 0xFFFFFFFF : 4).u32(0).u32(0).f32(1).zeros(15 * 4);
        // Emitter and program counts per cloud: 2 and 0, then 1 and 1. Ownership follows from
        // these counts in file order.
        c.u32(cloud ? 1 : 2).u32(cloud);
        ASSERT_EQ(c.b.size(), 88u);
        b.b.insert(b.b.end(), c.b.begin(), c.b.end());
    }
    for (uint32_t key : {5, 1, 3})
        b.zeros(16).u8(key).zeros(3).u32(9).zeros(56);
    b.zeros(16).u32(0).u32(7); // one program of kind 7
    ModelGeometry geo;
    ASSERT_EQ(Read(b, &geo), MdlCode::Ok);
    ASSERT_EQ(geo.m_emitters.size(), 3u);
    // Ordinals are given within the owning cloud before sorting. Keys 5, 1, 3 in file order sort
    // to 1, 3, 5, that is cloud 0 emitter 1, cloud 1 emitter 0, cloud 0 emitter 0.
    struct {
        uint32_t cloud, ordinal;
    } expect[] = {{0, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(geo.m_emitters[i].cloud, expect[i].cloud) << i;
        EXPECT_EQ(geo.m_emitters[i].ordinal, expect[i].ordinal) << i;
        EXPECT_EQ(geo.m_emitters[i].kind, 4u) << "kind 9 gives 4";
    }
    EXPECT_TRUE(geo.m_cloudBlockExact);
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_EFFECTS);
    EXPECT_EQ(geo.m_materials[0].kind, 15u) << "a cloud's material of kind 11 becomes 15";
    EXPECT_TRUE(geo.m_materials[0].secondary & MDL_MATERIAL2_CLOUD);
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE);
    EXPECT_EQ(geo.m_transformCount, 5u);
    EXPECT_EQ(LoadU32(&geo.m_data[geo.m_programOffset + 20]), 0u) << "program kind 7 gives 0";
}

// A list is a 32-bit count followed by 16-bit strings, each closed by a zero.
TEST(ModelGeometryReader, StringLists) {
    Bytes two;
    two.u32(2).u16('a').u16('b').u16(0).u16(0);
    auto list = ModelReadStringList(two.b.data(), uint32_t(two.b.size()));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], u"ab");
    EXPECT_EQ(list[1], u"");
    // The second string has no closing zero. The whole list comes back empty, without the "a" that
    // was read first.
    Bytes overrun;
    overrun.u32(2).u16('a').u16(0).u16('b');
    EXPECT_TRUE(ModelReadStringList(overrun.b.data(), uint32_t(overrun.b.size())).empty());
    // Three bytes can't hold the count.
    EXPECT_TRUE(ModelReadStringList(two.b.data(), 3).empty());
}

// Times are stored as seconds in floats and come out as integers of 100000 to the unit: 0.5 gives
// 50000 and 1.25 gives 125000, written over the same four bytes.
TEST(ModelGeometryReader, LightKeyTimesBecomeTicks) {
    auto file = [](uint32_t light) {
        Bytes b =
            Header({.materials = 0, .textures = 0, .lights = 1, .geosets = 0, .lightAnims = 1});
        b.u8(0).u8(1).u8(2).u8(3).f32(1).f32(0).f32(0).zeros(12);
        b.u32(light).u32(0).u32(2).u32(0).u32(0).u32(1);
        b.f32(0.5f).f32(1.25f).u8(9).u8(9).u8(9).u8(8).u8(8).u8(8);
        b.f32(2.0f).f32(40.0f);
        return b;
    };
    ModelGeometry geo;
    ASSERT_EQ(Read(file(1), &geo), MdlCode::Ok);
    ASSERT_EQ(geo.m_lightAnims.offsets.size(), 1u);
    // After the 24-byte head come two times (8 bytes) and two three-byte colours (6 bytes), so the
    // next track's time is at 8 + 6 = 14. That offset isn't aligned, hence LoadU32.
    const uint8_t* keys = &geo.m_data[geo.m_lightAnims.offsets[0] + 24];
    EXPECT_EQ(LoadU32(keys), 50000u);
    EXPECT_EQ(LoadU32(keys + 4), 125000u);
    EXPECT_EQ(LoadU32(keys + 14), 200000u) << "the range-end track's time";
    EXPECT_EQ(Read(file(2), &geo), MdlCode::Lights) << "light number past the lights";
    EXPECT_EQ(Read(file(0), &geo), MdlCode::Lights) << "light numbers start at 1";
}

// Binary materials carry their own textures, constant names and transforms. The same bytes are
// read with different header counts and transform values to separate the outcomes.
TEST(ModelGeometryReader, BinaryMaterials) {
    auto file = [](uint32_t constants, uint32_t identity) {
        Bytes b = Header({.materials = 0,
                          .textures = 0,
                          .blend = 1,
                          .geosets = 0,
                          .binaries = 1,
                          .constants = uint32_t(constants),
                          .binaryTextures = 1,
                          .binaryTransforms = 1});
        b.u8(0x20).u8(0).u32(0x77).u8(0).u8(1).u8(0);
        b.u16(0xFF00 | 0x1 | 0x4).u8(0x80 | 2).u8(6); // high flag byte ignored, cube texture
        b.u32(10).u32(20).u8('c').u8(0);
        // The last value decides the identity flag: 0 makes the reader reserve an identity texture
        // transform, 5 does not.
        b.u32(1).u32(identity);
        return b;
    };
    ModelGeometry geo;
    ASSERT_EQ(Read(file(1, 5), &geo), MdlCode::Ok);
    ASSERT_EQ(geo.m_binaryMaterials.size(), 1u);
    EXPECT_EQ(geo.m_binaryMaterials[0].secondary, MDL_MATERIAL2_CLOUD);
    EXPECT_EQ(geo.m_binaryTextures[0].flags, 0x9u);
    EXPECT_EQ(geo.m_binaryTextures[0].blendOp, 5u) << "blend 6 keeps operation 5 on a cube texture";
    ASSERT_EQ(geo.m_constantNames.size(), 1u);
    // m_constantNames holds offsets into m_data, not pointers, so the name is read from the kept
    // chunk.
    EXPECT_STREQ(reinterpret_cast<const char*>(&geo.m_data[geo.m_constantNames[0]]), "c");
    ASSERT_EQ(geo.m_constantIds.size(), 1u);
    EXPECT_EQ(geo.m_constantIds[0], GrMaterialConstantFind("c")) << "the name is registered";
    EXPECT_STREQ(DdiShaderConstantGetName(geo.m_constantIds[0]), "c");
    EXPECT_FALSE(geo.m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM);
    ASSERT_EQ(Read(file(1, 0), &geo), MdlCode::Ok);
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM);
    // Only the header's count changes to 2; the material still supplies one constant.
    EXPECT_EQ(Read(file(2, 5), &geo), MdlCode::Materials) << "constant counts that do not add up";
}

TEST(ModelGeometryReader, ClothsLightningsAndStreaks) {
    // Cloth head: X 0, Y 0, material 0, flags, weight, rigidness, bending, T 1, V 3, I 3, L, K 0,
    // soft locks, edges 0 and 0, R 0, reduced indices 0; then (12 + 8) x 3 + 2 x (2 x J + 3) bytes.
    auto cloth = [](uint8_t flags, uint8_t rigidness, uint32_t locks, uint32_t softLocks) {
        Bytes b = Minimal(Hdr{.sectionFlags = MDL_SECTION_CLOTHS});
        Bytes c;
        c.u32(0)
            .u32(0)
            .u32(0)
            .u8(flags)
            .f32(1)
            .u8(rigidness)
            .u8(0)
            .u8(1)
            .u16(3)
            .u32(3)
            .u32(locks)
            .u32(0);
        c.u16(softLocks).u16(0).u16(0).u16(0).u32(0);
        EXPECT_EQ(c.b.size(), 46u);
        // The body is sized from the same arguments as the head, so a rejected cloth fails on its
        // counts or values and not on its length. For flags 0x42, one lock and two soft locks it
        // is 60 + 2 x (2 x 5 + 3) = 86 bytes.
        uint32_t j = (flags & 0x40) ? 3 : locks;
        uint32_t q = (flags & 0x02) ? 0 : 3;
        c.zeros(20 * 3 + 2 * (9 * q + 2 * (softLocks + j) + 3));
        // The section sits between the materials and the geosets.
        size_t at = 84 + 8 + 9;
        // The section has its own eight bytes ahead of the cloth, and goes in at offset 101, where
        // the geoset used to start.
        Bytes section;
        section.u32(0).u32(1).append(c);
        b.b.insert(b.b.begin() + long(at), section.b.begin(), section.b.end());
        return b;
    };
    ModelGeometry geo;
    EXPECT_EQ(Read(cloth(0x02, 4, 1, 0), &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_cloths.offsets.size(), 1u);
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_EFFECTS);
    EXPECT_EQ(Read(cloth(0x00, 4, 1, 0), &geo), MdlCode::Ok)
        << "a reduced mesh of all three vertices";
    EXPECT_EQ(Read(cloth(0x42, 4, 1, 2), &geo), MdlCode::Ok)
        << "soft locks cover the unlocked vertices";
    EXPECT_EQ(Read(cloth(0x42, 4, 1, 1), &geo), MdlCode::Cloths) << "soft locks short of V - L";
    EXPECT_EQ(Read(cloth(0x02, 0, 1, 0), &geo), MdlCode::Cloths) << "rigidness 0";
    EXPECT_EQ(Read(cloth(0x02, 32, 1, 0), &geo), MdlCode::Cloths) << "rigidness 32";
    EXPECT_EQ(Read(cloth(0x02, 4, 4, 0), &geo), MdlCode::Cloths) << "more locks than vertices";

    auto streaks = [](uint32_t systemIndex) {
        Bytes b = Header({.materials = 0, .textures = 0, .geosets = 0});
        // Announces one streak system and one streak through header bytes that Hdr does not cover.
        b.b[0x31] = 1;
        b.b[0x32] = 1;
        // A 16-byte system comes first, with 0xFFFFFFFF marking world space, then a streak that
        // names its system by index. With one system only index 0 exists.
        b.u32(0).u32(0).u32(0xFFFFFFFF).u32(0);
        b.u32(1).u32(systemIndex).zeros(19 * 4);
        return b;
    };
    ASSERT_EQ(Read(streaks(0), &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_streakCount, 1u);
    EXPECT_FALSE(geo.m_flags & MODEL_GEOMETRY_FLAG_EFFECTS) << "streaks are not effect components";
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE) << "a world-space streak system";
    EXPECT_EQ(Read(streaks(1), &geo), MdlCode::Streaks)
        << "a streak of a system that does not exist";

    auto lightning = [](uint32_t sources) {
        Bytes b = Header(
            {.sectionFlags = MDL_SECTION_LIGHTNINGS, .materials = 0, .textures = 0, .geosets = 0});
        // Sets the lightning system count, the last u16 of the header.
        b.b[0x52] = 1;
        b.zeros(40).u32(sources).u32(1);
        // Sources take 24 bytes each and the one target 16. Two sources after the 48-byte system
        // put the targets at 84 + 48 + 48 = 180.
        b.zeros(24 * sources + 16);
        return b;
    };
    ASSERT_EQ(Read(lightning(2), &geo), MdlCode::Ok);
    EXPECT_EQ(geo.m_lightningSourceOffset, 84u + 48);
    EXPECT_EQ(geo.m_lightningTargetOffset, 84u + 48 + 48);
    EXPECT_TRUE(geo.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE);
    EXPECT_EQ(Read(lightning(0), &geo), MdlCode::Lightnings) << "a system without sources";
}
