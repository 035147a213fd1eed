// The geometry chunk reader. The chunk comes from a file: every count is bounded by the bytes
// left before it sizes anything, and data that would break a later invariant (a slot the
// texture layer cannot take, a light number past the lights, a cloud block whose parts run
// past it) fails its section here instead.
#include <algorithm>
#include <cmath>

#include "engine/gr/grfvf.h"
#include "engine/gr/grprogram.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlcursor.h"
#include "engine/model/mdlfile.h"

namespace {

// Converts seconds in the file to ticks: 1.5 s becomes 150000. A signed 32-bit tick therefore
// reaches about 21474 seconds, the limit ConvertKeyTimes enforces.
constexpr uint32_t TICKS_PER_SECOND = 100000;
constexpr uint32_t MATERIAL_BYTES = 8;
constexpr uint32_t BINARY_MATERIAL_BYTES = 9;
constexpr uint32_t GEOM_CLOTH_HEAD_BYTES = 46;
constexpr uint32_t GEOM_LIGHTNING_BYTES = 48;
constexpr uint32_t GEOM_LIGHTNING_SOURCE_BYTES = 24;
constexpr uint32_t GEOM_LIGHTNING_TARGET_BYTES = 16;
constexpr uint32_t GEOSET_HEAD_BYTES = 36;
constexpr uint32_t GEOM_STREAK_SYSTEM_BYTES = 16;
constexpr uint32_t GEOM_STREAK_BYTES = 84;
constexpr uint32_t CLOUD_BYTES = 88;
constexpr uint32_t EMITTER_BYTES = 80;
// Bytes per program summed over parallel arrays rather than one packed record; the kinds are the
// last 4, so they start programCount * 20 bytes into the program data.
constexpr uint32_t PROGRAM_BYTES = 16 + 4 + 4;
constexpr uint32_t VISIBILITY_KIND_MAX = 5;
// An index with all bits set names no bone transform; UseTransform must catch it before the value
// is treated as a count.
constexpr uint32_t WORLD_SPACE = 0xFFFFFFFF;
constexpr int8_t SLOT_LOWEST = -3;

// The header's counts widened to 32 bits. They are raw file values, so each section reader must
// bound them against the cursor or a limit before using them to index.
struct Header {
    uint32_t sectionFlags, headerA, headerB;
    uint32_t materialCount, binaryCount, constantCount, textureTotal, binaryTextureTotal;
    uint32_t binaryTransformCount, blendFlag, fileFlags;
    uint32_t lightCount, streakSystemCount, streakCount;
    uint32_t cloudBlockBytes, cloudCount, emitterCount, programCount;
    uint32_t geosetCount, visibilityListCount, collisionGeosetCount, extraListCount;
    uint32_t lightAnimCount, lightningSystemCount;
};

// Reads up to offset 0x53, so the caller must already have checked that 84 bytes are present;
// nothing is checked here.
Header ReadHeader(const uint8_t* h) {
    Header r;
    r.sectionFlags = LoadU32(h + 0x08);
    r.headerA = LoadU32(h + 0x0C);
    r.headerB = LoadU32(h + 0x10);
    r.materialCount = LoadU8(h + 0x18);
    r.binaryCount = LoadU8(h + 0x19);
    r.constantCount = LoadU16(h + 0x1A);
    r.textureTotal = LoadU8(h + 0x1C);
    r.binaryTextureTotal = LoadU8(h + 0x1D);
    r.binaryTransformCount = LoadU16(h + 0x1E);
    r.blendFlag = LoadU32(h + 0x20);
    r.fileFlags = LoadU32(h + 0x24);
    r.lightCount = LoadU8(h + 0x30);
    r.streakSystemCount = LoadU8(h + 0x31);
    r.streakCount = LoadU8(h + 0x32);
    r.cloudBlockBytes = LoadU32(h + 0x34);
    r.cloudCount = LoadU32(h + 0x38);
    r.emitterCount = LoadU32(h + 0x3C);
    r.programCount = LoadU32(h + 0x40);
    r.geosetCount = LoadU32(h + 0x44);
    r.visibilityListCount = LoadU32(h + 0x48);
    r.collisionGeosetCount = LoadU16(h + 0x4C);
    r.extraListCount = LoadU16(h + 0x4E);
    r.lightAnimCount = LoadU16(h + 0x50);
    r.lightningSystemCount = LoadU16(h + 0x52);
    return r;
}

// Walks the chunk once with a single cursor, one section method after another, so a method that
// consumes too much or too little shifts each later section. The cursor and the pointers from At
// refer into m_data, which must not be resized while a reader exists. The header is held by
// reference and must outlive the reader.
class CGeometryReader {
public:
    CGeometryReader(ModelGeometry* geometry, const Header& header, uint32_t textureNames)
        : m_geo(*geometry), m_hdr(header), m_textureNames(textureNames),
          m_cur(geometry->m_data.data(), uint32_t(geometry->m_data.size())) {
        // ModelReadGeometry has already decoded the header, so the cursor starts at the first
        // section.
        m_cur.Skip(MDL_GEOMETRY_HEADER_BYTES);
    }

