// Agent sounds through a recording sound port: impacts with their rate counter and fallbacks,
// hit results, footsteps, whooshes and scripted sounds; and the combat music's switches.
#include "base/rtl/rand.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avsound.h"

namespace {

using avfx::IdName;
using avfx::Sounds;

// Each test drives the sound code through its calls and reads back, in order, what reached the
// recording port in Sounds().played.
class AvSound : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        // A fixed seed makes the random choices repeat from run to run, so the tests that count
        // them by range give the same result each time.
        RandomSeed(1234, 5678);
        SoundInit();
        MusicInit();
    }
    // Shuts down in the reverse order of SetUp, and the base fixture goes last.
    void TearDown() override {
        MusicShutdown();
        SoundShutdown();
        // Music tests may leave an alert standing, so alerts are removed until none is left.
        // Otherwise the next test would start alerted.
        while (ManagerIsAlert())
            ManagerAlertRemove();
        FxTest::TearDown();
    }
    // Plays are recorded by name, so the file id is turned into its name before comparing.
    uint32_t CountPlayed(uint32_t file) {
        uint32_t count = 0;
        for (const avfx::Played& p : Sounds().played)
            count += p.name == IdName(file);
        return count;
    }
    void Impact(uint32_t impactClass, uint32_t bits, HModel model = nullptr) {
        SoundPlayImpact(model, impactClass, bits, m_at, 1.0f, false, false, false);
    }
    // A model that binds the files to the keys.
    HModel Voiced(const std::string& name,
                  const std::vector<std::pair<uint32_t, std::u16string>>& keys) {
        MdlgenModel file;
        for (const auto& [key, path] : keys) {
            // The index is taken before the path is added, so it names the entry that the path is
            // about to fill. Swapping the two pushes would make each index one too high.
            file.soundKeys.push_back({uint32_t(file.soundPaths.size()), key});
            file.soundPaths.push_back(path);
        }
        // Callers may list keys in any order. Each index moves with its key, so sorting the keys
        // does not disturb the paths.
        std::sort(file.soundKeys.begin(), file.soundKeys.end(),
                  [](const MdlgenSoundKey& a, const MdlgenSoundKey& b) { return a.key < b.key; });
        return MakeModel(name, file);
    }

    const float m_at[3] = {1, 2, 3};
};

constexpr uint32_t CROWD_CLASS_2 = 78952;

TEST_F(AvSound, CrowdPlaysAboutOnceInSixAfterSixteenImpacts) {
    for (int i = 0; i < 15; ++i)
        Impact(2, 1);
    EXPECT_EQ(CountPlayed(CROWD_CLASS_2), 0u) << "15 impacts are not a crowd";
    // The clock stands still here, so no impact leaves the count and each of the 600 has its
    // chance. One in six gives about 100, and the bounds leave 40 on either side.
    for (int i = 0; i < 600; ++i)
        Impact(2, 1);
    const uint32_t crowd = CountPlayed(CROWD_CLASS_2);
    EXPECT_GT(crowd, 60u);
    EXPECT_LT(crowd, 140u) << "about one in six of 600";
    // 615 is 15 + 600: the crowd sound is played on top of the impact's own file, not in place of
    // it.
    EXPECT_EQ(CountPlayed(78310), 615u) << "every impact plays its own file";
}

TEST_F(AvSound, CounterRestartsAfterTwelveQuietSeconds) {
    for (int i = 0; i < 40; ++i)
        Impact(2, 1);
    TriggerUpdate(12.0f);
    // The first 40 impacts may have played the crowd file themselves, so the record is emptied to
    // count only the plays after the pause.
    Sounds().played.clear();
    // 15 impacts stay below the crowd only if the old 40 are gone. If they still counted, each
    // impact would have a chance of one in six, and all 15 would stay silent only about 6 times in
    // 100.
    for (int i = 0; i < 15; ++i)
        Impact(2, 1);
    EXPECT_EQ(CountPlayed(CROWD_CLASS_2), 0u) << "the count starts from zero";
}

TEST_F(AvSound, OldSlotsLeaveTheCountAsTheRingTurns) {
    for (int i = 0; i < 40; ++i)
        Impact(2, 1);
    TriggerUpdate(7.0f); // the first slot has run out and three more have passed
    Sounds().played.clear();
    for (int i = 0; i < 15; ++i)
        Impact(2, 1);
    EXPECT_EQ(CountPlayed(CROWD_CLASS_2), 0u) << "only the four latest slots count";
}

