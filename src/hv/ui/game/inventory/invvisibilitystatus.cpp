/*
 * Shows and changes the visibility setting of an equipment type through a drop menu of icons. The
 * client's visibility mask is the only source of the state: each type owns two bits of it, and
 * InvVisibilityState turns those bits into a state that selects the text, the icon and the menu
 * entry. A choice in the menu sends new bits through CharCliSendVisibilityBits, and
 * UI_MSG_CHAR_STATS_VISIBLE later makes the frame read the mask again. The button and the entries
 * are drawn by InvVisibilityItemProc from image lists that live from its class start to its class
 * shutdown.
 */
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/inventory/invequipment.h"

namespace {

constexpr uint32_t ALL = 0xFFFFFFFF;
constexpr uint32_t MENU = 0;
constexpr uint32_t MENU_STYLE = FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE;
constexpr float SIZE = 24;
constexpr uint32_t NO_TEXT = 100298;

// The bits a type owns in the visibility mask, its menu options in the order they are added, and
// its tip text. An option's bits count only within maskBits, so ALL stands for both bits of
// whichever row it is in.
struct TypeRow {
    uint32_t maskBits;
    InvVisibilityOption options[INV_VIS_OPTIONS];
    uint32_t tip;
};
// The rows' masks do not overlap, and the options of a row cover the four values its two bits can
// take, so a mask matches exactly one option.
constexpr TypeRow TYPES[INV_VIS_TYPES] = {
    {0x03, {{0, ALL}, {2, 0x01}, {5, 0x02}, {6, 0x00}}, 810},
    {0x0C, {{0, ALL}, {2, 0x04}, {4, 0x08}, {3, 0x00}}, 811},
    {0x30, {{1, ALL}, {2, 0x10}, {4, 0x20}, {3, 0x00}}, 89052},
    {0xC0, {{1, ALL}, {2, 0x40}, {4, 0x80}, {3, 0x00}}, 89053},
};
// Indexed by state, 0 to 6; InvVisibilityStateText answers NO_TEXT for anything above.
constexpr uint32_t STATE_TEXTS[] = {812, 89054, 813, 816, 814, 815, 817};

// The drawer's shared art, made when the class is first seen and closed with it.
constexpr uint32_t ART_ICONS = 157730;
constexpr uint32_t ART_BACKGROUNDS = 157732;
constexpr uint32_t ART_HIGHLIGHT = 152636;
// The icon toggle and the menu entries read their value through a pointer.
constexpr uint32_t STATE_VALUES[INV_VIS_STATE_NONE + 1] = {0, 1, 2, 3, 4, 5, 6, 7};

// The handles are null outside the time between class start and class shutdown, and a list that
// failed to load stays null.
struct Art {
    HFrameImageList icons = nullptr;
    HFrameImageList backgrounds = nullptr;
    HFrameImageList highlight = nullptr;
};

Art& Lists() {
    static Art s_art;
    return s_art;
}

// The list and image of a drawing element; no list when the element draws nothing.
HFrameImageList ElementImage(uint32_t element, uint32_t state, uint32_t* index) {
    // The on variant of a face or icon is the image right after its off variant. State 4 turned on
    // gives icon image 4 + 1 = 5.
    switch (element) {
    case UI_TOGGLE_ELEMENT_FACE_ON:
    case UI_TOGGLE_ELEMENT_FACE_OFF:
        *index = element == UI_TOGGLE_ELEMENT_FACE_ON ? 1 : 0;
        return Lists().backgrounds;
    case UI_TOGGLE_ELEMENT_HIGHLIGHT:
        *index = 0;
        return Lists().highlight;
    case UI_TOGGLE_ELEMENT_ICON_ON:
    case UI_TOGGLE_ELEMENT_ICON_OFF:
        *index = InvVisibilityIconImage(state) + (element == UI_TOGGLE_ELEMENT_ICON_ON ? 1 : 0);
        return Lists().icons;
    default:
        return nullptr;
    }
}

// The one way to the table, so that a type out of range asserts before it is used as an index.
const TypeRow& VisibilityRow(uint32_t type) {
    ASSERTMSG(type < INV_VIS_TYPES, "type < INV_VIS_TYPES");
    return TYPES[type];
}

class InvVisibility : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_type = uint32_t(createParam);
        // Called for its assertion alone: a bad creation parameter is caught before any child
        // exists.
        VisibilityRow(m_type);
        // The value is handed over as a pointer into STATE_VALUES, whose static storage keeps it
        // valid after this method returns.
        const UiDropMenuParams params = {InvVisibilityItemProc,
                                         reinterpret_cast<uintptr_t>(&STATE_VALUES[State()])};
        FrameCreate(m_frameId, MENU_STYLE, MENU, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STATS_VISIBLE);
        RefreshTip();
    }

    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {SIZE, SIZE};
        return true;
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case UI_MSG_CHAR_STATS_VISIBLE: {
            const auto* words = static_cast<const uint32_t*>(arg);
            // Only the types whose bits appear in the first word refresh. The word serves as a
            // filter; the state itself is read anew from the client.
            if (words && (words[0] & VisibilityRow(m_type).maskBits)) {
                FrameSendMsg(FrameGetChild(m_frameId, MENU), UI_DROPMENU_MSG_BUTTON_VALUE,
                             reinterpret_cast<const void*>(uintptr_t(State())), nullptr);
                RefreshTip();
            }
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            OnMenu(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

private:
    // Worked out from the client's mask at each call and not cached, so there is no second copy to
    // keep in step.
    uint32_t State() const { return InvVisibilityState(m_type, CharCliGetStatsVisMask()); }

    void RefreshTip() {
        // The state's text is encoded first and inserted into the type's tip: type 0 in state 2
        // puts text 813 into text 810.
        const char16_t* text = TextEncodeParams(VisibilityRow(m_type).tip, TEXT_PARAM_CODED1,
                                                TextEncode(InvVisibilityStateText(State())), 0);
        UiTipSetText(m_frameId, 0x1000, text);
    }

    void OnMenu(const FrameNotifyMsg& note) {
        if (note.childCode != MENU)
            return;
        const uint32_t menu = FrameGetChild(m_frameId, MENU);
        // The entries are added when the menu reports that it has opened, each with its state as
        // the value that comes back in param1 when chosen.
        if (note.notifyId == UI_DROPMENU_NOTIFY_OPENED) {
            for (const InvVisibilityOption& option : VisibilityRow(m_type).options) {
                const UiDropMenuEntryMsg entry = {
                    option.state,
                    {nullptr, InvVisibilityItemProc,
                     reinterpret_cast<uintptr_t>(&STATE_VALUES[option.state]),
                     TextEncode(InvVisibilityStateText(option.state))}};
                FrameSendMsg(menu, UI_DROPMENU_MSG_ADD, &entry, nullptr);
            }
            return;
        }
        // Choosing the state already in force sends nothing.
        if (note.notifyId != UI_DROPMENU_NOTIFY_CHOSEN || uint32_t(note.param1) == State())
            return;
        for (const InvVisibilityOption& option : VisibilityRow(m_type).options) {
            if (option.state == uint32_t(note.param1)) {
                const uint32_t mask = VisibilityRow(m_type).maskBits;
                // Sends the new bits together with the mask of bits they replace, leaving the
                // other types alone. For type 1, state 0 sends 0x0C under mask 0x0C, and state 3
                // sends 0 under the same mask.
                CharCliSendVisibilityBits(option.bits & mask, mask);
                return;
            }
        }
    }

    uint32_t m_type = 0;
};

} // namespace

