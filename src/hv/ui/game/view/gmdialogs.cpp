/*
 * Creates, toggles, closes and places the game view's floating dialogs, driven by one table row
 * per dialog. A dialog's number is its row in the table and, offset by a base, its child code
 * under the view, so whether it is open is read from the child frames and kept nowhere else.
 * Opening and closing go through one function, which also writes the saved open state that decides
 * what is reopened later. Start-menu commands and the dialogs' notifications end in the same calls
 * or are passed on to the party window, the compass, the chat or the inventory.
 */
#include "hv/ui/game/view/gmdialogs.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/commander/gmpetcommander.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/dialog/gmfriendslist.h"
#include "hv/ui/game/dialog/gmnpc.h"
#include "hv/ui/game/dialog/gmselectmission.h"
#include "hv/ui/game/dialog/gmvote.h"
#include "hv/ui/game/doll/gmdye.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/doll/gmmercenaryroster.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invaux.h"
#include "hv/ui/game/inventory/invequipment.h"
#include "hv/ui/game/inventory/invsalvage.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/notice/gmannouncement.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"
#include "hv/ui/game/quest/questapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/skill/gmdeckbuilder.h"
#include "hv/ui/game/skill/gmskcapture.h"
#include "hv/ui/game/skill/gmskplace.h"
#include "hv/ui/game/skill/gmsktome.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/trade/gmtrade.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "hv/ui/uigame.h"

namespace {

// Table values for "has none". NO_ITEM and NO_PREF are the counts of their kinds, one past the
// last valid index, so a test such as windowPref < NO_PREF accepts exactly the real ones.
constexpr uint32_t NO_TITLE = TEXT_STRING_NONE;
constexpr uint32_t NO_KEY = CONST_KEY_TERM;
constexpr uint32_t NO_ITEM = START_MENU_ITEMS;
constexpr uint32_t NO_PREF = PREF_WINDOWS;

// The start menu's confirmation box (child 87): text 830 with the buttons "Yes" and "No".
constexpr uint32_t BOX_STYLE = FRAME_STYLE_POPUP | DLG_MSG_STYLE_BTN_THIRD | DLG_MSG_STYLE_BTN_YES;
constexpr uint32_t BOX_TEXT = 830;
constexpr uint32_t BOX_YES_TEXT = 25;
constexpr uint32_t BOX_NO_TEXT = 26;

// Forms are applied to the view, not to a single dialog: the first after each dialog is created,
// the second when a trade brings up the inventory.
constexpr const char16_t* FORM_DIALOG = u"GmView-Dialog";
constexpr const char16_t* FORM_TRADE = u"GmView-Trade";

// Indexed by the caller's template dialog number, so the order here is part of the interface: 0
// gives the equipment code dialog, 4 the manage dialog.
constexpr uint32_t s_templateToDialogMap[GM_TEMPLATE_DIALOGS] = {
    DLG_TEMPLATES_CODE_EQUIP, DLG_TEMPLATES_CODE_SKILL, DLG_TEMPLATES_LOAD_EQUIP,
    DLG_TEMPLATES_LOAD_SKILL, DLG_TEMPLATES_MANAGE,     DLG_TEMPLATES_SAVE_EQUIP,
    DLG_TEMPLATES_SAVE_SKILL};

// What each start-menu item toggles; the others act below.
constexpr uint32_t ITEM_NO_DIALOG = GM_DIALOG_COUNT;
// Indexed by start-menu item, and the inverse of the table's start item column: entry 1 is the
// attributes dialog, whose row names item 1. Every entry must be written out, because a left-out
// one would be zero, which is the first dialog and not ITEM_NO_DIALOG.
constexpr uint32_t s_itemDialogs[START_MENU_ITEMS] = {
    DLG_INV_AGGREGATE,  DLG_ATTRIBUTES, DLG_DECK_BUILDER, ITEM_NO_DIALOG, DLG_FRIENDS,
    DLG_GUILD,          DLG_HELP_GUIDE, DLG_INVENTORY,    ITEM_NO_DIALOG, DLG_MAP_WINDOW,
    DLG_OBSERVE_SELECT, ITEM_NO_DIALOG, ITEM_NO_DIALOG,   ITEM_NO_DIALOG, DLG_PARTY_SEARCH,
    DLG_QUEST,          DLG_SCORE_CHART};

// The items whose entry above is ITEM_NO_DIALOG. A new item without a dialog needs a value here
// and a case in GmViewStartMenuCommand, otherwise choosing it does nothing.
enum StartMenuItem : uint32_t {
    ITEM_QUIT = 3,
    ITEM_WORLD_MAP = 8,
    ITEM_CONFIRM_BOX = 11,
    ITEM_OPTIONS = 12,
    ITEM_PARTY_WINDOW = 13,
};

// Dialog numbers, table rows and child codes run in step. SavedPref undoes this sum, so a change
// here must be made there too.
uint32_t DialogCode(uint32_t dialog) {
    return GM_CONTROL_DIALOG_FIRST + dialog;
}

// Zero means the dialog is not open; the callers use this as their test for it.
uint32_t DialogFrame(uint32_t frame, uint32_t dialog) {
    return FrameGetChild(frame, DialogCode(dialog));
}

// Title and hot-key label; a command whose key was unbound loses its old label.
void SetLabels(uint32_t dialogFrame, const GmFloatingDialogDef& row, bool refresh) {
    // Rows without a title of their own are left alone, so a refresh does not wipe a title set
    // elsewhere.
    if (row.title != NO_TITLE)
        FrameSetTitle(dialogFrame, TextEncode(row.title));
    if (row.command == NO_KEY)
        return;
    // The label names the key now mapped to the command, not a fixed one. A new dialog has no old
    // label to clear, so the empty label is set only on a refresh.
    uint32_t from = 0;
    uint32_t key = 0;
    if (FrameKeyRemapFind(row.command, &from, &key))
        FrameSetHotkey(dialogFrame, ConstKeyEncodeName(key));
    else if (refresh)
        FrameSetHotkey(dialogFrame, u"");
}

} // namespace

