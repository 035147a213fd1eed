// The cloud discs, their alpha textures and materials. The draw stops at the first layer whose
// alpha comes to 0, so a camera inside the clouds sees no later layer either.
#include "engine/map/environment/envclouds.h"

#include "engine/map/environment/envint.h"

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Both values go to each material built here. The single-layer fallback in LayerMaterial adds one
// more flag to CLOUD_MATERIAL_FLAGS.
constexpr uint32_t CLOUD_MATERIAL_FLAGS = 0xC0, SORT_ORDER = 8;
constexpr uint32_t BUFFER_OP = 7;
constexpr uint32_t LAYER_OP = 7, LAYER_WORD = 0x800 | 0x1E2; // blended by alpha, transformed
constexpr float SPEED_SCALE = 0.01f;
// Vertical distance from the cloud height at which a disc reaches its full opacity; nearer than
// this the draw fades it by the square of the distance.
constexpr float FADE_ALTITUDE = 500.0f;
constexpr uint32_t MIN_TEXTURE_SIDE = 4;

// Vertex 0 is the disc's centre, so the rings start at 1: V(0, 0) is 1 and V(1, 1) is 1 + 24 + 1 =
// 26.
uint32_t V(uint32_t ring, uint32_t k) {
    return 1 + CLOUD_RING_VERTICES * ring + k;
}

// Level 0 and its halvings, each pixel the mean of the four below it.
HandleRec* AlphaTexture(const std::vector<uint8_t>& alpha, uint32_t width, uint32_t height) {
    std::vector<std::vector<uint32_t>> levels;
    levels.emplace_back(size_t(width) * height);
    // The colour stays white in all levels; only the top byte carries data, which is why the
    // halving below averages the alpha alone.
    for (size_t i = 0; i < alpha.size(); ++i)
        levels[0][i] = uint32_t(alpha[i]) << 24 | 0xFFFFFF;
    // Stops as soon as one side reaches 1: 64 x 64 gives seven levels, while 64 x 4 gives three
    // (64 x 4, 32 x 2, 16 x 1).
    for (uint32_t w = width, h = height; w > 1 && h > 1; w /= 2, h /= 2) {
        // This reference points into levels and may dangle once push_back grows the vector, so it
        // is taken afresh on each pass and not used after the push.
        const std::vector<uint32_t>& up = levels.back();
        std::vector<uint32_t> next(size_t(w / 2) * (h / 2));
        for (uint32_t y = 0; y < h / 2; ++y)
            for (uint32_t x = 0; x < w / 2; ++x) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx)
                        sum += up[size_t(2 * y + dy) * w + 2 * x + dx] >> 24;
                // The sum is at most 4 * 255, so the mean fits the byte. It rounds down: 255, 255,
                // 255 and 0 give 765 / 4 = 191.
                next[size_t(y) * (w / 2) + x] = (sum / 4) << 24 | 0xFFFFFF;
            }
        levels.push_back(std::move(next));
    }
    std::vector<uint8_t*> starts;
    for (auto& level : levels)
        starts.push_back(reinterpret_cast<uint8_t*>(level.data()));
    return GrTextureCreate(starts.data(), GR_FORMAT_ARGB8888, {width, height},
                           uint32_t(starts.size()), GR_TEXTURE_FORCE_MIP_LEVELS);
}

// Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, but 96 & 95 is 64. The
// minimum side also keeps out 0, which would pass the bit test.
bool PowerOfTwo(uint32_t n) {
    return n >= MIN_TEXTURE_SIDE && (n & (n - 1)) == 0;
}

// Gives the record's cloud height the next free slot, unless the record shows no clouds, has no
// fade band or shares a height already taken.
void OfferAlpha(EnvClouds* clouds, const EnvRecord& e, const Environment* env,
                const EnvHeights& heights, uint32_t* used) {
    if (!(e.flags & ENV_FLAG_CLOUDS) || !EnvNameOf(env, e.cloudTexture) || e.cloudFade == 0)
        return;
    // Heights are compared exactly, and the first record at a height decides the fade baked into
    // the shared texture. Looking for duplicates before testing the limit means a known height is
    // not logged when the slots are full.
    for (uint32_t i = 0; i < *used; ++i)
        if (clouds->alphaHeights[i] == e.cloudHeight)
            return;
    if (*used == CLOUD_ALPHA_TEXTURES) {
        LogMsgA(1, "Maps can have a maximum of %d cloud alpha textures.",
                int(CLOUD_ALPHA_TEXTURES));
        return;
    }
    // Every second terrain point is sampled, so a 129 x 129 terrain gives 64 x 64 pixels and the
    // highest point read is 126.
    const uint32_t width = heights.width / 2, height = heights.height / 2;
    // The height is stored even if the sides fail the test below. The slot then counts as used
    // with a null texture, which LayerMaterial passes over.
    clouds->alphaHeights[*used] = e.cloudHeight;
    if (PowerOfTwo(width) && PowerOfTwo(height)) {
        std::vector<uint8_t> alpha(size_t(width) * height);
        // Up is negative z, so the terrain height is negated to get the altitude that
        // EnvCloudsAlphaAt expects.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                alpha[size_t(y) * width + x] = EnvCloudsAlphaAt(
                    -heights.at(heights.terrain, 2 * x, 2 * y), e.cloudHeight, e.cloudFade);
        clouds->alphaTextures[*used] = AlphaTexture(alpha, width, height);
    }
    ++*used;
}

