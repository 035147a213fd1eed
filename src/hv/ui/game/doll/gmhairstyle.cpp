/*
 * Runs the window in which a character's hair style, hair colour, face, skin colour, size and sex
 * are picked, previewed and sent as an appearance change. An appearance is one packed word; the
 * window reads it once into m_word on opening and keeps the picks apart in m_selection. A click on
 * a doll head travels up as a notification from icon to list to picker to window, where Set limits
 * the value, stores it and sends it back down to the preview and the picker. The limits depend on
 * profession and sex, so they must be set before a pick is stored, and again after the sex box
 * changes. Apply only opens a question; the yes of that box composes the final word and sends it.
 */
#include "hv/ui/game/doll/gmhairstyle.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t TEXT_SEX_CHANGE = 84439;
constexpr uint32_t TEXT_HELM = 84440;
constexpr uint32_t HAIR_STYLE_TEXT_APPLY = 87740;
constexpr uint32_t HAIR_STYLE_TEXT_CANCEL = 24;
constexpr uint32_t TEXT_RANDOM = 34;
constexpr uint32_t TEXT_INFO_USES = 87540;
constexpr uint32_t TEXT_INFO_NONE = 87739;
constexpr uint32_t TEXT_COST = 87541;
constexpr uint32_t TEXT_COST_SEX = 87542;
constexpr uint32_t TEXT_CONFIRM = 87543; // + 1 when feature 102 pays
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_NOTICE = 87741;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t STYLE_CHECKBOX = 0x8100;
constexpr uint32_t STYLE_BUTTON = 0x20000;
constexpr uint32_t STYLE_DOLL = 0x1040;
constexpr uint32_t STYLE_CONFIRM = 0x254000;
constexpr uint32_t STYLE_NOTICE = 0x88000;
constexpr uint32_t STYLE_ICONS = 0xA000;
constexpr uint32_t PICKER_VIEW = 0;
constexpr uint32_t FADE_TIMER = 0;
constexpr uint32_t HAIR_STYLE_PREVIEW_MOUSE = 9;
constexpr uint32_t HAIR_STYLE_PREVIEW_FRAME_LOOK = 1;
constexpr uint32_t HAIR_STYLE_VIS_COSTUME_BODY = 0x20;
constexpr uint32_t HEADGEAR_TYPES[] = {45, 16}; // hidden with the helm box unticked
constexpr uint32_t ICON_ART = 144524;
constexpr uint32_t ICON_ART_SELECTED = 257163;
constexpr float ICON_SIZE = 84;
constexpr float ICON_SELECTED_OUTSET = 4;
constexpr int32_t VIEW_WHOLE = 3;
constexpr int32_t VIEW_HEAD = 14;
constexpr uint32_t BACKDROP = 0xFF808080;
constexpr uint32_t APPEARANCE_FACE = 0, APPEARANCE_HAIR_COLOR = 1, APPEARANCE_HAIR_STYLE = 2,
                   APPEARANCE_PROFESSION = 3, APPEARANCE_HEIGHT = 5, APPEARANCE_SEX = 6,
                   APPEARANCE_SKIN_COLOR = 7;

// Reads one field out of a packed appearance word; the slot numbers are the APPEARANCE_ constants.
uint32_t Slot(uint32_t word, uint32_t slot) {
    return CharCliAppearanceUnpack(slot, word);
}

// Packing all ones gives the mask of the slot, so the old field is cleared before the new one is
// merged in. This rests on the pack call cutting a value to the width of its slot, which also
// keeps a wrapped negative height from spilling into other fields.
uint32_t Replace(uint32_t word, uint32_t slot, uint32_t value) {
    return (word & ~CharCliAppearancePack(slot, ~0u)) | CharCliAppearancePack(slot, value);
}

// The flag is separate from the word because 0 is itself a word that a test may want to set.
bool s_appearanceForTest = false;
uint32_t s_appearance = 0;

// A word the constant tables can answer for: profession 1-10, sex 0-1.
bool Answerable(uint32_t word) {
    const uint32_t profession = Slot(word, APPEARANCE_PROFESSION);
    return profession >= 1 && profession <= 10 && Slot(word, APPEARANCE_SEX) <= 1;
}

// The choices of a slot are spread over chapters, and an index runs through them as one range.
// With 5 choices in one chapter and 3 in another the sum is 8 and the valid indices are 0 to 7.
uint32_t ChoiceSum(uint32_t appearance, uint32_t profession, uint32_t sex) {
    uint32_t sum = 0;
    for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CHAPTERS; ++chapter)
        sum += ConstCharGetAppearanceChoices(appearance, chapter, profession, sex);
    return sum;
}

// The fade every doll here starts at a refresh: opacity from 0 to 1 over a second.
struct HairStyleFade {
    // Callers check running before they call Step, so a timer message that arrives after the fade
    // has ended changes nothing.
    float elapsed = 0;
    bool running = false;
    // Calling this in the middle of a fade begins it again from 0, so the owner must set its dolls
    // to opacity 0 at the same moment.
    void Start(uint32_t frame) {
        elapsed = 0;
        running = true;
        FrameSetTimer(frame, FADE_TIMER, GM_HAIR_FADE_PERIOD);
    }
    // The opacity after a tick of the timer; the timer restarts until the second is over.
    float Step(uint32_t frame, const FrameMsgTimer& timer) {
        // A timer message without a positive elapsed time counts as one full period, so the fade
        // still moves forward and comes to an end.
        const float seconds = timer.elapsed > 0 ? timer.elapsed : GM_HAIR_FADE_PERIOD;
        // The cap makes the last step return exactly 1, however late the tick comes.
        elapsed = std::min(elapsed + seconds, GM_HAIR_FADE_SECONDS);
        running = elapsed < GM_HAIR_FADE_SECONDS;
        if (running)
            FrameSetTimer(frame, FADE_TIMER, GM_HAIR_FADE_PERIOD);
        return elapsed / GM_HAIR_FADE_SECONDS;
    }
};

