// libFuzzer target for SignVerifyProgram: whatever a file server stores as the program file,
// the check answers without reading past the file, and an accepted file names an image that
// ends where the signature starts. Byte 0 picks the key: bit 0 set verifies against the test
// key the seeds are signed with (so mutations of a valid file reach every step), else the
// built-in release key.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "hv/sign/signapi.h"
#include "hv/sign/signtestkey.h"

namespace {

const std::string& TestKey() {
    static const std::string s_text = signtest::PublicText();
    return s_text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    SignSetReleaseKey((data[0] & 1) ? TestKey().c_str() : nullptr);
    // An exact-size copy, so a read past the file is a read past the allocation.
    std::vector<uint8_t> file(data + 1, data + size);
    unsigned imageBytes = 0xFFFFFFFF;
    const bool accepted =
        SignVerifyProgram(file.empty() ? nullptr : file.data(), unsigned(file.size()), &imageBytes);
    if (accepted && imageBytes + SIGN_BYTES != file.size())
        FuzzFail("sign_verify_fuzz", "an accepted image does not end at the signature");
    SignSetReleaseKey(nullptr);
    return 0;
}
