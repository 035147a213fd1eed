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
    Result set3DAttributes(const float position[3], float minimum, float maximum);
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
    struct Instance {
        DSPI* unit;
        ReverbProperties properties;
    };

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
