/*
 * Expands a model's stored class data into the flat layout used in memory. ModelExpandClassData
 * copies the header and cylinders, then CClassExpander reads the flagged sections in stored order,
 * puts their counts into the widened header and collects their bytes in Sections. The lists are
 * written out afterwards because the output order differs from the stored one. Animation files may
 * add sequences in between, so sounds are bound to sequence positions only once the final sequence
 * list is known. A damaged section, or bytes left over at the end, make the result 0.
 */
#include "engine/model/mdlexpclass.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdldelta.h"

namespace {

using ByteList = std::vector<uint8_t>;

constexpr uint32_t EXPANDED_HEADER_BYTES = 88;
constexpr uint32_t CYLINDER_BYTES = 16;
constexpr uint32_t ACTION_POINT_BYTES = 24;
// A stored bone head is 16 kept bytes followed by three 16-bit key counts, which move to the key
// data.
constexpr uint32_t BONE_HEAD_BYTES = 22;
constexpr uint32_t BONE_HEAD_KEPT = 16;
// Likewise 20 kept bytes and two 16-bit key counts.
constexpr uint32_t TRANSFORM_HEAD_BYTES = 24;
constexpr uint32_t TRANSFORM_HEAD_KEPT = 20;
// Two words, a sequence offset of one or two bytes, a name byte and ten further bytes: 4 + 4 + 1 +
// 1 + 10 = 20, or 21 with the wide offset.
constexpr uint32_t SMALL_SOUND_BYTES = 20;
constexpr uint32_t BIG_SOUND_BYTES = 21;
constexpr uint32_t U8_COUNT_MAX = 0xFF;
constexpr uint32_t U16_COUNT_MAX = 0xFFFF;

// Header fields: stored words, then the counts of the expanded header.
constexpr uint32_t CLASS_HDR_SECTION_FLAGS = 8;
constexpr uint32_t HDR_MODEL_SIGNATURE = 12;
constexpr uint32_t HDR_VIS_SIGNATURE = 16;
constexpr uint32_t HDR_CYLINDERS = 20;
constexpr uint32_t HDR_SEQUENCES = 24;
constexpr uint32_t HDR_CLASS_FLAGS = 28;
// The spacing of these offsets gives each count's width: four bytes for bones, two for events, one
// for the last four. The limits passed while reading must match these widths, or a count would be
// cut when stored.
constexpr uint32_t OUT_BONES = 44;
constexpr uint32_t OUT_BONE_WORD = 48;
constexpr uint32_t OUT_ACTION_POINTS = 52;
constexpr uint32_t OUT_VISIBILITY_TRACKS = 56;
constexpr uint32_t OUT_EVENTS = 60;
constexpr uint32_t OUT_EXTRA_ARRAYS = 62;
constexpr uint32_t OUT_SOUNDS = 64;
constexpr uint32_t OUT_SOUND_KEYS = 68;
constexpr uint32_t OUT_TRANSFORMS = 72;
constexpr uint32_t OUT_TRANSFORM_WORD = 76;
constexpr uint32_t OUT_COLOUR_TRACKS = 80;
constexpr uint32_t OUT_DEFORMERS = 82;
constexpr uint32_t OUT_CLOUD_SCALE_TRACKS = 84;
constexpr uint32_t OUT_SCALAR_TRACKS = 85;
constexpr uint32_t OUT_BYTE_TRACKS = 86;
constexpr uint32_t OUT_VECTOR_TRACKS = 87;

void Add(ByteList& list, const uint8_t* data, uint64_t bytes) {
    list.insert(list.end(), data, data + bytes);
}

void AddU32(ByteList& list, uint32_t value) {
    uint8_t word[4];
    StoreU32(word, value);
    Add(list, word, 4);
}

// An empty list is skipped, so Append is never handed the null pointer an empty vector may give.
void Emit(TArray<uint8_t>* out, const ByteList& list) {
    if (!list.empty())
        out->Append(list.data(), unsigned(list.size()));
}

// Key times decoded from their codes, then count x valueBytes copied; false when damaged.
bool DecodeKeys(CMdlCursor& cur, uint32_t count, uint32_t valueBytes, ByteList& out) {
    if (!count)
        return true;
    // Taking 0 bytes gives the current position without moving, since the length of the coded
    // times is known only after decoding.
    const uint8_t* start = cur.Take(0);
    const uint8_t* read = start;
    const uint8_t* end = start + cur.Left();
    ByteList times(size_t(count) * 4);
    uint8_t* write = times.data();
    if (!start || !ExpandUnsignedDeltaDeltaVLEToDword(&write, &read, end, count))
        return false;
    // The decoder has moved read past the codes it used; the cursor must follow by the same
    // distance to stand on the values.
    cur.Skip(uint64_t(read - start));
    Add(out, times.data(), times.size());
    const uint8_t* values = cur.Take(uint64_t(count) * valueBytes);
    if (!values)
        return false;
    Add(out, values, uint64_t(count) * valueBytes);
    return true;
}

// Works like DecodeKeys, except that the expander produces the whole 20 bytes of each key, so no
// separate values follow the codes.
bool DecodeRotations(CMdlCursor& cur, uint32_t count, ByteList& out) {
    if (!count)
        return true;
    const uint8_t* start = cur.Take(0);
    const uint8_t* read = start;
    ByteList keys(size_t(count) * 20);
    uint8_t* write = keys.data();
    if (!start || !ExpandEulerDeltaVLEToQuat(&write, &read, start + cur.Left(), count))
        return false;
    cur.Skip(uint64_t(read - start));
    Add(out, keys.data(), keys.size());
    return true;
}

// The caller sets flags and sequenceCount before reading; the readers fill the rest. Most lists
// are copies, but soundKeys points into the stored data, which must stay alive until the sounds
// are bound.
struct Sections {
    uint32_t flags = 0, sequenceCount = 0;
    ByteList boneHeads, boneKeys, events, sequences, deformers, transformHeads, transformKeys;
    ByteList colour, cloudScale, scalar, byteTracks, vector, extra, visibility;
    std::vector<ModelStoredSound> sounds;
    const uint8_t* soundKeys = nullptr;
    uint32_t soundKeyCount = 0;
};

// Reads from just after the cylinders. The output must already hold the whole expanded header at
// offset 0, because the Put methods patch it by absolute position. They ask for the buffer's
// address at each call, as an append may move it.
class CClassExpander {
public:
    CClassExpander(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out)
        : m_data(data), m_cur(data, bytes), m_out(out) {}

