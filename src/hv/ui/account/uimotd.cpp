// The message of the day: collapsible announcements from the announcement file (archive
// file 10) for the player's language and the login server's territory, announcements of the
// dated events built in and of this week's bonus events.
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grfont.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t ARCHIVE_ANNOUNCEMENTS = 10;
constexpr uint32_t ART_PANEL = 192406;
constexpr uint32_t SOUND_EXPAND = 175330;
constexpr uint32_t TEXT_STRING = 100298; // the record's string is shown instead
constexpr uint32_t HEADER_EFFECTS = FONT_TEXT_UNDERLINE | FONT_TEXT_SHADOW; // a link's look
constexpr uint32_t TEXT_ANNOUNCE = 33250;
// These two counts match the Loc and Lang names in TOKENS. A new territory or language needs both
// a token and a higher count here, or UiMotdPlayerMask leaves its bit out.
constexpr uint32_t TERRITORY_BITS = 7;
constexpr uint32_t LANGUAGE_BITS = 11;
constexpr uint32_t LANGUAGE_CHINESE_TRADITIONAL = 6;
constexpr float FADE_SECONDS = 0.25f;
constexpr float ITEM_WIDTH = 310;
constexpr uint32_t ITEM_EXPAND = 0;
constexpr uint32_t ITEM_HEADER = 1;
constexpr uint32_t ITEM_BODY = 2;
constexpr uint32_t URL_CHARS = 256;

struct Token {
    const char16_t* name;
    uint32_t bit;
};

// Language number n owns bit n and territory number n owns bit 16 + n, the same places that
// UiMotdPlayerMask sets. LangGerman is language 3 and so 0x8; LocEurope is territory 2 and so
// 0x40000.
constexpr Token TOKENS[] = {
    {u"LangEnglish", 0x1},  {u"LangKorean", 0x2},    {u"LangFrench", 0x4},
    {u"LangGerman", 0x8},   {u"LangItalian", 0x10},  {u"LangSpanish", 0x20},
    {u"LangCHT", 0x40},     {u"LangCHS", 0x80},      {u"LangJPN", 0x100},
    {u"LangPolish", 0x200}, {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000}, {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},
    {u"LocJPN", 0x100000},  {u"LocCHS", 0x200000},   {u"LocCHN", 0x400000},
};

// Dated announcements: UTC month, day and hour of start and end in the current year.
struct DatedRow {
    uint32_t startMonth, startDay, startHour;
    uint32_t endMonth, endDay, endHour;
    bool endsNextYear;
    uint32_t headerId, textId;
};

// The fourth row starts on 12 December and ends in the next year. In January its start is worked
// out for the coming December, so it no longer matches; the fifth row shows the same texts from 1
// to 2 January to cover that gap.
constexpr DatedRow DATED_ROWS[UI_MOTD_DATED_ROWS] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

// value is compared with the number of the current weekly event, and the two ids name the texts to
// show for it.
struct WeeklyRow {
    uint32_t value, headerId, textId;
};

