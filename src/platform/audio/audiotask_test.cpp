#include "platform/audio/audiotask.h"

#include "platform/audio/audiodsound.h"
#include "platform/module/osmodule.h"

#include <gtest/gtest.h>

TEST(AudioTask, JoiningSucceedsEvenWhenThePriorityIsRefused) {
    uint32_t first = 0, second = 0;
    EXPECT_TRUE(AudioTaskJoin("Pro Audio", &first));
    EXPECT_TRUE(AudioTaskJoin("Pro Audio", &second));
    EXPECT_NE(first, second);
    AudioTaskLeave(second);
    AudioTaskLeave(first);
}

// The sound library finds the scheduler and DirectSound by file name; the 3-D helper library
// of old drivers is not there.
TEST(AudioTask, ModuleTableHoldsTheSchedulerAndDirectSoundButNoThreeDHelper) {
    AudioTaskRegisterModule();
    AudioDsRegisterModule();
    OsModule* avrt = OsModuleLoad("C:\\Windows\\System32\\AVRT.DLL");
    ASSERT_NE(avrt, nullptr);
    const auto set =
        reinterpret_cast<AudioAvSetProc>(OsModuleGetProc(avrt, "AvSetMmThreadCharacteristicsA"));
    const auto revert = reinterpret_cast<AudioAvRevertProc>(
        OsModuleGetProc(avrt, "AvRevertMmThreadCharacteristics"));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(revert, nullptr);
    uint32_t index = 0;
    void* handle = set("Pro Audio", &index);
    EXPECT_NE(handle, nullptr);
    EXPECT_NE(index, 0u);
    EXPECT_EQ(revert(handle), 1);
    EXPECT_EQ(revert(nullptr), 0);
    OsModuleFree(avrt);
    OsModule* dsound = OsModuleLoad("dsound.dll");
    EXPECT_NE(dsound, nullptr);
    OsModuleFree(dsound);
    EXPECT_EQ(OsModuleLoad("dsound3d.dll"), nullptr);
    OsModuleUnregister("avrt.dll");
    OsModuleUnregister("dsound.dll");
}
