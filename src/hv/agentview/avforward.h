// The forwards of the clients to the views (avforward.cpp): one row per operation, saying what
// happens when the agent has no view of the right kind. The derived views take the same codes.
#pragma once

#include <cstdint>

// Every forward, by the operation's name without its "Av" prefix.
enum class AvFwd : uint16_t {
    CharGetNameColor,
    CharGetEnergy,
    CharGetHealth,
    CharGetPlayerId,
    CharGetAllegiance,
    CharGetStatus,
    CharHasData,
    CharGetDisplayWord,
    CharGetValuePair,
    CharGetRecordByte,
    CharGetBaseFlag,
    CharIsPlayer,
    CharGetModelPair,
    CharGetStatusDot,
    CharEvent0,
    CharEvent1,
    CharEvent2,
    CharEvent3,
    CharEvent4,
    CharEvent6,
    CharEvent9,
    CharEvent11,
    CharEvent12,
    CharEvent13,
    CharEvent19,
    CharEvent20,
    CharEvent22a,
    CharEvent22b,
    CharEvent22c,
    CharEvent22Plain,
    CharEvent29,
    CharEvent30,
    CharEvent31,
    CharEvent32a,
    CharEvent32b,
    CharEvent35,
    CharEvent36,
    CharEvent37,
    CharEvent38,
    CharEvent39,
    CharEvent41,
    CharEvent45,
    CharEvent46,
    CharEvent47,
    CharEvent49,
    CharEvent50,
    CharEvent54,
    CharEvent58,
    CharEvent59,
    CharEvent60,
    CharEvent65,
    CharEvent66,
    CharSetProperty,
    CharSetPropertyWord,
    CharRefreshSlots,
    CharAnimate,
    CharAnimateStop,
    CharScriptA,
    CharScriptB,
    CharScriptC,
    CharScriptD,
    CharScriptSound,
    CharScriptEnd,
    CharSpeak,
    CharSetScale,
    CharRefreshComposite,
    CharSetModifier,
    CharAttachEffect,
    CharEffectPair,
    CharEffectWord,
    CharEffectQuad,
    CharEffectTriple,
    CharEffectDouble,
    CharSetStat,
    CharStatValue,
    CharStatPair,
    CharStatA,
    CharStatB,
    CharEffectF,
    CharSetSixth,
    CharNotifyValue,
    CharOneArg,
    CharPartyRefresh,
    GadgetSetA,
    GadgetSetB,
    GadgetSetC,
    GadgetSetD,
    GadgetSetParty,
    GadgetGetData,
    GadgetAttachEffect,
    GadgetEffectPair,
    GadgetLaunch,
    ItemSetA,
    ItemGetA,
    ItemClearA,
    ItemClearB,
    ItemDrop,
    ItemAttach,
    // The character and item clients' own names.
    CharRefreshAppearance,
    CharSetClassBytes,
    CharSetEffect,
    CharSetPool,
    CharSetPoolFraction,
    CharSetPoolRate,
    CharSetPoolMax,
    CharSetStatus,
    CharSetStatusAlt,
    CharSetEquipment,
    CharClearEquipment,
    CharSetMonsterClass,
    CharClearMonsterClass,
    CharSetAllegiance,
    CharPlayFile,
    CharOnEffect163,
    CharOnAnimate166,
    CharOnMsg53,
    CharOnMsg71,
    CharOnMsg91,
    GadgetOnEffect163,
    GadgetOnAnimate166,
    ItemSetAssignee,
    ItemRefresh,
    Count
};

// What a forward does when the agent has no view of its kind.
enum class AvWithout : uint8_t {
    Zero,    // returns 0 or null
    Nothing, // does nothing
    Data,    // runs on the character data kept without a view
    Assert,  // required a view: server data can still name one that went, so logged once
};

// What the character view queues for the operation.
enum class AvQueue : uint8_t { Other, Action, Effect };

struct AvForwardRow {
    AvFwd op;
    const char* name;
    AvWithout without;
    AvQueue queue;
    uint8_t code;      // action code or effect kind
    bool nonzeroAgent; // agent 0 is refused (logged once)
};

const AvForwardRow& AvForwardGetRow(AvFwd op);
uint32_t& AvNextActionMark(); // set by event 19 on a view; the next event-4 action carries it

// The call a placeholder view received last: the operation and its arguments as words.
constexpr unsigned AV_FORWARD_WORDS = 6;
struct AvForwardCall {
    AvFwd op = AvFwd::Count;
    uint32_t count = 0;
    uint32_t words[AV_FORWARD_WORDS] = {};
};
