/*
 * Routes the messages that reach the game view's frame to the windows they open, feed or close.
 * GmViewOnWindowEvent sends child notifications to OnNotify, picks out promotions and trades, then
 * offers the id to the window, item, party and template handlers until one returns true. Many
 * flows take two steps: an event opens a box or window, and the choice made there comes back later
 * as a child notification. What must survive between such steps, such as the pending tool, the
 * pending upgrade and the count of spawned party windows, is kept in the shared GmViewGetState().
 * The exported functions at the end do the longer jobs for these handlers.
 */
#include "hv/ui/game/view/gmviewroute.h"

#include <string>

#include <algorithm>
#include <array>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgapi.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/friend/friendapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/chat/gmchatlog.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/commander/gmpetcommander.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/credits/creditsapi.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/item/gmitemsplit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/notice/gmpromotion.h"
#include "hv/ui/game/notice/gmquestcomplete.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/trade/gmtrade.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uiicon.h"
#include "hv/ui/uiroot.h"

namespace {

// The number of formulas doubles as the answer for an item that has none, since it lies one past
// the last index.
constexpr uint32_t FORMULA_NONE = ITEM_FORMULAS;
constexpr uint32_t TOOL_KIND_CONFIRM = 3;
// Two bits, 0x1000 and 0x100. Either one makes an item's formula unusable in GmViewUseItemOn.
constexpr uint32_t ITEM_FLAGS_FORMULA_BLOCK = 0x1100;
// Three bits, 0x4000000, 0x100000 and 0x10000. Any one lets a tool go on with an item whose
// formula is missing or blocked.
constexpr uint32_t ITEM_FLAGS_SPECIAL = 0x4110000;
constexpr uint32_t ITEM_FLAG_ASK_SALVAGE = 0x800000;
// Either bit makes a confirming tool ask in a box before it is used on the item.
constexpr uint32_t ITEM_FLAGS_RARE = 0x20000 | 0x400000;
constexpr uint32_t VIEW_ROUTE_CHANNEL_NOTICE = 7;
constexpr uint32_t TOOL_BOX_STYLE = 0x254030;
constexpr uint32_t TEXT_SPLIT_TO_BAG_TITLE = 32942;
constexpr uint32_t TEXT_SPLIT_TO_BAG_BODY = 32945;
// Preset as the split target's slot, so a window that does not answer leaves no particular slot
// chosen.
constexpr uint32_t SLOT_NONE = 255;
constexpr uint32_t RELATION_PARTY = 3;
constexpr uint32_t RELATION_TRADE = 4;
constexpr uint32_t VIEW_ROUTE_NAME_CHARS = 64;
constexpr uint32_t DIALOG_MSG_RECORD = 70;
constexpr uint32_t NOTIFY_WINDOW = 6;
constexpr uint32_t NOTIFY_NO = 9;
constexpr uint32_t NOTIFY_YES = 11;
constexpr uint32_t CREDITS_ROLL_STYLE = FRAME_STYLE_FILL;
constexpr int32_t CREDITS_ROLL_DEPTH = -4;
constexpr uint32_t CREDITS_BROWSER_STYLE = 0x1020;
constexpr uint32_t CREDITS_BROWSER_DIALOG_FLAGS = 0x59;
constexpr uint32_t CREDITS_BROWSER_CHAPTER = 5;
constexpr int16_t CREDITS_BROWSER_SIZE = 300;
constexpr FramePoint CREDITS_BROWSER_POS = {362, 234};
constexpr uint32_t FLAG_PREF_PARTY_SHOWN = 36; // observers: the party windows are shown
// The answer of VendorPrefForHint that means there is no preference to set.
constexpr uint32_t FLAG_PREF_NONE = 93;
constexpr uint32_t PARTY_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t MISSION_FLAG_PARTY_HIDDEN = 0x80000;
constexpr int32_t REDIRECT_DEPTH = 2;
constexpr uint32_t BOOK_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t BOOK_MSG_RECORD = 70;
constexpr uint32_t QUEST_COMPLETE_STYLE = FRAME_STYLE_FILL;
constexpr int32_t QUEST_COMPLETE_DEPTH = 6;
// How many consecutive ids, starting at UI_MSG_CHAR_COMPLETION_REWARD, lead to the quest-complete
// window.
constexpr uint32_t QUEST_COMPLETE_EVENTS = 5;
constexpr uint32_t PROMOTION_STYLE_CORNER = 0x320;
constexpr uint32_t PROMOTION_STYLE_CENTRE = 0x330;
constexpr uint32_t PROMOTION_MOUSE_FLAGS = 17;
constexpr uint32_t PROMOTION_HINT_CORNER = 5;
constexpr uint32_t PROMOTION_HINT_CENTRE = 4;
constexpr float PROMOTION_FADE_SECONDS = 0.5f;
constexpr uint32_t PROMOTION_FADE_FLAGS = 4;
constexpr float PROMOTION_WIDTH = 350;
constexpr float PROMOTION_HEIGHT = 128;
constexpr float PROMOTION_CORNER_X = 25;
constexpr float PROMOTION_CORNER_LIFT = 70;
constexpr uint32_t TEXT_UNKNOWN_AGENT = 3;
constexpr uint32_t VENDOR_BIG_CLASS_FLAG = 4;
constexpr uint32_t TRAVEL_ERROR_TARGET = 8;
constexpr uint32_t TRAVEL_ERROR_NARROW_CODE = 80;
constexpr uint32_t MISSION_FLAG_NO_DECK_HINT = 0x40000;
constexpr uint32_t MISSION_NO_DECK_HINT = 212;
constexpr uint32_t STAT_DECK_HINT = 9;
constexpr uint32_t STAT_DECK_HINT_VALUE = 2;
constexpr uint32_t FLAG_PREF_FIRST_ITEM = 48;
constexpr uint32_t ITEM_TYPE_NO_INVENTORY_A = 6;
constexpr uint32_t ITEM_TYPE_NO_INVENTORY_B = 20;

// Dialogs are children of the view at a fixed base plus their number, so this lookup is also the
// test for whether one exists; 0 means it does not.
uint32_t Dialog(uint32_t frame, uint32_t dialog) {
    return FrameGetChild(frame, GM_CONTROL_DIALOG_FIRST + dialog);
}

// Turns a record's address into a creation parameter. Several callers pass the address of a local,
// so the pointer is good only until the opening call returns.
uintptr_t ViewRouteParam(const void* record) {
    return reinterpret_cast<uintptr_t>(record);
}

// Null passes through unchanged, so handlers test the result before they read a word.
const uint32_t* ViewRouteWords(const void* arg) {
    return static_cast<const uint32_t*>(arg);
}

// For events that carry a plain number in the pointer argument itself. Such an argument must not
// be dereferenced, and just its low 32 bits are kept.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// Drops the window handle. Code that has to send the new window a message calls GmViewOpenDialog
// itself and keeps the result.
void Open(uint32_t frame, uint32_t dialog, const void* record = nullptr) {
    GmViewOpenDialog(frame, dialog, true, ViewRouteParam(record));
}

// The pending tool goes to work on the item (120); a listed item asks first, and its cancel
// ends the tool's use (118) as the tool boxes' "no" does.
void ConfirmToolUse(uint32_t frame, uint32_t item) {
    MarpConfirmThen(frame, MARP_OPENER_CHILD, {item, 0, MARP_REASON_USE}, ItemCliSendSignal120,
                    ItemCliSendSignal118);
}

// Destroys the old window before opening, so the new record is given to a newly made window rather
// than to one built from an earlier record.
void Reopen(uint32_t frame, uint32_t dialog, const void* record) {
    if (const uint32_t old = Dialog(frame, dialog))
        FrameDestroy(old);
    Open(frame, dialog, record);
}

// A window that exists but is hidden is left alone.
void DestroyShown(uint32_t frame, uint32_t dialog) {
    const uint32_t window = Dialog(frame, dialog);
    if (window && FrameIsShown(window))
        FrameDestroy(window);
}

// The credits: one roll and one browser at a time; a second event leaves the open one be.
void OnCreditsRoll(uint32_t frame, const uint32_t* w) {
    if (!w || FrameGetChild(frame, GM_CONTROL_SKILL_LIST_A))
        return;
    const uint32_t roll = FrameCreate(frame, CREDITS_ROLL_STYLE, GM_CONTROL_SKILL_LIST_A,
                                      GmSkillListWindowProc, 0, nullptr);
    // Creation runs the window's own procedure, so the handle is checked both for 0 and for a
    // frame that is already gone.
    if (!roll || !FrameIsValid(roll))
        return;
    FrameSetDepth(roll, CREDITS_ROLL_DEPTH);
    // The chapter number travels in the pointer argument itself, not as the address of a number.
    FrameSendMsg(roll, CREDITS_MSG_SHOW_CHAPTER, reinterpret_cast<const void*>(uintptr_t(w[0])),
                 nullptr);
}

// Takes no record: the browser starts at a fixed chapter, while the roll is told its chapter by
// the event.
void OnCreditsBrowser(uint32_t frame) {
    if (FrameGetChild(frame, GM_CONTROL_SKILL_LIST_B))
        return;
    const uint32_t browser = FrameCreate(frame, CREDITS_BROWSER_STYLE, GM_CONTROL_SKILL_LIST_B,
                                         GmSkillListWindowProc, 0, nullptr);
    if (!browser || !FrameIsValid(browser))
        return;
    FrameAddClass(browser, UiCtlDlgProc, CREDITS_BROWSER_DIALOG_FLAGS);
    // Adding a class gives its procedure a chance to act on the frame, so the handle is checked
    // again before it is sized and placed.
    if (!FrameIsValid(browser))
        return;
    FrameSetFixedSize(browser, {CREDITS_BROWSER_SIZE, CREDITS_BROWSER_SIZE});
    FrameSetRect(browser, CREDITS_BROWSER_POS,
                 {float(CREDITS_BROWSER_SIZE), float(CREDITS_BROWSER_SIZE)});
    FrameSendMsg(browser, CREDITS_MSG_SHOW_CHAPTER,
                 reinterpret_cast<const void*>(uintptr_t(CREDITS_BROWSER_CHAPTER)), nullptr);
}

// The current mission's row word; a mission the table does not hold reads 0.
uint32_t MissionWord(unsigned word) {
    const uint32_t mission = MissionCliGetMissionId();
    // The id is used as a table index below, so the bound must be tested first. Callers then see a
    // 0 word, meaning no flags and no world.
    if (mission >= MISSIONS)
        return 0;
    return ConstMissionGetClientData(mission)->words[word];
}

uint32_t MissionFlagsWord() {
    return MissionWord(CONST_MISSION_WORD_FLAGS);
}

// A new player's first item opens the inventory on it, once.
void OnItemAcquired(uint32_t frame, uint32_t item) {
    // The preference is set while the first item is still awaited. Once it is cleared below, later
    // items stop here.
    if (!item || !PrefGetFlag(FLAG_PREF_FIRST_ITEM))
        return;
    if (MissionWord(CONST_MISSION_WORD_WORLD) == 1) {
        const ItemCliData* data = ItemCliGetData(item);
        // Leaves before the preference is cleared, so an item of these types, or one without data,
        // does not use up the single showing and the next item gets its chance.
        if (!data || data->type == ITEM_TYPE_NO_INVENTORY_A ||
            data->type == ITEM_TYPE_NO_INVENTORY_B)
            return;
        if (const uint32_t inventory = GmViewOpenDialog(frame, DLG_INVENTORY, true, 0))
            FrameSendMsg(inventory, GM_INVENTORY_MSG_SHOW_ACQUIRED, nullptr, nullptr);
    }
    // Also reached when the mission's world word is not 1: the first item then counts as seen
    // without opening the inventory.
    PrefSetFlag(FLAG_PREF_FIRST_ITEM, 0);
}

// The book reader: made once, handed every book.
void OnBook(uint32_t frame, const void* record) {
    GmViewCloseNpcDialogs(frame);
    uint32_t book = FrameGetChild(frame, GM_CONTROL_BOOK);
    if (!book) {
        book = FrameCreate(frame, BOOK_STYLE, GM_CONTROL_BOOK, BkMainProc, 0, u"Book");
        if (!book || !FrameIsValid(book))
            return;
        // Runs only for a newly made window, after it exists, so the form can place it. Later
        // books reuse the window without laying the view out again.
        FrameApplyForm(frame, u"GmView");
    }
    // Sent to a new and to an existing window alike, so the creation parameter does not have to
    // carry the record.
    FrameSendMsg(book, BOOK_MSG_RECORD, record, nullptr);
}

// One quest-complete window at a time; it hears the event that made it.
void OnQuestComplete(uint32_t frame, uint32_t id, const void* record) {
    if (FrameGetChild(frame, GM_CONTROL_QUEST_COMPLETE))
        return;
    const uint32_t window = FrameCreate(frame, QUEST_COMPLETE_STYLE, GM_CONTROL_QUEST_COMPLETE,
                                        GmQuestCompleteProc, 0, nullptr);
    if (!window || !FrameIsValid(window))
        return;
    FrameSetDepth(window, QUEST_COMPLETE_DEPTH);
    FrameSendMsg(window, id, record, nullptr);
}

// Windows.

bool OnWindowEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = ViewRouteWords(arg);
    // True means the id belongs here, even when a missing record made the handler do nothing.
    // False lets the item, party and template handlers try it.
    switch (id) {
    case UI_MSG_CHAR_SERVER_TEXT:
        Reopen(frame, DLG_ANNOUNCEMENT, arg);
        return true;
    case UI_MSG_CHAR_CINEMATIC_FIRST:
        Reopen(frame, DLG_INV_ACCOUNT, arg);
        return true;
    case GM_EVENT_AUTO_TOURN:
        Open(frame, DLG_AUTO_TOURN, arg);
        return true;
    case GM_EVENT_FEAT_BOARD:
        // A board that is already open stays as it is and the new record is dropped. A new board
        // gets its record as a message after opening.
        if (!Dialog(frame, DLG_FEAT_BOARD)) {
            if (const uint32_t board = GmViewOpenDialog(frame, DLG_FEAT_BOARD, true, 0))
                FrameSendMsg(board, GM_EVENT_FEAT_BOARD, arg, nullptr);
        }
        return true;
    case GM_EVENT_HAIR_STYLE:
    case GM_EVENT_HAIR_STYLE_B:
        Open(frame, DLG_HAIR_STYLE);
        return true;
    case GM_EVENT_CREDITS_ROLL:
        OnCreditsRoll(frame, w);
        return true;
    case GM_EVENT_CREDITS_BROWSER:
        OnCreditsBrowser(frame);
        return true;
    case GM_EVENT_MERCENARIES:
        Open(frame, DLG_MERCENARY_ROSTER);
        return true;
    case GM_EVENT_GUILD_HALL:
        FrameBroadcastMsg(UI_MSG_LEAVE_ASK, reinterpret_cast<const void*>(1), nullptr);
        return true;
    case UI_MSG_CHAR_PLAYER_LINK:
        GmViewShowPartyAdvert(frame, ValueOf(arg));
        return true;
    case UI_MSG_CHAR_INT_LISTS:
        Reopen(frame, DLG_SKILL_CAPTURE, arg);
        return true;
    case UI_MSG_CHAR_NAME_NOTICE:
        // The notice is {value, name pointer}: the vote window takes it whole, the name with it.
        if (arg)
            Open(frame, DLG_VOTE, arg);
        return true;
    case GM_EVENT_CHAT_RECORD:
        if (const uint32_t chat = FrameGetChild(frame, GM_CONTROL_CHAT))
            FrameSendMsg(chat, 75, arg, nullptr);
        return true;
    case UI_MSG_CHAR_SKILL_INVENTORY_BIT:
        if (!w)
            return true;
        if (w[0] >= CONST_SKILLS) { // the server's word: no card, no image of a skill unknown
            LogMsgA(2, "Skill placement: skill %u is not in the skill table", w[0]);
            return true;
        }
        // The skill window takes the place of an NPC conversation, so the other NPC dialogs close
        // before it opens.
        GmViewCloseNpcDialogs(frame);
        Open(frame, DLG_SKILL_PLACE, arg);
        GmViewGetState().vendorAgent = w[1];
        return true;
    case UI_MSG_CHAR_DIALOG: {
        const auto* dialog = static_cast<const CharCliDialogEvent*>(arg);
        // The same event opens and closes: with text it shows the conversation and notes the
        // speaking agent, and with null or empty text it destroys the window if there is one.
        if (dialog && dialog->text && *dialog->text) {
            GmViewCloseNpcDialogs(frame);
            Open(frame, DLG_NPC_INTERACT, arg);
            GmViewGetState().vendorAgent = dialog->agent;
        } else if (const uint32_t npc = Dialog(frame, DLG_NPC_INTERACT)) {
            FrameDestroy(npc);
        }
        return true;
    }
    case GM_EVENT_AUTO_TOURN_TOGGLE:
        GmViewToggleDialog(frame, DLG_AUTO_TOURN, 0);
        return true;
    case GM_EVENT_AUTO_TOURN_OPEN:
        // The record goes as a message after the open call, so it also reaches a window that was
        // open before.
        if (const uint32_t window = GmViewOpenDialog(frame, DLG_AUTO_TOURN, true, 0))
            FrameSendMsg(window, DIALOG_MSG_RECORD, arg, nullptr);
        return true;
    case GM_EVENT_DECK_BUILDER: {
        // The dialog expects the address of a value, while the event carries the value in the
        // pointer itself, so a local copy provides the address for the length of the call.
        const uint32_t value = ValueOf(arg);
        GmViewToggleDialog(frame, DLG_DECK_BUILDER, ViewRouteParam(&value));
        return true;
    }
    case GM_EVENT_DYE:
        Open(frame, DLG_DYE, arg);
        return true;
    case GM_EVENT_HELP:
        Open(frame, DLG_HELP_GUIDE);
        return true;
    case ITEM_EVENT_ITEM_CHANGED:
    case ITEM_EVENT_FILES_ARRIVED:
    case ITEM_EVENT_DELETED:
        // The cached icon belongs to the item as it was, so it is released when the item changes,
        // gets its files or goes. Item 0 is skipped.
        if (w && w[0])
            UiIconRelease(w[0]);
        return true;
    case ITEM_EVENT_UNPLACED:
        // This record has the item in its second word, unlike the three events above.
        if (w && w[1])
            UiIconRelease(w[1]);
        return true;
    case UI_MSG_CHAR_VENDOR:
        if (const auto* vendor = static_cast<const CharCliVendorEvent*>(arg))
            GmViewOpenMerchant(frame, *vendor);
        return true;
    case ITEM_EVENT_PAIR_310: // the book a reader opens
        OnBook(frame, arg);
        return true;
    case GM_EVENT_EXAMINE:
        if (MissionCliIsGameMaster()) {
            const std::string digits = std::to_string(AvGetTarget());
            // Copies the decimal digits one by one into 16-bit characters, which works because
            // they are ASCII. Target 57 sends "/.examine 57".
            const std::u16string line =
                u"/.examine " + std::u16string(digits.begin(), digits.end());
            CommCliSendChatLine(line.c_str(), 0);
        }
        return true;
    case UI_MSG_CHAR_STAT:
        // The event names the stat that changed and not its value, so the value is fetched
        // separately. All four conditions must hold: this stat, a mission other than the excepted
        // one, a mission without the blocking flag, and the value 2.
        if (ValueOf(arg) == STAT_DECK_HINT && MissionCliGetMissionId() != MISSION_NO_DECK_HINT &&
            !(MissionFlagsWord() & MISSION_FLAG_NO_DECK_HINT) &&
            CharCliGetStat(STAT_DECK_HINT) == STAT_DECK_HINT_VALUE)
            Open(frame, DLG_DECK_BUILDER);
        return true;
    case GM_EVENT_ITEM_ACQUIRED:
        if (w)
            OnItemAcquired(frame, w[0]);
        return true;
    case ITEM_EVENT_BAG_ADDED:
        if (w) {
            const uint32_t pref = VendorPrefForHint(w[1]);
            // Most of the work is in the mapping: a bag whose hint has no preference changes
            // nothing.
            if (pref != FLAG_PREF_NONE)
                PrefSetFlag(pref, 1);
        }
        return true;
    default:
        // The reward ids form a run, so they are tested as a range. The offsets 0 to 4 are taken
        // and offset 5 falls through to false.
        if (id >= UI_MSG_CHAR_COMPLETION_REWARD &&
            id < UI_MSG_CHAR_COMPLETION_REWARD + QUEST_COMPLETE_EVENTS) {
            OnQuestComplete(frame, id, arg);
            return true;
        }
        return false;
    }
}

