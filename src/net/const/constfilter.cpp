// The chat filter: one pass over a normalised copy of the text with a ring of match
// cursors, each walking the word tree from where it started. A cursor that can go no
// further censors its longest accepted match in the caller's text.
#include "net/const/constfilter.h"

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

struct Cursor {
    bool inUse;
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

// Feeds one character to every live cursor; c = 0 ends them all.
void Step(Cursor* cursors, char16_t* text, const char16_t* norm, uint32_t pos, char16_t c,
          unsigned levelIndex) {
    for (unsigned s = 0; s < CURSORS; ++s) {
        Cursor& cursor = cursors[s];
        if (!cursor.inUse)
            continue;
        const uint8_t* node = c ? FindChild(cursor.first, cursor.count, c) : nullptr;
        if (node) {
            cursor.first = LoadU16(node + 2);
            cursor.count = LoadU16(node + 4);
            if (Accepts(node[6 + levelIndex], cursor, norm, pos))
                cursor.matchEnd = pos + 1;
            continue;
        }
        if (cursor.matchEnd != NO_MATCH) {
            for (uint32_t k = cursor.start; k < cursor.matchEnd; ++k) {
                if (norm[k] != u' ')
                    text[k] = u'-';
            }
        }
        cursor.inUse = false;
    }
}

} // namespace

char16_t ConstFilterNormalize(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = char16_t(c - 0xFEE0);
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    if (c <= 0xFF) {
        const bool punctuation = (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                                 (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF);
        return punctuation ? u' ' : c;
    }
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

    Cursor cursors[CURSORS] = {};
    unsigned next = 0;
    bool wordStart = true;
    uint32_t pos = 0;
    for (;;) {
        while (norm[pos] == u' ') {
            ++pos;
            wordStart = true;
        }
        if (!norm[pos])
            break;
        cursors[next] = {true, wordStart, pos, NO_MATCH, 0, CONST_FILTER_ROOT_COUNT};
        next = (next + 1) % CURSORS;
        wordStart = false;
        Step(cursors, text, norm, pos, norm[pos], filterLevelIndex);
        ++pos;
    }
    Step(cursors, text, norm, pos, 0, filterLevelIndex);
}
