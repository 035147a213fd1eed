// The demo archive for tests that read or start from it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/rtl/str.h"
#include "contentgen.h"

// Puts the demo archive at host: a copy of the one the build wrote (HV_TEST_CONTENT, as the
// test driver sets it), else one written afresh, which takes far longer.
inline bool ContentTestArchive(const std::filesystem::path& host, std::string* error) {
    const char* built = std::getenv("HV_TEST_CONTENT");
    std::error_code code;
    if (built && *built && std::filesystem::is_regular_file(built, code)) {
        std::filesystem::copy_file(built, host, std::filesystem::copy_options::overwrite_existing,
                                   code);
        if (code)
            *error = "cannot copy " + std::string(built) + ": " + code.message();
        return !code;
    }
    char16_t path[1024];
    StrFromUtf8(path, host.c_str(), 1024);
    return ContentWriteArchive(path, error);
}
