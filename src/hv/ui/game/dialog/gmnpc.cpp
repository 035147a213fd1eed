/*
 * Shows a conversation with a character or gadget and sends the player's answer back. The dialog
 * frame holds a title, a row of bottom buttons and a view whose page stacks the text over the
 * answer buttons. Answers come from two sources: events of the character client and links in the
 * text. Clicks travel upwards as notices, from button to page and from page to dialog, while a
 * bottom button's click is sent back down to the page. The page is thus the one place that sends
 * an answer, and it sends at most one in its lifetime.
 */
#include "hv/ui/game/dialog/gmnpc.h"

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constskill.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/skill/gmtipskill.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiroot.h"

namespace {

constexpr uint32_t TITLE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t NPC_VIEW_STYLE = 0x20300;
constexpr uint32_t BOTTOM_STYLE = 0x20300;
constexpr uint32_t PAGE_TEXT_STYLE = 0x4300;
constexpr uint32_t PAGE_TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t ANSWER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ANSWER_TEXT_STYLE = 3;
constexpr uint32_t ANSWER_TEXT_HOVER = 5;
constexpr uint32_t NPC_TEXT_LITERAL = 8;
constexpr uint32_t KIND_GADGET = 0;
// Answers stop growing at this width and are centred in what is left over, see GmNpcPage::Stack.
constexpr float ANSWER_WIDTH_MAX = 250;
constexpr float ANSWER_GAP = 4;
constexpr float BOTTOM_WIDTH_MIN = 100;
constexpr float DIALOG_WIDTH_MIN = 272;
constexpr uint32_t ART_ANSWER = 134696;
constexpr uint32_t ART_ANSWER_HOVER = 134698;
// Child codes inside an answer button. OnCreate makes either the icon or the skill image, not
// both, or neither; layout, measuring and hovering look the children up by these codes and cope
// with a missing one.
constexpr uint32_t ANSWER_ICON = 1;
constexpr uint32_t ANSWER_SKILL = 2;
constexpr uint32_t ANSWER_TEXT = 0;
constexpr uint32_t MSG_ACTIVATE = 15; // the frame system asks a control to act as if clicked

// Shared by the answer buttons: loaded in OnClassStart, closed in OnClassShutdown. A button's
// image refers to one of these lists, so they have to outlive the buttons.
HFrameImageList s_iconLargeImageList = nullptr;
HFrameImageList s_iconSmallImageList = nullptr;

// Maps an answer's icon kind to an image list and the index of the unhovered image in it.
struct IconRow {
    uint32_t kind;
    GmNpcIconList list;
    uint32_t image;
};
constexpr GmNpcIconList L = GmNpcIconList::Large, NPC_S = GmNpcIconList::Small;
// The image numbers must be even, because SetHovered sets bit 0 to reach the hovered image: kind 0
// shows image 20 and, under the mouse, 21. Kinds absent from the table, such as 12 and 27, get no
// icon.
constexpr IconRow ICONS[] = {
    {0, L, 20},      {1, L, 12},      {2, L, 14},      {3, L, 2},      {4, L, 16},  {5, L, 8},
    {6, L, 10},      {7, L, 6},       {8, L, 22},      {9, L, 18},     {10, L, 24}, {11, NPC_S, 0},
    {13, NPC_S, 10}, {14, NPC_S, 12}, {15, NPC_S, 2},  {16, L, 0},     {17, L, 2},  {18, NPC_S, 4},
    {19, NPC_S, 20}, {20, NPC_S, 18}, {21, NPC_S, 6},  {22, NPC_S, 8}, {23, L, 4},  {24, NPC_S, 10},
    {25, NPC_S, 12}, {26, NPC_S, 14}, {28, NPC_S, 16},
};

float FontHeight(uint32_t frame) {
    return FrameGetFontHeight(frame);
}

// ---- The page.

class GmNpcPage : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    // Takes the full width offered and runs the same Stack as the layout does, with placing
    // switched off, so that the measured height and the placed rows cannot drift apart.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, Stack(msg->availWidth, 0, false)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // Sends the player's choice once; later calls do nothing, whichever button they come from. The
    // kind of the interaction decides the request: gadgets have their own, and every other kind
    // uses the character dialog.
    void Answer(uint32_t value) {
        if (m_answered)
            return;
        m_answered = true;
        if (m_kind == KIND_GADGET)
            CharCliSendGadgetDialog(value);
        else
            CharCliSendDialog(value);
    }
    void OnServerAnswer(const GmNpcAnswer& answer);
    void OnLinks(const CtlTextMlAnchorList& links);
    void OnClicked(const GmNpcAnswer& clicked);
    std::vector<uint32_t> Answers() const;
    float Stack(float width, float height, bool place);

