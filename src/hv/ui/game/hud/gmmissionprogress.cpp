/*
 * Shows the mission client's progress records as bars, each made of a fill and a label. The
 * container makes a bar when a record is added and fades it out when the record is removed. Its
 * layout picks flat or upright bars by its own shape and tells each bar, which passes that on to
 * its fill. Bar and fill both keep the record's id and read the record again when a change message
 * names it. On one mission the fill follows its value through a spring stepped every tick, and
 * elsewhere the control gets a value and a speed.
 */
#include "hv/ui/game/hud/gmmissionprogress.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

constexpr uint32_t MISSION_PROGRESS_BAR_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t FILL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LABEL_STYLE = 0x80300;
constexpr uint32_t FILL_BAR_STYLE = FRAME_STYLE_FILL;
constexpr float BAR_GAP_STACKED = 3;
constexpr float BAR_GAP_SIDE = 2;
constexpr uint32_t PLACE_LABEL = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER |
                                 FRAME_MARGINS_TAKE_HEIGHT; // top left, consuming its height
constexpr uint32_t PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT; // the rest
constexpr float FILL_LENGTH_MIN = 150;
constexpr float FILL_THICKNESS = 16;
constexpr uint32_t PANEL_LAYER = 7;
constexpr FramePoint PANEL_ART_DIMS = {32, 32};
constexpr uint32_t PANEL_TEX_OP = 7;

// The progress messages and the create data both begin with the record's id, so one reader serves
// them all. Null gives 0.
uint32_t MissionProgressWord(const void* record) {
    return record ? *static_cast<const uint32_t*>(record) : 0;
}

uint32_t IdOf(uintptr_t createParam) {
    return MissionProgressWord(reinterpret_cast<const void*>(createParam));
}

// In child order, which is the order the bars came in.
std::vector<uint32_t> Children(uint32_t frame) {
    std::vector<uint32_t> children;
    for (uint32_t child = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_REL_NEXT, child))
        children.push_back(child);
    return children;
}

// The orientation travels in the pointer argument itself, which leads to no memory: 0 is a flat
// bar, 1 an upright one.
uint32_t Orientation(const void* arg) {
    const uint32_t orientation = uint32_t(reinterpret_cast<uintptr_t>(arg));
    ASSERTMSG(orientation < MISSION_PROGRESS_ORIENTATIONS,
              "orientation < MISSION_PROGRESS_ORIENTATIONS");
    return orientation;
}

