/*
 * Builds skeleton files byte by byte and checks what ModelReadSkeleton makes of them: decoded
 * fields and defaults, the code of the section that fails, and the animated flag. A test fills in
 * a Skel with counts and raw section bytes, File puts a header and the sections together from it,
 * and Read runs the reader on the result. The defaults of Skel lead to a small file that reads
 * well, so a case states just what it changes. Counts and bytes are set separately, which lets a
 * case make them disagree.
 */
#include <gtest/gtest.h>

#include "engine/model/mdlconv.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdltestbytes.h"

namespace {

using Bytes = MdlTestBytes;

// File fills in empty bytes for bones and sequences only. For the other sections a test must
// supply bytes that fit the count, unless the file is meant to fail.
struct Skel {
    float impostorDistance = 0;
    uint32_t cylinders = 0, sequences = 1, bones = 1, actionPoints = 0, sounds = 0, modelEvents = 0;
    Bytes cylinderBytes{}, actionPointBytes{}, boneBytes{}, sequenceBytes{}, soundBytes{},
        modelEventBytes{};
};

Bytes Sequence(uint8_t lineage, uint32_t id) {
    Bytes b;
    b.u8(lineage).u32(id).u32(0).u32(100000).u8(0).u8(0).u32(0).f32(1.5f);
    return b;
}

// One bone: pivot (1, 2, 3), flags 0, and a block of two position keys.
Bytes Bone(uint32_t firstTick = 0, uint32_t secondTick = 50000, uint32_t positionKeys = 2) {
    Bytes b;
    b.f32(1).f32(2).f32(3).u32(0);
    b.u16(positionKeys).u16(0).u16(0);
    // Ticks are written for at most two keys while the values follow the count, so a count above 2
    // gives a block that is too short. With 0 keys the block is just its three zero counts.
    if (positionKeys >= 1)
        b.u32(firstTick);
    if (positionKeys >= 2)
        b.u32(secondTick);
    for (uint32_t i = 0; i < positionKeys * 3; ++i)
        b.f32(0);
    return b;
}

Bytes File(Skel s) {
    if (s.boneBytes.b.empty() && s.bones)
        s.boneBytes = Bone();
    if (s.sequenceBytes.b.empty() && s.sequences)
        s.sequenceBytes = Sequence(0, 7);
    Bytes b;
    // The fields follow the header layout in order, starting with version 38. A missing or extra
    // one would shift the rest, which the size check of 88 bytes below catches.
    b.u32(38).u32(0).u32(0x2).u32(0x5151).u32(0x6161).u32(s.cylinders).u32(s.sequences).u32(0x99);
    b.f32(s.impostorDistance).u32(0xA7).f32(1.25f).u32(s.bones).u32(2).u32(s.actionPoints).u32(0);
    b.u16(0)
        .u16(s.modelEvents)
        .u32(s.sounds)
        .u32(0)
        .u32(0)
        .u32(0)
        .u16(0)
        .u16(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0);
    EXPECT_EQ(b.b.size(), 88u);
    // The order must be that of the sections in the file. Sections without a field in Skel have a
    // count of 0 and take no bytes, so nothing is needed between these.
    b.append(s.cylinderBytes)
        .append(s.actionPointBytes)
        .append(s.boneBytes)
        .append(s.sequenceBytes);
    b.append(s.soundBytes).append(s.modelEventBytes);
    return b;
}

// One name in each list, so index 1 is the first past the sound names and the event model names.
const ModelNameCounts NAMES = {1, 1, 1};

MdlCode Read(const Bytes& b, ModelSkeleton* skel) {
    return ModelReadSkeleton(b.b.data(), uint32_t(b.b.size()), NAMES, skel);
}

} // namespace

