/*
 * Checks the composite data parser, the loader with its lookups, and the test writer against one
 * small file spelled out by hand. Its content exists twice, as raw bytes in GoldenFile and as
 * fields in GoldenSpec, so a mistake shared by writer and parser still shows against the bytes.
 * Parse tests collect the callbacks in a Seen; file tests put bytes into the test's own archive,
 * load them and read them back through the lookups. Those lookups see one global set of data, so a
 * test must load before it reads, and the fixture clears the data afterwards.
 */
#include "hv/composite/data/cpsdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "cpsdatawriter.h"
#include "hv/composite/data/cpsdatatest.h"

namespace {

using CpsDataFile = cpsdatatest::ArchiveTest;
using Bytes = std::vector<uint8_t>;

// Takes single bytes, so wider fields have to be spelled low byte first: 0x30010 goes in as 10 00
// 03 00.
void Append(Bytes* bytes, std::initializer_list<uint8_t> more) {
    bytes->insert(bytes->end(), more);
}

void AppendZeros(Bytes* bytes, size_t count) {
    bytes->insert(bytes->end(), count, 0);
}

// One race index: list (0, 0, 1) = {1} and list (0, 3, 11) = {2, 3}; then five records,
// one of each kind: the unused id 0, a skeleton, an overlay part with a tinted skin, an item
// with its own model and a development record without files. Written from the field list.
Bytes GoldenFile() {
    // The type runs fastest, then the profession: list (0, 3, 11) is number 3 * 20 + 11 = 71 of
    // the 220, so 69 empty lists separate it from list 1 and 148 follow it.
    Bytes b;
    Append(&b, {0x01});                               // race count
    Append(&b, {0x00, 0x00});                         // (0, 0, 0): empty
    Append(&b, {0x01, 0x00, 0x01, 0x00});             // (0, 0, 1): {1}
    AppendZeros(&b, 69 * 2);                          // lists 2-70: empty
    Append(&b, {0x02, 0x00, 0x02, 0x00, 0x03, 0x00}); // (0, 3, 11): {2, 3}
    AppendZeros(&b, 148 * 2);                         // lists 72-219: empty
    // No count precedes the records. A record's position is its composite id, so this word has to
    // stand here for the skeleton to become id 1.
    Append(&b, {0x00, 0x00, 0x00, 0x00});             // id 0: no type, no files
    // id 1: type 1, profession 3, files 0, 3, 5: 0x00400000 | 0x000C0000 | 0x29
    Append(&b, {0x29, 0x00, 0x4C, 0x00, 0x10, 0x00, 0x03, 0x00, 0x20, 0x00, 0x03, 0x00, 0x30, 0x00,
                0x03, 0x00});
    // id 2: type 4, profession 0, overlay, tinted skin, files 1 and 4
    Append(&b, {0x12, 0x48, 0x00, 0x01, 0x44, 0x33, 0x22, 0x11, 0x05, 0x00, 0x00, 0x00});
    // id 3: item type 14, profession 10, file 10
    Append(&b, {0x00, 0x04, 0xA8, 0x03, 0x00, 0x10, 0x03, 0x00});
    // id 4: type 1023, development-only, no files
    Append(&b, {0x00, 0x00, 0xC2, 0xFF});
    return b;
}

// The field view of GoldenFile; the two must change together, since WritesTheGoldenBytes compares
// them byte for byte.
CpsDataSpec GoldenSpec() {
    CpsDataSpec spec;
    spec.races = 1;
    // CpsDataListIndex takes race, profession and type; the index of the first list of race 1 is
    // the number of lists one race needs, 220.
    spec.lists.resize(CpsDataListIndex(1, 0, 0));
    spec.lists[CpsDataListIndex(0, 0, 1)] = {1};
    spec.lists[CpsDataListIndex(0, 3, 11)] = {2, 3};
    CompositeRecord skeleton{0, {0x30010, 0, 0, 0x30020, 0, 0x30030}};
    // The word is computed after the file ids are in place, because its file bits come from them:
    // slots 0, 3 and 5 give 0x29, and type 1 with profession 3 adds 0x004C0000.
    skeleton.word = CpsDataWord(COMPOSITE_TYPE_SKELETON, 3, 0, skeleton.file);
    CompositeRecord part{0, {0, 0x11223344, 0, 0, 5}};
    part.word = CpsDataWord(COMPOSITE_TYPE_BODY_4, 0,
                            COMPOSITE_WORD_OVERLAY | COMPOSITE_WORD_SKIN_TINT, part.file);
    CompositeRecord item{};
    item.file[COMPOSITE_FILE_ALT_GEOMETRY] = 0x31000;
    item.word = CpsDataWord(COMPOSITE_TYPE_FIRST_ITEM, 10, 0, item.file);
    CompositeRecord development{};
    development.word = CpsDataWord(1023, 0, COMPOSITE_WORD_DEVELOPMENT, development.file);
    spec.records = {CompositeRecord{}, skeleton, part, item, development};
    return spec;
}

std::vector<uint16_t> List(unsigned type, unsigned race, unsigned profession) {
    // With 99 as the start, a lookup that returns null without setting the count fails the check
    // below.
    unsigned count = 99;
    const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
    EXPECT_EQ(ids == nullptr, count == 0) << "a list is null exactly when it is empty";
    return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>{};
}

TEST(CpsDataWriter, WritesTheGoldenBytes) {
    Bytes written;
    ASSERT_TRUE(CpsDataWrite(GoldenSpec(), &written));
    EXPECT_EQ(written, GoldenFile());
}

TEST(CpsDataWriter, RefusesWhatTheFileCannotHold) {
    CpsDataSpec spec;
    spec.races = 256;
    Bytes bytes;
    EXPECT_FALSE(CpsDataWrite(spec, &bytes)) << "the race count is one byte";
    spec.races = 1;
    spec.lists.resize(CpsDataListIndex(1, 0, 0));
    spec.lists[5].assign(0x10000, 1);
    EXPECT_FALSE(CpsDataWrite(spec, &bytes)) << "a list count is 16 bits";
}

// What the parse hands on, in file order.
struct Seen {
    unsigned races = 0;
    unsigned lists = 0;
    unsigned ids = 0;
    size_t recordCount = 0;
    std::vector<uint32_t> words;
    std::vector<uint32_t> firstFileIds; // the first file id of each record with files
};

// The callbacks are plain function pointers, so the lambdas capture nothing and reach the Seen
// through context; seen has to outlive the parse.
CompositeDataCallbacks Recorder(Seen* seen) {
    CompositeDataCallbacks callbacks{};
    callbacks.context = seen;
    callbacks.raceCount = [](void* c, unsigned races) { static_cast<Seen*>(c)->races = races; };
    callbacks.idList = [](void* c, unsigned, unsigned, unsigned, const uint8_t*, unsigned count) {
        ++static_cast<Seen*>(c)->lists;
        static_cast<Seen*>(c)->ids += count;
    };
    callbacks.recordCount = [](void* c, size_t count) {
        static_cast<Seen*>(c)->recordCount = count;
    };
    callbacks.record = [](void* c, uint32_t word, const uint8_t* fileIds) {
        static_cast<Seen*>(c)->words.push_back(word);
        // Without file bits no ids follow the word, and after the last record there may be no
        // bytes left to read, so the load is made only when a bit is set.
        if (word & COMPOSITE_WORD_FILES)
            static_cast<Seen*>(c)->firstFileIds.push_back(LoadU32(fileIds));
    };
    return callbacks;
}

// The file holds no record count, so the 5 has to come from walking the records, whose lengths
// vary from 4 to 16 bytes with their file bits.
TEST(CpsDataParse, HandsOnEveryListAndRecordInFileOrder) {
    const Bytes golden = GoldenFile();
    Seen seen;
    ASSERT_TRUE(CompositeDataParse(golden.data(), golden.size(), Recorder(&seen)));
    EXPECT_EQ(seen.races, 1u);
    EXPECT_EQ(seen.lists, COMPOSITE_PROFESSIONS * COMPOSITE_LIST_TYPES);
    EXPECT_EQ(seen.ids, 3u);
    EXPECT_EQ(seen.recordCount, 5u);
    EXPECT_EQ(seen.words,
              std::vector<uint32_t>({0, 0x004C0029, 0x01004812, 0x03A80400, 0xFFC20000}));
    EXPECT_EQ(seen.firstFileIds, std::vector<uint32_t>({0x30010, 0x11223344, 0x31000}));

    // An item's file id cut short is found before any record is handed on.
    Seen cut;
    // Six bytes less takes away the 4-byte development record and the upper half of the item's
    // file id.
    EXPECT_FALSE(CompositeDataParse(golden.data(), golden.size() - 6, Recorder(&cut)));
    EXPECT_TRUE(cut.words.empty());
}

TEST_F(CpsDataFile, ReadsEveryFieldOfTheGoldenBytes) {
    Put(GoldenFile());
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_EQ(List(COMPOSITE_TYPE_SKELETON, 0, 0), std::vector<uint16_t>({1}));
    EXPECT_EQ(List(COMPOSITE_TYPE_FACE_SEX0, 0, 3), std::vector<uint16_t>({2, 3}));
    EXPECT_TRUE(List(COMPOSITE_TYPE_FACE_SEX0, 0, 4).empty());
    EXPECT_TRUE(List(COMPOSITE_TYPE_SKELETON, 1, 0).empty()) << "race index beyond the count";

    unsigned count = 0;
    ASSERT_TRUE(CompositeDataGetRecords(&count));
    EXPECT_EQ(count, 5u);
    const CompositeRecord* skeleton = CompositeDataGetRecord(1);
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(CompositeRecordType(*skeleton), COMPOSITE_TYPE_SKELETON);
    EXPECT_EQ(CompositeRecordProfession(*skeleton), 3u);
    const uint32_t skeletonFiles[COMPOSITE_FILE_SLOTS] = {0x30010, 0, 0, 0x30020, 0, 0x30030};
    // Slots absent from the word must read 0, so the whole array is compared, not just slots 0, 3
    // and 5.
    for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot)
        EXPECT_EQ(skeleton->file[slot], skeletonFiles[slot]) << "file slot " << slot;

