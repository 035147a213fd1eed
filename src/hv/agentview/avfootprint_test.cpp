// Footprints on a test ground: spacing, cutting along the terrain grid, chunks and their
// rings, the material each device gets (and the built-in bump-mapped block), and the walked
// trail.
#include <cmath>

#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "hv/agentview/avfootdata.h"
#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avfxtest.h"
#include "omatfoot.h"
#include "pptoken.h"

namespace {

// Every test print faces +y, so its length runs along y and its width along x. Swapping the two
// would break the tangent and binormal checks of the bump layout test.
constexpr float FACING[2] = {0, 1};
constexpr uint32_t CAPS_DATA = 0x00C08000;     // pixel and vertex programs, material data
// Differs from CAPS_DATA by the single bit 0x200, which is enough to send the footprints down the
// plain road.
constexpr uint32_t CAPS_PROGRAMS = 0x00C08200; // the same device taking programs instead

// The fixture lays prints through the public calls and looks at the result through the chunk
// queries. The capabilities are set in the constructor because SetUp runs after it.
class AvFootprint : public avfx::FxTest {
protected:
    AvFootprint() { m_caps = CAPS_PROGRAMS; } // the plain road: five floats a vertex
    void SetUp() override {
        FxTest::SetUp();
        FootprintInit();
    }
    // Torn down in the reverse order of SetUp, so the footprints go while the base fixture still
    // stands.
    void TearDown() override {
        FootprintShutdown();
        FxTest::TearDown();
    }
    void Add(float x, float y, float size = 1, uint32_t foot = 0, uint32_t plane = 0) {
        // The print takes its z from the test ground's height, while the agent point repeats x and
        // y and adds the plane, which is how a test asks for a raised plane.
        const float position[3] = {x, y, avfx::G().height};
        FootprintAdd({x, y, plane, 0}, position, FACING, size, foot);
    }
    // Index 0 is the chunk used last. The info holds pointers to the chunk's own vectors, so they
    // outlive the returned copy but follow later prints. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    FootChunkInfo Chunk(uint32_t index = 0) {
        FootChunkInfo info = {};
        EXPECT_TRUE(FootprintGetChunk(index, &info));
        return info;
    }
    // Counts the prints of the most recent chunk, not of all chunks. With no chunk it answers 0
    // without asking for one, as the lookup in Chunk would fail the test.
    uint32_t Prints() { return FootprintGetChunkCount() ? Chunk().prints : 0; }
    // The footprints again on a device of other capabilities.
    void Restart(uint32_t caps) {
        // The footprints are shut down before the device is closed and started again after the new
        // one exists, because FootprintInit picks the material from the device's capabilities. The
        // ASSERT leaves this helper, not the calling test.
        FootprintShutdown();
        HandleClose(m_device);
        RecStop();
        m_device = GrTestDeviceWithCaps(caps);
        ASSERT_TRUE(m_device);
        FootprintInit();
    }
};

TEST_F(AvFootprint, SpacingIsGlobalAndRefusalsLayNothing) {
    Add(1000, 1000);
    Add(1002, 1000); // another foot, 2 units away
    EXPECT_EQ(Prints(), 1u) << "3-unit spacing between any two prints";
    // Ten units from the first print, so the spacing rule cannot be the cause of this refusal; the
    // plane of 2 is.
    Add(1010, 1000, 1, 0, 2);
    EXPECT_EQ(Prints(), 1u) << "a raised plane";
    // The four codes give x = 1180, 1220, 1380 and 1500, all far more than 3 units from each other
    // and from the first print, so the surface alone decides.
    for (uint32_t code : {8u, 12u, 28u, 40u}) {
        avfx::G().surface = code;
        Add(1100 + float(code) * 10, 1000);
    }
    EXPECT_EQ(Prints(), 1u) << "excluded surfaces";
    avfx::G().surface = 4;
    Add(19995, 1000);
    EXPECT_EQ(Prints(), 1u) << "the print must lie inside the map";
    // Only 20 units from two refused positions and laid all the same, on a surface that takes
    // prints.
    Add(1200, 1000);
    EXPECT_EQ(Prints(), 2u);
}

