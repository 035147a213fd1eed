// Material translation: one file material into one graphics material for a set. Layers come
// from the file, so whatever the graphics core would assert on (an operation past the layer
// range, texture flags it cannot combine, coordinate sets with gaps in a pass list) is checked
// here first; such a material becomes the fallback material, logged.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatshader.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"

namespace {

// With up to 127 names the mask itself is an index past the list, which BinaryInputs uses to ask
// for the missing texture.
constexpr uint32_t TEXTURE_INDEX_MASK = 0x7F;
constexpr uint32_t OP_ADD_SIGNED = 3;
constexpr uint32_t OP_ADD_SIGNED_2X = 4;
constexpr uint32_t OP_BLEND = 7;
constexpr uint32_t OP_BLEND_STAGE = 21;
constexpr uint32_t OP_STAGE = 16;
constexpr uint32_t SORT_ALPHA = 2;
// Clears bits 0x7B and 0x40000 of a layer's flags before they go into a stage; PASS_PAIR_MASK
// clears only 0x7B and leaves 0x40000 alone.
constexpr uint32_t PASS_STAGE_MASK = 0xFFFBFF84;
constexpr uint32_t PASS_PAIR_MASK = 0xFFFFFF84;
// A layer is left out of the translucent pass only when all three of these bits are set.
constexpr uint32_t TRANSLUCENT_SKIP_FLAGS = 0x200022;
constexpr uint32_t TRANSLUCENT_ADD_FLAGS = 0x12;
constexpr uint32_t MAX_STAGES = 8;
constexpr unsigned MTL_MAX_PATH_CHARS = 260;

bool OneOf(uint32_t v, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Duplicated so that the caller gets a handle of its own, as it does for a newly created material,
// and can close either in the same way.
HandleRec* Fallback() {
    return HandleDuplicate(ModelMtlBuiltinMaterial(MdlBuiltinMaterial::Fallback));
}

// Texture of a layer: the missing texture past the names, the instance's slot texture when
// set, else the geometry's base texture (missing when its name was refused).
HandleRec* LayerTexture(const ModelGeometryFile* g, uint32_t word, uint32_t slotWord,
                        HandleRec* const blit[MODEL_BLIT_SLOTS],
                        const std::vector<HandleRec*>& base) {
    // Only the low seven bits are the index: word 0x83 names texture 3.
    const uint32_t index = word & TEXTURE_INDEX_MASK;
    HandleRec* missing = ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing);
    // Tested before the slot, so an instance texture cannot stand in for a layer whose index lies
    // past the names.
    if (index >= g->m_texNames.size())
        return missing;
    // The no-slot value doubles as the mask, so it passes through unchanged and must not be below
    // MODEL_BLIT_SLOTS.
    const uint32_t slot = slotWord & MODEL_BLIT_SLOT_NONE;
    if (slot < MODEL_BLIT_SLOTS && blit && blit[slot])
        return blit[slot];
    // The base list may be shorter than the name list or hold null entries; both cases give the
    // missing texture. The handle returned is not duplicated, so the caller must not close it.
    return index < base.size() && base[index] ? base[index] : missing;
}

// A special source (negative slot byte) names no blit slot.
uint32_t SlotWord(const ModelTextureRec& r) {
    // Converted directly, a negative byte would keep its low bits through the mask in LayerTexture
    // and might pick a real slot.
    return r.slot < 0 ? MODEL_BLIT_SLOT_NONE : uint32_t(r.slot);
}

ModelLayers FileLayers(const ModelGeometryFile* g, const ModelMaterialRec& m,
                       HandleRec* const blit[MODEL_BLIT_SLOTS],
                       const std::vector<HandleRec*>& base) {
    ModelLayers l;
    // Stops one below the limit that AddEffectLayers fills up to. Glow relies on this free place,
    // since it appends a layer without testing the count.
    l.count = std::min(m.textureCount, MDLEXP_MAX_MTL_SHADERS - 1);
    for (uint32_t i = 0; i < l.count; ++i) {
        // The sum is not checked here, so firstTexture and textureCount must already be known to
        // fit m_textures.
        const ModelTextureRec& r = g->m_geo.m_textures[m.firstTexture + i];
        l.textures[i] = LayerTexture(g, r.fileIndex, SlotWord(r), blit, base);
        // The keep bit is stored beside the operation; left in, it would defeat the comparisons
        // with plain operation numbers further down.
        l.ops[i] = r.blendOp & ~MDL_BLEND_OP_KEEP;
        l.flags[i] = r.flags;
        // Signed, because a negative source means that the layer reads no coordinate set;
        // SourcesDense skips those.
        l.sources[i] = int32_t(r.coordSource);
        l.transforms[i] = r.transformBinding;
    }
    return l;
}

// Appends the effect's layers; false when the effect is missing or names a bad texture.
bool AddEffectLayers(const ModelEffectTable& table, uint32_t word, uint32_t transformBase,
                     ModelLayers* l, uint32_t* resultFlags) {
    ModelEffectLayers e;
    if (!ModelEffectFind(table, word, &e)) {
        LogMsgA(2, "no effect found for 0x%x", word);
        return false;
    }
    // Effect layers that no longer fit are dropped without a message and the call still succeeds.
    for (uint32_t i = 0; i < e.layerCount && l->count < MDLEXP_MAX_MTL_SHADERS; ++i) {
        auto value = [&](MdlEffectArray a) { return ModelEffectLayerValue(table, e, a, i); };
        const uint32_t kind = value(MdlEffectArray::TextureKind);
        const uint32_t index = value(MdlEffectArray::TextureIndex);
        // Stays null for a layer of kind none, which is appended all the same with its operation
        // and flags. A null effect texture becomes the missing texture, while a null colour
        // texture is passed on as it is.
        HandleRec* texture = nullptr;
        if (kind == MDL_EFFECT_TEXTURE_COLOUR && index < table.colourTextures.size())
            texture = table.colourTextures[index];
        else if (kind == MDL_EFFECT_TEXTURE_EFFECT && index < table.textures.size())
            texture = table.textures[index] ? table.textures[index]
                                            : ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing);
        else if (kind != MDL_EFFECT_TEXTURE_NONE) {
            LogMsgA(2, "Model: effect 0x%x layer %u names texture kind %u index %u", word, i, kind,
                    index);
            // Layers appended before the bad one remain in *l, so the caller has to give up the
            // whole list on false, as General does by returning the fallback.
            return false;
        }
        const uint32_t n = l->count++;
        l->textures[n] = texture;
        l->ops[n] = value(MdlEffectArray::BlendOp);
        l->flags[n] = value(MdlEffectArray::StateFlags);
        l->sources[n] = int32_t(value(MdlEffectArray::Selector));
        // Only projection effects get the caller's transform; the layers of other effects take 0.
        l->transforms[n] = (e.flags & MDL_EFFECT_FLAG_PROJECTION) ? transformBase : 0;
    }
    // Set after the loop, so a refused effect leaves *resultFlags as it was.
    if (e.flags & MDL_EFFECT_FLAG_COLOUR)
        *resultFlags |= MODEL_MTL_RESULT_COLOUR;
    if (e.flags & MDL_EFFECT_FLAG_PROJECTION)
        *resultFlags |= MODEL_MTL_RESULT_PROJECTION;
    return true;
}

