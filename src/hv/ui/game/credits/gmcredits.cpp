// The credits window. The roll starts its list just below its lower edge and lifts it 16 units
// a second (frame coordinates grow upward), destroying itself once the list has passed its top;
// the browser shows the chosen chapter's categories in a scroll view.
#include <algorithm>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/credits/creditsapi.h"

namespace {

// Both styles pass straight to FrameCreate: this one for the browser's scroll view, the next for
// its drop list.
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t CHAPTERS_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t ROLL_LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t PLACE_TOP_FULL =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
// Takes whatever the margins still hold, so it has to be used after PLACE_TOP_FULL has cut its
// strip from them.
constexpr uint32_t PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;

// One class serves both windows, and Browser() picks the branch from the frame's style bits on
// each call. The roll alone uses the clock, offset and end fields; in the browser they keep their
// initial zeros.
class GmCredits : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        if (Browser()) {
            // The page description is a local passed by address, so the view has to read it while
            // FrameCreate runs.
            const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
            FrameCreate(m_frameId, VIEW_STYLE, CREDITS_LIST, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
            const uint32_t chapters = FrameCreate(m_frameId, CHAPTERS_STYLE, CREDITS_CHAPTERS,
                                                  UiCtlDropListProc, 0, nullptr);
            // Each item carries its chapter number as value, which OnChildNotify reads back. Fill
            // selects by chapter - 1, which names the right item only while the chapters are added
            // in ascending order from 1.
            for (uint32_t chapter = CREDITS_CHAPTER_FIRST; chapter <= CREDITS_CHAPTER_LAST;
                 ++chapter)
                CtlDropListAddItem(chapters, TextEncode(ConstChapterGetName(chapter)), chapter);
            return;
        }
        const uint32_t list =
            FrameCreate(m_frameId, ROLL_LIST_STYLE, CREDITS_LIST, CtlFrameListProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // The clock starts at creation, so the first tick counts only the time since then.
        m_last = TimeGetMs();
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    void OnTick(const FrameTickMsg* msg) override {
        (void)msg;
        if (Browser())
            return;
        const uint32_t now = TimeGetMs();
        // A tick 50 ms after the last one adds 50 * 16 / 1000 = 0.8 units. The unsigned difference
        // stays right when the millisecond counter wraps: from 0xFFFFFFFB to 5 is 10 ms.
        m_offset += float(now - m_last) * CREDITS_ROLL_SPEED / 1000;
        m_last = now;
        // Until its first layout the roll's end is unknown: a tick before it must not end it.
        if (m_placed && m_end < m_offset) {
            // The frame is gone after this call, so the tick must end here without touching it or
            // its list.
            FrameDestroy(m_frameId);
            return;
        }
        if (const uint32_t list = FrameGetChild(m_frameId, CREDITS_LIST))
            FrameSetOffset(list, {0, m_offset});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != CREDITS_CHAPTERS || msg->notifyId != CTL_DROPLIST_NOTIFY_CHANGED)
            return;
        const uint32_t chapters = FrameGetChild(m_frameId, CREDITS_CHAPTERS);
        // The notification carries an item index, not a chapter. The bound check drops an index
        // that names no item, and the item's value supplies the chapter to Fill.
        if (chapters && msg->param1 < CtlDropListGetCount(chapters))
            Fill(CtlDropListGetItemValue(chapters, uint32_t(msg->param1)));
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const uint32_t list = FrameGetChild(m_frameId, CREDITS_LIST);
        if (Browser()) {
            // The drop list is placed first and takes its height out of the margins; the scroll
            // view then fills what is left. In the other order the view would cover the drop
            // list's strip.
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            if (const uint32_t chapters = FrameGetChild(m_frameId, CREDITS_CHAPTERS))
                FramePlaceInMargins(chapters, PLACE_TOP_FULL, &margins, nullptr);
            if (list)
                FramePlaceInMargins(list, PLACE_FILL, &margins, nullptr);
            return;
        }
        if (!list)
            return;
        const float height = FrameMeasure(list, {msg->clientWidth, msg->clientHeight}).y;
        // With a client height of 600 and a list 2000 high, the list spans -2000 to 0, its top on
        // the window's lower edge. It has left the window once lifted by 600 + 2000 = 2600, which
        // is m_end.
        FrameSetRect(list, {0, -height}, {msg->clientWidth, height});
        m_end = msg->clientHeight + height;
        m_placed = true;
    }

    // Replaces the list's content with one chapter's categories. The roll has no drop list, so
    // there the selection step is skipped and only the list is filled.
    void Fill(uint32_t chapter) {
        if (const uint32_t chapters = FrameGetChild(m_frameId, CREDITS_CHAPTERS))
            CtlDropListSetSelection(chapters, chapter - 1);
        const uint32_t list = List();
        if (!list)
            return;
        CtlFrameListClear(list);
        // Items are coded by their row's index in the table: the cursor has just passed it.
        unsigned cursor = 0;
        while (const ConstKeyedTextRow* row = ConstCreditsNext(chapter, &cursor))
            CtlFrameListAddItem(list, 0, cursor - 1, CreditsCategoryProc,
                                reinterpret_cast<uintptr_t>(row));
        // New rows change the list's height, so OnLayout has to run again to place it and, for the
        // roll, to recompute m_end.
        FrameInvalidateLayout(m_frameId);
    }
    // In the browser the CREDITS_LIST child is the scroll view and the rows live in its page; in
    // the roll that child is the list itself.
    uint32_t List() const {
        const uint32_t list = FrameGetChild(m_frameId, CREDITS_LIST);
        return list && Browser() ? CtlViewGetPage(list) : list;
    }
    float Offset() const { return m_offset; }

private:
    bool Browser() const { return FrameTestStyles(m_frameId, CREDITS_STYLE_BROWSER) != 0; }

    uint32_t m_last = 0;
    float m_offset = 0;
    // The offset beyond which the roll destroys itself; meaningful only once m_placed is set.
    float m_end = 0;
    bool m_placed = false;
};

// Gives null when the frame has no instance slot or the slot is still empty, so callers must test
// the result.
GmCredits* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<GmCredits*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

// The two credits messages are answered here, with 1 even when there is no instance; all others go
// to the shared instance procedure.
uint32_t GmCreditsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CREDITS_MSG_SHOW_CHAPTER) {
        if (GmCredits* credits = Instance(hdr))
            credits->Fill(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    }
    if (hdr->msgId == CREDITS_MSG_GET_OFFSET) {
        if (GmCredits* credits = Instance(hdr); credits && out)
            *static_cast<float*>(out) = credits->Offset();
        return 1;
    }
    return UiCtlInstanceProc<GmCredits>(hdr, arg, out);
}

// The same choice as List(), made from the frame id alone for callers that have no instance.
uint32_t GmCreditsGetList(uint32_t frameId) {
    const uint32_t list = FrameGetChild(frameId, CREDITS_LIST);
    return list && FrameTestStyles(frameId, CREDITS_STYLE_BROWSER) ? CtlViewGetPage(list) : list;
}

float GmCreditsGetOffset(uint32_t frameId) {
    // Stays 0 if the message finds no instance to write the offset.
    float offset = 0;
    FrameSendMsg(frameId, CREDITS_MSG_GET_OFFSET, nullptr, &offset);
    return offset;
}

uint32_t GmSkillListWindowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GmCreditsProc(hdr, arg, out);
}
