#include "external/smx/src/smx_reverb.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr int REVERB_TYPE = 18; // "SFX Reverb"

// Unit parameters of the mapped fields, in the order they are sent.
struct Mapped {
    int parameter;
    float (*read)(const ReverbProperties&);
};

const Mapped s_mapped[] = {
    {1, [](const ReverbProperties& p) { return float(p.room); }},
    {2, [](const ReverbProperties& p) { return float(p.roomHF); }},
    {3, [](const ReverbProperties& p) { return p.roomRolloffFactor; }},
    {4, [](const ReverbProperties& p) { return p.decayTime; }},
    {5, [](const ReverbProperties& p) { return p.decayHFRatio; }},
    {6, [](const ReverbProperties& p) { return float(p.reflections); }},
    {7, [](const ReverbProperties& p) { return p.reflectionsDelay; }},
    {8, [](const ReverbProperties& p) { return float(p.reverb); }},
    {9, [](const ReverbProperties& p) { return p.reverbDelay; }},
    {10, [](const ReverbProperties& p) { return p.diffusion; }},
    {11, [](const ReverbProperties& p) { return p.density; }},
    {12, [](const ReverbProperties& p) { return p.hfReference; }},
    {13, [](const ReverbProperties& p) { return float(p.roomLF); }},
    {14, [](const ReverbProperties& p) { return p.lfReference; }},
};

float FromMillibels(int32_t millibels) {
    return std::exp(float(millibels) / 500.0f);
}

int32_t ToMillibels(float accumulator, float scale) {
    if (accumulator <= 0)
        return -10000;
    return int32_t(500.0f * scale * std::log(accumulator) + 0.5f);
}

} // namespace

ReverbProperties ReverbOffPreset() {
    ReverbProperties p = {};
    p.instance = 0;
    p.environment = -1;
    p.environmentSize = 7.5f;
    p.environmentDiffusion = 1.0f;
    p.room = -10000;
    p.roomHF = -10000;
    p.roomLF = 0;
    p.decayTime = 1.0f;
    p.decayHFRatio = 1.0f;
    p.decayLFRatio = 1.0f;
    p.reflections = -2602;
    p.reflectionsDelay = 0.007f;
    p.reverb = 200;
    p.reverbDelay = 0.011f;
    p.echoTime = 0.25f;
    p.echoDepth = 0.0f;
    p.modulationTime = 0.25f;
    p.modulationDepth = 0.0f;
    p.airAbsorptionHF = -5.0f;
    p.hfReference = 5000.0f;
    p.lfReference = 250.0f;
    p.roomRolloffFactor = 0.0f;
    p.diffusion = 0.0f;
    p.density = 0.0f;
    p.flags = 0x33F;
    return p;
}

void BlendAdd(ReverbBlend* blend, const ReverbProperties& p, float w) {
    BlendAddRoom(blend, p, w);
    blend->roomHF += w * FromMillibels(p.roomHF);
    blend->roomLF += w * FromMillibels(p.roomLF);
    blend->reflections += w * FromMillibels(p.reflections);
    blend->reverb += w * FromMillibels(p.reverb);
    blend->roomRolloff += w * p.roomRolloffFactor;
    blend->decayTime += w * p.decayTime;
    blend->decayHFRatio += w * p.decayHFRatio;
    blend->reflectionsDelay += w * p.reflectionsDelay;
    blend->reverbDelay += w * p.reverbDelay;
    blend->diffusion += w * p.diffusion;
    blend->density += w * p.density;
    if (p.hfReference > 0)
        blend->hfReference += w * std::log(p.hfReference);
    if (p.lfReference > 0)
        blend->lfReference += w * std::log(p.lfReference);
}

void BlendAddRoom(ReverbBlend* blend, const ReverbProperties& p, float w) {
    blend->room += w * FromMillibels(p.room);
}

