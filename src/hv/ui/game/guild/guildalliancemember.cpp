// One guild of the alliance page: its name and tag, faction points, the date it joined or was
// invited, and its cape.
#include <algorithm>
#include <string>

#include "base/os/win32/ostime.h"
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
#include "hv/ui/uitabard.h"

namespace {

// No child id is stored; OnLayout, OnMeasure, Look and Refresh find each child again through
// FrameGetChild with these codes, so creation and lookup must use the same ones.
constexpr uint32_t CODE_SELECTION = 0;
constexpr uint32_t CODE_TABARD = 1;
constexpr uint32_t CODE_FACTION = 2;
constexpr uint32_t CODE_TITLE = 3;
constexpr uint32_t CODE_JOIN_DATE = 4;
constexpr int32_t SELECTION_DEPTH = -1;
constexpr uint32_t ALLIANCE_MEMBER_TITLE_TEXT_STYLE = 7;
constexpr uint32_t TEXT_FACTION = 34456; // {1: points}
constexpr uint32_t TEXT_INVITED = 31678; // {10: date}
constexpr uint32_t TEXT_JOINED = 566;    // {10: date}
constexpr uint32_t TEXT_TITLE = 510;     // {7: name, 8: tag}
// GuildAllianceMemberProc catches these three itself, so UiCtlInstanceProc does not see them. Only
// MSG_FILL reads its argument, a GuildCliAllianceEntry.
constexpr uint32_t MSG_NORMAL = 70;
constexpr uint32_t MSG_SELECTED = 71;
constexpr uint32_t MSG_FILL = 72;
constexpr float TABARD_SIZE = 32;
constexpr uint32_t ALLIANCE_MEMBER_TEXT_FLAGS = 16; // every line is drawn with a shadow

uint32_t MakeText(uint32_t parent, uint32_t code, uint32_t textStyle, const char16_t* name) {
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextProc, 0, name);
    FrameSetTextStyle(text, textStyle);
    FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                 reinterpret_cast<const void*>(uintptr_t(ALLIANCE_MEMBER_TEXT_FLAGS)), nullptr);
    return text;
}

