// The merchant window a non-player character opens: one tab page per service it offers, the
// item entry every page lists its items with, the quantity entry, the player inventory panel,
// and the shared texts of refused transactions and costs. Every price here is computed from
// server data: a product that cannot be a price makes the item not for sale, never a fault.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"

// The service description the character client broadcasts (its record is the vendor event).
using VnTabDesc = CharCliVendorEvent;

// Service kinds beside the character client's CHAR_TRANSACTION_*: kind 7 has no page.
constexpr uint32_t VN_TRANSACTION_NONE = 7;
constexpr uint32_t VN_TRANSACTION_KINDS = 17;

// The vendor frame: message 70 adds a service page; its one child is the page control.
constexpr uint32_t VN_FRAME_MSG_ADD_SERVICE = 70; // arg: const VnTabDesc*
constexpr uint32_t VN_FRAME_CTL_PAGE = 0;
constexpr uint32_t VN_PAGE_MSG_TAB_SWITCHED = 70; // to every page, no parameter
constexpr uint32_t VN_PAGE_NOTIFY_CLOSE = 6;      // from a page: closes the whole window
constexpr uint32_t VN_PAGE_FLAG_TRANSACTION_ISSUED = 0x1;

// Vendor item entry: styles, children, messages and notifications.
constexpr uint32_t VN_ITEM_STYLE_DETAIL = 0x1000;
constexpr uint32_t VN_ITEM_STYLE_APPLY_FORM = 0x2000;
constexpr uint32_t VN_ITEM_IMAGE = 0;
constexpr uint32_t VN_ITEM_SELECTION = 1;
constexpr uint32_t VN_ITEM_DESC = 2;
constexpr uint32_t VN_ITEM_NAME = 3;
constexpr uint32_t VN_ITEM_MSG_UNSELECT = 70;
constexpr uint32_t VN_ITEM_MSG_SELECT = 71;
constexpr uint32_t VN_ITEM_MSG_CLEAR = 72;
constexpr uint32_t VN_ITEM_MSG_GET_INFO = 73;     // out: uint32_t item id
constexpr uint32_t VN_ITEM_MSG_GET_ID = 74;       // out: uint32_t item id
constexpr uint32_t VN_ITEM_MSG_SET_ITEM = 75;     // arg: const uint32_t* {item id}
constexpr uint32_t VN_ITEM_MSG_SET_QUANTITY = 76; // arg: display quantity
constexpr uint32_t VN_ITEM_MSG_GET_QUANTITY = 77; // derived entries: out uint32_t
constexpr uint32_t VN_ITEM_MSG_ELEMENT = 78;      // crafting entries: arg the element
constexpr uint32_t VN_ITEM_NOTIFY_CLICK = 7;
constexpr uint32_t VN_ITEM_NOTIFY_DOUBLE_CLICK = 8;
constexpr uint32_t VN_ITEM_NOTIFY_AFFORDABLE = 9;    // param1: the flag (detail entries)
constexpr uint32_t VN_ITEM_NOTIFY_PRICE_FACTOR = 10; // param1: float* preset to 1.0
constexpr uint32_t VN_ITEM_DEFAULT_FLAGS = 0x4D;
constexpr uint32_t VN_ITEM_QUANTITY_FLAGS = 0x4F;
constexpr uint32_t VN_ITEM_IMAGE_PLAIN = 0x02;
constexpr uint32_t VN_ITEM_IMAGE_EQUIPPED = 0x42;

// Quantity entry: children, messages, notification and create parameter.
constexpr uint32_t VN_QUANTITY_EDIT = 0;
constexpr uint32_t VN_QUANTITY_SPINNER = 1;
constexpr uint32_t VN_QUANTITY_LABEL = 2;
constexpr uint32_t VN_QUANTITY_MSG_GET = 70;       // out: uint32_t
constexpr uint32_t VN_QUANTITY_MSG_SET_STEP = 71;  // arg: step (>= 1)
constexpr uint32_t VN_QUANTITY_MSG_SET_MAX = 72;   // arg: maximum; no notification
constexpr uint32_t VN_QUANTITY_MSG_SET = 73;       // arg: value, clamped; no notification
constexpr uint32_t VN_QUANTITY_NOTIFY_CHANGED = 6; // param1: the value the player chose
struct VnQuantityCreateParam {
    uint32_t step;
    uint32_t maximum;
    uint32_t value;
};

