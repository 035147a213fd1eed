#include "base/services/convchain.h"

#include <cstring>

unsigned ConvertChainRun(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                         const ConvertProc table[], void* param, TArray<uint8_t>* output) {
    ASSERT(output);
    ASSERT(data || !bytes);
    ASSERT(table || fromVersion >= toVersion);
    // A converter writing into the array its input lives in would destroy that input.
    const uint8_t* input = static_cast<const uint8_t*>(data);
    ASSERT(!bytes || !output->Ptr() || input + bytes <= output->Ptr() ||
           output->Ptr() + output->Allocated() <= input);

    TArray<uint8_t> temp;
    const TArray<uint8_t>* current = nullptr; // null while the caller's input is current
    const uint8_t* currentData = input;
    unsigned currentBytes = bytes;

    unsigned version = fromVersion;
    for (; version < toVersion; ++version) {
        const ConvertProc convert = table[version];
        if (!convert)
            break;
        TArray<uint8_t>* dest = current == output ? &temp : output;
        dest->SetCount(0);
        if (!convert(currentBytes, currentData, param, dest))
            break;
        current = dest;
        currentData = dest->Ptr();
        currentBytes = dest->Count();
    }

    if (current != output) {
        output->SetCount(currentBytes);
        if (currentBytes)
            std::memcpy(output->Ptr(), currentData, currentBytes);
    }
    return version;
}