// Stages of explicit passes, written as the table of stage words.
struct CPasses {
    uint32_t passes = 0;
    // These two are indexed by pass. The arrays below are indexed by stage and run on across
    // passes, so stageCount is what tells where one pass ends and the next begins.
    uint32_t blend[4] = {}, stageCount[4] = {};
    uint32_t stages = 0;
    uint32_t a[MAX_STAGES] = {}, b[MAX_STAGES] = {}, c[MAX_STAGES] = {}, f[MAX_STAGES] = {};
    HandleRec* texture[MAX_STAGES] = {};
    int32_t source[MAX_STAGES] = {};
    uint32_t transform[MAX_STAGES] = {};

    // Opens a pass that takes the following Stage calls. It has to come before the first of them,
    // because Stage counts into stageCount[passes - 1] and that index would wrap with no pass
    // open.
    void Pass(uint32_t blendOp) { blend[passes++] = blendOp; }
    // Neither this nor Pass tests its bounds. The longest list built here is that of FixedPasses
    // with four or more layers, five stages in three passes, against room for eight and four.
    void Stage(uint32_t wordA, const ModelLayers& l, uint32_t layer, uint32_t wordB, uint32_t wordC,
               uint32_t flags) {
        a[stages] = wordA;
        texture[stages] = l.textures[layer];
        b[stages] = wordB;
        c[stages] = wordC;
        f[stages] = flags;
        source[stages] = l.sources[layer];
        transform[stages] = l.transforms[layer];
        ++stages;
        ++stageCount[passes - 1];
    }
    // The core needs the coordinate sets a pass list reads to be 0..k without gaps.
    bool SourcesDense() const {
        // Sources 0 and 2 give bits 0b101 and range 3, where 0b111 is wanted, so the list is
        // refused. Sources 1, 0 and -1 give 0b11 with range 2 and pass. A list with only negative
        // sources compares 0 with 0 and passes.
        uint32_t bits = 0, range = 0;
        for (uint32_t i = 0; i < stages; ++i)
            if (source[i] >= 0) {
                // A shift by 32 or more is undefined for a 32-bit value, so such a source is
                // refused before it is used as one.
                if (source[i] >= 32)
                    return false;
                bits |= 1u << source[i];
                range = std::max(range, uint32_t(source[i]) + 1);
            }
        // Range 32 has its own constant because 1u << 32 would be undefined as well.
        return bits == (range ? (range == 32 ? 0xFFFFFFFF : (1u << range) - 1) : 0);
    }
    HandleRec* Create(uint32_t materialFlags, uint32_t sort) const {
        if (!SourcesDense())
            return nullptr;
        HandleRec* material =
            GrMaterialCreatePasses(passes, blend, stageCount, stages, a, texture, b, c, f, source,
                                   transform, materialFlags, sort);
        // Without a device the material is accepted untested. One that the device rejects is
        // closed here, since the caller sees only null and could not release it.
        if (material && GrDeviceExists() && !GrDeviceCheckMaterial(nullptr, material)) {
            HandleClose(material);
            return nullptr;
        }
        return material;
    }
};

