// The own listing's editor of the party search window: the comment edit and the kind drop list,
// refilled from the own listing on request.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

// Builds a control with two children, a comment edit on the left and a drop list of search kinds
// on the right, and answers messages that read or refill them. The list's items carry the kind as
// their value, so list position and kind are separate numbers, translated by SelectedKind() and
// SelectKind(). The class keeps no copy of the text or kind: requests read the children. Enter in
// the edit and a changed selection go on as notifications of this frame.
constexpr uint32_t CHILD_EDIT = 0;
constexpr uint32_t CHILD_KINDS = 1;
constexpr uint32_t TEXT_HINT = 57316;
constexpr uint32_t KIND_DEFAULT = 1;
constexpr float KINDS_WIDTH = 150;

class CSearchDescription : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t edit = FrameCreate(m_frameId, 0, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(edit, PARTY_SEARCH_DESCRIPTION_CHARS + 1);
        CtlEditSetHint(edit, TextEncode(TEXT_HINT));
        const uint32_t kinds =
            FrameCreate(m_frameId, 0, CHILD_KINDS, UiCtlDropListProc, 0, nullptr);
        // Items are added in list order until the helper returns PT_SEARCH_CATEGORIES or more; it
        // must do so past its last kind, since nothing else ends the loop.
        for (uint32_t i = 0;; ++i) {
            const uint32_t kind = PtUtilGetSearchListKind(i);
            if (kind >= PT_SEARCH_CATEGORIES)
                break;
            const CtlDropListAddMsg add = {TextEncode(PtUtilGetSearchKindText(kind)), kind};
            FrameSendMsg(kinds, CTL_DROPLIST_MSG_ADD, &add, nullptr);
        }
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // The list gets its 150 units first and the edit what is left: a client width of 400 puts
        // the list at 250 and gives the edit 250 - GAP. At 100 the list takes it all and the
        // edit's width is held at 0.
        const float kindsWidth = std::min(KINDS_WIDTH, msg->clientWidth);
        const FramePoint kinds = FrameMeasure(Kinds(), {kindsWidth, msg->clientHeight});
        FrameSetRect(Kinds(), {msg->clientWidth - kindsWidth, (msg->clientHeight - kinds.y) / 2},
                     {kindsWidth, kinds.y});
        const float editWidth = std::max(0.0f, msg->clientWidth - kindsWidth - GAP);
        const FramePoint edit = FrameMeasure(Edit(), {editWidth, msg->clientHeight});
        FrameSetRect(Edit(), {0, (msg->clientHeight - edit.y) / 2}, {editWidth, edit.y});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // The same split as in OnLayout, so that heights are measured at the widths the children
        // will get; keep the two in step.
        const float kindsWidth = std::min(KINDS_WIDTH, msg->availWidth);
        const float editWidth = std::max(0.0f, msg->availWidth - kindsWidth - GAP);
        const float height = std::max(FrameMeasure(Edit(), {editWidth, 0}).y,
                                      FrameMeasure(Kinds(), {kindsWidth, 0}).y);
        *msg->desired = {msg->availWidth, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case PT_SEARCH_DESC_MSG_GET_TEXT:
            ASSERTMSG(out, "description");
            // The caller's buffer must hold PARTY_SEARCH_DESCRIPTION_CHARS + 1 units, the size
            // given here.
            CtlEditGetText(Edit(), PARTY_SEARCH_DESCRIPTION_CHARS + 1, static_cast<char16_t*>(out));
            return true;
        case PT_SEARCH_DESC_MSG_GET_LENGTH:
            ASSERTMSG(out, "length");
            *static_cast<uint32_t*>(out) = CtlEditGetTextLength(Edit());
            return true;
        case PT_SEARCH_DESC_MSG_GET_KIND:
            ASSERTMSG(out, "mode");
            *static_cast<uint32_t*>(out) = SelectedKind();
            return true;
        case PT_SEARCH_DESC_MSG_RESET:
            // The argument serves as a plain flag: only null or not null counts.
            Reset(arg != nullptr);
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode == CHILD_EDIT && note->notifyId == CTL_EDIT_NOTIFY_ENTER)
                FrameNotify(m_frameId, PT_SEARCH_DESC_NOTIFY_ENTER, 0, 0);
            else if (note->childCode == CHILD_KINDS &&
                     note->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                FrameNotify(m_frameId, PT_SEARCH_DESC_NOTIFY_KIND, SelectedKind(), 0);
            return false;
        }
        default:
            return false;
        }
    }

private:
    uint32_t Edit() const { return FrameGetChild(m_frameId, CHILD_EDIT); }
    uint32_t Kinds() const { return FrameGetChild(m_frameId, CHILD_KINDS); }
    uint32_t SelectedKind() const {
        const uint32_t index =
            FrameSendMsg(Kinds(), CTL_DROPLIST_MSG_GET_SELECTION, nullptr, nullptr);
        if (index == CTL_DROPLIST_INDEX_NULL)
            return PT_SEARCH_CATEGORIES;
        // Preset to the no-kind value, so that a list which writes nothing back reads as no
        // selection.
        uint32_t kind = PT_SEARCH_CATEGORIES;
        const CtlDropListValueMsg value = {index, &kind};
        FrameSendMsg(Kinds(), CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
        return kind;
    }
    void SelectKind(uint32_t kind) {
        const int32_t index = PtUtilGetSearchListIndex(kind);
        // A negative index means the kind has no place in the list; the selection then stays as it
        // was.
        if (index >= 0)
            FrameSendMsg(Kinds(), CTL_DROPLIST_MSG_SET_SELECTION,
                         reinterpret_cast<const void*>(uintptr_t(index)), nullptr);
    }
    // The edit and the kind from the own listing; the flag starts a fresh comment.
    void Reset(bool fresh) {
        // With an own listing, its kind is selected in both modes. Without one, a plain reset
        // keeps the typed text and a valid kind, and takes KIND_DEFAULT only if no kind is
        // selected.
        const uint32_t ownId = PartyCliSearchGetOwnId();
        const PartyCliSearchEntry* own = ownId ? PartyCliGetSearchEntry(ownId) : nullptr;
        if (own) {
            CtlEditSetText(Edit(), fresh ? u"" : own->description);
            SelectKind(own->category);
            return;
        }
        if (fresh)
            CtlEditSetText(Edit(), u"");
        if (fresh || SelectedKind() >= PT_SEARCH_CATEGORIES)
            SelectKind(KIND_DEFAULT);
    }
};

} // namespace

uint32_t PtSearchDescriptionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CSearchDescription>(hdr, arg, out);
}
