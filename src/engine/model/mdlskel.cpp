// The skeleton chunk reader. Besides fitting its chunk, every track must rise and, when it
// interpolates, hold two keys; every index into a name list, a bone or an event must lie
// inside it. The animation step relies on these without checking, so a file that breaks them
// fails here with its section's code.
#include <algorithm>

#include "engine/model/mdlconv.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdlfile.h"

namespace {

constexpr uint32_t SKEL_CYLINDER_BYTES = 16;
constexpr uint32_t SKEL_ACTION_POINT_BYTES = 24;
constexpr uint32_t SKEL_BONE_HEAD_BYTES = 16;
constexpr uint32_t SEQUENCE_BYTES = 23;
constexpr uint32_t SOUND_BYTES = 18;
constexpr uint32_t SKEL_SOUND_KEY_BYTES = 12;
constexpr uint32_t SKEL_TEXTURE_TRANSFORM_HEAD_BYTES = 20;
constexpr ModelCylinder DEFAULT_CYLINDER = {36, 72, 0};

// Counts from the fixed header, in header order. ModelReadSkeleton fills this by position, so a
// field added or moved here must be matched there. The sections themselves follow in another
// order, set by the table in Run.
struct SkelHeader {
    uint32_t cylinders, sequences, bones, actionPoints, visibilityTracks, events, modelEvents;
    uint32_t sounds, soundKeys, textureTransforms, colourTracks, deformers;
    uint32_t cloudScaleTracks, scalarTracks, byteTracks, vectorTracks;
};

// Walks the sections once, from the header to the last byte, and stores either decoded records or
// byte offsets into m_data. Offsets, unlike pointers, stay right when the skeleton is copied or
// moved. The header and the name counts are held by reference and must outlive the reader.
class CSkeletonReader {
public:
    // m_data must already hold the whole file and must not be resized while the reader lives,
    // since the cursor points into it.
    CSkeletonReader(ModelSkeleton* skeleton, const SkelHeader& header, const ModelNameCounts& names)
        : m_skel(*skeleton), m_hdr(header), m_names(names),
          m_cur(skeleton->m_data.data(), uint32_t(skeleton->m_data.size())) {
        m_cur.Skip(MDL_SKELETON_HEADER_BYTES);
    }

    MdlCode Run();

private:
    bool Cylinders();
    bool ActionPoints();
    bool Bones();
    bool VisibilityTracks();
    bool Events();
    bool Sequences();
    bool Deformers();
    bool Sounds();
    bool TextureTransforms();
    bool ColourTracks() { return Tracks(m_hdr.colourTracks, 4, &m_skel.m_colourTracks); }
    bool CloudScaleTracks() {
        return Tracks(m_hdr.cloudScaleTracks, 4, &m_skel.m_cloudScaleTracks);
    }
    bool ScalarTracks() { return Tracks(m_hdr.scalarTracks, 4, &m_skel.m_scalarTracks); }
    bool ByteTracks() { return Tracks(m_hdr.byteTracks, 1, &m_skel.m_byteTracks); }
    bool VectorTracks() { return Tracks(m_hdr.vectorTracks, 16, &m_skel.m_vectorTracks); }
    bool ModelEvents();

    bool Tracks(uint32_t count, uint32_t valueBytes, std::vector<ModelTrackRec>* tracks);
    bool Keys(uint32_t keys, uint32_t valueBytes, bool interpolated);

