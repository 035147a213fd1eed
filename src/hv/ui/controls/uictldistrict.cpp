// The district selector: the compact drop list of districts and the selection dialog it opens.
// District records name territories and languages the server sent: an unknown one is logged
// and the compact list offers only its "other" entry, so no server value reaches an assertion.
// District counts are asked only when a list opens and count as fresh for 31 seconds.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/lang/langapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"
#include "net/const/constterritory.h"

namespace {

constexpr uint32_t TEXT_ACCEPT = 35;
constexpr uint32_t TEXT_ACCEPT_TRAVEL = 687;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_INTERNATIONAL_LANGUAGE = 3;
constexpr uint32_t TEXT_CONFIRM_TRAVEL = 1144;
constexpr uint32_t TEXT_ANY_NUMBER = 68155;
constexpr uint32_t TEXT_NUMBER = 68157;
constexpr uint32_t TEXT_ENTRY = 68159;
constexpr uint32_t TEXT_REGION_LANGUAGE = 68160;
constexpr uint32_t TEXT_OTHER = 68165;

// Regions group the territories; 6 is none.
constexpr uint32_t REGIONS = 6;
constexpr uint32_t REGION_INTERNATIONAL = 5;
// Indexed by region number. Regions 1, 2 and 3 share one name text.
constexpr uint32_t REGION_NAMES[REGIONS] = {68161, 68162, 68162, 68162, 68163, 68164};
// The order in which the dialog lists the regions. A region left out here would not be offered at
// all.
constexpr uint32_t REGION_ORDER[REGIONS] = {0, 4, 3, 1, 2, 5};
// ElsewhereExists only asks whether a pair exists, so this order affects how soon its search stops
// and not its result.
constexpr int32_t ELSEWHERE_ORDER[] = {0, 2, 1, 4, 3, 6, 5, TERRITORY_INTERNATIONAL};

// Entry value: territory in bits 24-31, language 16-23, kind 12-15, district number 0-11.
enum : uint32_t {
    ENTRY_ANY = 0,    // territory and language, any district
    ENTRY_DIALOG = 1, // the same through the selection dialog
    ENTRY_OTHER = 2,  // the selection dialog on the current territory and language
    ENTRY_NUMBER = 3, // territory, language and district number
};
// By the layout above this is territory 7, language 18, kind 2, number 0. Only the kind counts
// when matching, because EntriesMatch skips the other fields for ENTRY_OTHER.
constexpr uint32_t ENTRY_OTHER_VALUE = 0x07122000;
// Serves both as the 12-bit mask of the number field and as the highest number that can be listed,
// 4095.
constexpr uint32_t ENTRY_NUMBER_MAX = 0xFFF;

constexpr uint32_t MAP_TYPE_INTERNATIONAL_ONLY = 19;
constexpr uint32_t LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr float LIST_SIZE = 150;
constexpr uint32_t ACCEPT_STYLE = 0x24300;
constexpr uint32_t CANCEL_STYLE = 0x22300;
constexpr uint32_t CONFIRM_STYLE = 0x254000;
constexpr uint32_t DIALOG_STYLE = 0x10;

// The state before the first SetCurrent. Its mission fails IsListable, and Rebuild leaves the list
// empty for it.
constexpr UiDistrict NO_DISTRICT = {UI_DISTRICT_NO_MISSION, UI_DISTRICT_NO_TERRITORY,
                                    UI_DISTRICT_NO_LANGUAGE, UI_DISTRICT_NO_NUMBER};

// ------------------------------------------------------------------------------------------
// Source

uint32_t NoCountsAge(uint32_t, int32_t) {
    // The largest possible age, so CountsFresh is false for any limit.
    return ~0u;
}
void NoCountsQuery(uint32_t, int32_t) {}
// False means the count is unknown, which is not the same as a count of 0: NumberedCount then
// offers number 1, and Chosen leaves the requested number alone.
bool NoCount(uint32_t, int32_t, uint32_t, uint32_t*) {
    return false;
}
int32_t NoPrimaryLanguage() {
    return 0;
}
void MapDistrict(UiDistrict* district) {
    *district = {MissionCliGetMissionId(), NetCliGetTerritory(), MissionCliGetDistrictLanguage(),
                 MissionCliGetDistrictNumber()};
}

// In force until another source is installed. The count functions and the primary language are
// fixed answers, while territories, the map's district and preferences come from the client.
const UiDistrictSource BUILT_IN_SOURCE = {
    NoCountsAge,       NoCountsQuery,      NoCount,
    NoPrimaryLanguage, NetCliGetTerritory, NetCliGetAccountTerritory,
    MapDistrict,       PrefGetValue,
};

// Returns a reference to the pointer itself, so UiCtlDistrictSetSource can assign through it and
// every later call sees the new source.
const UiDistrictSource*& Source() {
    static const UiDistrictSource* s_source = &BUILT_IN_SOURCE;
    return s_source;
}

// ------------------------------------------------------------------------------------------
// Territories, regions and counts

bool IsTerritory(int32_t territory) {
    return (territory >= 0 && territory < TERRITORIES) || territory == TERRITORY_INTERNATIONAL;
}

// The gate before region names, languages and mission data are looked up. Values sent by the
// server must pass it before they reach AddEntries, whose helpers do not check them again.
bool IsListable(const UiDistrict& d) {
    return d.mission < UI_DISTRICT_NO_MISSION && IsTerritory(d.territory) && d.language < LANGUAGES;
}

// Territories 1, 3 and 4 share region 3, so going back from a region needs the language too; see
// TerritoryOf. An unknown territory gives REGIONS, which is one past the end of REGION_NAMES and
// must not be used as an index.
uint32_t RegionOf(int32_t territory) {
    switch (territory) {
    case 0:
        return 0;
    case 6:
        return 1;
    case 5:
        return 2;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case TERRITORY_INTERNATIONAL:
        return REGION_INTERNATIONAL;
    }
    return REGIONS;
}

// The inverse of RegionOf. Only region 3 looks at the language: 1 gives territory 1, 6 gives
// territory 3 and 8 gives territory 4. Any other language there, or an unknown region, gives
// TERRITORIES, which callers treat as no territory.
int32_t TerritoryOf(uint32_t region, uint32_t language) {
    switch (region) {
    case 0:
        return 0;
    case 1:
        return 6;
    case 2:
        return 5;
    case 4:
        return 2;
    case REGION_INTERNATIONAL:
        return TERRITORY_INTERNATIONAL;
    case 3:
        return language == 1 ? 1 : language == 6 ? 3 : language == 8 ? 4 : TERRITORIES;
    }
    return TERRITORIES;
}

// Must agree with TerritoryOf for region 3: territory 3 has language 6 here, and region 3 with
// language 6 leads back to territory 3. A mismatch would make the dialog resolve a choice to the
// wrong territory or to none.
uint32_t FixedLanguage(int32_t territory) {
    switch (territory) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    }
    return UI_DISTRICT_NO_LANGUAGE;
}