constexpr WeeklyRow WEEKLY_A[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
constexpr WeeklyRow WEEKLY_B[] = {
    {28, 100057, 100058}, {9, 100065, 100066}, {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060}, {30, 100061, 100062},
};

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year. For 2001-01-01 the year becomes 2000, era 5 with yoe 0, doy is 306, and 5
    // * 146097 + 306 - 719468 gives 11323, the value of EPOCH_DAYS.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // m is unsigned, so adding -3 wraps around and still gives the right month number: March
    // becomes 0 and December 9.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t EPOCH_DAYS = 11323; // 2001-01-01 after 1970-01-01

// The result counts seconds from the start of 2001 in UTC and is signed, so an earlier date comes
// out negative. 2001-01-02 at hour 1 gives 86400 + 3600 = 90000.
int64_t SecondsOf(int64_t year, uint32_t month, uint32_t day, uint32_t hour) {
    return (DaysFromCivil(year, month, day) - EPOCH_DAYS) * 86400 + int64_t(hour) * 3600;
}

// The time of day falls away in the division, and the rest finds the year from the day count. For
// 0 seconds doe is 306 and yoe is 0, mp is 10 and the month is 1. January belongs to the counted
// year 2000, so the last line adds 1 and gives 2001.
int64_t YearOf(uint32_t seconds) {
    int64_t days = int64_t(seconds / 86400) + EPOCH_DAYS;
    // Civil year from days (the inverse of DaysFromCivil).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t month = mp + (mp < 10 ? 3 : -9);
    return yoe + era * 400 + (month <= 2);
}

// Pieces are fetched by number until a null pointer ends them. A key without any piece gives an
// empty string, which UiMotdParseFlags reads as no condition.
std::u16string JoinedValue(HProfile profile, const char16_t* section, const char16_t* key) {
    // A value holding commas comes back in pieces: put them together again.
    std::u16string value;
    for (unsigned n = 0;; ++n) {
        const char16_t* piece = ProfileGetString(profile, section, key, nullptr, n);
        if (!piece)
            break;
        if (n)
            value += u',';
        value += piece;
    }
    return value;
}

// The string counts only with the id TEXT_STRING, as for entries from the file. For the built-in
// announcements the id names the text and the string is ignored.
const char16_t* Shown(uint32_t id, const std::u16string& text) {
    return id == TEXT_STRING ? TextEncodeParams(TEXT_PLAIN, TEXT_PARAM_STR1, text.c_str(), 0u)
                             : TextEncode(id);
}

// One announcement: a header with an expand button and a body that is shown or hidden. Toggle
// changes the state, and OnMeasure and OnLayout both read it to find the height and the places.
class UiMotdItem : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The entry belongs to the vector in UiMotd::Load, which is gone after that call, so it is
        // read here and the pointer is not kept.
        const UiMotdEntry* a = reinterpret_cast<const UiMotdEntry*>(msg->createParam);
        ASSERTMSG(a, "msg.createParam");
        FrameCreate(m_frameId, 0, ITEM_EXPAND, UiCtlBtnExpandProc, 0, nullptr);
        const char16_t* header[1] = {Shown(a->headerId, a->header)};
        uint32_t head = FrameCreate(m_frameId, 768, ITEM_HEADER, CtlTextMlProc,
                                    reinterpret_cast<uintptr_t>(header), nullptr);
        bool cht = TextGetLanguage() == LANGUAGE_CHINESE_TRADITIONAL;
        FrameSetTextStyle(head, cht ? 1 : 7);
        CtlTextMlSetTextColor(head, cht ? 0xFFFFFFFF : 0xFFF0F0F0);
        // The control takes the effects as the message's value: a pointer to them would draw
        // the header with whatever its address's bits say (struck through, inverted...).
        CtlTextMlSetOption(head, HEADER_EFFECTS);
        const char16_t* body[1] = {Shown(a->textId, a->text)};
        FrameCreate(m_frameId, 769, ITEM_BODY, CtlTextMlProc, reinterpret_cast<uintptr_t>(body),
                    nullptr);
        for (uint32_t code : {ITEM_HEADER, ITEM_EXPAND})
            FrameSetCursor(FrameGetChild(m_frameId, code), 1);
        // The item starts closed. Toggle flips m_expanded, so the flag must be false and the body
        // hidden before the first entry is opened below, without a sound.
        m_expanded = false;
        FrameShow(FrameGetChild(m_frameId, ITEM_BODY), 0);
        if (a->first)
            Toggle(false);
    }
    // The button and the header both open and close the item. A link in the body leaves the state
    // alone and goes to OpenLink.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if ((msg->childCode == ITEM_EXPAND && msg->notifyId == 5) ||
            (msg->childCode == ITEM_HEADER && (msg->notifyId == 5 || msg->notifyId == 7))) {
            Toggle(true);
        } else if (msg->childCode == ITEM_BODY && msg->notifyId == CTL_TEXTML_NOTIFY_LINK) {
            OpenLink(int32_t(msg->param1));
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth <= 0 || msg->clientHeight <= 0)
            return;
        // From the bottom up: the body, then the header 10 units above it.
        FramePoint header = Size(ITEM_HEADER), body = Size(ITEM_BODY);
        float headerY = 10;
        // An open item lifts the header above the body: a body 50 high puts the header at 70
        // instead of 10.
        if (m_expanded) {
            Place(ITEM_BODY, 20, 10, ITEM_WIDTH, body.y);
            headerY = 10 + body.y + 10;
        }
        Place(ITEM_HEADER, 20, headerY, ITEM_WIDTH, header.y);
        // The button is lined up with the top of the header, 3 units higher, so it stays by the
        // first line when the header wraps. A header 20 high at 10 ends at 30, and the button
        // covers 17 to 33.
        Place(ITEM_EXPAND, 0, headerY + header.y - 16 + 3, 16, 16);
    }
    // The height must agree with OnLayout: 10 units above and below, plus the body and its gap
    // when open. With a header of 20 and a body of 50 this gives 40 closed and 100 open.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint header = Size(ITEM_HEADER);
        float h = header.y + 20;
        if (m_expanded)
            h += Size(ITEM_BODY).y + 10;
        *msg->desired = {header.x, h};
    }

