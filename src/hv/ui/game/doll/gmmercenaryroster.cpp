/*
 * Builds the mercenary roster window from five frame classes: a roster that owns the selection, a
 * picker filled with doll tiles, a large preview and a name-typing dialog. A click on a tile
 * travels as a notice through the picker's list and the picker to the roster, whose Select then
 * messages the preview and the picker and rewrites text and buttons. Hero records are looked up
 * afresh by slot instead of being stored, so a repaint follows the client's current data. The
 * picker must get its tile count before a selection or refill can reach a tile. Picker and preview
 * each run their own fade.
 */
#include "hv/ui/game/doll/gmmercenaryroster.h"

#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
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
#include "hv/ui/controls/uinameconfirm.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/doll/gmhairstyle.h"

namespace {

// The order is not ascending: entries 10 and 11 have higher ids than 12 and 13. The index is also
// what goes to CharCliMercenarySet, so sorting the table would show one text and send another
// choice.
constexpr uint32_t CHATTER_TEXTS[GM_MERCENARY_CHATTERS] = {93735, 93751, 93767, 93783, 93799,
                                                           93815, 93831, 93847, 93863, 93879,
                                                           93927, 93943, 93895, 93911};
// GmMercenarySlotCount adds up the counts of these account features, so their order here has no
// effect.
constexpr uint32_t SLOT_FEATURES[] = {121, 120, 119};
constexpr uint32_t TEXT_RELEASE = 93651;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_MAKE = 93650;
constexpr uint32_t TEXT_OWN_NAME_TAKEN = 93733;
constexpr uint32_t MERC_ROSTER_TEXT_EMPTY = 93734;
constexpr uint32_t MERC_ROSTER_TEXT_CONFIRM = 93646;
constexpr uint32_t TEXT_ACCEPT = 448;
constexpr uint32_t TILE_BACKDROP = 0xFF100060;
constexpr uint32_t TILE_BACKDROP_SELECTED = 0xFFF0D050;
constexpr uint32_t PREVIEW_BACKDROP = 0xFF808080;
constexpr uint32_t ART_TILE = 144524;
constexpr uint32_t ART_TILE_SELECTED = 257163;
constexpr uint32_t TIMER_FADE = 0;
constexpr float FADE_STEP = 1.0f / 60;
constexpr uint32_t TILE_STYLE = 0x1040;
constexpr uint32_t FIRST_ARMOUR_SLOT = 2;
constexpr uint32_t SLOT_COSTUME_BODY = 7;
constexpr uint32_t SLOT_COSTUME_HAT = 8;
// Bits of the player's visibility mask. A set bit shows the costume piece and a clear bit hides it
// on the preview.
constexpr uint32_t MERC_ROSTER_VIS_COSTUME_BODY = 0x10;
constexpr uint32_t VIS_COSTUME_HAT = 0x40;

// A slot of 8 or more, GM_MERCENARY_NONE included, gives null, so callers test the result and not
// the slot. The pointer is used at once and not kept.
const CharCliHeroData* Hero(uint32_t slot) {
    return slot < GM_MERCENARY_SLOTS ? CharCliHeroDataFind(ConstMercenaryHeroId(slot)) : nullptr;
}

// A record alone is not enough: one whose look is 0 counts as an empty slot, as it does in Refill,
// Refresh and Select.
bool Filled(uint32_t slot) {
    const CharCliHeroData* hero = Hero(slot);
    return hero && hero->look;
}

void SetOpacity(uint32_t doll, float opacity) {
    FrameSendMsg(doll, DOLL_MSG_OPACITY, &opacity, nullptr);
}

// A fade from one opacity to another over a second, stepped by timer 0 at 60 steps a second.
struct MercRosterFade {
    float duration = GM_MERCENARY_FADE_SECONDS, elapsed = 0, start = 0, end = 1;
    // Kills the pending timer before setting a new one, so a restart in mid-fade does not leave
    // the old fade's step to arrive as well.
    void Restart(uint32_t frame) {
        elapsed = 0;
        start = 0;
        end = 1;
        duration = GM_MERCENARY_FADE_SECONDS;
        FrameKillTimer(frame, TIMER_FADE);
        FrameSetTimer(frame, TIMER_FADE, FADE_STEP);
    }
    // The opacity after a step; the timer runs again until the end.
    float Step(uint32_t frame, float seconds) {
        // Clamping makes the last step land exactly on the end opacity: 0.99 plus 0.017 gives 1
        // and not 1.007. It also ends the rearming below, since elapsed then equals duration.
        elapsed = std::min(duration, elapsed + seconds);
        if (elapsed < duration)
            FrameSetTimer(frame, TIMER_FADE, FADE_STEP);
        // With the values set by Restart this is simply elapsed over duration, so a quarter of a
        // second gives 0.25.
        return start + (end - start) * elapsed / duration;
    }
};

// One small doll of the picker. The doll procedure is its base and does the model work; this class
// adds the art frame, the selected state and the click notice. It knows only its index, and the
// picker decides which hero it shows.
class MercenaryTile : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = GmDollProc; }
    void OnCreate(uintptr_t createParam) {
        // The picker passes the item's index as the create parameter; it comes back as param1 of
        // the picked notice.
        m_index = uint32_t(createParam);
        const GmDollColorMsg color = {TILE_BACKDROP, 0};
        FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
        const GmDollInputMsg input = {0, 0, 0};
        FrameSendMsg(m_frameId, DOLL_MSG_INPUT, &input, nullptr);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {GM_MERCENARY_TILE_SIZE, GM_MERCENARY_TILE_SIZE};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_DOWN:
            // Just button 0 picks. The tile does not mark itself selected; that comes back down
            // from the roster as GM_MERCENARY_MSG_SELECTED, so the preview and the picker stay in
            // step.
            if (arg && static_cast<const FrameMouseMsg*>(arg)->button == 0)
                FrameNotify(m_frameId, GM_MERCENARY_NOTIFY_PICKED, m_index, 0);
            return false;
        case GM_MERCENARY_MSG_SELECTED: {
            // The flag is the pointer itself: null means not selected, anything else selected. It
            // must not be dereferenced, since the picker sends Value(1).
            const bool selected = arg != nullptr;
            // The art and the backdrop change together, and a repeated state causes no repaint.
            if (selected != m_selected) {
                m_selected = selected;
                const GmDollColorMsg color = {selected ? TILE_BACKDROP_SELECTED : TILE_BACKDROP, 0};
                FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
                FrameInvalidate(m_frameId);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    void Paint(const FramePaintMsg& paint) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(m_selected ? ART_TILE_SELECTED : ART_TILE, path);
        FrameRectF rect = paint.frame;
        // The selected art reaches 4 units past the tile on each side, so a frame of 0 to 84 is
        // drawn from -4 to 88.
        if (m_selected)
            rect = {rect.x1 - 4, rect.y1 - 4, rect.x2 + 4, rect.y2 + 4};
        FrameAddArtNineSliceThirds(m_frameId, &rect, path, {32, 32}, 7, 26, m_selected ? 8 : 9,
                                   nullptr);
    }

    uint32_t m_index = 0;
    bool m_selected = false;
};

// The scrolling list of tiles. It holds the tile count and the highlighted index, copies hero
// looks into the tiles on a refill, and passes picks up to the roster without acting on them
// itself.
class MercenaryPicker : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t view =
            FrameCreate(m_frameId, 0xA000, GM_MERCENARY_PICKER_ICONS, UiCtlViewProc, 0, u"Icons");
        // The list is the view's page, so the page has to be set before its frame can be fetched.
        // Placing and measuring are borrowed from the hair style picker, so a change to those
        // functions moves these tiles too.
        CtlViewSetPage(view, 0, CtlFrameListProc, 0);
        const uint32_t list = CtlViewGetPage(view);
        CtlFrameListSetLayoutFunc(list, GmHairPickerPlaceIcons);
        CtlFrameListSetMeasureFunc(list, GmHairPickerMeasureIcons);
        FrameApplyForm(m_frameId, u"GmView-StylistOptions");
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
            // The list wraps a tile's notice in its own, with param1 holding the address of the
            // inner message. Hence the null test and the second check on the inner notifyId before
            // its index is used.
            if (note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note.param1) {
                const auto& tile = *reinterpret_cast<const FrameNotifyMsg*>(note.param1);
                if (tile.notifyId == GM_MERCENARY_NOTIFY_PICKED) {
                    // An index equal to the count passes on purpose of the comparison; the
                    // roster's Select turns that value into slot 0.
                    ASSERTMSG(tile.param1 <= m_count, "index <= m_iconCount");
                    FrameNotify(m_frameId, GM_MERCENARY_NOTIFY_PICKED, tile.param1, 0);
                }
            }
            return true;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(arg)->code == TIMER_FADE)
                FadeStep(static_cast<const FrameMsgTimer*>(arg)->elapsed);
            return true;
        case GM_MERCENARY_MSG_SELECTED:
            if (value != m_value) {
                m_value = value;
                Refill();
            }
            return true;
        case GM_MERCENARY_MSG_SELECT:
            // The old tile is cleared before the new one is lit, while m_selected still names it.
            // Tile gives 0 when nothing was selected yet, and the message is then skipped.
            if (const uint32_t old = Tile(m_selected))
                FrameSendMsg(old, GM_MERCENARY_MSG_SELECTED, Value(0), nullptr);
            m_selected = value;
            if (const uint32_t tile = Tile(m_selected))
                FrameSendMsg(tile, GM_MERCENARY_MSG_SELECTED, Value(1), nullptr);
            return true;
        case GM_MERCENARY_MSG_COUNT:
            // The same count keeps the existing tiles. A new one rebuilds the list with bare,
            // unselected tiles, so a select and a refill have to follow, as they do in the
            // roster's OnCreate.
            if (value != m_count) {
                m_count = value;
                CtlFrameListClear(List());
                for (uint32_t i = 0; i < m_count; ++i)
                    CtlFrameListAddItem(List(), TILE_STYLE, i, GmMercenaryTileProc, i);
            }
            return true;
        case GM_MERCENARY_MSG_REFILL:
            Refill();
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t List() const {
        return CtlViewGetPage(FrameGetChild(m_frameId, GM_MERCENARY_PICKER_ICONS));
    }
    // Returns 0 for an index outside the list, which covers GM_MERCENARY_NONE as well.
    uint32_t Tile(uint32_t index) const {
        return index < m_count ? CtlFrameListGetItemFrameId(List(), index) : 0;
    }
    // Gives each tile its hero's look and components, then starts one fade shared by the whole
    // picker. A change to a single slot therefore fades the other filled tiles in again too.
    void Refill() {
        for (uint32_t i = 0; i < m_count && i < GM_MERCENARY_SLOTS; ++i) {
            const uint32_t tile = Tile(i);
            const CharCliHeroData* hero = Hero(i);
            const uint32_t look = hero ? hero->look : 0;
            FrameSendMsg(tile, DOLL_MSG_APPEARANCE, Value(look), nullptr);
            // An empty slot keeps its tile but at opacity 0, so it can still be picked while its
            // doll stays unseen.
            if (!look) {
                SetOpacity(tile, 0);
                continue;
            }
            for (uint32_t c = 0; c < CHAR_HERO_LOOK_SLOTS; ++c) {
                const uint32_t word = hero->lookFiles[c];
                // The low half of the word is the component's file and the high half its colour
                // mode: 0x00050077 is file 0x77 with mode 5. A zero file means there is no
                // component here, whatever the high half holds.
                if (!(word & 0xFFFF))
                    continue;
                const GmDollComponentMsg component = {word & 0xFFFF, word >> 16, hero->lookDyes[c]};
                FrameSendMsg(tile, DOLL_MSG_COMPONENT, &component, nullptr);
            }
            // Without this the new look would stand at the old opacity until the first timer step.
            SetOpacity(tile, 0);
            const GmDollViewMsg view = {0, 1};
            FrameSendMsg(tile, DOLL_MSG_VIEW, &view, nullptr);
        }
        m_fade.Restart(m_frameId);
    }
    void FadeStep(float seconds) {
        // Step advances the clock and rearms the timer, so it is called once per tick and its
        // result shared, not once per tile.
        const float opacity = m_fade.Step(m_frameId, seconds);
        // Whether a slot is filled is asked again at each step, so a hero that goes away in
        // mid-fade turns clear at the next one.
        for (uint32_t i = 0; i < m_count && i < GM_MERCENARY_SLOTS; ++i)
            SetOpacity(Tile(i), Filled(i) ? opacity : 0);
    }

    uint32_t m_selected = GM_MERCENARY_NONE;
    uint32_t m_value = 0;
    uint32_t m_count = 0;
    MercRosterFade m_fade;
};

