/*
 * Keeps the text in one block whose count includes the terminator, so the count never falls below
 * 1. Insert grows the block through Reserve before it moves anything, and both Insert and Erase
 * shift the terminator along with the tail.
 */
#include "engine/controls/ctleditbuf.h"

#include <cstring>

namespace {

constexpr uint32_t GROWTH = 128;

// Zeroing that the optimiser may not drop before the block is freed.
void SecureZero(char16_t* data, uint32_t count) {
    volatile char16_t* p = data;
    for (uint32_t i = 0; i < count; ++i)
        p[i] = 0;
}

} // namespace

CEditText::CEditText() : m_data(new char16_t[GROWTH]()), m_count(1), m_capacity(GROWTH) {}

CEditText::~CEditText() {
    SecureZero(m_data, m_capacity);
    delete[] m_data;
}

void CEditText::Reserve(uint32_t count) {
    if (count <= m_capacity)
        return;
    // Rounds up to whole steps of 128: 301 units need 384.
    uint32_t capacity = (count + GROWTH - 1) / GROWTH * GROWTH;
    char16_t* data = new char16_t[capacity]();
    std::memcpy(data, m_data, m_count * sizeof(char16_t));
    SecureZero(m_data, m_capacity);
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
}

void CEditText::Assign(const char16_t* text, uint32_t length) {
    // Wiping comes first, so the text passed in must not point into this buffer.
    Wipe();
    Insert(0, text, length);
}

void CEditText::Insert(uint32_t index, const char16_t* text, uint32_t length) {
    if (index > Length())
        index = Length();
    Reserve(m_count + length);
    std::memmove(m_data + index + length, m_data + index, (m_count - index) * sizeof(char16_t));
    std::memcpy(m_data + index, text, length * sizeof(char16_t));
    m_count += length;
}

void CEditText::Erase(uint32_t index, uint32_t length) {
    if (index >= Length())
        return;
    if (length > Length() - index)
        length = Length() - index;
    std::memmove(m_data + index, m_data + index + length,
                 (m_count - index - length) * sizeof(char16_t));
    // Erasing four of the six letters of "secret" at 2 moves the terminator to 2 and leaves old
    // units at 3 to 6, which are cleared here.
    SecureZero(m_data + m_count - length, length);
    m_count -= length;
}

CEditCopy::~CEditCopy() {
    SecureZero(value.data(), uint32_t(value.capacity()));
}

void CEditText::Wipe() {
    SecureZero(m_data, m_capacity);
    m_count = 1;
}