// Items.

bool OnItemEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = ViewRouteWords(arg);
    GmViewState& state = GmViewGetState();
    // Using a tool takes two events: one stores the source and tool in the state, and a later one
    // names the item and reads them back through GmViewUseItemOn. An upgrade likewise gathers its
    // words over several events.
    switch (id) {
    case ITEM_EVENT_354:
        // The whole record is passed on; GmViewUseItemOn reads its words 1 to 4, so the sender
        // must supply five.
        if (w)
            GmViewUseItemOn(frame, w);
        return true;
    case ITEM_EVENT_355:
        DestroyShown(frame, DLG_SALVAGE);
        return true;
    case ITEM_EVENT_357:
    case ITEM_EVENT_358:
        ItemCliSendSignal119();
        return true;
    case GM_EVENT_ITEM_USE_PENDING:
        if (w) {
            // Kept until the target item is known. Both words are replaced together, so the source
            // and tool belong to the same use.
            state.itemUseSource = w[0];
            state.itemUseTool = w[1];
        }
        return true;
    case ITEM_EVENT_339:
        // The old tome window goes first, even if the new record is then rejected for its
        // profession or its item.
        if (const uint32_t old = Dialog(frame, DLG_SKILL_TOME))
            FrameDestroy(old);
        if (w && w[1] >= CHAR_PROFESSIONS) {
            LogMsgA(2, "Skill tome: profession %u is not a profession", w[1]);
        } else if (w && ItemCliValidate(w[0])) {
            // A three-word copy whose address is the creation parameter; it lives until the dialog
            // has been opened and titled.
            const uint32_t record[3] = {w[0], w[1], w[2]};
            if (const uint32_t tome =
                    GmViewOpenDialog(frame, DLG_SKILL_TOME, true, ViewRouteParam(record)))
                if (const char16_t* name = ItemCliGetItemName(w[0], 0, 0))
                    FrameSetTitle(tome, name);
        }
        return true;
    case GM_EVENT_UPGRADE_TARGET:
        if (w) {
            // Fills slots 0, 1 and 3 from record words 2, 1 and 3. Slot 2 stays open until event
            // 361 brings its value, so the order of the slots is not that of the record.
            state.pendingUpgrade[0] = w[2];
            state.pendingUpgrade[1] = w[1];
            state.pendingUpgrade[3] = w[3];
            ItemCliSendUpgradeTarget(ItemCliGetItemInventoryId(w[2]), w[2]);
        }
        return true;
    case ITEM_EVENT_361:
        if (w) {
            // Completes the array, then sends slots 1 and 3 stored by the target event. That event
            // must therefore have come first, or old values go out.
            state.pendingUpgrade[2] = w[1];
            ItemCliSendUpgradeItem(state.pendingUpgrade[1], state.pendingUpgrade[3]);
        }
        return true;
    case ITEM_EVENT_360:
        // Passes the address of all four pending words, so it depends on both earlier steps having
        // filled them.
        Open(frame, DLG_INV_UPGRADE, state.pendingUpgrade);
        return true;
    case ITEM_EVENT_362:
        DestroyShown(frame, DLG_INV_UPGRADE);
        return true;
    case GM_EVENT_ITEM_USE_ON_AGENT:
        // The record is the inventory's own; an empty one is a fault of the sender.
        ASSERTMSG(w && w[0], "msg.sourceItemId");
        ASSERTMSG(w[1], "msg.targetAgentId");
        // Item and agent are captured by value, so the action does not rely on the event's record
        // still existing when the confirmation is given.
        MarpConfirmThen(frame, MARP_OPENER_CHILD_EQUIP, {w[0], 0, MARP_REASON_EQUIP},
                        [item = w[0], agent = w[1]] { GmItemUseOnAgent(item, agent); });
        return true;
    case GM_EVENT_ITEM_DROP_ON_BAG:
        if (w)
            GmViewDropItemOnBag(frame, w);
        return true;
    default:
        return false;
    }
}