// Changes operation 3 to 4 and leaves the rest alone; the result is the blend of a later
// fixed-function pass.
uint32_t OpPrime(uint32_t op) {
    return op == OP_ADD_SIGNED ? OP_ADD_SIGNED_2X : op;
}

// Operation 7 becomes 21 as a stage word, and all others become 16.
uint32_t StageOp(uint32_t op) {
    return op == OP_BLEND ? OP_BLEND_STAGE : OP_STAGE;
}

// Gives 13 in material mode 0 and 14 in any other mode.
uint32_t ModeOp() {
    return 13 + (ModelGetMaterialMode() ? 1 : 0);
}

// The fixed-function passes of a shader material; layer 0 is not drawn by them.
HandleRec* FixedPasses(const ModelLayers& l, uint32_t flags, uint32_t sort, bool translucent,
                       bool e0) {
    // With layer 0 left out, fewer than two layers leave nothing to draw. Null tells the caller
    // that this way does not apply.
    if (l.count < 2)
        return nullptr;
    // The first pass drops blending only for a non-translucent material of the alpha sort; later
    // passes blend with their layer's own operation.
    const uint32_t b = (sort == SORT_ALPHA && !translucent) ? 0 : OP_BLEND;
    const uint32_t m = ModeOp();
    const uint32_t carry = GR_TEXFLAG_CARRY;
    CPasses p;
    p.Pass(b);
    if (l.count == 2) {
        p.Stage(0x603, l, 1, 14, 14, l.flags[1]);
        return p.Create(flags, sort);
    }
    p.Stage(0xC03, l, 1, m, 14, l.flags[1]);
    // Three layers give one further pass, for layer 2; four or more give two, for layers 2 and 3.
    // Layers from index 4 on are not drawn.
    const uint32_t last = l.count == 3 ? 2 : 3;
    for (uint32_t layer = 2; layer <= last; ++layer) {
        const bool effect = e0 && layer == last;
        p.Pass(OpPrime(l.ops[layer]));
        p.Stage(effect ? 0x303 : 3, l, layer, effect ? 13 : 0, StageOp(l.ops[layer]),
                l.flags[layer] | carry);
        // Later passes read layer 1 again as their second stage, so three layers make 1 + 2 = 3
        // stages and four make 1 + 2 + 2 = 5. Both stages of a later pass have the carry flag,
        // which the first pass does not add.
        p.Stage(2, l, 1, 0x10, 14, l.flags[1] | carry);
    }
    return p.Create(flags, sort);
}

// Shader-assisted creation: only on a device with shader capability. The built-in compiled
// materials and the glow program are not part of this build, so every case takes the
// fixed-function passes.
HandleRec* ShaderAssisted(const ModelLayers& l, uint32_t flags, uint32_t sort, bool translucent,
                          bool e0) {
    // What null leads to depends on the caller: General goes on to ordinary creation, Translucent
    // tries its pass lists, and Glow takes the fallback.
    if (!GrDeviceExists() || !(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MODEL_CAPS_SHADERS))
        return nullptr;
    return FixedPasses(l, flags, sort, translucent, e0);
}

bool AnyPair(const ModelLayers& l) {
    // All bits of the pair must be set in the same layer; one of them alone, or bits spread over
    // two layers, does not count.
    for (uint32_t i = 0; i < l.count; ++i)
        if ((l.flags[i] & MODEL_TEXFLAGS_MODE_PAIR) == MODEL_TEXFLAGS_MODE_PAIR)
            return true;
    return false;
}

uint32_t TranslucentSort(const ModelMaterialRec& m, const ModelLayers& l) {
    // Reads ops[0], so the list must hold a layer; both callers have tested that. A first
    // operation of 0 or 3 leaves the choice to the material's kind alone.
    return m.kind == MODEL_SORT_NO_EFFECTS || OneOf(l.ops[0], {1, 2, 7, 8}) ? MODEL_TRANSLUCENT_SORT
                                                                            : MODEL_SORT_NO_EFFECTS;
}

