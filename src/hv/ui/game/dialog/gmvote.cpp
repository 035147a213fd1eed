/*
 * Builds the vote window, keeps its checked reason in step with a preference and sends the vote.
 * The row number in REASONS is the reason that is stored and sent, while the row's button field is
 * the child code that decides its place in the column. A click on a reason goes through OnMessage
 * to OnChild, which writes the preference, and ShowReason reads it back through Shown to update
 * the checks and the description. Vote sends what Shown gives at that moment and closes the
 * window; Cancel just closes it.
 */
#include "hv/ui/game/dialog/gmvote.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

struct Reason {
    uint32_t button;
    uint32_t text;
    uint32_t description;
};
// Reordering rows changes the meaning of stored preferences and sent votes; to move a button on
// screen, change its button field instead. Those fields must stay a permutation of 0 to 5, since
// layout walks the codes and GmVoteButtonReason takes the first match. From the top, the column
// shows reasons 2, 1, 4, 0, 5, 3.
constexpr Reason REASONS[CHAR_VOTES] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614},
    {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};

constexpr uint32_t PICTURE_ART = 144535;
constexpr uint32_t PICTURE_IMAGE = 1;
constexpr uint32_t VOTE_TEXT_PROMPT = 77607;
constexpr uint32_t TEXT_VOTE = 77606;
constexpr uint32_t VOTE_TEXT_CANCEL = 24;
constexpr uint32_t TEXT_NO_LEECH = 77612;
constexpr uint32_t STYLE_TEXT = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STYLE_REASON = 0x40300;
constexpr uint32_t VOTE_STYLE_CANCEL = 0x22300;
constexpr uint32_t STYLE_VOTE = 0x20300;
constexpr uint32_t BUTTON_CLASS_FLAGS = 2;
constexpr float MIN_CONTENT_WIDTH = 450;
constexpr float PICTURE_WIDTH = 56;
// A floor for the description's share of the height: texts 30 and 70 high both reserve 80, so the
// desired height does not depend on which of them is shown.
constexpr float MIN_DESCRIPTION_HEIGHT = 80;

// The character client's name notice opens the window as it is.
static_assert(sizeof(GmVoteCreate) == sizeof(CharCliNameNoticeEvent) &&
              offsetof(GmVoteCreate, name) == offsetof(CharCliNameNoticeEvent, name));

// One image list for all vote windows, held from OnClassStart to OnClassShutdown and null outside
// that span.
HFrameImageList s_pictures = nullptr;

class GmVote : public CtlInstance {
public:
    static void OnClassStart() {
        // A second start keeps the list already loaded; loading again would overwrite the only
        // handle to it.
        if (s_pictures)
            return;
        s_pictures = UiCtlImageListLoad(0, 7, 0, {64, 64}, {256, 64}, PICTURE_ART, 3);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_pictures);
        s_pictures = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const GmVoteCreate*>(createParam);
        ASSERTMSG(create && create->name, "create.name");
        // Copied because the name belongs to the creator's notice, while the vote that needs it is
        // sent much later.
        m_name = create->name;
        m_leechAllowed = create->leechAllowed != 0;
        CreatePicture();
        const char16_t* prompt[1] = {
            TextEncodeParams(VOTE_TEXT_PROMPT, TEXT_PARAM_STR1, m_name.c_str(), 0u)};
        // The text control is given the address of an array holding the text pointer, whereas the
        // buttons below are given the text itself. The array is local, so it must be read during
        // creation.
        FrameCreate(m_frameId, STYLE_TEXT, GM_VOTE_PROMPT, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(prompt), nullptr);
        for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason) {
            const Reason& r = REASONS[reason];
            const uint32_t button =
                FrameCreate(m_frameId, STYLE_REASON, r.button, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(TextEncode(r.text)), nullptr);
            if (reason == CHAR_VOTE_LEECH && !m_leechAllowed) {
                // The refused button is disabled rather than left out, so the column keeps its six
                // places and the tip can explain why.
                FrameEnable(button, 0);
                const char16_t* tip = TextEncode(TEXT_NO_LEECH);
                UiTipSetText(button, 0, tip);
                FrameSetTooltipPlacement(button, 10, 5, {0, 0});
            }
        }
        FrameCreate(m_frameId, STYLE_TEXT, GM_VOTE_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // This has to follow the reason buttons and the description, which it looks up as
        // children; the description was created without text and gets its first one here.
        ShowReason();
        CreateButton(GM_VOTE_BTN_CANCEL, VOTE_STYLE_CANCEL, VOTE_TEXT_CANCEL);
        CreateButton(GM_VOTE_BTN_VOTE, STYLE_VOTE, TEXT_VOTE);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        // OnChild may destroy the window, so nothing after it touches the object's members.
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
        return false;
    }

