// One invitation row: the inviting guild, who invited and when, and for a guest invitation the
// time it has left, refreshed every 30 seconds.
#include <string>

#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t GUILD_STYLE = 0x80000;
constexpr uint32_t INVITER_STYLE = 0x80000;
constexpr uint32_t TIME_STYLE = 0x88000;
constexpr int32_t SELECT_DEPTH = -1;
constexpr uint32_t INVITATION_TEXT_TITLE = 510; // {7: name, 8: tag}
constexpr uint32_t TEXT_INVITER = 522;          // {7: inviter, 11: date}
constexpr uint32_t TEXT_HOURS = 519;            // {1: hours}
constexpr uint32_t TEXT_MINUTES = 520;          // {1: minutes}
constexpr uint32_t TIME_TIMER = 0;
constexpr float TIME_SECONDS = 30;
constexpr uint32_t NOTIFY_PRESSED = 7;
// GuildInvitationList::OnListNotify tests for the number 8 itself, so a change here has to be made
// there too.
constexpr uint32_t NOTIFY_DOUBLE = 8;
constexpr uint32_t TITLE_FLAGS = 16; // the guild's name is drawn with a shadow

// The row gets the invitation record as its create parameter but keeps only the slot, by which
// RefreshTime looks the record up again. The texts are made once in OnCreate; later only the time
// text, the title's colour and the selection frame change.
class GuildInvitation : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* invitation = reinterpret_cast<const GuildCliInvitation*>(msg->createParam);
        // Without a record the row stays bare; the later methods look each child up and skip a
        // missing one.
        if (!invitation)
            return;
        m_index = invitation->slot;
        // Kept in locals because the encoder is handed bare pointers, which have to stay valid
        // through the call.
        const std::u16string guild = UiMarkupLiteral(invitation->guildName);
        const std::u16string tag = UiMarkupLiteral(invitation->tag);
        const uint32_t title =
            GuildMakeText(m_frameId, GUILD_STYLE, GUILD_INVITATION_GUILD,
                          TextEncodeParams(INVITATION_TEXT_TITLE, TEXT_PARAM_STR1, guild.c_str(),
                                           TEXT_PARAM_STR1 + 1, tag.c_str(), 0),
                          u"TxtGuild");
        FrameSendMsg(title, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TITLE_FLAGS)), nullptr);
        const std::u16string inviter = UiMarkupLiteral(invitation->inviter);
        const std::u16string date =
            ConstTimeEncodeDateNumeric(OsTimePackedToFileTime(invitation->value1), true);
        const uint32_t from =
            GuildMakeText(m_frameId, INVITER_STYLE, GUILD_INVITATION_INVITER,
                          TextEncodeParams(TEXT_INVITER, TEXT_PARAM_STR1, inviter.c_str(),
                                           TEXT_PARAM_CODED1 + 1, date.c_str(), 0),
                          u"TxtInviter");
        FrameSetTextStyle(from, SMALL_TEXT_STYLE);
        // Only this kind gets the time text and starts the timer; for the others OnLayout and
        // OnMeasure find no such child and the row is one text shorter.
        if (invitation->kind == GUILD_INVITE_KIND_GUEST) {
            const uint32_t time = GuildMakeText(m_frameId, TIME_STYLE, GUILD_INVITATION_TIME,
                                                TextEncode(0), u"TxtTime");
            FrameSetTextStyle(time, SMALL_TEXT_STYLE);
            RefreshTime();
        }
        const uint32_t select =
            FrameCreate(m_frameId, 0, GUILD_INVITATION_SELECT, GmCtlSelectionProc, 0, u"Select");
        FrameSetDepth(select, SELECT_DEPTH);
        // Comes after the title and the selection frame are made, as Look finds both by their
        // codes.
        Look(false);
        FrameApplyForm(m_frameId, u"GuildInvitation");
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == TIME_TIMER)
            RefreshTime();
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        // Other buttons send no notice, so they neither pick a row nor accept it.
        if (msg->button != 0)
            return;
        FrameNotify(m_frameId, msg->doubleClick ? NOTIFY_DOUBLE : NOTIFY_PRESSED, 0, 0);
    }
    void OnMouseHover(uint32_t hover) override {
        if (const uint32_t select = FrameGetChild(m_frameId, GUILD_INVITATION_SELECT))
            FrameSendMsg(select, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                         reinterpret_cast<const void*>(uintptr_t(hover)), nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Each placed text takes its height off the top of margins, so the order of the codes is
        // the order on screen. The selection frame gets the whole client area and uses up none of
        // it.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t select = FrameGetChild(m_frameId, GUILD_INVITATION_SELECT))
            FrameSetRect(select, {0, 0}, {msg->clientWidth, msg->clientHeight});
        for (uint32_t code :
             {GUILD_INVITATION_GUILD, GUILD_INVITATION_INVITER, GUILD_INVITATION_TIME}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child,
                                    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                        FRAME_MARGINS_TAKE_HEIGHT,
                                    &margins, nullptr);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // Adds up the same three texts that OnLayout places, so the two code lists must stay
        // alike; the selection frame adds no height.
        FramePoint size = {msg->availWidth, 0};
        for (uint32_t code :
             {GUILD_INVITATION_GUILD, GUILD_INVITATION_INVITER, GUILD_INVITATION_TIME}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                size.y += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
        }
        *msg->desired = size;
    }

    void Look(bool selected) {
        const uint32_t color = selected ? COLOR_SELECTED : COLOR_NORMAL;
        if (const uint32_t guild = FrameGetChild(m_frameId, GUILD_INVITATION_GUILD))
            CtlTextSetColor(guild, &color);
        if (const uint32_t select = FrameGetChild(m_frameId, GUILD_INVITATION_SELECT))
            FrameSendMsg(select, GM_CTL_SELECTION_MSG_SET_ACTIVE,
                         reinterpret_cast<const void*>(uintptr_t(selected)), nullptr);
    }

private:
    void RefreshTime() {
        // Set before the returns below, so a pass that draws nothing still leaves the next one
        // due.
        FrameSetTimer(m_frameId, TIME_TIMER, TIME_SECONDS);
        const GuildCliInvitation* invitation = GuildCliGetInvitation(m_index);
        const uint32_t time = FrameGetChild(m_frameId, GUILD_INVITATION_TIME);
        if (!invitation || !time)
            return;
        const uint32_t left =
            GuildGuestMinutesLeft(invitation->value2, invitation->time, TimeGetMs());
        // Hours round up: 61 minutes left give (61 + 59) / 60 = 2 hours, 60 give 1, and 59 give 0,
        // which selects the text in minutes.
        const uint32_t hours = left >= 60 ? (left + 59) / 60 : 0;
        // An invitation that has already run out gives 0 and 0, the values the fields start with;
        // m_shown makes that first pass write its text all the same.
        if (m_shown && hours == m_hours && left == m_minutes)
            return;
        m_shown = true;
        m_hours = hours;
        m_minutes = left;
        CtlTextSetText(time, hours ? TextEncodeParams(TEXT_HOURS, TEXT_PARAM_NUM1, hours, 0)
                                   : TextEncodeParams(TEXT_MINUTES, TEXT_PARAM_NUM1, left, 0));
    }

    // Slot of the invitation in the guild client, the key for looking it up again.
    uint32_t m_index = 0;
    uint32_t m_hours = 0;
    uint32_t m_minutes = 0;
    bool m_shown = false;
};

} // namespace

uint32_t GuildInvitationProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The two look messages are answered here, with 1 even when the row has no instance; the rest
    // goes to the shared instance code.
    if (hdr->msgId == GUILD_INVITATION_MSG_NORMAL || hdr->msgId == GUILD_INVITATION_MSG_SELECTED) {
        if (GuildInvitation* row = GuildInstance<GuildInvitation>(hdr))
            row->Look(hdr->msgId == GUILD_INVITATION_MSG_SELECTED);
        return 1;
    }
    return UiCtlInstanceProc<GuildInvitation>(hdr, arg, out);
}