// The large doll. It shows the selected slot's mercenary, or the player's own character when that
// slot is empty, and fades in after each rebuild. Like the tiles it rests on the doll procedure,
// but with its own input and view settings.
class MercenaryPreview : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = GmDollProc; }
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0x9, 0);
        const GmDollColorMsg color = {PREVIEW_BACKDROP, 0};
        FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
        const GmDollInputMsg input = {1, 1, 6};
        FrameSendMsg(m_frameId, DOLL_MSG_INPUT, &input, nullptr);
        const GmDollViewMsg view = {6, 1};
        FrameSendMsg(m_frameId, DOLL_MSG_VIEW, &view, nullptr);
        // An empty slot shows what the player wears, so a change of equipment has to rebuild the
        // doll. The rebuild also runs, and restarts the fade, while a mercenary is shown.
        FrameRegisterMsg(m_frameId, ITEM_EVENT_EQUIPPED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNEQUIPPED);
        // Runs with m_slot still 0, so the doll has a look before the roster sends its first
        // selection.
        Refresh();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case GM_MERCENARY_MSG_SELECT: {
            const auto slot = uint32_t(reinterpret_cast<uintptr_t>(arg));
            ASSERTMSG(slot < GM_MERCENARY_SLOTS, "slot < 8");
            m_slot = slot;
            Refresh();
            return true;
        }
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            Refresh();
            return true;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(arg)->code == TIMER_FADE)
                SetOpacity(m_frameId,
                           m_fade.Step(m_frameId, static_cast<const FrameMsgTimer*>(arg)->elapsed));
            return true;
        default:
            return false;
        }
    }

