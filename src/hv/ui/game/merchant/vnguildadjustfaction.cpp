// The faction donation page: a guild member gives 5000 faction points of the trader's faction
// to the guild's alliance after typing the own character name. Everything shown follows the
// character's statistics and the guild client's state as they change.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uimarkup.h"

namespace {

// Child codes of the page. They identify children in Child() and OnChildNotify; the order on
// screen comes from the code lists in OnMeasure and OnLayout, not from these numbers.
enum : uint32_t {
    GF_STATUS = 0,
    GF_INFO = 1,
    GF_BTN_DONATE = 2,
    GF_BTN_EXIT = 3,
    GF_PANEL = 4,
    GF_DIALOG = 5,
};
enum : uint32_t {
    PANEL_INTRO = 0,
    PANEL_PROMPT = 1,
    PANEL_EDIT = 2,
};
enum : uint32_t {
    GUILD_FACTION_TEXT_EXIT = 967,
    TEXT_HINT = 1009,
    TEXT_DONATE = 1010,
};
constexpr uint32_t FACTIONS = 2;
// Lies outside the valid indexes 0 and 1, so a faction that was never set fails every "< FACTIONS"
// test and never equals a real faction.
constexpr uint32_t NO_FACTION = 4;
constexpr uint32_t LEANING_NONE = 4;
// Threshold between the two "not enough points" texts in VnGuildFactionStatusText; it plays no
// part in whether a donation is allowed.
constexpr uint32_t HALF_DONATION = 2500;
// Tag passed with the name's decode request and checked in OnTextDecoded, so that other decoded
// texts are ignored.
constexpr uint32_t DECODE_NAME = 1;
constexpr float GUILD_FACTION_BUTTON_WIDTH = 120;
constexpr float PAGE_WIDTH = 272;

// The stats and text ids for one faction. stat holds the points that are donated; otherStat only
// triggers a refresh when it changes. The group from canDonate to noGuild supplies the status
// line, one text per outcome of VnGuildFactionStatusText.
struct FactionRow {
    uint32_t stat, otherStat;
    uint32_t info;
    uint32_t canDonate, leansOther, allianceLow, allianceOther, allianceHalf, noGuild;
    uint32_t intro, prompt;
};
// Indexed by faction and filled by position, so the values must keep the field order of
// FactionRow. For faction 0 that gives stat 1, otherStat 3, info 1012, canDonate 1011, and at the
// end intro 1021 and prompt 1020.
constexpr FactionRow FACTION_ROWS[FACTIONS] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

// Asserts on a faction other than 0 or 1, so the frame code tests m_faction before calling it.
const FactionRow& Row(uint32_t faction) {
    ASSERTMSG(faction < FACTIONS, "No valid case for switch variable 'faction'");
    return FACTION_ROWS[faction];
}

// Yields an empty string when the leader's guild has no name to give, so callers can always pass
// the result on as a text parameter.
std::u16string LeaderGuildName() {
    const char16_t* name = GuildCliGetGuildName(GuildCliGetAllianceLeaderGuildId());
    return UiMarkupLiteral(name ? name : u"");
}

// The confirmation panel: the intro, the prompt naming the player and the alliance leader,
// and the edit box the player types the name into.
class CVnGuildFactionConfirm : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnEnable(uint32_t enabled) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    uint32_t m_faction = NO_FACTION;
    // Holds the last result of Compare, so that OnChildNotify can tell the page about a change and
    // not about every keystroke.
    bool m_matches = false; // the edit's text equals the name

private:
    bool Compare(const char16_t* name) const;
};

