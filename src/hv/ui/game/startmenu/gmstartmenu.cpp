/*
 * Answers what the start menu may offer at the moment and keeps the shortcut icons the player
 * makes from it. Each answer starts from the item's row in one constant table, whose flag word is
 * split into "shown" and "enabled" tests that are put to the mission state afresh on every call.
 * The icon functions carry a position between a child frame and the item's window preference:
 * placing an icon anchors the frame and stores the result, creating one rebuilds the frame from
 * the record, and removing one marks the record as having none. The only state held here is the
 * forced answer for tests.
 */
#include "hv/ui/game/startmenu/gmstartmenu.h"

#include <cmath>
#include <iterator>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/startmenu/gmstartmenuicon.h"

namespace {

// One row per item, indexed by the item number, so the order of the table must follow
// GmStartMenuItem.
struct ItemRow {
    uint32_t command; // the engine key command of its hot key
    uint32_t flags;
    uint32_t label;
    // Items 10 and 11 share a preference, as do 13 and 14, so storing or removing the icon of one
    // changes the record of the other too.
    unsigned pref;
};

// clang-format off
constexpr ItemRow s_items[START_MENU_ITEMS] = {
    {184, 0x48,   843,   35}, {138, 0x48,   844,   36}, {143, 0x40,   35893, 37},
    {135, 0,      846,   38}, {185, 0,      847,   39}, {186, 0,      848,   40},
    {228, 0,      69098, 41}, {139, 0x48,   849,   42}, {140, 0,      850,   43},
    {182, 0x4,    851,   44}, {194, 0x480,  852,   45}, {194, 0x100,  853,   45},
    {141, 0,      854,   46}, {191, 0x10,   855,   47}, {191, 0x1200, 47732, 47},
    {142, 0x40,   856,   49}, {189, 0x2000, 1151,  50},
};
// clang-format on

constexpr uint32_t SEPARATOR = START_MENU_ITEMS;
// Each of the 17 items stands here once, with three separators, which makes the 20 entries.
constexpr uint32_t s_menuOrder[GM_START_MENU_POPUP_ENTRIES] = {
    3, 12, 6, SEPARATOR, 16, 13, 14, 5, 4, SEPARATOR, 10, 11, 9, 8, SEPARATOR, 15, 2, 0, 7, 1};

// Splits the flag word in two. A "shown" flag left out of this mask would be tested as an
// "enabled" one.
constexpr uint32_t SHOWN_FLAGS = START_MENU_SHOWN_PRIVILEGED | START_MENU_SHOWN_PRIVILEGED_OR_GM |
                                 START_MENU_SHOWN_GAME | START_MENU_SHOWN_OUTPOST |
                                 START_MENU_SHOWN_OBSERVER | START_MENU_SHOWN_NOT_OBSERVER;

constexpr uint32_t TEXT_CHAPTER_FIVE_DECK = 78943;
constexpr uint32_t MISSION_FLAG_GAME_RULES = 0x40000;
constexpr uint32_t MISSION_FLAG_NO_FORMING = 0x80000;

bool s_forced = false;
uint32_t s_forcedMask = 0;

bool StartMenuIsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

bool GameMapWithRules() {
    return StartMenuIsGameMap() && (MissionCliGetMissionFlags() & MISSION_FLAG_GAME_RULES);
}

// The first series of the score table with data must come after series 0.
bool ScoresHoldData() {
    uint32_t iterator = 0;
    return CharCliScoreEnumSeries(&iterator) > 0;
}

// Tests a single flag bit. Some "shown" and "enabled" flags share a condition and differ only in
// which question they answer. A bit without a case counts as held, so it never blocks an item.
bool Holds(uint32_t flag) {
    switch (flag) {
    case START_MENU_SHOWN_PRIVILEGED:
        return MissionCliIsPrivileged();
    case START_MENU_SHOWN_PRIVILEGED_OR_GM:
        return MissionCliIsPrivileged() || MissionCliIsGameMaster();
    case START_MENU_SHOWN_GAME:
        return StartMenuIsGameMap();
    case START_MENU_SHOWN_OUTPOST:
    case START_MENU_ENABLED_OUTPOST:
        return MissionCliGetMap() == MISSION_MAP_OUTPOST;
    case START_MENU_SHOWN_OBSERVER:
        return MissionCliIsObserver();
    case START_MENU_SHOWN_NOT_OBSERVER:
    case START_MENU_ENABLED_NOT_OBSERVER:
        return !MissionCliIsObserver();
    case START_MENU_ENABLED_GAME_FLAG:
        return GameMapWithRules();
    case START_MENU_ENABLED_NOT_TYPE_4:
        return MissionCliGetMissionType() != MISSION_TYPE_GUILD_HALL;
    case START_MENU_ENABLED_FORMING:
        return !(MissionCliGetMissionFlags() & MISSION_FLAG_NO_FORMING);
    case START_MENU_ENABLED_SCORES:
        // The scores can be used outside such a game as long as the table still holds data.
        return GameMapWithRules() || ScoresHoldData();
    case START_MENU_ENABLED_NOT_CHAPTER_FIVE_GAME:
        return !(StartMenuIsGameMap() && MissionCliIsChapterFive());
    default:
        return true;
    }
}

bool AllHold(uint32_t flags) {
    // Tested bits are cleared, so the loop ends after the highest one set, and no flags at all
    // means true. For 0x48 it tests 0x8, then 0x40.
    for (uint32_t bit = 1; flags; bit <<= 1) {
        if (!(flags & bit))
            continue;
        flags &= ~bit;
        if (!Holds(bit))
            return false;
    }
    return true;
}

const ItemRow& StartMenuRow(uint32_t item) {
    ASSERTMSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return s_items[item];
}

// The nearer of two edges wins over the first; the centre only when nearer still. 0 none.
uint32_t Anchor(float pos, float size, float parent, uint32_t low, uint32_t high) {
    // With size 20 in a parent of 100, position 80 lies 80 from the low edge and 0 from the high
    // one, so high wins. At position 40 both edges are 40 away and the centre 0, so the result is
    // 0. On a tie the low edge stays, as the comparisons are strict.
    const float toLow = std::fabs(pos);
    const float toHigh = std::fabs(pos + size - parent);
    const float toCentre = std::fabs(pos + size / 2 - parent / 2);
    uint32_t anchor = low;
    float best = toLow;
    if (toHigh < best) {
        anchor = high;
        best = toHigh;
    }
    return toCentre < best ? 0 : anchor;
}

// The item's shortcut icon in place of any child with that code; 0 when it did not live.
uint32_t MakeIcon(uint32_t item, uint32_t parent, uint32_t childCode) {
    if (const uint32_t old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    const uint32_t icon = FrameCreate(parent, 0, childCode, GmStartMenuIconProc, item, nullptr);
    return icon && FrameIsValid(icon) ? icon : 0;
}

} // namespace

// Item 14 has flags 0x1200: 0x200, the outpost test, is asked here, and 0x1000 is left to
// GmStartMenuIsItemEnabled.
uint32_t GmStartMenuIsItemShown(uint32_t item) {
    return AllHold(StartMenuRow(item).flags & SHOWN_FLAGS) ? 1 : 0;
}

uint32_t GmStartMenuIsItemEnabled(uint32_t item) {
    return AllHold(StartMenuRow(item).flags & ~SHOWN_FLAGS) ? 1 : 0;
}

uint32_t GmStartMenuIsItemAvailable(uint32_t item) {
    // The forced answer comes before any row is looked up, so an item out of range gives 0 here
    // instead of an assertion. The range check also keeps the shift below 32.
    if (s_forced)
        return item < START_MENU_ITEMS && (s_forcedMask >> item & 1) ? 1 : 0;
    if (!GmStartMenuIsItemShown(item) || !GmStartMenuIsItemEnabled(item))
        return 0;
    // The flags have no test for an own party, so this condition is checked apart. The shown and
    // enabled answers do not include it.
    if (item == START_MENU_ITEM_PARTY_SEARCH && !PartyCliGetOwnPartyId())
        return 0;
    return 1;
}

const char16_t* GmStartMenuGetItemText(uint32_t item) {
    const ItemRow& row = StartMenuRow(item);
    if (item == START_MENU_ITEM_DECK_BUILDER && MissionCliIsChapterFive())
        return TextEncode(TEXT_CHAPTER_FIVE_DECK);
    return TextEncode(row.label);
}

uint32_t GmStartMenuGetItemFlags(uint32_t item) {
    return StartMenuRow(item).flags;
}

// Either pointer may be null when the caller does not want that value.
void GmStartMenuGetItemKey(uint32_t item, uint32_t* command, uint32_t* osKey) {
    const ItemRow& row = StartMenuRow(item);
    if (command)
        *command = row.command;
    uint32_t from = 0, key = CONST_KEYS;
    // A failed search gives CONST_KEYS, whatever it may have left in key.
    if (!FrameKeyRemapFind(row.command, &from, &key))
        key = CONST_KEYS;
    if (osKey)
        *osKey = key;
}

uint32_t GmStartMenuFindItemByKey(uint32_t command, uint32_t* index) {
    ASSERT(index);
    // The caller's index is the number of matches to skip, and it grows by one with each item
    // found. For command 191, starting at 0, the calls give item 13, then 14, then 17 for none,
    // with the index left at 2.
    uint32_t seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (s_items[item].command != command)
            continue;
        if (seen++ < *index)
            continue;
        ++*index;
        return item;
    }
    return START_MENU_ITEMS;
}