    MdlCode Run();

private:
    bool Lights();
    bool LightAnims();
    bool Materials();
    bool TextureArrays(uint32_t first, uint32_t count, bool binary);
    bool BinaryMaterials();
    bool Cloths();
    bool Lightnings();
    bool Geosets();
    bool Geoset();
    bool CollisionGeosets();
    bool ExtraLists();
    bool Streaks();
    bool VisibilityLists();
    bool CloudBlock();
    bool Clouds(uint32_t offset);
    bool Emitters(uint32_t offset);
    void UseTransform(uint32_t index);
    void RaiseTransformCount(uint32_t index);

    // Gives a writable pointer because some fields are converted in place. It checks nothing: the
    // range must have been passed by the cursor first.
    uint8_t* At(uint32_t offset) { return m_geo.m_data.data() + offset; }

    ModelGeometry& m_geo;
    const Header& m_hdr;
    uint32_t m_textureNames;
    CMdlCursor m_cur;
};

MdlCode CGeometryReader::Run() {
    struct Section {
        bool (CGeometryReader::*read)();
        MdlCode code;
    };
    // File order; the extra list (section flag 0x400 of the stored file) follows the collision
    // geosets and is stepped over.
    static constexpr Section SECTIONS[] = {
        {&CGeometryReader::Lights, MdlCode::Lights},
        {&CGeometryReader::LightAnims, MdlCode::Lights},
        {&CGeometryReader::Materials, MdlCode::Materials},
        {&CGeometryReader::BinaryMaterials, MdlCode::Materials},
        {&CGeometryReader::Cloths, MdlCode::Cloths},
        {&CGeometryReader::Lightnings, MdlCode::Lightnings},
        {&CGeometryReader::Geosets, MdlCode::Geosets},
        {&CGeometryReader::CollisionGeosets, MdlCode::Geosets},
        {&CGeometryReader::ExtraLists, MdlCode::Geosets},
        {&CGeometryReader::Streaks, MdlCode::Streaks},
        {&CGeometryReader::VisibilityLists, MdlCode::VisibilityLists},
        {&CGeometryReader::CloudBlock, MdlCode::Clouds},
    };
    // The cursor is tested as well as the result, so a section that ran past the end without
    // noticing still fails under its own code. The table order is the file order and cannot be
    // rearranged, and later sections also use earlier results: Clouds needs both material lists
    // filled.
    for (const Section& section : SECTIONS)
        if (!(this->*section.read)() || !m_cur.Ok())
            return section.code;
    // Bytes left over mean the counts and the data disagree, so the chunk is refused even though
    // each section was read.
    return m_cur.Left() ? MdlCode::TrailingBytes : MdlCode::Ok;
}

// The skeleton bounds the count when the two records meet.
void CGeometryReader::UseTransform(uint32_t index) {
    // Adding one to this index would ask for 4294967295 transforms after the cap. It sets the
    // world space flag instead and asks for at least one transform.
    if (index == WORLD_SPACE) {
        m_geo.m_flags |= MODEL_GEOMETRY_FLAG_WORLD_SPACE;
        m_geo.m_transformCount = std::max(m_geo.m_transformCount, 1u);
        return;
    }
    RaiseTransformCount(index);
}

// Keeps the count one above the highest index seen: indices 4, 9 and 2 give 10. The sum is made in
// 64 bits and capped, so index 0xFFFFFFFF gives UINT32_MAX instead of wrapping to 0 and hiding a
// bad index.
void CGeometryReader::RaiseTransformCount(uint32_t index) {
    m_geo.m_transformCount = uint32_t(
        std::max<uint64_t>(m_geo.m_transformCount, std::min<uint64_t>(index + 1ull, UINT32_MAX)));
}

bool CGeometryReader::Lights() {
    m_geo.m_lightCount = m_hdr.lightCount;
    m_geo.m_lightOffset = m_cur.Pos();
    return m_cur.Skip(uint64_t(m_hdr.lightCount) * MDL_LIGHT_RECORD_BYTES);
}

// Key times become ticks in place; a time that cannot be a tick fails the section, and so do
// times that do not rise (the key search divides by the step between two keys).
bool ConvertKeyTimes(uint8_t* times, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        float seconds = LoadF32(times + 4 * i);
        // The product is formed in double, which holds a float times 100000 exactly; in float,
        // long times would be rounded to a wrong tick.
        double ticks = std::trunc(double(seconds) * TICKS_PER_SECOND);
        // Written as a negated range so that NaN, which fails both comparisons, is refused before
        // the cast to an integer.
        if (!(ticks >= 0 && ticks <= double(INT32_MAX)))
            return false;
        StoreU32(times + 4 * i, uint32_t(ticks));
        // The previous entry has already been converted, so both sides are ticks. Times that
        // differ in seconds can still fail: 0.000001 and 0.000002 both truncate to tick 0.
        if (i && LoadU32(times + 4 * i) <= LoadU32(times + 4 * (i - 1)))
            return false;
    }
    return true;
}