void CVnGuildFactionConfirm::OnCreate(const FrameCreateMsg* msg) {
    m_faction = uint32_t(msg->createParam);
    // With an unknown faction no children are created. The other methods look each child up and
    // skip it when absent, so the panel simply stays empty.
    if (m_faction >= FACTIONS) {
        LogMsgA(2, "Faction confirmation: faction %u has no texts", m_faction);
        return;
    }
    if (const uint32_t intro =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, PANEL_INTRO,
                        CtlTextMlProc, 0, nullptr)) {
        FrameSetTextStyle(intro, 8);
        FrameSetMouseFlags(intro, 0, ~0u);
        CtlTextMlSetText(intro, TextEncode(Row(m_faction).intro));
    }
    // Created without text, because the prompt contains the player's name;
    // VN_FACTION_CONFIRM_MSG_SET_NAME fills it in later.
    if (const uint32_t prompt =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                        PANEL_PROMPT, CtlTextMlProc, 0, nullptr))
        FrameSetMouseFlags(prompt, 0, ~0u);
    if (const uint32_t edit =
            FrameCreate(m_frameId, 0x92E300, PANEL_EDIT, UiCtlEditProc, 0, nullptr)) {
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX, Value(VN_FACTION_NAME_CHARS), nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_HINT, TextEncode(TEXT_HINT), nullptr);
    }
}

// Exact, case-sensitive comparison of the edit's text with the name. A null or empty name never
// matches, so an empty edit box does not count as confirmed while the name is still being decoded.
bool CVnGuildFactionConfirm::Compare(const char16_t* name) const {
    const uint32_t edit = FrameGetChild(m_frameId, PANEL_EDIT);
    if (!edit || !name || !*name)
        return false;
    // One element more than the longest text leaves room for the terminator, and the zero fill
    // keeps the buffer a valid empty string if nothing is written to it.
    char16_t typed[VN_FACTION_NAME_CHARS + 1] = {};
    CtlEditGetText(edit, VN_FACTION_NAME_CHARS + 1, typed);
    return std::u16string(typed).substr(0, VN_FACTION_NAME_CHARS) == name;
}

bool CVnGuildFactionConfirm::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_FACTION_CONFIRM_MSG_MATCHES:
        ASSERTMSG(out, "canExecute");
        *static_cast<bool*>(out) = m_matches;
        return true;
    case VN_FACTION_CONFIRM_MSG_SET_NAME: {
        const auto* name = static_cast<const char16_t*>(arg);
        ASSERTMSG(name, "playerName");
        // Row() would assert for such a faction, and there is no prompt to fill anyway.
        if (m_faction >= FACTIONS)
            return true;
        if (const uint32_t prompt = FrameGetChild(m_frameId, PANEL_PROMPT)) {
            const std::u16string plain = UiMarkupLiteral(name);
            const std::u16string leader = LeaderGuildName();
            CtlTextMlSetText(prompt,
                             TextEncodeParams(Row(m_faction).prompt, TEXT_PARAM_STR1, plain.c_str(),
                                              TEXT_PARAM_STR1 + 1, leader.c_str(), 0u));
        }
        // Compared again because the player may have typed before the name arrived. No
        // notification goes out from here; the page asks with VN_FACTION_CONFIRM_MSG_MATCHES right
        // after setting the name.
        m_matches = Compare(name);
        return true;
    }
    default:
        return false;
    }
}

void CVnGuildFactionConfirm::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode != PANEL_EDIT)
        return;
    if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // The panel keeps no copy of the name. It sends the address of this pointer to its parent,
        // which writes the name's address into it before FrameNotify returns. Without an answer it
        // stays null and Compare yields false.
        const char16_t* name = nullptr;
        FrameNotify(m_frameId, VN_FACTION_CONFIRM_NOTIFY_NAME, reinterpret_cast<uintptr_t>(&name),
                    0);
        const bool matches = Compare(name);
        // Only a change is reported. Typing "Ab" for a name "Abc" sends nothing, the final "c"
        // sends a match of 1, and one more letter sends 0.
        if (matches != m_matches) {
            m_matches = matches;
            FrameNotify(m_frameId, VN_FACTION_CONFIRM_NOTIFY_MATCH, matches, 0);
        }
    } else if (msg->notifyId == CTL_EDIT_NOTIFY_ENTER && m_matches) {
        FrameNotify(m_frameId, VN_FACTION_CONFIRM_NOTIFY_ENTER, 0, 0);
    }
}

