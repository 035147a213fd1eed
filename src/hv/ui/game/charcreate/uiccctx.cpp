// The creation context. Server-facing values (the account's chapter mask, the profession the
// server answers) are bounded where they enter: a chapter the appearance table has no row for
// gives row 0, and a profession outside 1-10 is logged and ignored.
#include "hv/ui/game/charcreate/uiccctx.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/frame/frameapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"

namespace {

constexpr int32_t CHAPTER_4 = 4;
constexpr uint32_t EQUIP_SLOT_NONE = 9;
// Maps a creation slot to the equip slot number used in requests, so slot 0 goes out as 4 and slot
// 5 as 0. Slots 7 and 8 have no counterpart and hold EQUIP_SLOT_NONE, which is why loops over this
// table test for it before sending or matching.
constexpr uint32_t EQUIP_SLOTS[EQUIPMENT_SLOTS] = {
    4, 2, 3, 6, 5, 0, 1, EQUIP_SLOT_NONE, EQUIP_SLOT_NONE};
constexpr uint32_t PROFESSION_MUSIC[10] = {0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8,
                                           0xC7B94686, 0x57339EEC, 0xA068CDB1, 0xD22A5138,
                                           0xBD6A64DC, 0xBEC4444D};
constexpr int32_t MUSIC_MODE_TRACK = 4;
constexpr uint32_t STATE_MUSIC = 1;
constexpr unsigned PREF_FLAG_CREATE_13 = 13;
constexpr unsigned PREF_FLAG_CREATE_PVP = 14;
constexpr unsigned PREF_FLAG_CREATE_15 = 15;
constexpr unsigned PREF_FLAG_CREATE_16 = 16;
constexpr unsigned TABLE_FACES_SEX0 = 11;
constexpr unsigned TABLE_FACES_SEX1 = 10;
constexpr unsigned TABLE_HAIR_SEX0 = 13;
constexpr unsigned TABLE_HAIR_SEX1 = 12;
constexpr int LOG_WARNING = 2;
constexpr uint32_t MAX_COLOR_CHOICES = 256;

uint32_t SystemNow() {
    return ExeTimeGetMs();
}

void SystemBroadcast(uint32_t msg, uint32_t param) {
    // The number itself travels in the pointer argument, so a receiver converts it back to an
    // integer and must not dereference it.
    FrameBroadcastMsg(msg, reinterpret_cast<const void*>(uintptr_t(param)), nullptr);
}

void SystemSendPvpItem(uint32_t pvpItem, unsigned count, const uint32_t* unlocks, uint32_t color,
                       uint32_t equipSlot) {
    ItemCliSendPvpItemCreate(ItemCliGetPlayerInventoryId(), pvpItem, count, unlocks, color,
                             equipSlot, 0);
}

uint32_t SystemContentMask(bool pvp) {
    return pvp ? MissionCliGetContentMaskB() : MissionCliGetContentMaskA();
}

uint32_t SystemEquippedItem(uint32_t equipSlot) {
    if (!ItemCliHasPlayerInventory())
        return 0;
    int shown = 0;
    const uint32_t item = ItemCliGetEquippedItem(ItemCliGetPlayerInventoryId(), equipSlot, &shown);
    return shown ? item : 0;
}

void SystemPlayMusic(uint32_t profession) {
    // The table starts at profession 1, so a profession outside 1-10 would read past it.
    // MusicIfShowing checks the range before it gets here.
    SndSetMusicMode(MUSIC_MODE_TRACK, int32_t(PROFESSION_MUSIC[profession - 1]));
}

// Returns a reference to a function-local static, so CharCreateCtxSetIconForget can assign through
// the call while SystemForgetIcon reads through it. The pointer is null until a hook is set, and
// then forgetting an icon does nothing.
void (*&IconForget())(uint32_t) {
    static void (*s_forget)(uint32_t) = nullptr;
    return s_forget;
}

void SystemForgetIcon(uint32_t item) {
    if (IconForget())
        IconForget()(item);
}

const UiCharCreateServices SYSTEM_SERVICES = {
    SystemNow,
    SystemBroadcast,
    CharCliSendCreateProfession,
    ItemCliSendSlotColor,
    SystemSendPvpItem,
    SystemContentMask,
    ItemCliGetEquipSlot,
    SystemEquippedItem,
    CompositeGetChoiceCount,
    SystemPlayMusic,
    SystemForgetIcon,
    PrefSetFlag,
};

// Same reference pattern as IconForget: assigning through the call swaps the whole service table
// for every context at once.
const UiCharCreateServices*& Services() {
    static const UiCharCreateServices* s_services = &SYSTEM_SERVICES;
    return s_services;
}

const UiCharCreateServices& S() {
    return *Services();
}

bool ValidProfession(uint32_t profession) {
    return profession >= 1 && profession <= 10;
}

// Indexes with the current chapter row and profession, so the reference names another word once
// either changes. The sex is not masked here and must be 0 or 1.
uint32_t& Word(UiCharCreateContext* ctx, uint32_t sex) {
    return ctx->appearance[ctx->chapterIndex][sex][ctx->profession];
}

// While this holds, nothing may be sent; changes are recorded as pending and CharCreateCtxTick
// picks them up later.
bool Waiting(const UiCharCreateContext* ctx) {
    return ctx->locked || ctx->m_netRequestPending;
}

// Runs a change and announces the allowed state when the change flipped it.
template <class Change> void Guarded(UiCharCreateContext* ctx, Change change) {
    // The state is sampled on both sides of the change, so a change that leaves the answer as it
    // was stays silent. The message carries 0 rather than the new state; receivers have to ask
    // CharCreateCtxIsCreateAllowed.
    const bool before = CharCreateCtxIsCreateAllowed(ctx);
    change();
    if (CharCreateCtxIsCreateAllowed(ctx) != before)
        S().broadcast(CHAR_CREATE_MSG_ALLOWED, 0);
}

void SendProfession(UiCharCreateContext* ctx, uint32_t profession) {
    // The held pick is consumed before the request begins; left in place, Tick would send it again
    // once the answer arrived. Callers must have checked Waiting, because
    // CharCreateCtxBeginRequest asserts that no request is open.
    ctx->pendingProfession = CHAR_CREATE_NO_PROFESSION;
    ctx->lastProfessionSendMs = S().nowMs();
    CharCreateCtxBeginRequest(ctx);
    const bool pvp = CharCreateCtxTestFlag(ctx, CHAR_CREATE_FLAG_PVP);
    S().sendProfession(pvp ? 0 : uint32_t(ctx->chapter), profession);
    // The slot colours follow the profession under the same request. They do not mark
    // awaitingSlots or restart the slot delay, unlike a send through SendSlot.
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        if (EQUIP_SLOTS[slot] != EQUIP_SLOT_NONE)
            S().sendSlotColor(EQUIP_SLOTS[slot], ctx->slots[slot].color);
    }
}

