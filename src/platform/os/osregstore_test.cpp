#include "platform/os/osregstore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string MakeTempDir(const char* tag) {
    const char* root = getenv("HV_TEST_DIR");
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/" + tag + ".XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        fclose(f);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<uint8_t> Utf16Bytes(const char16_t* text) {
    std::vector<uint8_t> out;
    do {
        out.push_back(uint8_t(*text));
        out.push_back(uint8_t(*text >> 8));
    } while (*text++);
    return out;
}

// A branch file made by hand: keys with string values "x", in the store's layout.
struct HandKey {
    std::u16string path;
    std::vector<std::u16string> values;
};

std::vector<uint8_t> HandStore(const std::vector<HandKey>& keys) {
    std::vector<uint8_t> out = {'H', 'v', 'R', 'g'};
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&](const std::u16string& t) {
        u16(uint16_t(t.size()));
        for (char16_t c : t)
            u16(c);
    };
    u32(1);
    u32(uint32_t(keys.size()));
    for (const HandKey& key : keys) {
        text(key.path);
        u32(uint32_t(key.values.size()));
        for (const std::u16string& name : key.values) {
            text(name);
            u32(1); // a string
            u32(4);
            u16(u'x');
            u16(0);
        }
    }
    uint32_t sum = 2166136261u;
    for (uint8_t b : out)
        sum = (sum ^ b) * 16777619u;
    u32(sum);
    return out;
}

// Each test gets a store of its own, user branch writable, machine branch read-only.
class OsRegStore : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("osregstore");
        ASSERT_FALSE(m_dir.empty());
        OsRegStoreSetFolder(m_dir.c_str());
        OsRegStoreSetMachineWritable(false);
    }
    void TearDown() override { OsRegStoreSetMachineWritable(false); }

    OsRegKey* Create(OsRegBranch branch, const char16_t* path) {
        OsRegKey* key = nullptr;
        EXPECT_EQ(OsRegStoreOpenKey(branch, path, true, true, &key), OS_REG_OK);
        return key;
    }
    void SetString(OsRegKey* key, const char16_t* name, const char16_t* text) {
        const std::vector<uint8_t> bytes = Utf16Bytes(text);
        ASSERT_EQ(OsRegStoreSetValue(key, name, OS_REG_SZ, bytes.data(), uint32_t(bytes.size())),
                  OS_REG_OK);
    }
    std::u16string GetString(OsRegKey* key, const char16_t* name, int* result = nullptr) {
        char16_t buffer[64] = {};
        uint32_t type = 0;
        uint32_t bytes = sizeof(buffer) - 2;
        const int r = OsRegStoreGetValue(key, name, &type, buffer, &bytes);
        if (result)
            *result = r;
        return r == OS_REG_OK && type == OS_REG_SZ ? std::u16string(buffer) : u"<none>";
    }
    std::string File(OsRegBranch branch) {
        char path[1024];
        EXPECT_TRUE(OsRegStoreFilePath(branch, path, sizeof(path)));
        return path;
    }

    std::string m_dir;
};

