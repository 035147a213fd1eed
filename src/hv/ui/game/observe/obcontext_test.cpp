/*
 * Checks that one observe context lives between create and destroy, and that a second create or a
 * clear without one asserts.
 */
#include <gtest/gtest.h>

#include "hv/ui/game/observe/obapi.h"

namespace obcontext_test {

namespace {

TEST(ObContext, OneContextAtATime) {
    ObContextCreate();
    EXPECT_TRUE(ObContextExists());
    ObContextClear();
    EXPECT_DEATH(ObContextCreate(), "!s_context");
    ObContextDestroy();
    EXPECT_FALSE(ObContextExists());
    EXPECT_DEATH(ObContextClear(), "s_context");
}

} // namespace

} // namespace obcontext_test