    bool ReadSections(Sections& s);
    void Put8(uint32_t at, uint32_t v) { (*m_out)[at] = uint8_t(v); }
    void Put16(uint32_t at, uint32_t v) { StoreU16(m_out->Ptr() + at, uint16_t(v)); }
    void Put32(uint32_t at, uint32_t v) { StoreU32(m_out->Ptr() + at, v); }
    // True only when no read failed and no byte is left.
    bool AtEnd() const { return m_cur.Ok() && m_cur.Left() == 0; }

private:
    bool Has(const Sections& s, uint32_t flag) const { return (s.flags & flag) != 0; }
    bool ActionPoints();
    bool Bones(Sections& s);
    bool Events(Sections& s);
    bool Sequences(Sections& s);
    bool Sounds(Sections& s);
    bool Transforms(Sections& s);
    bool Extra(Sections& s);
    // n records {head, k at kOffset, k x unit} kept without the count; the count is returned
    // through *count, bounded by maxCount.
    bool Tracks(uint32_t headBytes, uint32_t kOffset, uint32_t unit, uint32_t maxCount,
                ByteList& out, uint32_t* count);

    const uint8_t* m_data;
    CMdlCursor m_cur;
    TArray<uint8_t>* m_out;
};

// Walks the records just to find their end, then copies them as one block. A colour track with 3
// keys spans 8 + 3 x 8 = 32 bytes. The count is checked against the header field's limit before
// any record is read.
bool CClassExpander::Tracks(uint32_t headBytes, uint32_t kOffset, uint32_t unit, uint32_t maxCount,
                            ByteList& out, uint32_t* count) {
    *count = m_cur.U32();
    if (!m_cur.Ok() || *count > maxCount)
        return false;
    const uint32_t start = m_cur.Pos();
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t* head = m_cur.Take(headBytes);
        // The product is taken in 64 bits, so a huge key count cannot wrap round to a small skip.
        if (!head || !m_cur.Skip(uint64_t(LoadU32(head + kOffset)) * unit))
            return false;
    }
    // Cursor positions count from m_data, so start can index it directly.
    Add(out, m_data + start, m_cur.Pos() - start);
    return true;
}

