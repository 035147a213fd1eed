// Frame models: quads, art quads, nine-slices and outlines built through the draw table, and
// the art texture cache that keeps one texture per art file name (compared case-blind) until
// it is purged. Every adder builds first, then hands the model to the paint in progress.
#include "engine/frame/frint.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"

namespace {

constexpr uint32_t ART_LAYER_FLAGS = 0x180;
constexpr uint32_t ART_KEEP_FLAGS = 0x100000; // the layer flags stand as given
constexpr uint32_t ART_DEFAULT_FLAGS = 0x12;
constexpr uint32_t ART_SORT_EFFECT = 12; // texture operations from 13 on
constexpr uint32_t OUTLINE_TEXOP = 7;
constexpr uint32_t OUTLINE_LAYER_FLAGS = 0x400312;
constexpr float DASH_PERIOD = 32;

std::unordered_map<std::u16string, HandleRec*>& ArtCache() {
    static std::unordered_map<std::u16string, HandleRec*> s_cache;
    return s_cache;
}

std::u16string Fold(const char16_t* name) {
    std::u16string key(name);
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    }
    return key;
}

bool IsPow2(float value) {
    if (!(value >= 1) || value > 65536 || value != std::floor(value))
        return false;
    const uint32_t v = uint32_t(value);
    return (v & (v - 1)) == 0;
}