    // Link answers are put in behind this button. It stays 0 until a server answer's button has
    // been created.
    uint32_t m_firstServerAnswer = 0;
    bool m_answered = false;
    uint32_t m_kind = 2;
    // The answer value held back while a web page is being opened; it is sent when the launch is
    // reported as done or declined.
    uint32_t m_webValue = 0;
};

// Needs an interaction with non-empty text. DialogCreate checks both before it makes the page, so
// the asserts guard against other callers.
void GmNpcPage::OnCreate(uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const auto* interaction = reinterpret_cast<const GmNpcInteraction*>(createParam);
    ASSERTMSG(interaction->codedText && interaction->codedText[0],
              "interactMsg.codedText && interactMsg.codedText[0]");
    m_kind = interaction->kind;
    const uint32_t text =
        FrameCreate(m_frameId, PAGE_TEXT_STYLE, GM_NPC_PAGE_TEXT, CtlTextMlProc, 0, nullptr);
    if (text) {
        CtlTextMlSetTextColor(text, PAGE_TEXT_COLOR);
        CtlTextMlSetText(text, interaction->codedText);
    }
    for (uint32_t event : {UI_MSG_CHAR_DIALOG_BUTTON, UI_MSG_URL_DECLINED, UI_MSG_URL_LAUNCHED})
        FrameRegisterMsg(m_frameId, event);
}

// Files one answer that arrived as an event. Bottom answers belong to the dialog's button row, so
// they are passed up; the notice carries a pointer to the caller's temporary, which the receiver
// has to use up during the call. Other answers become buttons of this page.
void GmNpcPage::OnServerAnswer(const GmNpcAnswer& answer) {
    if (answer.iconKind == GM_NPC_ICON_BOTTOM) {
        FrameNotify(m_frameId, GM_NPC_NOTIFY_BOTTOM, reinterpret_cast<uintptr_t>(&answer), 0);
        return;
    }
    const uint32_t button =
        FrameCreate(m_frameId, ANSWER_STYLE, GM_NPC_SERVER_ANSWER, GmNpcAnswerProc,
                    reinterpret_cast<uintptr_t>(&answer), nullptr);
    if (!button)
        return;
    FrameSetUserData(button, answer.value);
    FrameSetSiblingOrder(button, FRAME_ORDER_BEFORE, 0);
    if (!m_firstServerAnswer)
        m_firstServerAnswer = button;
    FrameInvalidateLayout(m_frameId);
}

// Replaces the link answers by a new set, one button per anchor in the text's order. Server
// answers carry another child code and are left alone.
void GmNpcPage::OnLinks(const CtlTextMlAnchorList& links) {
    for (uint32_t old; (old = FrameGetChild(m_frameId, GM_NPC_LINK_ANSWER)) != 0;)
        FrameDestroy(old);
    // The links form a chain: the first goes behind the first server answer, and each later one
    // behind the link before it. With server answer A and links x, y the order is A, x, y. Without
    // a server answer the first link stays where its creation put it.
    uint32_t after = m_firstServerAnswer;
    for (uint32_t i = 0; i < links.count && links.entries; ++i) {
        const uint32_t value = uint32_t(links.entries[i].anchorId);
        // An anchor's text is plain, while an answer carries coded text, so it is wrapped as a
        // string parameter. A null text becomes an empty string.
        const char16_t* text =
            TextEncodeParams(NPC_TEXT_LITERAL, TEXT_PARAM_STR1,
                             links.entries[i].text ? links.entries[i].text : u"", 0);
        // The anchor id serves as the value and also selects the icon. The extra is 0, so a link
        // cannot take the web page path in OnClicked.
        const GmNpcAnswer answer = {GmNpcLinkIconKind(value), text, value, 0};
        const uint32_t button =
            FrameCreate(m_frameId, ANSWER_STYLE, GM_NPC_LINK_ANSWER, GmNpcAnswerProc,
                        reinterpret_cast<uintptr_t>(&answer), nullptr);
        // A button that could not be made is left out and the chain goes on from the last one that
        // was.
        if (!button)
            continue;
        FrameSetUserData(button, value);
        if (after)
            FrameSetSiblingOrder(button, FRAME_ORDER_AFTER, after);
        after = button;
    }
    FrameInvalidateLayout(m_frameId);
}

