// The agent view base: the client-side object that shows one agent through its model. It
// keeps a smoothed copy of the agent's ground position and facing, fades with distance from
// the camera, carries the hover and target marks and raises the label events. The view
// manager owns every view; the character, gadget and item views derive from this one.
//
// The rule a reader must know: a view leaves only through the view manager, which unlinks its
// selection link first; a view still linked there at destruction is a programming error.
#pragma once

#include <bit>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/agent/agapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/services/partition.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avutil.h"

// View flags (m_flags).
constexpr uint32_t AV_FLAG_GROUND_FAILED = 0x1;
constexpr uint32_t AV_FLAG_ANIMATED = 0x2; // drawn: pose and attachment points are current
constexpr uint32_t AV_FLAG_OWN_TRANSLUCENT = 0x4;
constexpr uint32_t AV_FLAG_POINTER_NEAR = 0x8;
constexpr uint32_t AV_FLAG_HIGHLIGHTED = 0x10;
constexpr uint32_t AV_FLAG_NEAR = 0x20; // within 1500 units of the focus position
constexpr uint32_t AV_FLAG_ALIGNED = 0x40;
constexpr uint32_t AV_FLAG_SELECTED = 0x80;
constexpr uint32_t AV_FLAG_SECONDARY = 0x100;
constexpr uint32_t AV_FLAG_HIDDEN = 0x200;
constexpr uint32_t AV_FLAG_ALWAYS_LABEL = 0x400;
constexpr uint32_t AV_FLAG_PROXIMITY_MUTED = 0x800;
constexpr uint32_t AV_FLAG_NEAR_LABEL = 0x1000;
constexpr uint32_t AV_FLAG_TURN_POSITIVE = 0x2000;
constexpr uint32_t AV_FLAG_TURN_NEGATIVE = 0x4000;
constexpr uint32_t AV_FLAG_LABEL_ALWAYS = 0x598; // any of these shows the label for itself

constexpr uint32_t AV_CLASS_FLAG_PITCH = 0x8;     // model class flag: pitch with the ground only
constexpr float AV_NEAR_DISTANCE_SQ = 2250000.0f; // 1500 units
constexpr float AV_FADE_START = 4750.0f;
constexpr float AV_FADE_END = 5000.0f;
constexpr float AV_TEXT_DISTANCE = 5000.0f;
constexpr uint32_t AV_MODEL_EFFECT_HOVER = 5;
constexpr float AV_CONE_SPREAD_ENTER = 0.025f; // the pick pass sets flag 0x8 within this cone
constexpr float AV_CONE_SPREAD_KEEP = 0.125f;  // and keeps it within this one

// Selection art: the ring kinds (SELECT_ART of them).
constexpr uint32_t SELECT_ART_DASHED = 0;
constexpr uint32_t SELECT_ART_DOUBLE = 1;
constexpr uint32_t SELECT_ART_SINGLE = 2;
constexpr uint32_t SELECT_ART = 3;

struct AvSelectArt {
    uint32_t color; // ARGB
    uint32_t art;   // < SELECT_ART
};

struct AvLabelInfo {
    const char16_t* text; // coded text; null: no label
    uint32_t full;        // non-zero: never dimmed
    uint32_t color;       // ARGB
    uint32_t proximityColor;
    uint32_t extra;
};

// Parameter of the label created and changed events, eleven words.
struct AvLabelMsg {
    uint32_t agent;
    uint32_t full;
    uint32_t full2;
    const char16_t* text;
    int32_t priority;
    uint32_t color;
    uint32_t extra;
    uint32_t highlighted;    // 0x100 or 0
    const char16_t* subText; // sub-label words 0, 2 and 4
    uint32_t subColor;
    uint32_t subExtra;
};

constexpr int32_t AV_PRIORITY_HIGHLIGHTED = -4;
constexpr int32_t AV_PRIORITY_SELECTED = -5;
constexpr int32_t AV_PRIORITY_PLAIN = -6;

// Whether a label shows for these flags, and whether only for being near.
struct AvLabelState {
    bool shown;
    bool proximityOnly;
};
AvLabelState AvGetLabelState(uint32_t flags);

// Filter masks (at most 32) prepared once for a walk over many views: for each bit, which
// masks hold it, so that a view asks about its own few bits instead of each mask in turn.
struct AvFilterSet {
    AvFilterSet(const uint32_t* masks, uint32_t count);
    // The masks that hold any of bits.
    uint32_t Meeting(uint32_t bits) const {
        uint32_t set = 0;
        for (; bits; bits &= bits - 1)
            set |= withBit[std::countr_zero(bits)];
        return set;
    }

    const uint32_t* masks;
    uint32_t count;
    uint32_t withBit[32] = {};
};

namespace IAgentView {

class CTrigger;

class CAgentView {
public:
    CAgentView(uint32_t agent, uint32_t kind);
    CAgentView(const CAgentView&) = delete;
    CAgentView& operator=(const CAgentView&) = delete;