// Whether every triangle of the chunk lies on one side of the line y - x = c.
bool TrianglesKeepToOneSide(const FootChunkInfo& info, float c) {
    // Reads vertices five floats apart, so it suits chunks of the plain layout only.
    const std::vector<float>& v = *info.vertices;
    for (size_t t = 0; t + 2 < info.indices->size(); t += 3) {
        bool above = false, below = false;
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = size_t((*info.indices)[t + k]) * 5;
            // Positive above the line, negative below, near 0 on it. The tolerance lets the cut
            // vertices, which lie on the line itself, count for neither side.
            const float side = v[at + 1] - v[at] - c;
            above |= side > 0.001f;
            below |= side < -0.001f;
        }
        if (above && below)
            return false;
    }
    return true;
}

// Going by the sizes in these tests, a print is 7 units wide and 14 long per unit of size. Size
// 200 thus covers about 15 by 29 terrain cells, which cannot fit the 512 vertices of a chunk, and
// the print is dropped whole rather than in part.
TEST_F(AvFootprint, PrintLargerThanItsChunkIsSkipped) {
    Add(10000, 10000, 200); // 2800 units long: thousands of pieces
    EXPECT_EQ(Prints(), 0u);
    // Both positions fall in chunk (3, 3), since 10000 / 3072 and 10400 / 3072 both round down to
    // 3, so this print goes where the large one was refused.
    Add(10400, 10000, 1);
    EXPECT_EQ(Prints(), 1u) << "the chunk still takes ordinary prints";
}

TEST_F(AvFootprint, PrintInOneCellIsCutOnceAlongItsDiagonal) {
    // Centred there, the quad spans x 141 to 155 and y 130 to 158, inside the cell from 96 to 192.
    // The diagonal crosses its long sides at (141, 141) and (155, 155), leaving two corners on
    // each side. Both polygons share the two cut vertices, hence 6 and not 8.
    Add(148, 144, 2); // cell (1, 1): its diagonal is y - x = 0
    const FootChunkInfo info = Chunk();
    EXPECT_EQ(info.vertexCount, 6u) << "four corners and two cuts";
    EXPECT_EQ(info.indices->size(), 12u) << "two polygons of four vertices: four triangles";
    EXPECT_TRUE(TrianglesKeepToOneSide(info, 0));
    // Float 2 of a vertex is z, and z grows downwards, so -1 lies above the ground.
    for (size_t i = 0; i < info.vertexCount; ++i)
        EXPECT_FLOAT_EQ((*info.vertices)[i * 5 + 2], -1) << "on the ground, one unit up";
}

TEST_F(AvFootprint, LargePrintFollowsTheGridLines) {
    avfx::G().slope = 0.25f;
    // 480 is 5 times 96, so the print's centre stands on a corner of the grid and must be cut in
    // both directions.
    Add(480, 480, 12); // 84 units long, 42 wide: across grid lines
    const FootChunkInfo info = Chunk();
    EXPECT_GT(info.vertexCount, 8u);
    const std::vector<float>& v = *info.vertices;
    for (size_t t = 0; t + 2 < info.indices->size(); t += 3) {
        float cx = 0, cy = 0;
        for (size_t k = 0; k < 3; ++k) {
            cx += v[size_t((*info.indices)[t + k]) * 5] / 3;
            cy += v[size_t((*info.indices)[t + k]) * 5 + 1] / 3;
        }
        // The cell is taken from the triangle's centre, because a vertex on a grid line belongs to
        // two cells and would not tell which one the triangle is in.
        const float cellX = std::floor(cx / 96) * 96, cellY = std::floor(cy / 96) * 96;
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = size_t((*info.indices)[t + k]) * 5;
            EXPECT_GE(v[at], cellX - 0.01f);
            EXPECT_LE(v[at], cellX + 96.01f);
            EXPECT_GE(v[at + 1], cellY - 0.01f);
            EXPECT_LE(v[at + 1], cellY + 96.01f) << "a triangle inside one terrain cell";
            EXPECT_NEAR(v[at + 2], 0.25f * v[at] - 1, 0.01f) << "each vertex on the sloped ground";
        }
    }
}

