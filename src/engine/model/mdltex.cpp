// Model textures: the built-in colour textures and materials, the textures a geometry's
// materials name, the mip-level view's recoloured textures and the flush of all of them.
// Texture names come from the file: a name that leaves the model's folder is refused.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"

namespace {

// Entry i becomes texture i of MdlBuiltinTexture. The assert below compares only the counts, so an
// added or moved colour needs the same place in the enum.
constexpr uint32_t BUILTIN_COLOURS[] = {0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF003000,
                                        0xFF300000, 0xFFFFFFFF, 0x99000000, 0x60FF0000,
                                        0x6000FF00, 0x600000FF, 0xFFFF0000, 0xFF00FF00};
static_assert(std::size(BUILTIN_COLOURS) == size_t(MdlBuiltinTexture::Count));

constexpr uint32_t BUILTIN_MATERIAL_FLAGS = 0x80;
constexpr uint32_t END_PASS_TEXFLAGS = 0x400000;
constexpr uint32_t FALLBACK_TEXFLAGS = 0x400062;
constexpr uint32_t FLAT_TEXFLAGS = 0x1A;
constexpr uint32_t TEX_OP_BLEND = 7;
// The low seven bits of a texture word are the index into the name list; the cube bit is tested
// apart from them.
constexpr uint32_t TEX_TEXTURE_INDEX_MASK = 0x7F;
constexpr uint32_t SLOT_FLAGS_NO_MIPS = 0x20;
constexpr uint32_t SLOT_FLAGS_MODIFIABLE = 0x40;
constexpr uint32_t SLOT_FLAGS_AVOID_DXT1 = 0x80;
constexpr uint32_t INSTANCE_NO_SLOT_LOAD = 0x1;

// Mip-view endpoint pairs: level 1 red, level 2 green, deeper levels blue.
constexpr uint16_t MIP_ENDPOINTS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};

bool s_texInitialized = false;
// These handles belong to this file from ModelMtlBuiltinsInit to ModelMtlBuiltinsFree.
HandleRec* s_textures[size_t(MdlBuiltinTexture::Count)];
HandleRec* s_materials[size_t(MdlBuiltinMaterial::Count)];

// Reads the colour texture out of s_textures, so the textures must exist before the first call.
// Sources and transforms keep the defaults of ModelLayers.
HandleRec* OneLayer(MdlBuiltinTexture texture, uint32_t op, uint32_t texFlags, uint32_t flags) {
    ModelLayers layers;
    layers.count = 1;
    layers.textures[0] = s_textures[size_t(texture)];
    layers.ops[0] = op;
    layers.flags[0] = texFlags;
    return GrMaterialCreate(1, layers.textures, layers.ops, layers.flags, layers.sources,
                            layers.transforms, flags, 0);
}

// v & (v - 1) clears the lowest set bit, which leaves 0 if it was the only one: 8 & 7 is 0, 12 &
// 11 is 8. Zero is refused by the first test.
bool IsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// A texture of the geometry's names: the base texture, or a slot texture's load.
HandleRec* LoadIndexed(ModelGeometryFile* g, uint32_t index, bool cube, uint32_t flags) {
    // Guards the second slot texture in particular, whose index + 1 may lie one past the last
    // name.
    if (index >= g->m_texNames.size())
        return nullptr;
    return ModelTextureLoad(g->m_name.c_str(), g->m_texNames[index], cube, flags);
}

// One texture of a material: the base texture, or the slot's and the instance's copy of it.
void PrepareOne(ModelGeometryFile* g, uint32_t word, uint32_t slotWord, uint32_t baseFlags,
                uint32_t slotFlags, HandleRec* blit[MODEL_BLIT_SLOTS], uint32_t instanceFlags) {
    const uint32_t index = word & TEX_TEXTURE_INDEX_MASK;
    if (index >= g->m_texNames.size())
        return;
    const bool cube = word & MDL_TEXTURE_INDEX_CUBE;
    const uint32_t slot = slotWord & MODEL_BLIT_SLOT_NONE;
    if (slot >= MODEL_BLIT_SLOTS) {
        // Loaded once per geometry and shared by materials that name the same index, so the flags
        // of the first load hold. After a failed load the entry stays null and the next use tries
        // again.
        if (!g->m_baseTexs[index])
            g->m_baseTexs[index] = LoadIndexed(g, index, cube, baseFlags);
        return;
    }
    // A slot the instance already fills keeps its texture, and the file's own one is not even
    // loaded.
    if (blit[slot])
        return;
    // The instance flag holds back the load alone. If another instance has already loaded this
    // slot's texture, it is still handed out below.
    if (!g->m_slotTexs[slot] && !(instanceFlags & INSTANCE_NO_SLOT_LOAD)) {
        g->m_slotTexs[slot] = LoadIndexed(g, index, cube, slotFlags);
        // The second texture is the next name in the list, loaded as a plain texture and without
        // the slot's flags.
        if ((slotWord & MODEL_BLIT_SLOT_SECOND) && !g->m_slotTexs2[slot])
            g->m_slotTexs2[slot] = LoadIndexed(g, index + 1, false, 0);
    }
    // The instance gets a handle of its own, apart from the one the geometry keeps.
    if (g->m_slotTexs[slot])
        blit[slot] = GrTextureCreateHandle(g->m_slotTexs[slot]);
}

} // namespace

