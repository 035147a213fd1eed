// Internals of the coded text: the word classes, the per-thread TextContext, the parser,
// the encoder, the string cache, the decode requests and the fix-ups. One TextContext per
// PropContext (slot 6); nothing here locks, everything runs on the context's own thread.
#pragma once

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/text/textapi.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <unordered_map>

// Word classes of a coded string.
constexpr char16_t REPLACEMENT_CHAR = 0xFFFD; // U+FFFD, for what does not decode
constexpr char16_t TERM_FINAL = 0x0000;
constexpr char16_t TERM_INTERMEDIATE = 0x0001;
constexpr char16_t CONCAT_CODED = 0x0002;
constexpr char16_t CONCAT_LITERAL = 0x0003;
constexpr char16_t STRING_CHAR_FIRST = 10;
constexpr char16_t WORD_BIT_MORE = 0x8000;
constexpr char16_t WORD_VALUE_BASE = 0x0100;
constexpr uint32_t WORD_DIGIT_BASE = 0x7F00; // numbers are written in this base

constexpr unsigned TEXT_POOL_FREE_KEEP = 16; // free scratch buffers a recycle keeps
constexpr unsigned TEXT_MAX_PARAM_TYPE = 15;
constexpr uint32_t TEXT_CACHE_IDLE_MS = 60000; // an unused string lives this long
constexpr unsigned TEXT_CACHE_EVICT_PER_STEP = 128;
constexpr unsigned STRING_HEADER_BYTES = 6;
constexpr unsigned STRING_MAX_BITS = 16;