bool CGeometryReader::LightAnims() {
    for (uint32_t i = 0; i < m_hdr.lightAnimCount; ++i) {
        uint32_t head = m_cur.Pos();
        if (!m_cur.Skip(MDL_LIGHT_ANIM_HEAD_BYTES))
            return false;
        // The light number is 1-based, so 0 is refused and a number equal to lightCount is the
        // last valid one.
        uint32_t light = LoadU32(At(head));
        if (light == 0 || light > m_hdr.lightCount)
            return false;
        // Value bytes per key for the four tracks. Each track stores its times first and then its
        // values without padding: 5 keys in the first track take 20 + 15 bytes, so whatever
        // follows may be unaligned.
        static constexpr uint32_t VALUE_BYTES[] = {3, 4, 4, 4};
        for (uint32_t track = 0; track < 4; ++track) {
            // The four key counts sit side by side in the head, from byte 8, while the tracks
            // follow the head in the same order. A count of 0 is accepted and takes no bytes.
            uint32_t keys = LoadU32(At(head + 8 + 4 * track));
            uint32_t times = m_cur.Pos();
            if (!m_cur.Skip(uint64_t(keys) * 4) || !m_cur.Skip(uint64_t(keys) * VALUE_BYTES[track]))
                return false;
            if (!ConvertKeyTimes(At(times), keys))
                return false;
        }
        m_geo.m_lightAnims.offsets.push_back(head);
    }
    return true;
}

// Reads the fixed records first, then the texture arrays shared by all the materials. Each
// material gets a range of those arrays by a running sum, as the file stores only the length of
// each range.
bool CGeometryReader::Materials() {
    const uint32_t count = m_hdr.materialCount;
    if (count == 255 || m_hdr.textureTotal >= 128)
        return false;
    const uint8_t* records = m_cur.Take(uint64_t(count) * MATERIAL_BYTES);
    if (!records)
        return false;
    // Texture counts 2, 1 and 3 give ranges starting at 0, 2 and 3, and the header must then state
    // a total of 6.
    uint32_t first = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * MATERIAL_BYTES;
        ModelMaterialFlags flags = ModelConvertMaterialFlags(LoadU8(r));
        uint8_t shader = LoadU8(r + 6);
        if (shader == MDLEXP_PIXELSHADER_OMAT)
            return false;
        uint32_t textures = LoadU8(r + 7);
        // Translation keeps a layer for effects: 15 file layers at most.
        if (textures >= MDL_MAX_MATERIAL_LAYERS)
            return false;
        m_geo.m_materials.push_back({flags.graphics, flags.secondary,
                                     ModelConvertMaterialKind(LoadU8(r + 1)), LoadU32(r + 2),
                                     shader, first, textures, 0});
        first += textures;
    }
    if (first != m_hdr.textureTotal)
        return false;
    // TextureArrays writes by index and does not grow the list, so it must have its full size
    // before the call.
    m_geo.m_textures.resize(first);
    if (!TextureArrays(0, first, false))
        return false;
    // This has to wait until the textures are read, since their converted flags decide it. One
    // texture with a coordinate flag is enough to mark the whole material.
    for (ModelMaterialRec& material : m_geo.m_materials)
        for (uint32_t t = 0; t < material.textureCount; ++t)
            if (m_geo.m_textures[material.firstTexture + t].flags & MDL_TEXTURE_COORD_MASK)
                material.secondary |= MDL_MATERIAL2_TEXTURE_COORD;
    return true;
}

