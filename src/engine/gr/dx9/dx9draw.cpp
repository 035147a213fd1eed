/*
 * Turns a batch of draw commands into Direct3D 9 draw calls. IDxDrawParse builds the items'
 * buffers and links them into a list ordered by sequence key, then by vertex format. Walk takes
 * that list in runs that share a group record and repeats a run for each pass of its shader, while
 * DrawEntry sets textures, lights, shader, constants and render states before Draw issues the
 * call. The stages share one static DrawList and the state cached in context->draw. That cache
 * must mirror the device, or a needed state change is skipped, so EndBatch and IDxDrawResetState
 * put it back to known values.
 */
#include "engine/gr/dx9/dx9draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"

namespace {

// Group flags.
constexpr uint32_t GROUP_DEPTH_TEST_OFF = 0x80;
constexpr uint32_t GROUP_DEPTH_WRITE_OFF = 0x100;
constexpr uint32_t GROUP_FACTOR_MODEL_COLOR = 0x20000;
// Tested before GROUP_FACTOR_MODEL_COLOR, so a group with both flags gets a texture factor of
// zero.
constexpr uint32_t GROUP_FACTOR_ZERO = 0x40000;
constexpr uint32_t GROUP_DEPTH_BIAS = 0x40000000;
// Draw flags.
constexpr uint32_t DRAW_DEPTH_EQUAL = 0x4;
// Lets a later pass use LESSEQUAL where it would otherwise compare with EQUAL.
constexpr uint32_t DRAW_DEPTH_LESSEQUAL = 0x40;
// Also forced on by SetFogAndMultisample while context->hazeOn is zero, so the cached itemFlags
// can hold it when the item's own flags don't.
constexpr uint32_t DRAW_NO_FOG = 0x100;
constexpr uint32_t DRAW_NO_MULTISAMPLE = 0x200;
// Keeps directional lights out of the shader's light count; their ambient part is still added in
// SelectLights.
constexpr uint32_t DRAW_NO_DIRECTIONAL = 0x1000;
// Pass flags.
constexpr uint32_t PASS_COLOR_WRITE_OFF = 0x4;
constexpr uint32_t PASS_ALPHA_WRITE_ONLY = 0x8;
constexpr uint32_t PASS_DEPTH_LESSEQUAL = 0x10;
constexpr uint32_t PASS_DEPTH_TEST_OFF = 0x20;
constexpr uint32_t PASS_DEPTH_WRITE_OFF = 0x40;
constexpr uint32_t PASS_BUMP_MATRICES = 0x400;
constexpr uint32_t PASS_COORD_TRANSFORMS = 0x800;

// Built-in constant ids.
constexpr uint32_t C_PROJECTION = 0, C_VIEW = 1, C_VIEWPROJ = 2, C_WORLD = 3, C_WORLDVIEW = 4,
                   C_WORLDVIEWPROJ = 5, C_LIGHT_AMBIENT = 6, C_DIR_DIFFUSE0 = 7, C_DIR_DIR0 = 15,
                   C_PT_DIFFUSE0 = 23, C_PT_POS0 = 31, C_TEXTRANS0 = 39, C_CAMERA = 47,
                   C_MODEL_COLOR = 48, C_TIME = 49, C_HAZE_COLOR = 50, C_HAZE_HEIGHT = 51,
                   C_HAZE_PARAMS = 52, C_BONES = 53;

// The core's file-time period of grTime: 23.7191168 seconds.
constexpr uint64_t TIME_PERIOD = 237191168;

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float ZERO4[4] = {};

// Items of one vertex format waiting to be linked, held as indices into DrawList::entries. A
// format of 0 marks a free chain and a first of -1 an empty one.
struct Chain {
    int32_t first = -1, last = -1;
    uint32_t format = 0;
};

// The list lives for one batch; entries point into the batch's records.
struct DrawList {
    // Links between entries are indices, not pointers, because the vector may move its storage
    // while the batch is still being parsed.
    std::vector<DxDrawEntry> entries;
    int32_t head = -1, tail = -1;
    Chain chains[4];
    // Parameters of the item being drawn. ReadOverrides refills this for each entry, and both the
    // shader choice and PixelValue read it.
    std::vector<DxConstOverride> overrides;
    uint32_t drawCalls = 0, materials = 0, materialPasses = 0;
};

// One list serves all contexts, so a batch must be parsed and walked to its end before another is
// parsed.
DrawList& TheDrawList() {
    static DrawList list;
    return list;
}

float FloatOf(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Render and texture stage states take 32-bit words, so a float value is passed as its bit pattern
// rather than converted to an integer.
uint32_t BitsOf(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Appends one entry, or the front of a chain, to the final list. An empty list has a tail of -1,
// and then the entry becomes the head.
void Link(DrawList& list, int32_t index) {
    if (list.tail < 0)
        list.head = index;
    else
        list.entries[static_cast<size_t>(list.tail)].next = index;
    list.tail = index;
}

// Moves the chains to the end of the list in slot order and frees them. Items of one format end up
// next to each other, which saves format changes, while nothing crosses a sequence boundary.
void Flush(DrawList& list) {
    for (Chain& chain : list.chains) {
        if (chain.first < 0)
            continue;
        // The chain's entries are already linked among themselves, so joining its first entry and
        // moving the tail to its last splices in the whole chain.
        Link(list, chain.first);
        list.tail = chain.last;
        chain = Chain{};
    }
}

// Puts an entry in the chain of its format, else in the first free chain, else in the last one.
// Flush frees all chains together and they fill from the front, so a matching format is met before
// a free slot.
void AddToChain(DrawList& list, int32_t index, uint32_t format) {
    Chain* chain = &list.chains[3];
    for (Chain& c : list.chains) {
        if (c.format == format || c.format == 0) {
            chain = &c;
            break;
        }
    }
    // With the chains holding formats A, B, C and D, an item of format E joins the last chain,
    // which is then labelled E. A following D item finds no match and lands there too, so this
    // chain may mix formats but keeps arrival order.
    chain->format = format;
    if (chain->first < 0)
        chain->first = index;
    else
        list.entries[static_cast<size_t>(chain->last)].next = index;
    chain->last = index;
}

void SetRs(DxContext* context, uint32_t state, uint32_t value) {
    DxCheckResult(context->device->SetRenderState(state, value));
}

// Writes a built-in constant whose slot the current shaders use: `rows` rows of four, cut
// to the slot's row count.
void SetBuiltin(DxContext* context, uint32_t id, const float* values, uint32_t rows) {
    // The low half is the first register and the high half the row count. For example 0x00030010
    // means three rows from register 16, so a four-row matrix is cut to three.
    uint32_t word = context->draw.builtin[id];
    if (word == DX_REGISTER_NONE)
        return;
    IDxSetVertexConstants(context, word & 0xFFFF, std::min(word >> 16, rows), values);
}

// A matrix constant is the transposed matrix, three or four rows of it.
void SetMatrix(DxContext* context, uint32_t id, const float* m) {
    float t[16];
    IDxMatrixTranspose(m, t);
    SetBuiltin(context, id, t, 4);
}

// Gives a float view of a light record. As used here, word 0 is the type, words 1 to 3 the
// position or direction, 4 to 7 the diffuse colour and 8 to 11 the ambient colour.
const float* LightWords(const DxContext* context, uint32_t slot, uint32_t word) {
    return reinterpret_cast<const float*>(&context->lights[slot][word]);
}

// Binds the textures that the current pass's stages name. A stage names a layer index, which is
// looked up in the material's texture list, so the result depends on both material and pass.
// BeginPass must have filled passInfo first.
void SetupMaterial(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& d = context->draw;
    d.material = entry.material;
    d.materialPass = d.pass;
    uint32_t layerCount = 0;
    const uint32_t* layers = nullptr;
    float priority = 0;
    const DdiCallbacks* core = IDxDdiGetCallbacks();
    if (entry.material != nullptr) {
        priority = DdiGetF32(entry.material, 12);
        if (core->materialGetTextures != nullptr)
            core->materialGetTextures(DdiGetU32(entry.material, 8), &layerCount, &layers);
    }
    uint32_t ids[DX_SHADER_STAGES];
    uint32_t count = std::min(d.passInfo.stageCount, DX_SHADER_STAGES);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t layer = d.passInfo.textureIds[s];
        // Set before the checks, so a stage with no layer, or with one out of range, passes an
        // invalid id instead of an uninitialised one.
        ids[s] = DDI_INVALID_ID;
        if (layer == DDI_INVALID_ID)
            continue;
        // The layer comes from material data: one beyond the material's textures binds none.
        if (layers == nullptr || layer >= layerCount) {
            LogMsgA(2, "Material layer %u of %u named by a shader stage", layer, layerCount);
            continue;
        }
        ids[s] = layers[layer];
    }
    IDxTextureBind(context, count, ids, priority);
    TheDrawList().materialPasses++;
    // A material used in several passes counts once here but once per pass in materialPasses.
    if (d.pass == 0)
        TheDrawList().materials++;
}

// Sorts the lights in the item's mask into directional and point lists and sums their ambient
// colours. The counts are cleared before the early return, so an unlit item, or one whose vertices
// carry a diffuse colour, doesn't inherit the lights of the previous draw.
void SelectLights(DxContext* context, const DxDrawEntry& entry, uint32_t fvf) {
    DxDrawState& d = context->draw;
    d.dirCount = d.pointCount = 0;
    memset(d.ambient, 0, sizeof d.ambient);
    if (!entry.group || !(DdiGetU32(entry.group, 12) & DX_GROUP_LIT) || (fvf & D3D9_FVF_DIFFUSE))
        return;
    uint32_t drawFlags = DdiGetU32(entry.item, DDI_ITEM_FLAGS);
    uint32_t mask = DdiGetU32(entry.item, DDI_ITEM_LIGHTS);
    while (mask != 0) {
        // Takes the highest set bit first: a mask of 0x5 gives slot 2, then slot 0. When more than
        // DX_DRAW_LIGHTS lights of one type are set, those in the lowest slots are the ones left
        // out.
        uint32_t slot = 31 - static_cast<uint32_t>(std::countl_zero(mask));
        mask &= ~(1u << slot);
        uint32_t type = context->lights[slot][0];
        ASSERTMSG(type == GR_LIGHT_DIRECTIONAL || type == GR_LIGHT_OMNI,
                  "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (type == GR_LIGHT_DIRECTIONAL) {
            if (d.dirCount < DX_DRAW_LIGHTS && !(drawFlags & DRAW_NO_DIRECTIONAL))
                d.dirs[d.dirCount++] = slot;
        } else if (d.pointCount < DX_DRAW_LIGHTS) {
            d.points[d.pointCount++] = slot;
        }
        // Added for each light in the mask, including those that found no room in the lists or
        // were skipped by DRAW_NO_DIRECTIONAL.
        const float* ambient = LightWords(context, slot, 8);
        for (int c = 0; c < 4; ++c)
            d.ambient[c] += ambient[c];
    }
}

// Uploads what SelectLights chose. The built-in ids are laid out in blocks of eight, so
// directional light 2 has its direction in id 17 and its diffuse colour in id 9. An index of 8
// would run into the next block.
void SetLightConstants(DxContext* context) {
    DxDrawState& d = context->draw;
    SetBuiltin(context, C_LIGHT_AMBIENT, d.ambient, 1);
    for (uint32_t i = 0; i < d.dirCount; ++i) {
        float dir[4];
        memcpy(dir, LightWords(context, d.dirs[i], 1), 12);
        dir[3] = 0;
        SetBuiltin(context, C_DIR_DIR0 + i, dir, 1);
        SetBuiltin(context, C_DIR_DIFFUSE0 + i, LightWords(context, d.dirs[i], 4), 1);
    }
    for (uint32_t k = 0; k < d.pointCount; ++k) {
        const uint32_t* slot = context->lights[d.points[k]];
        float pos[4], diffuse[4];
        memcpy(pos, LightWords(context, d.points[k], 1), 12);
        // The fourth components carry the light's extra values: the reciprocal of word 12 beside
        // the position, and word 13 beside the diffuse colour in place of its alpha.
        pos[3] = 1 / FloatOf(slot[12]);
        memcpy(diffuse, LightWords(context, d.points[k], 4), 12);
        diffuse[3] = FloatOf(slot[13]);
        SetBuiltin(context, C_PT_POS0 + k, pos, 1);
        SetBuiltin(context, C_PT_DIFFUSE0 + k, diffuse, 1);
    }
    // Constants persist between draws, so without this a shader that reads the first directional
    // light would still see the one from an earlier item.
    if (d.dirCount == 0) {
        SetBuiltin(context, C_DIR_DIR0, ZERO4, 1);
        SetBuiltin(context, C_DIR_DIFFUSE0, ZERO4, 1);
    }
}

// Sets the write mask, the texture factor and the model colour constant. The first two are
// compared with the cached values and sent on a change. A group with neither factor flag leaves
// the texture factor as it was.
void SetColorAndFactor(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& d = context->draw;
    uint32_t passFlags = d.passInfo.passFlags;
    // PASS_COLOR_WRITE_OFF wins over PASS_ALPHA_WRITE_ONLY when a pass has both.
    uint32_t writes = (passFlags & PASS_COLOR_WRITE_OFF)    ? 0
                      : (passFlags & PASS_ALPHA_WRITE_ONLY) ? D3D9_COLORWRITE_ALPHA
                                                            : D3D9_COLORWRITE_ALL;
    if (writes != d.colorWrite) {
        SetRs(context, D3D9_RS_COLORWRITEENABLE, writes);
        d.colorWrite = writes;
    }
    uint32_t groupFlags = entry.group ? DdiGetU32(entry.group, 12) : 0;
    uint32_t color = DdiGetU32(entry.item, DDI_ITEM_COLOR);
    if (groupFlags & GROUP_FACTOR_ZERO) {
        if (d.textureFactor != 0) {
            SetRs(context, D3D9_RS_TEXTUREFACTOR, 0);
            d.textureFactor = 0;
        }
    } else if ((groupFlags & GROUP_FACTOR_MODEL_COLOR) && color != d.textureFactor) {
        SetRs(context, D3D9_RS_TEXTUREFACTOR, color);
        d.textureFactor = color;
    }
    // The packed colour has alpha in the top byte, then red, green and blue; the constant is in
    // red, green, blue, alpha order. So 0x80FF0000 becomes 1, 0, 0, 0.502.
    float model[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                      (color & 0xFF) / 255.0f, (color >> 24) / 255.0f};
    SetBuiltin(context, C_MODEL_COLOR, model, 1);
}

// Compares the item's flags with those last applied and touches a render state if its own bit
// changed. With haze off the fog bit is forced on, so switching haze on or off shows up as a
// change at the next item.
void SetFogAndMultisample(DxContext* context, uint32_t drawFlags) {
    DxDrawState& d = context->draw;
    uint32_t f = drawFlags | (context->hazeOn ? 0 : DRAW_NO_FOG);
    if (f == d.itemFlags)
        return;
    uint32_t changed = f ^ d.itemFlags;
    // Stores the whole word, including bits not handled here, so that an item with equal flags can
    // return at once.
    d.itemFlags = f;
    if (changed & DRAW_NO_FOG)
        SetRs(context, D3D9_RS_FOGENABLE, !(f & DRAW_NO_FOG));
    if ((changed & DRAW_NO_MULTISAMPLE) && context->multisampleType != 0)
        SetRs(context, D3D9_RS_MULTISAMPLEANTIALIAS, !(f & DRAW_NO_MULTISAMPLE));
}

// Applies the outcome of IDxDrawDepthRule and the depth bias, sending the states that differ from
// the cache.
void SetDepth(DxContext* context, uint32_t groupFlags, uint32_t drawFlags) {
    DxDrawState& d = context->draw;
    DxDepthStates depth = IDxDrawDepthRule(context->depthDisabled != 0, groupFlags, drawFlags,
                                           d.pass, d.passInfo.passFlags);
    uint32_t func = depth.func, write = depth.write, test = depth.test;
    if (func != d.depthFunc) {
        SetRs(context, D3D9_RS_ZFUNC, func);
        d.depthFunc = func;
    }
    if (write != d.depthWrite) {
        SetRs(context, D3D9_RS_ZWRITEENABLE, write);
        d.depthWrite = write;
    }
    if (test != d.depthTest) {
        SetRs(context, D3D9_RS_ZENABLE, test);
        d.depthTest = test;
    }
    // Pulls each later pass one 16-bit depth step nearer than the pass before: pass 2 gets
    // -2/65535, about -0.0000305. The first pass has no bias, and neither do groups without the
    // flag.
    float bias =
        d.pass != 0 && (groupFlags & GROUP_DEPTH_BIAS) ? -static_cast<float>(d.pass) / 65535 : 0.0f;
    if (BitsOf(bias) != BitsOf(d.depthBias)) {
        SetRs(context, D3D9_RS_DEPTHBIAS, BitsOf(bias));
        d.depthBias = bias;
    }
}

// The frustum's matrices, with the user clip plane folded into the projection where the
// adapter clips through it.
void SelectFrustum(DxContext* context, uint32_t frustum) {
    DxDrawState& d = context->draw;
    // Items often share a frustum, so its matrices are fetched when the id changes. EndBatch
    // invalidates the id, which makes the next batch fetch them again even for the same frustum.
    if (frustum == d.frustum)
        return;
    d.frustum = frustum;
    float eye[3] = {};
    // Identity and a zero eye position stand in when the core offers no callback.
    memcpy(d.view, IDENTITY, sizeof d.view);
    memcpy(d.projection, IDENTITY, sizeof d.projection);
    if (const auto get = IDxDdiGetCallbacks()->frustumGetMatrices)
        get(frustum, d.view, d.projection, eye);
    d.eye[0] = eye[0];
    d.eye[1] = eye[1];
    d.eye[2] = eye[2];
    d.eye[3] = 1;
    float viewProj[16], inverse[16], clip[16];
    IDxMatrixMultiply(d.view, d.projection, viewProj);
    if (context->clipPlanes != 0) {
        // Planes transform by the inverse transpose of the matrix that transforms points, so this
        // is what carries a plane into clip space.
        IDxMatrixInverse(viewProj, inverse);
        IDxMatrixTranspose(inverse, clip);
    }
    if (context->clipPlanes != 0 && (context->adapter.compatFlags & DX_COMPAT_PROJECT_CLIP)) {
        ASSERTMSG(context->clipPlanes == 1, "context->clipPlanes == 1");
        const float* p = context->planes[0];
        float c[4], fold[16], projection[16];
        // The plane moved into clip space: its dot product with a clip-space point is zero on the
        // plane and positive on the kept side.
        for (int j = 0; j < 4; ++j)
            c[j] = p[0] * clip[j] + p[1] * clip[4 + j] + p[2] * clip[8 + j] + p[3] * clip[12 + j];
        memcpy(fold, IDENTITY, sizeof fold);
        // Replaces the third column of an identity matrix, so x, y and w pass through while z
        // becomes the point's distance term from the plane. Direct3D clips at z below 0, which
        // makes the near plane cut along the user plane.
        for (int i = 0; i < 4; ++i)
            fold[4 * i + 2] = c[i];
        IDxMatrixMultiply(d.projection, fold, projection);
        memcpy(d.projection, projection, sizeof projection);
        // The product must be formed again because the projection has just changed; the copy
        // stored below would otherwise lack the plane.
        IDxMatrixMultiply(d.view, d.projection, viewProj);
    } else if (context->clipPlanes != 0 && context->clipFrustum != frustum) {
        IDxClipPlanesSetFrustum(context, clip, frustum);
    }
    memcpy(d.viewProj, viewProj, sizeof viewProj);
}

// Uploads the frustum, world and bone matrices and the camera position. SelectFrustum runs first
// because the products below use its view and its possibly folded projection.
void SetTransforms(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& d = context->draw;
    SelectFrustum(context, DdiGetU32(entry.item, DDI_ITEM_FRUSTUM));
    SetMatrix(context, C_VIEW, d.view);
    SetMatrix(context, C_PROJECTION, d.projection);
    SetMatrix(context, C_VIEWPROJ, d.viewProj);
    float world[16];
    memcpy(world, IDENTITY, sizeof world);
    // Vertices transformed in software need no model matrix, so world stays identity and no bones
    // are fetched or sent.
    if (!entry.softwareTransformed) {
        uint32_t count = 0;
        const float(*bones)[16] = nullptr;
        if (const auto get = IDxDdiGetCallbacks()->modelGetSubmodelData)
            get(DdiGetU32(entry.item, DDI_ITEM_MODEL), DdiGetU32(entry.item, DDI_ITEM_SUBMODEL),
                &count, &bones);
        ASSERTMSG(count != 0 && bones != nullptr, "groupCount");
        // The core hands each group matrix in device layout (row vectors, the translation in
        // the fourth row): the world matrix is the first as it stands, the palette takes the
        // three rows of each one's transpose. Reading them as 3 x 4 rows dropped every model's
        // translation.
        uint32_t word = d.builtin[C_BONES];
        if (word != DX_REGISTER_NONE) {
            // Twelve floats for each bone. Bone 1's x translation, bones[1][12], goes to rows[15],
            // the end of that bone's first row.
            std::vector<float> rows(size_t{count} * 12);
            for (uint32_t b = 0; b < count; ++b)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        rows[size_t{b} * 12 + size_t(4 * r + c)] = bones[b][4 * c + r];
            IDxSetVertexConstants(context, word & 0xFFFF, 3 * count, rows.data());
        }
        memcpy(world, bones[0], sizeof world);
        // Forces the last column to 0, 0, 0, 1, so the products below work on an affine matrix
        // whatever the fourth column held.
        world[3] = world[7] = world[11] = 0;
        world[15] = 1;
    }
    float worldView[16], worldViewProj[16];
    IDxMatrixMultiply(world, d.view, worldView);
    IDxMatrixMultiply(worldView, d.projection, worldViewProj);
    SetBuiltin(context, C_CAMERA, d.eye, 1);
    SetMatrix(context, C_WORLD, world);
    SetMatrix(context, C_WORLDVIEW, worldView);
    SetMatrix(context, C_WORLDVIEWPROJ, worldViewProj);
}

// Finds the four floats for a pixel constant. The result points into lasting state or into
// scratch, so the caller must use it while scratch is alive. Null means the id is a built-in with
// no pixel value here, and its register is left alone.
const float* PixelValue(DxContext* context, const DxDrawEntry& entry, uint32_t id, float* scratch) {
    DxDrawState& d = context->draw;
    uint32_t drawFlags = DdiGetU32(entry.item, DDI_ITEM_FLAGS);
    switch (id) {
    case C_LIGHT_AMBIENT:
        return d.ambient;
    case C_DIR_DIFFUSE0:
        if (d.dirCount == 0 || (drawFlags & DRAW_NO_DIRECTIONAL))
            return ZERO4;
        return LightWords(context, d.dirs[0], 4);
    case C_DIR_DIR0:
        if (d.dirCount == 0)
            return ZERO4;
        memcpy(scratch, LightWords(context, d.dirs[0], 1), 12);
        scratch[3] = 0;
        return scratch;
    case C_MODEL_COLOR: {
        uint32_t color = DdiGetU32(entry.item, DDI_ITEM_COLOR);
        scratch[0] = ((color >> 16) & 0xFF) / 255.0f;
        scratch[1] = ((color >> 8) & 0xFF) / 255.0f;
        scratch[2] = (color & 0xFF) / 255.0f;
        scratch[3] = (color >> 24) / 255.0f;
        return scratch;
    }
    case C_HAZE_COLOR:
        return context->hazeColor;
    default:
        break;
    }
    if (id < DX_CONST_NOT_BUILTIN)
        return nullptr;
    // Ids from DX_CONST_NOT_BUILTIN up are numbered from zero for the lookup. The item's own
    // override comes first, then the device-wide table, then zeros.
    uint32_t n = id - DX_CONST_NOT_BUILTIN;
    const std::vector<DxConstOverride>& o = TheDrawList().overrides;
    // A binary search, so the item's parameters must arrive in ascending id order; ReadOverrides
    // keeps the order it finds.
    auto found = std::lower_bound(o.begin(), o.end(), n,
                                  [](const DxConstOverride& v, uint32_t k) { return v.id < k; });
    if (found != o.end() && found->id == n)
        return found->value;
    uint32_t count = 0;
    const float* values = nullptr;
    if (const auto get = IDxDdiGetCallbacks()->deviceGetConstants)
        get(context->deviceId, &count, &values);
    if (values != nullptr && n < count)
        return values + 4 * size_t{n};
    return ZERO4;
}

// The binding is a flat list of pairs, a constant id followed by a word with the register in its
// low 16 bits. An unpaired last value is ignored. The caller must have checked that the binding
// isn't null.
void SetPixelConstants(DxContext* context, const DxDrawEntry& entry) {
    const std::vector<uint32_t>& list = *context->draw.passInfo.pixelBinding;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        float scratch[4];
        if (const float* value = PixelValue(context, entry, list[i], scratch))
            IDxSetPixelConstant(context, list[i + 1] & 0xFFFF, value);
    }
}

void SetTexCoordTransforms(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& d = context->draw;
    uint32_t count = d.passInfo.texCoordCount;
    ASSERTMSG(count <= DX_SHADER_COORDS, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    uint32_t flags3d[DX_SHADER_COORDS];
    // Bit 16 of a source code tells the core whether that coordinate set is three-dimensional.
    for (uint32_t i = 0; i < count; ++i)
        flags3d[i] = (d.passInfo.texCoordSources[i] >> 16) & 1;
    // The model's matrices are named by the stages' transform ids; a source code names a
    // coordinate set or generator, which is no matrix of the model.
    const float(*matrices)[16] = nullptr;
    if (const auto get = IDxDdiGetCallbacks()->modelGetTransformsEx)
        get(DdiGetU32(entry.item, DDI_ITEM_MODEL), count, d.passInfo.transformIds, flags3d,
            &matrices);
    if (matrices == nullptr)
        return;
    // Matrices are indexed by coordinate, not by transform id: coordinate 2 uses matrices[2] and
    // goes to built-in id 41. Coordinates without a source or a transform are skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (d.passInfo.texCoordSources[i] != DDI_INVALID_ID &&
            d.passInfo.transformIds[i] != DDI_INVALID_ID)
            SetMatrix(context, C_TEXTRANS0 + i, matrices[i]);
}

// Sends the 2 x 2 bump matrices through texture stage states instead of shader constants. The
// asserts require each element to lie within -1 to 1.
void SetBumpMatrices(DxContext* context, const DxDrawEntry& entry) {
    DxDrawState& d = context->draw;
    const float(*matrices)[4] = nullptr;
    if (const auto get = IDxDdiGetCallbacks()->modelGetTransforms)
        get(DdiGetU32(entry.item, DDI_ITEM_MODEL), d.passInfo.texCoordCount,
            d.passInfo.transformIds, &matrices);
    if (matrices == nullptr)
        return;
    for (uint32_t j = 0; j < d.passInfo.texCoordCount; ++j) {
        uint32_t source = d.passInfo.transformIds[j]; // 0x100: the bump stage's transform
        if (source == DDI_INVALID_ID || !(source & 0x100))
            continue;
        const float* m = matrices[j];
        ASSERTMSG(BitsOf(m[0]) != 0xFFFFFFFF,
                  "*(const dword *)&perturbMatrix[coord][0][0] != (dword)-1");
        ASSERTMSG(std::fabs(m[0]) <= 1.0f, "fabs(perturbMatrix[coord][0][0]) <= 1.0f");
        ASSERTMSG(std::fabs(m[1]) <= 1.0f, "fabs(perturbMatrix[coord][0][1]) <= 1.0f");
        ASSERTMSG(std::fabs(m[2]) <= 1.0f, "fabs(perturbMatrix[coord][1][0]) <= 1.0f");
        ASSERTMSG(std::fabs(m[3]) <= 1.0f, "fabs(perturbMatrix[coord][1][1]) <= 1.0f");
        for (uint32_t e = 0; e < 4; ++e)
            DxCheckResult(
                context->device->SetTextureStageState(j, D3D9_TSS_BUMPENVMAT00 + e, BitsOf(m[e])));
    }
}

// Unpacks the item's parameters from 20-byte records: a 32-bit id at offset 0 and four floats from
// offset 4. The list is cleared before the null check, so an item without parameters doesn't keep
// those of the item before.
void ReadOverrides(const DdiCommand* item) {
    std::vector<DxConstOverride>& o = TheDrawList().overrides;
    o.clear();
    auto* bytes = static_cast<const uint8_t*>(DdiGetPtr(item, DDI_ITEM_PARAMS));
    uint32_t count = DdiGetU32(item, DDI_ITEM_PARAM_COUNT);
    if (bytes == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i, bytes += 20) {
        DxConstOverride v;
        v.id = LoadU32(bytes);
        for (int c = 0; c < 4; ++c)
            v.value[c] = LoadF32(bytes + 4 + 4 * c);
        o.push_back(v);
    }
}

// Issues the call for one entry as a triangle list, indexed if it has an index buffer.
void Draw(DxContext* context, const DxDrawEntry& entry) {
    DxBufferAlloc* vertices = entry.vertices;
    IDxBufferSelectVertices(context, vertices);
    uint32_t firstVertex = 0, vertexCount = 0, result;
    IDxBufferRange(vertices, &firstVertex, &vertexCount);
    if (entry.indices != nullptr) {
        IDxBufferSelectIndices(context, entry.indices);
        uint32_t firstIndex = 0, indexCount = 0;
        IDxBufferRange(entry.indices, &firstIndex, &indexCount);
        // The first vertex is passed as the base added to each index, so indices count from the
        // item's own first vertex wherever it lies in the buffer. 36 indices make 12 triangles.
        result = context->device->DrawIndexedPrimitive(
            D3D9_PT_TRIANGLELIST, static_cast<int32_t>(firstVertex), 0, entry.vertexCount,
            firstIndex, indexCount / 3);
    } else {
        result = context->device->DrawPrimitive(D3D9_PT_TRIANGLELIST, firstVertex,
                                                entry.vertexCount / 3);
    }
    // Other failures are passed over here. This one sets resetNeeded, at which Walk stops and
    // IDxDrawBatch returns DDI_ERR_DRIVER.
    if (result == D3D9_ERR_DRIVERINTERNALERROR)
        context->resetNeeded = 1;
    TheDrawList().drawCalls++;
}

// Sets up and draws one entry for the current pass. Walk calls it when BeginPass has succeeded, so
// passInfo is filled and the entry's group isn't null.
void DrawEntry(DxContext* context, const DxDrawEntry& entry, bool shaderChanged) {
    DxDrawState& d = context->draw;
    if (shaderChanged || entry.material != d.material || d.pass != d.materialPass)
        SetupMaterial(context, entry);
    uint32_t fvf = IDxBufferFvf(entry.vertices);
    uint32_t drawFlags = DdiGetU32(entry.item, DDI_ITEM_FLAGS);
    uint32_t groupFlags = DdiGetU32(entry.group, 12);
    // Lights and overrides must be ready before IDxShaderSelect, which takes both. The constant
    // uploads must come after it, because they look up their registers in d.builtin.
    SelectLights(context, entry, fvf);
    ReadOverrides(entry.item);
    const std::vector<DxConstOverride>& o = TheDrawList().overrides;
    if (!IDxShaderSelect(context, DdiGetU32(entry.group, 8), drawFlags, d.pass, fvf, d.dirCount,
                         d.pointCount, o.data(), static_cast<uint32_t>(o.size()), d.builtin))
        return;
    // An unlit group leaves the light constants as they are.
    if (groupFlags & DX_GROUP_LIT)
        SetLightConstants(context);
    SetColorAndFactor(context, entry);
    SetFogAndMultisample(context, drawFlags);
    SetDepth(context, groupFlags, drawFlags);
    SetBuiltin(context, C_HAZE_COLOR, context->hazeColor, 1);
    SetBuiltin(context, C_HAZE_HEIGHT, context->haze2Range, 1);
    SetBuiltin(context, C_HAZE_PARAMS, context->hazeRange, 1);
    SetTransforms(context, entry);
    if (d.passInfo.pixelBinding != nullptr)
        SetPixelConstants(context, entry);
    // The remainder is taken in integers, before the value is narrowed to float, so the fraction
    // stays precise. File time counts 100-nanosecond units: a remainder of 50000000 gives 5.0
    // seconds.
    float t = static_cast<float>(static_cast<double>(TimeGetFileTime() % TIME_PERIOD) / 1e7);
    float time[4] = {t, t, t, t};
    SetBuiltin(context, C_TIME, time, 1);
    if (d.passInfo.passFlags & PASS_COORD_TRANSFORMS)
        SetTexCoordTransforms(context, entry);
    if (d.passInfo.passFlags & PASS_BUMP_MATRICES)
        SetBumpMatrices(context, entry);
    Draw(context, entry);
}

// Starts the current pass of the run's shader; false when there is none to draw.
bool BeginPass(DxContext* context, bool* complete) {
    DxDrawState& d = context->draw;
    uint32_t shaderId = DdiGetU32(d.shader, 8);
    uint32_t last = 1;
    // Cleared so that nothing from the previous pass or shader survives where the new one sets no
    // value.
    d.passInfo = DxPassBegin{};
    if (shaderId == DDI_INVALID_ID ||
        !IDxShaderBeginPass(&context->shader, shaderId, d.pass, &d.passInfo, &last))
        return false;
    *complete = last != 0;
    return true;
}

// Draws a whole run of entries once per pass instead of finishing each entry in turn. With entries
// 0 and 1 in a two-pass group the order is 0 and 1 in pass 0, then 0 and 1 in pass 1. The run ends
// where the group pointer changes, so two equal but separate group records make two runs.
void Walk(DxContext* context, int32_t head) {
    DxDrawState& d = context->draw;
    const std::vector<DxDrawEntry>& entries = TheDrawList().entries;
    int32_t s = head, runFirst = -1;
    bool complete = true;
    while (!context->devLost) {
        // Past the end of the list e is null. That counts as a change, so the last run still gets
        // its remaining passes before the loop ends.
        const DxDrawEntry* e = s >= 0 ? &entries[static_cast<size_t>(s)] : nullptr;
        d.item = e ? e->item : nullptr;
        bool changed = e == nullptr || e->group == nullptr || e->group != d.shader;
        if (changed) {
            if (complete) {
                if (e == nullptr)
                    break;
                d.shader = e->group;
                d.pass = 0;
                runFirst = s;
            } else {
                // Passes remain, so the walk goes back to the run's first entry. The entry that
                // ended the run is met again after the last pass.
                s = runFirst;
                e = &entries[static_cast<size_t>(s)];
                d.pass++;
                d.item = e->item;
            }
            // A run without a group or a usable pass is given up. Clearing d.shader makes the next
            // entry count as a change, and complete has to be true so that it starts a new run
            // instead of rewinding this one.
            if (d.shader == nullptr || !BeginPass(context, &complete)) {
                complete = true;
                d.shader = nullptr;
                s = e->next;
                if (context->resetNeeded)
                    break;
                continue;
            }
        }
        // An entry without vertices is passed over but still keeps its place in the run.
        if (e->vertices != nullptr)
            DrawEntry(context, *e, changed);
        s = e->next;
        if (context->resetNeeded)
            break;
    }
}

// Unbinds streams, indices, textures and shaders, then clears the cached selections to match. A
// stale entry would let the next batch take something as bound that the device no longer has.
void EndBatch(DxContext* context) {
    CD3d9Device* device = context->device;
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    context->drawInBatch = 0;
    IDxTextureUnbindAll(context);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    context->pixelShaderSet = 0;
    context->shader.currentVertexShader = nullptr;
    DxDrawState& d = context->draw;
    d.material = nullptr;
    d.shader = nullptr;
    d.frustum = DDI_INVALID_ID;
    context->selected.vertexBuffer = nullptr;
    context->selected.indexBuffer = nullptr;
    context->selected.stride = 0;
}

} // namespace

