// Test kit of the agent view's effects: the agent view's kit on the recording device, builder
// models written as loose files, a ground of given height and slope, and the sounds recorded
// instead of played.
#pragma once

#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestmodel.h"
#include "hv/agentview/aveffect.h"
#include "hv/agentview/avtest.h"

namespace avfx {

// Ground: z = height + slope * x over the rectangle, surface code `surface`.
struct Ground {
    float rect[4] = {-20000, -20000, 20000, 20000};
    float height = 0;
    // Height depends on x alone: height 10 and slope 0.5 give 60 at x = 100. The port's normal
    // stays 0, 0, -1 whatever the slope.
    float slope = 0;
    uint32_t surface = 4;
    float water = 0;
    bool hasWater = false;
    uint32_t waterKind = 0;
    std::vector<float> profile; // x, y, z triples the terrain line answers; empty: flat
};

// One ground shared by the whole test program. The port reads it at each call, so a test can
// change it after SetUp has installed the port.
inline Ground& G() {
    static Ground s_ground;
    return s_ground;
}

// The entries are matched by position, so their order must follow the members of AvGroundPort.
inline const AvGroundPort& GroundPort() {
    static const AvGroundPort s_port = {
        [](float rect[4]) {
            for (int i = 0; i < 4; ++i)
                rect[i] = G().rect[i];
        },
        [](const MapPos& pos, float) { return G().height + G().slope * pos.x; },
        [](const MapPos&, float, float normal[3]) { normal[0] = 0, normal[1] = 0, normal[2] = -1; },
        [](const MapPos&) { return G().surface; },
        [](const float start[2], const float end[2], TArray<float>* line) -> uint32_t {
            // Without a profile the line is its two end points, each with the height at its own x.
            // With one, the ends asked for are ignored and the profile is added as it stands.
            if (G().profile.empty()) {
                for (const float* p : {start, end}) {
                    line->Add(p[0]);
                    line->Add(p[1]);
                    line->Add(G().height + G().slope * p[0]);
                }
                return 2;
            }
            for (float v : G().profile)
                line->Add(v);
            // The result counts points, not floats: nine floats are three points.
            return uint32_t(G().profile.size() / 3);
        },
        [] { return G().water; },
        [](MapLightRecord*) { return false; },
        [] { return G().hasWater; },
        [] { return G().waterKind; },
    };
    return s_port;
}

// One entry per play call. Entries stay in place during a test, because a handle is the entry's
// position plus one.
struct Played {
    std::u16string name;
    uint32_t flags;
    SndVector at;
    float value;
    std::vector<std::pair<uint32_t, int32_t>> script;
    bool detached = false;
    bool ended = false; // the test ends it: it can no longer be moved
    bool closed = false;
    uint32_t stopFade = 0;
    // Holds only the moves that were accepted; one made after the test set ended is refused and
    // left out.
    std::vector<SndVector> moves = {};
    float level = 0;         // what the sound reports as its loudness
    uint32_t duplicates = 0; // handles handed out besides the first
};

struct SoundLog {
    std::vector<Played> played;
    std::vector<std::pair<uint32_t, int32_t>> params;
    std::vector<std::pair<int32_t, int32_t>> modes;
    // Set by the music mode call and returned when MUSIC_PARAM_MODE is asked for, so code under
    // test reads back the mode it chose.
    int32_t musicMode = 0;
    uint32_t detail = 2;
};

inline SoundLog& Sounds() {
    static SoundLog s_log;
    return s_log;
}

inline const AvSoundPort& SoundPort() {
    static const AvSoundPort s_port = {
        [](const char16_t* name, uint32_t flags, const SndVector* at, float value) {
            // Reads through the position at once, so a sound must be played with one.
            Sounds().played.push_back({name, flags, *at, value, {}, false});
            // The size after the push is the handle: the first sound gets 1, so no handle is null,
            // and the other entries subtract 1 to find the sound.
            return reinterpret_cast<HSound>(Sounds().played.size());
        },
        [](HSound sound, uint32_t key, int32_t value) {
            Sounds().played[reinterpret_cast<size_t>(sound) - 1].script.emplace_back(key, value);
        },
        [](HSound sound) { Sounds().played[reinterpret_cast<size_t>(sound) - 1].detached = true; },
        [](uint32_t key, int32_t value) {
            Sounds().params.emplace_back(key, value);
            return 0;
        },
        [](uint32_t key) { return key == MUSIC_PARAM_MODE ? Sounds().musicMode : 0; },
        [](int32_t mode, int32_t track) {
            Sounds().modes.emplace_back(mode, track);
            Sounds().musicMode = mode;
        },
        [] { return Sounds().detail; },
        [](HSound sound, const SndVector* at) {
            avfx::Played& p = Sounds().played[reinterpret_cast<size_t>(sound) - 1];
            if (p.ended)
                return false;
            p.moves.push_back(*at);
            return true;
        },
        [](HSound sound, uint32_t fadeMs) {
            Sounds().played[reinterpret_cast<size_t>(sound) - 1].stopFade = fadeMs;
        },
        [](HSound sound) { Sounds().played[reinterpret_cast<size_t>(sound) - 1].closed = true; },
        [](HSound sound) { return Sounds().played[reinterpret_cast<size_t>(sound) - 1].level; },
        [](HSound sound) {
            const avfx::Played& p = Sounds().played[reinterpret_cast<size_t>(sound) - 1];
            // A stop with a fade only notes the fade time. The sound counts as playing until the
            // test sets ended or the handle is closed.
            return !p.ended && !p.closed;
        },
        [](HSound sound) {
            // A duplicate is the same handle, so closing either one marks the shared entry closed.
            ++Sounds().played[reinterpret_cast<size_t>(sound) - 1].duplicates;
            return sound;
        },
    };
    return s_port;
}

inline std::u16string IdName(uint32_t id) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    return name;
}