// The file keeps one array per field, not one record per texture, so the takes below must stay in
// this order. A binary material has only the flags, the slot bytes and perhaps the blend bytes.
// The blend array is present only when the header's blendFlag is not 0; otherwise each texture
// gets the "none" operation.
bool CGeometryReader::TextureArrays(uint32_t first, uint32_t count, bool binary) {
    std::vector<ModelTextureRec>& textures = binary ? m_geo.m_binaryTextures : m_geo.m_textures;
    const uint8_t* flags = m_cur.Take(uint64_t(count) * 2);
    const uint8_t* slots = m_cur.Take(count);
    const uint8_t* hashes = binary ? nullptr : m_cur.Take(uint64_t(count) * 4);
    const uint8_t* sources = binary ? nullptr : m_cur.Take(count);
    const uint8_t* indices = binary ? nullptr : m_cur.Take(count);
    const uint8_t* blends = m_hdr.blendFlag ? m_cur.Take(count) : nullptr;
    // One test covers the takes above, and no array is read before it. The null pointers of the
    // absent arrays are not an error.
    if (!m_cur.Ok())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ModelTextureRec& t = textures[first + i];
        t = {};
        // A binary material keeps its flags in the low byte only.
        t.flags = ModelConvertTextureFlags(binary ? LoadU8(flags + 2 * i) : LoadU16(flags + 2 * i));
        if (binary) {
            t.fileIndex = LoadU8(slots + i);
        } else {
            // The byte is signed: 0xFD is -3 and accepted, 0xFC is -4 and refused.
            t.slot = int8_t(LoadU8(slots + i));
            if (t.slot < SLOT_LOWEST)
                return false;
            t.transformHash = LoadU32(hashes + 4 * i);
            t.coordSource = ModelConvertCoordSource(LoadU8(sources + i));
            t.fileIndex = LoadU8(indices + i);
            // A special source that is not projected may not name a transform of its own, so a
            // hash here fails the section. It needs the reserved projection transform, which the
            // geometry flag requests.
            if (t.slot < 0 && !(t.flags & MDL_TEXTURE_PROJECTED)) {
                if (t.transformHash)
                    return false;
                m_geo.m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
            }
            // Bit 7 is the cube mark and is masked off before the bounds check: 0x83 is name 3 and
            // needs at least 4 names. Textures flagged as having no file skip the check, so their
            // index must not be used to look up a name.
            if (!(t.flags & MDL_TEXTURE_NO_FILE) && (t.fileIndex & 0x7F) >= m_textureNames)
                return false;
        }
        // A binary material's texture byte stands in for the file index in the blend rule.
        bool cube = t.fileIndex & MDL_TEXTURE_INDEX_CUBE;
        t.blendOp = blends ? ModelConvertBlendOp(LoadU8(blends + i), cube) : MDL_BLEND_OP_NONE;
    }
    return true;
}

bool CGeometryReader::BinaryMaterials() {
    const uint32_t count = m_hdr.binaryCount;
    // Without binary materials none of their arrays are read, whatever the header's constant,
    // texture and transform counts say.
    if (!count)
        return true;
    const uint8_t* records = m_cur.Take(uint64_t(count) * BINARY_MATERIAL_BYTES);
    if (!records)
        return false;
    // Hands out constant ranges by running sum, as Materials does for textures, and the sum must
    // match the header's constantCount.
    uint32_t constants = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * BINARY_MATERIAL_BYTES;
        ModelMaterialFlags flags = ModelConvertMaterialFlags(LoadU8(r));
        uint8_t shader = LoadU8(r + 6);
        if (shader == MDLEXP_PIXELSHADER_OMAT)
            return false;
        uint32_t own = LoadU8(r + 7);
        m_geo.m_binaryMaterials.push_back({flags.graphics, flags.secondary, LoadU8(r + 1),
                                           LoadU32(r + 2), shader, constants, own, LoadU8(r + 8),
                                           0});
        constants += own;
    }
    if (constants != m_hdr.constantCount)
        return false;
    m_geo.m_binaryTextures.resize(m_hdr.binaryTextureTotal);
    if (!TextureArrays(0, m_hdr.binaryTextureTotal, true))
        return false;
    m_geo.m_constantOffset = m_cur.Pos();
    if (!m_cur.Skip(uint64_t(constants) * 8))
        return false;
    for (uint32_t i = 0; i < constants; ++i) {
        uint32_t name = m_cur.Pos();
        // If no zero byte is left, the search stops at the chunk end and the skip asks for one
        // byte more than remains, which fails. A stored offset thus points at a name that ends
        // inside the chunk, as the constant lookup in ModelReadGeometry requires.
        const uint8_t* end = std::find(At(m_cur.Pos()), At(m_cur.Pos()) + m_cur.Left(), 0);
        if (!m_cur.Skip(uint64_t(end - At(m_cur.Pos())) + 1))
            return false;
        m_geo.m_constantNames.push_back(name);
    }
    m_geo.m_binaryTransformCount = m_hdr.binaryTransformCount;
    m_geo.m_binaryTransformOffset = m_cur.Pos();
    const uint8_t* transforms = m_cur.Take(uint64_t(m_hdr.binaryTransformCount) * 8);
    if (!m_cur.Ok())
        return false;
    // The entries are two arrays of u32, not pairs: with 3 entries the second values start at byte
    // 12. One zero among the second values is enough to reserve the identity transform.
    for (uint32_t i = 0; i < m_hdr.binaryTransformCount; ++i)
        if (LoadU32(transforms + 4 * (m_hdr.binaryTransformCount + i)) == 0)
            m_geo.m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    return true;
}

