// The grouped list of the roster and the alliance page.
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildint.h"

namespace {

constexpr uint32_t VIEW_STYLE = 0x20000;

// Categories ascend by their order key.
int ByOrderKey(uint32_t itemA, uint32_t itemB) {
    return FrameGetUserData(itemA) > FrameGetUserData(itemB);
}

} // namespace

void GuildCategoryList::OnCreate(const FrameCreateMsg*) {
    const CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
    const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, GUILD_CATLIST_VIEW, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&page), nullptr);
    FrameAddClass(view, UiCtlFrameArtProc, 0);
    if (const uint32_t list = List())
        CtlFrameListSetSortFunc(list, ByOrderKey);
}

void GuildCategoryList::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode != GUILD_CATLIST_VIEW || msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    if (!inner)
        return;
    if (inner->notifyId == GUILD_CATEGORY_NOTIFY_SELECTED) {
        m_selectedId = uint32_t(inner->param1);
        if (const uint32_t list = List()) {
            if (m_selectedId && CtlFrameListGetItemFrameId(list, inner->childCode))
                CtlFrameListSetSelection(list, inner->childCode);
            else if (!m_selectedId)
                CtlFrameListClearSelection(list);
        }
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

uint32_t GuildCategoryList::List() const {
    const uint32_t view = FrameGetChild(m_frameId, GUILD_CATLIST_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

uint32_t GuildCategoryList::Category(uint32_t kind) const {
    const uint32_t list = List();
    return list ? CtlFrameListGetItemFrameId(list, kind) : 0;
}

uint32_t GuildCategoryList::AddCategory(uint32_t kind, uint32_t orderKey, FrameProc proc) {
    if (const uint32_t existing = Category(kind))
        return existing;
    const uint32_t list = List();
    if (!list)
        return 0;
    const uint32_t item = CtlFrameListAddItem(list, 0, kind, proc, kind);
    if (!item)
        return 0;
    FrameSetUserData(item, orderKey);
    CtlFrameListResortItem(list, kind);
    return item;
}

void GuildCategoryList::RemoveCategory(uint32_t kind) {
    if (const uint32_t list = List(); list && Category(kind))
        CtlFrameListRemoveItem(list, kind);
}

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

uint32_t GuildCategoryList::FirstShownCategory() const {
    const uint32_t list = List();
    for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
         item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
        if (FrameIsShown(item))
            return item;
    }
    return 0;
}

uint32_t GuildDecodeKind(uint32_t kind, uint32_t remembered) {
    return kind > 0 && kind < remembered ? kind : 0;
}
