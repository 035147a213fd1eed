/*
 * Follows one agent from frame to frame and turns its state into a placed, faded model, a ground
 * ring, label events and floating text. Update drives it: the facing turns towards the agent's,
 * the position is copied and put on the ground, and from these come the orientation, the model
 * placement, the near flag and the ring. Flag changes that can affect the label go through
 * SetFlag, which compares the label state before and after and broadcasts the difference. Opacity
 * is worked out separately from the camera distance, and the ray and cone tests skip a view whose
 * opacity is 0. Height grows towards negative z throughout.
 */
#include "hv/agentview/avview.h"

#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/const/constskill.h"

namespace {

// Below this difference a turn snaps to its target.
constexpr float ONE_DEGREE = 0.017453292f;
// The turn slows as it closes in: a quarter turn left gives 1.5708 * 6.366, about 10 rad/s.
constexpr float TURN_RATE_PER_RADIAN = 6.3661976f; // 20 / pi: a half turn at 20 rad/s
// Takes over once less than about 0.785 rad is left (5 / 6.366), so that the last part of a turn
// does not creep.
constexpr float MIN_TURN_RATE = 5.0f;
constexpr float GROUND_QUERY_RADIUS = 0.25f; // of the body radius
constexpr float VERTICAL_STEP_SECONDS = 0.1f;

// A zero facing is replaced by the x axis, because ComputeOrientation divides by the squared
// length of the facing.
AgentVec2 FacingOf(uint32_t agent) {
    const AgentVec2 f = AgentGetFacing(agent);
    return f.x == 0 && f.y == 0 ? AgentVec2{1, 0} : f;
}

float Distance3(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A vector of length zero is left as it is instead of being divided by zero.
void Normalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

} // namespace

// The order of the tests is the rule: hidden beats everything, and a reason to show the label for
// itself beats nearness. That mask, 0x598, includes highlighted, selected and secondary, so those
// three show a label at any distance. Otherwise the view must be near, have the near label enabled
// and not be muted.
AvLabelState AvGetLabelState(uint32_t flags) {
    if (flags & AV_FLAG_HIDDEN)
        return {false, false};
    if (flags & AV_FLAG_LABEL_ALWAYS)
        return {true, false};
    const bool near =
        (flags & (AV_FLAG_NEAR_LABEL | AV_FLAG_NEAR)) == (AV_FLAG_NEAR_LABEL | AV_FLAG_NEAR) &&
        !(flags & AV_FLAG_PROXIMITY_MUTED);
    return {near, near};
}

// Turns the masks inside out: for masks 0x5 and 0x4, withBit[0] is 1 and withBit[2] is 3. A mask's
// index becomes a bit in a 32-bit word, hence the limit. The mask array is kept by pointer, so it
// must outlive the set.
AvFilterSet::AvFilterSet(const uint32_t* masks, uint32_t count) : masks(masks), count(count) {
    ASSERT(count <= 32);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t bits = masks[i]; bits; bits &= bits - 1)
            withBit[std::countr_zero(bits)] |= 1u << i;
}