    // The nine operations, in slot order.
    virtual void GetSelectArt(bool selected, AvSelectArt* art);           // colour 0, single ring
    virtual void GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel); // zero-fills both
    virtual ~CAgentView();
    virtual void Update(float dt); // per-frame step
    virtual void OnRemove() {}
    virtual bool RayTest(const float origin[3], const float direction[3], float* distance);
    virtual bool Draw(bool skip, float dt, TArray<HandleRec*>* drawList) = 0;
    virtual uint32_t MatchesFilter(uint32_t mask, float* weight); // mask AND kind
    virtual void OnTrigger(CTrigger* trigger) { (void)trigger; }
    // Beyond the nine: bit i set when MatchesFilter passes set.masks[i], for callers that sort
    // every view by several masks in one walk. A class that overrides MatchesFilter below one
    // that overrides this overrides this too.
    virtual uint32_t MatchesFilters(const AvFilterSet& set);

    // clang-format off
    bool     UpdateFacing(float dt);                        // rate-limited turn; true: turned
    float    QueryGround(const AgentPoint& point, float normal[3]); // cached; normal may be null
    void     ComputeOrientation(const float normal[3]);     // m_forward and m_up
    void     SetModel(HModel model);                        // keeps a duplicate
    void     ReleaseModel();                                // the manager closes it after the draw
    void     SetScale(float scale, bool applyToModel);      // 0 is taken as 1
    void     SetTargetOpacity(uint8_t opacity) { m_targetOpacity = opacity; }
    void     SetOwnTranslucent(bool on);
    void     SetAlignToGround(bool on);
    void     UpdateOpacity();                               // distance fade
    void     GetActionPoint(uint32_t key, float point[3]);  // attachment point or body centre
    void     GetVelocity(float velocity[3]);                // with the vertical part
    void     SetFlag(uint32_t bits, bool on);               // raises the label events
    void     RefreshLabel(uint32_t oldFlags, uint32_t newFlags, bool force);
    bool     IsLabelShown() const { return AvGetLabelState(m_flags).shown; }
    void     SetHighlight(bool on);                         // hover mark
    void     FocusChanged(bool focus);                      // the hover effect follows the focus
    void     SetSelected(bool on);                          // shown-target mark
    void     SetSecondary(bool on) { SetFlag(AV_FLAG_SECONDARY, on); }
    bool     ShowSelectArt(bool selected);                  // makes the ground ring
    void     CloseSelectArt();
    // Whether the ray passes within spread per unit of the body; a vertical ray tests the
    // point below the origin against the body circle.
    bool     ConeTest(const float origin[3], const float direction[3], float maxDistance, float spread);
    void     PostText(uint32_t a, const char16_t* text, const uint32_t* value, uint32_t b, uint32_t c);
    void     PostNumber(uint32_t a, uint32_t b, uint32_t value);
    void     PostSkillName(uint32_t skill, uint32_t a, uint32_t b, uint32_t c); // a skill past the table: nothing
    void     PostFloatText(uint32_t style, const char16_t* text, uint32_t color, uint32_t textStyle);
    bool     IsAnimated() const { return m_flags & AV_FLAG_ANIMATED; }
    float    BodyRadius() const { return m_cylinder[1].radius; }
    float    BodyHeight() const { return m_cylinder[1].height; }
    // clang-format on

    struct Cylinder {
        float radius, height;
    };

    CListCore m_attached; // the derived views' attachments; the base only empties it
    uint32_t m_userWord = 0;
    int32_t m_groupIds[2] = {-1, -1};
    PartitionMember m_partitionTag; // the manager's cells; its two words are visibility stamps
    uint16_t m_drawFirst = 0;       // this view's entries in the manager's last draw
    uint16_t m_drawCount = 0;
    TLink<CAgentView> m_managerLink;
    TLink<CAgentView> m_selectLink;
    uint32_t m_agentId;
    float m_groundZ = 0;
    Cylinder m_cylinder[3] = {};
    float m_facingAngle = 0;
    float m_facing[2] = {1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    float m_groundNormal[3] = {0, 0, -1};
    uint8_t m_opacity = 255;
    uint8_t m_targetOpacity = 255;
    float m_groundCacheX;
    float m_groundCacheY;
    int32_t m_groundCachePlane = -1;
    uint32_t m_groundCacheWord = 0;
    float m_position[3] = {};
    float m_userFloat = 0;
    float m_scale = 1.0f;
    HMapOverlay m_selectArt = nullptr;
    uint32_t m_kind;
    float m_velocity[3] = {};
    float m_forward[3] = {1, 0, 0};
    float m_up[3] = {0, 0, -1};

private:
    void PlaceModel();
    void PlaceSelectArt();
    bool TextAllowed() const;
    int32_t Priority(uint32_t flags) const;
};

} // namespace IAgentView

// The names the views' first version used for the utilities (avutil.h).
inline bool AvUtilRayCylinder(const float centre[2], float radius, float topZ, float bottomZ,
                              const float origin[3], const float direction[3], float* distance) {
    return AvRayCylinder(centre, radius, topZ, bottomZ, origin, direction, distance);
}
inline float AvUtilWrapAngle(float angle) {
    AvWrapAngle(&angle);
    return angle;
}