// The languages a territory offers: its fixed one, else the listed ones.
std::vector<uint32_t> LanguagesOf(int32_t territory) {
    if (FixedLanguage(territory) != UI_DISTRICT_NO_LANGUAGE)
        return {FixedLanguage(territory)};
    uint32_t count = 0;
    const uint32_t* languages = TerritoryGetLanguages(territory, &count);
    return std::vector<uint32_t>(languages, languages + count);
}

// Decides what opening a list does: fresh counts let it open at once, while stale ones send a
// query and postpone the opening until the counts message arrives.
bool CountsFresh(uint32_t mission, int32_t territory) {
    return Source()->countsAge(mission, territory) < UI_DISTRICT_COUNTS_FRESH_MS;
}

// The highest numbered entry: the language's count when known and not 0, else 1.
uint32_t NumberedCount(uint32_t mission, int32_t territory, uint32_t language) {
    uint32_t count = 0;
    // Unknown and zero both become 1, so a list has at least one numbered entry. The cap matters
    // because EntryValue keeps only 12 bits: 4097 would otherwise be stored as 1.
    if (!Source()->count(mission, territory, language, &count) || count == 0)
        return 1;
    return std::min(count, ENTRY_NUMBER_MAX);
}

// A chosen district asks for no number when the counts say its language has none.
UiDistrict Chosen(UiDistrict d) {
    uint32_t count = 0;
    // Only a known count of 0 drops the number. When the count is unknown, the number the user
    // picked is passed on unchanged.
    if (Source()->count(d.mission, d.territory, d.language, &count) && count == 0)
        d.instance = 0;
    return d;
}

bool SameDistrict(const UiDistrict& a, const UiDistrict& b) {
    return a.mission == b.mission && a.territory == b.territory && a.language == b.language &&
           a.instance == b.instance;
}

// ------------------------------------------------------------------------------------------
// Entries

struct Entry {
    int32_t territory;
    uint32_t language;
    uint32_t kind;
    uint32_t number;
};

// Packs the fields into one item value: territory 2, language 0, kind 3 and number 5 give
// 0x02003005. The territory goes through int8_t so that a negative one keeps its sign in eight
// bits, -1 being stored as 0xFF.
uint32_t EntryValue(const Entry& e) {
    return uint32_t(uint8_t(int8_t(e.territory))) << 24 | (e.language & 0xFF) << 16 |
           (e.kind & 0xF) << 12 | (e.number & ENTRY_NUMBER_MAX);
}

Entry DecodeEntry(uint32_t value) {
    // The int8_t cast extends the sign again, turning 0xFF back into -1. Without it a negative
    // territory would come back as a large positive one.
    return {int32_t(int8_t(value >> 24)), (value >> 16) & 0xFF, (value >> 12) & 0xF,
            value & ENTRY_NUMBER_MAX};
}

// Compares only the fields that mean something for the kind. Two "other" entries match whatever
// else they hold, and the number is compared for numbered entries alone.
bool EntriesMatch(uint32_t a, uint32_t b) {
    const Entry x = DecodeEntry(a);
    const Entry y = DecodeEntry(b);
    if (x.kind != y.kind)
        return false;
    if (x.kind == ENTRY_OTHER)
        return true;
    if (x.territory != y.territory || x.language != y.language)
        return false;
    return x.kind != ENTRY_NUMBER || x.number == y.number;
}

// The territory must have a region, since the result of RegionOf is used as an index unchecked.
// The international region is labelled by its name alone, without a language.
const char16_t* RegionLanguageLabel(int32_t territory, uint32_t language) {
    const uint32_t region = RegionOf(territory);
    const char16_t* regionName = TextEncode(REGION_NAMES[region]);
    if (region == REGION_INTERNATIONAL)
        return regionName;
    return TextEncodeParams(TEXT_REGION_LANGUAGE, TEXT_PARAM_CODED1, regionName,
                            TEXT_PARAM_CODED1 + 1, TextEncode(LangGetNameText(language)), 0u);
}

const char16_t* NumberLabel(uint32_t number) {
    return number ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, number, 0u)
                  : TextEncode(TEXT_ANY_NUMBER);
}

void AddEntry(uint32_t list, const Entry& e) {
    ASSERT(list);
    // Stored under the fixed constant instead of the packed fields, so the territory and language
    // the caller passes for this kind are ignored.
    if (e.kind == ENTRY_OTHER) {
        CtlDropListAddItem(list, TextEncode(TEXT_OTHER), ENTRY_OTHER_VALUE);
        return;
    }
    const char16_t* label = TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1,
                                             RegionLanguageLabel(e.territory, e.language),
                                             TEXT_PARAM_CODED1 + 1, NumberLabel(e.number), 0u);
    CtlDropListAddItem(list, label, EntryValue(e));
}

// The entry that stands for a district: numbered when it has a number the list can hold.
Entry EntryOf(const UiDistrict& d) {
    // Number 0 and numbers above 4095 fall back to the "any" entry. Packing 4097 as a number would
    // select district 1 instead.
    if (d.instance > 0 && d.instance <= ENTRY_NUMBER_MAX)
        return {d.territory, d.language, ENTRY_NUMBER, d.instance};
    return {d.territory, d.language, ENTRY_ANY, 0};
}

