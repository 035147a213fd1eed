// Coded text: language-independent strings of 16-bit words that name texts of the string
// files by id and carry typed parameters. Modules build them with the encoder into the
// calling thread's scratch buffers, which live until that thread's next
// TextRecycleBuffers (once per frame): a caller that keeps a coded string copies it.
// Decoding is asynchronous: TextDecode calls the result function on the calling thread,
// before it returns when every string is cached, else from a later TextUpdate.
//
// Parameter lists are pairs (type, value) closed by a type of 0: types 1-6 and 13-15 take
// an unsigned 32-bit number, 7-9 a zero-terminated UTF-16 text, 10-12 a coded string.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t TEXT_STRING_COUNT = 100298; // coded strings the start-up installs
constexpr uint32_t TEXT_STRING_NONE = 100298;  // the string id of a table entry without text
constexpr unsigned LANGUAGES = 18;             // bounds every per-language table

// Language numbers; 11-16 name no language.
constexpr unsigned LANG_ENGLISH = 0;
constexpr unsigned LANG_KOREAN = 1;
constexpr unsigned LANG_FRENCH = 2;
constexpr unsigned LANG_GERMAN = 3;
constexpr unsigned LANG_ITALIAN = 4;
constexpr unsigned LANG_SPANISH = 5;
constexpr unsigned LANG_CHINESE_TRADITIONAL = 6;
constexpr unsigned LANG_CHINESE_SIMPLIFIED = 7;
constexpr unsigned LANG_JAPANESE = 8;
constexpr unsigned LANG_POLISH = 9;
constexpr unsigned LANG_RUSSIAN = 10;
constexpr unsigned LANG_FURTHER = 17;

// Parameter types of the encode operations.
constexpr unsigned TEXT_PARAM_NUM1 = 1;    // ... 6: numbers
constexpr unsigned TEXT_PARAM_STR1 = 7;    // ... 9: literal texts
constexpr unsigned TEXT_PARAM_CODED1 = 10; // ... 12: nested coded strings
constexpr unsigned TEXT_PARAM_REF1 = 13;   // ... 15: references resolved by TextResolveParams

// One coded string; its count includes the terminator. The caller owns it.
class TextBuffer : public TArray<char16_t> {
public:
    TextBuffer() { SetGrowChunk(128); }
    const char16_t* Term() const { return Ptr() + Count(); } // one past the last word
};

using TextResultFunc = void (*)(void* param, const char16_t* text); // text lives for the call
using TextDownloadFunc = void (*)(uint32_t archiveFileId);          // asks for a missing file
using TextResolveFunc = const char16_t* (*)(uint32_t value);        // coded string or null

struct TextDecodeRequest;
struct TextContext;

// clang-format off

// Context and frame.
void               TextRegisterSlot();                  // start-up: slot 6 create and destroy procs
void*              TextContextCreate();                 // a new empty context (the slot's value)
void               TextContextDestroy(void* context);   // frees it all; null does nothing
TextBuffer*        TextGetScratchBuffer();              // a buffer of the thread's pool, as left
void               TextRecycleBuffers();                // every scratch buffer free; 16 kept
void               TextUpdate(uint32_t elapsedMs);      // evicts, loads files, serves ready strings

// Settings.
unsigned           TextGetLanguage();                   // language of new decodes
void               TextSetLanguage(unsigned language);  // pending decodes keep theirs
void               TextSetPlayerSex(unsigned sex);      // 1 selects the female forms
void               TextSetDownloadFunc(TextDownloadFunc func, unsigned stringsPerFile);
void               TextSetLanguageFiles(unsigned language, unsigned count, const char16_t* const* paths);
void               TextSetStringSecurity(uint32_t count, const void* securityBits); // bits kept by pointer

// Decoding.
// The request; null for a string that cannot be decoded, whose empty text came at once.
TextDecodeRequest* TextDecode(const char16_t* codedString, TextResultFunc resultFunc, void* param);
void               TextCancelDecodes(TextResultFunc resultFunc, void* param); // no call back for the pair

// Checks of received strings.
int                TextValidateCoded(const char16_t* codedString); // 1 when well formed
const char16_t*    TextResolveParams(const char16_t* codedString, unsigned firstType,
                                     unsigned lastType, TextResolveFunc callback); // scratch

// Encoding into scratch buffers; each returns the first word of the result.
const char16_t*    TextEncode(uint32_t stringId);
const char16_t*    TextEncodeParams(uint32_t stringId, ...);
const char16_t*    TextEncodeCodedIdParams(const char16_t* codedString, ...); // its id and key, new parameters
const char16_t*    TextConcatCoded(const char16_t* existing, const char16_t* codedString);
const char16_t*    TextAppend(const char16_t* existing, uint32_t stringId);
const char16_t*    TextAppendParams(const char16_t* existing, uint32_t stringId, ...);

// Encoding into a caller's buffer.
const char16_t*    TextEncodeToBuffer(TextBuffer* buffer, uint32_t stringId);        // emptied first
const char16_t*    TextEncodeParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...); // emptied first
const char16_t*    TextAppendToBuffer(TextBuffer* buffer, uint32_t stringId);
const char16_t*    TextAppendParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...);
const char16_t*    TextAppendCodedToBuffer(TextBuffer* buffer, const char16_t* codedString);

// clang-format on
