#include "hv/pref/prefservices.h"

#include <atomic>

namespace {

void NotSent(uint32_t, const void*) {}

const PrefCharServices ABSENT_CHAR = {.sendPrefs = NotSent};

// Process-wide: the channel registers once for every thread's connection.
std::atomic<const PrefCharServices*> s_char{&ABSENT_CHAR};

} // namespace

void PrefCharServicesInstall(const PrefCharServices* services) {
    s_char.store(services ? services : &ABSENT_CHAR);
}

const PrefCharServices& PrefCharGet() {
    return *s_char.load();
}
