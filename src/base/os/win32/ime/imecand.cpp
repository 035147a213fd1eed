// The two lists of an IME as payloads: the page of the candidate list the client shows and
// the reading string. The candidate list and the IME's private memory are the IME's data:
// every size, offset and pointer in them is checked before it is used.
#include "base/os/win32/ime/imeint.h"

#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"
#include "platform/os/osinputqueue.h"

#include <cstring>

namespace {

constexpr uint32_t CANDIDATE_LIST_MAX = 1u << 20;
constexpr uint32_t CANDIDATE_LIST_HEADER = 24;
constexpr unsigned STRING_BYTES_MAX = 512;
constexpr unsigned SIMPLIFIED_PAGE_CHARS = 9;
constexpr uint32_t NO_SELECTION = 0xFFFFFFFF;

struct CandidateList {
    const uint8_t* block;
    uint32_t size;
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
};

bool ReadList(uint32_t window, TArray<uint8_t>* buffer, CandidateList* list) {
    const ImeState& state = ImeGetState();
    if (!state.procs.getCandidateList)
        return false;
    HImc imc = ImeAcquireContext(window);
    if (!imc)
        return false;
    uint32_t need = state.procs.getCandidateList(imc, 0, nullptr, 0);
    uint32_t got = 0;
    if (need >= CANDIDATE_LIST_HEADER && need <= CANDIDATE_LIST_MAX) {
        buffer->SetCount(need);
        got = state.procs.getCandidateList(imc, 0, buffer->Ptr(), need);
    }
    ImeReleaseContext(window, imc);
    if (got < CANDIDATE_LIST_HEADER)
        return false;
    const uint8_t* block = buffer->Ptr();
    list->block = block;
    list->size = std::min({got, need, LoadU32(block)});
    list->count = LoadU32(block + 8);
    list->selection = LoadU32(block + 12);
    list->pageStart = LoadU32(block + 16);
    list->pageSize = LoadU32(block + 20);
    return list->size >= CANDIDATE_LIST_HEADER &&
           CANDIDATE_LIST_HEADER + 4 * uint64_t(list->count) <= list->size;
}

// Candidate index as UTF-16 into out (at most max); an offset outside the block is empty.
unsigned StringAt(const CandidateList& list, uint32_t index, char16_t* out, unsigned max) {
    const ImeState& state = ImeGetState();
    uint32_t offset = LoadU32(list.block + CANDIDATE_LIST_HEADER + 4 * index);
    if (offset >= list.size)
        return 0;
    const uint8_t* text = list.block + offset;
    uint32_t room = list.size - offset;
    unsigned count = 0;
    if (state.immWide) {
        for (uint32_t at = 0; at + 1 < room && count < max; at += 2) {
            char16_t ch = char16_t(LoadU16(text + at));
            if (!ch)
                break;
            out[count++] = ch;
        }
        return count;
    }
    unsigned bytes = 0;
    while (bytes < room && bytes < STRING_BYTES_MAX && text[bytes])
        ++bytes;
    return OsImeMultiByteToWide(state.codePage, reinterpret_cast<const char*>(text), bytes, out,
                                max);
}

bool ReadU32(uint32_t address, uint32_t* value) {
    uint8_t bytes[4];
    if (!OsImeReadMemory(address, bytes, sizeof(bytes)))
        return false;
    *value = LoadU32(bytes);
    return true;
}

bool IsWindowsNt() {
    return !(OsImeGetVersion() & 0x80000000);
}

// Where an IME version keeps its reading inside the context's private data.
struct PrivateReading {
    uint32_t minimum;   // the private data must be larger
    uint32_t firstWord; // word of the private data that points to the record
    uint32_t indirect;  // byte in that block holding the record's pointer; 0 for none
    uint32_t lengthAt;
    uint32_t cursorAt;
    uint32_t charsAt;
    bool wide;
    bool cursorWithinLength;
};

bool FindPrivateReading(const ImeInfo& info, PrivateReading* out) {
    bool nt = IsWindowsNt();
    switch (info.versionId) {
    case 0x05000404:
        *out = {12, 3, 0x20, 0x50, 0x54, 0x40, false, false};
        return true;
    case 0x04020804:
        *out = {32, 8, 0, nt ? 0x60u : 0x50u, nt ? 0x64u : 0x54u, 0x40, nt, false};
        return true;
    case 0x04010804:
        *out = {28, info.versionLow < 2 ? 7u : 8u, 0, 0x9C, 0xA0, 0x38, true, true};
        return true;
    case 0x04020404:
    case 0x04030404:
    case 0x04040404:
        *out = {24, 6, 0, 0x9C, 0xA0, 0x38, true, false};
        return true;
    case 0x05010404:
    case 0x05020404:
    case 0x05030804:
    case 0x06000804:
        *out = {4, 1, 0x18, 0x60, 0x64, 0x40, true, false};
        return true;
    default:
        return false;
    }
}

// Traditional Chinese IMEs keep their keyboard mapping in the registry; some mappings
// type their reading horizontally.
bool MappingIsHorizontal(uint32_t versionId) {
    uint32_t majorMinor = versionId >> 16;
    char key[64] = "software\\microsoft\\windows\\currentversion\\";
    std::strcat(key, majorMinor < 0x0501 ? "TINTLGNT" : "MSTCIPH");
    uint8_t value[16];
    uint32_t bytes = sizeof(value);
    if (!OsImeRegReadBinaryA(key, "keyboard mapping", value, &bytes) || !bytes)
        return false;
    uint8_t first = value[0];
    if (majorMinor <= 0x0500)
        return first == 0x22 || first == 0x23;
    if (majorMinor == 0x0501 || majorMinor == 0x0502)
        return first == 0x22 || first == 0x23 || first == 0x24;
    return false;
}

bool PrivateIsHorizontal(uint32_t layout, const ImeInfo& info) {
    if (layout == 0xE0090404 || layout == 0xE0040804 || layout == 0xE00E0804 || !info.versionId)
        return true;
    if ((layout & 0xFFFF) == 0x0404)
        return MappingIsHorizontal(info.versionId);
    return false;
}

// The reading as the IME left it in its private data; empty whenever anything is amiss.
void* ReadPrivateReading(uint32_t window, const ImeInfo& info) {
    const ImeState& state = ImeGetState();
    const ImmProcs& procs = state.procs;
    bool horizontal = PrivateIsHorizontal(state.layout, info);
    PrivateReading where;
    if (!FindPrivateReading(info, &where) || !procs.lockIMC || !procs.unlockIMC ||
        !procs.lockIMCC || !procs.unlockIMCC || !procs.getIMCCSize)
        return ImeNewReading(horizontal, nullptr, 0, -1);
    HImc imc = ImeAcquireContext(window);
    OsImcData* data = imc ? procs.lockIMC(imc) : nullptr;
    if (!data) {
        ImeReleaseContext(window, imc);
        return ImeNewReading(horizontal, nullptr, 0, -1);
    }
    uint32_t component = data->hPrivate;
    uint32_t size = procs.getIMCCSize(component);
    uint32_t base = size > where.minimum ? procs.lockIMCC(component) : 0;

    char16_t chars[IME_READING_CHARS_MAX];
    unsigned count = 0;
    int32_t cursorIndex = -1;
    uint32_t record = 0;
    uint32_t length = 0;
    uint32_t cursor = 0;
    bool found = base && 4 * uint64_t(where.firstWord) + 4 <= size &&
                 ReadU32(base + 4 * where.firstWord, &record) &&
                 (!where.indirect || ReadU32(record + where.indirect, &record)) &&
                 ReadU32(record + where.lengthAt, &length) &&
                 ReadU32(record + where.cursorAt, &cursor);
    if (found && where.cursorWithinLength)
        cursor = std::min(cursor, length);
    if (found && where.wide) {
        length = std::min(length, IME_READING_CHARS_MAX);
        uint8_t bytes[2 * IME_READING_CHARS_MAX];
        if (OsImeReadMemory(record + where.charsAt, bytes, 2 * length)) {
            for (count = 0; count < length; ++count)
                chars[count] = char16_t(LoadU16(bytes + 2 * count));
            cursorIndex = cursor < length ? int32_t(cursor) : -1;
        }
    } else if (found) {
        length = std::min(length, 2 * IME_READING_CHARS_MAX);
        char bytes[2 * IME_READING_CHARS_MAX];
        if (OsImeReadMemory(record + where.charsAt, bytes, length)) {
            for (uint32_t at = 0; at < length && count < IME_READING_CHARS_MAX;) {
                if (cursorIndex < 0 && at >= cursor)
                    cursorIndex = int32_t(count);
                unsigned step = state.leadBytes[uint8_t(bytes[at])] && at + 1 < length ? 2 : 1;
                if (!OsImeMultiByteToWide(state.codePage, bytes + at, step, chars + count, 1))
                    chars[count] = u'?';
                ++count;
                at += step;
            }
        }
    }
    if (base)
        procs.unlockIMCC(component);
    procs.unlockIMC(imc);
    ImeReleaseContext(window, imc);
    return ImeNewReading(horizontal, chars, count, cursorIndex);
}

} // namespace

