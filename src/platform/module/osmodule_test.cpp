#include <gtest/gtest.h>

#include "platform/module/osmodule.h"

namespace {

int One() {
    return 1;
}
int Two() {
    return 2;
}

} // namespace

TEST(OsModule, OnlyRegisteredTablesLoad) {
    const OsModuleEntry entries[] = {{"One", reinterpret_cast<void*>(&One)},
                                     {"Two", reinterpret_cast<void*>(&Two)}};
    OsModuleRegister("test_lib.dll", entries, 2);
    const struct {
        const char* path;
        bool loads;
    } cases[] = {{"C:\\Program Files\\x\\test_lib.dll", true},
                 {"/opt/TEST_LIB.DLL", true},
                 {"test_lib.dll", true},
                 {"test_lib.dll.evil", false},
                 {"C:\\x\\other.dll", false},
                 {"", false}};
    for (const auto& c : cases) {
        OsModule* module = OsModuleLoad(c.path);
        EXPECT_EQ(module != nullptr, c.loads) << c.path;
        OsModuleFree(module);
    }
    OsModule* module = OsModuleLoad("test_lib.dll");
    ASSERT_NE(module, nullptr);
    OsModuleUnregister("test_lib.dll");
    EXPECT_EQ(OsModuleLoad("test_lib.dll"), nullptr);
    auto two = reinterpret_cast<int (*)()>(OsModuleGetProc(module, "Two"));
    ASSERT_NE(two, nullptr) << "a loaded library outlives its registration";
    EXPECT_EQ(two(), 2);
    EXPECT_EQ(OsModuleGetProc(module, "two"), nullptr) << "entry names are exact";
    OsModuleFree(module);
    EXPECT_EQ(OsModuleLoad(nullptr), nullptr);
}