void HoldProfession(UiCharCreateContext* ctx, uint32_t profession) {
    Guarded(ctx, [&] {
        ctx->pendingProfession = profession;
        // Restarting the clock on every hold makes quick clicks collapse into one send: each new
        // pick overwrites the last, and Tick waits the full delay after the latest one.
        ctx->lastProfessionSendMs = S().nowMs();
    });
}

void SendSlot(UiCharCreateContext* ctx, uint32_t slot) {
    UiCharCreateSlot& record = ctx->slots[slot];
    // The bit stays set until SlotItemChanged reports an item added to or removed from this slot.
    ctx->awaitingSlots |= 1u << slot;
    ctx->lastSlotSendMs = S().nowMs();
    CharCreateCtxBeginRequest(ctx);
    if (record.changes & CHAR_CREATE_SLOT_WANTS_PVP_ITEM) {
        uint32_t unlocks[3];
        unsigned count = 0;
        // Unlocks go out in the order 1, 2, 0 with empty ones squeezed out. With unlocks {7, 0, 9}
        // the list becomes 9, 7 and the count 2.
        for (uint32_t index : {1u, 2u, 0u}) {
            if (record.unlocks[index])
                unlocks[count++] = record.unlocks[index];
        }
        S().sendPvpItem(record.pvpItem, count, unlocks, record.color, EQUIP_SLOTS[slot]);
    } else {
        S().sendSlotColor(EQUIP_SLOTS[slot], record.color);
    }
    // The colour went out on either path, so nothing is left to report. Without this reset a later
    // colour change would create the PvP item again.
    record.changes = 0;
}

