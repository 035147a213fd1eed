// libFuzzer target for the self-patch record ("OsPatch.rec"): any bytes as the record file.
// A record that decodes must encode to bytes that decode to the same record.
#include "base/os/win32/ospatchint.h"

#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char TARGET[] = "patch_record_fuzz";

// Paths compare as the terminated strings they are.
bool SamePath(const char16_t* a, const char16_t* b) {
    for (unsigned i = 0; i < MAX_PATH; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return false;
}

bool Same(const OsPatchRecord& a, const OsPatchRecord& b) {
    if (a.pending != b.pending || a.size != b.size || a.owned.Count() != b.owned.Count() ||
        std::memcmp(a.digest, b.digest, sizeof(a.digest)) || !SamePath(a.image, b.image) ||
        !SamePath(a.target, b.target))
        return false;
    for (unsigned i = 0; i < a.owned.Count(); ++i) {
        if (!SamePath(a.owned[i].path, b.owned[i].path))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > OS_PATCH_RECORD_MAX_BYTES * 2)
        return 0;
    const std::vector<uint8_t> file(input, input + size);
    OsPatchRecord record;
    if (!IOsPatchRecordDecode(size ? file.data() : nullptr, unsigned(size), &record))
        return 0;
    TArray<uint8_t> bytes;
    IOsPatchRecordEncode(record, &bytes);
    OsPatchRecord again;
    if (!IOsPatchRecordDecode(bytes.Ptr(), bytes.Count(), &again))
        FuzzFail(TARGET, "an encoded record does not decode");
    if (!Same(record, again))
        FuzzFail(TARGET, "a record does not survive encoding");
    return 0;
}