TEST_F(AvFootprint, MirroredFeetSwapTheTextureColumns) {
    Add(148, 144, 2, 0);
    Add(148, 244, 2, 1);
    // The first print lies in one cell and has 6 vertices, as in the diagonal test, so the second
    // begins at float 6 * 5. Floats 3 and 4 are the texture coordinates. Either of two columns may
    // be used, 0.5 to 0.75 or 0.75 to 1, so each check accepts two values.
    const std::vector<float>& v = *Chunk().vertices;
    // Corner 0 of each print: left foot u0, right foot u1.
    const float left = v[3], right = v[6 * 5 + 3];
    EXPECT_TRUE(left == 0.5f || left == 0.75f) << "feet 0 and 1 use the right half, u0 first";
    EXPECT_TRUE(right == 0.75f || right == 1.0f) << "the mirrored foot starts at u1";
    EXPECT_FLOAT_EQ((*Chunk().vertices)[4], 0.5f) << "row 1: the lower half of the texture";
}

TEST_F(AvFootprint, TheLeastRecentOfTwoHundredFiftySevenChunksGoes) {
    // The map is widened first, as the grid of chunks below reaches beyond x = 33000 and y =
    // 45000.
    for (int i = 0; i < 2; ++i)
        avfx::G().rect[i] = -100000, avfx::G().rect[i + 2] = 100000;
    // Twelve chunks to a row, one print in each. The first three are (0, -7), (1, -7) and (2, -7),
    // because -19000 / 3072 rounds down to -7.
    for (uint32_t i = 0; i < FOOT_CHUNKS; ++i)
        Add(100 + 3072.0f * float(i % 12), -19000 + 3072.0f * float(i / 12), 0.5f);
    ASSERT_EQ(FootprintGetChunkCount(), FOOT_CHUNKS);
    // The eye stands in chunk (0, -7). Of the nine chunks around it only (0, -7), (1, -7), (0, -6)
    // and (1, -6) were given prints, hence four entries.
    const float eye[3] = {100, -19000, -500}, target[3] = {200, -19000, 0};
    AvSetCamera(eye, target);
    TArray<HandleRec*> list;
    FootprintCollect(&list);
    EXPECT_EQ(list.Count(), 4u) << "the chunks around the eye that hold prints";
    // Chunk (12, 6) is new and makes the 257th. Drawing has just refreshed the two oldest chunks,
    // so (2, -7) is now the least recent and has to go.
    Add(100 + 3072.0f * 12, 19000, 0.5f);
    EXPECT_EQ(FootprintGetChunkCount(), FOOT_CHUNKS);
    bool drawnKept = false, nextGone = true;
    for (uint32_t i = 0; i < FOOT_CHUNKS; ++i) {
        const FootChunkInfo info = Chunk(i);
        drawnKept |= info.x == 0 && info.y == -7;
        nextGone &= !(info.x == 2 && info.y == -7);
    }
    EXPECT_TRUE(drawnKept) << "a chunk drawn in the last frame counts as recent";
    EXPECT_TRUE(nextGone) << "the least recently used chunk was deleted";
}