// Setting the selection raises no notification.
void SelectIndex(uint32_t list, uint32_t index) {
    // The index travels in the pointer argument itself, not behind it.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION,
                 reinterpret_cast<const void*>(uintptr_t(index)), nullptr);
}

// Selects the last item matching value; false when there is none.
bool SelectMatching(uint32_t list, uint32_t value) {
    // Tests i before lowering it, so the unsigned index runs from the last item down to 0 and an
    // empty list skips the loop.
    for (uint32_t i = CtlDropListGetCount(list); i-- > 0;) {
        if (EntriesMatch(CtlDropListGetItemValue(list, i), value)) {
            SelectIndex(list, i);
            return true;
        }
    }
    return false;
}

bool HasLanguage(int32_t territory, uint32_t language) {
    const std::vector<uint32_t> languages = LanguagesOf(territory);
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

// Another territory-language pair the account may enter, beside the current one.
bool ElsewhereExists(int32_t home, const UiDistrict& current) {
    for (int32_t territory : ELSEWHERE_ORDER) {
        if (!TerritoryCanEnter(home, territory))
            continue;
        for (uint32_t language : LanguagesOf(territory)) {
            // A second language in the current territory is enough; the territory itself need not
            // differ.
            if (territory != current.territory || language != current.language)
                return true;
        }
    }
    return false;
}

// From the international territory, "elsewhere" is the last non-international district
// visited, or the home territory in the interface language.
Entry PreferredElsewhere(int32_t home) {
    // Whatever the two preference names suggest, the one ending in _1 is read as the territory and
    // the one ending in _0 as the language.
    const int32_t territory = int32_t(
        Source()->preference(PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_1));
    const uint32_t language =
        Source()->preference(PREF_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE_0);
    // Stored preferences may no longer fit the account, so the pair is used only if the territory
    // is a regular one, the account may enter it and it offers that language.
    if (territory >= 0 && territory < TERRITORIES && TerritoryCanEnter(home, territory) &&
        HasLanguage(territory, language))
        return {territory, language, ENTRY_ANY, 0};
    // A territory with a fixed language offers no other, whatever the interface language.
    const uint32_t fixed = FixedLanguage(home);
    if (fixed != UI_DISTRICT_NO_LANGUAGE)
        return {home, fixed, ENTRY_ANY, 0};
    // A negative primary language is raised to 0 before the cast, as -1 would otherwise turn into
    // 4294967295.
    const uint32_t primary = uint32_t(std::max(Source()->primaryLanguage(), 0));
    return {home, TerritoryGetValidLanguage(home, primary), ENTRY_ANY, 0};
}

// The mission is not checked here. Rebuild passes IsListable before this is reached, which keeps
// the mission below UI_DISTRICT_NO_MISSION.
uint32_t MapType(uint32_t mission) {
    return ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_TYPE];
}

void AddElsewhere(uint32_t list, const UiDistrict& current) {
    const int32_t home = Source()->homeTerritory();
    const bool mayInternational = TerritoryCanEnter(home, TERRITORY_INTERNATIONAL);
    // On such a map an account that may enter the international territory gets no way elsewhere,
    // not even the "other" entry.
    if (MapType(current.mission) == MAP_TYPE_INTERNATIONAL_ONLY && mayInternational)
        return;
    if (!ElsewhereExists(home, current))
        return;
    // Offers one shortcut across the border: from international to a regular territory, or from a
    // regular territory to international. The "other" entry follows in both cases and leads to the
    // full dialog.
    if (current.territory == TERRITORY_INTERNATIONAL) {
        if (IsTerritory(home) && home != TERRITORY_INTERNATIONAL)
            AddEntry(list, PreferredElsewhere(home));
    } else if (mayInternational) {
        AddEntry(list, {TERRITORY_INTERNATIONAL,
                        TerritoryGetValidLanguage(TERRITORY_INTERNATIONAL, 0), ENTRY_ANY, 0});
    }
    AddEntry(list, {UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE, ENTRY_OTHER, 0});
}

// Lists the "any" entry, then 1 to n, then numbers above n that are in use, then other languages
// and other territories. With n = 3, the player in district 7 and 9 being shown, the numbered
// entries are 1, 2, 3, 7 and 9. Rebuild relies on the current district always getting an entry
// here.
void AddEntries(uint32_t list, const UiDistrict& current, const UiDistrict& shown) {
    const uint32_t n = NumberedCount(current.mission, current.territory, current.language);
    AddEntry(list, {current.territory, current.language, ENTRY_ANY, 0});
    for (uint32_t number = 1; number <= n; ++number)
        AddEntry(list, {current.territory, current.language, ENTRY_NUMBER, number});
    const bool currentAbove = current.instance > n && current.instance <= ENTRY_NUMBER_MAX;
    if (currentAbove)
        AddEntry(list, EntryOf(current));
    // A shown number equal to the current one was already added by the step before, so it is left
    // out to avoid a duplicate.
    const bool shownAbove = shown.instance > n && shown.instance <= ENTRY_NUMBER_MAX &&
                            shown.instance != current.instance;
    // IsListable rejects the initial empty shown district. A shown district with the same
    // territory and language and a number up to n is already in the list.
    if (IsListable(shown) &&
        (shown.territory != current.territory || shown.language != current.language || shownAbove))
        AddEntry(list, EntryOf(shown));
    const int32_t primary = Source()->primaryLanguage();
    for (uint32_t language : LanguagesOf(current.territory)) {
        // Of the territory's other languages, only language 0 and the user's primary language get
        // a shortcut; the rest are reached through the dialog.
        if (language != current.language && (language == 0 || int32_t(language) == primary))
            AddEntry(list, {current.territory, language, ENTRY_ANY, 0});
    }
    AddElsewhere(list, current);
}

// ------------------------------------------------------------------------------------------
// Compact control

enum : uint32_t {
    DISTRICT_CHILD_LIST = 0,
    CHILD_SELECTION_DIALOG = 1,
    CHILD_CONFIRMATION = 2,
};

