// The animated selection frame: two rings of one texture around the frame, the band's texture
// scrolled around it by a frame timer, so a chosen tile or colour shows a running border. The
// model is made in unit-square units and scaled to the frame at each paint.
#include <cmath>
#include <map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uigameservices.h"

namespace {

constexpr uint32_t ART_SELECTION = 164397;
constexpr uint32_t TEX_OP = 4;
constexpr uint32_t TEX_FLAGS = 794;
constexpr uint32_t TEX_FLAG_SECOND = 0x800;
constexpr uint32_t MATERIAL_FLAGS = 0x1E0;
constexpr uint32_t MATERIAL_SORT = 15;
constexpr uint32_t RINGS = 2;
// Five outer and five inner corners: the first corner is repeated so that u can end at 1 instead
// of returning to 0.
constexpr uint32_t RING_VERTICES = 10;
constexpr uint32_t RING_INDICES = 24;
// The geoset's table and OnPaint must name the same slot, or the ring would not follow the frame's
// rectangle.
constexpr uint32_t WORLD_TRANSFORM = 2;
// Shared by the materials and OnTimer in the same way, for the scroll.
constexpr uint32_t TEXTURE_TRANSFORM = 3;
constexpr uint32_t LAYER_SELECTION = 1;
constexpr uint32_t TIMER_CODE = 0;
constexpr float TIMER_PERIOD = 0.01666f;
constexpr float SPEED_THIN = 0.2f; // texture turns per second
constexpr float SPEED = 0.5f;
constexpr float BAND_THIN = 0.052f; // of the unit square
constexpr float BAND = 0.130f;

// Passed to the geoset as raw memory, so the fields must match the vertex format given in
// MakeRing: position, group, first texture coordinate.
struct RingVertex {
    float position[3];
    uint32_t group;
    float uv[2];
};

// The ring between the unit square and the square inset by the band, u running once around,
// v from vTop at the outer edge to vTop + 0.5 at the inner one.
HandleRec* MakeRing(float band, float vTop) {
    const float outer[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const float inner[5][2] = {
        {band, band}, {1 - band, band}, {1 - band, 1 - band}, {band, 1 - band}, {band, band}};
    RingVertex vertices[RING_VERTICES];
    // u is 0, 0.25, 0.5, 0.75 and 1 at the five corners. Vertices i and 5 + i are the outer and
    // inner points of one corner.
    for (uint32_t i = 0; i < 5; ++i) {
        const float u = 0.25f * float(i);
        vertices[i] = {{outer[i][0], outer[i][1], 0}, 0, {u, vTop}};
        vertices[5 + i] = {{inner[i][0], inner[i][1], 0}, 0, {u, vTop + 0.5f}};
    }
    uint16_t indices[RING_INDICES];
    // Two triangles a side: side 0 gives 0, 1, 5 and 1, 6, 5, and side 3 gives 3, 4, 8 and 4, 9,
    // 8, so the highest index is 9.
    for (uint16_t side = 0; side < 4; ++side) {
        const uint16_t quad[6] = {side,
                                  uint16_t(side + 1),
                                  uint16_t(side + 5),
                                  uint16_t(side + 1),
                                  uint16_t(side + 6),
                                  uint16_t(side + 5)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * side + i] = quad[i];
    }
    const uint32_t transforms[1] = {1};
    const uint32_t table[1] = {WORLD_TRANSFORM};
    return GrGeosetCreateGrouped(RING_VERTICES, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0,
                                 vertices, RING_INDICES, indices, 1, transforms, 1, table, 0);
}

// Returns a model handle the caller must close, or null when the texture or any part cannot be
// made.
HandleRec* MakeModel(float band) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_SELECTION, path);
    HandleRec* texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return nullptr;
    // Both rings cover the same area; the first takes v from 0.5 to 1, the second from 0 to 0.5.
    HandleRec* geosets[RINGS] = {MakeRing(band, 0.5f), MakeRing(band, 0)};
    HandleRec* materials[RINGS] = {};
    for (uint32_t r = 0; r < RINGS; ++r) {
        const uint32_t op = TEX_OP, flags = TEX_FLAGS | (r ? TEX_FLAG_SECOND : 0);
        const int32_t array = 0;
        const uint32_t transform = TEXTURE_TRANSFORM;
        materials[r] = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform,
                                        MATERIAL_FLAGS, MATERIAL_SORT);
    }
    HandleRec* model = nullptr;
    if (geosets[0] && geosets[1] && materials[0] && materials[1])
        model = GrModelCreate(RINGS, geosets, materials, nullptr, nullptr);
    // The local handles are closed whether or not the model was made; only the model's leaves this
    // function.
    for (uint32_t r = 0; r < RINGS; ++r) {
        HandleCloseIfOpen(geosets[r]);
        HandleCloseIfOpen(materials[r]);
    }
    HandleClose(texture);
    return model;
}

