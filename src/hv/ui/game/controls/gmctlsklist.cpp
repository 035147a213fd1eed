/*
 * Shows skills in titled groups, with drop menus for the sort method and the view mode and, unless
 * the list is compact, a card for the selected skill. An added entry is turned into a group code,
 * sort key and title by the current sort method, and goes to the group frame under that code,
 * which is created on first need and removed when empty. Notifications climb from the groups
 * through the list to its owner. A choice in the sort or view menu is only stored as a preference,
 * and the preference's change message then updates the list. A sort method must be set before
 * entries can be grouped.
 */
#include "hv/ui/game/controls/gmctlsklist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlconst.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlsklistgroup.h"
#include "hv/ui/game/controls/gmctlskservices.h"

namespace {

// Texts of the group titles.
constexpr uint32_t TEXT_NO_ATTRIBUTE = 886, TEXT_NO_CHAPTER = 888, TEXT_NO_COST = 892;
constexpr uint32_t TEXT_ENERGY = 58916, TEXT_ADRENALINE = 58915; // {1: amount}
constexpr uint32_t TEXT_ELITE = 59869, TEXT_NOT_ELITE = 59870;
// Indexed by the keys 0 to 3 that ByProfession computes. The fifth key, KEY_NO_AGENT, has no entry
// here and takes TEXT_OTHER_PROFESSION instead.
constexpr uint32_t TEXT_PROFESSION_BY_KEY[4] = {57818, 57820, 57822, 57819};
constexpr uint32_t TEXT_OTHER_PROFESSION = 57821; // {10: profession name}
constexpr uint32_t TEXT_NO_RECHARGE = 58917, TEXT_SPECIAL_RECHARGE = 58918;
constexpr uint32_t TEXT_RECHARGE = 58919;                               // {1: seconds}
constexpr uint32_t TEXT_NO_ACTIVATION = 58920, TEXT_ACTIVATION = 58921; // {10: time}

// Attribute codes stay below this bound. ByAttribute places titles from 52 upwards, so an
// attribute and a title can never share a group code.
constexpr uint32_t SK_LIST_CHAR_ATTRIBS = 51;
constexpr uint32_t CHAPTER_GROUPING_CHAPTER_TERM = 6;
// The largest int32_t, so the cast to a sort key keeps it positive and no other recharge gets a
// larger key.
constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF;
constexpr uint32_t PROFESSION_NONE = 0;
// One past the last index of TEXT_PROFESSION_BY_KEY, so it must never be used to look up a text
// there.
constexpr int32_t KEY_NO_AGENT = 4;
constexpr uint32_t SKILL_FLAG_ALT_TYPE = 1u << 23;

constexpr uint32_t SK_LIST_VIEW_STYLE = 0x20000, PAGE_STYLE = 0x8000, MENU_STYLE = 256;
constexpr uint32_t CAPTION_STYLE = FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr int32_t SCROLL_STEP = 64;
constexpr uint32_t SK_LIST_EDGE_LOWER = 1, SK_LIST_EDGE_UPPER = 0x10;
constexpr uint32_t PLACE_MENU = 152, PLACE_CAPTION = 20, PLACE_CARD = 289, SK_LIST_PLACE_FILL = 96;
constexpr uint32_t PREF_FLAG_SKILL_LIST_REFRESH = 53;
constexpr size_t REBUILD_RESERVE = 100;

// The menu buttons.
constexpr uint32_t MENU_DROP_STYLE = FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE;
// Indexed by menu mode. The last two modes share the id 9, so a receiver has to look at the child
// code as well, as SkillList::OnChild does.
constexpr uint32_t MENU_NOTIFY_BY_MODE[6] = {0, 6, 7, 8, 9, 9};
// First image of each icon's pair; the next image is the form for the switched-on state, so icon 0
// uses images 16 and 17. The pairs cover 0 to 35 except for 6 and 11, which
// GmCtlSkillListMenuIconImage uses for disabled icons. A new icon needs two images that no other
// pair takes.
constexpr uint32_t ICON_BASE[GM_CTL_SKILL_LIST_MENU_ICONS] = {16, 14, 12, 9, 7, 18, 20, 22, 24,
                                                              26, 28, 30, 4, 2, 0,  34, 32};
// The icon values entries are made with (the icon toggle reads its value by pointer).
constexpr uint32_t ICON_VALUES[GM_CTL_SKILL_LIST_MENU_ICONS] = {0, 1,  2,  3,  4,  5,  6,  7, 8,
                                                                9, 10, 11, 12, 13, 14, 15, 16};

std::u16string Encode(uint32_t text) {
    return TextEncode(text);
}

// Dereferences the lookup without a test, so the id has to be checked first. GmCtlSkillListGroupOf
// does that for the grouping functions.
const ConstSkillRow& SkListRow(uint32_t skill) {
    return *ConstSkillGet(skill);
}

// Keys put attribute groups at 0, title groups at 1 and the rest at 2. Within a key,
// GmCtlSkillListCompareGroups falls back to the title text. A row that names both an attribute and
// a title goes to the separate invalid group rather than to either of them.
GmCtlSkillListGrouping ByAttribute(const ConstSkillRow& row) {
    const uint32_t attribute = ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE);
    const uint32_t title = ConstSkillByte(row, CONST_SKILL_BYTE_TITLE);
    const bool hasAttribute = attribute != CONST_SKILL_ATTRIBUTE_NONE;
    const bool hasTitle = title != CONST_SKILL_TITLE_NONE;
    // The bounds are tested before the ids are used for the name lookups below; the two NONE
    // values are exempt because they are never looked up.
    ASSERTMSG(!hasAttribute || attribute < SK_LIST_CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    ASSERTMSG(!hasTitle || title < CONST_TITLES, "title < TITLES");
    if (hasAttribute && hasTitle)
        return {GM_CTL_SKILL_LIST_GROUP_INVALID, 2, Encode(TEXT_NO_ATTRIBUTE)};
    if (hasAttribute)
        return {attribute, 0, Encode(ConstAttribGetName(attribute))};
    // The offset lifts titles above the attribute ids: title 3 becomes code 55, while the highest
    // attribute is 50.
    if (hasTitle)
        return {title + 52, 1, Encode(ConstTitleGetClientData(title)->name)};
    return {CONST_SKILL_ATTRIBUTE_NONE, 2, Encode(TEXT_NO_ATTRIBUTE)};
}

// The chapter number serves as both code and key, so the groups sort by number and not by name.
// Chapter 0 has its own text and never reaches the title lookup.
GmCtlSkillListGrouping ByChapter(const ConstSkillRow& row) {
    const uint32_t chapter = row.words[CONST_SKILL_WORD_CHAPTER];
    ASSERTMSG(chapter < CHAPTER_GROUPING_CHAPTER_TERM,
              "groupIndex < CHAPTER_GROUPING_CHAPTER_TERM");
    return {chapter, int32_t(chapter),
            Encode(chapter ? ConstChapterGetTitle(chapter) : TEXT_NO_CHAPTER)};
}

// Energy is looked at first, so a skill with both costs is listed under energy. The high bits keep
// the kinds apart and in order: no cost is 0, adrenaline starts at 0x10000 and energy at 0x20000.
// An energy cost of 10 gives 0x2000A.
GmCtlSkillListGrouping ByCost(const ConstSkillRow& row) {
    // The row holds an index into the energy table, not the amount itself.
    const int32_t energy = *ConstSkillGetEnergy(ConstSkillByte(row, CONST_SKILL_BYTE_ENERGY_INDEX));
    if (energy) {
        const uint32_t code = 0x20000 + uint32_t(energy);
        return {code, int32_t(code), TextEncodeParams(TEXT_ENERGY, TEXT_PARAM_NUM1, energy, 0)};
    }
    if (const uint32_t adrenaline = row.words[CONST_SKILL_WORD_ADRENALINE]) {
        // Rounds up to whole strikes of 25 points: 80 points give 104 / 25 = 4 strikes, 100 also
        // give 4, and 101 give 5. Skills whose amounts round to the same count share a group.
        const uint32_t strikes = (adrenaline + 24) / 25;
        const uint32_t code = 0x10000 + strikes;
        return {code, int32_t(code),
                TextEncodeParams(TEXT_ADRENALINE, TEXT_PARAM_NUM1, strikes, 0)};
    }
    return {0, 0, Encode(TEXT_NO_COST)};
}

// Code and key are the same number, 0 for elite and 1 for the rest, so the two groups have a fixed
// order whatever their translated titles are.
GmCtlSkillListGrouping ByElite(const ConstSkillRow& row) {
    const bool elite = row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE;
    return {elite ? 0u : 1u, elite ? 0 : 1, Encode(elite ? TEXT_ELITE : TEXT_NOT_ELITE)};
}

// The code is the profession, but the key depends on how it relates to the agent: 0 none, 1
// primary, 2 secondary, 3 any other. This makes it the one sort method whose result changes with
// the agent, which is why the list rebuilds on agent and profession changes only when it is
// active. Groups with key 3 also share a title, so their order is settled by their codes.
GmCtlSkillListGrouping ByProfession(const ConstSkillRow& row, uint32_t agent) {
    const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
    int32_t key = 3;
    // Tested before the agent's professions, so a skill without a profession gets key 0 even if
    // the agent's secondary is also none.
    if (profession == PROFESSION_NONE)
        key = 0;
    else if (!agent)
        key = KEY_NO_AGENT;
    else if (profession == CharCliProfessionGetPrimary(agent))
        key = 1;
    else if (profession == CharCliProfessionGetSecondary(agent))
        key = 2;
    // Has to return before the table lookup below, which has no entry for this key. All groups
    // then share the key and sort by the profession name inside their titles.
    if (key == KEY_NO_AGENT) {
        const std::u16string name = Encode(ConstCharGetProfessionName(profession));
        return {profession, key,
                TextEncodeParams(TEXT_OTHER_PROFESSION, TEXT_PARAM_CODED1, name.c_str(), 0)};
    }
    return {profession, key, Encode(TEXT_PROFESSION_BY_KEY[key])};
}

// The recharge is used unchanged as code and key, and only the title treats 0 and NO_RECHARGE
// specially. A recharge of 20 gives code 20, key 20 and a title with the number filled in.
GmCtlSkillListGrouping ByRecharge(const ConstSkillRow& row) {
    const uint32_t recharge = row.words[CONST_SKILL_WORD_RECHARGE];
    const std::u16string title =
        recharge == 0             ? Encode(TEXT_NO_RECHARGE)
        : recharge == NO_RECHARGE ? Encode(TEXT_SPECIAL_RECHARGE)
                                  : TextEncodeParams(TEXT_RECHARGE, TEXT_PARAM_NUM1, recharge, 0);
    return {recharge, int32_t(recharge), title};
}

// Packs the parts that set two type groups apart into one number: b in bits 0 to 7, the type from
// bit 8, d from bit 16 and c from bit 28. Type 4 with the defaults gives 0x4000040B. Type 14 with
// c = 1 and d = 8 gives 0x10080E0B. The parts are added, not masked, so a value too wide for its
// place would run into the next one.
uint32_t TypeCode(const ConstSkillRow& row) {
    uint32_t type = row.words[CONST_SKILL_WORD_TYPE];
    uint32_t b = 11, c = 4, d = 0;
    // Merges type 16 into the group of type 10. It stands before the other tests so that they see
    // the merged type.
    if (type == 16)
        type = 10;
    if (type == 6)
        d = (row.words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_ALT_TYPE) ? 1 : 0;
    // Type 14 is split further, into one group for each pair of provided combo and weapon
    // requirement.
    if (type == 14) {
        c = ConstSkillByte(row, CONST_SKILL_BYTE_COMBO_PROVIDED);
        d = row.words[CONST_SKILL_WORD_WEAPON_REQUIREMENT];
    }
    if (type == 22)
        b = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
    return ((type + (c << 20) + d * 256) << 8) | b;
}

// The key is 0 for all types, so these groups sort by title alone. The title comes from the skill
// that is being grouped, which means that a group keeps the name of the skill that created it. A
// missing name falls back to the unknown text.
GmCtlSkillListGrouping ByType(uint32_t skill) {
    const char16_t* name = GmCtlSkillServicesGet().typeName(skill);
    return {TypeCode(SkListRow(skill)), 0, name ? name : Encode(GM_CTL_SKILL_LIST_TEXT_UNKNOWN)};
}

// The row word holds the bits of a float in seconds, hence the bit cast and not a conversion. The
// code is in whole milliseconds, so 0.75 s becomes 750 and times that differ by less than the
// rounding share a group.
GmCtlSkillListGrouping ByActivation(const ConstSkillRow& row) {
    const float seconds = std::bit_cast<float>(row.words[CONST_SKILL_WORD_ACTIVATION]);
    const uint32_t code = uint32_t(std::lround(double(seconds) * 1000));
    // Tests the rounded code and not the float, so a time that rounds to 0 ms also counts as no
    // activation.
    if (code == 0)
        return {0, 0, Encode(TEXT_NO_ACTIVATION)};
    // Only the text is clamped at zero; code and key keep the value as rounded above.
    const char16_t* time = GmCtlSkillServicesGet().formatQuarters(std::max(0.0f, seconds));
    const std::u16string quarters = time ? time : Encode(TEXT_EMPTY);
    return {code, int32_t(code),
            TextEncodeParams(TEXT_ACTIVATION, TEXT_PARAM_CODED1, quarters.c_str(), 0)};
}

// The frame writes the name through the out pointer. The string starts empty, so an entry that
// writes nothing compares as an empty name.
std::u16string EntryName(uint32_t entry) {
    std::u16string name;
    FrameSendMsg(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, nullptr, &name);
    return name;
}

// Starts at 0 for the same reason: a group that does not answer sorts as key 0.
int32_t SkListGroupKey(uint32_t group) {
    int32_t key = 0;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY, nullptr, &key);
    return key;
}

