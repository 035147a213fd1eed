/*
 * Lists an agent's attributes as rows inside a scroll view, each with decrease and increase
 * buttons, a level and a name. The agent arrives by message after creation, and until then the
 * list stays empty. Build fills the list from the agent's entries, while attribute events add or
 * remove single rows and a profession change rebuilds everything. The attribute number doubles as
 * the row's item code, which is how events find their row.
 */
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t LIST_VIEW_STYLE = 0x20280;
constexpr uint32_t LIST_NAME_STYLE = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t NAME_FLAGS = 64;
constexpr uint32_t MOUSE_HOVER = 0x10;

class AttribList : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, LIST_VIEW_STYLE, ATTRIB_LIST_CHILD_VIEW, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        if (!FrameTestStyles(m_frameId, ATTRIB_LIST_STYLE_NO_PANEL))
            FrameAddClass(view, UiCtlPanelProc, 0);
        // With no agent set yet this only clears the list; the first ATTRIB_LIST_MSG_AGENT with a
        // nonzero agent fills it.
        Build();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ATTRIB_REMOVED);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ATTRIB);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(View(), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(View(), {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        // The agent id travels in the pointer value itself and is not an address. The same agent
        // again causes no rebuild, and 0 empties the list.
        case ATTRIB_LIST_MSG_AGENT: {
            const uint32_t agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (agent != m_agent) {
                m_agent = agent;
                Build();
            }
            *result = 0;
            return true;
        }
        case UI_MSG_CHAR_ATTRIB_REMOVED: {
            const auto* event = static_cast<const uint32_t*>(arg);
            // The event holds the agent, then the attribute. The row is looked up first, so
            // removing an attribute that has no row does nothing.
            if (event && m_agent && event[0] == m_agent && List() &&
                CtlFrameListGetItemFrameId(List(), event[1]))
                CtlFrameListRemoveItem(List(), event[1]);
            return false;
        }
        case UI_MSG_CHAR_ATTRIB: {
            const auto* event = static_cast<const CharCliAttribEvent*>(arg);
            // Adds a row only where none exists, which prevents duplicates; an existing row's
            // level child hears the same message and refreshes itself. The range check comes
            // before AddRow because ListRow asserts on it.
            if (event && m_agent && event->agent == m_agent && event->entry &&
                event->entry->attribute < CHAR_ATTRIBS && List() &&
                !CtlFrameListGetItemFrameId(List(), event->entry->attribute))
                AddRow(event->entry->attribute);
            return false;
        }
        case UI_MSG_CHAR_PROFESSION: {
            const auto* event = static_cast<const uint32_t*>(arg);
            if (event && m_agent && event[0] == m_agent)
                Build();
            return false;
        }
        default:
            return false;
        }
    }

private:
    uint32_t View() const { return FrameGetChild(m_frameId, ATTRIB_LIST_CHILD_VIEW); }
    uint32_t List() const { return View() ? CtlViewGetPage(View()) : 0; }

    void AddRow(uint32_t attribute) {
        // Lives only for this call, so a row that needs the agent or attribute later must copy
        // them while it is being created.
        const AttribTipCreate create = {m_agent, attribute};
        CtlFrameListAddItem(List(), 0, attribute, AttribListItemProc,
                            reinterpret_cast<uintptr_t>(&create));
    }

    void Build() {
        const uint32_t list = List();
        if (!list)
            return;
        // Cleared before the agent is checked, so that switching to no agent, or to one without
        // attribute state, leaves no old rows behind.
        CtlFrameListClear(list);
        if (!m_agent || !CharCliAttribHasState(m_agent))
            return;
        // Starts at 0 and is passed by address to carry the position between calls; a null entry
        // ends the walk.
        uint32_t iterator = 0;
        while (const CharCliAttribEntry* entry = CharCliAttribEnum(m_agent, &iterator))
            AddRow(entry->attribute);
    }

    uint32_t m_agent = 0;
};

// The row only builds itself; its four children answer everything else.
uint32_t ListRow(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, arg, out);
    const auto* msg = static_cast<const FrameCreateMsg*>(arg);
    ASSERTMSG(msg && msg->createParam, "msg.createParam");
    const auto* create = reinterpret_cast<const AttribTipCreate*>(msg->createParam);
    ASSERTMSG(create->attribute < CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
    // Both buttons and the level get the row's own parameter, so they act on the same agent and
    // attribute.
    const uintptr_t param = msg->createParam;
    const uint32_t frame = hdr->frameId;
    FrameCreate(frame, 0, ATTRIB_ITEM_DEC, AttribBtnDecProc, param, u"BtnDec");
    FrameCreate(frame, 0, ATTRIB_ITEM_INC, AttribBtnIncProc, param, u"BtnInc");
    FrameCreate(frame, 0, ATTRIB_ITEM_LEVEL, AttribLevelProc, param, u"Level");
    const uint32_t name =
        FrameCreate(frame, LIST_NAME_STYLE, ATTRIB_ITEM_NAME, CtlTextProc, 0, u"Name");
    CtlTextSetText(name, TextEncode(ConstAttribGetName(create->attribute)));
    FrameSetMouseFlags(name, MOUSE_HOVER, 0);
    CtlTextSetColor(name, &NAME_COLOR);
    FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(uintptr_t(NAME_FLAGS)),
                 nullptr);
    FrameSetTooltip(name, 0, GmTipCharAttribProc, create, sizeof *create);
    FrameSetTooltipPlacement(name, 10, 3, {0, 0});
    // Applied last, once the four named children exist.
    FrameApplyForm(frame, u"Attributes-ListItem");
    return FrameDefProc(hdr, arg, out);
}

} // namespace

uint32_t AttribListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AttribList>(hdr, arg, out);
}

uint32_t AttribListItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ListRow(hdr, arg, out);
}
