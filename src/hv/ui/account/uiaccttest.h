// Helpers of the account screens' tests: a scratch archive as the default one, with files
// written into it by id.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/rtl/exe/fileapi.h"
#include "base/rtl/str.h"

namespace uiaccttest {

class ScratchArchive {
public:
    ScratchArchive() {
        const char* dir = std::getenv("HV_TEST_TMP");
        m_name = std::string(dir ? dir : "/tmp") + "/uiacct_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
        std::remove(m_name.c_str());
        char16_t path[1024];
        StrFromUtf8(path, m_name.c_str(), 1024);
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (m_archive)
            FileSetDefaultArchive(m_archive);
    }
    ~ScratchArchive() {
        FileSetDefaultArchive(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        std::remove(m_name.c_str());
    }
    bool IsOpen() const { return m_archive != nullptr; }
    static void Write(uint32_t id, const std::u16string& text) {
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, text.data(), uint32_t(text.size() * 2));
        HandleClose(file);
    }

private:
    std::string m_name;
    HArchive m_archive = nullptr;
};

} // namespace uiaccttest
