// The template save dialog: a build of a character or hero, or a record handed over, stored
// under a typed name in a folder of the store. Typing a folder's name and a backslash selects
// the folder; typing a template's name selects it, and saving then overwrites it.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/templates/templatesconst.h"
#include "hv/ui/game/templates/templatesdlg.h"

namespace {

// Collects a record and a name, then stores the one under the other. The record comes from the
// request at once, from an agent's skills at once, or from an agent's equipment later through an
// event; m_valid tells whether it has arrived. The name box and the list steer each other: typing
// selects entries, and selecting entries fills or clears the box, with m_settingName keeping the
// second from counting as typing. After each such change ButtonState and UpdateSummary bring
// buttons and summary in line. Save posts the outcome and closes the dialog.
constexpr uint32_t EDIT_STYLE = 0x20100;
constexpr uint32_t SAVE_LABEL_STYLE = FRAME_STYLE_PARENT_LAYOUT;
// CtlTextSetColor is given the address of this constant, so it has to stay an object with static
// lifetime.
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t SAVE_SUMMARY_STYLE = 0x1100;
constexpr uint32_t SAVE_TEXT_CLOSE = 24;
constexpr uint32_t SAVE_TEXT_SAVE = 50492;
constexpr uint32_t TEXT_SAVED = 50529;
constexpr uint32_t TEXT_NOT_WRITTEN = 54103;
constexpr uint32_t TEXT_BAD_NAME = 54104;
constexpr uint32_t SAVE_TEXT_HERO_GONE = 55528;
constexpr float ROW_GAP = 2;
constexpr float LABEL_LEFT = 2;
constexpr float LABEL_GAP = 5;
constexpr float LIST_ABOVE_NAME = 3;
constexpr float LIST_BELOW_SUMMARY = 4;

// Equal ignoring the case of A-Z only.
bool SameName(const std::u16string& a, const std::u16string& b) {
    // In this range lower case is 32 above upper case, so A, 65, becomes 97. The sum is an int,
    // hence the cast back.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// A\Inner gives Inner, a path without a backslash comes back whole, and one ending in a backslash
// gives an empty string.
std::u16string AfterLastBackslash(const std::u16string& path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

class SaveDialog : public UiCtlInstance {
public:
    // Three ways in: no request, a request with an agent, and a request with a ready record in
    // place of an agent. The request is read only here and its record is copied, so the caller may
    // drop it once the frame is created.
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* request = reinterpret_cast<const TemplatesSaveRequest*>(msg->createParam);
        if (!request) {
            // Opened bare: the row's type with nothing to save.
            m_type = TemplatesTypeOfRow(m_frameId);
            Build();
            // m_valid stays false on this path, so Save remains disabled whatever is typed, and
            // neither event below is registered.
            ButtonState();
            UpdateSummary();
            return;
        }
        ASSERTMSG(request->type < ACCOUNT_TEMPLATE_TYPES,
                  "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        // Must be set before Build, which passes the type on to the list.
        m_type = request->type;
        m_agent = request->agent;
        Build();
        if (m_agent) {
            // The name is copied now because the notice in OnHeroGone needs it when the agent has
            // already left.
            m_agentName = CharCliAgentGetName(m_agent);
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                // Equipment is only requested here. m_valid stays false until OnEquipSpec receives
                // the matching event, and Save is disabled until then.
                ItemCliRequestEquipSpec(TemplatesGetServices().agentInventory(m_agent));
            } else {
                TemplatesSkillDataFromAgent(m_agent, &m_skill);
                m_valid = true;
            }
        } else {
            // The type decides which member of the record is read, so it has to agree with what
            // the caller filled in.
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
                m_equip = request->record.equip;
            else
                m_skill = request->record.skill;
            m_valid = true;
        }
        ButtonState();
        UpdateSummary();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_HERO_DEACTIVATE);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_EQUIP_SPEC);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == TEMPLATES_SAVE_LIST) {
            FromList(msg);
            return;
        }
        if (msg->childCode == TEMPLATES_SAVE_NAME) {
            FromNameBox(msg->notifyId);
            return;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg->childCode) {
        case TEMPLATES_SAVE_CLOSE:
            FrameDestroy(m_frameId);
            return;
        case TEMPLATES_SAVE_OPEN:
            // Entering a folder changes what the selection refers to, so the buttons are worked
            // out again straight away.
            FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            ButtonState();
            return;
        case TEMPLATES_SAVE_SAVE:
            Save();
            return;
        case TEMPLATES_SAVE_RELOAD:
            FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            return;
        default:
            return;
        }
    }
    // Rows go from y 0 toward clientHeight: buttons, name, list, summary. The list gets what the
    // others leave, so it alone shrinks or grows with the frame.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        const FramePoint close = TemplatesButtonSize(Child(TEMPLATES_SAVE_CLOSE), width);
        FrameSetRect(Child(TEMPLATES_SAVE_CLOSE), {width - close.x, 0}, close);
        // Both buttons get the slot beside Close. They can share it because ButtonState shows one
        // and hides the other.
        for (uint32_t code : {TEMPLATES_SAVE_SAVE, TEMPLATES_SAVE_OPEN}) {
            const FramePoint size = TemplatesButtonSize(Child(code), width);
            FrameSetRect(Child(code), {width - close.x - size.x, 0}, size);
        }
        FrameSetRect(Child(TEMPLATES_SAVE_RELOAD), {0, 0},
                     FrameMeasure(Child(TEMPLATES_SAVE_RELOAD), {width, 0}));
        float y = ButtonRow(width) + ROW_GAP;
        const FramePoint label = FrameMeasure(Child(TEMPLATES_SAVE_NAME_LABEL), {width, 0});
        const float boxLeft = LABEL_LEFT + label.x + LABEL_GAP;
        const FramePoint box =
            FrameMeasure(Child(TEMPLATES_SAVE_NAME), {std::max(width - boxLeft, 0.0f), 0});
        // Label and box are centred on the taller of the two: a label 14 high beside a box 20 high
        // moves by 3.
        const float row = std::max(label.y, box.y);
        FrameSetRect(Child(TEMPLATES_SAVE_NAME_LABEL), {LABEL_LEFT, y + (row - label.y) / 2},
                     label);
        FrameSetRect(Child(TEMPLATES_SAVE_NAME), {boxLeft, y + (row - box.y) / 2},
                     {std::max(width - boxLeft, 0.0f), box.y});
        y += row + LIST_ABOVE_NAME;
        const FramePoint summary = FrameMeasure(Child(TEMPLATES_SAVE_SUMMARY), {width, 0});
        const float top = msg->clientHeight;
        FrameSetRect(Child(TEMPLATES_SAVE_SUMMARY), {0, top - summary.y}, {width, summary.y});
        // With buttons 20, name row 20, summary 80 and a client height of 400, y is 20 + 2 + 20 +
        // 3 = 45 and the list is 400 - 80 - 4 - 45 = 271 high. The clamp covers a frame too short
        // for it.
        FrameSetRect(Child(TEMPLATES_SAVE_LIST), {0, y},
                     {width, std::max(top - summary.y - LIST_BELOW_SUMMARY - y, 0.0f)});
        // Present only after OnHeroGone has made it. It is centred across the width and placed
        // half a standard list height past the list's start.
        if (const uint32_t notice = Child(TEMPLATES_SAVE_NOTICE)) {
            const FramePoint size = FrameMeasure(notice, {width, 0});
            FrameSetRect(notice, {(width - size.x) / 2, y + LIST_HEIGHT / 2}, size);
        }
    }
    // Adds up the same rows and gaps as OnLayout, with LIST_HEIGHT for the list. A new row or gap
    // has to go into both. The sum is rounded to a whole number, 312.6 to 313.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float width = msg->availWidth;
        const FramePoint label = FrameMeasure(Child(TEMPLATES_SAVE_NAME_LABEL), {width, 0});
        const FramePoint box = FrameMeasure(Child(TEMPLATES_SAVE_NAME), {width, 0});
        const float summary = FrameMeasure(Child(TEMPLATES_SAVE_SUMMARY), {width, 0}).y;
        const float height = ButtonRow(width) + ROW_GAP + LIST_HEIGHT + std::max(label.y, box.y) +
                             summary + LIST_BELOW_SUMMARY + LIST_ABOVE_NAME;
        *msg->desired = {width, float(int(height + 0.5f))};
    }

    // Takes the equipment once. Events for other inventories are ignored, and so are later ones
    // for the same inventory: with m_valid set, the record stays as first received even if the
    // equipment changes while the dialog is open.
    void OnEquipSpec(uint32_t inventory) {
        if (m_valid || !m_agent || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP ||
            inventory != TemplatesGetServices().agentInventory(m_agent))
            return;
        ItemCliEquipSpec spec = {};
        // When no description is available m_valid stays false, so a later event for this
        // inventory can still fill the record.
        if (!ItemCliGetEquipSpec(inventory, &spec)) {
            LogMsgA(2, "Templates: the equipment of inventory %u is not described", inventory);
            return;
        }
        TemplatesEquipDataFromSpec(spec, &m_equip);
        m_valid = true;
        ButtonState();
        UpdateSummary();
    }
    // Called for any hero that leaves, so the agent is compared first. Clearing m_agent also makes
    // OnEquipSpec ignore an event that arrives afterwards.
    void OnHeroGone(const CharCliHero& hero) {
        if (!m_agent || hero.agent != m_agent)
            return;
        m_agent = 0;
        // The build was taken already: it can still be saved.
        if (m_valid)
            return;
        // Reached only while the equipment is still outstanding. It can no longer arrive, so a
        // notice with the remembered name explains why Save stays off.
        TemplatesMakeNotice(
            m_frameId, TEMPLATES_SAVE_NOTICE,
            TextEncodeParams(SAVE_TEXT_HERO_GONE, TEXT_PARAM_CODED1, m_agentName.c_str(), 0u));
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_TARGET, Value(0), nullptr);
        ButtonState();
        FrameInvalidateLayout(m_frameId);
    }

