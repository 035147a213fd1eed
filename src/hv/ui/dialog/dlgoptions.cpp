// The options dialog and its general page. The dialog is a page control whose general,
// graphics and sound pages scroll inside a view; it remembers the page shown last for the
// rest of the run and keeps its own rectangle in a window preference. Values read from the
// preference file are outside data: each is clamped to its control's range before it is set.
#include <algorithm>
#include <string>

#include "base/rtl/product.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grfont.h"
#include "engine/text/textapi.h"
#include "hv/chat/ctapi.h"
#include "hv/lang/langapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgcustomize.h"
#include "hv/ui/dialog/dlgoptint.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

constexpr uint32_t TEXT_VERSION = 1346;                   // {build number, product short name}
constexpr uint32_t VERSION_TEXT_FLAGS = FONT_TEXT_SHADOW; // text flags, not a text style
constexpr uint32_t PAGES_STYLE = CTL_PAGE_STYLE_WRAP_TABS;
constexpr uint32_t PAGE_STYLE_WRAPPED = 0x20000;
constexpr uint32_t LIST_ITEM_CONTENT = 0;
// Marks a record that holds a stored rectangle. OnCreate uses the rectangle only when the flags,
// without the visible bit, equal this number, and StoreRect writes it.
constexpr uint32_t WINDOW_KIND = 12;
constexpr uint32_t WINDOW_PLACEMENT = FRAME_PLACE_LEFT | FRAME_PLACE_UPPER;

// A wrapped page becomes the single item of a frame list inside a scrolling view. An unwrapped
// page sits in the page control directly and is built only in the full dialog.
struct PageRow {
    uint32_t label;
    FrameProc content; // null: not built yet, or left out of the reduced dialog
    bool wrapped;
};

// Indexed by page number, so the order of the rows must match the DLG_OPTIONS_PAGE_ constants. The
// same number comes back in the page control's change notice.
const PageRow PAGES[DLG_OPTIONS_PAGE_COUNT] = {
    {38697, DlgOptGeneralProc, true}, {38700, DlgOptGraphicsProc, true},
    {38701, DlgOptSoundProc, true},   {38699, DlgOptKeysProc, false},
    {38698, DlgCustomizeProc, false},
};

// A function static outlives each dialog, so a dialog opened later in the run can start on the
// page shown before. Returning a reference lets the same function serve reads and writes.
int32_t& LastPage() {
    static int32_t s_lastPage = DLG_OPTIONS_PAGE_GENERAL;
    return s_lastPage;
}

// Only the pointer is kept, so the services object must stay alive for as long as it is set here.
// Users have to allow for null.
const DlgOptionsServices*& ServicesSlot() {
    static const DlgOptionsServices* s_services = nullptr;
    return s_services;
}

const DlgOptionsServices* Services() {
    return ServicesSlot();
}

// The payload is the address of a local number, 1 for the layout page and 0 for the others, so a
// receiver must not keep the pointer after the broadcast.
void BroadcastPageShown(int32_t page) {
    const uint32_t layout = page == DLG_OPTIONS_PAGE_LAYOUT ? 1 : 0;
    FrameBroadcastMsg(DLG_OPTIONS_MSG_PAGE_SHOWN, &layout, nullptr);
}

// Builds its children once in OnCreate and afterwards reacts to page changes and to finished moves
// and resizes. Two style bits alter it: the reduced style drops the unwrapped pages and switches
// the window preference, and the layout style opens on the layout page without touching the
// remembered page.
class OptionsDlg : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The text control gets its coded text through a one-element pointer array. The 0u ends
        // the list of type and value pairs that TextEncodeParams reads.
        const char16_t* version[1] = {TextEncodeParams(TEXT_VERSION, TEXT_PARAM_NUM1,
                                                       ProductGetBuild(), TEXT_PARAM_STR1,
                                                       ProductGetShortName(), 0u)};
        const uint32_t text = FrameCreate(m_frameId, 0, DLG_OPTIONS_VERSION, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(version), nullptr);
        // The message argument carries the flag number itself in the pointer, not an address to
        // read from.
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(VERSION_TEXT_FLAGS)), nullptr);
        m_pages = FrameCreate(m_frameId, PAGES_STYLE, DLG_OPTIONS_PAGES, UiCtlPageProc, 0, nullptr);
        // Pages without content are added too, so a page number means the same page in the full
        // and in the reduced dialog.
        for (int32_t page = 0; page < DLG_OPTIONS_PAGE_COUNT; ++page)
            AddPage(page);
        ShowFirstPage();
        // Zeroed first: if the lookup fills nothing in, the flags stay 0, the kind test below
        // fails and the dialog keeps its default placement.
        PrefWindow record = {};
        PrefGetWindow(WindowPref(), &record);
        if ((record.flags & ~PREF_WINDOW_VISIBLE) == WINDOW_KIND) {
            // Stored as distances from the parent's upper edge: {x, upper, right, lower}.
            FramePlacement placement = {WINDOW_PLACEMENT, record.place[0], record.place[3],
                                        record.place[2], record.place[1]};
            // The record's vertical distances go in with the lower edge, slot 3, ahead of the
            // upper edge, slot 1. This has to agree with the order in which StoreRect writes the
            // slots.
            FrameSetPlacement(m_frameId, &placement);
        }
    }
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        layout->BeginColumn(L::PLACE_FILL, L::PLACE_FILL, false);
        layout->AddFrame(DLG_OPTIONS_VERSION, L::PLACE_LEFT, L::PLACE_BOTTOM, true);
        layout->AddFrame(DLG_OPTIONS_PAGES, L::PLACE_FILL, L::PLACE_FILL, true);
        layout->End();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        return msg->clientWidth <= 0 || msg->clientHeight <= 0; // an empty client: nothing
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
            // Notices from the version text arrive here as well, so both the sender and the kind
            // of notice are checked before param1 is read as a page number.
            if (n->childCode == DLG_OPTIONS_PAGES && n->notifyId == CTL_PAGE_NOTIFY_CHANGED)
                OnPageChanged(int32_t(n->param1));
            return false;
        }
        // The rectangle is saved when a drag ends and not at each step of it, which keeps
        // preference writes to one per move or resize.
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_RESIZE_END:
            StoreRect();
            return false;
        default:
            return false;
        }
    }