private:
    // An item of 0 empties the doll's slot; Refresh relies on this for clearing and for hidden
    // costume pieces.
    void Slot(uint32_t item, uint32_t slot) {
        const GmDollSlotMsg msg = {item, int32_t(slot), 0};
        FrameSendMsg(m_frameId, DOLL_MSG_SLOT, &msg, nullptr);
    }
    void Refresh() {
        FrameSendMsg(m_frameId, DOLL_MSG_COMPOSITE, nullptr, nullptr);
        if (const CharCliHeroData* hero = Hero(m_slot); hero && hero->look) {
            FrameSendMsg(m_frameId, DOLL_MSG_APPEARANCE, Value(hero->look), nullptr);
            // The doll may still wear the player's items from an empty slot shown before. Without
            // this loop they would stay on the mercenary.
            for (uint32_t slot = 0; slot < DOLL_SLOTS; ++slot)
                Slot(0, slot);
            for (uint32_t c = 0; c < CHAR_HERO_LOOK_SLOTS; ++c) {
                const uint32_t word = hero->lookFiles[c];
                if (!(word & 0xFFFF))
                    continue;
                // Unlike the tiles, the preview replaces mode 0: a word of 0x00000077 is sent with
                // mode 43, while 0x00050077 keeps its mode 5.
                const uint32_t mode = word >> 16 ? word >> 16 : GM_MERCENARY_PREVIEW_NO_MODE;
                const GmDollComponentMsg component = {word & 0xFFFF, mode, hero->lookDyes[c]};
                FrameSendMsg(m_frameId, DOLL_MSG_COMPONENT, &component, nullptr);
            }
        } else {
            // The player's own character, without the weapons of slots 0 and 1.
            CompositeSummary summary = {};
            CompositeGetSummary(nullptr, &summary);
            FrameSendMsg(m_frameId, DOLL_MSG_APPEARANCE, Value(summary.words[0]), nullptr);
            // With no inventory the character is shown by appearance alone and no slot message is
            // sent.
            if (const uint32_t inventory = ItemCliGetPlayerInventoryId()) {
                const uint32_t mask = CharCliGetStatsVisMask();
                for (uint32_t slot = FIRST_ARMOUR_SLOT; slot < DOLL_SLOTS; ++slot) {
                    // Just the two costume slots depend on the mask. A hidden piece is sent as
                    // item 0 and not skipped, so one shown earlier comes off.
                    const bool hidden =
                        (slot == SLOT_COSTUME_BODY && !(mask & MERC_ROSTER_VIS_COSTUME_BODY)) ||
                        (slot == SLOT_COSTUME_HAT && !(mask & VIS_COSTUME_HAT));
                    // The lookup wants a place to write this, but the value is not used:
                    // visibility is decided by the mask above.
                    int shown = 0;
                    Slot(hidden ? 0 : ItemCliGetEquippedItem(inventory, slot, &shown), slot);
                }
            }
        }
        SetOpacity(m_frameId, 0);
        m_fade.Restart(m_frameId);
    }

    uint32_t m_slot = 0;
    MercRosterFade m_fade;
};