void RequestSlot(UiCharCreateContext* ctx, uint32_t slot) {
    const uint32_t bit = 1u << slot;
    const bool pvp = CharCreateCtxTestFlag(ctx, CHAR_CREATE_FLAG_PVP);
    // A PvP slot with neither a chosen nor a received item has nothing to colour, so its pending
    // bit is dropped and touchedSlots stays as it is. The colour remains in the record and goes
    // out with a later item or profession send.
    if (!ctx->slots[slot].pvpItem && !ctx->slotItems[slot] && pvp) {
        Guarded(ctx, [&] { ctx->pendingSlots &= ~bit; });
        return;
    }
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps: from
    // 0xFFFFFFF0 to 0x10 gives 32.
    const bool tooSoon = S().nowMs() - ctx->lastSlotSendMs < CHAR_CREATE_SLOT_DELAY_MS;
    if (Waiting(ctx) || tooSoon) {
        Guarded(ctx, [&] {
            // Slots are held as bits, so several can wait together, but they share one timer: a
            // change to any held slot postpones them all.
            ctx->pendingSlots |= bit;
            ctx->lastSlotSendMs = S().nowMs();
        });
    } else {
        SendSlot(ctx, slot);
    }
    ctx->touchedSlots |= bit;
}

// The core professions (chapter 0 in the table, 1 in older tables) are open in every chapter.
bool OpenInChapter(uint32_t profession, uint32_t chapter) {
    const uint32_t own = ConstCharGetProfessionChapter(profession);
    return own <= 1 || own == chapter;
}

// Chapters 4 and 5 have no appearance row: only chapters 1-3 of the mask count.
uint32_t FirstAvailableIndex(bool pvp) {
    const uint32_t mask = S().contentMask(pvp);
    for (uint32_t chapter = 1; chapter <= CHAR_CREATE_CHAPTER_ROWS; ++chapter) {
        // The bit number is the chapter number, while the result is a row counted from 0. A mask
        // of 0x0C has chapters 2 and 3 and gives row 1; a mask with none of the chapters that have
        // rows falls through to 0.
        if (mask & (1u << chapter))
            return chapter - 1;
    }
    return 0;
}

void MusicIfShowing(const UiCharCreateContext* ctx) {
    // Called both when the state changes and when a profession arrives, so the music starts
    // whichever of the two comes last.
    if (ctx->state == STATE_MUSIC && ValidProfession(ctx->profession))
        S().playMusic(ctx->profession);
}

void SlotItemChanged(UiCharCreateContext* ctx, uint32_t slot, uint32_t item) {
    // The new item is stored before the broadcast, so a receiver that reads the slot in response
    // finds the current value, with 0 for an emptied slot.
    ctx->slotItems[slot] = item;
    Guarded(ctx, [&] { ctx->awaitingSlots &= ~(1u << slot); });
    S().broadcast(CHAR_CREATE_MSG_SLOT_ITEM, slot);
}

uint32_t FaceTable(uint32_t sex) {
    return sex ? TABLE_FACES_SEX1 : TABLE_FACES_SEX0;
}

uint32_t HairTable(uint32_t sex) {
    return sex ? TABLE_HAIR_SEX1 : TABLE_HAIR_SEX0;
}

uint32_t TableCount(unsigned table, uint32_t chapterIndex, uint32_t profession) {
    // Starting from 0 means a lookup that writes nothing counts as no choices, which
    // CharCreateCtxRandomWord treats as a reason to give up.
    uint32_t count = 0;
    S().choiceCount(table, chapterIndex, profession, &count);
    return count;
}

// The colour list indices whose entry of the flags table marks a random default; the flags
// table bounds the indices.
template <class Flags>
uint32_t Candidates(unsigned length, unsigned flagCount, Flags flags, uint32_t* out) {
    uint32_t count = 0;
    // Three limits apply: the colour list, the flags table and the capacity of the output array.
    // For a list of 5 with the low bit set on entries 1 and 4, the output is {1, 4} and the result
    // 2.
    for (unsigned i = 0; i < length && i < flagCount && count < MAX_COLOR_CHOICES; ++i) {
        if (flags(i) & 1)
            out[count++] = i;
    }
    return count;
}

} // namespace

