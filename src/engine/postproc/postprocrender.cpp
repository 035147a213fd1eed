// Render targets, pass models and the frame's path through them.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/postproc/postprocapi.h"
#include "engine/postproc/postprocdata.h"
#include "engine/postproc/postprocint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Device capabilities post-processing needs, one it cannot work with, and the video memory.
// Every pass is a shader model 2 program, so pixel shaders 2.0 are needed too: without them no
// pass draws and the frame would stay black while post-processing reports itself on.
constexpr uint32_t CAPS_NEEDED = GR_CAPS_NONPOW2 | GR_CAPS_RENDER_TARGETS | GR_CAPS_PIXEL_20;
constexpr uint32_t CAPS_REFUSED = GR_CAPS_PROGRAM_MATERIALS;
constexpr uint32_t VIDEO_MEMORY_NEEDED = 0x2000000;

// Target flags: bit i + 1 asks for target i.
constexpr uint32_t TARGET_FLAGS_DEFAULT = 2 | 4 | 8;
// Outside a processed frame the active target has this value. It differs from BACK_BUFFER, so the
// first SelectTarget of a frame is never skipped as already done.
constexpr uint32_t NO_TARGET = 0xFFFFFFFF;
constexpr uint32_t BACK_BUFFER = 0;
// Full size. It holds the frame that the passes read and, with motion blur on, still holds the
// previous result when the next frame starts.
constexpr uint32_t SCENE = 3;
// The quarter-size pair the blur alternates between; the finished bloom ends in BLOOM, where
// Combine reads it.
constexpr uint32_t BLOOM = 1;
constexpr uint32_t BLOOM_SPARE = 2;

// Pass slots.
constexpr uint32_t SLOT_COMBINE = 0, SLOT_DISTORT = 1, SLOT_BLUR_H = 2, SLOT_BLUR_V = 3,
                   SLOT_COPY = 6, SLOT_BRIGHT = 8, SLOT_MOTION = 10, SLOTS = 11;

constexpr uint32_t PASS_MATERIAL_FLAGS = 0x3E0;
// Vertices per side, so 1600 vertices and 39 x 39 cells. MakeGrid stores 16-bit indices, which
// allow at most 256 per side.
constexpr uint32_t GRID = 40;

// The fallback quad's layer: texture operation 14 with layer word 26, sort group 15.
constexpr uint32_t FALLBACK_OP = 14, FALLBACK_LAYER = 26, FALLBACK_SORT = 15;

// Indexes both CONSTANT_NAMES and Manager::constants, so a new entry must go at the same position
// in the name table.
enum Constant {
    BLOOM_AMOUNT,
    BLUR_PARAMS,
    DISTORT_AFT,
    MOTION_BLUR,
    LEVELS,
    SATURATION,
    SCREEN_DIMS_INV,
    TINT_COLOR,
    TINT_COLOR_COMP,
    TRANSFER_AMOUNT,
    CONSTANTS
};
const char* const CONSTANT_NAMES[CONSTANTS] = {
    "BloomAmount",
    "BlurParams",
    "DistortAFT",
    "MotionBlur",
    "Levels",
    "PostProcSaturation",
    "ScreenDimsInv",
    "PostProcTintColor",
    "PostProcTintColorComp",
    "TransferAmount",
};

// A cached full-screen draw. The data pointer, grid flag and source handles are the key SlotModel
// compares; the sources are only compared here, while the model and material are closed at
// shutdown.
struct Slot {
    HGrModel model = nullptr;
    HGrMaterial material = nullptr;
    const uint8_t* data = nullptr;
    bool grid = false;
    HGrTexture sources[2] = {};
};

struct TargetSet {
    HGrTexture textures[POSTPROC_TARGETS] = {};
    uint32_t width = 0;
    uint32_t height = 0;
    // The device's reset count when the targets were last known good; a different count makes
    // MakeTargetsGood test them again.
    uint32_t resetCount = 0;
    // Stays set after a failed build, so later frames draw directly without retrying, until
    // EnableTargets clears it or shutdown resets the manager.
    bool failed = false;
    uint32_t flags = 0;
    uint32_t active = NO_TARGET;

    // Quarter sizes round down: a 1023 x 767 back buffer gives 255 x 191.
    Coord2u GetDims(uint32_t index) const {
        if (index == BLOOM || index == BLOOM_SPARE)
            return {width / 4, height / 4};
        return {width, height};
    }
};