// The preview: the whole character in its equipment with the look picked so far.
class GmHairPreview : public CtlInstance {
public:
    // Making GmDollProc the base is what lets the preview steer its doll by sending DOLL_MSG_
    // messages to its own frame.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = GmDollProc;
        *msg->baseCreateParam = 0; // ours is not the base's record
    }
    // The current appearance goes to the doll first because Refresh sends the equipment before the
    // composed word. At this point m_values is all zero, so the doll shows choice 0 of each slot
    // and no headgear until the window sends its picks.
    void OnCreate(uintptr_t) {
        FrameSendMsg(m_frameId, DOLL_MSG_APPEARANCE, Value(GmHairCurrentAppearance()), nullptr);
        Refresh(false);
        FrameSetMouseFlags(m_frameId, HAIR_STYLE_PREVIEW_MOUSE, 0);
        const GmDollColorMsg color = {BACKDROP, 0};
        FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
        const GmDollInputMsg input = {1, 1, VIEW_WHOLE};
        FrameSendMsg(m_frameId, DOLL_MSG_INPUT, &input, nullptr);
        const GmDollViewMsg view = {VIEW_WHOLE, 1};
        FrameSendMsg(m_frameId, DOLL_MSG_VIEW, &view, nullptr);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_EQUIPPED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNEQUIPPED);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        // Worked out for each message, though only the value messages use it; for the others arg
        // is a pointer and this number means nothing.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case GM_HAIR_PREVIEW_MSG_FACE:
        case GM_HAIR_PREVIEW_MSG_SEX_CHANGE:
        case GM_HAIR_PREVIEW_MSG_HAIR_COLOR:
        case GM_HAIR_PREVIEW_MSG_HAIR_STYLE:
        case GM_HAIR_PREVIEW_MSG_SIZE:
        case GM_HAIR_PREVIEW_MSG_SKIN_COLOR:
        case GM_HAIR_PREVIEW_MSG_HELM:
            // The message ids from FACE to HELM index m_values directly, so they must stay
            // consecutive, with FACE first and HELM last.
            m_values[hdr->msgId - GM_HAIR_PREVIEW_MSG_FACE] = value;
            // A size change skips the fade; otherwise dragging the slider would set the doll back
            // to opacity 0 at each new value.
            Refresh(hdr->msgId != GM_HAIR_PREVIEW_MSG_SIZE);
            *result = 0;
            return true;
        // Refresh reads the whole equipment again, so the event's own data is not needed.
        // Returning false marks the event as not consumed here.
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            Refresh(true);
            return false;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(arg)->code == FADE_TIMER && m_fade.running) {
                const float opacity =
                    m_fade.Step(m_frameId, *static_cast<const FrameMsgTimer*>(arg));
                FrameSendMsg(m_frameId, DOLL_MSG_OPACITY, &opacity, nullptr);
            }
            return false;
        default:
            return false;
        }
    }

private:
    uint32_t Get(uint32_t msgId) const { return m_values[msgId - GM_HAIR_PREVIEW_MSG_FACE]; }
    // Sends the doll its equipment and then its look. Both are rebuilt from scratch on each call,
    // so no earlier state of the doll has to be undone.
    void Refresh(bool fadeIn) {
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        const uint32_t visible = CharCliGetStatsVisMask();
        // Slots without an item are sent too, with item 0, so that something just taken off
        // disappears from the doll. Slots 7 and 8 also need their bit in the visibility mask,
        // whatever is equipped there.
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            int shown = 0;
            uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
            if (!shown || (slot == 7 && !(visible & HAIR_STYLE_VIS_COSTUME_BODY)) ||
                (slot == 8 && !(visible & VIS_COSTUME_HEAD)))
                item = 0;
            const GmDollSlotMsg msg = {item, int32_t(slot), 0};
            FrameSendMsg(m_frameId, DOLL_MSG_SLOT, &msg, nullptr);
        }
        // This must follow the loop above, as it overwrites headgear that the loop has just put
        // on. m_values starts at zero, so headgear is hidden until the helm box is ticked.
        if (!Get(GM_HAIR_PREVIEW_MSG_HELM)) {
            for (uint32_t type : HEADGEAR_TYPES) {
                const uint32_t slot = ItemCliGetTypeEquipSlot(type);
                // A type whose slot lies outside the equipment range has nothing to clear on the
                // doll.
                if (slot >= ITEM_EQUIP_SLOTS)
                    continue;
                const GmDollSlotMsg msg = {0, int32_t(slot), 0};
                FrameSendMsg(m_frameId, DOLL_MSG_SLOT, &msg, nullptr);
            }
        }
        // Composed from the character's present word plus the stored values, so slots without a
        // control here, such as the profession, keep the character's own value.
        const uint32_t word = GmHairComposeAppearance(
            Get(GM_HAIR_PREVIEW_MSG_HAIR_STYLE), Get(GM_HAIR_PREVIEW_MSG_HAIR_COLOR),
            Get(GM_HAIR_PREVIEW_MSG_SKIN_COLOR), Get(GM_HAIR_PREVIEW_MSG_FACE),
            Get(GM_HAIR_PREVIEW_MSG_SIZE), Get(GM_HAIR_PREVIEW_MSG_SEX_CHANGE) != 0);
        FrameSendMsg(m_frameId, DOLL_MSG_APPEARANCE, Value(word), nullptr);
        if (fadeIn) {
            const float zero = 0;
            FrameSendMsg(m_frameId, DOLL_MSG_OPACITY, &zero, nullptr);
            m_fade.Start(m_frameId);
        }
    }

    // One entry per value message, in the order of the message ids; the sex and helm entries are
    // used as booleans.
    uint32_t m_values[GM_HAIR_PREVIEW_MSG_HELM - GM_HAIR_PREVIEW_MSG_FACE + 1] = {};
    HairStyleFade m_fade;
};