// Bit positions in m_wait, not masks. WAIT_TYPES is their count and bounds the asserts.
enum : uint32_t {
    WAIT_COUNTS = 0,
    WAIT_TRAVEL = 1,
    WAIT_DIALOG = 2,
    WAIT_CONFIRMATION = 3,
    WAIT_TYPES = 4,
};

// Keeps two districts apart: m_current, which the owner sets, and m_shown, which the list displays
// while a choice is pending. A choice first goes to Show. Then it either opens the dialog, is
// reported to the owner, or in travel mode asks for confirmation and ends in a travel broadcast.
// Cancelling, declining or a party message brings the display back to m_current. While a step is
// pending, its bit in m_wait keeps the list disabled.
class DistrictControl : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const uint32_t list =
            FrameCreate(m_frameId, LIST_STYLE, DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        FrameSendMsg(list, CTL_DROPLIST_MSG_SET_LIST_SIZE, &LIST_SIZE, nullptr);
        // OnBroadcast depends on these registrations for the counts reply and for the messages
        // that end a travel wait.
        for (uint32_t msgId : {UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_ENTERING, UI_DISTRICT_MSG_COUNTS,
                               UI_DISTRICT_MSG_RESET_PAGES})
            FrameRegisterMsg(m_frameId, msgId);
        UpdateEnabled();
    }
    void OnEnable(uint32_t enabled) override {
        (void)enabled;
        UpdateEnabled();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (const uint32_t list = List()) {
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FramePlaceInMargins(list, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &margins,
                                nullptr);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const uint32_t list = List();
        const float height = list ? FrameMeasure(list, {msg->availWidth, msg->availHeight}).y : 0;
        *msg->desired = {msg->availWidth, height};
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (FrameGetChildCode(msg->frameId)) {
        case DISTRICT_CHILD_LIST:
            OnListNotify(msg);
            break;
        case CHILD_SELECTION_DIALOG:
            OnDialogNotify(msg);
            break;
        case CHILD_CONFIRMATION:
            OnConfirmationNotify(msg->notifyId);
            break;
        }
    }

    void SetCurrent(const UiDistrict& district) {
        if (SameDistrict(district, m_current))
            return;
        m_current = district;
        CtlDropListClose(List());
        Rebuild();
        // A disabled list usually means a pending step, such as an open dialog or a travel
        // request. The choice on display is then kept and not overwritten by the new current
        // district.
        if (FrameIsEnabled(List()))
            Show(m_current);
    }
    void OnBroadcast(uint32_t msgId, const uint32_t* words) {
        if (msgId == UI_DISTRICT_MSG_COUNTS) {
            // Counts are broadcast, so a reply may belong to another mission or territory or to
            // the dialog's own query. Only the reply this control is waiting for may open the
            // list.
            if (!words || words[0] != m_current.mission ||
                int32_t(words[1]) != m_current.territory || !Waiting(WAIT_COUNTS))
                return;
            // Clearing the wait enables the list again, which has to happen before it is opened.
            SetWait(WAIT_COUNTS, false);
            Rebuild();
            CtlDropListOpen(List());
            return;
        }
        // A nonzero first word leaves the travel wait in place. A zero or missing one is handled
        // like the other messages: the wait ends and the display returns to the current district.
        if (msgId == UI_MSG_PARTY_ENTERING && words && words[0] != 0)
            return;
        SetWait(WAIT_TRAVEL, false);
        Show(m_current);
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, DISTRICT_CHILD_LIST); }
    bool TravelMode() const { return FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_TRAVEL); }
    bool Waiting(uint32_t type) const {
        ASSERT(type < WAIT_TYPES);
        return m_wait & (1u << type);
    }
    void SetWait(uint32_t type, bool on) {
        ASSERT(type < WAIT_TYPES);
        // Waits are independent bits. With counts and dialog both pending the mask is 1 | 4 = 5;
        // ending the dialog leaves 1, so the list stays disabled.
        m_wait = on ? m_wait | (1u << type) : m_wait & ~(1u << type);
        UpdateEnabled();
    }
    void UpdateEnabled() {
        if (const uint32_t list = List())
            FrameEnable(list, FrameIsEnabled(m_frameId) && !m_wait);
    }

    // Refills the list from m_current and m_shown and keeps the selection where it can. The
    // selection is remembered by value, because an index may point to a different entry after the
    // refill.
    void Rebuild() {
        const uint32_t list = List();
        ASSERTMSG(list, "droplistFrameId");
        const uint32_t selection = CtlDropListGetSelection(list);
        const bool remembered = selection != CTL_DROPLIST_INDEX_NULL;
        const uint32_t rememberedValue = remembered ? CtlDropListGetItemValue(list, selection) : 0;
        CtlDropListClear(list);
        if (m_current.mission >= UI_DISTRICT_NO_MISSION)
            return; // before the first map there is nothing to list
        // An unknown territory or language is expected input from the server. Leaving here keeps
        // it away from the region lookups and from the assert below.
        if (!IsListable(m_current)) {
            LogMsgA(2,
                    "District selector: territory %d, language %u has no region; only 'other' is "
                    "offered",
                    m_current.territory, m_current.language);
            AddEntry(list, {UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE, ENTRY_OTHER, 0});
            SelectMatching(list, ENTRY_OTHER_VALUE);
            return;
        }
        AddEntries(list, m_current, m_shown);
        if (remembered && SelectMatching(list, rememberedValue))
            return;
        // Reached when nothing was selected or the old entry is gone. The match must succeed:
        // AddEntries adds "any", the numbers 1 to n and, if higher, the current number.
        const bool entryWasFound = SelectMatching(list, EntryValue(EntryOf(m_current)));
        ASSERT(entryWasFound);
    }

    // Changes only what is displayed; m_current stays as it is. The rebuild comes first because a
    // shown district outside the usual entries gets its entry there, and the selection the rebuild
    // restored is then replaced.
    void Show(const UiDistrict& district) {
        if (SameDistrict(district, m_shown))
            return;
        m_shown = district;
        Rebuild();
        if (IsListable(m_shown) && IsListable(m_current))
            SelectMatching(List(), EntryValue(EntryOf(m_shown)));
    }

    void OnListNotify(const FrameNotifyMsg* msg) {
        if (msg->notifyId == CTL_DROPLIST_NOTIFY_OPENED) {
            OnListOpened();
            return;
        }
        if (msg->notifyId != CTL_DROPLIST_NOTIFY_CHANGED ||
            uint32_t(msg->param1) == CTL_DROPLIST_INDEX_NULL)
            return;
        OnEntryChosen(DecodeEntry(CtlDropListGetItemValue(List(), uint32_t(msg->param1))));
    }

    // The list the user just opened is closed at once, because its entries may rest on old counts.
    // With fresh counts it is refilled and opened again here; otherwise OnBroadcast does both when
    // the reply comes.
    void OnListOpened() {
        if (!IsListable(m_current))
            return;
        const uint32_t list = List();
        CtlDropListClose(list);
        if (!CountsFresh(m_current.mission, m_current.territory)) {
            // A source has to answer after this call returns: WAIT_COUNTS is set only on the next
            // line, and OnBroadcast drops counts that arrive while it is clear.
            Source()->countsQuery(m_current.mission, m_current.territory);
            SetWait(WAIT_COUNTS, true);
            return;
        }
        Rebuild();
        CtlDropListOpen(list);
    }

    void OnEntryChosen(const Entry& e) {
        // Starts from the current district without a number, which is what an "other" entry hands
        // to the dialog. The remaining kinds overwrite the territory and language, and only a
        // numbered one sets the number.
        UiDistrict district = m_current;
        district.instance = 0;
        if (e.kind == ENTRY_ANY || e.kind == ENTRY_DIALOG) {
            district.territory = e.territory;
            district.language = e.language;
        } else if (e.kind == ENTRY_NUMBER) {
            district = {m_current.mission, e.territory, e.language, e.number};
        }
        Show(district);
        if (e.kind == ENTRY_DIALOG || e.kind == ENTRY_OTHER) {
            OpenDialog(district);
            return;
        }
        if (!TravelMode()) {
            // The notification carries the address of this local, so a receiver that needs the
            // district later must copy it.
            const UiDistrict chosen = Chosen(district);
            FrameNotify(m_frameId, UI_DISTRICT_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&chosen),
                        0);
            return;
        }
        UiDistrict map = {};
        // Compared with the district of the loaded map and not with m_current, so choosing the
        // place the player is already in asks for no confirmation.
        Source()->mapDistrict(&map);
        if (SameDistrict(district, map))
            return;
        Confirm();
    }

    void OpenDialog(const UiDistrict& district) {
        // Holds because WAIT_DIALOG disables the list, so no second choice can be made while a
        // dialog is up.
        ASSERTMSG(!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG),
                  "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)");
        // The full-width style also tells the dialog to use the travel wording on its accept
        // button.
        const uint32_t styles =
            TravelMode() ? DIALOG_STYLE | UI_DISTRICT_STYLE_FULL_WIDTH : DIALOG_STYLE;
        const uint32_t dialog = FrameCreate(m_frameId, styles, CHILD_SELECTION_DIALOG,
                                            UiCtlDistrictDlgProc, 0, nullptr);
        // Fills the dialog's lists. Selections made this way raise no change notification, so
        // nothing comes back to OnDialogNotify from here.
        FrameSendMsg(dialog, UI_DISTRICT_MSG_SET, &district, nullptr);
        SetWait(WAIT_DIALOG, true);
    }

    void Confirm() {
        const char16_t* body = TextEncode(TEXT_CONFIRM_TRAVEL);
        // Passes the address of the local body pointer, which is valid only while this method
        // runs.
        const uint32_t dialog =
            FrameCreate(m_frameId, CONFIRM_STYLE, CHILD_CONFIRMATION, UiCtlMsgDlgProc,
                        reinterpret_cast<uintptr_t>(&body), nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, 0);
        FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
        FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
        SetWait(WAIT_CONFIRMATION, true);
    }

    void OnDialogNotify(const FrameNotifyMsg* msg) {
        // Cancelling sends 0 here, so the pointer may be followed only in the accepted and changed
        // cases.
        const UiDistrict* district = reinterpret_cast<const UiDistrict*>(msg->param1);
        switch (msg->notifyId) {
        case UI_DISTRICTDLG_NOTIFY_ACCEPTED: {
            SetWait(WAIT_DIALOG, false);
            const UiDistrict chosen = *district;
            if (TravelMode()) {
                // RequestTravel reads m_shown, so the accepted district has to be shown before it
                // is called.
                Show(chosen);
                RequestTravel();
            } else {
                FrameNotify(m_frameId, UI_DISTRICT_NOTIFY_CHOSEN,
                            reinterpret_cast<uintptr_t>(&chosen), 0);
            }
            break;
        }
        case UI_DISTRICTDLG_NOTIFY_CANCELLED:
            SetWait(WAIT_DIALOG, false);
            Show(m_current);
            break;
        case UI_DISTRICTDLG_NOTIFY_CHANGED:
            // Mirrors each change in the dialog as a preview; cancelling takes it back by showing
            // m_current.
            Show(*district);
            break;
        }
    }

    void OnConfirmationNotify(uint32_t notifyId) {
        // Button 6 is the one Confirm labelled yes and button 4 the one labelled no. The district
        // to travel to is still in m_shown, where OnEntryChosen put it.
        if (notifyId == DLG_MSG_NOTIFY_BTN6) {
            SetWait(WAIT_CONFIRMATION, false);
            RequestTravel();
        } else if (notifyId == DLG_MSG_NOTIFY_BTN4) {
            SetWait(WAIT_CONFIRMATION, false);
            Show(m_current);
        }
    }

    void RequestTravel() {
        const UiDistrict d = Chosen(m_shown);
        const uint32_t words[4] = {d.mission, uint32_t(d.territory), d.language, d.instance};
        // Set before the broadcast, so that a party message sent in direct response can clear it.
        // In the reverse order such an answer would come first and the list would stay disabled.
        SetWait(WAIT_TRAVEL, true);
        FrameBroadcastMsg(UI_DISTRICT_MSG_TRAVEL, words, nullptr);
    }

    UiDistrict m_current = NO_DISTRICT;
    UiDistrict m_shown = NO_DISTRICT;
    // One bit for each WAIT_ value; the list is enabled only when this is 0 and the control itself
    // is enabled.
    uint32_t m_wait = 0;
};