// Resets the whole context without sending a request or a broadcast. It already calls through the
// service table, so a replacement table has to be installed first.
void CharCreateCtxInit(UiCharCreateContext* ctx, uint32_t pregameFrame) {
    *ctx = UiCharCreateContext();
    ctx->pregameFrame = pregameFrame;
    ctx->state = CHAR_CREATE_STATE_NONE;
    S().setPrefFlag(PREF_FLAG_CREATE_13, 1);
    S().setPrefFlag(PREF_FLAG_CREATE_15, 0);
    S().setPrefFlag(PREF_FLAG_CREATE_16, 0);
    // Profession 1 is a valid index for the appearance and music tables, so lookups work before
    // the server has answered anything.
    ctx->profession = 1;
    ctx->chapter = 0;
    ctx->pendingProfession = CHAR_CREATE_NO_PROFESSION;
    ctx->sex = RandomGetU32() & 1;
    TextSetPlayerSex(ctx->sex);
    for (uint32_t c = 0; c < CHAR_CREATE_CHAPTER_ROWS; ++c) {
        for (uint32_t s = 0; s < 2; ++s) {
            // Every combination gets its word up front, so switching sex, chapter or profession
            // and back finds the same look again. The function takes profession before sex, the
            // reverse of the array order; swapping them would still compile.
            for (uint32_t p = 0; p < CHAR_CREATE_PROFESSION_ROWS; ++p)
                ctx->appearance[c][s][p] = CharCreateCtxRandomWord(c, p, s);
        }
    }
    // One dye is drawn for the whole outfit; drawing inside the loop would give mismatched pieces.
    const uint32_t dye = UiCharCreateRandomColor();
    for (UiCharCreateSlot& slot : ctx->slots)
        slot.color = dye;
}

void CharCreateCtxLock(UiCharCreateContext* ctx) {
    // Makes Waiting true independently of the request flag, so an arriving answer does not resume
    // sending. Later picks are still recorded, but Tick returns before it reaches them.
    ctx->locked = true;
}

// Sends at most one held change per call, a due profession before any slot. A profession still
// inside its delay does not block a slot that is due.
void CharCreateCtxTick(UiCharCreateContext* ctx) {
    if (Waiting(ctx))
        return;
    const uint32_t now = S().nowMs();
    if (ctx->pendingProfession != CHAR_CREATE_NO_PROFESSION &&
        now - ctx->lastProfessionSendMs >= CHAR_CREATE_PROFESSION_DELAY_MS) {
        SendProfession(ctx, ctx->pendingProfession);
        // The send has just opened a request; going on to a slot would trip the assertion in
        // CharCreateCtxBeginRequest.
        return;
    }
    if (!ctx->pendingSlots || now - ctx->lastSlotSendMs < CHAR_CREATE_SLOT_DELAY_MS)
        return;
    uint32_t slot = 0;
    // Takes the lowest waiting slot. With pendingSlots at 0x14 slot 2 goes now and 0x10 stays for
    // a later call. The check above for a non-zero mask is what guarantees that this loop ends.
    while (!(ctx->pendingSlots & (1u << slot)))
        ++slot;
    ctx->pendingSlots &= ~(1u << slot);
    SendSlot(ctx, slot);
}

bool CharCreateCtxIsCreateAllowed(const UiCharCreateContext* ctx) {
    // Writers of these fields use Guarded to announce a flip; a condition added here needs the
    // same treatment at its writers. The lock and awaitingSlots play no part in the answer.
    return ctx->nameReady && !ctx->m_netRequestPending && !ctx->pendingSlots &&
           ctx->pendingProfession == CHAR_CREATE_NO_PROFESSION;
}

uint32_t CharCreateCtxGetAppearance(const UiCharCreateContext* ctx, uint32_t sex) {
    // The mask keeps any sex value inside the two columns of the table.
    return ctx->appearance[ctx->chapterIndex][sex & 1][ctx->profession];
}

uint32_t CharCreateCtxGetCurrent(const UiCharCreateContext* ctx) {
    return CharCreateCtxGetAppearance(ctx, ctx->sex);
}

uint32_t CharCreateCtxGetProperty(const UiCharCreateContext* ctx, uint32_t property) {
    ASSERTMSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    return CharCliAppearanceUnpack(property, CharCreateCtxGetCurrent(ctx));
}