    const CompositeRecord* part = CompositeDataGetRecord(2);
    ASSERT_TRUE(part);
    EXPECT_EQ(CompositeRecordType(*part), COMPOSITE_TYPE_BODY_4);
    EXPECT_TRUE(part->word & COMPOSITE_WORD_OVERLAY);
    EXPECT_TRUE(part->word & COMPOSITE_WORD_SKIN_TINT);
    EXPECT_EQ(part->file[COMPOSITE_FILE_ARMOR], 0x11223344u);
    EXPECT_EQ(part->file[COMPOSITE_FILE_SKIN_MASK], 5u);

    const CompositeRecord* item = CompositeDataGetRecord(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(CompositeRecordType(*item), COMPOSITE_TYPE_FIRST_ITEM);
    EXPECT_EQ(CompositeRecordProfession(*item), 10u);
    EXPECT_EQ(item->file[COMPOSITE_FILE_ALT_GEOMETRY], 0x31000u);

    // A word without file bits reads no file ids: the development record is the last one.
    const CompositeRecord* development = CompositeDataGetRecord(4);
    ASSERT_TRUE(development);
    EXPECT_EQ(CompositeRecordType(*development), 1023u);
    EXPECT_TRUE(development->word & COMPOSITE_WORD_DEVELOPMENT);
}

// Valid ids end one below the record count: with five records 4 is the last one found, and the
// largest 32-bit id must not wrap into the range.
TEST_F(CpsDataFile, IdsWithoutARecordReadAsNoRecord) {
    Put(GoldenFile());
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    EXPECT_FALSE(CompositeDataGetRecord(0)) << "id 0 is never valid, though its record exists";
    EXPECT_TRUE(CompositeDataGetRecord(4));
    EXPECT_FALSE(CompositeDataGetRecord(5));
    EXPECT_FALSE(CompositeDataGetRecord(0xFFFFFFFFu));
}

TEST_F(CpsDataFile, AcceptsTheFilesTheFormatAllows) {
    struct Case {
        const char* what;
        Bytes bytes;
        unsigned records;
    };
    // Three bytes cannot hold another 4-byte word, so they end the records rather than start a
    // sixth one.
    Bytes leftover = GoldenFile();
    Append(&leftover, {0xAA, 0xBB, 0xCC});
    // The last case puts a word right after the race count: with no races there are no lists to
    // pass, and 00 00 40 00 is type 1, profession 0, no files.
    const Case cases[] = {
        {"race count 0 and no records", {0x00}, 0},
        {"three bytes after the last record", leftover, 5},
        {"race count 0 and one record without files", {0x00, 0x00, 0x00, 0x40, 0x00}, 1},
    };
    for (const Case& c : cases) {
        Put(c.bytes);
        EXPECT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID)) << c.what;
        unsigned count = 99;
        CompositeDataGetRecords(&count);
        EXPECT_EQ(count, c.records) << c.what;
    }
    // Race count 0: every lookup is empty.
    Put({0x00});
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
        EXPECT_TRUE(List(COMPOSITE_TYPE_SKELETON, 0, profession).empty());
}