    ModelSkeleton& m_skel;
    const SkelHeader& m_hdr;
    const ModelNameCounts& m_names;
    CMdlCursor m_cur;
};

MdlCode CSkeletonReader::Run() {
    struct Section {
        bool (CSkeletonReader::*read)();
        MdlCode code;
    };
    // The rows stand in the order of the sections in the file: each reader starts where the one
    // before left the cursor, so two swapped rows would misread both sections.
    static constexpr Section SECTIONS[] = {
        {&CSkeletonReader::Cylinders, MdlCode::Cylinders},
        {&CSkeletonReader::ActionPoints, MdlCode::ActionPoints},
        {&CSkeletonReader::Bones, MdlCode::Bones},
        {&CSkeletonReader::VisibilityTracks, MdlCode::VisibilityTracks},
        {&CSkeletonReader::Events, MdlCode::Events},
        {&CSkeletonReader::Sequences, MdlCode::Sequences},
        {&CSkeletonReader::Deformers, MdlCode::Deformers},
        {&CSkeletonReader::Sounds, MdlCode::Sounds},
        {&CSkeletonReader::TextureTransforms, MdlCode::TextureTransforms},
        {&CSkeletonReader::ColourTracks, MdlCode::ColourTracks},
        {&CSkeletonReader::CloudScaleTracks, MdlCode::Clouds},
        {&CSkeletonReader::ScalarTracks, MdlCode::ScalarTracks},
        {&CSkeletonReader::ByteTracks, MdlCode::ByteTracks},
        {&CSkeletonReader::VectorTracks, MdlCode::VectorTracks},
        {&CSkeletonReader::ModelEvents, MdlCode::ModelEvents},
    };
    // The second test catches a reader that ran past the end without looking at the result of a
    // Skip, and blames that section rather than the next.
    for (const Section& section : SECTIONS)
        if (!(this->*section.read)() || !m_cur.Ok())
            return section.code;
    return m_cur.Left() ? MdlCode::TrailingBytes : MdlCode::Ok;
}

// Steps over n rising ticks and their values; an interpolated track needs two keys or none.
bool CSkeletonReader::Keys(uint32_t keys, uint32_t valueBytes, bool interpolated) {
    if (interpolated && keys == 1)
        return false;
    // Multiplied in 64 bits: 0x40000000 keys times 4 would wrap to 0 in 32 bits and pass as an
    // empty list.
    const uint8_t* ticks = m_cur.Take(uint64_t(keys) * 4);
    if (!ticks || !m_cur.Skip(uint64_t(keys) * valueBytes))
        return false;
    // Equal ticks fail too, and ticks compare as signed: -10, 0, 50 passes, 0, 50, 50 does not.
    // Starting at 1 leaves lists of no or one key alone.
    for (uint32_t i = 1; i < keys; ++i)
        if (LoadI32(ticks + 4 * i) <= LoadI32(ticks + 4 * (i - 1)))
            return false;
    return true;
}

// Slots 0-2 in turn: a record whose slot matches is used and the next becomes current;
// otherwise the slot takes the first record.
bool CSkeletonReader::Cylinders() {
    // With no cylinders this takes zero bytes, for which Take must still return a non-null
    // pointer, or the defaults below would never be reached.
    const uint8_t* records = m_cur.Take(uint64_t(m_hdr.cylinders) * SKEL_CYLINDER_BYTES);
    if (!records)
        return false;
    auto cylinder = [records](uint32_t i) {
        const uint8_t* r = records + i * SKEL_CYLINDER_BYTES;
        return ModelCylinder{LoadF32(r + 4), LoadF32(r + 8), LoadF32(r + 12)};
    };
    uint32_t current = 0;
    // Records match only in slot order. With records for slots 2 and 0, slots 0 and 1 fall back to
    // record 0, slot 2 matches it, and the record for slot 0 is never used. The bound on current
    // is tested first, so no slot number is read past the last record.
    for (uint32_t slot = 0; slot < MDL_CYLINDER_SLOTS; ++slot) {
        if (!m_hdr.cylinders) {
            m_skel.m_cylinders[slot] = DEFAULT_CYLINDER;
        } else if (current < m_hdr.cylinders &&
                   LoadU32(records + current * SKEL_CYLINDER_BYTES) == slot) {
            m_skel.m_cylinders[slot] = cylinder(current++);
        } else {
            m_skel.m_cylinders[slot] = cylinder(0);
        }
    }
    return true;
}

bool CSkeletonReader::ActionPoints() {
    const uint8_t* records = m_cur.Take(uint64_t(m_hdr.actionPoints) * SKEL_ACTION_POINT_BYTES);
    if (!records)
        return false;
    for (uint32_t i = 0; i < m_hdr.actionPoints; ++i) {
        const uint8_t* r = records + i * SKEL_ACTION_POINT_BYTES;
        // The limits come from the header because bones and visibility tracks are read later. A
        // bone must be below its count, while visibilityTrack may equal its count: with 2 tracks,
        // 0, 1 and 2 pass.
        ModelActionPointRec a{LoadU32(r),
                              {LoadF32(r + 4), LoadF32(r + 8), LoadF32(r + 12)},
                              LoadU32(r + 16),
                              LoadU32(r + 20)};
        // The bone pass walks them grouped by bone, in bone order.
        if (a.bone >= m_hdr.bones || a.visibilityTrack > m_hdr.visibilityTracks)
            return false;
        if (i && a.bone < m_skel.m_actionPoints.back().bone)
            return false;
        m_skel.m_actionPoints.push_back(a);
    }
    return true;
}

bool CSkeletonReader::Bones() {
    if (!m_hdr.bones)
        return false;
    // All the heads come first, then one key block per bone in the same order, so the cursor walks
    // the blocks while the heads are read by pointer.
    const uint8_t* heads = m_cur.Take(uint64_t(m_hdr.bones) * SKEL_BONE_HEAD_BYTES);
    if (!heads)
        return false;
    for (uint32_t i = 0; i < m_hdr.bones; ++i) {
        const uint8_t* h = heads + i * SKEL_BONE_HEAD_BYTES;
        uint32_t flags = LoadU32(h + 12);
        // The low byte may equal the bone count: with 3 bones, 0 to 3 pass. It is checked only in
        // composited files, so ModelReadSkeleton must set that flag before the reader runs.
        if ((m_skel.m_flags & MODEL_SKELETON_FLAG_COMPOSITED) && (flags & 0xFF) > m_hdr.bones)
            return false;
        // Marks the three key counts, not the first tick; IsAnimated reads the counts back from
        // here. A block with counts 2, 0, 0 takes 6 bytes, then 2 * 4 of ticks and 2 * 12 of
        // values, 38 in all.
        uint32_t track = m_cur.Pos();
        uint32_t p = m_cur.U16(), r = m_cur.U16(), s = m_cur.U16();
        if (!m_cur.Ok() || !Keys(p, 12, true) || !Keys(r, 16, true) || !Keys(s, 12, true))
            return false;
        m_skel.m_bones.push_back({{LoadF32(h), LoadF32(h + 4), LoadF32(h + 8)}, flags, track});
    }
    return true;
}

bool CSkeletonReader::VisibilityTracks() {
    for (uint32_t i = 0; i < m_hdr.visibilityTracks; ++i) {
        // The stored offset is that of the 12-byte head, whose middle word is the key count. The
        // keys have no values and do not interpolate, so a single key is allowed.
        uint32_t head = m_cur.Pos();
        m_cur.U32();
        uint32_t keys = m_cur.U32();
        m_cur.U32();
        if (!m_cur.Ok() || !Keys(keys, 0, false))
            return false;
        m_skel.m_visibilityTracks.offsets.push_back(head);
    }
    return true;
}

bool CSkeletonReader::Events() {
    m_skel.m_eventCount = m_hdr.events;
    m_skel.m_eventOffset = m_cur.Pos();
    return Keys(m_hdr.events, 1, false);
}

bool CSkeletonReader::Sequences() {
    if (!m_hdr.sequences)
        return false;
    const uint8_t* records = m_cur.Take(uint64_t(m_hdr.sequences) * SEQUENCE_BYTES);
    if (!records)
        return false;
    for (uint32_t i = 0; i < m_hdr.sequences; ++i) {
        const uint8_t* r = records + i * SEQUENCE_BYTES;
        ModelSequenceRec q{LoadU8(r),      LoadU32(r + 1), LoadU32(r + 5),  LoadU32(r + 9),
                           LoadU8(r + 13), LoadU8(r + 14), LoadU32(r + 15), LoadF32(r + 19)};
        // The lineage index may equal its count. The events run from firstEvent up to but not
        // including eventEnd, so 4 to 4 is an empty range and eventEnd may equal the event count.
        if (q.lineage > m_names.lineage || q.firstEvent > q.eventEnd || q.eventEnd > m_hdr.events)
            return false;
        // Sequences are found by binary search on the id; an id may repeat (a range).
        if (i && q.id < m_skel.m_sequences.back().id)
            return false;
        m_skel.m_sequences.push_back(q);
    }
    return true;
}

bool CSkeletonReader::Deformers() {
    for (uint32_t i = 0; i < m_hdr.deformers; ++i) {
        uint32_t head = m_cur.Pos();
        m_cur.Skip(12);
        uint32_t k = m_cur.U32();
        if (!m_cur.Skip(uint64_t(k) * 4))
            return false;
        m_skel.m_deformerBindings.offsets.push_back(head);
    }
    return true;
}

bool CSkeletonReader::Sounds() {
    m_skel.m_soundCount = m_hdr.sounds;
    m_skel.m_soundSequenceOffset = m_cur.Pos();
    // Three arrays lie back to back: a 4-byte sequence index per sound, the sound records, then
    // the sound keys. The steps are not tested one by one; the check of Ok after them covers all
    // three and must come before the pointers are used.
    m_cur.Skip(uint64_t(m_hdr.sounds) * 4);
    m_skel.m_soundOffset = m_cur.Pos();
    const uint8_t* sounds = m_cur.Take(uint64_t(m_hdr.sounds) * SOUND_BYTES);
    m_skel.m_soundKeyCount = m_hdr.soundKeys;
    m_skel.m_soundKeyOffset = m_cur.Pos();
    const uint8_t* keys = m_cur.Take(uint64_t(m_hdr.soundKeys) * SKEL_SOUND_KEY_BYTES);
    if (!m_cur.Ok())
        return false;
    for (uint32_t i = 0; i < m_hdr.sounds; ++i)
        if (LoadU32(sounds + i * SOUND_BYTES + 4) >= m_names.sounds)
            return false;
    for (uint32_t i = 0; i < m_hdr.soundKeys; ++i)
        if (LoadU32(keys + i * SKEL_SOUND_KEY_BYTES) >= m_names.sounds)
            return false;
    return true;
}

bool CSkeletonReader::TextureTransforms() {
    const uint32_t count = m_hdr.textureTransforms;
    uint32_t heads = m_cur.Pos();
    if (!m_cur.Skip(uint64_t(count) * SKEL_TEXTURE_TRANSFORM_HEAD_BYTES))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        m_skel.m_textureTransforms.offsets.push_back(heads + i * SKEL_TEXTURE_TRANSFORM_HEAD_BYTES);
        uint32_t a = m_cur.U16(), b = m_cur.U16();
        if (!m_cur.Ok() || !Keys(a, 12, true) || !Keys(b, 12, true))
            return false;
    }
    return true;
}