void BlendResolve(ReverbProperties* out, const ReverbBlend& b, float s) {
    std::memset(out, 0, sizeof(*out));
    out->room = ToMillibels(b.room, s);
    out->roomHF = ToMillibels(b.roomHF, s);
    out->roomLF = ToMillibels(b.roomLF, s);
    out->reflections = ToMillibels(b.reflections, s);
    out->reverb = ToMillibels(b.reverb, s);
    out->roomRolloffFactor = s * b.roomRolloff;
    out->decayTime = s * b.decayTime;
    out->decayHFRatio = s * b.decayHFRatio;
    out->reflectionsDelay = s * b.reflectionsDelay;
    out->reverbDelay = s * b.reverbDelay;
    out->diffusion = s * b.diffusion;
    out->density = s * b.density;
    out->hfReference = std::exp(s * b.hfReference);
    out->lfReference = std::exp(s * b.lfReference);
}

ReverbI::ReverbI() {
    m_link.owner = this;
}

ReverbI::~ReverbI() {
    release(false);
}

Result ReverbI::init(SystemI* system, bool positioned, int mode) {
    release(false);
    m_system = system;
    m_mode = mode;
    for (int i = 0; i < 4; ++i) {
        // Never-set instances hold a fill no real value equals, so their first set sends
        // everything.
        std::memset(&m_instances[i].properties, 0xCC, sizeof(ReverbProperties));
        m_instances[i].properties.instance = i;
    }
    const ReverbProperties off = ReverbOffPreset();
    setProperties(&off);
    makeTable(0);
    m_position[0] = m_position[1] = m_position[2] = 0;
    m_minimum = m_maximum = m_range = 0;
    m_positioned = positioned;
    m_presenceGain = 0;
    m_systemOwned = system && (this == system->m_reverb || this == system->m_ambientReverb);
    return ResultOk;
}

Result ReverbI::release(bool freeObject) {
    for (int i = 0; i < 4; ++i) {
        releaseUnit(i);
        if (m_instances[i].channels)
            Pool().Free(m_instances[i].channels);
        m_instances[i].channels = nullptr;
    }
    m_link.removeNode();
    if (freeObject)
        PoolDelete(this);
    return ResultOk;
}

Result ReverbI::createUnit(int instance) {
    if (instance < 0 || instance > 3)
        return ResultReverbInstance;
    if (!m_system)
        return ResultNoSystem;
    if (const Result result = makeTable(instance))
        return result;
    if (m_instances[instance].unit)
        return ResultOk;
    const DSPUnitDescription* found = nullptr;
    int count = 0;
    if (PluginFactory* factory = m_system->pluginFactory())
        factory->getNumDSPs(&count);
    for (int i = 0; i < count && !found; ++i) {
        const DSPUnitDescription* description = nullptr;
        if (m_system->pluginFactory()->getDSP(i, &description) == ResultOk && description &&
            description->typeId == REVERB_TYPE)
            found = description;
    }
    if (!found)
        found = EffectDescriptionByType(REVERB_TYPE);
    if (!found)
        return ResultPluginMissing;
    DSPUnitDescription copy = *found;
    copy.channels = m_system->m_outputChannels;
    DSPI* unit = nullptr;
    if (const Result result = m_system->createDspFromDescription(&copy, &unit))
        return result;
    unit->setParameter(0, -10000.0f); // dry level: the unit gives only the reverberation
    m_instances[instance].unit = unit;
    return ResultOk;
}

int ReverbI::channelCount() const {
    return m_system ? m_system->channelCount() : 0;
}

Result ReverbI::makeTable(int instance) {
    Instance& slot = m_instances[instance];
    if (slot.channels || !channelCount())
        return ResultOk;
    const int channels = channelCount();
    slot.channels = static_cast<ChannelEntry*>(
        Pool().AllocZeroed(uint32_t(sizeof(ChannelEntry)) * uint32_t(channels)));
    if (!slot.channels)
        return ResultMemory;
    for (int i = 0; i < channels; ++i)
        slot.channels[i] = {ReverbChannelProperties(), nullptr, 0.0f};
    return ResultOk;
}