DxDepthStates IDxDrawDepthRule(bool depthDisabled, uint32_t groupFlags, uint32_t drawFlags,
                               uint32_t pass, uint32_t passFlags) {
    // The result for a plain first pass: draw where nearer or equal, write depth, test on.
    DxDepthStates s{D3D9_CMP_LESSEQUAL, 1, 1};
    // The test stays enabled with ALWAYS, so pixels pass whatever the buffer holds, and nothing is
    // written.
    if (depthDisabled) {
        s.func = D3D9_CMP_ALWAYS;
        s.write = 0;
    } else {
        // Later passes redraw the same triangles and compare with EQUAL, so they touch just the
        // pixels where the first pass's surface is in front. Either flag loosens this to
        // LESSEQUAL.
        bool lessEqual =
            pass == 0 || (passFlags & PASS_DEPTH_LESSEQUAL) || (drawFlags & DRAW_DEPTH_LESSEQUAL);
        s.func = lessEqual ? D3D9_CMP_LESSEQUAL : D3D9_CMP_EQUAL;
        // 0x4000000 drops depth writes unless 0x400000 keeps them for unsorted items.
        bool keptUnsorted = (groupFlags & 0x400000) && !(drawFlags & DX_DRAW_SORTED);
        // Group flags of 0x4400000 keep depth writes for an unsorted item and drop them for a
        // sorted one. Adding 0x800000 drops them for both.
        if ((groupFlags & 0x3800000) || ((groupFlags & 0x4000000) && !keptUnsorted))
            s.write = 0;
    }
    if ((groupFlags & GROUP_DEPTH_WRITE_OFF) || (passFlags & PASS_DEPTH_WRITE_OFF))
        s.write = 0;
    if ((groupFlags & GROUP_DEPTH_TEST_OFF) || (passFlags & PASS_DEPTH_TEST_OFF))
        s.test = 0;
    // Comes last so that it overrides the function chosen above, even ALWAYS.
    if (drawFlags & DRAW_DEPTH_EQUAL)
        s.func = D3D9_CMP_EQUAL;
    return s;
}