struct Manager {
    // Set by PostProcInit even on an unsupported device; enabled is the flag that lets the passes
    // run.
    bool initialised = false;
    bool enabled = false;
    TargetSet targets;
    Slot slots[SLOTS];
    HGrGeoset quad = nullptr;
    HGrGeoset grid = nullptr;
    HGrModel fallback = nullptr;
    HGrMaterial fallbackMaterial = nullptr;
    uint32_t constants[CONSTANTS] = {};
};

Manager s_manager;

uint32_t Metric(uint32_t metric) {
    return GrDeviceGetMetric(nullptr, metric);
}

// Debug modes 2-5 draw through a debug object of their own.
bool HasDebugObject() {
    return GrDeviceGetDebugMode(nullptr) > 1;
}

// The identifiers come from the name lookup in EnableTargets, so that must have run before a pass
// sets its constants.
void SetConstant(Constant constant, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_manager.constants[constant], value);
}

HGrGeoset MakeQuad() {
    const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Both triangles have the same winding and share the edge between vertices 1 and 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
}

// The same unit square as MakeQuad but finely divided, which gives the distortion pass inner
// vertices. Dividing by GRID - 1 puts the last row and column exactly at 1.
HGrGeoset MakeGrid() {
    std::vector<float> vertices;
    vertices.reserve(GRID * GRID * 3);
    for (uint32_t j = 0; j < GRID; ++j) {
        for (uint32_t i = 0; i < GRID; ++i)
            vertices.insert(vertices.end(), {float(i) / (GRID - 1), float(j) / (GRID - 1), 0});
    }
    std::vector<uint16_t> indices;
    indices.reserve((GRID - 1) * (GRID - 1) * 6);
    for (uint32_t j = 0; j + 1 < GRID; ++j) {
        for (uint32_t i = 0; i + 1 < GRID; ++i) {
            // k is the cell's first corner. For i = 1, j = 0 the triangles are 1, 2, 41 and 41, 2,
            // 42, wound like the quad's.
            const uint32_t k = j * GRID + i;
            for (uint32_t index : {k, k + 1, k + GRID, k + GRID, k + 1, k + GRID + 1})
                indices.push_back(uint16_t(index));
        }
    }
    return GrGeosetCreate(GRID * GRID, GR_FVF_POSITION, vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0);
}

// Identity transforms, an orthographic projection over the unit square and the model's own
// frustum and transform.
void PlaceFullScreen(HGrModel model) {
    // Pushing first keeps the caller's transforms intact. The model is given its transform and
    // frustum while the identity and orthographic matrices are current, so the pops must come
    // last.
    for (uint32_t t = GR_TRANSFORM_PROJECTION; t <= GR_TRANSFORM_WORLD; ++t) {
        GrTransformPush(t);
        GrTransformIdentity(t);
    }
    // The passes' vertex programs place the square themselves; this projection keeps it
    // inside the frustum for culling and draws the fallback quad.
    const float unit[4] = {0, 0, 1, 1};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1);
    GrModelSetTransform(model, 0);
    GrModelSetFrustum(model);
    for (uint32_t t = GR_TRANSFORM_PROJECTION; t <= GR_TRANSFORM_WORLD; ++t)
        GrTransformPop(t, 1);
}

void ReleaseTargets() {
    for (HGrTexture& texture : s_manager.targets.textures) {
        HandleCloseIfOpen(texture);
        texture = nullptr;
    }
}

// Targets 3, 4, 1, 2 drawn into once each; the first failed flush fails the set.
bool VerifyTargets() {
    // Sets the device's target directly and not through SelectTarget, so the active index stays
    // NO_TARGET throughout.
    TargetSet& set = s_manager.targets;
    bool good = true;
    for (uint32_t index : {3u, 4u, 1u, 2u}) {
        if (!set.textures[index])
            continue;
        // Flushes pending work into the previous target before switching, so a failure here is not
        // put down to the new target; the second flush tests the new one.
        if (!GrDeviceFlush(nullptr)) {
            good = false;
            break;
        }
        GrDeviceSetRenderTarget(nullptr, set.textures[index], 0);
        if (!GrDeviceFlush(nullptr)) {
            good = false;
            break;
        }
    }
    // Reached on success and on failure alike, so the device is always left on the back buffer.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    return good;
}

