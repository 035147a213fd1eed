// The key bindings page of the options dialog. The binding table maps each key of the frame
// system's key table to itself (unbound) or to a game action; the page edits a working copy
// and stores it after every assign, remove, defaults and revert, so the bindings are live
// while the page is open. Only one page may exist at a time: the tables are program-wide.
#include <algorithm>
#include <cstring>

#include "engine/text/textapi.h"
#include "hv/const/constkey.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgoptint.h"

namespace {

// These values are handed to the controls as they stand; the two text styles are told apart in
// CreateTexts, where the description and the key display take the multi-line one.
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TEXT_MULTILINE_STYLE = 0x40100;
constexpr uint32_t KEYS_VIEW_STYLE = 0x20000;
constexpr uint32_t ACTION_ITEM_STYLE = CTL_TEXTSEL_STYLE_SHADOW;
constexpr uint32_t ASSIGN_STYLE = 0x224102;
constexpr uint32_t REMOVE_STYLE = 0x220102;
constexpr uint32_t KEYS_BUTTON_STYLE = 0x220100;
constexpr uint32_t TEXT_NO_KEY = 1;
constexpr uint32_t TEXT_KEY_DOES = 164; // {what the key does now}
constexpr uint32_t TEXT_UNBOUND = 165;
// Both parts of a row are written at once: the value carries the key number for Remove to read
// back, the text is what the player sees.
constexpr uint32_t CELL_FIELDS = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_TEXT;
constexpr uint32_t KEY_FLAGS_ESCAPE = 1;
constexpr uint32_t KEY_FLAGS_FUNCTION = 4;
// Lies outside the table, so the one test `key < CONST_KEYS` also rejects "no key". KeysPage uses
// it for an empty choice and CaptureEdit sends it when its text is cleared.
constexpr uint32_t NO_KEY = 0xFFFFFFFF;
constexpr float RIGHT_MIN_WIDTH = 162;
constexpr float KEYS_BUTTON_MIN_WIDTH = 130;

// State shared by the page's methods. `keys` is indexed by key number and holds an action, or the
// key's own number when unbound: with 117 entries, keys[43] == 135 binds key 43 to action 135 and
// keys[43] == 43 leaves it free.
struct KeyState {
    int instances = 0;
    uint32_t keys[CONST_KEYS] = {}; // the working table
    // The table as it stood when the page opened. It is written in OnCreate and nowhere else, so
    // Revert can go back to it after any number of stored edits.
    uint32_t saved[CONST_KEYS] = {};
    // The key Assign will bind. UpdateDisplay is its one writer after OnCreate, which keeps it in
    // step with the text and the Assign button.
    uint32_t currKey = NO_KEY;
};
// The state is built on first use and outlives the page, so OnCreate has to refill the tables and
// reset the key for every new page.
KeyState& K() {
    static KeyState s_state;
    return s_state;
}

// Compares CONST_KEYS entries in order; both pointers must reach at least that many.
bool SameTable(const uint32_t* a, const uint32_t* b) {
    return std::equal(a, a + CONST_KEYS, b);
}

class KeysPage : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The post-increment yields the old count: 0 passes for the first page, while a second
        // page sees 1 and fails. OnDestroy's pre-decrement must bring the count back to 0.
        ASSERTMSG(!K().instances++, "!s_instance++");
        K().currKey = NO_KEY;
        // Two separate copies, because `keys` changes with each edit while `saved` must not follow
        // what the page stores later.
        std::copy_n(PrefGetKeyBindings(), CONST_KEYS, K().keys);
        std::copy_n(PrefGetKeyBindings(), CONST_KEYS, K().saved);
        CreateTexts();
        CreateActionList();
        // The edit reports captured keys to this page through DLG_OPTKEYS_NOTIFY_CAPTURED, handled
        // in OnChildNotify.
        FrameCreate(m_frameId, TEXT_STYLE, DLG_OPTKEYS_CAPTURE, DlgKeyCaptureEditProc, 0, nullptr);
        const uint32_t bound =
            FrameCreate(m_frameId, 0, DLG_OPTKEYS_BOUND, UiCtlListProc, 0, nullptr);
        FrameAddClass(bound, UiCtlPanelProc, 0);
        const struct {
            uint32_t code, style, text;
        } buttons[] = {{DLG_OPTKEYS_ASSIGN, ASSIGN_STYLE, 20},
                       {DLG_OPTKEYS_REMOVE, REMOVE_STYLE, 21},
                       {DLG_OPTKEYS_DEFAULTS, KEYS_BUTTON_STYLE, 41930},
                       {DLG_OPTKEYS_REVERT, KEYS_BUTTON_STYLE, 41982}};
        // All children must exist before the calls below, which look them up by code to fill or
        // enable them.
        for (const auto& b : buttons)
            IDlgOptionsCheck(m_frameId, b.style, b.code, b.text, nullptr);
        // The two tables were copied from the same bindings just above, so there is nothing to
        // revert yet.
        FrameEnable(Child(DLG_OPTKEYS_REVERT), 0);
        // A selection has to come before FillBoundKeys and UpdateDisplay, since both go through
        // SelectedAction, which asserts that there is one.
        SelectAction(CONST_KEY_FIRST);
        FillBoundKeys();
        UpdateDisplay(NO_KEY, false);
        // UpdateDisplay was told to leave the table buttons alone, so Defaults gets its state
        // here: the stored bindings may already differ from the defaults when the page opens.
        FrameEnable(Child(DLG_OPTKEYS_DEFAULTS), DiffersFromDefaults() ? 1 : 0);
    }
    void OnDestroy() { ASSERTMSG(!--K().instances, "!--s_instance"); }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Layout(msg->clientWidth, msg->clientHeight);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        return false;
    }