// The container.
class CProgressContainer : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_PROGRESS_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_PROGRESS_REMOVED);
    }
    // Takes all the room offered, whatever the number of bars; OnLayout then lines them up inside
    // it.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, msg->availHeight};
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        *result = 0;
        switch (hdr->msgId) {
        case UI_MSG_MISSION_PROGRESS_ADDED: {
            const uint32_t id = MissionProgressWord(arg);
            // An id that still has a bar, for instance one fading out, gets that bar faded in
            // again, so no two children share a code.
            uint32_t bar = FrameGetChild(m_frameId, id);
            if (!bar) {
                bar =
                    FrameCreate(m_frameId, MISSION_PROGRESS_BAR_STYLE, id, GmMissionProgressBarProc,
                                reinterpret_cast<uintptr_t>(&id), nullptr);
                // The create can fail or end with the bar gone, and then there is nothing to fade.
                if (!bar || !FrameIsValid(bar))
                    return true;
                // Starts a new bar transparent, so it isn't seen at full strength before the fade
                // begins.
                FrameSetOpacity(bar, 0);
            }
            FrameFade(bar, 0, 1, GM_PROGRESS_FADE_IN, 0);
            return true;
        }
        case UI_MSG_MISSION_PROGRESS_REMOVED:
            // The bar stays a child and keeps its place in the row until the fade has ended and
            // destroyed it.
            if (const uint32_t bar = FrameGetChild(m_frameId, MissionProgressWord(arg)))
                FrameFade(bar, 1, 0, GM_PROGRESS_FADE_OUT, FRAME_FADE_DESTROY);
            return true;
        case FRAME_MSG_AFTER_LAYOUT: {
            const auto* at = static_cast<const FrameAfterLayoutMsg*>(arg);
            // Compares the container's middle with its parent's, y growing upward. A container at
            // y 20 and 60 high in a parent of 768 has its middle at 50, below 384, and so counts
            // as lower.
            const bool lower = at->y + at->height / 2 < at->parentHeight / 2;
            const bool left = at->x + at->width / 2 < at->parentWidth / 2;
            // A new layout is asked for only when the half has changed. Asking each time would
            // make every layout cause the next.
            if (lower != m_lower || left != m_left) {
                m_lower = lower, m_left = left;
                FrameInvalidateLayout(m_frameId);
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Which half of the parent the container lies in. Both start as false, upper right, until the
    // first layout has been seen.
    bool m_lower = false;
    bool m_left = false;
};

bool CProgressContainer::OnLayout(const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    // A wide container stacks flat bars, starting at the bottom in the lower half and at the top
    // in the upper. At a height of 100, bars 30 high get y 0, 33, 66 or y 70, 37, 4. Any other
    // shape puts upright bars side by side, starting from the left or right edge: at a width of
    // 200, bars 16 wide on the right get x 184, 166, 148.
    const bool wide = w > h;
    float x = 0, y = 0;
    bool first = true;
    // The ids are collected before the loop, as the messages sent in it run other handlers; each
    // bar is therefore checked again before use.
    const std::vector<uint32_t> bars = Children(m_frameId);
    for (uint32_t bar : bars) {
        if (!FrameIsValid(bar))
            continue;
        // Has to come before the measuring, because the bar's size depends on its orientation.
        FrameSendMsg(bar, GM_PROGRESS_MSG_ORIENTATION, Value(wide ? 0 : 1), nullptr);
        // The bar is offered the container's long side and 0 for the other, which it works out
        // from its parts.
        const FramePoint size = FrameMeasure(bar, wide ? FramePoint{w, 0} : FramePoint{0, h});
        if (wide) {
            x = m_left ? 0 : w - size.x;
            if (first)
                y = m_lower ? 0 : h - size.y;
            else
                y = m_lower ? y : y - size.y - BAR_GAP_STACKED;
        } else {
            y = m_lower ? 0 : h - size.y;
            if (first)
                x = m_left ? 0 : w - size.x;
            else
                x = m_left ? x : x - size.x - BAR_GAP_SIDE;
        }
        FrameSetRect(bar, {x, y}, size);
        // The next bar's place from this one: above or to the right it needs this size.
        if (wide && m_lower)
            y += size.y + BAR_GAP_STACKED;
        if (!wide && m_left)
            x += size.x + BAR_GAP_SIDE;
        first = false;
    }
    return true;
}

// The bar.
class CProgressBar : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_id = IdOf(createParam);
        // The fill gets the same pointer and reads the id from it during its own create, so the
        // data only has to last for this call.
        FrameCreate(m_frameId, FILL_STYLE, GM_PROGRESS_BAR_FILL, GmMissionProgressFillProc,
                    createParam, nullptr);
        FrameCreate(m_frameId, LABEL_STYLE, GM_PROGRESS_BAR_LABEL, GmMissionProgressLabelProc, 0,
                    nullptr);
        FrameSetTooltipPlacement(m_frameId, 10, 12, {0, 0});
        // Writes into the label, so it has to follow the label's creation.
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_PROGRESS_CHANGED);
    }
    // A flat bar takes the width offered and is as high as fill and label together: a fill of 16
    // and a label of 20 give 36. An upright bar shows no label and is only as wide as its fill. A
    // missing part counts as 0.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const uint32_t fill = FrameGetChild(m_frameId, GM_PROGRESS_BAR_FILL);
        const uint32_t label = FrameGetChild(m_frameId, GM_PROGRESS_BAR_LABEL);
        if (m_orientation == 0) {
            const float fillHeight = fill ? FrameMeasure(fill, {msg->availWidth, 0}).y : 0;
            const float labelHeight = label ? FrameMeasure(label, {msg->availWidth, 0}).y : 0;
            *msg->desired = {msg->availWidth, fillHeight + labelHeight};
        } else {
            const float fillWidth = fill ? FrameMeasure(fill, {0, msg->availHeight}).x : 0;
            *msg->desired = {fillWidth, msg->availHeight};
        }
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // Each placement takes its part out of this rectangle. The label has to come first, as the
        // fill takes all that is left.
        FrameRectF rect = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t label = FrameGetChild(m_frameId, GM_PROGRESS_BAR_LABEL);
        if (m_orientation == 0 && label)
            FramePlaceInMargins(label, PLACE_LABEL, &rect, nullptr);
        if (const uint32_t fill = FrameGetChild(m_frameId, GM_PROGRESS_BAR_FILL))
            FramePlaceInMargins(fill, PLACE_FILL, &rect, nullptr);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // A record the mission client no longer has leaves the bar as it is: it fades out already.
    void Refresh() {
        MissionCliProgress record = {};
        if (!MissionCliGetProgress(m_id, &record))
            return;
        // A record without this text empties the label, whereas one without text2 leaves the
        // earlier tooltip in place.
        if (const uint32_t label = FrameGetChild(m_frameId, GM_PROGRESS_BAR_LABEL))
            CtlTextSetText(label, record.text1 ? record.text1 : u"");
        if (record.text2) {
            // The length handed over is in bytes and includes the closing zero: a tip of two
            // characters gives 6.
            const std::u16string tip = record.text2;
            FrameSetTooltip(m_frameId, 0, UiTipTextProc, tip.c_str(),
                            uint32_t((tip.size() + 1) * sizeof(char16_t)));
        }
    }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    bool m_lower = false;
    bool m_left = false;
};