// Each damaged file is refused whole: logged, deleted from the archive so that it is fetched
// again, and every list and record left empty, even those of the file loaded before it.
TEST_F(CpsDataFile, RefusesDamagedFiles) {
    const Bytes golden = GoldenFile();
    // Works out to 447: the race count byte, 220 two-byte list counts, one id and then two ids.
    const size_t recordsAt = 1 + 220 * 2 + 2 + 4; // the lists and their three ids
    auto cut = [&](size_t size) { return Bytes(golden.begin(), golden.begin() + size); };
    Bytes badProfession = cut(recordsAt);
    // 11 << 18 is 0x002C0000; the type and file bits are 0, so the profession is the only thing to
    // refuse.
    Append(&badProfession, {0x00, 0x00, 0x2C, 0x00}); // profession 11
    Bytes twoRaces = golden;
    // The 44 bytes of records now stand where 220 more list counts, 440 bytes, would have to be.
    twoRaces[0] = 2;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // cut(4) ends halfway through the count of list 1. The next cut, 149 bytes, ends after the
    // first of the two ids of list 71. The two record cuts keep id 0 and the word of id 1, which
    // promises three file ids, and leave two bytes of them or none.
    const Case cases[] = {
        {"an empty file", {}},
        {"a list count cut in half", cut(4)},
        {"two bytes missing inside an id list", cut(1 + 71 * 2 + 2 + 2 + 2)},
        {"the lists of a second race missing", twoRaces},
        {"a file id cut short", cut(recordsAt + 4 + 6)},
        {"a file id missing after its word", cut(recordsAt + 4 + 4)},
        {"a profession beyond 10", badProfession},
    };
    for (const Case& c : cases) {
        Put(golden);
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
        Put(c.bytes);
        // Opened after the good load and anew in each pass, so a line found belongs to this
        // damaged file.
        cpsdatatest::Warnings warnings;
        EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID)) << c.what;
        EXPECT_TRUE(warnings.Has("Failed to parse composite data file")) << c.what;
        EXPECT_FALSE(Stored()) << c.what << ": the corrupt file stays in the archive";
        unsigned count = 99;
        CompositeDataGetRecords(&count);
        EXPECT_EQ(count, 0u) << c.what;
        EXPECT_TRUE(List(COMPOSITE_TYPE_SKELETON, 0, 0).empty()) << c.what;
        EXPECT_FALSE(CompositeDataGetRecord(1)) << c.what;
    }
}