private:
    // The text is measured at the fixed item width with a height too large to matter, so the
    // result is the height after wrapping. A missing child counts as empty.
    FramePoint Size(uint32_t code) const {
        uint32_t child = FrameGetChild(m_frameId, code);
        return child ? FrameMeasure(child, {ITEM_WIDTH, 100000}) : FramePoint{0, 0};
    }
    void Place(uint32_t code, float x, float y, float w, float h) const {
        if (uint32_t child = FrameGetChild(m_frameId, code))
            FrameSetRect(child, {x, y}, {w, h});
    }
    void Toggle(bool withSound) {
        const UiAcctServices* services = UiAcctGetServices();
        if (withSound && services && services->playSound)
            services->playSound(SOUND_EXPAND);
        // The flag changes before the size notification, because OnMeasure and OnLayout work from
        // it. The check mark of the button is then set to match.
        m_expanded = !m_expanded;
        FrameShow(FrameGetChild(m_frameId, ITEM_BODY), m_expanded);
        FrameNotifySizeChanged(m_frameId);
        CtlBtnSetChecked(FrameGetChild(m_frameId, ITEM_EXPAND), m_expanded);
    }
    // The address is taken from the anchor's parameter, or from its visible text if it has none.
    // The buffer starts zeroed, so an empty first character means that nothing was found and
    // nothing is opened.
    void OpenLink(int32_t anchor) {
        uint32_t body = FrameGetChild(m_frameId, ITEM_BODY);
        char16_t address[URL_CHARS] = {};
        CtlTextMlGetAnchorParamText(body, anchor, address, URL_CHARS);
        if (!address[0])
            CtlTextMlGetAnchorText(body, anchor, address, URL_CHARS);
        const UiAcctServices* services = UiAcctGetServices();
        // Outside addresses open only after the player confirms them.
        if (address[0] && services && services->askOpenUrl)
            services->askOpenUrl(address);
    }

    bool m_expanded = false;
};

// The panel stays transparent until there is something to show. Load fills it at creation and
// again after a language change or one of the two network events.
class UiMotd : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const char16_t* announce[1] = {TextEncode(TEXT_ANNOUNCE)};
        uint32_t text = FrameCreate(m_frameId, 0, 0, CtlTextProc,
                                    reinterpret_cast<uintptr_t>(announce), u"Announce");
        FrameSetTextStyle(text, 8);
        CtlViewPageDesc page = {0, CtlTextMlProc, 0};
        // The view must exist before Load runs, since Load looks it up as child 1 and puts the
        // list into it.
        FrameCreate(m_frameId, 0x20000, 1, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    u"List");
        // Load may end early or find no announcements, and the empty panel must not be seen then.
        FrameSetOpacity(m_frameId, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        Load();
        FrameApplyForm(m_frameId, u"Motd");
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & 1))
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_PANEL, path);
        FrameAddArtNineSliceThirds(m_frameId, &msg->frame, path, {128, 128}, 7, 26, 0, nullptr);
    }
    void OnNonClientInsets(float* insets) override {
        for (int i = 0; i < 4; ++i)
            insets[i] = 16;
    }
    // Both the texts and the choice of announcements depend on the language, so the list is built
    // again.
    void OnLanguageChange(const void*) override { Load(); }
    void OnEventNotice(const void* msg) override {
        uint32_t code = static_cast<const FramePostedMsg*>(msg)->code;
        // Load gives up while the territory is unknown, so these events give it another try.
        if (code == NETCLI_EVENT_SERVER_HELLO || code == NETCLI_EVENT_CHAT_FILTER)
            Load();
    }