std::u16string GroupTitle(uint32_t group) {
    std::u16string title;
    FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE, nullptr, &title);
    return title;
}

// ---- The menu buttons and their item drawer.

struct MenuArt {
    HFrameImageList back = nullptr;
    HFrameImageList icons = nullptr;
    HFrameImageList highlight = nullptr;
};

// One set of image lists shared by all menu items. GmCtlSkillListMenuItemProc fills it at class
// start and empties it at class shutdown; outside that span the handles are null and DrawImage
// draws nothing.
MenuArt& Art() {
    static MenuArt s_art;
    return s_art;
}

void DrawImage(uint32_t frame, const FrameDrawElementMsg* msg, HFrameImageList list,
               uint32_t index) {
    if (list)
        FrameAddImage(frame, &msg->rect, list, index, msg->layer, msg->model);
}

// A button with a drop menu whose content depends on a mode. The list sets mode and value by
// message, the entries are filled in when the menu opens, and a choice is reported to the parent.
// m_item mirrors what the button shows and answers GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM.
class SkillListMenu : public CtlInstance {
public:
    void OnCreate(uintptr_t param) {
        // A local whose address is passed on, so it is good only until OnCreate returns. The icon
        // value it carries points into the static ICON_VALUES and stays valid.
        const UiDropMenuParams params = {GmCtlSkillListMenuItemProc,
                                         reinterpret_cast<uintptr_t>(&ICON_VALUES[0])};
        FrameCreate(m_frameId, MENU_DROP_STYLE, GM_CTL_SKILL_LIST_MENU_DROP, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&params), nullptr);
        (void)param;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(Drop(), {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(Drop(), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // There is one message for each mode, in mode order, so the id itself carries the mode:
        // the first one means mode 1. Senders compute FIRST + mode - 1. The ids must stay
        // consecutive, with GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM directly after them as the upper
        // bound.
        if (hdr->msgId >= GM_CTL_SKILL_LIST_MENU_MSG_FIRST &&
            hdr->msgId < GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM) {
            // The mode goes first, because Apply reads it to choose the tooltip of a disabled
            // button.
            SetMode(hdr->msgId - GM_CTL_SKILL_LIST_MENU_MSG_FIRST + 1);
            Apply(GmCtlSkillListMenuGetItem(m_mode, value));
            return true;
        }
        switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM:
            ASSERTMSG(out, "item");
            *static_cast<GmCtlSkillListMenuItem*>(out) = m_item;
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            // Returns false even for the notifications handled here, so handling one does not
            // claim the message.
            if (msg->childCode != GM_CTL_SKILL_LIST_MENU_DROP)
                return false;
            if (msg->notifyId == UI_DROPMENU_NOTIFY_OPENED)
                Fill();
            else if (msg->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
                Choose(uint32_t(msg->param1));
            return false;
        }
        default:
            return false;
        }
    }

private:
    uint32_t Drop() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_MENU_DROP); }
    // Setting the same mode again does nothing, so a new value alone does not make the drop menu
    // refill.
    void SetMode(uint32_t mode) {
        if (mode == m_mode)
            return;
        m_mode = mode;
        FrameSendMsg(Drop(), UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
    }
    // Updates the button and its tooltip but does not notify the parent. That lets the list push a
    // value into the menu without getting it back as a choice; only Choose notifies.
    void Apply(const GmCtlSkillListMenuItem& item) {
        m_item = item;
        const uint32_t drop = Drop();
        FrameSendMsg(drop, UI_DROPMENU_MSG_BUTTON_VALUE, Value(item.icon), nullptr);
        // The tooltip belongs on the inner button; if the drop menu reports none, the drop menu
        // itself carries it.
        uint32_t button = 0;
        FrameSendMsg(drop, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
        if (!button)
            button = drop;
        uint32_t tip = item.tip;
        // A disabled menu explains itself instead of the item. Only the rarity and on/off modes
        // have a text for that.
        if (!FrameIsEnabled(drop))
            tip =
                (m_mode == GM_CTL_SKILL_LIST_MENU_RARITY || m_mode == GM_CTL_SKILL_LIST_MENU_ON_OFF)
                    ? GM_CTL_SKILL_LIST_TEXT_MENU_DISABLED
                    : GM_CTL_SKILL_LIST_TEXT_UNKNOWN;
        const std::u16string coded = Encode(tip);
        // The size is in bytes and includes the terminating zero: five characters give 12 bytes.
        FrameSetTooltip(button, 0, UiCtlTipTextProc, coded.c_str(),
                        uint32_t((coded.size() + 1) * sizeof(char16_t)));
    }
    void Fill() {
        if (m_mode == GM_CTL_SKILL_LIST_MENU_NONE)
            return;
        // Sized for the longest menu, the sort one with eight entries. A longer menu needs this
        // buffer and the bound of GmCtlSkillListMenuGetOrder raised together.
        uint32_t values[8];
        const uint32_t count = GmCtlSkillListMenuGetOrder(m_mode, values);
        for (uint32_t i = 0; i < count; ++i) {
            const GmCtlSkillListMenuItem item = GmCtlSkillListMenuGetItem(m_mode, values[i]);
            const std::u16string label = Encode(item.text);
            // The icon is passed as a pointer into static storage, whereas the label points into a
            // local string that ends with this loop pass.
            const UiDropMenuEntryMsg msg = {values[i],
                                            {nullptr, GmCtlSkillListMenuItemProc,
                                             reinterpret_cast<uintptr_t>(&ICON_VALUES[item.icon]),
                                             label.c_str()}};
            FrameSendMsg(Drop(), UI_DROPMENU_MSG_ADD, &msg, nullptr);
        }
    }
    // Updates the button before notifying, so a parent that asks for the item while handling the
    // notification gets the new one.
    void Choose(uint32_t value) {
        if (m_mode == GM_CTL_SKILL_LIST_MENU_NONE)
            return;
        Apply(GmCtlSkillListMenuGetItem(m_mode, value));
        FrameNotify(m_frameId, MENU_NOTIFY_BY_MODE[m_mode], value, 0);
    }

    uint32_t m_mode = GM_CTL_SKILL_LIST_MENU_NONE;
    // What GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM returns until the first Apply. The icon index lies
    // one past the last entry of the icon tables, so it must not be used to look up an image.
    GmCtlSkillListMenuItem m_item = {17, 100298, 100298};
};

// ---- The list.

class SkillList : public CtlInstance {
public:
    // The children are created before the sort method and view mode are set, since both setters
    // send the value to their menu. The frame registers for the broadcast messages last, when its
    // state is complete.
    void OnCreate(uintptr_t) {
        // The map holds a plain pointer and does not own the list; OnDestroy has to take it out
        // again.
        s_instances[m_frameId] = this;
        // The view's page is itself a frame list with selection, and the groups are the items of
        // that page. This is why group operations go through Page() and not through the view.
        const CtlViewPageDesc page = {PAGE_STYLE, CtlFrameListSelectProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, SK_LIST_VIEW_STYLE, GM_CTL_SKILL_LIST_GROUPS,
                        UiCtlScrollViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        CtlViewSetScrollStep(view, SCROLL_STEP);
        CtlFrameListSetSortFunc(Page(), GmCtlSkillListCompareGroups);
        FrameAddClass(view, UiCtlPanelBackground, 0);
        // The menu exists only in missions that use a sealed deck. Elsewhere Child finds none, and
        // LayOut skips it.
        if (ConstMapUsesSealedDeck(MissionCliGetMissionId())) {
            const uint32_t sealed = Menu(GM_CTL_SKILL_LIST_SEALED_MENU, 0);
            FrameSendMsg(sealed,
                         GM_CTL_SKILL_LIST_MENU_MSG_FIRST + GM_CTL_SKILL_LIST_MENU_SEALED - 1,
                         Value(0), nullptr);
        }
        Menu(GM_CTL_SKILL_LIST_SORT_MENU, MENU_STYLE);
        Menu(GM_CTL_SKILL_LIST_VIEW_MENU, MENU_STYLE);
        // A compact list has no card, so the code that talks to the card tests Compact() first.
        if (!Compact())
            FrameCreate(m_frameId, 0, GM_CTL_SKILL_LIST_CARD, GmCtlSkillCardProc, 0, nullptr);
        FrameCreate(m_frameId, CAPTION_STYLE, GM_CTL_SKILL_LIST_CAPTION, CtlTextProc, 0, nullptr);
        // Uses the stored choice, brought into range by StoredPref, because the setters assert on
        // a value past the end.
        SetSortMethod(StoredPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_METHODS));
        SetViewMode(StoredPref(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_MODES));
        for (uint32_t msg : {UI_MSG_CHAR_ATTRIB, UI_MSG_CHAR_PROFESSION, PREF_MSG_FLAG_CHANGED,
                             PREF_MSG_VALUE_SET, GM_CTL_SKILL_LIST_EVENT_EXPANDED})
            FrameRegisterMsg(m_frameId, msg);
    }
    void OnDestroy() { s_instances.erase(m_frameId); }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, msg->availHeight};
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        LayOut(msg->clientWidth, msg->clientHeight);
        return true;
    }
    // Requests from the owner return true, while broadcasts, child notifications and unknown
    // messages return false. Requests with a result assert that out is given.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_MSG_CLEAR:
            m_pending.clear();
            CtlFrameListClear(Page());
            return true;
        case GM_CTL_SKILL_LIST_MSG_ADD: {
            const auto* entry = static_cast<const GmCtlSkillListEntry*>(arg);
            ASSERTMSG(entry && entry->skill, "entry.skillId");
            Add(*entry);
            return true;
        }
        case GM_CTL_SKILL_LIST_MSG_REMOVE:
            Remove(*static_cast<const GmCtlSkillListEntry*>(arg));
            return true;
        case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
            ASSERTMSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = m_pending.empty() && CtlFrameListIsEmpty(Page());
            return true;
        case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
            ASSERTMSG(out, "selection");
            *static_cast<GmCtlSkillListEntry*>(out) = Selection();
            return true;
        case GM_CTL_SKILL_LIST_MSG_COUNT_COPIES:
            ASSERTMSG(out, "copyCount");
            *static_cast<uint32_t*>(out) =
                CountCopies(*static_cast<const GmCtlSkillListEntry*>(arg));
            return true;
        case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL:
            Select(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
            SetAgent(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_MSG_SET_REFRESH_MASK:
            if (m_refreshMask != uint32_t(value)) {
                m_refreshMask = uint32_t(value);
                Refresh();
            }
            return true;
        case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
            if (m_prefType != uint32_t(value)) {
                m_prefType = uint32_t(value);
                ReadExpansion();
            }
            return true;
        case GM_CTL_SKILL_LIST_MSG_SET_CAPTION:
            CtlTextSetText(Child(GM_CTL_SKILL_LIST_CAPTION), static_cast<const char16_t*>(arg));
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        // Attribute events arrive for other agents too, so the agent in the event is compared
        // first, and the preference flag must be on as well.
        case UI_MSG_CHAR_ATTRIB: {
            const auto* event = static_cast<const CharCliAttribEvent*>(arg);
            if (event && event->agent == m_agent && PrefGetFlag(PREF_FLAG_SKILL_LIST_REFRESH))
                Refresh();
            return false;
        }
        // Only profession groups depend on the agent's professions, so other sort methods need no
        // rebuild.
        case UI_MSG_CHAR_PROFESSION: {
            const auto* words = static_cast<const uint32_t*>(arg);
            if (words && words[0] == m_agent && m_sortMethod == GM_CTL_SKILL_LIST_SORT_PROFESSION)
                Rebuild();
            return false;
        }
        case PREF_MSG_FLAG_CHANGED: {
            const auto* words = static_cast<const uint32_t*>(arg);
            if (words && words[0] == PREF_FLAG_SKILL_LIST_REFRESH &&
                (m_refreshMask & GM_CTL_SKILL_LIST_REFRESH_FLAG53))
                Refresh();
            return false;
        }
        case PREF_MSG_VALUE_SET:
            OnValuePref(static_cast<const uint32_t*>(arg));
            return false;
        case GM_CTL_SKILL_LIST_EVENT_EXPANDED:
            OnExpanded(static_cast<const GmCtlSkillListExpandedEvent*>(arg));
            return false;
        default:
            return false;
        }
    }

    uint32_t Agent() const { return m_agent; }

