// The concise skill text offer: one skill's description in its concise and in its full form,
// and the player's choice of which form the game shows. It asks once (until chosen) and
// raises 6 for the concise form, 7 for the full one.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constskill.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uigameservices.h"

namespace {

// These codes identify the children to FrameGetChild and OnChildNotify. The order from top to
// bottom is set by STACK, not by these values.
enum ConciseChild : uint32_t {
    C_CONCISE = 0,
    C_FULL = 1,
    C_INTRO = 2,
    C_CONCISE_TEXT = 3,
    C_FULL_TEXT = 4,
};
constexpr uint32_t BUTTON_STYLE = 0x20300;
constexpr uint32_t TEXT_STYLE = 768;
constexpr uint32_t CONCISE_DIALOG_STYLES = 0x30;
constexpr uint32_t SKILL = 345;
constexpr unsigned SKILL_WORD_NAME = 37;
constexpr uint32_t SKILL_LEVEL_LOW = 0;
constexpr uint32_t SKILL_LEVEL_HIGH = 12;
constexpr uint32_t PLACE_TEXT = 304;
constexpr uint32_t PLACE_BUTTON = 274;
constexpr float MIN_WIDTH = 400;
constexpr uint32_t NOTIFY_CONCISE = 6;
constexpr uint32_t NOTIFY_FULL = 7;

constexpr uint32_t TEXT_CHOOSE_CONCISE = 81865;
constexpr uint32_t TEXT_KEEP_FULL = 81866;
constexpr uint32_t TEXT_INTRO = 81867;
constexpr uint32_t TEXT_CONCISE = 81868;
constexpr uint32_t TEXT_FULL = 81869;

// The skill's name and one form of its description, as the text's nested parameters. While
// the description builder gives nothing the description is left empty.
const char16_t* SkillText(uint32_t textId, bool concise) {
    // Without a row for the skill the name falls back to text id 0, so the text is still built.
    const ConstSkillRow* row = ConstSkillGet(SKILL);
    const char16_t* name = TextEncode(row ? row->words[SKILL_WORD_NAME] : 0);
    const char16_t* description =
        UiGameGet().skillGetDescription(SKILL, SKILL_LEVEL_LOW, SKILL_LEVEL_HIGH, concise ? 1 : 0);
    // The second parameter changes its kind with its content: a plain string slot for the empty
    // literal, a coded slot for the builder's encoded text. Slot and argument have to be changed
    // together.
    if (!description)
        return TextEncodeParams(textId, TEXT_PARAM_CODED1, name, TEXT_PARAM_STR1 + 1, u"", 0u);
    return TextEncodeParams(textId, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED1 + 1, description,
                            0u);
}

// The creation parameter is the address of a local array, so the text control has to read it
// before FrameCreate returns. The array is gone once this function ends.
uint32_t MarkedUp(uint32_t parent, uint32_t code, const char16_t* coded) {
    const char16_t* texts[1] = {coded};
    return FrameCreate(parent, TEXT_STYLE, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(texts),
                       nullptr);
}

// The children from the top down, each with its placement and the gap (in font heights)
// after it.
struct Stack {
    uint32_t code;
    uint32_t place;
    float gapAfter;
};
// Each button stands below the text it belongs to, with the full form above the concise one. The
// gaps add up to 2 + 1 + 2 + 1 + 0 = 6 font heights, the same 6 that OnMeasure starts its height
// from. Changing a gap here means changing that number too.
constexpr Stack STACK[] = {{C_INTRO, PLACE_TEXT, 2},
                           {C_FULL_TEXT, PLACE_TEXT, 1},
                           {C_FULL, PLACE_BUTTON, 2},
                           {C_CONCISE_TEXT, PLACE_TEXT, 1},
                           {C_CONCISE, PLACE_BUTTON, 0}};

// Carries the offer from creation to its end: it builds the three texts and two buttons, sizes and
// places them by STACK, and on a click stores the choice, tells the parent and closes.
class UiConciseOffer : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        UiAcctMakeButton(m_frameId, BUTTON_STYLE, C_CONCISE, TEXT_CHOOSE_CONCISE, nullptr);
        UiAcctMakeButton(m_frameId, BUTTON_STYLE, C_FULL, TEXT_KEEP_FULL, nullptr);
        MarkedUp(m_frameId, C_INTRO, TextEncode(TEXT_INTRO));
        MarkedUp(m_frameId, C_CONCISE_TEXT, SkillText(TEXT_CONCISE, true));
        MarkedUp(m_frameId, C_FULL_TEXT, SkillText(TEXT_FULL, false));
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Only a click on one of the two buttons counts as an answer. Other notifications leave
        // the preferences and the offer as they are.
        if (msg->notifyId != CLICKED || (msg->childCode != C_CONCISE && msg->childCode != C_FULL))
            return;
        const bool concise = msg->childCode == C_CONCISE;
        // Both flags are written before the parent is notified, so a handler that reads them
        // already sees the new choice and the offer switched off.
        PrefSetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, concise ? 1 : 0);
        PrefSetFlag(PREF_FLAG_CONCISE_OFFER, 0);
        FrameNotify(m_frameId, concise ? NOTIFY_CONCISE : NOTIFY_FULL, 0, 0);
        // A handler of the notification may already have started to destroy this frame, hence the
        // test before destroying it here.
        if (FrameIsValid(m_frameId) && !FrameIsDestroying(m_frameId))
            FrameDestroy(m_frameId);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth <= 0 || msg->clientHeight <= 0)
            return;
        const float font = FrameGetFontHeight(m_frameId);
        // The same rectangle is passed by address from row to row, so each placement works on what
        // the earlier rows left.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        for (const Stack& row : STACK) {
            if (const uint32_t child = FrameGetChild(m_frameId, row.code))
                FramePlaceInMargins(child, row.place, &margins, nullptr);
            // y2 is the top edge and y grows upwards, so the gap is taken off it: with a font
            // height of 12, 24 units go after the intro. The gap is taken even when the child is
            // missing.
            margins.y2 -= row.gapAfter * font;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        float width = MIN_WIDTH;
        // The buttons set the column width, with MIN_WIDTH as the floor: buttons 380 and 450 wide
        // give 450. The large height leaves their measurement practically unlimited downwards.
        for (uint32_t code : {C_CONCISE, C_FULL}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                width = std::max(width, FrameMeasure(child, {msg->availWidth, 100000}).x);
        }
        // The height starts with the sum of the gaps in STACK, and the loop adds the children's
        // own heights.
        float wide = width, height = 6 * font;
        for (const Stack& row : STACK) {
            const uint32_t child = FrameGetChild(m_frameId, row.code);
            if (!child)
                continue;
            const FramePoint size = FrameMeasure(child, {width, 100000});
            // A child may report more than the width it was offered, so the widest one decides the
            // final width.
            wide = std::max(wide, size.x);
            height += size.y;
        }
        *msg->desired = {wide, height};
    }
};

} // namespace

uint32_t UiConciseSkillOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The style query is answered here and does not reach the instance template. The styles are
    // merged with OR, which keeps those already set.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        if (msg->styles)
            *msg->styles |= CONCISE_DIALOG_STYLES;
        return 0;
    }
    // Both values are taken before the template handles the message, so the code after it does not
    // read hdr again.
    const uint32_t frameId = hdr->frameId;
    const bool created = hdr->msgId == FRAME_MSG_CREATED;
    const uint32_t result = UiCtlInstanceProc<UiConciseOffer>(hdr, arg, out);
    // Adding a class moves the frame's class slots: only once the template is done with them.
    if (created)
        FrameAddClass(frameId, UiCtlDlgProc, 0);
    return result;
}