// The dialog that asks for the mercenary's name before a release. The typing rules live in the
// shared name-confirm functions; this class supplies the name, the controls and their layout, and
// the roster does the release once it is told of the acceptance.
class MercenaryConfirm : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t createParam) {
        const auto* name = reinterpret_cast<const char16_t*>(createParam);
        // The parameter points into a string local to the roster's click handler, so the dialog
        // needs its own copy to compare with later. Null becomes an empty name.
        m_name = name ? name : u"";
        // The text control takes the address of an array of one string, while the buttons below
        // take the encoded string itself.
        const char16_t* text[1] = {
            TextEncodeParams(MERC_ROSTER_TEXT_CONFIRM, TEXT_PARAM_STR1, m_name.c_str(), 0u)};
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                    GM_NAME_CONFIRM_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
        const uint32_t edit =
            FrameCreate(m_frameId, 0x2C300, GM_NAME_CONFIRM_EDIT, UiCtlEditProc, 0, nullptr);
        FrameSetFocus(edit);
        const uint32_t accept =
            FrameCreate(m_frameId, 0x24300, GM_NAME_CONFIRM_ACCEPT, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_ACCEPT)), nullptr);
        // Starts disabled; it is enabled once the typed text matches the name, so typing "Hired"
        // for "Hired Hand" is not enough.
        FrameEnable(accept, 0);
        FrameCreate(m_frameId, 0x22300, GM_NAME_CONFIRM_CANCEL, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr);
        FrameSetTextStyle(m_frameId, 8);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = GmNameConfirmMeasure(m_frameId);
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (msg->clientWidth == 0 || msg->clientHeight == 0)
            return true;
        const float g = FrameGetFontHeight(m_frameId);
        // The space still free. Text and edit box are taken from its top in turn, each followed by
        // a gap of one font height, and the buttons share what remains.
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams params = {};
        FramePlaceInMargins(Child(GM_NAME_CONFIRM_TEXT),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        FrameMarginsInset(g, FRAME_MARGINS_UPPER, &m);
        FramePlaceInMargins(Child(GM_NAME_CONFIRM_EDIT),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
        FrameMarginsInset(g, FRAME_MARGINS_UPPER, &m);
        FrameRectF saved = m;
        // Both buttons are placed against the right edge of the same shrinking rectangle, so the
        // order matters: Cancel gets the corner and Accept the place to its left.
        for (uint32_t code : {GM_NAME_CONFIRM_CANCEL, GM_NAME_CONFIRM_ACCEPT}) {
            FrameMarginsParams button = {4, GM_NAME_CONFIRM_BUTTON_WIDTH, 0, 0, 0, 0, 0};
            FramePlaceInMargins(
                Child(code), FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                &saved, &button);
        }
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const std::u16string name = m_name; // the rules may destroy the dialog
        GmNameConfirmNotify(m_frameId, name.c_str(), static_cast<const FrameNotifyMsg*>(arg));
        // No member may be read after the call above, for the dialog may be gone by now.
        return true;
    }

private:
    std::u16string m_name;
};