// The only section appended to the output at once: its points belong directly behind the
// cylinders, ahead of everything held in Sections.
bool CClassExpander::ActionPoints() {
    const uint32_t count = m_cur.U32();
    const uint8_t* points = m_cur.Take(uint64_t(count) * ACTION_POINT_BYTES);
    if (!points)
        return false;
    Put32(OUT_ACTION_POINTS, count);
    // The 32-bit product cannot overflow here, as the same size in 64 bits has just been found
    // inside the data.
    m_out->Append(points, count * ACTION_POINT_BYTES);
    return true;
}

// Splits each bone in two: heads go to one list, key counts and decoded keys to another. Counts of
// 2, 1 and 0 give 6 + 2 x 16 + 20 = 58 bytes of key data.
bool CClassExpander::Bones(Sections& s) {
    const uint32_t count = m_cur.U32(), word = m_cur.U32();
    if (!m_cur.Ok())
        return false;
    Put32(OUT_BONES, count);
    Put32(OUT_BONE_WORD, word);
    // The count has no limit of its own; a false one ends when the next head no longer fits in the
    // data.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = m_cur.Take(BONE_HEAD_BYTES);
        if (!head)
            return false;
        Add(s.boneHeads, head, BONE_HEAD_KEPT);
        const uint32_t p = LoadU16(head + 16), r = LoadU16(head + 18), sc = LoadU16(head + 20);
        Add(s.boneKeys, head + 16, 6);
        // The three key runs follow each other in the stream, so they must be decoded in this
        // order.
        if (!DecodeKeys(m_cur, p, 12, s.boneKeys) || !DecodeRotations(m_cur, r, s.boneKeys) ||
            !DecodeKeys(m_cur, sc, 12, s.boneKeys))
            return false;
    }
    return true;
}

bool CClassExpander::Events(Sections& s) {
    const uint32_t count = m_cur.U32();
    const uint8_t* events = m_cur.Take(uint64_t(count) * 5);
    if (!events || count > U16_COUNT_MAX)
        return false;
    Put16(OUT_EVENTS, count);
    Add(s.events, events, uint64_t(count) * 5);
    return true;
}

// 22 bytes stored, 23 expanded: a leading skeleton index and the two last fields swapped.
bool CClassExpander::Sequences(Sections& s) {
    const uint8_t* stored = m_cur.Take(uint64_t(s.sequenceCount) * MDL_STORED_SEQUENCE_BYTES);
    if (!stored || !s.sequenceCount)
        return false;
    for (uint32_t i = 0; i < s.sequenceCount; ++i) {
        const uint8_t* q = stored + i * MDL_STORED_SEQUENCE_BYTES;
        // Index 0 stands for the model itself, which is also entry 0 of the skeleton list during
        // merging.
        s.sequences.push_back(0);
        Add(s.sequences, q, 14);
        Add(s.sequences, q + 18, 4);
        Add(s.sequences, q + 14, 4);
    }
    return true;
}