// Player inventory panel: messages, notifications and create parameter.
constexpr uint32_t VN_INVENTORY_MSG_GET_ITEM_FRAME = 70; // arg: item id; out: uint32_t frame
constexpr uint32_t VN_INVENTORY_MSG_IS_ITEM_SHOWN = 71;  // arg: item id; out: uint32_t
constexpr uint32_t VN_INVENTORY_NOTIFY_ACTIVATE = 6;     // param1: item id
constexpr uint32_t VN_INVENTORY_NOTIFY_ADDED = 7;        // param1: item id
constexpr uint32_t VN_INVENTORY_NOTIFY_SELECTION = 8;    // param1: const uint32_t* item, or 0
constexpr uint32_t VN_INVENTORY_EQUIPMENT = 21;          // the equipment section's bag slot
using VnInventoryFilter = bool (*)(uint32_t item, uint32_t userData); // true: hide
struct VnInventoryCreateParam {
    uint32_t bagSelectStyles; // 0x1000: the equipment section starts on
    VnInventoryFilter filter; // null: nothing hidden
    uint32_t userData;
    FrameProc itemProc; // the entries' procedure
};
constexpr uint32_t VN_BAGSELECT_STYLE_EQUIPMENT_ON = 0x1000;
constexpr uint32_t VN_BAGSELECT_MSG_IS_SHOWN = 70; // arg: bag slot; out: uint32_t
constexpr uint32_t VN_BAGSELECT_NOTIFY_ON = 6;     // param1: bag slot
constexpr uint32_t VN_BAGSELECT_NOTIFY_OFF = 7;    // param1: bag slot
constexpr uint32_t VN_BAGBUTTON_MSG_SET_SLOT = 81; // arg: bag slot

// A crafting formula as the crafting page reads it: gold and skill points per item, and per
// material element the count one unit of the formula needs (times the item's factor).
constexpr uint32_t VN_CRAFT_COSTS = 4;
struct VnCraftFormula {
    uint32_t formula;
    uint32_t factor;
    uint32_t gold;
    uint32_t skillPoints;
    uint32_t costCount;
    uint32_t elements[VN_CRAFT_COSTS];
    uint32_t counts[VN_CRAFT_COSTS];
};

// Profession button (a radio button of one profession; 11: none) and the trader entries.
constexpr uint32_t VN_PROFESSION_MSG_GET = 81;   // out: uint32_t profession
constexpr uint32_t VN_PROFESSION_MSG_SET = 82;   // arg: profession 0-11
constexpr uint32_t VN_TRADE_ITEM_MSG_PRICE = 77; // arg: the price; 0: unknown
constexpr uint32_t VN_TRADE_ITEM_MSG_BATCH = 78; // sell entries: arg the batch size

// Reward-point display (a price in reward points, or with the balance style the player's own)
// and the account features summary. Cost kinds 0-3 name the account unlock type a price may
// use instead; 4: no price.
constexpr uint32_t VN_REWARD_POINTS_STYLE_COLOR = 0x1000;             // red when it cannot be paid
constexpr uint32_t VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000; // the balance, no messages
constexpr uint32_t VN_REWARD_POINTS_MSG_CAN_AFFORD = 70;              // out: bool
constexpr uint32_t VN_REWARD_POINTS_MSG_SET_COST = 71;                // arg: the cost
constexpr uint32_t VN_REWARD_POINTS_MSG_SET_COST_KIND = 72;           // arg: the cost kind
constexpr uint32_t VN_REWARD_COST_NONE = 4;
constexpr uint32_t VN_ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS = 0x1000; // required
constexpr uint32_t VN_FEATURES_SUMMARY_MSG_DEPLETED = 70;      // out: bool, no free unlock left
constexpr uint32_t VN_FEATURES_SUMMARY_MSG_SET_COST_KIND = 71; // arg: the cost kind

