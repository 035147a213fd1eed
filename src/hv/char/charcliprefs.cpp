#include "hv/char/charcli.h"

#include "base/os/win32/exe/errdump/errapi.h"

void CharCliSendPrefs(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    // No character connection exists to send on.
}