unsigned GmStartMenuGetItemPref(uint32_t item) {
    ASSERTMSG(item < START_MENU_ITEMS, "No valid case for switch variable 'item'");
    return s_items[item].pref;
}

uint32_t GmStartMenuPopupEntry(uint32_t position) {
    // A position past the end gives a separator, not an assertion.
    return position < GM_START_MENU_POPUP_ENTRIES ? s_menuOrder[position] : SEPARATOR;
}

uint32_t GmStartMenuHasIcon(uint32_t item) {
    const unsigned pref = GmStartMenuGetItemPref(item);
    PrefWindow record = {};
    PrefGetWindow(pref, &record);
    // Only this bit decides, so a record without any flags counts as having an icon.
    return record.flags & START_MENU_ICON_NONE ? 0 : 1;
}

void GmStartMenuCreateIcon(uint32_t item, uint32_t parent, uint32_t childCode) {
    const unsigned pref = GmStartMenuGetItemPref(item);
    const uint32_t icon = MakeIcon(item, parent, childCode);
    if (!icon)
        return;
    PrefWindow record = {};
    PrefGetWindow(pref, &record);
    // The record keeps the four values in the order a, d, c, b, as GmStartMenuPlaceIcon writes
    // them. The two functions must change together.
    FramePlacement placement = {0, record.place[0], record.place[3], record.place[2],
                                record.place[1]};
    if (record.flags & START_MENU_ICON_NONE)
        placement.flags |= FRAME_PLACE_FORM;
    if (record.flags & START_MENU_ICON_LEFT)
        placement.flags |= FRAME_PLACE_LEFT;
    if (record.flags & START_MENU_ICON_TOP)
        placement.flags |= FRAME_PLACE_UPPER;
    if (record.flags & START_MENU_ICON_RIGHT)
        placement.flags |= FRAME_PLACE_RIGHT;
    if (record.flags & START_MENU_ICON_BOTTOM)
        placement.flags |= FRAME_PLACE_LOWER;
    FrameSetPlacement(icon, &placement);
}