bool CGeometryReader::Cloths() {
    if (!(m_hdr.sectionFlags & MDL_SECTION_CLOTHS))
        return true;
    m_cur.U32();
    uint32_t count = m_cur.U32();
    // The count comes from the file, so the loop also stops on a failed cursor; that covers a
    // count which could not itself be read.
    for (uint32_t i = 0; i < count && m_cur.Ok(); ++i) {
        uint32_t head = m_cur.Pos();
        const uint8_t* h = m_cur.Take(GEOM_CLOTH_HEAD_BYTES);
        if (!h)
            return false;
        uint32_t flags = LoadU8(h + 12), rigidness = LoadU8(h + 17);
        uint64_t vertices = LoadU16(h + 20), locks = LoadU32(h + 26);
        uint64_t softLocks = LoadU16(h + 34), reducedVertices = LoadU16(h + 40);
        // The simulation divides by the rigidness and walks the locked and reduced ranges.
        if (rigidness < 1 || rigidness > 31 || locks > vertices || reducedVertices > vertices)
            return false;
        // With flag 0x40 the soft locks must account for exactly the unlocked vertices: 100
        // vertices and 10 locks need 90. The subtraction cannot wrap, because locks above vertices
        // were refused just before.
        if ((flags & 0x40) && softLocks != vertices - locks)
            return false;
        if (!m_cur.Skip(ModelClothBodyBytes(h)))
            return false;
        m_geo.m_cloths.offsets.push_back(head);
    }
    return m_cur.Ok();
}

bool CGeometryReader::Lightnings() {
    // The section flag, not the system count, decides whether the data is present. Once it is set,
    // a count of 0 is an error.
    if (!(m_hdr.sectionFlags & MDL_SECTION_LIGHTNINGS))
        return true;
    const uint32_t count = m_hdr.lightningSystemCount;
    const uint8_t* systems = m_cur.Take(uint64_t(count) * GEOM_LIGHTNING_BYTES);
    if (!systems || !count)
        return false;
    // The sources and targets of all systems lie in two shared arrays after the system records, so
    // only the totals are needed to step over them. The 64-bit sums cannot overflow with at most
    // 65535 systems.
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sources += LoadU32(systems + i * GEOM_LIGHTNING_BYTES + 40);
        targets += LoadU32(systems + i * GEOM_LIGHTNING_BYTES + 44);
    }
    if (!sources || !targets)
        return false;
    m_geo.m_lightningSystemCount = count;
    // Take has already moved the cursor past the records, so their offset is recovered from the
    // pointer.
    m_geo.m_lightningOffset = uint32_t(systems - At(0));
    m_geo.m_lightningSourceOffset = m_cur.Pos();
    if (!m_cur.Skip(sources * GEOM_LIGHTNING_SOURCE_BYTES))
        return false;
    m_geo.m_lightningTargetOffset = m_cur.Pos();
    if (!m_cur.Skip(targets * GEOM_LIGHTNING_TARGET_BYTES))
        return false;
    m_geo.m_flags |= MODEL_GEOMETRY_FLAG_WORLD_SPACE;
    return true;
}

bool CGeometryReader::Geosets() {
    if (m_hdr.geosetCount > MDL_MAX_GEOSETS)
        return false;
    for (uint32_t i = 0; i < m_hdr.geosetCount; ++i)
        if (!Geoset())
            return false;
    return true;
}

