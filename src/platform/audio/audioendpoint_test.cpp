/*
 * Checks the endpoint list through its public functions: counting and removal by kind, and what
 * the list holds after the program's PCM opens or fails to open. The list is shared by the whole
 * process, so the tests compare with starting counts or empty the list again when done.
 */
#include "platform/audio/audioendpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(AudioEndpoint, CountsByKind) {
    const unsigned playback = AudioEndpointCount(AudioEndpointKind::Playback);
    const unsigned capture = AudioEndpointCount(AudioEndpointKind::Capture);
    const uint32_t a = AudioEndpointAdd(AudioEndpointKind::Playback, "speakers");
    const uint32_t b = AudioEndpointAdd(AudioEndpointKind::Capture, "microphone");
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Playback), playback + 1);
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Capture), capture + 1);
    EXPECT_TRUE(AudioEndpointRemove(a));
    // The id went with the first removal, so a second one finds nothing.
    EXPECT_FALSE(AudioEndpointRemove(a));
    EXPECT_TRUE(AudioEndpointRemove(b));
    EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Playback), playback);
}

// The program lists one playback endpoint, the default, when its PCM opens and none when it
// does not. ALSA's built-in "null" PCM stands in for a card; the program itself opens
// "default".
TEST(AudioEndpoint, ProgramListsOneEndpointOnlyWhenItsPcmOpens) {
    struct Case {
        const char* pcm;
        unsigned listed;
    };
    const Case cases[] = {{"hv-no-such-pcm", 0}, {"null", 1}};
    for (const Case& c : cases) {
        AudioEndpointsOpenSystemOn(c.pcm);
        AudioEndpointsOpenSystem(); // already open: lists nothing more
        // Everything is read into locals before AudioEndpointsUseTest, which empties the list and
        // clears the error text. Switching back before the first check also means a failed check
        // cannot leave the system list in place.
        const unsigned listed = AudioEndpointCount(AudioEndpointKind::Playback);
        const uint32_t standard = AudioEndpointDefault(AudioEndpointKind::Playback);
        const std::vector<AudioEndpointEntry> entries =
            AudioEndpointList(AudioEndpointKind::Playback);
        const std::string why = AudioEndpointsSystemError();
        AudioEndpointsUseTest();
        EXPECT_EQ(AudioEndpointsSystemError(), "");
        // The null PCM depends on the machine's ALSA setup, so its absence skips the test instead
        // of failing it.
        if (c.listed && !listed)
            GTEST_SKIP() << "ALSA's \"null\" PCM does not open on this machine";
        EXPECT_EQ(listed, c.listed) << "PCM " << c.pcm;
        EXPECT_EQ(AudioEndpointCount(AudioEndpointKind::Capture), 0u);
        if (!c.listed) {
            EXPECT_EQ(standard, 0u) << "a default without an endpoint";
            // A match searched for at position 0 alone makes rfind a test for the prefix.
            EXPECT_EQ(why.rfind("cannot open the PCM \"hv-no-such-pcm\": ", 0), 0u) << why;
            EXPECT_GT(why.size(), std::strlen("cannot open the PCM \"hv-no-such-pcm\": "))
                << "the reason is said";
            continue;
        }
        EXPECT_EQ(why, "");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(standard, entries[0].id) << "the one endpoint is not the default";
        EXPECT_NE(entries[0].sink, nullptr);
    }
}
