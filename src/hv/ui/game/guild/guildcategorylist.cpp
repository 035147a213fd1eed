// The grouped list of the roster and the alliance page, and the body its categories share.
#include <algorithm>
#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"

namespace {

constexpr uint32_t HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ENTRIES_STYLE = FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t INVITE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t HINT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t HINT_OPTION = 16;
constexpr float INDENT = 16;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t ENTRY_NOTIFY_PRESSED = 7;
constexpr uint32_t ENTRY_NOTIFY_DOUBLE = 8;
// Order of the body from the top down. The header is left out on purpose: Walk places it first,
// and ShowBody must not hide it, or a collapsed category could not be opened again.
constexpr uint32_t s_bodyOrder[] = {GUILD_CATEGORY_HINT, GUILD_CATEGORY_INVITE,
                                    GUILD_CATEGORY_ENTRIES};

// Categories ascend by their order key.
int ByOrderKey(uint32_t itemA, uint32_t itemB) {
    // Gives 1 when A belongs after B and otherwise 0, also for equal keys; it never gives a
    // negative result.
    return FrameGetUserData(itemA) > FrameGetUserData(itemB);
}

} // namespace

// The list is nested: this frame holds a view, the view's page is a frame list, and that list's
// items are the category frames, coded by kind. The sort function is set before any category can
// be added.
void GuildCategoryList::OnCreate(const FrameCreateMsg*) {
    const CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
    const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, GUILD_CATLIST_VIEW, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&page), nullptr);
    FrameAddClass(view, UiCtlFrameArtProc, 0);
    if (const uint32_t list = List())
        CtlFrameListSetSortFunc(list, ByOrderKey);
}

// The frame list wraps a category's notification in its own, with the original behind param1. A
// click thus climbs from the entry to its category, to this list and on to the owner; anything but
// a wrapped item notification is ignored.
void GuildCategoryList::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode != GUILD_CATLIST_VIEW || msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    if (!inner)
        return;
    if (inner->notifyId == GUILD_CATEGORY_NOTIFY_SELECTED) {
        // The id is kept even when the list has no such category; an id of 0 means nothing is
        // selected and clears the list's selection as well.
        m_selectedId = uint32_t(inner->param1);
        if (const uint32_t list = List()) {
            if (m_selectedId && CtlFrameListGetItemFrameId(list, inner->childCode))
                CtlFrameListSetSelection(list, inner->childCode);
            else if (!m_selectedId)
                CtlFrameListClearSelection(list);
        }
        // Sent last, so that an owner reacting to it finds the id and the list's selection already
        // updated.
        FrameNotify(m_frameId, GUILD_CATLIST_NOTIFY_SELECTED, m_selectedId, 0);
    } else if (inner->notifyId == GUILD_CATEGORY_NOTIFY_ACTIVATED) {
        FrameNotify(m_frameId, GUILD_CATLIST_NOTIFY_ACTIVATED, 0, 0);
    }
}

void GuildCategoryList::OnLayout(const FrameLayoutMsg* msg) {
    if (const uint32_t view = FrameGetChild(m_frameId, GUILD_CATLIST_VIEW))
        FrameSetRect(view, {0, 0}, {msg->clientWidth, msg->clientHeight});
}

void GuildCategoryList::OnMeasure(const FrameMeasureMsg* msg) {
    if (const uint32_t view = FrameGetChild(m_frameId, GUILD_CATLIST_VIEW))
        *msg->desired = FrameMeasure(view, {msg->availWidth, msg->availHeight});
}