namespace IAgentView {

// The ground cache starts at an invalid coordinate and plane -1, so the first query goes to the
// map. The height stays 0 until SetModel or Update asks for the ground.
CAgentView::CAgentView(uint32_t agent, uint32_t kind)
    : m_agentId(agent), m_groundCacheX(AGENT_INVALID_COORD), m_groundCacheY(AGENT_INVALID_COORD),
      m_kind(kind) {
    if (agent) {
        const AgentPoint p = AgentGetPoint(agent);
        m_position[0] = p.x;
        m_position[1] = p.y;
        m_plane = p.plane;
        const AgentVec2 v = AgentGetVelocity(agent);
        m_velocity[0] = v.x;
        m_velocity[1] = v.y;
        const AgentVec2 f = FacingOf(agent);
        m_facing[0] = f.x;
        m_facing[1] = f.y;
        // The view starts at the agent's own angle, so a new view does not begin by turning.
        m_facingAngle = std::atan2(f.y, f.x);
        m_forward[0] = f.x;
        m_forward[1] = f.y;
    }
    if (!ManagerIsInterfaceShown())
        m_flags |= AV_FLAG_HIDDEN;
}

// The label removal is sent while the flags still tell whether one was showing. The message
// carries the agent id in the pointer itself, so receivers have nothing to dereference.
CAgentView::~CAgentView() {
    ASSERT(!m_selectLink.IsLinked());
    if (m_model)
        ModelClose(m_model);
    CloseSelectArt();
    if (IsLabelShown() && ManagerIsInterfaceShown())
        AvBroadcast(AV_MSG_LABEL_REMOVED, reinterpret_cast<const void*>(uintptr_t(m_agentId)));
    m_managerLink.Unlink();
    m_attached.UnlinkAll();
}

void CAgentView::GetSelectArt(bool, AvSelectArt* art) {
    *art = {0, SELECT_ART_SINGLE};
}

// Either pointer may be null. The zeroed text makes RefreshLabel stop, so a view that does not
// override this raises no created or changed event.
void CAgentView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) {
    if (label)
        *label = {};
    if (subLabel)
        *subLabel = {};
}

// The facing goes first because both the orientation and the ring use it. The ground is asked only
// after the new position is known, and the near test then uses the height it found.
void CAgentView::Update(float dt) {
    const bool changed = UpdateFacing(dt);
    const AgentPoint p = AgentGetPoint(m_agentId);
    float normal[3] = {m_groundNormal[0], m_groundNormal[1], m_groundNormal[2]};
    bool moved = true;
    if (p.x != m_position[0] || p.y != m_position[1]) {
        const AgentVec2 v = AgentGetVelocity(m_agentId);
        // Averaging with the last value smooths the speed: from rest, an agent moving at 100 shows
        // 50, then 75, then 87.5.
        m_velocity[0] = (m_velocity[0] + v.x) * 0.5f;
        m_velocity[1] = (m_velocity[1] + v.y) * 0.5f;
    } else if (m_velocity[0] != 0 || m_velocity[1] != 0 || m_velocity[2] != 0 || p.plane != 0) {
        // Reached on the first frame after a stop, and on each still frame when the plane is not
        // 0. In the second case the ground is looked up again, so a failed query gets another try.
        m_velocity[0] = m_velocity[1] = m_velocity[2] = 0;
    } else {
        moved = false;
    }
    if (moved) {
        m_plane = p.plane;
        m_position[0] = p.x;
        m_position[1] = p.y;
        m_position[2] = QueryGround(p, normal);
    }
    // Placing the model is skipped for a view that neither turned nor moved. Code that changes the
    // orientation by other means has to place the model itself, as SetAlignToGround does.
    if ((changed || moved) && m_model) {
        ComputeOrientation(normal);
        PlaceModel();
    }
    const float* focus = ManagerGetFocusPoint();
    const float dx = m_position[0] - focus[0], dy = m_position[1] - focus[1],
                dz = m_position[2] - focus[2];
    const bool near = dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE_SQ;
    // The flag is written only when the view crosses the limit, since a change may raise a label
    // event.
    if (near != bool(m_flags & AV_FLAG_NEAR))
        SetFlag(AV_FLAG_NEAR, near);
    PlaceSelectArt();
}

bool CAgentView::UpdateFacing(float dt) {
    const AgentVec2 f = FacingOf(m_agentId);
    // An exact match means the turn is over. It can be relied on because the last step below
    // copies the agent's facing instead of recomputing it.
    if (f.x == m_facing[0] && f.y == m_facing[1]) {
        m_flags &= ~(AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE);
        return false;
    }
    const float target = std::atan2(f.y, f.x);
    // Wrapping the difference picks the shorter way round: from 3 rad to -3 rad the turn is about
    // 0.28 forward, not 6 back.
    const float d = AvUtilWrapAngle(target - m_facingAngle);
    // Near the target the agent's own values are taken over. Cosine and sine of the angle could
    // differ from them in the last bits, and the comparison above would then never succeed.
    if (std::fabs(d) < ONE_DEGREE) {
        m_facing[0] = f.x;
        m_facing[1] = f.y;
        m_facingAngle = target;
    } else {
        float rate = d * TURN_RATE_PER_RADIAN;
        rate = d > 0 ? std::fmax(rate, MIN_TURN_RATE) : std::fmin(rate, -MIN_TURN_RATE);
        const float step = dt * rate;
        // The step is cut to the remaining difference, so a long frame ends on the target and does
        // not swing past it.
        m_facingAngle =
            AvUtilWrapAngle(m_facingAngle + (d > 0 ? std::fmin(d, step) : std::fmax(d, step)));
        m_facing[0] = std::cos(m_facingAngle);
        m_facing[1] = std::sin(m_facingAngle);
    }
    m_flags |= d > 0 ? AV_FLAG_TURN_POSITIVE : AV_FLAG_TURN_NEGATIVE;
    return true;
}