// Builds the frame in a fixed order: create, hide if needed, add the dialog class, label, apply
// the form, then place. Returns 0 if the frame could not be made or did not survive a step. It
// does not look for a dialog already open under the same code; GmViewOpenDialog deals with that
// first.
uint32_t GmViewCreateDialogFrame(uint32_t frame, uint32_t dialog, uintptr_t parameter) {
    ASSERTMSG(dialog < GM_DIALOG_COUNT, "dialog < GM_DIALOG_COUNT");
    const GmFloatingDialogDef& row = s_floatingDialogs[dialog];
    const uint32_t code = DialogCode(dialog);
    const uint32_t dialogFrame = FrameCreate(frame, row.style, code, row.proc, parameter, row.name);
    // Creating the frame, adding a class and applying a form can run the dialog's own code, which
    // may destroy it, so the frame is checked again after each of them before it is used further.
    if (!dialogFrame || !FrameIsValid(dialogFrame))
        return 0;
    // The code indexes the view's hidden bits just below, so it has to be within the directly
    // mapped controls.
    ASSERTMSG(code < GM_CONTROL_DIRECTLY_MAPPED_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    // A dialog opened during a cinematic or under the full-screen map waits hidden.
    if (GmViewGetState().hiddenBits[code])
        FrameShow(dialogFrame, 0);
    FrameAddClass(dialogFrame, UiCtlDlgProc, row.dialogFlags);
    if (!FrameIsValid(dialogFrame))
        return 0;
    // Labels are set on a frame known to be valid; no refresh is asked for, as nothing has been
    // labelled yet.
    SetLabels(dialogFrame, row, false);
    FrameApplyForm(frame, FORM_DIALOG);
    if (!FrameIsValid(dialogFrame))
        return 0;
    // Placement comes last so that the user's saved position overrides the form's. The dialog
    // flags say which dimensions of the saved size count.
    if (row.windowPref < NO_PREF)
        GmViewPlaceFromPref(dialogFrame, row.dialogFlags & UI_DLG_SIZE_WIDTH,
                            row.dialogFlags & UI_DLG_SIZE_HEIGHT, row.windowPref);
    return dialogFrame;
}

namespace {

// Only a dialog that saves its open state and was left open qualifies. One with a start-menu item
// also needs that item to be available now; one without needs the reopen flag in its row. The save
// flag is tested first, so the preference is not read for rows that save nothing.
bool Reopens(const GmFloatingDialogDef& row) {
    if (!(row.flags & GM_DIALOG_SAVE_OPEN) || !PrefGetWindowVisible(row.windowPref))
        return false;
    if (row.startItem == NO_ITEM)
        return row.flags & GM_DIALOG_REOPEN;
    return GmStartMenuIsItemAvailable(row.startItem);
}

// Turns a child code of the view into the preference that stores its placement, or NO_PREF for
// children whose placement is not kept.
uint32_t SavedPref(uint32_t code) {
    // This must come before the range test: the vendor is an ordinary dialog by code, but its row
    // holds NO_PREF, which the lookup below would return.
    if (code == DialogCode(DLG_VENDOR))
        return GM_PREF_WINDOW_VENDOR;
    if (code == GM_CONTROL_PARTY_MAIN)
        return GM_PREF_WINDOW_PARTY_MAIN;
    // The range test guards the index. For example, GM_CONTROL_DIALOG_FIRST + 8 gives row 8, the
    // attributes dialog, and so preference 54.
    if (code >= GM_CONTROL_DIALOG_FIRST && code <= GM_CONTROL_DIALOG_LAST)
        return s_floatingDialogs[code - GM_CONTROL_DIALOG_FIRST].windowPref;
    return NO_PREF;
}

// A missing child, or one on its way out, is skipped silently, so callers need not check whether
// the receiver is open. No reply is passed back.
void SendToChild(uint32_t frame, uint32_t code, uint32_t msgId, const void* arg) {
    const uint32_t child = FrameGetChild(frame, code);
    if (child && !FrameIsDestroying(child))
        FrameSendMsg(child, msgId, arg, nullptr);
}

// At most one box exists: asking again brings the open one forward instead of stacking a second
// under the same child code.
void OpenConfirmBox(uint32_t frame) {
    if (const uint32_t box = FrameGetChild(frame, GM_CONTROL_LEAVE_BOX)) {
        FrameActivate(box);
        return;
    }
    // The box is handed the address of this local pointer, which is gone once the function
    // returns, so the box has to take the text while it is being created.
    const char16_t* body = TextEncode(BOX_TEXT);
    const uint32_t box = FrameCreate(frame, BOX_STYLE, GM_CONTROL_LEAVE_BOX, UiCtlMsgDlgProc,
                                     reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!box || !FrameIsValid(box))
        return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(BOX_YES_TEXT), nullptr);
    // Setting the first label sends a message to the box, so its validity is checked again before
    // the second.
    if (FrameIsValid(box))
        FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(BOX_NO_TEXT), nullptr);
}