// Gives 0 when the view is gone, so callers test the result before using it.
uint32_t GuildCategoryList::List() const {
    const uint32_t view = FrameGetChild(m_frameId, GUILD_CATLIST_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t GuildCategoryList::Category(uint32_t kind) const {
    const uint32_t list = List();
    return list ? CtlFrameListGetItemFrameId(list, kind) : 0;
}

// Adding a kind twice is harmless: the existing frame is returned and keeps its old order key. The
// kind serves both as the item's code and as the category's creation parameter. 0 means it could
// not be added.
uint32_t GuildCategoryList::AddCategory(uint32_t kind, uint32_t orderKey, FrameProc proc) {
    if (const uint32_t existing = Category(kind))
        return existing;
    const uint32_t list = List();
    if (!list)
        return 0;
    const uint32_t item = CtlFrameListAddItem(list, 0, kind, proc, kind);
    if (!item)
        return 0;
    // The key can only be stored once the item exists, after the list has already inserted it.
    // ByOrderKey reads this user data, so the item must be sorted again afterwards.
    FrameSetUserData(item, orderKey);
    CtlFrameListResortItem(list, kind);
    return item;
}

void GuildCategoryList::RemoveCategory(uint32_t kind) {
    if (const uint32_t list = List(); list && Category(kind))
        CtlFrameListRemoveItem(list, kind);
}

// Sends no notification of its own, so an owner that mirrors the selection has to reset its copy.
void GuildCategoryList::ClearSelection() {
    m_selectedId = 0;
    if (const uint32_t list = List())
        CtlFrameListClearSelection(list);
}

void GuildCategoryList::ClearAll() {
    ClearSelection();
    if (const uint32_t list = List())
        CtlFrameListClear(list);
}

// Follows the list's child order and skips hidden categories. The result is a frame id, not a
// kind; 0 if none is shown.
uint32_t GuildCategoryList::FirstShownCategory() const {
    const uint32_t list = List();
    for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
         item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
        if (FrameIsShown(item))
            return item;
    }
    return 0;
}

// Builds only the header and the entries; the hint and the invite box come from SetExtras. m_kind
// must be set beforehand, since it picks the collapse bit.
void GuildCategory::MakeBody(uint32_t headerText, int (*sort)(uint32_t, uint32_t)) {
    const std::u16string name = TextEncode(headerText);
    const uint32_t header =
        FrameCreate(m_frameId, HEADER_STYLE, GUILD_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                    reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
    FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, reinterpret_cast<const void*>(1), nullptr);
    const uint32_t entries = FrameCreate(m_frameId, ENTRIES_STYLE, GUILD_CATEGORY_ENTRIES,
                                         CtlFrameListSelectProc, 0, nullptr);
    FrameSetMouseFlags(entries, 0, 0xFFFFFFFF);
    CtlFrameListSetSortFunc(entries, sort);
    FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    const uint32_t* mask = CollapseMask();
    // A set bit means collapsed, so a mask of 0 opens everything. For kind 3 the bit is 8. A null
    // mask means the state is not remembered and the category starts open.
    if (mask && (*mask & (1u << m_kind))) {
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, nullptr, nullptr);
        ShowBody(false);
    }
}

void GuildCategory::SetHeader(const char16_t* codedName) {
    if (const uint32_t header = Child(GUILD_CATEGORY_HEADER))
        FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, codedName, nullptr);
}

// A hintText of 0 removes the hint, and an inviteType of GUILD_INVITE_TYPES (3) or more removes
// the invite box. An existing hint gets the new text, while an existing box is left as it is.
void GuildCategory::SetExtras(uint32_t hintText, uint32_t inviteType) {
    // Read first because new pieces must follow the header's state; otherwise they would appear
    // beneath a collapsed one.
    const bool open = Open();
    uint32_t hint = Child(GUILD_CATEGORY_HINT);
    if (!hintText && hint) {
        FrameDestroy(hint);
    } else if (hintText) {
        if (!hint) {
            hint =
                FrameCreate(m_frameId, HINT_STYLE, GUILD_CATEGORY_HINT, CtlTextMlProc, 0, nullptr);
            CtlTextMlSetOption(hint, HINT_OPTION);
        }
        FrameSendMsg(hint, CTL_TEXTML_MSG_SET_TEXT, TextEncode(hintText), nullptr);
        FrameShow(hint, open);
    }
    const uint32_t invite = Child(GUILD_CATEGORY_INVITE);
    if (inviteType >= GUILD_INVITE_TYPES && invite) {
        FrameDestroy(invite);
    } else if (inviteType < GUILD_INVITE_TYPES && !invite) {
        const uint32_t made = FrameCreate(m_frameId, INVITE_STYLE, GUILD_CATEGORY_INVITE,
                                          GuildInviteEditProc, inviteType, nullptr);
        FrameShow(made, open);
    }
    // The first call places this category's own children anew, the second reports that its height
    // may have changed, so that the categories around it can move.
    FrameInvalidateLayout(m_frameId);
    FrameNotifySizeChanged(m_frameId);
}

void GuildCategory::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == GUILD_CATEGORY_HEADER && msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
        const bool open = msg->param1 != 0;
        // Opening clears the bit and closing sets it. With a mask of 10 and kind 3, opening leaves
        // 2, and closing again restores 10.
        if (uint32_t* mask = CollapseMask())
            *mask = open ? (*mask & ~(1u << m_kind)) : (*mask | (1u << m_kind));
        ShowBody(open);
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
        return;
    }
    if (msg->childCode != GUILD_CATEGORY_ENTRIES)
        return;
    if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (inner && inner->notifyId == ENTRY_NOTIFY_DOUBLE)
            FrameNotify(m_frameId, GUILD_CATEGORY_NOTIFY_ACTIVATED, 0, 0);
    } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        const uint32_t code = uint32_t(msg->param1);
        // Copied because a handler of the first notification may destroy this category, after
        // which members can no longer be read; the validity test below then drops the second
        // notification.
        const uint32_t self = m_frameId;
        FrameNotify(self, ENTRY_NOTIFY_PRESSED, 0, 0); // the list selects this category
        if (FrameIsValid(self))
            FrameNotify(self, GUILD_CATEGORY_NOTIFY_SELECTED, code, 0);
    }
}