// One doll head of a picker.
class GmHairIcon : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = GmDollProc;
        *msg->baseCreateParam = 0; // ours is not the base's record
    }
    // The create parameter is the icon's position in its picker, which is also the choice it
    // stands for. It comes back as the parameter of the pick notification.
    void OnCreate(uintptr_t createParam) {
        m_index = uint32_t(createParam);
        SetBackdrop();
        const GmDollInputMsg input = {0, 0, VIEW_HEAD};
        FrameSendMsg(m_frameId, DOLL_MSG_INPUT, &input, nullptr);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {ICON_SIZE, ICON_SIZE};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        // Any non-null argument means selected. The backdrop colour is sent to the doll at once,
        // while the frame art changes only with the repaint asked for here.
        case GM_HAIR_ICON_MSG_SELECTED:
            m_selected = arg != nullptr;
            SetBackdrop();
            FrameInvalidate(m_frameId);
            *result = 0;
            return true;
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            // The art is added only for the layer of bit 0, so a paint message for other layers
            // alone adds nothing.
            if (paint->layers & 0x1) {
                char16_t path[FILE_ID_PATH_CHARS];
                FileIdToPath(m_selected ? ICON_ART_SELECTED : ICON_ART, path);
                FrameRectF rect = paint->client;
                // The selected art reaches past the icon on all sides: a client area of 84 by 84
                // gives a rectangle of 92 by 92.
                if (m_selected) {
                    rect.x1 -= ICON_SELECTED_OUTSET, rect.y1 -= ICON_SELECTED_OUTSET;
                    rect.x2 += ICON_SELECTED_OUTSET, rect.y2 += ICON_SELECTED_OUTSET;
                }
                FrameAddArtNineSliceThirds(m_frameId, &rect, path, {32, 32}, 7, 0, 0, nullptr);
            }
            return false;
        }
        // Only reports the click and leaves m_selected alone. The frame moves when the window
        // answers the pick and the picker sends GM_HAIR_ICON_MSG_SELECTED back down.
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0)
                FrameNotify(m_frameId, GM_HAIR_PICKER_NOTIFY_PICK, m_index, 0);
            return false;
        default:
            return false;
        }
    }

private:
    void SetBackdrop() {
        const GmDollColorMsg color = {m_selected ? GM_HAIR_ICON_COLOR_SELECTED : GM_HAIR_ICON_COLOR,
                                      0};
        FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
    }

    uint32_t m_index = 0;
    bool m_selected = false;
};

} // namespace

// The icons fill rows of whole icons from the top, as many to a row as the list is wide.
void GmHairPickerPlaceIcons(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    // A list narrower than one icon still gets one column, which also keeps the divisions below
    // from dividing by zero. A width of 300 gives 3 columns.
    const uint32_t columns = std::max(1u, uint32_t(msg->clientWidth / ICON_SIZE));
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i % columns) * ICON_SIZE;
        // Positions count upward from the bottom edge, so the top row is one icon height below
        // clientHeight. With 3 columns and a height of 252, icon 0 lands at (0, 168) and icon 4 at
        // (84, 84).
        const float y = msg->clientHeight - float(i / columns + 1) * ICON_SIZE;
        FrameSetRect(items[i], {x, y}, {ICON_SIZE, ICON_SIZE});
    }
}

// Must use the same column rule as GmHairPickerPlaceIcons, or the measured height will not fit the
// rows that are placed.
void GmHairPickerMeasureIcons(const uint32_t*, uint32_t count, const FrameMeasureMsg* msg) {
    const uint32_t columns = std::max(1u, uint32_t(msg->availWidth / ICON_SIZE));
    // Rounds up to whole rows. With 10 icons and 3 columns this gives 4 rows, so 252 by 336 is
    // asked for; with no icons both sizes are 0.
    const uint32_t rows = (count + columns - 1) / columns;
    *msg->desired = {float(std::min(count, columns)) * ICON_SIZE, float(rows) * ICON_SIZE};
}

namespace {

// A picker: one doll head per choice of its appearance slot, the selected one framed.
class GmHairPicker : public CtlInstance {
public:
    // The icons live in a frame list that is the page of a scrolling view. The view is the
    // picker's direct child, and List finds the page through it.
    void OnCreate(uintptr_t) {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, STYLE_ICONS, PICKER_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), u"Icons");
        if (const uint32_t list = List()) {
            CtlFrameListSetLayoutFunc(list, GmHairPickerPlaceIcons);
            CtlFrameListSetMeasureFunc(list, GmHairPickerMeasureIcons);
        }
        FrameApplyForm(m_frameId, u"GmView-StylistOptions");
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        // Messages that break out of the switch share the handled result at the end, while frame
        // events return false on their own.
        case GM_HAIR_PICKER_MSG_WORD:
            m_word = value;
            Refresh();
            break;
        case GM_HAIR_PICKER_MSG_SELECT:
            Select(value);
            break;
        case GM_HAIR_PICKER_MSG_MAXIMUM:
            // An unchanged count keeps the existing icons, since the word message refreshes their
            // looks. The test of m_icons is needed for a slot with one choice: its maximum of 0
            // equals the initial m_maximum, and the icon would not be made.
            if (value != m_maximum || !m_icons) {
                m_maximum = value;
                Rebuild();
            }
            break;
        // Only stored, without a refresh, so the kind has to be sent before the maximum and the
        // word.
        case GM_HAIR_PICKER_MSG_KIND:
            m_kind = value;
            break;
        case GM_HAIR_PICKER_MSG_SHOW:
            Refresh();
            ShowSelected();
            break;
        case GM_HAIR_PICKER_MSG_STATE:
            if (out)
                *static_cast<GmHairPickerState*>(out) = {m_kind, m_word, m_maximum, m_selected,
                                                         m_icons};
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            // Two notifications are nested here: the outer one comes from the view, and its param1
            // points at the one the icon sent, whose param1 is the picked index. The picker passes
            // the index on and does not select it; the window answers with
            // GM_HAIR_PICKER_MSG_SELECT once the value has been limited.
            const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
            if (note.childCode == PICKER_VIEW && note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM &&
                item && item->notifyId == GM_HAIR_PICKER_NOTIFY_PICK) {
                ASSERTMSG(item->param1 <= m_maximum, "index <= m_iconCount");
                FrameNotify(m_frameId, GM_HAIR_PICKER_NOTIFY_PICK, item->param1, 0);
            }
            return false;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(arg)->code == FADE_TIMER && m_fade.running) {
                const float opacity =
                    m_fade.Step(m_frameId, *static_cast<const FrameMsgTimer*>(arg));
                // One timer in the picker drives all icons, so they fade in step.
                ForIcons([&](uint32_t icon, uint32_t) {
                    FrameSendMsg(icon, DOLL_MSG_OPACITY, &opacity, nullptr);
                });
            }
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

