// Test helper: a fresh archive file per test, in the test folder, named after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/str.h"

// Removes any archive left by an earlier run and opens a new one for reading and writing.
inline HArchive MdlTestOpenArchive(const char* prefix) {
    const char* dir = std::getenv("HV_TEST_DIR");
    const std::string archive = std::string(dir ? dir : "/tmp") + "/" + prefix +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                ".dat";
    std::remove(archive.c_str());
    char16_t path[1024];
    StrFromUtf8(path, archive.c_str(), 1024);
    return FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
}