// With an alpha texture the material has three stages, the alpha texture in the second with
// texture set 1; without one it has two. In both the last stage has no texture. The caller owns
// the result and must close it if it is refused.
HandleRec* Material(HandleRec* cloud, HandleRec* alpha) {
    const uint32_t op = BUFFER_OP;
    if (alpha) {
        const uint32_t stages = 3, args[3] = {0x23, 0x3, 0x8};
        HandleRec* textures[3] = {cloud, alpha, nullptr};
        const uint32_t colorOps[3] = {0xD, 0xD, 0x10}, alphaOps[3] = {0xD, 0xD, 0xD};
        const uint32_t words[3] = {0xE00, 0x980, 0}, further[3] = {0, 0, 0};
        const int32_t sets[3] = {0, 1, -1};
        return GrMaterialCreatePasses(1, &op, &stages, stages, args, textures, colorOps, alphaOps,
                                      words, sets, further, CLOUD_MATERIAL_FLAGS, SORT_ORDER);
    }
    const uint32_t stages = 2, args[2] = {0x23, 0x8};
    HandleRec* textures[2] = {cloud, nullptr};
    const uint32_t colorOps[2] = {0xD, 0x10}, alphaOps[2] = {0xD, 0xD};
    const uint32_t words[2] = {0xE00, 0}, further[2] = {0, 0};
    const int32_t sets[2] = {0, -1};
    return GrMaterialCreatePasses(1, &op, &stages, stages, args, textures, colorOps, alphaOps,
                                  words, sets, further, CLOUD_MATERIAL_FLAGS, SORT_ORDER);
}

// With no device nothing is accepted, so LayerMaterial then returns null and the layer gets no
// model.
bool Accepted(HandleRec* material) {
    return material && GrDeviceExists() && GrDeviceCheckMaterial(nullptr, material);
}

HandleRec* MakeDisc() {
    EnvCloudVertex vertices[CLOUD_VERTICES];
    uint16_t indices[CLOUD_INDICES];
    EnvCloudsDiscGeometry(vertices, indices);
    return GrGeosetCreate(CLOUD_VERTICES, ENV_VERTEX_FORMAT, vertices, CLOUD_INDICES, indices, 0);
}

// Tries three materials from richest to plainest: cloud with terrain alpha, cloud alone in two
// stages, then a single blended layer. Each refused one is closed before the next is tried. Null
// means that the layer is not drawn.
HandleRec* LayerMaterial(EnvClouds* clouds, uint32_t layer, const EnvRecord& e, HandleRec* cloud) {
    for (uint32_t i = 0; i < CLOUD_ALPHA_TEXTURES; ++i) {
        if (clouds->alphaHeights[i] != e.cloudHeight || !clouds->alphaTextures[i])
            continue;
        HandleRec* material = Material(cloud, clouds->alphaTextures[i]);
        if (Accepted(material)) {
            // Tells EnvCloudsDraw that this layer's model has a second texture whose transform
            // must be set each frame.
            clouds->alphaUsed[layer] = true;
            return material;
        }
        HandleCloseIfOpen(material);
        // Slots in use hold distinct heights, so no later slot could match; go on to the material
        // without terrain alpha.
        break;
    }
    HandleRec* material = Material(cloud, nullptr);
    if (Accepted(material))
        return material;
    HandleCloseIfOpen(material);
    // A device without these stages still shows the cloud laid over by its alpha.
    const uint32_t op = LAYER_OP, word = LAYER_WORD;
    material = GrMaterialCreate(1, &cloud, &op, &word, nullptr, nullptr,
                                CLOUD_MATERIAL_FLAGS | 0x100, SORT_ORDER);
    if (Accepted(material))
        return material;
    HandleCloseIfOpen(material);
    return nullptr;
}