bool CSkeletonReader::Tracks(uint32_t count, uint32_t valueBytes,
                             std::vector<ModelTrackRec>* tracks) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = m_cur.U32(), keys = m_cur.U32();
        uint32_t times = m_cur.Pos();
        if (!m_cur.Ok() || !Keys(keys, valueBytes, true))
            return false;
        // The values start right after the ticks: 3 keys with times at 100 put the values at 112.
        // Keys has already proved that both lie inside the data, so the sum cannot wrap.
        tracks->push_back({hash, keys, times, times + keys * 4});
    }
    return true;
}

bool CSkeletonReader::ModelEvents() {
    const uint32_t count = m_hdr.modelEvents;
    m_skel.m_modelEventCount = count;
    m_skel.m_modelEventOffset = m_cur.Pos();
    m_cur.Skip(uint64_t(count) * 4);
    const uint8_t* records = m_cur.Take(uint64_t(count) * 8);
    if (!m_cur.Ok())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (LoadU32(records + 8 * i + 4) >= m_names.eventModels)
            return false;
    return true;
}

// Only a single unmoving bone with one sequence and nothing else keyed stays still.
bool IsAnimated(const ModelSkeleton& s, const SkelHeader& h) {
    // The readers refuse empty lists of sequences and bones, so a size other than 1 means more.
    // Past this test there is exactly one bone to look at.
    if (s.m_sequences.size() != 1 || h.visibilityTracks || s.m_bones.size() != 1 ||
        s.m_finalPop < 0 || h.colourTracks || h.textureTransforms)
        return true;
    const uint8_t* keys = s.m_data.data() + s.m_bones[0].trackOffset;
    return LoadU16(keys) || LoadU16(keys + 2) || LoadU16(keys + 4);
}

} // namespace

