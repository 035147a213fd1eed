// The template code dialog: a template as its code text. Taken from a character or hero (the
// skills at once, the equipment when the server describes it), or read from a pasted or linked
// code; applied to the own character, handed to the save dialog or posted to the chat input.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/templates/templatesconst.h"
#include "hv/ui/game/templates/templatesdlg.h"

namespace {

constexpr uint32_t CODE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t NAME_STYLE = 0x20300;
constexpr uint32_t SUMMARY_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_CLOSE = 24;
constexpr uint32_t TEXT_APPLY = 50491;
constexpr uint32_t TEXT_SAVE = 50492;
constexpr uint32_t TEXT_CHAT = 59954;
constexpr uint32_t TEXT_CODE_LABEL = 59956;
constexpr uint32_t TEXT_OWN_EQUIP_NAME = 59955;
constexpr uint32_t TEXT_OWN_SKILL_NAME = 44160;
// Tag given to FrameDecodeText and compared in OnTextDecoded, so that other decoded texts are
// ignored.
constexpr uint32_t DECODE_NAME = 5;
// Width of both edit boxes, name and code. OnMeasure and OnLayout both rely on it.
constexpr float NAME_BOX_WIDTH = 300;
constexpr float SKILL_SUMMARY_WIDTH = 300;

// Holds one template of one type, with the code box as its text form. ShowCode writes a record
// taken from an agent into the box; ReadCode parses the box back into the record after an edit, a
// decoded name or a party change. Buttons and UpdateSummary then bring the controls in line with
// the record. Apply, Save and PostToChat work from the record and not from the box, so a changed
// box has to go through ReadCode before they run.
class CodeDialog : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Only the type and agent are kept from the request; its strings are handed to the
        // controls here and not stored by the dialog.
        const auto* given = reinterpret_cast<const TemplatesCodeRequest*>(msg->createParam);
        // Opened bare (its row opened without a request): an empty code of the row's type.
        const TemplatesCodeRequest bare = {0, given ? 0 : TemplatesTypeOfRow(m_frameId), u"", u""};
        const TemplatesCodeRequest* request = given ? given : &bare;
        // Later code tests for one type and treats anything else as the other, so an out-of-range
        // number would pass unnoticed as a wrong template.
        ASSERTMSG(request->type < ACCOUNT_TEMPLATE_TYPES,
                  "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        m_type = request->type;
        m_agent = request->agent;
        // Needs m_agent, which it sends to the summary, and must come before ShowCode and
        // ReadCode, which use the children it makes.
        Build();
        if (m_agent) {
            m_agentName = CharCliAgentGetName(m_agent);
            if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP) {
                // Only asks for the description. Until OnEquipSpec receives it m_valid stays false
                // and the buttons stay as Build disabled them.
                ItemCliRequestEquipSpec(TemplatesGetServices().agentInventory(m_agent));
            } else {
                TemplatesSkillDataFromAgent(m_agent, &m_skill);
                m_valid = true;
                ShowCode();
            }
        } else {
            const char16_t* name = request->name ? request->name : u"";
            Send(TEMPLATES_CODE_SUMMARY, TEMPLATES_SUMMARY_MSG_NAME, name);
            // The name goes in before ReadCode, because Buttons enables the chat button only when
            // the name box has text.
            CtlEditSetText(Child(TEMPLATES_CODE_NAME), name);
            CtlEditSetText(Child(TEMPLATES_CODE_BOX), request->code ? request->code : u"");
            ReadCode();
        }
        // ShowCode does not touch the summary, and equipment still awaited needs its heading and
        // empty state, so the update is made here for every path.
        UpdateSummary();
        // These two messages reach TempltCodeEquip, which passes them to OnEquipSpec and
        // OnPartyLock.
        FrameRegisterMsg(m_frameId, ITEM_EVENT_EQUIP_SPEC);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg->childCode) {
        case TEMPLATES_CODE_CLOSE:
            FrameDestroy(m_frameId);
            return;
        case TEMPLATES_CODE_APPLY:
            Apply();
            return;
        case TEMPLATES_CODE_SAVE:
            Save();
            return;
        case TEMPLATES_CODE_CHAT:
            PostToChat();
            return;
        case TEMPLATES_CODE_BOX:
        case TEMPLATES_CODE_NAME:
            // The edit boxes' change notification is the buttons' click number.
            ReadCode();
            return;
        default:
            return;
        }
    }
    void OnTextDecoded(const void* msg) override {
        const auto* decoded = static_cast<const CtlDecodedMsg*>(msg);
        if (decoded->value != DECODE_NAME || !decoded->text)
            return;
        CtlEditSetText(Child(TEMPLATES_CODE_NAME), decoded->text);
        // A name arriving after the code: posting to chat may be possible now.
        ReadCode();
    }
    // y grows upwards: the summary is placed at the top, the name and code rows below it, and the
    // buttons along the bottom at 0. Gaps are half a font height.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        const float width = msg->clientWidth;
        float top = msg->clientHeight;
        const uint32_t summary = Child(TEMPLATES_CODE_SUMMARY);
        const FramePoint size = SummarySize(width);
        top -= size.y;
        FrameSetRect(summary, {(width - size.x) / 2, top}, size);
        for (const auto& [label, box] : {std::pair{TEMPLATES_CODE_NAME_LABEL, TEMPLATES_CODE_NAME},
                                         std::pair{TEMPLATES_CODE_BOX_LABEL, TEMPLATES_CODE_BOX}}) {
            const FramePoint labelSize = FrameMeasure(Child(label), {width, 0});
            const FramePoint boxSize = FrameMeasure(Child(box), {NAME_BOX_WIDTH, 0});
            const float row = std::max(labelSize.y, boxSize.y);
            top -= half + row;
            FrameSetRect(Child(label), {0, top}, {labelSize.x, row});
            FrameSetRect(Child(box), {labelSize.x + half, top}, {NAME_BOX_WIDTH, row});
        }
        // Buttons run from right to left in list order, so close is rightmost. With width 400, a
        // gap of 8 and a close button 80 wide, close starts at 320 and the next button ends at
        // 312.
        float right = width;
        for (uint32_t code : {TEMPLATES_CODE_CLOSE, TEMPLATES_CODE_SAVE, TEMPLATES_CODE_APPLY,
                              TEMPLATES_CODE_CHAT}) {
            const FramePoint button = TemplatesButtonSize(Child(code), width);
            FrameSetRect(Child(code), {right - button.x, 0}, button);
            right -= button.x + half;
        }
    }
    // Must add up the same rows, gaps and widths that OnLayout uses, or the contents will not fit
    // the size asked for; change the two together.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        FramePoint size = SummarySize(msg->availWidth);
        for (const auto& [label, box] : {std::pair{TEMPLATES_CODE_NAME_LABEL, TEMPLATES_CODE_NAME},
                                         std::pair{TEMPLATES_CODE_BOX_LABEL, TEMPLATES_CODE_BOX}}) {
            const FramePoint labelSize = FrameMeasure(Child(label), {msg->availWidth, 0});
            const FramePoint boxSize = FrameMeasure(Child(box), {NAME_BOX_WIDTH, 0});
            size.x = std::max(size.x, labelSize.x + half + NAME_BOX_WIDTH);
            size.y += half + std::max(labelSize.y, boxSize.y);
        }
        // Each button adds a gap after it and the last one is taken off at the end: four buttons
        // of 80 with a gap of 8 give 352 - 8 = 344.
        float buttons = 0, row = 0;
        for (uint32_t code : {TEMPLATES_CODE_CLOSE, TEMPLATES_CODE_SAVE, TEMPLATES_CODE_APPLY,
                              TEMPLATES_CODE_CHAT}) {
            const FramePoint button = TemplatesButtonSize(Child(code), msg->availWidth);
            buttons += button.x + half;
            row = std::max(row, button.y);
        }
        *msg->desired = {std::max(size.x, buttons - half), size.y + half + row};
    }

    // Takes the first description of this agent's inventory and ignores those of others. m_valid
    // also becomes true when the user edits a box while waiting, so a late description does not
    // overwrite typed text.
    void OnEquipSpec(uint32_t inventory) {
        if (m_valid || !m_agent || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP ||
            inventory != TemplatesGetServices().agentInventory(m_agent))
            return;
        ItemCliEquipSpec spec = {};
        // On failure the dialog keeps waiting, and a later event for the same inventory can still
        // fill it.
        if (!ItemCliGetEquipSpec(inventory, &spec)) {
            LogMsgA(2, "Templates: the equipment of inventory %u is not described", inventory);
            return;
        }
        TemplatesEquipDataFromSpec(spec, &m_equip);
        // Set before ShowCode, which does nothing while it is false.
        m_valid = true;
        ShowCode();
        UpdateSummary();
    }
    // Parses the box again to refresh the apply button, since CanApply depends on party state for
    // skills.
    void OnPartyLock() {
        // A build still waiting for its equipment description has no code to read yet.
        if (m_agent && !m_valid)
            return;
        ReadCode();
    }