// Makes one model per selected layer, all on the same disc, which is created once and kept. The
// selection must already be trimmed, because its index is used directly on the per-layer arrays.
void Rebuild(EnvClouds* clouds, const Environment* env) {
    if (!clouds->disc)
        clouds->disc = MakeDisc();
    HandleRec* old[ENV_MAX_LAYERS] = {clouds->models[0], clouds->models[1]};
    // Cleared first, so a layer whose texture or material fails is left null instead of naming a
    // model that is closed at the end.
    clouds->models[0] = clouds->models[1] = nullptr;
    for (uint32_t i = 0; i < clouds->select.Count(); ++i) {
        clouds->alphaUsed[i] = false;
        const EnvRecord& e = EnvRecordAt(env, clouds->select[i].index);
        const char16_t* name = EnvNameOf(env, e.cloudTexture);
        HandleRec* cloud = name ? GrTextureCreateFromFile(name, 0) : nullptr;
        HandleRec* material = cloud ? LayerMaterial(clouds, i, e, cloud) : nullptr;
        if (material) {
            clouds->models[i] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
            GrModelSetLayer(clouds->models[i], CLOUD_LAYER);
        }
        // These local handles are closed whether or not a model was made; the model is what the
        // layer keeps.
        HandleCloseIfOpen(material);
        HandleCloseIfOpen(cloud);
    }
    for (HandleRec*& model : old)
        EnvCloseHandle(&model);
}

} // namespace

void EnvCloudsDiscGeometry(EnvCloudVertex* vertices, uint16_t* indices) {
    vertices[0] = {{0, 0, 0}, 0xFFFFFFFF, {0, 0}};
    for (uint32_t r = 0; r < CLOUD_RINGS; ++r) {
        // Dividing by 6, one less than CLOUD_RINGS, puts ring 0 at radius 0 and ring 6 on the rim.
        const float t = float(r) / 6, radius = t * CLOUD_DISC_RADIUS;
        // Opacity falls with the square of the radius: ring 3 has t = 0.5, so its alpha is 0.75 *
        // 255 = 191, and the rim has 0.
        const uint32_t alpha = uint32_t((1 - t * t) * 255);
        for (uint32_t k = 0; k < CLOUD_RING_VERTICES; ++k) {
            // Dividing by 23 brings vertex 23 round to the full circle, on top of vertex 0. The
            // ring is therefore closed by 23 steps, and the strips below need no wrap.
            const float a = (2 * std::numbers::pi_v<float>)*float(k) / 23;
            vertices[V(r, k)] = {{radius * std::cos(a), radius * std::sin(a), 0},
                                 alpha << 24 | 0xFFFFFF,
                                 {t * 0.5f * std::cos(a), t * 0.5f * std::sin(a)}};
        }
    }
    uint32_t n = 0;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices[n++] = uint16_t(a);
        indices[n++] = uint16_t(b);
        indices[n++] = uint16_t(c);
    };
    for (uint32_t k = 0; k < 23; ++k)
        tri(0, V(0, k), V(0, k + 1));
    tri(0, V(0, 23), V(0, 0));
    // Six ring pairs of 23 quads add 828 indices to the 72 of the fan, filling CLOUD_INDICES
    // exactly. The first quad is (1, 26, 2) and (1, 25, 26).
    for (uint32_t r = 0; r + 1 < CLOUD_RINGS; ++r)
        for (uint32_t k = 0; k < 23; ++k) {
            tri(V(r, k), V(r + 1, k + 1), V(r, k + 1));
            tri(V(r, k), V(r + 1, k), V(r + 1, k + 1));
        }
}

uint8_t EnvCloudsAlphaAt(float altitude, float cloudHeight, float cloudFade) {
    // The band lies below the clouds. Height 1000 with fade 0.25 gives 500, so alpha is full up to
    // 500, 127 at 750, and 0 from 1000 upwards.
    const float band = 2 * cloudHeight * cloudFade;
    float alpha = 1;
    if (altitude > cloudHeight - band)
        alpha = 1 - std::min((altitude - (cloudHeight - band)) / band, 1.0f);
    return uint8_t(alpha * 255);
}

void EnvCloudsBuildAlpha(EnvClouds* clouds, const Environment* env, const EnvHeights& heights) {
    // Old textures are released first, so this may be called again, and a call without a height
    // source leaves none.
    for (uint32_t i = 0; i < CLOUD_ALPHA_TEXTURES; ++i) {
        clouds->alphaHeights[i] = 0;
        EnvCloseHandle(&clouds->alphaTextures[i]);
    }
    if (!heights.at)
        return;
    uint32_t used = 0;
    // The global record goes first, so it gets a slot before placed environments can fill them
    // all.
    OfferAlpha(clouds, env->data.global, env, heights, &used);
    for (uint32_t i = 0; i < env->data.placed.Count(); ++i)
        OfferAlpha(clouds, *env->data.placed[i], env, heights, &used);
}

