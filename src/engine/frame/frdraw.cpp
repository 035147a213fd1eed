/*
 * Supplies the table of drawing operations that frames call, each carried out by the graphics core
 * on one current device. Models are made from meshes, flat colour quads or text, and bound to a
 * clip rectangle and origin through frustum snapshots that are shared until EndFrame empties their
 * table. Flat colour materials live longer, until the device is set again. Without a device most
 * operations do nothing or return null. Replacing the table or the device first flushes pooled
 * text, then makes frames forget their bindings, because kept objects depend on both.
 */
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// The handle is borrowed: it is neither duplicated nor closed here. Its owner has to call
// FrameDrawSetDevice with null before closing the device.
HandleRec*& Device() {
    static HandleRec* s_device = nullptr;
    return s_device;
}

void DeviceUpdate() {
    if (Device())
        GrDeviceUpdate(Device());
}

void DeviceClear() {
    if (!Device())
        return;
    uint32_t zero = 0;
    // Just the depth buffer is cleared, so colours already drawn stay.
    GrDeviceClear(Device(), GR_CLEAR_DEPTH, &zero);
}

void SetViewport(const float viewport[4]) {
    if (Device())
        GrDeviceSetViewport(Device(), viewport);
}

constexpr uint32_t FRAME_MODEL_TAG = 0x66726D65;
constexpr uint32_t FRAME_MODEL_LAYER = 6;
constexpr uint32_t FRAME_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t FRAME_RENDER_MASK = 1;
constexpr uint32_t COLOR_TEXOP = 7;
constexpr uint32_t COLOR_LAYER_FLAGS = 0x12;
// The projection tests build their reference with the same depth, so the two values have to agree.
constexpr float ORTHO_DEPTH = 1;

void RenderModels(uint32_t count, const HFrameModel* models) {
    if (Device() && count)
        GrDeviceRenderModels(Device(), count, models, FRAME_RENDER_MASK);
}

// Builds a one-part model, or gives null if the material is missing, there are no vertices or a
// creation fails. Null from Material or ColorMaterial can thus be passed straight in. The material
// stays the caller's, and the returned handle is the caller's to release.
HFrameModel Mesh(uint32_t vertexCount, const FrameVertex* vertices, uint32_t indexCount,
                 const uint16_t* indices, HandleRec* material) {
    if (!material || !vertexCount)
        return nullptr;
    std::vector<float> data;
    data.reserve(vertexCount * 5);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        // Five floats a vertex, in the order the format flags below declare: position with z = 0,
        // then texture coordinates. Four vertices give 20 floats.
        const float vertex[5] = {vertices[i].x, vertices[i].y, 0, vertices[i].u, vertices[i].v};
        data.insert(data.end(), vertex, vertex + 5);
    }
    HandleRec* geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION | GR_FVF_TEXCOORD0, data.data(),
                                       indexCount, indices, 0);
    if (!geoset)
        return nullptr;
    HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // Closed whether or not the model was made, so a failure leaves no geoset behind.
    HandleClose(geoset);
    if (!model)
        return nullptr;
    GrModelSetDebugId(model, FRAME_MODEL_TAG);
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    // The model takes its world transform from the stack, where SetTranslation may have left an
    // offset. Without the reset a new mesh could start out shifted.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

HandleRec* Material(HandleRec* texture, uint32_t texOp, uint32_t layerFlags, uint32_t sortOrder) {
    if (!texture)
        return nullptr;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                            FRAME_MATERIAL_FLAGS, sortOrder);
}

HandleRec* ArtTexture(const char16_t* fileName) {
    return GrTextureCreateFromFile(fileName, 0x30);
}

