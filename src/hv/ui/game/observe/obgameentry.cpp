// One observable game in its category: the icon of its event or mission, the event's name, the
// teams playing and the shared selection look.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr uint32_t ART_ICONS = 158156; // 24 x 24 icons on 256 x 128
constexpr uint32_t ICONS = 50;
constexpr uint32_t EVENT_STYLE = CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_STYLE_EVENT = 7;
constexpr uint32_t TITLE_STYLE_WITH_EVENT = 0xA0000;
constexpr uint32_t TITLE_STYLE = 0x20000;
constexpr uint32_t TITLE_LAYOUT_FLAGS = 64;
constexpr uint32_t TEXT_VERSUS_ONE = 835; // {1: team, 2: second team or 834}
constexpr uint32_t ENTRY_TEXT_OPEN = 834;
constexpr uint32_t TEXT_UNNAMED = 3;
// Events 1 to 24 get a line with their name; 0 and anything above 24 get the plain form.
constexpr uint32_t ENTRY_EVENT_NAMED_LAST = 24;

// Shared by the entries: loaded once when the class starts and closed when it shuts down, not
// owned by a single entry.
HFrameImageList s_imageList = nullptr;

// The frame is built once from the game's record and keeps no copy or pointer of it. Later
// messages change only its look, so a changed record does not alter an entry that already exists.
class CObGameEntry : public CtlInstance {
public:
    static void OnClassStart() {
        // A second start without a shutdown would overwrite the handle and leave the first image
        // list open.
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = UiCtlImageListLoad(19, 7, 0, {24, 24}, {256, 128}, ART_ICONS, ICONS);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_imageList);
        // Cleared so that a later class start passes its assertion and no entry uses the closed
        // handle.
        s_imageList = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        const auto* record = reinterpret_cast<const MissionObserveGame*>(createParam);
        ASSERTMSG(record, "msg.createParam");
        const ObGame game = ObGameRead(*record);
        // Has to be set here, because FewerMinutesFirst reads it from the frame and never sees the
        // record.
        FrameSetUserData(m_frameId, game.minutes); // the category's order
        // Decides three things that must match: whether the event text exists, the style of the
        // title and which form is applied at the end.
        const bool eventLine = game.event >= 1 && game.event <= ENTRY_EVENT_NAMED_LAST;
        if (eventLine) {
            const char16_t* name = TextEncode(ConstObserveGetEventName(game.event));
            // The create parameter is the address of the pointer, not the text itself, so the
            // variable has to live until the call returns.
            const uint32_t text = FrameCreate(m_frameId, EVENT_STYLE, OB_ENTRY_EVENT, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(&name), u"TxtEvent");
            FrameSetTextStyle(text, TEXT_STYLE_EVENT);
        }
        // Kept in a named string because coded points into it while the title frame is being
        // created.
        const std::u16string title = Title(game);
        const char16_t* coded = title.c_str();
        const uint32_t text =
            FrameCreate(m_frameId, eventLine ? TITLE_STYLE_WITH_EVENT : TITLE_STYLE, OB_ENTRY_TITLE,
                        CtlTextProc, reinterpret_cast<uintptr_t>(&coded), u"TxtTitle");
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TITLE_LAYOUT_FLAGS)), nullptr);
        const uint32_t icon = ObGameIcon(game);
        // Without an icon for this game, or without a loaded image list, no icon frame is made at
        // all.
        if (icon != OB_ICON_NONE && s_imageList) {
            const uint32_t image =
                FrameCreate(m_frameId, 0, OB_ENTRY_ICON, CtlImageListProc, 0, u"Icon");
            CtlImageListSetImage(image, s_imageList, icon);
        }
        const uint32_t select =
            FrameCreate(m_frameId, 0, OB_ENTRY_SELECT, GmCtlSelectionProc, 0, u"Select");
        FrameSetDepth(select, -2);
        // Applied after the children exist. The form also decides how tall the entry is, since
        // OnMeasure reports the form's design height.
        FrameApplyForm(m_frameId, eventLine ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
        // A new entry starts unselected; the list sends 71 when it selects it.
        Look(false);
    }
    // An entry has no place in its category's list form: it stands as tall as its own form.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, FrameGetFormDesignSize(m_frameId).y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* press = static_cast<const FrameMouseMsg*>(arg);
            // Only button 0 counts. The low bit of doubleClick picks the notification: 8 for a
            // double click, which the category turns into an activation, and 7 for a single press.
            if (press && press->button == 0)
                FrameNotify(m_frameId, (press->doubleClick & 1) ? 8 : 7, 0, 0);
            // Reported as unhandled even after the notification, so the press is not used up here.
            return false;
        }
        case FRAME_MSG_HOVER:
            // The hover state is passed on as it came, in arg, to the selection frame that draws
            // the highlight.
            FrameSendMsg(FrameGetChild(m_frameId, OB_ENTRY_SELECT),
                         GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, arg, nullptr);
            return false;
        case 70: // the list deselects
        case 71: // the list selects
            Look(hdr->msgId == 71);
            return true;
        default:
            return false;
        }
    }

private:
    // Three cases: no team gives the fixed text for an unnamed game, one team is set against the
    // text for an open place, and with two or more the first two are named.
    static std::u16string Title(const ObGame& game) {
        if (game.teamCount == 0)
            return TextEncode(TEXT_UNNAMED);
        const std::u16string first = ObTeamName(game.teams[0]);
        const std::u16string second = game.teamCount > 1
                                          ? ObTeamName(game.teams[1])
                                          : std::u16string(TextEncode(ENTRY_TEXT_OPEN));
        // Both names are themselves coded texts, so they go in as coded parameters and not as
        // literal strings.
        return TextEncodeParams(TEXT_VERSUS_ONE, TEXT_PARAM_CODED1, first.c_str(),
                                TEXT_PARAM_CODED1 + 1, second.c_str(), 0);
    }
    // Sets the title's colour and the selection frame together, so the two cannot show different
    // states.
    void Look(bool selected) {
        const uint32_t color = selected ? OB_COLOR_SELECTED : OB_COLOR_PLAIN;
        CtlTextSetColor(FrameGetChild(m_frameId, OB_ENTRY_TITLE), &color);
        FrameSendMsg(FrameGetChild(m_frameId, OB_ENTRY_SELECT), GM_CTL_SELECTION_MSG_SET_ACTIVE,
                     reinterpret_cast<const void*>(uintptr_t(selected ? 1 : 0)), nullptr);
    }
};

} // namespace

uint32_t ObGameEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObGameEntry>(hdr, arg, out);
}