void EnvCloudsUpdate(EnvClouds* clouds, const Environment* env, float seconds,
                     const float wind[3]) {
    // Must come before the key is taken, since the key, Rebuild and the draw all read the
    // selection in this order.
    EnvSelectSortTrim(&clouds->select);
    const EnvLayerKey key = EnvSelectKey(clouds->select);
    // The key is stored only when a device exists. Without one the difference remains, and the
    // rebuild happens on a later update.
    if (!(key == clouds->key) && GrDeviceExists()) {
        clouds->key = key;
        Rebuild(clouds, env);
    }
    // Both layers share one scroll offset, driven by the weighted sum of their speeds: wind 10,
    // one second and speed 2 move it by 10 * 2 * 0.01 = 0.2.
    float speed = 0;
    for (uint32_t i = 0; i < clouds->select.Count(); ++i)
        speed += clouds->select[i].weight * EnvRecordAt(env, clouds->select[i].index).cloudSpeed;
    clouds->scroll[0] += wind[0] * seconds * speed * SPEED_SCALE;
    clouds->scroll[1] += wind[1] * seconds * speed * SPEED_SCALE;
}

void EnvCloudsDraw(EnvClouds* clouds, const Environment* env, const float camera[3],
                   TArray<HandleRec*>* models) {
    for (uint32_t i = 0; i < clouds->select.Count() && i < ENV_MAX_LAYERS; ++i) {
        const EnvRecord& e = EnvRecordAt(env, clouds->select[i].index);
        HandleRec* model = clouds->models[i];
        // A layer without a texture or model is skipped and the next is still tried, unlike the
        // stop at alpha 0 below.
        if (!EnvNameOf(env, e.cloudTexture) || !model)
            continue;
        const float s = e.cloudTiling;
        // The disc's texture coordinates run from -0.5 to 0.5 over CLOUD_DISC_SPAN, so dividing
        // the camera by the span puts it in the same units: one span of travel shifts the clouds
        // by one repeat at tiling 1.
        const float u = clouds->scroll[0] + camera[0] / CLOUD_DISC_SPAN;
        const float v = clouds->scroll[1] + camera[1] / CLOUD_DISC_SPAN;
        const float scale[3] = {s, s, 0}, about[3] = {s * u, s * v, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, scale, about);
        GrModelSetTexTransform(model, 0);
        if (clouds->alphaUsed[i]) {
            // The alpha texture covers the map rectangle once. The camera's place in it becomes 0
            // to 1, with v flipped: 1 at r[1] and 0 at r[3], hence the negative scale.
            const float* r = env->rect;
            const float w = r[2] - r[0], h = r[3] - r[1];
            const float alphaScale[3] = {CLOUD_DISC_SPAN / w, -CLOUD_DISC_SPAN / h, 0};
            const float point[3] = {(camera[0] - r[0]) / w, 1 - (camera[1] - r[1]) / h, 0};
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, alphaScale, point);
            GrModelSetTexTransform(model, 1);
        }
        // The camera's altitude is -z. At 250 from the clouds f is 0.5, so a quarter of the
        // opacity remains.
        const float f = std::min(1.0f, std::fabs(-camera[2] - e.cloudHeight) / FADE_ALTITUDE);
        // Truncation makes this 0 before the camera reaches the clouds: at full opacity and
        // weight, within about 31 units of them.
        const uint32_t alpha = uint32_t(f * f * e.cloudOpacity * clouds->select[i].weight * 255);
        if (alpha == 0)
            return;
        // Capped before the shift, because a value above 255 would lose its high bits.
        GrModelSetSubmodelColor(model, 0, std::min(alpha, 255u) << 24 | 0xFFFFFF);
        const float lift[3] = {0, 0, -e.cloudHeight};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
}

// Touches no model; the marked key has its effect when EnvCloudsUpdate next compares it with the
// key of the selection.
void EnvCloudsResetChoice(EnvClouds* clouds) {
    clouds->key.forced = true;
}

void EnvCloudsDestroy(EnvClouds* clouds) {
    for (HandleRec*& texture : clouds->alphaTextures)
        EnvCloseHandle(&texture);
    for (HandleRec*& model : clouds->models)
        EnvCloseHandle(&model);
    EnvCloseHandle(&clouds->disc);
    // With an empty selection the draw loop has nothing to visit, so the closed models are not
    // reached.
    clouds->select.Clear();
}