TEST_F(CpsDataFile, AMissingFileIsLoggedAndLeavesTheDataEmpty) {
    Put(GoldenFile());
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    cpsdatatest::Warnings warnings;
    EXPECT_FALSE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID + 1));
    EXPECT_TRUE(warnings.Has("Failed to open composite data file"));
    EXPECT_FALSE(CompositeDataGetRecord(1));
    EXPECT_TRUE(Stored()) << "a missing file deletes no other";
}

// The fallback keeps type and profession and changes the race alone, which is why the compared
// pairs differ only in their race argument.
TEST_F(CpsDataFile, EmptyListsFallBackToTheRaceOfTheProfessionsChapter) {
    LoadStandard();
    // Race index 2 has no lists for professions 6-8: profession 6 belongs to chapter 0
    // (race index 0), professions 7 and 8 to chapter 2 (race index 1).
    for (unsigned type : {COMPOSITE_TYPE_SKELETON, COMPOSITE_TYPE_HAIR_SEX1}) {
        EXPECT_EQ(List(type, 2, 6), List(type, 0, 6));
        EXPECT_EQ(List(type, 2, 7), List(type, 1, 7));
        EXPECT_EQ(List(type, 2, 8), List(type, 1, 8));
        EXPECT_NE(List(type, 2, 5), List(type, 0, 5)) << "a filled list is its own";
    }
}

