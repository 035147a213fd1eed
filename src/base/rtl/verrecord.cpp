#include "base/rtl/verrecord.h"

#include <utility>

unsigned VersionedRecordUpgrade(unsigned count, const uint8_t* bytes, unsigned from, unsigned to,
                                const VersionedRecordConverter* table, bool* converted,
                                TArray<uint8_t>* out) {
    ASSERT(table);
    ASSERT(out);
    out->SetCount(0);
    TArray<uint8_t> next;
    unsigned version = from;
    for (; version < to; ++version) {
        if (!table[version])
            break;
        next.SetCount(0);
        const uint8_t* source = version == from ? bytes : out->Ptr();
        const unsigned sourceCount = version == from ? count : out->Count();
        if (!table[version](sourceCount, source, converted, &next))
            break;
        std::swap(*out, next);
    }
    return version;
}