private:
    void Load() {
        // The fade-out comes first, so each early return below leaves the panel hidden.
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, 0);
        uint32_t territory = uint32_t(-1);
        if (NetCliGetServerTerritory(&territory) != 0 || int32_t(territory) == -1)
            return;
        // The list items get pointers into this vector as create parameters. Nothing may be added
        // to it once the loop below has begun, since growth would move the entries.
        std::vector<UiMotdEntry> items;
        UiMotdCollect(int32_t(territory), TextGetLanguage(), TimeGetSeconds(),
                      ConstGetWeeklyEventA(), ConstGetWeeklyEventB(), &items);
        uint32_t view = FrameGetChild(m_frameId, 1);
        if (!view)
            return;
        // Each load sets a new list page, so the announcements of an earlier load are not kept
        // beside the new ones.
        CtlViewSetPage(view, 0, CtlFrameListProc, 0);
        uint32_t list = CtlViewGetPage(view);
        for (uint32_t i = 0; list && i < items.size(); ++i) {
            // This must be set before the item is added, because the item reads it while it is
            // created. Only the top announcement starts open.
            items[i].first = i == 0;
            CtlFrameListAddItem(list, 0, i, UiMotdItemProc, reinterpret_cast<uintptr_t>(&items[i]));
        }
        if (!items.empty())
            FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
    }

public:
    // Entries are appended in the order they are shown: the file's, the dated ones and then one at
    // most from each weekly table. The vector is not cleared, so a caller that wants just these
    // entries must pass an empty one.
    static void UiMotdCollect(int32_t territory, uint32_t language, uint32_t now, uint32_t weekA,
                              uint32_t weekB, std::vector<UiMotdEntry>* items) {
        uint32_t mask = UiMotdPlayerMask(territory, language);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ARCHIVE_ANNOUNCEMENTS, path);
        HProfile profile = ProfileCreate();
        // Without the file its entries are missing, but the built-in announcements below are still
        // added.
        if (ProfileAddFile(profile, path)) {
            HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
            while (const char16_t* section = ProfileSectionEnumNext(sections)) {
                // StrCmpI gives 0 for equal names, whatever their case. This section of the file
                // is not an announcement and must not be shown as one.
                if (!StrCmpI(section, u"ChatFilter"))
                    continue;
                uint32_t exact = 0, partial = 0;
                // A section with an unknown flag in either list is left out entirely. Showing it
                // on the flags read so far could put it before the wrong players.
                if (!UiMotdParseFlags(JoinedValue(profile, section, u"exact").c_str(), &exact) ||
                    !UiMotdParseFlags(JoinedValue(profile, section, u"partial").c_str(), &partial))
                    continue;
                if (!UiMotdIsShown(exact, partial, mask))
                    continue;
                items->push_back({JoinedValue(profile, section, u"header"),
                                  JoinedValue(profile, section, u"text"), TEXT_STRING, TEXT_STRING,
                                  0});
            }
            HandleClose(sections);
        }
        HandleClose(profile);
        for (uint32_t row = 0; row < UI_MOTD_DATED_ROWS; ++row) {
            if (UiMotdDatedRowShown(row, now))
                items->push_back(
                    {u"...", u"...", DATED_ROWS[row].headerId, DATED_ROWS[row].textId, 0});
        }
        // The values in a table differ, so the loop stops at the first match. A number that is not
        // listed adds nothing.
        for (const WeeklyRow& row : WEEKLY_A) {
            if (row.value == weekA) {
                items->push_back({u"", u"", row.headerId, row.textId, 0});
                break;
            }
        }
        for (const WeeklyRow& row : WEEKLY_B) {
            if (row.value == weekB) {
                items->push_back({u"", u"", row.headerId, row.textId, 0});
                break;
            }
        }
    }
};

} // namespace