// ------------------------------------------------------------------------------------------
// Selection dialog

enum : uint32_t {
    DLG_ACCEPT = 0,
    DLG_CANCEL = 1,
    DLG_NUMBERS = 2,
    DLG_LANGUAGES = 3,
    DLG_REGIONS = 4,
};
// The position in this array is also the index into m_columns: 0 numbers, 1 languages, 2 regions.
constexpr uint32_t DLG_LISTS[] = {DLG_NUMBERS, DLG_LANGUAGES, DLG_REGIONS};
constexpr uint32_t BTN_NOTIFY_CLICK = 6;

// Turns an empty selection into the caller's own "none" value, so the getters below need no
// separate check.
uint32_t SelectedValue(uint32_t list, uint32_t none) {
    const uint32_t selection = CtlDropListGetSelection(list);
    return selection == CTL_DROPLIST_INDEX_NULL ? none : CtlDropListGetItemValue(list, selection);
}

// Compares values exactly, unlike SelectMatching, because the dialog's lists hold plain regions,
// languages and numbers and not packed entries.
bool SelectValue(uint32_t list, uint32_t value) {
    for (uint32_t i = 0, n = CtlDropListGetCount(list); i < n; ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            SelectIndex(list, i);
            return true;
        }
    }
    return false;
}