class FxTest : public avtest::AvTest {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void SetUp() override {
        RecProfile profile;
        // Read once here, so a derived fixture must change m_caps before it calls this SetUp.
        profile.caps = m_caps;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        AvTest::SetUp();
        // Has to follow AvTest::SetUp, since the slot belongs to the context used from there on.
        m_context->slots[PROP_SLOT_RANDOM] = RandomContextCreate(); // the game thread has one
        // Ground and sound log outlive a test. Fresh ones keep out the last test's values and let
        // sound handles start at 1 again.
        G() = Ground();
        Sounds() = SoundLog();
        AvSetGroundForTest(&GroundPort());
        AvSoundSetPortForTest(&SoundPort());
        TriggerClockReset();
    }
    void TearDown() override {
        // These shut down first, while the models are open and both test ports are still
        // installed.
        GhostShutdown();
        TriggerShutdown();
        ActionPoolsShutdown();
        for (HModel model : m_models)
            ModelClose(model);
        AvSoundSetPortForTest(nullptr);
        AvSetGroundForTest(nullptr);
        RandomContextDestroy(m_context->slots[PROP_SLOT_RANDOM]);
        // Cleared so that the base teardown does not find a pointer to the destroyed random
        // context.
        m_context->slots[PROP_SLOT_RANDOM] = nullptr;
        AvTest::TearDown();
        // Runs after each model is closed and before the device goes; the recorder, started first,
        // stops last.
        ModelShutdown();
        HandleClose(m_device);
        RecStop();
    }
    HModel MakeModel(const std::string& name, const MdlgenModel& file, float x = 0) {
        const std::u16string path = MdlTestWriteModel(name, file);
        const float at[3] = {x, 0, 0};
        // The fixture keeps the handle and closes it in TearDown, so a test must not close it
        // itself.
        m_models.push_back(ModelCreate(path.c_str(), at, 0, nullptr));
        return m_models.back();
    }

    uint32_t m_caps = RecProfile().caps; // the device's capability bits, set before SetUp
    HGrDevice m_device = nullptr;
    std::vector<HModel> m_models;
};

} // namespace avfx