// Passes the panel's state on to the edit box, so the name cannot be changed while the page has
// the panel disabled.
void CVnGuildFactionConfirm::OnEnable(uint32_t enabled) {
    if (const uint32_t edit = FrameGetChild(m_frameId, PANEL_EDIT))
        FrameEnable(edit, enabled);
}

// Takes the full width offered, and half a line plus each child's height with one line of spacing.
// With a line of 16 and children of 32, 16 and 20 the height is 8 + 48 + 32 + 36 = 124.
void CVnGuildFactionConfirm::OnMeasure(const FrameMeasureMsg* msg) {
    const float line = FrameGetFontHeight(m_frameId);
    float height = line / 2;
    for (uint32_t code : {PANEL_INTRO, PANEL_PROMPT, PANEL_EDIT})
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y + line;
    *msg->desired = {msg->availWidth, height};
}

// Stacks the children downwards from the top edge; y counts up from the bottom, so each rect
// starts at top minus its height. In a height of 124 with a line of 16, children of 32, 16 and 20
// land at y 92, 60 and 24. The order must match OnMeasure. When space runs out, y is held at 0.
void CVnGuildFactionConfirm::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float line = FrameGetFontHeight(m_frameId);
    float top = msg->clientHeight;
    for (uint32_t code : {PANEL_INTRO, PANEL_PROMPT, PANEL_EDIT}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child)
            continue;
        const FramePoint size = FrameMeasure(child, {width, top});
        FrameSetRect(child, {0, std::max(0.0f, top - size.y)}, {width, size.y});
        top -= size.y + line;
    }
}

// The page proper. Refresh derives texts and visibility from the current statistics and guild
// state, and UpdateButton derives what is enabled from that state, the typed name and a pending
// transaction. Messages and notifications only change a flag or the name and then call one of
// these two, so no handler has to work out the display itself.
class CVnGuildFactionPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    void OnTextDecoded(const void* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // Empty until OnTextDecoded fills it. The confirmation panel receives a pointer to this array,
    // not a copy, when it asks for the name.
    char16_t m_playerName[VN_FACTION_NAME_CHARS] = {};
    uint32_t m_faction = NO_FACTION;
    // The page's copy of the panel's match state, updated by the MATCH notification and by the
    // query in OnTextDecoded.
    bool m_nameTyped = false;

protected:
    void UpdateButton() override;

private:
    void Refresh();
    void Donate();
};

void CVnGuildFactionPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION,
              "service.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
    m_service = CHAR_TRANSACTION_GUILD_ADJUST_FACTION;
    m_dialogCode = GF_DIALOG;
    m_button = GF_BTN_DONATE;
    m_faction = service->values[0];
    // Created before the faction is checked, so the page can be closed even when nothing else is
    // built.
    FrameCreate(m_frameId, 0x20300, GF_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(GUILD_FACTION_TEXT_EXIT)), nullptr);
    if (m_faction >= FACTIONS) {
        // The server named a faction the page has no texts for: only the way out.
        LogMsgA(2, "Faction page: faction %u is neither 0 nor 1; nothing offered", m_faction);
        return;
    }
    const std::u16string info =
        TextEncodeParams(Row(m_faction).info, TEXT_PARAM_NUM1, VN_FACTION_DONATION,
                         TEXT_PARAM_NUM1 + 1, VN_FACTION_DONATION, 0u);
    // The text control takes the address of an array holding the text pointer, unlike the buttons,
    // which take the text pointer itself.
    const uintptr_t infoParam[1] = {reinterpret_cast<uintptr_t>(info.c_str())};
    if (const uint32_t text = FrameCreate(
            m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_RIGHT,
            GF_INFO, CtlTextProc, reinterpret_cast<uintptr_t>(infoParam), nullptr))
        FrameSetTextStyle(text, 3);
    if (const uint32_t status =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, GF_STATUS,
                        CtlTextMlProc, 0, nullptr))
        FrameSetMouseFlags(status, 0, ~0u);
    // The panel gets the faction as its createParam and picks its own intro and prompt from the
    // same table row. It has to exist before the name is requested below, because OnTextDecoded
    // hands the name to it.
    if (const uint32_t panel =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, GF_PANEL,
                        VnGuildFactionConfirmProc, m_faction, nullptr))
        FrameAddClass(panel, UiCtlFrameArtProc, 4);
    if (const uint32_t donate =
            FrameCreate(m_frameId, 0x20300, GF_BTN_DONATE, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_DONATE)), nullptr))
        FrameEnable(donate, false);
    // The stored name is coded; the readable one comes back through OnTextDecoded under the
    // DECODE_NAME tag.
    if (const char16_t* coded = CharCliPlayerGetName(MissionCliGetPlayerId()))
        FrameDecodeText(m_frameId, coded, DECODE_NAME);
    else
        LogMsgA(2, "Faction page: the character's name is not known yet");
    // Sets the first state from the current values; the messages registered below keep it up to
    // date from then on.
    Refresh();
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_JOINED);
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_LEFT);
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_FACTION);
}

// Recomputes everything that depends on points, leaning, guild or alliance. It can be called
// repeatedly, since it reads the current values each time and requests a new layout only when a
// child is shown or hidden.
void CVnGuildFactionPage::Refresh() {
    if (m_faction >= FACTIONS)
        return;
    const FactionRow& row = Row(m_faction);
    bool guildCondition = false;
    // Two results with different uses: the info text needs only the guild condition, while the
    // panel also needs enough points. With 4999 points and a fitting alliance the info is shown
    // and the panel is hidden.
    const bool canDonate = VnGuildFactionCanExecute(m_faction, &guildCondition);
    if (const uint32_t info = Child(GF_INFO); info && (FrameIsShown(info) != 0) != guildCondition) {
        FrameShow(info, guildCondition);
        FrameInvalidateLayout(m_frameId);
    }
    // One parameter list serves all status texts: numbers are the alliance's points, the
    // character's points and the donation; strings are the player and the leading guild. The
    // alliance's faction is fetched along with the points but not used here.
    if (const uint32_t status = Child(GF_STATUS)) {
        uint32_t allianceFaction = 0, alliancePoints = 0;
        GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
        const std::u16string name = UiMarkupLiteral(m_playerName);
        const std::u16string leader = LeaderGuildName();
        CtlTextMlSetText(
            status, TextEncodeParams(VnGuildFactionStatusText(m_faction), TEXT_PARAM_NUM1,
                                     alliancePoints, TEXT_PARAM_NUM1 + 1, CharCliGetStat(row.stat),
                                     TEXT_PARAM_NUM1 + 2, VN_FACTION_DONATION, TEXT_PARAM_STR1,
                                     name.c_str(), TEXT_PARAM_STR1 + 1, leader.c_str(), 0u));
    }
    if (const uint32_t panel = Child(GF_PANEL); panel && (FrameIsShown(panel) != 0) != canDonate) {
        FrameShow(panel, canDonate);
        FrameInvalidateLayout(m_frameId);
    }
    UpdateButton();
}

// Being allowed to donate shows the button; enabling it also takes the typed name and no
// transaction under way. While one is pending the button therefore stays visible but disabled, and
// the panel is disabled with it.
void CVnGuildFactionPage::UpdateButton() {
    if (m_faction >= FACTIONS)
        return;
    const bool canDonate = VnGuildFactionCanExecute(m_faction, nullptr);
    Enable(GF_PANEL, canDonate && !Issued());
    Show(GF_BTN_DONATE, canDonate);
    Enable(GF_BTN_DONATE, canDonate && m_nameTyped && !Issued());
}

