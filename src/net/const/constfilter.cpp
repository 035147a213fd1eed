// The chat filter: one pass over a normalised copy of the text with the live match
// cursors, each walking the word tree from where it started. A cursor that can go no
// further censors its longest accepted match in the caller's text.
#include "net/const/constfilter.h"

#include <algorithm>
#include <array>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "net/const/constfilterint.h"

namespace {

constexpr unsigned CURSORS = 17; // the tree's depth and one
constexpr unsigned STACK_CHARS = 512;
constexpr uint32_t NO_MATCH = 0xFFFFFFFF;

enum FilterAction : uint8_t {
    ACTION_NONE,
    ACTION_NO_SPACE,
    ACTION_ACROSS_SPACES,
    ACTION_WORD_START,
    ACTION_WHOLE_WORD,
};

// Halfwidth katakana U+FF66..U+FF9F as offsets from U+3041.
constexpr uint8_t s_halfwidthKana[] = {
    81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 91, 1,  3,  5,  7,  9,  10, 12, 14, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 34, 37, 39, 41, 42, 43, 44, 45, 46, 49, 52, 55,
    58, 61, 62, 63, 64, 65, 67, 69, 71, 72, 73, 74, 75, 76, 78, 82, 90, 91,
};

// Latin-1 in its matched form: capitals lowered, punctuation a space.
constexpr auto s_latin1 = [] {
    std::array<char16_t, 0x100> table = {};
    for (unsigned c = 0; c < table.size(); ++c) {
        const bool punctuation = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                                 (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF);
        table[c] = (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : punctuation ? u' ' : char16_t(c);
    }
    return table;
}();

// A match in progress; the live ones are kept together, oldest first, so a character
// costs a look at each of them and not at every place of the ring.
struct Cursor {
    bool wordStart;
    uint32_t start;
    uint32_t matchEnd;
    uint32_t first;
    uint32_t count;
};

const uint8_t* Node(uint32_t index) {
    return CONST_FILTER_NODES + CONST_FILTER_NODE_BYTES * index;
}

// The node for c among count children from first, or null.
const uint8_t* FindChild(uint32_t first, uint32_t count, char16_t c) {
    uint32_t low = first;
    uint32_t high = first + count;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (LoadU16(Node(mid)) < c)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == first + count || LoadU16(Node(low)) != c)
        return nullptr;
    return Node(low);
}

// The root's child for c, or null. Most characters of a line start no word: Latin-1 ones
// are answered from a table of the root made on first use, others by the search.
const uint8_t* RootChild(char16_t c) {
    static const auto s_root = [] {
        std::array<uint16_t, 0x100> table = {}; // node index + 1; 0: none
        for (unsigned c = 0; c < table.size(); ++c) {
            if (const uint8_t* node = FindChild(0, CONST_FILTER_ROOT_COUNT, char16_t(c)))
                table[c] = uint16_t((node - CONST_FILTER_NODES) / CONST_FILTER_NODE_BYTES + 1);
        }
        return table;
    }();
    if (c > 0xFF)
        return FindChild(0, CONST_FILTER_ROOT_COUNT, c);
    return s_root[c] ? Node(s_root[c] - 1u) : nullptr;
}

bool SpaceBetween(const char16_t* norm, uint32_t start, uint32_t end) {
    for (uint32_t k = start; k < end; ++k) {
        if (norm[k] == u' ')
            return true;
    }
    return false;
}

bool Accepts(uint8_t action, const Cursor& cursor, const char16_t* norm, uint32_t pos) {
    switch (action) {
    case ACTION_NO_SPACE:
        return !SpaceBetween(norm, cursor.start, pos);
    case ACTION_ACROSS_SPACES:
        return true;
    case ACTION_WORD_START:
        return cursor.wordStart && !SpaceBetween(norm, cursor.start, pos);
    case ACTION_WHOLE_WORD:
        return cursor.wordStart && !SpaceBetween(norm, cursor.start, pos) &&
               (norm[pos + 1] == u' ' || !norm[pos + 1]);
    default:
        return false;
    }
}

void Censor(const Cursor& cursor, char16_t* text, const char16_t* norm) {
    if (cursor.matchEnd == NO_MATCH)
        return;
    for (uint32_t k = cursor.start; k < cursor.matchEnd; ++k) {
        if (norm[k] != u' ')
            text[k] = u'-';
    }
}

// Feeds one character to every live cursor; c = 0 ends them all. A cursor that can go no
// further censors its longest accepted match and leaves the list.
void Step(Cursor* cursors, unsigned* live, char16_t* text, const char16_t* norm, uint32_t pos,
          char16_t c, unsigned levelIndex) {
    unsigned kept = 0;
    for (unsigned s = 0; s < *live; ++s) {
        Cursor cursor = cursors[s];
        const uint8_t* node = c ? FindChild(cursor.first, cursor.count, c) : nullptr;
        if (!node) {
            Censor(cursor, text, norm);
            continue;
        }
        cursor.first = LoadU16(node + 2);
        cursor.count = LoadU16(node + 4);
        if (Accepts(node[6 + levelIndex], cursor, norm, pos))
            cursor.matchEnd = pos + 1;
        cursors[kept++] = cursor;
    }
    *live = kept;
}

} // namespace

