// Helpers of the composite tests: a default archive of the test's own that holds the
// composite data file, and the warnings the log took.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "cpsdatawriter.h"
#include "hv/composite/data/cpsdata.h"

namespace cpsdatatest {

// Log lines of severity 2 taken while the reader lives.
class Warnings {
public:
    Warnings() : m_queue(LogQueueOpen(0)) {}
    ~Warnings() { LogQueueClose(m_queue); }
    bool Has(const char* part) {
        int severity = 0;
        bool found = false;
        while (const char16_t* line = LogQueuePop(m_queue, &severity)) {
            char text[LOG_LINE_CHARS * 3];
            StrToUtf8(text, line, sizeof(text));
            if (severity == 2 && std::string(text).find(part) != std::string::npos)
                found = true;
        }
        return found;
    }

private:
    LogQueue* m_queue;
};

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Open(
            m_files,
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".dat"));
    }
    void TearDown() override {
        CompositeDataClear();
        m_archive.Close();
    }
    void Put(const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenId(COMPOSITE_DATA_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        const uint8_t none = 0; // an empty file is written from a valid pointer all the same
        FileWrite(file, bytes.empty() ? &none : bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    bool Stored() { return FileIdStreamExists(nullptr, COMPOSITE_DATA_FILE_ID, 0); }
    void Load(const CpsDataSpec& spec) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(CpsDataWrite(spec, &bytes));
        Put(bytes);
        ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    }
    void LoadStandard() { Load(CpsDataStandard()); }

    TestFiles m_files{"cpsdata"};
    TestDefaultArchive m_archive;
};

} // namespace cpsdatatest