private:
    void Send(uint32_t code, uint32_t msg, const void* arg) const {
        if (const uint32_t child = Child(code))
            FrameSendMsg(child, msg, arg, nullptr);
    }
    void Build() {
        TemplatesMakeButton(m_frameId, TEMPLATES_CODE_CLOSE, TEXT_CLOSE);
        TemplatesMakeButton(m_frameId, TEMPLATES_CODE_APPLY, TEXT_APPLY);
        TemplatesMakeButton(m_frameId, TEMPLATES_CODE_SAVE, TEXT_SAVE);
        TemplatesMakeButton(m_frameId, TEMPLATES_CODE_CHAT, TEXT_CHAT);
        // Disabled until Buttons finds a usable record; close stays available throughout.
        for (uint32_t code : {TEMPLATES_CODE_APPLY, TEMPLATES_CODE_SAVE, TEMPLATES_CODE_CHAT})
            FrameEnable(Child(code), 0);
        const uint32_t box =
            FrameCreate(m_frameId, CODE_STYLE, TEMPLATES_CODE_BOX, UiCtlEditProc, 0, nullptr);
        // The same limits size the buffers in BoxText's callers, so box and buffer have to change
        // together.
        CtlEditSetMaxChars(box, ACCOUNT_TEMPLATE_CODE_CHARS);
        const uint32_t name =
            FrameCreate(m_frameId, NAME_STYLE, TEMPLATES_CODE_NAME, UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(name, ACCOUNT_TEMPLATE_NAME_CHARS);
        const uint32_t summary = FrameCreate(m_frameId, SUMMARY_STYLE, TEMPLATES_CODE_SUMMARY,
                                             TemplatesSummaryProc, 0, nullptr);
        // The agent number itself travels in the pointer argument, not an address; it is 0 for a
        // pasted or linked code.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TARGET,
                     reinterpret_cast<const void*>(uintptr_t(m_agent)), nullptr);
        TemplatesMakeLabel(m_frameId, TEMPLATES_CODE_BOX_LABEL, TEXT_CODE_LABEL);
        TemplatesMakeLabel(m_frameId, TEMPLATES_CODE_NAME_LABEL, TEXT_NAME_LABEL);
    }
    // Shared by OnMeasure and OnLayout so that both get the same size. With 500 available, a skill
    // summary is measured at 300 and an equipment summary at 500; with 240, both get 240.
    FramePoint SummarySize(float width) const {
        const float room =
            m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? std::min(width, SKILL_SUMMARY_WIDTH) : width;
        return FrameMeasure(Child(TEMPLATES_CODE_SUMMARY), {room, 0});
    }
    std::u16string Code() const {
        // Zero filled, so a conversion that writes nothing yields an empty string.
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS] = {};
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AccountCliTemplateSkillToCode(m_skill, code);
        else
            AccountCliTemplateEquipToCode(m_equip, code);
        return code;
    }
    std::u16string BoxText(uint32_t code, uint32_t chars) const {
        std::u16string text(chars, u'\0');
        CtlEditGetText(Child(code), chars, text.data());
        // Cuts the zero padding off. The string keeps its own terminator after the last character,
        // so the scan ends even when the buffer is full.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        return text;
    }
    void ShowCode() {
        if (!m_valid)
            return;
        CtlEditSetText(Child(TEMPLATES_CODE_BOX), Code().c_str());
        // Only the controlled character gets a suggested name. It arrives later through
        // OnTextDecoded; for a hero the name box stays empty, and with it the chat button
        // disabled, until the user types one.
        if (m_agent && m_agent == CharCliAgentGetControlled()) {
            const uint32_t text =
                m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEXT_OWN_EQUIP_NAME : TEXT_OWN_SKILL_NAME;
            FrameDecodeText(m_frameId,
                            TextEncodeParams(text, TEXT_PARAM_CODED1, m_agentName.c_str(), 0u),
                            DECODE_NAME);
        }
        Buttons(true);
    }
    void ReadCode() {
        const std::u16string code = BoxText(TEMPLATES_CODE_BOX, ACCOUNT_TEMPLATE_CODE_CHARS);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // Parses straight into the member record; the error code is not used, only whether parsing
        // succeeded.
        const bool readable =
            m_type == ACCOUNT_TEMPLATE_TYPE_SKILL
                ? AccountCliTemplateCodeToSkill(code.c_str(), &m_skill, &error) != 0
                : AccountCliTemplateCodeToEquip(code.c_str(), &m_equip, &error) != 0;
        // Comes before UpdateSummary because it empties the records after a failed parse, so the
        // summary shows a blank template and not leftovers.
        Buttons(readable);
        m_valid = true;
        UpdateSummary();
    }
    bool CanApply() const {
        // The target is the controlled character even when the template was taken from a hero.
        const uint32_t own = CharCliAgentGetControlled();
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            return TemplatesEquipmentCanApply(own, m_equip, nullptr, nullptr);
        // Skills are also held back while the party has list entries; equipment has no such
        // condition.
        return TemplatesSkillsCanApply(own, m_skill, nullptr) && !PartyCliHasListEntries();
    }
    void Buttons(bool readable) {
        // A chat link carries a name, so posting needs one; saving does not, as this dialog passes
        // no name on.
        const bool named = CtlEditGetTextLength(Child(TEMPLATES_CODE_NAME)) != 0;
        FrameEnable(Child(TEMPLATES_CODE_APPLY), readable && CanApply());
        FrameEnable(Child(TEMPLATES_CODE_SAVE), readable);
        FrameEnable(Child(TEMPLATES_CODE_CHAT), readable && named);
        if (!readable) {
            m_skill = {};
            m_equip = {};
        }
    }
    void UpdateSummary() {
        // The agent is kept after the code is edited, so the heading goes on naming the character
        // the dialog was opened for.
        if (m_agent) {
            const uint32_t text =
                m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEXT_HEADING_EQUIP : TEXT_HEADING_SKILL;
            Send(TEMPLATES_CODE_SUMMARY, TEMPLATES_SUMMARY_MSG_HEADING,
                 TextEncodeParams(text, TEXT_PARAM_CODED1, m_agentName.c_str(), 0u));
        }
        // Still waiting for equipment: a stored id of 0 stands for no template.
        if (!m_valid)
            Send(TEMPLATES_CODE_SUMMARY, TEMPLATES_SUMMARY_MSG_STORED, nullptr);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            Send(TEMPLATES_CODE_SUMMARY, TEMPLATES_SUMMARY_MSG_SKILL, &m_skill);
        else
            Send(TEMPLATES_CODE_SUMMARY, TEMPLATES_SUMMARY_MSG_EQUIP, &m_equip);
        // A different record can change the summary's size, so the layout is redone as well as the
        // drawing.
        FrameInvalidateLayout(m_frameId);
        FrameInvalidate(m_frameId);
    }
    // The result is ignored: by the header, a refused template sends nothing, which covers a state
    // that changed after the button was enabled.
    void Apply() {
        const uint32_t own = CharCliAgentGetControlled();
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSkillsApply(own, m_skill);
        else
            TemplatesEquipmentApply(own, m_equip);
    }
    void Save() {
        TemplatesSaveRequest request = {};
        request.type = m_type;
        // Without an agent the receiver reads the record, so what is saved is the code as edited
        // here and not the agent's current build.
        request.agent = 0;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            request.record.skill = m_skill;
        else
            request.record.equip = m_equip;
        // The request lives on this stack, so a receiver has to copy what it needs during the
        // broadcast.
        FrameBroadcastMsg(TEMPLATES_REQUEST_SAVE, &request, nullptr);
    }
    void PostToChat() {
        const std::u16string name = BoxText(TEMPLATES_CODE_NAME, ACCOUNT_TEMPLATE_NAME_CHARS);
        // The code is encoded anew from the record, not copied from the box. The link's text is
        // valid only until this call returns.
        const std::u16string link = TemplatesFormatChatLink(name.c_str(), Code().c_str());
        FrameBroadcastMsg(TEMPLATES_EVENT_CHAT_INPUT, link.c_str(), nullptr);
    }

    // Only the record matching m_type is filled; the other stays zeroed.
    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
    // Coded text, inserted into the heading and the suggested name; empty without an agent.
    std::u16string m_agentName;
    uint32_t m_agent = 0;
    uint32_t m_type = TEMPLATES_TYPE_NONE;
    // True once there is a record to show, not that the code was readable: a failed parse also
    // sets it, with emptied records. False only while equipment is awaited.
    bool m_valid = false;
};

} // namespace

// Serves both template types. The two registered messages are handled here, and everything else,
// including messages that come while there is no instance, goes to the general instance procedure.
uint32_t TempltCodeEquip(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (CodeDialog* dialog = TemplatesInstance<CodeDialog>(hdr)) {
        switch (hdr->msgId) {
        case ITEM_EVENT_EQUIP_SPEC:
            // An event without an inventory number is dropped but still counts as handled.
            if (arg)
                dialog->OnEquipSpec(*static_cast<const uint32_t*>(arg));
            return 0;
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            dialog->OnPartyLock();
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<CodeDialog>(hdr, arg, out);
}
