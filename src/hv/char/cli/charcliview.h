// The agent-view calls the character client makes for agent properties, pools, status and
// equipment, as one record per call: the agent view's entries in the game (through the table it
// installs, charcliservices.h), a recorder in the tests (a property table can then be checked
// call by call).
#pragma once

#include <cstdint>

enum class CharCliView : uint32_t {
    RefreshAppearance,
    Prop1,
    Prop2,
    Prop3,
    Prop9,
    Prop12,
    Prop13,
    Prop19,
    Prop45,
    Prop46,
    Prop47,
    Prop49,
    Prop58,
    Prop59,
    Prop11, // a: value
    Prop29,
    Prop30,
    Prop31,
    Prop36,
    Prop37,
    Prop39,
    Prop65,
    Prop66,
    Prop4, // a: source, b: value
    Prop20,
    Prop38,
    Prop50,
    Prop54,
    Prop60,
    Prop22,  // a: value, b, c: the pending values
    Prop22B, // a: value, b: pending
    Prop22C,
    Prop22D,
    Prop35,          // x
    PropF16,         // a: source, b: pending, c: index; x
    PropF52,         // a: source, b: flag, c: pending, d: index; x
    PropF61,         // x
    PropF62,         // a: 0; x
    SetEffect,       // a: effect, b: on
    SetPool,         // a: stat; x: fraction, y: rate
    SetPoolFraction, // a: stat; x
    SetPoolRate,     // a: stat; x
    SetPoolMax,      // a: stat, b: maximum
    SetStatus,       // a: flags
    SetStatusAlt,
    SetEquipment,    // a: prop, b: item
    ClearEquipment,  // a: prop
    SetMonsterClass, // a: class id
    ClearMonsterClass,
    // The direct relays of the server's display messages.
    PlayFile,        // a: file id, b: flags
    Effect163,       // a: plane, b, c: the words; x, y: position, z: value
    GadgetEffect163, // the same
    Animate166,      // a, b: the words
    GadgetAnimate166,
    Msg53,         // x, y: the floats
    Msg71,         // a: the byte
    Msg91,         // agent: the second agent, a: value
    Msg134,        // agent: the mannequin, a, b: the values; values: 5 words, 5 u16, 5 bytes
    Msg135,        // agent: the mannequin
    Msg136,        // agent: the mannequin, a: plane, b, c: the values; x, y: position
    Msg160,        // a: plane, b, c, d: the values; x, y: position
    SetClassBytes, // a, b: the bytes
    // Statistic gains of the controlled character.
    NoteStat0Gain, // a: delta
    NoteStatGain,  // a: kind 0-3, b: delta
};

struct CharCliViewCall {
    CharCliView call;
    uint32_t agent;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    float x = 0, y = 0, z = 0;
    const uint32_t* values = nullptr; // lives for the call
};

// clang-format off
void     CharCliViewSend(const CharCliViewCall& call);
void     CharCliSetViewForTest(void (*record)(const CharCliViewCall&)); // null: the installed view
// clang-format on
