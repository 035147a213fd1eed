/*
 * Decides whether the current map gets a match display and builds it as one frame whose children
 * are the team cards. GmMatchCreate passes the list of team tokens to the display's create
 * handler, which sorts them by party number and makes a card for each team that has a party. Each
 * card then runs on its own timers: it fades in, waits, fades out and destroys itself. The display
 * watches its children go and leaves with the last one. Create data is passed by pointer to locals
 * of the caller, so a create handler has to read it before it returns.
 */
#include "hv/ui/game/hud/gmmatch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t CARD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t MATCH_NAME_STYLE = 0x100;
constexpr uint32_t TERRITORY_STYLE = 0x80100;
constexpr uint32_t LINE_STYLE = 0x100;
constexpr uint32_t MATCH_DOLL_STYLE = 0xF100;
constexpr uint32_t MATCH_NAME_TEXT_STYLE = 8;
constexpr uint32_t TERRITORY_TEXT_STYLE = 7;
// As a 32-bit mask this is 0xFFFFFF7F: every bit set except the one worth 128.
constexpr int32_t DOLL_HIDDEN_PARTS = -129;
constexpr float DOLL_SIZE = 96;
constexpr float TEXT_LEFT = 100;
constexpr float TEXT_GAP = 4;
constexpr float MATCH_TWO_PI = 6.2831855f;
constexpr float FADE_IN = 1.0f;
constexpr float MATCH_FADE_OUT = 0.5f;
constexpr uint32_t MISSION_TYPE_LINE_16 = 16;
// The largest possible sort key, so teams without a number come after all numbered ones.
constexpr uint32_t NO_NUMBER_KEY = 0xFFFFFFFF;

bool HasMatch() {
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return false;
    const uint32_t type = MissionCliGetMissionType();
    return type == 3 || type == 12 || type == 16;
}

// The party at index 0 stands for the whole team. Display and card both look it up here, so they
// agree on the party; 0 means the team has none.
uint32_t FirstParty(uint32_t team) {
    return MissionCliGetTeamParty(team, 0);
}

// The display.
class GmMatch : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float w = msg->clientWidth, h = msg->clientHeight;
        float angle = 0;
        // Card i is centred at angle i * m_step. Sine goes to x and cosine to y, and y grows
        // upward, so angle 0 is straight above the middle and growing angles run clockwise. With
        // four cards the step is a quarter turn and the second card sits 200 to the right. Half
        // the card's size is taken off because the rectangle starts at its lower left corner.
        for (uint32_t card = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); card;
             card = FrameGetRelation(m_frameId, FRAME_REL_NEXT, card), angle += m_step) {
            const FramePoint size = FrameMeasure(card, {w, h});
            FrameSetRect(card,
                         {w / 2 + m_radius * std::sin(angle) - size.x / 2,
                          h / 2 + m_radius * std::cos(angle) - size.y / 2},
                         size);
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != FRAME_NOTIFY_DESTROYING)
            return;
        // The card that is going still counts as a child here, so first and last are the same
        // frame exactly when it is the last one.
        const uint32_t first = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0);
        if (first == FrameGetRelation(m_frameId, FRAME_REL_LAST_CHILD, 0))
            FrameFade(m_frameId, 0, 0, 0, FRAME_FADE_DESTROY);
    }

private:
    float m_step = 0;
    float m_radius = 0;
};

void GmMatch::OnCreate(const FrameCreateMsg* msg) {
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    const auto* teams = reinterpret_cast<const std::vector<uint32_t>*>(msg->createParam);
    // A team without a first party (the server's word) gets no card.
    std::vector<std::pair<uint32_t, uint32_t>> keyed;
    for (uint32_t team : teams ? *teams : std::vector<uint32_t>()) {
        const uint32_t party = FirstParty(team);
        if (!party) {
            LogMsgA(2, "match display: team %u has no party; no card", team);
            continue;
        }
        const uint32_t number = MissionCliGetPartyNumber(party);
        keyed.push_back({number ? number : NO_NUMBER_KEY, team});
    }
    // The sort is stable so that teams with equal keys, such as several without a number, keep the
    // order of the list. Tokens 10, 20 and 30 with numbers 2, none and 1 come out as 30, 10, 20.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const uint32_t count = uint32_t(keyed.size());
    // Without cards no child would ever report its end, so the display has to start its own
    // removal here.
    if (!count) {
        FrameFade(m_frameId, 0, 0, 0, FRAME_FADE_DESTROY);
        return;
    }
    float delay = GM_MATCH_FIRST_DELAY;
    for (const auto& [key, team] : keyed) {
        // The child code is the team token, from which the card finds its party. The delay goes by
        // address and the card reads it during its create, before the loop raises it for the next
        // one.
        FrameCreate(m_frameId, CARD_STYLE, team, GmMatchTeamProc,
                    reinterpret_cast<uintptr_t>(&delay), nullptr);
        // Creating a child can end with the display itself gone; its members must not be touched
        // after that.
        if (!FrameIsValid(m_frameId))
            return;
        // Two cards share the delay of 2.0 seconds; five start at 2.0, 2.2, 2.4, 2.6 and 2.8.
        if (count >= 3)
            delay += GM_MATCH_NEXT_DELAY;
    }
    // Both stay 0 until the cards exist, and OnLayout reads them. The count is at least 1 here, so
    // the division is defined.
    m_step = MATCH_TWO_PI / float(count);
    m_radius = GmMatchRadius(count);
}