// Parties.

// A party member in view, other than the player's own character, joins the friends list.
void RememberMember(uint32_t player) {
    // Agent 0 means the player is not in view. The own character is left out so that players do
    // not befriend themselves.
    const uint32_t agent = CharCliPlayerGetAgentId(player);
    if (agent && agent != CharCliAgentGetControlled())
        GmViewRememberPlayer(player, RELATION_PARTY);
}

// Visits the spawned party windows. They share one child code, so looking up that code cannot tell
// them apart and the siblings have to be walked instead. The handles are gathered first, so a
// visitor may change or destroy windows without upsetting the walk.
template <class Visit> void ForEachSpawned(uint32_t frame, Visit visit) {
    std::vector<uint32_t> spawned;
    for (uint32_t child = FrameGetRelation(frame, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_REL_NEXT, child)) {
        if (FrameGetChildCode(child) == GM_CONTROL_PARTY_SPAWNED)
            spawned.push_back(child);
    }
    for (uint32_t child : spawned)
        visit(child);
}

// A hidden main window does not count, which leaves an observer room to spawn one more party
// window.
bool PartyWindowShown(uint32_t frame) {
    const uint32_t main = FrameGetChild(frame, GM_CONTROL_PARTY_MAIN);
    return main && FrameIsShown(main);
}