// Sorts a click into three cases: closing, which tells the dialog and sends nothing to the server;
// a web page, whose answer is delayed; and a plain answer, sent at once. A web answer with extra 0
// counts as plain. The clicked record holds no text, see GmNpcAnswerButton::OnCreate.
void GmNpcPage::OnClicked(const GmNpcAnswer& clicked) {
    if (clicked.value == GM_NPC_VALUE_CLOSE) {
        FrameNotify(m_frameId, GM_NPC_NOTIFY_CLOSE, 0, 0);
        return;
    }
    if (clicked.iconKind == GM_NPC_ICON_WEB && clicked.extra) {
        // The page id is the server's: one the program does not know opens nothing.
        if (clicked.extra >= URL_IDS) {
            LogMsgA(2, "NPC dialog: no web page %u", clicked.extra);
            return;
        }
        // The value is stored before the page is opened, so it is in place whenever the launched
        // or declined message arrives.
        m_webValue = clicked.value;
        UiOpenUrlById(clicked.extra);
        return;
    }
    Answer(clicked.value);
}

bool GmNpcPage::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
    switch (hdr->msgId) {
    // A null text is replaced by an empty one here, so the buttons made from the answer always get
    // a string.
    case UI_MSG_CHAR_DIALOG_BUTTON:
        if (const auto* answer = static_cast<const CharCliDialogButtonEvent*>(arg))
            OnServerAnswer({answer->kind, answer->text ? answer->text : u"", answer->a, answer->b});
        *result = 0;
        return true;
    case UI_MSG_URL_DECLINED:
    case UI_MSG_URL_LAUNCHED: {
        // Declined or launched, the conversation goes on with the same answer. The stored value is
        // cleared before it is sent.
        const uint32_t value = m_webValue;
        m_webValue = 0;
        Answer(value);
        *result = 0;
        return true;
    }
    // Sent by the dialog for a click on a bottom button; arg is the value itself, not a pointer.
    // Going through Answer keeps bottom buttons under the same one-answer rule as the rest.
    case GM_NPC_MSG_ANSWER:
        Answer(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        *result = 0;
        return true;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // The text control reports its links under the same notice id as a button's click, so the
        // child code has to decide what param1 points to: an anchor list from the text, an answer
        // record from a button.
        if (note->notifyId != NOTIFY_CLICKED || !note->param1)
            return false;
        if (note->childCode == GM_NPC_PAGE_TEXT)
            OnLinks(*reinterpret_cast<const CtlTextMlAnchorList*>(note->param1));
        else if (note->childCode == GM_NPC_SERVER_ANSWER || note->childCode == GM_NPC_LINK_ANSWER)
            OnClicked(*reinterpret_cast<const GmNpcAnswer*>(note->param1));
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

// Collects the answer buttons in sibling order, which is the order Stack shows them in. Server and
// link answers are mixed as OnServerAnswer and OnLinks placed them.
std::vector<uint32_t> GmNpcPage::Answers() const {
    std::vector<uint32_t> answers;
    for (uint32_t child = FrameGetRelation(m_frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(m_frameId, FRAME_REL_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (code == GM_NPC_SERVER_ANSWER || code == GM_NPC_LINK_ANSWER)
            answers.push_back(child);
    }
    return answers;
}

// The text, a font height of space, then the answers centred one under another, from the top
// down: frame y grows upwards, so the first answer in child order is the upper row. Returns
// the height the stack takes.
float GmNpcPage::Stack(float width, float height, bool place) {
    float used = 0;
    // Adds the row's height first and then places it, because a rectangle starts at its lower
    // edge. In a height of 156, a text 60 high lands at y 96; after a font height of 12, two
    // answers 40 high with the gap of 4 land at y 44 and y 0.
    const auto put = [&](uint32_t frame, float x, FramePoint size) {
        used += size.y;
        if (place)
            FrameSetRect(frame, {x, height - used}, size);
    };
    if (const uint32_t text = FrameGetChild(m_frameId, GM_NPC_PAGE_TEXT))
        put(text, 0, {width, FrameMeasure(text, {width, 10000}).y});
    used += FontHeight(m_frameId);
    // In a width of 400 the answers are 250 wide and start at x 75; in a width of 200 they fill it
    // and start at 0.
    const float answerWidth = std::min(width, ANSWER_WIDTH_MAX);
    bool first = true;
    for (uint32_t button : Answers()) {
        if (!first)
            used += ANSWER_GAP;
        first = false;
        put(button, (width - answerWidth) / 2,
            {answerWidth, FrameMeasure(button, {answerWidth, 10000}).y});
    }
    return used;
}

bool GmNpcPage::OnLayout(const FrameLayoutMsg* msg) {
    Stack(msg->clientWidth, msg->clientHeight, true);
    return true;
}

// ---- The answer button.

class GmNpcAnswerButton : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!s_iconLargeImageList, "!s_iconLargeImageList");
        ASSERTMSG(!s_iconSmallImageList, "!s_iconSmallImageList");
        s_iconLargeImageList = UiCtlImageListLoad(2, 7, 0, {32, 32}, {256, 128}, 144536, 26);
        s_iconSmallImageList = UiCtlImageListLoad(2, 7, 0, {16, 16}, {128, 64}, 144537, 22);
    }
    // Clears the pointers after closing the lists, so that a later OnClassStart passes its
    // asserts.
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_iconLargeImageList);
        HandleCloseIfOpen(s_iconSmallImageList);
        s_iconLargeImageList = s_iconSmallImageList = nullptr;
    }
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    // Hands out the address of the button's own record, which is valid as long as the button
    // lives.
    void Raise() {
        FrameNotify(m_frameId, NOTIFY_CLICKED, reinterpret_cast<uintptr_t>(&m_answer), 0);
    }
    void SetHovered(bool hovered);

    GmNpcAnswer m_answer = {GM_NPC_ICON_NONE, nullptr, 0, 0};
    // The hover bit selects the background art and the hovered looks of the children; the pressed
    // bit changes the insets.
    uint32_t m_look = 0; // bit 0 hovered, bit 1 pressed
    GmNpcIcon m_icon = {GmNpcIconList::None, 0};
};