class AnimSelection;

// Finds the object behind a frame id for the phase query. The pointers are not owned: OnCreate
// enters them and OnDestroy removes them.
std::map<uint32_t, AnimSelection*>& Live() {
    static std::map<uint32_t, AnimSelection*> s_live;
    return s_live;
}

class AnimSelection : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // The style is read only here, so changing it later alters neither band nor speed.
        const bool thin = FrameTestStyles(m_frameId, UI_ANIM_SELECTION_THIN) != 0;
        m_speed = thin ? SPEED_THIN : SPEED;
        m_model = MakeModel(thin ? BAND_THIN : BAND);
        FrameSetTimer(m_frameId, TIMER_CODE, TIMER_PERIOD);
        Live()[m_frameId] = this;
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        // Set again at each tick to keep the band running. The step uses the elapsed time, not the
        // nominal period, so a late tick does not slow the band.
        FrameSetTimer(m_frameId, TIMER_CODE, TIMER_PERIOD);
        m_phase = UiCtlAnimSelectionStep(m_phase, m_speed, msg->elapsed);
        if (m_model) {
            GrMatrix scroll;
            GrMatrixIdentity(&scroll);
            // Column 3 holds the offset, here along u. When the phase wraps, the offset changes by
            // one whole texture turn.
            scroll.m[0][3] = -m_phase;
            GrModelSetTexTransforms(m_model, TEXTURE_TRANSFORM, 1, &scroll);
        }
        FrameInvalidate(m_frameId);
    }
    void OnPaint(const FramePaintMsg* msg) override {
        // The model may be null after a failed load; the timer still runs, but nothing is drawn.
        if (!m_model || !(msg->layers & (1u << LAYER_SELECTION)))
            return;
        // For a client area from (10, 20) to (90, 80) the scale is 80 by 60 and the offset (10,
        // 20), so the unit corner (1, 1) lands on (90, 80). The band scales with each side: 0.130
        // becomes 10.4 across and 7.8 down.
        GrMatrix scale;
        GrMatrixIdentity(&scale);
        scale.m[0][0] = msg->client.x2 - msg->client.x1;
        scale.m[1][1] = msg->client.y2 - msg->client.y1;
        scale.m[0][3] = msg->client.x1;
        scale.m[1][3] = msg->client.y1;
        GrModelSetTransforms(m_model, WORLD_TRANSFORM, 1, &scale);
        FrameAddModels(m_frameId, 1, &m_model, LAYER_SELECTION);
    }
    void OnDestroy() override {
        // Remove the entry before the object goes, or a phase query would follow a dangling
        // pointer.
        Live().erase(m_frameId);
        HandleCloseIfOpen(m_model);
        m_model = nullptr;
    }
    float Phase() const { return m_phase; }

private:
    // In turns of the texture, from 0 up to but not including 1 after ordinary steps.
    float m_phase = 0;
    float m_speed = SPEED;
    HandleRec* m_model = nullptr;
};

} // namespace

// fmod keeps the sign of the sum, so a negative remainder is moved up by one: -0.25 becomes 0.75,
// while 0.9 + 0.5 x 0.4 = 1.1 becomes 0.1.
float UiCtlAnimSelectionStep(float phase, float speed, float seconds) {
    const float next = std::fmod(phase + speed * seconds, 1.0f);
    return next < 0 ? next + 1 : next;
}

// An unknown frame answers 0, the same as one that has not ticked yet.
float UiCtlAnimSelectionGetPhase(uint32_t frameId) {
    const auto it = Live().find(frameId);
    return it == Live().end() ? 0 : it->second->Phase();
}

uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<AnimSelection>(hdr, arg, out);
}