void OnOwnParty(uint32_t frame, uint32_t party) {
    for (uint32_t n = 0; n < PartyCliGetPlayerCount(party); ++n) {
        if (const PartyCliPlayer* player = PartyCliGetPlayer(party, n))
            RememberMember(player->playerId);
    }
    // The pair rebuilds the window: the first call destroys it and the second creates it for the
    // new party. The second call alone would just reorder an existing window.
    GmViewShowPartyWindow(frame, false);
    GmViewShowPartyWindow(frame, true);
    GmHeroCommanderRefresh();
}

void OnObservedParties(uint32_t frame) {
    GmViewShowPartyWindow(frame, false);
    GmViewShowPartyWindow(frame, true);
    // Comes after the rebuild, since the new window must then follow the observer's saved choice
    // of showing or hiding the parties.
    GmViewShowControl(frame, GM_CONTROL_PARTY_MAIN, PrefGetFlag(FLAG_PREF_PARTY_SHOWN) != 0,
                      GM_SHOW_STATE);
    Open(frame, DLG_MAP_WINDOW);
}

void OnRedirect(uint32_t frame) {
    // The tip is replaced, not reused, so a new redirect starts with a fresh window.
    if (const uint32_t old = FrameGetChild(frame, GM_CONTROL_PARTY_REDIRECT))
        FrameDestroy(old);
    const uint32_t redirect =
        FrameCreate(frame, 0, GM_CONTROL_PARTY_REDIRECT, PtRedirectProc, 0, u"DlgRedirect");
    if (!redirect || !FrameIsValid(redirect))
        return;
    FrameAddClass(redirect, UiCtlTipProc, 0);
    if (!FrameIsValid(redirect))
        return;
    FrameSetDepth(redirect, REDIRECT_DEPTH);
    FrameApplyForm(frame, u"GmView-Popup");
}

// In an outpost whose mission has the hidden-party flag, the party window disappears while the
// party is entering and comes back when the value is 0. On that 0 the battle dialog may open too,
// if both party flags are set and the foreign control is absent.
void OnPartyEntering(uint32_t frame, uint32_t entering) {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST &&
        (MissionFlagsWord() & MISSION_FLAG_PARTY_HIDDEN))
        GmViewShowControl(frame, GM_CONTROL_PARTY_MAIN, entering == 0, GM_SHOW_STATE);
    if (!entering && PartyCliTestFlag6() && !FrameGetChild(frame, GM_CONTROL_FOREIGN) &&
        PartyCliTestFlag7())
        GmViewOpenDialog(frame, DLG_PARTY_BATTLE, true, 0);
}

// A party dragged out of an observer's party window gets a window of its own, as long as
// there are parties in the map left to show.
void SpawnPartyWindow(uint32_t frame, const FrameNotifyMsg* msg) {
    GmViewState& state = GmViewGetState();
    // The counter is clamped at 0 before the main window is added. With one spawned window and the
    // main one shown the sum is 2, so a map with two teams allows no further window.
    const int32_t shown = std::max(state.spawnedPartyCount, 0) + (PartyWindowShown(frame) ? 1 : 0);
    if (shown >= int32_t(MissionCliGetTeamCount()))
        return;
    const uint32_t window =
        FrameCreate(frame, PARTY_STYLE, GM_CONTROL_PARTY_SPAWNED, PtFrameProc, 0, nullptr);
    if (!window || !FrameIsValid(window))
        return;
    // Raised only once the window is known to exist. The close notification lowers it again, and
    // the two must stay paired for the limit above to hold.
    ++state.spawnedPartyCount;
    FrameSendMsg(window, GM_PARTY_MSG_OBSERVED, reinterpret_cast<const void*>(msg->param1),
                 nullptr);
    FramePoint pos = {}, size = {}, parent = {};
    uint32_t flags = 0;
    // Reads the size of the window the party was dragged from. The new one copies that size and
    // appears at the stored pointer position.
    FrameGetRect(msg->frameId, &pos, &size, &parent, &flags);
    FrameSetFixedSize(window, {int16_t(size.x), int16_t(size.y)});
    FrameSetRect(window, {state.mousePos[0], state.mousePos[1]}, size);
}

void OnPartyNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    const bool spawned = msg->childCode == GM_CONTROL_PARTY_SPAWNED;
    switch (msg->notifyId) {
    case GM_PARTY_NOTIFY_CLOSE:
        // Outside observer mode a close request for either kind of party window is ignored here.
        if (!GmViewIsObserving())
            return;
        if (spawned) {
            // Only the count changes here, which frees a place for SpawnPartyWindow; the window
            // itself is not touched.
            GmViewGetState().spawnedPartyCount -= 1;
            return;
        }
        GmViewShowControl(frame, GM_CONTROL_PARTY_MAIN, false, GM_SHOW_STATE);
        // The saved choice stays on while a spawned party window is still there, as the observer
        // is then still looking at parties.
        if (!GmViewSpawnedPartyCount(frame))
            PrefSetFlag(FLAG_PREF_PARTY_SHOWN, 0);
        return;
    case GM_PARTY_NOTIFY_SPAWN:
        if (GmViewIsObserving())
            SpawnPartyWindow(frame, msg);
        return;
    case GM_PARTY_NOTIFY_SELECT_MISSION:
        // Only the main party window may ask for mission selection; a spawned one shows a party
        // the user merely observes.
        ASSERTMSG(!spawned, "param.controlId != CONTROL_PARTY_SPAWNED");
        Open(frame, DLG_SELECT_MISSION, reinterpret_cast<const void*>(msg->param1));
        return;
    default:
        return;
    }
}

// Heroes and pets.

uint32_t CommanderSlot(uint32_t hero) {
    const GmHeroCommander* commander = GmHeroCommanderFind(hero);
    // An unknown hero and a slot beyond the dialogs give the same result, DLG_AGENT_COMMANDERS. It
    // is one past the last valid slot, and callers compare against it before using the number.
    if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS) {
        LogMsgA(2, "Game view: hero %u has no commander", hero);
        return DLG_AGENT_COMMANDERS;
    }
    return commander->slotIndex;
}

// Opens the commander dialog for a slot that the caller has already checked. The hero must have an
// agent at this moment, because the window is told which agent to command by a message after it
// opens.
void OpenCommander(uint32_t frame, uint32_t hero, uint32_t slot) {
    const CharCliHeroData* data = CharCliHeroDataFind(hero);
    if (!data || !data->agentId) {
        LogMsgA(2, "Game view: hero %u has no active hero data", hero);
        return;
    }
    if (const uint32_t window = GmViewOpenDialog(frame, DLG_AGENT_COMMANDER_FIRST + slot, true, 0))
        FrameSendMsg(window, GM_COMMANDER_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(data->agentId)), nullptr);
}

