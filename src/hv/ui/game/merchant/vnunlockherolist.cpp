// The unlock hero list: the offered heroes in arrival order above a detail panel that shows the
// selected one with its name, profession and description, while the list has room for it.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Codes of the list's two children. Notices from the view are told apart by LIST_VIEW, and the
// hero ids are codes one level deeper, inside the view.
enum : uint32_t {
    LIST_DETAIL = 0,
    LIST_VIEW = 1,
};
enum : uint32_t {
    DETAIL_DOLL = 0,
    DETAIL_HEADING = 1,
    DETAIL_PROFESSION = 2,
    DETAIL_TEXT = 3,
};
constexpr uint32_t UNLOCK_HERO_LIST_TEXT_EMPTY = 3;
// The most the detail panel asks for. The list shows the panel only if this fits in half its
// height, so raising it also raises the height at which the panel appears.
constexpr float UNLOCK_HERO_LIST_DETAIL_HEIGHT = 150;
// Width kept free at the left for the doll; the texts start at this x when a doll exists.
constexpr float DOLL_WIDTH = 96;

class CVnUnlockHeroDetail : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    // Never asks for more than is offered, so in a very low list the wish shrinks with the
    // available height.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth,
                         std::min(msg->availHeight, UNLOCK_HERO_LIST_DETAIL_HEIGHT)};
    }
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    // The doll keeps its own reference to the hero's composite; the panel lets its own go.
    void ShowModel(const VnHeroDef& def) const {
        const VnGameProcs& procs = VnGetGameProcs();
        const uint32_t doll = FrameGetChild(m_frameId, DETAIL_DOLL);
        if (!doll || !procs.heroComposite)
            return;
        // valueB goes first because it holds word 5 of the offer record and valueA word 6, and the
        // composite takes them in the record's order.
        const VnHeroModelMsg model = {procs.heroComposite(def.valueB, def.valueA)};
        FrameSendMsg(doll, VN_HERO_MODEL_MSG_SHOW, &model, nullptr);
        // The doll is sent a null composite as well, but only a real one is released, and only
        // after the message, so the handle is still held while the doll takes it over.
        if (model.composite && procs.releaseComposite)
            procs.releaseComposite(model.composite);
    }
    // Children that were not created, such as the doll without a heroModel proc, are passed over.
    void ShowAll(bool shown) const {
        for (uint32_t code : {DETAIL_DOLL, DETAIL_HEADING, DETAIL_PROFESSION, DETAIL_TEXT})
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameShow(child, shown);
    }
};

// Creates each child hidden, because no hero is chosen yet; the first VN_HERO_DETAIL_MSG_SHOW
// reveals them together.
void CVnUnlockHeroDetail::OnCreate(const FrameCreateMsg*) {
    if (VnGetGameProcs().heroModel)
        if (const uint32_t doll = FrameCreate(m_frameId, 0x4000 | FRAME_STYLE_HIDDEN, DETAIL_DOLL,
                                              VnGetGameProcs().heroModel, 0, nullptr)) {
            const uint32_t view[3] = {1, 1, 4};
            FrameSendMsg(doll, VN_HERO_MODEL_MSG_VIEW, view, nullptr);
        }
    if (const uint32_t heading = FrameCreate(m_frameId, 0x24100 | FRAME_STYLE_HIDDEN,
                                             DETAIL_HEADING, UiCtlHeaderProc, 0, nullptr))
        FrameSetTextStyle(heading, 8);
    if (const uint32_t profession = FrameCreate(m_frameId, 0x24100 | FRAME_STYLE_HIDDEN,
                                                DETAIL_PROFESSION, CtlTextProc, 0, nullptr))
        FrameSetTextStyle(profession, 7);
    const CtlViewPageDesc page = {0, CtlTextProc, 0};
    FrameCreate(m_frameId, 0x20000 | FRAME_STYLE_HIDDEN, DETAIL_TEXT, UiCtlViewProc,
                reinterpret_cast<uintptr_t>(&page), nullptr);
}