HandleRec* TranslucentPasses(const ModelMaterialRec& m, const ModelLayers& l, uint32_t flags) {
    // Takes one to four layers: a base layer with one of the listed operations, then layers of
    // operation 13 or 14. Any other shape returns null and is left to the next attempt in
    // Translucent.
    if (l.count == 0 || l.count > 4 || !OneOf(l.ops[0], {0, 1, 2, 7, 8}))
        return nullptr;
    for (uint32_t i = 1; i < l.count; ++i)
        if (!OneOf(l.ops[i], {13, 14}))
            return nullptr;
    const bool pair = AnyPair(l);
    CPasses p;
    p.Pass(OP_BLEND);
    // The first word joins two choices: a mode pair with operation 0 gives 0x601 | 0x20 = 0x621,
    // and no pair with operation 7 gives 0x201 | 0x2 = 0x203. This stage is added without the skip
    // test, so the pass is not empty.
    p.Stage((pair ? 0x601 : 0x201) | (l.ops[0] == 0 ? 0x20 : 0x2), l, 0, pair ? ModeOp() : 0, 13,
            l.flags[0] & PASS_STAGE_MASK);
    for (uint32_t i = 1; i < l.count; ++i)
        if ((l.flags[i] & TRANSLUCENT_SKIP_FLAGS) != TRANSLUCENT_SKIP_FLAGS)
            p.Stage(1, l, i, l.ops[i], 0x10, l.flags[i] & PASS_STAGE_MASK);
    return p.Create(flags, TranslucentSort(m, l));
}

HandleRec* TranslucentPair(const ModelMaterialRec& m, const ModelLayers& l, uint32_t flags) {
    // Accepts just one shape: operation 0 followed by operation 5, with the full mode pair on the
    // second layer.
    if (l.count != 2 || l.ops[0] != 0 || l.ops[1] != 5 ||
        (l.flags[1] & MODEL_TEXFLAGS_MODE_PAIR) != MODEL_TEXFLAGS_MODE_PAIR)
        return nullptr;
    CPasses p;
    p.Pass(OP_BLEND);
    // The layers go in reversed, layer 1 as the first stage and layer 0 as the second.
    p.Stage(0xC03, l, 1, ModeOp(), 0, l.flags[1] & PASS_PAIR_MASK);
    p.Stage(9, l, 0, 19, 0, l.flags[0] & PASS_PAIR_MASK);
    // The same choice that TranslucentSort makes when the first operation is 0.
    return p.Create(flags, m.kind == MODEL_SORT_NO_EFFECTS ? MODEL_TRANSLUCENT_SORT
                                                           : MODEL_SORT_NO_EFFECTS);
}

// Takes the layers by value because it rewrites their operations and flags.
HandleRec* TranslucentAdditive(const ModelMaterialRec& m, ModelLayers l, uint32_t flags) {
    if (!l.count)
        return nullptr;
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.ops[i] != OP_ADD_SIGNED || (l.flags[i] & GR_TEXFLAG_OP_ARG_MASK))
            return nullptr;
    const uint32_t sort = TranslucentSort(m, l);
    for (uint32_t i = 0; i < l.count; ++i) {
        l.ops[i] = OP_ADD_SIGNED_2X;
        l.flags[i] |= TRANSLUCENT_ADD_FLAGS;
    }
    return ModelGrMaterialCreate(l, flags, sort);
}

bool ValidShaderId(const ModelGeometryFile* g, uint8_t id) {
    // Id 0 stands for no pixel shader, and 1 and 2 lead to ShaderAssisted. Larger ids are logged
    // and their material becomes the fallback.
    if (id <= 2)
        return true;
    LogMsgA(2, "Model: pixel shader %u of '%S' is not known", id,
            ModelNameForLog(g->m_name.c_str()).c_str());
    return false;
}

HandleRec* General(ModelGeometryFile* g, const ModelMaterialRec& m, int32_t word,
                   HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t transformBase,
                   uint32_t buildFlags, uint32_t* resultFlags) {
    ModelLayers l = FileLayers(g, m, blit, g->m_baseTexs);
    // No effect is added for word 0, for the no-effects sort or when the first layer has operation
    // 3; the material is then built from its file layers alone. An effect that is wanted but fails
    // gives the fallback, not the material without it.
    if (word && m.kind != MODEL_SORT_NO_EFFECTS && l.ops[0] != OP_ADD_SIGNED &&
        !AddEffectLayers(ModelGeometryEffectTable(g), uint32_t(word), transformBase, &l,
                         resultFlags))
        return Fallback();
    const uint32_t flags = m.flags | buildFlags;
    if (!ValidShaderId(g, m.pixelShader))
        return Fallback();
    // Failure here is not final: ordinary creation below gets the same layers and flags.
    if (m.pixelShader)
        if (HandleRec* material = ShaderAssisted(l, flags, m.kind, false, false))
            return material;
    HandleRec* material = ModelGrMaterialCreate(l, flags, m.kind);
    return material ? material : Fallback();
}