private:
    // Creates the children for all three ways of opening. Handlers look them up by code, so this
    // has to run before ButtonState and UpdateSummary.
    void Build() {
        FrameCreate(m_frameId, CLOSE_STYLE, TEMPLATES_SAVE_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(SAVE_TEXT_CLOSE)), nullptr);
        FrameShow(TemplatesMakeButton(m_frameId, TEMPLATES_SAVE_OPEN, TEXT_OPEN), 0);
        TemplatesMakeButton(m_frameId, TEMPLATES_SAVE_SAVE, SAVE_TEXT_SAVE);
        TemplatesMakeButton(m_frameId, TEMPLATES_SAVE_RELOAD, TEXT_RELOAD);
        const uint32_t box =
            FrameCreate(m_frameId, EDIT_STYLE, TEMPLATES_SAVE_NAME, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(box, ACCOUNT_TEMPLATE_NAME_CHARS);
        const uint32_t list =
            FrameCreate(m_frameId, 0, TEMPLATES_SAVE_LIST, TemplatesListProc, 0, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, Value(m_type), nullptr);
        FrameCreate(m_frameId, SAVE_SUMMARY_STYLE, TEMPLATES_SAVE_SUMMARY, TemplatesSummaryProc, 0,
                    nullptr);
        const uint32_t label = FrameCreate(m_frameId, SAVE_LABEL_STYLE, TEMPLATES_SAVE_NAME_LABEL,
                                           CtlTextProc, 0, nullptr);
        CtlTextSetColor(label, &LABEL_COLOR);
        CtlTextSetText(label, TextEncode(TEXT_NAME_LABEL));
    }
    // Height of the tallest button. Save and Open are both counted, so the row does not change
    // height when one replaces the other.
    float ButtonRow(float width) const {
        float row = 0;
        for (uint32_t code : {TEMPLATES_SAVE_CLOSE, TEMPLATES_SAVE_OPEN, TEMPLATES_SAVE_SAVE,
                              TEMPLATES_SAVE_RELOAD})
            row = std::max(row, TemplatesButtonSize(Child(code), width).y);
        return row;
    }
    std::u16string Name() const {
        char16_t text[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        CtlEditGetText(Child(TEMPLATES_SAVE_NAME), ACCOUNT_TEMPLATE_NAME_CHARS, text);
        return text;
    }
    // The box changed by the dialog itself: its own change notifications are not typing.
    void SetName(const std::u16string& text) {
        // The flag covers just the call between these two lines, so it holds off the change
        // notices raised before CtlEditSetText returns.
        m_settingName = true;
        CtlEditSetText(Child(TEMPLATES_SAVE_NAME), text.c_str());
        m_settingName = false;
    }
    // The list's current folder with a leading backslash; Save puts it in front of the name and
    // Typed cuts off that first character.
    std::u16string Path() const {
        char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    TemplatesListSelection Selection() const {
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_SELECTION, nullptr, &selection);
        return selection;
    }
    void Select(uint32_t id, uint32_t isTemplate) {
        const TemplatesListSelection selection = {id, isTemplate};
        FrameSendMsg(Child(TEMPLATES_SAVE_LIST), TEMPLATES_LIST_MSG_SELECT, &selection, nullptr);
    }
    // Open replaces Save when a record is ready and a folder or the parent entry is selected. In
    // other cases Save is shown, enabled only with a record and a nonempty name. While the
    // equipment is outstanding, a selected folder therefore still shows a disabled Save.
    void ButtonState() {
        const uint32_t save = Child(TEMPLATES_SAVE_SAVE);
        const uint32_t open = Child(TEMPLATES_SAVE_OPEN);
        const TemplatesListSelection selection = Selection();
        if (m_valid && !selection.isTemplate) {
            TemplatesButtonText(open, selection.id ? TEXT_OPEN : TEXT_OPEN_PARENT);
            FrameShow(open, 1);
            FrameShow(save, 0);
        } else {
            FrameShow(open, 0);
            FrameShow(save, 1);
            FrameEnable(save, m_valid && !Name().empty());
        }
        FrameInvalidateLayout(m_frameId);
    }
    // The heading is the typed name if there is one, else a text with the agent's name, else the
    // no-name text. The body follows the record.
    void UpdateSummary() {
        const uint32_t summary = Child(TEMPLATES_SAVE_SUMMARY);
        const std::u16string name = Name();
        std::u16string heading;
        // The typed name is plain text while the heading message carries encoded text, so it goes
        // through TemplatesLiteral.
        if (!name.empty())
            heading = TemplatesLiteral(name.c_str());
        else if (m_agent)
            heading = TextEncodeParams(m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEXT_HEADING_EQUIP
                                                                             : TEXT_HEADING_SKILL,
                                       TEXT_PARAM_CODED1, m_agentName.c_str(), 0u);
        else
            heading = TextEncode(TEMPLATES_TEXT_NO_NAME);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_HEADING, heading.c_str(), nullptr);
        // Without a record the summary is sent a stored id of 0, not the still empty m_skill or
        // m_equip.
        if (!m_valid)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, Value(0), nullptr);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, &m_skill, nullptr);
        else
            FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &m_equip, nullptr);
    }
    // Matches the box against the current folder after each change. A trailing backslash looks for
    // a folder, anything else for a template. The caller refreshes buttons and summary afterwards.
    void Typed() {
        std::u16string text = Name();
        // Path's leading backslash is dropped, so the top folder becomes an empty filter.
        const std::u16string filter = Path().substr(1);
        if (!text.empty() && text.back() == u'\\') {
            text.pop_back();
            for (uint32_t id = 0; AccountCliTemplateDirEnum(m_type, filter.c_str(), &id);) {
                if (SameName(AfterLastBackslash(AccountCliTemplateDirGetPath(id)), text)) {
                    Select(id, 0);
                    SetName(u"");
                    return;
                }
            }
            // Two dots and a backslash select the parent entry, the pair {0, 0}, unless a folder
            // matched first.
            if (text == u"..") {
                Select(0, 0);
                SetName(u"");
            }
            return;
        }
        for (uint32_t id = 0; AccountCliTemplateEnum(m_type, filter.c_str(), &id);) {
            if (SameName(AccountCliTemplateGetName(id), text)) {
                Select(id, 1);
                return;
            }
        }
        // No match clears the selection to {0, 1}. Otherwise a folder selected earlier would keep
        // Open in Save's place while a new name is typed.
        Select(0, 1);
    }
    void FromNameBox(uint32_t notifyId) {
        switch (notifyId) {
        case CTL_EDIT_NOTIFY_CHANGED:
            if (m_settingName)
                return;
            Typed();
            ButtonState();
            UpdateSummary();
            return;
        case CTL_EDIT_NOTIFY_ENTER: {
            // Enter presses whichever of the two buttons ButtonState has put forward. If Save is
            // shown but disabled, Open is hidden and the key does nothing.
            const uint32_t save = Child(TEMPLATES_SAVE_SAVE);
            if (FrameIsShown(save) && FrameIsEnabled(save))
                CtlBtnClick(save);
            else if (FrameIsShown(Child(TEMPLATES_SAVE_OPEN)))
                CtlBtnClick(Child(TEMPLATES_SAVE_OPEN));
            return;
        }
        case CTL_EDIT_NOTIFY_ESCAPE:
            FrameSetFocus(0);
            return;
        default:
            return;
        }
    }
    // A click on a template copies its name into the box, and a click on a folder clears it. The
    // parent entry, with id 0, leaves the text as it is.
    void FromList(const FrameNotifyMsg* msg) {
        switch (msg->notifyId) {
        // The box is left untouched here. Typed deselects when a name matches nothing, and
        // clearing the box in answer would wipe out what is being typed.
        case TEMPLATES_LIST_NOTIFY_DESELECTED:
            break;
        case TEMPLATES_LIST_NOTIFY_ACTIVATED:
            CtlBtnClick(Child(TEMPLATES_SAVE_SAVE));
            return;
        case TEMPLATES_LIST_NOTIFY_SELECTED: {
            const auto* selection = reinterpret_cast<const TemplatesListSelection*>(msg->param1);
            if (selection && selection->isTemplate)
                SetName(AccountCliTemplateGetName(selection->id));
            else if (selection && selection->id)
                SetName(u"");
            break;
        }
        default:
            return;
        }
        ButtonState();
        UpdateSummary();
    }
    void Save() {
        const std::u16string name = Name();
        // Needed although the button is disabled in this state, because activating a list entry
        // clicks Save without looking at it.
        if (!m_valid || name.empty()) {
            LogMsgA(2, "Templates: save pressed without a record or a name");
            return;
        }
        const std::u16string full = Path() + name;
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const int saved = m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP
                              ? AccountCliTemplateEquipSave(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                            full.c_str(), m_equip, &error)
                              : AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL,
                                                            full.c_str(), m_skill, &error);
        // A file error reports that nothing was written; any other failure is reported as a bad
        // name.
        const uint32_t text = saved                                  ? TEXT_SAVED
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_NOT_WRITTEN
                                                                     : TEXT_BAD_NAME;
        const std::u16string typeName = TextEncode(TemplatesGetTypeName(0, m_type));
        CommCliPostCodedText(TEMPLATES_CHAT_CHANNEL,
                             TextEncodeParams(text, TEXT_PARAM_CODED1, typeName.c_str(),
                                              TEXT_PARAM_STR1 + 1, full.c_str(), 0u));
        FrameDestroy(m_frameId);
    }

    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
    // Filled at creation for the heading and for the notice after the hero is gone.
    std::u16string m_agentName;
    // Zero when a finished record was handed over, and again once the hero has left.
    uint32_t m_agent = 0;
    uint32_t m_type = TEMPLATES_TYPE_NONE;
    // True once m_equip or m_skill, whichever m_type selects, holds a record. It is never set
    // back, and both Save and its button depend on it.
    bool m_valid = false;
    bool m_settingName = false;
};

} // namespace

// Frame procedure for both types in spite of its name. The two registered events are handled here,
// ahead of the general procedure. Before an instance exists, or for any other message, everything
// goes to UiCtlInstanceProc.
uint32_t TempltSaveEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (SaveDialog* dialog = TemplatesInstance<SaveDialog>(hdr)) {
        switch (hdr->msgId) {
        case ITEM_EVENT_EQUIP_SPEC:
            // An event without data is still consumed; just the call into the dialog is left out.
            if (arg)
                dialog->OnEquipSpec(*static_cast<const uint32_t*>(arg));
            return 0;
        case UI_MSG_CHAR_HERO_DEACTIVATE:
            if (arg)
                dialog->OnHeroGone(*static_cast<const CharCliHero*>(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<SaveDialog>(hdr, arg, out);
}