// Wants two ids in each list, including those race index 2 takes by fallback; these still match,
// because the list taken is for the same profession.
TEST_F(CpsDataFile, TheStandardContentListsRecordsOfItsOwnTypeAndProfession) {
    LoadStandard();
    for (unsigned race = 0; race < CPSDATA_RACES; ++race) {
        for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (unsigned type = 0; type < COMPOSITE_LIST_TYPES; ++type) {
                const std::vector<uint16_t> ids = List(type, race, profession);
                ASSERT_EQ(ids.size(), 2u) << race << "/" << profession << "/" << type;
                for (uint16_t id : ids) {
                    const CompositeRecord* record = CompositeDataGetRecord(id);
                    ASSERT_TRUE(record);
                    EXPECT_EQ(CompositeRecordType(*record), type);
                    EXPECT_EQ(CompositeRecordProfession(*record), profession);
                    EXPECT_TRUE(record->file[COMPOSITE_FILE_GEOMETRY] ||
                                record->file[COMPOSITE_FILE_ALT_GEOMETRY]);
                }
            }
        }
    }
    // Item records of every item type, and no file id handed out twice: a texture's
    // reduced-size variant (id + 1) is never another file.
    unsigned count = 0;
    const CompositeRecord* records = CompositeDataGetRecords(&count);
    std::vector<bool> itemTypes(COMPOSITE_TYPE_FIRST_ITEM + CPSDATA_ITEM_TYPES);
    std::vector<uint32_t> used;
    for (unsigned id = 1; id < count; ++id) {
        const unsigned type = CompositeRecordType(records[id]);
        // Types can go up to 1023 while the table ends with the item types, so larger ones are
        // passed over instead of indexing beyond it.
        if (type < itemTypes.size())
            itemTypes[type] = true;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            if (!records[id].file[slot])
                continue;
            used.push_back(records[id].file[slot]);
            // A texture claims two ids: one stored as 0x30010 also takes 0x30011, so another slot
            // holding 0x30011 shows up as a duplicate.
            if (CompositeDataIsTextureSlot(slot))
                used.push_back(records[id].file[slot] + 1);
        }
    }
    for (unsigned type = COMPOSITE_TYPE_FIRST_ITEM; type < itemTypes.size(); ++type)
        EXPECT_TRUE(itemTypes[type]) << "no item record of type " << type;
    // adjacent_find compares neighbours only, so equal ids must first be sorted next to each
    // other.
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
}

TEST(CpsDataPath, FileIdsThatNameNoFileAreRefused) {
    char16_t path[FILE_ID_PATH_CHARS];
    char16_t expected[FILE_ID_PATH_CHARS];
    FileIdToPath(0x30010, expected);
    // Leaves a real path in the buffer, so the first refusal below has something to blank.
    ASSERT_TRUE(CompositeDataFilePath(0x30010, path, FILE_ID_PATH_CHARS));
    EXPECT_EQ(std::u16string(path), std::u16string(expected));
    for (uint32_t id : {0u, 0x80000001u, FILE_ID_MAX + 1}) {
        cpsdatatest::Warnings warnings;
        EXPECT_FALSE(CompositeDataFilePath(id, path, FILE_ID_PATH_CHARS)) << id;
        EXPECT_EQ(path[0], 0) << id;
        EXPECT_TRUE(warnings.Has("Composite: no file for file id")) << id;
    }
}

} // namespace