private:
    bool Reduced() const { return FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_REDUCED) != 0; }
    // The full and the reduced dialog have separate records. Reading and saving must both go
    // through here, or one form would take over the other's rectangle.
    unsigned WindowPref() const {
        return Reduced() ? DLG_OPTIONS_PREF_WINDOW_REDUCED : DLG_OPTIONS_PREF_WINDOW;
    }
    void AddPage(int32_t page) {
        const PageRow& row = PAGES[page];
        // With the reduced style the keys page (wrapped false) loses its content, while the
        // general page (wrapped true) keeps it. Without that style any row with a content
        // procedure is built.
        const bool hasContent = row.content && !(!row.wrapped && Reduced());
        const uintptr_t label = reinterpret_cast<uintptr_t>(TextEncode(row.label));
        if (!hasContent) {
            // An empty frame list stands in for the content, so the tab and its number remain.
            // Disabling the page is what ShowFirstPage later tests for.
            CtlPageAddPage(m_pages, label, 0, page, CtlFrameListProc, 0);
            CtlPageEnablePage(m_pages, page, 0);
            return;
        }
        if (!row.wrapped) {
            CtlPageAddPage(m_pages, label, 0, page, row.content, 0);
            return;
        }
        // The descriptor names the frame list as the view's page. It is a local passed by address,
        // so it is valid only while CtlPageAddPage runs.
        CtlViewPageDesc list = {0, CtlFrameListProc, 0};
        const uint32_t view = CtlPageAddPage(m_pages, label, PAGE_STYLE_WRAPPED, page,
                                             UiCtlViewProc, reinterpret_cast<uintptr_t>(&list));
        // Each wrapped page receives this zeroed block, not just the general one. A page opened
        // from this dialog therefore sees filterLocked unset, and only the account's territory can
        // lock its chat filter.
        const DlgOptGeneralParams params = {0};
        // The content goes into the frame list, which is reached through the view. The view itself
        // is only the scrolling shell.
        CtlFrameListAddItem(CtlViewGetPage(view), 0, LIST_ITEM_CONTENT, row.content,
                            reinterpret_cast<uintptr_t>(&params));
    }
    void ShowFirstPage() {
        // The layout style wins over the remembered page and leaves that memory as it was.
        if (FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_LAYOUT)) {
            CtlPageSetCurrent(m_pages, DLG_OPTIONS_PAGE_LAYOUT);
            BroadcastPageShown(DLG_OPTIONS_PAGE_LAYOUT);
            return;
        }
        // The remembered page can be disabled here: after the keys page was shown in the full
        // dialog, a reduced dialog finds it without content. Then nothing is selected or
        // broadcast, and the page control keeps its own starting page.
        if (!CtlPageIsPageEnabled(m_pages, LastPage()))
            return;
        CtlPageSetCurrent(m_pages, LastPage());
        BroadcastPageShown(LastPage());
    }
    void OnPageChanged(int32_t page) {
        // A dialog opened for the layout does not record its pages, so the next ordinary one
        // returns to the page the user had left.
        if (!FrameTestStyles(m_frameId, DLG_OPTIONS_STYLE_LAYOUT))
            LastPage() = page;
        BroadcastPageShown(page);
    }
    void StoreRect() {
        FramePoint pos = {};
        FramePoint size = {};
        FramePoint parent = {};
        FrameGetRect(m_frameId, &pos, &size, &parent, nullptr);
        PrefWindow record = {};
        // The old record is read first because its visible bit must survive. The kind and the four
        // edges are then replaced.
        PrefGetWindow(WindowPref(), &record);
        record.flags = WINDOW_KIND | (record.flags & PREF_WINDOW_VISIBLE);
        record.place[0] = pos.x;
        // Vertical positions are turned into distances from the parent's upper edge. With a parent
        // 600 high, pos.y 100 and size.y 300, this slot gets 600 - 400 = 200 and slot 3 gets 600 -
        // 100 = 500.
        record.place[1] = parent.y - (pos.y + size.y);
        record.place[2] = pos.x + size.x;
        record.place[3] = parent.y - pos.y;
        PrefSetWindow(WindowPref(), record);
    }

    uint32_t m_pages = 0;
};

