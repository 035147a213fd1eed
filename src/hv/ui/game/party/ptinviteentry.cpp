// The row of an invitation either way: the other party's leader, its member count and a
// tooltip naming every member. Names come from other players: they reach the tooltip's
// marked-up lines only as literals.
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"
#include "hv/ui/uimarkup.h"

namespace {

// Shows one invitation as a row and keeps it in step with the party behind it. Messages enter
// through InviteEntryEntryProc, which hands selection notices and game events to the row object
// and passes everything but selection notices on to the shared instance procedure. Update decides
// whether the count and the tooltip are there at all, and the tooltip provider builds its text
// anew through PtInviteTooltipText each time it is asked. A click or a matching target only
// requests the selection from the parent; the row changes its look when the answer arrives in
// Selection.
constexpr uint32_t NAME_STYLE = 0x8000;
constexpr uint32_t COUNT_STYLE = CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_COUNT = 1221;
constexpr uint32_t TEXT_LINE = 1222;
constexpr uint32_t TEXT_HERO_LINE = 50540;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t INVITE_ENTRY_COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t MSG_NAME_COLOR = 71;
constexpr uint32_t PLACE_LEFT_SIDE = 10;
constexpr uint32_t PLACE_RIGHT_SIDE = 12;

// Message and Subscriptions both read this list, so an event added here is subscribed to and
// recognised at once. The payload of each must start with the party id, since Message reads its
// first word as that.
constexpr uint32_t CONTENT_EVENTS[] = {0x10000119, 0x1000011A, 0x1000011B, 0x1000011C,
                                       0x1000011D, 0x10000121, 0x10000126};

// One member's line: professions and level, then the name (a literal of the marked-up
// tooltip, or a coded name); 704 when there is no name.
std::u16string Line(uint32_t textId, uint32_t agent, const std::u16string& name, bool coded) {
    const std::u16string professions = PtGetServices().agentProfessionLevelText(agent, true);
    if (name.empty()) {
        const std::u16string none = TextEncode(PT_TEXT_NO_NAME);
        return TextEncodeParams(textId, TEXT_PARAM_CODED1, professions.c_str(),
                                TEXT_PARAM_CODED1 + 1, none.c_str(), 0);
    }
    // A plain name travels wrapped in the literal text.
    const std::u16string nested =
        coded ? name
              : std::u16string(TextEncodeParams(PT_TEXT_LITERAL, TEXT_PARAM_STR1, name.c_str(), 0));
    // Both strings are locals that live until the return, so the pointers passed here stay good
    // for the whole call.
    return TextEncodeParams(textId, TEXT_PARAM_CODED1, professions.c_str(), TEXT_PARAM_CODED1 + 1,
                            nested.c_str(), 0);
}

class PartyEntryTipContent : public UiTipProvider {
public:
    explicit PartyEntryTipContent(uint32_t partyId) : m_partyId(partyId) {}
    // The text is kept in m_text because the caller gets a bare pointer into it. That pointer
    // holds until the next call of Text or the end of the provider.
    const char16_t* Text() override {
        m_text = PtInviteTooltipText(m_partyId);
        return m_text.c_str();
    }
    // Answers true only for a listed event about this very party; a null payload or another
    // party's id gives false.
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        for (uint32_t event : CONTENT_EVENTS) {
            if (hdr->msgId == event)
                return arg && *static_cast<const uint32_t*>(arg) == m_partyId;
        }
        return false;
    }
    void Subscriptions(std::vector<uint32_t>* ids) override {
        ids->assign(std::begin(CONTENT_EVENTS), std::end(CONTENT_EVENTS));
    }

private:
    uint32_t m_partyId;
    std::u16string m_text;
};

// params->value is the party id that Update stored beside this factory. The new provider is handed
// to the caller as a raw pointer.
UiTipProvider* MakeTip(const UiTipProviderParams* params) {
    return new PartyEntryTipContent(params->value);
}

