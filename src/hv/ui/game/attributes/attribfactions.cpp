/*
 * Builds two pages of the sheet: a scrolling list of factions, and the account page with its name,
 * text and number. The faction page decides which rows show and in what order, while a row reads
 * its own points from the character client and refreshes when a message names its statistic or its
 * faction. Rows learn their place in the list through flags, which govern the gap above and the
 * separator below. Layout and measuring share one stacking function in a class, run with or
 * without placing, so that the height asked for is the height used.
 */
#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlplace.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t VIEW_STYLE = 0x20080;
constexpr uint32_t NAME_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t BAR_COLOR_ID = 6;
constexpr uint32_t TEXT_POINTS = 31262;
constexpr float ICON_SIZE = 32, GAP_ICON = 4, GAP_ROW = 6, SEPARATOR_OPACITY = 0.5f;
constexpr uint32_t ALWAYS_SHOWN = 2; // the row that stands first
constexpr uint32_t MISSION_KIND_SHOWS_ALL = 2;

// The first two fields are statistic numbers for the character client: avail fills the bar, total
// goes into the tooltip. The other two are a text id and an image file id.
struct Faction {
    uint32_t avail, total, tip, icon;
};
// The index is the faction type, which also serves as the row's code in the list, the argument for
// its name and maximum, and the offset of its message. Reordering the entries would therefore mix
// up the factions.
constexpr Faction FACTIONS[ATTRIB_FACTIONS] = {
    {1, 2, 695, 191406}, {3, 4, 696, 191408}, {11, 12, 27708, 191412}, {5, 6, 95124, 369945}};

// A mission id outside the table gives kind 0 instead of reading past its end, and kind 0 does not
// force the rows to show.
uint32_t MissionKind() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission)->words[1] : 0;
}

// The message carries the statistic number in the pointer value itself, so the argument must not
// be dereferenced.
uint32_t StatArg(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// The text is encoded anew on each call, so it picks up the current total. Only a change of this
// faction's own total counts as a message for the tip.
class FactionTip : public UiTipProvider {
public:
    explicit FactionTip(uint32_t type) : m_type(type) {}
    const char16_t* Text() override {
        const Faction& f = FACTIONS[m_type];
        return TextEncodeParams(f.tip, TEXT_PARAM_NUM1, CharCliGetStat(f.total), 0);
    }
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        return hdr->msgId == UI_MSG_CHAR_STAT && StatArg(arg) == FACTIONS[m_type].total;
    }
    void Subscriptions(std::vector<uint32_t>* ids) override { ids->push_back(UI_MSG_CHAR_STAT); }

private:
    uint32_t m_type;
};

UiTipProvider* MakeTip(const UiTipProviderParams* params) {
    return new FactionTip(params->value);
}

class Factions : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, CHILD_VIEW, UiCtlScrollViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        // Rows are made for every type, including those that will be hidden, so Pass only has to
        // show or hide them. The type doubles as the item code by which Pass finds them.
        for (uint32_t type = 0; type < ATTRIB_FACTIONS; ++type)
            CtlFrameListAddItem(List(), 0, type, AttribFactionRowProc, type);
        // Needs the rows above to exist, and sets the starting state that later messages only
        // correct.
        Pass();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, CHILD_VIEW), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        return true;
    }
    // Only the totals that decide visibility call for a new pass. Statistic 12, the total of type
    // 2, is left out because that row is shown in any case.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        // Statistic 6 counts as 2 and 4 do: its row shows by the same rule.
        if (hdr->msgId == UI_MSG_CHAR_STAT &&
            (StatArg(arg) == 2 || StatArg(arg) == 4 || StatArg(arg) == 6))
            Pass();
        return false;
    }