bool CProgressBar::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
    *result = 0;
    switch (hdr->msgId) {
    case UI_MSG_MISSION_PROGRESS_CHANGED:
        // Every bar hears of every change, so those for other records are dropped here.
        if (MissionProgressWord(arg) == m_id)
            Refresh();
        return true;
    case GM_PROGRESS_MSG_ORIENTATION: {
        const uint32_t orientation = Orientation(arg);
        // The container sends the orientation on each of its layouts. Without this exit every
        // layout would ask for another one.
        if (orientation == m_orientation)
            return true;
        m_orientation = orientation;
        if (const uint32_t fill = FrameGetChild(m_frameId, GM_PROGRESS_BAR_FILL))
            FrameSendMsg(fill, GM_PROGRESS_MSG_ORIENTATION, arg, nullptr);
        // The label is shown on flat bars only, in line with OnMeasure and OnLayout.
        if (const uint32_t label = FrameGetChild(m_frameId, GM_PROGRESS_BAR_LABEL))
            FrameShow(label, orientation == 0);
        // The turn changes both the places inside the bar and the size it asks for, so the bar
        // lays itself out anew and reports the new size as well.
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
        return true;
    }
    case FRAME_MSG_AFTER_LAYOUT: {
        const auto* at = static_cast<const FrameAfterLayoutMsg*>(arg);
        // The position arrives in the parent's coordinates and is mapped before it is compared
        // with the root's size. What counts here is the bar's half of the screen, whereas the
        // container looks at its half of its parent.
        const FramePoint origin = FrameMapPoint(FrameGetParent(m_frameId), {at->x, at->y}, 0);
        FramePoint root = {0, 0};
        FrameGetRootSize(&root);
        const bool lower = origin.y + at->height / 2 < root.y / 2;
        const bool left = origin.x + at->width / 2 < root.x / 2;
        if (lower != m_lower || left != m_left) {
            m_lower = lower, m_left = left;
            if (left)
                FrameSetTooltipPlacement(m_frameId, 12, 10, {0, 0});
            else
                FrameSetTooltipPlacement(m_frameId, 10, 12, {0, 0});
            FrameInvalidateLayout(m_frameId);
        }
        return false;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // The panel is added in one layer only, so a paint without that bit adds nothing.
        if (paint->layers & 1) {
            char16_t art[FILE_ID_PATH_CHARS];
            FileIdToPath(GM_PROGRESS_PANEL_ART, art);
            FrameAddArtNineSliceThirds(m_frameId, &paint->frame, art, PANEL_ART_DIMS, PANEL_TEX_OP,
                                       0, PANEL_LAYER, nullptr);
        }
        return false;
    }
    default:
        return false;
    }
}

