/*
 * Builds stored class chunks byte by byte, runs them through ModelExpandClassData and compares the
 * expanded bytes, sound bindings and log lines with hand-written expectations. The builder
 * functions produce the stored form; the fixture's Expand feeds it in and leaves the result in
 * m_out, which the tests read at fixed offsets. Those offsets rest on an 88-byte expanded header
 * followed, where no other section intervenes, by 23-byte sequences, so a layout change has to be
 * carried over here by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "engine/model/mdlexpclass.h"
#include "engine/model/mdltestbytes.h"

namespace {

using ClassBytes = MdlTestBytes;

// Eleven words make the 44-byte stored header: section flags at offset 8, cylinder count at 20,
// sequence count at 24, class flags at 28. The layout test reuses it as the first half of the
// expected expanded header, so these bytes must come through unchanged.
ClassBytes ClassHeader(uint32_t sectionFlags, uint32_t cylinders, uint32_t sequences) {
    ClassBytes b;
    b.u32(38).u32(0x11).u32(sectionFlags).u32(0x5151).u32(0x7171).u32(cylinders).u32(sequences);
    b.u32(0xC1A55).u32(0x33).u32(0x44).u32(0x55);
    return b;
}

// Stored sequence: id, start, end, first event, end event, f32 value, u32 value.
void StoredSequence(ClassBytes& b, uint32_t id, uint8_t firstEvent = 0, uint8_t endEvent = 0) {
    // Start and end derive from the id, so a sequence can be recognised after expansion: id 3
    // gives 30 and 35.
    b.u32(id).u32(id * 10).u32(id * 10 + 5).u8(firstEvent).u8(endEvent).f32(0.5f).u32(77);
}

class ModelClassData : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = LogQueueOpen(0);
        // File id 1001 is 0x3e9, the number expected in the log line of the sound binding test.
        FileIdToPath(1001, m_path);
    }
    void TearDown() override { LogQueueClose(m_log); }
    std::vector<std::string> Lines() { return LogTestDrain(m_log); }
    // Clearing both arrays first lets one test expand several chunks and count offsets from 0 each
    // time. No stored riff is passed, and the merge outputs are dropped unchecked.
    bool Expand(const ClassBytes& stored) {
        m_out.Clear();
        m_cylinders.Clear();
        uint32_t merged = 0;
        TArray<uint8_t> names;
        return ModelExpandClassData(stored.b.data(), stored.b.data() + stored.b.size(), &m_out,
                                    m_path, &m_classFlags, &m_cylinderCount, nullptr, &m_cylinders,
                                    &merged, &names) == 1;
    }
    // The copy has no bounds check: from + bytes must not exceed m_out.Count().
    std::vector<uint8_t> Out(uint32_t from, uint32_t bytes) const {
        return std::vector<uint8_t>(m_out.Ptr() + from, m_out.Ptr() + from + bytes);
    }

    LogQueue* m_log = nullptr;
    char16_t m_path[FILE_ID_PATH_CHARS];
    TArray<uint8_t> m_out, m_cylinders;
    uint32_t m_classFlags = 0, m_cylinderCount = 0;
};

// Every section once: the expanded chunk puts them in its own order, widened where it says.
TEST_F(ModelClassData, StoredSectionsExpandIntoTheExpandedLayout) {
    // Every section bit except sounds, so the two sound words of the expected header are 0.
    const uint32_t flags =
        MDL_CLASS_ACTION_POINTS | MDL_CLASS_BONES | MDL_CLASS_EVENTS | MDL_CLASS_DEFORMER_BINDINGS |
        MDL_CLASS_COLOUR_TRACKS | MDL_CLASS_TEXTURE_TRANSFORMS | MDL_CLASS_SCALAR_TRACKS |
        MDL_CLASS_BYTE_TRACKS | MDL_CLASS_VECTOR_TRACKS | MDL_CLASS_EXTRA_ARRAYS |
        MDL_CLASS_VISIBILITY_TRACKS | MDL_CLASS_CLOUD_SCALE_TRACKS;
    // The sections below must follow the stored reading order, which is not the order of the flag
    // bits: visibility (0x80) comes after the extra arrays (0x8000).
    ClassBytes s = ClassHeader(flags, 1, 1);
    s.u32(1).f32(2).f32(3).f32(4);                                       // cylinder
    s.u32(1).zeros(24);                                                  // action point
    s.u32(1).u32(0xB0).u32(1).u32(2).u32(3).u32(4).u16(2).u16(0).u16(0); // bone, 2 positions
    s.u8(0x45).u8(0x40).zeros(24);                                       // times 5, 10
    s.u32(2).u32(100).u32(200).u8(7).u8(8);                              // events
    StoredSequence(s, 3);
    s.u32(1).u32(0xD0).u32(0).u32(0).u32(1).u32(0xD1);             // deformer binding
    s.u32(1).u32(0xC0).u32(1).zeros(8);                            // colour track
    s.u32(1).u32(0x7E).zeros(20).u16(1).u16(0).u8(0x41).zeros(12); // transform, 1 translation
    s.u32(1).u32(0x5C).u32(1).zeros(8);                            // scalar track
    s.u32(1).u32(0xB7).u32(2).zeros(10);                           // byte track
    s.u32(1).u32(0x7C).u32(1).zeros(20);                           // vector track
    s.u32(2).u32(0xE1).u32(0xE2).u8(1).u8(2).u8(3).u8(4);          // extra arrays
    s.u32(1).u32(0x71).u32(1).u32(0x72).u32(0x73);                 // visibility track
    s.u32(1).u32(0xC5).u32(0);                                     // cloud scale track
    ASSERT_TRUE(Expand(s));
    EXPECT_EQ(m_classFlags, 0xC1A55u);
    EXPECT_EQ(m_cylinderCount, 1u);
    EXPECT_EQ(m_cylinders.Count(), 16u);

    ClassBytes e;
    e.append(ClassHeader(flags, 1, 1));
    // Counts that stood in front of their sections in the stored form move into the header, which
    // grows from 44 to 88 bytes.
    e.u32(1).u32(0xB0).u32(1).u32(1);               // bones, word, points, visibility
    e.u16(2).u16(2).u32(0).u32(0).u32(1).u32(0x7E); // events, extras, sounds, transforms
    e.u16(1).u16(1).u8(1).u8(1).u8(1).u8(1);        // colour, deformers, small tracks
    e.u32(1).f32(2).f32(3).f32(4);
    e.zeros(24);
    // Key times widen to one u32 each: the codes 0x45 and 0x40 become 5 and 10, and 0x41 in the
    // transform below becomes 1.
    e.u32(1).u32(2).u32(3).u32(4).u16(2).u16(0).u16(0).u32(5).u32(10).zeros(24);
    e.u32(0x71).u32(1).u32(0x72).u32(0x73);                       // visibility
    e.u32(100).u32(200).u8(7).u8(8);                              // events
    // A leading byte makes the sequence 23 bytes instead of 22, and the u32 value now precedes the
    // float.
    e.u8(0).u32(3).u32(30).u32(35).u8(0).u8(0).u32(77).f32(0.5f); // sequence
    e.u32(0xD0).u32(0).u32(0).u32(1).u32(0xD1);                   // deformer
    e.zeros(20).u16(1).u16(0).u32(1).zeros(12);                   // transform
    e.u32(0xC0).u32(1).zeros(8);                                  // colour
    e.u32(0xC5).u32(0);                                           // cloud scale
    e.u32(0x5C).u32(1).zeros(8);                                  // scalar
    e.u32(0xB7).u32(2).zeros(10);                                 // byte
    e.u32(0x7C).u32(1).zeros(20);                                 // vector
    // The bytes 1, 2, 3, 4 come out as words in the order 1, 3, 2, 4, so two runs of two are
    // interleaved.
    e.u32(0xE1).u32(0xE2).u32(1).u32(3).u32(2).u32(4);            // extra arrays
    const std::vector<uint8_t> got = Out(0, m_out.Count());
    EXPECT_EQ(got.size(), e.b.size());
    // The size check above does not end the test, so the loop stops at the shorter length. One
    // missing field shifts all that follows, hence the stop at the first difference.
    for (size_t i = 0; i < std::min(got.size(), e.b.size()); ++i)
        if (got[i] != e.b[i]) {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
}

// Builds a chunk with sequences, sounds and one key binding. The name index of a sound is its
// position in the list, so it can still be identified after sorting. A record takes 20 bytes, or
// 21 when bigRecords widens the sequence offset to u16; times needs an entry for each sound.
ClassBytes WithSounds(const std::vector<uint32_t>& sequenceIds, bool bigRecords,
                      const std::vector<std::pair<uint32_t, uint32_t>>& sounds,
                      const std::vector<uint32_t>& times) {
    ClassBytes s = ClassHeader(MDL_CLASS_SOUNDS, 0, uint32_t(sequenceIds.size()));
    for (uint32_t id : sequenceIds)
        StoredSequence(s, id);
    s.u32(uint32_t(sounds.size()) | (bigRecords ? MDL_SOUND_SIZE_BIG_RECORDS : 0)).u32(1);
    for (size_t i = 0; i < sounds.size(); ++i) {
        s.u32(times[i]).u32(sounds[i].first);
        bigRecords ? s.u16(sounds[i].second) : s.u8(sounds[i].second);
        s.u8(uint32_t(i)).f32(1.0f).u16(1).u16(2).u16(3);
    }
    s.u32(0x4B).u32(0).u32(0); // one key binding
    return s;
}

std::vector<uint32_t> SoundIndices(const TArray<uint8_t>& out, uint32_t at, uint32_t count) {
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(LoadU32(out.Ptr() + at + 4 * i));
    return indices;
}

TEST_F(ModelClassData, SoundsBindToTheirSequenceIndex) {
    // Both record sizes must expand to the same bytes.
    for (bool big : {false, true}) {
        // (20, 1) is the second sequence of id 20; (20, 2) lands on id 30 and is dropped.
        const ClassBytes s = WithSounds({10, 20, 20, 30}, big,
                                        {{30, 0}, {20, 1}, {20, 2}, {0xD3BDF2C9u, 0}, {10, 0}},
                                        {9, 4, 4, 5, uint32_t(-3)});
        ASSERT_TRUE(Expand(s)) << "big records " << big;
        EXPECT_EQ(Lines(),
                  std::vector<std::string>{"Model (0x0003e9): Sound effect missing sequence 20:2"});
        EXPECT_EQ(LoadU32(m_out.Ptr() + 64), 4u);
        EXPECT_EQ(LoadU32(m_out.Ptr() + 68), 1u);
        // Four sequences end at 88 + 92 = 180. Four u32 indices follow, then 18-byte sound records
        // from 196, then the 12-byte key binding.
        const uint32_t at = 88 + 4 * 23;
        // Ids 10, 20, 20, 30 have indices 0 to 3, so (20, 1) binds to 1 + 1 = 2. Sounds are sorted
        // by index, which puts the unbound one last.
        EXPECT_EQ(SoundIndices(m_out, at, 4), (std::vector<uint32_t>{0, 2, 3, 65536}));
        ClassBytes rest;
        rest.u32(uint32_t(-3)).u32(4).f32(1.0f).u16(1).u16(2).u16(3); // sequence 10's sound
        rest.u32(4).u32(1).f32(1.0f).u16(1).u16(2).u16(3);
        rest.u32(9).u32(0).f32(1.0f).u16(1).u16(2).u16(3);
        rest.u32(0).u32(3).f32(1.0f).u16(1).u16(2).u16(3); // unbound: time 0
        rest.u32(0x4B).u32(0).u32(0);
        EXPECT_EQ(Out(at + 16, uint32_t(rest.b.size())), rest.b);
        EXPECT_EQ(m_out.Count(), at + 16 + rest.b.size());
    }
}

TEST_F(ModelClassData, SoundsOfOneSequenceSortBySignedTime) {
    // As signed numbers the times are 5, -7 and the lowest int32. An unsigned sort would put 5
    // first instead of last.
    const ClassBytes s =
        WithSounds({10}, false, {{10, 0}, {10, 0}, {10, 0}}, {5, uint32_t(-7), 0x80000000u});
    ASSERT_TRUE(Expand(s));
    const uint32_t at = 88 + 23 + 3 * 4;
    EXPECT_EQ(LoadU32(m_out.Ptr() + at), 0x80000000u);
    EXPECT_EQ(LoadU32(m_out.Ptr() + at + 18), uint32_t(-7));
    EXPECT_EQ(LoadU32(m_out.Ptr() + at + 36), 5u);
}

TEST_F(ModelClassData, DamagedChunksFail) {
    ClassBytes noSequences = ClassHeader(0, 0, 0);
    ClassBytes trailing = ClassHeader(0, 0, 1);
    StoredSequence(trailing, 1);
    trailing.u8(0);
    ClassBytes noDeformers = ClassHeader(MDL_CLASS_DEFORMER_BINDINGS, 0, 1);
    StoredSequence(noDeformers, 1);
    noDeformers.u32(0);
    // The second key code would take the time below the 5 reached by the first.
    ClassBytes badKeys = ClassHeader(MDL_CLASS_BONES, 0, 1);
    badKeys.u32(1).u32(0).zeros(16).u16(2).u16(0).u16(0).u8(0x45).u8(0x06).zeros(24);
    StoredSequence(badKeys, 1);
    // Three cylinders need 48 bytes, but 16 follow the header.
    ClassBytes shortCylinders = ClassHeader(0, 3, 1);
    shortCylinders.zeros(16);
    ClassBytes manyScalars = ClassHeader(MDL_CLASS_SCALAR_TRACKS, 0, 1);
    StoredSequence(manyScalars, 1);
    // The expanded header keeps this count in one byte, so 256 is the first value that does not
    // fit.
    manyScalars.u32(256);
    for (int i = 0; i < 256; ++i)
        manyScalars.u32(0).u32(0);
    const struct {
        const char* what;
        ClassBytes stored;
    } cases[] = {
        {"sequence count 0", noSequences},
        {"trailing byte", trailing},
        {"no deformer bindings", noDeformers},
        {"decreasing key time", badKeys},
        {"cylinders past the end", shortCylinders},
        {"256 scalar tracks", manyScalars},
        {"short header", ClassBytes{std::vector<uint8_t>(20, 1)}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Expand(c.stored)) << c.what;
    // Discards whatever the failing cases logged; the return values are what counts here.
    Lines();
    ClassBytes absent;
    absent.u32(38);
    EXPECT_TRUE(Expand(absent)) << "four bytes count as absent";
    // Expand cleared m_out, so a count of 0 shows that nothing was appended for an absent chunk.
    EXPECT_EQ(m_out.Count(), 0u);
}

} // namespace
