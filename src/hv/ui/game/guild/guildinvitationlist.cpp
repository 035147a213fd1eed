// The invitations page and its lists. A player without a guild sees the membership and guest
// invitations with a word on founding a guild; a guild member only the guest invitations.
// Accepting a guest invitation is a journey to the inviting guild's hall, not a request.
#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"

namespace {

constexpr uint32_t INVITATION_LIST_TITLE_STYLE = 0x80000;
constexpr uint32_t INVITATION_LIST_TITLE_TEXT_STYLE = 8;
constexpr uint32_t TITLE_COLOR = 0xFFFFEAB8;
constexpr uint32_t INVITATION_LIST_HEADER_STYLE = 0xA0000;
constexpr uint32_t BUTTON_STYLE = 0x20000;
constexpr uint32_t TEXT_CREATE_TITLE = 526;
constexpr uint32_t TEXT_CREATE = 527;
// Indexed by the invitation kind, so a new kind needs its text here at its own place.
constexpr uint32_t s_headers[GUILD_INVITATION_KINDS] = {517, 530, 27727};
constexpr uint32_t TEXT_ACCEPT_GUEST = 518; // travel
constexpr uint32_t TEXT_ACCEPT = 528;
constexpr uint32_t TEXT_DECLINE = 529;
constexpr uint32_t NO_KIND = 3;

uint32_t InvitationListMakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t text,
                                const char16_t* name) {
    const std::u16string coded = TextEncode(text);
    return GuildMakeText(parent, styles, code, coded.c_str(), name);
}

// Which lists the page has is settled once, at creation, from the player's guild at that moment;
// the choice stands for the life of the page.
class GuildInvitationsPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // The kind travels as the create parameter and becomes the list's m_kind. This list is
        // made before the guild test because both cases have it.
        FrameCreate(m_frameId, 0, GUILD_INVITES_GUEST, GuildInvitationListProc,
                    GUILD_INVITE_KIND_GUEST, u"InviteGuest");
        if (GuildCliGetOwnGuildId()) {
            FrameApplyForm(m_frameId, u"GuildInviteIncoming-Guilded");
            return;
        }
        const uint32_t title = InvitationListMakeText(m_frameId, INVITATION_LIST_TITLE_STYLE,
                                                      GUILD_INVITES_CREATE_TITLE, TEXT_CREATE_TITLE,
                                                      u"TxtCreateTitle");
        FrameSetTextStyle(title, INVITATION_LIST_TITLE_TEXT_STYLE);
        CtlTextSetColor(title, &TITLE_COLOR);
        InvitationListMakeText(m_frameId, 0, GUILD_INVITES_CREATE, TEXT_CREATE, u"TxtCreate");
        FrameCreate(m_frameId, 0, GUILD_INVITES_MEMBER, GuildInvitationListProc,
                    GUILD_INVITE_KIND_MEMBER, u"InviteMember");
        FrameApplyForm(m_frameId, u"GuildInviteIncoming-Unguilded");
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // The texts are placed first and take their height off margins, so the height below is
        // what they left. With 400 left, the guest list gets the upper 200 and the membership list
        // the lower 200. A lone guest list fills the whole rest.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        for (uint32_t code : {GUILD_INVITES_CREATE_TITLE, GUILD_INVITES_CREATE}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child,
                                    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                        FRAME_MARGINS_TAKE_HEIGHT,
                                    &margins, nullptr);
        }
        const uint32_t member = FrameGetChild(m_frameId, GUILD_INVITES_MEMBER);
        const uint32_t guest = FrameGetChild(m_frameId, GUILD_INVITES_GUEST);
        const float height = margins.y2 - margins.y1;
        if (member && guest) {
            FrameSetRect(member, {margins.x1, margins.y1 + height / 2},
                         {margins.x2 - margins.x1, height / 2});
            FrameSetRect(guest, {margins.x1, margins.y1}, {margins.x2 - margins.x1, height / 2});
        } else if (guest) {
            FramePlaceInMargins(guest, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
        }
    }
};