// The fill part.
class CProgressFill : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_id = IdOf(createParam);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const uint32_t bar = FrameCreate(m_frameId, FILL_BAR_STYLE, GM_PROGRESS_FILL_BAR,
                                         UiCtlProgressFillProc, 0, nullptr);
        // Has to come before Refresh, which scales its values to this maximum.
        if (bar)
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, Value(GM_PROGRESS_FILL_MAX), nullptr);
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_PROGRESS_CHANGED);
        // Ticks are needed only where the spring runs; on other missions the control moves the
        // fill by its speed.
        if (MissionCliGetMissionId() == GM_PROGRESS_SPRING_MISSION)
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    // The long side is what is offered but at least 150, the other a fixed 16: a flat fill offered
    // 400 becomes 400 by 16, one offered 100 becomes 150 by 16.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired =
            m_orientation == 0
                ? FramePoint{std::max(msg->availWidth, FILL_LENGTH_MIN), FILL_THICKNESS}
                : FramePoint{FILL_THICKNESS, std::max(msg->availHeight, FILL_LENGTH_MIN)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        *result = 0;
        switch (hdr->msgId) {
        case UI_MSG_MISSION_PROGRESS_CHANGED:
            if (MissionProgressWord(arg) == m_id)
                Refresh();
            return true;
        case FRAME_MSG_TICK:
            // Steps first, so that Refresh shows this tick's position. Refresh also sets the
            // target, so a new record value takes effect on the following step.
            GmProgressSpringStep(&m_spring, GM_PROGRESS_SPRING_TIME,
                                 static_cast<const FrameTickMsg*>(arg)->raw);
            Refresh();
            return false;
        case GM_PROGRESS_MSG_ORIENTATION: {
            const uint32_t orientation = Orientation(arg);
            if (orientation != m_orientation) {
                m_orientation = orientation;
                FrameNotifySizeChanged(m_frameId);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // A record already gone (the bar fades out) leaves the fill as it is.
    void Refresh() {
        MissionCliProgress record = {};
        if (!MissionCliGetProgress(m_id, &record))
            return;
        const uint32_t bar = FrameGetChild(m_frameId, GM_PROGRESS_FILL_BAR);
        if (!bar)
            return;
        const float max = float(GM_PROGRESS_FILL_MAX);
        // Without the spring, value and speed are both scaled to the control's range: a fill of
        // 0.25 becomes a quarter of the maximum. A negative fill is raised to 0 before it is
        // rounded to an unsigned number.
        if (MissionCliGetMissionId() != GM_PROGRESS_SPRING_MISSION) {
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE,
                         Value(MathRoundToUnsigned(std::max(record.fill, 0.0f) * max)), nullptr);
            const float speed = record.rate * max;
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_SPEED, &speed, nullptr);
        } else {
            // Here the record's fill is only the target. What is shown is the spring's own
            // position, which gets the same lower limit because it isn't bound to stay above 0.
            m_spring.target = record.fill;
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE,
                         Value(MathRoundToUnsigned(std::max(m_spring.shown, 0.0f) * max)), nullptr);
        }
        FrameSendMsg(bar, UI_PROGRESS_COLOR_MSG_SET_ARROWS, Value(uint32_t(record.value)), nullptr);
        FrameSendMsg(bar, UI_PROGRESS_COLOR_MSG_SET_FILL, Value(record.word1), nullptr);
        FrameSendMsg(bar, UI_PROGRESS_COLOR_MSG_SET_BORDER, Value(record.word2), nullptr);
    }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    // Starts at rest at 0, so on the spring mission the fill rises from empty to its first value.
    GmProgressSpring m_spring = {0, 0, 0};
};

// The label: static text with its margins.
uint32_t LabelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // With the text control as its base, the label accepts the text that the bar sets through
    // CtlTextSetText.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) {
            float* insets = static_cast<float*>(out);
            insets[0] = 5, insets[1] = 2, insets[2] = 5, insets[3] = 5;
        }
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

} // namespace

uint32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CProgressContainer>(hdr, arg, out);
}

uint32_t GmMissionProgressBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CProgressBar>(hdr, arg, out);
}

uint32_t GmMissionProgressFillProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CProgressFill>(hdr, arg, out);
}

uint32_t GmMissionProgressLabelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return LabelProc(hdr, arg, out);
}

// Moves shown towards target as a critically damped spring, a smaller time constant giving a
// faster approach. It must not be 0, since it is divided by. A dt of 0 changes nothing.
void GmProgressSpringStep(GmProgressSpring* spring, float timeConstant, float dt) {
    const float w = 2 / timeConstant;
    const float x = w * dt;
    // Approximates exp(-x) with the first four terms of the series for exp(x). For x = 1 it gives
    // 0.375 where the exact value is about 0.368, and it stays between 0 and 1 for every positive
    // x, so a long tick can't make the spring blow up.
    const float k = 1 / (1 + x + x * x * 0.5f + x * x * x * 0.16666667f);
    // Offset and g are taken from the old state before either field is written. With time constant
    // 1, dt 0.5, shown 0, target 1 and velocity 0: w is 2, k is 0.375, d is -1 and g is -1, so
    // shown becomes 1 + 0.375 * -2 = 0.25 and velocity 0.375 * 2 = 0.75.
    const float d = spring->shown - spring->target;
    const float g = dt * (spring->velocity + w * d);
    spring->shown = spring->target + k * (d + g);
    spring->velocity = k * (spring->velocity - w * g);
}