// A card.
class GmMatchTeam : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT};
    }
    void OnLayout(const FrameLayoutMsg* msg) override;
    // The hide timer starts together with the fade-in, so the ten seconds include it. A card with
    // a delay of 2.0 is fully visible at 3.0, begins to fade out at 12.0 and is destroyed at 12.5.
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == GM_MATCH_TEAM_TIMER_SHOW) {
            FrameFade(m_frameId, 0, 1, FADE_IN, 0);
            FrameSetTimer(m_frameId, GM_MATCH_TEAM_TIMER_HIDE, GM_MATCH_SHOWN_SECONDS);
        } else if (msg->code == GM_MATCH_TEAM_TIMER_HIDE) {
            FrameFade(m_frameId, 1, 0, MATCH_FADE_OUT, FRAME_FADE_DESTROY);
        }
    }
    // The doll takes its opacity by message, so the card's current value is handed on every tick;
    // otherwise it would stay at the 0 set in OnCreate.
    void OnTick(const FrameTickMsg*) override {
        if (const uint32_t doll = FrameGetChild(m_frameId, GM_MATCH_TEAM_DOLL)) {
            const float opacity = FrameGetOpacity(m_frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
        }
    }

private:
    // The code is what OnLayout later finds the text by. A null text is shown as an empty one, and
    // a failed create returns 0.
    uint32_t Text(uint32_t code, uint32_t style, uint32_t textStyle, const char16_t* coded) {
        const uint32_t text = FrameCreate(m_frameId, style, code, CtlTextProc, 0, nullptr);
        if (!text)
            return 0;
        FrameSetTextStyle(text, textStyle);
        CtlTextSetText(text, coded ? coded : u"");
        return text;
    }
};