// Guild service entry (list and, with VN_ITEM_STYLE_DETAIL, detail form): create parameter
// {service, owned} or null; messages 70/71 select as the item entries do.
constexpr uint32_t VN_GUILD_SERVICE_MSG_OWNED = 72;       // arg: the owned flag
constexpr uint32_t VN_GUILD_SERVICE_MSG_SET_SERVICE = 73; // arg: the service
constexpr uint32_t VN_GUILD_SERVICE_MSG_GET_SERVICE = 74; // out: uint32_t; GUILD_SERVICES: none

// Faction donation: the points given at once, and the confirmation panel's messages and
// notifications (the panel asks its page for the name the player must type).
constexpr uint32_t VN_FACTION_DONATION = 5000;
constexpr uint32_t VN_FACTION_CONFIRM_MSG_MATCHES = 70;  // out: bool
constexpr uint32_t VN_FACTION_CONFIRM_MSG_SET_NAME = 71; // arg: the plain name
constexpr uint32_t VN_FACTION_CONFIRM_NOTIFY_MATCH = 6;  // param1: the typed name matches
constexpr uint32_t VN_FACTION_CONFIRM_NOTIFY_ENTER = 7;
constexpr uint32_t VN_FACTION_CONFIRM_NOTIFY_NAME = 8; // param1: const char16_t** to fill
constexpr uint32_t VN_FACTION_NAME_CHARS = 20;         // the buffer, terminator included

// The guild cape design the tabard pickers edit together: seven words (background, pattern and
// emblem colours packed as colour id x 16 + brightness, pattern group, pattern, emblem, a word
// kept from the guild's cape). Each picker writes only its own words.
constexpr uint32_t VN_CAPE_WORDS = 7;
constexpr uint32_t VN_TABARD_PICKER_MSG_RANDOM = 70;
constexpr uint32_t VN_TABARD_PICKER_MSG_WRITE = 71; // out: uint32_t[7], the page's design
constexpr uint32_t VN_TABARD_PICKER_MSG_LOAD = 72;  // arg: const uint32_t[7]
constexpr uint32_t VN_TABARD_PICKER_NOTIFY_CHANGED = 6;
constexpr uint32_t VN_EMBLEM_CELL_MSG_SELECT = 70;       // arg: the selected flag
constexpr uint32_t VN_EMBLEM_CELL_MSG_GET_SELECTED = 71; // out: uint32_t
constexpr uint32_t VN_EMBLEM_CELL_NOTIFY_CLICK = 6;

// The guild register page's name-and-tag form.
constexpr uint32_t VN_GUILD_REGISTER_FORM_MSG_GET_NAME = 70; // arg: capacity; out: char16_t buffer
constexpr uint32_t VN_GUILD_REGISTER_FORM_MSG_GET_TAG = 71;  // arg: capacity; out: char16_t buffer
constexpr uint32_t VN_GUILD_REGISTER_FORM_MSG_IS_VALID = 72; // out: uint32_t
constexpr uint32_t VN_GUILD_REGISTER_FORM_NOTIFY_CHANGED = 6;

// The account name page's confirmation dialog, and where the page reads the account's
// characters (tests give their own records; null: the login client's).
constexpr uint32_t VN_ACCT_NAME_CONFIRM_NOTIFY_OK = 6;
constexpr uint32_t VN_ACCT_NAME_CONFIRM_NOTIFY_CANCEL = 7;
using VnAccountCharacterSource = bool (*)(unsigned index, uint8_t record[132]);