// Returns whether the notification was recognised, not whether anything changed. Using the bar
// closes the aggregate dialog, and the keep-bag question is answered with 1 while that dialog is
// open and 0 otherwise.
bool OnInventoryNotify(uint32_t frame, uint32_t notification, void* out) {
    switch (notification) {
    case INV_NOTIFY_BAR_USED:
        GmViewOpenDialog(frame, DLG_INV_AGGREGATE, false, 0);
        return true;
    case INV_NOTIFY_KEEP_BAG:
        // The answer is optional: with no place to write it, the notification still counts as
        // handled.
        if (out)
            *static_cast<uint32_t*>(out) = DialogFrame(frame, DLG_INV_AGGREGATE) ? 1 : 0;
        return true;
    case INV_NOTIFY_EQUIP_SETS:
        GmViewToggleDialog(frame, DLG_INV_EQUIP_SET, 0);
        return true;
    case INV_NOTIFY_PVP_ITEMS:
        // Outside the outpost, or without alternate access, the request is swallowed: it returns
        // true but opens nothing.
        if (CharCliControlledHasAltAccess() && MissionCliGetMap() == MISSION_MAP_OUTPOST)
            GmViewToggleDialog(frame, DLG_PVP_ITEM_CREATE, 0);
        return true;
    default:
        return false;
    }
}

