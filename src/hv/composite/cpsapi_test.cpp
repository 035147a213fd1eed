#include "hv/composite/cpsapi.h"

#include <gtest/gtest.h>

#include "hv/composite/data/cpsdatatest.h"

namespace {

using CpsApi = cpsdatatest::ArchiveTest;

// Ids 1 (a face of profession 4), 2 (an item of type 20, profession 0) and 3 (an item of
// type 30, profession 7); 4 and above have no record.
CpsDataSpec ThreeRecords() {
    CpsDataSpec spec;
    spec.races = 1;
    spec.lists.resize(CpsDataListIndex(1, 0, 0));
    spec.lists[CpsDataListIndex(0, 4, COMPOSITE_TYPE_FACE_SEX0)] = {1};
    CompositeRecord face{};
    face.file[COMPOSITE_FILE_GEOMETRY] = 0x30000;
    face.word = CpsDataWord(COMPOSITE_TYPE_FACE_SEX0, 4, 0, face.file);
    CompositeRecord item20{};
    item20.word = CpsDataWord(20, 0, 0, item20.file);
    CompositeRecord item30{};
    item30.word = CpsDataWord(30, 7, 0, item30.file);
    spec.records = {CompositeRecord{}, face, item20, item30};
    return spec;
}

TEST_F(CpsApi, AnswersByRecordAndIdsWithoutOneAreNothing) {
    Load(ThreeRecords());
    struct Case {
        uint32_t id;
        unsigned type;
        bool item;
        unsigned profession; // the kind asked for, with the type
        bool hasKind;
    };
    const Case cases[] = {
        {0, COMPOSITE_TYPE_NONE, false, 0, false}, // id 0's record exists but is never valid
        {1, COMPOSITE_TYPE_FACE_SEX0, false, 4, true},
        {1, COMPOSITE_TYPE_FACE_SEX0, false, 5, false},
        {2, 20, true, 0, true}, // an item of type 20 is not an id without a record
        {3, 30, true, 7, true},
        {4, COMPOSITE_TYPE_NONE, false, 0, false},
        {0xFFFFFFFFu, COMPOSITE_TYPE_NONE, false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositeDataGetType(c.id), c.type) << "id " << c.id;
        EXPECT_EQ(CompositeDataIsItem(c.id), c.item) << "id " << c.id;
        EXPECT_EQ(CompositeDataHasKind(c.id, c.profession, c.type), c.hasKind) << "id " << c.id;
    }
    EXPECT_FALSE(CompositeDataHasKind(4, 0, COMPOSITE_TYPE_NONE)) << "no record is no kind";
}

TEST_F(CpsApi, ListsOutsideTheFilesRangeAreEmpty) {
    Load(ThreeRecords());
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetIds(COMPOSITE_TYPE_FACE_SEX0, 0, 4, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 1);
    for (auto [type, race, profession] :
         {std::tuple{20u, 0u, 4u}, std::tuple{11u, 0u, 11u}, std::tuple{11u, 1u, 4u}}) {
        count = 99;
        EXPECT_FALSE(CompositeDataGetIds(type, race, profession, &count));
        EXPECT_EQ(count, 0u) << type << "/" << race << "/" << profession;
    }
}

} // namespace
