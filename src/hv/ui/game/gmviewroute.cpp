/*
 * Turns the game view's frame messages into open or closed windows, item and trade requests, and
 * commander changes. GmViewOnWindowEvent is the way in: a child's notification goes to OnNotify
 * and ends there, while other ids are offered to the window, item, party and template handlers in
 * turn until one returns true. True means the id is known, even if a missing record or a failed
 * check left nothing to do. GmViewState carries ids from one event to a later one, so tool use and
 * upgrades depend on their events arriving in order. Some payloads are records and others are
 * plain numbers carried in the pointer itself.
 */
#include "hv/ui/game/gmviewroute.h"

#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgapi.h"
#include "engine/event/eventapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constitem.h"
#include "hv/friend/friendapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/credits/creditsapi.h"
#include "hv/ui/game/gmabsent.h"
#include "hv/ui/game/gmagentcommander.h"
#include "hv/ui/game/gmchat.h"
#include "hv/ui/game/gmchatlog.h"
#include "hv/ui/game/gmdialogs.h"
#include "hv/ui/game/gmitemhelpers.h"
#include "hv/ui/game/gmitemsplit.h"
#include "hv/ui/game/gmpetcommander.h"
#include "hv/ui/game/gmtrade.h"
#include "hv/ui/game/gmviewevents.h"
#include "hv/ui/game/gmviewinput.h"
#include "hv/ui/game/gmviewinputint.h"
#include "hv/ui/game/gmviewint.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiicon.h"
#include "hv/ui/uiroot.h"