void CharCreateCtxSetProperty(UiCharCreateContext* ctx, uint32_t property, uint32_t choice) {
    ASSERTMSG(property < CHAR_APPEARANCES, "property < CHAR_APPEARANCES");
    // Profession, race and sex also select which word is being edited. Changing them here would
    // leave a word that disagrees with its own place in the table, so they have their own setters.
    ASSERTMSG(property != CHAR_APPEARANCE_PROFESSION, "property != CHAR_APPEARANCE_PROFESSION");
    ASSERTMSG(property != CHAR_APPEARANCE_RACE, "property != CHAR_APPEARANCE_RACE");
    ASSERTMSG(property != CHAR_APPEARANCE_SEX, "property != CHAR_APPEARANCE_SEX");
    // The choice is a position in the list for this chapter, sex and profession; the word stores
    // the mapped value instead.
    const uint32_t value =
        CharCreateMapChoice(property, choice, ctx->chapterIndex, ctx->sex, ctx->profession);
    uint32_t& word = Word(ctx, ctx->sex);
    // Packing all ones yields the bits the field occupies, so the other fields survive. With a
    // field mask of 0xF0, a word of 0x1234 and a packed value of 0x50, the result is 0x1254.
    const uint32_t mask = CharCliAppearancePack(property, ~0u);
    const uint32_t changed = (word & ~mask) | CharCliAppearancePack(property, value);
    if (changed == word)
        return;
    word = changed;
    S().broadcast(CHAR_CREATE_MSG_PROPERTY, property);
}

void CharCreateCtxSetSex(UiCharCreateContext* ctx, uint32_t sex) {
    if (ctx->sex == sex)
        return;
    ctx->sex = sex & 1;
    TextSetPlayerSex(ctx->sex == 1 ? 1 : 0);
    S().broadcast(CHAR_CREATE_MSG_SEX, 0);
}

// Selects the appearance row and asks the server for a profession that fits the chapter. Chapter 0
// selects none: it keeps the current row and drops a held profession.
void CharCreateCtxSetChapter(UiCharCreateContext* ctx, int32_t chapter) {
    ASSERTMSG(chapter != CHAPTER_4, "chapter != CHAPTER_4");
    ctx->chapter = chapter;
    if (chapter != 0) {
        const bool pvp = CharCreateCtxTestFlag(ctx, CHAR_CREATE_FLAG_PVP);
        // The special first-available value must be tested before the arithmetic, which turns
        // chapter 2 into row 1. The remainder keeps the index inside the table.
        ctx->chapterIndex = chapter == CHAR_CREATE_CHAPTER_FIRST_AVAILABLE
                                ? FirstAvailableIndex(pvp)
                                : uint32_t(chapter - 1) % CHAR_CREATE_CHAPTER_ROWS;
        // Word reads chapterIndex, so the new row has to be set first. The race field stores the
        // row, and only the word for the current sex and profession is rewritten.
        uint32_t& word = Word(ctx, ctx->sex);
        word = (word & ~CharCliAppearancePack(CHAR_APPEARANCE_RACE, ~0u)) |
               CharCliAppearancePack(CHAR_APPEARANCE_RACE, ctx->chapterIndex);
        // A profession that is closed in the new chapter falls back to 1. ctx->profession itself
        // stays unchanged until the server's answer reaches CharCreateCtxSetProfession.
        const uint32_t profession =
            OpenInChapter(ctx->profession, ctx->chapterIndex + 1) ? ctx->profession : 1;
        // Unlike CharCreateCtxRequestProfession, this ignores the delay between sends: a chapter
        // change goes out at once unless a request is open or the context is locked.
        if (Waiting(ctx))
            HoldProfession(ctx, profession);
        else
            SendProfession(ctx, profession);
    } else {
        // Dropping the held pick can be what makes creation allowed again, hence the guard.
        Guarded(ctx, [&] { ctx->pendingProfession = CHAR_CREATE_NO_PROFESSION; });
    }
    S().broadcast(CHAR_CREATE_MSG_CHAPTER, uint32_t(chapter));
}

