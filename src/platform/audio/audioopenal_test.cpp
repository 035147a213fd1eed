/*
 * Checks that the fake library's listener stores position, velocity and orientation, and that a
 * refused orientation write leaves the stored one unchanged.
 */
#include "platform/audio/audioopenal.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(AudioOpenAl, TheListenerTakesThreeValuesForPlacesAndSixForItsOrientation) {
    AudioAlInstall({});
    // Reading the error also clears it, so the check after the three setters sees only what they
    // raised.
    AudioAlGetError();
    const float orientation[6] = {0, 0, -1, 0, 1, 0};
    AudioAlListenerfv(AUDIO_AL_ORIENTATION, orientation);
    AudioAlListener3f(AUDIO_AL_POSITION, 1, 2, 3);
    AudioAlListener3f(AUDIO_AL_VELOCITY, 4, 5, 6);
    EXPECT_EQ(AudioAlGetError(), 0);

    // Three values cannot make an orientation: refused, the old one kept.
    AudioAlListener3f(AUDIO_AL_ORIENTATION, 7, 8, 9);
    EXPECT_EQ(AudioAlGetError(), AUDIO_AL_INVALID_ENUM);

    // Taken after the refused call, so the orientation comparison below would catch a partial
    // write of 7, 8, 9.
    const AudioAlListenerInfo listener = AudioAlListener();
    EXPECT_EQ(std::vector<float>(listener.position, listener.position + 3),
              (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(listener.velocity, listener.velocity + 3),
              (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(std::vector<float>(listener.orientation, listener.orientation + 6),
              std::vector<float>(orientation, orientation + 6));
    AudioAlUninstall();
}

} // namespace
