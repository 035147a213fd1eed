/*
 * Checks the map sound mixer against a fake sound engine that plays nothing. SoundBody writes a
 * binary sound body, Load imports it and At moves the listener; the mixer answers by calling the
 * fake's functions, which record names, flags, volumes and fades in s_sounds. The tests read those
 * records through Playing or by index. The records are process-wide, so the fixture empties them
 * before a test and afterwards checks that the count of interned names is back where it began. The
 * last test works on the name table alone, from two threads.
 */
#include "engine/map/sound/mapsndapi.h"

#include "base/rtl/handle.h"
#include "engine/map/maptest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace maptest;

namespace {

// A fake engine: handles are numbers; a name starting with "bad" does not play.
struct FakeSound {
    std::u16string name;
    uint32_t flags;
    // Stays -1 until SetVolume runs, so a sound started without a volume fails the comparisons
    // with 0 and 1.
    float volume = -1;
    uint32_t stopFade = 0;
    bool closed = false;
};
std::vector<FakeSound> s_sounds;
uint32_t s_plays = 0;

// A handle is the record's position plus one, since 0 would read as the null of a failed Play: the
// first sound gets handle 1 and sits at index 0.
uintptr_t Index(HandleRec* h) {
    return reinterpret_cast<uintptr_t>(h) - 1;
}

HandleRec* Play(const char16_t* name, uint32_t flags) {
    // Counted before the name is judged, so failed attempts count too; the retry test relies on
    // that.
    ++s_plays;
    if (std::u16string(name).rfind(u"bad", 0) == 0)
        return nullptr;
    s_sounds.push_back({name, flags});
    return reinterpret_cast<HandleRec*>(s_sounds.size());
}
void Stop(HandleRec* h, uint32_t fade) {
    s_sounds[Index(h)].stopFade = fade;
}
void SetVolume(HandleRec* h, float volume) {
    s_sounds[Index(h)].volume = volume;
}
void Close(HandleRec* h) {
    s_sounds[Index(h)].closed = true;
}
const MapSoundOps FAKE = {Play, Stop, SetVolume, Close};

struct Emitter {
    uint16_t ambient, zone;
    int32_t x, y;
    // Kept in the body's order, r3 before r2: {100, 300, 200} means r1 = 100, r3 = 300, r2 = 200.
    uint32_t r1, r3, r2;
};

// Magic and version take 8 bytes, the defaults section 5 (tag and two 16-bit names), the emitter
// section a tag, a 16-bit count and 24 bytes an emitter, then comes the end tag. The broken-body
// test edits bytes by these offsets.
Bytes SoundBody(uint16_t defaultAmbient, uint16_t defaultZone,
                const std::vector<Emitter>& emitters) {
    Bytes body;
    PutU32(&body, MAP_SOUND_MAGIC);
    PutU32(&body, MAP_SOUND_VERSION);
    body.push_back(MAP_SOUND_TAG_DEFAULTS);
    PutU16(&body, defaultAmbient);
    PutU16(&body, defaultZone);
    body.push_back(MAP_SOUND_TAG_EMITTERS);
    PutU16(&body, uint16_t(emitters.size()));
    for (const Emitter& e : emitters) {
        PutU16(&body, e.ambient);
        PutU16(&body, e.zone);
        PutU32(&body, uint32_t(e.x));
        PutU32(&body, uint32_t(e.y));
        PutU32(&body, e.r1);
        PutU32(&body, e.r3);
        PutU32(&body, e.r2);
    }
    body.push_back(MAP_SOUND_TAG_END);
    return body;
}

// Names 0..: "amb", "zone", "def-amb", "def-zone", "amb2", "bad".
const char16_t NAMES[] = u"amb\0zone\0def-amb\0def-zone\0amb2\0bad\0";
// The valid indexes end at 5, so 6 is the first past the list; NONE leaves a slot without a sound.
constexpr uint16_t AMB = 0, ZONE = 1, DEF_AMB = 2, DEF_ZONE = 3, AMB2 = 4, BAD = 5, NONE = 0xFFFF;

class MapSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_sounds.clear();
        s_plays = 0;
        MapSoundSetOps(&FAKE);
        m_names = MapSoundNameCount();
    }
    void TearDown() override {
        if (m_sound)
            MapSoundDestroy(m_sound);
        EXPECT_EQ(MapSoundNameCount(), m_names) << "every interned name is released";
        MapSoundSetOps(nullptr);
    }
    void Load(const Bytes& body) {
        m_sound = MapSoundImport(nullptr, uint32_t(body.size()), body.data(), NAMES);
        ASSERT_TRUE(m_sound);
    }
    void At(float x, float y) {
        const float listener[3] = {x, y, 0};
        MapSoundUpdate(m_sound, listener);
    }
    // The live (not stopped) sound of a name, or null.
    const FakeSound* Playing(const std::u16string& name) {
        // Stop merely records its fade; a sound leaves this search once Close is called. The
        // pointer goes stale when a later Play grows the vector, so ask again after an update.
        for (const FakeSound& s : s_sounds)
            if (s.name == name && !s.closed)
                return &s;
        return nullptr;
    }
    MapSound* m_sound = nullptr;
    uint32_t m_names = 0;
};

} // namespace

