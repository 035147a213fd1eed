#include "net/filecli/fcarchive.h"

#include "base/file/exearchive.h"
#include "base/file/exefiletest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t SAVED = FC_SAVED_ID_BIT;

struct Step {
    uint32_t id;
    uint32_t linkTo; // 0: write stream `stream` of id
    unsigned stream;
};

void Apply(ExeArchive* archive, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (step.linkTo) {
            ASSERT_TRUE(ExeArchiveLink(archive, step.id, step.linkTo));
            continue;
        }
        const uint8_t data[] = {uint8_t(step.id), 1, 2, 3};
        bool opened = false;
        ExeArchiveWriteStream(archive, step.id, step.stream, data, sizeof(data), 0, &opened);
        ExeArchiveCloseStream(archive, step.id, step.stream, &opened);
    }
}

std::set<uint32_t> Present(ExeArchive* archive) {
    std::set<uint32_t> present;
    for (uint32_t id : {90u, 100u, 150u, 200u, 300u}) {
        for (uint32_t named : {id, id | SAVED}) {
            uint32_t low = 0, high = 0;
            if (ExeArchiveGetIdRange(archive, named, &low, &high))
                present.insert(named);
        }
    }
    return present;
}

class FcArchive : public testing::Test {
protected:
    // A file of its own for each archive: a released one stays busy for a moment.
    ExeArchive* Open(const std::string& name) {
        const std::string file = name + "-" + std::to_string(getpid()) + ".dat";
        std::remove(m_files.Host(file.c_str()).c_str());
        unsigned error = 0;
        return ExeArchiveOpen(m_files.Path(file.c_str()).c_str(), FILE_OPEN_WRITE, &error, nullptr);
    }
    TestFiles m_files{"fcarchive"};
};

} // namespace

TEST_F(FcArchive, DeltaBaseSearchTidiesTheBaseIdsVersions) {
    // Base id 100, new file id 200 unless given.
    const struct {
        const char* name;
        std::vector<Step> archive;
        uint32_t fileId;
        uint32_t deltaBase;
        std::set<uint32_t> after;
    } cases[] = {
        {"nothing stored", {}, 200, 0, {}},
        {"current older version becomes the saved base",
         {{150, 0, 0}, {100, 150, 0}},
         200,
         150,
         {100 | SAVED, 150 | SAVED}},
        {"ids below the base id are dropped",
         {{150, 0, 0}, {100, 150, 0}, {90, 150, 0}},
         200,
         150,
         {100 | SAVED, 150 | SAVED}},
        {"a saved older copy serves as it is",
         {{150 | SAVED, 0, 0}, {100 | SAVED, 150 | SAVED, 0}},
         200,
         150,
         {100 | SAVED, 150 | SAVED}},
        {"the base id's own first version stored: no base, newer ids dropped",
         {{100, 0, 0}, {300, 100, 0}},
         100,
         0,
         {100}},
        {"a saved copy without its file stream is dropped",
         {{150 | SAVED, 0, 1}, {100 | SAVED, 150 | SAVED, 0}},
         200,
         0,
         {}},
    };
    unsigned index = 0;
    for (const auto& c : cases) {
        ExeArchive* archive = Open("delta" + std::to_string(index++));
        ASSERT_NE(archive, nullptr) << c.name;
        Apply(archive, c.archive);
        EXPECT_EQ(FcArchiveFindDeltaBase(archive, c.fileId, 100), c.deltaBase) << c.name;
        EXPECT_EQ(Present(archive), c.after) << c.name;
        if (c.deltaBase) {
            EXPECT_TRUE(ExeArchiveStreamExists(archive, c.deltaBase | SAVED, 0))
                << c.name << ": the base's saved copy is readable";
        }
        ExeArchiveRelease(archive);
    }
}

TEST_F(FcArchive, CurrentOnlyWhenLinkedRangeIsExactlyBaseToFile) {
    ExeArchive* archive = Open("current");
    ASSERT_NE(archive, nullptr);
    EXPECT_FALSE(FcArchiveIsCurrent(archive, 200, 100)) << "absent";
    Apply(archive, {{200, 0, 0}});
    EXPECT_FALSE(FcArchiveIsCurrent(archive, 200, 100)) << "base id not linked";
    Apply(archive, {{100, 200, 0}});
    EXPECT_TRUE(FcArchiveIsCurrent(archive, 200, 100));
    Apply(archive, {{90, 200, 0}});
    EXPECT_FALSE(FcArchiveIsCurrent(archive, 200, 100)) << "a lower id shares the file";
    ExeArchiveRelease(archive);
}

namespace {

// Reads the saved download, calling again while the archive is still reading it.
unsigned LoadSaved(ExeArchive* archive, uint32_t fileId, FcFileSizes* sizes,
                   TArray<uint8_t>* data) {
    bool opened = false;
    unsigned result;
    while ((result = FcArchiveLoadSaved(archive, fileId, &opened, sizes, data)) ==
           FC_SAVED_NOT_READY) {
    }
    EXPECT_FALSE(opened) << "the saved stream is closed once read";
    return result;
}

} // namespace

TEST_F(FcArchive, SavedDownloadSurvivesAndADamagedOneIsDropped) {
    ExeArchive* archive = Open("saved");
    ASSERT_NE(archive, nullptr);
    const uint8_t received[] = {9, 8, 7, 6, 5};
    const struct {
        const char* name;
        uint32_t fileId;
        FcFileSizes sizes;
    } cases[] = {
        {"still compressed", 300, {0xCAFE, 40, 5}},
        {"already expanded", 301, {0xBEEF, 5, 0}},
    };
    for (const auto& c : cases) {
        FcArchiveSaveDownload(archive, c.fileId, c.sizes, received);
        FcFileSizes sizes = {};
        TArray<uint8_t> data;
        ASSERT_EQ(LoadSaved(archive, c.fileId, &sizes, &data), FC_SAVED_LOADED) << c.name;
        EXPECT_EQ(sizes.checkValue, c.sizes.checkValue) << c.name;
        EXPECT_EQ(sizes.outputBytes, c.sizes.outputBytes) << c.name;
        EXPECT_EQ(sizes.compressedBytes, c.sizes.compressedBytes) << c.name;
        ASSERT_EQ(data.Count(), 5u) << c.name << ": padding is not data";
        EXPECT_TRUE(std::equal(received, received + 5, data.Ptr())) << c.name;
    }

    FcFileSizes sizes = {};
    TArray<uint8_t> data;
    EXPECT_EQ(LoadSaved(archive, 302, &sizes, &data), FC_SAVED_NONE);

    // A trailer claiming more data than the stream holds; the file's old content goes too.
    Apply(archive, {{303, 0, 0}});
    const uint8_t damaged[16] = {1, 2, 3, 4, 0, 0, 0, 0, 64, 0, 0, 0, 32, 0, 0, 0};
    bool opened = false;
    ExeArchiveWriteStream(archive, 303, FC_SAVED_STREAM, damaged, sizeof(damaged), 0, &opened);
    ExeArchiveCloseStream(archive, 303, FC_SAVED_STREAM, &opened);
    EXPECT_EQ(LoadSaved(archive, 303, &sizes, &data), FC_SAVED_CORRUPT);
    EXPECT_FALSE(ExeArchiveStreamExists(archive, 303, FC_SAVED_STREAM));
    EXPECT_FALSE(ExeArchiveStreamExists(archive, 303, 0));
    ExeArchiveRelease(archive);
}