class CPartyEntry : public UiCtlInstance {
public:
    // The three children are made first because Update and SendLeader look them up by their codes.
    // The events are registered last, when the row already shows the current state.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_partyId = uint32_t(msg->createParam);
        ASSERTMSG(m_partyId, "msg.createParam");
        const uint32_t selection = FrameCreate(m_frameId, 0, PT_INVITE_SELECTION,
                                               PtGetServices().selectionProc, 0, u"Selection");
        FrameSetDepth(selection, -1);
        FrameCreate(m_frameId, NAME_STYLE, PT_INVITE_NAME, PtGetServices().nameProfProc, 0,
                    u"NameProf");
        FrameCreate(m_frameId, COUNT_STYLE, PT_INVITE_COUNT, CtlTextProc, 0, u"TxtCount");
        Update();
        SendLeader();
        // A target chosen before the row existed sends no change event to it, so the current one
        // is checked once here.
        if (const uint32_t target = AvGetTarget())
            CheckTarget(target);
        if (!FrameIsValid(m_frameId))
            return;
        FrameRegisterMsg(m_frameId, AV_MSG_SELECTION_CHANGED);
        PtUtilRegisterPartyEvents(m_frameId);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        // The frame id is copied because handlers of the broadcast may destroy the row; reading
        // m_frameId afterwards would then touch a freed object.
        const uint32_t frame = m_frameId;
        // Member 0 of the party stands for its leader. Without one the broadcast is left out, but
        // the row still asks to be selected.
        if (const PartyCliPlayer* leader = PartyCliGetPlayer(m_partyId, 0)) {
            const uint32_t record[2] = {msg->doubleClick ? PT_GAME_SELECT_DOUBLE_CLICK
                                                         : PT_GAME_SELECT_CLICK,
                                        leader->playerId};
            FrameBroadcastMsg(PT_MSG_GAME_SELECT, record, nullptr);
        }
        if (FrameIsValid(frame))
            RequestSelect();
    }
    void OnAfterLayout(const FrameAfterLayoutMsg*) override {
        PtPlaceTipByHalf(m_frameId, {PLACE_LEFT_SIDE, PLACE_RIGHT_SIDE},
                         {PLACE_RIGHT_SIDE, PLACE_LEFT_SIDE});
    }
    // The first payload word means an agent id for a selection change and a party id for the party
    // events, so the message id has to be tested before the word is used.
    void Event(uint32_t msgId, const void* arg) {
        if (!arg)
            return;
        const auto* words = static_cast<const uint32_t*>(arg);
        if (msgId == AV_MSG_SELECTION_CHANGED) {
            CheckTarget(words[0]);
            return;
        }
        if (!PtUtilIsPartyChangeEvent(msgId) || words[0] != m_partyId)
            return;
        Update();
        // The player who left may have been the leader, so the name child is told again who is now
        // member 0.
        if (msgId == UI_MSG_PARTY_PLAYER_REMOVE)
            SendLeader();
    }
    // The type is compared as well as the id, because the id field holds other kinds of key for
    // other member types, such as owner and agent together for a hero.
    void Selection(const PartySelection* selection) {
        const uint32_t type = Incoming() ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
        if (!selection || selection->id != m_partyId || selection->memberType != type)
            return;
        // The selected state travels as the pointer value itself, while the colour below is passed
        // by address.
        FrameSendMsg(FrameGetChild(m_frameId, PT_INVITE_SELECTION), MSG_SELECTION_LOOK,
                     reinterpret_cast<const void*>(uintptr_t(selection->selected)), nullptr);
        const uint32_t color = selection->selected ? COLOR_SELECTED : INVITE_ENTRY_COLOR_PLAIN;
        FrameSendMsg(FrameGetChild(m_frameId, PT_INVITE_NAME), MSG_NAME_COLOR, &color, nullptr);
        CtlTextSetColor(FrameGetChild(m_frameId, PT_INVITE_COUNT), &color);
    }

