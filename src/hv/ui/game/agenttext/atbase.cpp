/*
 * Keeps a text over its agent on the screen and answers the paint, hit, click and hover messages
 * of its frame. AtBase::Update has UpdateAnchor project a point over the agent, then AtPlaceBox
 * builds m_box around that anchor and m_position follows from it; nothing moves on the screen
 * until PlaceFrame is called, which leaves room to shift the box in between. AtBaseProc finds the
 * object through the frame's param slot and works from its flags and agent. AtStartup and
 * AtShutdown bracket all of this and own the two shared background materials.
 */
#include "hv/ui/game/agenttext/atbase.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atavoid.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/agenttext/atmodelfloat.h"
#include "hv/ui/game/agenttext/atmodelnumber.h"
#include "hv/ui/game/agenttext/atparty.h"

namespace {

constexpr uint32_t BACKGROUND_COLORS[2] = {0x40000000, 0x80000000}; // black at 1/4 and 1/2
constexpr uint32_t BACKGROUND_MATERIAL_FLAGS = 0x3E0;
constexpr float HEAD_GAP = 12.0f;
constexpr float BOX_MARGIN = 3.0f;
constexpr float HIT_SLACK = 10.0f;
// The game view's select request {flags, agent} and hover report (the agent itself, 0: none),
// which the game view names; this module sits below it.
constexpr uint32_t GAME_SELECT = 0x100000B1;
constexpr uint32_t HOVER_AGENT = 0x10000185;
constexpr uint32_t SELECT_DBL_CLICK = 1;
constexpr uint32_t SELECT_DUE_TO_CLICK = 2;

HandleRec*& Background(int i) {
    static HandleRec* s_backgroundMaterial[2] = {};
    return s_backgroundMaterial[i];
}

// The {flags, agent} record the game view takes a selection from.
struct SelectMsg {
    uint32_t flags;
    uint32_t agent;
};

} // namespace

// Written as a negated comparison so that a w that is not a number is turned away too. A w of 0
// passes this test, but the divisions then give infinity or not-a-number, which fail the range
// checks below.
bool AtOnScreen(const float p[3]) {
    if (!(p[2] >= 0))
        return false;
    const float x = p[0] / p[2], y = p[1] / p[2];
    return x >= -1 && x <= 1 && y >= -1 && y <= 1;
}

// Shifts the box sideways without changing its size. With anchor x 980, w 100 and width 1000 the
// edges start at 930 and 1030; the right one is 31 past 999, so the box becomes 899 to 999. Only
// one side is corrected, the right one first, so a box wider than the view still sticks out. The
// vertical edges are not limited.
void AtPlaceBox(const float anchor[2], const float offset[2], float w, float h, float width,
                float box[4]) {
    float left = anchor[0] - w / 2 + offset[0];
    float right = anchor[0] + w / 2 + offset[0];
    box[1] = anchor[1] - h / 2 + offset[1];
    box[3] = anchor[1] + h / 2 + offset[1];
    if (right > width - 1) {
        left -= right - width + 1;
        right = width - 1;
    } else if (left < 1) {
        right += 1 - left;
        left = 1;
    }
    box[0] = left;
    box[2] = right;
}

float AtViewWidth(uint32_t frame) {
    FramePoint pos, size, parent;
    uint32_t flags;
    FrameGetRect(frame, &pos, &size, &parent, &flags);
    return parent.x;
}

// Hides the text when its agent is gone or off the screen and shows it again on return, so
// AT_FLAG_HIDDEN also tells whether m_anchor is current. AT_FLAG_HEAD wins over AT_FLAG_BODY: for
// a height of 80 they raise the point by 92 and 72 units.
bool AtBase::UpdateAnchor() {
    if (!AvValidate(m_agent)) {
        Hide();
        return false;
    }
    float p[3];
    AvGetPosition(m_agent, p);
    const float h = AvGetHeight(m_agent);
    if (m_flags & AT_FLAG_HEAD)
        p[2] -= h + HEAD_GAP; // z grows downwards
    else if (m_flags & AT_FLAG_BODY)
        p[2] -= 0.75f * h + HEAD_GAP;
    else
        p[2] += 2;
    float point[1][3] = {{p[0], p[1], p[2]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, point);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, point);
    if (!AtOnScreen(point[0])) {
        if (!(m_flags & AT_FLAG_HIDDEN))
            Hide();
        return false;
    }
    if (m_flags & AT_FLAG_HIDDEN)
        Show();
    // Dividing by w is possible here because AtOnScreen has already rejected a w of 0.
    const FramePoint mapped = FrameMapNormalizedPoint(
        FrameGetParent(m_frame), {point[0][0] / point[0][2], point[0][1] / point[0][2]});
    m_anchor[0] = mapped.x;
    m_anchor[1] = mapped.y;
    return true;
}

void AtBase::Update() {
    if (!UpdateAnchor())
        return;
    // Without a main line the whole frame is measured. With one, m_box covers only that line: if
    // it measures 20 high and the frame 50, h is 23 and m_position ends 53 - 23 = 30 below the
    // bottom of the box.
    const uint32_t main = FrameGetChild(m_frame, AT_CHILD_MAIN);
    const FramePoint measured = FrameMeasure(main ? main : m_frame, {0, 0});
    const float w = measured.x + BOX_MARGIN, h = measured.y + BOX_MARGIN;
    AtPlaceBox(m_anchor, m_offset, w, h, AtViewWidth(m_frame), m_box);
    m_position[0] = m_box[0];
    m_position[1] = m_box[1];
    // The main line stays centred on the anchor; the rest of the frame hangs below it.
    if (main)
        m_position[1] -= FrameMeasure(m_frame, {0, 0}).y + BOX_MARGIN - h;
}

