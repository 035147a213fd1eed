/*
 * Turns a store state or a shown entry into spring targets and draws whatever the springs have
 * reached. StoreSetBackdrop writes targets, StoreBackdropTick moves the current values towards
 * them, and StoreBackdropDraw reads the current values, so a new look appears gradually and needs
 * ticks to appear at all. The overlay takes a separate path: StoreBackdropPaint rebuilds its model
 * because the quad depends on state and height, and the draw puts it over the scenes. The model
 * and overlay handles belong to the StoreBackdrop until StoreBackdropDestroy closes them.
 */
#include "hv/ui/store/storebackdrop.h"

#include <cmath>

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/sndapi.h"

// Indexed by state. The first number of a row indexes the models and weights, so it must stay
// below STORE_BACKDROP_MODELS. Row 9, for example, is scene 1 with the settled clear colour
// 0xFF16425F.
const StoreBackdropLook s_storeStateColors[STORE_BACKDROP_STATES] = {
    {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
    {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
    {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
};

namespace storebackdrop {

// The order fixes the scene numbers used by the looks: scene 3 is the fourth file, 272066.
constexpr uint32_t MODEL_FILES[STORE_BACKDROP_MODELS] = {193159, 193156, 296983, 272066, 200569};
constexpr uint32_t MODEL_FLAGS = 130;
constexpr int32_t STATE_START_PAGE = 8;
// The field of view is in radians, 75 degrees. SCENE_OPACITY caps a fully weighted scene at 0.4 *
// 255 = 102, so the clear colour shows through.
constexpr float FOV = 1.3089970f, FAR_PLANE = 1000, SCENE_OPACITY = 0.4f;
constexpr uint32_t DRAW_LIST_MAX = 64, CLEAR_FLAGS = 3;
constexpr uint32_t OVERLAY_TEXTURE_FLAGS = 48, OVERLAY_TEX_OP = 7, OVERLAY_LAYER_VALUE = 0x192,
                   OVERLAY_MATERIAL_FLAGS = 0x3E0, OVERLAY_FVF = 0x101;
constexpr float INSET_CATEGORY = 105;

struct Group {
    StoreBackdropLook look;
    int32_t track;
};
// The order must match the numbers GroupIndex returns. The casts are needed because a track such
// as 0xA916DEDA does not fit a signed 32-bit value and braces reject a narrowing constant.
constexpr Group GROUPS[4] = {
    {{0, 4, 16, 97}, int32_t(0xA916DEDA)},
    {{1, 95, 66, 22}, int32_t(0x41BDBC26)},
    {{3, 113, 63, 106}, int32_t(0x6838B489)},
    {{2, 60, 25, 39}, int32_t(0xF1145736)},
};

// Entries outside these ranges, such as 18 to 26, 30, 37 to 42 and 49 upwards, belong to no group
// and give -1, as do negative ones.
int GroupIndex(int32_t e) {
    if ((e >= 0 && e <= 6) || e == 27 || (e >= 31 && e <= 36) || (e >= 43 && e <= 48))
        return 0;
    if ((e >= 7 && e <= 13) || e == 28)
        return 1;
    if (e == 14 || e == 15 || e == 29)
        return 2;
    if (e == 16 || e == 17)
        return 3;
    return -1;
}

uint8_t Byte(float value) {
    return uint8_t(int64_t(std::lround(value)) & 0xFF);
}

} // namespace storebackdrop

// For an entry of no group both outputs are left as they were.
bool StoreBackdropGroupOf(int32_t entry, StoreBackdropLook* look, int32_t* track) {
    const int group = storebackdrop::GroupIndex(entry);
    if (group < 0)
        return false;
    *look = storebackdrop::GROUPS[group].look;
    *track = storebackdrop::GROUPS[group].track;
    return true;
}

void StoreBackdropCreate(StoreBackdrop* backdrop) {
    const float position[3] = {0, 0, 0};
    for (unsigned i = 0; i < STORE_BACKDROP_MODELS; ++i) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(storebackdrop::MODEL_FILES[i], path);
        backdrop->models[i] = ModelCreate(path, position, storebackdrop::MODEL_FLAGS, nullptr);
    }
}

void StoreBackdropDestroy(StoreBackdrop* backdrop) {
    // The handles are nulled once closed, so a second call finds no model to close again.
    for (HModel& model : backdrop->models) {
        if (model)
            ModelClose(model);
        model = nullptr;
    }
    HandleCloseIfOpen(backdrop->overlay);
    backdrop->overlay = nullptr;
}

// A grouped entry wins over the state except on the start page. In state 9, entry 15 gives scene 3
// and its music, while entry 20 has no group and falls back to row 9. When neither applies,
// because the state is out of range too, the backdrop keeps its old targets.
void StoreSetBackdrop(StoreBackdrop* backdrop, int32_t state, int32_t shownEntry) {
    StoreBackdropLook look = {};
    int32_t track = 0;
    if (state == storebackdrop::STATE_START_PAGE ||
        !StoreBackdropGroupOf(shownEntry, &look, &track)) {
        if (state < 0 || unsigned(state) >= STORE_BACKDROP_STATES)
            return;
        look = s_storeStateColors[state];
    } else {
        // Reached by grouped entries alone; a look taken from the state leaves the current music
        // playing.
        SndSetMusicMode(STORE_MUSIC_MODE, track);
    }
    backdrop->colour.target[0] = look.c0;
    backdrop->colour.target[1] = look.c1;
    backdrop->colour.target[2] = look.c2;
    // Clearing all the targets first leaves exactly one at 1; otherwise the previous scene would
    // stay lit beside the new one.
    for (UiSpring1& weight : backdrop->weights)
        weight.target = 0;
    backdrop->weights[look.model].target = 1;
}

void StoreBackdropTick(StoreBackdrop* backdrop, float seconds) {
    UiSpring3Step(&backdrop->colour, seconds);
    for (UiSpring1& weight : backdrop->weights)
        UiSpring1Step(&weight, seconds);
}

uint32_t StoreBackdropClearColour(const StoreBackdrop& backdrop) {
    using storebackdrop::Byte;
    // The current colour, not the target, so the clear colour follows the glide.
    const float* c = backdrop.colour.current;
    return 0xFF000000u | uint32_t(Byte(c[2])) << 16 | uint32_t(Byte(c[1])) << 8 | Byte(c[0]);
}

uint8_t StoreBackdropOpacity(float weight) {
    return storebackdrop::Byte(weight * storebackdrop::SCENE_OPACITY * 255);
}

bool StoreBackdropOverlayQuad(int32_t state, float height, StoreOverlayQuad* quad) {
    if (state == 7 || state == 8)
        return false;
    // In states 9 and 10 the quad is cut short by 105 units of the paint's height: at 768, t is 1
    // - 105 / 768, about 0.863. A height of zero skips the division and keeps the full quad.
    const float inset = state == 9 || state == 10 ? storebackdrop::INSET_CATEGORY : 0;
    const float t = height > 0 ? 1 - inset / height : 1;
    *quad = {{{0, 0, 0, 0, 1}, {0, t, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, t, 0, 1, 0}}};
    return true;
}

void StoreBackdropPaint(StoreBackdrop* backdrop, int32_t state, const FramePaintMsg* msg) {
    if (!(msg->layers & 1))
        return;
    // The old overlay goes before the early return below, so entering a state without a quad also
    // removes the one left from the state before.
    HandleCloseIfOpen(backdrop->overlay);
    backdrop->overlay = nullptr;
    StoreOverlayQuad quad = {};
    if (!StoreBackdropOverlayQuad(state, msg->frame.y2 - msg->frame.y1, &quad) || !GrDeviceExists())
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(STORE_ART_OVERLAY, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, storebackdrop::OVERLAY_TEXTURE_FLAGS);
    const uint32_t op = storebackdrop::OVERLAY_TEX_OP, value = storebackdrop::OVERLAY_LAYER_VALUE;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &value, nullptr, nullptr,
                                                  storebackdrop::OVERLAY_MATERIAL_FLAGS, 0);
    // Two triangles that share the diagonal from vertex 0 at (0, 0) to vertex 3 at (1, t).
    static constexpr uint16_t INDICES[6] = {0, 3, 1, 0, 2, 3};
    const HGrGeoset geoset =
        GrGeosetCreate(4, storebackdrop::OVERLAY_FVF, quad.vertices, 6, INDICES, 0);
    // If either part could not be made, the overlay stays null and the draw leaves it out.
    if (material && geoset) {
        const HGrGeometry geometry = geoset;
        backdrop->overlay = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        if (backdrop->overlay) {
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(backdrop->overlay, 0);
        }
    }
    // These handles were needed to build the model; they are closed whether or not that succeeded,
    // and backdrop->overlay alone is kept.
    HandleCloseIfOpen(texture);
    HandleCloseIfOpen(material);
    HandleCloseIfOpen(geoset);
}

namespace storebackdrop {

void Collect(HModel model, float seconds, TArray<HandleRec*>* list) {
    ModelDraw(model, seconds, list, 0);
}

// Opacity is set on every model of the list before rendering, and the flush ends this scene's
// drawing before the next one starts.
void Render(uint32_t count, HandleRec** models, uint8_t opacity) {
    for (uint32_t k = 0; k < count; ++k)
        GrModelSetOpacity(models[k], opacity);
    GrModelsSetFrustum(count, models);
    GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceFlush(nullptr);
}

constexpr StoreBackdropSceneOps SCENE_OPS = {Collect, Render};
const StoreBackdropSceneOps* s_sceneOps = &SCENE_OPS;

} // namespace storebackdrop

// The table is kept by pointer, not copied, so it must outlive its use. The setting is shared by
// all backdrops until null restores the real one.
void StoreBackdropSetSceneOpsForTest(const StoreBackdropSceneOps* ops) {
    storebackdrop::s_sceneOps = ops ? ops : &storebackdrop::SCENE_OPS;
}

void StoreBackdropDrawScenes(StoreBackdrop* backdrop, float seconds) {
    const StoreBackdropSceneOps& ops = *storebackdrop::s_sceneOps;
    for (unsigned i = 0; i < STORE_BACKDROP_MODELS; ++i) {
        // A scene faded out entirely adds nothing to the picture: it is not drawn.
        const uint8_t opacity = StoreBackdropOpacity(backdrop->weights[i].current);
        // A skipped scene is not collected either, so it does not receive this frame's seconds.
        if (!backdrop->models[i] || opacity == 0)
            continue;
        TArray<HandleRec*> list;
        ops.collect(backdrop->models[i], seconds, &list);
        // A scene that collected nothing is neither rendered nor flushed.
        if (list.Count() == 0)
            continue;
        // Models beyond the first 64 are dropped for this frame: a list of 70 renders 64.
        const uint32_t count = std::min<uint32_t>(list.Count(), storebackdrop::DRAW_LIST_MAX);
        ops.render(count, list.Ptr(), opacity);
    }
}

void StoreBackdropDraw(StoreBackdrop* backdrop, uint32_t frameId, const FrameRenderMsg* msg) {
    if (!msg || !GrDeviceExists())
        return;
    FrameSetPerspective(frameId, storebackdrop::FOV, storebackdrop::FAR_PLANE,
                        GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {-60, 0, 0}, origin[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, origin, up);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetViewport(nullptr, msg->viewport);
    const uint32_t clear = StoreBackdropClearColour(*backdrop);
    GrDeviceClear(nullptr, storebackdrop::CLEAR_FLAGS, &clear);
    StoreBackdropDrawScenes(backdrop, msg->elapsed);
    if (!backdrop->overlay)
        return;
    FramePoint pos = {}, size = {};
    FrameGetRect(frameId, &pos, &size, nullptr, nullptr);
    // The overlay needs a flat camera of its own. Both matrices are saved here and popped at the
    // end, so the scene camera comes back unchanged; the return above comes before the pushes and
    // keeps them balanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const float cx = 0.5f, cy = 0.5f;
    const float rect[4] = {-cx, -cy, 1 - cx, 1 - cy};
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, rect, 1.0f);
    float world[3] = {};
    GrTransformScreenToWorld(world, 0, 0, 0);
    // The depth found at the screen's origin becomes the scale, and a zero is replaced by 1 so the
    // projection does not collapse.
    GrTransformScaleUniform(GR_TRANSFORM_PROJECTION, world[2] != 0 ? world[2] : 1);
    // Shifts the quad's 0 to 1 range by half, to -0.5 to 0.5, which matches rect.
    const float centre[3] = {-cx, -cy, 0}, forward[3] = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, centre);
    GrTransformTranslate(GR_TRANSFORM_VIEW, forward);
    HandleRec* overlay = backdrop->overlay;
    GrModelsSetFrustum(1, &overlay);
    GrDeviceRenderModels(nullptr, 1, &overlay, 0);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}