bool CGeometryReader::Geoset() {
    uint32_t head = m_cur.Pos();
    if (!m_cur.Skip(GEOSET_HEAD_BYTES))
        return false;
    uint8_t* h = At(head);
    ModelGeosetRec g{};
    g.material = LoadU16(h);
    g.flags = LoadU16(h + 2);
    for (int level = 0; level < 3; ++level)
        g.indexCount[level] = LoadU32(h + 4 + 4 * level);
    g.vertexCount = LoadU32(h + 0x10);
    g.format = ModelFvfFromFile(LoadU32(h + 0x14));
    // The converted format is also written back into the copy, so the stored head and the record
    // agree.
    StoreU32(h + 0x14, g.format);
    g.groupCount = LoadU32(h + 0x18);
    g.transformTableCount = LoadU32(h + 0x1C);
    g.seamCount = LoadU32(h + 0x20);
    // Only the first level must have indices; the two lower levels and the seams may be empty.
    if (!g.indexCount[0] || !g.vertexCount || !g.groupCount || !g.transformTableCount)
        return false;
    // Counts 300, 300, 120 store two lists, with level 1 reusing level 0's offset. Only the level
    // directly before is compared, so 300, 120, 300 stores three. Reading a shared list again
    // would shift the vertices and everything after them.
    for (int level = 0; level < 3; ++level) {
        if (level && g.indexCount[level] == g.indexCount[level - 1]) {
            g.indexOffset[level] = g.indexOffset[level - 1];
            continue;
        }
        g.indexOffset[level] = m_cur.Pos();
        if (!m_cur.Skip(uint64_t(g.indexCount[level]) * 2))
            return false;
    }
    g.vertexOffset = m_cur.Pos();
    g.groupOffset = g.vertexOffset;
    // The vertex size follows from the converted format, so the conversion above must come first.
    if (!m_cur.Skip(uint64_t(g.vertexCount) * GrFvfVertexBytes(g.format)))
        return false;
    g.groupOffset = m_cur.Pos();
    if (!m_cur.Skip(uint64_t(g.groupCount) * 4))
        return false;
    g.transformTableOffset = m_cur.Pos();
    const uint8_t* table = m_cur.Take(uint64_t(g.transformTableCount) * 4);
    if (!table)
        return false;
    // The table entries are plain transform indices without the world space case, so they go to
    // RaiseTransformCount directly.
    for (uint32_t i = 0; i < g.transformTableCount; ++i)
        RaiseTransformCount(LoadU32(table + 4 * i));
    g.seamOffset = m_cur.Pos();
    if (!m_cur.Skip(uint64_t(g.seamCount) * 12))
        return false;
    m_geo.m_geoHdrs.push_back(g);
    return true;
}

bool CGeometryReader::CollisionGeosets() {
    for (uint32_t i = 0; i < m_hdr.collisionGeosetCount; ++i) {
        // The recorded offset points at the two counts, so a user finds the 2-byte indices 8 bytes
        // further on and the 12-byte vertices straight after them.
        uint32_t head = m_cur.Pos();
        uint32_t indices = m_cur.U32(), vertices = m_cur.U32();
        if (!m_cur.Ok() || !indices || !vertices)
            return false;
        if (!m_cur.Skip(uint64_t(indices) * 2) || !m_cur.Skip(uint64_t(vertices) * 12))
            return false;
        m_geo.m_collisionGeosets.offsets.push_back(head);
    }
    return true;
}

// Records the expansion writes for the stored file's section flag 0x400; nothing here uses
// them yet.
bool CGeometryReader::ExtraLists() {
    // Although unused, the lists must be measured exactly, or Streaks would start reading at the
    // wrong place.
    for (uint32_t i = 0; i < m_hdr.extraListCount; ++i) {
        m_cur.U32();
        uint32_t shorts = m_cur.U32(), triples = m_cur.U32();
        if (!m_cur.Skip(uint64_t(shorts) * 2) || !m_cur.Skip(uint64_t(triples) * 12))
            return false;
    }
    return true;
}

bool CGeometryReader::Streaks() {
    const uint32_t systems = m_hdr.streakSystemCount, streaks = m_hdr.streakCount;
    if (systems && !streaks)
        return false;
    m_geo.m_streakOffset = m_cur.Pos();
    const uint8_t* s = m_cur.Take(uint64_t(systems) * GEOM_STREAK_SYSTEM_BYTES);
    const uint8_t* k = m_cur.Take(uint64_t(streaks) * GEOM_STREAK_BYTES);
    if (!m_cur.Ok())
        return false;
    // With no systems any streak fails here, since its system index is at least 0. Together with
    // the first test this means that systems and streaks are both present or both absent.
    for (uint32_t i = 0; i < streaks; ++i)
        if (LoadU32(k + i * GEOM_STREAK_BYTES + 4) >= systems)
            return false;
    for (uint32_t i = 0; i < systems; ++i)
        UseTransform(LoadU32(s + i * GEOM_STREAK_SYSTEM_BYTES + 8));
    m_geo.m_streakSystemCount = systems;
    m_geo.m_streakCount = streaks;
    return true;
}

bool CGeometryReader::VisibilityLists() {
    for (uint32_t i = 0; i < m_hdr.visibilityListCount; ++i) {
        // The offset points at the object count, with the 8-byte objects after it. Only an
        // object's kind is checked here, not its index.
        uint32_t head = m_cur.Pos();
        uint32_t n = m_cur.U32();
        const uint8_t* objects = m_cur.Take(uint64_t(n) * 8);
        if (!m_cur.Ok())
            return false;
        for (uint32_t o = 0; o < n; ++o)
            if (LoadU32(objects + 8 * o) > VISIBILITY_KIND_MAX)
                return false;
        m_geo.m_visibilityLists.offsets.push_back(head);
    }
    return true;
}

