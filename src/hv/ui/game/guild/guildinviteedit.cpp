// The invite box: a name, the invitation's cost in gold and a button. The gold check is a
// hint; the guild client and the server decide.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctledit.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t EDIT_STYLE = 0x92E000;
constexpr uint32_t GOLD_STYLE = 0x21000;
constexpr uint32_t INVITE_EDIT_CONFIRM_STYLE = 0x254030;
constexpr uint32_t TEXT_BUTTON = 8; // {7: "+"}
constexpr float BUTTON_EXTRA_WIDTH = 16;
constexpr uint32_t GOLD_MSG_AMOUNT = 70;

struct InviteDef {
    uint32_t type;
    uint32_t cost;
    uint32_t noGoldText;
    uint32_t nameChars;
    uint32_t hintText;
    uint32_t transaction;
    uint32_t confirmText;
};

// Def() indexes this table by the invite type itself, so a row's place must equal its first
// number; moving a row would charge and send the wrong kind of invitation.
constexpr InviteDef s_inviteDef[GUILD_INVITE_TYPES] = {
    {0, 1000, 28231, 32, GUILD_TEXT_NONE, TRANSACTION_INVITE_ALLIANCE, 523},
    {1, 100, 28232, 20, GUILD_TEXT_NONE, TRANSACTION_INVITE_GUEST, 524},
    {2, 100, 28233, 20, GUILD_TEXT_NONE, TRANSACTION_INVITE_MEMBER, 525},
};

// Starts zeroed, so a box created before GuildInstallGameProcs has run finds no gold procedure and
// gets no gold child.
GuildGameProcs s_procs = {};

// Typing drives the button, and a click or Enter leads to Clicked. That checks the gold and either
// shows an error, asks for confirmation or sends at once. A confirmation's answer comes back
// through OnChildNotify to Send. Nothing is stored between these steps except the type: the name
// is read from the edit again when needed.
class GuildInviteEdit : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The creation parameter is the type as a number, not a pointer. It has to be stored
        // before Def() is called, because the initial m_type fails the assertion there.
        m_type = uint32_t(msg->createParam);
        const InviteDef& def = Def();
        const std::u16string label = TextEncodeParams(TEXT_BUTTON, TEXT_PARAM_STR1, u"+", 0);
        const uint32_t button =
            FrameCreate(m_frameId, 0, GUILD_INVEDIT_BUTTON, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(label.c_str()), u"BtnInvite");
        // The field is empty at first, so the button starts disabled; the edit's change
        // notification enables it.
        FrameEnable(button, 0);
        const uint32_t edit = FrameCreate(m_frameId, EDIT_STYLE, GUILD_INVEDIT_EDIT,
                                          GmCtlEditFocusReleaseProc, 0, u"EditInvite");
        CtlEditSetMaxChars(edit, def.nameChars);
        if (def.hintText != GUILD_TEXT_NONE)
            CtlEditSetHint(edit, TextEncode(def.hintText));
        // The gold child is optional. OnLayout tests for it and gives its room to the edit when it
        // is absent.
        if (def.cost && s_procs.gold) {
            const uint32_t gold =
                FrameCreate(m_frameId, GOLD_STYLE, GUILD_INVEDIT_GOLD, s_procs.gold, 0, u"Gold");
            FrameSendMsg(gold, GOLD_MSG_AMOUNT, reinterpret_cast<const void*>(uintptr_t(def.cost)),
                         nullptr);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameApplyForm(m_frameId, def.cost ? u"GuildInviteEdit" : u"GuildInviteEdit-NoGold");
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_INVEDIT_EDIT) {
            // The button follows the text length in both directions, so deleting the last
            // character disables it again. Enter is passed on as a button click instead of calling
            // Clicked directly.
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(GUILD_INVEDIT_BUTTON),
                            CtlEditGetTextLength(Child(GUILD_INVEDIT_EDIT)) > 0);
            else if (msg->notifyId == CTL_EDIT_NOTIFY_ENTER)
                FrameSendMsg(Child(GUILD_INVEDIT_BUTTON), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (msg->childCode == GUILD_INVEDIT_BUTTON &&
                   msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            Clicked();
        } else if (msg->childCode == GUILD_INVEDIT_CONFIRM &&
                   msg->notifyId == DLG_MSG_NOTIFY_BTN6) {
            Send();
        }
    }
    // Places the children from right to left, shrinking margins.x2 as it goes. With a width of
    // 300, a button measuring 40 and gold measuring 50, the button starts at 244 and is 56 wide,
    // the gold starts at 194, and the edit gets the remaining 194.
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t button = Child(GUILD_INVEDIT_BUTTON)) {
            const FramePoint size = FrameMeasure(button, {msg->clientWidth, msg->clientHeight});
            FrameSetRect(button, {margins.x2 - size.x - BUTTON_EXTRA_WIDTH, 0},
                         {size.x + BUTTON_EXTRA_WIDTH, msg->clientHeight});
            margins.x2 -= size.x + BUTTON_EXTRA_WIDTH;
        }
        if (const uint32_t gold = Child(GUILD_INVEDIT_GOLD)) {
            const FramePoint size = FrameMeasure(gold, {msg->clientWidth, msg->clientHeight});
            FrameSetRect(gold, {margins.x2 - size.x, 0}, {size.x, msg->clientHeight});
            margins.x2 -= size.x;
        }
        // In a very narrow box the button and gold can take more than the width, so the edit's
        // width is held at zero instead of going negative.
        if (const uint32_t edit = Child(GUILD_INVEDIT_EDIT))
            FrameSetRect(edit, {0, 0}, {std::max(0.0f, margins.x2), msg->clientHeight});
    }

