/*
 * Keeps a label over an agent with a name and an optional description, held in two child text
 * controls. One record fills both at creation and again at a refresh. Measure and Layout use the
 * same margins and gap, so they must change together; Paint adds the status marker and the
 * background. Opacity follows the camera's distance on each tick, unless a preference fixes it at
 * 1, in which case the tick is not registered.
 */
#include "hv/ui/game/agenttext/atname.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/agenttext/atapi.h"

namespace {

// The flag preference that keeps labels opaque; the interface knows it by its index.
constexpr unsigned PREF_FLAG_LABELS_OPAQUE = 60;
// The view's status event (sent to the label when bit 31 changed) and label refresh.
constexpr uint32_t MSG_STATUS = 0x10000009;
constexpr uint32_t MSG_REFRESH = 0x1000001C;
constexpr uint32_t OPTION_BASE = 0x10;
constexpr uint32_t LAYER_MARKER = 5;
constexpr uint32_t ART_OP = 7;
constexpr int32_t DEPTH_STRONG = -2;

bool HasAlpha(uint32_t argb) {
    return argb >> 24;
}

bool HasText(const char16_t* text) {
    return text && text[0];
}

const char16_t* ArtPath(uint32_t file, char16_t buffer[FILE_ID_PATH_CHARS]) {
    FileIdToPath(file, buffer);
    return buffer;
}

// Changes the given bit and leaves the others, so a refresh can clear a flag that an earlier
// record set.
void SetFlag(AtBase* at, uint32_t bit, bool on) {
    at->m_flags = on ? at->m_flags | bit : at->m_flags & ~bit;
}

} // namespace

