// The character creation context: every choice of the creation screen (appearance words,
// chapter, profession, sex, equipment dyes and PvP items) and the only place that talks to the
// game server during creation. The rule a reader must know: one chapter, profession or slot
// request is in flight at a time; later ones wait in the pending masks and go out on the tick,
// professions at most every 50 ms and slots at most every 500 ms, one slot a tick. Each change
// is broadcast to the pages so that they never call each other.
#pragma once

#include <cstdint>

#include "hv/const/constchar.h"

constexpr uint32_t CHAR_CREATE_CHAPTER_ROWS = 3;
constexpr uint32_t CHAR_CREATE_PROFESSION_ROWS = 11;
constexpr uint32_t CHAR_CREATE_STATES = 6;
constexpr uint32_t CHAR_CREATE_STATE_NONE = 6;
constexpr uint32_t CHAR_CREATE_NO_PROFESSION = 11;
constexpr int32_t CHAR_CREATE_CHAPTER_FIRST_AVAILABLE = -1;
constexpr uint32_t EQUIPMENT_SLOTS = 9;
constexpr uint32_t CHAR_CREATE_PROFESSION_DELAY_MS = 50;
constexpr uint32_t CHAR_CREATE_SLOT_DELAY_MS = 500;

// Context flags.
constexpr uint32_t CHAR_CREATE_FLAG_SHOW_HELM = 1;
constexpr uint32_t CHAR_CREATE_FLAG_PVP = 2;

// Slot change flags (word 5 of a slot record).
constexpr uint32_t CHAR_CREATE_SLOT_CHANGED = 1;
constexpr uint32_t CHAR_CREATE_SLOT_WANTS_PVP_ITEM = 2;

// Broadcasts of character creation.
constexpr uint32_t CHAR_CREATE_MSG_PROPERTY = 0x20000000; // arg: property
constexpr uint32_t CHAR_CREATE_MSG_SEX = 0x20000001;
constexpr uint32_t CHAR_CREATE_MSG_CHAPTER = 0x20000002; // arg: chapter
constexpr uint32_t CHAR_CREATE_MSG_ALLOWED = 0x20000003;
constexpr uint32_t CHAR_CREATE_MSG_SLOT_ITEM = 0x20000004; // arg: slot
constexpr uint32_t CHAR_CREATE_MSG_FLAGS = 0x20000005;
constexpr uint32_t CHAR_CREATE_MSG_PROFESSION = 0x20000006;
constexpr uint32_t CHAR_CREATE_MSG_STATE = 0x20000008;

struct UiCharCreateSlot {
    uint32_t color;      // dye colour record
    uint32_t pvpItem;    // PvP item index, 0 none
    uint32_t unlocks[3]; // upgrade ids: sent in the order 1, 2, 0
    uint32_t changes;    // CHAR_CREATE_SLOT_...
};

struct UiCharCreateContext {
    uint32_t appearance[CHAR_CREATE_CHAPTER_ROWS][2][CHAR_CREATE_PROFESSION_ROWS];
    bool nameReady;
    bool locked;
    bool m_netRequestPending;
    uint32_t flags;
    uint32_t chapterIndex; // 0-2, the appearance row
    uint32_t pregameFrame;
    uint32_t sex;
    uint32_t state;
    uint32_t slotItems[EQUIPMENT_SLOTS];
    UiCharCreateSlot slots[EQUIPMENT_SLOTS];
    uint32_t touchedSlots;
    uint32_t awaitingSlots;
    uint32_t pendingSlots;
    uint32_t lastSlotSendMs;
    int32_t chapter; // 0 none, 1-3, -1 the first available
    uint32_t profession;
    uint32_t lastProfessionSendMs;
    uint32_t pendingProfession; // 11 none
};

// Everything the context asks of its neighbours; tests script it.
struct UiCharCreateServices {
    uint32_t (*nowMs)();
    void (*broadcast)(uint32_t msg, uint32_t param);
    void (*sendProfession)(uint32_t chapter, uint32_t profession);
    void (*sendSlotColor)(uint32_t equipSlot, uint32_t color);
    void (*sendPvpItem)(uint32_t pvpItem, unsigned count, const uint32_t* unlocks, uint32_t color,
                        uint32_t equipSlot);
    uint32_t (*contentMask)(bool pvp); // the account's chapter bits
    uint32_t (*itemEquipSlot)(uint32_t item);
    uint32_t (*equippedItem)(uint32_t equipSlot); // 0: none, hidden or no inventory
    void (*choiceCount)(unsigned table, unsigned chapter, unsigned profession, uint32_t* count);
    void (*playMusic)(uint32_t profession);
    void (*forgetIcon)(uint32_t item); // the icon cache's, which lives above this module
    void (*setPrefFlag)(unsigned pref, uint32_t value);
};

