// The entry base: a highlight and the name; a press asks the group's list to select it.
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Gives quest entries their shared behaviour: a highlight and a name control stacked in one
// rectangle, with the name supplied by the subclass through CodedName. A press is only reported
// upwards; the selected look changes when a selection message comes back through
// QuestEntryDispatch. Once the name is decoded, the entry notifies its parent, because the group
// sorts by decoded text. The children are found by code each time rather than stored.
constexpr uint32_t CODE_SELECTION = 0;
constexpr uint32_t CODE_NAME = 1;
constexpr uint32_t NAME_STYLE = 0x2000;
constexpr uint32_t NAME_OPTION = 64;
constexpr int32_t SELECTION_DEPTH = -1;
constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t NOTIFY_PRESSED = 7;
constexpr uint32_t NOTIFY_NAME_DECODED = 8;

} // namespace

void QuestEntry::OnCreate(const FrameCreateMsg*) {
    const uint32_t selection =
        FrameCreate(m_frameId, 0, CODE_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    // Highlight and name cover the same area, so depth rather than position has to separate them.
    FrameSetDepth(selection, SELECTION_DEPTH);
    const uint32_t name =
        FrameCreate(m_frameId, NAME_STYLE, CODE_NAME, CtlTextMlProc, 0, u"TxtName");
    FrameSetMouseFlags(name, 0, 0xFFFFFFFF);
    CtlTextMlSetOption(name, NAME_OPTION);
    FrameApplyForm(m_frameId, u"GmQuestLog-Entry");
    FrameRegisterMsg(m_frameId, QUEST_BROADCAST_FONT_SCALE);
    // Both calls look up the children, so they follow the two FrameCreate calls.
    Look(false);
    RefreshName();
}

void QuestEntry::OnMouseDown(const FrameMouseMsg*) {
    FrameNotify(m_frameId, NOTIFY_PRESSED, 0, 0);
}

// The hover value itself travels in the pointer argument; it is not an address.
void QuestEntry::OnMouseHover(uint32_t hover) {
    if (const uint32_t selection = FrameGetChild(m_frameId, CODE_SELECTION))
        FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                     reinterpret_cast<const void*>(uintptr_t(hover)), nullptr);
}

void QuestEntry::OnChildNotify(const FrameNotifyMsg* msg) {
    // Only a decode notice with a zero param1 is passed on. The group knows the number 8 as
    // ENTRY_NOTIFY_NAME and re-sorts this entry, so the two constants must stay equal.
    if (msg->childCode == CODE_NAME && msg->notifyId == CTL_TEXTML_NOTIFY_DECODED && !msg->param1)
        FrameNotify(m_frameId, NOTIFY_NAME_DECODED, 0, 0);
}

void QuestEntry::OnLayout(const FrameLayoutMsg* msg) {
    for (uint32_t code : {CODE_SELECTION, CODE_NAME}) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, {0, 0}, {msg->clientWidth, msg->clientHeight});
    }
}

// The name alone decides the size; without it the entry keeps the available width and has no
// height.
void QuestEntry::OnMeasure(const FrameMeasureMsg* msg) {
    const uint32_t name = FrameGetChild(m_frameId, CODE_NAME);
    *msg->desired = name ? FrameMeasure(name, {msg->availWidth, msg->availHeight})
                         : FramePoint{msg->availWidth, 0};
}

void QuestEntry::OnLanguageChange(const void*) {
    RefreshName();
}

void QuestEntry::Look(bool selected) {
    if (const uint32_t selection = FrameGetChild(m_frameId, CODE_SELECTION))
        FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_ACTIVE,
                     reinterpret_cast<const void*>(uintptr_t(selected)), nullptr);
    const uint32_t color = selected ? COLOR_SELECTED : COLOR_NORMAL;
    if (const uint32_t name = FrameGetChild(m_frameId, CODE_NAME))
        FrameSendMsg(name, CTL_TEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
}

// Also serves language changes and marker events, since it rebuilds the coded name instead of
// reusing an old one.
void QuestEntry::RefreshName() {
    const uint32_t name = FrameGetChild(m_frameId, CODE_NAME);
    if (!name)
        return;
    const std::u16string coded = CodedName();
    FrameSendMsg(name, CTL_TEXTML_MSG_SET_TEXT, coded.c_str(), nullptr);
    CtlTextMlSetOption(name, 0);
}

// The decoded text is held by the name control, so a missing child gives an empty string.
std::u16string QuestEntry::DecodedName() const {
    std::u16string text;
    if (const uint32_t name = FrameGetChild(m_frameId, CODE_NAME))
        FrameSendMsg(name, CTL_TEXTML_MSG_GET_DECODED, nullptr, &text);
    return text;
}

uint32_t QuestEntryDispatch(QuestEntry* entry, const FrameMsgHdr* hdr, const void*, void* out,
                            bool* handled) {
    *handled = hdr->msgId >= QUEST_ENTRY_MSG_UNSELECTED && hdr->msgId <= QUEST_ENTRY_MSG_CODED_NAME;
    // An entry message without an object counts as handled and leaves out untouched; QuestAsk then
    // returns its value-initialised result. A foreign message returns 0 with handled false.
    if (!entry || !*handled)
        return *handled;
    switch (hdr->msgId) {
    case QUEST_ENTRY_MSG_UNSELECTED:
    case QUEST_ENTRY_MSG_SELECTED:
        entry->Look(hdr->msgId == QUEST_ENTRY_MSG_SELECTED);
        return 1;
    case QUEST_ENTRY_MSG_GUIDE:
        if (out)
            *static_cast<uint32_t*>(out) = entry->Guide();
        return 1;
    case QUEST_ENTRY_MSG_NAME:
        if (out)
            *static_cast<std::u16string*>(out) = entry->DecodedName();
        return 1;
    case QUEST_ENTRY_MSG_TAG:
        if (out)
            *static_cast<QuestTag*>(out) = entry->Tag();
        return 1;
    case QUEST_ENTRY_MSG_REFRESH:
        entry->RefreshName();
        return 1;
    case QUEST_ENTRY_MSG_CODED_NAME:
        if (out)
            *static_cast<std::u16string*>(out) = entry->CodedName();
        return 1;
    // A number inside the range but without a case goes back to the caller for normal processing.
    default:
        *handled = false;
        return 0;
    }
}