// Walks the batch's records, builds a buffer for each draw item and returns the index of the first
// entry in draw order, or -1 for none. Items with the same key are grouped by format: formats A,
// B, A under one key, then B under the next, are drawn as items 0, 2, 1, 3.
int32_t IDxDrawParse(DxContext* context, const DdiCommand* batch) {
    DrawList& list = TheDrawList();
    list.entries.clear();
    list.head = list.tail = -1;
    for (Chain& chain : list.chains)
        chain = Chain{};
    // Offsets count from the start of the batch: the first record follows the batch header and the
    // word at 12 gives the end.
    uint32_t end = DdiGetU32(batch, 12), p = DdiGetBytes(batch), sortKey = 0;
    const DdiCommand* group = nullptr;
    const DdiCommand* material = nullptr;
    while (p < end) {
        const DdiCommand* record = DdiAdvance(batch, p);
        uint32_t bytes = DdiGetBytes(record);
        // A record at least as long as its header guarantees that p moves forward, and one that
        // fits in what is left can't carry it past the end.
        ASSERTMSG(bytes >= DDI_HEADER_BYTES && bytes <= end - p, "curr != term");
        uint32_t type = DdiGetType(record);
        if (type == DDI_CMD_DRAW_GROUP || type == DDI_CMD_DRAW_MATERIAL) {
            // A group or material record draws nothing itself. It applies to the items after it
            // until another of its kind replaces it, so it can't be the last record.
            ASSERTMSG(p + bytes < end, "curr != term");
            (type == DDI_CMD_DRAW_GROUP ? group : material) = record;
            p += bytes;
            continue;
        }
        ASSERTMSG(type == DDI_CMD_DRAW_DYNASET || type == DDI_CMD_DRAW_GEOSET,
                  "No valid case for switch variable 'curr->type'");
        ASSERTMSG(bytes >= DDI_DRAW_ITEM_BYTES, "curr->bytes >= sizeof(DdiDrawItem)");
        uint32_t key = DdiGetU32(record, DDI_ITEM_SEQUENCE);
        // The sequence key fixes the order between items, so the chains are emptied before an item
        // with a new key is added. A first key other than 0 flushes empty chains, which does
        // nothing.
        if (key != sortKey) {
            Flush(list);
            sortKey = key;
        }
        DxBufferBuild build;
        if (type == DDI_CMD_DRAW_GEOSET)
            IDxBufferBuildGeoset(context, group ? DdiGetU32(group, 12) : 0, record, &build);
        else
            IDxBufferBuildDynaset(context, record, &build);
        auto index = static_cast<int32_t>(list.entries.size());
        list.entries.push_back({record, material, group, build.softwareTransformed, build.vertices,
                                build.indices, build.vertexCount, -1});
        AddToChain(list, index, build.fvf);
        p += bytes;
    }
    Flush(list);
    if (list.tail >= 0)
        list.entries[static_cast<size_t>(list.tail)].next = -1;
    return list.head;
}

