// The guild tabard page: the guild's leader designs the cape on a model of the own character
// with the three pickers and buys it. A player without a guild sees a help text; the page
// rebuilds itself when the player joins or leaves a guild.
#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constguild.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Child codes of the page. GT_HELP and GT_BTN_CANCEL are used in both modes, so one set of
// children has to be destroyed before the other is built.
enum : uint32_t {
    GT_HELP = 0,
    GT_DOLL = 1,
    GT_COLOR = 2,
    GT_EMBLEM = 3,
    GT_PATTERN = 4,
    GT_BTN_ZOOM = 5,
    GT_BTN_ACCEPT = 6,
    GT_BTN_RANDOM = 7,
    GT_BTN_CANCEL = 8,
    GT_GOLD = 9,
    GT_DIALOG = 10,
};
enum : uint32_t {
    TEXT_RANDOM = 34,
    TEXT_ACCEPT = 35,
    GUILD_TABARD_TEXT_EXIT = 967,
    TEXT_DESIGN_HELP = 1027,
    TEXT_NO_GUILD = 1037,
};
enum : uint32_t {
    GUILD_TABARD_MODE_UNINITIALIZED = 0,
    MODE_NO_GUILD = 1,
    MODE_DESIGN = 2,
};
// Messages the doll frame takes: whom to show, which cape to wear and which view to use.
constexpr uint32_t DOLL_AGENT = 84;
constexpr uint32_t DOLL_CAPE = 89;
constexpr uint32_t DOLL_VIEW = 90;
constexpr uint32_t VIEW_NEAR = 6;
constexpr uint32_t VIEW_FAR = 1;
constexpr uint32_t ZOOM_ART = 8;
// The lowest rank that may buy; the test is "at least", so a higher one passes too.
constexpr uint32_t LEADER_RANK = 5;
// Registered when the design mode is built and unregistered from the same list when it ends, so an
// event added here is covered on both sides.
constexpr uint32_t DESIGN_EVENTS[] = {UI_MSG_CHAR_VENDOR_RESULT, UI_MSG_CHAR_VENDOR_CLOSE,
                                      ITEM_EVENT_GOLD, UI_MSG_GUILD_RANK, UI_MSG_GUILD_LEFT};
constexpr uint32_t PICKERS[] = {GT_COLOR, GT_EMBLEM, GT_PATTERN};

// m_design is the centre of the page: the pickers write their choices into it, Dress shows it on
// the doll, UpdateButton compares it with the guild's cape and the accept button sends it.
class CVnGuildTabardPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    uint32_t m_price = 0;
    uint32_t m_mode = GUILD_TABARD_MODE_UNINITIALIZED;
    // The cape as it would be bought, in the word order that VnGuildCapeIsValid checks.
    uint32_t m_design[VN_CAPE_WORDS] = {};
    // True while the next click on the zoom button asks for the near view.
    bool m_viewToggle = true;

protected:
    void UpdateButton() override;

private:
    void BuildNoGuild();
    void BuildDesign();
    void Randomize();
    void Dress() const;
};

void CVnGuildTabardPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_GUILD_TABARD,
              "tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD");
    m_service = CHAR_TRANSACTION_GUILD_TABARD;
    m_dialogCode = GT_DIALOG;
    m_button = GT_BTN_ACCEPT;
    // Set before building, because BuildDesign displays the price and checks the gold against it.
    m_price = service->value;
    if (GuildCliGetOwnGuildId())
        BuildDesign();
    else
        BuildNoGuild();
}

void CVnGuildTabardPage::BuildNoGuild() {
    m_mode = MODE_NO_GUILD;
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_NO_GUILD))};
    FrameCreate(m_frameId, 0x40000, GT_HELP, CtlTextProc, reinterpret_cast<uintptr_t>(help),
                u"TxtHelp");
    FrameCreate(m_frameId, 0x220000, GT_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(GUILD_TABARD_TEXT_EXIT)), u"BtnCancel");
    // Joining a guild is the only event this mode waits for.
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_JOINED);
    FrameApplyForm(m_frameId, u"VnGuildTabard-Empty");
}