// Repeats one row of texels over the whole height, so the row needs at least side entries. They
// may differ, which gives vertical stripes. The colour 0xFF102030 is stored as the bytes 30, 20,
// 10, FF.
HandleRec* SolidTexture(uint32_t side, const std::vector<uint32_t>& row) {
    std::vector<uint8_t> bytes(size_t(side) * side * 4);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* p = bytes.data() + 4 * (size_t(y) * side + x);
            for (uint32_t b = 0; b < 4; ++b)
                p[b] = uint8_t(row[x] >> (8 * b)); // B, G, R, A in memory
        }
    }
    uint8_t* levels[1] = {bytes.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{side, side}, 1, 0x30);
}

// Bit i of the mask decides column i, the lowest bit being the leftmost. A mask of 0x0F colours
// columns 0 to 3 and leaves the other 28 fully transparent.
HandleRec* DashTexture(uint32_t argb, uint32_t mask) {
    std::vector<uint32_t> row(32);
    for (uint32_t i = 0; i < 32; ++i)
        row[i] = (mask >> i) & 1 ? argb : 0;
    return SolidTexture(32, row);
}

// Declared ahead because EndFrame empties the table before the class is defined.
class PlaceFrustums;
PlaceFrustums& Frustums();
void ClearFrustums();

void EndFrame() {
    // Done with or without a device, so snapshots are not shared beyond the step they were made
    // in.
    ClearFrustums();
    if (Device())
        GrDeviceEndFrame(Device());
}

// Flat colours are few (one per layer and the backdrop): their materials are kept until the
// device is unbound, so a repaint makes no textures.
std::map<std::pair<uint32_t, uint32_t>, HandleRec*>& ColorMaterials() {
    static std::map<std::pair<uint32_t, uint32_t>, HandleRec*> s_materials;
    return s_materials;
}

HandleRec* ColorMaterial(uint32_t argb, uint32_t sortOrder) {
    // The reference points into the map, so the assignment below stores the result. A failed
    // creation leaves null there and is tried again on the next request. The map owns the handle,
    // and callers must not close it.
    HandleRec*& material = ColorMaterials()[{argb, sortOrder}];
    if (!material) {
        HandleRec* texture = SolidTexture(4, std::vector<uint32_t>(4, argb));
        material = Material(texture, COLOR_TEXOP, COLOR_LAYER_FLAGS, sortOrder);
        HandleCloseIfOpen(texture);
    }
    return material;
}

HFrameModel ColorQuad(const FrameRectF& rect, uint32_t argb, uint32_t sortOrder) {
    HandleRec* material = ColorMaterial(argb, sortOrder);
    FrameVertex vertices[4];
    // Two triangles that share the edge between vertices 1 and 2, matching the corner order of
    // FrameQuadVertices.
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    FrameQuadVertices(rect, {0, 0}, {1, 1}, vertices);
    return Mesh(4, vertices, 6, indices, material);
}

// Gives a second handle to the same model, and each handle needs its own Release.
HFrameModel Duplicate(HFrameModel model) {
    return model ? HandleDuplicate(model) : nullptr;
}

void Release(HFrameModel model) {
    if (model)
        HandleClose(model);
}

void SetOpacity(HFrameModel model, uint32_t alpha) {
    // Just the low eight bits count: 0x140 would be taken as 0x40.
    GrModelSetOpacity(model, uint8_t(alpha));
}

void Show(HFrameModel model, uint32_t shown) {
    GrModelShow(model, shown);
}

// The step's frustum snapshots by place (clip rectangle and view origin): every model bound to
// one place in a step shares one snapshot, however the binds of other places come between
// (a slot and the image inside it are bound apart). Emptied at the end of each step.
class PlaceFrustums {
public:
    IGrFrustum* Find(const FrameRectF& clip, FramePoint origin) {
        // Finds the place by linear probing and gives a borrowed snapshot, or null if there is
        // none to share. The generation is checked before the key because Clear leaves old entries
        // and m_last in place.
        const Key key = KeyOf(clip, origin);
        // A frame's models come one after another: try the place found last first.
        uint32_t i = m_table[m_last].generation == m_generation && m_table[m_last].key == key
                         ? m_last
                         : Hash(key);
        for (;; i = (i + 1) & (SLOTS - 1)) {
            const Entry& entry = m_table[i];
            // An entry from an older generation counts as empty and ends the search. Add leaves at
            // least half of the slots empty, so the loop comes to an end.
            if (entry.generation != m_generation)
                return nullptr;
            // A snapshot given occluders since is no longer the bare projection of its place.
            if (entry.key == key) {
                m_last = i;
                return entry.frustum->m_stamp == entry.stamp ? entry.frustum : nullptr;
            }
        }
    }