// clang-format off
void     CharCreateCtxInit(UiCharCreateContext* ctx, uint32_t pregameFrame);
void     CharCreateCtxLock(UiCharCreateContext* ctx);             // no request goes out after this
void     CharCreateCtxTick(UiCharCreateContext* ctx);             // sends what waited long enough
bool     CharCreateCtxIsCreateAllowed(const UiCharCreateContext* ctx);
uint32_t CharCreateCtxGetAppearance(const UiCharCreateContext* ctx, uint32_t sex);
uint32_t CharCreateCtxGetCurrent(const UiCharCreateContext* ctx);
uint32_t CharCreateCtxGetProperty(const UiCharCreateContext* ctx, uint32_t property);
void     CharCreateCtxSetProperty(UiCharCreateContext* ctx, uint32_t property, uint32_t choice);
void     CharCreateCtxSetSex(UiCharCreateContext* ctx, uint32_t sex);
void     CharCreateCtxSetChapter(UiCharCreateContext* ctx, int32_t chapter);
void     CharCreateCtxSetNameReady(UiCharCreateContext* ctx, bool ready);
void     CharCreateCtxRequestProfession(UiCharCreateContext* ctx, uint32_t profession);
void     CharCreateCtxSetProfession(UiCharCreateContext* ctx, uint32_t profession); // the server's answer
void     CharCreateCtxSetSlotColor(UiCharCreateContext* ctx, uint32_t slot, uint32_t color);
void     CharCreateCtxSetSlotPvpItem(UiCharCreateContext* ctx, uint32_t slot, uint32_t pvpItem,
                                     const uint32_t unlocks[3]);
void     CharCreateCtxSetFlag(UiCharCreateContext* ctx, uint32_t bits);
void     CharCreateCtxClearFlag(UiCharCreateContext* ctx, uint32_t bits);
bool     CharCreateCtxTestFlag(const UiCharCreateContext* ctx, uint32_t bits);
void     CharCreateCtxSetState(UiCharCreateContext* ctx, uint32_t state);
void     CharCreateCtxSetPvp(UiCharCreateContext* ctx, bool on);
void     CharCreateCtxBeginRequest(UiCharCreateContext* ctx);
void     CharCreateCtxEndRequest(UiCharCreateContext* ctx);
void     CharCreateCtxItemAdded(UiCharCreateContext* ctx, uint32_t item);
void     CharCreateCtxItemRemoved(UiCharCreateContext* ctx, uint32_t item);
uint32_t CharCreateCtxSlotEquippedItem(const UiCharCreateContext* ctx, uint32_t slot);
uint32_t CharCreateCtxSlotEquipSlot(uint32_t slot);               // 9: stands for none
uint32_t CharCreateCtxChapterMask(const UiCharCreateContext* ctx); // the account's, for the kind
bool     CharCreateCtxCheckProfessionChapter(const UiCharCreateContext* ctx, uint32_t profession);
uint32_t CharCreateCtxRandomWord(uint32_t chapterIndex, uint32_t profession, uint32_t sex);
// Choices of the pickers: count, and the stored value of choice i, for the current row.
uint32_t CharCreateChoiceCount(uint32_t property, uint32_t chapterIndex, uint32_t sex, uint32_t profession);
uint32_t CharCreateMapChoice(uint32_t property, uint32_t choice, uint32_t chapterIndex, uint32_t sex,
                             uint32_t profession);
uint32_t UiCharCreateRandomColor();                               // a row of the dye table
void     CharCreateCtxSetServicesForTest(const UiCharCreateServices* services); // null: the system's
void     CharCreateCtxSetIconForget(void (*forget)(uint32_t item)); // start-up: the icon cache
// clang-format on
inline bool CharCreateContextCanCreate(const UiCharCreateContext* ctx) {
    return CharCreateCtxIsCreateAllowed(ctx);
}