// Builds the doll and the pickers before the design is filled, since Randomize and Dress work
// through these children.
void CVnGuildTabardPage::BuildDesign() {
    m_mode = MODE_DESIGN;
    for (uint32_t event : DESIGN_EVENTS)
        FrameRegisterMsg(m_frameId, event);
    const uint32_t* cape = GuildCliGetGuildCape(0);
    // The cape comes from the server: one the pickers cannot show starts a new design.
    const uint32_t* start = cape && VnGuildCapeIsValid(cape) ? cape : nullptr;
    // Logged only when there is a cape and it was rejected; a guild without one is an ordinary
    // case.
    if (cape && !start)
        LogMsgA(2, "Tabard page: the guild's cape has a word out of range; a new design starts");
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_DESIGN_HELP))};
    if (const uint32_t text = FrameCreate(m_frameId, 0x40000, GT_HELP, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(help), u"TxtHelp"))
        FrameSetTextStyle(text, 8);
    // The doll is optional. Without it the design can still be made and bought, and Dress does
    // nothing.
    if (VnGetGameProcs().doll)
        if (const uint32_t doll =
                FrameCreate(m_frameId, 0, GT_DOLL, VnGetGameProcs().doll, 0, u"Doll")) {
            FrameSetDepth(doll, -1);
            FrameSendMsg(doll, DOLL_AGENT, Value(CharCliAgentGetControlled()), nullptr);
            const uint32_t view[2] = {VIEW_FAR, 0};
            FrameSendMsg(doll, DOLL_VIEW, view, nullptr);
        }
    if (const uint32_t zoom =
            FrameCreate(m_frameId, 0x20000, GT_BTN_ZOOM, UiCtlBtnProc, 0, u"BtnZoom"))
        FrameAddClass(zoom, VnArrowButtonArtProc, ZOOM_ART);
    // The three pickers start from the same words, or from 0 when there is no usable cape.
    const auto param = reinterpret_cast<uintptr_t>(start);
    FrameCreate(m_frameId, 0, GT_COLOR, VnGuildTabardColorProc, param, u"ColorPicker");
    FrameCreate(m_frameId, 0, GT_PATTERN, VnGuildTabardPatternProc, param, u"PatternPicker");
    FrameCreate(m_frameId, 0, GT_EMBLEM, VnGuildTabardEmblemProc, param, u"EmblemPicker");
    if (VnGetGameProcs().gold)
        if (const uint32_t gold =
                FrameCreate(m_frameId, 0x20000, GT_GOLD, VnGetGameProcs().gold, 0, u"Gold"))
            FrameSendMsg(gold, FRAME_MSG_EX, Value(m_price), nullptr);
    FrameCreate(m_frameId, 0x20000, GT_BTN_ACCEPT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_ACCEPT)), u"BtnAccept");
    FrameCreate(m_frameId, 0x20000, GT_BTN_RANDOM, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_RANDOM)), u"BtnRandom");
    FrameCreate(m_frameId, 0x20000, GT_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(GUILD_TABARD_TEXT_EXIT)), u"BtnCancel");
    // A usable cape is copied, so the buffer agrees with what the pickers were given. It then
    // equals the guild's cape, and the accept button stays off until something changes. Otherwise
    // the pickers roll a design and fill the buffer.
    if (start) {
        std::memcpy(m_design, start, sizeof m_design);
        Dress();
    } else {
        Randomize();
    }
    UpdateButton();
    FrameApplyForm(m_frameId, u"VnGuildTabard-Full");
}

void CVnGuildTabardPage::Dress() const {
    if (const uint32_t doll = Child(GT_DOLL))
        FrameSendMsg(doll, DOLL_CAPE, m_design, nullptr);
}

// Two passes: first the pickers roll, then they write, so m_design is filled after the last of
// them has settled.
void CVnGuildTabardPage::Randomize() {
    for (uint32_t code : PICKERS)
        if (const uint32_t picker = Child(code))
            FrameSendMsg(picker, VN_TABARD_PICKER_MSG_RANDOM, nullptr, nullptr);
    for (uint32_t code : PICKERS)
        if (const uint32_t picker = Child(code))
            FrameSendMsg(picker, VN_TABARD_PICKER_MSG_WRITE, nullptr, m_design);
    Dress();
    UpdateButton();
}

void CVnGuildTabardPage::UpdateButton() {
    // The help mode has no accept button to set.
    if (m_mode != MODE_DESIGN)
        return;
    const uint32_t* cape = GuildCliGetGuildCape(0);
    // The guild's own words decide, even when the pickers could not show them.
    const bool differs = !cape || std::memcmp(cape, m_design, sizeof m_design) != 0;
    // Off while a purchase is pending, and for a design the guild already has. Example: rank 5
    // with gold equal to the price may buy a changed design; rank 4 may not, whatever the gold.
    Enable(GT_BTN_ACCEPT, !Issued() && GuildCliGetOwnGuildId() && ItemCliGetGold() >= m_price &&
                              GuildCliGetOwnRank() >= LEADER_RANK && differs);
}