private:
    // The rows hang in the scroll view's page and not in the view itself, so list calls have to go
    // through here.
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, CHILD_VIEW)); }
    // One total above zero among the three brings out all the rows; with none, and in a mission of
    // another kind, only type 2 remains. The ends are marked last, once visibility and order are
    // settled, since both determine which row is first and which is last.
    void Pass() {
        const uint32_t list = List();
        const bool all = MissionKind() == MISSION_KIND_SHOWS_ALL || CharCliGetStat(2) ||
                         CharCliGetStat(4) || CharCliGetStat(6);
        for (uint32_t type = 0; type < ATTRIB_FACTIONS; ++type)
            if (type != ALWAYS_SHOWN)
                CtlFrameListShowItem(list, type, all);
        CtlFrameListMoveItem(list, ALWAYS_SHOWN, CTL_FRAMELIST_FIRST, 0);
        attrib::MarkEnds(list);
    }
};

// Answers null when the texture cannot be loaded. Otherwise the caller owns the material handle
// and must close it; the texture handle is closed here in either outcome of the material's
// creation.
HandleRec* IconMaterial(uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    HandleRec* texture = GrTextureCreateFromFile(path, 32);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, transform = 18;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &transform, nullptr, nullptr, 992, 0);
    HandleCloseIfOpen(texture);
    return material;
}

class FactionRow : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The type indexes FACTIONS from here on without further checks.
        ASSERTMSG(createParam < ATTRIB_FACTIONS, "m_charFaction < CHAR_FACTIONS");
        m_type = uint32_t(createParam);
        const uint32_t name =
            FrameCreate(m_frameId, NAME_STYLE, ATTRIB_FACTION_CHILD_NAME, CtlTextProc, 0, nullptr);
        CtlTextSetText(name, TextEncode(ConstCharGetFactionName(m_type)));
        CtlTextSetColor(name, &NAME_COLOR);
        const uint32_t bar =
            FrameCreate(m_frameId, 0, ATTRIB_FACTION_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID,
                     reinterpret_cast<const void*>(uintptr_t(BAR_COLOR_ID)), nullptr);
        FrameSetMouseFlags(bar, 0, ~0u);
        const uint32_t icon =
            FrameCreate(m_frameId, 0, ATTRIB_FACTION_CHILD_ICON, CtlImageProc, 0, nullptr);
        // Without a material the image control stays empty, but the row still reserves the icon's
        // space, since Arrange uses a fixed size.
        if (HandleRec* material = IconMaterial(FACTIONS[m_type].icon)) {
            const FramePoint size = {ICON_SIZE, ICON_SIZE}, region = {1, 1}, origin = {0, 0};
            CtlImageSetImage(icon, material, &size, &region, &origin);
            HandleCloseIfOpen(material);
        }
        const UiTipProviderParams tip = {MakeTip, m_type};
        FrameSetTooltip(m_frameId, 0, UiTipProviderProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(m_frameId, 10, 3, {0, 0});
        // The flags are still 0, so the row begins with a separator and loses it if it is later
        // marked as last.
        MakeSeparator();
        // Messages report only changes, so the first values have to be read here.
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
        for (uint32_t type = 0; type < ATTRIB_FACTIONS; ++type)
            FrameRegisterMsg(m_frameId, UI_MSG_CHAR_FACTION_A + type);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Arrange(msg->clientWidth, msg->clientHeight, true);
        return true;
    }
    // Takes the whole width offered and asks for the height that Arrange finds for it. The height
    // passed in is 0 because nothing is placed.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, Arrange(msg->availWidth, 0, false)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        if (hdr->msgId == ATTRIB_ROW_MSG_FLAGS) {
            // The flags come in the pointer value, and only the low byte is kept.
            const uint32_t flags = uint32_t(reinterpret_cast<uintptr_t>(arg)) & 0xFF;
            // Only a real change costs work. Going from 1 to 3 changes the last bit, so the
            // separator is removed and the layout redone; going from 2 to 3 changes only the gap,
            // so the separator is not looked at.
            const uint32_t changed = flags ^ m_flags;
            m_flags = flags;
            if (changed & ATTRIB_ROW_LAST)
                MakeSeparator();
            if (changed)
                FrameInvalidateLayout(m_frameId);
            *result = 0;
            return true;
        }
        // The bar follows the available points and the faction's own message, whose id is offset
        // by the type. The total is not watched here because only the tooltip shows it.
        if ((hdr->msgId == UI_MSG_CHAR_STAT && StatArg(arg) == FACTIONS[m_type].avail) ||
            hdr->msgId == UI_MSG_CHAR_FACTION_A + m_type)
            Refresh();
        return false;
    }