// The low 16 bits of the first word are the count and a flag above them selects the record size.
// Both forms are brought to one ModelStoredSound, so binding need not know which was stored.
bool CClassExpander::Sounds(Sections& s) {
    const uint32_t head = m_cur.U32(), keys = m_cur.U32();
    const uint32_t count = head & 0xFFFF;
    const uint32_t recordBytes =
        head & MDL_SOUND_SIZE_BIG_RECORDS ? BIG_SOUND_BYTES : SMALL_SOUND_BYTES;
    const uint8_t* records = m_cur.Take(uint64_t(count) * recordBytes);
    s.soundKeys = m_cur.Take(uint64_t(keys) * MDL_SOUND_KEY_BYTES);
    if (!records || !s.soundKeys)
        return false;
    s.soundKeyCount = keys;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * recordBytes;
        ModelStoredSound sound;
        sound.time = LoadU32(r);
        sound.sequenceId = LoadU32(r + 4);
        // The 20-byte form holds the sequence offset in one byte.
        const uint32_t wide = recordBytes == BIG_SOUND_BYTES ? 1 : 0;
        sound.sequenceOffset = wide ? LoadU16(r + 8) : LoadU8(r + 8);
        // A two-byte offset pushes the name and the ten bytes after it one byte further.
        sound.nameIndex = LoadU8(r + 9 + wide);
        for (uint32_t b = 0; b < 10; ++b)
            sound.rest[b] = r[10 + wide + b];
        s.sounds.push_back(sound);
    }
    return true;
}

// Heads and keys are split as for bones. Counts of 2 and 0 give 4 + 2 x 16 = 36 bytes of key data.
bool CClassExpander::Transforms(Sections& s) {
    const uint32_t count = m_cur.U32(), word = m_cur.U32();
    if (!m_cur.Ok())
        return false;
    Put32(OUT_TRANSFORMS, count);
    Put32(OUT_TRANSFORM_WORD, word);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* head = m_cur.Take(TRANSFORM_HEAD_BYTES);
        if (!head)
            return false;
        Add(s.transformHeads, head, TRANSFORM_HEAD_KEPT);
        Add(s.transformKeys, head + 20, 4);
        if (!DecodeKeys(m_cur, LoadU16(head + 20), 12, s.transformKeys) ||
            !DecodeKeys(m_cur, LoadU16(head + 22), 12, s.transformKeys))
            return false;
    }
    return true;
}

// n values, then n first bytes and n second bytes, each widened into pairs.
bool CClassExpander::Extra(Sections& s) {
    const uint32_t count = m_cur.U32();
    const uint8_t* values = m_cur.Take(uint64_t(count) * 4);
    const uint8_t* first = m_cur.Take(count);
    const uint8_t* second = m_cur.Take(count);
    if (!values || !first || !second || count > U16_COUNT_MAX)
        return false;
    Put16(OUT_EXTRA_ARRAYS, count);
    Add(s.extra, values, uint64_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
        AddU32(s.extra, first[i]);
        AddU32(s.extra, second[i]);
    }
    return true;
}

