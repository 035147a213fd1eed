// The template load dialog: a stored template picked from the list and applied to one
// character or hero. The load button is computed again whenever the selection, the party lock
// or the target's professions change, so a click never meets a template that fails its check.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/templates/templatesconst.h"
#include "hv/ui/game/templates/templatesdlg.h"

namespace {

// Runs a dialog that lets the user pick a stored template and applies it to one agent. The list
// child owns the selection: its notifications lead to FromList, which has ButtonState recompute
// the buttons and passes the template id to the summary child. A click on the load button, or an
// activated entry while that button is enabled, ends in Load, which reads the template again,
// applies it, posts the result and destroys the frame. The target and type set in OnCreate are
// shared by all these steps, and a target of 0 means nothing can be loaded. Party and character
// events enter through the frame procedure at the end and lead back to ButtonState.
constexpr uint32_t LIST_STYLE = 0;
constexpr uint32_t LOAD_SUMMARY_STYLE = 0x1100;
constexpr uint32_t LOAD_TEXT_CLOSE = 24;
constexpr uint32_t TEXT_LOAD = 50491;
constexpr uint32_t TEXT_LOADED = 50524;
constexpr uint32_t TEXT_BAD_CODE = 54096;
constexpr uint32_t TEXT_BAD_FILE = 54097;
constexpr uint32_t TEXT_BAD_OTHER = 54098;
constexpr uint32_t TEXT_HERO_GONE = 54099;
// Both gaps enter OnLayout and OnMeasure alike. Changing the stacking in one of them alone would
// give the list a height other than LIST_HEIGHT at the measured size.
constexpr float SUMMARY_GAP = 1;
constexpr float LIST_GAP = 3;

class LoadDialog : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The request is read only during this call. Its type and agent are copied and the pointer
        // is not kept, so the caller may hold it on the stack.
        const auto* given = reinterpret_cast<const TemplatesLoadRequest*>(msg->createParam);
        // Opened bare: the row's type and no one to load onto.
        const TemplatesLoadRequest bare = {given ? 0 : TemplatesTypeOfRow(m_frameId), 0};
        const TemplatesLoadRequest* request = given ? given : &bare;
        ASSERTMSG(request->type < ACCOUNT_TEMPLATE_TYPES,
                  "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        m_type = request->type;
        // The own character is 0 until the server names it: no one to load onto then.
        m_target = request->agent;
        if (!m_target)
            LogMsgA(2, "Templates: the load dialog opened for no agent; nothing can be loaded");
        else
            m_targetName = CharCliAgentGetName(m_target);
        const uint32_t close =
            FrameCreate(m_frameId, CLOSE_STYLE, TEMPLATES_LOAD_CLOSE, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(LOAD_TEXT_CLOSE)), nullptr);
        (void)close;
        TemplatesMakeButton(m_frameId, TEMPLATES_LOAD_LOAD, TEXT_LOAD);
        // Open starts hidden because it shares its place with the load button; ButtonState decides
        // which of the two is shown.
        FrameShow(TemplatesMakeButton(m_frameId, TEMPLATES_LOAD_OPEN, TEXT_OPEN), 0);
        TemplatesMakeButton(m_frameId, TEMPLATES_LOAD_RELOAD, TEXT_RELOAD);
        const uint32_t list =
            FrameCreate(m_frameId, LIST_STYLE, TEMPLATES_LOAD_LIST, TemplatesListProc, 0, nullptr);
        // The target goes first, so that it is in place when the type makes the list load its
        // entries.
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TARGET, Value(m_target), nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, Value(m_type), nullptr);
        const uint32_t summary = FrameCreate(m_frameId, LOAD_SUMMARY_STYLE, TEMPLATES_LOAD_SUMMARY,
                                             TemplatesSummaryProc, 0, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TARGET, Value(m_target), nullptr);
        // Each event registered here has a case in TempltLoadEquip; a new one needs both.
        for (uint32_t event : {UI_MSG_PARTY_MEMBERSHIP_LOCK, UI_MSG_CHAR_HERO_DEACTIVATE,
                               UI_MSG_CHAR_PROFESSION_BITS, UI_MSG_CHAR_PROFESSION})
            FrameRegisterMsg(m_frameId, event);
        // Comes last because it asks the list for its selection and changes the load and open
        // buttons, so all of them must exist.
        ButtonState();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // The list is handled before the click filter, since its notifications have ids of their
        // own and the filter is meant for buttons.
        if (msg->childCode == TEMPLATES_LOAD_LIST) {
            FromList(msg);
            return;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg->childCode) {
        case TEMPLATES_LOAD_CLOSE:
            FrameDestroy(m_frameId);
            return;
        case TEMPLATES_LOAD_LOAD:
            Load();
            return;
        case TEMPLATES_LOAD_OPEN:
            FrameSendMsg(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            // Entering a folder replaces the selection, so the choice between open and load is
            // made again.
            ButtonState();
            return;
        case TEMPLATES_LOAD_RELOAD:
            FrameSendMsg(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            return;
        default:
            return;
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        const FramePoint close = TemplatesButtonSize(Child(TEMPLATES_LOAD_CLOSE), width);
        FrameSetRect(Child(TEMPLATES_LOAD_CLOSE), {width - close.x, 0}, close);
        // Load and open get the same right edge, beside the close button, as only one of them is
        // shown at a time. With a width of 400, a close button 80 wide and a load button 100 wide,
        // close starts at 320 and load at 220.
        for (uint32_t code : {TEMPLATES_LOAD_LOAD, TEMPLATES_LOAD_OPEN}) {
            const FramePoint size = TemplatesButtonSize(Child(code), width);
            FrameSetRect(Child(code), {width - close.x - size.x, 0}, size);
        }
        const FramePoint reload = FrameMeasure(Child(TEMPLATES_LOAD_RELOAD), {width, 0});
        FrameSetRect(Child(TEMPLATES_LOAD_RELOAD), {0, 0}, reload);
        float y = RowHeight(width) + SUMMARY_GAP;
        const FramePoint summary = FrameMeasure(Child(TEMPLATES_LOAD_SUMMARY), {width, 0});
        FrameSetRect(Child(TEMPLATES_LOAD_SUMMARY), {0, y}, {width, summary.y});
        y += summary.y + LIST_GAP;
        // The list takes what is left and never a negative height: with y at 124 and a client
        // height of 100 it gets 0, not -24.
        FrameSetRect(Child(TEMPLATES_LOAD_LIST), {0, y},
                     {width, std::max(msg->clientHeight - y, 0.0f)});
        // The notice exists only after OnHeroGone has made it. It is centred across the dialog and
        // starts half of LIST_HEIGHT below the top of the list, whatever the list's real height.
        if (const uint32_t notice = Child(TEMPLATES_LOAD_NOTICE)) {
            const FramePoint size = FrameMeasure(notice, {width, 0});
            FrameSetRect(notice, {(width - size.x) / 2, y + LIST_HEIGHT / 2}, size);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float width = msg->availWidth;
        const float summary = FrameMeasure(Child(TEMPLATES_LOAD_SUMMARY), {width, 0}).y;
        // The same sum as in OnLayout, with the list at LIST_HEIGHT. The result is rounded to a
        // whole number: 423.6 becomes 424 and 423.4 becomes 423.
        const float height = RowHeight(width) + LIST_HEIGHT + SUMMARY_GAP + summary + LIST_GAP;
        *msg->desired = {width, float(int(height + 0.5f))};
    }

    // Nothing is taken from the event, because Check asks for the party's state afresh.
    void OnPartyLock() { ButtonState(); }
    void OnProfessionEvent(uint32_t agent) {
        // Events of other agents are skipped. The test for 0 keeps a dialog without a target from
        // matching an event that names agent 0.
        if (agent && agent == m_target)
            ButtonState();
    }
    void OnHeroGone(const CharCliHero& hero) {
        if (!m_target || hero.agent != m_target)
            return;
        // Cleared before ButtonState runs, so that Check refuses at once. It also makes a second
        // event for the same hero return early, so the notice is made only once.
        m_target = 0;
        TemplatesMakeNotice(
            m_frameId, TEMPLATES_LOAD_NOTICE,
            TextEncodeParams(TEXT_HERO_GONE, TEXT_PARAM_CODED1, m_targetName.c_str(), 0u));
        // The list and the summary hold the target they were sent, so each has to be told that it
        // is gone.
        FrameSendMsg(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_TARGET, Value(0), nullptr);
        FrameSendMsg(Child(TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_TARGET, Value(0),
                     nullptr);
        ButtonState();
        FrameInvalidateLayout(m_frameId);
    }

private:
    // The tallest of the four buttons, hidden ones included, so the row keeps its height when open
    // and load change places. Heights of 20, 24, 24 and 22 give 24.
    float RowHeight(float width) const {
        float row = 0;
        for (uint32_t code : {TEMPLATES_LOAD_CLOSE, TEMPLATES_LOAD_LOAD, TEMPLATES_LOAD_OPEN,
                              TEMPLATES_LOAD_RELOAD})
            row = std::max(row, TemplatesButtonSize(Child(code), width).y);
        return row;
    }
    TemplatesListSelection Selection() const {
        // The starting value reads as no selection, which is what remains if the list gives no
        // answer. The pairs mean: {0, 1} nothing, {0, 0} the parent entry, {5, 0} folder 5, {5, 1}
        // template 5.
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_SELECTION, nullptr, &selection);
        return selection;
    }
    // Whether the stored template may be loaded, and the refusal as a tooltip.
    bool Check(uint32_t templateId, std::u16string* why) const {
        // Refusals here and on a failed read leave the reason empty, so the button is off without
        // a tooltip.
        if (!templateId || !m_target)
            return false;
        uint32_t flags = 0;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            AccountTemplateDataEquip data;
            // Filled in by the equipment check and needed only for the wording of the refusal; a
            // skill template brings its own two professions for that.
            uint32_t profession = TEMPLATES_PROFESSION_NONE;
            if (!AccountCliTemplateGetEquip(templateId, &data, nullptr))
                return false;
            if (TemplatesEquipmentCanApply(m_target, data, &flags, &profession))
                return true;
            *why = TemplatesGetCanApplyErrorText(m_target, flags, profession, 0);
            return false;
        }
        AccountTemplateDataSkill data;
        if (!AccountCliTemplateGetSkill(templateId, &data, nullptr))
            return false;
        if (!TemplatesSkillsCanApply(m_target, data, &flags)) {
            *why = TemplatesGetCanApplyErrorText(m_target, flags, data.profPrimary,
                                                 data.profSecondary);
            return false;
        }
        // Applies to skill templates only, as the equipment branch has returned by now. This
        // refusal gives no reason either.
        return !PartyCliHasListEntries();
    }
    void ButtonState() {
        const TemplatesListSelection selection = Selection();
        const uint32_t load = Child(TEMPLATES_LOAD_LOAD);
        const uint32_t open = Child(TEMPLATES_LOAD_OPEN);
        if (!selection.isTemplate) {
            TemplatesButtonText(open, selection.id ? TEXT_OPEN : TEXT_OPEN_PARENT);
            FrameShow(open, 1);
            FrameShow(load, 0);
            // Disabled as well as hidden: FromList decides on an activated entry by the enabled
            // state alone, so a folder must not leave the button enabled from an earlier template.
            FrameEnable(load, 0);
            FrameInvalidateLayout(m_frameId);
            return;
        }
        FrameShow(open, 0);
        FrameShow(load, 1);
        // Check writes here only when it has a text for the refusal. The tooltip gets the size in
        // bytes with the terminator: 3 characters give (3 + 1) * 2 = 8.
        std::u16string why;
        FrameEnable(load, Check(selection.id, &why));
        // A refusal the texts do not cover (the map alone) leaves no tooltip: it is never empty.
        if (why.empty())
            FrameClearTooltip(load);
        else
            FrameSetTooltip(load, 0, UiTipTextProc, why.c_str(),
                            uint32_t((why.size() + 1) * sizeof(char16_t)));
        // The buttons may have changed their text or visibility, and their positions depend on
        // their measured sizes.
        FrameInvalidateLayout(m_frameId);
    }
    void FromList(const FrameNotifyMsg* msg) {
        switch (msg->notifyId) {
        case TEMPLATES_LIST_NOTIFY_DESELECTED:
            ButtonState();
            // Template id 0 takes the previous template out of the summary.
            FrameSendMsg(Child(TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_STORED, Value(0),
                         nullptr);
            return;
        case TEMPLATES_LIST_NOTIFY_ACTIVATED:
            // A button takes the press whatever its state: a refused template is not loaded.
            if (FrameIsEnabled(Child(TEMPLATES_LOAD_LOAD)))
                CtlBtnClick(Child(TEMPLATES_LOAD_LOAD));
            return;
        case TEMPLATES_LIST_NOTIFY_SELECTED: {
            // For this notification param1 carries a pointer to the selection, not an id. A folder
            // updates the buttons but sends nothing to the summary.
            const auto* selection = reinterpret_cast<const TemplatesListSelection*>(msg->param1);
            ButtonState();
            if (selection && selection->isTemplate)
                FrameSendMsg(Child(TEMPLATES_LOAD_SUMMARY), TEMPLATES_SUMMARY_MSG_STORED,
                             Value(selection->id), nullptr);
            return;
        }
        default:
            return;
        }
    }
    void Load() {
        // A click notification can arrive while the button is disabled, so nothing here relies on
        // an earlier Check: the selection and the template are read again.
        const TemplatesListSelection selection = Selection();
        if (!selection.isTemplate || !selection.id || !m_target) {
            LogMsgA(2, "Templates: load pressed without a template or target");
            return;
        }
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        bool read = false;
        bool applied = false;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
            AccountTemplateDataEquip data;
            read = AccountCliTemplateGetEquip(selection.id, &data, &error) != 0;
            // The template is applied only after a successful read, so data that was never filled
            // in is not sent.
            applied = read && TemplatesEquipmentApply(m_target, data);
        } else {
            AccountTemplateDataSkill data;
            read = AccountCliTemplateGetSkill(selection.id, &data, &error) != 0;
            applied = read && TemplatesSkillsApply(m_target, data);
        }
        // A refusal (the state changed since the button was computed) sends and says nothing.
        if (!read || applied) {
            // There are three outcomes: applied posts the success text, a failed read posts a text
            // chosen by its error, and a template that was read but refused skips this block.
            const uint32_t text = applied                                ? TEXT_LOADED
                                  : error == ACCOUNT_TEMPLATE_ERROR_CODE ? TEXT_BAD_CODE
                                  : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_BAD_FILE
                                                                         : TEXT_BAD_OTHER;
            // Both strings are kept in locals because TextEncodeParams is given bare pointers,
            // which must stay valid until the call is done.
            const std::u16string typeName = TextEncode(TemplatesGetTypeName(0, m_type));
            const std::u16string name = AccountCliTemplateGetName(selection.id);
            CommCliPostCodedText(TEMPLATES_CHAT_CHANNEL,
                                 TextEncodeParams(text, TEXT_PARAM_CODED1, m_targetName.c_str(),
                                                  TEXT_PARAM_CODED1 + 1, typeName.c_str(),
                                                  TEXT_PARAM_STR1 + 2, name.c_str(), 0u));
        }
        // The dialog closes after success, refusal and a failed read alike; only the early return
        // above leaves it open. Nothing of the object is touched after this call.
        FrameDestroy(m_frameId);
    }

    // Taken when the dialog opens and kept, because the notice in OnHeroGone still needs the name
    // after the target is set to 0. It stays empty without a target.
    std::u16string m_targetName;
    uint32_t m_target = 0;
    uint32_t m_type = TEMPLATES_TYPE_NONE;
};

} // namespace

// Handles the registered events itself and passes everything else to UiCtlInstanceProc, as it does
// with every message while there is no instance.
uint32_t TempltLoadEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (LoadDialog* dialog = TemplatesInstance<LoadDialog>(hdr)) {
        switch (hdr->msgId) {
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            dialog->OnPartyLock();
            return 0;
        // Both events start with the agent's id, and only that first word is read, so one branch
        // serves the two although their data differ in length.
        case UI_MSG_CHAR_PROFESSION_BITS:
        case UI_MSG_CHAR_PROFESSION:
            if (arg)
                dialog->OnProfessionEvent(*static_cast<const uint32_t*>(arg));
            return 0;
        case UI_MSG_CHAR_HERO_DEACTIVATE:
            if (arg)
                dialog->OnHeroGone(*static_cast<const CharCliHero*>(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<LoadDialog>(hdr, arg, out);
}