float AtNameOpacity(float d2) {
    const float f = std::clamp((d2 - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
    return (1 - f) * 0.45f + 0.55f;
}

// Shared by creation and refresh, so it must cope with lines that are already filled. Both
// children must exist before it runs.
void AtName::SetLines(const AvLabelMsg* r) {
    const uint32_t name = FrameGetChild(m_frame, AT_CHILD_MAIN);
    const uint32_t detail = FrameGetChild(m_frame, AT_CHILD_DETAIL);
    // The agent view names every label it shows; one without a name shows an empty line.
    if (!r->text)
        LogMsgA(2, "AtName: agent %u label without a name", r->agent);
    CtlTextMlSetText(name, r->text ? r->text : u"");
    // A colour with a zero top byte counts as not given, and the line's colour is not touched.
    if (HasAlpha(r->color))
        CtlTextMlSetTextColor(name, r->color);
    CtlTextMlSetOption(name, r->highlighted | OPTION_BASE);
    FrameSetTextStyle(name, r->extra);
    const bool described = HasText(r->subText);
    if (described) {
        CtlTextMlSetText(detail, r->subText);
        if (HasAlpha(r->subColor))
            CtlTextMlSetTextColor(detail, r->subColor);
        FrameSetTextStyle(detail, r->subExtra);
    }
    // With no description the child is hidden but keeps its old text; Measure, Layout and Paint
    // test whether it is shown, not what it holds.
    FrameShow(detail, described);
    FrameSetDepth(m_frame, r->priority);
    // The priority is also the frame's depth; -2 and above count as strong, -3 and below do not.
    SetFlag(this, AT_FLAG_STRONG, r->priority >= DEPTH_STRONG);
    SetFlag(this, AT_FLAG_BACKGROUND, r->full != 0);
    SetFlag(this, AT_FLAG_CLICKABLE, r->full2 != 0);
}

void AtName::Create(const AvLabelMsg* r) {
    ASSERTMSG(r, "msg.createParam");
    m_agent = r->agent;
    // The children come first because SetLines finds them by these codes.
    for (uint32_t code : {AT_CHILD_MAIN, AT_CHILD_DETAIL}) {
        const uint32_t child =
            FrameCreate(m_frame, AT_NAME_TEXT_STYLE, code, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
    }
    SetLines(r);
    // Bit 31 of the status decides whether Paint draws the marker; SetStatus keeps the flag up to
    // date later.
    SetFlag(this, AT_FLAG_KIND, AvCharGetStatus(m_agent) & 0x80000000);
    Hide();
    if (PrefGetFlag(PREF_FLAG_LABELS_OPAQUE)) {
        FrameSetOpacity(m_frame, 1);
    } else {
        FrameRegisterMsg(m_frame, FRAME_MSG_TICK);
        // Fades at once, so the label does not wait for its first tick to get the right opacity.
        UpdateFade();
    }
    // Registered in both cases, since the preference can change while the label lives.
    FrameRegisterMsg(m_frame, PREF_MSG_FLAG_CHANGED);
}

void AtName::UpdateRecord(const AvLabelMsg* r) {
    ASSERTMSG(FrameGetChild(m_frame, AT_CHILD_MAIN), "name");
    ASSERTMSG(FrameGetChild(m_frame, AT_CHILD_DETAIL), "description");
    SetLines(r);
    // Layer 0 is redrawn in any case. The marker's place and size follow the label's rectangle, so
    // its layer is added when the marker is on: 1 | 32 = 33.
    FrameInvalidateLayers(m_frame, 1u | (m_flags & AT_FLAG_KIND ? 1u << LAYER_MARKER : 0u));
}

// A hidden description adds neither height nor gap. A name of 100 by 16 over a description of 140
// by 12 gives 142 by 16 + 12 + 5 + 1 = 34.
FramePoint AtName::Measure(FramePoint avail) {
    avail.x = std::min(avail.x, AT_NAME_MAX_WIDTH);
    const uint32_t name = FrameGetChild(m_frame, AT_CHILD_MAIN);
    const uint32_t detail = FrameGetChild(m_frame, AT_CHILD_DETAIL);
    if (!name || !detail) {
        // Logged ahead of the asserts, so the log tells which child was still there.
        LogMsgA(2, "AtName with no name or desc; child codes:");
        for (uint32_t child : {name, detail})
            if (child)
                LogMsgA(2, "%u", FrameGetChildCode(child));
    }
    ASSERTMSG(name, "name");
    ASSERTMSG(detail, "desc");
    const FramePoint n = FrameMeasure(name, avail);
    const FramePoint d = FrameIsShown(detail) ? FrameMeasure(detail, avail) : FramePoint{0, 0};
    const float gap = d.y != 0 ? AT_NAME_GAP : 0;
    return {std::max(n.x, d.x) + 2, n.y + d.y + gap + 1};
}

// Heights count from the bottom edge, so the name goes at the top. With height 34 and a name 16
// tall, the name starts at 17 and the description fills 1 to 13, leaving the gap of 5.
void AtName::Layout(float width, float height) {
    const uint32_t name = FrameGetChild(m_frame, AT_CHILD_MAIN);
    const uint32_t detail = FrameGetChild(m_frame, AT_CHILD_DETAIL);
    if (!name)
        return;
    const FramePoint n = FrameMeasure(name, {std::min(width - 2, AT_NAME_MAX_WIDTH), height - 1});
    FrameSetRect(name, {1, height - n.y - 1}, n);
    if (detail && FrameIsShown(detail))
        FrameSetRect(detail, {1, 1}, {width - 2, height - n.y - 1 - AT_NAME_GAP});
}

void AtName::Paint(const FramePaintMsg* paint) {
    const FrameRectF& r = paint->frame;
    char16_t path[FILE_ID_PATH_CHARS];
    if ((m_flags & AT_FLAG_KIND) && (paint->layers & (1u << LAYER_MARKER))) {
        // The marker is a square at the label's right end: both sides are the label's height plus
        // 10, so a label 34 tall gets one of 44.
        const FrameRectF marker = {r.x2 - 2, r.y1 - 3, r.x2 + 8 + (r.y2 - r.y1), r.y2 + 7};
        FrameAddArt(m_frame, &marker, ArtPath(AT_FILE_STATUS_MARKER, path), {32, 32}, {0, 0},
                    {32, 32}, ART_OP, 0, LAYER_MARKER, nullptr);
    }
    if (!(m_flags & AT_FLAG_BACKGROUND))
        return;
    const uint32_t detail = FrameGetChild(m_frame, AT_CHILD_DETAIL);
    // A lone name uses the common background. With a description the panel is drawn instead,
    // reaching 7 units past the sides and 9 past the top and bottom.
    if (!detail || !FrameIsShown(detail)) {
        PaintBackground(paint);
    } else if (paint->layers & 1) {
        const FrameRectF panel = {r.x1 - 7, r.y1 - 9, r.x2 + 7, r.y2 + 9};
        FrameAddArtNineSliceThirds(m_frame, &panel, ArtPath(AT_FILE_NAME_PANEL, path), {32, 32},
                                   ART_OP, 0, 0, nullptr);
    }
}

void AtName::UpdateFade() {
    float at[3];
    // When the agent has no position, the last opacity stays.
    if (!AvGetPosition(m_agent, at))
        return;
    const float* eye = AvCameraGetEye();
    const float dx = at[0] - eye[0], dy = at[1] - eye[1], dz = at[2] - eye[2];
    FrameSetOpacity(m_frame, AtNameOpacity(dx * dx + dy * dy + dz * dz));
}

void AtName::SetStatus(uint32_t agent, uint32_t status) {
    ASSERTMSG(agent == m_agent, "msg.agentId == m_agent");
    SetFlag(this, AT_FLAG_KIND, status & 0x80000000);
    // The status affects the marker alone, so the other layers are not redrawn.
    FrameInvalidateLayers(m_frame, 1u << LAYER_MARKER);
}

uint32_t AtNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* at = static_cast<AtName*>(AtGet(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* name = new AtName(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(name));
        name->Create(reinterpret_cast<const AvLabelMsg*>(
            static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete at;
        *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT:
        if (at)
            at->Paint(static_cast<const FramePaintMsg*>(arg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
        // The children must live as long as the label, since a refresh and Measure assert that
        // both exist.
        if (notify->notifyId == FRAME_NOTIFY_DESTROYING)
            ASSERTMSG(FrameIsDestroying(hdr->frameId), "FrameIsDestroying(hdr.frameId)");
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (at) {
            const auto* layout = static_cast<const FrameLayoutMsg*>(arg);
            at->Layout(layout->clientWidth, layout->clientHeight);
            return 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        if (at) {
            const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
            *measure->desired = at->Measure({measure->availWidth, measure->availHeight});
            return 0;
        }
        break;
    case FRAME_MSG_TICK:
        if (at)
            at->UpdateFade();
        return 0;
    case MSG_STATUS:
        if (at) {
            const auto* words = static_cast<const uint32_t*>(arg);
            at->SetStatus(words[0], words[1]);
        }
        return 0;
    case MSG_REFRESH:
        if (at)
            at->UpdateRecord(static_cast<const AvLabelMsg*>(arg));
        return 0;
    case PREF_MSG_FLAG_CHANGED: {
        const auto* pref = static_cast<const uint32_t*>(arg);
        // Changes of other preferences are ignored.
        if (at && pref[0] == PREF_FLAG_LABELS_OPAQUE) {
            if (PrefGetFlag(PREF_FLAG_LABELS_OPAQUE)) {
                // The tick has to stop, or the next one would put the distance fade back over the
                // full opacity.
                FrameUnregisterMsg(hdr->frameId, FRAME_MSG_TICK);
                FrameSetOpacity(hdr->frameId, 1);
            } else {
                FrameRegisterMsg(hdr->frameId, FRAME_MSG_TICK);
                at->UpdateFade();
            }
        }
        return 0;
    }
    default:
        break;
    }
    return AtBaseProc(hdr, arg, out);
}