bool CGeometryReader::CloudBlock() {
    const uint32_t size = m_hdr.cloudBlockBytes;
    if (!size)
        return true;
    if (!m_hdr.cloudCount || !m_hdr.emitterCount)
        return false;
    // Summed in 64 bits so that huge counts cannot wrap below the block size. 2 clouds, 3 emitters
    // and 1 program need 176 + 240 + 24 = 440 bytes. Once the sum is known to fit the block, the
    // 32-bit offsets computed below cannot overflow either.
    uint64_t parts = uint64_t(m_hdr.cloudCount) * CLOUD_BYTES +
                     uint64_t(m_hdr.emitterCount) * EMITTER_BYTES +
                     uint64_t(m_hdr.programCount) * PROGRAM_BYTES;
    uint32_t block = m_cur.Pos();
    if (parts > size || !m_cur.Skip(size))
        return false;
    // A block may be longer than its parts and is still stepped over by its stated size. In that
    // case the program kinds stay as stored and Clouds leaves the materials unchanged, so users of
    // either need this flag.
    m_geo.m_cloudBlockExact = parts == size;
    m_geo.m_programCount = m_hdr.programCount;
    m_geo.m_programOffset =
        block + m_hdr.cloudCount * CLOUD_BYTES + m_hdr.emitterCount * EMITTER_BYTES;
    if (m_geo.m_cloudBlockExact) {
        uint8_t* kinds = At(m_geo.m_programOffset + m_hdr.programCount * 20);
        for (uint32_t i = 0; i < m_hdr.programCount; ++i)
            StoreU32(kinds + 4 * i, ModelConvertProgramKind(LoadU32(kinds + 4 * i)));
    }
    // Clouds must run first: Emitters walks the emitter ranges it records.
    return Clouds(block) && Emitters(block + m_hdr.cloudCount * CLOUD_BYTES);
}

bool CGeometryReader::Clouds(uint32_t offset) {
    uint32_t emitters = 0, programs = 0;
    const uint32_t materials = uint32_t(m_geo.m_materials.size());
    for (uint32_t i = 0; i < m_hdr.cloudCount; ++i) {
        const uint8_t* c = At(offset + i * CLOUD_BYTES);
        uint32_t material = LoadU32(c + 8);
        if (material >= materials + m_geo.m_binaryMaterials.size() || LoadF32(c + 16) < 0)
            return false;
        // When the word at 60 is zero the next four must be zero too; the OR tests them together.
        if (LoadU32(c + 60) == 0 &&
            (LoadU32(c + 64) | LoadU32(c + 68) | LoadU32(c + 72) | LoadU32(c + 76)))
            return false;
        uint32_t own = LoadU32(c + 80), ownPrograms = LoadU32(c + 84);
        // Compares with what remains instead of adding to the running sum, which could wrap. The
        // sums never exceed the header's counts, so the subtractions do not go below zero.
        if (own > m_hdr.emitterCount - emitters || ownPrograms > m_hdr.programCount - programs)
            return false;
        UseTransform(LoadU32(c + 4));
        if (m_geo.m_cloudBlockExact) {
            // Cloud material numbers run through the layered materials and then the binary ones:
            // with 4 layered materials, number 5 is binary material 1.
            if (material < materials) {
                ModelMaterialRec& m = m_geo.m_materials[material];
                m.secondary |= MDL_MATERIAL2_CLOUD;
                // Kinds 0 and 11 turn into 15 and other kinds are kept. A second cloud with the
                // same material finds 15 and changes nothing.
                if (m.kind == 0 || m.kind == 11)
                    m.kind = 15;
            } else {
                m_geo.m_binaryMaterials[material - materials].secondary |= MDL_MATERIAL2_CLOUD;
            }
        }
        m_geo.m_clouds.push_back({offset + i * CLOUD_BYTES, emitters, own, programs, ownPrograms});
        emitters += own;
        programs += ownPrograms;
    }
    // Every emitter belongs to a cloud.
    return emitters == m_hdr.emitterCount;
}

// Lists the emitters cloud by cloud in file order, then sorts the list. Clouds has made sure that
// the ranges cover each emitter exactly once.
bool CGeometryReader::Emitters(uint32_t offset) {
    for (uint32_t c = 0; c < m_geo.m_clouds.size(); ++c)
        for (uint32_t k = 0; k < m_geo.m_clouds[c].emitterCount; ++k) {
            uint32_t e = offset + (m_geo.m_clouds[c].firstEmitter + k) * EMITTER_BYTES;
            m_geo.m_emitters.push_back({e, ModelConvertEmitterKind(LoadU32(At(e) + 20)), c, k});
        }
    // After this a cloud's firstEmitter no longer indexes m_emitters, only the records in the
    // block; an entry is traced back through its cloud and ordinal. The sort does not keep file
    // order between emitters whose key byte at 16 is equal.
    std::sort(m_geo.m_emitters.begin(), m_geo.m_emitters.end(),
              [this](const ModelEmitterRec& a, const ModelEmitterRec& b) {
                  return LoadU8(At(a.offset) + 16) < LoadU8(At(b.offset) + 16);
              });
    return true;
}

} // namespace