HandleRec* Translucent(ModelGeometryFile* g, const ModelMaterialRec& m,
                       HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t transformBase,
                       uint32_t buildFlags, uint32_t* resultFlags) {
    const ModelLayers l = FileLayers(g, m, blit, g->m_baseTexs);
    const uint32_t flags = m.flags | buildFlags;
    if (!ValidShaderId(g, m.pixelShader))
        return Fallback();
    // The attempts run in order until one gives a material. The three pass shapes exclude one
    // another: the first wants operations 13 and 14 after the base, the pair wants 5 there, and
    // the additive one wants 3 throughout.
    HandleRec* material = nullptr;
    if (m.pixelShader)
        material = ShaderAssisted(l, flags, MODEL_TRANSLUCENT_SORT, true, false);
    if (!material)
        material = TranslucentPasses(m, l, flags);
    if (!material)
        material = TranslucentPair(m, l, flags);
    if (!material)
        material = TranslucentAdditive(m, l, flags);
    // The last resort reads the layers afresh and sorts by the material's own kind. Word 0 keeps
    // it from looking for an effect, and it ends in the fallback, so the result needs no further
    // test.
    if (!material)
        material = General(g, m, 0, blit, transformBase, buildFlags, resultFlags);
    return material;
}

HandleRec* Glow(ModelGeometryFile* g, const ModelMaterialRec& m,
                HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t buildFlags) {
    ModelLayers l = FileLayers(g, m, blit, g->m_baseTexs);
    const uint32_t flags = m.flags | buildFlags | MODEL_MTL_FLAG_GLOW;
    // An empty list is refused here because the branches below read layer 0.
    if (!ValidShaderId(g, m.pixelShader) || !l.count)
        return Fallback();
    // Adds a transparent black layer with operation 1; source -1 means it reads no coordinate set,
    // so it cannot leave a gap in the sets used.
    const uint32_t n = l.count++;
    l.textures[n] = ModelMtlBuiltinTexture(MdlBuiltinTexture::TransparentBlack);
    l.ops[n] = 1;
    l.flags[n] = 0;
    l.sources[n] = -1;
    l.transforms[n] = 0;
    HandleRec* material = nullptr;
    // A shader material that gets null here goes straight to the fallback and does not try the two
    // ways below.
    if (m.pixelShader)
        material = ShaderAssisted(l, flags, m.kind, false, false);
    else if (l.ops[0] != 0)
        material = ModelGrMaterialCreate(l, flags, 0);
    else {
        // A first layer of operation 0 is replaced by plain white with the same flags, source and
        // transform. The other layers, the transparent one included, are dropped, and as in the
        // branch above the sort is 0 and not the material's kind.
        ModelLayers one;
        one.count = 1;
        one.textures[0] = ModelMtlBuiltinTexture(MdlBuiltinTexture::White);
        one.ops[0] = l.ops[0];
        one.flags[0] = l.flags[0];
        one.sources[0] = l.sources[0];
        one.transforms[0] = l.transforms[0];
        material = ModelGrMaterialCreate(one, flags, 0);
    }
    return material ? material : Fallback();
}

HandleRec* MipView(ModelGeometryFile* g, const ModelMaterialRec& m) {
    // The view has its own texture list and takes neither blit textures nor build flags, so
    // instance settings do not change it.
    ModelLayers l = FileLayers(g, m, nullptr, g->m_mipViewTexs);
    for (uint32_t i = 0; i < l.count; ++i)
        l.flags[i] |= MODEL_TEXFLAG_MIP_VIEW;
    HandleRec* material = ModelGrMaterialCreate(l, m.flags, m.kind);
    return material ? material : Fallback();
}

// The binary material's textures and the values its constants pass to the material file.
void BinaryInputs(const ModelGeometryFile* g, uint32_t b, HandleRec* const blit[MODEL_BLIT_SLOTS],
                  const std::vector<HandleRec*>& base, std::vector<HandleRec*>* textures,
                  std::vector<uint32_t>* constants) {
    const ModelGeometry& geo = g->m_geo;
    // The textures of all binary materials lie end to end in one list, so the start is the sum of
    // the counts before: with counts 2 and 3, material 2 starts at record 5.
    uint32_t first = 0;
    for (uint32_t i = 0; i < b; ++i)
        first += geo.m_binaryMaterials[i].extra;
    const ModelBinaryMaterialRec& r = geo.m_binaryMaterials[b];
    for (uint32_t t = 0; t < r.extra; ++t) {
        // Counts past the file's texture total read as the missing texture.
        const uint32_t word = first + t < geo.m_binaryTextures.size()
                                  ? geo.m_binaryTextures[first + t].fileIndex
                                  : TEXTURE_INDEX_MASK;
        textures->push_back(LayerTexture(g, word, MODEL_BLIT_SLOT_NONE, blit, base));
    }
    // The value is the 32-bit word four bytes into its record. Nothing is checked here, so the
    // offset and the record range must already be known to fit m_data.
    for (uint32_t c = 0; c < r.constantCount; ++c)
        constants->push_back(LoadU32(geo.m_data.data() + geo.m_constantOffset +
                                     MDL_CONSTANT_RECORD_BYTES * (r.firstConstant + c) + 4));
}