// ------------------------------------------------------------------------------------------
// General page

enum : uint32_t {
    KIND_LABEL,
    KIND_CHECK,
    // The box shows the opposite of the stored flag: a set flag gives an empty box. CreateChild
    // and OnChildNotify must both apply the inversion.
    KIND_CHECK_INVERTED,
    KIND_SLIDER,
    KIND_DROP,
};

// One row describes one child of the general page. The code is both the frame code and the key by
// which notices find the row again, so it must be unique. The range matters only to sliders, and
// drop lists leave pref at 0 because OnChildNotify handles them by code.
struct GeneralRow {
    uint32_t code;
    uint32_t kind;
    uint32_t text;
    const char16_t* name;
    uint32_t style;
    unsigned pref; // flag or value id
    CtlSliderRange range;
};

constexpr uint32_t OPTIONS_LABEL_STYLE = CTLTEXT_STYLE_VCENTER;
constexpr uint32_t CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX;
constexpr uint32_t OPTIONS_CODE_HEADER = 29;
// The upper bound for size notices that cause a new layout. Codes up to 28 include check boxes as
// well as row labels, while the header, at 29, lies above it.
constexpr uint32_t OPTIONS_CODE_LAST_LABEL = 28;
constexpr unsigned FLAG_KOREAN_RATINGS = 18;
constexpr int32_t TERRITORY_KOREA = 1;

// clang-format off
const GeneralRow GENERAL_ROWS[] = {
    {OPTIONS_CODE_HEADER, KIND_LABEL, 38702, u"HeaderText", 0, 0, {}},
    {DLG_OPTGEN_CHECK_KOREAN_RATINGS, KIND_CHECK, 73953, u"CheckShowKoreanRatings", CHECK_STYLE, FLAG_KOREAN_RATINGS, {}},
    {0, KIND_LABEL, 1377, u"LanguagesText", OPTIONS_LABEL_STYLE, 0, {}},
    {DLG_OPTGEN_TEXT_LANGUAGES, KIND_DROP, 0, u"LanguagesDropList", 0, 0, {}},
    {1, KIND_LABEL, 56290, u"LanguagesAudioText", OPTIONS_LABEL_STYLE, 0, {}},
    {DLG_OPTGEN_AUDIO_LANGUAGES, KIND_DROP, 0, u"LanguagesAudioDropList", 0, 0, {}},
    {2, KIND_LABEL, 1378, u"FilterText", OPTIONS_LABEL_STYLE, 0, {}},
    {DLG_OPTGEN_FILTER, KIND_DROP, 0, u"FilterDropList", 0, 0, {}},
    {3, KIND_LABEL, 78873, u"ClockText", OPTIONS_LABEL_STYLE, 0, {}},
    {DLG_OPTGEN_CLOCK, KIND_DROP, 0, u"ClockDropList", 0, 0, {}},
    {7, KIND_CHECK_INVERTED, 1393, u"CheckMouseDisableWalk", CHECK_STYLE, 23, {}},
    {8, KIND_CHECK, 1394, u"CheckMouseInvertVertical", CHECK_STYLE, 22, {}},
    {23, KIND_CHECK, 1415, u"CheckWalkDoubleTap", CHECK_STYLE, 66, {}},
    {5, KIND_CHECK, 78871, u"CheckCompassLock", CHECK_STYLE, 92, {}},
    {6, KIND_CHECK_INVERTED, 1392, u"CheckMouseDisableAction", CHECK_STYLE, 21, {}},
    {19, KIND_CHECK, 73529, u"CheckTargetEnableAutoForCombat", CHECK_STYLE, 57, {}},
    {20, KIND_CHECK, 73530, u"CheckTargetEnableAutoForNonCombat", CHECK_STYLE, 58, {}},
    {21, KIND_CHECK, 1405, u"CheckTargetHighlight", CHECK_STYLE, 59, {}},
    {24, KIND_CHECK, 55111, u"CheckWindowDisableClose", CHECK_STYLE, UI_PREF_FLAG_WINDOW_DISABLE_CLOSE, {}},
    {14, KIND_CHECK, 55110, u"CheckSkillHotkeyDisableTip", CHECK_STYLE, 52, {}},
    {10, KIND_CHECK, 76863, u"CheckSkillDescriptionUseConciseText", CHECK_STYLE, PREF_FLAG_CONCISE_SKILL_TEXT, {}},
    {11, KIND_CHECK, 100269, u"CheckIgnoreNonFriendWhispers", CHECK_STYLE, 85, {}},
    {12, KIND_CHECK, 100271, u"CheckChatTimestamps", CHECK_STYLE, 86, {}},
    {15, KIND_CHECK, 100286, u"CheckInventoryCollapseBags", CHECK_STYLE, 87, {}},
    {16, KIND_CHECK, 100287, u"CheckInventoryShowRarity", CHECK_STYLE, 88, {}},
    {17, KIND_CHECK, 1476, u"CheckNameplatesShowOther", CHECK_STYLE, 89, {}},
    {18, KIND_CHECK, 1478, u"CheckNameplatesShowTargets", CHECK_STYLE, 90, {}},
    {22, KIND_CHECK_INVERTED, 78225, u"CheckTargetTagDistanceFadeEnable", CHECK_STYLE, 60, {}},
    {13, KIND_CHECK, 55297, u"CheckSkillEffectDisableTip", CHECK_STYLE, 51, {}},
    {25, KIND_CHECK, 56289, u"CheckFloaterSkillShowText", CHECK_STYLE, 17, {}},
    {26, KIND_LABEL, 31686, u"FloaterScaleLabel", 0, 0, {}},
    {DLG_OPTGEN_FLOATER_SCALE, KIND_SLIDER, 0, u"FloaterScaleSlider", 0, PREF_VALUE_FLOATER_SCALE, {0, 100}},
    {27, KIND_LABEL, 100272, u"CameraFovLabel", 0, 0, {}},
    {DLG_OPTGEN_CAMERA_FOV, KIND_SLIDER, 0, u"CameraFovSlider", 0, PREF_VALUE_CAMERA_FOV, {50, 100}},
    {28, KIND_LABEL, 100273, u"CameraRotateLabel", 0, 0, {}},
    {DLG_OPTGEN_CAMERA_ROTATE, KIND_SLIDER, 0, u"CameraRotateSlider", 0, PREF_VALUE_CAMERA_ROTATION_SPEED, {25, 175}},
};
// clang-format on

