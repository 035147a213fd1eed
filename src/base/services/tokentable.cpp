#include "base/services/tokentable.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/str.h"

namespace {

// Keeps 2 x count slots within 32 bits.
constexpr unsigned TOKEN_MAX_COUNT = 0x40000000;

unsigned TokenLength(const char16_t* name) {
    unsigned length = 0;
    while (name[length])
        ++length;
    return length;
}

char16_t TokenFold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The text's terminator differs from every name char, so the text is never read past it.
bool TokenEqualsStart(const char16_t* name, unsigned length, const char16_t* text) {
    for (unsigned i = 0; i < length; ++i)
        if (TokenFold(name[i]) != TokenFold(text[i]))
            return false;
    return true;
}

} // namespace

CTokenTable::~CTokenTable() {
    Free();
}

void CTokenTable::Free() {
    MemFree(m_nameSlots);
    MemFree(m_idSlots);
    m_nameSlots = nullptr;
    m_idSlots = nullptr;
    m_mask = 0;
    m_hashLength = 0;
}

void CTokenTable::Build(unsigned count, const Token tokens[]) {
    ASSERT(count);
    ASSERT(count <= TOKEN_MAX_COUNT);
    Free();

    m_hashLength = unsigned(-1);
    for (unsigned i = 0; i < count; ++i) {
        unsigned length = TokenLength(tokens[i].name);
        if (length < m_hashLength)
            m_hashLength = length;
    }
    ASSERT(m_hashLength);

    unsigned slots = 2;
    while (slots < 2 * count)
        slots <<= 1;
    m_mask = slots - 1;
    m_nameSlots = static_cast<NameSlot*>(MEMALLOC(slots * sizeof(NameSlot), MEM_ZERO));
    m_idSlots = static_cast<IdSlot*>(MEMALLOC(slots * sizeof(IdSlot), MEM_ZERO));

    for (unsigned i = 0; i < count; ++i) {
        const Token& token = tokens[i];
        uint32_t hash = StrHashI(token.name, m_hashLength);
        unsigned index = hash & m_mask;
        while (m_nameSlots[index].name)
            index = (index + 1) & m_mask;
        m_nameSlots[index] = {token.name, token.id, hash, TokenLength(token.name)};

        index = token.id & m_mask;
        while (m_idSlots[index].name)
            index = (index + 1) & m_mask;
        m_idSlots[index] = {token.name, token.id};
    }
}

const CTokenTable::NameSlot* CTokenTable::Match(const char16_t* text, bool wholeText) const {
    if (!m_nameSlots || !text)
        return nullptr;
    uint32_t hash = StrHashI(text, m_hashLength);
    for (unsigned index = hash & m_mask; m_nameSlots[index].name; index = (index + 1) & m_mask) {
        const NameSlot& slot = m_nameSlots[index];
        if (slot.hash != hash || !TokenEqualsStart(slot.name, slot.length, text))
            continue;
        if (!wholeText || !text[slot.length])
            return &slot;
    }
    return nullptr;
}

bool CTokenTable::MatchPrefix(const char16_t** text, uint32_t* id) const {
    ASSERT(text && id);
    const NameSlot* slot = Match(*text, false);
    if (!slot) {
        *id = TOKEN_NONE;
        return false;
    }
    *text += slot->length;
    *id = slot->id;
    return true;
}

bool CTokenTable::Find(const char16_t* text, uint32_t* id) const {
    ASSERT(id);
    const NameSlot* slot = Match(text, true);
    *id = slot ? slot->id : TOKEN_NONE;
    return slot != nullptr;
}

const char16_t* CTokenTable::FindName(uint32_t id) const {
    if (!m_idSlots)
        return nullptr;
    for (unsigned index = id & m_mask; m_idSlots[index].name; index = (index + 1) & m_mask)
        if (m_idSlots[index].id == id)
            return m_idSlots[index].name;
    return nullptr;
}
