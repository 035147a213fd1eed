#include "hv/composite/cpsapi.h"

void CpsStartup() {
    // No composite data exists yet.
}

void CpsShutdown() {
    // Nothing was loaded.
}