// Answers from the last successful query while x, y and plane stay the same. If the map has no
// answer, the previous height and normal are returned, or 0 and straight up when there was none.
float CAgentView::QueryGround(const AgentPoint& point, float normal[3]) {
    const bool moved = point.x != m_groundCacheX || point.y != m_groundCacheY ||
                       int32_t(point.plane) != m_groundCachePlane;
    // A failure leaves the cache key at the last good point, so an unanswered point is asked again
    // on the next call. The second condition also asks again at the cached point itself, but only
    // on a plane other than 0.
    if (moved || (point.plane != 0 && (m_flags & AV_FLAG_GROUND_FAILED))) {
        const MapPos pos = {point.x, point.y, point.plane, point.reserved};
        float z, n[3];
        if (MapQueryAltitude(pos, GROUND_QUERY_RADIUS * BodyRadius(), &z, n)) {
            m_groundCacheX = point.x;
            m_groundCacheY = point.y;
            m_groundCachePlane = int32_t(point.plane);
            m_groundCacheWord = point.reserved;
            m_flags &= ~AV_FLAG_GROUND_FAILED;
            for (int i = 0; i < 3; ++i)
                m_groundNormal[i] = n[i];
            // One unit less is one unit higher, so the view stands just above the surface.
            m_groundZ = z - 1;
        } else {
            m_flags |= AV_FLAG_GROUND_FAILED;
        }
    }
    if (normal)
        for (int i = 0; i < 3; ++i)
            normal[i] = m_groundNormal[i];
    return m_groundZ;
}