TEST_F(AvFootprint, FullChunkBecomesARingOfItsOldestPrints) {
    uint32_t laid = 0;
    // Rows of 75 prints, 40 units apart and 20 between rows, so neither the spacing rule nor the
    // chunk's edge refuses one. At four or more vertices each, 400 prints need at least 1600, over
    // three times the room.
    for (float y = 100; y < 3000; y += 20)
        for (float x = 20; x < 3000 && laid < 400; x += 40, ++laid)
            Add(x, y, 1);
    const FootChunkInfo info = Chunk();
    // The ring closes when the next print no longer fits, so its size falls short of 512 by less
    // than one print's vertices.
    EXPECT_GT(info.ringSize, FOOT_CHUNK_VERTICES - 20);
    EXPECT_LE(info.ringSize, FOOT_CHUNK_VERTICES);
    EXPECT_LT(info.prints, 400u) << "the oldest prints were retired";
    // An index past the ring would draw vertices that are not in use, and the count below must
    // stay a multiple of three after old prints are dropped.
    for (uint16_t index : *info.indices)
        EXPECT_LT(index, info.ringSize);
    uint32_t perPrintIndices = uint32_t(info.indices->size());
    EXPECT_EQ(perPrintIndices % 3, 0u);
}

TEST_F(AvFootprint, BumpLayoutCarriesTheGroundFrame) {
    Restart(CAPS_DATA);
    avfx::G().surface = 40; // excluded
    // Lays nothing, so the first vertex read below belongs to the second print.
    Add(148, 144, 2);
    avfx::G().surface = 44; // bump scale 0.15
    Add(148, 244, 2);
    const FootChunkInfo info = Chunk();
    ASSERT_EQ(info.vertices->size(), size_t(info.vertexCount) * 14);
    // The normal starts at float 3, the tangent at 6 and the binormal at 9. With the print facing
    // +y the tangent's length sits in its x and the binormal's in its y: 7 * 0.15 = 1.05 and 14 *
    // 0.15 = 2.1.
    const float* v = info.vertices->data();
    EXPECT_FLOAT_EQ(v[5], -1) << "the ground normal's z";
    EXPECT_NEAR(std::fabs(v[6]), 7 * 0.15f, 1e-5f)
        << "the tangent: half width times the bump scale";
    EXPECT_NEAR(v[10], -14 * 0.15f, 1e-5f) << "the binormal: minus half length, scaled";
}

TEST_F(AvFootprint, DevicesWithProgramsGetTheBumpMaterialOthersThePlainOne) {
    const struct {
        uint32_t caps;
        bool bump;
        const char* why;
    } cases[] = {
        {CAPS_DATA, true, "pixel and vertex programs, material data"},
        {0x00808000, true, "the two bits alone"},
        {CAPS_PROGRAMS, false, "a device that takes programs, not material data"},
        {0x00408000, false, "no vertex programs"},
        {0x00C00000, false, "no pixel programs"},
        {0, false, "a fixed-function device"},
    };
    for (const auto& c : cases) {
        Restart(c.caps);
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails
        // the check.
        bool bump = !c.bump;
        HandleRec* material = FootprintGetMaterial(&bump);
        ASSERT_NE(material, nullptr) << c.why;
        EXPECT_EQ(bump, c.bump) << c.why;
        const CIGrMaterial* inside = IGrMaterialFromHandle(material);
        ASSERT_NE(inside->m_shader, nullptr) << c.why;
        EXPECT_EQ(inside->m_shader->IsBinary(), c.bump)
            << c.why << ": the precompiled footprint data, or the plain layer";
        EXPECT_EQ(inside->m_textures->m_textures.Count(), 1u) << c.why << ": the print atlas";
        // The pointer difference is the case's index, which puts the prints 100 units apart.
        Add(148, 144 + 100 * float(&c - cases), 2);
        const FootChunkInfo info = Chunk();
        EXPECT_EQ(info.vertices->size(), size_t(info.vertexCount) * (c.bump ? 14 : 5)) << c.why;
    }
}