// Start of the array that IDxDrawParse's head and the entries' next fields index. The pointer
// holds until the next parse, which clears and refills the vector.
const DxDrawEntry* IDxDrawList() {
    return TheDrawList().entries.data();
}

// Runs one batch from scene start to counters. The scene is begun and the lost state checked
// before any state is sent, and a batch without draw items returns DDI_OK without reaching the
// walk.
DdiResult IDxDrawBatch(DxContext* context, const DdiCommand* batch) {
    ASSERTMSG(context->device != nullptr, "context->device");
    if (DdiResult result = IDxDeviceBeginScene(context))
        return result;
    if (context->devLost)
        return DDI_ERR_LOST;
    uint32_t ambient = DdiGetU32(batch, 8);
    if (ambient != context->draw.ambientColor) {
        context->draw.ambientColor = ambient;
        SetRs(context, D3D9_RS_AMBIENT, ambient);
    }
    DrawList& list = TheDrawList();
    list.drawCalls = list.materials = list.materialPasses = 0;
    int32_t head = IDxDrawParse(context, batch);
    if (head < 0)
        return DDI_OK;
    // Checked after parsing, which already builds the buffers, so no drawing starts on a device
    // that needs a reset.
    if (context->resetNeeded)
        return DDI_ERR_DRIVER;
    context->drawInBatch = 1;
    Walk(context, head);
    EndBatch(context);
    if (const auto add = IDxDdiGetCallbacks()->perfAddCounter) {
        add(GR_COUNTER_DRAW_CALLS, static_cast<int32_t>(list.drawCalls));
        add(GR_COUNTER_MATERIALS, static_cast<int32_t>(list.materials));
        add(GR_COUNTER_MATERIAL_PASSES, static_cast<int32_t>(list.materialPasses));
    }
    return context->resetNeeded ? DDI_ERR_DRIVER : DDI_OK;
}