// The window itself. It holds the selected slot and the chosen chatter, turns its children's
// notices into selections and server requests, and is the one place that decides which actions a
// slot allows.
class MercenaryRoster : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        CreateButton(GM_MERCENARY_APPLY, u"Apply", TEXT_RELEASE);
        CreateButton(GM_MERCENARY_CANCEL, u"Cancel", TEXT_CANCEL);
        const uint32_t spinner =
            FrameCreate(m_frameId, 0x8000, GM_MERCENARY_SPINNER, UiCtlSpinnerProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_MAKE)), u"SpinnerChatter");
        // The chatter is not read from the spinner's value. Its up and down notices alone move
        // m_chatter, which wraps over the 14 texts.
        const UiSpinnerRange range = {0, 10};
        FrameSendMsg(spinner, UI_SPINNER_MSG_SET_RANGE, &range, nullptr);
        CreateButton(GM_MERCENARY_RANDOM, u"Random", TEXT_MAKE);
        FrameCreate(m_frameId, 0x1040, GM_MERCENARY_PREVIEW, GmMercenaryPreviewFadeProc, 0,
                    u"Preview");
        FrameCreate(m_frameId, 0, GM_MERCENARY_INFO_TEXT, CtlTextMlProc, 0, u"InfoText");
        FrameCreate(m_frameId, 0, GM_MERCENARY_COST_TEXT, CtlTextMlProc, 0, u"CostText");
        FrameCreate(m_frameId, 0, GM_MERCENARY_PICKER, GmMercenaryPickerProc, 0, u"RosterPicker");
        FrameApplyForm(m_frameId, u"GmView-MercenaryRoster");
        // Read once on opening, so slots gained while the window is open do not appear until it is
        // opened again.
        m_count = GmMercenarySlotCount();
        // The order from here on matters: the tiles must exist before Select can highlight one and
        // before the refill can give them dolls. StepChatter(0) moves nothing and just writes the
        // first text.
        FrameSendMsg(Child(GM_MERCENARY_PICKER), GM_MERCENARY_MSG_COUNT, Value(m_count), nullptr);
        Select(0);
        StepChatter(0);
        FrameSendMsg(Child(GM_MERCENARY_PICKER), GM_MERCENARY_MSG_REFILL, nullptr, nullptr);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto& note = *static_cast<const FrameNotifyMsg*>(arg);
        switch (note.childCode) {
        case GM_MERCENARY_APPLY:
            // While a dialog is open a further click is ignored, so there is never a second one
            // under the same child code.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK && !Child(GM_MERCENARY_CONFIRM)) {
                const CharCliHeroData* data = Hero(m_slot);
                // A copy that lives until the dialog has been created, which is long enough
                // because the dialog copies it again.
                const std::u16string name = data ? data->name : u"";
                const uint32_t confirm = FrameCreate(
                    m_frameId, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, GM_MERCENARY_CONFIRM,
                    GmMercenaryConfirmProc, reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
                FrameAddClass(confirm, UiCtlDlgProc, 0);
            }
            break;
        case GM_MERCENARY_CANCEL:
            // Nothing after this touches a member; the handler merely returns.
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameDestroy(m_frameId);
            break;
        case GM_MERCENARY_RANDOM:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK) {
                CharCliMercenarySet(ConstMercenaryHeroId(m_slot), m_chatter);
                Refreshed();
            }
            break;
        case GM_MERCENARY_SPINNER:
            if (note.notifyId == UI_SPINNER_NOTIFY_UP)
                StepChatter(1);
            else if (note.notifyId == UI_SPINNER_NOTIFY_DOWN)
                StepChatter(-1);
            break;
        case GM_MERCENARY_PICKER:
            if (note.notifyId == GM_MERCENARY_NOTIFY_PICKED)
                Select(uint32_t(note.param1));
            break;
        case GM_MERCENARY_CONFIRM:
            if (note.notifyId == GM_NAME_CONFIRM_NOTIFY_ACCEPTED) {
                // Acts on the slot selected now. The dialog is modal and reports just the
                // acceptance, not which slot it was opened for.
                CharCliMercenaryDelete(ConstMercenaryHeroId(m_slot));
                Refreshed();
            }
            break;
        default:
            break;
        }
        return true;
    }