TEST_F(OsRegStore, ValuesSurviveReopeningAndKeepTheirTypes) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Tolvanor\\Halvorn");
    ASSERT_TRUE(key);
    SetString(key, u"Path", u"C:\\Games\\Hv");
    const uint8_t number[4] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(OsRegStoreSetValue(key, u"Territory", OS_REG_DWORD, number, 4), OS_REG_OK);
    OsRegStoreCloseKey(key);

    // A fresh handle reads what the file holds.
    ASSERT_EQ(
        OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Tolvanor\\Halvorn", false, false, &key),
        OS_REG_OK);
    EXPECT_EQ(GetString(key, u"Path"), u"C:\\Games\\Hv");
    uint8_t read[4] = {};
    uint32_t type = 0;
    uint32_t bytes = 4;
    ASSERT_EQ(OsRegStoreGetValue(key, u"Territory", &type, read, &bytes), OS_REG_OK);
    EXPECT_EQ(type, OS_REG_DWORD);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(memcmp(read, number, 4), 0);
    // Too small a buffer gets the size and nothing else.
    bytes = 2;
    EXPECT_EQ(OsRegStoreGetValue(key, u"Path", &type, read, &bytes), OS_REG_MORE_DATA);
    EXPECT_EQ(bytes, 24u);
    EXPECT_EQ(OsRegStoreGetValue(key, u"Missing", &type, read, &bytes), OS_REG_NOT_FOUND);
    // A read-only handle changes nothing.
    EXPECT_EQ(OsRegStoreSetValue(key, u"Path", OS_REG_DWORD, number, 4), OS_REG_ACCESS_DENIED);
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, RefusesValuesOfTheWrongShape) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Shapes");
    ASSERT_TRUE(key);
    const uint8_t bytes[6] = {'a', 0, 'b', 0, 0, 0};
    struct Case {
        uint32_t type;
        uint32_t size;
        int result;
    };
    const Case cases[] = {
        {OS_REG_DWORD, 3, OS_REG_INVALID},   {OS_REG_DWORD, 6, OS_REG_INVALID},
        {OS_REG_SZ, 5, OS_REG_INVALID},      {OS_REG_SZ, 0, OS_REG_INVALID},
        {3 /* binary */, 4, OS_REG_INVALID}, {OS_REG_SZ, 6, OS_REG_OK},
        {OS_REG_DWORD, 4, OS_REG_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsRegStoreSetValue(key, u"v", c.type, bytes, c.size), c.result)
            << "type " << c.type << " size " << c.size;
    }
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, KeyAndValueNamesAreCaseBlind) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Tolvanor\\Halvorn\\");
    ASSERT_TRUE(key);
    SetString(key, u"Path", u"one");
    SetString(key, u"PATH", u"two"); // the same value, replaced
    OsRegStoreCloseKey(key);
    const char16_t* spellings[] = {u"software\\TOLVANOR\\halvorn", u"SOFTWARE\\tolvanor\\HALVORN\\",
                                   u"Software\\Tolvanor\\Halvorn"};
    for (const char16_t* spelling : spellings) {
        ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, spelling, false, false, &key), OS_REG_OK);
        EXPECT_EQ(GetString(key, u"path"), u"two");
        OsRegStoreCloseKey(key);
    }
    // Beyond ASCII too.
    key = Create(OS_REG_BRANCH_USER, u"Software\\\u00c9t\u00e9");
    OsRegStoreCloseKey(key);
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"SOFTWARE\\\u00c9T\u00c9", false, false, &key),
              OS_REG_OK);
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, PathsAreCheckedAndParentsMade) {
    OsRegKey* key = nullptr;
    const char16_t* bad[] = {u"\\Software", u"Software\\\\Tolvanor"};
    for (const char16_t* path : bad)
        EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, path, true, true, &key), OS_REG_BAD_PATH);
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"A\\B", false, false, &key), OS_REG_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    OsRegStoreCloseKey(Create(OS_REG_BRANCH_USER, u"A\\B\\C"));
    ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"A\\B", false, false, &key), OS_REG_OK);
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, AKeyWithSubKeysCannotBeDeleted) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Tolvanor\\Halvorn");
    SetString(key, u"Path", u"x");
    EXPECT_EQ(OsRegStoreDeleteKey(OS_REG_BRANCH_USER, u"Software\\Tolvanor"), OS_REG_ACCESS_DENIED);
    EXPECT_EQ(OsRegStoreDeleteKey(OS_REG_BRANCH_USER, u"software\\tolvanor\\halvorn"), OS_REG_OK);
    // The open handle now names a key that is gone.
    EXPECT_EQ(GetString(key, u"Path"), u"<none>");
    int result = 0;
    GetString(key, u"Path", &result);
    EXPECT_EQ(result, OS_REG_KEY_DELETED);
    EXPECT_EQ(OsRegStoreDeleteKey(OS_REG_BRANCH_USER, u"Software\\Tolvanor"), OS_REG_OK);
    EXPECT_EQ(OsRegStoreDeleteKey(OS_REG_BRANCH_USER, u"Software\\Tolvanor"), OS_REG_NOT_FOUND);
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, MachineBranchIsReadOnlyUnlessConfigured) {
    OsRegKey* key = nullptr;
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_MACHINE, u"Software\\X", true, true, &key),
              OS_REG_ACCESS_DENIED);
    EXPECT_FALSE(FileExists(File(OS_REG_BRANCH_MACHINE)));

    OsRegStoreSetMachineWritable(true);
    key = Create(OS_REG_BRANCH_MACHINE, u"Software\\X");
    ASSERT_TRUE(key);
    SetString(key, u"v", u"machine");
    OsRegStoreCloseKey(key);
    OsRegStoreSetMachineWritable(false);

    // Readable, but no longer writable, and the user branch is a separate store.
    ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_MACHINE, u"Software\\X", false, false, &key),
              OS_REG_OK);
    EXPECT_EQ(GetString(key, u"v"), u"machine");
    OsRegStoreCloseKey(key);
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_MACHINE, u"Software\\X", true, false, &key),
              OS_REG_ACCESS_DENIED);
    EXPECT_EQ(OsRegStoreDeleteKey(OS_REG_BRANCH_MACHINE, u"Software\\X"), OS_REG_ACCESS_DENIED);
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\X", false, false, &key),
              OS_REG_NOT_FOUND);
}

