// Sequence helpers of the views: the animation fallback table (what to try when a model
// lacks an animation) and its per-weapon-letter fallbacks registered with the model layer,
// finding a sequence by id with a variant, a sequence's trigger times and duration, and the
// agent view's two logging helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/mdlapi.h"

constexpr uint32_t SEQ_NONE = 0xFFFFFFFF;
constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t SEQ_FALLBACK_RECORDS = 57;
constexpr uint32_t SEQ_HASH_SLOTS = 128; // twice the power of two above the records
constexpr char SEQ_WEAPON_LETTERS[] = "bhwsutpd";
constexpr uint32_t SEQ_WEAPON_LETTER_COUNT = 8;
constexpr uint32_t SEQ_LETTER_ID_BASE = 0x20000000; // subtracted from 23 x id + letter
constexpr uint32_t SEQ_LETTER_ID_STEP = 23;
constexpr uint32_t SEQ_PAIR_GROWTH = 32;
constexpr uint32_t AV_LOG_AGENT_STRING = 1864; // "<agent>: <text>"
constexpr unsigned AV_LOG_CHARS = 256;

struct SeqFallbackRecord {
    uint32_t id;
    uint32_t fallback[SEQ_FALLBACKS];
    uint32_t letterFallback;
};

// clang-format off
const SeqFallbackRecord* SeqGetFallbackTable();         // SEQ_FALLBACK_RECORDS records
void     SeqBuildFallbackHash();                        // once; later calls rebuild the same
const SeqFallbackRecord* SeqFindRecord(uint32_t id);    // null: not in the table
uint32_t SeqLetterIndex(char letter);                   // lower-case letters only
uint32_t SeqLetterSequenceId(uint32_t animation, char letter);
// The {sequence id, letter fallback} pairs, 8 per record with a letter fallback, in table then
// letter order; registered with the model layer's fallback table.
std::vector<uint32_t> SeqGetLetterFallbackPairs();      // flattened pairs
void     SeqRegisterLetterFallbacks();                  // once per process; later calls do nothing
uint32_t SeqGetFallback(uint32_t id, uint32_t attempt); // 0: the id; SEQ_NONE: none
// The sequence index of the id: -1 none; several: variant v picks (v - 1) mod count, 0 a
// random one.
int32_t  SeqFind(HModel model, uint32_t id, uint32_t variant);
float    SeqGetTriggerTime(HModel model, int32_t index, uint32_t trigger); // +inf: none
float    SeqGetDuration(HModel model, int32_t index);   // -1: 1 second
void     AvLog(int severity, const char* format, ...);
// Logged as "<agent>: <text>" once the coded text is decoded.
void     AvLogAgent(int severity, uint32_t agent, const char* format, ...);
// clang-format on