private:
    bool Compact() const { return FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT); }
    // Looked up on each call, so no frame id is kept that could go stale.
    uint32_t Page() const { return CtlViewGetPage(Child(GM_CTL_SKILL_LIST_GROUPS)); }
    uint32_t Menu(uint32_t code, uint32_t style) {
        return FrameCreate(m_frameId, style, code, GmCtlSkillListMenuProc, 0, nullptr);
    }
    // A stored preference outside its range (an old or damaged file) reads as the first value.
    static uint32_t StoredPref(uint32_t pref, uint32_t count) {
        const uint32_t value = PrefGetValue(pref);
        if (value < count)
            return value;
        LOGMSGONCEA(1, "Skill list: preference %u holds %u", pref, value);
        return 0;
    }
    // The next sibling is read after f has run, so f must not destroy or move the group it is
    // given. Rebuild therefore only collects entries here and clears the page afterwards.
    template <class F> void EachGroup(F&& f) {
        const uint32_t page = Page();
        for (uint32_t group = FrameGetRelation(page, FRAME_REL_FIRST_CHILD, 0); group;
             group = FrameGetRelation(page, FRAME_REL_NEXT, group))
            f(group);
    }
    void ToGroups(uint32_t msg, uintptr_t value) {
        EachGroup([&](uint32_t group) { FrameSendMsg(group, msg, Value(value), nullptr); });
    }
    // The open or closed state is kept outside the list under agent, preference type, sort method
    // and group code, so a change to any of them needs the state read again.
    uint32_t Expanded(uint32_t code) const {
        return SkillListContextIsExpanded(m_agent, m_prefType, m_sortMethod, code);
    }
    // Relies on the child code of a group frame being its group code, as Add creates it.
    void ReadExpansion() {
        EachGroup([&](uint32_t group) {
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED,
                         Value(Expanded(FrameGetChildCode(group))), nullptr);
        });
    }
    // The grouping of a skill is never stored but computed again on each use. Adding, removing and
    // selecting find the same group only while sort method and agent data are unchanged, which is
    // why a change has to end in Rebuild.
    GmCtlSkillListGrouping Grouping(uint32_t skill) const {
        ASSERTMSG(m_sortMethod < SKILL_LIST_SORT_METHODS, "m_groupingStrategy");
        return GmCtlSkillListGroupOf(m_sortMethod, skill, m_agent);
    }
    // Finds the entry's group by its code and creates it if needed. The title and key of the
    // grouping matter only for a new group; for an existing one just the code is used.
    void Add(const GmCtlSkillListEntry& entry) {
        GmCtlSkillListGrouping grouping = Grouping(entry.skill);
        const uint32_t page = Page();
        uint32_t group = CtlFrameListGetItemFrameId(page, grouping.code);
        if (!group) {
            // Read before the group is added, since the page is no longer empty afterwards. The
            // first group becomes the selected one, so a filled list does not start without a
            // selected group.
            const bool first = CtlFrameListIsEmpty(page);
            // Points at the title in the local grouping, which lives until the end of this call.
            const GmCtlSkillListGroupCreate create = {grouping.key, grouping.title.c_str(),
                                                      GmCtlSkillListCompareEntries};
            group = CtlFrameListAddItem(page, Compact() ? GM_CTL_SKILL_LIST_STYLE_COMPACT : 0,
                                        grouping.code, GmCtlSkillListGroupProc,
                                        reinterpret_cast<uintptr_t>(&create));
            // A new group missed the earlier broadcasts by ToGroups, so it gets the agent, view
            // mode and expansion here, before its first entry arrives.
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, Value(m_agent), nullptr);
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW, Value(m_viewMode), nullptr);
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED,
                         Value(Expanded(grouping.code)), nullptr);
            if (first)
                CtlFrameListSetSelection(page, grouping.code);
        }
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, &entry, nullptr);
    }
    void Remove(const GmCtlSkillListEntry& entry) {
        const auto pending = std::find_if(m_pending.begin(), m_pending.end(), [&](auto& e) {
            return e.skill == entry.skill && e.flags == entry.flags;
        });
        if (pending != m_pending.end()) {
            m_pending.erase(pending);
            return;
        }
        // The code is worked out anew from the skill, and a missing group is a fatal error: only
        // entries that were added may be removed.
        const uint32_t code = Grouping(entry.skill).code;
        const uint32_t group = CtlFrameListGetItemFrameId(Page(), code);
        ASSERTMSG(group, "groupFrameId");
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, Value(entry.skill), nullptr);
        // An empty group must not stay behind, since its title would remain in the list and a
        // later Add would not count the page as empty.
        uint32_t empty = 0;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
        if (empty)
            CtlFrameListRemoveItem(Page(), code);
    }
    uint32_t CountCopies(const GmCtlSkillListEntry& entry) const {
        uint32_t copies = uint32_t(std::count_if(m_pending.begin(), m_pending.end(), [&](auto& e) {
            return e.skill == entry.skill && e.flags == entry.flags;
        }));
        // Grouping asserts on a missing skill or sort method, so those cases return before it is
        // called.
        if (!entry.skill || m_sortMethod >= SKILL_LIST_SORT_METHODS)
            return copies;
        if (uint32_t group = CtlFrameListGetItemFrameId(Page(), Grouping(entry.skill).code)) {
            uint32_t count = 0;
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_COUNT_COPIES, Value(entry.skill),
                         &count);
            copies += count;
        }
        return copies;
    }
    // Goes down two levels, first to the page's selected group and then to the selected entry in
    // it. If no group is selected, the entry stays {0, 0}, so skill 0 means no selection.
    GmCtlSkillListEntry Selection() const {
        GmCtlSkillListEntry entry = {0, 0};
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Page(), &code))
            FrameSendMsg(CtlFrameListGetItemFrameId(Page(), code),
                         GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    // Only the low three bits of the flags go to the card: flags 13 arrive as 5. An empty
    // selection is passed on as skill 0.
    void ShowOnCard(const GmCtlSkillListEntry& entry) {
        if (Compact())
            return;
        const uint32_t card = Child(GM_CTL_SKILL_LIST_CARD);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, Value(entry.skill), nullptr);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, Value(entry.flags & 7), nullptr);
    }
    // A request for an unknown skill, or for one whose group is not in the list, is dropped
    // silently. The range test is needed because GmCtlSkillListGroupOf stops the program on such
    // ids.
    void Select(uint32_t skill) {
        if (!skill || skill >= SKILLS || m_sortMethod >= SKILL_LIST_SORT_METHODS)
            return;
        const uint32_t group = CtlFrameListGetItemFrameId(Page(), Grouping(skill).code);
        if (!group)
            return;
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL, Value(skill), nullptr);
        if (FrameIsValid(m_frameId))
            ShowOnCard(Selection());
    }
    // Moves all entries into the groups of the current sort method. Selection and entries must be
    // read before the page is cleared, because they live in the group frames. The selection is
    // restored by skill id at the end, since Add selects the first group it creates.
    void Rebuild() {
        const GmCtlSkillListEntry selected = Selection();
        // One vector is handed to each group in turn, and each adds its entries to those already
        // there.
        std::vector<GmCtlSkillListEntry> entries;
        entries.reserve(REBUILD_RESERVE);
        EachGroup([&](uint32_t group) {
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
        });
        CtlFrameListClear(Page());
        for (const GmCtlSkillListEntry& entry : entries)
            Add(entry);
        if (selected.skill)
            Select(selected.skill);
    }
    // Entries wait in the pending list only while nothing else adds them; a refresh adds them.
    void Refresh() {
        std::vector<GmCtlSkillListEntry> pending;
        pending.swap(m_pending);
        for (const GmCtlSkillListEntry& entry : pending)
            Add(entry);
    }
    // Reached from creation and from the preference's change message, not from the menu directly.
    // Setting the current method again does nothing, so repeated messages cost no rebuild.
    void SetSortMethod(uint32_t method) {
        ASSERTMSG(method < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
        if (method == m_sortMethod)
            return;
        // On the first call there is no earlier grouping to convert, so the rebuild is left out.
        const bool hadStrategy = m_sortMethod < SKILL_LIST_SORT_METHODS;
        // Must change before Rebuild, because Add groups by the member and not by an argument.
        m_sortMethod = method;
        FrameSendMsg(Child(GM_CTL_SKILL_LIST_SORT_MENU),
                     GM_CTL_SKILL_LIST_MENU_MSG_FIRST + GM_CTL_SKILL_LIST_MENU_SORT - 1,
                     Value(method), nullptr);
        if (hadStrategy)
            Rebuild();
    }
    void SetViewMode(uint32_t mode) {
        ASSERTMSG(mode < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
        if (mode == m_viewMode)
            return;
        m_viewMode = mode;
        FrameSendMsg(Child(GM_CTL_SKILL_LIST_VIEW_MENU),
                     GM_CTL_SKILL_LIST_MENU_MSG_FIRST + GM_CTL_SKILL_LIST_MENU_VIEW - 1,
                     Value(mode), nullptr);
        ToGroups(GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW, mode);
    }
    // The existing groups are told about the agent, and only the profession sort needs new groups.
    // Expansion is read last, because it is stored for each agent and the groups may have just
    // been replaced.
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        Refresh();
        if (!Compact())
            FrameSendMsg(Child(GM_CTL_SKILL_LIST_CARD), GM_CTL_SKILL_CARD_MSG_SET_AGENT,
                         Value(agent), nullptr);
        ToGroups(GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, agent);
        if (m_sortMethod == GM_CTL_SKILL_LIST_SORT_PROFESSION)
            Rebuild();
        ReadExpansion();
    }
    void OnValuePref(const uint32_t* words) {
        if (!words)
            return;
        // The message carries the preference id and its new value. A value out of range becomes 0,
        // the same rule as in StoredPref, so the assertions in the setters are not reached by a
        // bad preference.
        const uint32_t pref = words[0], value = words[1];
        if (pref == PREF_VALUE_SKILL_LIST_FILTER_RARITY) {
            if (m_refreshMask & GM_CTL_SKILL_LIST_REFRESH_RARITY)
                Refresh();
        } else if (pref == PREF_VALUE_SKILL_LIST_SORT_METHOD) {
            SetSortMethod(value < SKILL_LIST_SORT_METHODS ? value : 0);
        } else if (pref == PREF_VALUE_SKILL_LIST_VIEW_MODE) {
            SetViewMode(value < SKILL_LIST_VIEW_MODES ? value : 0);
        }
    }
    // The event is a broadcast and concerns this list only if agent, kind and sort method all
    // match: the same group code means something else under another sort method. A group the list
    // does not hold is ignored.
    void OnExpanded(const GmCtlSkillListExpandedEvent* event) {
        if (!event || event->agent != m_agent || event->kind != m_prefType ||
            event->sortMethod != m_sortMethod)
            return;
        if (uint32_t group = CtlFrameListGetItemFrameId(Page(), event->groupCode))
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, Value(event->expanded),
                         nullptr);
    }
    // Handles a notification that the frame list passed on from a group, so childCode is the group
    // code here.
    void OnGroup(const FrameNotifyMsg& group) {
        switch (group.notifyId) {
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION: {
            // The owner gets the address of this local, so it must copy the entry while it handles
            // the notification.
            GmCtlSkillListEntry entry = Selection();
            ShowOnCard(entry);
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION,
                        reinterpret_cast<uintptr_t>(&entry), 0);
            return;
        }
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE:
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, group.param1, group.param2);
            return;
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_CAN_DRAG:
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG, group.param1, group.param2);
            return;
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE:
            // Changes only the stored state. The group frame itself is updated in OnExpanded,
            // which also serves other lists showing the same context. A list without a valid
            // preference type stores nothing.
            if (m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES)
                SkillListContextToggle(m_agent, m_prefType, m_sortMethod, group.childCode);
            return;
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_TITLED:
            // The title is part of the sort order, so a group whose title has changed must be
            // placed again.
            CtlFrameListResortItem(Page(), group.childCode);
            return;
        case GM_CTL_SKILL_LIST_GROUP_NOTIFY_ACTIVATED: {
            // The entry comes from the group and must name a skill. The owner is told with the
            // same notification as for a selection and cannot tell the two apart.
            auto* entry = reinterpret_cast<GmCtlSkillListEntry*>(group.param1);
            ASSERTMSG(entry && entry->skill, "selection.skillId");
            ShowOnCard(*entry);
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, group.param1, 0);
            return;
        }
        default:
            return;
        }
    }
    void OnChild(const FrameNotifyMsg& msg) {
        switch (msg.childCode) {
        case GM_CTL_SKILL_LIST_GROUPS:
            // The frame list wraps the group's notification: param1 points to the inner message,
            // which has its own child code and id.
            if (msg.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && msg.param1)
                OnGroup(*reinterpret_cast<const FrameNotifyMsg*>(msg.param1));
            return;
        case GM_CTL_SKILL_LIST_SEALED_MENU:
            if (msg.notifyId == MENU_NOTIFY_BY_MODE[GM_CTL_SKILL_LIST_MENU_SEALED]) {
                // The settings are gathered from preferences, except for the last field, which is
                // the value just chosen in the menu.
                GmCtlSkillListDeckSettings settings = {PrefGetValue(PREF_VALUE_SEALED_SEED),
                                                       {},
                                                       PrefGetValue(PREF_VALUE_SEALED_COUNT),
                                                       uint32_t(msg.param1)};
                // The five flags are read by offset, so their preference ids must stay consecutive
                // from PREF_FLAG_SEALED_C0.
                for (uint32_t i = 0; i < 5; ++i)
                    settings.flags[i] = PrefGetFlag(PREF_FLAG_SEALED_C0 + i);
                FrameBroadcastMsg(GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS, &settings, nullptr);
            }
            return;
        case GM_CTL_SKILL_LIST_SORT_MENU:
            // The choice is only stored. The list changes when the preference's message arrives in
            // OnValuePref, so other lists registered for it follow as well.
            if (msg.notifyId == MENU_NOTIFY_BY_MODE[GM_CTL_SKILL_LIST_MENU_SORT])
                PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, uint32_t(msg.param1));
            return;
        case GM_CTL_SKILL_LIST_VIEW_MENU:
            if (msg.notifyId == MENU_NOTIFY_BY_MODE[GM_CTL_SKILL_LIST_MENU_VIEW])
                PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, uint32_t(msg.param1));
            return;
        case GM_CTL_SKILL_LIST_CARD:
            if (msg.notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE ||
                msg.notifyId == GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG)
                FrameNotify(m_frameId, msg.notifyId, msg.param1, msg.param2);
            return;
        default:
            return;
        }
    }
    // Places the frames from the outside in, each taking its share of the margins: first the row
    // with menus and caption, then the card, and last the groups in what is left.
    void LayOut(float w, float h) {
        FrameRectF margins = {0, 0, w, h};
        float tallest = 0;
        // The order matters, since each menu takes its place out of the margins that the next one
        // sees. The tallest one sets the height of the row.
        for (uint32_t code : {GM_CTL_SKILL_LIST_VIEW_MENU, GM_CTL_SKILL_LIST_SORT_MENU,
                              GM_CTL_SKILL_LIST_SEALED_MENU}) {
            if (uint32_t menu = Child(code)) {
                FrameMarginsParams placed = {};
                FramePlaceInMargins(menu, PLACE_MENU, &margins, &placed);
                tallest = std::max(tallest, placed.height);
            }
        }
        // This inset moves only the caption. The margins are reset right after it, because the
        // areas below use the full width again.
        FrameMarginsInset(4, SK_LIST_EDGE_UPPER, &margins);
        if (uint32_t caption = Child(GM_CTL_SKILL_LIST_CAPTION))
            FramePlaceInMargins(caption, PLACE_CAPTION, &margins, nullptr);
        margins = {0, 0, w, h};
        // Cuts the menu row off and leaves a gap of 2: menus 24 high take 26 in total.
        FrameMarginsInset(tallest + 2, SK_LIST_EDGE_UPPER, &margins);
        if (uint32_t card = Compact() ? 0 : Child(GM_CTL_SKILL_LIST_CARD)) {
            const FrameRectF before = margins;
            // Shown again on each layout, because an earlier, lower layout may have hidden it.
            FrameShow(card, 1);
            FrameMarginsParams fixed = {8, 0, GM_CTL_SKILL_LIST_CARD_HEIGHT, 0, 0, 0, 0};
            FramePlaceInMargins(card, PLACE_CARD, &margins, &fixed);
            FrameMarginsInset(3, SK_LIST_EDGE_LOWER, &margins);
            // The groups take precedence over the card. If too little height is left for them, the
            // card is hidden and its space is given back by restoring the margins saved before it
            // was placed.
            if (margins.y2 - margins.y1 < GM_CTL_SKILL_LIST_MIN_GROUPS_HEIGHT) {
                FrameShow(card, 0);
                margins = before;
            }
        }
        FramePlaceInMargins(Child(GM_CTL_SKILL_LIST_GROUPS), SK_LIST_PLACE_FILL, &margins, nullptr);
    }

    uint32_t m_agent = 0;
    // All bits are set, so until the owner sets a mask, each refresh source counts.
    uint32_t m_refreshMask = 0xFFFFFFFF;
    std::vector<GmCtlSkillListEntry> m_pending;
    uint32_t m_prefType = GM_CTL_SKILL_LIST_PREF_NONE;
    uint32_t m_sortMethod = GM_CTL_SKILL_LIST_SORT_NONE;
    // Starts one past the last valid mode, so the first SetViewMode never looks like a repeat and
    // always reaches the menu.
    uint32_t m_viewMode = SKILL_LIST_VIEW_MODES;

