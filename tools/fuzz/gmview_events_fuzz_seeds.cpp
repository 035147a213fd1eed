// Writes seeds for gmview_events_fuzz: one input per event id the view may meet, each on an
// outpost with a few agents that have views, the event's record of small words and short texts
// for the pointers its client fills.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"

namespace {

// The ids the target chooses among: its selector's range.
constexpr uint32_t FIRST_ID = 0x10000001, LAST_ID = 0x100001B9;
constexpr uint32_t RECORD_WORDS = 12;  // the record bytes the target reads
constexpr uint32_t POINTER_BYTES = 96; // enough for any pointer fill the target makes
constexpr uint32_t SMALL[] = {1, 0, 2, 3, 5, 0, 7, 100, 1, 16, 0, 4};

void Put(std::string* out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back(char(value >> (8 * i)));
}

std::string Seed(uint32_t index) {
    std::string seed;
    Put(&seed, 0x08 | (index & 7), 1); // map kind 1, observer and game master by index
    Put(&seed, 3, 1);                  // mission word 3
    Put(&seed, 1, 4);                  // mission word 4
    Put(&seed, 0xFFFFFFFF, 4);         // every agent has a view
    Put(&seed, 0x21, 1);               // focus, controlled agent, own player
    Put(&seed, 0x1234, 4);             // what the neighbours answer
    Put(&seed, 0, 4);                  // the view's flags
    Put(&seed, 0, 1);                  // hidden bits
    Put(&seed, index, 2);              // the selector
    Put(&seed, 0, 1);                  // the shape: a record
    for (uint32_t word : SMALL)
        Put(&seed, word, 4);
    static_assert(sizeof(SMALL) / sizeof(SMALL[0]) == RECORD_WORDS);
    for (uint32_t i = 0; i < POINTER_BYTES / 24; ++i) {
        Put(&seed, u'A', 2);
        Put(&seed, u'b', 2);
        seed.append(20, '\0');
    }
    Put(&seed, 1, 4); // a value for the events that carry one
    return seed;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    for (uint32_t index = 0; index <= LAST_ID - FIRST_ID; ++index)
        seeds.push_back(Seed(index));
    return FuzzSeedMain(argc, argv, "gmview_events", "event", seeds);
}
