/*
 * Feeds stored model containers to the expansion and checks the chunks, streams, log lines and
 * return values that come out. Containers are built in memory by the Mdlgen helpers, which also
 * produce the expected expanded bytes, so most comparisons are byte for byte. The fixtures build
 * on one another: the first captures the log and calls ModelExpandChunks directly, the second adds
 * a default archive so that ModelRebloatFile can write streams, and the third also writes
 * animation files for the merge. Tests that reuse a file id for a second case delete its streams
 * first where leftovers would satisfy a check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "base/rtl/str.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdltestarchive.h"
#include "engine/model/mdltestbytes.h"
#include "mdlgen.h"

namespace {

using DecompBytes = std::vector<uint8_t>;
using ChunkMap = std::map<uint32_t, DecompBytes>;

// This is 0x3e9, which the failure messages print as '0x0003e9'.
constexpr uint32_t STORED_ID = 1001;

// Builds a chunk body from 32-bit words followed by extraBytes zero bytes. Words({2, 1}, 16) is 8
// bytes of words and 16 zero bytes, 24 in all.
DecompBytes Words(std::initializer_list<uint32_t> words, uint32_t extraBytes = 0) {
    MdlTestBytes b;
    for (uint32_t w : words)
        b.u32(w);
    b.zeros(extraBytes);
    return b.b;
}

// Saves the container and walks the saved bytes, so the checks see what a file would hold. Chunks
// lie back to back with no padding: an id word, a size word, then the body. If an id occurred
// twice, the later body would replace the earlier one in the map.
ChunkMap ChunksOf(HRiff riff) {
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    ChunkMap chunks;
    for (uint32_t at = RIFF_HEADER_BYTES; at + 8 <= saved.Count();) {
        const uint32_t id = LoadU32(saved.Ptr() + at), size = LoadU32(saved.Ptr() + at + 4);
        chunks[id].assign(saved.Ptr() + at + 8, saved.Ptr() + at + 8 + size);
        at += 8 + size;
    }
    return chunks;
}

class ModelDecomp : public ::testing::Test {
protected:
    // The queue opens before the test body runs, so lines logged by the expansion wait there until
    // Lines() takes them out.
    void SetUp() override { m_log = LogQueueOpen(0); }
    void TearDown() override { LogQueueClose(m_log); }
    std::vector<std::string> Lines() { return LogTestDrain(m_log); }

    // Expands a container of the given stored chunks; the two outputs' chunks by id.
    uint32_t Expand(const std::vector<MdlgenChunk>& stored, ChunkMap* expanded,
                    ChunkMap* collision) {
        const DecompBytes bytes = MdlgenContainer(2, stored);
        // The container borrows the vector's memory, so bytes has to outlive the handle. It does,
        // as the handle is closed before this function returns.
        HRiff in = RiffOpen(RIFF_OPEN_BORROW, uint32_t(bytes.size()), bytes.data());
        HRiff out = RiffCreate(2), col = RiffCreate(2);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(STORED_ID, path);
        // The outputs are collected after a failed run too. That lets the tests see which chunks
        // were still written when the result is 0.
        const uint32_t ok = ModelExpandChunks(path, in, out, col);
        *expanded = ChunksOf(out);
        *collision = ChunksOf(col);
        HandleClose(in);
        HandleClose(out);
        HandleClose(col);
        return ok;
    }

    LogQueue* m_log = nullptr;
};

TEST_F(ModelDecomp, CopiedChunksFollowTheirVersionAndCountRules) {
    // The words give version 1 and two records. The first record is {7, 1} with 16 bytes of data,
    // and the second is absent here, so this body is too short. Adding {8, 0}, a record without
    // data, completes it, and the 0xEE after that is the trailing byte which must not be copied.
    const DecompBytes planes = Words({1, 2, 7, 1}, 16);
    DecompBytes planesTrailing = Words({1, 2, 7, 1}, 16);
    const DecompBytes secondPlane = Words({8, 0});
    planesTrailing.insert(planesTrailing.end(), secondPlane.begin(), secondPlane.end());
    const DecompBytes planesExpected = planesTrailing;
    planesTrailing.push_back(0xEE);
    // Version 2 and a count of 1, with 16 bytes for the one record. The case {2, 2} with the same
    // 16 bytes claims a second record that is not there, and therefore fails.
    DecompBytes records = Words({2, 1}, 16);
    const DecompBytes recordsExpected = records;
    records.push_back(0xEE);
    struct Case {
        const char* what;
        std::vector<MdlgenChunk> stored;
        uint32_t outId;  // 0: nothing to check
        DecompBytes out; // empty: the chunk is absent
        bool ok;
    } cases[] = {
        {"no 3000", {}, MDL_CHUNK_GEOMETRY, {}, true},
        {"3000 of 4 bytes", {{3000, Words({38})}}, MDL_CHUNK_GEOMETRY, {}, true},
        {"3003 holding 1", {{3003, Words({1})}}, MDL_CHUNK_TEXTURE_NAMES, {}, true},
        {"3003 holding 2", {{3003, Words({2})}}, MDL_CHUNK_TEXTURE_NAMES, {}, false},
        {"3003 of 3 bytes", {{3003, {1, 0, 0}}}, MDL_CHUNK_TEXTURE_NAMES, {}, false},
        {"3004 copies after its word",
         {{3004, Words({1, 9})}},
         MDL_CHUNK_SOUND_NAMES,
         Words({9}),
         true},
        {"3008", {{3008, Words({1, 8})}}, MDL_CHUNK_MATERIAL_NAMES, Words({8}), true},
        {"3009", {{3009, Words({1, 7})}}, MDL_CHUNK_EVENT_MODEL_NAMES, Words({7}), true},
        {"3006 keeps its word", {{3006, Words({1, 6})}}, MDL_CHUNK_4009, Words({1, 6}), true},
        {"3002 of 5 bytes", {{3002, {2, 0, 0, 0, 0}}}, MDL_CHUNK_COLLISION_RECORDS, {}, true},
        {"3002 {2, 0}", {{3002, Words({2, 0})}}, MDL_CHUNK_COLLISION_RECORDS, Words({2, 0}), true},
        {"3002 {3, 0}", {{3002, Words({3, 0})}}, MDL_CHUNK_COLLISION_RECORDS, {}, false},
        {"3002 trailing", {{3002, records}}, MDL_CHUNK_COLLISION_RECORDS, recordsExpected, true},
        {"3002 short", {{3002, Words({2, 2}, 16)}}, MDL_CHUNK_COLLISION_RECORDS, {}, false},
        {"3007 of 4 bytes", {{3007, Words({1})}}, MDL_CHUNK_COLLISION_PLANES, {}, true},
        {"3007 count 0", {{3007, Words({1, 0})}}, MDL_CHUNK_COLLISION_PLANES, {}, false},
        {"3007 short last record", {{3007, planes}}, MDL_CHUNK_COLLISION_PLANES, {}, false},
        {"3007 trailing not copied",
         {{3007, planesTrailing}},
         MDL_CHUNK_COLLISION_PLANES,
         planesExpected,
         true},
    };
    for (const Case& c : cases) {
        ChunkMap expanded, collision;
        EXPECT_EQ(Expand(c.stored, &expanded, &collision), c.ok ? 1u : 0u) << c.what;
        // Empties the queue after each case. Failing cases log lines here, but this test checks
        // only results and bytes.
        Lines();
        const ChunkMap& where =
            c.outId == MDL_CHUNK_COLLISION_RECORDS || c.outId == MDL_CHUNK_COLLISION_PLANES
                ? collision
                : expanded;
        // An absent chunk and an empty one both become an empty vector here, which is how a case
        // states that it expects no output.
        const auto found = where.find(c.outId);
        const DecompBytes got = found == where.end() ? DecompBytes{} : found->second;
        EXPECT_EQ(got, c.out) << c.what;
        // The collision info chunk is expected in failing cases as well. Its middle word carries
        // the geometry flags and is 0, because no case supplies a complete geometry chunk.
        EXPECT_EQ(collision[MDL_CHUNK_COLLISION_INFO], Words({1, 0, 0})) << c.what;
    }
}

TEST_F(ModelDecomp, FailedChunkIsLoggedWithItsChecksum) {
    ChunkMap expanded, collision;
    EXPECT_EQ(Expand({{3003, Words({2})}, {3004, Words({1, 5})}}, &expanded, &collision), 0u);
    // Checksum of 02 00 00 00: (0xA20B56F5 ^ 0x0A) << 1, then three doublings.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Model Decomp failed on '0x0003e9' chunk 3003 size 4 flags 0",
                           "checksum 20b56ff0"}));
    EXPECT_EQ(expanded[MDL_CHUNK_SOUND_NAMES], Words({5})) << "later chunks still expand";
    // The expected value fits one xor and one doubling per byte, with the top bit dropped:
    // (0xA20B56F5 ^ 0x05) << 1 is 0x4416ADE0, and (0x4416ADE0 ^ 0x0A) << 1 is 0x882D5BD4. Swapping
    // the two bytes would give another sum, so the order is tested too.
    const uint8_t two[] = {1, 2};
    EXPECT_EQ(ModelDecompChecksum(2, two), 0x882D5BD4u);
}

TEST_F(ModelDecomp, GeometryFlagsGoToTheCollisionInfo) {
    MdlgenModel model;
    model.boxes.assign(1, MdlgenBox{});
    DecompBytes geometry = MdlgenStoredGeometry(model);
    // Overwrites the flags word at byte 36 of the stored geometry. The same 0x1234 must turn up as
    // the second word of the collision info chunk, in the other output container.
    StoreU32(geometry.data() + 36, 0x1234);
    ChunkMap expanded, collision;
    EXPECT_EQ(Expand({{3000, geometry}}, &expanded, &collision), 1u);
    EXPECT_EQ(collision[MDL_CHUNK_COLLISION_INFO], Words({1, 0x1234, 0}));
}

// Two bones with keys at uneven times, cylinders, action points and three sequences.
MdlgenModel AnimatedModel() {
    MdlgenModel m;
    m.bones.resize(2);
    m.bones[1].pivot[2] = -10;
    // The uneven steps call for codes of different lengths. In the delta-of-delta form of
    // mdldelta.cpp the differences from the predicted times are 0, +100, +50, -149, +89748 and
    // +3820251, which take 1, 2, 1, 2, 3 and 4 bytes.
    const uint32_t ticks[] = {0, 100, 250, 251, 90000, 4000000};
    for (uint32_t i = 0; i < 6; ++i) {
        const float a = 0.4f * float(i), half = 0.5f * a;
        m.bones[1].positions.push_back({ticks[i], {float(i), 2.0f * float(i), -1.0f, 0}});
        // The axis (0.6, 0, 0.8) has length 1, since 0.36 + 0.64 = 1, so each key is a unit
        // quaternion.
        m.bones[1].rotations.push_back(
            {ticks[i], {0.6f * std::sin(half), 0, 0.8f * std::sin(half), std::cos(half)}});
        // The first of these keys has w = -1. ExpandEulerDeltaVLEToQuat gives a first key a
        // non-negative w, and q and -q are the same rotation, so a key like this can come back
        // with its signs turned.
        m.bones[0].rotations.push_back({ticks[i], {0, std::sin(half), 0, -std::cos(half)}});
    }
    m.bones[0].scales = {{7, {1, 2, 3, 0}}, {8, {1, 1, 1, 0}}};
    m.cylinders = {{0, 1.5f, 3, -1}, {1, 0.5f, 2, 0}};
    m.actionPoints = {{5, {1, 2, 3}, 1}};
    m.sequences = {{1, 0, 50000}, {4, 50000, 90000, 10, 1.5f}, {9, 0, 4000000}};
    m.classFlags = 0x44;
    return m;
}

// Boxes split into grids (texture coordinates with fractions) whose vertices carry tangents
// and bitangents.
MdlgenModel SplitBoxModel() {
    MdlgenModel m;
    m.tangents = m.bitangents = true;
    m.boxes = {MdlgenBox{{-1, -2, -3}, {3, 2, 1}, 0, 0, 3},
               MdlgenBox{{0, 0, 0}, {1, 1, 1}, 0, 0, 7}};
    return m;
}

// Sequences 10, 20, 20, 30; sounds out of order, one on the second sequence 20, one ambient
// (past the sequences), in either record form.
MdlgenModel SoundModel(bool shortRecords) {
    MdlgenModel m;
    m.shortSoundRecords = shortRecords;
    m.sequences = {{10, 0, 100}, {20, 0, 100}, {20, 100, 200}, {30, 0, 50}};
    m.soundPaths = {u"a.wav", u"b.wav"};
    // The first number of a sound is a sequence index. Index 2 is the second sequence with id 20,
    // which the id alone could not tell from index 1, and index 4 equals the sequence count and so
    // marks the ambient sound. The two sounds on index 0 have second numbers 7 and then -3, so
    // they are out of order among themselves too.
    m.sounds = {{2, 5, 1, 0.5f, {1, -2, 3}},
                {4, 9, 0, 1.0f, {0, 0, 0}},
                {0, 7, 0, 2.0f, {-4, 5, 6}},
                {0, -3, 1, 0.25f, {7, 8, -9}},
                {3, 1, 1, 0, {0, 0, 1}}};
    m.soundKeys = {{0, 3}, {1, 8}};
    return m;
}

// A square of two triangles and a third triangle off its edge, one corner locked.
MdlgenModel ClothModel() {
    MdlgenModel m;
    MdlgenCloth c;
    c.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}};
    // The triangles are 0-1-2, 0-2-3 and 1-4-2. The first two share edge 0-2, and the third shares
    // edge 1-2 with the first.
    c.indices = {0, 1, 2, 0, 2, 3, 1, 4, 2};
    c.material = 0;
    c.weight = 2;
    c.rigidness = 7;
    // Both cloths have the same shape and material. They differ in locks alone, which the first
    // leaves at its default.
    m.cloths = {c, c};
    m.cloths[1].locks = 2;
    return m;
}

// Every builder model expands to the bytes the builder writes for the expanded form, and
// the loader reads it.
TEST_F(ModelDecomp, BuilderModelsExpandToTheirExpandedForm) {
    // Models 0 to 3 start as the default model and are varied below, with 0 left as it is. The
    // appended ones are 4 animated, 5 split boxes, 6 and 7 sounds in the two record forms, and 8
    // cloth, which is how to read the index in a failure message.
    std::vector<MdlgenModel> models(4);
    models[1].boxes.clear();
    models[2].boxes = {MdlgenBox{{0, 0, 0}, {2, 3, 4}, 0, 1},
                       MdlgenBox{{-5, -1, 2}, {1, 1, 3}, 1, 2}};
    models[2].materials.push_back(MdlgenMaterial{});
    models[2].collisions = {MdlgenBox{}, MdlgenBox{{0, 0, 0}, {1, 2, 3}, 0, 0}};
    models[3].blendBytes = true;
    models[3].materials[0].layers = {MdlgenLayer{}, MdlgenLayer{}};
    models[3].textures = {u"a.dds", u"b.dds"};
    models.push_back(AnimatedModel());
    models.push_back(SplitBoxModel());
    models.push_back(SoundModel(false));
    models.push_back(SoundModel(true));
    models.push_back(ClothModel());
    for (size_t i = 0; i < models.size(); ++i) {
        ChunkMap expanded, collision;
        // ASSERT rather than EXPECT: if the expansion failed, the chunk comparisons and both
        // readers below would only add noise.
        ASSERT_EQ(Expand(MdlgenStream0(models[i]), &expanded, &collision), 1u) << "model " << i;
        EXPECT_EQ(expanded[MDL_CHUNK_GEOMETRY], MdlgenGeometry(models[i])) << "model " << i;
        // The expected skeleton goes through MdlgenAsStored first, while the geometry above is
        // compared directly. Rotations rebuilt from 16-bit angle steps do not in general return
        // the exact floats they started from.
        EXPECT_EQ(expanded[MDL_CHUNK_SKELETON], MdlgenSkeleton(MdlgenAsStored(models[i])))
            << "model " << i;
        EXPECT_EQ(expanded[MDL_CHUNK_TEXTURE_NAMES], MdlgenStringList(models[i].textures));
        // A model without sound paths has no sound name chunk. Looking up the missing id with []
        // yields an empty vector, which matches the empty expectation.
        EXPECT_EQ(expanded[MDL_CHUNK_SOUND_NAMES], models[i].soundPaths.empty()
                                                       ? DecompBytes{}
                                                       : MdlgenStringList(models[i].soundPaths));
        MdlTestBytes cylinders;
        // Two header words, 1 and the count, come before 16 bytes per cylinder. The animated
        // model's two cylinders therefore make 8 + 32 = 40 bytes, and a model without cylinders
        // expects no chunk at all.
        if (!models[i].cylinders.empty())
            cylinders.u32(1).u32(uint32_t(models[i].cylinders.size()));
        for (const MdlgenCylinder& c : models[i].cylinders)
            cylinders.u32(c.slot).f32(c.radius).f32(c.top).f32(c.bottom);
        EXPECT_EQ(collision[MDL_CHUNK_COLLISION_CYLINDERS], cylinders.b) << "model " << i;
        ModelSkeleton skeleton;
        const DecompBytes& k = expanded[MDL_CHUNK_SKELETON];
        // The reader is given the number of sound names that the model really has. The other two
        // name counts are 0, as these models list none of those names.
        const ModelNameCounts names{uint32_t(models[i].soundPaths.size()), 0, 0};
        EXPECT_EQ(ModelReadSkeleton(k.data(), uint32_t(k.size()), names, &skeleton), MdlCode::Ok)
            << "model " << i;
        ModelGeometry geometry;
        const DecompBytes& g = expanded[MDL_CHUNK_GEOMETRY];
        geometry.m_data.assign(g.begin(), g.end());
        EXPECT_EQ(ModelReadGeometry(g.data(), uint32_t(g.size()),
                                    uint32_t(models[i].textures.size()), &geometry),
                  MdlCode::Ok)
            << "model " << i;
    }
    // Successful expansions must be silent, so one leftover line from one of the models fails the
    // test.
    EXPECT_TRUE(Lines().empty());
}

// A fresh default archive for the runs that write streams.
class ModelRebloat : public ModelDecomp {
protected:
    void SetUp() override {
        ModelDecomp::SetUp();
        m_archive = MdlTestOpenArchive("mdldecomp_");
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        // The default is cleared before the archive is closed, so no later call that passes a null
        // archive can reach a closed handle.
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
        ModelDecomp::TearDown();
    }
    static bool Exists(unsigned stream) { return FileIdStreamExists(nullptr, STORED_ID, stream); }
    static DecompBytes Stream(unsigned stream) {
        HFile file = FileOpenIdStream(nullptr, STORED_ID, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        // A missing stream and an empty one both give an empty vector. Only a stream with bytes is
        // locked, and its bytes are copied out before the unlock. Use Exists where the difference
        // matters.
        const uint8_t* data = FileGetSize(file) ? FileLock(file, &bytes) : nullptr;
        DecompBytes out(data, data + bytes);
        if (data)
            FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // Puts a container into stream 0, for the function that reads the stored file from the
    // archive. ModelRebloatFile is handed its stored bytes by the caller instead.
    static void WriteStored(const DecompBytes& bytes) {
        HFile file = FileOpenIdStream(nullptr, STORED_ID, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    HArchive m_archive = nullptr;
};

// The image chunks are appended to an ordinary default model, so the rest of the container expands
// normally whichever of the two are present.
std::vector<MdlgenChunk> ImpostorChunks(bool image, bool mask) {
    std::vector<MdlgenChunk> chunks = MdlgenStream0(MdlgenModel{});
    if (image)
        chunks.push_back({4003, {1, 2, 3}});
    if (mask)
        chunks.push_back({4010, {4, 5}});
    return chunks;
}

TEST_F(ModelRebloat, OneCallRunWritesEveryStream) {
    // The third case has a mask but no image. Chunk 4003 decides whether images are unpacked at
    // all, so a lone 4010 leaves both streams 1 and 12 unwritten.
    const struct {
        bool image, mask, stream1, stream12;
    } cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
    for (const auto& c : cases) {
        // Removes the streams of the case before. Without this, stream 12 from the first case
        // would still exist in the second, where it must be absent.
        FileDeleteId(nullptr, STORED_ID);
        const DecompBytes stored = MdlgenContainer(5, ImpostorChunks(c.image, c.mask));
        EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), nullptr), 1u);
        EXPECT_TRUE(Exists(2) && Exists(11));
        EXPECT_EQ(Exists(1), c.stream1);
        EXPECT_EQ(Exists(12), c.stream12);
        if (c.stream1) {
            EXPECT_EQ(Stream(1), (DecompBytes{1, 2, 3}));
        }
        if (c.stream12) {
            EXPECT_EQ(Stream(12), (DecompBytes{4, 5}));
        }
    }
    // These streams come from the last case. Byte 4 of a container is its type: the expanded
    // stream keeps the stored 5, while the collision stream has type 2 whatever the stored file
    // was.
    const DecompBytes s2 = Stream(2);
    ASSERT_GE(s2.size(), 5u);
    EXPECT_EQ(s2[4], 5) << "the expanded container keeps the stored type";
    EXPECT_EQ(Stream(11)[4], 2);
}

TEST_F(ModelRebloat, StepwiseRunTakesTwoCallsForAnImpostorFile) {
    const DecompBytes stored = MdlgenContainer(5, ImpostorChunks(true, true));
    ModelRebloatState* state = nullptr;
    // With a state pointer the first call stops after streams 2 and 11 and leaves the state set.
    // The second call, given the same bytes, writes the images, releases the state and sets the
    // pointer to null.
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), &state), 1u);
    ASSERT_NE(state, nullptr) << "a type-5 run keeps its state for the second step";
    EXPECT_TRUE(Exists(2) && Exists(11));
    EXPECT_FALSE(Exists(1));
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(Exists(1) && Exists(12));

    // Streams 2 and 11 exist from the run above, so they have to go before the type-2 run can
    // prove that it writes them.
    FileDeleteId(nullptr, STORED_ID);
    const DecompBytes plain = MdlgenContainer(2, MdlgenStream0(MdlgenModel{}));
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(plain.size()), plain.data(), &state), 1u);
    EXPECT_EQ(state, nullptr) << "any other type finishes in one call";
    EXPECT_TRUE(Exists(2) && Exists(11));
}

TEST_F(ModelRebloat, OtherContainerTypesAreLeftAlone) {
    // A container of type 3 is no error: the call returns 1, keeps no state and writes nothing.
    // The caller cannot tell this from a real expansion by the result alone.
    const DecompBytes stored = MdlgenContainer(3, MdlgenStream0(MdlgenModel{}));
    ModelRebloatState* state = nullptr;
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), &state), 1u);
    EXPECT_EQ(state, nullptr);
    EXPECT_FALSE(Exists(2) || Exists(11) || Exists(1));
    // Three bytes are too few even to reach the type at byte 4. Such input is treated like a
    // foreign type and also returns 1.
    const DecompBytes junk{1, 2, 3};
    EXPECT_EQ(ModelRebloatFile(STORED_ID, 3, junk.data(), nullptr), 1u);
    EXPECT_FALSE(Exists(2));
}

// A run with a failed chunk writes neither stream: a stream 2 without the chunk would be
// taken as final by the loader.
TEST_F(ModelRebloat, FailedChunkWritesNeitherStream) {
    // Both images are present and well formed, so the single bad chunk, a 3007 with count 0, has
    // to hold back all four streams and not just the collision one.
    std::vector<MdlgenChunk> chunks = ImpostorChunks(true, true);
    chunks.push_back({3007, Words({1, 0})});
    const DecompBytes stored = MdlgenContainer(5, chunks);
    ModelRebloatState* state = nullptr;
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), &state), 0u);
    // A null state tells a stepwise caller not to make the second call, so the images of a failed
    // model are never written.
    EXPECT_EQ(state, nullptr) << "a failed run ends at once";
    EXPECT_FALSE(Exists(2) || Exists(11) || Exists(1) || Exists(12));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Model Decomp failed on '0x0003e9' chunk 3007 size 8 flags 0");
}

// A stream that cannot be opened for writing (here: no archive at all) leaves the file
// unexpanded: that is a failure, not a success.
TEST_F(ModelRebloat, UnwritableStreamIsAFailure) {
    FileSetDefaultArchive(nullptr);
    const DecompBytes stored = MdlgenContainer(2, MdlgenStream0(MdlgenModel{}));
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), nullptr), 0u);
    // Put back before the checks, since Exists looks in the default archive.
    FileSetDefaultArchive(m_archive);
    EXPECT_FALSE(Exists(2) || Exists(11));
}

// A model with an interface impostor is a type-5 file: its images reach streams 1 and 12 and
// its expanded streams are the builder's.
TEST_F(ModelRebloat, ImpostorModelRoundTrips) {
    MdlgenModel model = SplitBoxModel();
    model.uiImpostor = {9, 8, 7, 6};
    model.uiImpostorMask = {5, 4};
    // The impostor image is what makes the builder choose type 5. The default model at the end of
    // this test gets type 2.
    ASSERT_EQ(MdlgenStoredType(model), 5);
    const DecompBytes stored = MdlgenContainer(5, MdlgenStream0(model));
    EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), nullptr), 1u);
    EXPECT_EQ(Stream(1), model.uiImpostor);
    EXPECT_EQ(Stream(12), model.uiImpostorMask);
    const DecompBytes expanded = Stream(2);
    ASSERT_GE(expanded.size(), 5u);
    EXPECT_EQ(expanded[4], 5);
    HRiff riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(expanded.size()), expanded.data());
    ASSERT_TRUE(riff);
    // The bodies are copied into the map, so the container can be closed before they are compared.
    const ChunkMap chunks = ChunksOf(riff);
    HandleClose(riff);
    EXPECT_EQ(chunks.at(MDL_CHUNK_GEOMETRY), MdlgenGeometry(model));
    EXPECT_EQ(chunks.at(MDL_CHUNK_SKELETON), MdlgenSkeleton(MdlgenAsStored(model)));
    EXPECT_EQ(MdlgenStoredType(MdlgenModel{}), 2);
}

// The downloader's worker and the game thread expand different files at once: the expansion
// keeps no state outside its run.
TEST_F(ModelRebloat, TwoThreadsExpandDifferentFilesAtOnce) {
    MdlgenModel animated = AnimatedModel();
    const DecompBytes first = MdlgenContainer(5, ImpostorChunks(true, true));
    const DecompBytes second = MdlgenContainer(2, MdlgenStream0(animated));
    // Each counter is written by one thread only, and the worker's is read after join, so neither
    // needs to be atomic.
    uint32_t workerResults = 0, gameResults = 0;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            ModelRebloatState* state = nullptr;
            // The worker takes the stepwise route and the game thread the one-call route. Their
            // file ids differ, but both write to the same default archive.
            uint32_t ok =
                ModelRebloatFile(STORED_ID + 1, uint32_t(first.size()), first.data(), &state);
            if (state)
                ok &= ModelRebloatFile(STORED_ID + 1, uint32_t(first.size()), first.data(), &state);
            // Both steps are combined into ok, so a round counts only when each of them returned
            // 1. Twenty complete rounds give 20.
            workerResults += ok;
        }
    });
    for (int i = 0; i < 20; ++i)
        gameResults += ModelRebloatFile(STORED_ID, uint32_t(second.size()), second.data(), nullptr);
    worker.join();
    EXPECT_EQ(workerResults, 20u);
    EXPECT_EQ(gameResults, 20u);
    HRiff riff = nullptr;
    // Compares the last result of the game thread in full. For the worker's file it is enough that
    // stream 12 exists, as that is written in the second step.
    const DecompBytes expanded = Stream(2);
    riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(expanded.size()), expanded.data());
    ASSERT_TRUE(riff);
    const ChunkMap chunks = ChunksOf(riff);
    HandleClose(riff);
    EXPECT_EQ(chunks.at(MDL_CHUNK_SKELETON), MdlgenSkeleton(MdlgenAsStored(animated)));
    EXPECT_EQ(chunks.at(MDL_CHUNK_GEOMETRY), MdlgenGeometry(animated));
    EXPECT_TRUE(FileIdStreamExists(nullptr, STORED_ID + 1, 12));
}

// Animation files: their own expanded stream 2, and a stream 0 whose chunk 3005 lists more.
class ModelMerge : public ModelRebloat {
protected:
    // In hexadecimal these are 0x7d1 and 0x7d2, the numbers to look for in the expected log lines.
    static constexpr uint32_t A = 2001, B = 2002;
    static std::u16string Path(uint32_t id) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(id, path);
        return path;
    }
    static void WriteAnimation(uint32_t id, const MdlgenModel& m,
                               const std::vector<std::u16string>& lists) {
        // Stream 2 holds the expanded animation itself. Stream 0 holds nothing but the list of
        // further animation files, which is what lets the merge go on from one file to the next.
        for (unsigned stream : {0u, 2u}) {
            const DecompBytes bytes =
                stream == 2 ? MdlgenContainer(2, MdlgenStream2(m))
                            : MdlgenContainer(2, {{3005, MdlgenAnimationList(lists)}});
            HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
            FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            HandleClose(file);
        }
    }
    static MdlgenModel WithEvents(std::vector<MdlgenSequence> sequences, uint32_t events) {
        MdlgenModel m;
        m.sequences = std::move(sequences);
        // Event i has time 100 * i + 7 and value i + 1, so the first ones are {7, 1} and {107, 2}.
        // Equal positions in different files hold equal events. The value is one byte, which is
        // enough for the 200 events used below.
        for (uint32_t i = 0; i < events; ++i)
            m.events.push_back({100 * i + 7, uint8_t(i + 1)});
        return m;
    }
    // Expands the model and answers its chunks by id.
    ChunkMap ExpandModel(const MdlgenModel& model) {
        const DecompBytes stored = MdlgenContainer(2, MdlgenStream0(model));
        EXPECT_EQ(ModelRebloatFile(STORED_ID, uint32_t(stored.size()), stored.data(), nullptr), 1u);
        const DecompBytes expanded = Stream(2);
        HRiff riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(expanded.size()), expanded.data());
        ChunkMap chunks = riff ? ChunksOf(riff) : ChunkMap{};
        HandleCloseIfOpen(riff);
        return chunks;
    }
};

// The model lists A, A lists B: both merge, A as skeleton 1 and B as 2; the shared id 1 stays
// the model's; event ranges of 2, 3 and 1 events become 0-2, 2-5 and 5-6.
TEST_F(ModelMerge, AnimationFilesMergeRecursivelyInIdOrder) {
    // The last three numbers of a sequence are its skeleton, its first event and the end of its
    // event range. The model starts with skeleton 0 and range 0-2.
    MdlgenModel model = WithEvents({{1, 0, 100, 0, 0, 0, 0, 2}}, 2);
    model.animationFiles = {Path(A)};
    WriteAnimation(A, WithEvents({{1, 0, 5, 0, 0, 0, 0, 1}, {2, 0, 9, 0, 0, 0, 1, 4}}, 4),
                   {Path(B)});
    WriteAnimation(B, WithEvents({{3, 5, 6, 0, 0.5f, 0, 1, 2}}, 2), {});
    const ChunkMap chunks = ExpandModel(model);

    MdlgenModel merged = model;
    merged.sequences = {
        {1, 0, 100, 0, 0, 0, 0, 2}, {2, 0, 9, 0, 0, 1, 2, 5}, {3, 5, 6, 0, 0.5f, 2, 5, 6}};
    merged.events = {model.events[0], model.events[1]};
    const MdlgenModel a = WithEvents({}, 4), b = WithEvents({}, 2);
    // The first event of A belonged only to its sequence 1, which is dropped because the model
    // already has that id, so the event is dropped with it. Range 1-4 of A moves to 2-5, and range
    // 1-2 of B moves to 5-6.
    merged.events.insert(merged.events.end(), a.events.begin() + 1, a.events.end());
    merged.events.push_back(b.events[1]);
    ASSERT_EQ(chunks.count(MDL_CHUNK_SKELETON), 1u);
    EXPECT_EQ(chunks.at(MDL_CHUNK_SKELETON), MdlgenSkeleton(MdlgenAsStored(merged)));
    // The model itself lists only A. B appears because the names of files reached through other
    // files are recorded too, in merge order.
    EXPECT_EQ(chunks.at(MDL_CHUNK_LINEAGE_NAMES), MdlgenStringList({Path(A), Path(B)}));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ModelMerge, MismatchedOrMissingFilesAreSkipped) {
    MdlgenModel model;
    // Three ways to be skipped: A has two bones and does not match the model, B was never written,
    // and walk.anm is not in the form of a file id. None of them makes the expansion fail.
    model.animationFiles = {Path(A), Path(B), u"walk.anm"};
    MdlgenModel twoBones;
    twoBones.bones.resize(2);
    WriteAnimation(A, twoBones, {});
    const ChunkMap chunks = ExpandModel(model);
    // When nothing merged, the lineage chunk is left out rather than written empty, and the
    // skeleton equals that of the model alone.
    EXPECT_EQ(chunks.count(MDL_CHUNK_LINEAGE_NAMES), 0u);
    EXPECT_EQ(chunks.at(MDL_CHUNK_SKELETON), MdlgenSkeleton(MdlgenAsStored(model)));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "MdlBloat: Animation counts differ",
                           "failed to combine skeleton 0x0007d1",
                           "MdlBloat: unable to find anim file 0x7d2",
                           "MdlBloat: Parse error",
                           "failed to combine skeleton 0x0007d2",
                           "failed to combine skeleton walk.anm",
                       }));
}

// A lists B and B lists A: each merges once.
TEST_F(ModelMerge, ACycleOfAnimationFilesEnds) {
    MdlgenModel model;
    model.animationFiles = {Path(A)};
    WriteAnimation(A, WithEvents({{2, 0, 5}}, 0), {Path(B)});
    WriteAnimation(B, WithEvents({{3, 0, 5}}, 0), {Path(A)});
    const ChunkMap chunks = ExpandModel(model);
    EXPECT_EQ(chunks.at(MDL_CHUNK_LINEAGE_NAMES), MdlgenStringList({Path(A), Path(B)}));
    // The one line comes from the second meeting with A, through the list of B. The refusal ends
    // the cycle and leaves both finished merges in place.
    EXPECT_EQ(Lines(), std::vector<std::string>{"failed to combine skeleton 0x0007d1"});
}

// Event positions are one byte: merging stops before the total passes 255.
TEST_F(ModelMerge, MergedEventsStopBelow256) {
    MdlgenModel model = WithEvents({{1, 0, 5, 0, 0, 0, 0, 200}}, 200);
    model.animationFiles = {Path(A)};
    // 200 + 100 is 300 events, over the limit of 255. A is then left out whole: neither its
    // sequence nor a part of its events is taken.
    WriteAnimation(A, WithEvents({{2, 0, 5, 0, 0, 0, 0, 100}}, 100), {});
    const ChunkMap chunks = ExpandModel(model);
    const DecompBytes& skeleton = chunks.at(MDL_CHUNK_SKELETON);
    EXPECT_EQ(LoadU32(skeleton.data() + 24), 1u) << "only the model's own sequence";
    // Still the model's own 200, not 300 and not a value clipped to 255.
    EXPECT_EQ(LoadU16(skeleton.data() + 60), 200u);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"skeleton exceeds maximum events after combination"});
}

TEST_F(ModelRebloat, UnpackUiImpostorReadsStreamZero) {
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(STORED_ID), 0u) << "no such file";
    // Only the mask is present. Without chunk 4003 the result is 0, even though the container has
    // type 5.
    WriteStored(MdlgenContainer(5, ImpostorChunks(false, true)));
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(STORED_ID), 0u) << "no chunk 4003";
    // Type 2 with an image but no mask. The image is unpacked all the same, and stream 12 stays
    // absent because there is no chunk 4010.
    WriteStored(MdlgenContainer(2, ImpostorChunks(true, false)));
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(STORED_ID), 1u) << "the type is not checked";
    EXPECT_EQ(Stream(1), (DecompBytes{1, 2, 3}));
    EXPECT_FALSE(Exists(12));
}

} // namespace