private:
    // The child with this code is the scrolling view; the list that holds the actions is the page
    // inside it, and list calls need that inner frame.
    uint32_t Actions() const { return CtlViewGetPage(Child(DLG_OPTKEYS_ACTIONS)); }

    // Creates the fixed labels and the two texts that change. A text number of 0 marks the latter,
    // which start as bare text controls and are filled by SelectAction and UpdateDisplay.
    void CreateTexts() {
        const struct {
            uint32_t code, style, text;
            bool colored;
        } texts[] = {{0, TEXT_STYLE, 38703, false},
                     {1, TEXT_STYLE, 167, true},
                     {DLG_OPTKEYS_DESCRIPTION, TEXT_MULTILINE_STYLE, 0, false},
                     {6, TEXT_STYLE, 168, true},
                     {DLG_OPTKEYS_KEY_DOES, TEXT_MULTILINE_STYLE, 0, true},
                     {4, TEXT_STYLE, 169, true}};
        for (const auto& t : texts) {
            // The description and the key display get their texts once the page has a choice.
            const uint32_t id =
                t.text ? IDlgOptionsLabel(m_frameId, t.style, t.code, t.text, nullptr)
                       : FrameCreate(m_frameId, t.style, t.code, CtlTextProc, 0, nullptr);
            if (t.colored)
                CtlTextSetColor(id, &LABEL_COLOR);
            if (t.code == 0)
                FrameSetTextStyle(id, HEADER_TEXT_STYLE);
        }
    }
    // Builds the view with a selectable list as its page, then adds one item per action in the
    // half-open range CONST_KEY_FIRST to CONST_KEY_TERM.
    void CreateActionList() {
        CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, KEYS_VIEW_STYLE, DLG_OPTKEYS_ACTIONS, UiCtlViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        const uint32_t list = CtlViewGetPage(view);
        CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
        // The action number doubles as the item's id, so a selection read from the list is the
        // action itself and the sorted order on screen does not matter.
        for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
            CtlFrameListAddItem(list, ACTION_ITEM_STYLE, action, UiCtlSelectableTextProc,
                                reinterpret_cast<uintptr_t>(ConstKeyEncodeName(action)));
        // Sorting once after the loop places all the items by the comparison set above.
        CtlFrameListSort(list);
    }

    // The list is the one source for the chosen action; m_shownAction only filters repeated
    // notifications. An action must be selected before this is called.
    uint32_t SelectedAction() const {
        uint32_t action = 0;
        const bool actionSelected = CtlFrameListGetSelection(Actions(), &action) != 0;
        ASSERTMSG(actionSelected, "actionSelected");
        return action;
    }
    void SelectAction(uint32_t action) {
        // Set before the list is touched: if the list reports this selection back, OnActionNotify
        // finds the same action and returns early.
        m_shownAction = action;
        CtlFrameListSetSelection(Actions(), action);
        CtlTextSetText(Child(DLG_OPTKEYS_DESCRIPTION), ConstKeyGetActionText(action));
    }
    bool DiffersFromDefaults() const { return !SameTable(K().keys, ConstKeyGetDefaultBindings()); }

    void AddRow(uint32_t key) {
        CtlListItem cell = {};
        cell.fieldMask = CELL_FIELDS;
        // No row number is given, so the place of the new row is left to the list.
        cell.index = CTL_LIST_INDEX_NULL;
        cell.value = key;
        cell.text = ConstKeyEncodeName(key);
        CtlListInsertRow(Child(DLG_OPTKEYS_BOUND), &cell);
    }
    // Rebuilds the rows for the selected action. The table runs from key to action, so finding an
    // action's keys takes a scan of all entries, and an action may own several keys or none.
    void FillBoundKeys() {
        // Clearing the list drops any chosen row, so Remove has nothing to act on until a new
        // selection is reported.
        FrameEnable(Child(DLG_OPTKEYS_REMOVE), 0);
        CtlListClear(Child(DLG_OPTKEYS_BOUND));
        const uint32_t action = SelectedAction();
        for (uint32_t key = 0; key < CONST_KEYS; ++key) {
            if (K().keys[key] == action)
                AddRow(key);
        }
    }
    // Makes `key` the current one and brings the display and the Assign button in line with it.
    // Callers pass checkButtons as true when the table has changed, since only then can Defaults
    // and Revert change state.
    void UpdateDisplay(uint32_t key, bool checkButtons) {
        K().currKey = key;
        if (checkButtons) {
            FrameEnable(Child(DLG_OPTKEYS_DEFAULTS), DiffersFromDefaults() ? 1 : 0);
            FrameEnable(Child(DLG_OPTKEYS_REVERT), SameTable(K().keys, K().saved) ? 0 : 1);
        }
        // The range test stands first because it guards the table lookup at the end. A key that
        // already has the selected action is refused, which is also what keeps Assign from adding
        // a second row for it.
        const bool assignable =
            key < CONST_KEYS && key != CTL_KEY_UNKNOWN && K().keys[key] != SelectedAction();
        FrameEnable(Child(DLG_OPTKEYS_ASSIGN), assignable ? 1 : 0);
        const uint32_t does = Child(DLG_OPTKEYS_KEY_DOES);
        if (key >= CONST_KEYS) {
            CtlTextSetText(does, TextEncode(TEXT_NO_KEY));
            return;
        }
        // An entry equal to its own index means unbound: keys[43] == 43 shows text 165, while
        // keys[43] == 135 shows the name of action 135.
        const uint32_t bound = K().keys[key];
        const char16_t* what = bound == key ? TextEncode(TEXT_UNBOUND) : ConstKeyEncodeName(bound);
        CtlTextSetText(does, TextEncodeParams(TEXT_KEY_DOES, TEXT_PARAM_CODED1, what, 0u));
    }
    // The end every button shares: the display and buttons follow, and the table is live.
    void Store(uint32_t key) {
        UpdateDisplay(key, true);
        PrefSetKeyBindings(CONST_KEYS, K().keys);
    }

    // Binds the captured key to the selected action. A key holds one action, so this overwrites
    // what it did before; other keys of the selected action keep their bindings.
    void Assign() {
        const uint32_t key = K().currKey;
        ASSERTMSG(key < CONST_KEYS, "s_currKey < arrsize(s_keys)");
        K().keys[key] = SelectedAction();
        // One row is enough and no refill is needed, because the button is enabled only for a key
        // that was not yet in this list.
        AddRow(key);
        // The edit is emptied and the current key dropped together, so the next assign needs a
        // fresh capture.
        CtlEditSetText(Child(DLG_OPTKEYS_CAPTURE), u"");
        Store(NO_KEY);
    }
    // Unbinds the key of the chosen row. The button is enabled while a row is selected, and the
    // asserts state that rule again.
    void Remove() {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE;
        item.index = CtlListGetSelection(Child(DLG_OPTKEYS_BOUND));
        ASSERTMSG(item.index != CTL_LIST_INDEX_NULL, "item.index != CTL_LIST_INDEX_NULL");
        CtlListGetItem(Child(DLG_OPTKEYS_BOUND), &item);
        ASSERTMSG(item.value < CONST_KEYS, "(unsigned)item.param < arrsize(s_keys)");
        // Unbinding writes the key's own number back, the table's mark for a key without an
        // action.
        K().keys[item.value] = item.value;
        CtlListRemoveRow(Child(DLG_OPTKEYS_BOUND), item.index);
        // The captured key stays current. If it is the key just removed, its text turns to unbound
        // and Assign becomes available for it again.
        Store(K().currKey);
    }
    // Shared by Defaults and Revert. Any entry may change, so the rows are rebuilt in full;
    // `saved` is left alone, so the player can switch between the two tables.
    void Replace(const uint32_t* table) {
        std::copy_n(table, CONST_KEYS, K().keys);
        FillBoundKeys();
        Store(K().currKey);
    }

    void OnActionNotify(const FrameNotifyMsg& n) {
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const uint32_t action = uint32_t(n.param1);
            // The same action again would clear the list and lose the chosen row for nothing.
            if (action == m_shownAction)
                return;
            m_shownAction = action;
            // The description is looked up only for numbers in the action range.
            if (action >= CONST_KEY_FIRST && action < CONST_KEY_TERM)
                CtlTextSetText(Child(DLG_OPTKEYS_DESCRIPTION), ConstKeyGetActionText(action));
            // This reads the selection from the list, not from the notification, so the list must
            // already have the new action selected when it notifies.
            FillBoundKeys();
            // The captured key is unchanged, but whether it can be assigned depends on the new
            // action. The table did not change, so Defaults and Revert are left as they are.
            UpdateDisplay(K().currKey, false);
        }
        // A click on an action's row selects it through the list itself (the row asks with
        // its notification 7); the row's notification 9 reports a decoded name, not a click.
    }
    void OnChildNotify(const FrameNotifyMsg& n) {
        const bool clicked = n.notifyId == CTL_BTN_NOTIFY_CLICK;
        switch (n.childCode) {
        case DLG_OPTKEYS_ACTIONS:
            OnActionNotify(n);
            return;
        case DLG_OPTKEYS_BOUND:
            // param1 is the chosen row, or CTL_LIST_INDEX_NULL when the selection is gone.
            if (n.notifyId == CTL_LIST_NOTIFY_SELECTION)
                FrameEnable(Child(DLG_OPTKEYS_REMOVE), uint32_t(n.param1) != CTL_LIST_INDEX_NULL);
            return;
        case DLG_OPTKEYS_CAPTURE:
            // NO_KEY arrives here when Backspace clears the edit; UpdateDisplay then shows the
            // no-key text and disables Assign.
            if (n.notifyId == DLG_OPTKEYS_NOTIFY_CAPTURED)
                UpdateDisplay(uint32_t(n.param1), false);
            return;
        case DLG_OPTKEYS_ASSIGN:
            if (clicked)
                Assign();
            return;
        case DLG_OPTKEYS_REMOVE:
            if (clicked)
                Remove();
            return;
        case DLG_OPTKEYS_DEFAULTS:
            if (clicked)
                Replace(ConstKeyGetDefaultBindings());
            return;
        case DLG_OPTKEYS_REVERT:
            if (clicked)
                Replace(K().saved);
            return;
        default:
            return;
        }
    }

    // Takes two corners and turns them into position and size. Negative sizes become 0, so a page
    // too small for its contents yields empty frames instead of inverted ones.
    void Place(uint32_t code, float x0, float y0, float x1, float y1) {
        FrameSetRect(Child(code), {x0, y0}, {std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)});
    }
    float Natural(uint32_t code, float width = 0) const {
        return FrameMeasure(Child(code), {width, 0}).y;
    }
    // Frame coordinates grow upwards: the top of the page is the client height.
    void Layout(float width, float height) {
        const float f = FrameGetFontHeight(m_frameId);
        float top = height - Natural(0, width);
        Place(0, 0, top, width, height);
        top -= f;
        float rightWidth = RIGHT_MIN_WIDTH;
        // The right column is as wide as its widest text, but at least 162. At a page width of 700
        // and that minimum, `left` is 538; a page narrower than the column gets 0 and gives the
        // column its whole width.
        for (uint32_t code : {uint32_t(4), uint32_t(DLG_OPTKEYS_KEY_DOES), uint32_t(6)})
            rightWidth = std::max(rightWidth, FrameGetNaturalSize(Child(code)).x);
        const float left = std::max(0.0f, width - rightWidth);
        float y = 0;
        // Each button on a row of its own, centred in the column, so the pair never reaches
        // past the page's edge however narrow the column is.
        auto buttonPair = [&](uint32_t first, uint32_t second) {
            // The first code lands lowest because y climbs. From the bottom up the order is
            // Revert, Defaults, Remove, Assign, with half a font height after each pair.
            for (uint32_t code : {first, second}) {
                const float h = Natural(code);
                // At least 130 wide, yet no wider than the column. In a column from 538 to 700, a
                // button of natural width 100 gets 130 and runs from 554 to 684.
                const float w =
                    std::min(width - left,
                             std::max(KEYS_BUTTON_MIN_WIDTH, FrameGetNaturalSize(Child(code)).x));
                const float mid = (left + width) / 2;
                Place(code, mid - w / 2, y, mid + w / 2, y + h);
                y += h;
            }
            y += f / 2;
        };
        buttonPair(DLG_OPTKEYS_REVERT, DLG_OPTKEYS_DEFAULTS);
        buttonPair(DLG_OPTKEYS_REMOVE, DLG_OPTKEYS_ASSIGN);
        // Two and a half lines are kept free even for a short text, so the controls stacked above
        // do not sink when it has one line.
        const float doesHeight = std::max(2.5f * f, Natural(DLG_OPTKEYS_KEY_DOES, width - left));
        Place(DLG_OPTKEYS_KEY_DOES, left, y, width, y + doesHeight);
        y += doesHeight + f / 2;
        const float edit = Natural(DLG_OPTKEYS_CAPTURE, width - left);
        Place(DLG_OPTKEYS_CAPTURE, left, y, width, y + edit);
        y += edit;
        const float label6 = Natural(6, width - left);
        Place(6, left, y, width, y + label6);
        y += label6 + f / 2;
        const float label4 = Natural(4, width - left);
        Place(4, left, top - label4, width, top);
        // The list takes what is left between the stack built from the bottom and the label hung
        // from the top.
        Place(DLG_OPTKEYS_BOUND, left, y, width, top - label4);

        // One font height separates the columns: with `left` at 538 and a font height of 16 the
        // left one ends at 522.
        const float leftEdge = std::max(0.0f, left - f);
        const float label1 = Natural(1, leftEdge);
        Place(1, 0, top - label1, leftEdge, top);
        // The description gets at least 4.5 lines at the bottom, 72 at a font height of 16, and
        // the action list starts one more line up, at 88.
        const float description = std::max(4.5f * f, Natural(DLG_OPTKEYS_DESCRIPTION, leftEdge));
        Place(DLG_OPTKEYS_DESCRIPTION, 0, 0, leftEdge, description);
        Place(DLG_OPTKEYS_ACTIONS, 0, description + f, leftEdge, top - label1);
    }

    // The action whose description and keys are on show; it starts as NO_KEY until SelectAction
    // sets it.
    uint32_t m_shownAction = NO_KEY;
};