// Handles party, hero and pet events. Hero events carry a hero id that is turned into a commander
// slot, and the slot chooses the dialog. Pet events go to the exported helpers, which find the
// dialog through the pet's owner.
bool OnPartyEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = ViewRouteWords(arg);
    switch (id) {
    case UI_MSG_PARTY_OWN_PARTY:
        if (w)
            OnOwnParty(frame, w[0]);
        return true;
    case UI_MSG_PARTY_FLAG8:
        OnObservedParties(frame);
        return true;
    case UI_MSG_PARTY_PLAYER_ADD: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        // Both a missing event and a missing entry end up as null, so one test covers them.
        if (const auto* player = event ? static_cast<const PartyCliPlayer*>(event->entry) : nullptr)
            RememberMember(player->playerId);
        return true;
    }
    case UI_MSG_PARTY_REDIRECT:
        OnRedirect(frame);
        return true;
    case UI_MSG_PARTY_ENTERING:
        if (w)
            OnPartyEntering(frame, w[0]);
        return true;
    case UI_MSG_PARTY_TRAVEL_RESULT: {
        const auto* travel = static_cast<const PartyCliTravelEvent*>(arg);
        // Only failures for this one target are shown here. Code 80 switches the fourth argument
        // of the error text to true.
        if (travel && PartyCliTestFlag7() && travel->target == TRAVEL_ERROR_TARGET)
            UiErrorShowText(frame, GM_CONTROL_FOREIGN, travel->codedText,
                            travel->code == TRAVEL_ERROR_NARROW_CODE, false);
        return true;
    }
    case UI_MSG_PARTY_BATTLE_MODE:
        if (w && w[0] == 0 && PartyCliTestFlag7())
            GmViewOpenDialog(frame, DLG_PARTY_BATTLE, false, 0);
        return true;
    case UI_MSG_PARTY_HERO_ADD: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        const auto* hero = event ? static_cast<const PartyCliHero*>(event->entry) : nullptr;
        // Heroes of other party members arrive through the same event, and only the player's own
        // get a commander.
        if (hero && hero->ownerPlayerId == MissionCliGetPlayerId()) {
            GmHeroCommanderAddHero(hero->heroId);
            SkillListContextRefreshUser(hero->agentId);
        }
        return true;
    }
    case UI_MSG_PARTY_HERO_REMOVE:
        if (w && w[2] == MissionCliGetPlayerId()) {
            // The close event must go out before the removal. Its handler finds the window through
            // the commander's slot, and once the commander is gone the lookup would fail and leave
            // the window open.
            FrameBroadcastMsg(GM_EVENT_COMMANDER_CLOSE,
                              reinterpret_cast<const void*>(uintptr_t(w[3])), nullptr);
            GmHeroCommanderRemove(w[3]);
        }
        return true;
    case UI_MSG_PARTY_MEMBERSHIP_LOCK:
        if (w && w[0])
            GmViewOpenDialog(frame, DLG_PARTY_SEARCH, false, 0);
        return true;
    case GM_EVENT_PARTY_BATTLE:
        if (PartyCliTestFlag7())
            GmViewOpenDialog(frame, DLG_PARTY_BATTLE, ValueOf(arg) != 0, 0);
        return true;
    case GM_EVENT_PARTY_SEARCH:
        GmViewToggleDialog(frame, DLG_PARTY_SEARCH, 0);
        return true;
    case GM_EVENT_COMMANDER_CLOSE: {
        const uint32_t slot = CommanderSlot(ValueOf(arg));
        // The slot check keeps an unknown hero from being turned into the number of some unrelated
        // dialog.
        if (slot < DLG_AGENT_COMMANDERS)
            if (const uint32_t window = Dialog(frame, DLG_AGENT_COMMANDER_FIRST + slot))
                FrameClose(window);
        return true;
    }
    case GM_EVENT_COMMANDER_OPEN: {
        const uint32_t slot = CommanderSlot(ValueOf(arg));
        if (slot < DLG_AGENT_COMMANDERS)
            OpenCommander(frame, ValueOf(arg), slot);
        return true;
    }
    case GM_MSG_HERO_COMMANDER_TOGGLE: {
        const GmHeroCommander* commander = GmHeroCommanderFind(ValueOf(arg));
        // Does the same check as CommanderSlot but quietly: toggling a hero without a commander is
        // ignored and not logged.
        if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS)
            return true;
        if (const uint32_t window = Dialog(frame, DLG_AGENT_COMMANDER_FIRST + commander->slotIndex))
            FrameClose(window);
        else
            OpenCommander(frame, ValueOf(arg), commander->slotIndex);
        return true;
    }
    case GM_EVENT_PET_CLOSE:
        GmViewClosePetCommander(frame, ValueOf(arg));
        return true;
    case GM_EVENT_PET_OPEN:
        GmViewOpenPetCommander(frame, ValueOf(arg));
        return true;
    case GM_MSG_PET_COMMANDER_TOGGLE: {
        const uint32_t pet = ValueOf(arg);
        // Starts at 0, so if no window answers the broadcast the pet counts as closed and gets
        // opened.
        uint32_t open = 0;
        const uint32_t query[1] = {pet};
        FrameBroadcastMsg(GM_PET_EVENT_IS_OPEN, query, &open);
        if (open)
            GmViewClosePetCommander(frame, pet);
        else
            GmViewOpenPetCommander(frame, pet);
        return true;
    }
    default:
        return false;
    }
}

// Trades.

void OnTradeOpened(uint32_t frame, const uint32_t* w) {
    if (!w)
        return;
    // A second start while the window is open replaces it; the server runs one trade.
    if (Dialog(frame, DLG_TRADE))
        LogMsgA(2, "Game view: a trade started while the trade window was open; it is replaced");
    const uint32_t player = w[1];
    // A partner who is not in view ends the handling here, before a sound is played or a window is
    // changed.
    if (!CharCliPlayerGetAgentId(player))
        return;
    GmViewRememberPlayer(player, RELATION_TRADE);
    const char16_t* form = u"GmView-Trade";
    // The first word splits two cases. Nonzero plays the prompt sound and uses the prompt layout;
    // zero opens the inventory beside the trade and hides the trade button.
    if (w[0]) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_SOUND_TRADE_PROMPT, path);
        // The handle returned for the sound is not needed any more, so it is closed at once and
        // does not leak.
        HandleCloseIfOpen(UiSoundPlay(path, 0));
        form = u"GmView-Trade-Prompt";
    } else {
        Open(frame, DLG_INVENTORY);
        GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, false, GM_SHOW_STATE);
    }
    const uint32_t record[2] = {w[0], w[1]};
    Open(frame, DLG_TRADE, record);
    // Applied after the trade dialog is opened, so the layout can include the new window.
    FrameApplyForm(frame, form);
}

void OnTradeRequest(uint32_t frame, uint32_t agent) {
    // The button follows the target: by the time it is pressed the target may be gone.
    const uint32_t player = AvValidate(agent) ? AvCharGetPlayerId(agent) : 0;
    if (!player) {
        LogMsgA(2, "Game view: no trade with agent %u, it is no player in view", agent);
        return;
    }
    const uint32_t trade = Dialog(frame, DLG_TRADE);
    if (!trade) {
        CharCliRequestTrade(agent);
        return;
    }
    // Starts at 0, which cannot equal the player checked above, so a window that does not answer
    // is treated as a trade with somebody else.
    uint32_t partner = 0;
    FrameSendMsg(trade, GM_TRADE_MSG_GET_PARTNER, nullptr, &partner);
    if (partner == player) {
        // Asking again for the current partner acts on the open trade and sends no second request.
        FrameSendMsg(trade, GM_TRADE_MSG_PRESS_VIEW, nullptr, nullptr);
        return;
    }
    // For another player the old trade is ended completely, window first and then the trade
    // itself, before the new request goes out.
    FrameDestroy(trade);
    TradeCliCancel();
    CharCliRequestTrade(agent);
}

// Templates.

uint32_t TemplateFor(uint32_t equipment, uint32_t ifOne, uint32_t ifZero) {
    // The two template kinds are coded 0 and 1, and anything else is a caller's mistake.
    // TemplateFor(1, 2, 3) picks number 2 and TemplateFor(0, 2, 3) picks number 3; that number is
    // then mapped to a dialog.
    ASSERTMSG(equipment <= 1, "No valid case for switch variable '\"\"'");
    return GmViewTemplateDialog(equipment ? ifOne : ifZero);
}