// Builds the button from an answer that need not outlive this call: the text goes straight to the
// text child, and the kept copy has a null text pointer, so no dangling one can reach a click
// handler. For a skill answer the extra is the skill's number, used for both image and tooltip.
void GmNpcAnswerButton::OnCreate(uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const auto* answer = reinterpret_cast<const GmNpcAnswer*>(createParam);
    m_answer = {answer->iconKind, nullptr, answer->value, answer->extra};
    m_icon = GmNpcIconOf(answer->iconKind, answer->extra);
    if (m_icon.list == GmNpcIconList::Skill) {
        if (const uint32_t skill = FrameCreate(m_frameId, ANSWER_STYLE, ANSWER_SKILL,
                                               GmCtlSkillImageProc, 0, nullptr)) {
            FrameSetMouseFlags(skill, 0, ~0u);
            FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<const void*>(uintptr_t(answer->extra)), nullptr);
            const TipSkillMsgCreate tip = {answer->extra, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
            FrameSetTooltip(skill, 0, GmTipSkillProc, &tip, sizeof(tip));
            FrameSetTooltipPlacement(skill, 10, 3, {0, 0});
        }
    } else if (m_icon.list != GmNpcIconList::None) {
        const CtlImageListImage image = {m_icon.list == GmNpcIconList::Large ? s_iconLargeImageList
                                                                             : s_iconSmallImageList,
                                         m_icon.image};
        if (const uint32_t icon = FrameCreate(m_frameId, 0, ANSWER_ICON, CtlImageListProc,
                                              reinterpret_cast<uintptr_t>(&image), nullptr))
            FrameSetMouseFlags(icon, 0, ~0u);
    }
    if (const uint32_t text =
            FrameCreate(m_frameId, ANSWER_STYLE, ANSWER_TEXT, CtlTextMlProc, 0, nullptr)) {
        FrameSetMouseFlags(text, 0, ~0u);
        FrameSetTextStyle(text, ANSWER_TEXT_STYLE);
        CtlTextMlSetText(text, answer->codedText ? answer->codedText : u"");
    }
    FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED);
}