// The unlock hero page: a hero as its entry keeps it, the list's, entries' and detail panel's
// messages and notifications. An offer record is 30 words: 0 the hero, 3 the profession, 5 and 6
// the model's values, 8 the flags (2: unlocked).
constexpr uint32_t VN_HERO_UNLOCKED = 2;
struct VnHeroDef {
    uint32_t hero, profession, valueA, valueB, price, flags;
};
constexpr uint32_t VN_HERO_LIST_MSG_ADD = 70;      // arg: the offer record
constexpr uint32_t VN_HERO_LIST_MSG_GET_DEF = 71;  // arg: hero; out: VnHeroDef
constexpr uint32_t VN_HERO_LIST_MSG_UNLOCKED = 72; // arg: hero
constexpr uint32_t VN_HERO_LIST_NOTIFY_ACTIVATE = 6;
constexpr uint32_t VN_HERO_LIST_NOTIFY_SELECTION = 7; // param1: the hero; 0: none
constexpr uint32_t VN_HERO_ENTRY_MSG_GET_DEF = 72;    // out: VnHeroDef
constexpr uint32_t VN_HERO_ENTRY_MSG_UNLOCKED = 73;
constexpr uint32_t VN_HERO_DETAIL_MSG_HIDE = 70;
constexpr uint32_t VN_HERO_DETAIL_MSG_SHOW = 71; // arg: const VnHeroDef*
constexpr uint32_t VN_HERO_MODEL_MSG_VIEW = 77;  // to the hero model: const uint32_t[3] {1, 1, 4}
constexpr uint32_t VN_HERO_MODEL_MSG_SHOW = 74;  // to the hero model: const VnHeroModelMsg*
struct VnHeroModelMsg {
    HandleRec* composite; // the model keeps its own reference
};

// The unlock item page: its item-type buttons and its sections (one per profession).
constexpr uint32_t VN_ITEM_TYPE_MSG_GET = 81;               // out: uint32_t item type
constexpr uint32_t VN_ITEM_TYPE_MSG_SET = 82;               // arg: item type below ITEM_TYPES
constexpr uint32_t VN_UNLOCK_SECTION_MSG_CLEAR = 70;        // clears the selection
constexpr uint32_t VN_UNLOCK_SECTION_MSG_ADD = 72;          // arg: const uint32_t* item
constexpr uint32_t VN_UNLOCK_SECTION_MSG_GET_SELECTED = 74; // out: uint32_t item; 0: none
constexpr uint32_t VN_UNLOCK_SECTION_NOTIFY_PICKED = 7; // before SELECTED: the section is chosen
constexpr uint32_t VN_UNLOCK_SECTION_NOTIFY_ACTIVATE = 8;
constexpr uint32_t VN_UNLOCK_SECTION_NOTIFY_CLEARED = 9;
constexpr uint32_t VN_UNLOCK_SECTION_NOTIFY_SELECTED = 10; // param1: the item

// The game's skill list as the learn skill page drives it: entries {skill id, flags}.
constexpr uint32_t VN_SKILLLIST_MSG_CLEAR = 70;
constexpr uint32_t VN_SKILLLIST_MSG_ADD = 71;           // arg: const uint32_t[2]
constexpr uint32_t VN_SKILLLIST_MSG_REMOVE = 72;        // arg: const uint32_t[2] {skill, 0}
constexpr uint32_t VN_SKILLLIST_MSG_GET_SELECTION = 74; // out: uint32_t[2]; {0, 0}: none
constexpr uint32_t VN_SKILLLIST_MSG_HAS = 75;      // arg: const uint32_t[2] {skill, 0}; out: copies
constexpr uint32_t VN_SKILLLIST_MSG_AGENT = 77;    // arg: the character
constexpr uint32_t VN_SKILLLIST_MSG_SETUP_78 = 78; // arg: -3
constexpr uint32_t VN_SKILLLIST_MSG_SETUP_79 = 79; // arg: 3
constexpr uint32_t VN_SKILLLIST_MSG_TITLE = 80;    // arg: coded text
constexpr uint32_t VN_SKILLLIST_NOTIFY_SELECTION = 8;

// Sounds and dialogs of the pages.
constexpr uint32_t VN_SOUND_BOUGHT = 144759;
constexpr uint32_t VN_SOUND_CRAFTED = 144760;
constexpr uint32_t VN_SOUND_SOLD = 144761;