    // Keeps a reference of the snapshot for the rest of the step.
    void Add(const FrameRectF& clip, FramePoint origin, IGrFrustum* frustum) {
        // The limit is 512 places a step. It also keeps the probing here and in Find finite, since
        // both loops stop at an empty slot.
        if (m_used.size() >= SLOTS / 2)
            return; // a crowded table: later places build their own
        const Key key = KeyOf(clip, origin);
        uint32_t i = Hash(key);
        for (; m_table[i].generation == m_generation; i = (i + 1) & (SLOTS - 1)) {
            if (m_table[i].key == key)
                break;
        }
        Entry& entry = m_table[i];
        // The same place is found again when its snapshot was changed after being added. The old
        // reference is given back and the slot is reused; it is already in m_used, and listing it
        // twice would make Clear release it twice.
        if (entry.generation == m_generation)
            GrFrustumRelease(entry.frustum);
        else
            m_used.push_back(i);
        frustum->AddRef();
        entry = {key, frustum, frustum->m_stamp, m_generation};
    }

    // Raising the generation empties all 1024 slots at once, so just the used ones are visited, to
    // release their snapshots. The pointers left behind are not read again, since their generation
    // no longer matches.
    void Clear() {
        for (uint32_t i : m_used)
            GrFrustumRelease(m_table[i].frustum);
        m_used.clear();
        ++m_generation;
    }

private:
    static constexpr uint32_t SLOTS = 1024;
    // The place's six floats, bit for bit, compared as three words.
    struct Key {
        // Six floats of four bytes fill the three words exactly. Comparing bits keeps 0.0 and -0.0
        // apart, so a snapshot is shared just between places whose values are identical.
        uint64_t w[3] = {};
        bool operator==(const Key& o) const {
            return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2];
        }
    };
    struct Entry {
        Key key = {};
        IGrFrustum* frustum = nullptr;
        uint64_t stamp = 0;
        uint64_t generation = 0;
    };

    static Key KeyOf(const FrameRectF& clip, FramePoint origin) {
        const float values[6] = {clip.x1, clip.y1, clip.x2, clip.y2, origin.x, origin.y};
        Key key;
        std::memcpy(key.w, values, sizeof(values));
        return key;
    }

    static uint32_t Hash(const Key& key) {
        uint32_t h = 2166136261u;
        for (uint64_t pair : key.w) {
            h = (h ^ uint32_t(pair)) * 16777619u;
            h = (h ^ uint32_t(pair >> 32)) * 16777619u;
        }
        // Whole coordinates have zeros in their low bits, 10.0f being 0x41200000, and multiplying
        // carries differences upwards only. Without folding the high bits down, such places would
        // share the same low ten bits and land in one slot.
        return (h ^ (h >> 15)) & (SLOTS - 1);
    }

    std::vector<Entry> m_table = std::vector<Entry>(SLOTS);
    std::vector<uint32_t> m_used;
    // Starts at 1 while fresh entries hold 0, so a new table reads as empty.
    uint64_t m_generation = 1;
    uint32_t m_last = 0;
};

PlaceFrustums& Frustums() {
    static PlaceFrustums s_frustums;
    return s_frustums;
}

void ClearFrustums() {
    Frustums().Clear();
}

// The projections of the last clip rectangles bound, as the transform stack makes them, with
// the points every snapshot of them starts from.
struct ClipProjection {
    FrameRectF clip = {};
    GrMatrix projection = {};
    GrFrustumProjected projected = {};
};