void MakeTarget(uint32_t index) {
    TargetSet& set = s_manager.targets;
    const Coord2u dims = set.GetDims(index);
    // An existing target keeps its handle and only gets a new size. The slots compare handles, so
    // a resize does not by itself rebuild their materials.
    if (set.textures[index])
        GrTextureSetRenderTargetDesc(set.textures[index], dims, GR_FORMAT_XRGB8888);
    else
        set.textures[index] = GrTextureCreateRenderTargetFormat(dims, GR_FORMAT_XRGB8888, 1);
}

// Run before every processed frame. With the size and reset count unchanged it returns at once;
// after a reset at the same size it tests the targets and rebuilds them only if that fails; a new
// size always goes on to the rebuild.
bool MakeTargetsGood() {
    TargetSet& set = s_manager.targets;
    ASSERTMSG(set.active == NO_TARGET, "!s_activeRenderTarget");
    if (set.failed)
        return false;
    const uint32_t width = Metric(GR_METRIC_WIDTH), height = Metric(GR_METRIC_HEIGHT);
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    if (width == set.width && height == set.height) {
        if (resets == set.resetCount)
            return true;
        if (VerifyTargets()) {
            set.resetCount = resets;
            return true;
        }
    }
    set.width = width;
    set.height = height;
    set.resetCount = resets;
    // A quarter-size target needs at least one pixel each way.
    if (width < 4 || height < 4)
        return false;
    set.textures[BACK_BUFFER] = nullptr;
    for (uint32_t index : {3u, 4u, 1u, 2u}) {
        // The bit with the target's own number asks for it: 2 | 4 | 8 has bits 1, 2 and 3, so
        // those targets are made and target 4 stays null.
        if (set.flags & (1u << index))
            MakeTarget(index);
    }
    if (!VerifyTargets()) {
        LogMsgA(2, "Post-processing render targets failed; drawing directly");
        set.failed = true;
        ReleaseTargets();
        return false;
    }
    GrDeviceEndScene(nullptr);
    // Read again after the rebuild, so a reset counted during it does not trigger another check
    // next frame.
    set.resetCount = GrDeviceGetResetCount(nullptr);
    return true;
}

void EnableTargets(uint32_t flags) {
    if (!s_manager.quad)
        s_manager.quad = MakeQuad();
    // Flags add up over calls, and clearing the failure gives the targets a new try. The result of
    // the build is not needed here, since PostProcRender asks again each frame.
    s_manager.targets.flags |= flags;
    s_manager.targets.failed = false;
    MakeTargetsGood();
    for (uint32_t i = 0; i < CONSTANTS; ++i)
        s_manager.constants[i] = GrMaterialConstantFind(CONSTANT_NAMES[i]);
}

// The slot's model for this pass and these sources, rebuilt only when one of them changed.
HGrModel SlotModel(uint32_t slotIndex, uint32_t pass, bool grid, uint32_t sourceCount,
                   const uint32_t* sources) {
    Slot& slot = s_manager.slots[slotIndex];
    uint32_t bytes = 0;
    const uint8_t* data = PostProcGetPassData(pass, &bytes);
    // Unused entries stay null, so comparing both entries also notices a change in the number of
    // sources.
    HGrTexture textures[2] = {};
    for (uint32_t i = 0; i < sourceCount; ++i)
        textures[i] = s_manager.targets.textures[sources[i]];
    // The blur slots keep the same pass and sources, so they normally build one material. The
    // combine slot changes pass with the blend and tint, and each change builds a new material.
    if (slot.model && slot.data == data && slot.grid == grid &&
        std::equal(textures, textures + 2, slot.sources))
        return slot.model;
    if (grid && !s_manager.grid)
        s_manager.grid = MakeGrid();
    HGrGeoset geometry = grid ? s_manager.grid : s_manager.quad;
    HGrMaterial material = GrMaterialCreateFromShaderData(bytes, data, sourceCount, textures, 0,
                                                          nullptr, PASS_MATERIAL_FLAGS);
    // The model is created and placed once; later changes swap only its material and, when the
    // grid flag differs, its geometry.
    if (!slot.model) {
        slot.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        PlaceFullScreen(slot.model);
    } else {
        GrModelSetMaterial(slot.model, 0, material);
        if (slot.grid != grid)
            GrModelSetGeometry(slot.model, 0, geometry);
    }
    // The old material is closed only after the model has been given the new one.
    HandleCloseIfOpen(slot.material);
    slot.material = material;
    slot.data = data;
    slot.grid = grid;
    std::copy(textures, textures + 2, slot.sources);
    return slot.model;
}