bool CVnGuildTabardPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case UI_MSG_GUILD_JOINED:
        if (m_mode == MODE_NO_GUILD) {
            // The help text and exit button go before BuildDesign creates children with the same
            // codes.
            FrameDestroyChildren(m_frameId);
            FrameUnregisterMsg(m_frameId, UI_MSG_GUILD_JOINED);
            m_mode = GUILD_TABARD_MODE_UNINITIALIZED;
            BuildDesign();
        }
        return true;
    case UI_MSG_GUILD_LEFT:
        if (m_mode == MODE_DESIGN) {
            FrameDestroyChildren(m_frameId);
            for (uint32_t event : DESIGN_EVENTS)
                FrameUnregisterMsg(m_frameId, event);
            m_mode = GUILD_TABARD_MODE_UNINITIALIZED;
            // Any pending purchase is forgotten with the guild. If the flag stayed set, a design
            // page built after joining another guild would keep its accept button off.
            m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
            BuildNoGuild();
        }
        return true;
    case UI_MSG_GUILD_RANK:
    case ITEM_EVENT_GOLD:
        UpdateButton();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT:
        // Skips answers without data, for another service or with no purchase pending.
        if (!words || words[0] != m_service || !Issued())
            return true;
        // Must be cleared before UpdateButton, which keeps the button off as long as Issued()
        // holds.
        m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
        UpdateButton();
        ShowError(VnTransactionErrorText(m_service, words[1]));
        return true;
    case UI_MSG_CHAR_VENDOR_CLOSE:
        if (!words || words[0] != m_service || !Issued())
            return true;
        m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
        FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

// Two kinds of notification pass: a button's click and a picker's change. The child code then
// decides what happens.
void CVnGuildTabardPage::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->notifyId != CTL_BTN_NOTIFY_CLICK && msg->notifyId != VN_TABARD_PICKER_NOTIFY_CHANGED)
        return;
    switch (msg->childCode) {
    case GT_BTN_ZOOM:
        if (const uint32_t doll = Child(GT_DOLL)) {
            // The first click asks for VIEW_NEAR, the second for VIEW_FAR again, and so on in
            // turn.
            const uint32_t view[2] = {m_viewToggle ? VIEW_NEAR : VIEW_FAR, 0};
            FrameSendMsg(doll, DOLL_VIEW, view, nullptr);
        }
        m_viewToggle = !m_viewToggle;
        return;
    case GT_BTN_ACCEPT:
        // Stops a second request while one is pending, as well as a click reported by a disabled
        // button.
        if (Issued() || !FrameIsEnabled(msg->frameId))
            return;
        CharCliSendGuildTabard(m_price, m_design);
        Issue();
        return;
    case GT_BTN_RANDOM:
        Randomize();
        return;
    case GT_BTN_CANCEL:
        FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    // Only the picker that changed is asked to write; the doll and the accept button then follow
    // the new design.
    case GT_COLOR:
    case GT_EMBLEM:
    case GT_PATTERN:
        FrameSendMsg(Child(msg->childCode), VN_TABARD_PICKER_MSG_WRITE, nullptr, m_design);
        Dress();
        UpdateButton();
        return;
    default:
        return;
    }
}

} // namespace

// Checks the six words before they reach the pickers. Null is invalid, and the limits are
// exclusive: a packed colour of 255 passes and 256 fails, and an emblem index must be below the
// count of valid emblems. The words are unsigned, so no lower bound is needed.
bool VnGuildCapeIsValid(const uint32_t* cape) {
    constexpr uint32_t PACKED_COLORS = 256;
    return cape && cape[0] < PACKED_COLORS && cape[1] < PACKED_COLORS && cape[2] < PACKED_COLORS &&
           cape[3] < ConstGuildGetPatternGroupCount() &&
           cape[4] < ConstGuildGetPatternsPerGroup() && cape[5] < ConstGuildGetValidEmblemCount();
}

// Needs a VnTabDesc of the guild tabard kind as the create parameter, which OnCreate asserts.
uint32_t VnGuildTabardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildTabardPage>(hdr, arg, out);
}
