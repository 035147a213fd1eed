/*
 * Runs the texts that rise from an agent, fade and remove themselves. AtFloatProc makes the object
 * on the create message, and AtFloat::Create fills it, moves it clear of the floaters already
 * listed and enlists it; from then on each update message drives Tick until the rise is complete
 * and the frame is destroyed. The shared list does not own its entries: the destroy message
 * deletes the object, whose destructor takes it off the list.
 */
#include "hv/ui/game/agenttext/atfloat.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atavoid.h"

namespace {

constexpr AtFloatSpeed SPEEDS[AT_FLOAT_SPEEDS] = {{50, 40, 0.05f, 0.5f}, {50, 25, 0.25f, 0.75f}};
constexpr float FLOAT_START_OFFSET = -15.0f;
constexpr float TEXT_GAP = 4.0f;
constexpr unsigned SEPARATE_ROUNDS = 1000; // a box past all others long before this

struct FloatState {
    std::vector<AtFloat*> list; // creation order
    bool side = false;          // flipped by every separation
};

FloatState& TheFloatState() {
    static FloatState s_state;
    return s_state;
}

} // namespace

AtFloat::~AtFloat() {
    std::erase(TheFloatState().list, this);
}

const AtFloatSpeed& AtFloatGetSpeed(uint32_t row) {
    return SPEEDS[row < AT_FLOAT_SPEEDS ? row : 0];
}

// p is the finished share of the rise, 0 to 1. On the slow row 0.9 gives 0.1 * 255 / 0.25 = 102.
// The max keeps a p above 1 from turning negative before the cast to unsigned.
uint32_t AtFloatAlpha(const AtFloatSpeed& row, float p) {
    if (p < row.fadeInEnd)
        return uint32_t(std::lround(p * 255 / row.fadeInEnd));
    if (p <= row.fadeOutStart)
        return 255;
    return uint32_t(std::lround(std::max(1 - p, 0.0f) * 255 / (1 - row.fadeOutStart)));
}

void AtFloat::Create(uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const auto* msg = reinterpret_cast<const AvTextMsg*>(createParam);
    m_agent = msg->agent;
    m_offset[1] = FLOAT_START_OFFSET;
    m_color = msg->value;
    // A c of 0 picks the slow row, any other value the fast one.
    m_speedRow = msg->c == 0 ? 1 : 0;
    const uint32_t text =
        FrameCreate(m_frame, AT_FLOAT_TEXT_STYLE, AT_CHILD_TEXT, CtlTextProc, 0, nullptr);
    CtlTextSetColor(text, &m_color);
    CtlTextSetText(text, msg->text ? msg->text : u"");
    FrameSendMsg75(text, AT_FLOAT_TEXT_FORMAT);
    FrameSetTextStyle(text, msg->b);
    m_flags |= AT_FLAG_HEAD;
    // Separate compares boxes, so m_box has to be computed first. Enlist then hides the text
    // again; the first Tick that finds the agent on the screen shows it.
    Update();
    PlaceFrame();
    Separate(TEXT_GAP);
    Enlist();
}

void AtFloat::Enlist() {
    Hide();
    FrameRegisterMsg(m_frame, FRAME_MSG_UPDATE);
    TheFloatState().list.push_back(this);
    FrameEnable(m_frame, 0);
}

FramePoint AtFloat::Measure(FramePoint avail) {
    const uint32_t text = FrameGetChild(m_frame, AT_CHILD_TEXT);
    return text ? FrameMeasure(text, avail) : FramePoint{0, 0};
}

void AtFloat::Tick(float seconds) {
    const AtFloatSpeed& row = AtFloatGetSpeed(m_speedRow);
    m_offset[1] += row.speed * seconds;
    const float p = m_offset[1] - FLOAT_START_OFFSET;
    if (p > row.limit) {
        // Destroying the frame leads to the destroy message, which deletes this object, so no
        // member may be touched afterwards.
        FrameDestroy(m_frame);
        return;
    }
    m_color = (m_color & 0xFFFFFF) | AtFloatAlpha(row, p / row.limit) << 24;
    if (const uint32_t text = FrameGetChild(m_frame, AT_CHILD_TEXT))
        CtlTextSetModelColor(text, m_color);
    Update();
    PlaceFrame();
}

// Successive floaters are pushed to alternate sides. Going left, a box from 100 to 200 that meets
// one from 150 to 250 moves by -50 and ends at 150, just touching, which does not count as
// overlap. After each move the list is searched from its start, since the new place may cover
// another text.
void AtFloat::Separate(float gap) {
    FloatState& s = TheFloatState();
    s.side = !s.side;
    const float direction = s.side ? -1.0f : 1.0f;
    bool moved = false;
    for (unsigned round = 0; round < SEPARATE_ROUNDS; ++round) {
        const AtFloat* hit = nullptr;
        for (const AtFloat* q : s.list)
            if (q != this && AtBoxesOverlap(q->m_box, m_box)) {
                hit = q;
                break;
            }
        if (!hit)
            break;
        const float d = (m_box[2] - hit->m_box[0]) * direction;
        m_offset[0] += d;
        m_box[0] += d;
        m_box[2] += d;
        m_position[0] = m_box[0];
        moved = true;
    }
    // The gap goes only into the offset, so it takes effect when the next Update rebuilds the box.
    if (moved)
        m_offset[0] += gap * direction;
}

void AtFloatListInit() {
    ASSERTMSG(TheFloatState().list.empty(), "!Head()");
}

uint32_t AtFloatCount() {
    return uint32_t(TheFloatState().list.size());
}

AtFloat* AtFloatAt(uint32_t index) {
    return index < TheFloatState().list.size() ? TheFloatState().list[index] : nullptr;
}

uint32_t AtFloatFamilyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The cast holds only if the frame's param was set to an AtFloat, so this procedure must not
    // serve other kinds of text.
    auto* at = static_cast<AtFloat*>(AtGet(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
        if (at) {
            ASSERTMSG(std::find(TheFloatState().list.begin(), TheFloatState().list.end(), at) !=
                          TheFloatState().list.end(),
                      "node");
            delete at;
            *hdr->param = 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        if (at) {
            const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
            *measure->desired = at->Measure({measure->availWidth, measure->availHeight});
            return 0;
        }
        break;
    case FRAME_MSG_UPDATE:
        if (at)
            at->Tick(static_cast<const FrameUpdateMsg*>(arg)->raw);
        return 0;
    default:
        break;
    }
    return AtBaseProc(hdr, arg, out);
}

uint32_t AtFloatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto* at = new AtFloat(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(at));
        // The param slot is filled before this call, so messages that reach the frame during
        // Create, such as a measure, already find the object.
        at->Create(static_cast<const FrameCreateMsg*>(arg)->createParam);
        return 0;
    }
    return AtFloatFamilyProc(hdr, arg, out);
}