// The capture edit: takes any key as the key to bind, except those that edit what it holds.
class CaptureEdit : public CtlInstance {
public:
    // The ordinary edit control is the base, so messages that OnMessage declines can still get its
    // behaviour.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlEditProc; }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN:
            return OnKey(static_cast<const FrameKeyMsg*>(arg)->key);
        // Typed characters are swallowed. Otherwise pressing a letter would insert it next to the
        // key name that OnKey asks for.
        case FRAME_MSG_CHAR:
            return true;
        case FRAME_MSG_FOCUS:
            OnFocus(reinterpret_cast<uintptr_t>(arg) != 0);
            return false;
        // The answer to FrameDecodeText in OnKey, with `value` being the key passed there. A
        // missing text shows as empty, and after Backspace the pending key is NO_KEY, so a late
        // name is dropped as well.
        case FRAME_MSG_DECODED_TEXT: {
            const struct Decoded {
                uint32_t value;
                const char16_t* text;
            }* decoded = static_cast<const Decoded*>(arg);
            if (decoded->value == m_pendingKey) // an older key's name never overwrites a newer
                CtlEditSetText(m_frameId, decoded->text ? decoded->text : u"");
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool Empty() const { return CtlEditGetTextLength(m_frameId) == 0; }
    // True when the key was taken here and goes no further.
    bool OnKey(uint32_t key) {
        switch (key) {
        // In an empty edit these three are captured like other keys. Once a name is shown they are
        // declined, so they keep their usual work and the player can leave the edit.
        case CTL_KEY_ESCAPE:
        case CTL_KEY_ENTER:
        case CTL_KEY_TAB:
            if (!Empty())
                return false;
            break;
        case CTL_KEY_UNKNOWN:
            return true;
        // The first press clears the shown key and tells the page that none is chosen; a second
        // press, with the edit now empty, captures Backspace itself.
        case CTL_KEY_BACKSPACE:
            if (!Empty()) {
                m_pendingKey = NO_KEY;
                CtlEditSetText(m_frameId, u"");
                FrameNotify(m_frameId, DLG_OPTKEYS_NOTIFY_CAPTURED, NO_KEY, 0);
                return true;
            }
            break;
        default:
            break;
        }
        // Numbers past the table cannot be bound; they are taken without any effect.
        if (key >= CONST_KEYS)
            return true;
        // Set before the decode request, since the answer is accepted only if it carries this key.
        m_pendingKey = key;
        FrameDecodeText(m_frameId, ConstKeyEncodeName(key), key);
        // The page learns the key at once and does not wait for the name to be decoded.
        FrameNotify(m_frameId, DLG_OPTKEYS_NOTIFY_CAPTURED, key, 0);
        return true;
    }
    // Claims Escape and F1 to F12 while the edit has the focus and gives them up when it loses it.
    // Both directions run through one lambda, so every registration is undone with the same key
    // and flags.
    void OnFocus(bool gained) {
        auto each = [this, gained](uint32_t key, uint32_t flags) {
            if (gained)
                FrameRegisterKey(m_frameId, key, flags);
            else
                FrameUnregisterKey(m_frameId, key, flags);
        };
        each(CTL_KEY_ESCAPE, KEY_FLAGS_ESCAPE);
        for (uint32_t key = CTL_KEY_F1; key <= CTL_KEY_F12; ++key)
            each(key, KEY_FLAGS_FUNCTION);
    }

    // The last key captured, or NO_KEY once cleared; decoded names for other keys are ignored.
    uint32_t m_pendingKey = NO_KEY;
};

} // namespace

uint32_t DlgOptKeysProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<KeysPage>(hdr, arg, out);
}

uint32_t DlgKeyCaptureEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CaptureEdit>(hdr, arg, out);
}
