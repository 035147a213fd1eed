// The vendor frame: one page control whose pages are the services of one interaction, in the
// order they arrived. Pages close the whole window by raising notification 6.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t PAGE_CONTROL_STYLES = 0x2280;

struct ServiceRow {
    FrameProc page;
    uint32_t tabText;
};

// By service kind; kind 7 has no page.
const ServiceRow& Service(uint32_t kind) {
    // The row position is the service kind, so rows must keep their order. The index is not
    // checked here; callers test it against VN_TRANSACTION_KINDS first.
    static const ServiceRow s_rows[VN_TRANSACTION_KINDS] = {
        {VnAcctNameSetProc, 58765},
        {VnBuyProc, 964},
        {VnCollectProc, 968},
        {VnCraftProc, 972},
        {VnCustomizeProc, 977},
        {VnGuildAddServiceProc, 980},
        {VnGuildAdjustFactionProc, 1008},
        {nullptr, 100298},
        {VnGuildRegisterProc, 1023},
        {VnGuildTabardProc, 1036},
        {VnLearnSkillProc, 1038},
        {VnSellProc, 1045},
        {VnTradeBuyProc, 1049},
        {VnTradeSellProc, 1056},
        {VnUnlockHeroProc, 36206},
        {VnUnlockItemProc, 1071},
        {VnUnlockSkillProc, 1077},
    };
    return s_rows[kind];
}

class CVnFrame : public UiCtlInstance {
public:
    // The page control must exist before services arrive, because AddService looks it up and drops
    // the service without it.
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, PAGE_CONTROL_STYLES, VN_FRAME_CTL_PAGE, UiCtlPageProc, 0, nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (const uint32_t pages = FrameGetChild(m_frameId, VN_FRAME_CTL_PAGE);
            pages && msg->desired)
            *msg->desired = FrameMeasure(pages, {msg->availWidth, msg->availHeight});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void AddService(const VnTabDesc* desc);

private:
    uint32_t m_pageCount = 0;
};

void CVnFrame::AddService(const VnTabDesc* desc) {
    if (!desc)
        return;
    // The range test comes first, as Service would otherwise read past its table.
    if (desc->kind >= VN_TRANSACTION_KINDS || !Service(desc->kind).page) {
        LogMsgA(2, "Vendor: service kind %u has no page; skipped", desc->kind);
        return;
    }
    const uint32_t pages = FrameGetChild(m_frameId, VN_FRAME_CTL_PAGE);
    if (!pages)
        return;
    const ServiceRow& row = Service(desc->kind);
    // The running count becomes the page's code, and skipped kinds do not raise it: kinds 7, 1 and
    // 11 give the buy page code 0 and the sell page code 1. The descriptor itself is passed on as
    // the page's create parameter.
    CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(TextEncode(row.tabText)), 0,
                   int32_t(m_pageCount), row.page, reinterpret_cast<uintptr_t>(desc));
    ++m_pageCount;
    FrameNotifySizeChanged(m_frameId);
}

void CVnFrame::OnChildNotify(const FrameNotifyMsg* msg) {
    ASSERTMSG(msg->childCode == VN_FRAME_CTL_PAGE, "msg.controlId == CTL_PAGE");
    const uint32_t pages = msg->frameId;
    if (msg->notifyId == CTL_PAGE_NOTIFY_CHANGED) {
        // Codes run without gaps from 0 to m_pageCount - 1, so this loop reaches hidden pages as
        // well as the shown one.
        for (uint32_t code = 0; code < m_pageCount; ++code)
            if (const uint32_t page = CtlPageGetPageFrame(pages, int32_t(code)))
                FrameSendMsg(page, VN_PAGE_MSG_TAB_SWITCHED, nullptr, nullptr);
        return;
    }
    // A page's own notification arrives wrapped in a notice from the page control; other ids than
    // the close one are ignored. No member is used after the destroy.
    const auto* notice = reinterpret_cast<const CtlPageNotice*>(msg->param1);
    if (msg->notifyId == CTL_PAGE_NOTIFY_PAGE && notice && notice->notifyId == VN_PAGE_NOTIFY_CLOSE)
        FrameDestroy(m_frameId);
}

} // namespace

// Null covers both a service past the table and one without a page.
FrameProc VnServicePageProc(uint32_t service) {
    return service < VN_TRANSACTION_KINDS ? Service(service).page : nullptr;
}

// Kind 7 yields its text although it has no page, so a text does not prove that a page exists.
uint32_t VnServiceTabText(uint32_t service) {
    return service < VN_TRANSACTION_KINDS ? Service(service).tabText : 0;
}

uint32_t VnFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == VN_FRAME_MSG_ADD_SERVICE) {
        // The class slot must already hold the instance; otherwise the service is dropped, with
        // the same result of 0.
        if (hdr->param && *hdr->param)
            static_cast<CVnFrame*>(UiCtlInstanceGet(hdr))
                ->AddService(static_cast<const VnTabDesc*>(arg));
        return 0;
    }
    return UiCtlInstanceProc<CVnFrame>(hdr, arg, out);
}