public:
    static std::unordered_map<uint32_t, const SkillList*> s_instances; // live lists by frame
};

std::unordered_map<uint32_t, const SkillList*> SkillList::s_instances;

} // namespace

uint32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillList>(hdr, arg, out);
}

// Can be asked about any frame id. The result 0 means either that the frame is no skill list or
// that its list has no agent.
uint32_t GmCtlSkillListGetAgent(uint32_t frameId) {
    const auto found = SkillList::s_instances.find(frameId);
    return found == SkillList::s_instances.end() ? 0 : found->second->Agent();
}

uint32_t GmCtlSkillListMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillListMenu>(hdr, arg, out);
}

// Builds on the icon toggle control and replaces its drawing and its size. The draw cases return 1
// to say that the element is done, and messages not finished here go on to FrameDefProc.
uint32_t GmCtlSkillListMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlIconToggleProc;
        break;
    case FRAME_MSG_CLASS_START:
        // The order of the three lists must match the members of MenuArt. The 36 icon images are
        // exactly what ICON_BASE and the two disabled images address.
        Art() = {
            UiCtlImageListLoad(19, 7, 18, {24, 24}, {64, 64}, GM_CTL_SKILL_LIST_ART_MENU_BACK, 3),
            UiCtlImageListLoad(19, 7, 18, {24, 24}, {256, 128}, GM_CTL_SKILL_LIST_ART_MENU_ICONS,
                               36),
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32},
                               GM_CTL_SKILL_LIST_ART_MENU_HIGHLIGHT, 1)};
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Art().back);
        HandleCloseIfOpen(Art().icons);
        HandleCloseIfOpen(Art().highlight);
        // Clears the handles after closing them, so that later drawing finds null and not a closed
        // list.
        Art() = {};
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Takes the parents into account, so an item inside a disabled menu is drawn disabled too.
        const bool enabled = FrameIsEnabledInHierarchy(hdr->frameId) != 0;
        switch (msg->element) {
        case UI_TOGGLE_ELEMENT_FACE_ON:
        case UI_TOGGLE_ELEMENT_FACE_OFF:
            // The back art holds three faces: 0 disabled, 1 off and 2 on.
            DrawImage(hdr->frameId, msg, Art().back,
                      !enabled ? 0 : (msg->element == UI_TOGGLE_ELEMENT_FACE_ON ? 2 : 1));
            return 1;
        case UI_TOGGLE_ELEMENT_HIGHLIGHT:
            DrawImage(hdr->frameId, msg, Art().highlight, 0);
            return 1;
        case UI_TOGGLE_ELEMENT_ICON_ON:
        case UI_TOGGLE_ELEMENT_ICON_OFF:
            DrawImage(hdr->frameId, msg, Art().icons,
                      GmCtlSkillListMenuIconImage(msg->element, msg->value, enabled));
            return 1;
        default:
            break;
        }
        break;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {GM_CTL_SKILL_LIST_MENU_FACE,
                                                              GM_CTL_SKILL_LIST_MENU_FACE};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The one place that maps a sort method to its grouping. The agent matters only for the profession