private:
    bool Incoming() const {
        return FrameTestStyles(m_frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
    }
    // The request lies on the stack, so a receiver that wants to keep it has to copy it during the
    // notice.
    void RequestSelect() {
        const PartySelection request = {Incoming() ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT,
                                        1, m_partyId};
        FrameNotify(m_frameId, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
    }
    // With no member 0 nothing is sent, and the name child keeps the player it had.
    void SendLeader() {
        if (const PartyCliPlayer* leader = PartyCliGetPlayer(m_partyId, 0))
            FrameSendMsg(FrameGetChild(m_frameId, PT_INVITE_NAME), PT_INVITE_ENTRY_MSG_LEADER,
                         reinterpret_cast<const void*>(uintptr_t(leader->playerId)), nullptr);
    }
    // Any member of the inviting party will do, not just the leader. An agent that yields player
    // id 0 is passed over.
    void CheckTarget(uint32_t agent) {
        const uint32_t player = AvCharGetPlayerId(agent);
        if (player && PartyCliFindPlayer(m_partyId, player, nullptr))
            RequestSelect();
    }
    // A party of one needs neither count nor tooltip, as the row already names its leader. Going
    // from 1 to 2 members brings both in, and falling back to 1 removes the tooltip and hides the
    // count again.
    void Update() {
        const uint32_t count = PtUtilGetPartySize(m_partyId);
        const uint32_t text = FrameGetChild(m_frameId, PT_INVITE_COUNT);
        if (count < 2) {
            FrameClearTooltip(m_frameId);
            FrameShow(text, 0);
            FrameApplyForm(m_frameId, u"PartyEntry-NoCount");
            return;
        }
        // The tooltip is set only once: growing from 2 to 3 members keeps it, since its provider
        // rebuilds the text itself.
        if (!FrameHasTooltip(m_frameId)) {
            const UiTipProviderParams params = {MakeTip, m_partyId};
            FrameSetTooltip(m_frameId, 0, UiTipContentProc, &params, sizeof(params));
        }
        CtlTextSetText(text, TextEncodeParams(TEXT_COUNT, TEXT_PARAM_NUM1, count, 0));
        FrameShow(text, 1);
        FrameApplyForm(m_frameId, u"PartyEntry");
    }

    uint32_t m_partyId = 0;
};

uint32_t InviteEntryEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The slot behind hdr->param holds the row object and can be empty, in which case there is
    // nothing to receive a selection or event.
    if (hdr->param && *hdr->param) {
        auto* self = static_cast<CPartyEntry*>(UiCtlInstanceGet(hdr));
        if (hdr->msgId == PT_ENTRY_MSG_SELECTION) {
            self->Selection(static_cast<const PartySelection*>(arg));
            return 0;
        }
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            self->Event(hdr->msgId, arg);
    }
    return UiCtlInstanceProc<CPartyEntry>(hdr, arg, out);
}

} // namespace

// Every member of the party, a line each: players with their heroes after them, then henchmen.
std::u16string PtInviteTooltipText(uint32_t partyId) {
    // Collects the finished lines first, so that the join below knows which one is last.
    std::vector<std::u16string> lines;
    for (uint32_t n = 0; const PartyCliPlayer* player = PartyCliGetPlayer(partyId, n); ++n) {
        const char16_t* plain = CharCliPlayerGetPlainName(player->playerId);
        lines.push_back(Line(TEXT_LINE, CharCliPlayerGetAgentId(player->playerId),
                             plain && *plain ? UiMarkupLiteral(plain) : u"", false));
        for (uint32_t h = 0; const PartyCliHero* hero = PartyCliGetHero(partyId, h); ++h) {
            // PartyCliGetHero walks the heroes of the whole party, so each player picks out his
            // own. With players A and B and heroes owned by A, B, A the order becomes A, first
            // hero, third hero, B, second hero.
            if (hero->ownerPlayerId != player->playerId)
                continue;
            // Hero names are already coded and must not be wrapped as literals. A missing record
            // gives an empty name and thus the line for no name.
            const CharCliAgentRecord* record = CharCliAgentGetRecord(hero->agentId);
            lines.push_back(Line(TEXT_HERO_LINE, hero->agentId,
                                 record ? record->codedName : std::u16string(), true));
        }
    }
    for (uint32_t n = 0; const PartyCliHenchman* henchman = PartyCliGetHenchman(partyId, n); ++n)
        lines.push_back(Line(TEXT_LINE, henchman->agentId,
                             henchman->name[0] ? UiMarkupLiteral(henchman->name) : u"", false));
    TextBuffer buffer;
    TextEncodeToBuffer(&buffer, PT_TEXT_EMPTY);
    for (size_t i = 0; i < lines.size(); ++i) {
        TextAppendCodedToBuffer(&buffer, lines[i].c_str());
        // Breaks go only between lines: three lines get two. With no lines the result is just the
        // empty text put in at the start.
        if (i + 1 < lines.size())
            TextAppendToBuffer(&buffer, PT_TEXT_LINE_BREAK);
    }
    return std::u16string(buffer.Ptr());
}

uint32_t PartyEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return InviteEntryEntryProc(hdr, arg, out);
}