// Keeps the trade button in step with the trade dialog: hidden when the trade shows the inventory,
// and reconsidered when the dialog goes away.
bool OnTradeNotify(uint32_t frame, uint32_t notification) {
    switch (notification) {
    case FRAME_NOTIFY_DESTROYING:
        // The target may have changed during the trade, so the button returns only if the current
        // target is another player.
        GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, GmViewIsOtherPlayer(AvGetTarget()),
                          GM_SHOW_STATE);
        return true;
    case GM_TRADE_NOTIFY_CLOSED:
        GmViewGetState().lastTradeCloseMs = TimeGetMs();
        return true;
    case GM_TRADE_NOTIFY_SHOW_INVENTORY:
        // The inventory is opened first because creating it applies the general dialog form; the
        // trade form has to follow to have the last word. An inventory already open is only
        // activated.
        GmViewOpenDialog(frame, DLG_INVENTORY, true, 0);
        FrameApplyForm(frame, FORM_TRADE);
        GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, false, GM_SHOW_STATE);
        return true;
    default:
        return false;
    }
}

// Relays the outcome to the party window. Destruction of the dialog, however it came about,
// reports that selecting is over by sending a zero.
bool OnSelectMissionNotify(uint32_t frame, uint32_t notification, const void* data) {
    if (notification == FRAME_NOTIFY_DESTROYING) {
        const uint32_t selecting = 0;
        SendToChild(frame, GM_CONTROL_PARTY_MAIN, GM_PARTY_MSG_MISSION_SELECTING, &selecting);
        return true;
    }
    // A choice without data is left unhandled, so the party window is never sent a null mission.
    if (notification == GM_SELECT_MISSION_NOTIFY_CHOSEN && data) {
        SendToChild(frame, GM_CONTROL_PARTY_MAIN, GM_PARTY_MSG_MISSION_CHOSEN, data);
        return true;
    }
    return false;
}

} // namespace

