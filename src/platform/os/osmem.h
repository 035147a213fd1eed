// Memory figures of the machine and the process, in bytes.
#pragma once

#include <cstdint>

struct OsMemInfo {
    uint64_t totalPhys;
    uint64_t freePhys;
    uint64_t totalSwap;
    uint64_t freeSwap;
    uint64_t totalVirtual;
    uint64_t freeVirtual;
};

void OsMemQuery(OsMemInfo* info); // zeros where the system gives no figure