// Serves the template windows: close, query, load, save and manage requests, and templates opened
// from chat. The query writes through out, so its sender must supply it.
bool OnTemplateEvent(uint32_t frame, uint32_t id, const void* arg, void* out) {
    const uint32_t* w = ViewRouteWords(arg);
    switch (id) {
    case TEMPLATES_REQUEST_CLOSE: {
        const uint32_t dialog = GmViewTemplateDialog(ValueOf(arg));
        const uint32_t window = Dialog(frame, dialog);
        // Closing is only asked for windows that exist, so a missing one counts as a programming
        // error and is not passed over.
        ASSERTMSG(window, "DialogGetFrame(frame, dialog)");
        FrameClose(window);
        return true;
    }
    case TEMPLATES_REQUEST_QUERY:
        ASSERTMSG(out, "isShown");
        *static_cast<uint32_t*>(out) = Dialog(frame, GmViewTemplateDialog(ValueOf(arg))) ? 1 : 0;
        return true;
    case TEMPLATES_REQUEST_LOAD:
    case TEMPLATES_REQUEST_SAVE: {
        // Templates cannot be loaded in a game map, so the request is taken and ignored there.
        // Saving stays possible.
        if (id == TEMPLATES_REQUEST_LOAD && MissionCliGetMap() == MISSION_MAP_GAME)
            return true;
        // The controlled character is 0 until the server names the own player: a key pressed
        // before that names no one to load onto.
        if (id == TEMPLATES_REQUEST_LOAD && !w[1]) {
            LogMsgA(2, "Game view: a template load for no agent; nothing opened");
            return true;
        }
        const uint32_t dialog =
            id == TEMPLATES_REQUEST_LOAD ? TemplateFor(w[0], 2, 3) : TemplateFor(w[0], 5, 6);
        // A load or save window that is already open keeps its current contents.
        if (!Dialog(frame, dialog))
            Open(frame, dialog, arg);
        return true;
    }
    case TEMPLATES_REQUEST_MANAGE:
        ASSERTMSG(!Dialog(frame, DLG_TEMPLATES_MANAGE),
                  "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
        Open(frame, DLG_TEMPLATES_MANAGE, arg);
        return true;
    case GM_EVENT_TEMPLATE_OPEN: {
        const uint32_t dialog =
            TemplateFor(static_cast<const GmChatTemplateOpen*>(arg)->type, 0, 1);
        // Unlike load and save, a template opened from chat replaces the one on display, so the
        // old window is closed first.
        if (const uint32_t window = Dialog(frame, dialog))
            FrameClose(window);
        Open(frame, dialog, arg);
        return true;
    }
    default:
        return false;
    }
}

// Notifications of the view's children.

// A start-menu window: its command, made again, or moved where it was dropped.
void OnStartMenuWindowNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    // The windows' codes run in item order, so the distance from the first code is the item.
    // OnNotify has already checked the range, so the subtraction cannot wrap.
    const uint32_t item = msg->childCode - GM_CONTROL_START_MENU_WINDOW_FIRST;
    switch (msg->notifyId) {
    case GM_START_MENU_NOTIFY_COMMAND:
        GmViewStartMenuCommand(frame, item);
        return;
    case GM_START_MENU_NOTIFY_RESET:
        GmStartMenuRemoveIcon(item, frame, msg->childCode);
        return;
    case GM_START_MENU_NOTIFY_DROPPED: {
        const auto* at = reinterpret_cast<const FramePoint*>(msg->param1);
        // Copied before the window is destroyed, because the pointer came with that window's
        // notification and may not outlive it. A missing position becomes the origin.
        const FramePoint position = at ? *at : FramePoint{0, 0};
        FrameDestroy(msg->frameId);
        GmStartMenuPlaceWindow(item, frame, msg->childCode, position);
        return;
    }
    default:
        return;
    }
}

void OnStartMenuBarNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    // The item number comes from the message, so it is checked before it is added to a child code
    // or run as a command.
    const uint32_t item = uint32_t(msg->param1);
    if (item >= START_MENU_ITEMS)
        return;
    if (msg->notifyId == GM_START_MENU_BAR_NOTIFY_PLACE) {
        // The bar gives the drop point in root units; the view fills the root's game frame.
        const auto* at = reinterpret_cast<const FramePoint*>(msg->param2);
        const GmViewState& state = GmViewGetState();
        const FramePoint point =
            at ? FrameMapPoint(0, *at, frame) : FramePoint{state.mousePos[0], state.mousePos[1]};
        GmStartMenuPlaceWindow(item, frame, GM_CONTROL_START_MENU_WINDOW_FIRST + item, point);
    } else if (msg->notifyId == GM_START_MENU_BAR_NOTIFY_RUN) {
        GmViewStartMenuCommand(frame, item);
    }
}

// Sorts notifications by the child's code first and by the kind of notification second. A known
// child returns true even if the notification is of no interest; an unknown child returns false.
bool OnNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    const uint32_t code = msg->childCode, note = msg->notifyId;
    // Start-menu windows have one code per item, so they are tested as a range before the switch
    // on single codes.
    if (code >= GM_CONTROL_START_MENU_WINDOW_FIRST && code <= GM_CONTROL_START_MENU_WINDOW_LAST) {
        OnStartMenuWindowNotify(frame, msg);
        return true;
    }
    switch (code) {
    case GM_CONTROL_START_MENU:
        OnStartMenuBarNotify(frame, msg);
        return true;
    case GM_CONTROL_FOREIGN:
        if (note == NOTIFY_WINDOW && PartyCliTestFlag6())
            GmViewOpenDialog(frame, DLG_PARTY_BATTLE, true, 0);
        return true;
    case GM_CONTROL_PARTY_MAIN:
    case GM_CONTROL_PARTY_SPAWNED:
        OnPartyNotify(frame, msg);
        return true;
    case GM_CONTROL_LEVEL_PROGRESS:
        if (note == NOTIFY_WINDOW)
            Open(frame, DLG_DECK_BUILDER);
        return true;
    case GM_CONTROL_LEAVE_BOX:
        if (note == NOTIFY_YES)
            FrameBroadcastMsg(GM_EVENT_LEAVE_CONFIRMED, nullptr, nullptr);
        return true;
    case GM_CONTROL_ITEM_USE_BOX:
        // The box can stay open while the world changes, so the map is checked again on yes, and
        // the item after it.
        if (note == NOTIFY_YES && MissionCliGetMap() == MISSION_MAP_GAME) {
            const uint32_t item = FrameGetUserData(msg->frameId);
            if (ItemCliValidate(item))
                MarpConfirmThen(frame, MARP_OPENER_CHILD, {item, 0, MARP_REASON_DROP},
                                [item] { CharCliDropItem(item); });
        }
        return true;
    case GM_CONTROL_NOTIFY_TEXT:
        if (note == NOTIFY_YES)
            EventQuit();
        return true;
    case GM_CONTROL_TOOL_USE_BOX_A:
    case GM_CONTROL_TOOL_USE_BOX_B:
        // Each box gives one of three outcomes. Yes in box A goes through ConfirmToolUse, yes in
        // box B confirms and then sends signal 119, and no in either sends signal 118 to end the
        // tool's use. Other notifications do nothing.
        if (note == NOTIFY_YES && code == GM_CONTROL_TOOL_USE_BOX_A)
            ConfirmToolUse(frame, FrameGetUserData(msg->frameId));
        else if (note == NOTIFY_YES)
            MarpConfirmThen(frame, MARP_OPENER_CHILD,
                            {FrameGetUserData(msg->frameId), 0, MARP_REASON_SALVAGE},
                            ItemCliSendSignal119, ItemCliSendSignal118);
        else if (note == NOTIFY_NO)
            ItemCliSendSignal118();
        return true;
    case GM_CONTROL_GOLD_AMOUNT:
        // The amount window puts the chosen sum in the first parameter; a sum of 0 sends no
        // request.
        if (note == NOTIFY_WINDOW && msg->param1)
            CharCliDropGold(uint32_t(msg->param1));
        return true;
    case GM_CONTROL_ITEM_SPLIT_A:
    case GM_CONTROL_ITEM_SPLIT_B: {
        if (note != GM_ITEM_SPLIT_NOTIFY_CHOSEN)
            return true;
        const uint32_t item = uint32_t(msg->param1);
        const uint32_t count = uint32_t(msg->param2);
        // The item may have gone while the window was open, and a count of 0 has nothing to move.
        if (!item || !count || !ItemCliValidate(item))
            return true;
        if (code == GM_CONTROL_ITEM_SPLIT_A) {
            if (MissionCliGetMap() == MISSION_MAP_GAME)
                CharCliDropItem(item);
            return true;
        }
        // Preset in case the window does not answer. Normally it returns the target that
        // GmViewOpenSplit stored in it when it was opened.
        GmItemSplitTarget target = {0, SLOT_NONE};
        FrameSendMsg(msg->frameId, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target);
        GmItemMove(item, count, target.bagSlot, target.slot);
        return true;
    }
    case GM_CONTROL_TRADE_BUTTON:
        if (note == NOTIFY_WINDOW)
            FrameBroadcastMsg(GM_EVENT_TRADE_REQUEST,
                              reinterpret_cast<const void*>(uintptr_t(AvGetTarget())), nullptr);
        return true;
    case GM_CONTROL_WORLD_MAP:
        if (note == NOTIFY_WINDOW)
            GmViewShowWorldMap(frame, false);
        return true;
    default:
        return false;
    }
}

} // namespace

