// Tests: cinematic scripts written byte by byte from the statement fields, and a recording
// stand-in for everything the cinematic client calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hv/cinematic/cli/cineapi.h"
#include "hv/cinematic/cli/cinestmt.h"

namespace cinetest {

// Little-endian fields after one header byte.
class ScriptWriter {
public:
    // The header byte is both the first byte of the script and the switch that Stmt reads: with 0,
    // the statements are written without an id.
    explicit ScriptWriter(uint8_t headerFlag = 1) { m_bytes.push_back(headerFlag); }
    // The common header {code, id (when the header flag is set), scene, time in ms}.
    ScriptWriter& Stmt(uint32_t code, uint32_t id, uint32_t scene, uint32_t timeMs) {
        // With the header flag set, Stmt(5, 2, 1, 1000) appends 05 02 01 E8 03 00 00; with the
        // flag clear, the 02 is absent. The fields of the statement itself must be appended by the
        // caller, in order.
        U8(code);
        if (m_bytes[0])
            U8(id);
        U8(scene);
        return U32(timeMs);
    }
    // Keeps the low byte only and drops the rest without complaint. The wider writers rely on
    // this: U16(0x1234) passes the whole value and then the value shifted by 8, giving 34 12.
    ScriptWriter& U8(uint32_t value) {
        m_bytes.push_back(uint8_t(value));
        return *this;
    }
    ScriptWriter& U16(uint32_t value) {
        U8(value);
        return U8(value >> 8);
    }
    ScriptWriter& U32(uint32_t value) {
        U16(value);
        return U16(value >> 16);
    }
    // Writes the units followed by a zero unit, so an empty string still takes two bytes.
    ScriptWriter& Text(const std::u16string& text) {
        for (char16_t unit : text)
            U16(unit);
        return U16(0);
    }
    // A reference to the writer's own buffer: it lives no longer than the writer, and appending
    // more can move the data under pointers taken from it.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

// One recorded call, with up to three arguments widened to double. Comparison is exact, so an
// expected value must start as the same float: 0.1f widened to double is not equal to 0.1.
struct Call {
    std::string what;
    double a = 0, b = 0, c = 0;
    bool operator==(const Call&) const = default;
};

// Every call of the client, in order; the agents' answers and the game camera scripted.
struct Recorder {
    std::vector<Call> calls;
    std::vector<uint32_t> events;
    std::vector<std::u16string> texts; // UI_MSG_CINEMATIC_TEXT, in order
    std::vector<CineCliFadeEvent> fades;
    // When false, the camera query is still listed among the events, but its output fields are
    // left untouched, as if nobody had answered.
    bool cameraAnswers = true;
    float camera[3] = {100, 0, 0};
    float cameraLookAt[3] = {0, 0, 0};
    float ground = 5;
    bool onTerrain = true;
    bool mapCreated = true;
    // Empty by default, so every agent is invalid until a test lists it.
    std::vector<uint32_t> validAgents;
    float agentPoint[3] = {10, 20, 30};
    float agentHeight = 100;
    // The first five values differ, so a test can tell which type's volume was read.
    float typeVolumes[CINE_SOUND_TYPES] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    std::vector<std::vector<uintptr_t>> sent;
    // The number itself becomes the sound handle. It starts at 1 because 0 would be a null handle,
    // which PlaySound takes as a failed start.
    unsigned nextSound = 1;
};

// Returns the pointer by reference so that a test can assign its own recorder. It starts as null,
// and the recording functions use it unchecked, so a recorder must be set before the client runs
// and must stay alive while it does.
inline Recorder*& Current() {
    static Recorder* s_current = nullptr;
    return s_current;
}

inline void Add(const char* what, double a = 0, double b = 0, double c = 0) {
    Current()->calls.push_back({what, a, b, c});
}

// Returns copies in call order, so the result stays usable when more calls are recorded.
inline std::vector<Call> CallsNamed(const std::string& what) {
    std::vector<Call> found;
    for (const Call& call : Current()->calls) {
        if (call.what == what)
            found.push_back(call);
    }
    return found;
}

// Notes each message, then handles the few whose record matters. Text and fade records are copied,
// because the sender's record may live only for the broadcast.
inline void RecordEvent(uint32_t msg, const void* record, void*) {
    Recorder& rec = *Current();
    rec.events.push_back(msg);
    if (msg == UI_MSG_CINEMATIC_GET_CAMERA && rec.cameraAnswers) {
        const CineCliCameraQuery* query = static_cast<const CineCliCameraQuery*>(record);
        for (int i = 0; i < 3; ++i) {
            // The record is const, but it holds pointers to the caller's variables, and the answer
            // is written through those.
            query->position[i] = rec.camera[i];
            query->lookAt[i] = rec.cameraLookAt[i];
        }
        *query->fov = 1.0f;
    } else if (msg == UI_MSG_CINEMATIC_TEXT) {
        rec.texts.push_back(static_cast<const CineCliTextEvent*>(record)->text);
    } else if (msg == UI_MSG_CINEMATIC_FADE_COLOR) {
        rec.fades.push_back(*static_cast<const CineCliFadeEvent*>(record));
    }
}

inline bool Valid(uint32_t agent) {
    for (uint32_t valid : Current()->validAgents) {
        if (valid == agent)
            return true;
    }
    return false;
}

// A table of functions for the client to call in place of the real ones. Entries are matched to
// the members of CineCliWorld by position alone, so two swapped entries with the same signature
// would still compile and record the wrong name. The functions look up Current() when called, so
// the one static table serves each test's recorder in turn.
inline const CineCliWorld& RecordingWorld() {
    static const CineCliWorld world = {
        RecordEvent,
        [](const uintptr_t slots[], unsigned count) {
            // Copies the slots, since the array belongs to the sender.
            Current()->sent.emplace_back(slots, slots + count);
        },
        [] { return 7u; },
        [] { return 33u; },
        [](float, float, float* z) {
            *z = Current()->ground;
            return Current()->onTerrain;
        },
        [] { Add("mapBegin"); },
        [] { Add("mapEnd"); },
        [](uint32_t value) { Add("terrain", value); },
        [](uint32_t a, uint32_t b, float s) { Add("envFade", a, b, s); },
        [] { Add("avBegin"); },
        [] { Add("avEnd"); },
        [](uint32_t agent) { return Valid(agent) ? 1u : 0u; },
        [](uint32_t agent, float p[3]) {
            // An invalid agent gets a zeroed point and a false result, which makes PlaySound fall
            // back to the flat call.
            for (int i = 0; i < 3; ++i)
                p[i] = Valid(agent) ? Current()->agentPoint[i] : 0;
            return Valid(agent);
        },
        [](uint32_t) { return Current()->agentHeight; },
        [](uint32_t agent, HandleRec* sound) { Add("lipSync", agent, double(uintptr_t(sound))); },
        [](uint32_t agent) { Add("lipSyncStop", agent); },
        [](uint32_t agent, float value, uint32_t ms) { Add("fadeTarget", agent, value, ms); },
        [](uint32_t agent, uint32_t flag) { Add("effectMode", agent, flag); },
        [](uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
            // The loop argument is recorded in the name, leaving the three numbers for agent,
            // animation and offset.
            Add(loop ? "animLoop" : "anim", agent, animation, offset);
        },
        [](uint32_t agent) { Add("animEnd", agent); },
        [](uint32_t agent, uint32_t sequence, uint32_t flag) {
            Add("seqPlay", agent, sequence, flag);
        },
        [](uint32_t agent, uint32_t sequence) { Add("seqStop", agent, sequence); },
        [](uint32_t agent, uint32_t sequence, float value) {
            Add("seqValue", agent, sequence, value);
        },
        [](uint32_t fileId, uint32_t flags) {
            Add("play", fileId, flags);
            return reinterpret_cast<HandleRec*>(uintptr_t(Current()->nextSound++));
        },
        [](uint32_t fileId, uint32_t flags, const float p[3]) {
            // A call holds three numbers, so of the place only z is kept. With the default agent
            // point {10, 20, 30}, a sound at a character records 30.
            Add("play3d", fileId, flags, p[2]);
            return reinterpret_cast<HandleRec*>(uintptr_t(Current()->nextSound++));
        },
        [](HandleRec* sound, float volume) { Add("volume", double(uintptr_t(sound)), volume); },
        [](HandleRec* sound, uint32_t ms) { Add("stop", double(uintptr_t(sound)), ms); },
        [](uint32_t type) { return Current()->typeVolumes[type]; },
        [](uint32_t type, float volume) { Add("typeVolume", type, volume); },
        [](uint32_t type, float scale, uint32_t ms) { Add("typeScale", type, scale, ms); },
        [](uint32_t key, int32_t value) { Add("param", key, value); },
        [](void (*)(uintptr_t), uint32_t key) { Add("callback", key); },
        [](uint32_t key) { Add("uncallback", key); },
        [](float s) { Add("postIn", s); },
        [](float s) { Add("postOut", s); },
        [](float v) { Add("postValue", v); },
        [](float a, float b) { Add("postRange", a, b); },
        [](float a, const uint8_t rgb[3], float b) {
            // Packs the three bytes into one number with the first byte lowest, so {0x40, 0x80,
            // 0xFF} is recorded as 0xFF8040.
            Add("postTint", a, double(rgb[0] | rgb[1] << 8 | rgb[2] << 16), b);
        },
        [](bool on) { Add("download", on); },
        [] { return Current()->mapCreated; },
    };
    return world;
}

} // namespace cinetest
