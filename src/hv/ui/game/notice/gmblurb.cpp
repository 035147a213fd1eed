/*
 * Keeps notices as lines in a popup frame that takes its turn on screen through notifications to
 * its parent. A new notice joins the list first; then the parent is asked whether the blurb may
 * show, and either Show runs at once or the blurb enqueues itself and waits for GM_BLURB_MSG_SHOW.
 * Showing starts a timer whose end fades the frame out, and a second timer then reports it hidden.
 * m_flags carries two orders to a later step: empty the list before the next line, and play the
 * sound at the next show.
 */
#include "hv/ui/game/notice/gmblurb.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t LIST_STYLE =
    FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE | CTL_FRAMELIST_STYLE_FIT_WIDTH;
// Set when the client clears its notices. The old lines stay in place while the window fades, and
// the next Add removes them.
constexpr uint32_t FLAG_CLEAR_NEXT = 0x1;
// Set when a line goes into an empty list or a notice has to wait its turn; Show plays the sound
// once and takes the flag off.
constexpr uint32_t FLAG_SOUND_NEXT = 0x2;
constexpr float BLURB_FADE_SECONDS = 1;
constexpr uint32_t ENTRY_TEXT_STYLE = FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t BULLET_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_STYLE_PLAIN = 7;
constexpr uint32_t TEXT_STYLE_HIGHLIGHT = 8;
constexpr uint32_t HIGHLIGHT_COLOR = 0xFFFFEAB8;
constexpr uint32_t BULLET_MSG_IMAGE = 74;
constexpr uint32_t PLACE_BULLET =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t PLACE_TEXT = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;

class GmBlurb : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override;
    void OnCloseQuery(uint32_t* veto) override {
        (void)veto;
        Dismiss();
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0 && msg->doubleClick)
            Dismiss();
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The width is capped and the list is then measured at that width, so the height fits the
        // lines as they will be laid out: 600 offered gives 500, 320 offered gives 320. Without a
        // list the height is 0.
        const float width = std::min(msg->availWidth, GM_BLURB_WIDTH_MAX);
        const uint32_t list = FrameGetChild(m_frameId, GM_BLURB_LIST);
        const FramePoint size = list ? FrameMeasure(list, {width, msg->availHeight}) : FramePoint{};
        *msg->desired = {width, size.y};
    }
    void OnTimer(const FrameMsgTimer* msg) override;
    bool OnGameMessage(uint32_t msgId, const void* arg, void* out);

private:
    void StopTimers() {
        FrameKillTimer(m_frameId, GM_BLURB_TIMER_SHOWN);
        FrameKillTimer(m_frameId, GM_BLURB_TIMER_FADED);
    }
    // Both timers are stopped first, so a running show timer cannot fire in the middle of the
    // fade. The second timer lasts as long as the fade and so reports the frame hidden when it has
    // gone.
    void FadeOut() {
        StopTimers();
        FrameFade(m_frameId, 1, 0, BLURB_FADE_SECONDS, 0);
        FrameSetTimer(m_frameId, GM_BLURB_TIMER_FADED, BLURB_FADE_SECONDS);
    }
    // Ends the blurb at once, without a fade. With both timers stopped, neither DONE_SHOWN nor
    // HIDE follows from them; the parent gets the one DONE.
    void Dismiss() {
        StopTimers();
        FrameSetOpacity(m_frameId, 0);
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE, 0, 0);
    }
    void Add(const CharCliTextListEvent& notice);
    void Show();

    uint32_t m_flags = 0;
    // Lines added since the list was last emptied. Zero means that the next line goes without a
    // bullet and asks for the sound.
    uint32_t m_entries = 0;
};

void GmBlurb::OnCreate(const FrameCreateMsg*) {
    const uint32_t list =
        FrameCreate(m_frameId, LIST_STYLE, GM_BLURB_LIST, CtlFrameListProc, 0, nullptr);
    if (list)
        FrameSetMouseFlags(list, 0, ~0u);
    FrameAddClass(m_frameId, UiCtlTipProc, 1);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TEXT_LIST_ADD);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TEXT_LIST_CLEAR);
    // Notices that came before this window existed are fetched here; later ones arrive through the
    // messages registered above. Finding none is reported as DONE, so that an empty blurb does not
    // hold a turn.
    uint32_t iterator = 0;
    CharCliTextListEvent notice = {};
    while (CharCliTextListEnum(&iterator, &notice.text, &notice.value))
        Add(notice);
    if (!m_entries)
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE, 0, 0);
    // The frame starts out invisible even when it has lines; Show is what brings it up.
    FrameSetOpacity(m_frameId, 0);
}