char16_t ConstFilterNormalize(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = char16_t(c - 0xFEE0);
    if (c <= 0xFF)
        return s_latin1[c];
    if ((c >= 0x3000 && c <= 0x301F) || (c >= 0x2010 && c <= 0x2670) ||
        (c >= 0xFF61 && c <= 0xFF65))
        return u' ';
    if (c >= 0x30A1 && c <= 0x30F6)
        return char16_t(c - 0x60);
    if (c >= 0xFF66 && c <= 0xFF9F)
        return char16_t(0x3041 + s_halfwidthKana[c - 0xFF66]);
    return c;
}

void ConstChatFilterApply(char16_t* text, unsigned level) {
    ASSERT(text);
    if (!level || level > CONST_FILTER_LEVELS)
        return;
    const unsigned filterLevelIndex = level - 1;
    ASSERTMSG(filterLevelIndex < CONST_FILTER_LEVELS,
              "filterLevelIndex < marrsize(FilterRec, level)");

    uint32_t chars = 0;
    while (text[chars])
        ++chars;
    // Short texts, the usual chat line, are normalised on the stack.
    char16_t stackCopy[STACK_CHARS];
    TArray<char16_t> heapCopy;
    char16_t* norm = stackCopy;
    if (chars >= STACK_CHARS) {
        heapCopy.SetCount(chars + 1);
        norm = heapCopy.Ptr();
    }
    for (uint32_t k = 0; k <= chars; ++k)
        norm[k] = ConstFilterNormalize(text[k]);

    Cursor cursors[CURSORS];
    unsigned live = 0;
    bool wordStart = true;
    uint32_t pos = 0;
    for (;;) {
        while (norm[pos] == u' ') {
            ++pos;
            wordStart = true;
        }
        if (!norm[pos])
            break;
        const char16_t c = norm[pos];
        if (live)
            Step(cursors, &live, text, norm, pos, c, filterLevelIndex);
        // A cursor starts only where the root has the character: one that could not take its
        // first step would censor nothing.
        if (const uint8_t* node = RootChild(c)) {
            Cursor cursor = {wordStart, pos, NO_MATCH, LoadU16(node + 2), LoadU16(node + 4)};
            if (Accepts(node[6 + filterLevelIndex], cursor, norm, pos))
                cursor.matchEnd = pos + 1;
            // Words are at most CURSORS - 1 deep, so a full list only comes from a malformed
            // tree; the oldest cursor then gives way unheard.
            if (live == CURSORS) {
                std::copy(cursors + 1, cursors + CURSORS, cursors);
                --live;
            }
            cursors[live++] = cursor;
        }
        wordStart = false;
        ++pos;
    }
    Step(cursors, &live, text, norm, pos, 0, filterLevelIndex);
}