// Puts the cached draw state at the values assumed for a fresh device. It has to go with a real
// return of the device to its defaults, since otherwise the cache and the device disagree.
void IDxDrawResetState(DxContext* context) {
    DxDrawState& d = context->draw;
    d = DxDrawState{};
    d.eye[3] = 1;
    // No real write mask equals the invalid id, so the first draw sends its mask.
    d.colorWrite = DDI_INVALID_ID;
    d.textureFactor = DDI_INVALID_ID;
    // These three are taken as already in force, so a first draw that wants LESSEQUAL with test
    // and write on sends nothing.
    d.depthFunc = D3D9_CMP_LESSEQUAL;
    d.depthWrite = 1;
    d.depthTest = 1;
    d.frustum = DDI_INVALID_ID;
    // Direct3D starts with fog off: taken as applied with fog on, the first hazed item would
    // never turn it on.
    d.itemFlags = DRAW_NO_FOG;
    std::fill(std::begin(d.dirs), std::end(d.dirs), DDI_INVALID_ID);
    std::fill(std::begin(d.points), std::end(d.points), DDI_INVALID_ID);
    // With no register assigned, SetBuiltin does nothing until a shader has been selected.
    std::fill(std::begin(d.builtin), std::end(d.builtin), DX_REGISTER_NONE);
    context->shader.currentFormat = 0;
}