private:
    const InviteDef& Def() const {
        ASSERTMSG(m_type < GUILD_INVITE_TYPES, "(unsigned)inviteType < arrsize(s_inviteDef)");
        return s_inviteDef[m_type];
    }
    std::u16string Name() const {
        // The buffer is zeroed and has one place beyond GUILD_NAME_CHARS for the terminator. A
        // row's nameChars must not exceed what fits here.
        char16_t name[GUILD_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(GUILD_INVEDIT_EDIT), Def().nameChars, name);
        return name;
    }
    void Clicked() {
        // An error or confirmation left from an earlier click is removed first, so the new one can
        // take the same child code and an old question cannot be answered after a new click.
        for (uint32_t code : {GUILD_INVEDIT_ERROR, GUILD_INVEDIT_CONFIRM}) {
            if (const uint32_t child = Child(code))
                FrameDestroy(child);
        }
        const InviteDef& def = Def();
        const uint32_t gold = ItemCliGetGold();
        const std::u16string name = UiMarkupLiteral(Name().c_str());
        // The comparison must come before the subtraction, which is unsigned and would wrap. With
        // 60 gold and a cost of 100, the text reports 40 missing.
        if (gold < def.cost) {
            const std::u16string missing = ItemCliFormatGold(def.cost - gold, 0);
            UiErrorShowText(m_frameId, GUILD_INVEDIT_ERROR,
                            TextEncodeParams(def.noGoldText, TEXT_PARAM_CODED1, missing.c_str(),
                                             TEXT_PARAM_STR1 + 1, name.c_str(), 0),
                            false, false);
            return;
        }
        if (!def.cost || def.confirmText == GUILD_TEXT_NONE) {
            Send();
            return;
        }
        const std::u16string cost = ItemCliFormatGold(def.cost, 0);
        const std::u16string body = TextEncodeParams(
            def.confirmText, TEXT_PARAM_CODED1, cost.c_str(), TEXT_PARAM_STR1 + 1, name.c_str(), 0);
        GuildConfirmCreate(m_frameId, INVITE_EDIT_CONFIRM_STYLE, GUILD_INVEDIT_CONFIRM,
                           body.c_str());
    }
    // Takes the name from the edit without the markup treatment that Clicked applies for display.
    void Send() {
        const std::u16string name = Name();
        // The name goes in twice, as the transaction's parameter and as its text. Both point into
        // the local string, which therefore has to outlive this call.
        GuildTransactionBegin(Def().transaction, reinterpret_cast<uintptr_t>(name.c_str()),
                              name.c_str());
        // The box is emptied after the transaction has begun, and the button is disabled here
        // directly, without relying on a change notification from the edit.
        CtlEditSetText(Child(GUILD_INVEDIT_EDIT), u"");
        FrameEnable(Child(GUILD_INVEDIT_BUTTON), 0);
    }

    // Starts one past the last valid type, so using Def() before OnCreate trips the assertion.
    uint32_t m_type = GUILD_INVITE_TYPES;
};

} // namespace

// Copies the table, so the caller need not keep its own. Null resets it to no procedures; boxes
// that already exist are not rebuilt.
void GuildInstallGameProcs(const GuildGameProcs* procs) {
    s_procs = procs ? *procs : GuildGameProcs{};
}

uint32_t GuildInviteEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<GuildInviteEdit>(hdr, arg, out);
}