namespace {

// An item whose formula equals this value counts as having none in GmViewUseItemOn.
constexpr uint32_t FORMULA_NONE = ITEM_FORMULAS;
constexpr uint32_t TOOL_KIND_CONFIRM = 3;
// The flag masks here are tested with a plain AND, so one matching bit is enough: 0x1100 blocks an
// item that has only 0x1000 set.
constexpr uint32_t ITEM_FLAGS_FORMULA_BLOCK = 0x1100;
constexpr uint32_t ITEM_FLAGS_SPECIAL = 0x4110000;
constexpr uint32_t ITEM_FLAG_ASK_SALVAGE = 0x800000;
constexpr uint32_t ITEM_FLAGS_RARE = 0x20000 | 0x400000;
constexpr uint32_t CHANNEL_NOTICE = 7;
constexpr uint32_t TOOL_BOX_STYLE = 0x254030;
constexpr uint32_t TEXT_SPLIT_TO_BAG_TITLE = 32942;
constexpr uint32_t TEXT_SPLIT_TO_BAG_BODY = 32945;
constexpr uint32_t SLOT_NONE = 255;
constexpr uint32_t RELATION_PARTY = 3;
constexpr uint32_t RELATION_TRADE = 4;
constexpr uint32_t NAME_CHARS = 64;
constexpr uint32_t DIALOG_MSG_RECORD = 70;
// These codes mean something only together with the child that sends them; OnNotify picks the
// child first and the code second.
constexpr uint32_t NOTIFY_WINDOW = 6;
constexpr uint32_t NOTIFY_NO = 9;
constexpr uint32_t NOTIFY_YES = 11;
constexpr uint32_t CREDITS_ROLL_STYLE = 0x80;
constexpr int32_t CREDITS_ROLL_DEPTH = -4;
constexpr uint32_t CREDITS_BROWSER_STYLE = 0x1020;
constexpr uint32_t CREDITS_BROWSER_DIALOG_FLAGS = 0x59;
constexpr uint32_t CREDITS_BROWSER_CHAPTER = 5;
constexpr int16_t CREDITS_BROWSER_SIZE = 300;
constexpr FramePoint CREDITS_BROWSER_POS = {362, 234};

// A dialog is a child of the view at a fixed offset, so dialog 3 is child GM_CONTROL_DIALOG_FIRST
// + 3. Zero is taken to mean that the dialog is not open.
uint32_t Dialog(uint32_t frame, uint32_t dialog) {
    return FrameGetChild(frame, GM_CONTROL_DIALOG_FIRST + dialog);
}

// Passes a record through the integer parameter of the open call. Several callers hand over a
// local variable, so the address is good only until that call returns.
uintptr_t Param(const void* record) {
    return reinterpret_cast<uintptr_t>(record);
}

// Null stays null, so a handler can take the view of the words first and test it before indexing.
const uint32_t* Words(const void* arg) {
    return static_cast<const uint32_t*>(arg);
}

// For events whose payload is the number itself: a pointer value of 5 gives 5. Nothing is read
// through the pointer, and only the low 32 bits are kept.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

void Open(uint32_t frame, uint32_t dialog, const void* record = nullptr) {
    GmViewOpenDialog(frame, dialog, true, Param(record));
}

// Destroys the open window first, so that the new one is built from the new record and doesn't
// keep the old contents.
void Reopen(uint32_t frame, uint32_t dialog, const void* record) {
    if (const uint32_t old = Dialog(frame, dialog))
        FrameDestroy(old);
    Open(frame, dialog, record);
}

// A window that exists but is hidden is left in place.
void DestroyShown(uint32_t frame, uint32_t dialog) {
    const uint32_t window = Dialog(frame, dialog);
    if (window && FrameIsShown(window))
        FrameDestroy(window);
}

// The credits: one roll and one browser at a time; a second event leaves the open one be.
void OnCreditsRoll(uint32_t frame, const uint32_t* w) {
    if (!w || FrameGetChild(frame, GM_CONTROL_SKILL_LIST_A))
        return;
    // The roll lives under the child id that the guard above looks up. Creating it under another
    // id would let a second roll start.
    const uint32_t roll = FrameCreate(frame, CREDITS_ROLL_STYLE, GM_CONTROL_SKILL_LIST_A,
                                      GmSkillListWindowProc, 0, nullptr);
    // A handle can be nonzero while its frame is already gone, so both are tested before the frame
    // is used.
    if (!roll || !FrameIsValid(roll))
        return;
    FrameSetDepth(roll, CREDITS_ROLL_DEPTH);
    // The chapter number travels as the pointer's value, not as an address.
    FrameSendMsg(roll, CREDITS_MSG_SHOW_CHAPTER, reinterpret_cast<const void*>(uintptr_t(w[0])),
                 nullptr);
}

void OnCreditsBrowser(uint32_t frame) {
    if (FrameGetChild(frame, GM_CONTROL_SKILL_LIST_B))
        return;
    const uint32_t browser = FrameCreate(frame, CREDITS_BROWSER_STYLE, GM_CONTROL_SKILL_LIST_B,
                                         GmSkillListWindowProc, 0, nullptr);
    if (!browser || !FrameIsValid(browser))
        return;
    // Adding the dialog class runs before the size is set, and validity is tested again in
    // between, so that sizing and the chapter message reach a frame that still exists.
    FrameAddClass(browser, UiCtlDlgProc, CREDITS_BROWSER_DIALOG_FLAGS);
    if (!FrameIsValid(browser))
        return;
    FrameSetFixedSize(browser, {CREDITS_BROWSER_SIZE, CREDITS_BROWSER_SIZE});
    FrameSetRect(browser, CREDITS_BROWSER_POS,
                 {float(CREDITS_BROWSER_SIZE), float(CREDITS_BROWSER_SIZE)});
    FrameSendMsg(browser, CREDITS_MSG_SHOW_CHAPTER,
                 reinterpret_cast<const void*>(uintptr_t(CREDITS_BROWSER_CHAPTER)), nullptr);
}

// Windows.

bool OnWindowEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = Words(arg);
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
        // The record is sent only to a board that this event has just opened; a board already open
        // is not touched.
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
        // The 1 is a plain value in the pointer, so a receiver must not read through it.
        FrameBroadcastMsg(UI_MSG_LEAVE_ASK, reinterpret_cast<const void*>(1), nullptr);
        return true;
    case UI_MSG_CHAR_PLAYER_LINK:
        GmViewShowPartyAdvert(frame, ValueOf(arg));
        return true;
    case UI_MSG_CHAR_INT_LISTS:
        Reopen(frame, DLG_SKILL_CAPTURE, arg);
        return true;
    case UI_MSG_CHAR_NAME_NOTICE:
        if (w) {
            // The vote window gets a copy of the first two words only, and the copy lives no
            // longer than this block.
            const uint32_t pair[2] = {w[0], w[1]};
            Open(frame, DLG_VOTE, pair);
        }
        return true;
    case GM_EVENT_CHAT_RECORD:
        if (const uint32_t chat = FrameGetChild(frame, GM_CONTROL_CHAT))
            FrameSendMsg(chat, 75, arg, nullptr);
        return true;
    case UI_MSG_CHAR_SKILL_INVENTORY_BIT:
        if (!w)
            return true;
        // Other NPC dialogs are closed before the new one opens. The agent is stored last, so
        // whatever those two calls do to the state, the new agent is what remains.
        GmViewCloseNpcDialogs(frame);
        Open(frame, DLG_SKILL_PLACE, arg);
        GmViewGetState().vendorAgent = w[1];
        return true;
    case UI_MSG_CHAR_DIALOG: {
        const auto* dialog = static_cast<const CharCliDialogEvent*>(arg);
        // A dialog event with null or empty text is the signal to close: it destroys an open NPC
        // window and opens nothing.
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
        // The dialog is opened without a record and then receives it by message.
        if (const uint32_t window = GmViewOpenDialog(frame, DLG_AUTO_TOURN, true, 0))
            FrameSendMsg(window, DIALOG_MSG_RECORD, arg, nullptr);
        return true;
    case GM_EVENT_DECK_BUILDER: {
        // The event carries the number itself but the dialog takes an address, so the number is
        // put in a local variable that lives through the call.
        const uint32_t value = ValueOf(arg);
        GmViewToggleDialog(frame, DLG_DECK_BUILDER, Param(&value));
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
        // These events carry the item id in word 0, the unplaced event below in word 1. An id of
        // zero releases no icon.
        if (w && w[0])
            UiIconRelease(w[0]);
        return true;
    case ITEM_EVENT_UNPLACED:
        if (w && w[1])
            UiIconRelease(w[1]);
        return true;
    default:
        return false;
    }
}

// Items.

bool OnItemEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = Words(arg);
    GmViewState& state = GmViewGetState();
    switch (id) {
    case ITEM_EVENT_354:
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
    // Only remembers the source item and the tool. GmViewUseItemOn reads them when the target item
    // arrives in a later event.
    case GM_EVENT_ITEM_USE_PENDING:
        if (w) {
            state.itemUseSource = w[0];
            state.itemUseTool = w[1];
        }
        return true;
    case ITEM_EVENT_339:
        // The old window goes before the item is checked, so an event for an item that is no
        // longer valid still closes it.
        if (const uint32_t old = Dialog(frame, DLG_SKILL_TOME))
            FrameDestroy(old);
        if (w && ItemCliValidate(w[0])) {
            const uint32_t record[3] = {w[0], w[1], w[2]};
            if (const uint32_t tome = GmViewOpenDialog(frame, DLG_SKILL_TOME, true, Param(record)))
                if (const char16_t* name = ItemCliGetItemName(w[0], 0, 0))
                    FrameSetTitle(tome, name);
        }
        return true;
    // First step of an upgrade. The words are stored in another order: a record {_, 5, 9, 2} gives
    // pendingUpgrade {9, 5, _, 2}, with entry 2 left for ITEM_EVENT_361 to fill.
    case GM_EVENT_UPGRADE_TARGET:
        if (w) {
            state.pendingUpgrade[0] = w[2];
            state.pendingUpgrade[1] = w[1];
            state.pendingUpgrade[3] = w[3];
            ItemCliSendUpgradeTarget(ItemCliGetItemInventoryId(w[2]), w[2]);
        }
        return true;
    case ITEM_EVENT_361:
        // Second step. It fills entry 2 and sends entries 1 and 3, kept from the target event; in
        // the example there these are 5 and 2. Without that earlier event the request would carry
        // stale ids.
        if (w) {
            state.pendingUpgrade[2] = w[1];
            ItemCliSendUpgradeItem(state.pendingUpgrade[1], state.pendingUpgrade[3]);
        }
        return true;
    case ITEM_EVENT_360:
        // The window gets the address of the array in the view's state, which holds a full set
        // only after both earlier steps.
        Open(frame, DLG_INV_UPGRADE, state.pendingUpgrade);
        return true;
    case ITEM_EVENT_362:
        DestroyShown(frame, DLG_INV_UPGRADE);
        return true;
    case GM_EVENT_ITEM_USE_ON_AGENT:
        // The record is the inventory's own; an empty one is a fault of the sender.
        ASSERTMSG(w && w[0], "msg.sourceItemId");
        ASSERTMSG(w[1], "msg.targetAgentId");
        GmItemUseOnAgent(w[0], w[1]);
        return true;
    case GM_EVENT_ITEM_DROP_ON_BAG:
        if (w)
            GmViewDropItemOnBag(frame, w);
        return true;
    default:
        return false;
    }
}

