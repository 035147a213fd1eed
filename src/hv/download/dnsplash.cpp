#include "hv/download/dnsplash.h"

bool DnSplashRun(bool) {
    return true;
}

void ITrackStart(bool, bool) {}

void ITrackStop() {}

void ITrackClearHold() {}

bool ITrackIsLoadingScreenActive() {
    return false;
}
