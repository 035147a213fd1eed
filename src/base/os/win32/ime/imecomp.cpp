// The composition state: the focused edit control's text with the part being composed, its
// cursor and clauses, updated from WM_IME_COMPOSITION and sent to the game as a snapshot.
#include "base/os/win32/ime/imeint.h"

#include "base/rtl/bytes.h"

#include <new>

namespace {

constexpr unsigned COMPOSITION_TEXT_GROWTH = 256;
constexpr unsigned STRING_BUFFER_BYTES = 512;
constexpr unsigned STRING_CHARS_MAX = 255;
constexpr unsigned CLAUSE_BYTES = 12;

// One string of the composition; raw keeps the 8-bit form for the ANSI functions.
struct ImeString {
    char16_t chars[STRING_CHARS_MAX + 1];
    unsigned count; // characters
    unsigned units; // what positions count in: characters, or bytes with the ANSI functions
    char raw[STRING_BUFFER_BYTES];
    unsigned rawBytes; // ANSI only
};

unsigned TextLength(const ImeComposition& composition) {
    unsigned count = composition.text.Count();
    if (count && composition.text[count - 1] == 0)
        --count;
    return count;
}

// False when the IME could not give the string.
bool ReadString(HImc imc, uint32_t index, ImeString* out) {
    const ImeState& state = ImeGetState();
    out->count = 0;
    out->units = 0;
    out->rawBytes = 0;
    if (state.immWide) {
        uint8_t bytes[STRING_BUFFER_BYTES];
        int32_t got = state.procs.getCompositionString(imc, index, bytes, sizeof(bytes));
        if (got < 0)
            return false;
        unsigned count = std::min(unsigned(got) / 2, STRING_CHARS_MAX);
        for (unsigned i = 0; i < count; ++i)
            out->chars[i] = char16_t(LoadU16(bytes + 2 * i));
        out->count = count;
        out->units = count;
        return true;
    }
    int32_t got = state.procs.getCompositionString(imc, index, out->raw, sizeof(out->raw));
    if (got < 0)
        return false;
    out->rawBytes = std::min(unsigned(got), STRING_BUFFER_BYTES);
    out->units = out->rawBytes;
    out->count =
        OsImeMultiByteToWide(state.codePage, out->raw, out->rawBytes, out->chars, STRING_CHARS_MAX);
    return true;
}

// Attribute bytes of the 8-bit string, one per character: the byte of its first byte.
unsigned AttributesPerCharacter(const ImeString& string, const uint8_t* attrs, unsigned count,
                                uint8_t* out) {
    const ImeState& state = ImeGetState();
    unsigned chars = 0;
    for (unsigned byte = 0; byte < string.rawBytes && byte < count;) {
        out[chars++] = attrs[byte];
        byte += state.leadBytes[uint8_t(string.raw[byte])] ? 2 : 1;
    }
    return chars;
}

void ReadClauses(HImc imc, const ImeString& string, ImeComposition* composition) {
    const ImeState& state = ImeGetState();
    uint8_t rawAttrs[IME_CLAUSES_MAX];
    int32_t gotAttrs =
        state.procs.getCompositionString(imc, GCS_COMPATTR, rawAttrs, sizeof(rawAttrs));
    unsigned attrCount = gotAttrs > 0 ? std::min(unsigned(gotAttrs), IME_CLAUSES_MAX) : 0;
    uint8_t attrs[IME_CLAUSES_MAX];
    if (state.immWide)
        std::copy(rawAttrs, rawAttrs + attrCount, attrs);
    else
        attrCount = AttributesPerCharacter(string, rawAttrs, attrCount, attrs);

    uint8_t rawBounds[4 * IME_CLAUSES_MAX];
    int32_t gotBounds =
        state.procs.getCompositionString(imc, GCS_COMPCLAUSE, rawBounds, sizeof(rawBounds));
    unsigned boundCount =
        gotBounds > 0 ? std::min(unsigned(gotBounds), unsigned(sizeof(rawBounds))) / 4 : 0;

    uint32_t length = string.units;
    unsigned count = 0;
    unsigned attrPos = 0;
    for (unsigned i = 0; i < boundCount && attrPos < attrCount && count < IME_CLAUSES_MAX; ++i) {
        uint32_t bound = LoadU32(rawBounds + 4 * i);
        if (bound >= length)
            break;
        if (i + 1 == boundCount) {
            composition->clauses[count++] = {bound, length, 0};
            break;
        }
        uint32_t next = LoadU32(rawBounds + 4 * (i + 1));
        // Boundaries from the IME that go backwards or past the string end the clauses there.
        if (next < bound || next > length)
            break;
        uint8_t attr = attrs[attrPos];
        composition->clauses[count++] = {bound, next, attr <= 5 ? attr : 6u};
        attrPos += next - bound;
    }
    for (unsigned i = 0; i < count; ++i) {
        composition->clauses[i].start += composition->start;
        composition->clauses[i].end += composition->start;
    }
    composition->clauseCount = count;
}

} // namespace

