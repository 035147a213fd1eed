#include "platform/audio/audiotask.h"

#include <gtest/gtest.h>

TEST(AudioTask, JoiningSucceedsEvenWhenThePriorityIsRefused) {
    uint32_t first = 0, second = 0;
    EXPECT_TRUE(AudioTaskJoin("Pro Audio", &first));
    EXPECT_TRUE(AudioTaskJoin("Pro Audio", &second));
    EXPECT_NE(first, second);
    AudioTaskLeave(second);
    AudioTaskLeave(first);
}
