// The game peer's script: lines parsed against the client's channel-0 descriptors into slot
// lists to send and field lists to compare with what the client sent.
#pragma once

#include <cstdint>
#include <list>
#include <map>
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
    uint32_t times = 0; // compared: number times the first element of this field (1-based)
    uint32_t unit = 0;  // an array's element bytes; 0 for a blob, whose first word counts
    std::string bytes;
};

enum ScriptEchoKind {
    SCRIPT_ECHO_FIELD,     // "@n": the received field (an array's first element)
    SCRIPT_ECHO_COUNTER,   // "$base": base plus the units of that id answered before
    SCRIPT_ECHO_FREE_SLOT, // "%bag": the bag's first free slot when the answer is made
};

// A number a reaction takes as it answers, and the slot it goes to.
struct ScriptEcho {
    size_t slot;
    uint32_t field; // SCRIPT_ECHO_FIELD: 0-based, as ScriptRecordFields lists them
    ScriptEchoKind kind = SCRIPT_ECHO_FIELD;
    uint32_t base = 0; // SCRIPT_ECHO_COUNTER: the base; SCRIPT_ECHO_FREE_SLOT: the bag
};

// A count a reaction reads: a number, or the first element of a received field ("@n").
struct ScriptCount {
    uint32_t number = 1;
    bool echo = false;
    uint32_t field = 0; // 0-based
};

// The player's bags as the peer's own messages left them: each bag's slots, 0 free, else the
// item that lies there. A bag (318) starts empty, an item placed (317) takes its slot and an
// item taken (332) frees it, whichever line or reaction sent them.
struct ScriptBags {
    std::map<uint32_t, std::vector<uint32_t>> slots; // by bag id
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
    // SCRIPT_ON: sent once for each unit ("each <n>"), only while a bag has that many free
    // slots ("room <bag> <n>") or lacks them ("full <bag> <n>").
    ScriptCount each;
    enum { GUARD_NONE, GUARD_ROOM, GUARD_FULL } guard = GUARD_NONE;
    uint32_t guardBag = 0;
    ScriptCount guardCount;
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
// after earlier units of its id; the texts built live in texts until the message is sent. A
// free slot is read from bags (0 without them or when the bag is full).
std::vector<uintptr_t> ScriptReactionSlots(const ScriptMessage& send,
                                           const std::vector<ScriptField>& received,
                                           std::list<std::u16string>* texts,
                                           uint32_t earlier = 0, const ScriptBags* bags = nullptr);
// The field's number, or an array's first element, a blob's first word (0 when too short).
uint32_t ScriptFieldFirst(const ScriptField& field);
uint32_t ScriptCountOf(const ScriptCount& count, const std::vector<ScriptField>& received);
// Whether the reaction answers a record of these fields with the bags as they are.
bool     ScriptGuardHolds(const ScriptLine& line, const std::vector<ScriptField>& received,
                          const ScriptBags& bags);
unsigned ScriptBagsFree(const ScriptBags& bags, uint32_t bag); // 0 for an unknown bag
// Keeps a message the peer sends in the bags: 318 makes a bag, 317 fills a slot, 332 frees one.
void     ScriptBagsNote(ScriptBags* bags, const std::vector<uintptr_t>& slots);
// "" when every given field matches, else what differs.
std::string ScriptCompare(const std::vector<ScriptField>& expected,
                          const std::vector<ScriptField>& actual);
// clang-format on