private:
    void CreatePicture() {
        const uint32_t picture =
            FrameCreate(m_frameId, 0, GM_VOTE_PICTURE, CtlImageProc, 0, nullptr);
        // Without the list the picture child still exists but stays blank, and layout finds it as
        // usual.
        if (!s_pictures)
            return;
        CtlImageProps props = {};
        props.material =
            FrameImageListGetImage(s_pictures, PICTURE_IMAGE, &props.texSize, &props.texPos);
        props.naturalSize = {64, 64};
        FrameSendMsg(picture, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
        // The handle obtained from the list is closed here once the image is set, so this window
        // keeps none of its own.
        HandleCloseIfOpen(props.material);
    }
    void CreateButton(uint32_t code, uint32_t style, uint32_t text) {
        const uint32_t button = FrameCreate(m_frameId, style, code, UiCtlBtnProc,
                                            reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
        FrameAddClass(button, UiCtlBtnProc, BUTTON_CLASS_FLAGS);
    }
    // The window has no field for its selection. Clicks write the preference and this reads it
    // back, applying the leech rule each time.
    uint32_t Shown() const {
        return GmVoteShownReason(PrefGetValue(PREF_VALUE_VOTE), m_leechAllowed);
    }
    void ShowReason() {
        // The result is below CHAR_VOTES whatever was stored, so it can index REASONS directly. A
        // fallback is not written back: a stored 3 remains and shows again in a window that allows
        // leech.
        const uint32_t reason = Shown();
        for (const Reason& other : REASONS) // one checked, however the last one was checked
            CtlBtnSetChecked(Child(other.button), other.button == REASONS[reason].button);
        const char16_t* description = TextEncode(REASONS[reason].description);
        CtlTextMlSetText(Child(GM_VOTE_DESCRIPTION), description);
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        // Button 5 gives reason 3, for example. Cancel and Vote match no row and give CHAR_VOTES,
        // which sends them on to the checks below.
        const uint32_t reason = GmVoteButtonReason(note.childCode);
        if (reason < CHAR_VOTES) {
            // Stored before ShowReason, which rereads it. The pick therefore outlasts the window
            // even if the player then cancels.
            PrefSetValue(PREF_VALUE_VOTE, reason);
            ShowReason();
            return;
        }
        // The name is cut to 31 UTF-16 units, which leaves one of the 32 for the terminator: a
        // 40-unit name goes as its first 31.
        if (note.childCode == GM_VOTE_BTN_VOTE) {
            // The reason checked, not the stored one: a leech vote where leech is refused
            // goes as the reason the player saw.
            CharCliSendVote(m_name.substr(0, GM_VOTE_NAME_CHARS - 1).c_str(), Shown());
            // Destroying comes last because the send still needs m_name and the leech flag.
            FrameDestroy(m_frameId);
        } else if (note.childCode == GM_VOTE_BTN_CANCEL) {
            FrameDestroy(m_frameId);
        }
    }

    std::u16string m_name;
    bool m_leechAllowed = false;
};

// Places a child in the space still free and passes the same rectangle on to the next call, so the
// order of calls decides the layout. A child id of 0 is skipped and takes no space.
void VotePlace(uint32_t child, uint32_t flags, FrameRectF* margins) {
    FrameMarginsParams params = {};
    if (child)
        FramePlaceInMargins(child, flags, margins, &params);
}

bool GmVote::OnLayout(const FrameLayoutMsg* msg) {
    const float g = FrameGetFontHeight(m_frameId);
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    VotePlace(Child(GM_VOTE_PICTURE), 0x86, &m);
    FrameMarginsInset(g, FRAME_MARGINS_LEFT, &m);
    VotePlace(Child(GM_VOTE_PROMPT), 0x130, &m);
    // Walks child codes, not reasons, so the top button is code 0, which is reason 2.
    for (uint32_t code = GM_VOTE_BTN_FIRST; code < GM_VOTE_BTN_FIRST + CHAR_VOTES; ++code) {
        FrameMarginsInset(g / 2, FRAME_MARGINS_UPPER, &m);
        VotePlace(Child(code), 0x130, &m);
    }
    FrameMarginsInset(g / 2, FRAME_MARGINS_UPPER, &m);
    VotePlace(Child(GM_VOTE_DESCRIPTION), 0x130, &m);
    FrameMarginsInset(g / 2, FRAME_MARGINS_UPPER, &m);
    // Cancel goes in first and takes the right end of the row; the gap is then cut from the right,
    // which puts Vote to its left.
    VotePlace(Child(GM_VOTE_BTN_CANCEL), 0x89, &m);
    FrameMarginsInset(g / 2, FRAME_MARGINS_RIGHT, &m);
    VotePlace(Child(GM_VOTE_BTN_VOTE), 0x89, &m);
    return true;
}

bool GmVote::OnMeasure(const FrameMeasureMsg* msg) {
    const float g = FrameGetFontHeight(m_frameId);
    // The width here covers the column beside the picture. With a font height of 16, the narrowest
    // window asks for 450 + 8 + 56 = 514.
    float width = MIN_CONTENT_WIDTH, height = 0;
    for (uint32_t code = GM_VOTE_BTN_FIRST; code < GM_VOTE_BTN_FIRST + CHAR_VOTES; ++code) {
        const FramePoint button = FrameMeasure(Child(code), {0, 0});
        width = std::max(width, button.x + 2 * g);
        height += button.y + g / 2;
    }
    const FramePoint cancel = FrameMeasure(Child(GM_VOTE_BTN_CANCEL), {0, 0});
    const FramePoint vote = FrameMeasure(Child(GM_VOTE_BTN_VOTE), {0, 0});
    width = std::max(width, cancel.x + vote.x + g / 2);
    // The width must be final before the two texts are measured, since their wrapped height
    // depends on it.
    const FramePoint prompt = FrameMeasure(Child(GM_VOTE_PROMPT), {width, 0});
    const FramePoint description = FrameMeasure(Child(GM_VOTE_DESCRIPTION), {width, 0});
    height += prompt.y + g / 2 + std::max(description.y, MIN_DESCRIPTION_HEIGHT);
    // Cancel and Vote share one row, so only the taller counts. At a font height of 16, all
    // vertical gaps add up to 6 * 8 + 8 + 16 = 72.
    height += g + std::max(cancel.y, vote.y);
    *msg->desired = {width + g / 2 + PICTURE_WIDTH, height};
    return true;
}

} // namespace

uint32_t GmVoteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmVote>(hdr, arg, out);
}

// For a reason past the table the result equals the code of the Cancel button, so compare it with
// CHAR_VOTES before using it as a child code.
uint32_t GmVoteReasonButton(uint32_t reason) {
    return reason < CHAR_VOTES ? REASONS[reason].button : CHAR_VOTES;
}

uint32_t GmVoteButtonReason(uint32_t button) {
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason)
        if (REASONS[reason].button == button)
            return reason;
    return CHAR_VOTES;
}

// With leech refused, a stored 3 gives 2; with leech allowed it stays 3. A stored 6 gives 2 either
// way. The fallback must itself be a reason that is offered in both cases.
uint32_t GmVoteShownReason(uint32_t stored, bool leechAllowed) {
    if (stored >= CHAR_VOTES || (stored == CHAR_VOTE_LEECH && !leechAllowed))
        return GM_VOTE_FALLBACK;
    return stored;
}
