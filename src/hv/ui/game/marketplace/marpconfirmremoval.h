// The marketplace confirm-removal dialog: a question naming an item and an action that would
// take the item off the marketplace, with a confirm and a cancel button. The opener creates it
// as its child, may store an agent and an inventory slot in it, and hears 6 (confirmed) or 7
// (cancelled or closed), both with {target item, 0}. Every opener first asks
// MarpIsItemListed, which as the system stands answers false: no path opens the dialog yet.
// MarpConfirmThen is that guard for an opener's action.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/frame/frameapi.h"

constexpr uint32_t MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;
constexpr uint32_t MARP_CHILD_CONFIRM = 0;
constexpr uint32_t MARP_CHILD_CANCEL = 1;
constexpr uint32_t MARP_CHILD_TEXT = 2;
constexpr uint32_t MARP_MSG_TARGET = 70;    // out: uint32_t
constexpr uint32_t MARP_MSG_GET_AGENT = 71; // out: uint32_t; asserts one was set
constexpr uint32_t MARP_MSG_GET_SLOT = 72;  // out: uint32_t[2]; asserts one was set
constexpr uint32_t MARP_MSG_SET_AGENT = 73; // arg: the agent id itself
constexpr uint32_t MARP_MSG_SET_SLOT = 74;  // arg: const uint32_t[2]
constexpr uint32_t MARP_NOTIFY_CONFIRMED = 6;
constexpr uint32_t MARP_NOTIFY_CANCELLED = 7;
constexpr uint32_t MARP_OPENER_CHILD = 80;       // the child code the openers give the dialog
constexpr uint32_t MARP_OPENER_CHILD_EQUIP = 81; // the game view's second: equipping on a doll
// Reasons of the openers wired.
constexpr uint32_t MARP_REASON_CUSTOMIZE = 0; // the vendor's customisation page
constexpr uint32_t MARP_REASON_SALVAGE = 2;   // the game view opening the salvage window
constexpr uint32_t MARP_REASON_EQUIP = 3;     // a weapon-set switch, equipping on a doll
constexpr uint32_t MARP_REASON_USE = 4;       // the game view using a tool on the item
constexpr uint32_t MARP_REASON_DROP = 5;      // the game view dropping the item on the scene
constexpr uint32_t MARP_REASON_DYE = 6;
constexpr uint32_t MARP_REASON_SLOT_TOOL = 7;    // an item slot: a tool used on its item
constexpr uint32_t MARP_REASON_SLOT_SALVAGE = 8; // an item slot: a salvage kit used on its item
constexpr uint32_t MARP_REASON_SELL = 9;
constexpr uint32_t MARP_REASON_OFFER = 9; // the trade cart taking the item into an offer

// The create record.
struct MarpConfirmRemovalCreate {
    uint32_t targetItem;  // not 0
    uint32_t displayItem; // 0: the target
    uint32_t reason;      // below 10, not 1
};

// clang-format off
uint32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const MarpConfirmRemovalCreate*
uint32_t MarpConfirmRemovalText(uint32_t reason);   // the question's text id; asserts a known reason
bool     MarpIsItemListed(uint32_t item);           // whether an action must ask first: never yet
// Carries out an opener's action on an item at once unless the marketplace lists the target
// item; then the dialog is made as the opener's child and the action runs after its
// confirmation, while the opener lives (a cancel or close drops it and runs `dropped`, when
// given, while the opener lives; a newer question drops it silently). True: it ran at once.
bool     MarpConfirmThen(uint32_t opener, uint32_t code, const MarpConfirmRemovalCreate& create,
                         std::function<void()> action, std::function<void()> dropped = {});
// Tests: the query's answers (null: the marketplace's own).
void     MarpSetListedQueryForTest(bool (*query)(uint32_t item));
// The dialog's size from its buttons' sizes, the question's height at their joint width and
// the font height.
FramePoint MarpConfirmRemovalSize(FramePoint confirm, FramePoint cancel, float textHeight, float fontHeight);
// clang-format on
