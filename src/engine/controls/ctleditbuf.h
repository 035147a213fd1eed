// The edit's text buffer: UTF-16 units that always end with a terminator. Every unit it
// gives up is zeroed (on erase, on growth into a new block, on destruction), so a password
// typed into an edit leaves no copy behind in freed memory.
#pragma once

#include <cstdint>
#include <string>

class CEditText {
public:
    CEditText();
    CEditText(const CEditText&) = delete;
    CEditText& operator=(const CEditText&) = delete;
    ~CEditText();

    const char16_t* Chars() const { return m_data; }
    uint32_t Length() const { return m_count - 1; } // units before the terminator
    uint32_t Count() const { return m_count; }      // with the terminator
    uint32_t Capacity() const { return m_capacity; }
    char16_t At(uint32_t index) const { return index < m_count ? m_data[index] : 0; }
    void Assign(const char16_t* text, uint32_t length);
    void Insert(uint32_t index, const char16_t* text, uint32_t length);
    void Erase(uint32_t index, uint32_t length);
    void Wipe(); // every unit zeroed, empty again; the block is kept

private:
    void Reserve(uint32_t count);

    char16_t* m_data;
    uint32_t m_count;
    uint32_t m_capacity;
};

// A passing copy of an edit's text (what a paint draws, a selection copied out): zeroed,
// its whole room included, when it goes, so a card number shown while typed leaves no copy.
struct CEditCopy {
    CEditCopy() = default;
    CEditCopy(const char16_t* text, size_t length) : value(text, length) {}
    CEditCopy(size_t length, char16_t fill) : value(length, fill) {}
    CEditCopy(const CEditCopy&) = delete;
    CEditCopy& operator=(const CEditCopy&) = delete;
    ~CEditCopy();

    std::u16string value;
};