// What the merchant window shows of the game interface above it, installed at start-up; tests
// install their own. A null procedure leaves that child out.
struct VnGameProcs {
    FrameProc tipItem;      // item tooltip {item id, detail mask}
    FrameProc gold;         // gold display: message 70 with the amount
    FrameProc selection;    // selection highlight: message 71 with the flag, 70 hover
    FrameProc tipItemCount; // item tooltip for a count {item id, count, detail mask}
    FrameProc skillList;    // the game's skill list (messages below)
    void (*playSound)(uint32_t fileId);
    FrameProc doll = nullptr;      // the equipment doll: 84 the agent, 89 a cape, 90 the view
    FrameProc heroModel = nullptr; // a hero's model: 77 the view, VN_HERO_MODEL_MSG_SHOW it
    // A hero's composite model from its two values (a new reference; null: none) and its release.
    HandleRec* (*heroComposite)(uint32_t first, uint32_t second) = nullptr;
    void (*releaseComposite)(HandleRec* composite) = nullptr;
    uint32_t (*upgradeKindText)(uint32_t itemType, uint32_t kindMask) = nullptr; // 100298: none
};

// The item entry every merchant page derives its entries from. The operations are virtual in
// slot order; derived procedures pass what they do not handle to VnItemProc.
class CVnItem {
public:
    CVnItem() = default;
    CVnItem(const CVnItem&) = delete;
    CVnItem& operator=(const CVnItem&) = delete;

    virtual void Destroy(uint32_t flags);               // 1: frees the object
    virtual void GetShowFlags(uint32_t* itemShowFlags); // may change the name's format flags
    virtual void Refresh(bool full);                    // image state and texts
    virtual void SetTooltip();                          // the item tooltip

    void OnCreate(uintptr_t createParam); // events, children, form, item
    void SetItem(const uint32_t* itemId);
    void UpdateImageState();
    void RefreshImage();
    bool IsDetail() const { return FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0; }

    uint32_t m_frameId = 0;
    uint32_t m_itemId = 0;
    uint32_t m_displayQuantity = 0; // 0: the item's own quantity

protected:
    virtual ~CVnItem() = default;
};

