// The string list a chunk's numbers name files by: the map file's dependency names, back to
// back with their terminators and ended by an empty name. Indexed once, so a number is
// checked against the count before it names anything.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MapNameList {
public:
    explicit MapNameList(const char16_t* list) {
        for (const char16_t* p = list; p && *p;) {
            m_names.Add(p);
            while (*p)
                ++p;
            ++p;
        }
    }
    uint32_t Count() const { return m_names.Count(); }
    const char16_t* Get(uint32_t index) const { return m_names[index]; } // index < Count()

private:
    TArray<const char16_t*> m_names;
};
