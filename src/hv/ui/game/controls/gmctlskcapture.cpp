/*
 * Plays a timed burst with one model of three textured quads. Creation builds the model; after
 * that each render message adds the time passed, asks GmCtlSkillCaptureAt for the look at that
 * share of the run, sets the model's colour and transforms and invalidates the burst layer, and
 * the paint message adds the model to that layer. Once the run is over the frame destroys itself,
 * and OnDestroy closes the model.
 */
#include "hv/ui/game/controls/gmctlskcapture.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

namespace {

constexpr float SK_CAPTURE_PI = 3.14159265358979323846f;
constexpr uint32_t QUADS = 3;
constexpr uint32_t LAYER_BURST = 4;
constexpr uint32_t MODEL_LAYER = 6;
constexpr uint32_t TEX_OP = 4, TEX_FLAGS = 410, SK_CAPTURE_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t FVF = 0x103; // position, group and one texture-coordinate pair
constexpr float FADE = 0.1f;

struct SkCaptureVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

// The three quads, each its own group, so each turns by its own transform.
HandleRec* MakeGeoset() {
    struct Uv {
        float u0, v0, u1, v1;
    };
    // The first two quads show the same patch of the texture and also share one scale, so only
    // their different turns tell them apart.
    static const Uv UV[QUADS] = {{-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                 {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
                                 {0.390625f, 0.375f, 1.015625f, 1.0f}};
    SkCaptureVertex vertices[4 * QUADS];
    uint16_t indices[6 * QUADS];
    const uint32_t table[QUADS] = {0, 1, 2}; // group n moves by transform n
    for (uint32_t q = 0; q < QUADS; ++q) {
        const Uv& uv = UV[q];
        // Corners run from -1 to 1, so the scale in Place is half a quad's width. v falls as y
        // rises.
        vertices[4 * q + 0] = {-1, -1, 0, q, uv.u0, uv.v1};
        vertices[4 * q + 1] = {1, -1, 0, q, uv.u1, uv.v1};
        vertices[4 * q + 2] = {-1, 1, 0, q, uv.u0, uv.v0};
        vertices[4 * q + 3] = {1, 1, 0, q, uv.u1, uv.v0};
        const uint16_t base = uint16_t(4 * q);
        // Two triangles that share the edge between corners 1 and 2, both wound the same way. For
        // quad 2 the base is 8, which gives 8, 10, 9 and 9, 10, 11.
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * q + i] = uint16_t(base + quad[i]);
    }
    const uint32_t groupTransforms[QUADS] = {1, 1, 1};
    return GrGeosetCreateGrouped(4 * QUADS, FVF, vertices, 6 * QUADS, indices, QUADS,
                                 groupTransforms, QUADS, table, 0);
}

class CaptureBurst : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_CTL_SKILL_CAPTURE_ART, path);
        // Each later step runs only if the one before succeeded. After a failure m_model stays
        // null, and the burst draws nothing but still runs out its time and ends.
        HandleRec* texture = GrTextureCreateFromFile(path, 0);
        HandleRec* material = nullptr;
        if (texture) {
            const uint32_t op = TEX_OP, flags = TEX_FLAGS;
            material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                        SK_CAPTURE_MATERIAL_FLAGS, 0);
        }
        HandleRec* geoset = material ? MakeGeoset() : nullptr;
        if (geoset) {
            HandleRec* geosets[QUADS] = {geoset, geoset, geoset};
            HandleRec* materials[QUADS] = {material, material, material};
            m_model = GrModelCreate(QUADS, geosets, materials, nullptr, nullptr);
            if (m_model)
                GrModelSetLayer(m_model, MODEL_LAYER);
        }
        // Closed on success and failure alike; only the model is kept beyond creation.
        HandleCloseIfOpen(geoset);
        HandleCloseIfOpen(material);
        HandleCloseIfOpen(texture);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
    }
    void OnDestroy() { HandleCloseIfOpen(m_model); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_RENDER_ALL) {
            // A non-null arg points to the seconds passed, as a float; a null one adds no time.
            m_elapsed += arg ? *static_cast<const float*>(arg) : 0;
            // At exactly three seconds the burst is still placed once more, with a share of 1.
            if (m_elapsed > GM_CTL_SKILL_CAPTURE_SECONDS) {
                FrameDestroy(m_frameId); // its run is over
                return true;
            }
            Place();
            return false;
        }
        if (hdr->msgId == FRAME_MSG_PAINT &&
            (static_cast<const FramePaintMsg*>(arg)->layers & (1u << LAYER_BURST)) && m_model)
            FrameAddModels(m_frameId, 1, &m_model, LAYER_BURST);
        return false;
    }

private:
    void Place() {
        if (!m_model)
            return;
        const GmCtlSkillCaptureLook look =
            GmCtlSkillCaptureAt(std::min(m_elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1.0f));
        // The same byte goes into all four channels, so the colour dims together with the alpha:
        // 127 gives 0x7F7F7F7F.
        GrModelSetColor(m_model,
                        look.alpha << 24 | look.alpha << 16 | look.alpha << 8 | look.alpha);
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(m_frameId, &pos, &size, &parent, nullptr);
        // A 200 x 40 frame has a mean side of 120 and so a side of 96 here.
        const float cx = size.x / 2, cy = size.y / 2, side = 0.8f * (size.x + size.y) / 2;
        for (uint32_t q = 0; q < QUADS; ++q) {
            // Scaled about the centre, then turned about the axis into the screen.
            const float s = look.scale[q] * side;
            // The angle is negated, so positive and negative looks turn opposite ways. The fourth
            // column of the rows moves the quad to the frame's centre.
            const float c = std::cos(-look.angle[q]), n = std::sin(-look.angle[q]);
            const float row0[4] = {s * c, -s * n, 0, cx};
            const float row1[4] = {s * n, s * c, 0, cy};
            const float row2[4] = {0, 0, s, 0};
            GrMatrix world;
            GrMatrixFromRows(&world, row0, row1, row2);
            GrModelSetTransforms(m_model, q, 1, &world);
        }
        FrameInvalidateLayers(m_frameId, 1u << LAYER_BURST);
    }

    HandleRec* m_model = nullptr;
    float m_elapsed = 0;
};

} // namespace

GmCtlSkillCaptureLook GmCtlSkillCaptureAt(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Rises over the first tenth of the run, holds at 1, and falls over the last tenth. With FADE
    // 0.1 over three seconds each fade takes 0.3 seconds; t = 0.05 gives 0.5, which becomes the
    // byte 127.
    float alpha = t <= FADE ? t / FADE : t <= 1 - FADE ? 1 : 1 - (t - (1 - FADE)) / FADE;
    // Rounding near the ends could leave a value just below 0, and a negative float must not reach
    // the unsigned conversion.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    GmCtlSkillCaptureLook look = {};
    look.alpha = uint32_t(std::floor(alpha * 255));
    // The first two shrink from 1 to 0.75 and the third from 1.5 to 0.75, so all three end at the
    // same scale.
    look.scale[0] = look.scale[1] = 1 - t / 4;
    look.scale[2] = ((1 - t) * 0.5f + 0.5f) * 1.5f;
    // Over the run the quads turn by 180, -108 and 90 degrees.
    look.angle[0] = SK_CAPTURE_PI * t;
    look.angle[1] = -3 * SK_CAPTURE_PI * t / 5;
    look.angle[2] = SK_CAPTURE_PI * t / 2;
    return look;
}

uint32_t GmCtlSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CaptureBurst>(hdr, arg, out);
}