void IDxDrawForgetVertexFormat(DxContext* context) {
    context->shader.currentFormat = 0;
}

// Uploads a run of vertex constants unless the cache shows the registers already hold it. The
// range test subtracts instead of adding, so a huge row count can't wrap round and pass.
void IDxSetVertexConstants(DxContext* context, uint32_t reg, uint32_t rows, const float* values) {
    // Registers come from program data: a run leaving the register file is not written.
    if (rows == 0 || reg >= DX_SHADER_REGISTERS || rows > DX_SHADER_REGISTERS - reg)
        return;
    float(*cache)[4] = context->shader.constants;
    size_t bytes = size_t{rows} * 4 * sizeof(float);
    // A run that reaches past DX_VS_CACHED is sent whether or not it changed. The comparison is by
    // bytes, so 0.0 and -0.0 count as different.
    if (reg + rows <= DX_VS_CACHED && memcmp(cache[reg], values, bytes) == 0)
        return;
    memcpy(cache[reg], values, bytes);
    DxCheckResult(context->device->SetVertexShaderConstantF(reg, values, rows));
}

void IDxSetPixelConstant(DxContext* context, uint32_t reg, const float* value) {
    if (reg < DX_PS_CACHED) {
        if (memcmp(context->psConstants[reg], value, 4 * sizeof(float)) == 0)
            return;
        memcpy(context->psConstants[reg], value, 4 * sizeof(float));
    }
    // The device's pixel registers end at c31; program data may name any.
    if (reg < 32)
        DxCheckResult(context->device->SetPixelShaderConstantF(reg, value, 1));
}