// Upright is the default. An aligned view takes the ground normal as its up vector; a model class
// that only pitches takes just the part of the normal along its facing, so a sideways slope does
// not roll it. Alignment wins if both apply.
void CAgentView::ComputeOrientation(const float normal[3]) {
    float f[3] = {m_facing[0], m_facing[1], 0};
    float u[3] = {0, 0, -1};
    const bool pitchOnly = m_model && (ModelGetClassFlags(m_model) & AV_CLASS_FLAG_PITCH);
    if (pitchOnly || (m_flags & AV_FLAG_ALIGNED)) {
        if (m_flags & AV_FLAG_ALIGNED) {
            for (int i = 0; i < 3; ++i)
                u[i] = normal[i];
        } else {
            // With facing (1, 0) and normal (0.6, 0, -0.8), k is 0.6, up becomes (0.6, 0, -0.8)
            // and forward (0.8, 0, 0.6), which points down the slope. With facing (0, 1) on the
            // same slope k is 0 and the model stays upright.
            const float k = (f[0] * normal[0] + f[1] * normal[1] + f[2] * normal[2]) /
                            (f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            u[0] = k * f[0];
            u[1] = k * f[1];
            // Rounding can push the sum slightly past 1, and the square root of a negative number
            // would spoil the whole orientation.
            const float rest = 1 - (u[0] * u[0] + u[1] * u[1]);
            u[2] = -std::sqrt(rest > 0 ? rest : 0);
        }
        // Tilts the facing until it is perpendicular to the up vector; the products with u cancel
        // to 0.
        const float g[3] = {-u[2] * f[0], -u[2] * f[1], u[0] * f[0] + u[1] * f[1]};
        for (int i = 0; i < 3; ++i)
            f[i] = g[i];
        Normalize(f);
    }
    for (int i = 0; i < 3; ++i) {
        m_forward[i] = f[i];
        m_up[i] = u[i];
    }
}

// Builds the third axis as forward cross up. For facing (1, 0, 0) and up (0, 0, -1) it is (0, 1,
// 0), and the rows handed over are (1, 0, 0) and (0, 0, -1) again; on a slope they differ from the
// view's own vectors.
void CAgentView::PlaceModel() {
    const float* f = m_forward;
    const float* u = m_up;
    float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    Normalize(c);
    // The model takes the second and third rows of the rotation whose columns are C, F and U.
    const float forward[3] = {c[1], f[1], u[1]};
    const float up[3] = {c[2], f[2], u[2]};
    ModelSetPosition(m_model, m_position, forward, up);
}

void CAgentView::PlaceSelectArt() {
    if (!m_selectArt)
        return;
    const MapPos pos = {m_position[0], m_position[1], m_plane, 0};
    MapOverlaySetPosition(m_selectArt, pos, m_facing);
}

// The view holds its own duplicate, so the caller still owns the handle it passed. Null just drops
// the old model and leaves the body cylinders as they were.
void CAgentView::SetModel(HModel model) {
    if (m_model)
        ModelClose(m_model);
    m_model = model ? HandleDuplicate(model) : nullptr;
    if (!m_model)
        return;
    for (uint32_t i = 0; i < 3; ++i) {
        float radius, top, bottom;
        ModelGetBoundingCylinder(m_model, i, &radius, &top, &bottom);
        // Sizes are stored already scaled, which is why SetScale adjusts them by a ratio. The
        // middle one serves as the body for picking, rings and the ground query.
        m_cylinder[i] = {radius * m_scale, (top - bottom) * m_scale};
    }
    // The ground is queried after the cylinders are set, since the query radius depends on the
    // body radius.
    m_position[2] = QueryGround({m_position[0], m_position[1], m_plane, 0}, nullptr);
    PlaceModel();
    if (m_opacity != 255)
        ModelSetOpacity(m_model, m_opacity);
}

// Ownership of the handle passes to the manager. Clearing the member keeps the destructor from
// closing it a second time.
void CAgentView::ReleaseModel() {
    ASSERT(m_model);
    ManagerReleaseModelLater(m_model);
    m_model = nullptr;
}

void CAgentView::SetScale(float scale, bool applyToModel) {
    if (scale == 0)
        scale = 1;
    // Going from scale 2 to 3 multiplies by 1.5, so a stored radius of 20 becomes 30. The current
    // scale is never 0, because a request for 0 is turned into 1 first.
    const float ratio = scale / m_scale;
    for (Cylinder& cylinder : m_cylinder) {
        cylinder.radius *= ratio;
        cylinder.height *= ratio;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

// This flag plays no part in the label state, so it is written directly. It keeps the view's own
// opacity during a cinematic.
void CAgentView::SetOwnTranslucent(bool on) {
    m_flags = on ? m_flags | AV_FLAG_OWN_TRANSLUCENT : m_flags & ~AV_FLAG_OWN_TRANSLUCENT;
}

void CAgentView::SetAlignToGround(bool on) {
    if (bool(m_flags & AV_FLAG_ALIGNED) == on)
        return;
    m_flags = on ? m_flags | AV_FLAG_ALIGNED : m_flags & ~AV_FLAG_ALIGNED;
    // Applied at once, because Update leaves the orientation of a still view alone.
    float normal[3];
    QueryGround({m_position[0], m_position[1], m_plane, 0}, normal);
    ComputeOrientation(normal);
    if (m_model)
        PlaceModel();
}

// Full target opacity up to 4750 units, then a straight fall to 0 at 5000. A target of 200 seen
// from 4875 loses 125 * 200 / 250 = 100 and shows at 100. The model is told only when the value
// changes.
void CAgentView::UpdateOpacity() {
    const float d = Distance3(m_position, AvCameraGetEye());
    if (d > AV_FADE_END) {
        if (m_opacity != 0 && m_model)
            ModelSetOpacity(m_model, 0);
        // Stored even without a model: SetModel hands the current value to the next one, and
        // picking ignores the view meanwhile.
        m_opacity = 0;
        return;
    }
    uint32_t t = m_targetOpacity;
    if (ManagerTestFlags(MANAGER_FLAG_CINEMATIC) && !(m_flags & AV_FLAG_OWN_TRANSLUCENT))
        t = 255;
    int32_t value = int32_t(t);
    if (d > AV_FADE_START) {
        value -=
            int32_t(std::lround((d - AV_FADE_START) * float(t) / (AV_FADE_END - AV_FADE_START)));
        if (value < 0)
            value = 0;
    }
    if (uint8_t(value) == m_opacity)
        return;
    m_opacity = uint8_t(value);
    if (m_model)
        ModelSetOpacity(m_model, m_opacity);
}

void CAgentView::GetActionPoint(uint32_t key, float point[3]) {
    // The points follow the drawn pose, so they are used only when that pose is current. Several
    // may share the key; the first is taken, and without one the answer is the middle of the body.
    if (IsAnimated() && m_model) {
        std::vector<float> positions, directions;
        ModelGetAttachPoints(m_model, key, &positions, &directions);
        if (positions.size() >= 3) {
            for (int i = 0; i < 3; ++i)
                point[i] = positions[i];
            return;
        }
    }
    point[0] = m_position[0];
    point[1] = m_position[1];
    point[2] = m_position[2] - 0.5f * BodyHeight();
}

void CAgentView::GetVelocity(float velocity[3]) {
    const float ground = QueryGround({m_position[0], m_position[1], m_plane, 0}, nullptr);
    // The gap to the ground is treated as covered in a tenth of a second: 5 units above it gives
    // -50. The stored value also makes the next Update put a still view back on the ground.
    m_velocity[2] = (m_position[2] - ground) / VERTICAL_STEP_SECONDS;
    for (int i = 0; i < 3; ++i)
        velocity[i] = m_velocity[i];
}

void CAgentView::SetFlag(uint32_t bits, bool on) {
    const uint32_t old = m_flags;
    // The new flags are stored before the label is refreshed, so receivers that look at the view
    // find its current state.
    m_flags = on ? old | bits : old & ~bits;
    if (m_flags != old)
        RefreshLabel(old, m_flags, false);
}

int32_t CAgentView::Priority(uint32_t flags) const {
    if (flags & AV_FLAG_HIGHLIGHTED)
        return AV_PRIORITY_HIGHLIGHTED;
    return flags & AV_FLAG_SELECTED ? AV_PRIORITY_SELECTED : AV_PRIORITY_PLAIN;
}

// Removal comes first and needs no label text. Otherwise nothing is sent unless the priority or
// label state changed or the caller forces it, and a forced refresh still sends nothing for a
// label that does not show.
void CAgentView::RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force) {
    const AvLabelState before = AvGetLabelState(oldFlags), after = AvGetLabelState(newFlags);
    if (before.shown && !after.shown) {
        AvBroadcast(AV_MSG_LABEL_REMOVED, reinterpret_cast<const void*>(uintptr_t(m_agentId)));
        return;
    }
    if (!force && Priority(oldFlags) == Priority(newFlags) && before.shown == after.shown &&
        before.proximityOnly == after.proximityOnly)
        return;
    // A label that does not show is neither created nor changed.
    if (!after.shown)
        return;
    const bool highlighted = newFlags & AV_FLAG_HIGHLIGHTED;
    const bool selected = newFlags & AV_FLAG_SELECTED;
    AvLabelInfo label = {}, sub = {};
    GetLabelInfo(&label, highlighted ? &sub : nullptr);
    if (!label.text)
        return;
    const uint32_t full = label.full || !after.proximityOnly || selected ? 1 : 0;
    // The message lives on the stack and holds borrowed text pointers, so a receiver must copy
    // what it wants to keep.
    const AvLabelMsg msg = {m_agentId,
                            full,
                            full,
                            label.text,
                            Priority(newFlags),
                            after.proximityOnly && !selected ? label.proximityColor : label.color,
                            label.extra,
                            highlighted ? 0x100u : 0u,
                            highlighted ? sub.text : nullptr,
                            highlighted ? sub.color : 0u,
                            highlighted ? sub.extra : 0u};
    // Equal states mean that the label was already up; if not, this is its first appearance.
    AvBroadcast(before.shown == after.shown ? AV_MSG_LABEL_CHANGED : AV_MSG_LABEL_CREATED, &msg);
}

// A selected view already has its ring, so highlighting leaves that alone and changes only the
// effect and the label. The focus agent never gets the hover effect here.
void CAgentView::SetHighlight(bool on) {
    if (bool(m_flags & AV_FLAG_HIGHLIGHTED) == on)
        return;
    const bool focus = ManagerGetFocusAgent() == m_agentId;
    const bool selected = m_flags & AV_FLAG_SELECTED;
    if (on) {
        if (!focus && m_model)
            ModelAddEffect(m_model, AV_MODEL_EFFECT_HOVER);
        if (!selected)
            ShowSelectArt(false);
    } else {
        if (!focus && m_model)
            ModelRemoveEffect(m_model, AV_MODEL_EFFECT_HOVER);
        if (!selected)
            CloseSelectArt();
    }
    SetFlag(AV_FLAG_HIGHLIGHTED, on);
}

// The hover effect marks a highlighted view that is not the focus. Highlighting and its end
// each look at the focus of their own moment: a view that gained the focus while highlighted
// would keep the effect for good, and one that lost it would never show it.
void CAgentView::FocusChanged(bool focus) {
    if (!(m_flags & AV_FLAG_HIGHLIGHTED) || !m_model)
        return;
    if (focus)
        ModelRemoveEffect(m_model, AV_MODEL_EFFECT_HOVER);
    else
        ModelAddEffect(m_model, AV_MODEL_EFFECT_HOVER);
}

// Selecting replaces the hover ring with the selection ring. Deselecting a view that is still
// highlighted has to bring the hover ring back, because SetHighlight will not run again for it.
void CAgentView::SetSelected(bool on) {
    if (bool(m_flags & AV_FLAG_SELECTED) == on)
        return;
    const bool highlighted = m_flags & AV_FLAG_HIGHLIGHTED;
    if (on) {
        if (highlighted)
            CloseSelectArt();
        ShowSelectArt(true);
        SetFlag(AV_FLAG_SELECTED, true);
        return;
    }
    SetFlag(AV_FLAG_SELECTED, false);
    CloseSelectArt();
    if (highlighted)
        ShowSelectArt(false);
}

bool CAgentView::ShowSelectArt(bool selected) {
    if (!ManagerIsInterfaceShown())
        return false;
    AvSelectArt art;
    GetSelectArt(selected, &art);
    // The old ring is closed before the member is overwritten, otherwise its handle would be lost.
    CloseSelectArt();
    m_selectArt = SelectCreateArt(BodyRadius(), art.art);
    if (!m_selectArt)
        return false;
    PlaceSelectArt();
    // Reorders ARGB into red, green, blue, alpha bytes: 0x80FF4000 becomes 255, 64, 0, 128.
    const uint8_t rgba[4] = {uint8_t(art.color >> 16), uint8_t(art.color >> 8), uint8_t(art.color),
                             uint8_t(art.color >> 24)};
    MapOverlaySetColor(m_selectArt, rgba);
    return true;
}

void CAgentView::CloseSelectArt() {
    HandleCloseIfOpen(m_selectArt);
    // Cleared so that a second close, or a later placement, finds no stale handle.
    m_selectArt = nullptr;
}

bool CAgentView::RayTest(const float origin[3], const float direction[3], float* distance) {
    if (!m_opacity)
        return false;
    const float z = m_position[2];
    // The body reaches from its feet at z up to z minus its height, so the smaller number is the
    // top.
    return AvUtilRayCylinder(m_position, BodyRadius(), z - BodyHeight(), z, origin, direction,
                             distance);
}

// Works on the ground plane first and checks the height last. For a level ray of length 1 with
// spread 0.025 and a body 400 ahead, 15 aside and 10 in radius, the allowance is 400 * 0.025 = 10,
// and 15 is within 10 + 10.
bool CAgentView::ConeTest(const float origin[3], const float d[3], float maxDistance,
                          float spread) {
    if (!m_opacity)
        return false;
    const float qx = m_position[0] - origin[0], qy = m_position[1] - origin[1];
    const float length = d[0] * d[0] + d[1] * d[1];
    // A vertical ray has no ground direction to divide by, so only the point below it counts,
    // without spread.
    if (length == 0)
        return qx * qx + qy * qy <= BodyRadius() * BodyRadius();
    // Where the ray comes closest to the body axis on the ground plane, counted in lengths of the
    // direction.
    const float t = (d[0] * qx + d[1] * qy) / length;
    if (maxDistance < t)
        return false;
    const float s = t * spread;
    if (std::fabs(d[0] * qy - d[1] * qx) / length > s + BodyRadius())
        return false;
    const float h = origin[2] + t * d[2];
    const float z = m_position[2];
    // The allowance extends the body at both head and feet.
    return z - BodyHeight() - s <= h && h <= z + s;
}

uint32_t CAgentView::MatchesFilter(uint32_t mask, float* weight) {
    *weight = 0.0f;
    return mask & m_kind;
}

uint32_t CAgentView::MatchesFilters(const AvFilterSet& set) {
    uint32_t bits = 0;
    float weight;
    // An empty mask is skipped before the virtual call, so an override is not asked about it here.
    // The weights are discarded.
    for (uint32_t i = 0; i < set.count; ++i)
        if (set.masks[i] && MatchesFilter(set.masks[i], &weight))
            bits |= 1u << i;
    return bits;
}

// The target opacity is tested, not the faded one, so a view still fading in may already show
// text. Targets of 0 and 1 count as invisible.
bool CAgentView::TextAllowed() const {
    return ManagerIsInterfaceShown() &&
           Distance3(m_position, AvCameraGetEye()) <= AV_TEXT_DISTANCE && m_targetOpacity > 1;
}

void CAgentView::PostText(uint32_t a, const char16_t* text, const uint32_t* value, uint32_t b,
                          uint32_t c) {
    ASSERT(text);
    if (!TextAllowed())
        return;
    // The value is copied but the text is passed by pointer, so the text must stay valid through
    // the broadcast.
    const AvTextMsg msg = {m_agentId, a, text, *value, b, c};
    AvBroadcast(AV_MSG_TEXT, &msg);
}

void CAgentView::PostNumber(uint32_t a, uint32_t b, uint32_t value) {
    if (!TextAllowed())
        return;
    AvNumberMsg msg = {};
    msg.agent = m_agentId;
    msg.value = value;
    msg.b = b;
    msg.a = a;
    AvBroadcast(AV_MSG_NUMBER, &msg);
}

void CAgentView::PostSkillName(uint32_t skill, uint32_t a, uint32_t b, uint32_t c) {
    if (!TextAllowed())
        return;
    // The skill id comes from the server.
    if (skill >= CONST_SKILLS) {
        AvLogOnce("PostSkillName", "skill past the table", skill);
        return;
    }
    AvNumberMsg msg = {};
    msg.agent = m_agentId;
    msg.value = c;
    msg.text = TextEncode(ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME]);
    msg.kind = AV_NUMBER_KIND_SKILL;
    msg.skill = skill;
    msg.textMode = ManagerGetOption() ? 2 : 1;
    msg.b = b;
    msg.a = a;
    AvBroadcast(AV_MSG_NUMBER, &msg);
}

void CAgentView::PostFloatText(uint32_t style, const char16_t* text, uint32_t color,
                               uint32_t textStyle) {
    if (!TextAllowed())
        return;
    // Zeroed first, so fields that are not set below reach the receivers as 0.
    AvFloatTextMsg msg = {};
    msg.agent = m_agentId;
    msg.style = style;
    msg.text = text;
    msg.color = color;
    msg.textStyle = textStyle;
    AvBroadcast(AV_MSG_FLOAT_TEXT, &msg);
}

} // namespace IAgentView