// sort; the other methods give the same result for any agent. An unknown sort method is fatal.
GmCtlSkillListGrouping GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent) {
    ASSERTMSG(skill && skill < SKILLS, "skillId < SKILLS");
    const ConstSkillRow& row = SkListRow(skill);
    switch (sortMethod) {
    case GM_CTL_SKILL_LIST_SORT_ATTRIBUTE:
        return ByAttribute(row);
    case GM_CTL_SKILL_LIST_SORT_CHAPTER:
        return ByChapter(row);
    case GM_CTL_SKILL_LIST_SORT_COST:
        return ByCost(row);
    case GM_CTL_SKILL_LIST_SORT_ELITE:
        return ByElite(row);
    case GM_CTL_SKILL_LIST_SORT_PROFESSION:
        return ByProfession(row, agent);
    case GM_CTL_SKILL_LIST_SORT_RECHARGE:
        return ByRecharge(row);
    case GM_CTL_SKILL_LIST_SORT_TYPE:
        return ByType(skill);
    case GM_CTL_SKILL_LIST_SORT_ACTIVATION:
        return ByActivation(row);
    default:
        FATAL("sortMethod < SKILL_LIST_SORT_METHODS");
        return {};
    }
}

// Each table is indexed by the stored value, and each item starts with its icon index, followed by
// two text ids. The order in which a menu lists the values is separate and comes from
// GmCtlSkillListMenuGetOrder. The two-valued modes take any nonzero value as 1, while the others
// stop the program on a value out of range.
GmCtlSkillListMenuItem GmCtlSkillListMenuGetItem(uint32_t mode, uint32_t value) {
    static constexpr GmCtlSkillListMenuItem RARITY[3] = {
        {0, 57738, 57739}, {1, 57740, 57741}, {2, 57742, 57743}};
    static constexpr GmCtlSkillListMenuItem ON_OFF[2] = {{4, 57749, 57750}, {3, 57747, 57748}};
    static constexpr GmCtlSkillListMenuItem SORT[8] = {
        {5, 901, 57811},   {6, 57812, 57813}, {7, 57814, 57815},  {2, 59867, 59868},
        {8, 57816, 57817}, {9, 57823, 57824}, {10, 57825, 57826}, {11, 57827, 57828}};
    static constexpr GmCtlSkillListMenuItem VIEW[3] = {
        {12, 57753, 57754}, {13, 57755, 57756}, {14, 57751, 57752}};
    static constexpr GmCtlSkillListMenuItem SEALED[2] = {{16, 89072, 89073}, {15, 89070, 89071}};
    switch (mode) {
    case GM_CTL_SKILL_LIST_MENU_RARITY:
        if (value >= 3)
            FATAL("No valid case for switch variable 'rarityFilter'");
        return RARITY[value];
    case GM_CTL_SKILL_LIST_MENU_ON_OFF:
        return ON_OFF[value ? 1 : 0];
    case GM_CTL_SKILL_LIST_MENU_SORT:
        ASSERTMSG(value < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
        return SORT[value];
    case GM_CTL_SKILL_LIST_MENU_VIEW:
        ASSERTMSG(value < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
        return VIEW[value];
    case GM_CTL_SKILL_LIST_MENU_SEALED:
        return SEALED[value ? 1 : 0];
    default:
        FATAL("No valid case for switch variable 'm_menuMode'");
        return {};
    }
}

// An enabled icon uses its pair in ICON_BASE: icon 4 switched on gives 7 + 1 = 8. Disabled icons
// have one image for each menu and not for each icon.
uint32_t GmCtlSkillListMenuIconImage(uint32_t drawKind, uint32_t icon, bool enabled) {
    if (enabled) {
        ASSERTMSG(icon < GM_CTL_SKILL_LIST_MENU_ICONS, "icon < SKILL_MENU_ICONS");
        return ICON_BASE[icon] + (drawKind == UI_TOGGLE_ELEMENT_ICON_ON ? 1 : 0);
    }
    // Icons 3 and 4 belong to the on/off menu and 0 to 2 to the rarity menu. No others have a
    // disabled image, so a button of another mode must not be drawn disabled.
    if (icon == 3 || icon == 4)
        return 6;
    if (icon <= 2)
        return 11;
    FATAL("No valid case for switch variable 'skillMenuIconIndex'");
    return 0;
}

// Writes the values in the order in which the menu shows them and returns their count. The view
// mode gives 2, 1, 0 and a count of 3. An unknown mode returns 0 and leaves the buffer untouched.
uint32_t GmCtlSkillListMenuGetOrder(uint32_t mode, uint32_t values[8]) {
    static constexpr uint32_t RARITY[] = {2, 1, 0}, ON_OFF[] = {0, 1},
                              SORT[] = {0, 4, 6, 2, 7, 5, 3, 1}, VIEW[] = {2, 1, 0},
                              SEALED[] = {1, 0};
    // Takes the array by reference, so its length comes from its type and the count cannot drift
    // from the table.
    const auto copy = [&](const auto& order) {
        std::copy(std::begin(order), std::end(order), values);
        return uint32_t(std::size(order));
    };
    switch (mode) {
    case GM_CTL_SKILL_LIST_MENU_RARITY:
        return copy(RARITY);
    case GM_CTL_SKILL_LIST_MENU_ON_OFF:
        return copy(ON_OFF);
    case GM_CTL_SKILL_LIST_MENU_SORT:
        return copy(SORT);
    case GM_CTL_SKILL_LIST_MENU_VIEW:
        return copy(VIEW);
    case GM_CTL_SKILL_LIST_MENU_SEALED:
        return copy(SEALED);
    default:
        return 0;
    }
}

// Compares by key, then title, then group code, and returns 1 if the first belongs after the
// second, otherwise 0 and never a negative number. The code as last step gives a fixed order to
// groups that share key and title, as the profession groups with key 3 do.
int GmCtlSkillListCompareGroups(uint32_t groupA, uint32_t groupB) {
    const int32_t keyA = SkListGroupKey(groupA), keyB = SkListGroupKey(groupB);
    if (keyA != keyB)
        return keyA > keyB;
    const int order = StrCmp(GroupTitle(groupA).c_str(), GroupTitle(groupB).c_str());
    return order ? order > 0 : FrameGetChildCode(groupA) > FrameGetChildCode(groupB);
}

// Copies (and names not decoded yet) keep their adding order: the frame list puts an item
// that ties with the first one before it.
int GmCtlSkillListCompareEntries(uint32_t entryA, uint32_t entryB) {
    // Both names are temporaries, which live until the end of this statement, so the pointers
    // handed to StrCmp stay good for the comparison.
    const int order = StrCmp(EntryName(entryA).c_str(), EntryName(entryB).c_str());
    return order ? order > 0 : FrameGetChildCode(entryA) > FrameGetChildCode(entryB);
}

// Reads the entries of a list from outside, given its frame id. A zero id, or a frame without the
// view or its page, yields an empty vector and no error. The order is that of the groups on the
// page, and within a group that in which the group reports them.
std::vector<GmCtlSkillListEntry> GmCtlSkillListGetEntries(uint32_t list) {
    std::vector<GmCtlSkillListEntry> entries;
    const uint32_t view = list ? FrameGetChild(list, GM_CTL_SKILL_LIST_GROUPS) : 0;
    const uint32_t page = view ? CtlViewGetPage(view) : 0;
    if (!page)
        return entries;
    for (uint32_t group = FrameGetRelation(page, FRAME_REL_FIRST_CHILD, 0); group;
         group = FrameGetRelation(page, FRAME_REL_NEXT, group))
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
    return entries;
}