// Does nothing when the state is unchanged, so mouse moves between the button's own children cause
// no updates or repainting.
void GmNpcAnswerButton::SetHovered(bool hovered) {
    if (bool(m_look & 1) == hovered)
        return;
    m_look = hovered ? m_look | 1 : m_look & ~1u;
    // The icon's number is even, so setting bit 0 gives the hovered neighbour and leaving it out
    // returns to the normal one, for example 12 and 13.
    if (const uint32_t icon = FrameGetChild(m_frameId, ANSWER_ICON))
        FrameSendMsg(icon, CTL_IMAGELIST_MSG_SET_INDEX,
                     reinterpret_cast<const void*>(uintptr_t(m_icon.image | (hovered ? 1 : 0))),
                     nullptr);
    if (const uint32_t skill = FrameGetChild(m_frameId, ANSWER_SKILL))
        FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                     reinterpret_cast<const void*>(uintptr_t(hovered)), nullptr);
    if (const uint32_t text = FrameGetChild(m_frameId, ANSWER_TEXT))
        FrameSetTextStyle(text, hovered ? ANSWER_TEXT_HOVER : ANSWER_TEXT_STYLE);
    FrameInvalidateLayers(m_frameId, 0x1); // the art of the paint's first layer
}

bool GmNpcAnswerButton::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                                  uint32_t* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint->layers & 0x1) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath((m_look & 1) ? ART_ANSWER_HOVER : ART_ANSWER, path);
            FrameAddArtNineSliceThirds(m_frameId, &paint->frame, path, {32, 32}, 7, 0, 0, nullptr);
        }
        return false;
    }
    case FRAME_MSG_NONCLIENT_INSETS: {
        if (!out)
            return false;
        float* insets = static_cast<float*>(out);
        // While the button is pressed two insets grow by one and two shrink by one, their sum
        // staying at 16. This moves the content, which is why press and release invalidate the
        // layout as well as the painting.
        const bool pressed = m_look & 2;
        insets[0] = pressed ? 5.0f : 4.0f, insets[1] = pressed ? 3.0f : 4.0f;
        insets[2] = pressed ? 3.0f : 4.0f, insets[3] = pressed ? 5.0f : 4.0f;
        *result = 0;
        return true;
    }
    case FRAME_MSG_HOVER_CHANGED: {
        // {the frame now under the mouse, the one before}.
        const auto* ids = static_cast<const uint32_t*>(arg);
        // The message names whichever frame is now under the mouse, so the button works out for
        // itself whether that is the button or something inside it. With no frame, or one no
        // longer valid, the hover ends.
        const uint32_t under = ids ? ids[0] : 0;
        SetHovered(under && FrameIsValid(under) &&
                   (under == m_frameId || FrameContains(m_frameId, under)));
        return false;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMouseMsg*>(arg)->button == 0) {
            m_look |= 2;
            FrameInvalidateLayout(m_frameId);
            FrameInvalidate(m_frameId);
        }
        return false;
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // A release counts only if the press began on this button. Let go away from it, the button
        // springs back without a click.
        if (mouse->button != 0 || !(m_look & 2))
            return false;
        m_look &= ~2u;
        FrameInvalidateLayout(m_frameId);
        FrameInvalidate(m_frameId);
        if (mouse->over)
            Raise();
        return false;
    }
    case MSG_ACTIVATE:
        if (reinterpret_cast<uintptr_t>(arg) == 1) {
            Raise();
            *result = 1;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The image takes its width off the left of the remaining rectangle, then a gap of 4, and the text
// gets what is left. OnMeasure has to reckon with the same image size and gap, or the text would
// wrap differently from what was measured.
bool GmNpcAnswerButton::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    const uint32_t icon = FrameGetChild(m_frameId, ANSWER_ICON);
    const uint32_t skill = FrameGetChild(m_frameId, ANSWER_SKILL);
    if (const uint32_t image = icon ? icon : skill) {
        const FramePoint size = skill ? FramePoint{32, 32} : FrameMeasure(image, {0, 0});
        FrameMarginsParams params = {9, size.x, size.y, 0, 0, 0, 0};
        FramePlaceInMargins(image,
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_WIDTH,
                            &m, &params);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT, &m);
    }
    if (const uint32_t text = FrameGetChild(m_frameId, ANSWER_TEXT)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(text, FRAME_MARGINS_CENTRE | FRAME_MARGINS_FULL_WIDTH, &m, &params);
    }
    return true;
}