std::string Utf8(const std::u16string& s) {
    // Sized by a first measuring call, then cut to the length that the conversion returns.
    std::string out(StrUtf8Bytes(s.c_str(), unsigned(s.size())), '\0');
    out.resize(StrToUtf8(out.data(), s.c_str(), unsigned(out.size())));
    return out;
}

// Path components without empty and "." ones; false when ".." climbs out of the path.
bool Components(const std::u16string& path, std::vector<std::u16string>* out) {
    std::u16string part;
    // Runs one step past the last character so that the final part is stored as well.
    // "a//b/./c/../d" gives a, b, d, and a leading slash leaves no trace.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/' && path[i] != u'\\') {
            part += path[i];
            continue;
        }
        if (part == u"..") {
            if (out->empty())
                return false;
            out->pop_back();
        } else if (!part.empty() && part != u".")
            out->push_back(part);
        part.clear();
    }
    return true;
}

std::u16string ArtRoot() {
    // Read from the environment on each call. An unset or empty variable gives an empty string,
    // which both callers treat as failure.
    const char* root = std::getenv("ArtRoot");
    if (!root || !*root)
        return {};
    char16_t wide[MTL_MAX_PATH_CHARS];
    StrFromUtf8(wide, root, MTL_MAX_PATH_CHARS);
    return wide;
}

// The key of a loose model's binary material: its file's path under the art root, lower-case,
// '/' between folders; false when the file does not lie under the art root.
bool BinaryPathKey(const ModelGeometryFile* g, const std::u16string& materialName,
                   std::u16string* key) {
    const std::u16string root = ArtRoot();
    // A model named by an archive file id has no folder under the art root, so no key can be made
    // for it.
    if (root.empty() || ExtractArchiveFileId(g->m_name.c_str()))
        return false;
    const std::u16string path = ModelContentPath(g->m_name.c_str(), materialName);
    std::vector<std::u16string> rootParts, parts;
    if (path.empty() || !Components(root, &rootParts) || !Components(path, &parts) ||
        parts.size() <= rootParts.size())
        return false;
    // Whole parts are compared without regard to case, so the root "D:/Art" does not match
    // "D:/Artwork". The size test above keeps parts[i] in range and leaves at least one part for
    // the key.
    for (size_t i = 0; i < rootParts.size(); ++i)
        if (StrCmpI(rootParts[i].c_str(), parts[i].c_str()))
            return false;
    // With root "D:/Art", the path "D:\Art\Fx\Glow.mtl" becomes "fx/glow.mtl".
    key->clear();
    for (size_t i = rootParts.size(); i < parts.size(); ++i)
        *key += (key->empty() ? u"" : u"/") + parts[i];
    // The length includes the terminator that the string keeps behind its characters.
    StrLower(key->data(), unsigned(key->size() + 1));
    return true;
}

// The replacement material's file: an archive id, or a path under the art root.
std::u16string ReplacementPath(const ModelEffectBinary& entry) {
    // A name takes precedence over the file id. An empty result, from a missing root, a refused
    // name or an id out of range, makes BinaryEffect return the fallback.
    if (!entry.name.empty()) {
        char16_t name[MTL_MAX_PATH_CHARS], path[MTL_MAX_PATH_CHARS];
        StrFromUtf8(name, entry.name.c_str(), MTL_MAX_PATH_CHARS);
        const std::u16string root = ArtRoot();
        if (root.empty() || !ModelNameIsSafeRelative(name))
            return {};
        PathJoin(path, root.c_str(), name, MTL_MAX_PATH_CHARS);
        return path;
    }
    if (entry.fileId > FILE_ID_MAX)
        return {};
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(entry.fileId, path);
    return path;
}

HandleRec* LoadMaterialPath(const std::u16string& path, const std::vector<HandleRec*>& textures,
                            const std::vector<uint32_t>& constants, uint32_t flags) {
    // Mode 0 is passed on as an extra load flag; the other modes add nothing.
    if (!ModelGetMaterialMode())
        flags |= MODEL_MTL_FLAG_LOAD_MODE_0;
    HandleRec* material = GrMaterialLoad(path.c_str(), uint32_t(textures.size()), textures.data(),
                                         uint32_t(constants.size()), constants.data(), flags);
    if (!material)
        LogMsgA(2, "Model: material file '%S' did not load", path.c_str());
    return material;
}