// Entry point for the view's messages. Returns true when a handler has claimed the message, and
// sets the result to 0 whether or not one has.
bool GmViewOnWindowEvent(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    const uint32_t frame = hdr->frameId;
    *result = 0;
    // Returns whatever OnNotify says, so an unclaimed notification is not tried against the event
    // handlers.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        return OnNotify(frame, static_cast<const FrameNotifyMsg*>(arg));
    const uint32_t id = hdr->msgId;
    // Promotions have one id per kind, in a row. The offset from the first id is the kind, so the
    // first id shows kind 0.
    if (id >= GM_EVENT_PROMOTION_FIRST && id < GM_EVENT_PROMOTION_FIRST + GM_PROMOTION_KINDS) {
        GmViewShowPromotion(frame, id - GM_EVENT_PROMOTION_FIRST, arg);
        return true;
    }
    if (id == TRADE_EVENT_OPENED) {
        OnTradeOpened(frame, ViewRouteWords(arg));
        return true;
    }
    if (id == GM_EVENT_TRADE_REQUEST) {
        OnTradeRequest(frame, ValueOf(arg));
        return true;
    }
    // The chain stops at the first handler that claims the id, so an id listed in two of them
    // would reach only the earlier one.
    return OnWindowEvent(frame, id, arg) || OnItemEvent(frame, id, arg) ||
           OnPartyEvent(frame, id, arg) || OnTemplateEvent(frame, id, arg, out);
}

// Decides how the pending tool acts on the item in record[1]: refuse it, ask in a box, open the
// salvage window, or go to work. The tool and its source come from the view state and must have
// been stored beforehand. Refusing sends signal 118, so the tool does not stay pending.
void GmViewUseItemOn(uint32_t frame, const uint32_t record[5]) {
    const uint32_t item = record[1];
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return;
    const uint32_t flags = data->flags;
    // Usable means that the item has a formula and neither blocking bit is set.
    const bool usable =
        ItemCliGetFormula(item) != FORMULA_NONE && !(flags & ITEM_FLAGS_FORMULA_BLOCK);
    // An unusable item may still go on if it has a special bit. With no formula and flags 0x20000
    // it is refused here; with 0x100000 it passes.
    if (!usable && !(flags & ITEM_FLAGS_SPECIAL)) {
        CommCliPostCodedText(VIEW_ROUTE_CHANNEL_NOTICE, TextEncode(GM_TEXT_CANNOT_USE));
        ItemCliSendSignal118();
        return;
    }
    const GmViewState& state = GmViewGetState();
    // A confirming tool is settled here, before the salvage paths. A rare item gets the question
    // box and other items go straight to ConfirmToolUse.
    if (ItemCliGetItemTool(state.itemUseTool) == TOOL_KIND_CONFIRM) {
        if (!(flags & ITEM_FLAGS_RARE))
            ConfirmToolUse(frame, item);
        else
            GmViewAskAboutItem(frame, GM_CONTROL_TOOL_USE_BOX_A, TOOL_BOX_STYLE, GM_TEXT_ASK_TOOL,
                               item);
        return;
    }
    if (!usable && (flags & (ITEM_FLAGS_SPECIAL | ITEM_FLAG_ASK_SALVAGE | ITEM_FLAGS_RARE))) {
        // With no usable formula, flags 0x900000 hold the ask bit and open box B, while 0x100000
        // alone leads to the salvage window after the confirmation.
        if (flags & ITEM_FLAG_ASK_SALVAGE) {
            GmViewAskAboutItem(frame, GM_CONTROL_TOOL_USE_BOX_B, TOOL_BOX_STYLE,
                               GM_TEXT_ASK_SALVAGE, item);
        } else {
            // Bundles the item, three words of the record and the stored source and tool. The
            // array is captured by value, since the record belongs to the event and the state may
            // change before the window opens.
            const std::array<uint32_t, 6> salvage = {
                item, record[2], record[3], record[4], state.itemUseSource, state.itemUseTool};
            MarpConfirmThen(
                frame, MARP_OPENER_CHILD, {item, 0, MARP_REASON_SALVAGE},
                [frame, salvage] { Open(frame, DLG_SALVAGE, salvage.data()); },
                ItemCliSendSignal118);
        }
        return;
    }
    ConfirmToolUse(frame, item);
}

// Moves a dropped item into a bag. The record holds the item, the bag slot, the slot within the
// bag and a mark that asks for a split.
void GmViewDropItemOnBag(uint32_t frame, const uint32_t record[4]) {
    // The item may have left before the drop arrives; a bag slot past the bags is no target.
    const uint32_t quantity = ItemCliGetQuantity(record[0]);
    const int bag = int(record[1]);
    if (!quantity || bag >= int(ITEM_BAG_SLOTS)) {
        LogMsgA(2, "Game view: drop of item %u on bag slot %d: dropped", record[0], bag);
        return;
    }
    // A set mark leaves the amount to the split window; otherwise the whole quantity moves at
    // once. A stack of 20 without the mark moves as 20.
    if (record[3]) {
        GmViewOpenSplit(frame, record[0], record[1], record[2]);
        return;
    }
    GmItemMove(record[0], quantity, bag, record[2]);
}