CImeCandidatePage::CImeCandidatePage() {
    m_block = static_cast<uint8_t*>(MEMALLOC(IME_CANDIDATE_PAGE_BYTES, MEM_ZERO));
}

CImeCandidatePage::~CImeCandidatePage() {
    MemFree(m_block);
}

bool CImeCandidatePage::Add(const char16_t* text, unsigned chars) {
    if (!m_block || m_strings == IME_PAGE_STRINGS_MAX)
        return false;
    // The client shows a candidate up to its first blank or control character.
    unsigned count = 0;
    while (count < chars && count < IME_CANDIDATE_CHARS_MAX && text[count] > 32)
        ++count;
    uint8_t* out = m_block + IME_CANDIDATE_HEADER_BYTES + m_bytes;
    for (unsigned i = 0; i < count; ++i)
        StoreU16(out + 2 * i, text[i]);
    StoreU16(out + 2 * count, 0);
    m_bytes += 2 * (count + 1);
    ++m_strings;
    return true;
}

void* CImeCandidatePage::Finish(uint32_t show, uint32_t count, uint32_t style, uint32_t selection,
                                uint32_t pageStart, uint32_t pageSize) {
    uint8_t* block = m_block;
    m_block = nullptr;
    StoreU32(block, show);
    StoreU32(block + 4, count);
    StoreU32(block + 8, style);
    StoreU32(block + 12, selection);
    StoreU32(block + 16, pageStart);
    StoreU32(block + 20, pageSize);
    StoreU32(block + 24, m_strings);
    StoreU32(block + 28, m_bytes);
    return block;
}