TEST_F(MapSoundTest, WeightsFollowSquaredDistancesAndTheDefaultZoneTakesOverPastTheMiddle) {
    Load(SoundBody(NONE, DEF_ZONE, {{AMB, ZONE, 0, 0, 100, 300, 200}}));
    At(0, 0);
    ASSERT_TRUE(Playing(u"amb"));
    EXPECT_EQ(Playing(u"amb")->volume, 1.0f);
    EXPECT_EQ(Playing(u"amb")->flags, MAP_SOUND_AMBIENT_FLAGS);
    ASSERT_TRUE(Playing(u"zone"));
    EXPECT_EQ(Playing(u"zone")->volume, 1.0f);
    EXPECT_EQ(Playing(u"zone")->flags, MAP_SOUND_ZONE_FLAGS);
    At(250, 0);
    // At 250 the weight is (300² - 250²) / (300² - 100²) = 27500 / 80000 = 0.34375.
    EXPECT_FLOAT_EQ(Playing(u"amb")->volume, 0.34375f) << "a total below 1 counts as 1";
    EXPECT_FALSE(Playing(u"zone")) << "the emitter's zone sound drops past the middle radius";
    // Index 1 is the zone sound: the first update started the ambient sound before it.
    EXPECT_EQ(s_sounds[1].stopFade, MAP_SOUND_DROP_FADE_MS);
    ASSERT_TRUE(Playing(u"def-zone"));
    // The default zone rises between r2 and r3 by squares as well: (62500 - 40000) / (90000 -
    // 40000) = 0.45.
    EXPECT_FLOAT_EQ(Playing(u"def-zone")->volume, 0.45f);
    At(150, 0);
    // This gives 0.84375, where a linear fade from 100 to 300 would give 0.75.
    EXPECT_FLOAT_EQ(m_sound->ambient.voices[0].weight, (90000.0f - 22500) / 80000)
        << "halfway in distance is not weight 0.5";
}

TEST_F(MapSoundTest, TheDefaultAmbienceFillsUpToOneAndFourVoicesPlayAtMost) {
    Load(SoundBody(DEF_AMB, NONE, {}));
    At(0, 0);
    ASSERT_TRUE(Playing(u"def-amb"));
    EXPECT_EQ(Playing(u"def-amb")->volume, 1.0f) << "no emitters: weight 1";
    // Destroyed before the records are cleared, since a later Stop or Close would index into an
    // emptied vector.
    MapSoundDestroy(m_sound);
    m_sound = nullptr;
    s_sounds.clear();
    std::vector<Emitter> five;
    // The emitters stand 0 to 4 units from the listener, well inside r1 = 100, so distance favours
    // none of them.
    for (int i = 0; i < 5; ++i)
        five.push_back({AMB, NONE, i, 0, 100, 300, 200});
    Load(SoundBody(DEF_AMB, NONE, five));
    At(0, 0);
    uint32_t live = 0;
    float total = 0;
    for (const FakeSound& s : s_sounds) {
        live += !s.closed;
        total += s.closed ? 0 : s.volume;
    }
    EXPECT_EQ(live, MAP_SOUND_VOICES) << "five emitters of one sound: four voices";
    EXPECT_FLOAT_EQ(total, 1.0f) << "the volumes are normalised by the total weight";
    EXPECT_FALSE(Playing(u"def-amb")) << "the emitters cover the listener";
}

TEST_F(MapSoundTest, ZoneCandidatesPreferTheInnerClassThenTheNearerAndLaterOnTies) {
    Load(SoundBody(NONE, NONE,
                   {{NONE, AMB, 0, 0, 10, 300, 200},
                    {NONE, ZONE, 50, 0, 100, 300, 200},
                    {NONE, AMB2, 100, 0, 100, 300, 200}}));
    // The distances are 50, 0 and 50. The first emitter is past its r1 of 10 and so in the middle
    // class; the other two are inside theirs.
    At(50, 0);
    EXPECT_TRUE(Playing(u"zone")) << "inside the inner radius beats the nearer middle class";
    // Now the distances are 75, 25 and 25, which leaves the last two level.
    At(75, 0);
    EXPECT_TRUE(Playing(u"amb2")) << "a tie in class and distance goes to the later emitter";
    EXPECT_FALSE(Playing(u"zone"));
}