// Keeps four clips and overwrites them in turn, so a fifth replaces the first. The reference holds
// until its entry is overwritten and should be used at once. The entries contain plain values, so
// a change of device leaves them usable.
const ClipProjection& ProjectionOf(const FrameRectF& clip) {
    static std::array<ClipProjection, 4> s_recent;
    static uint32_t s_count = 0;
    static uint32_t s_next = 0;
    for (uint32_t i = 0; i < s_count; ++i) {
        if (std::memcmp(&s_recent[i].clip, &clip, sizeof(FrameRectF)) == 0)
            return s_recent[i];
    }
    ClipProjection& made = s_recent[s_next];
    s_next = (s_next + 1) % s_recent.size();
    s_count = std::min<uint32_t>(s_count + 1, s_recent.size());
    // A miss leaves the new projection on the transform stack, whereas a hit does not touch it. An
    // empty clip keeps the identity set here.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    if (clip.x2 > clip.x1 && clip.y2 > clip.y1) {
        const float rect[4] = {clip.x1, clip.y1, clip.x2, clip.y2};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, ORTHO_DEPTH);
    }
    made.clip = clip;
    made.projection = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    // The inverse belongs to the projection now on the stack, so nothing may change that between
    // building the projection and this call.
    IGrFrustumProject(*IGrTransformGetInverseProjection(), &made.projected);
    return made;
}

// An orthographic projection of the clip rectangle, the view moved to the client corner.
void Bind(HFrameModel model, const FrameRectF& clip, FramePoint origin) {
    if (!Device())
        return; // a frustum snapshot needs a device; nothing is drawn without one anyway
    // A shared snapshot saves building the matrices and planes, and models of one place end up
    // with the same pointer.
    if (IGrFrustum* shared = Frustums().Find(clip, origin)) {
        GrModelSetFrustumSnapshot(model, shared);
        return;
    }
    const ClipProjection& projection = ProjectionOf(clip);
    // The view as the transform stack makes it: identity, then the translation.
    GrMatrix identity, view;
    GrMatrixIdentity(&identity);
    const float offset[3] = {origin.x, origin.y, 0};
    GrMatrixTranslate(&view, &identity, offset);
    IGrFrustum* frustum = IGrFrustumMake(view, projection.projection, projection.projected);
    GrModelSetFrustumSnapshot(model, frustum);
    Frustums().Add(clip, origin, frustum);
    // Gives back the reference held since creation. It has to come after Add, which takes its own
    // reference, or none when the table is crowded.
    GrFrustumRelease(frustum);
}

void MarkCached(uint32_t count, const HFrameModel* models, int32_t delta) {
    // Just the sign of delta counts: any positive value caches the models once, and zero uncaches
    // them like a negative value.
    if (delta > 0)
        GrModelsCache(count, models);
    else
        GrModelsUncache(count, models);
}
void SetCursor(HandleRec* texture, FramePoint hotSpot) {
    if (!Device())
        return;
    // Fractions are cut off towards zero, so a hot spot at 3.7 becomes 3.
    const int32_t hot[2] = {int32_t(hotSpot.x), int32_t(hotSpot.y)};
    GrDeviceSetCursor(Device(), texture, hot);
}

uint32_t DeviceCaps() {
    // Without a device nothing is drawn: claim the hardware cursor so no model is made.
    return Device() ? GrDeviceGetMetric(Device(), GR_METRIC_CAPS) : GR_CAPS_HARDWARE;
}

HandleRec* LoadTexture(const char16_t* fileName) {
    return Device() ? GrTextureCreateFromFile(fileName, 0x44) : nullptr;
}

