/*
 * Lists the player's titles as sorted rows with a display toggle, a tier name and a progress bar,
 * and builds the tip text of a title. The list frame adds a row per title the character client
 * enumerates, under the title's number as child code, and the sort function turns these codes back
 * into titles. Rows, order and tips read the title's record afresh through Read, so a
 * UI_MSG_CHAR_TITLE message needs to carry just the number. After rows are added or moved the list
 * marks its ends again, and a row adapts its gaps and separator when its flags change.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t TITLES_VIEW_STYLE = 0x20080;
constexpr uint32_t TOGGLE_STYLE = 0x18300;
constexpr uint32_t TITLES_BAR_COLOR_ID = 6;
constexpr uint32_t TIER_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_POINTS_OF = 32924;
constexpr uint32_t TEXT_UNRANKED = 30909;
constexpr uint32_t TEXT_HIGHEST = 27531;
constexpr uint32_t TITLES_TEXT_BREAK = 7;
constexpr uint32_t TEXT_DISPLAY_FROM = 32619;
// Ends the title enumeration, and as a title's nextPoints it says that no further tier follows.
constexpr uint32_t NONE = 0xFFFFFFFF;
// With this flag bit the points are measured against a fixed 1000 instead of the tier's own
// bounds.
constexpr uint32_t TENTHS = 1;
// The masked value must equal 2, so the TENTHS bit has to be clear: a title counted in tenths
// doesn't get the "points of target" text.
constexpr uint32_t PROGRESS_MASK = 3, PROGRESS_OF_TARGET = 2;
constexpr uint32_t TENTHS_FULL = 1000;
constexpr float TITLES_GAP_ROW = 6, TITLES_SEPARATOR_OPACITY = 0.5f;
constexpr unsigned APPEARANCE_WORD = 3, APPEARANCE_SLOT = 6;

// The title's words as the character client keeps them.
struct Title {
    uint32_t flags, points, tier, tierStart, nextTier, nextPoints, displayTier;
    std::u16string progress, description;
};

// Copies the words and both strings, so a Title keeps its values even if the client's record
// changes afterwards. The title must be one the client holds a record for.
Title Read(uint32_t title) {
    const CharCliTitle* record = CharCliTitleGet(title);
    const uint32_t* w = record->words;
    return {w[ATTRIB_TITLE_WORD_FLAGS],
            w[ATTRIB_TITLE_WORD_POINTS],
            w[ATTRIB_TITLE_WORD_TIER],
            w[ATTRIB_TITLE_WORD_TIER_START],
            w[ATTRIB_TITLE_WORD_NEXT_TIER],
            w[ATTRIB_TITLE_WORD_NEXT_POINTS],
            w[ATTRIB_TITLE_WORD_DISPLAY_TIER],
            record->name,
            record->description};
}

bool Highest(const Title& t) {
    return t.nextPoints == NONE;
}

// 0 stands both for a tier the table lacks and for a tier numbered 0; sorting and the row's name
// treat the two alike, as unranked.
uint32_t Rank(uint32_t tier) {
    const CharCliTitleTier* record = CharCliTitleTierFind(tier);
    return record ? record->number : 0;
}

// Progress through the current tier from 0 to 1, used for sorting. In tenths, 250 points give
// 0.25; otherwise a tier from 100 to 300 with 150 points gives 50 / 200, also 0.25.
double Fraction(const Title& t) {
    if (t.flags & TENTHS)
        return std::min(t.points, TENTHS_FULL) / double(TENTHS_FULL);
    // A tier without a positive span counts as complete, which also keeps the division below away
    // from zero and from a wrapped difference.
    if (Highest(t) || t.nextPoints <= t.tierStart)
        return 1;
    // Points below the tier's start count as 0, as the unsigned difference would wrap to a huge
    // number.
    const uint32_t done = t.points > t.tierStart ? t.points - t.tierStart : 0;
    return std::min(1.0, done / double(t.nextPoints - t.tierStart));
}

// A tier's coded name, without rank; empty when the table has no such tier or its text
// is not coded text (both come from the server).
std::u16string TierName(uint32_t tier) {
    const CharCliTitleTier* record = CharCliTitleTierFind(tier);
    if (!record || record->text.empty() || !TextValidateCoded(record->text.c_str()))
        return {};
    return record->text;
}

// Server text reused with new parameters; the parameter alone when it is not coded text.
std::u16string Reencode(const std::u16string& coded, const char16_t* first,
                        const char16_t* second) {
    if (coded.empty() || !TextValidateCoded(coded.c_str()))
        return first ? first : u"";
    // A null second parameter means the text takes one, as the progress text does with the points;
    // the description takes the next tier's name and the points.
    if (second)
        return TextEncodeCodedIdParams(coded.c_str(), TEXT_PARAM_CODED1, first,
                                       TEXT_PARAM_CODED1 + 1, second, 0);
    return TextEncodeCodedIdParams(coded.c_str(), TEXT_PARAM_CODED1, first, 0);
}

std::u16string TitleName(uint32_t title) {
    return TextEncode(ConstTitleGetClientData(title)->name);
}

uint32_t LocalPlayer() {
    return MissionCliGetPlayerId();
}

// The logical and reduces the unpacked field to 0 or 1, and a player without an appearance gives
// 0.
uint32_t RankFlag() {
    const CharCliAppearance* appearance = CharCliPlayerGetAppearance(LocalPlayer());
    return appearance &&
           CharCliAppearanceUnpack(APPEARANCE_SLOT, appearance->words[APPEARANCE_WORD]);
}

// Holds the title's number rather than its text, so each Text call builds the tip from the current
// record.
class TitleTip : public UiTipProvider {
public:
    explicit TitleTip(uint32_t title) : m_title(title) {}
    const char16_t* Text() override {
        m_text = AttribTitleTipText(m_title);
        return m_text.c_str();
    }
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        return hdr->msgId == UI_MSG_CHAR_TITLE &&
               uint32_t(reinterpret_cast<uintptr_t>(arg)) == m_title;
    }
    void Subscriptions(std::vector<uint32_t>* ids) override { ids->push_back(UI_MSG_CHAR_TITLE); }

private:
    uint32_t m_title;
    std::u16string m_text;
};

UiTipProvider* TitlesMakeTip(const UiTipProviderParams* params) {
    return new TitleTip(params->value);
}

// The items' child codes are title numbers, because Titles::Add passes the title as the item's
// code.
int SortFunc(uint32_t itemA, uint32_t itemB) {
    return AttribTitleSortsAfter(FrameGetChildCode(itemA), FrameGetChildCode(itemB));
}

class Titles : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, TITLES_VIEW_STYLE, CHILD_VIEW, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        // Set before the loop, so the order is in place when the first row is added.
        CtlFrameListSetSortFunc(List(), SortFunc);
        uint32_t iterator = 0;
        for (uint32_t title = CharCliTitleEnum(&iterator); title != NONE;
             title = CharCliTitleEnum(&iterator))
            Add(title);
        // Done once after the loop, since which rows are first and last is settled when the last
        // one is in.
        attrib::MarkEnds(List());
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TITLE);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_VIEW), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != UI_MSG_CHAR_TITLE)
            return false;
        const uint32_t title = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // A title without a row is new to the list and gets added. Either way the ends may have
        // moved, so they are marked again below.
        if (CtlFrameListGetItemFrameId(List(), title))
            CtlFrameListResortItem(List(), title); // its record changed: its place may too
        else
            Add(title);
        attrib::MarkEnds(List());
        return false;
    }

private:
    // The view's page is the frame list itself, looked up at each use instead of being stored.
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, CHILD_VIEW)); }
    void Add(uint32_t title) {
        // The constant table names 48 titles; the server may number more.
        if (title >= ATTRIB_TITLES) {
            LogMsgA(2, "Title %u is past the titles table: not listed.", title);
            return;
        }
        // The title goes in twice: as the item's code, by which the list finds and sorts it, and
        // as the create parameter from which the row learns its title.
        CtlFrameListAddItem(List(), 0, title, AttribTitleRowProc, title);
    }
};

// One title's row. Layout and measuring share Arrange, so the height asked for and the places
// given follow the same sums.
class Row : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_title = uint32_t(createParam);
        FrameCreate(m_frameId, TOGGLE_STYLE, ATTRIB_TITLE_CHILD_TOGGLE, UiCtlBtnProc, 0, nullptr);
        const uint32_t bar =
            FrameCreate(m_frameId, 0, ATTRIB_TITLE_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID,
                     reinterpret_cast<const void*>(uintptr_t(TITLES_BAR_COLOR_ID)), nullptr);
        FrameCreate(m_frameId, TIER_STYLE, ATTRIB_TITLE_CHILD_TIER, CtlTextProc, 0, nullptr);
        const UiTipProviderParams tip = {TitlesMakeTip, m_title};
        FrameSetTooltip(m_frameId, 0, UiTipProviderProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(m_frameId, 10, 3, {32, 0});
        // The flags are still 0 here, so a new row starts with a separator and loses it if a flags
        // message later marks it as last.
        MakeSeparator();
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PLAYER_TITLE);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TITLE);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Arrange(msg->clientWidth, msg->clientHeight, true);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, Arrange(msg->availWidth, 0, false)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result);

private:
    // Can be called repeatedly: it destroys a separator if there is one and creates one if there
    // is none. The last row has nothing to be parted from and goes without.
    void MakeSeparator() {
        const uint32_t separator = Child(ATTRIB_TITLE_CHILD_SEPARATOR);
        if (m_flags & ATTRIB_ROW_LAST) {
            if (separator)
                FrameDestroy(separator);
        } else if (!separator) {
            FrameSetOpacity(FrameCreate(m_frameId, 0, ATTRIB_TITLE_CHILD_SEPARATOR,
                                        UiCtlSeparatorProc, 0, nullptr),
                            TITLES_SEPARATOR_OPACITY);
        }
    }
    void Refresh();
    // Returns the row's height and, with place set, positions the children too; measuring passes
    // height 0, which is then unused. A middle row with a toggle 24 high, a tier text of 14, a bar
    // of 16 and a separator of 2 gives 6 + 30 + 6 + 2 = 44. The first row drops the leading 6, and
    // the last row drops the closing gap and separator.
    float Arrange(float width, float height, bool place) {
        float top = (m_flags & ATTRIB_ROW_FIRST) ? 0 : TITLES_GAP_ROW;
        // The sums run from the top down while frame rectangles count from the bottom, so the
        // offset is turned over here. In a row 44 high, a toggle 24 high at offset 6 lands at y
        // 14.
        auto put = [&](uint32_t code, float left, float at, FramePoint size) {
            if (place && Child(code))
                FrameSetRect(Child(code), {left, height - at - size.y}, size);
        };
        const FramePoint toggle = FrameMeasure(Child(ATTRIB_TITLE_CHILD_TOGGLE), {width, 1000});
        put(ATTRIB_TITLE_CHILD_TOGGLE, 0, top, toggle);
        // In a row narrower than the toggle the rest would be negative, so it stops at 0.
        const float w = std::max(0.0f, width - toggle.x);
        float stack = 0;
        for (uint32_t code : {ATTRIB_TITLE_CHILD_TIER, ATTRIB_TITLE_CHILD_BAR}) {
            const float h = FrameMeasure(Child(code), {w, 1000}).y;
            put(code, toggle.x, top + stack, {w, h});
            stack += h;
        }
        // The toggle stands beside the tier text and bar, so the taller side decides: a toggle of
        // 24 against a stack of 30 adds 30.
        top += std::max(toggle.y, stack);
        if (!(m_flags & ATTRIB_ROW_LAST)) {
            top += TITLES_GAP_ROW;
            const uint32_t separator = Child(ATTRIB_TITLE_CHILD_SEPARATOR);
            const float h = separator ? FrameMeasure(separator, {width, 1000}).y : 0;
            put(ATTRIB_TITLE_CHILD_SEPARATOR, 0, top, {width, h});
            top += h;
        }
        return top;
    }

    uint32_t m_title = 0;
    // The row's ATTRIB_ROW_ flags as last received; 0 means neither first nor last.
    uint32_t m_flags = 0;
};

// Brings the children in line with the current record. It keeps nothing between calls, so it can
// run on any message that may have changed the title or the player's choice.
void Row::Refresh() {
    const Title t = Read(m_title);
    const uint32_t toggle = Child(ATTRIB_TITLE_CHILD_TOGGLE);
    // The player's shown title is compared with the tier's index, not with m_title.
    CtlBtnSetChecked(toggle, CharCliPlayerGetTitle(LocalPlayer()) == t.tier);
    // Below the display tier the toggle is both hidden and disabled; the disabling matters because
    // a click on the row is passed on to an enabled toggle.
    const bool displayable = t.tier >= t.displayTier;
    FrameEnable(toggle, displayable);
    FrameShow(toggle, displayable);

    const uint32_t bar = Child(ATTRIB_TITLE_CHILD_BAR);
    // Neither branch below applies to a title at its highest tier outside tenths, so 1 of 1 stands
    // and the bar is full. A tier from 100 to 300 with 150 points sends 50 of 200.
    uint32_t maximum = 1, value = 1;
    if (t.flags & TENTHS) {
        maximum = TENTHS_FULL, value = std::min(t.points, TENTHS_FULL);
    } else if (!Highest(t)) {
        maximum = t.nextPoints > t.tierStart ? t.nextPoints - t.tierStart : 0;
        value = t.points > t.tierStart ? t.points - t.tierStart : 0;
    }
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<const void*>(uintptr_t(maximum)),
                 nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, reinterpret_cast<const void*>(uintptr_t(value)),
                 nullptr);
    // At the highest tier nextPoints is NONE and no real number, so the target shown is the points
    // at which the tier began.
    const std::u16string points =
        (t.flags & PROGRESS_MASK) == PROGRESS_OF_TARGET
            ? TextEncodeParams(TEXT_POINTS_OF, TEXT_PARAM_NUM1, t.points, TEXT_PARAM_NUM1 + 1,
                               Highest(t) ? t.tierStart : t.nextPoints, 0)
            : CharCliTitleFormatPoints(t.flags, t.points);
    // The points fill the title's own progress text; if that is empty or not coded, the bar shows
    // the points alone.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT,
                 Reencode(t.progress, points.c_str(), nullptr).c_str(), nullptr);

    const uint32_t tier = Child(ATTRIB_TITLE_CHILD_TIER);
    // A ranked tier shows its own name. Otherwise the title's name from the constant table is set
    // into the unranked text, so the row isn't left without a name.
    if (Rank(t.tier) && CharCliTitleTierFind(t.tier)) {
        CtlTextSetText(tier, CharCliTierGetName(t.tier, RankFlag(), true));
    } else {
        const std::u16string name = TitleName(m_title);
        CtlTextSetText(tier, TextEncodeParams(TEXT_UNRANKED, TEXT_PARAM_CODED1, name.c_str(), 0));
    }
}

bool Row::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
    switch (hdr->msgId) {
    case ATTRIB_ROW_MSG_FLAGS: {
        // The flags travel in the pointer itself, and the low byte is what the row keeps.
        const uint32_t flags = uint32_t(reinterpret_cast<uintptr_t>(arg)) & 0xFF;
        // The exclusive or leaves the bits that differ, so repeated flags cost no layout and the
        // separator is touched just when the last flag flips.
        const uint32_t changed = flags ^ m_flags;
        m_flags = flags;
        if (changed & ATTRIB_ROW_LAST)
            MakeSeparator();
        if (changed)
            FrameInvalidateLayout(m_frameId);
        *result = 0;
        return true;
    }
    // A press of the first button on the row works as a click on its toggle, provided the toggle
    // is enabled; other presses are left unhandled.
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        const uint32_t toggle = Child(ATTRIB_TITLE_CHILD_TOGGLE);
        if (mouse->button == 0 && (mouse->buttonState & 1) && FrameIsEnabled(toggle)) {
            CtlBtnClick(toggle);
            *result = 0;
            return true;
        }
        return false;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notice = static_cast<const FrameNotifyMsg*>(arg);
        if (notice->childCode != ATTRIB_TITLE_CHILD_TOGGLE ||
            notice->notifyId != CTL_BTN_NOTIFY_CLICK)
            return false;
        // The toggle's state at the time of the notice decides: checked displays this title,
        // unchecked hides the title.
        if (CtlBtnIsChecked(Child(ATTRIB_TITLE_CHILD_TOGGLE)))
            CharCliTitleDisplay(m_title);
        else
            CharCliTitleHide();
        return false;
    }
    // The first word names the player concerned; changes of other players' titles leave the row as
    // it is.
    case UI_MSG_CHAR_PLAYER_TITLE: {
        const auto* event = static_cast<const uint32_t*>(arg);
        if (event && event[0] == LocalPlayer())
            Refresh();
        return false;
    }
    case UI_MSG_CHAR_TITLE:
        if (uint32_t(reinterpret_cast<uintptr_t>(arg)) == m_title) {
            const uint32_t frame = m_frameId;
            // The children are updated before the notice goes out, so whoever receives it finds
            // the row current.
            Refresh();
            FrameNotify(frame, ATTRIB_TITLE_NOTIFY_CHANGED, m_title, 0);
        }
        return false;
    default:
        return false;
    }
}

} // namespace

// True when A belongs after B. Titles at their highest tier come first, then the groups below,
// then the higher rank, then the greater progress: at equal rank, 0.25 against 0.75 gives true.
// Equal progress gives true both ways round, so this is no strict ordering and doesn't fit
// std::sort.
bool AttribTitleSortsAfter(uint32_t titleA, uint32_t titleB) {
    const Title a = Read(titleA), b = Read(titleB);
    if (Highest(a) != Highest(b))
        return Highest(b);
    // Ranked titles with ordinary points are group 0, ranked ones in tenths group 1 and unranked
    // ones group 2; the larger group goes later.
    auto group = [](const Title& t) { return Rank(t.tier) == 0 ? 2u : (t.flags & TENTHS); };
    if (group(a) != group(b))
        return group(a) > group(b);
    if (Rank(a.tier) != Rank(b.tier))
        return Rank(a.tier) < Rank(b.tier);
    // On equal progress the row that stood later goes first.
    return Fraction(a) <= Fraction(b);
}

std::u16string AttribTitleTipText(uint32_t title) {
    const Title t = Read(title);
    // With no next tier to describe, the tip names the tier reached and the title, and stops
    // there.
    if (Highest(t)) {
        const std::u16string tier = TierName(t.tier), name = TitleName(title);
        return TextEncodeParams(TEXT_HIGHEST, TEXT_PARAM_CODED1, tier.c_str(),
                                TEXT_PARAM_CODED1 + 1, name.c_str(), 0);
    }
    // The tier index is the server's: a tier the table lacks gives no tier name.
    const std::u16string next = TierName(t.nextTier);
    // The highest tier has returned above, so nextPoints is a real number here and not NONE.
    const std::u16string points = CharCliTitleFormatPoints(t.flags, t.nextPoints);
    std::u16string text = Reencode(t.description, next.c_str(), points.c_str());
    // Tells from which tier the title can be displayed, while it can't be yet. Tier 10 with
    // display tier 12 gets the line if its tierStart is 100, but not if its tierStart is 0.
    if (t.tierStart != 0 && t.tier < t.displayTier) {
        const std::u16string display = TierName(t.displayTier);
        text += TextEncode(TITLES_TEXT_BREAK);
        text += TextEncodeParams(TEXT_DISPLAY_FROM, TEXT_PARAM_CODED1, display.c_str(), 0);
    }
    return text;
}

uint32_t AttribTitlesProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Titles>(hdr, arg, out);
}

uint32_t AttribTitleRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Row>(hdr, arg, out);
}