// (label, control) rows, then the check boxes in their order down the page.
const uint32_t LABELLED_ROWS[][2] = {
    {0, DLG_OPTGEN_TEXT_LANGUAGES}, {1, DLG_OPTGEN_AUDIO_LANGUAGES}, {2, DLG_OPTGEN_FILTER},
    {3, DLG_OPTGEN_CLOCK},          {26, DLG_OPTGEN_FLOATER_SCALE},  {27, DLG_OPTGEN_CAMERA_FOV},
    {28, DLG_OPTGEN_CAMERA_ROTATE}};
// A check box added to GENERAL_ROWS needs an entry here too, or it is created without being given
// a place. The last code is listed for every account, although its child is created only for the
// Korean territory.
const uint32_t OPTIONS_CHECK_ORDER[] = {5,  7,  8,  23, 6,  21, 24,
                                        14, 13, 25, 19, 20, 22, 10,
                                        11, 12, 15, 16, 17, 18, DLG_OPTGEN_CHECK_KOREAN_RATINGS};

constexpr uint32_t CLOCK_TEXTS[] = {78874, 78875, 78876};
// The filter-level texts are a table of the game data that this client does not hold yet.
constexpr uint32_t FILTER_TEXTS[] = {TEXT_STRING_NONE, TEXT_STRING_NONE, TEXT_STRING_NONE};
// The last index of the three-entry clock and filter tables. It must change together with their
// length, since FillFixedList limits the stored choice with it.
constexpr uint32_t LIST_ITEM_MAX = 2;
constexpr int32_t TERRITORY_FILTER_FIXED_A = 5; // these territories keep chat filter level 3
constexpr int32_t TERRITORY_FILTER_FIXED_B = 6;

constexpr uint32_t TEXT_AUDIO_FOLLOWS_TEXT = 56291;
// A marker used as an item value in the audio list. It must stay outside the language numbers, and
// OnAudioLanguage translates it before any language call.
constexpr uint32_t AUDIO_FOLLOWS_TEXT = 0xFFFF;
constexpr uint32_t TEXT_LANGUAGE_7 = 2573;            // {name}
constexpr uint32_t TEXT_LANGUAGE_WITH_NATIVE = 71289; // {name, native name}
constexpr unsigned TEXT_PARAM_LITERAL2 = 8;
constexpr uint32_t TEXT_REFUSED_TERRITORY = 1382; // {name}
constexpr uint32_t TEXT_REFUSED_STORE = 40930;    // {name}
constexpr unsigned LANGUAGE_7 = 7;

// Labels are passed over, so a notice from a label gives null and OnChildNotify stops there.
const GeneralRow* FindRow(uint32_t code) {
    for (const GeneralRow& row : GENERAL_ROWS) {
        if (row.code == code && row.kind != KIND_LABEL)
            return &row;
    }
    return nullptr;
}

// The unsigned value is widened to 64 bits before the comparison. A stored 4294967295 with range 0
// to 100 therefore gives 100; read as a signed 32-bit number it would be -1 and give 0.
int32_t Clamp(uint32_t value, CtlSliderRange range) {
    return IDlgOptionsClamp(value, range);
}