// A black-outlined white arrow with its tip at the top-left texel, 32 x 32 in DXT1: colour
// 0 black, colour 1 white, index 3 transparent.
HandleRec* ArrowTexture() {
    if (!Device())
        return nullptr;
    // 32 x 32 texels are 8 x 8 blocks of 4 x 4, and a DXT1 block takes 8 bytes: two 16-bit
    // colours, then 32 bits of indices.
    uint8_t pixels[64 * 8];
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx) {
            uint8_t* block = pixels + 8 * (by * 8 + bx);
            // Colour 0 must not be greater than colour 1. That order selects the DXT1 mode in
            // which index 3 is transparent; swapped, the area around the arrow would be opaque.
            block[0] = block[1] = 0x00;
            block[2] = block[3] = 0xFF;
            uint32_t indices = 0;
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 4; ++px) {
                    uint32_t x = bx * 4 + px;
                    uint32_t y = by * 4 + py;
                    uint32_t index = 3;
                    // The arrow is 20 rows high and widens by one texel every two rows. In row 10
                    // the edge is 10 / 2 + 1 = 6, so x = 0 and 6 are black and 1 to 5 white. Row
                    // 19 is black from 0 to 10.
                    if (y < 20 && x <= y / 2 + 1)
                        index = (x == 0 || x == y / 2 + 1 || y == 19) ? 0 : 1;
                    // Two bits a texel, the top-left one lowest: column 1 of row 2 in a block goes
                    // to bit 2 * (2 * 4 + 1) = 18.
                    indices |= index << (2 * (py * 4 + px));
                }
            }
            for (uint32_t i = 0; i < 4; ++i)
                block[4 + i] = uint8_t(indices >> (8 * i));
        }
    }
    uint8_t* levels[1] = {pixels};
    return GrTextureCreate(levels, 15, Coord2u{32, 32}, 1, 0x44);
}

void ReleaseTexture(HandleRec* texture) {
    if (texture)
        HandleClose(texture);
}

// Makes a new 32 x 32 texture that the caller owns; neither input is closed. The base is optional
// and is copied first, so that the blended copy has something to blend with.
HandleRec* BlendTextures(HandleRec* base, HandleRec* over) {
    HandleRec* texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, Coord2u{32, 32}, 0, 0x44);
    if (!texture)
        return nullptr;
    if (base)
        GrTextureCopy(texture, Coord2u{0, 0}, base, 0);
    GrTextureCopy(texture, Coord2u{0, 0}, over, GR_BLT_BLEND);
    return texture;
}

void SetMaterial(HFrameModel model, HandleRec* material) {
    GrModelSetMaterial(model, 0, material);
}

void SetTranslation(HFrameModel model, FramePoint offset) {
    const float p[3] = {offset.x, offset.y, 0};
    // Starting from the identity makes the offset absolute: setting {5, 0} twice leaves the model
    // at 5, not at 10.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, p);
    GrModelSetTransform(model, 0);
}

HFrameModel TextModel(HandleRec* font, const char16_t* text, uint32_t count, float height,
                      FramePoint origin, const FrameRectF& box, uint32_t color, uint32_t flags) {
    const float pos[3] = {origin.x, origin.y, 0};
    const float clip[4] = {box.x1, box.y1, box.x2, box.y2};
    HFrameModel model = GrFontBuildModel(font, text, count, height, pos, clip, color, flags);
    if (model)
        GrModelSetDebugId(model, FRAME_MODEL_TAG);
    return model;
}

// If no material can be made the quad keeps its old one. Materials come from the shared map, so
// going back to an earlier colour makes no texture.
void RecolorQuad(HFrameModel model, uint32_t argb, uint32_t sortOrder) {
    if (HandleRec* material = ColorMaterial(argb, sortOrder))
        SetMaterial(model, material);
}

// RunBegin and RunEnd enclose the drawing that a token stands for. Without a device RunEnd gives 0
// and RunReplay gives false.
void RunBegin() {
    if (Device())
        GrDeviceRunBegin(Device());
}

uint64_t RunEnd() {
    return Device() ? GrDeviceRunEnd(Device()) : 0;
}