// One list serves one kind. A row is known by its invitation's slot, and its user data holds the
// id of the transaction pending on it, 0 for none. m_acceptTransactionId blocks a second accept in
// the same list, while declines are tracked per row only. ButtonStates works the buttons out again
// from selection, rank and these ids, so it has to run after a change to one of them.
class GuildInvitationList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_kind = uint32_t(msg->createParam);
        // Keeps the index into s_headers in range: an unknown kind is treated as a guest list.
        if (m_kind >= GUILD_INVITATION_KINDS)
            m_kind = GUILD_INVITE_KIND_GUEST;
        const std::u16string title = TextEncode(s_headers[m_kind]);
        // The header takes a record of one text pointer instead of the pointer itself; title and
        // record are locals and have to outlast the call.
        const char16_t* record[1] = {title.c_str()};
        FrameCreate(m_frameId, INVITATION_LIST_HEADER_STYLE, GUILD_INVLIST_HEADER, UiCtlHeaderProc,
                    reinterpret_cast<uintptr_t>(record), u"TxtHeader");
        const std::u16string accept =
            TextEncode(m_kind == GUILD_INVITE_KIND_GUEST ? TEXT_ACCEPT_GUEST : TEXT_ACCEPT);
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_INVLIST_ACCEPT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(accept.c_str()), u"BtnAccept");
        const std::u16string decline = TextEncode(TEXT_DECLINE);
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_INVLIST_DECLINE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(decline.c_str()), u"BtnDecline");
        // The rows live in a select list inside the view, which List fetches as the view's page;
        // the view must therefore exist before the first Add.
        const CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, GUILD_INVLIST_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), u"ListInvites");
        FrameAddClass(view, UiCtlFrameArtProc, 0);
        // A new event has to be entered in three places: here, in the cases of
        // GuildInvitationListProc and in OnEvent.
        for (uint32_t event : {UI_MSG_GUILD_RANK, UI_MSG_GUILD_INVITATION_ADD,
                               UI_MSG_GUILD_INVITATION_REMOVE, UI_MSG_GUILD_RESULT})
            FrameRegisterMsg(m_frameId, event);
        uint32_t slot = 0;
        // Takes in what the client already holds; later invitations come as events.
        while (GuildCliEnumInvitations(&slot))
            Add(GuildCliGetInvitation(slot));
        ButtonStates();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_INVLIST_ACCEPT && msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            Accept();
        } else if (msg->childCode == GUILD_INVLIST_DECLINE &&
                   msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            Decline();
        } else if (msg->childCode == GUILD_INVLIST_LIST) {
            OnListNotify(msg);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t header = FrameGetChild(m_frameId, GUILD_INVLIST_HEADER))
            FramePlaceInMargins(
                header, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
        // A hidden button is skipped and takes no room, so the rows below get it; this is why
        // ButtonStates invalidates the layout.
        for (uint32_t code : {GUILD_INVLIST_ACCEPT, GUILD_INVLIST_DECLINE}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (button && FrameIsShown(button))
                FramePlaceInMargins(button,
                                    FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER,
                                    &margins, nullptr);
        }
        if (const uint32_t view = FrameGetChild(m_frameId, GUILD_INVLIST_LIST))
            FramePlaceInMargins(view, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
    }

    void OnEvent(uint32_t msgId, const uintptr_t* words) {
        if (msgId == UI_MSG_GUILD_RANK) {
            ButtonStates();
        } else if (msgId == UI_MSG_GUILD_INVITATION_ADD) {
            if (words && words[0])
                Add(reinterpret_cast<const GuildCliInvitation*>(words[0]));
            ButtonStates();
        } else if (msgId == UI_MSG_GUILD_INVITATION_REMOVE) {
            // Every list hears every removal: only the one holding the row removes it.
            if (words && List() && CtlFrameListGetItemFrameId(List(), uint32_t(words[0])))
                CtlFrameListRemoveItem(List(), uint32_t(words[0]));
            ButtonStates();
        } else if (msgId == UI_MSG_GUILD_RESULT && words) {
            Result(uint32_t(words[0]), uint32_t(words[1]));
        }
    }
    uint32_t AcceptTransaction() const { return m_acceptTransactionId; }

private:
    uint32_t List() const {
        const uint32_t view = Child(GUILD_INVLIST_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Add(const GuildCliInvitation* invitation) {
        // Additions reach lists of other kinds too, and the kind decides which one takes the row.
        if (!invitation || invitation->kind != m_kind || !List())
            return;
        // The slot becomes the item's code, by which removal, selection and the pending mark find
        // the row again. The record's address is the create parameter the row reads its texts
        // from.
        CtlFrameListAddItem(List(), 0, invitation->slot, GuildInvitationProc,
                            reinterpret_cast<uintptr_t>(invitation));
    }
    // The selected slot and the transaction pending on its row; false without a selection.
    bool Selected(uint32_t* slot, uint32_t* pending) const {
        const uint32_t list = List();
        if (!list || !CtlFrameListGetSelection(list, slot))
            return false;
        const uint32_t row = CtlFrameListGetItemFrameId(list, *slot);
        *pending = row ? FrameGetUserData(row) : 0;
        // A selection whose row is gone counts as none, so that no button is enabled for it.
        return row != 0;
    }
    void ButtonStates() {
        const uint32_t rank = GuildCliGetOwnRank();
        // Membership invitations show both buttons at any rank, alliance invitations only to the
        // leader, and guest visits offer accept alone, while travel is allowed.
        bool acceptShown = true, declineShown = true;
        if (m_kind == GUILD_INVITE_KIND_ALLIANCE) {
            acceptShown = declineShown = rank == GUILD_RANK_LEADER;
        } else if (m_kind == GUILD_INVITE_KIND_GUEST) {
            acceptShown = GuildTravelAllowed();
            declineShown = false;
        }
        uint32_t slot = 0, pending = 0;
        const bool selected = Selected(&slot, &pending);
        const uint32_t accept = Child(GUILD_INVLIST_ACCEPT);
        const uint32_t decline = Child(GUILD_INVLIST_DECLINE);
        FrameShow(accept, acceptShown);
        // Accept waits for any accept of this list, decline just for its own row. With the first
        // of two rows being accepted and the second selected, accept is off and decline on.
        FrameEnable(accept, acceptShown && selected && !pending && !m_acceptTransactionId);
        FrameShow(decline, declineShown);
        FrameEnable(decline, declineShown && selected && !pending);
        // In each case above where decline is shown accept is shown as well, so this order of
        // tests picks the right one of the three forms.
        if (declineShown)
            FrameApplyForm(m_frameId, u"GuildInvitationList-AcceptDecline");
        else if (acceptShown)
            FrameApplyForm(m_frameId, u"GuildInvitationList-Accept");
        else
            FrameApplyForm(m_frameId, u"GuildInvitationList");
        FrameInvalidateLayout(m_frameId);
    }
    void Accept() {
        if (m_acceptTransactionId)
            return; // the button is disabled while one is pending
        uint32_t slot = 0, pending = 0;
        if (!Selected(&slot, &pending))
            return;
        const GuildCliInvitation* invitation = GuildCliGetInvitation(slot);
        if (!invitation)
            return;
        if (m_kind == GUILD_INVITE_KIND_GUEST) {
            // A visit starts no transaction and marks no row, so the list stays as it is.
            // Listeners get a local copy of the key rather than a pointer into the client's
            // record.
            if (const uint8_t* key = GuildCliGetInvitationGuid(slot)) {
                uint8_t copy[GUILD_KEY_BYTES];
                std::copy(key, key + GUILD_KEY_BYTES, copy);
                FrameBroadcastMsg(UI_MSG_GUILD_TRAVEL_HALL, copy, nullptr);
            }
            return;
        }
        // Copied before the transaction begins, so that the name does not depend on the client's
        // record during the call.
        const std::u16string name = invitation->guildName;
        const uint32_t kind = m_kind == GUILD_INVITE_KIND_MEMBER ? TRANSACTION_ACCEPT_GUILD_INVITE
                                                                 : TRANSACTION_ACCEPT_INVITE;
        const uint32_t id = GuildTransactionBegin(kind, slot, name.c_str());
        // Both marks hold the same id: this one stops further accepts in the list, the one on the
        // row shows which row waits. Result clears them by comparing ids.
        m_acceptTransactionId = id;
        if (const uint32_t row = CtlFrameListGetItemFrameId(List(), slot))
            FrameSetUserData(row, id);
        ButtonStates();
    }
    void Decline() {
        // No list-wide id is kept for declines, so several rows can be waiting at once;
        // ButtonStates keeps the button disabled for a row that already waits.
        uint32_t slot = 0, pending = 0;
        if (!Selected(&slot, &pending))
            return;
        const GuildCliInvitation* invitation = GuildCliGetInvitation(slot);
        if (!invitation)
            return;
        const std::u16string name = invitation->guildName;
        const uint32_t kind = m_kind == GUILD_INVITE_KIND_MEMBER ? TRANSACTION_DECLINE_GUILD_INVITE
                                                                 : TRANSACTION_DECLINE_INVITE;
        const uint32_t id = GuildTransactionBegin(kind, slot, name.c_str());
        if (const uint32_t row = CtlFrameListGetItemFrameId(List(), slot))
            FrameSetUserData(row, id);
        ButtonStates();
    }
    void OnListNotify(const FrameNotifyMsg* msg) {
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps the row's own notice in param1; 8 is the row's double click. It is
            // passed on as a click of the accept button, and only when that is shown and enabled,
            // so it obeys the same rules as the button.
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            if (inner && inner->notifyId == 8)
                if (const uint32_t accept = Child(GUILD_INVLIST_ACCEPT))
                    if (FrameIsShown(accept) && FrameIsEnabled(accept))
                        FrameSendMsg(accept, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            return;
        }
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED ||
            msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            ButtonStates();
    }
    // A success changes nothing here: the invitation's removal follows.
    void Result(uint32_t id, uint32_t code) {
        if (!code || !id)
            return;
        // Results of transactions begun elsewhere arrive here too; an id that matches nothing
        // clears nothing.
        if (id == m_acceptTransactionId)
            m_acceptTransactionId = 0;
        const uint32_t list = List();
        // Goes through all the rows, because the result names a transaction and not a slot.
        for (uint32_t row = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; row;
             row = FrameGetRelation(list, FRAME_REL_NEXT, row)) {
            if (FrameGetUserData(row) == id)
                FrameSetUserData(row, 0);
        }
        ButtonStates();
    }

    uint32_t m_acceptTransactionId = 0;
    uint32_t m_kind = NO_KIND;
};

} // namespace

uint32_t GuildInvitationsPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<GuildInvitationsPage>(hdr, arg, out);
}