private:
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, PICKER_VIEW)); }
    // Calls f with the frame and index of each icon that has a frame. A missing list ends the loop
    // before its first pass.
    template <class F> void ForIcons(F f) {
        const uint32_t list = List();
        for (uint32_t i = 0; list && i < m_icons; ++i)
            if (const uint32_t icon = CtlFrameListGetItemFrameId(list, i))
                f(icon, i);
    }
    // Replaces all icons with m_maximum + 1 new ones. Without a list it leaves m_icons as it is,
    // so a picker that has none yet tries again at the next maximum message.
    void Rebuild() {
        const uint32_t list = List();
        if (!list)
            return;
        CtlFrameListClear(list);
        // A slot without choices arrives as maximum 0xFFFFFFFF, and the addition wraps to 0 icons,
        // which leaves the list empty.
        m_icons = m_maximum + 1;
        for (uint32_t i = 0; i < m_icons; ++i)
            CtlFrameListAddItem(list, STYLE_DOLL, i, GmHairIconProc, i);
        // New icons start unselected, so the frame has to be put back. If the old selection lies
        // beyond the new count, no icon is framed until the next select message.
        if (m_selected < m_icons)
            FrameSendMsg(CtlFrameListGetItemFrameId(list, m_selected), GM_HAIR_ICON_MSG_SELECTED,
                         Value(1), nullptr);
        Refresh();
    }
    // Clears the old icon before framing the new one, which also works when both are the same.
    // Each index is checked against m_icons, as the selection may be ~0 or left over from a longer
    // list.
    void Select(uint32_t index) {
        const uint32_t list = List();
        if (list && m_selected < m_icons)
            FrameSendMsg(CtlFrameListGetItemFrameId(list, m_selected), GM_HAIR_ICON_MSG_SELECTED,
                         nullptr, nullptr);
        m_selected = index;
        if (list && m_selected < m_icons)
            FrameSendMsg(CtlFrameListGetItemFrameId(list, m_selected), GM_HAIR_ICON_MSG_SELECTED,
                         Value(1), nullptr);
    }
    // Gives each icon the shared word with its own index in the picker's slot, hides it and starts
    // the common fade.
    void Refresh() {
        const float zero = 0;
        ForIcons([&](uint32_t icon, uint32_t i) {
            FrameSendMsg(icon, DOLL_MSG_APPEARANCE, Value(GmHairPickerWord(m_word, m_kind, i)),
                         nullptr);
            const GmDollViewMsg view = {VIEW_WHOLE, 1};
            FrameSendMsg(icon, DOLL_MSG_VIEW, &view, nullptr);
            FrameSendMsg(icon, DOLL_MSG_OPACITY, &zero, nullptr);
        });
        // Without icons there is nothing to fade, so no timer is started.
        if (m_icons)
            m_fade.Start(m_frameId);
    }
    void ShowSelected() {
        const uint32_t list = List();
        if (!list || m_selected >= m_icons)
            return;
        FrameRectF rect = {};
        CtlFrameListGetItemRect(list, m_selected, &rect);
        CtlViewEnsureVisible(FrameGetChild(m_frameId, PICKER_VIEW), rect);
    }

    uint32_t m_kind = 0;
    uint32_t m_word = 0;
    uint32_t m_maximum = 0;
    // Starts as an index that no icon has, so nothing is framed or cleared before the first
    // selection.
    uint32_t m_selected = ~0u;
    uint32_t m_icons = 0;
    HairStyleFade m_fade;
};

// The window.
class GmHairStyle : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The base for the whole life of the window: the limits, the pickers and the test for
        // changes all go by this word, even while other looks are being picked.
        m_word = GmHairCurrentAppearance();
        if (!Answerable(m_word)) {
            // The tables answer only for professions 1-10 and sexes 0-1: nothing to pick from.
            LogMsgA(2, "Hair style: appearance %08x has profession %u, sex %u; closed", m_word,
                    Slot(m_word, APPEARANCE_PROFESSION), Slot(m_word, APPEARANCE_SEX));
            FrameDestroy(m_frameId);
            return;
        }
        // The children must exist before anything below, because the limits and the picks are sent
        // to them as messages.
        CreateChildren();
        FrameApplyForm(m_frameId, u"GmView-Hair");
        m_sexChange = false;
        CtlBtnSetChecked(Child(GM_HAIR_SEX_CHANGE), 0);
        FrameSendMsg(Child(GM_HAIR_PREVIEW), GM_HAIR_PREVIEW_MSG_SEX_CHANGE, nullptr, nullptr);
        SetLimits();
        // First puts every pick at its maximum, which gives the preview, the pickers and the
        // slider a valid value; the character's own look follows. This has to come after
        // SetLimits, because with the initial limits of 0 each value would be cut to 0.
        for (uint32_t pick = 0; pick < GM_HAIR_PICKS; ++pick)
            Set(pick, ~0u);
        Set(GM_HAIR_PICK_INDEX_STYLE, Slot(m_word, APPEARANCE_HAIR_STYLE));
        Set(GM_HAIR_PICK_INDEX_COLOR, Slot(m_word, APPEARANCE_HAIR_COLOR));
        Set(GM_HAIR_PICK_INDEX_FACE, Slot(m_word, APPEARANCE_FACE));
        Set(GM_HAIR_PICK_INDEX_SKIN, Slot(m_word, APPEARANCE_SKIN_COLOR));
        Set(GM_HAIR_PICK_INDEX_SIZE, CurrentSize());
        UpdateApply();
        // Sent last, when the selections are known, so that each picker can scroll its selected
        // icon into view.
        for (uint32_t picker : PICKERS)
            FrameSendMsg(Child(picker), GM_HAIR_PICKER_MSG_SHOW, nullptr, nullptr);
    }
    // Nothing is marked as handled, not even the state query, whose answer goes out through the
    // out pointer.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
        else if (hdr->msgId == GM_HAIR_MSG_STATE && out)
            *static_cast<GmHairStyleState*>(out) = State();
        return false;
    }