bool RegionOffered(uint32_t region, int32_t home) {
    if (region == REGION_INTERNATIONAL)
        return TerritoryCanEnter(home, TERRITORY_INTERNATIONAL);
    // One territory the account may enter is enough, so region 3 appears if any of territories 1,
    // 3 and 4 is open to it.
    for (int32_t territory = TERRITORIES - 1; territory >= 0; --territory) {
        if (RegionOf(territory) == region && TerritoryCanEnter(home, territory))
            return true;
    }
    return false;
}

// Three lists that depend on each other: the region decides the languages, and region and language
// together decide the territory and so the numbers. Refills must run in that order. Apart from the
// mission the choice is not stored; Selection reads it from the lists each time. Changes,
// acceptance and cancelling go to the parent as notifications, and the last two also destroy the
// dialog.
class DistrictDialog : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        const uint32_t accept = FrameTestStyles(m_frameId, UI_DISTRICT_STYLE_FULL_WIDTH)
                                    ? TEXT_ACCEPT_TRAVEL
                                    : TEXT_ACCEPT;
        const uint32_t buttons[2] = {
            FrameCreate(m_frameId, ACCEPT_STYLE, DLG_ACCEPT, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(accept)), nullptr),
            FrameCreate(m_frameId, CANCEL_STYLE, DLG_CANCEL, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr)};
        for (uint32_t button : buttons)
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_MIN_WIDTH_100, 0);
        for (uint32_t code : DLG_LISTS)
            FrameCreate(m_frameId, LIST_STYLE, code, UiCtlDropListProc, 0, nullptr);
        FrameSendMsg(Child(DLG_NUMBERS), CTL_DROPLIST_MSG_SET_LIST_SIZE, &LIST_SIZE, nullptr);
        FrameRegisterMsg(m_frameId, UI_DISTRICT_MSG_COUNTS);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (FrameGetChildCode(msg->frameId)) {
        case DLG_ACCEPT:
            if (msg->notifyId == BTN_NOTIFY_CLICK)
                Accept();
            break;
        case DLG_CANCEL:
            if (msg->notifyId == BTN_NOTIFY_CLICK) {
                // Kept in a local so that the destroy call does not read the member again after
                // the parent's handler has run.
                const uint32_t frameId = m_frameId;
                FrameNotify(frameId, UI_DISTRICTDLG_NOTIFY_CANCELLED, 0, 0);
                FrameDestroy(frameId);
            }
            break;
        case DLG_REGIONS:
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                // Languages come before numbers because the territory depends on both region and
                // language. Notifying last lets the parent see a selection that already fits
                // together.
                FillLanguages();
                FillNumbers(Number());
                UpdateLanguageShown();
                NotifyChanged();
            }
            break;
        case DLG_LANGUAGES:
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                FillNumbers(Number());
                NotifyChanged();
            }
            break;
        case DLG_NUMBERS:
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                NotifyChanged();
            else if (msg->notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                OnNumbersOpened();
            break;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float listsWidth = 0;
        float listHeight = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const FramePoint size = FrameMeasure(Child(DLG_LISTS[i]), {0, 0});
            // Widths only ever grow, so the columns do not shrink and jump when a refill brings
            // shorter labels.
            m_columns[i] = std::max(m_columns[i], size.x);
            listsWidth += m_columns[i];
            listHeight = std::max(listHeight, size.y);
        }
        float buttonsWidth = 0;
        float buttonHeight = 0;
        for (uint32_t code : {DLG_ACCEPT, DLG_CANCEL}) {
            const FramePoint size = FrameMeasure(Child(code), {0, 0});
            buttonsWidth += size.x;
            buttonHeight = std::max(buttonHeight, size.y);
        }
        *msg->desired = {std::max(listsWidth, buttonsWidth), listHeight + buttonHeight};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // The buttons use up a copy of the margins, so the lists above them still get the full
        // width.
        FrameRectF buttons = margins;
        // Cancel is placed first and so takes the outer right edge, with Accept next to it in the
        // width that is left.
        FramePlaceInMargins(Child(DLG_CANCEL),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                            &buttons, nullptr);
        FramePlaceInMargins(Child(DLG_ACCEPT),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                            &buttons, nullptr);
        // Takes the button row off the bottom of the area the lists share.
        FrameMarginsInset(FrameMeasure(Child(DLG_ACCEPT), {0, 0}).y, FRAME_MARGINS_LOWER, &margins);
        PlaceColumn(DLG_NUMBERS, m_columns[0], &margins);
        // A hidden language list takes no column, and the region list then fills the freed width.
        if (FrameIsShown(Child(DLG_LANGUAGES)))
            PlaceColumn(DLG_LANGUAGES, m_columns[1], &margins);
        FramePlaceInMargins(Child(DLG_REGIONS), FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH,
                            &margins, nullptr);
    }

    void Set(const UiDistrict& district) {
        m_mission = district.mission;
        FillRegions();
        // If the territory's region is not offered, the selection FillRegions made stays in place
        // and the dialog remains usable.
        if (!SelectValue(Child(DLG_REGIONS), RegionOf(district.territory)))
            LogMsgA(2, "District dialog: territory %d has no region offered", district.territory);
        FillLanguages();
        // A territory's fixed language wins over the one passed in, since the list would not offer
        // any other for it.
        const uint32_t fixed = FixedLanguage(district.territory);
        SelectValue(Child(DLG_LANGUAGES),
                    fixed != UI_DISTRICT_NO_LANGUAGE ? fixed : district.language);
        // The number is passed as the one to keep so that the next line can find it. With a count
        // of 3 and number 12, an extra item 12 follows 1 to 3.
        FillNumbers(district.instance);
        SelectValue(Child(DLG_NUMBERS), district.instance);
        UpdateLanguageShown();
    }
    void OnCountsArrived(const uint32_t* words) {
        if (!words || words[0] != m_mission || int32_t(words[1]) != Territory() ||
            !m_waitingForDistrictCountUpdate)
            return;
        // Cleared before the refill, because FillNumbers ends in UpdateEnabled and the lists stay
        // disabled as long as this flag is set.
        m_waitingForDistrictCountUpdate = false;
        FillNumbers(Number());
        CtlDropListOpen(Child(DLG_NUMBERS));
    }