TEST_F(AvSound, ARestartedViewCountsFromItsNewClock) {
    // A second start-up, as a new map makes it: the clock has run and is reset after the
    // counter starts.
    SoundShutdown();
    // The clock runs on while the sounds are shut down, so SoundInit starts at a late time that
    // the reset then takes back. A counter still holding times near 240 would not notice the 12
    // seconds that pass below.
    TriggerUpdate(240.0f);
    SoundInit();
    TriggerClockReset();
    for (int i = 0; i < 40; ++i)
        Impact(2, 1);
    EXPECT_GT(CountPlayed(CROWD_CLASS_2), 0u) << "40 impacts at once are a crowd";
    TriggerUpdate(12.0f);
    Sounds().played.clear();
    for (int i = 0; i < 15; ++i)
        Impact(2, 1);
    EXPECT_EQ(CountPlayed(CROWD_CLASS_2), 0u) << "the count starts from zero";
}

TEST_F(AvSound, SeveralTargetBitsPickOneEvenly) {
    // 0x28 holds the bits 8 and 32. The sum of 400 shows that each impact plays one file and that
    // no other bit is picked; an even choice gives about 200 each.
    for (int i = 0; i < 400; ++i)
        Impact(1, 0x28);
    const uint32_t bit8 = CountPlayed(79828), bit32 = CountPlayed(89729);
    EXPECT_EQ(bit8 + bit32, 400u);
    EXPECT_GT(bit8, 150u);
    EXPECT_GT(bit32, 150u);
    Sounds().played.clear();
    Impact(7, 0x100);
    EXPECT_EQ(CountPlayed(175320), 1u) << "a single bit is that bit";
}

TEST_F(AvSound, ClassDefaultsAndRefusals) {
    Impact(9, 0x4);
    EXPECT_EQ(CountPlayed(107746), 1u) << "class 9 has no table row: its default";
    // Emptied so that the one check at the end covers all three refusals.
    Sounds().played.clear();
    Impact(4, 0);
    Impact(16, 1);
    Impact(6, 0x400);
    EXPECT_TRUE(Sounds().played.empty())
        << "no target bit, a class past the table, a bit past the table";
}

// Fixes the order in which a model's keys are tried: 0x34BCBF43, then 0x33D97C67, then 0x371374D6.
// A model with none of them gets the sound of class 3. Each later model adds or swaps in a key
// that must win over the one it shares with an earlier model.
TEST_F(AvSound, ClassZeroAsksTheModelThenFallsBack) {
    HModel bare = Voiced("avsound_bare", {});
    Impact(0, 0x2, bare);
    EXPECT_EQ(CountPlayed(78970), 1u) << "class 3's row for the bit";
    HModel general = Voiced("avsound_general", {{0x371374D6, u"general.wav"}});
    Impact(0, 0x2, general);
    HModel fallback =
        Voiced("avsound_fallback", {{0x371374D6, u"general.wav"}, {0x33D97C67, u"fallback.wav"}});
    Impact(0, 0x2, fallback);
    HModel first =
        Voiced("avsound_first", {{0x34BCBF43, u"first.wav"}, {0x33D97C67, u"fallback.wav"}});
    Impact(0, 0x2, first);
    // Asserted before the indexing below: one play for each of the four impacts.
    ASSERT_EQ(Sounds().played.size(), 4u);
    EXPECT_EQ(Sounds().played[1].name, u"general.wav");
    EXPECT_EQ(Sounds().played[2].name, u"fallback.wav");
    EXPECT_EQ(Sounds().played[3].name, u"first.wav");
    EXPECT_TRUE(Sounds().played[3].detached);
}

TEST_F(AvSound, ImpactFlagsSetTheirScriptParameters) {
    // All three switches are on: two of them arrive as script parameters of value 1, and 0.5
    // arrives unchanged as the played value.
    SoundPlayImpact(nullptr, 1, 1, m_at, 0.5f, true, true, true);
    ASSERT_EQ(Sounds().played.size(), 1u);
    const avfx::Played& p = Sounds().played[0];
    EXPECT_EQ(p.flags, 0x2001u);
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_EQ(p.script, (std::vector<std::pair<uint32_t, int32_t>>{{SOUND_PARAM_IMPACT_A, 1},
                                                                   {SOUND_PARAM_IMPACT_B, 1}}));
}