// Opens the split window for a move into a bag, replacing an earlier one. The target is stored in
// the window and read back by OnNotify when an amount is chosen, so it needs no place in the view
// state.
void GmViewOpenSplit(uint32_t frame, uint32_t item, uint32_t bag, uint32_t slot) {
    if (const uint32_t old = FrameGetChild(frame, GM_CONTROL_ITEM_SPLIT_B))
        FrameDestroy(old);
    // A local whose address is the creation parameter, so it is valid only while FrameCreate runs.
    const GmItemSplitParams params = {item, TextEncode(TEXT_SPLIT_TO_BAG_TITLE),
                                      TextEncode(TEXT_SPLIT_TO_BAG_BODY)};
    const uint32_t window = FrameCreate(frame, 0, GM_CONTROL_ITEM_SPLIT_B, GmItemSplitProc,
                                        reinterpret_cast<uintptr_t>(&params), nullptr);
    if (!window || !FrameIsValid(window))
        return;
    FrameAddClass(window, UiCtlDlgProc, 0);
    const GmItemSplitTarget target = {int32_t(bag), slot};
    // Checked again because the dialog class was added in between.
    if (FrameIsValid(window))
        FrameSendMsg(window, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
}

// Asks every pet dialog which pet it shows, instead of working out the dialog from the owner. It
// therefore still finds the window when the pet's record or the owner's commander is gone.
void GmViewClosePetCommander(uint32_t frame, uint32_t pet) {
    for (uint32_t dialog = DLG_PET_COMMANDER_PLAYER;
         dialog < DLG_PET_COMMANDER_HERO_FIRST + DLG_AGENT_COMMANDERS; ++dialog) {
        const uint32_t window = Dialog(frame, dialog);
        if (!window)
            continue;
        // Reset for each window, so one that does not answer cannot inherit the pet reported by
        // the one before.
        uint32_t shown = 0;
        FrameSendMsg(window, GM_PET_MSG_GET_PET, nullptr, &shown);
        if (shown == pet)
            FrameClose(window);
    }
}

// Picks the dialog by owner: the player's own pet has a fixed one, and a hero's pet uses the one
// matching the hero's commander slot. An owner in slot 2 gives DLG_PET_COMMANDER_HERO_FIRST + 2.
void GmViewOpenPetCommander(uint32_t frame, uint32_t pet) {
    CharCliPet record = {};
    if (!CharCliPetGet(pet, &record)) {
        LogMsgA(2, "Game view: pet %u has no record", pet);
        return;
    }
    uint32_t dialog = DLG_PET_COMMANDER_PLAYER;
    if (record.owner != CharCliAgentGetControlled()) {
        // Starts one past the last slot, so a search without a match and a slot out of range are
        // caught by the same test.
        uint32_t found = DLG_AGENT_COMMANDERS;
        uint32_t index = 0;
        // The enumeration advances index itself and ends the loop by returning null. Commanders
        // whose hero has no data are passed over.
        while (const GmHeroCommander* commander = GmHeroCommanderEnum(&index)) {
            const CharCliHeroData* data = CharCliHeroDataFind(commander->heroId);
            if (data && data->agentId == record.owner) {
                found = commander->slotIndex;
                break;
            }
        }
        if (found >= DLG_AGENT_COMMANDERS) {
            LogMsgA(2, "Game view: the owner of pet %u has no commander", pet);
            return;
        }
        dialog = DLG_PET_COMMANDER_HERO_FIRST + found;
    }
    GmViewOpenDialog(frame, dialog, true, ViewRouteParam(&pet));
}

// Adds a player to the friends list with the given relation. A player without a name is skipped,
// because the list entry is made from the name.
void GmViewRememberPlayer(uint32_t player, uint32_t relation) {
    const char16_t* name = CharCliPlayerGetPlainName(player);
    if (!name || !*name)
        return;
    // Holds the base form of the name, limited to 64 characters; the same text is given to
    // FriendAdd for both names.
    char16_t base[VIEW_ROUTE_NAME_CHARS];
    ChatCopyNameBase(base, name, VIEW_ROUTE_NAME_CHARS);
    FriendAdd(base, base, relation);
}

// Shows a vendor's offer, reusing an open window where its layout fits. The window's user data
// records the layout, 1 for big and 0 for the normal one, and that decides whether a later event
// needs a new layout.
void GmViewOpenMerchant(uint32_t frame, const CharCliVendorEvent& event) {
    const uint32_t kind = event.kind, agent = event.agent;
    const uint32_t dialog = kind == GM_VENDOR_KIND_NPC ? DLG_VENDOR_NPC : DLG_VENDOR;
    // The merchant window reads the whole event: its services, prices and lists.
    const void* record = &event;
    // A fresh event starts a new visit, so the old window is destroyed and the code below takes
    // the path for a new one. Later events of the same visit keep the window.
    if (event.fresh) {
        if (const uint32_t old = Dialog(frame, dialog))
            FrameDestroy(old);
        GmViewGetState().vendorAgent = agent;
        GmViewCloseNpcDialogs(frame);
    }
    if (kind == GM_VENDOR_KIND_NPC) {
        Open(frame, DLG_VENDOR_NPC);
        return;
    }
    const bool big = kind == GM_VENDOR_KIND_BIG_A || kind == GM_VENDOR_KIND_BIG_B;
    uint32_t window = Dialog(frame, dialog);
    const bool existed = window != 0;
    // An open window just gets the new record if it is big already or the event does not need big.
    // A normal window that receives a big event goes on and is changed to the big layout in place.
    if (existed && (FrameGetUserData(window) || !big)) {
        FrameSendMsg(window, DIALOG_MSG_RECORD, record, nullptr);
        return;
    }
    if (!existed) {
        window = GmViewOpenDialog(frame, dialog, true, 0);
        if (!window || !FrameIsValid(window))
            return;
    }
    FrameSetUserData(window, big ? 1 : 0);
    if (!big) {
        FrameApplyForm(frame, u"GmView-Vendor");
        GmViewPlaceFromPref(window, true, true, GM_PREF_WINDOW_VENDOR);
    } else {
        FrameApplyForm(frame, u"GmView-Vendor-Big");
        FrameSetClassFlags(window, UiCtlDlgProc, VENDOR_BIG_CLASS_FLAG, 0);
    }
    // Only a new window gets a title; one that merely changes layout keeps its own. An agent no
    // longer in view is titled with a general text.
    if (!existed) {
        const char16_t* title =
            AvValidate(agent) ? CharCliAgentGetName(agent) : TextEncode(TEXT_UNKNOWN_AGENT);
        FrameSetTitle(window, title);
    }
    // Sent last, after the layout is settled, so the window fills itself at its final form.
    FrameSendMsg(window, DIALOG_MSG_RECORD, record, nullptr);
}

// Shows one promotion at a time. Kind 0 appears in the centre and the other kinds in the lower
// left corner, each with its own style and hint flags.
void GmViewShowPromotion(uint32_t frame, uint32_t kind, const void* record) {
    const uint32_t old = FrameGetChild(frame, GM_CONTROL_PROMOTION);
    if (old)
        FrameDestroy(old);
    const GmPromotionParams params = {kind, record};
    const uint32_t popup = FrameCreate(
        frame, kind ? PROMOTION_STYLE_CORNER : PROMOTION_STYLE_CENTRE, GM_CONTROL_PROMOTION,
        GmPromotionProc, reinterpret_cast<uintptr_t>(&params), nullptr);
    if (!popup || !FrameIsValid(popup))
        return;
    FrameSetMouseFlags(popup, PROMOTION_MOUSE_FLAGS, 0);
    FrameAddClass(popup, UiCtlHintProc, kind ? PROMOTION_HINT_CORNER : PROMOTION_HINT_CENTRE);
    if (!FrameIsValid(popup))
        return;
    // A replacement shows at once; a first one fades in.
    if (!old)
        FrameFade(popup, 0, 1, PROMOTION_FADE_SECONDS, PROMOTION_FADE_FLAGS);
    const FramePoint screen = FrameGetScreenSize();
    // On a 1024 by 768 screen the corner popup goes to x 25, y 768 - 128 - 70 = 570, and the
    // centred one to x (1024 - 350) / 2 = 337, y (768 - 128) / 2 = 320.
    const FramePoint pos =
        kind
            ? FramePoint{PROMOTION_CORNER_X, screen.y - PROMOTION_HEIGHT - PROMOTION_CORNER_LIFT}
            : FramePoint{(screen.x - PROMOTION_WIDTH) * 0.5f, (screen.y - PROMOTION_HEIGHT) * 0.5f};
    FrameSetPos(popup, pos);
}

// Creates or destroys the main party window. Showing does nothing without a party, and for an
// existing window it changes only the sibling order. A caller that wants a rebuild must hide
// first.
void GmViewShowPartyWindow(uint32_t frame, bool show) {
    const uint32_t existing = FrameGetChild(frame, GM_CONTROL_PARTY_MAIN);
    if (!show) {
        if (existing)
            FrameDestroy(existing);
        return;
    }
    // An observer has no party of their own, so for them the party being observed counts instead.
    const bool party =
        GmViewIsObserving() ? PartyCliIsObservingParty() : PartyCliGetOwnPartyId() != 0;
    if (!party)
        return;
    if (existing) {
        FrameSetSiblingOrder(existing, FRAME_ORDER_AFTER, 0);
        return;
    }
    const uint32_t window =
        FrameCreate(frame, PARTY_STYLE, GM_CONTROL_PARTY_MAIN, PtFrameProc, 0, u"Party");
    if (!window || !FrameIsValid(window))
        return;
    // The hidden bits belong to the control, not to the window, so a window created while any of
    // them is set starts hidden.
    if (GmViewGetState().hiddenBits[GM_CONTROL_PARTY_MAIN])
        FrameShow(window, 0);
    // The new window missed the moment when mission selection was opened, so it is told of it now.
    if (Dialog(frame, DLG_SELECT_MISSION))
        FrameSendMsg(window, GM_PARTY_MSG_MISSION_SELECT_OPEN, reinterpret_cast<const void*>(1),
                     nullptr);
    FrameApplyForm(frame, u"GmView-Party");
    GmViewPlaceFromPref(window, true, false, GM_PREF_WINDOW_PARTY_MAIN);
}

void GmViewTogglePartyWindow(uint32_t frame) {
    const uint32_t existing = FrameGetChild(frame, GM_CONTROL_PARTY_MAIN);
    if (!GmViewIsObserving()) {
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
            GmViewShowPartyWindow(frame, existing != 0);
        else
            GmViewShowPartyWindow(frame, existing == 0);
        return;
    }
    GmViewState& state = GmViewGetState();
    // A set bit means that the window is hidden by this reason, so the toggle shows it, and the
    // other way round.
    const bool show = (state.hiddenBits[GM_CONTROL_PARTY_MAIN] & (1u << GM_SHOW_STATE)) != 0;
    GmViewShowControl(frame, GM_CONTROL_PARTY_MAIN, show, GM_SHOW_STATE);
    PrefSetFlag(FLAG_PREF_PARTY_SHOWN, show ? 1 : 0);
    // The spawned windows follow the same choice, so one toggle covers all party windows of an
    // observer.
    ForEachSpawned(frame, [show](uint32_t window) { FrameShow(window, show); });
    // Without any party window there is nothing to make visible, so the main one is created.
    if (show && !GmViewSpawnedPartyCount(frame) && !existing)
        GmViewShowPartyWindow(frame, true);
}

// Counts the windows that exist now, hidden ones included. This is separate from spawnedPartyCount
// in the view state, which goes up and down with spawn and close notifications.
uint32_t GmViewSpawnedPartyCount(uint32_t frame) {
    uint32_t count = 0;
    ForEachSpawned(frame, [&count](uint32_t) { ++count; });
    return count;
}
