/*
 * Runs a short glow animation as a frame procedure. Creation builds a model of two quads and an
 * Instance, whose address is kept in the frame's parameter; each render-all message then feeds the
 * elapsed seconds to CompassQuestEffectStep, and Place turns the result into colour and
 * transforms. When the step reports the end, the frame is destroyed, and the destroy message frees
 * the model and the Instance. A list of live instances serves lookups by frame id.
 */
#include "hv/ui/game/compass/compassquesteffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/game/compass/compassint.h"

namespace {

constexpr uint32_t GLOW_FILE = 111831;
constexpr uint32_t GLOW_OP = 4;
constexpr uint32_t GLOW_LAYER_PARAM = 410;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t EFFECT_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
constexpr uint32_t CONTENT_LAYER = 4;
constexpr float SECOND_GLOW = 1.65f;

// Field order must match EFFECT_FVF: position, group, then one coordinate set.
struct GlowVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

struct Instance {
    uint32_t frameId;
    HGrModel model;
    CompassQuestEffectState state;
};

uint32_t s_made = 0;

std::vector<Instance*>& LiveEffects() {
    static std::vector<Instance*> s_live;
    return s_live;
}

HGrModel BuildModel() {
    GlowVertex vertices[8];
    // Both quads have the same corners; the group number lets Place give each its own transform.
    for (uint32_t group = 0; group < 2; ++group) {
        GlowVertex* q = vertices + 4 * group;
        q[0] = {-1, -1, 0, group, 0, 0};
        q[1] = {1, -1, 0, group, 1, 0};
        q[2] = {1, 1, 0, group, 1, 1};
        q[3] = {-1, 1, 0, group, 0, 1};
    }
    const uint16_t indices[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    const uint32_t transformCounts[2] = {1, 1}, table[2] = {0, 1};
    HGrGeoset geoset = GrGeosetCreateGrouped(8, EFFECT_FVF, vertices, 12, indices, 2,
                                             transformCounts, 2, table, 0);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GLOW_FILE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = GLOW_OP, param = GLOW_LAYER_PARAM;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &param, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // Without a geoset or material the model is null; the frame still runs its second and ends,
    // with nothing drawn.
    HGrModel model =
        geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
    HandleCloseIfOpen(texture);
    return model;
}

void Place(const Instance& instance, const CompassQuestEffectLook& look) {
    if (!instance.model)
        return;
    // Read on each step, because the creator may set the rectangle after the frame is made, as
    // CompassTarget::SetQuest does.
    FramePoint pos = {}, size = {};
    FrameGetRect(instance.frameId, &pos, &size, nullptr, nullptr);
    GrModelSetColor(instance.model, look.color);
    const float centre[3] = {size.x / 2, size.y / 2, 0}, axis[3] = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_WORLD);
    for (uint32_t group = 0; group < 2; ++group) {
        // Starting from identity keeps the first glow's scale and turn out of the second's.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float scale[3] = {look.scale[group], look.scale[group], look.scale[group]};
        GrTransformScaleAbout(GR_TRANSFORM_WORLD, scale, centre);
        GrTransformRotate(GR_TRANSFORM_WORLD, look.angle[group], axis);
        GrModelSetTransform(instance.model, group);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

} // namespace

CompassQuestEffectLook CompassQuestEffectStep(CompassQuestEffectState* s, float seconds) {
    s->elapsed += seconds;
    const float p = std::min(s->elapsed, 1.0f);
    s->target = p < 0.5f ? 1.0f : 0.0001f;
    // One critically damped spring step.
    const float w = 2 / s->smoothing, x = w * seconds;
    // k approximates exp(-x): with smoothing 0.5, w is 4, and a 0.01 s step gives x = 0.04 and k
    // of about 0.961. Velocity survives the target's drop at half a second, so the glow keeps
    // growing for a moment before it shrinks.
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = s->value - s->target, m = (s->velocity + w * d) * seconds;
    s->value = s->target + (d + m) * k;
    s->velocity = (s->velocity - w * m) * k;
    float envelope = p <= 0.1f ? p / 0.1f : p <= 0.9f ? 1.0f : 1 - (p - 0.9f) / 0.1f;
    // Rounding near the end could leave the envelope just below 0, and a negative value has no
    // defined conversion to unsigned. Halfway through the fade-in it is 0.5, giving alpha 108; the
    // plateau gives 216.
    envelope = std::clamp(envelope, 0.0f, 1.0f);
    const uint32_t alpha = uint32_t(std::floor(envelope * 0.85f * 255));
    CompassQuestEffectLook look;
    look.color = alpha << 24 | 0xFF8019;
    const float pi = std::numbers::pi_v<float>;
    look.scale[0] = s->baseSize * s->value;
    look.scale[1] = s->baseSize * s->value * SECOND_GLOW;
    // Over the whole second the first glow turns 162 degrees one way and the second 270 the other.
    look.angle[0] = -p * pi * 3 / 5 * 1.5f;
    look.angle[1] = p * pi * 1.5f;
    // Tested on elapsed, as p stops at 1 and could never pass it.
    look.done = s->elapsed > 1;
    return look;
}

float CompassQuestEffectGetBaseSize(uint32_t frame) {
    for (const Instance* instance : LiveEffects())
        if (instance->frameId == frame)
            return instance->state.baseSize;
    return 0;
}

uint32_t CompassQuestEffectMadeCount() {
    return s_made;
}

void CompassQuestEffectResetCountForTest() {
    s_made = 0;
}

uint32_t GmCompassQuestEffectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    auto* instance = reinterpret_cast<Instance*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!instance, "!effect");
        // The float is read only during creation, so the creator may pass the address of a local.
        const auto* size =
            reinterpret_cast<const float*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
        ASSERTMSG(size, "createParam");
        instance = new Instance{hdr->frameId, BuildModel(), {}};
        instance->state.baseSize = *size;
        *hdr->param = reinterpret_cast<uintptr_t>(instance);
        ++s_made;
        LiveEffects().push_back(instance);
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER_ALL);
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (instance) {
            // Out of the list before the delete, so lookups never reach a freed instance.
            std::erase(LiveEffects(), instance);
            HandleCloseIfOpen(instance->model);
            delete instance;
            *hdr->param = 0;
        }
        return 1;
    case FRAME_MSG_PAINT:
        if (instance && instance->model)
            FrameAddModels(hdr->frameId, 1, &instance->model, CONTENT_LAYER);
        return 1;
    case FRAME_MSG_RENDER_ALL: {
        if (!instance)
            return 0;
        const CompassQuestEffectLook look =
            CompassQuestEffectStep(&instance->state, *static_cast<const float*>(arg));
        Place(*instance, look);
        // Last, since the destroy message deletes the instance; look is a copy.
        if (look.done)
            FrameDestroy(hdr->frameId);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