// Sections carry no tags, so each reader starts where the last one stopped. The order of the calls
// is the file format: moving one would make all later sections read from the wrong place.
bool CClassExpander::ReadSections(Sections& s) {
    uint32_t n = 0;
    if (Has(s, MDL_CLASS_ACTION_POINTS) && !ActionPoints())
        return false;
    if (Has(s, MDL_CLASS_BONES) && !Bones(s))
        return false;
    if (Has(s, MDL_CLASS_EVENTS) && !Events(s))
        return false;
    if (!Sequences(s))
        return false;
    if (Has(s, MDL_CLASS_DEFORMER_BINDINGS)) {
        // A deformer section that is flagged but empty counts as damage; the other track sections
        // may hold 0 records.
        if (!Tracks(16, 12, 4, U16_COUNT_MAX, s.deformers, &n) || !n)
            return false;
        Put16(OUT_DEFORMERS, n);
    }
    if (Has(s, MDL_CLASS_SOUNDS) && !Sounds(s))
        return false;
    // The rows stand in stored order. The row marked transformsFirst is only a place holder that
    // runs Transforms between colour and scalar tracks; its sizes and list are not used.
    const struct {
        uint32_t flag, headBytes, unit, maxCount, countAt;
        ByteList Sections::*list;
        bool transformsFirst;
    } tracks[] = {
        {MDL_CLASS_COLOUR_TRACKS, 8, 8, U16_COUNT_MAX, OUT_COLOUR_TRACKS, &Sections::colour, false},
        {MDL_CLASS_TEXTURE_TRANSFORMS, 0, 0, 0, 0, nullptr, true},
        {MDL_CLASS_SCALAR_TRACKS, 8, 8, U8_COUNT_MAX, OUT_SCALAR_TRACKS, &Sections::scalar, false},
        {MDL_CLASS_BYTE_TRACKS, 8, 5, U8_COUNT_MAX, OUT_BYTE_TRACKS, &Sections::byteTracks, false},
        {MDL_CLASS_VECTOR_TRACKS, 8, 20, U8_COUNT_MAX, OUT_VECTOR_TRACKS, &Sections::vector, false},
    };
    for (const auto& t : tracks) {
        if (!Has(s, t.flag))
            continue;
        if (t.transformsFirst) {
            if (!Transforms(s))
                return false;
            continue;
        }
        if (!Tracks(t.headBytes, 4, t.unit, t.maxCount, s.*t.list, &n))
            return false;
        // The limit also tells the field's width: a limit of 255 means a one-byte count, otherwise
        // two bytes.
        if (t.maxCount == U8_COUNT_MAX)
            Put8(t.countAt, n);
        else
            Put16(t.countAt, n);
    }
    if (Has(s, MDL_CLASS_EXTRA_ARRAYS) && !Extra(s))
        return false;
    if (Has(s, MDL_CLASS_VISIBILITY_TRACKS)) {
        // The header keeps this count in a full word, so only the size of the data limits it.
        if (!Tracks(12, 4, 4, ~0u, s.visibility, &n))
            return false;
        Put32(OUT_VISIBILITY_TRACKS, n);
    }
    if (Has(s, MDL_CLASS_CLOUD_SCALE_TRACKS)) {
        if (!Tracks(8, 4, 8, U8_COUNT_MAX, s.cloudScale, &n))
            return false;
        Put8(OUT_CLOUD_SCALE_TRACKS, n);
    }
    return true;
}

void Log(const char16_t idPath[], uint32_t id, uint32_t offset) {
    FileName name;
    FileNameInit(&name, idPath);
    LogMsgA(2, "Model (%S): Sound effect missing sequence %u:%u", name.text, id, offset);
}

// Points into the caller's list of sounds, which must not change while these exist. The time is
// held apart because a sound without a sequence gets time 0 in place of its own.
struct BoundSound {
    uint32_t index;
    uint32_t time;
    const ModelStoredSound* sound;
};

} // namespace

