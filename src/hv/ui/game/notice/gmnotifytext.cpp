/*
 * Runs one notice frame from creation to its fade-out. Two things must happen before it shows, in
 * either order: its text is decoded and its queue makes it active; whichever comes second leads to
 * Start, which fades it in and sets the show timer. That timer, or a leave message from the queue,
 * begins a fade that destroys the frame. Each frame's state hangs on its param word and is also
 * listed in a static vector, so that the show time can be looked up by frame id.
 */
#include "hv/ui/game/notice/gmnotifytext.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/game/core/gmcore.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t NOTIFY_TEXT_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                            CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t TEXT_FONT_STYLE = 8;
constexpr uint32_t NOTIFY_TEXT_TEXT_FLAGS = 8;
constexpr uint32_t SHOW_TIMER = 0;
constexpr float NOTIFY_TEXT_FADE_SECONDS = 1;
constexpr uint32_t NOTIFY_TEXT_FADE_IN = 0;
constexpr uint32_t FADE_OUT = FRAME_FADE_DESTROY;
constexpr uint32_t NOTIFY_TEXT_PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
constexpr uint32_t MEASURE_FLAGS = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER;

// Made on create and deleted on destroy. Before the start showSeconds is the bare reading time,
// afterwards the time the timer was set to.
struct Instance {
    uint32_t frameId;
    float showSeconds; // 0: not decoded yet
    bool started;
};

std::vector<Instance*>& NotifyTextLive() {
    static std::vector<Instance*> s_live;
    return s_live;
}

struct NotifyTextRecord {
    const char16_t* text; // coded
};

// Runs again on a repeated activation, when fade and timer begin anew. The second is added before
// the minimum applies: a reading time of 8.5 s gives 9.5, one of 2 s gives 4, and another start
// then makes that 5.
void Start(Instance& instance) {
    instance.started = true;
    FrameFade(instance.frameId, 0, 1, NOTIFY_TEXT_FADE_SECONDS, NOTIFY_TEXT_FADE_IN);
    instance.showSeconds = std::max(instance.showSeconds + 1, GM_NOTIFY_TEXT_MIN_SECONDS);
    FrameSetTimer(instance.frameId, SHOW_TIMER, instance.showSeconds);
}

void OnDecoded(Instance& instance) {
    std::u16string decoded;
    CtlTextGetDecodedText(FrameGetChild(instance.frameId, GM_NOTIFY_TEXT_CHILD), &decoded);
    instance.showSeconds = GmTextDisplaySeconds(decoded.c_str());
    // Stays 0 if nobody answers the notify; the notice then keeps its reading time and waits for
    // the activate message.
    uint32_t active = 0;
    FrameNotify(instance.frameId, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&active),
                0);
    if (active)
        Start(instance);
}

Instance* InstanceOf(const FrameMsgHdr* hdr) {
    return reinterpret_cast<Instance*>(*hdr->param);
}

} // namespace

// Searches the live list, so a frame that is no notice or is already destroyed gives 0.
float GmNotifyTextGetShowSeconds(uint32_t frame) {
    for (const Instance* instance : NotifyTextLive())
        if (instance->frameId == frame)
            return instance->started ? instance->showSeconds : 0;
    return 0;
}

uint32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    Instance* instance = InstanceOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!instance, "!instance");
        const auto* record = reinterpret_cast<const NotifyTextRecord*>(
            static_cast<const FrameCreateMsg*>(arg)->createParam);
        instance = new Instance{hdr->frameId, 0, false};
        *hdr->param = reinterpret_cast<uintptr_t>(instance);
        NotifyTextLive().push_back(instance);
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        // Until Start fades it in, the notice only holds its place in the queue.
        FrameSetOpacity(hdr->frameId, 0);
        const char16_t* text = record ? record->text : nullptr;
        if (!text || !*text) {
            // Nothing to read: the notice ends at its first step, once its queue holds it.
            FrameSetTimer(hdr->frameId, SHOW_TIMER, 0);
            return 1;
        }
        const uint32_t child =
            FrameCreate(hdr->frameId, NOTIFY_TEXT_TEXT_STYLE, GM_NOTIFY_TEXT_CHILD, CtlTextProc,
                        reinterpret_cast<uintptr_t>(record), nullptr);
        FrameSetTextStyle(child, TEXT_FONT_STYLE);
        FrameSendMsg(child, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<void*>(uintptr_t(NOTIFY_TEXT_TEXT_FLAGS)), nullptr);
        const uint32_t color = GM_NOTIFY_TEXT_COLOR;
        FrameSendMsg(child, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
        FrameInvalidateLayout(hdr->frameId);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        // Off the list before the delete, or GmNotifyTextGetShowSeconds would walk over a freed
        // instance.
        std::erase(NotifyTextLive(), instance);
        delete instance;
        *hdr->param = 0;
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
        // The test for 0 lets just the first decoding count; a later one must not reset the time
        // of a notice already showing.
        if (instance && notify->childCode == GM_NOTIFY_TEXT_CHILD &&
            notify->notifyId == CTLTEXT_NOTIFY_DECODED && instance->showSeconds == 0)
            OnDecoded(*instance);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        FramePoint pos = {}, size = {};
        FrameGetRect(hdr->frameId, &pos, &size, nullptr, nullptr);
        FrameRectF margins = {0, 0, size.x, size.y};
        FrameMarginsParams params = {};
        // A notice without text has no child; otherwise the child fills the frame and its own
        // styles centre the text.
        if (const uint32_t child = FrameGetChild(hdr->frameId, GM_NOTIFY_TEXT_CHILD))
            FramePlaceInMargins(child, NOTIFY_TEXT_PLACE_FILL, &margins, &params);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        FrameDefProc(hdr, arg, out);
        const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
        // The lower edge lies 10000 below, so a text wrapped to the available width can report its
        // full height even where that exceeds availHeight.
        FrameRectF margins = {0, -10000, measure->availWidth, measure->availHeight};
        FramePoint occupied = {};
        FrameMarginsParams params = {};
        if (const uint32_t child = FrameGetChild(hdr->frameId, GM_NOTIFY_TEXT_CHILD)) {
            FrameMeasureInMargins(child, MEASURE_FLAGS, &margins, &occupied, &params);
            // Only the height is raised; the width stays what the default measuring gave.
            measure->desired->y = std::max(measure->desired->y, occupied.y);
        }
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(arg)->code != SHOW_TIMER)
            return 0;
        FrameKillTimer(hdr->frameId, SHOW_TIMER);
        FrameFade(hdr->frameId, 1, 0, NOTIFY_TEXT_FADE_SECONDS, FADE_OUT);
        // Sent as the fade-out begins, not when it ends, so the next notice need not wait for this
        // frame to go.
        FrameNotify(hdr->frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
        return 0;
    case UI_QUEUED_MSG_ACTIVATE:
        // Started: once more, a second longer. Decoded while another notice showed: its turn.
        if (instance && instance->showSeconds > 0)
            Start(*instance);
        return 0;
    case UI_QUEUED_MSG_LEAVE:
        // The 0 tells the sender not to hide the frame, as the fade below takes it away. With the
        // timer killed, no done notice follows.
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        FrameKillTimer(hdr->frameId, SHOW_TIMER);
        FrameFade(hdr->frameId, 1, 0, NOTIFY_TEXT_FADE_SECONDS, FADE_OUT);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