TEST_F(OsRegStore, CrashBeforeRenameLeavesTheOldStore) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Crash");
    SetString(key, u"v", u"old");
    const std::string file = File(OS_REG_BRANCH_USER);
    const std::vector<uint8_t> before = ReadFile(file);

    OsRegStoreFailNextRename();
    const std::vector<uint8_t> text = Utf16Bytes(u"new");
    EXPECT_EQ(OsRegStoreSetValue(key, u"v", OS_REG_SZ, text.data(), uint32_t(text.size())),
              OS_REG_WRITE_FAULT);
    OsRegStoreCloseKey(key);

    // The new store was written in full beside the old one, which is untouched.
    EXPECT_TRUE(FileExists(file + ".tmp"));
    EXPECT_EQ(ReadFile(file), before);
    ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Crash", true, false, &key),
              OS_REG_OK);
    EXPECT_EQ(GetString(key, u"v"), u"old");
    // The next change goes through over the leftover.
    SetString(key, u"v", u"next");
    EXPECT_EQ(GetString(key, u"v"), u"next");
    EXPECT_FALSE(FileExists(file + ".tmp"));
    OsRegStoreCloseKey(key);
}

TEST_F(OsRegStore, DamagedFileReadsEmptyAndIsKeptAside) {
    OsRegKey* key = Create(OS_REG_BRANCH_USER, u"Software\\Good");
    SetString(key, u"v", u"kept");
    OsRegStoreCloseKey(key);
    const std::string file = File(OS_REG_BRANCH_USER);
    const std::vector<uint8_t> good = ReadFile(file);
    ASSERT_GT(good.size(), 20u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    std::vector<uint8_t> hugeCount = {'H', 'v', 'R', 'g', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    uint32_t sum = 2166136261u;
    for (uint8_t b : hugeCount)
        sum = (sum ^ b) * 16777619u;
    for (int i = 0; i < 4; ++i)
        hugeCount.push_back(uint8_t(sum >> (8 * i)));
    const Case cases[] = {
        {"empty", {}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 7)},
        {"one bit flipped", flipped},
        {"key count beyond the file", hugeCount},
        {"not a store", {'h', 'e', 'l', 'l', 'o', '\n'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes);
        EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Good", false, false, &key),
                  OS_REG_NOT_FOUND);
        // A change starts afresh and keeps the damaged file for whoever wants to look.
        OsRegStoreCloseKey(Create(OS_REG_BRANCH_USER, u"Software\\Fresh"));
        EXPECT_EQ(ReadFile(file + ".bad"), c.bytes);
        ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Fresh", false, false, &key),
                  OS_REG_OK);
        OsRegStoreCloseKey(key);
    }
}

TEST_F(OsRegStore, HandWrittenStoreIsCheckedAndCompleted) {
    const std::string file = File(OS_REG_BRANCH_USER);
    OsRegKey* key = nullptr;
    // Parents left out are there all the same.
    WriteFile(file, HandStore({{u"Software\\A\\B", {u"v"}}}));
    for (const char16_t* path : {u"", u"Software", u"software\\a"}) {
        EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, path, false, false, &key), OS_REG_OK);
        OsRegStoreCloseKey(key);
    }
    ASSERT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\A\\B", false, false, &key),
              OS_REG_OK);
    EXPECT_EQ(GetString(key, u"V"), u"x");
    OsRegStoreCloseKey(key);

    // Names that differ in case only, or bad paths, make the file no store.
    const std::vector<HandKey> bad[] = {
        {{u"Software\\A", {}}, {u"SOFTWARE\\a", {}}},
        {{u"Software\\A", {u"v", u"V"}}},
        {{u"\\Software", {}}},
        {{u"Software\\\\A", {}}},
    };
    for (const std::vector<HandKey>& keys : bad) {
        WriteFile(file, HandStore(keys));
        EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software", false, false, &key),
                  OS_REG_NOT_FOUND);
    }
}

TEST_F(OsRegStore, NoFolderNoStore) {
    OsRegStoreSetFolder(nullptr);
    OsRegKey* key = nullptr;
    EXPECT_EQ(OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software", false, true, &key),
              OS_REG_NO_STORE);
    EXPECT_FALSE(OsRegStoreHasFolder());
}

} // namespace
