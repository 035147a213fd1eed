// The environmental reverb engine behind the "SFX Reverb" unit: a room filter, a pre-delay
// line with nine taps, two all-pass diffusers and a tapped early line, and eight late lines
// mixed by a three-stage rotation network. Every ring is sized at init for the largest delays
// the parameters allow, so no parameter change allocates; changes are crossfaded over the
// next block.
#pragma once

#include <cstdint>

namespace Smx {

constexpr int SFX_LATE_LINES = 8;
constexpr int SFX_EARLY_TAPS = 7;
constexpr int SFX_PREDELAY_TAPS = 9; // tap 0: reflections, 1..8: the late lines
constexpr int SFX_ROTATION_STAGES = 3;
constexpr float SFX_ALLPASS_COEFFICIENT = 0.63f;

// A value that moves from its previous target to a new one across one block.
struct SfxFade {
    float target, current, previous;
    bool fading;
};

struct SfxRing {
    float* data;
    uint32_t mask; // size - 1, the size a power of two
    uint32_t write;
};

struct SfxTap {
    uint32_t length; // samples
    uint32_t oldLength;
    bool changed;
};

struct SfxLateLine {
    SfxRing ring;
    uint32_t length; // samples of the feedback loop
    uint32_t oldLength;
    float seconds;
    uint32_t outputTap;
    SfxFade gain;
    SfxFade damping; // the complement of the pole: Z = damping Y + (1 - damping) Z
    float state;
    bool lengthChanged;
};

struct SfxAllpass {
    SfxRing ring;
    uint32_t delay;
};

// The rotation network: three stages of pairwise rotations by a = tan(theta), unnormalised.
void SfxRotate(float z[SFX_LATE_LINES], float a);

class ASfxDsp {
public:
    // clang-format off
    int   Init(int rate);                    // 0, or 4500..4503 when a ring cannot be had
    void  Release();                         // frees every ring and the work buffer
    void  Clear();                           // zeroes rings, filter states and scratch
    bool  ReserveWork(uint32_t frames);      // the work buffer holds at least frames
    bool  SetWorkSize(uint32_t frames);      // the work buffer holds exactly frames
    // in and out hold frames x channels; only channels set in mask are written with the wet sum.
    void  Process(const float* in, float* out, uint32_t frames, int channels, uint16_t mask, float dry);

    void  SetRoomHf(float gain, float hfReference);                // gain: linear, both stages
    void  SetDecay(float decay, float hfRatio, float hfReference); // feedback and damping per line
    void  SetReflectionsGain(float gain);
    void  SetReverbGain(float roomPlusReverbMb);                   // divides by the loops' energy gain
    void  SetReflectionsDelay(float seconds);                     // tap 0
    void  SetLateTaps(float startSeconds);                        // taps 1..8 from start
    void  SetDiffusion(float percent);
    void  SetDensity(float percent);                              // line lengths; call SetDecay after
    void  SetRoomLf(float roomLfMb, float lfReference);
    float OnePole(float gain, float frequency) const;             // the pole whose gain at frequency is gain
    void  Settle();                                               // targets apply at once, without a fade
    // clang-format on

private:
    void SetTap(int index, uint32_t length);
    float TapRead(int index, float weight) const; // crossfades a tap whose length changed

public:
    int m_rate = 0;
    int m_lineCount = SFX_LATE_LINES;
    float* m_work = nullptr;
    uint32_t m_workFrames = 0;
    // Room filter: two one-pole stages with coefficient E, then an optional low shelf.
    SfxFade m_e = {};
    float m_s1 = 0, m_s2 = 0;
    float m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    float m_shelfDb = 0;
    float m_z1 = 0, m_z2 = 0;
    SfxRing m_predelay = {};
    SfxTap m_taps[SFX_PREDELAY_TAPS] = {};
    SfxAllpass m_allpass[2] = {};
    SfxRing m_early = {};
    uint32_t m_earlyTaps[SFX_EARLY_TAPS] = {};
    SfxLateLine m_lines[SFX_LATE_LINES] = {};
    SfxFade m_reflectionsGain = {}, m_reverbGain = {}, m_rotation = {}, m_normaliser = {};
};

} // namespace Smx