// Heroes and pets.

uint32_t CommanderSlot(uint32_t hero) {
    // Returns DLG_AGENT_COMMANDERS, one past the last slot, when the hero has no usable commander.
    // Callers must compare against it before adding the slot to a dialog id, or they would address
    // a dialog outside the commander range.
    const GmHeroCommander* commander = GmHeroCommanderFind(hero);
    if (!commander || commander->slotIndex >= DLG_AGENT_COMMANDERS) {
        LogMsgA(2, "Game view: hero %u has no commander", hero);
        return DLG_AGENT_COMMANDERS;
    }
    return commander->slotIndex;
}

// The slot must already be checked by the caller. A hero without an agent is refused before the
// window opens, because the window is told right afterwards which agent to show.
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

bool OnPartyEvent(uint32_t frame, uint32_t id, const void* arg) {
    const uint32_t* w = Words(arg);
    switch (id) {
    case UI_MSG_PARTY_BATTLE_MODE:
        if (w && w[0] == 0 && PartyCliTestFlag7())
            GmViewOpenDialog(frame, DLG_PARTY_BATTLE, false, 0);
        return true;
    case UI_MSG_PARTY_HERO_ADD: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        const auto* hero = event ? static_cast<const PartyCliHero*>(event->entry) : nullptr;
        // Heroes of other party members raise the same event; only the local player's own heroes
        // get a commander.
        if (hero && hero->ownerPlayerId == MissionCliGetPlayerId())
            GmHeroCommanderAddHero(hero->heroId);
        return true;
    }
    case UI_MSG_PARTY_HERO_REMOVE:
        if (w && w[2] == MissionCliGetPlayerId()) {
            // The close goes out before the removal because its handler finds the window through
            // the hero's commander. Once the commander is removed, the slot could no longer be
            // looked up.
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
        // Without the flag the event does nothing, whether it asks to open or to close.
        if (PartyCliTestFlag7())
            GmViewOpenDialog(frame, DLG_PARTY_BATTLE, ValueOf(arg) != 0, 0);
        return true;
    case GM_EVENT_PARTY_SEARCH:
        GmViewToggleDialog(frame, DLG_PARTY_SEARCH, 0);
        return true;
    case GM_EVENT_COMMANDER_CLOSE: {
        const uint32_t slot = CommanderSlot(ValueOf(arg));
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
        // Looks the hero up directly instead of through CommanderSlot, so toggling a hero without
        // a commander is ignored without a log line.
        const GmHeroCommander* commander = GmHeroCommanderFind(ValueOf(arg));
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
        // The pet windows are asked by broadcast. The answer starts at zero, so if none replies
        // the pet counts as closed and its window is opened.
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
    // A player without an agent ends the event here, before a name is remembered or a window is
    // opened.
    if (!CharCliPlayerGetAgentId(player))
        return;
    GmViewRememberPlayer(player, RELATION_TRADE);
    const char16_t* form = u"GmView-Trade";
    // A nonzero first word selects the prompt: a sound and its own form. Zero selects the trade
    // itself, which also opens the inventory and hides the trade button.
    if (w[0]) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_SOUND_TRADE_PROMPT, path);
        // The sound's handle is not kept, so it is closed at once.
        HandleCloseIfOpen(UiSoundPlay(path, 0));
        form = u"GmView-Trade-Prompt";
    } else {
        Open(frame, DLG_INVENTORY);
        GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, false, GM_SHOW_STATE);
    }
    const uint32_t record[2] = {w[0], w[1]};
    Open(frame, DLG_TRADE, record);
    // The form is applied after the open calls, so that it finds the windows it arranges.
    FrameApplyForm(frame, form);
}