// Turns each sound's sequence id and offset into a position in the sequence list, which must be
// sorted by id. With ids {4, 7, 7, 9}, id 7 and offset 1 give position 2. Offset 2 reaches id 9,
// so that sound is logged and dropped.
void ModelBindSoundEffects(const char16_t idPath[], uint32_t sequenceCount,
                           const uint8_t* sequences, const std::vector<ModelStoredSound>& sounds,
                           const uint8_t* keyBindings, uint32_t keyBindingCount,
                           TArray<uint8_t>* out, uint32_t headerAt) {
    const auto idOf = [&](uint32_t i) {
        // The id follows the one-byte skeleton index at the front of an expanded sequence.
        return LoadU32(sequences + size_t(i) * MDL_EXPANDED_SEQUENCE_BYTES + 1);
    };
    std::vector<BoundSound> bound;
    for (const ModelStoredSound& sound : sounds) {
        uint32_t low = 0, high = sequenceCount;
        // Finds the first sequence whose id is not below the wanted one; equal ids lie side by
        // side from there, and the offset counts among them.
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            if (idOf(mid) < sound.sequenceId)
                low = mid + 1;
            else
                high = mid;
        }
        // Added in 64 bits and checked against the count before idOf reads the record.
        const uint64_t index = uint64_t(low) + sound.sequenceOffset;
        if (index < sequenceCount && idOf(uint32_t(index)) == sound.sequenceId)
            bound.push_back({uint32_t(index), sound.time, &sound});
        else if (sound.sequenceId == MDL_SOUND_NO_SEQUENCE)
            bound.push_back({MDL_SOUND_UNBOUND_INDEX, 0, &sound});
        else
            Log(idPath, sound.sequenceId, sound.sequenceOffset);
    }
    ASSERTMSG(bound.size() <= sounds.size(), "dstCount <= seqKeyCount");
    // Times compare as signed, so 0xFFFFFFFF sorts before 0. The stable sort keeps sounds with
    // equal position and time in stored order.
    std::stable_sort(bound.begin(), bound.end(), [](const BoundSound& a, const BoundSound& b) {
        return a.index != b.index ? a.index < b.index : int32_t(a.time) < int32_t(b.time);
    });
    ByteList bytes;
    // All positions come first as one array, then the sound records in the same order, so entry i
    // of both belongs together.
    for (const BoundSound& b : bound)
        AddU32(bytes, b.index);
    for (const BoundSound& b : bound) {
        AddU32(bytes, b.time);
        AddU32(bytes, b.sound->nameIndex);
        Add(bytes, b.sound->rest, sizeof b.sound->rest);
    }
    Add(bytes, keyBindings, uint64_t(keyBindingCount) * MDL_SOUND_KEY_BYTES);
    Emit(out, bytes);
    // Stores the number bound, not the number read, since dropped sounds are not written. The
    // address is fetched after the append, which may have moved the buffer.
    StoreU32(out->Ptr() + headerAt + OUT_SOUNDS, uint32_t(bound.size()));
    StoreU32(out->Ptr() + headerAt + OUT_SOUND_KEYS, keyBindingCount);
}

