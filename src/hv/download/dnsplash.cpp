#include "hv/download/dnsplash.h"

#include "hv/download/downloadapi.h"

bool DnSplashRun(bool) {
    return true;
}

unsigned DnSplashPrompt(const char16_t*, bool, bool) {
    return DOWNLOAD_INSTALL_QUIT;
}
