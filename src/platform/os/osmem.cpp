#include "platform/os/osmem.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

void OsMemQuery(OsMemInfo* info) {
    *info = {};
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
        uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        info->totalPhys = uint64_t(si.totalram) * unit;
        info->freePhys = uint64_t(si.freeram + si.bufferram) * unit;
        info->totalSwap = uint64_t(si.totalswap) * unit;
        info->freeSwap = uint64_t(si.freeswap) * unit;
    }
    // A 64-bit process has no meaningful address-space ceiling; report the soft limit
    // when one is set, else the physical figures.
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        info->totalVirtual = rl.rlim_cur;
        info->freeVirtual = rl.rlim_cur;
    } else {
        info->totalVirtual = info->totalPhys;
        info->freeVirtual = info->freePhys;
    }
}