// With 242 available, a skill image of 32 and the gap of 4 leave 206 for the text; words measuring
// 180 by 28 then give a button of 216 by 32. Without an image there is no gap, and the height is
// at least 16.
bool GmNpcAnswerButton::OnMeasure(const FrameMeasureMsg* msg) {
    const uint32_t icon = FrameGetChild(m_frameId, ANSWER_ICON);
    const uint32_t skill = FrameGetChild(m_frameId, ANSWER_SKILL);
    FramePoint image = {0, 16};
    if (skill)
        image = {32, 32};
    else if (icon)
        image = FrameMeasure(icon, {0, 0});
    const float gap = (icon || skill) ? 4.0f : 0.0f;
    const uint32_t text = FrameGetChild(m_frameId, ANSWER_TEXT);
    const FramePoint words =
        text ? FrameMeasure(text,
                            {std::max(0.0f, msg->availWidth - image.x - gap), msg->availHeight})
             : FramePoint{0, 0};
    *msg->desired = {image.x + gap + words.x, std::max(image.y, words.y)};
    return true;
}

// ---- The dialog.

// Opened without a conversation (the dialog table may open any dialog bare) it stays empty.
void DialogCreate(uint32_t frame, const GmNpcInteraction* interaction) {
    if (!interaction || !interaction->codedText || !interaction->codedText[0]) {
        LogMsgA(2, "NPC dialog: opened without a conversation");
        return;
    }
    // An agent that does not validate, or has no name, leaves the dialog without a title; the
    // conversation is shown all the same.
    if (AvValidate(interaction->agent)) {
        const char16_t* name = interaction->kind == KIND_GADGET
                                   ? GadgetCliGetName(interaction->agent)
                                   : CharCliAgentGetName(interaction->agent);
        if (name) {
            const uintptr_t title[1] = {reinterpret_cast<uintptr_t>(name)};
            if (const uint32_t text = FrameCreate(frame, TITLE_STYLE, GM_NPC_TITLE, CtlTextProc,
                                                  reinterpret_cast<uintptr_t>(title), nullptr))
                FrameSetTextStyle(text, TITLE_TEXT_STYLE);
        }
    }
    if (const uint32_t view =
            FrameCreate(frame, NPC_VIEW_STYLE, GM_NPC_VIEW, UiCtlViewProc, 0, nullptr))
        CtlViewSetPage(view, 0, GmNpcPageProc, reinterpret_cast<uintptr_t>(interaction));
}

// The answer's value is kept as the button's user data, since a click on this kind of button
// brings no answer record; GmNpcDialogProc reads it back from there.
void AddBottomButton(uint32_t frame, const GmNpcAnswer& answer) {
    const uint32_t button = FrameCreate(frame, BOTTOM_STYLE, GM_NPC_BOTTOM_BUTTON, UiCtlButtonProc,
                                        reinterpret_cast<uintptr_t>(answer.codedText), nullptr);
    if (!button)
        return;
    FrameSetUserData(button, answer.value);
    FrameSetSiblingOrder(button, FRAME_ORDER_AFTER, 0);
    FrameInvalidateLayout(frame);
}

std::vector<uint32_t> BottomButtons(uint32_t frame) {
    std::vector<uint32_t> buttons;
    for (uint32_t child = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_REL_NEXT, child))
        if (FrameGetChildCode(child) == GM_NPC_BOTTOM_BUTTON)
            buttons.push_back(child);
    return buttons;
}

// Works inwards from both ends: the title and a font height of space from the top, the buttons
// along the bottom edge, the view in between. With height 300, title 20, font 12 and buttons 24
// high, the view runs from y 24 to 268. The view's height is held at 0 when the dialog is too low.
void DialogLayout(uint32_t frame, const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    float top = h;
    if (const uint32_t title = FrameGetChild(frame, GM_NPC_TITLE)) {
        const float height = FrameMeasure(title, {w, h}).y;
        top -= height;
        FrameSetRect(title, {0, top}, {w, height});
    }
    top -= FontHeight(frame);
    // Buttons fill the row from right to left in sibling order. In a width of 400, buttons
    // measuring 80 and 130 become 100 and 130 wide and start at x 300 and 170.
    float right = w, bottom = 0;
    for (uint32_t button : BottomButtons(frame)) {
        const FramePoint size = FrameMeasure(button, {w, h});
        const float width = std::max(BOTTOM_WIDTH_MIN, size.x);
        right -= width;
        FrameSetRect(button, {right, 0}, {width, size.y});
        bottom = std::max(bottom, size.y);
    }
    if (const uint32_t view = FrameGetChild(frame, GM_NPC_VIEW))
        FrameSetRect(view, {0, bottom}, {w, std::max(0.0f, top - bottom)});
}