// The result is a set of bits: for kind 0, 0x2 alone plays 230040, while 0x22, which adds 0x20,
// plays 230139. At detail 1 the result 0x40 is heard only with the flag, and at detail 0 not even
// then.
TEST_F(AvSound, HitResultsByDetailKindAndFlag) {
    struct Case {
        uint32_t detail, kind, result;
        bool flag;
        uint32_t file; // 0: nothing
    } cases[] = {
        {2, 1, 0x22, false, 230128},  {2, 0, 0x22, false, 230139}, {2, 0, 0x2, false, 230040},
        {2, 1, 0x200, false, 230095}, {2, 1, 0x40, true, 230062},  {1, 1, 0x40, false, 0},
        {1, 1, 0x40, true, 230062},   {0, 1, 0x40, true, 0},       {2, 2, 0x40, false, 0},
        {2, 1, 0x1, false, 0},
    };
    for (const Case& c : cases) {
        Sounds().played.clear();
        Sounds().detail = c.detail;
        SoundPlayHitResult(c.kind, c.result, m_at, c.flag);
        if (!c.file) {
            EXPECT_TRUE(Sounds().played.empty()) << "detail " << c.detail << " kind " << c.kind;
            continue;
        }
        ASSERT_EQ(Sounds().played.size(), 1u) << "detail " << c.detail << " kind " << c.kind;
        EXPECT_EQ(Sounds().played[0].name, IdName(c.file));
        // The flag adds 0x2000 to the play flags, so 0x41 becomes 0x2041.
        EXPECT_EQ(Sounds().played[0].flags, c.flag ? 0x2041u : 0x41u);
    }
}

TEST_F(AvSound, FootstepsPlayTheModelsKeyForTileGaitAndFoot) {
    // The key takes tile, gait and foot, while the play call below takes foot, gait and tile. The
    // model has a sound for foot 1 only, so the second call, with foot 0, finds nothing.
    HModel model = Voiced("avsound_steps", {{SoundFootstepKey(3, 2, 1), u"step.wav"}});
    SoundPlayFootstep(model, 1, 0, 3, m_at, false); // gait 0 walks as 2
    SoundPlayFootstep(model, 0, 2, 3, m_at, false);
    SoundPlayFootstep(model, 1, 2, 0, m_at, false); // tile type 0: map data, nothing
    SoundPlayFootstep(model, 1, 2, 13, m_at, false);
    ASSERT_EQ(Sounds().played.size(), 1u);
    EXPECT_EQ(Sounds().played[0].name, u"step.wav");
    EXPECT_NE(SoundFootstepKey(1, 1, 0), SoundFootstepKey(1, 1, 1));
    EXPECT_EQ(SoundFootstepKey(12, 10, 1), SoundFootstepKey(12, 10, 1));
    // 12 tile types, 10 gaits and 2 feet make the 240 keys, so (12, 10, 1) is the last valid
    // combination and tile 13 gives 0.
    EXPECT_EQ(SoundFootstepKey(13, 1, 0), 0u) << "past the 240 keys";
}

TEST_F(AvSound, WhooshAndScriptedSoundsCarryTheirParameters) {
    const float from[3] = {0, 0, 0}, to[3] = {10, 20, 30};
    SoundPlayWhoosh(0.5f, from, to, false);
    SoundPlayWhoosh(0.3f, from, to, true);
    SoundPlayScripted(7, 0x10, 9, m_at, false);
    SoundPlayEffect(1, m_at, false); // past the effects: nothing
    ASSERT_EQ(Sounds().played.size(), 3u);
    // The sound is placed nine tenths of the way along the path: 0.9 * 30 = 27.
    EXPECT_FLOAT_EQ(Sounds().played[0].at.z, 27);
    // The parameter is not a plain share of the duration: 280 for 500 ms would make 168 for 300
    // ms, yet the second whoosh falls to the floor of 100.
    EXPECT_EQ(Sounds().played[0].script[0].second, 280);
    EXPECT_EQ(Sounds().played[1].script[0].second, 100) << "at least 100 ms";
    EXPECT_EQ(Sounds().played[1].flags, 0x2001u);
    // The mask 0x10 arrives as 4, the number of its set bit, while 7 and 9 pass unchanged. The
    // comparison also fixes the order of the parameters: A, C, B.
    EXPECT_EQ(Sounds().played[2].script,
              (std::vector<std::pair<uint32_t, int32_t>>{{SOUND_PARAM_SCRIPT_A, 7},
                                                         {SOUND_PARAM_SCRIPT_C, 9},
                                                         {SOUND_PARAM_SCRIPT_B, 4}}));
}