private:
    static constexpr uint32_t PICKERS[] = {GM_HAIR_PICK_STYLE, GM_HAIR_PICK_COLOR,
                                           GM_HAIR_PICK_FACE, GM_HAIR_PICK_SKIN};
    struct PickDef {
        uint32_t control;    // child code
        uint32_t previewMsg; // the preview's message
        uint32_t slot;       // appearance slot
    };
    // Indexed by the GM_HAIR_PICK_INDEX_ constants, so the rows must stay in their order; Set,
    // SetLimits and Random all look a pick up this way.
    static constexpr PickDef PICK_DEFS[GM_HAIR_PICKS] = {
        {GM_HAIR_PICK_COLOR, GM_HAIR_PREVIEW_MSG_HAIR_COLOR, APPEARANCE_HAIR_COLOR},
        {GM_HAIR_PICK_STYLE, GM_HAIR_PREVIEW_MSG_HAIR_STYLE, APPEARANCE_HAIR_STYLE},
        {GM_HAIR_PICK_SKIN, GM_HAIR_PREVIEW_MSG_SKIN_COLOR, APPEARANCE_SKIN_COLOR},
        {GM_HAIR_PICK_FACE, GM_HAIR_PREVIEW_MSG_FACE, APPEARANCE_FACE},
        {GM_HAIR_SIZE_SLIDER, GM_HAIR_PREVIEW_MSG_SIZE, APPEARANCE_HEIGHT},
    };

    // Turns the height slot into a slider value. GmHairComposeAppearance subtracts the same offset
    // on the way back, so the two undo each other only while twice the offset is a multiple of
    // GM_HAIR_SIZE_MAX + 1.
    uint32_t CurrentSize() const {
        return (Slot(m_word, APPEARANCE_HEIGHT) - GM_HAIR_SIZE_OFFSET) & GM_HAIR_SIZE_MAX;
    }
    // The sex the picks are for: the character's own, flipped between 0 and 1 while the box is
    // ticked.
    uint32_t Sex() const { return Slot(m_word, APPEARANCE_SEX) ^ (m_sexChange ? 1 : 0); }
    GmHairStyleState State() const {
        GmHairStyleState state = {};
        std::copy(m_selection, m_selection + GM_HAIR_PICKS, state.selection);
        state.limits = m_limits;
        state.sexChange = m_sexChange;
        return state;
    }
    void CreateButton(uint32_t code, uint32_t style, uint32_t text, const char16_t* name) {
        FrameCreate(m_frameId, style, code, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), name);
    }
    void CreateChildren() {
        CreateButton(GM_HAIR_SEX_CHANGE, STYLE_CHECKBOX, TEXT_SEX_CHANGE, u"CheckboxGender");
        CreateButton(GM_HAIR_HELM, STYLE_CHECKBOX, TEXT_HELM, u"CheckboxHelm");
        CreateButton(GM_HAIR_APPLY, STYLE_BUTTON, HAIR_STYLE_TEXT_APPLY, u"Apply");
        CreateButton(GM_HAIR_CANCEL, STYLE_BUTTON, HAIR_STYLE_TEXT_CANCEL, u"Cancel");
        CreateButton(GM_HAIR_RANDOM, STYLE_BUTTON, TEXT_RANDOM, u"Random");
        // Its decoration goes on top once it is made: a class added under the create message
        // would move the chain that message runs on.
        const uint32_t preview = FrameCreate(m_frameId, STYLE_DOLL, GM_HAIR_PREVIEW,
                                             GmHairPreviewFadeProc, 0, u"Preview");
        FrameAddClass(preview, UiCtlFrameArtProc, HAIR_STYLE_PREVIEW_FRAME_LOOK);
        struct Label {
            const char16_t* name;
            uint32_t text;
        };
        static const Label LABELS[] = {{u"FaceLabel", 84436},
                                       {u"StyleLabel", 84434},
                                       {u"ColorLabel", 84435},
                                       {u"ScaleLabel", 84438},
                                       {u"SkinColorLabel", 84437}};
        // The labels take consecutive child codes in the order of the array, so moving a row
        // changes the code of its label.
        uint32_t code = GM_HAIR_LABEL_FIRST;
        for (const Label& label : LABELS) {
            const char16_t* text[1] = {TextEncode(label.text)};
            FrameCreate(m_frameId, 0, code++, CtlTextProc, reinterpret_cast<uintptr_t>(text),
                        label.name);
        }
        // The text names both counts as soon as either is above zero; only when both are zero does
        // the other text appear.
        const uint32_t change = AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_CHANGE);
        const uint32_t sexChange = AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_SEX_CHANGE);
        const char16_t* info[1] = {change || sexChange
                                       ? TextEncodeParams(TEXT_INFO_USES, TEXT_PARAM_NUM1, change,
                                                          TEXT_PARAM_NUM1 + 1, sexChange, 0u)
                                       : TextEncode(TEXT_INFO_NONE)};
        FrameCreate(m_frameId, 0, GM_HAIR_INFO, CtlTextMlProc, reinterpret_cast<uintptr_t>(info),
                    u"InfoText");
        const char16_t* cost[1] = {TextEncode(TEXT_COST)};
        const uint32_t costText = FrameCreate(m_frameId, 0, GM_HAIR_COST, CtlTextMlProc,
                                              reinterpret_cast<uintptr_t>(cost), u"CostText");
        // Hidden until there is a change to pay for; UpdateApply shows it and sets its text.
        FrameShow(costText, 0);
        struct Picker {
            uint32_t code;
            const char16_t* name;
            uint32_t kind;
        };
        // The last column is the appearance slot the picker varies, with the same numbers as the
        // APPEARANCE_ constants that GmHairPickerWord compares against.
        static const Picker PICKER_ROWS[] = {{GM_HAIR_PICK_STYLE, u"HairStylePicker", 2},
                                             {GM_HAIR_PICK_COLOR, u"HairColorPicker", 1},
                                             {GM_HAIR_PICK_FACE, u"FacePicker", 0},
                                             {GM_HAIR_PICK_SKIN, u"SkinColorPicker", 7}};
        for (const Picker& row : PICKER_ROWS) {
            const uint32_t picker =
                FrameCreate(m_frameId, 0, row.code, GmHairPickerProc, 0, row.name);
            FrameSendMsg(picker, GM_HAIR_PICKER_MSG_KIND, Value(row.kind), nullptr);
        }
        const uint32_t slider =
            FrameCreate(m_frameId, 0, GM_HAIR_SIZE_SLIDER, UiCtlSliderProc, 0, u"SizeSlider");
        const CtlSliderRange range = {0, int32_t(GM_HAIR_SIZE_MAX)};
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
    }
    // Works out the limits for the sex in effect and passes them to the pickers. The picks are not
    // touched, so a caller must run them through Set again to bring them inside the new limits.
    void SetLimits() {
        const uint32_t sex = Sex();
        m_limits = GmHairStyleLimits(Slot(m_word, APPEARANCE_PROFESSION), sex);
        const uint32_t word = Replace(m_word, APPEARANCE_SEX, sex);
        for (uint32_t pick = 0; pick < GM_HAIR_PICKS; ++pick) {
            // The slider's range does not depend on profession or sex and is set when it is
            // created.
            if (PICK_DEFS[pick].control == GM_HAIR_SIZE_SLIDER)
                continue;
            const uint32_t picker = Child(PICK_DEFS[pick].control);
            FrameSendMsg(picker, GM_HAIR_PICKER_MSG_MAXIMUM, Value(m_limits.maximum[pick]),
                         nullptr);
            // Has to follow the maximum: icons made by that message were drawn from the picker's
            // previous word. It is needed for an unchanged count too, as the sex in the word may
            // differ.
            FrameSendMsg(picker, GM_HAIR_PICKER_MSG_WORD, Value(word), nullptr);
        }
    }
    // The setters: one past the maximum wraps to 0, anything larger (also -1) to the maximum.
    void Set(uint32_t pick, uint32_t value) {
        value = GmHairStyleWrap(value, m_limits.maximum[pick]);
        const PickDef& def = PICK_DEFS[pick];
        // A size that is already set is not sent again, which matters because the slider reports
        // both changes and its release. m_sizeSet lets the first call through even when the value
        // equals the initial 0.
        if (pick == GM_HAIR_PICK_INDEX_SIZE && value == m_selection[pick] && m_sizeSet)
            return;
        m_selection[pick] = value;
        FrameSendMsg(Child(GM_HAIR_PREVIEW), def.previewMsg, Value(value), nullptr);
        if (pick == GM_HAIR_PICK_INDEX_SIZE) {
            m_sizeSet = true;
            FrameSendMsg(Child(def.control), CTL_SLIDER_MSG_SET_VALUE, Value(value), nullptr);
        } else {
            FrameSendMsg(Child(def.control), GM_HAIR_PICKER_MSG_SELECT, Value(value), nullptr);
        }
    }
    // Compares with the word read on opening, so going back to the original look by hand counts as
    // no change and turns Apply off again.
    bool Changed() const {
        return m_sexChange ||
               m_selection[GM_HAIR_PICK_INDEX_FACE] != Slot(m_word, APPEARANCE_FACE) ||
               m_selection[GM_HAIR_PICK_INDEX_COLOR] != Slot(m_word, APPEARANCE_HAIR_COLOR) ||
               m_selection[GM_HAIR_PICK_INDEX_STYLE] != Slot(m_word, APPEARANCE_HAIR_STYLE) ||
               m_selection[GM_HAIR_PICK_INDEX_SKIN] != Slot(m_word, APPEARANCE_SKIN_COLOR) ||
               m_selection[GM_HAIR_PICK_INDEX_SIZE] != CurrentSize();
    }
    // To be called after any pick or sex change: it keeps the cost text and the Apply button in
    // step with m_selection and m_sexChange.
    void UpdateApply() {
        const bool changed = Changed();
        const uint32_t cost = Child(GM_HAIR_COST);
        FrameShow(cost, changed);
        if (changed)
            CtlTextMlSetText(cost,
                             TextEncode(GmHairStyleCostText(
                                 m_sexChange, AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_CHANGE),
                                 AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_SEX_CHANGE))));
        FrameEnable(Child(GM_HAIR_APPLY), changed);
    }
    // Opens the confirmation, or a notice when nothing can pay. An earlier box is destroyed first,
    // since both kinds use the same child code.
    void Ask() {
        if (const uint32_t old = Child(GM_HAIR_CONFIRM))
            FrameDestroy(old);
        // Chooses which feature pays: 0 for the plain change, 1 for the sex change. The second
        // also pays for a plain change when the first has run out: with 0 and 2 uses left and the
        // box unticked, f is 1 and the text is 87544.
        const uint32_t f =
            m_sexChange || !AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_CHANGE) ? 1 : 0;
        // Adding f to the feature id relies on the sex change feature directly following the plain
        // one. A game master gets the confirmation without any uses left.
        const bool pays = MissionCliIsGameMaster() ||
                          AccountCliGetFeatureRemaining(GM_HAIR_FEATURE_CHANGE + f) != 0;
        // Kept for OnChild, because the confirmation and the notice report through the same child
        // code.
        m_confirming = pays;
        const char16_t* body = TextEncode(pays ? TEXT_CONFIRM + f : TEXT_NOTICE);
        const uint32_t box =
            FrameCreate(m_frameId, pays ? STYLE_CONFIRM : STYLE_NOTICE, GM_HAIR_CONFIRM,
                        UiCtlMsgDlgProc, reinterpret_cast<uintptr_t>(&body), nullptr);
        if (!box || !FrameIsValid(box))
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        if (pays) {
            FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
            FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
        } else {
            FrameSendMsg(box, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
        }
    }
    // The word is composed afresh from the character's appearance at this moment, not from m_word.
    // Destroying the window comes last, after the picks have been read.
    void Send() {
        CharCliSendAppearanceChange(GmHairComposeAppearance(
            m_selection[GM_HAIR_PICK_INDEX_STYLE], m_selection[GM_HAIR_PICK_INDEX_COLOR],
            m_selection[GM_HAIR_PICK_INDEX_SKIN], m_selection[GM_HAIR_PICK_INDEX_FACE],
            m_selection[GM_HAIR_PICK_INDEX_SIZE], m_sexChange));
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_HAIR_SOUND_APPLY, path);
        // The returned handle is closed at once because nothing here controls the sound after it
        // has started.
        HandleCloseIfOpen(UiSoundPlay(path, 0));
        FrameDestroy(m_frameId);
    }
    // Rolls face, hair colour, hair style and skin colour for the sex in effect; size and sex stay
    // as they are. The caller updates Apply afterwards.
    void Random() {
        const uint32_t profession = Slot(m_word, APPEARANCE_PROFESSION), sex = Sex();
        static const uint32_t ORDER[] = {GM_HAIR_PICK_INDEX_FACE, GM_HAIR_PICK_INDEX_COLOR,
                                         GM_HAIR_PICK_INDEX_STYLE, GM_HAIR_PICK_INDEX_SKIN};
        for (uint32_t pick : ORDER) {
            const uint32_t sum = ChoiceSum(PICK_DEFS[pick].slot, profession, sex);
            // A number is drawn even for a slot without choices, while the test below avoids a
            // remainder by zero. With a sum of 8 and a roll of 21 the pick is 5.
            const uint32_t roll = RandomGetU32();
            if (sum)
                Set(pick, roll % sum);
        }
    }
    // The order matters: the flag feeds Sex, Sex feeds the limits, and the limits must be in place
    // before the picks go through Set again.
    void ChangeSex(bool on) {
        m_sexChange = on;
        FrameSendMsg(Child(GM_HAIR_PREVIEW), GM_HAIR_PREVIEW_MSG_SEX_CHANGE, Value(on), nullptr);
        SetLimits();
        // Fits the old picks to the new limits by the wrap rule. If the highest style is now 23, a
        // pick of 24 becomes 0 and one of 25 becomes 23.
        for (uint32_t pick = 0; pick < GM_HAIR_PICKS; ++pick)
            Set(pick, m_selection[pick]);
        UpdateApply();
        // Differs from the word that SetLimits sent only in its height slot, which is 0 here. As
        // the later message, this is the one the icons end up showing.
        const uint32_t word = Replace(Replace(m_word, APPEARANCE_HEIGHT, 0), APPEARANCE_SEX, Sex());
        for (uint32_t picker : PICKERS)
            FrameSendMsg(Child(picker), GM_HAIR_PICKER_MSG_WORD, Value(word), nullptr);
    }
    void OnChild(const FrameNotifyMsg& note) {
        // The meaning depends on the sender: the slider's value or a picker's index. Button and
        // dialog cases do not use it.
        const uint32_t value = uint32_t(note.param1);
        switch (note.childCode) {
        case GM_HAIR_APPLY:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Ask();
            return;
        case GM_HAIR_CONFIRM:
            // Only the confirmation's yes sends; the notice has nothing to send.
            if (note.notifyId == DLG_MSG_NOTIFY_BTN6 && m_confirming)
                Send();
            return;
        case GM_HAIR_CANCEL:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameDestroy(m_frameId);
            return;
        case GM_HAIR_RANDOM:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK) {
                Random();
                UpdateApply();
            }
            return;
        case GM_HAIR_SEX_CHANGE:
            // The box is read when its click arrives, so m_sexChange follows the state the control
            // itself reports.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                ChangeSex(CtlBtnIsChecked(Child(GM_HAIR_SEX_CHANGE)) != 0);
            return;
        case GM_HAIR_HELM:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameSendMsg(Child(GM_HAIR_PREVIEW), GM_HAIR_PREVIEW_MSG_HELM,
                             Value(CtlBtnIsChecked(Child(GM_HAIR_HELM)) != 0), nullptr);
            return;
        case GM_HAIR_SIZE_SLIDER:
            if (note.notifyId == CTL_SLIDER_NOTIFY_CHANGED ||
                note.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                Set(GM_HAIR_PICK_INDEX_SIZE, value);
                UpdateApply();
            }
            return;
        default:
            break;
        }
        // Codes not handled above may be pickers. The first matching row says which pick the index
        // belongs to, as no two rows share a control.
        for (uint32_t pick = 0; pick < GM_HAIR_PICKS; ++pick) {
            if (PICK_DEFS[pick].control == note.childCode && pick != GM_HAIR_PICK_INDEX_SIZE &&
                note.notifyId == GM_HAIR_PICKER_NOTIFY_PICK) {
                Set(pick, value);
                UpdateApply();
            }
        }
    }

    uint32_t m_word = 0;
    bool m_sexChange = false;
    bool m_sizeSet = false;
    bool m_confirming = false; // child 19 is the confirmation, not the notice
    uint32_t m_selection[GM_HAIR_PICKS] = {};
    GmHairLimits m_limits = {};
};

} // namespace

uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmHairStyle>(hdr, arg, out);
}

uint32_t GmHairPreviewFadeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmHairPreview>(hdr, arg, out);
}

uint32_t GmHairPickerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmHairPicker>(hdr, arg, out);
}

uint32_t GmHairIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmHairIcon>(hdr, arg, out);
}

// The word in use now: the one set for a test if there is one, otherwise the first word of the
// composite summary. It is read anew on each call, so a later call may differ from the window's
// m_word.
uint32_t GmHairCurrentAppearance() {
    if (s_appearanceForTest)
        return s_appearance;
    CompositeSummary summary;
    CompositeGetSummary(nullptr, &summary);
    return summary.words[0];
}

// A null pointer ends the override and clears the stored word. The word is copied, so the caller's
// variable need not outlive the call.
void GmHairSetAppearanceForTest(const uint32_t* word) {
    s_appearanceForTest = word != nullptr;
    s_appearance = word ? *word : 0;
}

// Starts from the current word and replaces only the fields whose value is below its bound. A
// value of ~0, as a slot without choices yields, therefore leaves the character's own field in
// place.
uint32_t GmHairComposeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
                                 uint32_t face, uint32_t size, bool sexChange) {
    uint32_t word = GmHairCurrentAppearance();
    if (hairStyle < GM_HAIR_STYLE_BOUND)
        word = Replace(word, APPEARANCE_HAIR_STYLE, hairStyle);
    if (hairColor < GM_HAIR_COLOR_BOUND)
        word = Replace(word, APPEARANCE_HAIR_COLOR, hairColor);
    if (skinColor < GM_HAIR_COLOR_BOUND)
        word = Replace(word, APPEARANCE_SKIN_COLOR, skinColor);
    if (face < GM_HAIR_COLOR_BOUND)
        word = Replace(word, APPEARANCE_FACE, face);
    // The subtraction may wrap below zero; Replace then relies on packing to keep only the bits of
    // the height slot.
    if (size < GM_HAIR_SIZE_BOUND)
        word = Replace(word, APPEARANCE_HEIGHT, (size & GM_HAIR_SIZE_MAX) - GM_HAIR_SIZE_OFFSET);
    // Flips the lowest bit of the sex, so 0 becomes 1 and 1 becomes 0.
    if (sexChange)
        word = Replace(word, APPEARANCE_SEX, Slot(word, APPEARANCE_SEX) ^ 1);
    return word;
}