Result ReverbI::getChannelProperties(int instance, int channel, ReverbChannelProperties* properties,
                                     DSPConnection** connection) const {
    if (instance < 0 || instance > 3 || !m_instances[instance].channels)
        return ResultReverbInstance;
    if (channel < 0 || channel >= channelCount())
        return ResultInvalidParam;
    const ChannelEntry& entry = m_instances[instance].channels[channel];
    if (properties)
        *properties = entry.properties;
    if (connection)
        *connection = entry.connection;
    return ResultOk;
}

Result ReverbI::setChannelProperties(int instance, int channel,
                                     const ReverbChannelProperties* properties,
                                     DSPConnection* connection) {
    if (instance < 0 || instance > 3 || !m_instances[instance].channels)
        return ResultReverbInstance;
    if (channel < 0 || channel >= channelCount())
        return ResultInvalidParam;
    ChannelEntry& entry = m_instances[instance].channels[channel];
    if (properties)
        entry.properties = *properties;
    if (connection)
        entry.connection = connection;
    return ResultOk;
}

Result ReverbI::getChannelWet(int instance, int channel, float* wet) const {
    if (instance < 0 || instance > 3 || !m_instances[instance].channels)
        return ResultReverbInstance;
    if (channel < 0 || channel >= channelCount() || !wet)
        return ResultInvalidParam;
    *wet = m_instances[instance].channels[channel].wet;
    return ResultOk;
}

Result ReverbI::setChannelWet(int instance, int channel, float wet) {
    if (instance < 0 || instance > 3 || !m_instances[instance].channels)
        return ResultReverbInstance;
    if (channel < 0 || channel >= channelCount())
        return ResultInvalidParam;
    m_instances[instance].channels[channel].wet = wet;
    return ResultOk;
}

void ReverbI::clearChannelConnection(int instance, int channel) {
    if (instance >= 0 && instance < 4 && m_instances[instance].channels && channel >= 0 &&
        channel < channelCount())
        m_instances[instance].channels[channel].connection = nullptr;
}

Result ReverbI::setInstanceWet(int instance, float wet) {
    if (instance < 0 || instance > 3)
        return ResultReverbInstance;
    m_instances[instance].wet = wet;
    return ResultOk;
}

int ReverbInstanceOf(const ReverbChannelProperties& properties) {
    if (properties.flags & 0x10)
        return 1;
    if (properties.flags & 0x20)
        return 2;
    if (properties.flags & 0x40)
        return 3;
    return 0;
}

Result ReverbI::releaseUnit(int instance) {
    if (instance < 0 || instance > 3)
        return ResultReverbInstance;
    if (DSPI* unit = m_instances[instance].unit) {
        unit->disconnectFrom(nullptr);
        unit->release(true);
        m_instances[instance].unit = nullptr;
    }
    return ResultOk;
}

Result ReverbI::setProperties(const ReverbProperties* given) {
    if (!given)
        return ResultInvalidParam;
    if (given->instance < 0 || given->instance > 3)
        return ResultReverbInstance;
    Instance& instance = m_instances[given->instance];
    const ReverbProperties kept = instance.properties;
    ReverbProperties p = *given;
    p.environment = std::clamp(p.environment, -1, 25);
    p.environmentSize = std::clamp(p.environmentSize, 1.0f, 100.0f);
    p.environmentDiffusion = std::clamp(p.environmentDiffusion, 0.0f, 1.0f);
    p.room = std::clamp(p.room, -10000, 0);
    p.roomHF = std::clamp(p.roomHF, -10000, 0);
    p.roomLF = std::clamp(p.roomLF, -10000, 0);
    p.decayTime = std::clamp(p.decayTime, 0.1f, 20.0f);
    p.decayHFRatio = std::clamp(p.decayHFRatio, 0.1f, 2.0f);
    p.decayLFRatio = std::clamp(p.decayLFRatio, 0.1f, 2.0f);
    p.reflections = std::clamp(p.reflections, -10000, 1000);
    p.reflectionsDelay = std::clamp(p.reflectionsDelay, 0.0f, 0.3f);
    p.reverb = std::clamp(p.reverb, -10000, 2000);
    p.reverbDelay = std::clamp(p.reverbDelay, 0.0f, 0.1f);
    p.echoTime = std::clamp(p.echoTime, 0.075f, 0.25f);
    p.echoDepth = std::clamp(p.echoDepth, 0.0f, 1.0f);
    p.modulationTime = std::clamp(p.modulationTime, 0.04f, 4.0f);
    p.modulationDepth = std::clamp(p.modulationDepth, 0.0f, 1.0f);
    p.airAbsorptionHF = std::clamp(p.airAbsorptionHF, -100.0f, 0.0f);
    p.hfReference = std::clamp(p.hfReference, 1000.0f, 20000.0f);
    p.lfReference = std::clamp(p.lfReference, 20.0f, 1000.0f);
    p.roomRolloffFactor = std::clamp(p.roomRolloffFactor, 0.0f, 10.0f);
    p.diffusion = std::clamp(p.diffusion, 0.0f, 100.0f);
    p.density = std::clamp(p.density, 0.0f, 100.0f);
    instance.properties = p;
    if (const Result result = applyToUnit(instance.unit, p, kept))
        return result;
    // An output that renders reverb itself hears every change of the system's reverb.
    Output* output = m_system ? m_system->m_output : nullptr;
    if (output && this == m_system->m_reverb && output->m_description.setReverbProperties)
        return output->m_description.setReverbProperties(&output->m_state, &instance.properties);
    return ResultOk;
}