bool CVnUnlockHeroDetail::OnMessage(uint32_t msgId, const void* arg, void*) {
    switch (msgId) {
    case VN_HERO_DETAIL_MSG_HIDE:
        ShowAll(false);
        return true;
    case VN_HERO_DETAIL_MSG_SHOW: {
        const auto* def = static_cast<const VnHeroDef*>(arg);
        // A missing definition or an id beyond the table is taken as handled and leaves the panel
        // as it was, before the table is read.
        if (!def || def->hero >= CONST_HEROES)
            return true;
        const ConstHeroRow* row = ConstHeroGetClientData(def->hero);
        ShowModel(*def);
        if (const uint32_t heading = FrameGetChild(m_frameId, DETAIL_HEADING))
            CtlTextSetText(heading, TextEncode(row->name));
        if (const uint32_t profession = FrameGetChild(m_frameId, DETAIL_PROFESSION))
            CtlTextSetText(profession, TextEncode(def->profession < CHAR_PROFESSIONS
                                                      ? ConstCharGetProfessionName(def->profession)
                                                      : UNLOCK_HERO_LIST_TEXT_EMPTY));
        if (const uint32_t text = FrameGetChild(m_frameId, DETAIL_TEXT))
            CtlTextSetText(text, TextEncode(row->text));
        // Comes last, so the children appear with the new hero's model and texts already in them.
        ShowAll(true);
        return true;
    }
    default:
        return false;
    }
}

// Stacks the heading and the profession from the highest y downwards beside the doll, and gives
// the description the rest. At a height of 150 with a heading of 20, a profession of 16 and a font
// height of 14, the heading sits at y 130, the profession at 114 and the description gets 0 to
// 100.
void CVnUnlockHeroDetail::OnLayout(const FrameLayoutMsg* msg) {
    const float height = msg->clientHeight;
    float left = 0;
    if (const uint32_t doll = FrameGetChild(m_frameId, DETAIL_DOLL)) {
        // The doll's rectangle is 64 taller than the panel and reaches past its upper y edge.
        FrameSetRect(doll, {0, 0}, {DOLL_WIDTH, height + 64});
        left = DOLL_WIDTH;
    }
    const float width = std::max(0.0f, msg->clientWidth - left);
    float top = height;
    for (uint32_t code : {DETAIL_HEADING, DETAIL_PROFESSION}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child)
            continue;
        const FramePoint size = FrameMeasure(child, {width, top});
        FrameSetRect(child, {left, std::max(0.0f, top - size.y)}, {width, size.y});
        top -= size.y;
    }
    // Leaves one line empty between the profession and the description.
    top -= FrameGetFontHeight(m_frameId);
    if (const uint32_t text = FrameGetChild(m_frameId, DETAIL_TEXT))
        FrameSetRect(text, {left, 0}, {width, std::max(0.0f, top)});
}

class CVnUnlockHeroList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    uint32_t View() const { return FrameGetChild(m_frameId, LIST_VIEW); }
    // Finds an entry frame by hero id, which is also its item code; 0 if there is no view or no
    // such hero.
    uint32_t Entry(uint32_t hero) const {
        return View() ? CtlFrameListGetItemFrameId(View(), hero) : 0;
    }
    // Brings the detail panel in line with the selection; hero 0 stands for no selection.
    void Refresh(uint32_t hero) const;
};

void CVnUnlockHeroList::OnCreate(const FrameCreateMsg*) {
    FrameCreate(m_frameId, 0, LIST_DETAIL, VnUnlockHeroDetailProc, 0, nullptr);
    // The view hosts a select list as its page, and the list functions used on View() are called
    // on this outer frame.
    const CtlViewPageDesc page = {0x18000, CtlFrameListSelectProc, 0};
    if (const uint32_t view = FrameCreate(m_frameId, 0, LIST_VIEW, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr))
        FrameAddClass(view, UiCtlFrameArtProc, 0);
}