// Territory 2 with language 3 gives 0x40000 | 0x8 = 0x40008. An unknown territory of -1 counts as
// 0 and sets 0x10000, while other values out of range set no bit.
uint32_t UiMotdPlayerMask(int32_t territory, uint32_t language) {
    // Both come from outside the client: bits only for the territories and languages the
    // tokens can name, so a large value neither shifts past the word nor sets other bits.
    if (territory == -1)
        territory = 0;
    uint32_t mask = 0;
    if (territory >= 0 && uint32_t(territory) < TERRITORY_BITS)
        mask |= 0x10000u << territory;
    if (language < LANGUAGE_BITS)
        mask |= 1u << language;
    return mask;
}

// Names are separated by spaces or tabs and must match in case; a comma would become part of the
// name. "LangGerman LocEurope" gives 0x40008, and a null or empty list gives 0 with success. On
// failure flags keeps the bits found before the unknown name, so the caller must not use them.
bool UiMotdParseFlags(const char16_t* list, uint32_t* flags) {
    ASSERTMSG(flags, "flags");
    *flags = 0;
    std::u16string token;
    for (const char16_t* p = list ? list : u"";; ++p) {
        if (*p && *p != u' ' && *p != u'\t') {
            token += *p;
            continue;
        }
        // The terminating zero also comes through here, so the last name is looked up before the
        // function returns.
        if (!token.empty()) {
            bool known = false;
            for (const Token& t : TOKENS) {
                if (token == t.name) {
                    *flags |= t.bit;
                    known = true;
                }
            }
            if (!known) {
                std::string narrow(token.begin(), token.end());
                LogMsgA(2, "Unknown flag token '%s' in MotD file", narrow.c_str());
                return false;
            }
            token.clear();
        }
        if (!*p)
            return true;
    }
}

// Every bit of exact must be in the mask, while one bit of partial is enough; 0 in both shows the
// entry to everyone. With exact 0x40000 and partial 0xC, the mask 0x40008 passes and 0x40001 does
// not. Since a mask holds one language at most, two languages in exact match nobody.
bool UiMotdIsShown(uint32_t exact, uint32_t partial, uint32_t mask) {
    return (exact & mask) == exact && (partial == 0 || (partial & mask) != 0);
}

bool UiMotdDatedRowShown(uint32_t row, uint32_t now) {
    ASSERTMSG(row < UI_MOTD_DATED_ROWS, "row < UI_MOTD_DATED_ROWS");
    const DatedRow& r = DATED_ROWS[row];
    // The row has no year of its own, so it returns each year. The year is taken in UTC, like the
    // hours in the table.
    int64_t year = YearOf(now);
    int64_t start = SecondsOf(year, r.startMonth, r.startDay, r.startHour);
    int64_t end = SecondsOf(year + (r.endsNextYear ? 1 : 0), r.endMonth, r.endDay, r.endHour);
    // Both ends are exclusive: at the very second of start or end the row is not shown.
    return start < int64_t(now) && int64_t(now) < end;
}

uint32_t UiMotdSecondsOf(int32_t year, uint32_t month, uint32_t day, uint32_t hour) {
    int64_t seconds = SecondsOf(year, month, day, hour);
    // A date before 2001 would wrap to a huge unsigned number, so it becomes 0.
    return seconds < 0 ? 0 : uint32_t(seconds);
}

// UiMotd lies in the unnamed namespace, so this function is how other sources reach its
// collection, without a frame and with a time of their choice.
void UiMotdAnnouncements(int32_t territory, uint32_t language, uint32_t now, uint32_t weekA,
                         uint32_t weekB, std::vector<UiMotdEntry>* out) {
    UiMotd::UiMotdCollect(territory, language, now, weekA, weekB, out);
}

uint32_t UiMotdItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiMotdItem>(hdr, arg, out);
}

uint32_t UiMotdProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiMotd>(hdr, arg, out);
}