// Makes the target the device's, flushing what was drawn into the previous one.
void SelectTarget(uint32_t index, bool depth) {
    TargetSet& set = s_manager.targets;
    if (set.active == index)
        return;
    GrDeviceFlush(nullptr);
    // The back buffer always gets depth, whatever the caller passes; a texture target gets it only
    // on request, as DrawScene does.
    GrDeviceSetRenderTarget(nullptr, index == BACK_BUFFER ? nullptr : set.textures[index],
                            depth || index == BACK_BUFFER);
    set.active = index;
}

// Must end every processed frame: MakeTargetsGood asserts that no target is active when the next
// one begins.
void LeaveTarget() {
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    s_manager.targets.active = NO_TARGET;
}

void DrawPass(uint32_t slot, uint32_t pass, bool grid, std::initializer_list<uint32_t> sources,
              uint32_t dest) {
    HGrModel model = SlotModel(slot, pass, grid, uint32_t(sources.size()), sources.begin());
    SelectTarget(dest, dest == BACK_BUFFER);
    GrDeviceRenderModels(nullptr, 1, &model, 1);
    // Flushed at once because the next pass may sample this target or overwrite the same shader
    // constants, as the repeated blurs do.
    GrDeviceFlush(nullptr);
}

// The size of one source pixel in texture coordinates: a 1024 x 768 source gives 1/1024 and 1/768.
void SetDimsInv(uint32_t source) {
    const Coord2u dims = s_manager.targets.GetDims(source);
    SetConstant(SCREEN_DIMS_INV, 1.0f / dims.x, 1.0f / dims.y, 0, 0);
}

void Blur(uint32_t slot, uint32_t pass, uint32_t source, uint32_t dest) {
    const Coord2u dims = s_manager.targets.GetDims(source);
    // Both directions get the same values, so the direction rests on the pass alone. A 256 x 192
    // source gives 1/256 and 1/192.
    SetConstant(BLUR_PARAMS, 1.0f / dims.x, 1.0f / dims.y, 0, 1);
    DrawPass(slot, pass, false, {source}, dest);
}

