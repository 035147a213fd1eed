// Case-blind table of tokens (A-Z folded) for matching keywords at the start of running
// text. Only as many leading chars as the shortest token has are hashed, so every token
// that shares that prefix probes from the same slot and the one listed first wins.
// The table keeps the callers' name pointers; the names must outlive it.
#pragma once

#include <cstdint>

class CTokenTable {
public:
    struct Token {
        const char16_t* name; // not empty
        uint32_t id;
    };

    static constexpr uint32_t TOKEN_NONE = 0xFFFFFFFF; // id written when nothing matched

    CTokenTable() = default;
    ~CTokenTable();
    CTokenTable(const CTokenTable&) = delete;
    CTokenTable& operator=(const CTokenTable&) = delete;

    void Build(unsigned count, const Token tokens[]);            // replaces the table
    bool MatchPrefix(const char16_t** text, uint32_t* id) const; // token opening *text; skips it
    bool Find(const char16_t* text, uint32_t* id) const;         // token equal to the whole text
    const char16_t* FindName(uint32_t id) const; // first token's name with the id, or null

private:
    struct NameSlot {
        const char16_t* name; // null: empty slot
        uint32_t id;
        uint32_t hash;
        unsigned length;
    };
    struct IdSlot {
        const char16_t* name; // null: empty slot
        uint32_t id;
    };

    void Free();
    const NameSlot* Match(const char16_t* text, bool wholeText) const;

    NameSlot* m_nameSlots = nullptr;
    IdSlot* m_idSlots = nullptr;
    unsigned m_mask = 0;
    unsigned m_hashLength = 0;
};
