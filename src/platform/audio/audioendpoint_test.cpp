#include "platform/audio/audioendpoint.h"

#include <gtest/gtest.h>

TEST(AudioEndpoint, CountsByKind) {
    const unsigned playback = AudioEndpointCount(AudioEndpointKind::Playback);
    const unsigned capture = AudioEndpointCount(AudioEndpointKind::Capture);
    const uint32_t a = AudioEndpointAdd(AudioEndpointKind::Playback, "speakers");
    const uint32_t b = AudioEndpointAdd(AudioEndpointKind::Capture, "microphone");
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Playback), playback + 1);
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Capture), capture + 1);
    EXPECT_TRUE(AudioEndpointRemove(a));
    EXPECT_FALSE(AudioEndpointRemove(a));
    EXPECT_TRUE(AudioEndpointRemove(b));
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Playback), playback);
}