uint32_t CharCreateCtxChapterMask(const UiCharCreateContext* ctx) {
    return S().contentMask(CharCreateCtxTestFlag(ctx, CHAR_CREATE_FLAG_PVP));
}

bool CharCreateCtxCheckProfessionChapter(const UiCharCreateContext* ctx, uint32_t profession) {
    // Rows count from 0 and chapter numbers from 1, so row 1 is checked as chapter 2.
    return OpenInChapter(profession, ctx->chapterIndex + 1);
}

void CharCreateCtxSetNameReady(UiCharCreateContext* ctx, bool ready) {
    Guarded(ctx, [&] { ctx->nameReady = ready; });
}

// Only asks for the profession; the context keeps the old one until the answer comes. Picks made
// too soon or during a request are held, and the latest replaces earlier ones.
void CharCreateCtxRequestProfession(UiCharCreateContext* ctx, uint32_t profession) {
    const bool tooSoon = S().nowMs() - ctx->lastProfessionSendMs < CHAR_CREATE_PROFESSION_DELAY_MS;
    if (Waiting(ctx) || tooSoon)
        HoldProfession(ctx, profession);
    else
        SendProfession(ctx, profession);
}

void CharCreateCtxSetProfession(UiCharCreateContext* ctx, uint32_t profession) {
    // The value becomes an index into the appearance words and the music table, so the range is
    // checked before it is stored.
    if (!ValidProfession(profession)) {
        LogMsgA(LOG_WARNING, "Character creation: the server named profession %u; ignored",
                profession);
        return;
    }
    ctx->profession = profession;
    S().broadcast(CHAR_CREATE_MSG_PROFESSION, 0);
    S().broadcast(CHAR_CREATE_MSG_PROPERTY, CHAR_APPEARANCE_PROFESSION);
    // The answer closes the request that SendProfession opened, which lets Tick send the next held
    // change.
    if (ctx->m_netRequestPending)
        CharCreateCtxEndRequest(ctx);
    MusicIfShowing(ctx);
}

void CharCreateCtxSetSlotColor(UiCharCreateContext* ctx, uint32_t slot, uint32_t color) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // An unchanged colour costs no request and does not restart the slot delay.
    if (ctx->slots[slot].color == color)
        return;
    ctx->slots[slot].color = color;
    ctx->slots[slot].changes |= CHAR_CREATE_SLOT_CHANGED;
    RequestSlot(ctx, slot);
}

void CharCreateCtxSetSlotPvpItem(UiCharCreateContext* ctx, uint32_t slot, uint32_t pvpItem,
                                 const uint32_t unlocks[3]) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    UiCharCreateSlot& record = ctx->slots[slot];
    record.pvpItem = pvpItem;
    // A null list clears all three entries, so unlocks of the previous item cannot travel with the
    // new one.
    for (int i = 0; i < 3; ++i)
        record.unlocks[i] = unlocks ? unlocks[i] : 0;
    // The item bit lasts until SendSlot runs, so a colour change made while the slot is held still
    // goes out as an item creation with the newest colour.
    record.changes |= CHAR_CREATE_SLOT_CHANGED | CHAR_CREATE_SLOT_WANTS_PVP_ITEM;
    RequestSlot(ctx, slot);
}

void CharCreateCtxSetFlag(UiCharCreateContext* ctx, uint32_t bits) {
    // Broadcasts once if at least one bit is new. With flags 5, setting 4 is silent, while setting
    // 6 gives 7 and one message.
    if ((ctx->flags | bits) == ctx->flags)
        return;
    ctx->flags |= bits;
    S().broadcast(CHAR_CREATE_MSG_FLAGS, 0);
}

void CharCreateCtxClearFlag(UiCharCreateContext* ctx, uint32_t bits) {
    if (!(ctx->flags & bits))
        return;
    ctx->flags &= ~bits;
    S().broadcast(CHAR_CREATE_MSG_FLAGS, 0);
}

bool CharCreateCtxTestFlag(const UiCharCreateContext* ctx, uint32_t bits) {
    // True when any of the given bits is set, not when all of them are.
    return (ctx->flags & bits) != 0;
}

void CharCreateCtxSetState(UiCharCreateContext* ctx, uint32_t state) {
    ASSERTMSG(state < CHAR_CREATE_STATES, "state < CREATE_STATES");
    if (ctx->state == state)
        return;
    ctx->state = state;
    S().broadcast(CHAR_CREATE_MSG_STATE, 0);
    MusicIfShowing(ctx);
}