private:
    void CreateButton(uint32_t code, const char16_t* name, uint32_t text) {
        FrameCreate(m_frameId, 0x20000, code, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), name);
    }
    // After a change sent to the server: the slot shows what was sent until it answers.
    void Refreshed() {
        FrameSendMsg(Child(GM_MERCENARY_PREVIEW), GM_MERCENARY_MSG_SELECT, Value(m_slot), nullptr);
        FrameSendMsg(Child(GM_MERCENARY_PICKER), GM_MERCENARY_MSG_REFILL, Value(m_slot), nullptr);
        // Selecting the same slot again looks up its record anew, so the text and the buttons
        // match what the client holds after the request.
        Select(m_slot);
    }
    void Select(uint32_t slot) {
        // A pick equal to the count means slot 0: with 3 slots, index 3 selects slot 0.
        if (slot == m_count)
            slot = 0;
        m_slot = slot;
        FrameSendMsg(Child(GM_MERCENARY_PREVIEW), GM_MERCENARY_MSG_SELECT, Value(slot), nullptr);
        FrameSendMsg(Child(GM_MERCENARY_PICKER), GM_MERCENARY_MSG_SELECT, Value(slot), nullptr);
        const CharCliHeroData* hero = Hero(slot);
        const uint32_t info = Child(GM_MERCENARY_INFO_TEXT);
        bool chooser = false, apply = false;
        // Three outcomes, in this order. A filled slot can be released, even when the mercenary
        // bears the player's own name; an empty one offers nothing if that name is used in some
        // slot; otherwise it offers the chatter choice and the make button.
        if (hero && hero->look) {
            CtlTextMlSetText(info, TextEncodeParams(TEXT_NAME, TEXT_PARAM_STR1, hero->name, 0u));
            apply = true;
        } else if (OwnNameTaken()) {
            CtlTextMlSetText(info, TextEncode(TEXT_OWN_NAME_TAKEN));
        } else {
            CtlTextMlSetText(info, TextEncode(MERC_ROSTER_TEXT_EMPTY));
            chooser = true;
        }
        // The spinner and its text disappear when there is nothing to choose, while the two
        // buttons stay visible and are just disabled.
        FrameShow(Child(GM_MERCENARY_SPINNER), chooser);
        FrameShow(Child(GM_MERCENARY_COST_TEXT), chooser);
        FrameEnable(Child(GM_MERCENARY_RANDOM), chooser);
        FrameEnable(Child(GM_MERCENARY_APPLY), apply);
    }
    static bool OwnNameTaken() {
        const char16_t* own = CharCliPlayerGetPlainName(MissionCliGetPlayerId());
        if (!own)
            return false;
        // Looks through all 8 slots, not just the m_count shown, so a mercenary in a slot without
        // a tile still blocks a second one. The names are compared by content and must match
        // exactly.
        for (uint32_t slot = 0; slot < GM_MERCENARY_SLOTS; ++slot)
            if (const CharCliHeroData* hero = Hero(slot);
                hero && hero->look && std::u16string(hero->name) == own)
                return true;
        return false;
    }
    void StepChatter(int step) {
        m_chatter = GmMercenaryStepChatter(m_chatter, step);
        CtlTextMlSetText(Child(GM_MERCENARY_COST_TEXT),
                         TextEncode(GmMercenaryChatterText(m_chatter)));
    }

    // No slot until OnCreate calls Select(0).
    uint32_t m_slot = GM_MERCENARY_NONE;
    uint32_t m_chatter = 0;
    uint32_t m_count = 0;
};

} // namespace