void CVnGuildFactionPage::Donate() {
    ASSERTMSG(!Issued(), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    // The transaction is marked and the controls are disabled before the request is sent, so a
    // second click or Enter cannot send another one while the answer is outstanding.
    Issue();
    UpdateButton();
    CharCliSendGuildFaction(0, m_faction, VN_FACTION_DONATION);
}

void CVnGuildFactionPage::OnTextDecoded(const void* msg) {
    const auto* decoded = static_cast<const CtlDecodedMsg*>(msg);
    if (!decoded || decoded->value != DECODE_NAME || !decoded->text)
        return;
    ChatCopyNameBase(m_playerName, decoded->text, VN_FACTION_NAME_CHARS);
    // The status text contains the player's name, so it is built again now that the name is known.
    Refresh();
    if (const uint32_t panel = Child(GF_PANEL)) {
        FrameSendMsg(panel, VN_FACTION_CONFIRM_MSG_SET_NAME, m_playerName, nullptr);
        // SET_NAME updates the panel's match state without notifying, so the result is fetched
        // here; otherwise a name typed early would leave the button disabled until the next
        // change.
        bool matches = false;
        FrameSendMsg(panel, VN_FACTION_CONFIRM_MSG_MATCHES, nullptr, &matches);
        m_nameTyped = matches;
    }
    UpdateButton();
}

bool CVnGuildFactionPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    // Valid as a pointer only for the vendor messages. UI_MSG_CHAR_STAT carries the stat number in
    // arg itself, so words must not be read in that case.
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case UI_MSG_CHAR_STAT: {
        const auto stat = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // For faction 0 this reacts to stats 1 and 3; changes to others leave the page alone. The
        // range test comes first because Row() asserts on an unknown faction.
        if (m_faction < FACTIONS &&
            (stat == Row(m_faction).stat || stat == Row(m_faction).otherStat))
            Refresh();
        return true;
    }
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
    case UI_MSG_GUILD_FACTION:
        Refresh();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT:
    case UI_MSG_CHAR_VENDOR_CLOSE:
        // Answers for another service, or ones that arrive with no transaction pending, are
        // ignored.
        if (!words || words[0] != m_service || !Issued())
            return true;
        // Ends the pending state for both messages, so UpdateButton can enable the controls again.
        // Only a result goes on to show a text, chosen by its second word.
        m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
        UpdateButton();
        if (msgId == UI_MSG_CHAR_VENDOR_RESULT)
            ShowError(VnTransactionErrorText(m_service, words[1]));
        return true;
    default:
        return false;
    }
}

void CVnGuildFactionPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case GF_BTN_DONATE:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Donate();
        return;
    case GF_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case GF_PANEL:
        if (msg->notifyId == VN_FACTION_CONFIRM_NOTIFY_MATCH) {
            m_nameTyped = msg->param1 != 0;
            UpdateButton();
        } else if (msg->notifyId == VN_FACTION_CONFIRM_NOTIFY_ENTER) {
            // Enter is sent to the donate button as a click, and only while that button is
            // enabled, so the conditions in UpdateButton hold for the keyboard as well.
            if (const uint32_t donate = Child(GF_BTN_DONATE); donate && FrameIsEnabled(donate))
                FrameSendMsg(donate, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (msg->notifyId == VN_FACTION_CONFIRM_NOTIFY_NAME) {
            // Here param1 is the address of the panel's local pointer. It is filled in directly,
            // which works because the panel waits inside FrameNotify.
            auto* answer = reinterpret_cast<const char16_t**>(msg->param1);
            ASSERTMSG(answer, "msg.notifyParam");
            *answer = m_playerName;
        }
        return;
    default:
        return;
    }
}