TEST(ModelSkeletonReader, MinimalFileAndDefaults) {
    ModelSkeleton skel;
    ASSERT_EQ(Read(File({}), &skel), MdlCode::Ok);
    EXPECT_EQ(skel.m_flags, MODEL_SKELETON_FLAG_IMPOSTORS | MODEL_SKELETON_FLAG_ANIMATED)
        << "file flag 0x2; keyed bone";
    EXPECT_EQ(skel.m_modelSignature, 0x5151u);
    EXPECT_EQ(skel.m_visibilitySignature, 0x6161u);
    EXPECT_EQ(skel.m_classFlags, 0x99u);
    EXPECT_EQ(skel.m_attachKey, 0xA7u);
    EXPECT_EQ(skel.m_scale, 1.25f);
    EXPECT_EQ(skel.m_finalPop, 2);
    for (const ModelCylinder& c : skel.m_cylinders) {
        EXPECT_EQ(c.radius, 36.0f);
        EXPECT_EQ(c.top, 72.0f);
        EXPECT_EQ(c.bottom, 0.0f);
    }
    EXPECT_EQ(skel.m_impostorDistance, 3000.0f) << "a distance of 0 takes the clamped default";
    ASSERT_EQ(skel.m_bones.size(), 1u);
    EXPECT_EQ(skel.m_bones[0].pivot[2], 3.0f);
    // With no cylinders or action points the bone head starts right at 88, and its 16 bytes put
    // the key counts at 104.
    EXPECT_EQ(skel.m_bones[0].trackOffset, 88u + 16);
    ASSERT_EQ(skel.m_sequences.size(), 1u);
    EXPECT_EQ(skel.m_sequences[0].id, 7u);
    EXPECT_EQ(skel.m_sequences[0].end, 100000u);
    EXPECT_EQ(skel.m_sequences[0].speed, 1.5f);

    ASSERT_EQ(Read(File({.impostorDistance = 500}), &skel), MdlCode::Ok);
    EXPECT_EQ(skel.m_impostorDistance, 500.0f) << "a distance from the file is kept";
}

TEST(ModelSkeletonReader, CylinderAssignment) {
    auto cylinders = [](std::initializer_list<uint32_t> slots) {
        Bytes b;
        // Radii count up from 10, so the radius a slot ends up with tells which record it took.
        float radius = 10;
        for (uint32_t slot : slots)
            b.u32(slot).f32(radius++).f32(100).f32(-5);
        return b;
    };
    struct Case {
        std::initializer_list<uint32_t> slots;
        float radii[3];
    } cases[] = {
        {{2}, {10, 10, 10}},       // only slot 2: every slot from that record
        {{0, 1, 2}, {10, 11, 12}}, // each slot its own
        {{0, 2}, {10, 10, 11}},    // slot 1 missing: the first record
        {{1}, {10, 10, 10}},
    };
    for (const Case& c : cases) {
        ModelSkeleton skel;
        Skel s;
        s.cylinders = uint32_t(c.slots.size());
        s.cylinderBytes = cylinders(c.slots);
        ASSERT_EQ(Read(File(s), &skel), MdlCode::Ok);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(skel.m_cylinders[slot].radius, c.radii[slot])
                << "slot " << slot << " of " << c.slots.size();
    }
}