// Adds up the same parts as DialogLayout: button row, font height, title and page. The width is
// 272 unless the buttons need more, as three of 100 do with 300; title and page are measured at
// that final width because their height depends on it.
void DialogMeasure(uint32_t frame, const FrameMeasureMsg* msg) {
    float buttons = 0, tallest = 0;
    for (uint32_t button : BottomButtons(frame)) {
        const FramePoint size = FrameMeasure(button, {msg->availWidth, msg->availHeight});
        buttons += std::max(BOTTOM_WIDTH_MIN, size.x);
        tallest = std::max(tallest, size.y);
    }
    const float width =
        std::max({DIALOG_WIDTH_MIN, buttons, std::min(msg->availWidth, DIALOG_WIDTH_MIN)});
    float height = tallest + FontHeight(frame);
    if (const uint32_t title = FrameGetChild(frame, GM_NPC_TITLE))
        height += FrameMeasure(title, {width, msg->availHeight}).y;
    if (const uint32_t view = FrameGetChild(frame, GM_NPC_VIEW))
        if (const uint32_t page = CtlViewGetPage(view))
            height += FrameMeasure(page, {width, msg->availHeight}).y;
    *msg->desired = {width, height};
}

} // namespace

uint32_t GmNpcDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        DialogCreate(frame, reinterpret_cast<const GmNpcInteraction*>(
                                static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_LAYOUT:
        DialogLayout(frame, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        DialogMeasure(frame, static_cast<const FrameMeasureMsg*>(arg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == GM_NPC_BOTTOM_BUTTON && note->notifyId == NOTIFY_CLICKED) {
            // The page does the sending, so that it can refuse a second answer and choose the
            // request by the interaction's kind. A dialog opened bare has no view and the click is
            // dropped.
            if (const uint32_t view = FrameGetChild(frame, GM_NPC_VIEW))
                if (const uint32_t page = CtlViewGetPage(view))
                    FrameSendMsg(
                        page, GM_NPC_MSG_ANSWER,
                        reinterpret_cast<const void*>(uintptr_t(FrameGetUserData(note->frameId))),
                        nullptr);
            return 0;
        }
        // The page sits inside the view, so its notices are matched under the view's child code.
        if (note->childCode == GM_NPC_VIEW && note->notifyId == GM_NPC_NOTIFY_CLOSE) {
            FrameClose(frame);
            return 0;
        }
        if (note->childCode == GM_NPC_VIEW && note->notifyId == GM_NPC_NOTIFY_BOTTOM &&
            note->param1) {
            AddBottomButton(frame, *reinterpret_cast<const GmNpcAnswer*>(note->param1));
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmNpcPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmNpcPage>(hdr, arg, out);
}

uint32_t GmNpcAnswerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmNpcAnswerButton>(hdr, arg, out);
}

// For skills the image number is the skill's own number; for the other kinds it is an index into
// the large or small list.
GmNpcIcon GmNpcIconOf(uint32_t iconKind, uint32_t extra) {
    if (iconKind == GM_NPC_ICON_SKILL)
        // The extra comes from the server: a number past the skill table shows no icon.
        return extra < SKILLS ? GmNpcIcon{GmNpcIconList::Skill, extra}
                              : GmNpcIcon{GmNpcIconList::None, 0};
    for (const IconRow& row : ICONS)
        if (row.kind == iconKind)
            return {row.list, row.image};
    return {GmNpcIconList::None, 0};
}

// Picks an icon kind for a link by its value; GmNpcIconOf then turns it into an image. Value 128
// gives kind 15, image 2 of the small list, and an unlisted value such as 5 gives kind 11, image 0
// of the small list.
uint32_t GmNpcLinkIconKind(uint32_t value) {
    switch (value) {
    case 127:
        return 26;
    case 128:
        return 15;
    case 130:
        return 21;
    default:
        return 11;
    }
}