private:
    // Makes the separator child agree with the last flag. Repeated calls change nothing, as an
    // existing separator is kept and a missing one is not destroyed twice.
    void MakeSeparator() {
        const uint32_t separator = Child(ATTRIB_FACTION_CHILD_SEPARATOR);
        if (m_flags & ATTRIB_ROW_LAST) {
            if (separator)
                FrameDestroy(separator);
        } else if (!separator) {
            const uint32_t made = FrameCreate(m_frameId, 0, ATTRIB_FACTION_CHILD_SEPARATOR,
                                              UiCtlSeparatorProc, 0, nullptr);
            FrameSetOpacity(made, SEPARATOR_OPACITY);
        }
    }
    void Refresh() {
        const uint32_t bar = Child(ATTRIB_FACTION_CHILD_BAR);
        // The maximum comes from the faction record in the client, not from the total statistic,
        // which counts something else.
        const uint32_t maximum = CharCliFactionGet(m_type),
                       avail = CharCliGetStat(FACTIONS[m_type].avail);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX,
                     reinterpret_cast<const void*>(uintptr_t(maximum)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE,
                     reinterpret_cast<const void*>(uintptr_t(avail)), nullptr);
        FrameSendMsg(
            bar, CTL_PROGRESS_MSG_SET_TEXT,
            TextEncodeParams(TEXT_POINTS, TEXT_PARAM_NUM1, avail, TEXT_PARAM_NUM1 + 1, maximum, 0),
            nullptr);
    }
    // Places the children from the top (when asked) and answers the height used.
    float Arrange(float width, float height, bool place) {
        // A first row that is not last, with a name of 14, a bar of 16 and a separator of 2, uses
        // max(32, 30) + 6 + 2 = 40. A row further down adds 6 above that.
        float top = (m_flags & ATTRIB_ROW_FIRST) ? 0 : GAP_ROW;
        // A row narrower than the icon and its gap, 36 together, gets a text width of 0 and not a
        // negative one.
        const float x = ICON_SIZE + GAP_ICON, w = std::max(0.0f, width - x);
        // Positions are counted from the top here, but frames are placed by their lower edge,
        // measured from the bottom. In a row 40 high, the icon at 0 from the top lands at 40 - 0 -
        // 32 = 8.
        auto put = [&](uint32_t code, float left, float at, float cw, float ch) {
            if (place && Child(code))
                FrameSetRect(Child(code), {left, height - at - ch}, {cw, ch});
        };
        put(ATTRIB_FACTION_CHILD_ICON, 0, top, ICON_SIZE, ICON_SIZE);
        float stack = 0;
        for (uint32_t code : {ATTRIB_FACTION_CHILD_NAME, ATTRIB_FACTION_CHILD_BAR}) {
            // The 1000 is merely a generous height to measure in; the child's own answer is what
            // counts.
            const float h = Child(code) ? FrameMeasure(Child(code), {w, 1000}).y : 0;
            put(code, x, top + stack, w, h);
            stack += h;
        }
        top += std::max(ICON_SIZE, stack);
        // The last row ends directly under its content, with neither the gap nor the separator.
        if (!(m_flags & ATTRIB_ROW_LAST)) {
            top += GAP_ROW;
            const uint32_t separator = Child(ATTRIB_FACTION_CHILD_SEPARATOR);
            const float h = separator ? FrameMeasure(separator, {width, 1000}).y : 0;
            put(ATTRIB_FACTION_CHILD_SEPARATOR, 0, top, width, h);
            top += h;
        }
        return top;
    }

    uint32_t m_type = 0;
    uint32_t m_flags = 0;
};