TEST(ModelSkeletonReader, BadFilesFailWithTheirSection) {
    struct Case {
        const char* what;
        Skel skel;
        MdlCode code;
    };
    auto twoSequences = [](uint32_t first, uint32_t second) {
        Skel s{.sequences = 2};
        s.sequenceBytes = Sequence(0, first).append(Sequence(0, second));
        return s;
    };
    Skel lineage;
    // Index 1 would still pass with one lineage name, since the reader allows the count itself; 2
    // is the first that fails.
    lineage.sequenceBytes = Sequence(2, 7);
    Skel oneKey;
    oneKey.boneBytes = Bone(0, 0, 1);
    Skel falling;
    falling.boneBytes = Bone(100, 50);
    Skel equalTimes;
    equalTimes.boneBytes = Bone(100, 100);
    Skel actionPoint{.actionPoints = 1};
    actionPoint.actionPointBytes.u32(1).f32(0).f32(0).f32(0).u32(1).u32(0);
    Skel sound{.sounds = 1};
    sound.soundBytes.u32(0).u32(0).u32(1).f32(1).u16(0).u16(0).u16(0);
    Skel modelEvent{.modelEvents = 1};
    modelEvent.modelEventBytes.u32(0x7FFFFFFF).u32(0).u32(1);
    Case cases[] = {
        {"no sequences", {.sequences = 0}, MdlCode::Sequences},
        {"no bones", {.bones = 0}, MdlCode::Bones},
        {"a one-key track", oneKey, MdlCode::Bones},
        {"falling key times", falling, MdlCode::Bones},
        {"key times that do not rise", equalTimes, MdlCode::Bones},
        {"a lineage index past the list", lineage, MdlCode::Sequences},
        {"sequences out of id order", twoSequences(9, 8), MdlCode::Sequences},
        {"an action point on a bone past the bones", actionPoint, MdlCode::ActionPoints},
        {"a sound name index past the names", sound, MdlCode::Sounds},
        {"an event model name index past the names", modelEvent, MdlCode::ModelEvents},
        {"a cylinder list past the end", {.cylinders = 1000}, MdlCode::Cylinders},
    };
    for (const Case& c : cases) {
        ModelSkeleton skel;
        EXPECT_EQ(Read(File(c.skel), &skel), c.code) << c.what;
        // This matters for the later sections: by the time Sequences or Sounds fails, the data and
        // the bones are already stored.
        EXPECT_TRUE(skel.m_bones.empty() && skel.m_data.empty())
            << c.what << ": a failed read keeps nothing";
    }
    ModelSkeleton skel;
    // The same kind of records in rising order read well, so the 9, 8 case fails for its order
    // alone.
    EXPECT_EQ(Read(File(twoSequences(8, 9)), &skel), MdlCode::Ok);
    Bytes trailing = File({});
    trailing.u8(0);
    EXPECT_EQ(Read(trailing, &skel), MdlCode::TrailingBytes);
    Bytes version = File({});
    // The version is stored low byte first, so changing byte 0 turns 38 into 39.
    version.b[0] = 39;
    EXPECT_EQ(Read(version, &skel), MdlCode::BadVersion);
    // 60 bytes hold the version but not the whole 88-byte header.
    version.b.resize(60);
    version.b[0] = 38;
    EXPECT_EQ(Read(version, &skel), MdlCode::ShortHeader);
}

TEST(ModelSkeletonReader, AnimatedFlag) {
    // The file without keys is the one that stays still; the two cases built on it each add a
    // single thing, so the flag can come only from that.
    auto still = []() {
        Skel s;
        s.boneBytes = Bone(0, 0, 0);
        return s;
    };
    struct Case {
        const char* what;
        Skel skel;
        bool animated;
    } cases[] = {
        {"one unkeyed bone, one sequence", still(), false},
        {"a keyed bone", {}, true},
        {"two sequences",
         [&] {
             Skel s = still();
             s.sequences = 2;
             s.sequenceBytes = Sequence(0, 1).append(Sequence(0, 2));
             return s;
         }(),
         true},
        {"two bones",
         [&] {
             Skel s = still();
             s.bones = 2;
             // Heads and blocks are gathered apart because the file holds both heads before the
             // first block.
             Bytes heads, blocks;
             for (int i = 0; i < 2; ++i) {
                 heads.f32(0).f32(0).f32(0).u32(0);
                 blocks.u16(0).u16(0).u16(0);
             }
             s.boneBytes = heads.append(blocks);
             return s;
         }(),
         true},
    };
    for (const Case& c : cases) {
        ModelSkeleton skel;
        ASSERT_EQ(Read(File(c.skel), &skel), MdlCode::Ok) << c.what;
        EXPECT_EQ((skel.m_flags & MODEL_SKELETON_FLAG_ANIMATED) != 0, c.animated) << c.what;
    }
}
