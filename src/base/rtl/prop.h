// Per-thread context slots: one pointer per module for each running instance of the
// engine. A thread works on its current context (PropContextSet) or, without one, on the
// default context. Slot procs are registered before main and never change afterwards.
#pragma once

#include <cstdint>

#include "base/rtl/exetime.h"

constexpr unsigned PROP_SLOTS = 24;

// Slot owners.
constexpr unsigned PROP_SLOT_RANDOM = 0;
constexpr unsigned PROP_SLOT_TIME = 1;
constexpr unsigned PROP_SLOT_AGENT = 2;
constexpr unsigned PROP_SLOT_EVENT = 3;
constexpr unsigned PROP_SLOT_MAP = 5;
constexpr unsigned PROP_SLOT_CODED_TEXT = 6;
constexpr unsigned PROP_SLOT_FILE_CLIENT = 8;
constexpr unsigned PROP_SLOT_MSG_CONNECTION = 9;
constexpr unsigned PROP_SLOT_ACCOUNT_CLIENT = 10;
constexpr unsigned PROP_SLOT_CHAR_CLIENT = 11;
constexpr unsigned PROP_SLOT_CINEMATIC = 12;
constexpr unsigned PROP_SLOT_GADGET = 14;
constexpr unsigned PROP_SLOT_GUILD_CLIENT = 15;
constexpr unsigned PROP_SLOT_ITEM_CLIENT = 16;
constexpr unsigned PROP_SLOT_MISSION_CLIENT = 17;
constexpr unsigned PROP_SLOT_PARTY_CLIENT = 19;
constexpr unsigned PROP_SLOT_TRADE_CLIENT = 22;

// PropContextCreate flags.
constexpr unsigned PROP_CONTEXT_INTERACTIVE = 1; // the context may hold graphics and input
constexpr unsigned PROP_CONTEXT_NO_CREATE = 2;   // leave every slot null, run no create proc

struct PropContext {
    void* slots[PROP_SLOTS]; // each owned by the module of the slot
    uint32_t flags;          // 0 interactive, 1 otherwise
};

using PropCreateProc = void* (*)();
using PropDestroyProc = void (*)(void* value);

unsigned PropRegisterCreateProc(unsigned slot,
                                PropCreateProc proc); // returns slot; before main only
unsigned PropRegisterDestroyProc(unsigned slot,
                                 PropDestroyProc proc); // returns slot; before main only
PropContext*
PropContextCreate(unsigned flags);             // runs the create procs with the new context current
void PropContextDestroy(PropContext* context); // destroy procs 23..0 with the context current
PropContext* PropContextGetSafe();             // current context, else the default one
void* PropGet(unsigned slot);                  // slot of the current (or default) context
unsigned PropSet(unsigned slot, void* value);  // returns slot
bool PropIsInteractive();                      // current (or default) context is interactive
bool PropIsDefault();                          // the thread works on the default context
void PropShutdown(); // exit routine: destroy procs on the default context, each once
