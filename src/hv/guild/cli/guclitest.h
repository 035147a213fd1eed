// Tests of the guild client's state: a fresh context per test and the guild events it
// broadcast, in order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hv/guild/cli/gucliint.h"

// One recorded broadcast. The field c is filled for member updates and is 0 for other events.
struct GuildEvent {
    uint32_t id;
    uintptr_t a, b, c;
};

class GuildState : public ::testing::Test {
protected:
    // The recorder goes in after the context is cleared, so a test's list begins with what the
    // test itself causes.
    void SetUp() override {
        GuildCliContextClear();
        Events().clear();
        GuildCliSetBroadcastForTest(Record);
        GuildCliSetClockForTest(Clock);
    }
    // The hooks come out before the last clearing, so it runs with the normal broadcast and clock.
    void TearDown() override {
        GuildCliSetClockForTest(nullptr);
        GuildCliSetBroadcastForTest(nullptr);
        GuildCliContextClear();
    }

    // A function-local static, because Record is handed over as a plain function pointer and has
    // no test object to write to. It outlives a test, hence the clearing in SetUp.
    static std::vector<GuildEvent>& Events() {
        static std::vector<GuildEvent> s_events;
        return s_events;
    }
    // Tests move the clock by assigning to the reference, and time stands still otherwise.
    static uint32_t& Now() {
        static uint32_t s_now = 1000;
        return s_now;
    }
    // Empties the list as well, so the next call returns just the events since this one.
    std::vector<uint32_t> TakeIds() {
        std::vector<uint32_t> ids;
        for (const GuildEvent& e : Events())
            ids.push_back(e.id);
        Events().clear();
        return ids;
    }
    // Consecutive bytes from the seed, wrapping after 255: seed 48 gives 48, 49, 50 and so on.
    static void Key(uint8_t key[GUILD_KEY_BYTES], uint8_t seed) {
        for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
            key[i] = uint8_t(seed + i);
    }
    // A guild described by an info message: the key follows from the id unless given.
    static void Describe(uint32_t guildId, uint32_t status = 0, uint32_t faction = 1,
                         uint32_t factionValue = 0, int keySeed = -1) {
        GuildCliGuildInfo info;
        info.guildId = guildId;
        // Guild 3 gets seed 48. The seed is cut to eight bits, so ids 16 apart share a key unless
        // a seed is given.
        Key(info.key, uint8_t(keySeed < 0 ? guildId * 16 : keySeed));
        info.name = u"Guild";
        info.tag = u"TAG";
        info.status = status;
        info.faction = faction;
        info.factionValue = factionValue;
        for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
            info.cape[i] = i + 1;
        GuildCliGuildInfoReceived(info);
    }

private:
    static void Record(uint32_t id, const void* record, void*) {
        const uintptr_t* words = static_cast<const uintptr_t*>(record);
        // The third word is read for the one event whose c the tests check.
        Events().push_back(
            {id, words[0], words[1], id == UI_MSG_GUILD_MEMBER_UPDATE ? words[2] : 0});
    }
    static uint32_t Clock() { return Now(); }
};
