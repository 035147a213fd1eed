// The game peer's script: lines parsed against the client's channel-0 descriptors into slot
// lists to send and field lists to compare with what the client sent.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "net/msg/msgapi.h"

// One field of a message as the script compares it: a number, or the bytes of a blob, an
// array or a string (UTF-16 units up to the terminator).
struct ScriptField {
    bool any = false; // '*'
    bool isNumber = true;
    bool prefix = false; // a text compared by how it starts ("abc*")
    uint32_t number = 0;
    std::string bytes;
};

// A number a reaction takes from the record it answers: its slot and the received field (an
// array's first word), or with counter, base plus the records of that id received before.
struct ScriptEcho {
    size_t slot;
    uint32_t field;       // 0-based, as ScriptRecordFields lists them
    bool counter = false; // "$base"
    uint32_t base = 0;
};

// A piece of a reaction's text: units as they stand, or the text of a received field from one
// of its characters on ("@n:k").
struct ScriptTextPart {
    std::u16string units;
    bool echo = false;
    uint32_t field = 0; // 0-based, as ScriptRecordFields lists them
    uint32_t from = 0;  // leading characters of the received text left out
};

// A text a reaction builds from its pieces when it answers; cut to the field's area.
struct ScriptTextEcho {
    size_t slot;
    uint32_t chars; // the field's area, the terminator included
    std::vector<ScriptTextPart> parts;
};

// A message to send: the slots and the texts and blobs they point into.
struct ScriptMessage {
    std::vector<uintptr_t> slots;
    std::list<std::u16string> texts;
    std::list<std::string> blobs;
    std::vector<ScriptEcho> echoes;         // only in reactions ("@n")
    std::vector<ScriptTextEcho> textEchoes; // only in reactions ("@n" among a text's pieces)
};

enum ScriptOp {
    SCRIPT_SEND,
    SCRIPT_EXPECT,
    SCRIPT_WAIT,
    SCRIPT_ON,
    SCRIPT_CLOSE,
    SCRIPT_RAW,
    SCRIPT_EVERY, // a message repeated while the script plays; no slots: the repeat ends
    SCRIPT_LOOP,  // a message repeated for the connection's life, beside the others
};

struct ScriptLine {
    unsigned number;
    ScriptOp op;
    uint32_t id = 0;    // the id sent or expected; for SCRIPT_ON, the id reacted to
    uint32_t ms = 0;    // SCRIPT_WAIT; SCRIPT_EVERY, SCRIPT_LOOP, the period; SCRIPT_ON, the delay
    ScriptMessage send; // SCRIPT_SEND, SCRIPT_ON, SCRIPT_EVERY, SCRIPT_LOOP
    std::vector<ScriptField> expect; // SCRIPT_EXPECT; SCRIPT_ON, what the record must hold
    std::string raw;                 // SCRIPT_RAW: the plain bytes, ciphered as they stand
};

struct ScriptTables {
    const MsgSendEntry* peerSend; // what the client receives
    unsigned peerSendCount;
    const MsgSendEntry* peerRecv; // what the client sends
    unsigned peerRecvCount;
};

// clang-format off
// Lines in order; false with "line N: ..." in error at the first bad one.
bool ScriptParse(const std::string& text, const ScriptTables& tables, std::list<ScriptLine>* lines,
                 std::string* error);
// The record's fields by its descriptor, as ScriptField values.
std::vector<ScriptField> ScriptRecordFields(const MsgSendEntry& desc, const uint8_t* record);
// The reaction's slots with its echoed numbers and texts taken from the record it answers,
// the earlier-th of its id; the texts built live in texts until the message is sent.
std::vector<uintptr_t> ScriptReactionSlots(const ScriptMessage& send,
                                           const std::vector<ScriptField>& received,
                                           std::list<std::u16string>* texts,
                                           uint32_t earlier = 0);
// "" when every given field matches, else what differs.
std::string ScriptCompare(const std::vector<ScriptField>& expected,
                          const std::vector<ScriptField>& actual);
// clang-format on