void CopyBackBuffer(uint32_t dest) {
    const TargetSet& set = s_manager.targets;
    const Coord2u from = set.GetDims(BACK_BUFFER), to = set.GetDims(dest);
    // The copy does not scale, so only a full-size target may be the destination.
    ASSERTMSG(from.x == to.x && from.y == to.y,
              "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
    GrDeviceFlush(nullptr);
    GrDeviceCopyToTexture(nullptr, set.textures[dest]);
}

void Combine(const PostProcState& s) {
    // Maps 0 to 0.008 and 1 to 0.988; the saturation below uses the same mapping.
    const float amount = s.bloomValue * 0.98f + 0.008f;
    SetConstant(BLOOM_AMOUNT, amount, amount, amount, amount);
    const float saturation = s.tintValue[1] * 0.98f + 0.008f;
    SetConstant(SATURATION, saturation, saturation, saturation, saturation);
    const float* c = s.colorValue;
    SetConstant(TINT_COLOR, c[0], c[1], c[2], s.tintValue[0]);
    // The complement of each channel with the same amount in w: colour (1, 0.5, 0) gives (0, 0.5,
    // 1).
    SetConstant(TINT_COLOR_COMP, 1 - c[0], 1 - c[1], 1 - c[2], s.tintValue[0]);
    // Decided by the set-up bit and not by the amplitude, so the distortion pass is used even
    // while the amplitude is 0. It returns early, so the blend and tint choice below then has no
    // effect.
    if (s.setup & POSTPROC_SETUP_DISTORT) {
        SetConstant(DISTORT_AFT, s.distortion.current[0] * s.master.current,
                    s.distortion.current[1] * 3.14159265f, s.phase, 0);
        DrawPass(SLOT_DISTORT, POSTPROC_PASS_COMBINE_DISTORT, true, {SCENE, BLOOM}, BACK_BUFFER);
        return;
    }
    uint32_t pass = s.bloomAddSmooth ? POSTPROC_PASS_COMBINE_SCREEN : POSTPROC_PASS_COMBINE_ADD;
    // The tint combine has no screen form; with the screen blend set (environment data) it
    // is drawn as it stands rather than asserted.
    if (s.effects & POSTPROC_EFFECT_TINT)
        pass = s.tintValue[0] > 0 ? POSTPROC_PASS_COMBINE_TINT : POSTPROC_PASS_COMBINE_SATURATION;
    DrawPass(SLOT_COMBINE, pass, false, {SCENE, BLOOM}, BACK_BUFFER);
}

void DrawScene(const PostProcModelList* frame, uint32_t clearFlags, const uint32_t* clearColor,
               uint32_t target) {
    // The target is selected before the clear so that the clear applies to it. The models are not
    // flushed here; the next SelectTarget or CopyBackBuffer does that. An empty or null frame
    // still clears.
    SelectTarget(target, true);
    GrDeviceClear(nullptr, clearFlags, clearColor);
    if (frame && frame->count)
        GrDeviceRenderModels(nullptr, frame->count, frame->models, 0);
}

void RenderProcessed(uint32_t bits, const PostProcModelList* frame,
                     const PostProcModelList* overlay, uint32_t clearFlags,
                     const uint32_t* clearColor) {
    const PostProcState& s = *IPostProcState();
    // Without multisampling or motion blur the scene is drawn straight into SCENE, and a later
    // combine or copy brings it to the back buffer. Otherwise it is drawn in the back buffer first
    // and then copied into SCENE.
    if (Metric(GR_METRIC_MULTISAMPLE) == 0 && !(bits & POSTPROC_EFFECT_MOTION)) {
        DrawScene(frame, clearFlags, clearColor, SCENE);
    } else {
        DrawScene(frame, clearFlags, clearColor, BACK_BUFFER);
        if (bits & POSTPROC_EFFECT_MOTION) {
            const float zoom = s.motionValue[1];
            // As an offset and a scale these keep the centre 0.5 in place: zoom 1 gives 0 and 1,
            // while zoom 1.1 gives 0.05 and 0.9, and 0.05 + 0.9 * 0.5 is again 0.5.
            SetConstant(MOTION_BLUR, (zoom - 1) / 2, 2 - zoom, 0, s.motionValue[0]);
            // Must run before the copy below, while SCENE still holds the previous result; the
            // order is what makes the feedback.
            DrawPass(SLOT_MOTION, POSTPROC_PASS_MOTION_BLUR, false, {SCENE}, BACK_BUFFER);
        }
        // Also keeps this frame for the next frame's motion blur.
        CopyBackBuffer(SCENE);
    }
    // Tint alone also runs the bright and blur passes, because each combine pass takes BLOOM as
    // its second source.
    if (bits & (POSTPROC_EFFECT_BLOOM | POSTPROC_EFFECT_TINT)) {
        SetDimsInv(SCENE);
        DrawPass(SLOT_BRIGHT, POSTPROC_PASS_BRIGHT, false, {SCENE}, BLOOM);
        // Each round goes from BLOOM to BLOOM_SPARE and back, so no pass reads the target it
        // writes and the result ends in BLOOM.
        for (int i = 0; i < 2; ++i) {
            Blur(SLOT_BLUR_H, POSTPROC_PASS_BLUR_H, BLOOM, BLOOM_SPARE);
            Blur(SLOT_BLUR_V, POSTPROC_PASS_BLUR_V, BLOOM_SPARE, BLOOM);
        }
        Combine(s);
    } else if (bits & POSTPROC_EFFECT_OVERLAY) {
        SetDimsInv(SCENE);
        DrawPass(SLOT_COPY, POSTPROC_PASS_COPY, false, {SCENE}, BACK_BUFFER);
    }
    // Returns to the back buffer first, so the overlay models are drawn over the finished image
    // and no pass touches them.
    LeaveTarget();
    if (overlay && overlay->count) {
        GrDeviceRenderModels(nullptr, overlay->count, overlay->models, 2);
        GrDeviceFlush(nullptr);
    }
}

void MakeFallback() {
    HGrTexture white = GrTextureCreateColor(0xFFFFFFFF);
    const uint32_t op = FALLBACK_OP, layer = FALLBACK_LAYER;
    s_manager.fallbackMaterial = GrMaterialCreate(1, &white, &op, &layer, nullptr, nullptr,
                                                  PASS_MATERIAL_FLAGS, FALLBACK_SORT);
    // The local handle is closed once the material has been created from it. The quad's colour is
    // set per frame in RenderDirect.
    HandleClose(white);
    const float unit[4] = {0, 0, 1, 1};
    s_manager.fallback =
        GrBuildQuadModel(unit, 0.5f, GR_BUILD_TEXCOORDS_TEXTURE, s_manager.fallbackMaterial);
    PlaceFullScreen(s_manager.fallback);
}

void RenderDirect(const PostProcModelList* frame, uint32_t clearFlags, const uint32_t* clearColor) {
    const PostProcState& s = *IPostProcState();
    // A copy of the caller's list, so the grey quad can be added at the end without changing that
    // list.
    std::vector<HGrModel> models;
    if (frame)
        models.assign(frame->models, frame->models + frame->count);
    if (s.bloomValue > 0 && !HasDebugObject()) {
        if (!s_manager.fallback)
            MakeFallback();
        const float k = s.bloomAddSmooth ? 0.125f : 0.25f;
        // Mid grey 128 plus a share of the bloom, capped at 255. Bloom 1 gives 191 with add (63.75
        // + 128, rounded down) and 159 with screen (31.875 + 128).
        const uint32_t grey = std::min(uint32_t(std::floor(s.bloomValue * k * 255 + 128)), 255u);
        // The multiplication repeats the byte in all four channels, alpha included: 191 is 0xBF
        // and becomes 0xBFBFBFBF.
        GrModelSetColor(s_manager.fallback, grey * 0x01010101u);
        models.push_back(s_manager.fallback);
    }
    GrDeviceClear(nullptr, clearFlags, clearColor);
    if (!models.empty())
        GrDeviceRenderModels(nullptr, uint32_t(models.size()), models.data(), 0);
    GrDeviceFlush(nullptr);
}

} // namespace