// Needs no device: the built-in block is compared with the writer's output and then read chunk by
// chunk.
TEST(AvFootprintData, BumpBlockReadsAsTheCoreAndTheBackEndRead) {
    uint32_t bytes = 0;
    const uint8_t* data = AvFootShaderDataGet(&bytes);
    ASSERT_EQ(std::vector<uint8_t>(data, data + bytes), OmatFootShaderData())
        << "the built-in block is what the writer makes";
    uint32_t size = 0;
    const uint8_t* chunk = OmatFindChunk(data, bytes, OMAT_CHUNK_GRMT, &size);
    OmatHeader header = {};
    ASSERT_TRUE(chunk && OmatReadHeader(chunk, size, &header));
    EXPECT_EQ(header.textureCount, 1u) << "the print atlas";
    EXPECT_EQ(header.sortOrder, 4u) << "sorted as the plain prints";
    chunk = OmatFindChunk(data, bytes, OMAT_CHUNK_GRSN, &size);
    OmatLayers layers = {};
    ASSERT_TRUE(chunk);
    ASSERT_EQ(OmatReadLayers(chunk, size, &layers), nullptr);
    ASSERT_EQ(layers.count, 1u);
    EXPECT_EQ(layers.op[0], 14u) << "without pixel programs: the plain prints' layer";
    EXPECT_EQ(layers.flags[0], 384u);
    chunk = OmatFindChunk(data, bytes, OMAT_CHUNK_DX9S, &size);
    DxBinaryData read;
    ASSERT_TRUE(chunk && IDxShaderBinaryRead(chunk, size + 8, &read))
        << "every check of the reader";
    ASSERT_EQ(read.techniques.size(), 1u);
    EXPECT_EQ(read.techniques[0].psVersion, 0x101u) << "pixel programs of version 1.1";
    ASSERT_EQ(read.techniques[0].passes.size(), 1u);
    const DxBinaryPass& pass = read.techniques[0].passes[0];
    EXPECT_EQ(pass.stages.size(), 2u) << "the atlas at two coordinate sets";
    const std::vector<uint32_t> blend = {0x08180000, 0, 5, 6, 1};
    EXPECT_EQ(pass.renderStates, blend) << "blended by the print's alpha";
    ASSERT_LT(pass.vertexProgram, read.programs.size());
    for (uint32_t which = 0; which < OMAT_FOOT_PROGRAMS; ++which) {
        const OmatProgram program = OmatFootProgram(which);
        const uint8_t* tokens = program.tokens.data();
        std::string why;
        // A nonzero kind marks a vertex program; the kind picks the validator, and the reason it
        // gives ends up in the message.
        EXPECT_TRUE(program.kind ? PpTokensValidVs11(tokens, program.tokens.size(), &why)
                                 : PpTokensValidPs11(tokens, program.tokens.size(), &why))
            << "program " << which << ": " << why;
    }
}

TEST_F(AvFootprint, TrailKeepsOnePointPerCellApart) {
    avfx::G().rect[0] = 0, avfx::G().rect[1] = 0, avfx::G().rect[2] = 11520,
    avfx::G().rect[3] = 5760;
    // Started again because the trail grid is sized from the map's rectangle at init. 11520 / 1152
    // is 10 and 5760 / 1152 is 5, and the grid has one more each way, 11 by 6.
    FootprintShutdown();
    FootprintInit();
    uint32_t width = 0, height = 0;
    const uint16_t* cells = FootprintGetTrail(&width, &height);
    ASSERT_TRUE(cells);
    EXPECT_EQ(width, 11u);
    EXPECT_EQ(height, 6u);
    // The first and fourth points are kept. The second shares cell 0, the third is 1100 from the
    // first, and the last lies past x = 11520.
    const float points[][2] = {{100, 100}, {600, 100}, {1200, 100}, {2400, 100}, {12000, 100}};
    for (const auto& p : points)
        TrailAdd(p);
    uint32_t used = 0;
    for (uint32_t i = 0; i < width * height; ++i)
        used += (cells[i] & TRAIL_CELL_USED) != 0;
    EXPECT_EQ(used, 2u) << "same cell, under 1152 from a stored point, off the map: not stored";
    // 100 / 1152 * 63 is 5.47, cut to 5, for both x and y. One lies six bits above the other,
    // under the used bit: 0x8145.
    EXPECT_EQ(cells[0], TRAIL_CELL_USED | 5 << 6 | 5) << "sub-position in 63rds";
}

} // namespace