// Keeps just the guild id, kind and date; points, name, tag and cape are fetched from the guild
// client on each Refresh. An entry comes in through Fill, at creation or by MSG_FILL, and later
// guild info messages come in through Updated. Both paths end in Refresh, which writes the child
// frames and asks for a new layout.
class GuildAllianceMember : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const uint32_t selection =
            FrameCreate(m_frameId, 0, CODE_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        FrameSetDepth(selection, SELECTION_DEPTH);
        const uint32_t tabard = FrameCreate(m_frameId, 0, CODE_TABARD, UiTabardView, 0, u"Tabard");
        // Hidden until Refresh finds a cape, so that OnLayout reserves no column for it before
        // then.
        FrameShow(tabard, 0);
        MakeText(m_frameId, CODE_FACTION, SMALL_TEXT_STYLE, u"TxtFaction");
        const uint32_t title =
            MakeText(m_frameId, CODE_TITLE, ALLIANCE_MEMBER_TITLE_TEXT_STYLE, u"TxtTitle");
        CtlTextSetColor(title, &COLOR_NORMAL);
        MakeText(m_frameId, CODE_JOIN_DATE, SMALL_TEXT_STYLE, u"TxtJoinDate");
        FrameApplyForm(m_frameId, u"GuildAllianceMember");
        // This has to follow the creation of the children, because Fill ends in Refresh, which
        // writes to them. With a zero createParam the texts stay unset until MSG_FILL arrives.
        if (const auto* entry = reinterpret_cast<const GuildCliAllianceEntry*>(msg->createParam))
            Fill(*entry);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_INFO_FULL);
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_INFO);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        // The numbers match ENTRY_NOTIFY_PRESSED (7) and ENTRY_NOTIFY_DOUBLE (8) in
        // guildcategorylist.cpp, where GuildCategory passes an 8 on as an activation. Change both
        // sides together.
        FrameNotify(m_frameId, msg->doubleClick ? 8 : 7, 0, 0);
    }
    void OnMouseHover(uint32_t hover) override {
        if (const uint32_t selection = FrameGetChild(m_frameId, CODE_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                         reinterpret_cast<const void*>(uintptr_t(hover)), nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (const uint32_t selection = FrameGetChild(m_frameId, CODE_SELECTION))
            FrameSetRect(selection, {0, 0}, {msg->clientWidth, msg->clientHeight});
        float left = 0;
        const uint32_t tabard = FrameGetChild(m_frameId, CODE_TABARD);
        if (tabard && FrameIsShown(tabard)) {
            // The height is twice the width, capped by the row: a client height of 40 gives 32 x
            // 40, and from 64 upwards it stays 32 x 64.
            FrameSetRect(tabard, {0, 0},
                         {TABARD_SIZE, std::min(TABARD_SIZE * 2, msg->clientHeight)});
            left = TABARD_SIZE;
        }
        // Each placed text takes its height off the top of these margins, so the order of the
        // codes is the order on screen: title, faction, date. They start at x = 32 beside a shown
        // tabard, otherwise at 0.
        FrameRectF margins = {left, 0, msg->clientWidth, msg->clientHeight};
        for (uint32_t code : {CODE_TITLE, CODE_FACTION, CODE_JOIN_DATE}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (child && FrameIsShown(child))
                FramePlaceInMargins(child,
                                    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                        FRAME_MARGINS_TAKE_HEIGHT,
                                    &margins, nullptr);
        }
    }
    // The row is as high as its shown texts together. The tabard does not count, which is why
    // OnLayout has to cap its height.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float height = 0;
        for (uint32_t code : {CODE_TITLE, CODE_FACTION, CODE_JOIN_DATE}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (child && FrameIsShown(child))
                height += FrameMeasure(child, {msg->availWidth, msg->availHeight}).y;
        }
        *msg->desired = {msg->availWidth, height};
    }

    void Fill(const GuildCliAllianceEntry& entry) {
        m_guildId = entry.guildId;
        m_kind = entry.kind;
        m_date = entry.value;
        Refresh();
    }
    // The row hears of changes to other guilds too; the id test spares it a needless refresh and
    // layout.
    void Updated(uint32_t guildId) {
        if (guildId == m_guildId)
            Refresh();
    }
    // The state goes straight to the children and is not stored. Refresh touches neither the title
    // colour nor the highlight, so a selected row stays selected through an update.
    void Look(bool selected) {
        const uint32_t color = selected ? COLOR_SELECTED : COLOR_NORMAL;
        if (const uint32_t title = FrameGetChild(m_frameId, CODE_TITLE))
            CtlTextSetColor(title, &color);
        if (const uint32_t selection = FrameGetChild(m_frameId, CODE_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_ACTIVE,
                         reinterpret_cast<const void*>(uintptr_t(selected)), nullptr);
    }

private:
    void Refresh() {
        // Points start at 0, which is what the row shows if the call writes nothing. The faction
        // itself is not displayed.
        uint32_t faction = GUILD_NO_FACTION, points = 0;
        GuildCliGetGuildFaction(m_guildId, &faction, &points);
        CtlTextSetText(FrameGetChild(m_frameId, CODE_FACTION),
                       TextEncodeParams(TEXT_FACTION, TEXT_PARAM_NUM1, points, 0));
        const uint32_t date = FrameGetChild(m_frameId, CODE_JOIN_DATE);
        // A date of 0 means there is none: the text is left alone and its frame hidden below, and
        // both measuring and layout skip hidden lines, so the row gets shorter.
        if (m_date) {
            const std::u16string when =
                ConstTimeEncodeDateNumeric(OsTimePackedToFileTime(m_date), true);
            // Kind 1 is an invitation; every other kind reads as joined.
            CtlTextSetText(date, TextEncodeParams(m_kind == 1 ? TEXT_INVITED : TEXT_JOINED,
                                                  TEXT_PARAM_CODED1, when.c_str(), 0));
        }
        FrameShow(date, m_date != 0);
        const uint32_t tabard = FrameGetChild(m_frameId, CODE_TABARD);
        const uint32_t* cape = GuildCliGetGuildCape(m_guildId);
        // Without a cape the tabard keeps its last content but is hidden, and OnLayout gives the
        // texts the full width.
        if (cape) {
            const UiTabardShow show = {0, cape};
            FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
        // A guild the client has no name for shows an empty title.
        const char16_t* name = GuildCliGetGuildName(m_guildId);
        const char16_t* tag = GuildCliGetGuildTag(m_guildId);
        // These must stay named locals: TextEncodeParams receives bare pointers into them, which
        // have to remain valid for the whole call.
        const std::u16string quotedName = UiMarkupLiteral(name ? name : u"");
        const std::u16string quotedTag = UiMarkupLiteral(tag ? tag : u"");
        CtlTextSetText(FrameGetChild(m_frameId, CODE_TITLE),
                       TextEncodeParams(TEXT_TITLE, TEXT_PARAM_STR1, quotedName.c_str(),
                                        TEXT_PARAM_STR1 + 1, quotedTag.c_str(), 0));
        // Showing or hiding the date or the tabard changes where the texts belong; without this
        // they would keep their old places.
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_guildId = 0;
    uint32_t m_kind = 0;
    // Packed time as OsTimePackedToFileTime takes it; 0 for no date.
    uint32_t m_date = 0;
};

} // namespace

uint32_t GuildAllianceMemberProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // May be null, so each case tests it before use.
    GuildAllianceMember* entry = GuildInstance<GuildAllianceMember>(hdr);
    switch (hdr->msgId) {
    case UI_MSG_GUILD_INFO_FULL:
    case UI_MSG_GUILD_INFO: {
        // The argument is an array of pointer-sized words, the first being the id of the guild
        // that changed.
        const uintptr_t* words = static_cast<const uintptr_t*>(arg);
        if (entry && words)
            entry->Updated(uint32_t(words[0]));
        return 0;
    }
    case MSG_NORMAL:
    case MSG_SELECTED:
        if (entry)
            entry->Look(hdr->msgId == MSG_SELECTED);
        return 1;
    case MSG_FILL:
        if (entry && arg)
            entry->Fill(*static_cast<const GuildCliAllianceEntry*>(arg));
        return 1;
    default:
        return UiCtlInstanceProc<GuildAllianceMember>(hdr, arg, out);
    }
}