private:
    uint32_t Region() const { return SelectedValue(Child(DLG_REGIONS), REGIONS); }
    uint32_t Language() const {
        return SelectedValue(Child(DLG_LANGUAGES), UI_DISTRICT_NO_LANGUAGE);
    }
    // With no region selected, Region gives REGIONS and this gives TERRITORIES, which Accept and
    // OnNumbersOpened refuse.
    int32_t Territory() const { return TerritoryOf(Region(), Language()); }
    uint32_t Number() const { return SelectedValue(Child(DLG_NUMBERS), UI_DISTRICT_NO_NUMBER); }
    UiDistrict Selection() const { return {m_mission, Territory(), Language(), Number()}; }

    void PlaceColumn(uint32_t code, float width, FrameRectF* margins) {
        FrameRectF column = *margins;
        // Limits the column to the space that is left, so a narrow dialog cuts it short instead of
        // letting it run past the right edge.
        column.x2 = std::min(column.x1 + width, column.x2);
        FramePlaceInMargins(Child(code), FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &column,
                            nullptr);
        // The next column begins where this one ends: a column 60 wide starting at 0 moves the
        // left margin to 60.
        margins->x1 = column.x2;
    }

    void UpdateEnabled() {
        for (uint32_t code : DLG_LISTS) {
            const uint32_t list = Child(code);
            // A list with fewer than two items offers no choice and is disabled. Waiting for
            // counts disables all three, so the territory asked about cannot change before the
            // reply.
            FrameEnable(list, !m_waitingForDistrictCountUpdate && CtlDropListGetCount(list) >= 2);
        }
    }
    void UpdateLanguageShown() {
        const uint32_t list = Child(DLG_LANGUAGES);
        const bool shown = Region() != REGION_INTERNATIONAL;
        if (bool(FrameIsShown(list)) == shown)
            return;
        FrameShow(list, shown);
        // OnLayout skips a hidden language list, so showing or hiding it calls for a new layout.
        FrameNotifySizeChanged(m_frameId);
    }
    void NotifyChanged() {
        const UiDistrict district = Selection();
        FrameNotify(m_frameId, UI_DISTRICTDLG_NOTIFY_CHANGED,
                    reinterpret_cast<uintptr_t>(&district), 0);
    }

    void FillRegions() {
        const uint32_t list = Child(DLG_REGIONS);
        const uint32_t previous = SelectedValue(list, REGIONS);
        CtlDropListClear(list);
        const int32_t home = Source()->homeTerritory();
        for (uint32_t region : REGION_ORDER) {
            if (RegionOffered(region, home))
                CtlDropListAddItem(list, TextEncode(REGION_NAMES[region]), region);
        }
        // The server's territory may be one no region offers: then the first region stands.
        if (!SelectValue(list, previous) &&
            !SelectValue(list, RegionOf(Source()->serverTerritory())) && CtlDropListGetCount(list))
            SelectIndex(list, 0);
        UpdateEnabled();
    }
    void FillLanguages() {
        const uint32_t list = Child(DLG_LANGUAGES);
        const uint32_t previous = SelectedValue(list, UI_DISTRICT_NO_LANGUAGE);
        CtlDropListClear(list);
        const uint32_t region = Region();
        if (region == REGION_INTERNATIONAL) {
            // The international region gets a single item under its own text, and
            // UpdateLanguageShown hides the list. The territory must have at least one language,
            // as the first one is taken without a check.
            CtlDropListAddItem(list, TextEncode(TEXT_INTERNATIONAL_LANGUAGE),
                               LanguagesOf(TERRITORY_INTERNATIONAL)[0]);
        } else {
            std::vector<uint32_t> languages;
            const int32_t home = Source()->homeTerritory();
            // Collects the languages of every territory in the region that the account may enter.
            // For region 3 these can be 1, 6 and 8, and the one picked later tells TerritoryOf
            // which territory is meant.
            for (int32_t territory = 0; territory < TERRITORIES; ++territory) {
                if (RegionOf(territory) != region || !TerritoryCanEnter(home, territory))
                    continue;
                for (uint32_t language : LanguagesOf(territory))
                    languages.push_back(language);
            }
            // std::unique removes only neighbouring duplicates, so the languages have to be sorted
            // first.
            std::sort(languages.begin(), languages.end());
            languages.erase(std::unique(languages.begin(), languages.end()), languages.end());
            for (uint32_t language : languages)
                CtlDropListAddItem(list, TextEncode(LangGetNameText(language)), language);
        }
        if (!SelectValue(list, previous) && CtlDropListGetCount(list))
            SelectIndex(list, 0);
        UpdateEnabled();
    }
    // Lists "any" as 0, then 1 to n, then keep if it lies above n and fits in 12 bits. Callers
    // pass the number already chosen, so a district beyond the known count does not vanish in a
    // refill.
    void FillNumbers(uint32_t keep) {
        const uint32_t list = Child(DLG_NUMBERS);
        const uint32_t previous = SelectedValue(list, UI_DISTRICT_NO_NUMBER);
        CtlDropListClear(list);
        CtlDropListAddItem(list, TextEncode(TEXT_ANY_NUMBER), 0);
        const int32_t territory = Territory();
        // Without a valid territory the source is not asked, and only "any" and number 1 are
        // listed.
        const uint32_t n =
            IsTerritory(territory) ? NumberedCount(m_mission, territory, Language()) : 1;
        for (uint32_t number = 1; number <= n; ++number)
            CtlDropListAddItem(list, NumberLabel(number), number);
        if (keep > n && keep <= ENTRY_NUMBER_MAX)
            CtlDropListAddItem(list, NumberLabel(keep), keep);
        // Falls back to "any" when the earlier number is no longer listed; item 0 is always there.
        if (!SelectValue(list, previous))
            SelectValue(list, 0);
        UpdateEnabled();
    }

    void OnNumbersOpened() {
        // Holds because UpdateEnabled keeps the list disabled while a reply is pending.
        ASSERT(!m_waitingForDistrictCountUpdate);
        const uint32_t list = Child(DLG_NUMBERS);
        const int32_t territory = Territory();
        CtlDropListClose(list);
        if (!IsTerritory(territory))
            return;
        if (!CountsFresh(m_mission, territory)) {
            Source()->countsQuery(m_mission, territory);
            // OnCountsArrived ignores counts unless this is set. When the matching reply comes, it
            // refills the numbers and opens the list the user asked for.
            m_waitingForDistrictCountUpdate = true;
            UpdateEnabled();
            return;
        }
        FillNumbers(Number());
        CtlDropListOpen(list);
    }

    void Accept() {
        // Reads the choice from the lists once. If any part is still open the dialog stays up and
        // the parent hears nothing, so an accepted district is always complete.
        const UiDistrict district = Selection();
        // Lists filled from the server's territories can leave a choice open: not accepted.
        if (district.mission == MISSIONS || district.territory == TERRITORIES ||
            district.language == LANGUAGES || district.instance == UI_DISTRICT_NO_NUMBER) {
            LogMsgA(2, "District dialog: an incomplete selection was not accepted");
            return;
        }
        ASSERT(MISSIONS != district.mission);
        ASSERT(TERRITORIES != district.territory);
        ASSERT(LANGUAGES != district.language);
        ASSERT((unsigned)-1 != district.instance);
        const uint32_t frameId = m_frameId;
        // The parent is told before the frame is destroyed. The district is a local of this
        // method, so the handler has to copy what it wants to keep.
        FrameNotify(frameId, UI_DISTRICTDLG_NOTIFY_ACCEPTED, reinterpret_cast<uintptr_t>(&district),
                    0);
        FrameDestroy(frameId);
    }

    // Column widths in the order of DLG_LISTS, measured in OnMeasure and used by OnLayout.
    float m_columns[3] = {};
    uint32_t m_mission = UI_DISTRICT_NO_MISSION;
    bool m_waitingForDistrictCountUpdate = false;
};

} // namespace

