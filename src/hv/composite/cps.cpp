#include "hv/composite/cpsapi.h"

void CpsStartup() {
    // No composite data exists yet.
}

void CpsShutdown() {
    // Nothing was loaded.
}

HandleRec* CompositeSetDefault(HandleRec* composite) {
    (void)composite;
    return nullptr;
}