// Adds up the sizes of the arrays in 64 bits, so 32-bit counts cannot overflow it. With flags 0, 1
// coordinate set, 10 vertices, 4 reduced vertices, 2 locks, 20 springs, 24 indices, 12 reduced
// indices and the rest 0, q is 6 and j is 2: 20 * 10 + 2 * (9 * 46 + 2 * 2 + 12 + 24) = 1108.
uint64_t ModelClothBodyBytes(const uint8_t* h) {
    const uint32_t flags = LoadU8(h + 12), coordSets = LoadU8(h + 19);
    const uint64_t x = LoadU32(h), y = LoadU32(h + 4);
    const uint64_t vertices = LoadU16(h + 20), indices = LoadU32(h + 22), locks = LoadU32(h + 26);
    const uint64_t springs = LoadU32(h + 30), softLocks = LoadU16(h + 34);
    const uint64_t fullEdges = LoadU16(h + 36), reducedEdges = LoadU16(h + 38);
    const uint64_t reducedVertices = LoadU16(h + 40), reducedIndices = LoadU32(h + 42);
    // The minimum keeps the difference from wrapping when a caller passes a head whose reduced
    // count exceeds its vertices.
    const uint64_t q = (flags & 0x02) ? 0 : vertices - std::min(reducedVertices, vertices);
    const uint64_t j = (flags & 0x40) ? vertices : locks;
    return (12 + 8 * uint64_t(coordSets)) * vertices +
           2 * (9 * (q + 2 * springs) +
                2 * (softLocks + 2 * (fullEdges + reducedEdges) + x + y + j) + reducedIndices +
                indices);
}

MdlCode ModelReadGeometry(const uint8_t* data, uint32_t bytes, uint32_t textureNames,
                          ModelGeometry* geometry) {
    *geometry = ModelGeometry{};
    // The version is tested before the header size, so a chunk under 4 bytes reports BadVersion
    // and a short one of the right version reports ShortHeader.
    if (bytes < 4 || LoadU32(data) != MDL_FILE_VERSION)
        return MdlCode::BadVersion;
    if (bytes < MDL_GEOMETRY_HEADER_BYTES)
        return MdlCode::ShortHeader;
    Header header = ReadHeader(data);
    if (header.blendFlag > 7)
        return MdlCode::Materials;
    // The copy must be made before the reader is built, because its cursor takes the address and
    // size of m_data. Conversions in place then leave the caller's bytes untouched.
    geometry->m_data.assign(data, data + bytes);
    geometry->m_headerA = header.headerA;
    geometry->m_headerB = header.headerB;
    geometry->m_sectionFlags = header.sectionFlags;
    geometry->m_fileFlags = header.fileFlags;
    geometry->m_blendFlag = header.blendFlag;
    if (header.fileFlags & 0x1000)
        geometry->m_flags |= MODEL_GEOMETRY_FLAG_FILE_1000;
    if (header.fileFlags & 0x8000)
        geometry->m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    if (header.fileFlags & 0x10000)
        geometry->m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    MdlCode code = CGeometryReader(geometry, header, textureNames).Run();
    // A failed read leaves an empty record, not the sections that were read before the failure.
    if (code != MdlCode::Ok) {
        *geometry = ModelGeometry{};
        return code;
    }
    // Done only after the whole chunk has been accepted, so a refused file looks up no names. The
    // ids are in the same order as m_constantNames, and a material's firstConstant indexes both.
    for (uint32_t name : geometry->m_constantNames)
        geometry->m_constantIds.push_back(
            GrMaterialConstantFind(reinterpret_cast<const char*>(&geometry->m_data[name])));
    if (!geometry->m_clouds.empty() || !geometry->m_cloths.offsets.empty() ||
        geometry->m_lightningSystemCount)
        geometry->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    return code;
}

std::vector<std::u16string> ModelReadStringList(const uint8_t* data, uint32_t bytes) {
    std::vector<std::u16string> list;
    if (bytes < 4)
        return list;
    uint32_t count = LoadU32(data);
    uint32_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string s;
        for (;;) {
            // pos never passes bytes, so the subtraction cannot wrap. A string cut off by the
            // chunk end discards the whole list, including the strings already read, so a user
            // cannot mistake a partial list for a complete one.
            if (bytes - pos < 2)
                return {};
            char16_t c = char16_t(LoadU16(data + pos));
            pos += 2;
            if (!c)
                break;
            s.push_back(c);
        }
        list.push_back(std::move(s));
    }
    return list;
}
