// The card of the selected game: both teams in their colours with their tabards, the mission
// with its picture and the time the game has run, counted on by the card's own clock.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constmission.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/uitabard.h"

namespace {

constexpr uint32_t TEXT_STYLE = 0xA0000;
constexpr uint32_t VERSUS_STYLE = 0xA4000;
constexpr uint32_t TEXT_STYLE_TEAM = 8;
constexpr uint32_t TEXT_STYLE_MISSION = 7;
constexpr uint32_t TEXT_VERSUS = 833;
constexpr uint32_t TEXT_OPEN = 834;
constexpr uint32_t TEXT_TIME = 829; // {1: elapsed time}
constexpr uint32_t VERSUS_LAYOUT_FLAGS = 64;
constexpr uint32_t TEAM_COLOR_NONE = 7;
constexpr uint32_t TEAM_COLORS_LAST = 7;
constexpr uint32_t TIMER = 0;
// Half of MINUTE_MS, so the clock is looked at about twice a minute and a new minute shows without
// a long delay.
constexpr float TIMER_SECONDS = 30;
constexpr uint32_t MINUTE_MS = 60000;
constexpr float CARD_HEIGHT = 120;

// Creates a text child under the given code. A textStyle of 0 means the frame keeps the text style
// it was created with.
uint32_t MakeText(uint32_t parent, uint32_t style, uint32_t code, const char16_t* name,
                  uint32_t textStyle) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, 0, name);
    if (textStyle)
        FrameSetTextStyle(text, textStyle);
    return text;
}

// Shows one game at a time. A show message with a game key fills the children from the mission
// client's record; after that only the time line changes, driven by the timer, until the next show
// message.
class CObGameCard : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        MakeText(m_frameId, TEXT_STYLE, OB_CARD_TEAM1, u"TxtTeam1", TEXT_STYLE_TEAM);
        MakeText(m_frameId, TEXT_STYLE, OB_CARD_TEAM2, u"TxtTeam2", TEXT_STYLE_TEAM);
        const uint32_t versus = MakeText(m_frameId, VERSUS_STYLE, OB_CARD_VERSUS, u"TxtVersus", 0);
        CtlTextSetText(versus, TextEncode(TEXT_VERSUS));
        // The flags travel in the pointer value itself; nothing is pointed to.
        FrameSendMsg(versus, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(VERSUS_LAYOUT_FLAGS)), nullptr);
        FrameSetDepth(FrameCreate(m_frameId, 0, OB_CARD_TABARD1, UiTabardProc, 0, u"TabardTeam1"),
                      -2);
        FrameSetDepth(FrameCreate(m_frameId, 0, OB_CARD_TABARD2, UiTabardProc, 0, u"TabardTeam2"),
                      -1);
        MakeText(m_frameId, TEXT_STYLE, OB_CARD_MISSION, u"TxtMission", TEXT_STYLE_MISSION);
        MakeText(m_frameId, TEXT_STYLE, OB_CARD_TIME, u"TxtTime", 0);
        FrameCreate(m_frameId, 0, OB_CARD_IMAGE, UiMissionPictureProc, UI_MISSIONPIC_NONE,
                    u"ImgMission");
        // No game is known yet, so the children stay hidden until Show gets a key other than 0.
        ShowAll(false);
        FrameApplyForm(m_frameId, u"ObGameCard");
    }
    // The height the form "ObGameCard" is designed at; the width follows the list.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, CARD_HEIGHT};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == OB_CARD_MSG_SHOW) {
            Show(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return true;
        }
        // The timer message points at the code of the timer that ran out; a timer with another
        // code is left unhandled.
        if (hdr->msgId == FRAME_MSG_TIMER && arg && *static_cast<const uint32_t*>(arg) == TIMER) {
            Tick();
            return true;
        }
        return false;
    }