// The account page: its text, the account's name and one section with the account's number.
constexpr uint32_t TEXT_ACCOUNT = 59946;
constexpr uint32_t TEXT_ACCOUNT_NAME = 59947;
constexpr uint32_t TEXT_SECTION = 68600;
constexpr uint32_t TEXT_ROW_LABEL = 68598;
constexpr uint32_t TEXT_ROW_TIP = 68599;
constexpr float SECTION_MIN_WIDTH = 120;
constexpr uint32_t SECTION_TITLE = 0, SECTION_LIST = 1, ROW_VALUE = 0;
constexpr uint32_t ACCOUNT_NUMBER = 5;

// The row has a single child, the value control, which fills it and also determines its size.
class AccountRow : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t value = FrameCreate(m_frameId, 0, ROW_VALUE, UiCtlStatProc, 0, nullptr);
        FrameSendMsg(value, UI_STAT_MSG_SET_NAME, TextEncode(TEXT_ROW_LABEL), nullptr);
        const char16_t* tip = TextEncode(TEXT_ROW_TIP);
        // The size is in bytes and includes the closing zero: a coded text of 5 units is passed as
        // 12 bytes.
        FrameSetTooltip(value, 0x1000, UiTipTextProc, tip,
                        uint32_t((std::char_traits<char16_t>::length(tip) + 1) * sizeof(char16_t)));
        FrameSetTooltipPlacement(value, 12, 3, {0, 0});
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ACCT_NAME_CREATE);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_ACCT_NAME_UPDATE);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, ROW_VALUE), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired =
            FrameMeasure(FrameGetChild(m_frameId, ROW_VALUE), {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void*, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_CHAR_ACCT_NAME_CREATE ||
            hdr->msgId == UI_MSG_CHAR_ACCT_NAME_UPDATE)
            Refresh();
        return false;
    }

private:
    void Refresh() {
        const uint32_t value = FrameGetChild(m_frameId, ROW_VALUE);
        const CharCliAccountNameData* account = CharCliGetAccountNameData();
        // Missing account data is treated like the number 0, and both leave the value empty
        // instead of showing a zero.
        const int32_t number = account ? int32_t(account->numbers[ACCOUNT_NUMBER]) : 0;
        if (number)
            FrameSendMsg(value, UI_STAT_MSG_SET_NUMBER, &number, nullptr);
        else
            FrameSendMsg(value, UI_STAT_MSG_SET_TEXT, u"", nullptr); // an empty value
    }
};

uint32_t AccountRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AccountRow>(hdr, arg, out);
}

// A title over a list that holds one row. The list sets the row's place, so the section only
// stacks the two.
class AccountSection : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t title = FrameCreate(m_frameId, 0, SECTION_TITLE, CtlTextProc, 0, nullptr);
        CtlTextSetText(title, TextEncode(TEXT_SECTION));
        const uint32_t list = FrameCreate(m_frameId, 0, SECTION_LIST, CtlFrameListProc, 0, nullptr);
        CtlFrameListAddItem(list, 0, 0, AccountRowProc, 0);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Stack(msg->clientWidth, msg->clientHeight, true);
        return true;
    }
    // Asks for the minimum width whatever is offered, and measures its height at that width.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {SECTION_MIN_WIDTH, Stack(SECTION_MIN_WIDTH, 0, false)};
        return true;
    }

private:
    // Each child is placed below the one before it. The same loop serves measuring, where the
    // height argument has no effect.
    float Stack(float width, float height, bool place) {
        float top = 0;
        for (uint32_t code : {SECTION_TITLE, SECTION_LIST}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            const float h = child ? FrameMeasure(child, {width, 1000}).y : 0;
            if (place && child)
                FrameSetRect(child, {0, height - top - h}, {width, h});
            top += h;
        }
        return top;
    }
};

uint32_t AccountSectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AccountSection>(hdr, arg, out);
}