Result ReverbI::applyToUnit(DSPI* unit, const ReverbProperties& p, const ReverbProperties& kept) {
    if (!unit)
        return ResultOk;
    bool active = true;
    if (m_systemOwned && p.environment == -1) {
        active = m_system && m_system->m_3DReverbActive;
        if (!active)
            unit->reset();
    }
    unit->setActive(active);
    for (const Mapped& mapped : s_mapped) {
        const float value = mapped.read(p);
        if (value == mapped.read(kept))
            continue;
        if (const Result result = unit->setParameter(mapped.parameter, value))
            return result;
    }
    return ResultOk;
}

Result ReverbI::getProperties(ReverbProperties* properties) const {
    if (!properties)
        return ResultInvalidParam;
    if (properties->instance < 0 || properties->instance > 3)
        return ResultReverbInstance;
    *properties = m_instances[properties->instance].properties;
    return ResultOk;
}

Result ReverbI::setSystemOwned(bool owned) {
    m_systemOwned = owned;
    for (int i = 0; i < 4; ++i) {
        const ReverbProperties stored = m_instances[i].properties;
        setProperties(&stored);
    }
    return ResultOk;
}

Result ReverbI::set3DAttributes(const float position[3], float minimum, float maximum) {
    if (position)
        std::memcpy(m_position, position, sizeof(m_position));
    m_minimum = minimum;
    m_maximum = maximum;
    m_range = maximum - minimum;
    return ResultOk;
}

Result ReverbI::get3DAttributes(float position[3], float* minimum, float* maximum) const {
    if (position)
        std::memcpy(position, m_position, sizeof(m_position));
    if (minimum)
        *minimum = m_minimum;
    if (maximum)
        *maximum = m_maximum;
    return ResultOk;
}

Result ReverbI::getActive(bool* active) const {
    if (!active)
        return ResultInvalidParam;
    *active = m_active;
    return ResultOk;
}

Result ReverbI::getPresence(const float listener[3], float* direct, float* wet) const {
    if (!listener || !direct || !wet)
        return ResultInvalidParam;
    *direct = *wet = 1.0f;
    if (!m_positioned)
        return ResultOk;
    const float dx = listener[0] - m_position[0], dy = listener[1] - m_position[1],
                dz = listener[2] - m_position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= m_minimum)
        return ResultOk;
    if (distance >= m_maximum) {
        *direct = *wet = 0.0f;
        return ResultOk;
    }
    if (m_range <= 0)
        return ResultOk;
    const float l = (distance - m_minimum) / m_range;
    *direct = std::pow(10.0f, -3.0f * l);
    *wet = 1.0f - l;
    return ResultOk;
}

} // namespace Smx