void GmMatchTeam::OnCreate(const FrameCreateMsg* msg) {
    const uint32_t party = FirstParty(FrameGetChildCode(m_frameId));
    FrameSetMouseFlags(m_frameId, 0, ~0u);
    Text(GM_MATCH_TEAM_NAME, MATCH_NAME_STYLE, MATCH_NAME_TEXT_STYLE,
         MissionCliGetPartyName(party));
    const int32_t territory = int32_t(MissionCliGetPartyTerritory(party));
    Text(GM_MATCH_TEAM_TERRITORY, TERRITORY_STYLE, TERRITORY_TEXT_STYLE,
         TextEncode(UiTerritoryGetTextId(territory)));
    Text(GM_MATCH_TEAM_LINE, LINE_STYLE, LINE_TEXT_STYLE, GmMatchTeamLine(party));
    const uint32_t doll =
        FrameCreate(m_frameId, MATCH_DOLL_STYLE, GM_MATCH_TEAM_DOLL, GmDollProc, 0, nullptr);
    if (doll && FrameIsValid(doll)) {
        FrameAddClass(doll, UiCtlPanelBackground, 1);
        FrameSetMouseFlags(doll, 0, ~0u);
        FrameSetRect(doll, {0, 0}, {DOLL_SIZE, DOLL_SIZE});
        FrameSendMsg(doll, DOLL_MSG_HIDDEN_PARTS, Value(uint32_t(DOLL_HIDDEN_PARTS)), nullptr);
        // A team value of 0 gets the fixed grey instead of a colour lookup, while the value itself
        // still goes to the doll further down.
        const uint32_t team = MissionCliGetPartyTeamValue(party);
        const GmDollColorMsg color = {team ? ConstColorGetTeamColor(team) : GM_MATCH_NO_TEAM_COLOR,
                                      1};
        FrameSendMsg(doll, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
        FrameSendMsg(doll, DOLL_MSG_EMBLEM, MissionCliGetPartyGuildCape(party), nullptr);
        FrameSendMsg(doll, DOLL_MSG_TEAM_COLOR, Value(team), nullptr);
        const GmDollViewMsg view = {1, 1};
        FrameSendMsg(doll, DOLL_MSG_VIEW, &view, nullptr);
        const float hidden = 0;
        FrameSendMsg(doll, DOLL_MSG_OPACITY, &hidden, nullptr);
    }
    // The card starts transparent, not hidden, so it already holds its place in the ring while it
    // waits for the show timer.
    FrameSetOpacity(m_frameId, 0);
    FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    // The value is copied into the timer now, because the pointer leads to the loop variable of
    // GmMatch::OnCreate.
    const float* delay = reinterpret_cast<const float*>(msg->createParam);
    FrameSetTimer(m_frameId, GM_MATCH_TEAM_TIMER_SHOW, delay ? *delay : GM_MATCH_FIRST_DELAY);
}

// Name, territory and line stack down from the top edge right of the doll.
void GmMatchTeam::OnLayout(const FrameLayoutMsg* msg) {
    // A card 300 wide leaves 300 - 96 - 4 = 200 for the texts, which start at 100, the same gap
    // right of the doll.
    const float width = msg->clientWidth - DOLL_SIZE - TEXT_GAP;
    float top = GM_MATCH_CARD_HEIGHT;
    for (uint32_t code : {GM_MATCH_TEAM_NAME, GM_MATCH_TEAM_TERRITORY, GM_MATCH_TEAM_LINE}) {
        const uint32_t text = FrameGetChild(m_frameId, code);
        if (!text)
            continue;
        // A name is cut to two lines of its font so that a long one can't push the others off the
        // card. A name 20 high is placed at 96 - 20 = 76 and the next text hangs from 72; a
        // missing text takes no room.
        FramePoint size = FrameMeasure(text, {width, 0});
        if (code == GM_MATCH_TEAM_NAME)
            size.y = std::min(size.y, 2 * FrameGetFontHeight(text));
        top -= size.y;
        FrameSetRect(text, {TEXT_LEFT, top}, size);
        top -= TEXT_GAP;
    }
}

} // namespace

void GmMatchCreate(uint32_t viewFrame) {
    if (!HasMatch())
        return;
    // The vector has to live until FrameCreate returns, as the display reads it through the
    // pointer.
    std::vector<uint32_t> teams;
    MissionCliListTeamTokens(&teams);
    if (teams.size() < 2)
        return;
    FrameCreate(viewFrame, GM_MATCH_STYLE, GM_MATCH_CODE, GmMatchProc,
                reinterpret_cast<uintptr_t>(&teams), nullptr);
}

uint32_t GmMatchProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<GmMatch>(hdr, arg, out);
}

uint32_t GmMatchTeamProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Cards are built on the tip control: the base query names it, and all other messages go to
    // the instance.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlTipProc;
        return 0;
    }
    return UiCtlInstanceProc<GmMatchTeam>(hdr, arg, out);
}

float GmMatchRadius(uint32_t teams) {
    return teams <= 2 ? 100.0f : teams <= 4 ? 200.0f : 240.0f;
}

// The number part is coded text itself and goes into the line as a parameter, so it is finished
// first. A party with neither number nor value gives text 537 and 1000. The closing 0 ends the
// parameter list.
const char16_t* GmMatchTeamLine(uint32_t party) {
    const uint32_t number = MissionCliGetPartyNumber(party);
    const std::u16string numberText =
        number ? TextEncodeParams(GM_MATCH_TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0)
               : TextEncode(GM_MATCH_TEXT_NO_NUMBER);
    uint32_t value = MissionCliGetPartyInfoValue(party);
    if (!value)
        value = GM_MATCH_DEFAULT_VALUE;
    const uint32_t line = MissionCliGetMissionType() == MISSION_TYPE_LINE_16
                              ? GM_MATCH_TEXT_LINE_TYPE_16
                              : GM_MATCH_TEXT_LINE;
    return TextEncodeParams(line, TEXT_PARAM_CODED1, numberText.c_str(), TEXT_PARAM_NUM1, value, 0);
}