// clang-format off
const GmFloatingDialogDef s_floatingDialogs[GM_DIALOG_COUNT] = {
    {GmAgentCommanderProc,  u"AgentCommander0",    0x63, 0x20, 0x1,  NO_TITLE, 220,    NO_ITEM, 51},
    {GmAgentCommanderProc,  u"AgentCommander1",    0x63, 0x20, 0x1,  NO_TITLE, 221,    NO_ITEM, 52},
    {GmAgentCommanderProc,  u"AgentCommander2",    0x63, 0x20, 0x1,  NO_TITLE, 222,    NO_ITEM, 53},
    {GmAgentCommanderProc,  u"AgentCommander3",    0x63, 0x20, 0x1,  NO_TITLE, 294,    NO_ITEM, 94},
    {GmAgentCommanderProc,  u"AgentCommander4",    0x63, 0x20, 0x1,  NO_TITLE, 295,    NO_ITEM, 95},
    {GmAgentCommanderProc,  u"AgentCommander5",    0x63, 0x20, 0x1,  NO_TITLE, 296,    NO_ITEM, 96},
    {GmAgentCommanderProc,  u"AgentCommander6",    0x63, 0x20, 0x1,  NO_TITLE, 297,    NO_ITEM, 97},
    {AnnouncementProc,      u"Announcement",       0x59, 0x20, 0x0,  823,      NO_KEY, NO_ITEM, NO_PREF},
    {Attributes,            u"Attributes",         0x59, 0x20, 0x1,  706,      138,    1,       54},
    {AutoTourn,             u"AutoTourn",          0x59, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, 55},
    {DeckBuilderProc,       u"DeckBuilder",        0x59, 0x20, 0x1,  NO_TITLE, 143,    2,       56},
    {GmDyeProc,             u"Dye",                0x59, 0x20, 0x0,  56399,    NO_KEY, NO_ITEM, 57},
    {FeatBoard,             u"FeatBoard",          0x59, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {FriendsProc,           u"Friends",            0x59, 0x20, 0x1,  1343,     185,    4,       58},
    {Guild,                 u"Guild",              0x59, 0x20, 0x1,  1344,     186,    5,       59},
    {GmHairStyleProc,       u"HairStyle",          0x41, 0x20, 0x0,  84433,    NO_KEY, NO_ITEM, 60},
    {HelpGuideProc,         u"HelpGuide",          0x59, 0x20, 0x1,  69097,    228,    6,       61},
    {InventoryProc,         u"Inventory",          0x41, 0x20, 0x1,  NO_TITLE, 139,    7,       62},
    {InvAccountProc,        u"InvAccount",         0x41, 0x20, 0x0,  795,      NO_KEY, NO_ITEM, 63},
    {InvAggregateProc,      u"InvAggregate",       0x59, 0x20, 0x1,  843,      184,    0,       64},
    {InvAuxiliaryProc,      u"InvAuxiliary",       0x41, 0x0,  0x20, 802,      NO_KEY, NO_ITEM, 65},
    {InvEquipSetProc,       u"InvEquipSet",        0x41, 0x20, 0x0,  1161,     NO_KEY, NO_ITEM, NO_PREF},
    {InvUpgradeProc,        u"InvUpgrade",         0x41, 0x30, 0x0,  39909,    NO_KEY, NO_ITEM, 91},
    {MapWindow,             u"MapWindow",          0x59, 0x20, 0x1,  NO_TITLE, 182,    9,       66},
    {GmMercenaryRosterProc, u"MercenaryRoster",    0x41, 0x20, 0x0,  93655,    NO_KEY, NO_ITEM, NO_PREF},
    {GmNpcDialogProc,       u"NPCInteract",        0x1,  0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {ObserveSelect,         u"ObserveSelect",      0x59, 0x20, 0x1,  827,      194,    10,      68},
    {PartyBattle,           u"PartyBattle",        0x59, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, 71},
    {PartyMinions,          u"PartyMinions",       0x59, 0x20, 0x3,  88052,    253,    NO_ITEM, 93},
    {PartySearch,           u"PartySearch",        0x59, 0x20, 0x1,  52266,    191,    14,      73},
    {GmPetCommanderProc,    u"PetCommanderPlayer", 0x63, 0x20, 0x0,  NO_TITLE, 223,    NO_ITEM, 74},
    {GmPetCommanderProc,    u"PetCommanderHero0",  0x63, 0x20, 0x0,  NO_TITLE, 224,    NO_ITEM, 75},
    {GmPetCommanderProc,    u"PetCommanderHero1",  0x63, 0x20, 0x0,  NO_TITLE, 225,    NO_ITEM, 76},
    {GmPetCommanderProc,    u"PetCommanderHero2",  0x63, 0x20, 0x0,  NO_TITLE, 226,    NO_ITEM, 77},
    {GmPetCommanderProc,    u"PetCommanderHero3",  0x63, 0x20, 0x0,  NO_TITLE, 254,    NO_ITEM, 98},
    {GmPetCommanderProc,    u"PetCommanderHero4",  0x63, 0x20, 0x0,  NO_TITLE, 255,    NO_ITEM, 99},
    {GmPetCommanderProc,    u"PetCommanderHero5",  0x63, 0x20, 0x0,  NO_TITLE, 256,    NO_ITEM, 100},
    {GmPetCommanderProc,    u"PetCommanderHero6",  0x63, 0x20, 0x0,  NO_TITLE, 257,    NO_ITEM, 101},
    {PvpItemCreate,         u"PvpItemCreate",      0x59, 0x20, 0x0,  50515,    218,    NO_ITEM, 78},
    {Quest,                 u"Quest",              0x59, 0x20, 0x1,  1116,     142,    15,      79},
    {InvSalvageProc,        u"Salvage",            0x41, 0x30, 0x0,  38526,    NO_KEY, NO_ITEM, 80},
    {ScoreChartProc,        u"ScoreChart",         0x59, 0x20, 0x1,  1151,     189,    16,      81},
    {GmSelectMissionProc,   u"SelectMission",      0x59, 0x20, 0x0,  836,      NO_KEY, NO_ITEM, 83},
    {GmSkillCaptureProc,    u"DlgSkillCapture",    0x59, 0x20, 0x0,  860,      NO_KEY, NO_ITEM, NO_PREF},
    {GmSkillPlaceProc,      u"DlgSkillPlace",      0x1,  0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {GmSkillTomeProc,       u"SkillTome",          0x59, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, 84},
    {TempltCodeEquip,       u"TempltCodeEquip",    0x41, 0x20, 0x0,  50525,    209,    NO_ITEM, NO_PREF},
    {TempltCodeEquip,       u"TempltCodeSkill",    0x41, 0x20, 0x0,  50526,    210,    NO_ITEM, NO_PREF},
    {TempltLoadEquip,       u"TempltLoadEquip",    0x59, 0x20, 0x0,  50525,    209,    NO_ITEM, 85},
    {TempltLoadEquip,       u"TempltLoadSkill",    0x59, 0x20, 0x0,  50526,    210,    NO_ITEM, 85},
    {TempltManage,          u"TempltManage",       0x59, 0x20, 0x0,  54203,    211,    NO_ITEM, 87},
    {TempltSaveEquip,       u"TempltSaveEquip",    0x59, 0x20, 0x0,  50530,    212,    NO_ITEM, 88},
    {TempltSaveEquip,       u"TempltSaveSkill",    0x59, 0x20, 0x0,  50531,    213,    NO_ITEM, 89},
    {GmTradeProc,           u"DlgTrade",           0x41, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, 90},
    {VnFrameProc,           u"Vendor",             0x59, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {VnFrameProc,           u"NPCInteract",        0x41, 0x20, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
    {GmVoteProc,            u"Vote",               0x0,  0x30, 0x0,  NO_TITLE, NO_KEY, NO_ITEM, NO_PREF},
};
// clang-format on

uint32_t GmViewOpenDialog(uint32_t frame, uint32_t dialog, bool open, uintptr_t parameter) {
    ASSERTMSG(dialog < GM_DIALOG_COUNT, "dialog < arrsize(s_floatingDialogs)");
    // With open false this closes the dialog and returns 0. With open true it returns the dialog's
    // frame, or 0 if creation failed.
    const GmFloatingDialogDef& row = s_floatingDialogs[dialog];
    // The wish is saved before any frame is touched, so it is recorded even if the dialog is not
    // there to close or cannot be created.
    if (row.flags & GM_DIALOG_SAVE_OPEN)
        PrefSetWindowVisible(row.windowPref, open);
    const uint32_t existing = DialogFrame(frame, dialog);
    if (!open) {
        if (existing)
            FrameDestroy(existing);
        return 0;
    }
    // The parameter reaches a dialog only at creation. Without one, an open dialog is simply
    // activated; with one, it is destroyed and built anew so that the new parameter takes effect.
    if (existing) {
        if (!parameter) {
            FrameActivate(existing);
            return existing;
        }
        FrameDestroy(existing);
    }
    return GmViewCreateDialogFrame(frame, dialog, parameter);
}

void GmViewToggleDialog(uint32_t frame, uint32_t dialog, uintptr_t parameter) {
    ASSERTMSG(dialog < GM_DIALOG_COUNT, "dialog < arrsize(s_floatingDialogs)");
    // A dialog waiting hidden still has its frame and therefore counts as open, so toggling it
    // closes it. The parameter matters only when the toggle opens.
    GmViewOpenDialog(frame, dialog, !DialogFrame(frame, dialog), parameter);
}

// Position always comes from the preference, size only where the caller keeps it.
void GmViewPlaceFromPref(uint32_t dialogFrame, bool keepWidth, bool keepHeight,
                         uint32_t windowPref) {
    PrefWindow record;
    PrefGetWindow(windowPref, &record);
    FramePlacement placement;
    PrefWindowToPlacement(record, &placement);
    // This sets the saved size along with the position, so the resets to zero must follow it. With
    // only the width kept, for example, the saved width stays and the height is set back to 0.
    FrameSetPlacement(dialogFrame, &placement);
    // Without a saved size the form's size holds.
    if (!keepWidth)
        FrameSetWidth(dialogFrame, 0);
    if (!keepHeight)
        FrameSetHeight(dialogFrame, 0);
}

// The counterpart of GmViewPlaceFromPref: reads the frame's placement, converts it to a preference
// record and stores it under the same preference.
void GmViewSaveDialogPlacement(uint32_t dialogFrame, uint32_t windowPref) {
    FramePlacement placement;
    FrameGetPlacement(dialogFrame, &placement);
    PrefWindow record;
    PrefBuildWindow(windowPref, placement, &record);
    PrefSetWindow(windowPref, record);
}

// Opens in table order and without a parameter, so a dialog already open is activated, not
// rebuilt.
void GmViewReopenDialogs(uint32_t frame) {
    for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog) {
        if (Reopens(s_floatingDialogs[dialog]))
            GmViewOpenDialog(frame, dialog, true, 0);
    }
}

// Only open dialogs need this, for instance after a key was remapped; a closed one picks up the
// current key when it is created.
void GmViewRefreshDialogLabels(uint32_t frame) {
    for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog) {
        if (const uint32_t dialogFrame = DialogFrame(frame, dialog))
            SetLabels(dialogFrame, s_floatingDialogs[dialog], true);
    }
}

void GmViewOnPlacementChanged(uint32_t frame, uint32_t child) {
    // Child codes mean something only among the view's direct children. A deeper frame could carry
    // the same number and would overwrite another window's preference, so its parent is checked
    // first.
    if (!frame || !FrameIsValid(child) || FrameGetParent(child) != frame)
        return;
    const uint32_t windowPref = SavedPref(FrameGetChildCode(child));
    // Children without a stored placement come back as NO_PREF and must not reach the preference
    // calls, for which it is out of range.
    if (windowPref < NO_PREF)
        GmViewSaveDialogPlacement(child, windowPref);
}

void GmViewCloseNpcDialogs(uint32_t frame) {
    for (uint32_t dialog : {DLG_NPC_INTERACT, DLG_VENDOR_NPC}) {
        const GmFloatingDialogDef& row = s_floatingDialogs[dialog];
        // The saved state is cleared whether or not the dialog is open, so that a row that saves
        // it is not reopened later.
        if (row.flags & GM_DIALOG_SAVE_OPEN)
            PrefSetWindowVisible(row.windowPref, false);
        if (const uint32_t dialogFrame = DialogFrame(frame, dialog))
            FrameDestroy(dialogFrame);
    }
}

void GmViewCloseAllDialogs(uint32_t frame) {
    for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog) {
        // A running trade is left open; every other dialog in the table is closed.
        if (dialog == DLG_TRADE)
            continue;
        if (const uint32_t dialogFrame = DialogFrame(frame, dialog))
            FrameClose(dialogFrame);
    }
    // The chat is no dialog of the table, so it is told to close by message.
    SendToChild(frame, GM_CONTROL_CHAT, GM_CHAT_MSG_CLOSE, nullptr);
}

// Returns 1 if the item was acted on and 0 if it is unavailable or unknown. Items with a dialog
// are toggled through the table; the rest fall to the switch. Item 9 toggles the map window, while
// item 3 has no dialog and broadcasts the question about quitting.
uint32_t GmViewStartMenuCommand(uint32_t frame, uint32_t item) {
    if (!GmStartMenuIsItemAvailable(item))
        return 0;
    // The bound is checked before the lookup, since the item number comes from the caller.
    if (item < START_MENU_ITEMS && s_itemDialogs[item] != ITEM_NO_DIALOG) {
        GmViewToggleDialog(frame, s_itemDialogs[item], 0);
        return 1;
    }
    switch (item) {
    case ITEM_QUIT:
        FrameBroadcastMsg(UI_MSG_QUIT_ASK, nullptr, nullptr);
        return 1;
    case ITEM_WORLD_MAP:
        GmViewToggleWorldMap(frame);
        return 1;
    case ITEM_CONFIRM_BOX:
        OpenConfirmBox(frame);
        return 1;
    case ITEM_OPTIONS:
        FrameBroadcastMsg(UI_MSG_OPTIONS_TOGGLE, nullptr, nullptr);
        return 1;
    case ITEM_PARTY_WINDOW:
        GmViewTogglePartyWindow(frame);
        return 1;
    default:
        return 0;
    }
}

uint32_t GmViewTemplateDialog(uint32_t templateDialog) {
    ASSERTMSG(templateDialog < GM_TEMPLATE_DIALOGS,
              "templatesDialog < arrsize(templateToDialogMap)");
    return s_templateToDialogMap[templateDialog];
}

// Returns 1 when the notification was handled and 0 when it is left to others; the boolean results
// of the helpers convert to the same values.
uint32_t GmViewOnDialogNotify(uint32_t frame, uint32_t dialog, uint32_t notification,
                              const void* data, void* out) {
    ASSERTMSG(dialog < GM_DIALOG_COUNT, "dialog < arrsize(s_floatingDialogs)");
    // The view's own destruction takes its dialogs along: nothing is left to tidy up.
    if (!FrameIsValid(frame) || FrameIsDestroying(frame))
        return 0;
    // Closing is the same for every dialog, so it is handled ahead of the switch. Going through
    // GmViewOpenDialog clears the saved open state as well as destroying the frame.
    if (notification == FRAME_NOTIFY_CLOSE) {
        GmViewOpenDialog(frame, dialog, false, 0);
        return 1;
    }
    switch (dialog) {
    case DLG_INVENTORY:
        return OnInventoryNotify(frame, notification, out);
    case DLG_INV_AGGREGATE:
        // The inventory is told when the aggregate dialog comes and goes; if the inventory is not
        // open, the message is dropped.
        if (notification == FRAME_NOTIFY_CREATED)
            SendToChild(frame, DialogCode(DLG_INVENTORY), INV_MSG_AGGREGATE_OPENED, nullptr);
        else if (notification == FRAME_NOTIFY_DESTROYING)
            SendToChild(frame, DialogCode(DLG_INVENTORY), INV_MSG_AGGREGATE_CLOSED, nullptr);
        else
            return 0;
        return 1;
    case DLG_MAP_WINDOW:
        // Only a drop matters here; its data goes on to the compass unchanged.
        if (notification != GM_MAP_WINDOW_NOTIFY_DROP)
            return 0;
        SendToChild(frame, GM_CONTROL_COMPASS, COMPASS_MSG_PLACE, data);
        return 1;
    case DLG_SELECT_MISSION:
        return OnSelectMissionNotify(frame, notification, data);
    case DLG_TRADE:
        return OnTradeNotify(frame, notification);
    default:
        return 0;
    }
}

// False for no agent, for the controlled character itself, for agents without a player id and for
// players of another team. The cheap tests come first, so the agent lookups are not made for 0.
bool GmViewIsOtherPlayer(uint32_t agent) {
    if (!agent || agent == CharCliAgentGetControlled() || !AvCharGetPlayerId(agent))
        return false;
    return AvCharGetAllegiance(agent) != CHAR_ALLEGIANCE_OTHER_TEAM;
}