// clang-format off
uint32_t VnFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // "Vendor" and the second "NPCInteract"
uint32_t VnItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // the base entry
CVnItem* VnItemGet(const FrameMsgHdr* hdr);                                 // the entry's object; null before create
uint32_t VnItemGetItemId(uint32_t entryFrame);                              // message 74
uint32_t VnItemGetItemInfo(uint32_t entryFrame);                            // message 73
uint32_t VnItemImageState(uint32_t item);                                   // the image flags of an entry showing it
uint32_t VnQuantityProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: VnQuantityCreateParam* or null
uint32_t VnQuantityGetValue(uint32_t frameId);
void     VnQuantitySetValue(uint32_t frameId, uint32_t value);
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum);
uint32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: VnInventoryCreateParam*
uint32_t VnBagSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnBagSelectIsBagShown(uint32_t frameId, uint32_t bagSlot);
uint32_t VnBagSlotGetPrefFlag(uint32_t bagSlot);                            // asserts a bag slot 0-4
uint32_t VendorPrefForHint(uint32_t bagSlot); // a placed bag's flag preference; 93: not a bag slot
uint32_t VnBagButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnBagButtonImageIndex(uint32_t bagSlot, bool enabled, bool pressed, bool checked);
// Pages by service kind (null: no page).
FrameProc VnServicePageProc(uint32_t service);
uint32_t  VnServiceTabText(uint32_t service);                               // the tab's string id
uint32_t VnBuyProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnBuyItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnSellProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnSellItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnCraftProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnCraftItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnCraftFormulaProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // 70 {formula, factor, quantity}
uint32_t VnCraftElementProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // 70 {element, needed, held}
uint32_t VnCraftSkillPointProc(const FrameMsgHdr* hdr, const void* arg, void* out); // 70 with the points
// Formulas: false when the server's data names none that can be read (no formula, factor 0,
// no cost, a cost of 0 or a material outside the elements).
bool     VnCraftGetFormula(uint32_t item, VnCraftFormula* out);
bool     VnCraftFormulaOf(uint32_t formula, uint32_t factor, VnCraftFormula* out);
uint32_t VnCraftLimit(const VnCraftFormula& formula, uint32_t itemFlags); // how many can be made now
uint32_t VnCraftElementIcon(uint32_t element);                            // CTL_IMAGE_NONE: none
uint32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnProfessionButtonImageBase(uint32_t profession);                  // asserts 0-11
uint32_t VnTradeBuyProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnTradeSellProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool     VnTradeSellFilter(uint32_t item, uint32_t category);              // true: hide
uint32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnGuildServiceItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
std::u16string VnGuildServiceTip(uint32_t service, bool owned, bool pending); // coded; empty: none
uint32_t VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the faction
// What the faction page offers: the guild condition (a guild, a leaning of 4 or the faction, an
// alliance of the faction) and, with the faction's points at least the donation, can donate.
bool     VnGuildFactionCanExecute(uint32_t faction, bool* guildCondition);
uint32_t VnGuildFactionStatusText(uint32_t faction);                     // the status string id
uint32_t VnGuildTabardColorProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: design or null
uint32_t VnGuildTabardPatternProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: design or null
uint32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: design or null
uint32_t VnEmblemButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: emblem index
void     VnEmblemGridLayout(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg);
// How a painted emblem cell's model gets its texture matrix (rows of three by four); tests that
// draw with stand-in models install their own, null restores the model's.
using VnTexTransformProc = void (*)(HandleRec* model, const float rows[3][4]);
void     VnEmblemSetTexTransformForTest(VnTexTransformProc proc);
void     VnEmblemGridMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg);
uint32_t VnArrowButtonArtProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // class flags: the arrow
uint32_t VnArrowButtonImage(uint32_t art, bool pressed);                            // the image drawn
bool     VnGuildCapeIsValid(const uint32_t* cape);  // every word in range of the pickers
uint32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnGuildRegisterFormProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnGuildTabardProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnAcctNameSetProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnAcctNameItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: {is the account name, name}
uint32_t VnAcctNameConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the name
void     VnAcctNameSetCharacterSourceForTest(VnAccountCharacterSource source);
uint32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnUnlockHeroListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnUnlockHeroEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: the offer record
uint32_t VnUnlockHeroDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out);
VnHeroDef VnHeroDefOf(const uint32_t* record); // the hero below the hero table
uint32_t VnUnlockItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnUnlockItemTypeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnUnlockItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: profession; 11 no heading
uint32_t VnUnlockItemEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const uint32_t* item or null
uint32_t VnUnlockItemCostKind(uint32_t targetType);      // a component's; VN_REWARD_COST_NONE: no price
uint32_t VnUnlockItemTypeImageBase(uint32_t itemType);   // asserts a type the buttons show
std::u16string VnUnlockItemTypeTip(uint32_t itemType);   // coded; empty: none
uint32_t VnRewardPointsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnRewardUnlockType(uint32_t costKind);                            // ACCOUNT_UNLOCK_TYPES: none
uint32_t VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
std::u16string VnAccountFeaturesSummaryText(uint32_t costKind);            // the coded line
uint32_t VnCollectProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnCustomizeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnLearnSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // 77: the price
bool     VnCustomizeFilter(uint32_t item, uint32_t userData);              // true: hide
// Prices: false when the product is no price (not finite, below 0, or past 64 bits).
bool     VnUnitPrice(uint32_t value, float factor, uint64_t* unit);
bool     VnBuyUnitPrice(uint32_t item, float factor, uint64_t* unit);        // twice value x factor
bool     VnSellUnitPrice(uint32_t item, uint64_t* unit);                     // the value
// Texts shared by the pages.
uint32_t VnTransactionErrorText(uint32_t service, uint32_t errorCode);      // the string id
bool     VnFormatCostText(TextBuffer* buffer, uint32_t gold, uint32_t skillPoints, bool mark); // payable
void     VnInstallGameProcs(const VnGameProcs* procs);                      // null: none
const VnGameProcs& VnGetGameProcs();
// clang-format on