// The children come from GENERAL_ROWS, and a notice is led back to its row by the child's code.
// Check boxes and sliders are handled from the row alone except for the camera's live update; the
// drop lists have code of their own. The language lists are filled again whenever names or fonts
// change.
class GeneralPage : public IDlgOptionsPage {
public:
    void OnCreate(uintptr_t createParam) {
        const DlgOptGeneralParams* params =
            reinterpret_cast<const DlgOptGeneralParams*>(createParam);
        // Without services the territory is -1, which matches none of the constants: the Korean
        // check box is left out and the filter is not locked by territory.
        const int32_t territory = Services() ? Services()->accountTerritory() : -1;
        for (const GeneralRow& row : GENERAL_ROWS) {
            if (row.code == DLG_OPTGEN_CHECK_KOREAN_RATINGS && territory != TERRITORY_KOREA)
                continue;
            CreateChild(row);
        }
        // Both language lists stay disabled until OnNativeName has a name for every language,
        // because their items are rebuilt at that point.
        FrameEnable(Child(DLG_OPTGEN_TEXT_LANGUAGES), 0);
        FrameEnable(Child(DLG_OPTGEN_AUDIO_LANGUAGES), 0);
        // The creation parameter may be null, so it is tested before the lock is read.
        if ((params && params->filterLocked) || territory == TERRITORY_FILTER_FIXED_A ||
            territory == TERRITORY_FILTER_FIXED_B)
            FrameEnable(Child(DLG_OPTGEN_FILTER), 0);
        FillFixedList(DLG_OPTGEN_CLOCK, CLOCK_TEXTS, PrefGetValue(PREF_VALUE_CLOCK_MODE));
        FillFixedList(DLG_OPTGEN_FILTER, FILTER_TEXTS, PrefGetChatFilterLevel());
        // The native names come back as messages. The fill below does not wait for them: languages
        // whose name has not arrived are listed with their plain name.
        RequestNativeNames();
        FillLanguageLists();
        // Paired with the unregistering in OnDestroy. The message makes the page refill its lists
        // and measure its labels again.
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_FONT_SET); }
    // The widest label sets one width for the whole label column, so the controls beside it line
    // up: a widest label of 120 gives 130. The natural size depends on font and text, which is why
    // the layout is built again when either changes.
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        float labelWidth = 0;
        for (const auto& pair : LABELLED_ROWS)
            labelWidth = std::max(labelWidth, FrameGetNaturalSize(Child(pair[0])).x);
        labelWidth += 10;
        layout->BeginColumn(L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddFrame(OPTIONS_CODE_HEADER, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
        for (const auto& pair : LABELLED_ROWS) {
            layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
            layout->AddFrame(pair[0], L::PLACE_LEFT, L::PLACE_CENTER, true)
                ->SetDims({labelWidth, 0}, L::DIMS_FIXED);
            layout->AddFrame(pair[1], L::PLACE_FILL, L::PLACE_TOP, true);
            layout->End();
        }
        for (uint32_t code : OPTIONS_CHECK_ORDER) {
            layout->AddSpace(3, L::PLACE_LEFT, L::PLACE_TOP);
            layout->AddFrame(code, L::PLACE_LEFT, L::PLACE_TOP, true);
        }
        layout->End();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_DECODED_TEXT:
            OnNativeName(arg);
            return true;
        case FRAME_MSG_TIMER:
            OnRelayoutTimer(arg);
            return true;
        // The new layout is made at once and not through the timer. Relayout also clears the
        // pending mark, so later size notices can start a timer again.
        case FRAME_MSG_FONT_SET:
            FillLanguageLists();
            Relayout();
            return false;
        default:
            return false;
        }
    }