uint32_t InvVisibilityMaskBits(uint32_t type) {
    return VisibilityRow(type).maskBits;
}

const InvVisibilityOption* InvVisibilityOptions(uint32_t type) {
    return VisibilityRow(type).options;
}

// Compares only the type's own bits. For type 1 a mask of 0x3B leaves 0x08, which is state 4; the
// remaining bits belong to other types.
uint32_t InvVisibilityState(uint32_t type, uint32_t mask) {
    const TypeRow& row = VisibilityRow(type);
    for (const InvVisibilityOption& option : row.options) {
        if ((option.bits & row.maskBits) == (mask & row.maskBits))
            return option.state;
    }
    return INV_VIS_STATE_NONE;
}

uint32_t InvVisibilityStateText(uint32_t state) {
    return state < std::size(STATE_TEXTS) ? STATE_TEXTS[state] : NO_TEXT;
}

uint32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvVisibility>(hdr, arg, out);
}

// Gives the off image of a state's icon; ElementImage adds 1 for the on image. States 3 and 6
// share a picture, as do 4 and 5, and states 0 and 1 both use image 0.
uint32_t InvVisibilityIconImage(uint32_t state) {
    switch (state) {
    case 2:
        return 2;
    case 3:
    case 6:
        return 6;
    case 4:
    case 5:
        return 4;
    default:
        return 0;
    }
}

uint32_t InvVisibilityItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Names the icon toggle as the base class, so this procedure only has to supply the art and
    // the drawing.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlIconToggleProc;
        break;
    case FRAME_MSG_CLASS_START:
        ASSERTMSG(!Lists().icons && !Lists().backgrounds && !Lists().highlight, "!s_iconImageList");
        Lists() = {UiCtlImageListLoad(17, 7, 18, {24, 24}, {128, 64}, ART_ICONS, 8),
                   UiCtlImageListLoad(17, 7, 18, {24, 24}, {64, 32}, ART_BACKGROUNDS, 2),
                   UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, ART_HIGHLIGHT, 1)};
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Lists().icons);
        HandleCloseIfOpen(Lists().backgrounds);
        HandleCloseIfOpen(Lists().highlight);
        // Cleared after closing, so that no stale handle is drawn and the assertion at the next
        // class start holds.
        Lists() = {};
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        uint32_t index = 0;
        // A list the archive could not give draws nothing rather than stopping the game.
        if (HFrameImageList list = ElementImage(msg->element, msg->value, &index))
            FrameAddImage(hdr->frameId, &msg->rect, list, index, msg->layer, msg->model);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
