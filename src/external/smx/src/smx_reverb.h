// Environmental reverb state: up to four instances, each with an I3DL2/EAX property set and
// an optional reverb unit. The system owns two (its reverb and its ambient reverb); others
// stand in its 3-D reverb list as positioned zones blended into the ambient one.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class DSPI;
class SystemI;

struct ReverbProperties {
    int32_t instance;
    int32_t environment; // -1: off
    float environmentSize;
    float environmentDiffusion;
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    float diffusion;
    float density;
    uint32_t flags;
};

ReverbProperties ReverbOffPreset();

// Per-channel send properties: 18 words stored and returned whole. The channel reads the
// direct level, the room level and the flags (0x10, 0x20, 0x40 select instances 1..3).
struct ReverbChannelProperties {
    int32_t direct = 0;
    int32_t directHF = 0;
    int32_t room = 0;
    int32_t roomHF = 0;
    int32_t obstruction = 0;
    float obstructionLFRatio = 0;
    int32_t occlusion = 0;
    float occlusionLFRatio = 0.25f;
    float occlusionRoomRatio = 1.5f;
    float occlusionDirectRatio = 1.0f;
    int32_t exclusion = 0;
    float exclusionLFRatio = 1.0f;
    int32_t outsideVolumeHF = 0;
    float dopplerFactor = 0;
    float rolloffFactor = 0;
    float roomRolloffFactor = 0;
    float airAbsorptionFactor = 1.0f;
    uint32_t flags = 15;
};

// The instance a channel record names through its flags.
int ReverbInstanceOf(const ReverbChannelProperties& properties);

class DSPConnection;

// Accumulators of the 3-D blend.
struct ReverbBlend {
    float room, roomHF, roomLF, reflections, reverb;
    float roomRolloff, decayTime, decayHFRatio, reflectionsDelay, reverbDelay, diffusion, density;
    float hfReference, lfReference;
};

// clang-format off
void BlendAdd(ReverbBlend* blend, const ReverbProperties& properties, float weight);
void BlendAddRoom(ReverbBlend* blend, const ReverbProperties& properties, float weight);
void BlendResolve(ReverbProperties* out, const ReverbBlend& blend, float scale);
// clang-format on

class ReverbI {
public:
    ReverbI();
    ~ReverbI();

    // clang-format off
    Result init(SystemI* system, bool positioned, int mode);
    Result release(bool freeObject);
    Result createUnit(int instance);      // 66 while no reverb effect is registered
    Result releaseUnit(int instance);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties) const; // its instance field selects
    Result setSystemOwned(bool owned);
    Result getPresence(const float listener[3], float* direct, float* wet) const;
    // The per-channel table of an instance: 69 without one, 37 for a channel outside it.
    Result getChannelProperties(int instance, int channel, ReverbChannelProperties* properties, DSPConnection** connection) const;
    Result setChannelProperties(int instance, int channel, const ReverbChannelProperties* properties, DSPConnection* connection);
    Result getChannelWet(int instance, int channel, float* wet) const;
    Result setChannelWet(int instance, int channel, float wet);
    Result setInstanceWet(int instance, float wet);
    void   clearChannelConnection(int instance, int channel);
    Result set3DAttributes(const float position[3], float minimum, float maximum);
    Result get3DAttributes(float position[3], float* minimum, float* maximum) const; // each may be null
    Result getActive(bool* active) const;                                            // 37 for null
    DSPI*  unit(int instance) const { return instance >= 0 && instance < 4 ? m_instances[instance].unit : nullptr; }
    int    mode() const { return m_mode; }
    const float* position() const { return m_position; }
    bool   active() const { return m_active; }
    void   setActive(bool active) { m_active = active; }
    void   setPresenceGain(float gain) { m_presenceGain = gain; }
    float  presenceGain() const { return m_presenceGain; }
    // clang-format on

    LinkedListNode m_link; // in the system's 3-D reverb list

private:
    Result applyToUnit(DSPI* unit, const ReverbProperties& properties,
                       const ReverbProperties& kept);

    struct ChannelEntry {
        ReverbChannelProperties properties;
        DSPConnection* connection;
        float wet;
    };
    struct Instance {
        DSPI* unit;
        ChannelEntry* channels;
        float wet;
        ReverbProperties properties;
    };
    Result makeTable(int instance);
    int channelCount() const;

    Instance m_instances[4] = {};
    SystemI* m_system = nullptr;
    float m_presenceGain = 0;
    bool m_systemOwned = false;
    bool m_positioned = false;
    bool m_active = false;
    int m_mode = 1;
    float m_position[3] = {};
    float m_minimum = 0;
    float m_maximum = 0;
    float m_range = 0;
};

} // namespace Smx