void OnTradeRequest(uint32_t frame, uint32_t agent) {
    // The button follows the target: by the time it is pressed the target may be gone.
    const uint32_t player = AvValidate(agent) ? AvCharGetPlayerId(agent) : 0;
    if (!player) {
        LogMsgA(2, "Game view: no trade with agent %u, it is no player in view", agent);
        return;
    }
    // Three cases follow. With no trade window, a request is sent; if the window's partner is this
    // same player, its view button is pressed; with another partner, the old trade is closed and
    // cancelled before the new request goes out.
    const uint32_t trade = Dialog(frame, DLG_TRADE);
    if (!trade) {
        CharCliRequestTrade(agent);
        return;
    }
    // Stays zero if the window gives no answer. The player id is nonzero here, so such a window is
    // treated as a trade with somebody else and replaced.
    uint32_t partner = 0;
    FrameSendMsg(trade, GM_TRADE_MSG_GET_PARTNER, nullptr, &partner);
    if (partner == player) {
        FrameSendMsg(trade, GM_TRADE_MSG_PRESS_VIEW, nullptr, nullptr);
        return;
    }
    FrameDestroy(trade);
    TradeCliCancel();
    CharCliRequestTrade(agent);
}

// Templates.

uint32_t TemplateFor(uint32_t equipment, uint32_t ifOne, uint32_t ifZero) {
    // Maps a 0 or 1 to one of two template dialogs. For a load, 1 gives GmViewTemplateDialog(2)
    // and 0 gives GmViewTemplateDialog(3); a larger value is an error of the sender.
    ASSERTMSG(equipment <= 1, "No valid case for switch variable '\"\"'");
    return GmViewTemplateDialog(equipment ? ifOne : ifZero);
}