// Each maximum is the highest valid index, one less than the count. A count of 0 wraps to
// 0xFFFFFFFF, which the picker turns into an empty list.
GmHairLimits GmHairStyleLimits(uint32_t profession, uint32_t sex) {
    GmHairLimits limits = {};
    limits.maximum[GM_HAIR_PICK_INDEX_FACE] = ChoiceSum(APPEARANCE_FACE, profession, sex) - 1;
    limits.maximum[GM_HAIR_PICK_INDEX_COLOR] = ConstCharGetHairColorCount(profession) - 1;
    limits.maximum[GM_HAIR_PICK_INDEX_STYLE] = ConstCharGetHairStyleCount(profession, sex) - 1;
    limits.maximum[GM_HAIR_PICK_INDEX_SKIN] = ConstCharGetSkinColorCount(profession) - 1;
    limits.maximum[GM_HAIR_PICK_INDEX_SIZE] = GM_HAIR_SIZE_MAX;
    return limits;
}

// With a maximum of 7, 5 stays 5, 8 becomes 0, and 9 or ~0 becomes 7. With a maximum of 0xFFFFFFFF
// the sum wraps to 0, so 0 stays 0 and any other value becomes 0xFFFFFFFF.
uint32_t GmHairStyleWrap(uint32_t value, uint32_t maximum) {
    if (value == maximum + 1)
        return 0;
    return value > maximum + 1 ? maximum : value;
}

