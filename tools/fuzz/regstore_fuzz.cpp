// libFuzzer target for the registry store: any bytes as the user branch file. The store
// reads it (a damaged file reads as empty), looks up keys and values, then changes one
// value: the change must read back, whatever the file held before.
#include "platform/os/osregstore.h"

#include "fuzz_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char TARGET[] = "regstore_fuzz";

char s_file[4096];

void ReadValues(const char16_t* path) {
    OsRegKey* key = nullptr;
    if (OsRegStoreOpenKey(OS_REG_BRANCH_USER, path, false, false, &key) != OS_REG_OK)
        return;
    for (const char16_t* name : {u"Name", u"Count", u""}) {
        uint8_t data[256];
        uint32_t type = 0, bytes = sizeof(data);
        OsRegStoreGetValue(key, name, &type, data, &bytes);
    }
    OsRegStoreCloseKey(key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/regstore_fuzz.XXXXXX";
    if (!mkdtemp(folder))
        FuzzFail(TARGET, "no scratch folder");
    OsRegStoreSetFolder(folder);
    if (!OsRegStoreFilePath(OS_REG_BRANCH_USER, s_file, sizeof(s_file)))
        FuzzFail(TARGET, "no branch file path");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FILE* out = std::fopen(s_file, "wb");
    if (!out)
        FuzzFail(TARGET, "cannot write the branch file");
    std::fwrite(input, 1, size, out);
    std::fclose(out);
    std::remove((std::string(s_file) + ".bad").c_str());

    ReadValues(u"Software\\Halvorn");
    ReadValues(u"Software\\Halvorn\\Client");

    OsRegKey* key = nullptr;
    if (OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Halvorn", true, true, &key) != OS_REG_OK)
        FuzzFail(TARGET, "a key cannot be created over the file");
    const uint32_t count = 42;
    if (OsRegStoreSetValue(key, u"Count", OS_REG_DWORD, &count, 4) != OS_REG_OK)
        FuzzFail(TARGET, "a value cannot be set over the file");
    uint32_t type = 0, back = 0, bytes = 4;
    if (OsRegStoreGetValue(key, u"Count", &type, &back, &bytes) != OS_REG_OK ||
        type != OS_REG_DWORD || bytes != 4 || back != count)
        FuzzFail(TARGET, "a value set does not read back");
    OsRegStoreCloseKey(key);
    return 0;
}