ImeComposition* ImeNewComposition() {
    void* block = MEMALLOC(sizeof(ImeComposition), 0);
    ImeComposition* composition = new (block) ImeComposition;
    composition->text.SetGrowChunk(COMPOSITION_TEXT_GROWTH);
    composition->text.Add(0);
    return composition;
}

void ImeFreeComposition(ImeComposition* composition) {
    if (!composition)
        return;
    composition->~ImeComposition();
    MemFree(composition);
}

void ImeReplaceText(ImeComposition* composition, const char16_t* chars, unsigned count) {
    TArray<char16_t>& text = composition->text;
    unsigned length = TextLength(*composition);
    unsigned start = std::min(composition->start, length);
    unsigned end = std::min(std::max(composition->end, start), length);
    unsigned tail = text.Count() - end;
    unsigned removed = end - start;
    if (count > removed) {
        text.Grow(count - removed);
        text.Move(start + count, end, tail);
    } else if (count < removed) {
        text.Move(start + count, end, tail);
        text.Shrink(text.Count() - (removed - count));
    }
    for (unsigned i = 0; i < count; ++i)
        text[start + i] = chars[i];
    composition->start = start;
    composition->end = start + count;
}

void ImeUpdateComposition(uint32_t window, uint32_t flags) {
    ImeState& state = ImeGetState();
    ImeComposition* composition = state.composition;
    if (!composition || !state.procs.getCompositionString)
        return;
    if (!(flags & (GCS_RESULTSTR | GCS_COMPSTR))) {
        // An IME that cancels sends no parts at all; the cancelled text must not stay.
        if (composition->composing) {
            ImeReplaceText(composition, nullptr, 0);
            composition->cursor = composition->start;
        }
        return;
    }
    HImc imc = ImeAcquireContext(window);
    if (!imc)
        return;
    ImeString string;
    if ((flags & GCS_RESULTSTR) && ReadString(imc, GCS_RESULTSTR, &string)) {
        ImeReplaceText(composition, string.chars, string.count);
        composition->start = composition->end;
        composition->composing = false;
    }
    if ((flags & GCS_COMPSTR) && ReadString(imc, GCS_COMPSTR, &string)) {
        if (state.lang == IME_LANG_CHT && !ImeGetInfo(state.layout).recognised) {
            // This IME types its reading into the composition string.
            ImePostPayload(IME_MSG_READING, ImeNewReading(true, string.chars, string.count, -1));
        } else {
            ImeReplaceText(composition, string.chars, string.count);
            int32_t cursor = state.procs.getCompositionString(imc, GCS_CURSORPOS, nullptr, 0);
            composition->cursor =
                composition->start + std::min(uint32_t(std::max(cursor, 0)), string.units);
            composition->korean = state.lang == IME_LANG_KOR;
            composition->composing = true;
            if (state.lang == IME_LANG_JPN)
                ReadClauses(imc, string, composition);
        }
    }
    ImeReleaseContext(window, imc);
}

void ImeEndComposition() {
    ImeComposition* composition = ImeGetState().composition;
    if (!composition)
        return;
    composition->start = composition->end;
    composition->cursor = 0;
    composition->composing = false;
    composition->korean = false;
    composition->clauseCount = 0;
}

void* ImeSnapshot(const ImeComposition& composition) {
    unsigned textCount = composition.text.Count();
    unsigned textBytes = 2 * textCount;
    unsigned clauseBytes = CLAUSE_BYTES * composition.clauseCount;
    uint8_t* block =
        static_cast<uint8_t*>(MEMALLOC(IME_SNAPSHOT_HEADER_BYTES + textBytes + clauseBytes, 0));
    StoreU32(block, composition.start);
    StoreU32(block + 4, composition.end);
    StoreU32(block + 8, composition.cursor);
    StoreU32(block + 12, composition.composing ? 1 : 0);
    StoreU32(block + 16, composition.korean ? 1 : 0);
    StoreU32(block + 20, composition.clauseCount);
    StoreU32(block + 24, textBytes);
    StoreU32(block + 28, clauseBytes);
    uint8_t* out = block + IME_SNAPSHOT_HEADER_BYTES;
    for (unsigned i = 0; i < textCount; ++i, out += 2)
        StoreU16(out, composition.text[i]);
    for (unsigned i = 0; i < composition.clauseCount; ++i, out += CLAUSE_BYTES) {
        StoreU32(out, composition.clauses[i].start);
        StoreU32(out + 4, composition.clauses[i].end);
        StoreU32(out + 8, composition.clauses[i].attr);
    }
    return block;
}