uint32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // True only while an instance is attached to the frame. Messages that arrive without one are
    // dropped instead of being cast to a control that does not exist.
    const bool live = hdr->param && *hdr->param;
    switch (hdr->msgId) {
    case UI_DISTRICT_MSG_SET:
        if (live && arg)
            static_cast<DistrictControl*>(UiCtlInstanceGet(hdr))
                ->SetCurrent(*static_cast<const UiDistrict*>(arg));
        return 0;
    case UI_MSG_PARTY_NOTICE:
    case UI_MSG_PARTY_ENTERING:
    case UI_DISTRICT_MSG_COUNTS:
    case UI_DISTRICT_MSG_RESET_PAGES:
        // The argument may be null here; OnBroadcast checks it before reading any word.
        if (live)
            static_cast<DistrictControl*>(UiCtlInstanceGet(hdr))
                ->OnBroadcast(hdr->msgId, static_cast<const uint32_t*>(arg));
        return 0;
    }
    // Creation, layout, child notifications and the rest go through the shared instance procedure
    // to the overrides of DistrictControl.
    return UiCtlInstanceProc<DistrictControl>(hdr, arg, out);
}

uint32_t UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const bool live = hdr->param && *hdr->param;
    switch (hdr->msgId) {
    // Answered without touching the instance, so it works before one exists. It names UiCtlDlgProc
    // as the base and adds the popup style to those the caller passed.
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = UiCtlDlgProc;
        *query->baseFlags = 0;
        *query->styles |= FRAME_STYLE_POPUP;
        return 0;
    }
    case UI_DISTRICT_MSG_SET:
        if (live && arg)
            static_cast<DistrictDialog*>(UiCtlInstanceGet(hdr))
                ->Set(*static_cast<const UiDistrict*>(arg));
        return 0;
    case UI_DISTRICT_MSG_COUNTS:
        if (live)
            static_cast<DistrictDialog*>(UiCtlInstanceGet(hdr))
                ->OnCountsArrived(static_cast<const uint32_t*>(arg));
        return 0;
    }
    return UiCtlInstanceProc<DistrictDialog>(hdr, arg, out);
}

// Null brings the built-in source back. Only the pointer is kept, so a source has to stay alive
// for as long as it is installed. Controls that already exist use the new one from their next
// lookup and are not refreshed here.
void UiCtlDistrictSetSource(const UiDistrictSource* source) {
    Source() = source ? source : &BUILT_IN_SOURCE;
}

const UiDistrictSource* UiCtlDistrictGetSource() {
    return Source();
}