void GmStartMenuPlaceIcon(uint32_t item, uint32_t parent, uint32_t childCode, FramePoint point) {
    const unsigned pref = GmStartMenuGetItemPref(item);
    const uint32_t icon = MakeIcon(item, parent, childCode);
    if (!icon)
        return;
    const FramePoint size = FrameMeasure(icon, {0, 0});
    FramePoint parentSize = {0, 0};
    FrameGetRect(parent, nullptr, &parentSize, nullptr, nullptr);
    // The low side is the left edge here and the lower edge below, since y grows upwards.
    const uint32_t horizontal =
        Anchor(point.x, size.x, parentSize.x, FRAME_PLACE_LEFT, FRAME_PLACE_RIGHT);
    const uint32_t vertical =
        Anchor(point.y, size.y, parentSize.y, FRAME_PLACE_LOWER, FRAME_PLACE_UPPER);
    FrameSetAnchoredRect(icon, point, size, horizontal | vertical);
    FramePlacement placement = {};
    // The placement is read back after anchoring, because the record holds the frame's anchored
    // values and not the point given.
    FrameGetPlacement(icon, &placement);
    PrefWindow record = {START_MENU_ICON_STORED,
                         {placement.a, placement.d, placement.c, placement.b}};
    // An axis anchored to the centre matches neither side, so it sets no flag.
    if (horizontal == FRAME_PLACE_LEFT)
        record.flags |= START_MENU_ICON_LEFT;
    if (horizontal == FRAME_PLACE_RIGHT)
        record.flags |= START_MENU_ICON_RIGHT;
    if (vertical == FRAME_PLACE_LOWER)
        record.flags |= START_MENU_ICON_BOTTOM;
    if (vertical == FRAME_PLACE_UPPER)
        record.flags |= START_MENU_ICON_TOP;
    PrefSetWindow(pref, record);
}

void GmStartMenuRemoveIcon(uint32_t item, uint32_t parent, uint32_t childCode) {
    const unsigned pref = GmStartMenuGetItemPref(item);
    if (const uint32_t icon = FrameGetChild(parent, childCode))
        FrameDestroy(icon);
    // The record is written even when no icon frame exists, so GmStartMenuHasIcon answers 0 from
    // then on.
    PrefSetWindow(pref, {START_MENU_ICON_STORED | START_MENU_ICON_NONE, {0, 0, 0, 0}});
}

// This changes GmStartMenuIsItemAvailable alone. Without force the mask is kept but not used.
void GmStartMenuForceAvailableForTest(bool force, uint32_t mask) {
    s_forced = force;
    s_forcedMask = mask;
}