TEST_F(AvSound, ImpactClassOfTypeCodes) {
    // Indexed by type code. Codes may share a class: 7 and 13 both give 10, and six of the codes
    // give 3.
    const uint32_t classes[14] = {3, 3, 3, 9, 12, 13, 8, 10, 14, 3, 3, 11, 3, 10};
    for (uint32_t code = 0; code < 14; ++code)
        EXPECT_EQ(SoundImpactClassOf(code), classes[code]) << "type code " << code;
}

class AvMusic : public AvSound {
protected:
    // A hostile character near the camera whose level makes the danger.
    void Threat(uint8_t level) {
        auto* view = AddChar(50, 0, 0);
        view->m_position[0] = 100;
        view->m_dataVisible.m_level = uint8_t(level);
    }
    // Steps like frames. 0.25 is exact in binary, so the time does not drift: Run(27) makes
    // exactly 108 updates.
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.25f)
            MusicUpdate(0.25f);
    }
};

TEST_F(AvMusic, CombatStartsOnlyWhileSomethingIsAlerted) {
    Threat(10);
    MusicNoteCombat();
    // Two seconds let the danger reach 0.5 first, so the alert is the one condition still missing
    // when combat is checked.
    Run(2);
    EXPECT_GE(MusicGetDanger(), 0.5f);
    EXPECT_FALSE(MusicIsCombat()) << "no alert";
    ManagerAlertAdd();
    Run(0.5f);
    EXPECT_TRUE(MusicIsCombat());
    ASSERT_FALSE(Sounds().modes.empty());
    EXPECT_EQ(Sounds().modes.back(), (std::pair<int32_t, int32_t>{MUSIC_MODE_COMBAT, 0}));
    EXPECT_EQ(Sounds().params.back(), (std::pair<uint32_t, int32_t>{MUSIC_PARAM_COMBAT, 1}));
}

TEST_F(AvMusic, CombatEndsFiveSecondsAfterTheLastEventWhenCalm) {
    ManagerAlertAdd();
    Threat(10);
    MusicNoteCombat();
    Run(1.5f);
    ASSERT_TRUE(MusicIsCombat());
    ManagerFindChar(50)->m_dataVisible.m_level = 0; // the danger falls to 0
    // 1.5 + 3 = 4.5 s since the event, still under five; the next second brings it to 5.5.
    Run(3);
    EXPECT_TRUE(MusicIsCombat()) << "under 5 s since the combat event";
    Run(1);
    EXPECT_FALSE(MusicIsCombat());
    EXPECT_EQ(Sounds().modes.back(), (std::pair<int32_t, int32_t>{MUSIC_MODE_NORMAL, 0}));
}

TEST_F(AvMusic, CombatEndsThirtySecondsAfterTheLastEventWhenNothingIsAlerted) {
    ManagerAlertAdd();
    Threat(10);
    MusicNoteCombat();
    Run(1.5f);
    ASSERT_TRUE(MusicIsCombat());
    ManagerAlertRemove();
    // 1.5 + 27 = 28.5 s since the event, and two more seconds make 30.5. The threat keeps its
    // level, so the calm rule of five seconds cannot be what ends the combat.
    Run(27);
    EXPECT_TRUE(MusicIsCombat()) << "the danger stays high";
    Run(2);
    EXPECT_FALSE(MusicIsCombat());
}

TEST_F(AvMusic, TracksPastTheTableDoNothing) {
    MusicPlayTrack(23);
    EXPECT_TRUE(Sounds().modes.empty());
    MusicPlayTrack(0);
    EXPECT_EQ(Sounds().modes.size(), 1u);
}

} // namespace