// Frames are created with a plain procedure; CtlInstanceProc passes its messages on to an object
// of the class. The four procedures below do the same for theirs.
uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<MercenaryRoster>(hdr, arg, out);
}

uint32_t GmMercenaryPickerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<MercenaryPicker>(hdr, arg, out);
}

uint32_t GmMercenaryTileProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<MercenaryTile>(hdr, arg, out);
}

uint32_t GmMercenaryPreviewFadeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<MercenaryPreview>(hdr, arg, out);
}

uint32_t GmMercenaryConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<MercenaryConfirm>(hdr, arg, out);
}

// Counts of 1, 2 and 3 give 6 slots; 4, 4 and 4 add up to 12 and are cut to 8, the range Hero
// accepts.
uint32_t GmMercenarySlotCount() {
    uint32_t count = 0;
    for (uint32_t feature : SLOT_FEATURES)
        count += AccountCliGetFeatureCount(feature);
    return std::min(count, GM_MERCENARY_SLOTS);
}

// The remainder keeps the index inside the table, so 14 reads entry 0.
uint32_t GmMercenaryChatterText(uint32_t chatter) {
    return CHATTER_TEXTS[chatter % GM_MERCENARY_CHATTERS];
}

uint32_t GmMercenaryStepChatter(uint32_t chatter, int step) {
    // Signed, so that stepping down from 0 gives -1 and is caught below instead of becoming a huge
    // unsigned number.
    const int next = int(chatter) + step;
    if (next < 0)
        return GM_MERCENARY_CHATTERS - 1;
    // Going past an end lands on the other end and carries no remainder: 12 plus 5 gives 0, not 3.
    if (next >= int(GM_MERCENARY_CHATTERS))
        return 0;
    return uint32_t(next);
}
