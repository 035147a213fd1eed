// The party window "Party": a dialog holding one content chosen when it is made (the observed
// party's panel, the own party's roster in a game map, the formation panel elsewhere), tinted
// with the party's team colour and titled with the party's name or size.
#include <algorithm>
#include <iterator>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constkey.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"

namespace {

constexpr uint32_t ROSTER_VIEW_STYLE = 0x20380;
constexpr uint32_t CONTENT_STYLE =
    FRAME_STYLE_FILL | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t DIALOG_FLAGS_MAP = 0x5B;
constexpr uint32_t DIALOG_FLAGS_FORMING = 0x58;
constexpr uint32_t DIALOG_FLAGS_FIXED = 0x40;
constexpr uint32_t TEXT_TITLE = 1207;
constexpr uint32_t TEXT_SIZE_TITLE = 52068;
constexpr uint32_t KEY_COMMAND_PARTY = 191;
constexpr uint32_t TINT_ALPHA = 0xBE000000;
constexpr uint32_t TEAM_COLORS_LAST = 7;
constexpr float WIDTH_MIN = 200;
constexpr float FIXED_WIDTH = 150;
constexpr float FIXED_HEIGHT = 50;
constexpr float FRAME_HEIGHT_EXTRA = 50;

// What the frame remembers between party events, in its instance slot.
struct PartyFrameState {
    bool sizePending = false;   // a size update waits for the next placement
    bool hotkeyKnown = false;   // the key table was read since it last changed
    bool rosterContent = false; // the content made at creation is the roster
    bool generalTitle = false;  // the title set is the general one
    std::u16string title;       // the coded title last set
};

const std::u16string& GeneralTitle() {
    static const std::u16string s_title = TextEncode(TEXT_TITLE);
    return s_title;
}

void Tint(uint32_t frame, uint32_t partyId) {
    ASSERTMSG(FrameHasClass(frame, UiCtlDlgProc), "FrameHasClass(frame, UiCtlDlgProc)");
    uint32_t color = 0;
    // The colour id comes from the server: one past the team colours tints nothing.
    const uint32_t team = partyId ? MissionCliGetPartyTeamValue(partyId) : 0;
    if (team && team <= TEAM_COLORS_LAST)
        color = (ConstColorGetTeamColor(team) & 0x00FFFFFF) | TINT_ALPHA;
    UiCtlDlgSetTint(frame, color);
}

// Every event of the own party rebuilds the title; a title that did not change is not set
// again, which would start its decoding anew.
void Title(uint32_t frame, PartyFrameState* state) {
    // Over the roster the title is the general one for good: once it is set and the key
    // label read, a party event has nothing left to change.
    if (state && state->rosterContent && state->hotkeyKnown && state->generalTitle)
        return;
    std::u16string title;
    if (const uint32_t observe = FrameGetChild(frame, PT_FRAME_OBSERVE)) {
        if (const uint32_t party = FrameGetUserData(observe))
            title = PtUtilGetPartyName(party);
    } else if (PtUtilPartyFormingAllowed() && FrameGetChild(frame, PT_FRAME_FORMATION)) {
        title = TextEncodeParams(TEXT_SIZE_TITLE, TEXT_PARAM_NUM1, PtUtilGetPartySize(0),
                                 TEXT_PARAM_NUM1 + 1, PtUtilGetMaxPartySize(), 0);
    }
    const std::u16string& shown = title.empty() ? GeneralTitle() : title;
    if (!state || state->title != shown) {
        FrameSetTitle(frame, shown.c_str());
        if (state)
            state->title = shown;
    }
    if (state)
        state->generalTitle = title.empty();
    // The label follows the key table only when the title is rebuilt; the table's own
    // broadcast says when another look is worth taking.
    if (MissionCliGetMap() != MISSION_MAP_GAME || (state && state->hotkeyKnown))
        return;
    if (state)
        state->hotkeyKnown = true;
    uint32_t from = 0, key = 0;
    if (FrameKeyRemapFind(KEY_COMMAND_PARTY, &from, &key))
        FrameSetHotkey(frame, ConstKeyEncodeName(key));
}

void Create(uint32_t frame, PartyFrameState* state) {
    const uint32_t map = MissionCliGetMap();
    const uint32_t flags = map != MISSION_MAP_OUTPOST    ? DIALOG_FLAGS_MAP
                           : PtUtilPartyFormingAllowed() ? DIALOG_FLAGS_FORMING
                                                         : DIALOG_FLAGS_FIXED;
    FrameAddClass(frame, UiCtlDlgProc, flags);
    if (MissionCliIsObserver()) {
        FrameCreate(frame, CONTENT_STYLE, PT_FRAME_OBSERVE, PartyObservePanelProc, 0, nullptr);
        Tint(frame, FrameGetUserData(FrameGetChild(frame, PT_FRAME_OBSERVE)));
    } else if (map == MISSION_MAP_GAME) {
        const CtlViewPageDesc page = {0, PartyRosterProc, 0};
        FrameCreate(frame, ROSTER_VIEW_STYLE, PT_FRAME_ROSTER, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        if (state)
            state->rosterContent = true;
        // The server names the own party (433) when it likes: until then there is no tint.
        const uint32_t own = PartyCliGetOwnPartyId();
        if (!own)
            LOGMSGONCEA(1, "Party window: the own party is not known yet");
        Tint(frame, own);
    } else {
        FrameCreate(frame, CONTENT_STYLE, PT_FRAME_FORMATION, PtFormationProc, 0, nullptr);
    }
    Title(frame, state);
    PtUtilRegisterPartyEvents(frame);
    FrameRegisterMsg(frame, FRAME_MSG_KEY_REMAP);
    if (map == MISSION_MAP_OUTPOST && !PtUtilPartyFormingAllowed()) {
        FrameSetFixedSize(frame, {int16_t(FIXED_WIDTH), int16_t(FIXED_HEIGHT)});
        FrameSetSize(frame, FrameMeasure(frame, {FIXED_WIDTH, 0}));
    }
}

void ChildNotify(uint32_t frame, PartyFrameState* state, const FrameNotifyMsg& note) {
    switch (note.childCode) {
    case PT_FRAME_ROSTER:
        if (note.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
            uint32_t changed = 0;
            FrameSendMsg(note.frameId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
            if (changed && FrameIsValid(frame))
                PtFrameUpdateSize(frame);
        }
        break;
    case PT_FRAME_FORMATION:
        if (note.notifyId == PT_FORMATION_NOTIFY_SELECT_MISSION)
            FrameNotify(frame, PT_FRAME_NOTIFY_SELECT_MISSION, note.param1, note.param2);
        else if (note.notifyId == PT_FORMATION_NOTIFY_SIZE_A ||
                 note.notifyId == PT_FORMATION_NOTIFY_SIZE_B)
            PtFrameUpdateSize(frame);
        break;
    case PT_FRAME_OBSERVE:
        if (note.notifyId == 6) {
            FrameSetUserData(note.frameId, uint32_t(note.param1));
            Tint(frame, uint32_t(note.param1));
            Title(frame, state);
        } else if (note.notifyId == 7) {
            FrameNotify(frame, PT_FRAME_NOTIFY_SPAWN, note.param1, note.param2);
        } else if (note.notifyId == 8) {
            PtFrameUpdateSize(frame);
        }
        break;
    default:
        break;
    }
}

// A burst of party events (a party built, a churning roster) would measure the whole content
// once per event, while only the last measure reaches the screen: a placed frame waits for its
// next layout, which the placement pass gives it before anything is drawn.
void RequestSizeUpdate(uint32_t frame, PartyFrameState* state) {
    FramePoint size = {};
    FrameGetRect(frame, nullptr, &size, nullptr, nullptr);
    if (size.x == 0 || !state) {
        PtFrameUpdateSize(frame);
        return;
    }
    if (state->sizePending)
        return;
    state->sizePending = true;
    FrameInvalidateLayout(frame);
}

} // namespace

void PtFrameUpdateSize(uint32_t frame) {
    float minHeight = FRAME_HEIGHT_EXTRA;
    uint32_t content = FrameGetChild(frame, PT_FRAME_FORMATION);
    uint32_t shrinkMsg = PT_FORMATION_MSG_SHRINKABLE;
    if (!content) {
        content = FrameGetChild(frame, PT_FRAME_OBSERVE);
        shrinkMsg = PT_FORMATION_MSG_PLACEMENT;
    }
    if (content) {
        uint32_t shrinkable = 0;
        FrameSendMsg(content, shrinkMsg, nullptr, &shrinkable);
        const float height = FrameMeasure(content, {0, 0}).y;
        minHeight = height - float(shrinkable) + FRAME_HEIGHT_EXTRA + FRAME_HEIGHT_EXTRA;
    }
    FrameSetFixedSize(frame, {int16_t(MathRoundToUnsigned(WIDTH_MIN)),
                              int16_t(MathRoundToUnsigned(std::max(0.0f, minHeight)))});
    FramePoint pos = {}, size = {}, parent = {};
    FrameGetRect(frame, &pos, &size, &parent, nullptr);
    if (size.x == 0)
        return;
    const FramePoint measured = FrameMeasure(frame, {size.x, 0});
    FrameSetSize(frame, {std::max(measured.x, WIDTH_MIN), std::max(measured.y, minHeight)});
}

uint32_t PtFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    PartyFrameState* state = CtlSlotGet<PartyFrameState>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The dialog above hands every message down: the walk goes past this class for the
        // frame messages it has no handler for (keep with the cases here).
        static constexpr uint32_t HANDLED[] = {
            FRAME_MSG_CLASS_START,  FRAME_MSG_CLOSE_QUERY, FRAME_MSG_CREATE, FRAME_MSG_DESTROY,
            FRAME_MSG_CHILD_NOTIFY, FRAME_MSG_KEY_REMAP,   FRAME_MSG_LAYOUT, FRAME_MSG_MEASURE};
        FrameDeclareHandled(PtFrameProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        return 0;
    }
    case FRAME_MSG_CLOSE_QUERY:
        FrameNotify(frame, PT_FRAME_NOTIFY_CLOSE, reinterpret_cast<uintptr_t>(out), 0);
        return 0;
    case FRAME_MSG_CREATE:
        Create(frame, CtlSlotCreate<PartyFrameState>(hdr));
        return 0;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<PartyFrameState>(hdr);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(frame, state, *static_cast<const FrameNotifyMsg*>(arg));
        return 0;
    case FRAME_MSG_KEY_REMAP:
        if (state)
            state->hotkeyKnown = false;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_LAYOUT:
        if (state && state->sizePending) {
            state->sizePending = false;
            PtFrameUpdateSize(frame);
            if (!FrameIsValid(frame))
                return 0;
        }
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        uint32_t child = 0;
        for (uint32_t code : {PT_FRAME_ROSTER, PT_FRAME_FORMATION, PT_FRAME_OBSERVE}) {
            if ((child = FrameGetChild(frame, code)) != 0)
                break;
        }
        ASSERTMSG(child, "childFrame");
        *msg->desired = FrameMeasure(child, {msg->availWidth, msg->availHeight});
        return 0;
    }
    case PT_FRAME_MSG_PLACEMENT: {
        ASSERTMSG(out, "placement");
        if (const uint32_t formation = FrameGetChild(frame, PT_FRAME_FORMATION))
            FrameSendMsg(formation, PT_FORMATION_MSG_PLACEMENT, nullptr, out);
        else
            *static_cast<uint32_t*>(out) = FrameGetChild(frame, PT_FRAME_OBSERVE) ? 1 : 0;
        return 0;
    }
    case PT_FRAME_MSG_MISSION_CHOSEN:
        if (const uint32_t formation = FrameGetChild(frame, PT_FRAME_FORMATION))
            FrameSendMsg(formation, PT_FORMATION_MSG_ENTER_MISSION, arg, nullptr);
        return 0;
    case PT_FRAME_MSG_DETACHED:
        if (const uint32_t observe = FrameGetChild(frame, PT_FRAME_OBSERVE))
            FrameSendMsg(observe, 71, arg, nullptr);
        return 0;
    case PT_FRAME_MSG_MISSION_SELECTING:
        if (const uint32_t formation = FrameGetChild(frame, PT_FRAME_FORMATION))
            FrameSendMsg(formation, PT_FORMATION_MSG_SELECTING, arg, nullptr);
        return 0;
    default:
        if (PtUtilIsPartyChangeEvent(hdr->msgId)) {
            if (arg && *static_cast<const uint32_t*>(arg) == 0)
                Title(frame, state);
            RequestSizeUpdate(frame, state);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
}