private:
    void CreateChild(const GeneralRow& row) {
        uint32_t id = 0;
        switch (row.kind) {
        case KIND_LABEL: {
            const char16_t* text[1] = {TextEncode(row.text)};
            id = FrameCreate(m_frameId, row.style, row.code, CtlTextProc,
                             reinterpret_cast<uintptr_t>(text), row.name);
            if (row.code == OPTIONS_CODE_HEADER)
                FrameSetTextStyle(id, HEADER_TEXT_STYLE);
            return;
        }
        case KIND_CHECK:
        case KIND_CHECK_INVERTED: {
            id = FrameCreate(m_frameId, row.style, row.code, UiCtlBtnProc,
                             reinterpret_cast<uintptr_t>(TextEncode(row.text)), row.name);
            const bool flag = PrefGetFlag(row.pref) != 0;
            // The comparison works as an exclusive or. A set flag checks a normal box (false !=
            // true) and clears an inverted one (true != true); a clear flag does the reverse.
            CtlBtnSetChecked(id, (row.kind == KIND_CHECK_INVERTED) != flag ? 1 : 0);
            return;
        }
        case KIND_SLIDER:
            id = FrameCreate(m_frameId, row.style, row.code, UiCtlSliderProc,
                             reinterpret_cast<uintptr_t>(&row.range), row.name);
            // The range goes in before the value, so the value is set against the final limits.
            // For the camera field of view, 50 to 100, a stored 0 becomes 50 and a stored 500
            // becomes 100.
            CtlSliderSetRange(id, row.range);
            // A preference file may hold any number: the slider takes only its own range.
            CtlSliderSetValue(id, Clamp(PrefGetValue(row.pref), row.range));
            return;
        // Drop lists are created empty here. OnCreate fills them once all the children exist.
        default:
            FrameCreate(m_frameId, row.style, row.code, UiCtlDropListProc, 0, row.name);
            return;
        }
    }
    // Each item's value equals its index, so the index can be stored as the preference and used to
    // select again. A stored number past the end picks the last entry: 9 becomes 2.
    template <size_t N>
    void FillFixedList(uint32_t code, const uint32_t (&texts)[N], uint32_t selected) {
        const uint32_t list = Child(code);
        for (uint32_t i = 0; i < N; ++i)
            CtlDropListAddItem(list, TextEncode(texts[i]), i);
        CtlDropListSetSelection(list, std::min(selected, LIST_ITEM_MAX));
    }

    void RequestNativeNames() {
        // The text language is shared state that the loop changes for each request. It must be put
        // back afterwards, or other texts would be handled in the last language of the loop.
        const unsigned previous = TextGetLanguage();
        for (unsigned language = 0; language < DLG_OPTIONS_LANGUAGES; ++language) {
            TextSetLanguage(language);
            // The language number travels with the request and returns as the value of the
            // decoded-text message, so OnNativeName knows which slot to fill.
            FrameDecodeText(m_frameId, TextEncode(LangGetNameText(language)), language);
        }
        TextSetLanguage(previous);
    }
    void OnNativeName(const void* arg) {
        // Mirrors the layout of the message argument: first the number given with the request,
        // then the decoded text.
        const struct Decoded {
            uint32_t value;
            const char16_t* text;
        }* decoded = static_cast<const Decoded*>(arg);
        // The value is used as an array index on the next line, so it has to be below the number
        // of languages.
        ASSERTMSG(decoded->value < DLG_OPTIONS_LANGUAGES,
                  "language < arrsize(m_decodedNativeLanguageNames)");
        // The text is copied, since the pointer belongs to the message. A null text becomes an
        // empty string, which counts below as a name that has not arrived.
        m_decodedNativeLanguageNames[decoded->value] = decoded->text ? decoded->text : u"";
        // Answers are counted by looking for gaps, so they may come in any order. Only when no
        // slot is empty are the lists enabled and refilled with the native names.
        for (const std::u16string& name : m_decodedNativeLanguageNames) {
            if (name.empty())
                return;
        }
        FrameEnable(Child(DLG_OPTGEN_TEXT_LANGUAGES), 1);
        FrameEnable(Child(DLG_OPTGEN_AUDIO_LANGUAGES), 1);
        FillLanguageLists();
    }

    const char16_t* LanguageLabel(unsigned language, int32_t textLanguage) const {
        const uint32_t name = LangGetNameText(language);
        if (language == LANGUAGE_7)
            return TextEncodeParams(TEXT_LANGUAGE_7, TEXT_PARAM_CODED1, TextEncode(name), 0u);
        // The native name is left out for the language the interface already uses, where it would
        // repeat the name, and for a name that has not arrived. The bound is tested before the
        // array is read.
        if (int32_t(language) != textLanguage && language < DLG_OPTIONS_LANGUAGES &&
            !m_decodedNativeLanguageNames[language].empty())
            return TextEncodeParams(TEXT_LANGUAGE_WITH_NATIVE, TEXT_PARAM_CODED1, TextEncode(name),
                                    TEXT_PARAM_LITERAL2,
                                    m_decodedNativeLanguageNames[language].c_str(), 0u);
        return TextEncode(name);
    }
    // Without services no language is allowed, so the text list stays empty and the audio list
    // holds only its first item. The null argument means that the reason for a refusal is not
    // wanted.
    static bool Allowed(unsigned language, unsigned use) {
        return Services() && Services()->languageIsAllowed(int32_t(language), use, nullptr);
    }
    // Returns -1 without services. Cast to unsigned this is 0xFFFFFFFF, which differs from the
    // 0xFFFF marker of the audio list, so it cannot select that item.
    static int32_t Current(unsigned use) { return Services() ? Services()->languageGet(use) : -1; }
    static bool SelectValue(uint32_t list, uint32_t value) {
        return IDlgOptionsSelectValue(list, value);
    }
    void FillLanguageLists() {
        const int32_t textLanguage = Current(UI_LANGUAGE_USE_TEXT);
        const uint32_t text = Child(DLG_OPTGEN_TEXT_LANGUAGES);
        const uint32_t audio = Child(DLG_OPTGEN_AUDIO_LANGUAGES);
        // The lists are filled more than once, at creation, on a font change and when the names
        // are complete, so the old items have to go first.
        CtlDropListClear(text);
        CtlDropListClear(audio);
        // Must be added before the languages: SelectAudio and OnAudioLanguage select this item by
        // index 0.
        CtlDropListAddItem(audio, TextEncode(TEXT_AUDIO_FOLLOWS_TEXT), AUDIO_FOLLOWS_TEXT);
        for (unsigned i = 0; i < LangGetCount(); ++i) {
            const unsigned language = LangGetByIndex(i);
            if (!LanguageIsListed(language))
                continue;
            if (Allowed(language, UI_LANGUAGE_USE_TEXT))
                CtlDropListAddItem(text, LanguageLabel(language, textLanguage), language);
            // Tested apart from the text list, so a language can appear in one list and be absent
            // from the other.
            if (LangIsValidSecondary(language) && Allowed(language, UI_LANGUAGE_USE_AUDIO))
                CtlDropListAddItem(audio, LanguageLabel(language, textLanguage), language);
        }
        SelectValue(text, uint32_t(textLanguage));
        SelectAudio();
    }
    void SelectAudio() {
        const uint32_t audio = Child(DLG_OPTGEN_AUDIO_LANGUAGES);
        // The preference flag decides, not the current audio language. While audio follows text,
        // both may be the same language and the follow item is still the one shown.
        if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
            CtlDropListSetSelection(audio, 0);
        else
            SelectValue(audio, uint32_t(Current(UI_LANGUAGE_USE_AUDIO)));
    }

    // Asks again whether the language is allowed, this time to learn the reason. If it is allowed
    // after all, or the reason is neither territory nor store, no message appears.
    void ShowRefusal(int32_t language, unsigned use) {
        unsigned reason = 0;
        if (!Services() || Services()->languageIsAllowed(language, use, &reason))
            return;
        const uint32_t textId = reason == UI_LANGUAGE_REFUSAL_TERRITORY ? TEXT_REFUSED_TERRITORY
                                : reason == UI_LANGUAGE_REFUSAL_STORE   ? TEXT_REFUSED_STORE
                                                                        : 0;
        if (!textId)
            return;
        const char16_t* name = TextEncode(LangGetNameText(unsigned(language)));
        Services()->showError(m_frameId, TextEncodeParams(textId, TEXT_PARAM_CODED1, name, 0u));
    }
    bool TrySet(int32_t language, unsigned use) {
        return Services() && Services()->languageTrySet(language, use);
    }
    void OnTextLanguage(uint32_t list) {
        const int32_t chosen =
            int32_t(CtlDropListGetItemValue(list, CtlDropListGetSelection(list)));
        if (chosen == Current(UI_LANGUAGE_USE_TEXT))
            return;
        if (TrySet(chosen, UI_LANGUAGE_USE_TEXT)) {
            // While audio follows text, a text change that succeeds takes the audio language
            // along. The result of the audio call is not used.
            if (PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT))
                TrySet(chosen, UI_LANGUAGE_USE_AUDIO);
            return;
        }
        // The list already shows the refused choice, so it is set back to the language in force
        // before the message is shown.
        SelectValue(list, uint32_t(Current(UI_LANGUAGE_USE_TEXT)));
        ShowRefusal(chosen, UI_LANGUAGE_USE_TEXT);
    }
    void OnAudioLanguage(uint32_t list) {
        const uint32_t value = CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
        const bool follow = value == AUDIO_FOLLOWS_TEXT;
        const bool wasFollowing = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT) != 0;
        if (!(wasFollowing && follow))
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, follow ? 1 : 0);
        // The marker is turned into the real text language here. If the text language is 3,
        // choosing the follow item asks for audio language 3.
        const int32_t wanted = follow ? Current(UI_LANGUAGE_USE_TEXT) : int32_t(value);
        // TrySet is not called when the wanted language is already the audio language. The choice
        // between following and a fixed language was stored above in either case.
        if (wanted == Current(UI_LANGUAGE_USE_AUDIO) || TrySet(wanted, UI_LANGUAGE_USE_AUDIO))
            return;
        // Audio followed text before, so a refused language puts back both the first item and the
        // flag that was cleared above.
        if (wasFollowing) {
            CtlDropListSetSelection(list, 0);
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
        } else {
            SelectValue(list, uint32_t(Current(UI_LANGUAGE_USE_AUDIO)));
        }
        ShowRefusal(wanted, UI_LANGUAGE_USE_AUDIO);
    }
    // Called only for a code that FindRow has already matched to a slider row, so the row is used
    // without a null test. All sliders store their value; the two camera sliders also change the
    // running game at once.
    void OnSliderReleased(uint32_t code, int32_t value) {
        const GeneralRow* row = FindRow(code);
        const int32_t clamped = std::clamp(value, row->range.min, row->range.max);
        PrefSetValue(row->pref, uint32_t(clamped));
        if (code == DLG_OPTGEN_CAMERA_FOV)
            UiGameGet().camSetFovDegrees(float(clamped));
        else if (code == DLG_OPTGEN_CAMERA_ROTATE)
            UiGameGet().camSetRotationScale(float(clamped) / 100.0f);
    }
    void OnChildNotify(const FrameNotifyMsg& n) {
        // Comes before the row lookup because FindRow gives null for labels, and their size
        // notices would be lost after the return below.
        RelayoutOnLabelSize(n, OPTIONS_CODE_LAST_LABEL);
        const GeneralRow* row = FindRow(n.childCode);
        if (!row)
            return;
        if (row->kind == KIND_CHECK || row->kind == KIND_CHECK_INVERTED) {
            // Other notices from a check box, such as a size change, must not be read as
            // unchecked.
            if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED)
                return;
            const bool checked = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
            // The reverse of the test in CreateChild: checking a normal box stores 1, checking an
            // inverted box stores 0.
            PrefSetFlag(row->pref, (row->kind == KIND_CHECK_INVERTED) != checked ? 1 : 0);
            return;
        }
        if (row->kind == KIND_SLIDER) {
            // The value is stored only when the slider is let go, so dragging does not write a
            // preference for each step.
            if (n.notifyId == CTL_SLIDER_NOTIFY_RELEASED)
                OnSliderReleased(n.childCode, int32_t(n.param1));
            return;
        }
        if (n.notifyId != CTL_DROPLIST_NOTIFY_CHANGED)
            return;
        const uint32_t list = Child(n.childCode);
        switch (n.childCode) {
        case DLG_OPTGEN_CLOCK:
            // The index can be stored directly because FillFixedList gave each item its index as
            // value.
            PrefSetValue(PREF_VALUE_CLOCK_MODE, CtlDropListGetSelection(list));
            break;
        case DLG_OPTGEN_FILTER: {
            const uint32_t level = CtlDropListGetSelection(list);
            PrefSetChatFilterLevel(level);
            // Sent after the level is stored, so a receiver that reads the preference finds the
            // new one. The payload is a local and is valid only during the broadcast.
            FrameBroadcastMsg(DLG_OPTIONS_MSG_CHAT_FILTER, &level, nullptr);
            break;
        }
        case DLG_OPTGEN_TEXT_LANGUAGES:
            OnTextLanguage(list);
            break;
        case DLG_OPTGEN_AUDIO_LANGUAGES:
            OnAudioLanguage(list);
            break;
        default:
            break;
        }
    }

    // Indexed by language number. An empty string means no name yet, a state that OnNativeName and
    // LanguageLabel both test for.
    std::u16string m_decodedNativeLanguageNames[DLG_OPTIONS_LANGUAGES];
};

} // namespace