void GmBlurb::Add(const CharCliTextListEvent& notice) {
    const uint32_t list = FrameGetChild(m_frameId, GM_BLURB_LIST);
    if (!list)
        return;
    // The list and the count must be emptied together, since the count decides the bullet below.
    // With three lines listed, a clearing notice leaves one line, without a bullet, and m_entries
    // at 1.
    if ((m_flags & FLAG_CLEAR_NEXT) || (notice.value & GM_BLURB_NOTICE_CLEARS)) {
        m_flags &= ~FLAG_CLEAR_NEXT;
        CtlFrameListClear(list);
        m_entries = 0;
    }
    if (!m_entries)
        m_flags |= FLAG_SOUND_NEXT;
    // The entry gets the caller's notice by address. That record may be a local, as in OnCreate,
    // so it has to be read while the entry is being created.
    const uint32_t entry =
        CtlFrameListAddItem(list, 0, 0, GmBlurbEntryProc, reinterpret_cast<uintptr_t>(&notice));
    // The count before this line decides: the first line sends null and hides its bullet, the
    // second sends 1 and shows it. A highlighted entry has no bullet child and ignores the
    // message.
    if (entry)
        FrameSendMsg(entry, GM_BLURB_ENTRY_MSG_BULLET,
                     reinterpret_cast<const void*>(uintptr_t(m_entries ? 1 : 0)), nullptr);
    ++m_entries;
}

void GmBlurb::Show() {
    // A show may come while an earlier one is still running or fading. Stopping both timers gives
    // the new notice its full time and keeps an old fade's end from reporting HIDE under it.
    StopTimers();
    FrameFade(m_frameId, 0, 1, BLURB_FADE_SECONDS, 0);
    FrameSetTimer(m_frameId, GM_BLURB_TIMER_SHOWN, GM_BLURB_SHOWN_SECONDS);
    if (m_flags & FLAG_SOUND_NEXT) {
        m_flags &= ~FLAG_SOUND_NEXT;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_BLURB_SOUND, path);
        // The sound's handle is not kept, so it is closed right after the start.
        HandleCloseIfOpen(UiSoundPlay(path, 0));
    }
    FrameActivate(m_frameId);
}

void GmBlurb::OnTimer(const FrameMsgTimer* msg) {
    if (msg->code == GM_BLURB_TIMER_SHOWN) {
        FadeOut();
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
    } else if (msg->code == GM_BLURB_TIMER_FADED) {
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_HIDE, 0, 0);
    }
}

bool GmBlurb::OnGameMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case GM_BLURB_MSG_SHOW:
        Show();
        return true;
    case GM_BLURB_MSG_HIDE:
        // The sender may ask for an answer; it gets 0, written before the fade begins.
        if (out)
            *static_cast<uint32_t*>(out) = 0;
        FadeOut();
        return true;
    case UI_MSG_CHAR_TEXT_LIST_ADD: {
        const auto* notice = static_cast<const CharCliTextListEvent*>(arg);
        if (!notice || !notice->text)
            return true;
        Add(*notice);
        // The parent writes its answer through this address during the notification. It starts at
        // 0, so a parent that does not answer counts as a refusal and the blurb enqueues itself.
        uint32_t mayShow = 0;
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&mayShow),
                    0);
        if (!mayShow) {
            // Add asks for the sound only when the list was empty. A notice that has to wait asks
            // for it here too, so its later show is heard even if older lines stand above it.
            m_flags |= FLAG_SOUND_NEXT;
            FrameNotify(m_frameId, UI_QUEUED_NOTIFY_ENQUEUE, 0, 0);
        } else {
            Show();
        }
        return true;
    }
    case UI_MSG_CHAR_TEXT_LIST_CLEAR:
        // Only the flag is set, because emptying the list now would blank the window during its
        // fade.
        m_flags |= FLAG_CLEAR_NEXT;
        FadeOut();
        FrameNotify(m_frameId, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
        return true;
    default:
        return false;
    }
}