// The binary material under an effect: its key's entry names a replacement material file and
// where each of its textures comes from. Every lookup that fails gives the fallback, logged.
HandleRec* BinaryEffect(ModelGeometryFile* g, uint32_t b, uint32_t word,
                        const ModelEffectTable& table, HandleRec* const blit[MODEL_BLIT_SLOTS],
                        uint32_t buildFlags, std::optional<ModelEffectBinary>* entryOut) {
    const ModelBinaryMaterialRec& r = g->m_geo.m_binaryMaterials[b];
    // The name index is not tested here; Binary does that before it calls.
    const std::u16string& materialName = g->m_materialNames[r.nameIndex];
    ModelEffectLayers effect;
    if (!ModelEffectFind(table, word, &effect)) {
        LogMsgA(2, "no effect found for 0x%x", word);
        return Fallback();
    }
    int32_t key = -1;
    std::u16string pathKey;
    uint32_t idKey = 0;
    // A table finds binary materials either by archive id or by path key. The kind of table
    // decides which one is made, and later which message is logged.
    const bool ids = ModelEffectsFileIds(table);
    if (ids) {
        idKey = ExtractArchiveFileId(materialName.c_str());
        key = ModelEffectBinaryKeyFindId(table, idKey);
    } else {
        if (!BinaryPathKey(g, materialName, &pathKey)) {
            LogMsgA(2, "unable to create effect key for model %s", Utf8(g->m_name).c_str());
            return Fallback();
        }
        key = ModelEffectBinaryKeyFind(table, pathKey);
    }
    // Handed to the caller as soon as it is found, so a later failure returns the fallback
    // together with a filled entry.
    ModelEffectBinary entry;
    if (key < 0 || !ModelEffectBinaryGet(table, effect.index, uint32_t(key), &entry)) {
        if (ids)
            LogMsgA(2, "binary material 0x%x lacks effect entry for for 0x%x", idKey, word);
        else
            LogMsgA(2, "binary material '%s' lacks effect entry for 0x%x", Utf8(pathKey).c_str(),
                    word);
        return Fallback();
    }
    *entryOut = entry;
    // Model texture values count from this material's own first texture: with first 5, value 1
    // reads record 6.
    uint32_t first = 0;
    for (uint32_t i = 0; i < b; ++i)
        first += g->m_geo.m_binaryMaterials[i].extra;
    std::vector<HandleRec*> textures;
    // The number and order of textures follow the effect entry, not the model's material, so the
    // replacement file may take more or fewer than the original did.
    for (uint32_t t = 0; t < entry.textureCount; ++t) {
        const uint32_t kind = ModelEffectArrayValue(table, entry.textureKinds, t);
        const uint32_t value = ModelEffectArrayValue(table, entry.textureValues, t);
        HandleRec* texture = nullptr;
        if (kind == MDL_EFFECT_BINARY_TEXTURE_EFFECT && value < table.textures.size())
            texture = table.textures[value] ? table.textures[value]
                                            : ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing);
        else if (kind == MDL_EFFECT_BINARY_TEXTURE_MODEL && value < r.extra &&
                 first + value < g->m_geo.m_binaryTextures.size())
            texture = LayerTexture(g, g->m_geo.m_binaryTextures[first + value].fileIndex,
                                   MODEL_BLIT_SLOT_NONE, blit, g->m_baseTexs);
        // Still null for an unknown kind or an index out of range. One such texture gives up the
        // whole replacement, since the remaining ones would move to wrong places.
        if (!texture) {
            LogMsgA(2, "Model: effect 0x%x gives binary material %u texture %u of kind %u, %u",
                    word, b, t, kind, value);
            return Fallback();
        }
        textures.push_back(texture);
    }
    // Only the constants are used from this call: the replacement file gets those of the model's
    // material, but the textures chosen above.
    std::vector<HandleRec*> own;
    std::vector<uint32_t> constants;
    BinaryInputs(g, b, blit, g->m_baseTexs, &own, &constants);
    const std::u16string path = ReplacementPath(entry);
    HandleRec* material =
        path.empty() ? nullptr : LoadMaterialPath(path, textures, constants, r.flags | buildFlags);
    if (!material) {
        LogMsgA(2, "Model: effect 0x%x replacement for binary material %u did not load", word, b);
        return Fallback();
    }
    return material;
}

HandleRec* Binary(ModelGeometryFile* g, uint32_t b, int32_t word,
                  HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t buildFlags, bool mipView,
                  std::optional<ModelEffectBinary>* entry) {
    // The index is used untested, so the material number must lie within the ordinary and binary
    // materials together.
    const ModelBinaryMaterialRec& r = g->m_geo.m_binaryMaterials[b];
    if (r.nameIndex >= g->m_materialNames.size()) {
        LogMsgA(2, "Model: binary material %u of '%S' names no material file", b,
                ModelNameForLog(g->m_name.c_str()).c_str());
        return Fallback();
    }
    const ModelEffectTable& table = ModelGeometryEffectTable(g);
    // Without a word, in the mip view or with no table loaded, the material file that the model
    // names is used.
    if (word && !mipView && table.loaded)
        return BinaryEffect(g, b, uint32_t(word), table, blit, buildFlags, entry);
    std::vector<HandleRec*> textures;
    std::vector<uint32_t> constants;
    BinaryInputs(g, b, blit, mipView ? g->m_mipViewTexs : g->m_baseTexs, &textures, &constants);
    HandleRec* material =
        ModelMtlLoadFile(g->m_name.c_str(), g->m_materialNames[r.nameIndex],
                         uint32_t(textures.size()), textures.data(), uint32_t(constants.size()),
                         constants.data(), r.flags | (mipView ? 0 : buildFlags));
    return material ? material : Fallback();
}

} // namespace