// The flag is changed first because content masks, profession sends and empty-slot handling all
// read it. A switch also returns the state to 0, even when the flag already had the requested
// value.
void CharCreateCtxSetPvp(UiCharCreateContext* ctx, bool on) {
    if (on)
        CharCreateCtxSetFlag(ctx, CHAR_CREATE_FLAG_PVP);
    else
        CharCreateCtxClearFlag(ctx, CHAR_CREATE_FLAG_PVP);
    S().setPrefFlag(PREF_FLAG_CREATE_PVP, on ? 1 : 0);
    if (ctx->state != 0) {
        ctx->state = 0;
        S().broadcast(CHAR_CREATE_MSG_STATE, 0);
    }
}

void CharCreateCtxBeginRequest(UiCharCreateContext* ctx) {
    // Answers carry no request id here, so one request at a time is the rule that ties an answer
    // to its send. Callers test Waiting first.
    ASSERTMSG(!ctx->m_netRequestPending, "!m_netRequestPending");
    Guarded(ctx, [&] { ctx->m_netRequestPending = true; });
}

void CharCreateCtxEndRequest(UiCharCreateContext* ctx) {
    Guarded(ctx, [&] { ctx->m_netRequestPending = false; });
}

void CharCreateCtxItemAdded(UiCharCreateContext* ctx, uint32_t item) {
    S().forgetIcon(item);
    const uint32_t equipSlot = S().itemEquipSlot(item);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // The equip slots in the table are distinct, so stopping at the first match loses nothing.
        // The explicit test keeps an item whose equip slot reads 9 from landing in slot 7.
        if (EQUIP_SLOTS[slot] != EQUIP_SLOT_NONE && EQUIP_SLOTS[slot] == equipSlot) {
            SlotItemChanged(ctx, slot, item);
            break;
        }
    }
    // The request ends even if the item fits none of the slots; otherwise the held changes would
    // stay blocked.
    CharCreateCtxEndRequest(ctx);
}

void CharCreateCtxItemRemoved(UiCharCreateContext* ctx, uint32_t item) {
    S().forgetIcon(item);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
        // Empty slots hold 0, so without the test for a non-zero item a removal of item 0 would
        // match the first empty slot.
        if (item && ctx->slotItems[slot] == item) {
            SlotItemChanged(ctx, slot, 0);
            break;
        }
    }
    CharCreateCtxEndRequest(ctx);
}

uint32_t CharCreateCtxSlotEquippedItem(const UiCharCreateContext*, uint32_t slot) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (EQUIP_SLOTS[slot] == EQUIP_SLOT_NONE)
        return 0;
    return S().equippedItem(EQUIP_SLOTS[slot]);
}

uint32_t CharCreateCtxSlotEquipSlot(uint32_t slot) {
    ASSERTMSG(slot < EQUIPMENT_SLOTS, "slot < EQUIPMENT_SLOTS");
    // Slots 7 and 8 return 9, meaning no equip slot, so callers have to handle that value before
    // using it as one.
    return EQUIP_SLOTS[slot];
}