// Uses the anchor as it stands and adds no BOX_MARGIN, so UpdateAnchor has to have succeeded
// first.
void AtBase::SetBoxSize(float width, float height) {
    AtPlaceBox(m_anchor, m_offset, width, height, AtViewWidth(m_frame), m_box);
    m_position[0] = m_box[0];
    m_position[1] = m_box[1];
}

void AtBase::Show() {
    m_flags &= ~AT_FLAG_HIDDEN;
    if (m_frame)
        FrameShow(m_frame, 1);
}

void AtBase::Hide() {
    m_flags |= AT_FLAG_HIDDEN;
    if (m_frame)
        FrameShow(m_frame, 0);
}

void AtBase::PlaceFrame() {
    if (m_frame)
        FrameSetPos(m_frame, {m_position[0], m_position[1]});
}

void AtBase::PaintBackground(const FramePaintMsg* paint) {
    if (!(m_flags & AT_FLAG_BACKGROUND) || !(paint->layers & 1))
        return;
    // Null when AtStartup ran without a graphics device; the text then goes without a background.
    HandleRec* material = AtBackgroundMaterial(m_flags & AT_FLAG_STRONG);
    if (!material)
        return;
    const FrameRectF rect = {0, 0, paint->width, paint->height};
    FrameAddMaterial(m_frame, &rect, material, {1, 1}, {0, 0}, 0, nullptr);
}

AtBase* AtGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<AtBase*>(*hdr->param) : nullptr;
}

uint32_t AtBaseProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    AtBase* at = AtGet(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (at)
            at->PaintBackground(static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_HIT_CLIENT: {
        const auto* hit = static_cast<const FrameHitTestMsg*>(arg);
        if (!at || !(at->m_flags & AT_FLAG_CLICKABLE)) {
            *hit->result = 0;
            return 0;
        }
        *hit->result = 1;
        // A shown description line leaves only the name line (and some slack) to hit.
        const uint32_t detail = FrameGetChild(hdr->frameId, AT_CHILD_DETAIL);
        // y counts from the bottom, so the name line lies at the top. In a frame 60 high with a
        // name line of 100 by 20, a hit needs y above 30 and x below 110.
        if (detail && FrameIsShown(detail)) {
            const uint32_t main = FrameGetChild(hdr->frameId, AT_CHILD_MAIN);
            const FramePoint size = main ? FrameMeasure(main, {0, 0}) : FramePoint{0, 0};
            *hit->result =
                hit->y > hit->height - (size.y + HIT_SLACK) && hit->x < size.x + HIT_SLACK;
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (at && (at->m_flags & AT_FLAG_CLICKABLE) && AvValidate(at->m_agent) &&
            mouse->buttonState && mouse->button == 0) {
            SelectMsg select = {SELECT_DUE_TO_CLICK, at->m_agent};
            if (mouse->doubleClick & 1)
                select.flags |= SELECT_DBL_CLICK;
            FrameBroadcastMsg(GAME_SELECT, &select, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_HOVER:
        if (at && (at->m_flags & AT_FLAG_CLICKABLE) && AvValidate(at->m_agent)) {
            // The agent id itself travels in the pointer argument, so receivers must not
            // dereference it. A null arg reports 0, no agent.
            const uintptr_t agent = arg ? at->m_agent : 0;
            FrameBroadcastMsg(HOVER_AGENT, reinterpret_cast<const void*>(agent), nullptr);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

void AtBackgroundCreate() {
    ASSERTMSG(!Background(0), "!s_backgroundMaterial[0]");
    ASSERTMSG(!Background(1), "!s_backgroundMaterial[1]");
    if (!GrDeviceExists())
        return; // nothing is painted without graphics
    for (int i = 0; i < 2; ++i)
        Background(i) = GrMaterialCreateColor(BACKGROUND_COLORS[i], BACKGROUND_MATERIAL_FLAGS, 0);
}

void AtBackgroundDestroy() {
    // Materials that were created are still closed if the device has gone since; only a start
    // without graphics leaves early.
    if (!GrDeviceExists() && !Background(0))
        return; // started without graphics
    ASSERTMSG(Background(0), "s_backgroundMaterial[0]");
    ASSERTMSG(Background(1), "s_backgroundMaterial[1]");
    for (int i = 0; i < 2; ++i) {
        HandleClose(Background(i));
        Background(i) = nullptr;
    }
}

HandleRec* AtBackgroundMaterial(bool strong) {
    return Background(strong ? 1 : 0);
}

void AtStartup() {
    AtBackgroundCreate();
    AtAvoidInit();
    AtFloatListInit();
    AtModelNumberInit();
    AtSplinesInit();
    AtPartyIconsCreate();
}

// Deletes the labels still in the avoid registry, but not the floaters: those go with their
// frames, and AtFloatListInit asserts at the next start that none is left.
void AtShutdown() {
    AtBackgroundDestroy();
    AtAvoidDestroyAll();
    AtModelNumberShutdown();
    AtPartyIconsDestroy();
}