// Header on top; indented below it the hint, the invite box and the entries, half a font
// height apart (a whole one between hint and entries without an invite box). Measuring and
// placing walk alike: the height used, and with place the rectangles from the top down.
float GuildCategory::Walk(float width, float height, bool place) {
    const float font = FrameGetFontHeight(m_frameId);
    float used = 0;
    if (const uint32_t header = Child(GUILD_CATEGORY_HEADER)) {
        used = FrameMeasure(header, {width, height}).y;
        if (place)
            FrameSetRect(header, {0, height - used}, {width, used});
    }
    // A width below the indent gives 0 instead of a negative size.
    const float inner = std::max(0.0f, width - INDENT);
    const bool wideGap = Child(GUILD_CATEGORY_HINT) && !Child(GUILD_CATEGORY_INVITE);
    bool previous = false;
    for (uint32_t code : s_bodyOrder) {
        const uint32_t child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        // The first shown piece sits directly under the header. With a font height of 12, header
        // 20, hint 24 and entries 60, the total is 20 + 24 + 12 + 60 = 116. An invite box of 30
        // makes it 20 + 24 + 6 + 30 + 6 + 60 = 146.
        if (previous)
            used += code == GUILD_CATEGORY_ENTRIES && wideGap ? font : font / 2;
        const float h = FrameMeasure(child, {inner, height}).y;
        used += h;
        // The y axis points up and used already includes this child, so height - used is its lower
        // edge. In a height of 116, the example without a box puts the header at 96, the hint at
        // 72 and the entries at 0.
        if (place)
            FrameSetRect(child, {INDENT, height - used}, {inner, h});
        previous = true;
    }
    return used;
}

void GuildCategory::OnLayout(const FrameLayoutMsg* msg) {
    Walk(msg->clientWidth, msg->clientHeight, true);
}

void GuildCategory::OnMeasure(const FrameMeasureMsg* msg) {
    *msg->desired = {msg->availWidth, Walk(msg->availWidth, msg->availHeight, false)};
}

// Returns the code of the entry it selected, or 0 when there is none; an entry must therefore not
// use code 0.
uint32_t GuildCategory::SelectFirst() {
    const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
    const uint32_t first = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
    if (!first)
        return 0;
    const uint32_t code = FrameGetChildCode(first);
    CtlFrameListSetSelection(entries, code);
    return code;
}

// A missing entries frame counts as empty.
bool GuildCategory::Empty() const {
    const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
    return !entries || CtlFrameListIsEmpty(entries);
}

void GuildCategory::ClearEntrySelection() {
    if (const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES))
        CtlFrameListClearSelection(entries);
}

bool GuildCategory::Open() const {
    // Preset to open, so a category without a header shows its body.
    uint32_t open = 1;
    if (const uint32_t header = Child(GUILD_CATEGORY_HEADER))
        FrameSendMsg(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    return open != 0;
}

void GuildCategory::ShowBody(bool shown) {
    for (uint32_t code : s_bodyOrder) {
        if (const uint32_t child = Child(code))
            FrameShow(child, shown);
    }
}

uint32_t GuildMakeText(uint32_t parent, uint32_t styles, uint32_t code, const char16_t* coded,
                       const char16_t* name) {
    // The record lives only until this function returns, so its address is good for the creation
    // call alone.
    const char16_t* record[1] = {coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(record),
                       name);
}

uint32_t GuildConfirmCreate(uint32_t parent, uint32_t styles, uint32_t code,
                            const char16_t* coded) {
    // An older box under the same code goes first, so a parent has at most one confirmation per
    // code from here.
    if (const uint32_t old = FrameGetChild(parent, code))
        FrameDestroy(old);
    const uint32_t box = FrameCreate(parent, styles, code, UiCtlMsgDlgProc,
                                     reinterpret_cast<uintptr_t>(&coded), nullptr);
    if (!box || !FrameIsValid(box))
        return 0;
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
    // Handling a message can destroy the box, hence the repeated tests. The caller gets either a
    // live frame or 0, never a stale id.
    if (FrameIsValid(box))
        FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
    return FrameIsValid(box) ? box : 0;
}

// Shared body for text frames with extra room above and below: the base query names CtlTextProc as
// the class to build on, and only the inset differs between callers.
uint32_t GuildInsetTextProc(const FrameMsgHdr* hdr, const void* arg, void* out, float inset) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out); // left, bottom, right, top
        // An inset of 4 gives 0, 4, 0, 4: nothing at the sides, 4 at the bottom and 4 at the top.
        insets[0] = insets[2] = 0;
        insets[1] = insets[3] = inset;
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// The bound is exclusive: with 6 the kinds 1 to 5 pass unchanged, while 0, 6 and anything higher
// become 0. With 4 only 1 to 3 pass.
uint32_t GuildDecodeKind(uint32_t kind, uint32_t remembered) {
    return kind > 0 && kind < remembered ? kind : 0;
}