// Draws one random look by picking list positions, mapping each to its stored value and packing
// the fields into one word.
uint32_t CharCreateCtxRandomWord(uint32_t chapterIndex, uint32_t profession, uint32_t sex) {
    const uint32_t faces = TableCount(FaceTable(sex), chapterIndex, profession);
    const uint32_t styles = TableCount(HairTable(sex), chapterIndex, profession);
    unsigned hairLength = 0;
    unsigned skinLength = 0;
    ConstHairColorGetList(chapterIndex, sex, profession, &hairLength);
    ConstSkinColorGetList(chapterIndex, sex, profession, &skinLength);
    uint32_t hair[MAX_COLOR_CHOICES];
    uint32_t skin[MAX_COLOR_CHOICES];
    const uint32_t hairCount =
        Candidates(hairLength, CONST_HAIR_COLORS, ConstHairColorGetFlags, hair);
    const uint32_t skinCount =
        Candidates(skinLength, CONST_SKIN_COLORS, ConstSkinColorGetFlags, skin);
    // Each count is a divisor below, so a combination without faces, styles or default colours
    // yields the word 0 instead of a division by zero.
    if (!faces || !styles || !hairCount || !skinCount)
        return 0;
    auto map = [&](uint32_t property, uint32_t choice) {
        return CharCreateMapChoice(property, choice, chapterIndex, sex, profession);
    };
    const uint32_t face = map(CHAR_APPEARANCE_FACE, RandomGetU32() % faces);
    const uint32_t style = map(CHAR_APPEARANCE_HAIR_STYLE, RandomGetU32() % styles);
    const uint32_t hairColor = map(CHAR_APPEARANCE_HAIR_COLOR, hair[RandomGetU32() % hairCount]);
    const uint32_t skinColor = map(CHAR_APPEARANCE_SKIN_COLOR, skin[RandomGetU32() % skinCount]);
    // The draw 0-15 is shifted to -8 through 7 and passed on in two's complement: a draw of 3
    // becomes -5, handed over as 0xFFFFFFFB.
    const uint32_t height = uint32_t(int32_t(RandomGetU32() & 15) - 8);
    return CharCliAppearancePack(CHAR_APPEARANCE_FACE, face) |
           CharCliAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, hairColor) |
           CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, style) |
           CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharCliAppearancePack(CHAR_APPEARANCE_RACE, chapterIndex) |
           CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, height) |
           CharCliAppearancePack(CHAR_APPEARANCE_SEX, sex) |
           CharCliAppearancePack(CHAR_APPEARANCE_SKIN_COLOR, skinColor);
}

uint32_t CharCreateChoiceCount(uint32_t property, uint32_t chapterIndex, uint32_t sex,
                               uint32_t profession) {
    unsigned length = 0;
    switch (property) {
    case CHAR_APPEARANCE_FACE:
        return TableCount(FaceTable(sex), chapterIndex, profession);
    case CHAR_APPEARANCE_HAIR_STYLE:
        return TableCount(HairTable(sex), chapterIndex, profession);
    case CHAR_APPEARANCE_HAIR_COLOR:
        ConstHairColorGetList(chapterIndex, sex, profession, &length);
        return length;
    case CHAR_APPEARANCE_SKIN_COLOR:
        ConstSkinColorGetList(chapterIndex, sex, profession, &length);
        return length;
    }
    // Properties without a list, height among them, report no choices.
    return 0;
}

uint32_t CharCreateMapChoice(uint32_t property, uint32_t choice, uint32_t chapterIndex,
                             uint32_t sex, uint32_t profession) {
    switch (property) {
    case CHAR_APPEARANCE_FACE: {
        // Face values run on from one chapter to the next, so the counts of all earlier rows are
        // added. If rows 0 and 1 had 5 and 4 faces, choice 2 in row 2 would become 11.
        uint32_t value = choice;
        for (uint32_t row = 0; row < chapterIndex; ++row)
            value += ConstCharGetAppearanceChoices(CHAR_APPEARANCE_FACE, row, profession, sex);
        return value;
    }
    case CHAR_APPEARANCE_HAIR_COLOR:
        // In row 0 the list position is already the stored value; later rows need the lookup. Hair
        // style and skin colour follow the same rule.
        return chapterIndex ? ConstCharHairColorValue(choice, chapterIndex, profession) : choice;
    case CHAR_APPEARANCE_HAIR_STYLE:
        return chapterIndex ? ConstCharHairStyleValue(choice, chapterIndex, profession, sex)
                            : choice;
    case CHAR_APPEARANCE_SKIN_COLOR:
        return chapterIndex ? ConstCharSkinColorValue(choice, chapterIndex, profession) : choice;
    }
    return choice; // height stores its value as it is
}

uint32_t UiCharCreateRandomColor() {
    return ConstDyeGet(RandomGetU32() % DYE_ROWS);
}

void CharCreateCtxSetIconForget(void (*forget)(uint32_t item)) {
    // Passing null switches the hook off again.
    IconForget() = forget;
}

void CharCreateCtxSetServicesForTest(const UiCharCreateServices* services) {
    // Null restores the system table. Only the pointer is kept, so a table passed in must outlive
    // its use, and contexts already created switch over as well.
    Services() = services ? services : &SYSTEM_SERVICES;
}
