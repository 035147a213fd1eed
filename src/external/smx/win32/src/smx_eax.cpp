#include "external/smx/win32/src/smx_eax.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_reverb.h"

#include <cstddef>

namespace Smx {

namespace {

// Words one after another from the record's start.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* out) : m_at(out) {}
    void Int(int32_t value) { Put(uint32_t(value)); }
    void Word(uint32_t value) { Put(value); }
    void Float(float value) {
        StoreF32(m_at, value);
        m_at += 4;
    }

private:
    void Put(uint32_t value) {
        StoreU32(m_at, value);
        m_at += 4;
    }
    uint8_t* m_at;
};

// One value of a channel record: a millibel level or a factor.
struct ChannelField {
    int32_t ReverbChannelProperties::*level;
    float ReverbChannelProperties::*factor;
};
using P = ReverbChannelProperties;
// The value orders of the public EAX 2 and EAX 3 buffer records, flags word not included.
constexpr ChannelField BUFFER2[] = {{&P::direct, nullptr},
                                    {&P::directHF, nullptr},
                                    {&P::room, nullptr},
                                    {&P::roomHF, nullptr},
                                    {nullptr, &P::roomRolloffFactor},
                                    {&P::obstruction, nullptr},
                                    {nullptr, &P::obstructionLFRatio},
                                    {&P::occlusion, nullptr},
                                    {nullptr, &P::occlusionLFRatio},
                                    {nullptr, &P::occlusionRoomRatio},
                                    {&P::outsideVolumeHF, nullptr},
                                    {nullptr, &P::airAbsorptionFactor}};
constexpr ChannelField BUFFER3[] = {{&P::direct, nullptr},
                                    {&P::directHF, nullptr},
                                    {&P::room, nullptr},
                                    {&P::roomHF, nullptr},
                                    {&P::obstruction, nullptr},
                                    {nullptr, &P::obstructionLFRatio},
                                    {&P::occlusion, nullptr},
                                    {nullptr, &P::occlusionLFRatio},
                                    {nullptr, &P::occlusionRoomRatio},
                                    {nullptr, &P::occlusionDirectRatio},
                                    {&P::exclusion, nullptr},
                                    {nullptr, &P::exclusionLFRatio},
                                    {&P::outsideVolumeHF, nullptr},
                                    {nullptr, &P::dopplerFactor},
                                    {nullptr, &P::rolloffFactor},
                                    {nullptr, &P::roomRolloffFactor},
                                    {nullptr, &P::airAbsorptionFactor}};

template <std::size_t N>
void WriteChannel(const ChannelField (&fields)[N], const P& channel, uint32_t flags, uint8_t* out) {
    RecordWriter w(out);
    for (const ChannelField& field : fields) {
        if (field.level)
            w.Int(channel.*field.level);
        else
            w.Float(channel.*field.factor);
    }
    w.Word(flags);
}

template <std::size_t N>
void ReadChannel(const ChannelField (&fields)[N], const uint8_t* in, P* channel) {
    for (const ChannelField& field : fields) {
        if (field.level)
            channel->*field.level = LoadI32(in);
        else
            channel->*field.factor = LoadF32(in);
        in += 4;
    }
    channel->flags = LoadU32(in);
}

uint32_t Environment(const ReverbProperties& reverb) {
    return reverb.environment < 0 ? 0 : uint32_t(reverb.environment);
}

} // namespace

void EaxWriteListener2(const ReverbProperties& reverb, uint8_t out[EAX2_LISTENER_BYTES]) {
    RecordWriter w(out);
    w.Int(reverb.room);
    w.Int(reverb.roomHF);
    w.Float(reverb.roomRolloffFactor);
    w.Float(reverb.decayTime);
    w.Float(reverb.decayHFRatio);
    w.Int(reverb.reflections);
    w.Float(reverb.reflectionsDelay);
    w.Int(reverb.reverb);
    w.Float(reverb.reverbDelay);
    w.Word(Environment(reverb));
    w.Float(reverb.environmentSize);
    w.Float(reverb.environmentDiffusion);
    w.Float(reverb.airAbsorptionHF);
    w.Word(reverb.flags & 0xFF);
}

void EaxWriteListener3(const ReverbProperties& reverb, uint8_t out[EAX3_LISTENER_BYTES]) {
    RecordWriter w(out);
    w.Word(Environment(reverb));
    w.Float(reverb.environmentSize);
    w.Float(reverb.environmentDiffusion);
    w.Int(reverb.room);
    w.Int(reverb.roomHF);
    w.Int(reverb.roomLF);
    w.Float(reverb.decayTime);
    w.Float(reverb.decayHFRatio);
    w.Float(reverb.decayLFRatio);
    w.Int(reverb.reflections);
    w.Float(reverb.reflectionsDelay);
    for (float pan : reverb.reflectionsPan)
        w.Float(pan);
    w.Int(reverb.reverb);
    w.Float(reverb.reverbDelay);
    for (float pan : reverb.reverbPan)
        w.Float(pan);
    w.Float(reverb.echoTime);
    w.Float(reverb.echoDepth);
    w.Float(reverb.modulationTime);
    w.Float(reverb.modulationDepth);
    w.Float(reverb.airAbsorptionHF);
    w.Float(reverb.hfReference);
    w.Float(reverb.lfReference);
    w.Float(reverb.roomRolloffFactor);
    w.Word(reverb.flags & 0xFF);
}

void EaxWriteBuffer2(const ReverbChannelProperties& channel, uint8_t out[EAX2_BUFFER_BYTES]) {
    WriteChannel(BUFFER2, channel, channel.flags, out);
}

void EaxWriteBuffer3(const ReverbChannelProperties& channel, uint32_t flags,
                     uint8_t out[EAX3_BUFFER_BYTES]) {
    WriteChannel(BUFFER3, channel, flags, out);
}

void EaxReadBuffer2(const uint8_t in[EAX2_BUFFER_BYTES], ReverbChannelProperties* channel) {
    ReadChannel(BUFFER2, in, channel);
}

void EaxReadBuffer3(const uint8_t in[EAX3_BUFFER_BYTES], ReverbChannelProperties* channel) {
    ReadChannel(BUFFER3, in, channel);
}

} // namespace Smx