// An entry: a bullet and a line of text.
void EntryCreate(uint32_t frame, const CharCliTextListEvent* notice) {
    ASSERTMSG(notice, "msg.createParam");
    const uint32_t text =
        FrameCreate(frame, ENTRY_TEXT_STYLE, GM_BLURB_ENTRY_TEXT, CtlTextMlProc, 0, nullptr);
    if (text) {
        FrameSetMouseFlags(text, 0, ~0u);
        CtlTextMlSetText(text, notice->text ? notice->text : u"");
    }
    // A highlighted notice gets its own style and colour and no bullet child at all, so the later
    // bullet message finds nothing to show and the text starts at the left edge.
    if (notice->value & GM_BLURB_NOTICE_HIGHLIGHT) {
        if (text) {
            FrameSetTextStyle(text, TEXT_STYLE_HIGHLIGHT);
            CtlTextMlSetTextColor(text, HIGHLIGHT_COLOR);
        }
    } else {
        if (text)
            FrameSetTextStyle(text, TEXT_STYLE_PLAIN);
        if (const uint32_t bullet = FrameCreate(frame, BULLET_STYLE, GM_BLURB_ENTRY_BULLET,
                                                UiCtlBulletProc, 0, nullptr))
            FrameSendMsg(bullet, BULLET_MSG_IMAGE, nullptr, nullptr);
    }
    FrameSetMouseFlags(frame, 0, ~0u);
}

// Gives 0 both for a missing bullet and for a hidden one, so layout and measuring reserve no room
// in either case.
uint32_t ShownBullet(uint32_t frame) {
    const uint32_t bullet = FrameGetChild(frame, GM_BLURB_ENTRY_BULLET);
    return bullet && FrameIsShown(bullet) ? bullet : 0;
}

} // namespace

uint32_t GmBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        if (query->baseFlags)
            *query->baseFlags |= CLASS_BASE_FLAG;
        return 0;
    }
    // A close request runs OnCloseQuery, which dismisses the blurb, and the answer is 1 whatever
    // the instance procedure returned. This and the next branch need the instance, so they are
    // skipped while hdr->param holds none.
    if (hdr->msgId == FRAME_MSG_CLOSE_QUERY && hdr->param && *hdr->param) {
        UiCtlInstanceProc<GmBlurb>(hdr, arg, out);
        return 1;
    }
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        auto* blurb = static_cast<GmBlurb*>(UiCtlInstanceGet(hdr));
        if (blurb->OnGameMessage(hdr->msgId, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<GmBlurb>(hdr, arg, out);
}

uint32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        EntryCreate(frame, reinterpret_cast<const CharCliTextListEvent*>(
                               static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) {
            float* insets = static_cast<float*>(out);
            insets[0] = 0, insets[1] = 2, insets[2] = 0, insets[3] = 2;
        }
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams params = {};
        // The bullet must be placed first: it takes its width out of m, and the text then fills
        // what is left.
        if (const uint32_t bullet = ShownBullet(frame))
            FramePlaceInMargins(bullet, PLACE_BULLET, &m, &params);
        if (const uint32_t text = FrameGetChild(frame, GM_BLURB_ENTRY_TEXT)) {
            params = {};
            FramePlaceInMargins(text, PLACE_TEXT, &m, &params);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        FrameRectF m = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint size = {0, 0};
        FrameMarginsParams params = {};
        // Same order as in the layout, so the text is measured against the width that the bullet
        // leaves it.
        if (const uint32_t bullet = ShownBullet(frame))
            FrameMeasureInMargins(bullet, PLACE_BULLET, &m, &size, &params);
        if (const uint32_t text = FrameGetChild(frame, GM_BLURB_ENTRY_TEXT)) {
            params = {};
            FrameMeasureInMargins(text, PLACE_BULLET, &m, &size, &params);
        }
        *msg->desired = size;
        return 0;
    }
    case GM_BLURB_ENTRY_MSG_BULLET:
        if (const uint32_t bullet = FrameGetChild(frame, GM_BLURB_ENTRY_BULLET)) {
            FrameShow(bullet, arg != nullptr);
            // Showing or hiding the bullet changes the room for the text, so the line has to be
            // laid out again.
            FrameInvalidateLayout(frame);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