bool CVnUnlockHeroList::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_HERO_LIST_MSG_ADD: {
        const auto* record = static_cast<const uint32_t*>(arg);
        // The hero id in word 0 becomes the item code, which is what lets Entry find the frame
        // later. The whole record goes along as the create parameter for the entry to read.
        if (record && View())
            CtlFrameListAddItem(View(), 0, record[0], VnUnlockHeroEntryProc,
                                reinterpret_cast<uintptr_t>(record));
        return true;
    }
    case VN_HERO_LIST_MSG_GET_DEF: {
        const uint32_t entry = Entry(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        // The caller must name a listed hero; the definition is filled in by the entry, which
        // holds the current flags.
        ASSERTMSG(entry, "heroFrame");
        FrameSendMsg(entry, VN_HERO_ENTRY_MSG_GET_DEF, nullptr, out);
        return true;
    }
    case VN_HERO_LIST_MSG_UNLOCKED: {
        const uint32_t entry = Entry(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        ASSERTMSG(entry, "heroFrame");
        FrameSendMsg(entry, VN_HERO_ENTRY_MSG_UNLOCKED, nullptr, nullptr);
        return true;
    }
    default:
        return false;
    }
}

// Fetches the definition from the entry each time instead of keeping a copy, so a hero unlocked
// meanwhile is passed on with its flag set. This also happens while the panel is hidden for lack
// of room, so its content is right when room returns.
void CVnUnlockHeroList::Refresh(uint32_t hero) const {
    const uint32_t detail = FrameGetChild(m_frameId, LIST_DETAIL);
    if (!detail)
        return;
    if (!hero) {
        FrameSendMsg(detail, VN_HERO_DETAIL_MSG_HIDE, nullptr, nullptr);
        return;
    }
    VnHeroDef def = {};
    FrameSendMsg(Entry(hero), VN_HERO_ENTRY_MSG_GET_DEF, nullptr, &def);
    FrameSendMsg(detail, VN_HERO_DETAIL_MSG_SHOW, &def, nullptr);
}

void CVnUnlockHeroList::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode != LIST_VIEW)
        return;
    switch (msg->notifyId) {
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        // Selecting and deselecting send the same notice to the parent, with the hero id or 0 as
        // its value. In both cases the parent hears of it before the detail panel changes.
        FrameNotify(m_frameId, VN_HERO_LIST_NOTIFY_SELECTION, 0, 0);
        Refresh(0);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED:
        FrameNotify(m_frameId, VN_HERO_LIST_NOTIFY_SELECTION, msg->param1, 0);
        Refresh(uint32_t(msg->param1));
        return;
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        // An item notice wraps the entry's own notice: param1 is a pointer to it. A double click
        // is passed up as an activation without the hero id, so the parent has to go by the
        // selection.
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
            FrameNotify(m_frameId, VN_HERO_LIST_NOTIFY_ACTIVATE, 0, 0);
        return;
    }
    default:
        return;
    }
}

// Shows the detail panel only if it takes at most half the height. At 400 high with a panel of
// 150, half is 200, so the panel sits at y 250 and the view gets 250. At 280 high, half is 140, so
// the panel is hidden and the view gets all 280.
void CVnUnlockHeroList::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    float top = msg->clientHeight;
    if (const uint32_t detail = FrameGetChild(m_frameId, LIST_DETAIL)) {
        const FramePoint size = FrameMeasure(detail, {width, top});
        const bool room = top / 2 >= size.y;
        FrameShow(detail, room);
        if (room) {
            FrameSetRect(detail, {0, top - size.y}, {width, size.y});
            top -= size.y;
        }
    }
    if (const uint32_t view = View())
        FrameSetRect(view, {0, 0}, {width, std::max(0.0f, top)});
}

} // namespace

uint32_t VnUnlockHeroDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockHeroDetail>(hdr, arg, out);
}

uint32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockHeroList>(hdr, arg, out);
}
