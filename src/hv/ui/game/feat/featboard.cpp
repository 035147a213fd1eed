// The feat board window and its medal pages. A feat index and a medal type come from the
// server: an index past the feat table shows nothing and a medal type without a page is
// ignored, both logged.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/feat/featapi.h"

namespace {

constexpr uint32_t PAGES_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t HEADING_STYLE = 0x24300;
constexpr uint32_t LIST_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTL_FRAMELIST_STYLE_FIT_WIDTH;
constexpr uint32_t POLL_TIMER = 0;
constexpr uint32_t PAGE_LABELS[FEAT_MEDAL_TYPES] = {31715, 31843, 58890};
constexpr uint32_t PAGE_HEADINGS[FEAT_MEDAL_TYPES] = {32232, 32233, 58891};
constexpr uint32_t PLACE_TOP_FULL =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_TOP_CENTRE =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;

// Argument of the UI_MSG_CHAR_CINEMATIC_FIRST + 2 broadcast. FeatBoard casts the raw pointer to
// it, so the order and width of the fields must match what the sender writes.
struct CinematicFeat {
    uint32_t agent;
    uint32_t feat;
};

// Argument of UI_MSG_MISSION_FEATS, cast in the same way. It carries only the key of a list; Fresh
// reads the results themselves from the cache.
struct FeatsEvent {
    uint32_t feat;
    uint32_t medalType;
};

// Show picks the feat, Request asks for the shown page's list, and the answer comes back as a
// broadcast that ends in Fresh. m_feat ties these together: it decides whether polling runs and
// which answers are taken.
class FeatBoardWindow : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        FrameCreate(m_frameId, 0, FEAT_BOARD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        const uint32_t pages =
            FrameCreate(m_frameId, PAGES_STYLE, FEAT_BOARD_PAGES, UiCtlPageProc, 0, nullptr);
        // Each page is added under its medal type as code, so the page control's current page can
        // be passed on as a medal type and FeatBoardGetPage can look a page up by type.
        for (uint32_t type = 0; type < FEAT_MEDAL_TYPES; ++type) {
            const CtlViewPageDesc page = {0, FeatPageProc, type};
            // The label is kept in a member because the page control gets a bare pointer to its
            // characters; the pointer stays valid as long as the window.
            m_labels[type] = TextEncode(PAGE_LABELS[type]);
            CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(m_labels[type].c_str()), VIEW_STYLE,
                           int32_t(type), UiCtlViewProc, reinterpret_cast<uintptr_t>(&page));
        }
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_CINEMATIC_FIRST + 2);
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_FEATS);
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == POLL_TIMER)
            Request();
    }
    // A page change also restarts the 30 seconds, since Request drops the pending timer: a change
    // at second 29 puts the next poll at second 59.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == FEAT_BOARD_PAGES && msg->notifyId == CTL_PAGE_NOTIFY_CHANGED)
            Request();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t text = FrameGetChild(m_frameId, FEAT_BOARD_DESCRIPTION)) {
            FramePlaceInMargins(text, PLACE_TOP_FULL, &margins, nullptr);
            FrameMarginsInset(FrameGetFontHeight(m_frameId), EDGE_FLAGS & FRAME_MARGINS_UPPER,
                              &margins);
        }
        if (const uint32_t pages = FrameGetChild(m_frameId, FEAT_BOARD_PAGES))
            FramePlaceInMargins(pages, PLACE_FILL, &margins, nullptr);
    }

    // The range test comes before anything changes, so a bad index leaves the earlier feat on show
    // and its poll running. With a good one, m_feat must be set before Request, which the cache
    // can answer at once with a broadcast that Fresh compares with m_feat.
    void Show(const CinematicFeat& event) {
        if (event.feat >= FEATS) {
            LogMsgA(2, "Feat board: feat %u is not in the table; nothing shown", event.feat);
            return;
        }
        m_feat = event.feat;
        if (AgentValidate(event.agent))
            FrameSetTitle(m_frameId, CharCliAgentGetName(event.agent));
        if (const uint32_t text = FrameGetChild(m_frameId, FEAT_BOARD_DESCRIPTION))
            FrameSendMsg(text, CTL_TEXTML_MSG_SET_TEXT, TextEncode(ConstFeatGet(m_feat)->name),
                         nullptr);
        Request();
    }
    void Fresh(const FeatsEvent& event) {
        if (event.feat != m_feat)
            return;
        if (event.medalType >= FEAT_MEDAL_TYPES) {
            LogMsgA(2, "Feat board: medal type %u has no page; ignored", event.medalType);
            return;
        }
        const uint32_t page = FeatBoardGetPage(m_frameId, event.medalType);
        if (!page)
            return;
        // The old lines go first, so a list that shrank from two results to one leaves no second
        // line behind.
        FrameSendMsg(page, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
        // Results are read by rank from 0 up to the first null, so a gap in the ranks would end
        // the list there.
        for (uint32_t n = 0;; ++n) {
            const MissionFeatEntry* entry = MissionCliFeatGetEntry(m_feat, event.medalType, n);
            if (!entry)
                break;
            FrameSendMsg(page, FEAT_PAGE_MSG_ADD, entry, nullptr);
        }
    }

private:
    // Killing the timer first keeps a single poll pending whichever way the call came. With no
    // feat the method ends before setting a new one, so polling is off until Show succeeds. With
    // no current page nothing is asked, but the timer still runs and the next poll tries again.
    void Request() {
        FrameKillTimer(m_frameId, POLL_TIMER);
        if (m_feat >= FEATS)
            return;
        const uint32_t pages = FrameGetChild(m_frameId, FEAT_BOARD_PAGES);
        const int32_t current = pages ? CtlPageGetCurrent(pages) : -1;
        if (current >= 0)
            MissionCliFeatRequest(m_feat, uint32_t(current));
        FrameSetTimer(m_frameId, POLL_TIMER, FEAT_POLL_SECONDS);
    }

    uint32_t m_feat = FEATS;
    std::u16string m_labels[FEAT_MEDAL_TYPES];
};

class FeatPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const uint32_t type = uint32_t(msg->createParam);
        const uint32_t heading = FrameCreate(m_frameId, HEADING_STYLE, FEAT_PAGE_HEADING,
                                             UiCtlHeadingTextProc, 0, nullptr);
        // A type outside the table leaves the heading without text instead of reading past
        // PAGE_HEADINGS.
        if (type < FEAT_MEDAL_TYPES)
            FrameSendMsg(heading, CTLTEXT_MSG_SET_TEXT, TextEncode(PAGE_HEADINGS[type]), nullptr);
        FrameCreate(m_frameId, LIST_STYLE, FEAT_PAGE_LIST, CtlFrameListProc, 0, nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t heading = FrameGetChild(m_frameId, FEAT_PAGE_HEADING))
            FramePlaceInMargins(heading, PLACE_TOP_FULL, &margins, nullptr);
        if (const uint32_t list = FrameGetChild(m_frameId, FEAT_PAGE_LIST))
            FramePlaceInMargins(list, PLACE_TOP_CENTRE, &margins, nullptr);
    }
    // The children are stacked: the wider one gives the width, the heights add up. A heading of
    // 200 by 20 over a list of 300 by 100 gives 300 by 120.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint size = {0, 0};
        for (uint32_t code : {FEAT_PAGE_HEADING, FEAT_PAGE_LIST}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code)) {
                const FramePoint part = FrameMeasure(child, {msg->availWidth, msg->availHeight});
                size = {std::max(size.x, part.x), size.y + part.y};
            }
        }
        *msg->desired = size;
    }
    // The rank serves as the item's code in the list, which is how a line is found again. The
    // entry pointer goes to FeatEntryProc as its create parameter.
    void Add(const MissionFeatEntry* entry) {
        if (const uint32_t list = FrameGetChild(m_frameId, FEAT_PAGE_LIST))
            CtlFrameListAddItem(list, 0, entry->index, FeatEntryProc,
                                reinterpret_cast<uintptr_t>(entry));
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void Clear() {
        if (const uint32_t list = FrameGetChild(m_frameId, FEAT_PAGE_LIST))
            CtlFrameListClear(list);
    }
};

// Null while the frame has no instance, so callers must test the result. The cast is unchecked: T
// has to be the class that the calling window procedure creates.
template <class T> T* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

uint32_t FeatBoard(const FrameMsgHdr* hdr, const void* arg, void* out) {
    FeatBoardWindow* board = Instance<FeatBoardWindow>(hdr);
    if (hdr->msgId == UI_MSG_CHAR_CINEMATIC_FIRST + 2) {
        if (board && arg)
            board->Show(*static_cast<const CinematicFeat*>(arg));
        return 0;
    }
    if (hdr->msgId == UI_MSG_MISSION_FEATS) {
        if (board && arg)
            board->Fresh(*static_cast<const FeatsEvent*>(arg));
        return 0;
    }
    return UiCtlInstanceProc<FeatBoardWindow>(hdr, arg, out);
}

// A view frame sits between the page control and the medal page, hence two steps. A missing link
// on the way gives 0.
uint32_t FeatBoardGetPage(uint32_t board, uint32_t medalType) {
    const uint32_t pages = FrameGetChild(board, FEAT_BOARD_PAGES);
    const uint32_t view = pages ? CtlPageGetPageFrame(pages, int32_t(medalType)) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t FeatPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    FeatPage* page = Instance<FeatPage>(hdr);
    switch (hdr->msgId) {
    case FEAT_PAGE_MSG_ADD:
        if (page && arg)
            page->Add(static_cast<const MissionFeatEntry*>(arg));
        return 1;
    case FEAT_PAGE_MSG_CLEAR:
        if (page)
            page->Clear();
        return 1;
    default:
        return UiCtlInstanceProc<FeatPage>(hdr, arg, out);
    }
}

// The tooltip's result text uses the same ids as the page labels, so a changed label shows in both
// places.
uint32_t FeatGetMedalTypeName(uint32_t medalType) {
    return medalType < FEAT_MEDAL_TYPES ? PAGE_LABELS[medalType] : FEAT_TEXT_NONE;
}