float ModelSkeleton::DefaultImpostorDistance() const {
    return ModelDefaultImpostorDistance(m_cylinders[0].radius, m_cylinders[0].top);
}

MdlCode ModelReadSkeleton(const uint8_t* data, uint32_t bytes, const ModelNameCounts& names,
                          ModelSkeleton* skeleton) {
    *skeleton = ModelSkeleton{};
    if (bytes < 4 || LoadU32(data) != MDL_FILE_VERSION)
        return MdlCode::BadVersion;
    if (bytes < MDL_SKELETON_HEADER_BYTES)
        return MdlCode::ShortHeader;
    ModelSkeleton& s = *skeleton;
    s.m_data.assign(data, data + bytes);
    s.m_fileFlags = LoadU32(data + 0x08);
    if (s.m_fileFlags & 0x1)
        s.m_flags |= MODEL_SKELETON_FLAG_COMPOSITED;
    if (s.m_fileFlags & 0x6)
        s.m_flags |= MODEL_SKELETON_FLAG_IMPOSTORS;
    s.m_modelSignature = LoadU32(data + 0x0C);
    s.m_visibilitySignature = LoadU32(data + 0x10);
    s.m_classFlags = LoadU32(data + 0x1C);
    s.m_impostorDistance = LoadF32(data + 0x20);
    s.m_attachKey = LoadU32(data + 0x24);
    s.m_scale = LoadF32(data + 0x28);
    s.m_finalPop = LoadI32(data + 0x30);
    SkelHeader h{
        LoadU32(data + 0x14), LoadU32(data + 0x18), LoadU32(data + 0x2C), LoadU32(data + 0x34),
        LoadU32(data + 0x38), LoadU16(data + 0x3C), LoadU16(data + 0x3E), LoadU32(data + 0x40),
        LoadU32(data + 0x44), LoadU32(data + 0x48), LoadU16(data + 0x50), LoadU16(data + 0x52),
        LoadU8(data + 0x54),  LoadU8(data + 0x55),  LoadU8(data + 0x56),  LoadU8(data + 0x57)};
    MdlCode code = CSkeletonReader(skeleton, h, names).Run();
    // A section may fail after others have stored their records, so the whole skeleton is cleared
    // again.
    if (code != MdlCode::Ok) {
        *skeleton = ModelSkeleton{};
        return code;
    }
    // The negated test sends NaN to the default along with zero and negatives. It must follow the
    // reader, since the default is computed from cylinder 0.
    if (!(s.m_impostorDistance > 0))
        s.m_impostorDistance = s.DefaultImpostorDistance();
    if (IsAnimated(s, h))
        s.m_flags |= MODEL_SKELETON_FLAG_ANIMATED;
    return MdlCode::Ok;
}