uint32_t DlgOptionsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<OptionsDlg>(hdr, arg, out);
}

uint32_t DlgOptGeneralProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GeneralPage>(hdr, arg, out);
}

// Replaces the shared pointer without copying the object or telling open pages. A page asks for
// the services each time it needs them, but what it has already created or filled is not redone
// here.
void DlgOptionsSetServices(const DlgOptionsServices* services) {
    ServicesSlot() = services;
}

const DlgOptionsServices* IDlgOptionsServices() {
    return ServicesSlot();
}

// The 64-bit parameter takes the full range of both signed and unsigned 32-bit values without a
// change of sign. The range's min must not be above its max.
int32_t IDlgOptionsClamp(int64_t value, CtlSliderRange range) {
    return int32_t(std::clamp<int64_t>(value, range.min, range.max));
}

uint32_t IDlgOptionsLabel(uint32_t parent, uint32_t style, uint32_t code, uint32_t text,
                          const char16_t* name) {
    // The array lives only until this function returns, so the pointer to it serves the creation
    // call alone.
    const char16_t* coded[1] = {TextEncode(text)};
    return FrameCreate(parent, style, code, CtlTextProc, reinterpret_cast<uintptr_t>(coded), name);
}

// The box's checked state is left to the caller; only its text and style are set here.
uint32_t IDlgOptionsCheck(uint32_t parent, uint32_t style, uint32_t code, uint32_t text,
                          const char16_t* name) {
    return FrameCreate(parent, style, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(TextEncode(text)), name);
}

uint32_t IDlgOptionsSlider(uint32_t parent, uint32_t style, uint32_t code, CtlSliderRange range,
                           const char16_t* name) {
    // The range parameter is this function's own copy, and its address is valid only during the
    // call. The starting value is left to the caller, who should set it after the range is in
    // place.
    const uint32_t id = FrameCreate(parent, style, code, UiCtlSliderProc,
                                    reinterpret_cast<uintptr_t>(&range), name);
    CtlSliderSetRange(id, range);
    return id;
}

// Looks for an item's value and not its index, which differ in the language lists: index 0 of the
// audio list holds 0xFFFF. The first match wins.
bool IDlgOptionsSelectValue(uint32_t list, uint32_t value) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return true;
        }
    }
    return false;
}

uint32_t IDlgOptionsSelectedValue(uint32_t list) {
    return CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
}

int32_t DlgOptionsGetLastPage() {
    return LastPage();
}

// The remembered page is static and would carry over from one test to the next without this.
void DlgOptionsResetForTest() {
    LastPage() = DLG_OPTIONS_PAGE_GENERAL;
}
