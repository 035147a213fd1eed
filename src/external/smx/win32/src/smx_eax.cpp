/*
 * Serialises reverb properties into the two EAX listener records. RecordWriter moves through the
 * caller's buffer four bytes at a time, so the order of the calls is the record layout: a call
 * added, dropped or moved shifts the fields after it.
 */
#include "external/smx/win32/src/smx_eax.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_reverb.h"

namespace Smx {

namespace {

// Words one after another from the record's start.
class RecordWriter {
public:
    // Knows no end of the buffer; the caller must supply room for each value it writes.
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

// A negative environment becomes 0, since -1 cast directly would be written as 0xFFFFFFFF.
uint32_t Environment(const ReverbProperties& reverb) {
    return reverb.environment < 0 ? 0 : uint32_t(reverb.environment);
}

} // namespace

// Fourteen values of four bytes fill the 56 bytes exactly.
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
    // Only the low eight flag bits go into the record; higher ones are dropped.
    w.Word(reverb.flags & 0xFF);
}

// Unlike the EAX 2 record, this one starts with the environment. The two pans take three floats
// each, which brings the total to 28 values, or 112 bytes.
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

} // namespace Smx