// Swaps the hair style for another one in the listed cases and returns other words unchanged. Only
// the icons of the hair colour picker use it, so the preview, the selection and the word that is
// sent keep the real style.
uint32_t GmHairColorIconAppearance(uint32_t word) {
    struct Row {
        uint32_t profession, sex, style, shown;
    };
    // The first three columns are the key and the last is the style drawn instead. For profession
    // 4, sex 0 and style 19, the icons show style 15.
    static const Row ROWS[] = {
        {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
        {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3},  {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
        {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
        {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},   {9, 0, 3, 2},
    };
    const uint32_t profession = Slot(word, APPEARANCE_PROFESSION);
    const uint32_t sex = Slot(word, APPEARANCE_SEX), style = Slot(word, APPEARANCE_HAIR_STYLE);
    for (const Row& row : ROWS)
        if (row.profession == profession && row.sex == sex && row.style == style)
            return Replace(word, APPEARANCE_HAIR_STYLE, row.shown);
    return word;
}

// Builds the word for one icon by putting its index into the picker's slot. An index at or past
// the bound, or a kind other than the four pickers', leaves the word as it came.
uint32_t GmHairPickerWord(uint32_t word, uint32_t kind, uint32_t index) {
    const bool fits = kind == APPEARANCE_HAIR_STYLE
                          ? index < GM_HAIR_STYLE_BOUND
                          : (kind == APPEARANCE_FACE || kind == APPEARANCE_HAIR_COLOR ||
                             kind == APPEARANCE_SKIN_COLOR) &&
                                index < GM_HAIR_COLOR_BOUND;
    if (fits)
        word = Replace(word, kind, index);
    // The swap comes after the colour has been written and touches only the style, so the icon
    // keeps its own colour.
    return kind == APPEARANCE_HAIR_COLOR ? GmHairColorIconAppearance(word) : word;
}

// Follows the choice made in Ask while uses remain: without a sex change, 0 and 2 uses give text
// 87542. With both counts at 0 it falls back to 87541.
uint32_t GmHairStyleCostText(bool sexChange, uint32_t change, uint32_t sexChangeUses) {
    return sexChange || (!change && sexChangeUses) ? TEXT_COST_SEX : TEXT_COST;
}
