/*
 * Holds injected results in a locked list, which a face call consults by name through
 * AudioFaultTake.
 */
#include "platform/audio/audiofault.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Fault {
    std::string call;
    int32_t result;
    int count;
};

struct Faults {
    std::mutex lock;
    std::vector<Fault> list;
};

Faults& TheFaults() {
    static Faults faults;
    return faults;
}

} // namespace

void AudioFaultSet(const char* call, int32_t result, int count) {
    Faults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    faults.list.push_back({call, result, count});
}

void AudioFaultClear() {
    Faults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    faults.list.clear();
}

int32_t AudioFaultTake(const char* call) {
    Faults& faults = TheFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    // The first entry with this name wins, so two faults set on one call are answered in the order
    // they were set.
    for (auto it = faults.list.begin(); it != faults.list.end(); ++it) {
        if (it->call != call)
            continue;
        const int32_t result = it->result;
        // A count of 2 answers twice and is then erased; a count not above 0 is left alone and
        // lasts until cleared.
        if (it->count > 0 && --it->count == 0)
            faults.list.erase(it);
        return result;
    }
    return 0;
}