std::u16string ModelResolveName(const char16_t* modelName, const std::u16string& name) {
    std::u16string path = ModelContentPath(modelName, name);
    // An empty path is the sign of refusal, and callers test for it rather than for an error code.
    if (path.empty()) {
        LogMsgA(2, "MdlTex: texture name '%S' refused", name.c_str());
        return {};
    }
    // Only the file's own name is folded: folders keep their case, since loose files live on
    // file systems that tell cases apart.
    const size_t slash = path.find_last_of(u"\\/");
    const size_t nameAt = slash == path.npos ? 0 : slash + 1;
    // The + 1 takes in the terminating null. For "BARK.tga" without a folder nameAt is 0 and the
    // count is 9.
    StrLower(path.data() + nameAt, unsigned(path.size() - nameAt + 1));
    return path;
}

void ModelMtlBuiltinsInit() {
    ASSERTMSG(!s_texInitialized, "!s_texInitialized");
    // Textures come before materials, since OneLayer picks them up by index.
    for (size_t i = 0; i < std::size(BUILTIN_COLOURS); ++i)
        s_textures[i] = GrTextureCreateColor(BUILTIN_COLOURS[i]);
    using T = MdlBuiltinTexture;
    using M = MdlBuiltinMaterial;
    const uint32_t f = BUILTIN_MATERIAL_FLAGS;
    s_materials[size_t(M::SolidRed)] = OneLayer(T::Red, 0, 0, f);
    s_materials[size_t(M::SolidGreen)] = OneLayer(T::Green, 0, 0, f);
    s_materials[size_t(M::SolidWhite)] = OneLayer(T::White, 0, 0, f);
    s_materials[size_t(M::WhiteEndPass)] = OneLayer(T::White, 0, END_PASS_TEXFLAGS, f);
    s_materials[size_t(M::Fallback)] = OneLayer(T::White, 0, FALLBACK_TEXFLAGS, f);
    s_materials[size_t(M::TranslucentRed)] = OneLayer(T::TranslucentRed, TEX_OP_BLEND, 0, f);
    s_materials[size_t(M::TranslucentGreen)] = OneLayer(T::TranslucentGreen, TEX_OP_BLEND, 0, f);
    s_materials[size_t(M::TranslucentBlue)] = OneLayer(T::TranslucentBlue, TEX_OP_BLEND, 0, f);
    // Flat is the one material here made without the shared material flags.
    s_materials[size_t(M::Flat)] = OneLayer(T::White, TEX_OP_BLEND, FLAT_TEXFLAGS, 0);
    // Set last, because the accessors assert on it and must not hand out an entry that is still
    // unset.
    s_texInitialized = true;
}

bool ModelMtlBuiltinsReady() {
    return s_texInitialized;
}

HandleRec* ModelMtlBuiltinTexture(MdlBuiltinTexture which) {
    ASSERT(s_texInitialized);
    // The handle stays owned by this file: a caller that wants to keep or close one makes its own,
    // as ModelMipViewTextureLoad does.
    return s_textures[size_t(which)];
}

HandleRec* ModelMtlBuiltinMaterial(MdlBuiltinMaterial which) {
    ASSERT(s_texInitialized);
    return s_materials[size_t(which)];
}

// Does nothing before an init or on a second call. Afterwards ModelMtlBuiltinsInit may run again,
// as its assert requires a cleared flag.
void ModelMtlBuiltinsFree() {
    if (!s_texInitialized)
        return;
    // Materials go before the textures they were built on. The exchange nulls an entry as it is
    // closed, so no stale handle stays in the table.
    for (HandleRec*& material : s_materials)
        HandleCloseIfOpen(std::exchange(material, nullptr));
    for (HandleRec*& texture : s_textures)
        HandleCloseIfOpen(std::exchange(texture, nullptr));
    s_texInitialized = false;
}

HandleRec* ModelTextureLoad(const char16_t* modelName, const std::u16string& textureName, bool cube,
                            uint32_t flags) {
    const std::u16string path = ModelResolveName(modelName, textureName);
    if (path.empty())
        return nullptr;
    return cube ? GrTextureCubeCreateFromFile(path.c_str(), flags)
                : GrTextureCreateFromFile(path.c_str(), flags);
}