bool RunReplay(uint64_t token) {
    return Device() && GrDeviceRunReplay(Device(), token);
}

// The entries are matched to the members of FrameDrawOps by position. DeviceUpdate, DeviceClear,
// EndFrame and RunBegin have the same signature, so exchanging them would still compile.
const FrameDrawOps DEFAULT_OPS = {
    DeviceUpdate, DeviceClear, SetViewport, RenderModels,  EndFrame,       ColorQuad,
    Duplicate,    Release,     SetOpacity,  Show,          Bind,           MarkCached,
    SetCursor,    DeviceCaps,  LoadTexture, ArrowTexture,  ReleaseTexture, Mesh,
    Material,     ArtTexture,  DashTexture, BlendTextures, SetMaterial,    SetTranslation,
    TextModel,    RecolorQuad, RunBegin,    RunEnd,        RunReplay};

const FrameDrawOps*& Ops() {
    static const FrameDrawOps* s_ops = &DEFAULT_OPS;
    return s_ops;
}

} // namespace

const FrameDrawOps* FrameDrawGetOps() {
    return Ops();
}

// Null selects the built-in table. The pool is flushed while the old table is still current, and
// bindings are forgotten once the new one is in place, so frames bind again through it.
void FrameDrawSetOps(const FrameDrawOps* ops) {
    IFrameTextPoolFlush(); // kept models go back through the table that made them
    Ops() = ops ? ops : &DEFAULT_OPS;
    IFrameContentForgetBinds();
}

// Pooled text and snapshots are dropped before the device changes. Passing the device already set
// does the same work and makes frames bind afresh, which callers can use to force that.
void FrameDrawSetDevice(HandleRec* device) {
    IFrameTextPoolFlush();
    ClearFrustums(); // the snapshots belong to the device's ids
    Device() = device;
    IFrameContentForgetBinds();
    for (auto& entry : ColorMaterials())
        HandleCloseIfOpen(entry.second);
    ColorMaterials().clear();
}

// Corners go left to right along y1, then along y2, the order ColorQuad's indices expect. Texture
// v runs against y: for the rectangle {0, 0, 100, 20} with uv from 0 to 1, vertex 0 is at (0, 0)
// with uv (0, 1).
void FrameQuadVertices(const FrameRectF& rect, FramePoint uv0, FramePoint uv1, FrameVertex out[4]) {
    out[0] = {rect.x1, rect.y1, uv0.x, uv1.y};
    out[1] = {rect.x2, rect.y1, uv1.x, uv1.y};
    out[2] = {rect.x1, rect.y2, uv0.x, uv0.y};
    out[3] = {rect.x2, rect.y2, uv1.x, uv0.y};
}

void FrameDrawSetCaptureMode(uint32_t width, uint32_t height) {
    if (!Device())
        return;
    // The size is written into mode 1 before switching to it. Mode 0, which
    // FrameDrawSetImeModeMetrics changes, keeps its own values.
    GrDeviceSetModeMetric(Device(), 1, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(Device(), 1, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(Device(), 1);
}

void FrameDrawCaptureFrame(uint32_t width, uint32_t height, void* bits) {
    if (!Device())
        return;
    // No buffer size is passed on, so bits must have room for four bytes a pixel, at least 3145728
    // bytes for 1024 x 768.
    const uint32_t dims[2] = {width, height};
    GrDeviceCaptureFrame(Device(), GR_FORMAT_ARGB8888, dims, bits);
}

// Acts just while metric 2 of mode 0 is 0. It then sets that metric to 1, so a repeated call does
// nothing and a value chosen elsewhere, such as 7, is kept along with the multisample setting.
void FrameDrawSetImeModeMetrics() {
    if (!Device() || GrDeviceGetModeMetric(Device(), 0, 2) != 0)
        return;
    GrDeviceSetModeMetric(Device(), 0, 2, 1);
    GrDeviceSetModeMetric(Device(), 0, GR_METRIC_MULTISAMPLE, 0);
}