// Row-major product for row vectors, so a is applied before b: view times projection takes world
// space to clip space. The local result lets out be the same array as a or b.
void IDxMatrixMultiply(const float* a, const float* b, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                           a[4 * i + 3] * b[12 + j];
    memcpy(out, r, sizeof r);
}

void IDxMatrixTranspose(const float* m, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * j + i] = m[4 * i + j];
    memcpy(out, r, sizeof r);
}

// Inverts by cofactors divided by the determinant. For a diagonal of 2, 4, 5, 1, s0 is 8 and c5 is
// 5, so det is 40 and r[0] is 4 * 5 / 40 = 0.5.
void IDxMatrixInverse(const float* m, float* out) {
    // Cofactors of the 2 x 2 minors of the upper and lower row pairs.
    float s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3], s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3], s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11], c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10], c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10], c0 = m[8] * m[13] - m[12] * m[9];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // A near-singular matrix gives all zeros, the caller's one sign of failure. The limit is
    // absolute: a uniform scale of 0.002 has a determinant of 8e-9 and counts as singular.
    if (std::fabs(det) <= 1e-8f) {
        memset(out, 0, 16 * sizeof(float));
        return;
    }
    float k = 1 / det, r[16];
    r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * k;
    r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * k;
    r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * k;
    r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * k;
    r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * k;
    r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * k;
    r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * k;
    r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * k;
    r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * k;
    r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * k;
    r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * k;
    r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * k;
    r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * k;
    r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * k;
    r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * k;
    r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * k;
    memcpy(out, r, sizeof r);
}
