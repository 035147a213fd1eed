/*
 * Runs the store's file cache against a test archive in which a file arrives only when a test says
 * so, and with the size it chooses. The tests then compare two records: the ids requested and the
 * ready broadcasts seen. The archive is opened after the base set-up and closed before the base
 * tear-down.
 */
#include "hv/ui/store/storefile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/str.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::Seen;

using storetest::TestArchive;

std::vector<uint32_t>& Requested() {
    return TestArchive::Requested();
}

class StoreFile : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_archive.Open();
    }
    void TearDown() override {
        m_archive.Close();
        StoreTest::TearDown();
    }
    static void Arrive(uint32_t id, uint32_t bytes) { TestArchive::Arrive(id, bytes); }
    // Takes the messages seen so far, so a second call counts only what was broadcast after the
    // first.
    static unsigned ReadyCount(uint32_t id) {
        unsigned n = 0;
        for (const Seen& seen : TakeSeen())
            n += seen.msg == STORE_MSG_FILE_READY && seen.a == id;
        return n;
    }

    TestArchive m_archive;
};

TEST_F(StoreFile, AMissingFileIsRequestedOnceAndReportedOnceWhenItArrives) {
    EXPECT_EQ(StoreFileIsReady(0), 0u); // no file
    EXPECT_EQ(StoreFileIsReady(4100), 0u);
    EXPECT_EQ(StoreFileIsReady(4100), 0u);
    // Asked twice, requested once; id 0 added no request.
    EXPECT_EQ(Requested(), std::vector<uint32_t>{4100});
    EXPECT_EQ(ReadyCount(4100), 0u);
    Arrive(4100, 64);
    EXPECT_EQ(StoreFileIsReady(4100), 1u);
    EXPECT_EQ(StoreFileIsReady(4100), 1u);
    EXPECT_EQ(ReadyCount(4100), 1u);
    EXPECT_EQ(Requested(), std::vector<uint32_t>{4100});
}

TEST_F(StoreFile, AnEmptyFileIsNotPresentUntilItHoldsData) {
    // A file of zero bytes counts as missing, so no ready message is due until the 16 bytes
    // arrive.
    Arrive(4200, 0);
    EXPECT_EQ(StoreFileRequest(4200, 0), 0u);
    Arrive(4200, 16);
    EXPECT_EQ(StoreFileRequest(4200, 0), 1u);
    EXPECT_EQ(ReadyCount(4200), 1u);
}

TEST_F(StoreFile, ReopeningTheStoreAsksAndReportsAgain) {
    Arrive(4300, 8);
    EXPECT_EQ(StoreFileIsReady(4300), 1u);
    StoreFileCacheClear();
    TakeSeen();
    EXPECT_EQ(StoreFileIsReady(4300), 1u);
    EXPECT_EQ(ReadyCount(4300), 1u);
    // Clearing the cache forgets both the request and the report, even for a file that is already
    // present.
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{4300, 4300}));
}

TEST_F(StoreFile, ACategoryRequestsTheFilesOfTheAccountsRegionAndOfRegionZero) {
    // The account's region is 1: rows of region 0 and 1 count, others are skipped.
    const uint32_t regions[] = {0, 1, 3};
    // The first three rows go into category 1 with regions 0, 1 and 3.
    for (uint32_t r = 0; r < CONST_STORE_ROWS; ++r)
        SetRow(r, r < 3 ? 1 : 0, 4, r < 3 ? regions[r] : 0);
    for (uint32_t r = 0; r < 3; ++r) {
        // The second file word is 0, so row 0 asks for 5000, 5002 and 5003 but not 5001.
        for (unsigned i = 0; i < 4; ++i)
            m_rows[r].words[STORE_ROW_FILES + i] = i == 1 ? 0 : 5000 + 10 * r + i;
    }
    StoreFileRequestCategory(ConstStoreGetCategory(1));
    EXPECT_EQ(Requested(), (std::vector<uint32_t>{5000, 5002, 5003, 5010, 5012, 5013}));
    Arrive(5010, 4);
    // The second pass reports the file that arrived and requests none again, so the count stays at
    // 6.
    StoreFileRequestCategory(ConstStoreGetCategory(1));
    EXPECT_EQ(ReadyCount(5010), 1u);
    EXPECT_EQ(Requested().size(), 6u);
}

} // namespace