// Returns 1 on success and 0 for damaged data. No data, or at most 4 bytes, is a success with zero
// counts and no output. On failure out and cylinders may already hold part of the result, so the
// caller must go by the return value.
uint32_t ModelExpandClassData(const uint8_t* data, const uint8_t* end, TArray<uint8_t>* out,
                              const char16_t idPath[], uint32_t* classFlags,
                              uint32_t* cylinderCount, HRiff stored, TArray<uint8_t>* cylinders,
                              uint32_t* mergedCount, TArray<uint8_t>* mergedNames) {
    ASSERT(classFlags && cylinderCount && cylinders);
    *classFlags = 0;
    *cylinderCount = 0;
    *mergedCount = 0;
    const uint64_t bytes = data ? uint64_t(end - data) : 0;
    if (bytes <= 4)
        return 1;
    // The header has to land at offset 0, where the later patches expect it.
    ASSERT(out->Count() == 0);
    if (bytes < MDL_STORED_CLASS_HEADER_BYTES)
        return 0;
    *classFlags = LoadU32(data + HDR_CLASS_FLAGS);
    out->Append(data, MDL_STORED_CLASS_HEADER_BYTES);
    out->Grow(EXPANDED_HEADER_BYTES - MDL_STORED_CLASS_HEADER_BYTES);
    // Zeroed so that the count of each section the flags leave out reads as 0.
    out->Zero(MDL_STORED_CLASS_HEADER_BYTES, EXPANDED_HEADER_BYTES - MDL_STORED_CLASS_HEADER_BYTES);

    CMdlCursor cur(data, uint32_t(bytes));
    cur.Skip(MDL_STORED_CLASS_HEADER_BYTES);
    const uint32_t count = LoadU32(data + HDR_CYLINDERS);
    const uint8_t* cylinderBytes = cur.Take(uint64_t(count) * CYLINDER_BYTES);
    if (!cylinderBytes)
        return 0;
    out->Append(cylinderBytes, count * CYLINDER_BYTES);
    cylinders->Append(cylinderBytes, count * CYLINDER_BYTES);
    *cylinderCount = count;

    CClassExpander sections(data + cur.Pos(), uint32_t(bytes) - cur.Pos(), out);
    Sections s;
    s.flags = LoadU32(data + CLASS_HDR_SECTION_FLAGS);
    s.sequenceCount = LoadU32(data + HDR_SEQUENCES);
    if (!sections.ReadSections(s))
        return 0;
    // Entry 0 borrows the events and sequences held in s, so those lists must stay unchanged until
    // the merge is written.
    std::vector<ModelSkeletonRecord> skeletons(1);
    ModelSkeletonRecord& model = skeletons[0];
    model.name = idPath;
    model.eventCount = uint32_t(s.events.size() / 5);
    model.events = s.events.data();
    model.sequenceCount = s.sequenceCount;
    model.sequences = s.sequences.data();
    // Merging may add skeletons and so move the vector's elements; the reference model must not be
    // used after this call. The bone count comes from the header, already set by ReadSections or
    // still 0.
    if (stored)
        ModelMergeAnimationFiles(idPath, stored, LoadU32(data + HDR_MODEL_SIGNATURE),
                                 LoadU32(data + HDR_VIS_SIGNATURE), LoadU32(out->Ptr() + OUT_BONES),
                                 &skeletons, mergedCount, mergedNames);
    for (const ByteList* list : {&s.boneHeads, &s.boneKeys, &s.visibility})
        Emit(out, *list);
    ByteList mergedSequences;
    const ByteList* sequences = &s.sequences;
    uint32_t sequenceCount = s.sequenceCount;
    // With no skeleton added, events and sequences go out as read. Otherwise both are built anew
    // together, and both header counts are replaced to match.
    if (skeletons.size() == 1) {
        Emit(out, s.events);
    } else {
        std::vector<ModelSequenceInfo> info = ModelCombineSequenceInfo(skeletons);
        ByteList events;
        uint32_t eventCount = 0;
        sequenceCount = ModelWriteMergedSequences(info, &mergedSequences, &events, &eventCount);
        sequences = &mergedSequences;
        Emit(out, events);
        StoreU16(out->Ptr() + OUT_EVENTS, uint16_t(eventCount));
        StoreU32(out->Ptr() + HDR_SEQUENCES, sequenceCount);
    }
    Emit(out, *sequences);
    Emit(out, s.deformers);
    // Runs on the list just written, so the stored positions are right for merged sequences too.
    // It appends at the current end, which places the sounds behind the deformers.
    ModelBindSoundEffects(idPath, sequenceCount, sequences->data(), s.sounds, s.soundKeys,
                          s.soundKeyCount, out, 0);
    // Waits until the sequences have been combined and written, as the records refer to the data
    // merged from them.
    for (ModelSkeletonRecord& record : skeletons)
        ModelSkeletonRecordRelease(&record);
    // Cloud scale tracks go out right after the colour tracks, although they are stored last.
    for (const ByteList* list : {&s.transformHeads, &s.transformKeys, &s.colour, &s.cloudScale,
                                 &s.scalar, &s.byteTracks, &s.vector, &s.extra})
        Emit(out, *list);
    // Leftover bytes mean that the flags and the data disagree, so the result is refused even
    // though all sections were read.
    return sections.AtEnd() ? 1 : 0;
}
