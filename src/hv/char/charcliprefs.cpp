#include "hv/char/charcli.h"

#include <atomic>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// Process-wide: the channel registers once for every thread's connection.
std::atomic<CharCliPrefsSender> s_sender{nullptr};

} // namespace

void CharCliSendPrefs(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    if (CharCliPrefsSender sender = s_sender.load())
        sender(bytes, data);
}

void CharCliSetPrefsSender(CharCliPrefsSender sender) {
    s_sender.store(sender);
}