HGrModel IPostProcSlotModel(uint32_t slot) {
    // Null for an index past the last slot as well.
    return slot < SLOTS ? s_manager.slots[slot].model : nullptr;
}

HGrModel IPostProcFallbackModel() {
    return s_manager.fallback;
}

bool PostProcIsSupported() {
    const uint32_t caps = Metric(GR_METRIC_CAPS);
    // All the needed bits must be present, the refused one absent, and the memory at least the
    // limit.
    return (caps & CAPS_NEEDED) == CAPS_NEEDED && !(caps & CAPS_REFUSED) &&
           Metric(GR_METRIC_VIDEO_MEMORY) >= VIDEO_MEMORY_NEEDED;
}

void PostProcInit() {
    if (PostProcIsSupported()) {
        s_manager.enabled = true;
        // Enabled stays true even if the targets cannot be made; PostProcRender then falls back to
        // direct drawing.
        EnableTargets(TARGET_FLAGS_DEFAULT);
    }
    s_manager.initialised = true;
}

bool PostProcIsInitialised() {
    return s_manager.initialised;
}

void PostProcShutdown() {
    ReleaseTargets();
    for (Slot& slot : s_manager.slots) {
        HandleCloseIfOpen(slot.model);
        HandleCloseIfOpen(slot.material);
        slot = Slot();
    }
    // The list holds copies of the handles, so closing them leaves the manager's members
    // unchanged; the assignment below clears them. It must come after the closing, or the handles
    // would be lost.
    for (HandleRec* handle :
         {s_manager.quad, s_manager.grid, s_manager.fallback, s_manager.fallbackMaterial})
        HandleCloseIfOpen(handle);
    s_manager = Manager();
    PostProcReset();
}

HGrTexture PostProcGetRenderTarget(uint32_t index) {
    return index < POSTPROC_TARGETS ? s_manager.targets.textures[index] : nullptr;
}

void PostProcRender(const PostProcModelList* frame, const PostProcModelList* overlay,
                    uint32_t clear, const uint32_t* clearColor) {
    uint32_t bits = IPostProcState()->effects;
    // A non-null overlay list counts even when it is empty, so the frame then still takes the
    // processed path.
    if (overlay)
        bits |= POSTPROC_EFFECT_OVERLAY;
    // Any of these clears all the bits, the overlay's included, and sends the frame to
    // RenderDirect.
    if (!s_manager.enabled || Metric(GR_METRIC_DETAIL) == 0 || HasDebugObject())
        bits = 0;
    // Targets are checked only when some effect is wanted, so a plain frame neither builds nor
    // tests them.
    if (bits && !MakeTargetsGood())
        bits = 0;
    const uint32_t clearFlags = clear ? GR_CLEAR_COLOR | GR_CLEAR_DEPTH : GR_CLEAR_DEPTH;
    if (bits)
        RenderProcessed(bits, frame, overlay, clearFlags, clearColor);
    else
        RenderDirect(frame, clearFlags, clearColor);
}