inline bool IsParam(char16_t w) {
    return w >= 0x0101 && w <= 0x010F;
}
inline bool IsParamSegment(char16_t w) {
    return w >= 0x010A && w <= 0x010C;
}
inline bool IsParamLiteral(char16_t w) {
    return w >= 0x0107 && w <= 0x0109;
}
inline bool IsParamNumeric(char16_t w) {
    return (w >= 0x0101 && w <= 0x0106) || (w >= 0x010D && w <= 0x010F);
}
inline bool IsDigitWord(char16_t w) {
    return (w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}

struct TextPoolNode {
    TextBuffer buffer;
    TLink<TextPoolNode> link;
};

// Cache entries are keyed by (string id, language) and hashed by the id alone.
struct TextCacheKey {
    uint32_t id = 0;
    uint32_t language = 0;
    uint32_t GetHash() const { return id; }
    bool operator==(const TextCacheKey& other) const {
        return id == other.id && language == other.language;
    }
};

struct TextCacheEntry : TextCacheKey {
    TArray<TextDecodeRequest*> m_pendingArray;
    uint8_t* record = nullptr; // private copy of the record, header included
    uint32_t recordBytes = 0;
    uint32_t lastUse = 0;
    unsigned serving = 0;                 // records being handed out: the entry stays
    THashLink<TextCacheEntry> m_hashLink; // the hash's full list runs least to most recent
    TLink<TextCacheEntry> m_readyLink;
};

struct TextFileLoader {
    uint32_t requested = 0;
    uint32_t clock = 0;
    const char16_t* path = nullptr;
    HFile file = nullptr;
    uint32_t language = 0;
    uint32_t firstId = 0;
    uint32_t endId = 0;
    TLink<TextFileLoader> m_activeLink;
};

// Requests are keyed by result function XOR parameter.
struct TextRequestKey {
    uintptr_t key = 0;
    uint32_t GetHash() const { return HashKeyQword(uint64_t(key)); }
    bool operator==(const TextRequestKey& other) const { return key == other.key; }
};

struct TextDecodeRequest : TextRequestKey {
    TextResultFunc resultFunc = nullptr;
    void* param = nullptr;
    unsigned current = 0;
    TextBuffer m_buffer[2];
    uint32_t language = 0;
    uint32_t playerSex = 0;
    uint32_t m_pendingCount = 0;
    bool invalid = false;         // a record text held control characters
    TArray<char16_t> invalidText; // the first such text, for the log
    THashLink<TextDecodeRequest> m_hashLink;
    TLink<TextDecodeRequest> m_listLink;
};

struct FixupData {
    uint32_t language;
    uint32_t type;
    uint32_t fixup;
    uint32_t position;
};

struct FixupSpan {
    const char16_t* first;
    const char16_t* last; // inclusive
    uint32_t spanType;
    const FixupData* fixupData;
    bool dropFirst; // a drop-space fix-up before it took its leading space
};

struct TextContext {
    TextContext();
    ~TextContext();
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    // Scratch pool.
    unsigned inUseCount = 0;
    TList<TextPoolNode> inUseList;
    unsigned m_freeCount = 0;
    TList<TextPoolNode> freeList;

    // Fault dump of the parser.
    const char16_t* parserDebugDataStart = nullptr;
    const char16_t* parserDebugDataTerm = nullptr;
    uint32_t substituteId = 0;
    const char16_t* substituteText = nullptr;

    // String cache.
    TextDownloadFunc m_downloadFunc = nullptr;
    TList<TextCacheEntry> readyList;
    THash<TextCacheEntry, TextCacheKey> entryHash;
    TFixedArray<TextFileLoader> m_fileArray[LANGUAGES];
    TList<TextFileLoader> activeLoaders;
    unsigned m_stringsPerFile = 0;
    uint32_t cacheClock = 0;

    TArray<uint8_t> recordBytes;
    TArray<uint32_t> decodeIdArray;
    TArray<char16_t> decodeText;

    // Decode requests.
    TList<TextDecodeRequest> activeRequests;
    TList<TextDecodeRequest> freeRequests;
    THash<TextDecodeRequest, TextRequestKey> requestHash;

    TArray<FixupSpan> m_spanArray;
    uint32_t playerSex = 0;
    uint32_t language = 0;
    uint32_t strCount = 0;
    const uint8_t* securityBits = nullptr;

    // Strings encoded from an id alone, kept: a list that makes a row per entry asks for the
    // same few labels over and over. Node storage, so a handed-out pointer stays put.
    std::unordered_map<uint32_t, std::u16string> encodedIds;
};

TextContext* TextGetContext(); // the calling thread's context, made on first use

// Parser: strict parses end in the fault dump and a fatal assertion; non-strict ones return
// null. Format and Substitute run only on strings that already validated.
class CParser {
public:
    static const char16_t* Validate(const char16_t* data, const char16_t* term, bool strict);
    static void ValidateStrict(const char16_t* data, const char16_t* term, const char* expr);
    static const char16_t* CollectIds(const char16_t* data, const char16_t* term,
                                      TArray<uint32_t>* ids);
    static uint64_t FindKey(const char16_t* data, const char16_t* term, uint32_t stringId);
    static void Substitute(const char16_t* data, const char16_t* term, uint32_t stringId,
                           const char16_t* text, TextBuffer* out, TArray<uint32_t>* ids);
    static const char16_t* Format(const char16_t* params, const char16_t* term,
                                  const char16_t* text, TArray<char16_t>* out);
    static bool Resolve(const char16_t* data, const char16_t* term, unsigned firstType,
                        unsigned lastType, TextResolveFunc callback, TextBuffer* out);
    static uint32_t HighestId(const char16_t* data); // of every segment, nested ones too
    static uint32_t ReadNumber(const char16_t** data);
    static uint64_t ReadNumber64(const char16_t** data);
    [[noreturn]] static void Fault(const char* expr, const char* file,
                                   int line); // dump, then assert
    static void LogFault();                   // the fault dump
};

// Writes one coded string into m_buffer; it keeps no state between calls.
class CEncoder {
public:
    explicit CEncoder(TextBuffer* buffer) : m_buffer(buffer) {}
    void Encode(uint32_t stringId, va_list args);
    void EncodeFromCoded(const char16_t* codedString, va_list args);
    void AppendCoded(const char16_t* codedString);
    void WriteNumber(uint32_t value);

private:
    void Begin();
    void WriteParams(va_list args);
    void WriteNested(const char16_t* codedString);
    void Finish();

    TextBuffer* m_buffer;
    unsigned m_segment = 0; // where this encode's segment starts in the buffer
};

class CFixup {
public:
    static void Apply(TextContext* context, TArray<char16_t>* dest, const char16_t* source,
                      unsigned language, unsigned playerSex);
};

const FixupData* CFixupLookup(uint32_t hash, unsigned language, unsigned position);
const FixupData* FixupTable(unsigned* count); // the rows, sorted by hash

// Cache side of the decoder.
bool TextCacheHasString(const TextContext* context, unsigned language, uint32_t stringId);
void TextCacheRequest(TextContext* context, unsigned language, uint32_t stringId,
                      TextDecodeRequest* request);
void TextCacheStep(TextContext* context, uint32_t elapsedMs);
void TextCacheDestroy(TextContext* context);
void TextRequestStep(TextContext* context, TextDecodeRequest* request, uint32_t stringId,
                     const uint8_t* record, uint32_t recordBytes);
void TextRequestRelease(TextContext* context, TextDecodeRequest* request);
void TextDecodeRecord(TextContext* context, const uint8_t* record, uint32_t recordBytes,
                      uint64_t key, TArray<char16_t>* text);
void TextLogInvalid(const char16_t* text, unsigned count); // the "Invalid string:" block
