#include "platform/os/ossignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <poll.h>

namespace {

// A wait on the wake descriptor would return at once.
bool WakeReady() {
    pollfd wake = {OsSignalQuitWakeFd(), POLLIN, 0};
    return wake.fd >= 0 && poll(&wake, 1, 0) == 1;
}

// Each case changes the process's signal handling, so it runs in a child of its own.
class OsSignalTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(OsSignalTest, QuitSignalsSetTheRequestAndWakeWaits) {
    const OsQuitSignal signals[] = {OS_QUIT_SIGNAL_INTERRUPT, OS_QUIT_SIGNAL_TERMINATE,
                                    OS_QUIT_SIGNAL_HANGUP};
    for (OsQuitSignal which : signals) {
        EXPECT_EXIT(
            {
                if (!OsSignalQuitInstall() || OsSignalQuitRequested() || WakeReady())
                    std::_Exit(2);
                OsSignalRaiseQuit(which);
                if (!OsSignalQuitRequested() || !WakeReady())
                    std::_Exit(3);
                OsSignalQuitClear();
                std::_Exit(OsSignalQuitRequested() || WakeReady() ? 4 : 0);
            },
            testing::ExitedWithCode(0), "")
            << "signal " << which;
    }
}

TEST_F(OsSignalTest, SecondQuitSignalEndsTheProcess) {
    EXPECT_EXIT(
        {
            OsSignalQuitInstall();
            OsSignalRaiseQuit(OS_QUIT_SIGNAL_TERMINATE);
            OsSignalRaiseQuit(OS_QUIT_SIGNAL_TERMINATE);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

TEST_F(OsSignalTest, SendingNeverReachesAProcessGroup) {
    EXPECT_FALSE(OsSignalSendQuit(0, OS_QUIT_SIGNAL_TERMINATE));
    EXPECT_FALSE(OsSignalSendQuit(-1, OS_QUIT_SIGNAL_TERMINATE));
}

} // namespace