void CheckArt(const char16_t* artFilename, FramePoint artDims) {
    ASSERTMSG(IsPow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERTMSG(IsPow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERTMSG(artDims.x >= artDims.y, "artDims.x >= artDims.y");
    ASSERTMSG(artFilename, "artFilename");
}

void CheckLayer(uint32_t frameId, uint32_t layer) {
    ASSERTMSG(frameId, "frameId");
    FrameLookup(frameId);
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
}

HandleRec* ArtMaterial(const char16_t* artFilename, uint32_t texOp, uint32_t layerFlags) {
    HandleRec* texture = IFrameArtTexture(artFilename);
    if (!texture)
        return nullptr;
    if (!(layerFlags & ART_KEEP_FLAGS))
        layerFlags |= ART_DEFAULT_FLAGS;
    return FrameDrawGetOps()->material(texture, texOp, layerFlags,
                                       texOp < 13 ? 0 : ART_SORT_EFFECT);
}

// Adds a built model to the frame; the out model gets the caller's reference, else it goes.
void Add(uint32_t frameId, HFrameModel model, uint32_t layer, HandleRec** out) {
    if (out)
        *out = nullptr;
    if (!model)
        return;
    FrameAddModels(frameId, 1, &model, layer);
    if (out)
        *out = model;
    else
        FrameDrawGetOps()->release(model);
}

HFrameModel BuildMesh(uint32_t vertexCount, const FrameVertex* vertices, uint32_t indexCount,
                      const uint16_t* indices, HandleRec* material) {
    HFrameModel model =
        FrameDrawGetOps()->mesh(vertexCount, vertices, indexCount, indices, material);
    FrameDrawGetOps()->releaseTexture(material);
    return model;
}

} // namespace

FrameRectF IFrameSnapUp(const FrameRectF& rect) {
    const float p = FrameGetPixelSize();
    auto up = [p](float v) { return std::ceil(v / p - 0.01f) * p + 0.0f; }; // no -0
    return {up(rect.x1), up(rect.y1), up(rect.x2), up(rect.y2)};
}

HandleRec* IFrameArtTexture(const char16_t* artFilename) {
    auto& cache = ArtCache();
    std::u16string key = Fold(artFilename);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    HandleRec* texture = FrameDrawGetOps()->artTexture(artFilename);
    if (!texture) {
        // Art files are content: a missing one draws nothing instead of stopping the game.
        LogMsgA(2, "Frame: art file could not be loaded");
        return nullptr;
    }
    cache.emplace(std::move(key), texture);
    return texture;
}

void IFrameNineSliceAxis(float a0, float a1, float i0, float i1, float size, bool crosswise,
                         float pos[4], float tex[4]) {
    const float c = 0.5f / size;
    const float dir = a1 < a0 ? -1.0f : 1.0f;
    pos[0] = a0;
    pos[1] = a0 + dir * i0;
    pos[2] = a1 - dir * i1;
    pos[3] = a1;
    const bool crossed = dir > 0 ? pos[1] > pos[2] : pos[1] < pos[2];
    if (!crosswise) {
        tex[0] = c;
        tex[1] = c + (1 - 2 * c) * i0 / size;
        tex[2] = c + (1 - 2 * c) * (1 - i1 / size);
        tex[3] = 1 - c;
    } else {
        tex[0] = 1 - c;
        tex[1] = c + (1 - 2 * c) * (1 - i1 / size);
        tex[2] = c + (1 - 2 * c) * i0 / size;
        tex[3] = c;
    }
    if (!crossed)
        return;
    const float sum = i0 + i1;
    const float s = sum > 0 ? a0 + i0 / sum * (a1 - a0) : 0.5f * (a0 + a1);
    pos[1] = pos[2] = s;
    if (!crosswise) {
        tex[1] = std::fabs(s - a0) / size;
        tex[2] = 1 - std::fabs(a1 - s) / size;
    } else {
        tex[1] = 1 - std::fabs(a1 - s) / size;
        tex[2] = std::fabs(s - a0) / size;
    }
}

void FrameAddMaterial(uint32_t frameId, const FrameRectF* rect, HandleRec* material,
                      FramePoint texSize, FramePoint texPos, uint32_t layer, HandleRec** model) {
    CheckLayer(frameId, layer);
    ASSERTMSG(rect, "rect");
    ASSERTMSG(material, "material");
    FrameVertex vertices[4];
    FrameQuadVertices(IFrameSnapUp(*rect), texPos, {texPos.x + texSize.x, texPos.y + texSize.y},
                      vertices);
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    Add(frameId, FrameDrawGetOps()->mesh(4, vertices, 6, indices, material), layer, model);
}

void FrameAddArt(uint32_t frameId, const FrameRectF* rect, const char16_t* artFilename,
                 FramePoint artDims, FramePoint srcPos, FramePoint srcSize, uint32_t texOp,
                 uint32_t layerFlags, uint32_t layer, HandleRec** model) {
    CheckLayer(frameId, layer);
    CheckArt(artFilename, artDims);
    ASSERTMSG(rect, "rect");
    if (model)
        *model = nullptr;
    const FrameRectF r = IFrameSnapUp(*rect);
    if (r.x1 >= r.x2 || r.y1 >= r.y2)
        return;
    const float w = artDims.x, h = artDims.y;
    const float u0 = (srcPos.x + 0.5f) / w, u1 = (srcPos.x + srcSize.x) / w - 0.5f / w;
    const float v0 = (srcPos.y + 0.5f) / h, v1 = (srcPos.y + srcSize.y) / h - 0.5f / h;
    const FrameVertex vertices[4] = {
        {r.x1, r.y1, u0, v1}, {r.x2, r.y1, u1, v1}, {r.x2, r.y2, u1, v0}, {r.x1, r.y2, u0, v0}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HandleRec* material = ArtMaterial(artFilename, texOp, layerFlags | ART_LAYER_FLAGS);
    Add(frameId, BuildMesh(4, vertices, 6, indices, material), layer, model);
}

void FrameAddArtNineSlice(uint32_t frameId, const FrameRectF* rect, const FrameRectF* insets,
                          const char16_t* artFilename, FramePoint artDims, uint32_t texOp,
                          uint32_t layerFlags, uint32_t layer, HandleRec** model) {
    CheckLayer(frameId, layer);
    CheckArt(artFilename, artDims);
    ASSERTMSG(rect && insets, "rect");
    const FrameRectF r = IFrameSnapUp(*rect);
    float xs[4], us[4], ys[4], vs[4];
    IFrameNineSliceAxis(r.x1, r.x2, insets->x1, insets->x2, artDims.x, false, xs, us);
    IFrameNineSliceAxis(r.y1, r.y2, insets->y1, insets->y2, artDims.y, true, ys, vs);
    FrameVertex vertices[16];
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {xs[col], ys[row], us[col], vs[row]};
    }
    uint16_t indices[54];
    uint16_t* out = indices;
    for (uint16_t row = 0; row < 3; ++row) {
        for (uint16_t col = 0; col < 3; ++col) {
            const uint16_t a = uint16_t(row * 4 + col);
            const uint16_t quad[6] = {a,
                                      uint16_t(a + 4),
                                      uint16_t(a + 1),
                                      uint16_t(a + 1),
                                      uint16_t(a + 4),
                                      uint16_t(a + 5)};
            out = std::copy(quad, quad + 6, out);
        }
    }
    HandleRec* material = ArtMaterial(artFilename, texOp, layerFlags | ART_LAYER_FLAGS);
    Add(frameId, BuildMesh(16, vertices, 54, indices, material), layer, model);
}

void FrameAddArtNineSliceThirds(uint32_t frameId, const FrameRectF* rect,
                                const char16_t* artFilename, FramePoint artDims, uint32_t texOp,
                                uint32_t layerFlags, uint32_t layer, HandleRec** model) {
    const FrameRectF insets = {artDims.x / 3, artDims.y / 3, artDims.x / 3, artDims.y / 3};
    FrameAddArtNineSlice(frameId, rect, &insets, artFilename, artDims, texOp, layerFlags, layer,
                         model);
}

void FrameAddOutline(const FrameOutline* outline) {
    ASSERTMSG(outline, "outline");
    CheckLayer(outline->frameId, outline->layer);
    const FrameRectF r = IFrameSnapUp(outline->rect);
    const float across = (r.x2 - r.x1) / DASH_PERIOD;
    const float up = (r.y2 - r.y1) / DASH_PERIOD;
    const FrameVertex vertices[8] = {
        {r.x1, r.y1, 0, 0}, {r.x2, r.y1, across, 0}, {r.x1, r.y2, 0, 0}, {r.x2, r.y2, across, 0},
        {r.x1, r.y1, 0, 0}, {r.x1, r.y2, up, 0},     {r.x2, r.y1, 0, 0}, {r.x2, r.y2, up, 0}};
    const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    const FrameDrawOps* ops = FrameDrawGetOps();
    HandleRec* texture = ops->dashTexture(outline->color, outline->dashMask);
    HandleRec* material = ops->material(texture, OUTLINE_TEXOP, OUTLINE_LAYER_FLAGS, 0);
    ops->releaseTexture(texture);
    Add(outline->frameId, BuildMesh(8, vertices, 12, indices, material), outline->layer,
        outline->model);
}

void FramePurgeArtCache() {
    for (auto& entry : ArtCache())
        FrameDrawGetOps()->releaseTexture(entry.second);
    ArtCache().clear();
}

void FrameAddImage(uint32_t frameId, const FrameRectF* rect, HFrameImageList list, uint32_t index,
                   uint32_t layer, HandleRec** model) {
    FramePoint size;
    FramePoint pos;
    HandleRec* material = FrameImageListGetImage(list, index, &size, &pos);
    if (!material) {
        // An image whose page was never filled (its pixels may still be on their way) draws
        // nothing instead of stopping the game.
        if (model)
            *model = nullptr;
        return;
    }
    FrameAddMaterial(frameId, rect, material, size, pos, layer, model);
    HandleClose(material);
}