private:
    // Walks the codes from OB_CARD_TEAM1 to OB_CARD_IMAGE, so the card's children need consecutive
    // codes with these two at the ends. A child coded outside that range would not be shown or
    // hidden with the rest.
    void ShowAll(bool shown) {
        for (uint32_t code = OB_CARD_TEAM1; code <= OB_CARD_IMAGE; ++code)
            FrameShow(Child(code), shown ? 1 : 0);
    }
    // Key 0 means no selection: it hides the children and stops the clock. Any other key must
    // still be in the mission client's table, or the assertion below fires.
    void Show(uint32_t key) {
        if (!key) {
            ShowAll(false);
            FrameKillTimer(m_frameId, TIMER);
            return;
        }
        const MissionObserveGame* record = MissionCliObserveFind(key);
        ASSERTMSG(record, "game");
        const ObGame game = ObGameRead(*record);
        ShowAll(true);
        // The record gives the minutes at this moment, and the stamp notes the local time they
        // belong to. Tick counts on from this pair, so both must be set together.
        m_minutes = game.minutes;
        m_stamp = TimeGetMs();
        WriteTime();
        FrameSetTimer(m_frameId, TIMER, TIMER_SECONDS);
        // A side that has not been filled is passed as null, which Team shows as an open place.
        Team(OB_CARD_TEAM1, OB_CARD_TABARD1, game.teamCount >= 1 ? &game.teams[0] : nullptr);
        Team(OB_CARD_TEAM2, OB_CARD_TABARD2, game.teamCount >= 2 ? &game.teams[1] : nullptr);
        // An id at or past MISSIONS has no row in the constant table. It is not looked up; the
        // name is left blank and the picture is set to none.
        const ConstMissionClientData* row =
            game.missionId < MISSIONS ? ConstMissionGetClientData(game.missionId) : nullptr;
        CtlTextSetText(Child(OB_CARD_MISSION),
                       row ? TextEncode(row->words[CONST_MISSION_WORD_NAME]) : u"");
        FrameSendMsg(
            Child(OB_CARD_IMAGE), UI_MISSIONPIC_MSG_SET,
            reinterpret_cast<const void*>(uintptr_t(row ? game.missionId : UI_MISSIONPIC_NONE)),
            nullptr);
    }
    // Fills one side's name, text colour and tabard. Both messages are sent even for a null team,
    // so nothing of the game shown before stays behind.
    void Team(uint32_t textCode, uint32_t tabardCode, const ObTeam* team) {
        UiTabardShow tabard = {TEAM_COLOR_NONE, nullptr};
        uint32_t color = OB_COLOR_PLAIN;
        if (!team) {
            CtlTextSetText(Child(textCode), TextEncode(TEXT_OPEN));
        } else {
            CtlTextSetText(Child(textCode), ObTeamName(*team).c_str());
            // The colour id comes from the server: one past the team colours is plain.
            if (team->colorId && team->colorId <= TEAM_COLORS_LAST)
                color = ConstColorGetTeamColorLight(team->colorId);
            // An emblem goes along with the colour; without one a colour other than 0 gives a bare
            // tabard, and with neither the tabard keeps TEAM_COLOR_NONE.
            if (team->hasEmblem)
                tabard = {team->colorId, team->emblem};
            else if (team->colorId)
                tabard = {team->colorId, nullptr};
        }
        CtlTextSetColor(Child(textCode), &color);
        FrameSendMsg(Child(tabardCode), UI_TABARD_MSG_SHOW, &tabard, nullptr);
    }
    // The encoder takes seconds, so 95 minutes go in as 5700.
    void WriteTime() {
        const char16_t* elapsed = ConstTimeEncodeElapsed(m_minutes * 60);
        CtlTextSetText(Child(OB_CARD_TIME),
                       TextEncodeParams(TEXT_TIME, TEXT_PARAM_CODED1, elapsed, 0));
    }
    void Tick() {
        const uint32_t now = TimeGetMs();
        // Unsigned subtraction gives the right distance even when the millisecond counter wraps
        // between the two readings. The division keeps whole minutes: 125000 ms adds 2.
        if (now - m_stamp >= MINUTE_MS) {
            m_minutes += (now - m_stamp) / MINUTE_MS;
            m_stamp = now;
            WriteTime();
        }
        // Armed again on each tick, also when no minute was added, so the clock runs until Show
        // gets key 0.
        FrameSetTimer(m_frameId, TIMER, TIMER_SECONDS);
    }

    // Minutes played as last shown, starting from the record's value.
    uint32_t m_minutes = 0;
    // Local time in milliseconds from which the next minute is measured.
    uint32_t m_stamp = 0;
};

} // namespace

uint32_t ObGameCardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObGameCard>(hdr, arg, out);
}