void CVnGuildFactionPage::OnMeasure(const FrameMeasureMsg* msg) {
    float height = 0;
    const float line = FrameTextStyleGetHeight(0);
    // Only the exit button is counted for the button row, because the donate button sits beside
    // it. Hidden children take no space, which is why Refresh invalidates the layout when it shows
    // or hides one.
    for (uint32_t code : {GF_STATUS, GF_INFO, GF_PANEL, GF_BTN_EXIT}) {
        const uint32_t child = Child(code);
        if (child && FrameIsShown(child))
            height += FrameMeasure(child, {PAGE_WIDTH, msg->availHeight}).y + line;
    }
    *msg->desired = {PAGE_WIDTH, height};
}

void CVnGuildFactionPage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float line = FrameTextStyleGetHeight(0);
    float top = msg->clientHeight;
    for (uint32_t code : {GF_STATUS, GF_INFO, GF_PANEL}) {
        const uint32_t child = Child(code);
        if (!child || !FrameIsShown(child))
            continue;
        const FramePoint size = FrameMeasure(child, {width, top});
        FrameSetRect(child, {0, std::max(0.0f, top - size.y)}, {width, size.y});
        // No gap follows the panel, since its own layout already leaves one and a half lines below
        // the edit box.
        top -= size.y + (code == GF_PANEL ? 0 : line);
    }
    float right = width;
    // Buttons are placed from the right edge along the bottom. At a width of 272 with both at the
    // minimum of 120, exit starts at x 152 and donate at x 32. The donate button gets its rect
    // even while hidden.
    for (uint32_t code : {GF_BTN_EXIT, GF_BTN_DONATE}) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(GUILD_FACTION_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
    }
}

} // namespace

// A donation needs a guild, a character leaning to this faction or to none, an alliance of the
// same faction, and enough points. guildCondition, which may be null, receives the result without
// the points test. The faction must be 0 or 1, as Row() asserts.
bool VnGuildFactionCanExecute(uint32_t faction, bool* guildCondition) {
    const FactionRow& row = Row(faction);
    const uint32_t leaning = CharCliGetFactionLeaning();
    // Starts at a value that matches no faction, so the comparison below fails if the call leaves
    // it untouched.
    uint32_t allianceFaction = NO_FACTION;
    GuildCliGetAllianceFaction(&allianceFaction, nullptr);
    const bool guild = GuildCliGetOwnGuildId() != 0 &&
                       (leaning == LEANING_NONE || leaning == faction) &&
                       allianceFaction == faction;
    if (guildCondition)
        *guildCondition = guild;
    return guild && CharCliGetStat(row.stat) >= VN_FACTION_DONATION;
}

// Returns the text for the first condition that fails, so the order decides what the player reads:
// a character without a guild who leans to the other faction is told about the leaning. The
// conditions are those of VnGuildFactionCanExecute and must change together with them, or the text
// would contradict the controls shown.
uint32_t VnGuildFactionStatusText(uint32_t faction) {
    const FactionRow& row = Row(faction);
    const uint32_t leaning = CharCliGetFactionLeaning();
    if (leaning != LEANING_NONE && leaning != faction)
        return row.leansOther;
    if (!GuildCliGetOwnGuildId())
        return row.noGuild;
    uint32_t allianceFaction = NO_FACTION;
    GuildCliGetAllianceFaction(&allianceFaction, nullptr);
    if (allianceFaction != faction)
        return row.allianceOther;
    const uint32_t points = CharCliGetStat(row.stat);
    if (points >= VN_FACTION_DONATION)
        return row.canDonate;
    // For faction 0, 2499 points give text 1014 and 2500 give 1016; from the full donation upwards
    // 1011 has already been returned.
    return points >= HALF_DONATION ? row.allianceHalf : row.allianceLow;
}

uint32_t VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildFactionConfirm>(hdr, arg, out);
}

// The frame's createParam must point to a VnTabDesc of kind CHAR_TRANSACTION_GUILD_ADJUST_FACTION
// whose first value is the faction; OnCreate asserts the pointer and the kind.
uint32_t VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildFactionPage>(hdr, arg, out);
}