TEST_F(MapSoundTest, AFailedSoundIsNeverRetriedAndAnEqualRadiusWeighsNothing) {
    Load(SoundBody(NONE, NONE,
                   {{BAD, NONE, 0, 0, 100, 300, 200}, {AMB, NONE, 1000, 0, 100, 100, 100}}));
    // The second emitter is 1000 units away with a reach of 100, so these updates ask for the bad
    // name alone. Its voice is kept, marked failed, which is what stops another Play.
    At(0, 0);
    At(0, 0);
    At(0, 0);
    EXPECT_EQ(s_plays, 1u);
    ASSERT_EQ(m_sound->ambient.voices.Count(), 1u);
    EXPECT_EQ(m_sound->ambient.voices[0].failed, 1u);
    // Exactly 100 from the second emitter, where r3² - r1² is 0 and cannot serve as a divisor.
    At(1100, 0);
    ASSERT_TRUE(Playing(u"amb"));
    EXPECT_EQ(Playing(u"amb")->volume, 0.0f) << "on the edge of r1 = r3: weight 0, not 0 / 0";
}

TEST_F(MapSoundTest, SwitchingTheZoneMixerOffFadesItAndOnStartsItAgain) {
    Load(SoundBody(NONE, DEF_ZONE, {}));
    At(0, 0);
    ASSERT_TRUE(Playing(u"def-zone"));
    MapSoundEnable(m_sound, 0, 1);
    // The sound is closed by the switch itself, without waiting for an update.
    EXPECT_FALSE(Playing(u"def-zone"));
    EXPECT_EQ(s_sounds[0].stopFade, MAP_SOUND_OFF_FADE_MS);
    At(0, 0);
    EXPECT_EQ(s_sounds.size(), 1u) << "nothing starts while off";
    MapSoundEnable(m_sound, 1, 1);
    At(0, 0);
    EXPECT_TRUE(Playing(u"def-zone"));
}

TEST_F(MapSoundTest, BrokenBodiesFailAndSkippedEmittersDoNot) {
    // Radii read r1, r3, r2: the first has r2 = 100 below r1 = 200, the second r1 = 0, and the
    // third is kept although r2 equals r3.
    Load(SoundBody(NONE, NONE,
                   {{AMB, NONE, 0, 0, 200, 300, 100},
                    {AMB, NONE, 0, 0, 0, 300, 100},
                    {AMB, NONE, 0, 0, 1, 2, 2}}));
    EXPECT_EQ(m_sound->emitters.Count(), 1u) << "r2 < r1 and r1 = 0 are skipped";
    Bytes noEnd = SoundBody(NONE, NONE, {});
    noEnd.pop_back();
    Bytes cut = SoundBody(NONE, NONE, {{AMB, NONE, 0, 0, 1, 3, 2}});
    // Takes the end tag and the last two bytes of r2.
    cut.erase(cut.end() - 3, cut.end());
    Bytes badVersion = SoundBody(NONE, NONE, {});
    // Byte 4 is the low byte of the version, right after the four of the magic.
    badVersion[4] = 3;
    Bytes unknownTag = SoundBody(NONE, NONE, {});
    unknownTag.back() = 7;
    // A second defaults section after the first, its zone past the list: the first's names,
    // replaced, must still be released (the fixture counts them).
    Bytes twoDefaults = SoundBody(AMB, ZONE, {});
    const uint8_t second[] = {MAP_SOUND_TAG_DEFAULTS, AMB2, 0, 40, 0};
    // Offset 13 is just behind the first defaults section: 4 + 4 + 1 + 2 + 2.
    twoDefaults.insert(twoDefaults.begin() + 13, second, second + sizeof(second));
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"name past the list", SoundBody(NONE, NONE, {{6, NONE, 0, 0, 1, 3, 2}})},
        {"default name past the list", SoundBody(40, NONE, {})},
        {"no end", noEnd},
        {"emitter cut short", cut},
        {"version 3", badVersion},
        {"unknown tag", unknownTag},
        {"a second defaults section naming past the list", twoDefaults},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapSoundImport(nullptr, uint32_t(c.body.size()), c.body.data(), NAMES), nullptr)
            << c.what;
}

TEST(MapSoundNames, NamesInternCaseBlindFromTwoThreads) {
    const uint32_t before = MapSoundNameCount();
    auto work = [](const char16_t* name) {
        for (int i = 0; i < 2000; ++i)
            MapSoundReleaseName(MapSoundInternName(name));
    };
    // This reference keeps the entry alive while the threads drop theirs, so the count never
    // reaches 0 and the pointer stays the same.
    const char16_t* kept = MapSoundInternName(u"Shared\\Name");
    std::thread a(work, u"shared\\name"), b(work, u"SHARED\\NAME");
    a.join();
    b.join();
    EXPECT_EQ(MapSoundInternName(u"shared\\NAME"), kept);
    EXPECT_EQ(MapSoundNameCount(), before + 1);
    // Two releases, one for kept and one for the reference taken inside the comparison above.
    MapSoundReleaseName(kept);
    MapSoundReleaseName(kept);
    EXPECT_EQ(MapSoundNameCount(), before);
}