const ModelEffectTable& ModelGeometryEffectTable(const ModelGeometryFile* g) {
    // Models from loose files use effect table 2, and all others table 1.
    return ModelEffectsTable(g->m_geo.m_flags & MODEL_GEOMETRY_FLAG_LOOSE_FILE ? 2 : 1);
}

HandleRec* ModelMtlLoadFile(const char16_t* modelName, const std::u16string& materialName,
                            uint32_t textureCount, HandleRec* const* textures,
                            uint32_t constantCount, const uint32_t* constants, uint32_t flags) {
    // The name is resolved in relation to the model; one that gives no path returns null, and the
    // caller chooses the fallback.
    const std::u16string path = ModelResolveName(modelName, materialName);
    if (path.empty())
        return nullptr;
    return LoadMaterialPath(path, std::vector<HandleRec*>(textures, textures + textureCount),
                            std::vector<uint32_t>(constants, constants + constantCount), flags);
}

HandleRec* ModelGrMaterialCreate(const ModelLayers& layers, uint32_t materialFlags,
                                 uint32_t sortOrder) {
    // A copy, because the mode step below rewrites flags and the caller may try the same layers
    // again.
    ModelLayers l = layers;
    const char* problem = nullptr;
    bool anyDxtl = false, anyConstant = false;
    if (!l.count || sortOrder >= GR_SORTS)
        problem = "no layers or sort order";
    for (uint32_t i = 0; i < l.count && !problem; ++i) {
        if (ModelGetMaterialMode() &&
            (l.flags[i] & MODEL_TEXFLAGS_MODE_PAIR) == MODEL_TEXFLAGS_MODE_PAIR) {
            // In a mode other than 0, a layer with the full pair loses bit 0x2 and gains 0x4. This
            // comes before the flag test, which has to judge the flags that are really passed on.
            l.flags[i] = (l.flags[i] & ~0x2u) | 0x4u;
            materialFlags |= MODEL_MTL_FLAG_MODE_1;
        }
        if (l.ops[i] >= GR_TEXOP_FIRST_EFFECT)
            problem = "layer operation";
        else
            problem = IGrTexFlagsProblem(l.flags[i]);
        anyDxtl |= (l.flags[i] & GR_TEXFLAG_DXTL) != 0;
        anyConstant |= (l.flags[i] & 0x18) != 0;
    }
    // Each of the two can be valid in its own layer and the conflict lie between layers, so it is
    // known only after the loop.
    if (!problem && anyDxtl && anyConstant)
        problem = "intensity and constant layers mixed";
    if (problem) {
        LogMsgA(2, "Model: material refused: %s", problem);
        return nullptr;
    }
    return GrMaterialCreate(l.count, l.textures, l.ops, l.flags, l.sources, l.transforms,
                            materialFlags, sortOrder);
}

HandleRec* ModelMtlTranslate(ModelGeometryFile* g, uint32_t material, int32_t word,
                             HandleRec* const blit[MODEL_BLIT_SLOTS], uint32_t transformBase,
                             uint32_t buildFlags, uint32_t* resultFlags,
                             std::optional<ModelEffectBinary>* entry) {
    // The branches below end in a material or the fallback, as a handle for the caller to close.
    // *resultFlags only has bits added, so the caller must give it a starting value.
    const ModelGeometry& geo = g->m_geo;
    std::optional<ModelEffectBinary> unused;
    // Comes before the index test, so the flat material is returned for any material number.
    if (word == MODEL_EFFECT_WORD_FLAT)
        return HandleDuplicate(ModelMtlBuiltinMaterial(MdlBuiltinMaterial::Flat));
    // Binary materials are numbered after the ordinary ones: with three ordinary materials, number
    // 4 is binary material 1. For them the translucent and glow words have no special path and are
    // looked up as effects.
    if (material >= geo.m_materials.size()) {
        const uint32_t b = material - uint32_t(geo.m_materials.size());
        return Binary(g, b, word, blit, buildFlags, word == MODEL_EFFECT_WORD_MIP_VIEW,
                      entry ? entry : &unused);
    }
    const ModelMaterialRec& m = geo.m_materials[material];
    switch (word) {
    case MODEL_EFFECT_WORD_MIP_VIEW:
        return MipView(g, m);
    case MODEL_EFFECT_TRANSLUCENT:
        return Translucent(g, m, blit, transformBase, buildFlags, resultFlags);
    case MODEL_EFFECT_GLOW:
        return Glow(g, m, blit, buildFlags);
    // Word 0 arrives here as well and builds the material without an effect.
    default:
        return General(g, m, word, blit, transformBase, buildFlags, resultFlags);
    }
}