// Runs per instance over a shared geometry: base and slot textures stay with the geometry, while
// blit is both read and filled for the instance.
void ModelPrepareTextures(ModelGeometryFile* g, bool avoidDxt1, HandleRec* blit[MODEL_BLIT_SLOTS],
                          uint32_t instanceFlags) {
    const ModelGeometry& geo = g->m_geo;
    // Handles from an earlier instance survive, as the number of names is the same and resize then
    // changes nothing.
    g->m_baseTexs.resize(g->m_texNames.size(), nullptr);
    const uint32_t avoid = avoidDxt1 ? SLOT_FLAGS_AVOID_DXT1 : 0;
    for (const ModelMaterialRec& m : geo.m_materials) {
        const uint32_t h = (m.secondary & MDL_MATERIAL2_CLOUD) ? SLOT_FLAGS_NO_MIPS : 0;
        for (uint32_t t = 0; t < m.textureCount; ++t) {
            const ModelTextureRec& r = geo.m_textures[m.firstTexture + t];
            const bool cube = r.fileIndex & MDL_TEXTURE_INDEX_CUBE;
            // Cube textures are not made modifiable. A flat cloud texture that avoids DXT1 gets
            // 0x20 | 0x40 | 0x80 = 0xE0.
            const uint32_t slotFlags = (cube ? h : h | SLOT_FLAGS_MODIFIABLE) | avoid;
            PrepareOne(g, r.fileIndex, uint8_t(r.slot), h, slotFlags, blit, instanceFlags);
        }
    }
    // A binary material's texture has no blit slot of its own in the expanded file.
    for (const ModelTextureRec& r : geo.m_binaryTextures) {
        const bool cube = r.fileIndex & MDL_TEXTURE_INDEX_CUBE;
        PrepareOne(g, r.fileIndex, MODEL_BLIT_SLOT_NONE, 0,
                   avoid | (cube ? 0 : SLOT_FLAGS_MODIFIABLE), blit, instanceFlags);
    }
}

// Level 0 keeps its picture, so the tint tells which mip level is being sampled. Only the two
// endpoint colours of a block are rewritten; its texel indices stay.
void ModelMipViewRecolour(uint8_t** levels, uint32_t levelCount, uint32_t format, uint32_t width,
                          uint32_t height) {
    const bool dxt1 = format == GR_FORMAT_DXT1;
    // A DXT1 block is 8 bytes and begins with its endpoints; DXT3 and DXT5 blocks are 16 bytes
    // with 8 bytes of alpha in front.
    const uint32_t blockBytes = dxt1 ? 8 : 16, colourAt = dxt1 ? 0 : 8;
    for (uint32_t l = 1; l < levelCount && (width >> l) && (height >> l); ++l) {
        const uint16_t* pair = MIP_ENDPOINTS[std::min(l, 3u) - 1];
        // A block covers 4 by 4 texels: level 1 of a 16 by 16 texture is 8 by 8, or 4 blocks. A
        // level of fewer than 16 texels counts none and keeps its colours.
        const uint32_t blocks = (width >> l) * (height >> l) / 16;
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t* c = levels[l] + b * blockBytes + colourAt;
            // A DXT1 block keeps its endpoint order, so its mode does not change.
            const bool swap = dxt1 && LoadU16(c) <= LoadU16(c + 2);
            // Each pair has its larger value first, so the plain order keeps DXT1's four-colour
            // mode and the swapped order keeps the mode with a transparent index.
            StoreU16(c, pair[swap ? 1 : 0]);
            StoreU16(c + 2, pair[swap ? 0 : 1]);
        }
    }
}

// The caller gets a handle of its own on the fallback paths too, since white is duplicated rather
// than returned. The built-ins must be initialised first.
HandleRec* ModelMipViewTextureLoad(const char16_t* modelName, const std::u16string& textureName) {
    HandleRec* white = ModelMtlBuiltinTexture(MdlBuiltinTexture::White);
    const std::u16string path =
        textureName.empty() ? std::u16string() : ModelResolveName(modelName, textureName);
    if (path.empty())
        return GrTextureCreateHandle(white);
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    if (!GrImageLoadFile(path.c_str(), &bits, nullptr, &format, &dims, &levels)) {
        LogMsgA(2, "MdlTex: can't load texture '%S'", path.c_str());
        return GrTextureCreateHandle(white);
    }
    // Also turns away a zero side. From here on each early exit has to free the image, which this
    // function still owns.
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y)) {
        LogMsgA(2, "MdlTex: Invalid texture dimensions for '%S'", path.c_str());
        GrImageFree(bits);
        return GrTextureCreateHandle(white);
    }
    // Other formats have no endpoint pairs to rewrite, so they show as white, without a log line.
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return GrTextureCreateHandle(white);
    }
    // Only the levels the file holds are recoloured and kept.
    uint32_t kept = 1;
    // An 8 by 2 image with four levels keeps two: 8 by 2 and 4 by 1. At level 2 the height shifts
    // to 0 and the count stops.
    while (kept < levels && (dims.x >> kept) && (dims.y >> kept))
        ++kept;
    ModelMipViewRecolour(bits, kept, format, dims.x, dims.y);
    // Ownership of the image goes to the texture, so it is not freed here.
    return GrTextureCreate(bits, format, dims, kept, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Leaves the built-ins uninitialised: ModelMtlBuiltinsInit has to run again before an accessor is
// called.
void ModelTextureFlush() {
    ModelMtlBuiltinsFree();
    ModelEffectsClearAll();
    ModelMaterialSetsFreeUnused();
}