uint32_t GuildInvitationListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_GUILD_RANK:
    case UI_MSG_GUILD_INVITATION_ADD:
    case UI_MSG_GUILD_INVITATION_REMOVE:
    case UI_MSG_GUILD_RESULT:
        // GuildInstance gives null before creation and after destruction, so an event at such a
        // time is dropped.
        if (GuildInvitationList* list = GuildInstance<GuildInvitationList>(hdr))
            list->OnEvent(hdr->msgId, static_cast<const uintptr_t*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<GuildInvitationList>(hdr, arg, out);
    }
}

uint32_t GuildGuestMinutesLeft(uint32_t elapsedAtReceipt, uint32_t receivedMs, uint32_t nowMs) {
    // The subtraction is unsigned and 32 bits wide, so it stays right when the millisecond clock
    // wraps: received at 4294967000 and now at 59704 are 60000 ms apart, one minute. Part minutes
    // do not count. The sum is 64 bits wide, so a huge elapsed value cannot wrap round to a small
    // one.
    const uint64_t minutes = uint64_t(elapsedAtReceipt) + (nowMs - receivedMs) / 60000;
    // At or past the limit the answer is 0; without the test the subtraction would wrap to a huge
    // number.
    return minutes >= GUILD_GUEST_MINUTES ? 0 : uint32_t(GUILD_GUEST_MINUTES - minutes);
}