bool OnTemplateEvent(uint32_t frame, uint32_t id, const void* arg, void* out) {
    const uint32_t* w = Words(arg);
    switch (id) {
    case GM_MSG_TEMPLATE_CLOSE: {
        const uint32_t dialog = GmViewTemplateDialog(ValueOf(arg));
        const uint32_t window = Dialog(frame, dialog);
        // The sender must know that the window is open; GM_MSG_TEMPLATE_QUERY below answers that.
        ASSERTMSG(window, "DialogGetFrame(frame, dialog)");
        FrameClose(window);
        return true;
    }
    case GM_MSG_TEMPLATE_QUERY:
        ASSERTMSG(out, "isShown");
        *static_cast<uint32_t*>(out) = Dialog(frame, GmViewTemplateDialog(ValueOf(arg))) ? 1 : 0;
        return true;
    case GM_MSG_TEMPLATE_LOAD:
    case GM_MSG_TEMPLATE_SAVE: {
        // On a game map a load is consumed without opening anything, while a save still goes
        // through.
        if (id == GM_MSG_TEMPLATE_LOAD && MissionCliGetMap() == MISSION_MAP_GAME)
            return true;
        const uint32_t dialog =
            id == GM_MSG_TEMPLATE_LOAD ? TemplateFor(w[0], 2, 3) : TemplateFor(w[0], 5, 6);
        // A window that is already open stays as it is and doesn't receive the new record.
        if (!Dialog(frame, dialog))
            Open(frame, dialog, arg);
        return true;
    }
    case GM_MSG_TEMPLATE_MANAGE:
        ASSERTMSG(!Dialog(frame, DLG_TEMPLATES_MANAGE),
                  "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
        Open(frame, DLG_TEMPLATES_MANAGE, arg);
        return true;
    case GM_EVENT_TEMPLATE_OPEN: {
        const uint32_t dialog =
            TemplateFor(static_cast<const GmChatTemplateOpen*>(arg)->type, 0, 1);
        // Unlike load and save, this event closes an open window first, so the new record does
        // take effect.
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

bool OnNotify(uint32_t frame, const FrameNotifyMsg* msg) {
    // The child's code is matched first, then its notification. A known child returns true even
    // for a notification that has no effect here.
    const uint32_t code = msg->childCode, note = msg->notifyId;
    switch (code) {
    case GM_CONTROL_LEVEL_PROGRESS:
        if (note == NOTIFY_WINDOW)
            Open(frame, DLG_DECK_BUILDER);
        return true;
    case GM_CONTROL_LEAVE_BOX:
        if (note == NOTIFY_YES)
            FrameBroadcastMsg(GM_EVENT_LEAVE_CONFIRMED, nullptr, nullptr);
        return true;
    case GM_CONTROL_ITEM_USE_BOX:
        // The box may have stayed open for a while, so both the map and the item are checked again
        // when the answer comes. The item id was kept as the box's user data.
        if (note == NOTIFY_YES && MissionCliGetMap() == MISSION_MAP_GAME) {
            const uint32_t item = FrameGetUserData(msg->frameId);
            if (ItemCliValidate(item))
                CharCliDropItem(item);
        }
        return true;
    case GM_CONTROL_NOTIFY_TEXT:
        if (note == NOTIFY_YES)
            EventQuit();
        return true;
    case GM_CONTROL_TOOL_USE_BOX_A:
    case GM_CONTROL_TOOL_USE_BOX_B:
        // Yes sends signal 120 for box A and signal 119 for box B. No sends signal 118 for both,
        // the same signal GmViewUseItemOn sends for an item it refuses.
        if (note == NOTIFY_YES)
            code == GM_CONTROL_TOOL_USE_BOX_A ? ItemCliSendSignal120() : ItemCliSendSignal119();
        else if (note == NOTIFY_NO)
            ItemCliSendSignal118();
        return true;
    case GM_CONTROL_GOLD_AMOUNT:
        // An amount of zero sends no request.
        if (note == NOTIFY_WINDOW && msg->param1)
            CharCliDropGold(uint32_t(msg->param1));
        return true;
    case GM_CONTROL_ITEM_SPLIT_A:
    case GM_CONTROL_ITEM_SPLIT_B: {
        if (note != GM_ITEM_SPLIT_NOTIFY_CHOSEN)
            return true;
        const uint32_t item = uint32_t(msg->param1);
        const uint32_t count = uint32_t(msg->param2);
        // A choice of no item or a count of zero is dropped, as is an item that has gone since the
        // window opened.
        if (!item || !count || !ItemCliValidate(item))
            return true;
        if (code == GM_CONTROL_ITEM_SPLIT_A) {
            if (MissionCliGetMap() == MISSION_MAP_GAME)
                CharCliDropItem(item);
            return true;
        }
        // The window hands back the target that GmViewOpenSplit gave it. The preset values stand
        // if it doesn't answer.
        GmItemSplitTarget target = {0, SLOT_NONE};
        FrameSendMsg(msg->frameId, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &target);
        GmItemMove(item, count, target.bagSlot, target.slot);
        return true;
    }
    case GM_CONTROL_TRADE_BUTTON:
        // Sends the current target's agent id as a GM_EVENT_TRADE_REQUEST, the event that
        // OnTradeRequest handles and checks.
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

// The result is zero on all paths. A notification never reaches the event handlers: for an unknown
// child the answer is simply false.
bool GmViewOnWindowEvent(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    const uint32_t frame = hdr->frameId;
    *result = 0;
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        return OnNotify(frame, static_cast<const FrameNotifyMsg*>(arg));
    const uint32_t id = hdr->msgId;
    if (id >= GM_EVENT_PROMOTION_FIRST && id < GM_EVENT_PROMOTION_FIRST + 3)
        return false; // the promotion popup is not built yet
    if (id == TRADE_EVENT_OPENED) {
        OnTradeOpened(frame, Words(arg));
        return true;
    }
    if (id == GM_EVENT_TRADE_REQUEST) {
        OnTradeRequest(frame, ValueOf(arg));
        return true;
    }
    // The first handler that knows the id stops the search. Only the template handler is given the
    // out pointer, since only its query writes an answer.
    return OnWindowEvent(frame, id, arg) || OnItemEvent(frame, id, arg) ||
           OnPartyEvent(frame, id, arg) || OnTemplateEvent(frame, id, arg, out);
}

void GmViewUseItemOn(uint32_t frame, const uint32_t record[5]) {
    const uint32_t item = record[1];
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return;
    const uint32_t flags = data->flags;
    // An item is usable if it has a formula and neither blocking bit. With flags 0x1000 it is
    // unusable and has no special bit, so the notice is posted. With 0x11000 it is still unusable,
    // but bit 0x10000 is special and the function goes on.
    const bool usable =
        ItemCliGetFormula(item) != FORMULA_NONE && !(flags & ITEM_FLAGS_FORMULA_BLOCK);
    if (!usable && !(flags & ITEM_FLAGS_SPECIAL)) {
        CommCliPostCodedText(CHANNEL_NOTICE, TextEncode(GM_TEXT_CANNOT_USE));
        ItemCliSendSignal118();
        return;
    }
    const GmViewState& state = GmViewGetState();
    // With this kind of tool a rare item, one with bit 0x20000 or 0x400000, needs a yes in box A
    // first. OnNotify then sends the same signal 120 that other items send at once.
    if (ItemCliGetItemTool(state.itemUseTool) == TOOL_KIND_CONFIRM) {
        if (!(flags & ITEM_FLAGS_RARE))
            ItemCliSendSignal120();
        else
            GmViewAskAboutItem(frame, GM_CONTROL_TOOL_USE_BOX_A, TOOL_BOX_STYLE, GM_TEXT_ASK_TOOL,
                               item);
        return;
    }
    // An unusable item can get this far only with a special bit set, so it ends in this block:
    // either the question in box B or the salvage window.
    if (!usable && (flags & (ITEM_FLAGS_SPECIAL | ITEM_FLAG_ASK_SALVAGE | ITEM_FLAGS_RARE))) {
        if (flags & ITEM_FLAG_ASK_SALVAGE) {
            GmViewAskAboutItem(frame, GM_CONTROL_TOOL_USE_BOX_B, TOOL_BOX_STYLE,
                               GM_TEXT_ASK_SALVAGE, item);
        } else {
            // Joins the last three words of this event with the source and tool remembered from
            // the earlier pending event.
            const uint32_t salvage[6] = {item,      record[2],           record[3],
                                         record[4], state.itemUseSource, state.itemUseTool};
            Open(frame, DLG_SALVAGE, salvage);
        }
        return;
    }
    ItemCliSendSignal120();
}

void GmViewDropItemOnBag(uint32_t frame, const uint32_t record[4]) {
    // The item may have left before the drop arrives; a bag slot past the bags is no target.
    const uint32_t quantity = ItemCliGetQuantity(record[0]);
    const int bag = int(record[1]);
    if (!quantity || bag >= int(ITEM_BAG_SLOTS)) {
        LogMsgA(2, "Game view: drop of item %u on bag slot %d: dropped", record[0], bag);
        return;
    }
    // With the split flag set the split window asks for the count, and the move happens later in
    // OnNotify. Otherwise the whole stack moves now.
    if (record[3]) {
        GmViewOpenSplit(frame, record[0], record[1], record[2]);
        return;
    }
    GmItemMove(record[0], quantity, bag, record[2]);
}

void GmViewOpenSplit(uint32_t frame, uint32_t item, uint32_t bag, uint32_t slot) {
    // Just one split window uses this child id, so an older one, perhaps for another item, is
    // removed first.
    if (const uint32_t old = FrameGetChild(frame, GM_CONTROL_ITEM_SPLIT_B))
        FrameDestroy(old);
    // The parameters are a local variable, so the window has to take what it needs while it is
    // being created.
    const GmItemSplitParams params = {item, TextEncode(TEXT_SPLIT_TO_BAG_TITLE),
                                      TextEncode(TEXT_SPLIT_TO_BAG_BODY)};
    const uint32_t window = FrameCreate(frame, 0, GM_CONTROL_ITEM_SPLIT_B, GmItemSplitProc,
                                        reinterpret_cast<uintptr_t>(&params), nullptr);
    if (!window || !FrameIsValid(window))
        return;
    FrameAddClass(window, UiCtlDlgProc, 0);
    // The target is not part of the parameters. It is handed over by message and read back when
    // the player has chosen a count.
    const GmItemSplitTarget target = {int32_t(bag), slot};
    if (FrameIsValid(window))
        FrameSendMsg(window, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
}

void GmViewClosePetCommander(uint32_t frame, uint32_t pet) {
    // Covers the player's pet window and then one per hero slot, so it relies on these dialog ids
    // rising from the player's to the last hero's. The search goes on after a match, so a pet
    // shown in two windows is closed in both.
    for (uint32_t dialog = DLG_PET_COMMANDER_PLAYER;
         dialog < DLG_PET_COMMANDER_HERO_FIRST + DLG_AGENT_COMMANDERS; ++dialog) {
        const uint32_t window = Dialog(frame, dialog);
        if (!window)
            continue;
        uint32_t shown = 0;
        FrameSendMsg(window, GM_PET_MSG_GET_PET, nullptr, &shown);
        if (shown == pet)
            FrameClose(window);
    }
}

void GmViewOpenPetCommander(uint32_t frame, uint32_t pet) {
    CharCliPet record = {};
    if (!CharCliPetGet(pet, &record)) {
        LogMsgA(2, "Game view: pet %u has no record", pet);
        return;
    }
    uint32_t dialog = DLG_PET_COMMANDER_PLAYER;
    // A pet of the controlled agent uses the player's window. Otherwise the commanders are
    // searched for the hero whose agent owns the pet, and its slot picks the window: slot 2 gives
    // DLG_PET_COMMANDER_HERO_FIRST + 2.
    if (record.owner != CharCliAgentGetControlled()) {
        uint32_t found = DLG_AGENT_COMMANDERS;
        uint32_t index = 0;
        GmInputCommander commander = {};
        while (GmHeroCommanderEnum(&index, &commander)) {
            const CharCliHeroData* data = CharCliHeroDataFind(commander.hero);
            if (data && data->agentId == record.owner) {
                found = commander.slot;
                break;
            }
        }
        // Catches both an owner that was not found, since the start value is the limit itself, and
        // a commander whose slot is out of range.
        if (found >= DLG_AGENT_COMMANDERS) {
            LogMsgA(2, "Game view: the owner of pet %u has no commander", pet);
            return;
        }
        dialog = DLG_PET_COMMANDER_HERO_FIRST + found;
    }
    GmViewOpenDialog(frame, dialog, true, Param(&pet));
}

void GmViewRememberPlayer(uint32_t player, uint32_t relation) {
    // A player whose name is null or empty is not recorded.
    const char16_t* name = CharCliPlayerGetPlainName(player);
    if (!name || !*name)
        return;
    char16_t base[NAME_CHARS];
    // The name is reduced to its base within a buffer of 64 characters, and that base is used for
    // both name arguments.
    ChatCopyNameBase(base, name, NAME_CHARS);
    FriendAdd(base, base, relation);
}