void* ImeNewReading(bool horizontal, const char16_t* chars, unsigned count, int32_t cursor) {
    uint8_t* block =
        static_cast<uint8_t*>(MEMALLOC(IME_READING_HEADER_BYTES + 4 * count, MEM_ZERO));
    StoreU32(block, horizontal ? 1 : 0);
    StoreU32(block + 4, count);
    StoreU32(block + 8, uint32_t(cursor));
    StoreU32(block + 12, 4 * count);
    for (unsigned i = 0; i < count; ++i)
        StoreU16(block + IME_READING_HEADER_BYTES + 4 * i, chars[i]);
    return block;
}

void* ImeBuildCandidates(uint32_t window) {
    const ImeState& state = ImeGetState();
    TArray<uint8_t> buffer;
    CandidateList list;
    if (!ReadList(window, &buffer, &list))
        return nullptr;
    const ImeInfo& info = ImeGetInfo(state.layout);
    uint32_t count = list.count;
    uint32_t selection = list.selection;
    uint32_t start = list.pageStart;
    uint32_t stop;
    uint32_t pageSize;
    char16_t text[IME_CANDIDATE_CHARS_MAX + 1];
    if (state.lang == IME_LANG_CHS && (info.recognised || info.deviceId == 4)) {
        // Pages hold as many candidates as fit in nine characters.
        start = 0;
        stop = count;
        unsigned sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            unsigned length = StringAt(list, i, text, IME_CANDIDATE_CHARS_MAX + 1);
            sum += length;
            if (sum <= SIMPLIFIED_PAGE_CHARS)
                continue;
            if (selection < i) {
                stop = i;
                break;
            }
            start = i;
            sum = length;
        }
        pageSize = stop - start;
    } else {
        // A list without a page size pages by ten, the most a page holds.
        pageSize = list.pageSize > 9 || !list.pageSize ? 10 : list.pageSize;
        if (state.lang == IME_LANG_JPN && selection != list.pageStart)
            start = selection - selection % pageSize;
        stop = uint32_t(std::min<uint64_t>(uint64_t(start) + pageSize, count));
    }

    CImeCandidatePage page;
    for (uint32_t i = start; i < stop; ++i) {
        unsigned length = StringAt(list, i, text, IME_CANDIDATE_CHARS_MAX);
        if (!page.Add(text, length))
            break;
    }
    bool noSelection =
        state.lang == IME_LANG_KOR ||
        ((state.lang == IME_LANG_CHT || state.lang == IME_LANG_CHS) && !info.recognised);
    return page.Finish(state.show ? 1 : 0, count, state.candidateStyle ? 1 : 0,
                       noSelection ? NO_SELECTION : selection, start, pageSize);
}

void* ImeBuildReading(uint32_t window) {
    const ImeState& state = ImeGetState();
    const ImeInfo& info = ImeGetInfo(state.layout);
    if (!state.getReadingString)
        return ReadPrivateReading(window, info);
    HImc imc = ImeAcquireContext(window);
    if (!imc)
        return ImeNewReading(true, nullptr, 0, -1);
    int32_t cursor = -1;
    int32_t vertical = 0;
    uint32_t maximum = 0;
    char16_t chars[IME_READING_CHARS_MAX];
    unsigned count = 0;
    uint32_t length = state.getReadingString(imc, 0, nullptr, &cursor, &vertical, &maximum);
    if (length) {
        length = std::min(length, IME_READING_CHARS_MAX);
        uint32_t got = state.getReadingString(imc, length, chars, &cursor, &vertical, &maximum);
        count = std::min(got, length);
    }
    ImeReleaseContext(window, imc);
    int32_t cursorIndex = cursor >= 0 && uint32_t(cursor) < count ? cursor : -1;
    return ImeNewReading(!vertical, chars, count, cursorIndex);
}