class Account : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t text =
            FrameCreate(m_frameId, 0, ATTRIB_ACCOUNT_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextEncode(TEXT_ACCOUNT));
        const uint32_t name =
            FrameCreate(m_frameId, 0, ATTRIB_ACCOUNT_CHILD_NAME, CtlTextMlProc, 0, nullptr);
        // Hidden until ShowName finds a name, so an account without one leaves no empty line.
        FrameShow(name, 0);
        FrameCreate(m_frameId, 0, ATTRIB_ACCOUNT_CHILD_SECTION, AccountSectionProc, 0, nullptr);
        // Comes after the name control is made, because it looks that child up by code.
        ShowName();
        for (uint32_t msg :
             {UI_MSG_CHAR_ACCT_NAME_CREATE, UI_MSG_CHAR_ACCT_NAME_SET, UI_MSG_CHAR_HERO_DATA_ADD,
              UI_MSG_CHAR_MISSION_BIT5, UI_MSG_CHAR_MISSION_BITS})
            FrameRegisterMsg(m_frameId, msg);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Stack(msg->clientWidth, msg->clientHeight, true);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, Stack(msg->availWidth, 0, false)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case UI_MSG_CHAR_ACCT_NAME_CREATE:
        case UI_MSG_CHAR_ACCT_NAME_SET:
            ShowName();
            break;
        case UI_MSG_CHAR_MISSION_BIT5:
            // The first word is the number of the unlock. Other unlocks and an empty message stop
            // here; the followed one falls through to the text refresh.
            if (!arg || static_cast<const uint32_t*>(arg)[0] != ATTRIB_ACCOUNT_UNLOCK)
                break;
            [[fallthrough]];
        case UI_MSG_CHAR_HERO_DATA_ADD:
        case UI_MSG_CHAR_MISSION_BITS:
            // The text id is the same as at creation. It is set again and the layout is dropped,
            // so that the page is measured and stacked anew.
            CtlTextMlSetText(FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_TEXT),
                             TextEncode(TEXT_ACCOUNT));
            FrameInvalidateLayout(m_frameId);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A missing record, a null name and an empty name all hide the line. Its old text may then
    // remain in the control, which does no harm while Stack passes over hidden children.
    void ShowName() {
        const uint32_t line = FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_NAME);
        const CharCliAccountNameData* account = CharCliGetAccountNameData();
        const bool named = account && account->name && account->name[0];
        if (named)
            CtlTextMlSetText(
                line, TextEncodeParams(TEXT_ACCOUNT_NAME, TEXT_PARAM_STR1, account->name, 0));
        FrameShow(line, named);
    }
    // One line of the page's font separates the blocks and also follows the section. With a line
    // of 12, a hidden name, a text of 60 and a section of 40, the section starts at 72 and the
    // result is 124.
    float Stack(float width, float height, bool place) {
        const float line = FrameGetFontHeight(m_frameId);
        float top = 0;
        for (uint32_t code : {ATTRIB_ACCOUNT_CHILD_NAME, ATTRIB_ACCOUNT_CHILD_TEXT}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child || !FrameIsShown(child))
                continue;
            const float h = FrameMeasure(child, {width, 1000}).y;
            if (place)
                FrameSetRect(child, {0, height - top - h}, {width, h});
            top += h + line;
        }
        const uint32_t section = FrameGetChild(m_frameId, ATTRIB_ACCOUNT_CHILD_SECTION);
        const FramePoint size = section ? FrameMeasure(section, {width, 1000}) : FramePoint{0, 0};
        // The section never gets less than its minimum width, even when the page itself is
        // narrower.
        const float w = std::max(SECTION_MIN_WIDTH, size.x);
        if (place && section)
            FrameSetRect(section, {0, height - top - size.y}, {w, size.y});
        return top + size.y + line;
    }
};

} // namespace

uint32_t AttribFactionsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Factions>(hdr, arg, out);
}

uint32_t AttribFactionRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<FactionRow>(hdr, arg, out);
}

uint32_t AttribAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Account>(hdr, arg, out);
}
