// libFuzzer target for form files: whatever a form file holds, loading it enters the forms
// and their control entries within their limits, logs what it refuses, and never faults.
// The input is the file; each run starts from no forms.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "fuzz_util.h"

namespace {

const std::u16string& FilePath() {
    static const std::u16string s_path = [] {
        const char* dir = std::getenv("TMPDIR");
        const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/form_file_fuzz-" +
                                 std::to_string(getpid()) + ".ini";
        return std::u16string(path.begin(), path.end());
    }();
    return s_path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string host(FilePath().begin(), FilePath().end());
    FILE* file = std::fopen(host.c_str(), "wb");
    if (!file)
        FuzzFail("form_file_fuzz", "the scratch file cannot be written");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (FrameLoadForms(FilePath().c_str())) {
        const FramePoint screen = FrameFormGetScreenDesign();
        if (screen.x < 0 || screen.y < 0 || screen.x > 65535 || screen.y > 65535)
            FuzzFail("form_file_fuzz", "a design size outside 16 bits");
    }
    IFrameFormReset();
    return 0;
}
